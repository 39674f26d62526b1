/*
 * Computes pictures pixel by pixel from formulas and hands them out by number. LoadBitmap empties
 * the caller's bitmap and picks a painter; the painter gives Draw a function of position, and Draw
 * sizes the buffer, calls that function at each pixel centre and packs the colour it returns. Most
 * shapes are signed distances, negative inside, which Inside turns into a coverage and Mix uses as
 * a blend weight, so later shapes lie over earlier ones. Numbers without a painter here go to the
 * start-up, album, storyboard and bar loaders in turn.
 */
#include "resources/Bitmaps.h"
#include "resources/StartupPictures.h"
#include "resources/AlbumPictures.h"
#include "resources/BarPictures.h"
#include "resources/StoryboardPictures.h"

#include <algorithm>
#include <cmath>

namespace pixvane::res {
namespace {

// Channels run on the 0..255 scale but stay fractional, so stacked blends are rounded only once,
// in Pack.
struct Colour {
    double r, g, b;
};

// Because t is clamped, a gradient may be asked for positions beyond its end: in Landscape, y /
// 0.65 passes 1 below y = 0.65 and the sky simply keeps its last colour.
Colour Mix(Colour a, Colour b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Rounds and clamps each channel and sets alpha to 255. For example, {255, 214, 90} becomes
// 0xFFFFD65A.
std::uint32_t Pack(Colour c) {
    auto byte = [](double v) { return std::uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
    return 0xFF000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// Draws by asking, for every pixel (x, y from the top left, in 0..1 of the
// width and height), which colour it has.
template <class Paint>
void Draw(Bitmap& out, int w, int h, Paint paint) {
    out.width = w;
    out.height = h;
    out.pixels.assign(std::size_t(w) * h, 0);
    for (int row = 0; row < h; ++row) {
        const double y = (row + 0.5) / h;
        // Painters count y downwards but the bitmap is stored bottom row first, so row 0 goes to
        // the last line of the buffer.
        std::uint32_t* line = &out.pixels[std::size_t(h - 1 - row) * w];
        for (int col = 0; col < w; ++col)
            line[col] = Pack(paint((col + 0.5) / w, y));
    }
}

// Soft-edged shapes: how much of the pixel lies inside, 0..1.
double Inside(double distanceOutside, double pixel) {
    // An edge running through the pixel's centre gives 0.5; half a pixel further in gives 1, half
    // a pixel out gives 0. A larger pixel value widens this ramp, which is how the menu painters
    // get blurred edges.
    return std::clamp(0.5 - distanceOutside / pixel, 0.0, 1.0);
}

void Landscape(Bitmap& out) {
    const int w = 320, h = 240;
    const double px = 1.0 / h;
    Draw(out, w, h, [&](double x, double y) {
        Colour c = Mix({120, 170, 230}, {215, 232, 250}, y / 0.65);  // sky
        // Multiplying by w / h measures x in picture heights, like y, so the circle stays round.
        // The radius of 0.11 is 26.4 pixels at height 240.
        const double sun = std::hypot((x - 0.72) * w / h, y - 0.25) - 0.11;
        c = Mix(c, {255, 214, 90}, Inside(sun, px));
        // y grows downwards, so far - y is negative below the ridge line and the hill fills
        // everything beneath it.
        const double far = 0.62 - 0.08 * std::sin(x * 5.0 + 0.7);
        c = Mix(c, {96, 140, 96}, Inside(far - y, px));
        const double near = 0.74 + 0.06 * std::sin(x * 3.3 + 2.0);
        c = Mix(c, Mix({78, 150, 60}, {52, 110, 40}, (y - near) / 0.26), Inside(near - y, px));
        return c;
    });
}

void SlideA(Bitmap& out) {
    const int w = 640, h = 480;
    const double px = 1.0 / h;
    Draw(out, w, h, [&](double x, double y) {
        Colour c = Mix({250, 200, 80}, {200, 60, 40}, y);
        const double disc = std::hypot((x - 0.38) * w / h, y - 0.45) - 0.24;
        c = Mix(c, {255, 245, 210}, Inside(disc, px));
        const double band = std::fabs(y - 0.8) - 0.05;
        return Mix(c, {110, 30, 20}, Inside(band, px));
    });
}

void SlideB(Bitmap& out) {
    const int w = 640, h = 480;
    const double px = 1.0 / h;
    Draw(out, w, h, [&](double x, double y) {
        Colour c = Mix({40, 90, 170}, {60, 180, 170}, x);
        // Folds x + y into periods of 0.3 and measures from the middle of each, giving diagonal
        // stripes that take up 0.1 of every period.
        const double stripe = std::fabs(std::fmod(x * w / h + y + 4.0, 0.3) - 0.15) - 0.05;
        c = Mix(c, {30, 60, 120}, Inside(stripe, px) * 0.6);
        // The larger of the two axis distances makes a square, here with sides of 0.4 picture
        // heights.
        const double square = std::max(std::fabs((x - 0.62) * w / h), std::fabs(y - 0.5)) - 0.2;
        return Mix(c, {235, 245, 255}, Inside(square, px));
    });
}

void NoMedia(Bitmap& out) {
    const int w = 320, h = 240;
    const double px = 1.0 / h;
    Draw(out, w, h, [&](double x, double y) {
        Colour c{96, 96, 96};
        const double ax = (x - 0.5) * w / h, ay = y - 0.5;
        // Distance to the nearer of two 45-degree diagonals; dividing by the root of 2 makes it
        // perpendicular to the line.
        const double cross =
            std::min(std::fabs(ax - ay), std::fabs(ax + ay)) / std::sqrt(2.0) - 0.012;
        const double inBox = std::max(std::fabs(ax) - 0.5, std::fabs(ay) - 0.32);
        // The larger of two signed distances is negative only where both are, so the cross is cut
        // off at the box.
        c = Mix(c, {150, 150, 150}, Inside(std::max(cross, inBox), px));
        // Taking the absolute value turns the filled box into an outline, 0.02 heights or 4.8
        // pixels thick.
        const double edge = std::fabs(std::max(std::fabs(ax) - 0.5, std::fabs(ay) - 0.32)) - 0.01;
        return Mix(c, {170, 170, 170}, Inside(edge, px));
    });
}

// Menu backgrounds: quiet in the middle, where the buttons sit.
constexpr int kMenuWidth = 800, kMenuHeight = 600;

// 1 in the middle of the frame, falling towards the corners.
double Vignette(double x, double y, double strength) {
    // In a corner the squares add up to 0.5, doubled to 1, so the factor there is exactly 1 -
    // strength: 0.65 for a strength of 0.35.
    const double dx = x - 0.5, dy = y - 0.5;
    return 1.0 - strength * std::clamp((dx * dx + dy * dy) * 2.0, 0.0, 1.0);
}

Colour Scale(Colour c, double f) {
    return Colour{c.r * f, c.g * f, c.b * f};
}

void MenuDusk(Bitmap& out) {
    const double px = 1.0 / kMenuHeight;
    // Out-of-focus lights: centre x, y, radius, strength.
    static const double lights[][4] = {{0.12, 0.18, 0.07, 0.35}, {0.86, 0.12, 0.05, 0.30},
                                       {0.78, 0.80, 0.09, 0.25}, {0.20, 0.86, 0.06, 0.28},
                                       {0.52, 0.06, 0.04, 0.22}, {0.94, 0.52, 0.06, 0.20}};
    Draw(out, kMenuWidth, kMenuHeight, [&](double x, double y) {
        Colour c = Mix({18, 28, 72}, {92, 48, 112}, y);
        for (const auto& l : lights) {
            const double d = std::hypot((x - l[0]) * kMenuWidth / kMenuHeight, y - l[1]) - l[2];
            // The edge is spread over six pixels, and l[3] caps how opaque the light gets.
            c = Mix(c, {250, 220, 255}, Inside(d, px * 6) * l[3]);
        }
        return Scale(c, Vignette(x, y, 0.35));
    });
}

void MenuLinen(Bitmap& out) {
    Draw(out, kMenuWidth, kMenuHeight, [&](double x, double y) {
        const double u = x * kMenuWidth, v = y * kMenuHeight;
        // Warp and weft: two fine crossing ripples.
        const double weave =
            0.5 * std::sin(u * 1.3) * std::sin(v * 1.3) + 0.25 * std::sin((u + v) * 0.21);
        // weave stays within -0.75..0.75, so the weight stays within 0.3125..0.6875 and the clamp
        // in Mix never flattens the ripples.
        Colour c = Mix({236, 226, 204}, {214, 198, 170}, 0.5 + 0.25 * weave);
        return Scale(c, Vignette(x, y, 0.25));
    });
}

void MenuMeadow(Bitmap& out) {
    const double px = 1.0 / kMenuHeight;
    Draw(out, kMenuWidth, kMenuHeight, [&](double x, double y) {
        Colour c = Mix({150, 190, 228}, {226, 236, 242}, y / 0.7);  // sky
        const double far = 0.70 - 0.05 * std::sin(x * 4.0 + 1.1);
        c = Mix(c, {110, 150, 100}, Inside(far - y, px));
        const double near = 0.80 + 0.05 * std::sin(x * 2.6 + 2.4);
        c = Mix(c, Mix({88, 150, 64}, {48, 100, 38}, (y - near) / 0.2), Inside(near - y, px));
        return Scale(c, Vignette(x, y, 0.2));
    });
}

void MenuSlate(Bitmap& out) {
    const double px = 1.0 / kMenuHeight;
    Draw(out, kMenuWidth, kMenuHeight, [&](double x, double y) {
        const double grain = 0.04 * std::sin(x * 173.0 + y * 91.0) * std::sin(y * 211.0 - x * 37.0);
        Colour c = Mix({44, 50, 56}, {64, 72, 78}, y + grain);
        const double band = std::fabs((y - 0.5) - 0.35 * (x - 0.5)) - 0.06;
        c = Mix(c, {92, 102, 108}, Inside(band, px * 20) * 0.5);
        return Scale(c, Vignette(x, y, 0.4));
    });
}

// Where the album's music ends: a grey post with a red pennant, on the
// white of the music strip.
void MusicEnd(Bitmap& out) {
    const int w = 9, h = 30;
    Draw(out, w, h, [&](double x, double y) {
        Colour c{255, 255, 255};
        if (x < 2.0 / w)
            return Colour{96, 96, 96};
        // 0 at the post and 1 at the right edge. The 2 used lower down exceeds any 1 - edge, so no
        // pennant is drawn there.
        const double flag = y < 0.45 ? (x - 2.0 / w) / (1 - 2.0 / w) : 2;
        const double edge = std::fabs(y - 0.25) / 0.2;  // 1 at the pennant's top and bottom
        if (flag <= 1 - edge)
            c = Colour{200, 60, 40};
        return c;
    });
}

}  // namespace

bool LoadBitmap(unsigned id, Bitmap& out) {
    out = Bitmap{};
    switch (id) {
        case 164:
            MusicEnd(out);
            return true;
        case 194:
            Landscape(out);
            return true;
        case 207:
            SlideA(out);
            return true;
        case 208:
            SlideB(out);
            return true;
        case 222:
            NoMedia(out);
            return true;
        case 900:
            MenuDusk(out);
            return true;
        case 901:
            MenuLinen(out);
            return true;
        case 902:
            MenuMeadow(out);
            return true;
        case 903:
            MenuSlate(out);
            return true;
        default:
            // The first loader that answers true ends the chain. A number with its own case above
            // never gets this far.
            return LoadStartupPicture(id, out) || LoadAlbumPicture(id, out) ||
                   LoadStoryboardPicture(id, out) || LoadBarPicture(id, out);
    }
}

}  // namespace pixvane::res
