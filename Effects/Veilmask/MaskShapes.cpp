// The built-in masks: grey ramps in the named shapes, drawn when an effect
// first needs its picture. Dark areas change first.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "Effects/Veilmask/MaskPicture.h"

namespace veilmask {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Deterministic lattice noise, independent of any thread's generator.
double Hash(int x, int y, int seed) {
    // Unsigned arithmetic wraps in a defined way, so negative lattice coordinates are fine as
    // well.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The low 24 bits scaled to 0..1, both ends included.
    return (h & 0xFFFFFF) / double(0xFFFFFF);
}

double SmoothNoise(double x, double y, int seed) {
    // floor, not truncation, keeps the fraction in 0..1 left of zero: x = -0.3 gives cell -1 and
    // fraction 0.7.
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    double fx = x - ix, fy = y - iy;
    // Eases the fraction so that the slope is zero at the lattice points and no cell borders show:
    // 0.25 becomes 0.0625 * 2.5 = 0.156.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const double a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
    const double c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Adds octaves of doubled frequency and halved weight, each with its own seed. Dividing by the sum
// of the weights keeps the result in 0..1; octaves must be at least 1.
double Fractal(double x, double y, int seed, int octaves) {
    double sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * SmoothNoise(x, y, seed + o);
        norm += amp;
        amp *= 0.5;
        x *= 2;
        y *= 2;
    }
    return sum / norm;
}

// Signed distance to a thick line from a to b with round ends, negative inside. Clamping t makes
// points past an end measure to that end: for (0,0)-(1,0) with r = 0.1, the point (2,0) gives 0.9.
// The two ends must differ, or the division is by zero.
double Capsule(double px, double py, double ax, double ay, double bx, double by, double r) {
    const double vx = bx - ax, vy = by - ay, wx = px - ax, wy = py - ay;
    const double t = std::clamp((wx * vx + wy * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    return std::hypot(wx - vx * t, wy - vy * t) - r;
}

double Ellipse(double px, double py, double cx, double cy, double rx, double ry) {
    // k is 1 on the outline, so the sign is exact, while the distance is exact only for a circle
    // and otherwise an approximation.
    const double k = std::hypot((px - cx) / rx, (py - cy) / ry);
    return (k - 1) * std::min(rx, ry);
}

// A hand seen from the front (y up): palm, four fingers and a thumb, its
// signed distance. spread fans the fingers out.
double HandDistance(double x, double y, double spread) {
    double d = Ellipse(x, y, 0, -0.25, 0.38, 0.42);
    const double bases[4] = {-0.27, -0.09, 0.09, 0.27};
    const double lengths[4] = {0.5, 0.62, 0.66, 0.55};
    for (int f = 0; f < 4; ++f) {
        // With spread 0 all fingers point straight up; with 1 they lean by 0.3, 0.1, -0.1 and -0.3
        // radians, the leftmost furthest to the left. The minimum of the distances joins the parts
        // into one shape.
        const double angle = kPi / 2 + spread * (1.5 - f) * 0.2;
        d = std::min(d, Capsule(x, y, bases[f], 0.0, bases[f] + lengths[f] * std::cos(angle),
                                lengths[f] * std::sin(angle), 0.085));
    }
    return std::min(d, Capsule(x, y, 0.3, -0.35, 0.68, 0.0 + 0.12 * spread, 0.095));
}

// The hand's inside changes first, as one shape, then the rest spreads out.
double Hand(double x, double y, double spread) {
    const double d = HandDistance(x, y, spread);
    // Inside values stay below 0.25 and outside ones start at 0.35. The gap keeps the hand's
    // outline distinct during the transition.
    return d < 0 ? 0.25 + 0.5 * d : 0.35 + d;
}

double HeartInside(double x, double y) {
    // The heart curve (x² + y² - 1)³ = x²y³; zero or less means inside or on it.
    const double q = x * x + y * y - 1;
    return q * q * q - x * x * y * y * y;
}

// The smallest scale at which the heart holds (x, y).
double HeartScale(double x, double y) {
    // Bisection: a point inside at one scale stays inside at larger ones. Twenty halvings of 0..4
    // leave an error of about 0.000004, s is never 0, and a point needing more than 4 gets 4.
    double lo = 0, hi = 4;
    for (int i = 0; i < 20; ++i) {
        const double s = (lo + hi) / 2;
        if (HeartInside(x / s, y / s) <= 0)
            hi = s;
        else
            lo = s;
    }
    return hi;
}

// The heart of size 1 changes first, as one shape, then the rest spreads out.
double Heart(double x, double y) {
    const double s = HeartScale(x, y);
    // The inside ends below 0.3 and the outside starts at 1.4, so a wide step separates the two.
    return s < 1 ? 0.3 * s : 0.4 + s;
}

double Star(double x, double y, int points, double inner) {
    const double r = std::hypot(x, y);
    double a = std::atan2(x, y) / (2 * kPi) * points;  // 0 at the top point
    a -= std::floor(a);
    const double k = std::abs(a - 0.5) * 2;  // 1 at a point, 0 between
    const double edge = inner + (1 - inner) * k;
    // The scale at which the star's outline reaches the point. With 5 points and inner 0.45, a
    // notch 36 degrees from the top has edge 0.45, so r = 0.45 there counts the same as r = 1 at a
    // tip.
    return r / edge;
}

// 0..1 of the turn, clockwise from the top.
double Turn(double x, double y) {
    // Swapping the arguments of atan2 measures from the top, clockwise. Right gives 0.25; left
    // gives -0.25, which becomes 0.75.
    double t = std::atan2(x, y) / (2 * kPi);
    return t < 0 ? t + 1 : t;
}

// One built-in mask. The last two arguments of value are the pixel's column and row, counted from
// the top left. Its results may have any range, since DrawBuiltInMask stretches them.
struct Shape {
    int number;
    int width;
    int height;
    // Value at (x, y): centred coordinates, the short side from -1 to 1, y up.
    std::function<double(double, double, int, int)> value;
};

// Jigsaw: 8 x 6 pieces with a round tab on every inner edge, pieces in a
// shuffled order, each fading in from its middle.
double Jigsaw(int px, int py, int w, int h) {
    const int cols = 8, rows = 6;
    const double cw = double(w) / cols, ch = double(h) / rows;
    const double fx = (px + 0.5) / cw, fy = (py + 0.5) / ch;
    int cx = std::min(static_cast<int>(fx), cols - 1),
        cy = std::min(static_cast<int>(fy), rows - 1);
    const double lx = fx - cx, ly = fy - cy;
    // The tab of the right edge belongs to the left or the right piece.
    auto tab = [&](int ex, int ey, bool vertical) { return Hash(ex, ey, vertical ? 7 : 11) < 0.5; };
    // In units of a piece, so 9 pixels for pieces of 50. The circles around neighbouring edge
    // middles do not meet, so at most one branch below can apply.
    const double r = 0.18;
    // Both pieces at an edge ask tab about the same edge, so the whole circle goes to one of them:
    // true gives it to the left or upper piece. Outer edges are left straight.
    if (cx + 1 < cols && std::hypot(lx - 1, ly - 0.5) < r && !tab(cx, cy, true))
        ++cx;
    else if (cx > 0 && std::hypot(lx, ly - 0.5) < r && tab(cx - 1, cy, true))
        --cx;
    else if (cy + 1 < rows && std::hypot(lx - 0.5, ly - 1) < r && !tab(cx, cy, false))
        ++cy;
    else if (cy > 0 && std::hypot(lx - 0.5, ly) < r && tab(cx, cy - 1, false))
        --cy;
    const double order = Hash(cx, cy, 3);
    // Uses the piece chosen above, so a tab continues the fade of the piece it belongs to.
    const double local = std::hypot(fx - cx - 0.5, fy - cy - 0.5);
    // local stays below 0.71, so a piece whose order is more than about 0.18 ahead of another's is
    // finished before the other begins.
    return order * 4 + local;
}

const std::vector<Shape>& Shapes() {
    static const std::vector<Shape> shapes = {
        {105, 400, 300,
         [](double, double, int px, int py) {
             const int cx = px / 50, cy = py / 50;
             const double lx = (px % 50 - 24.5) / 25, ly = (py % 50 - 24.5) / 25;
             // Squares grow from their middles. Even ones stay below 0.98 and odd ones start at 1,
             // so one colour of the chequerboard is complete before the other begins.
             return ((cx + cy) & 1) + 0.999 * std::max(std::abs(lx), std::abs(ly));
         }},
        {106, 400, 300, [](double x, double y, int, int) { return std::hypot(x, y); }},
        {108, 400, 300,
         [](double x, double y, int, int) { return Hand(x * 1.1, y * 1.1 + 0.2, 0); }},
        {109, 400, 300,
         [](double x, double y, int, int) { return Heart(x * 1.25, y * 1.25 + 0.15); }},
        {110, 400, 300,
         [](double, double, int px, int py) {
             // Twelve small hearts, one in each cell of a 4 x 3 grid.
             const double lx = (px % 100 - 49.5) / 50, ly = (49.5 - py % 100) / 50;
             // The factor 1.3 shrinks the heart within its 100-pixel cell, and 0.15 moves it down
             // a little.
             return Heart(lx * 1.3, ly * 1.3 + 0.15);
         }},
        {111, 400, 300,
         [](double, double, int, int py) {
             // Twelve stripes of 25 rows, each running from dark at its top to light at its
             // bottom: row 30 gives 1.2, so 0.2.
             const double t = py / 25.0;
             return t - std::floor(t);
         }},
        {112, 400, 300,
         [](double, double, int px, int) {
             const int band = px / 25;
             const double t = (px % 25) / 25.0;
             // Odd bands run backwards, so neighbours meet without a jump: column 24 gives 0.96,
             // column 25 gives 1.
             return band % 2 == 0 ? t : 1 - t;
         }},
        {113, 400, 300,
         [](double x, double y, int, int) { return Fractal(x * 1.5, y * 6, 21, 5) + 0.15 * x; }},
        {114, 400, 300,
         [](double x, double y, int, int) {
             // Axes turned by 45 degrees. The noise changes faster along u than along v, which
             // draws it out into streaks from upper left to lower right.
             const double u = (x + y) * 0.7071, v = (x - y) * 0.7071;
             return Fractal(u * 5, v * 1.4, 57, 5);
         }},
        {115, 256, 256,
         [](double, double, int px, int py) {
             const double lx = (px % 64 - 31.5) / 32, ly = (py % 64 - 31.5) / 32;
             // Diamonds growing from the middle of each 64-pixel cell; the cell corners come last.
             return std::abs(lx) + std::abs(ly);
         }},
        {116, 400, 300,
         [](double x, double y, int, int) { return Hand(x * 1.1, y * 1.1 + 0.2, 1); }},
        {117, 400, 300,
         [](double x, double y, int, int) {
             double density = 0;
             for (int i = 0; i < 14; ++i) {
                 const double bx = Hash(i, 1, 5) * 2.6 - 1.3, by = Hash(i, 2, 5) * 2 - 1;
                 const double br = 0.15 + 0.25 * Hash(i, 3, 5);
                 const double d2 = ((x - bx) * (x - bx) + (y - by) * (y - by)) / (br * br);
                 density += std::exp(-d2);
             }
             // Negated, so that the dense middles of the fourteen blobs are darkest and change
             // first.
             return -density;
         }},
        {118, 400, 300, [](double, double, int px, int py) { return Jigsaw(px, py, 400, 300); }},
        {119, 400, 300, [](double x, double y, int, int) { return Turn(x, y); }},
        {120, 400, 300, [](double x, double y, int, int) { return Star(x, y + 0.05, 5, 0.45); }},
        {121, 400, 300, [](double x, double y, int, int) { return Star(x, y, 6, 0.55); }},
        {122, 400, 300, [](double x, double y, int, int) { return Star(x, y, 4, 0.35); }},
        {123, 400, 300, [](double x, double y, int, int) { return Star(x, y, 8, 0.6); }},
        {124, 256, 256,
         [](double x, double y, int, int) { return Fractal(x * 12, y * 12, 91, 4); }},
        {125, 400, 300,
         [](double x, double y, int, int) {
             const double r = std::hypot(x, y), t = Turn(x, y) + r * 1.5;
             return (t - std::floor(t)) * 0.5 + r * 0.5;
         }},
        {126, 400, 300,
         [](double x, double y, int, int) {
             const double r = std::hypot(x, y), t = 2 * Turn(x, y) + r * 2.5;
             // The turn is multiplied by a whole number, 2, so its jump at the top disappears with
             // floor and leaves two unbroken spiral arms.
             return (t - std::floor(t)) * 0.6 + r * 0.4;
         }},
    };
    return shapes;
}

}  // namespace

const std::vector<int>& BuiltInMasks() {
    // Taken from the shape table, so a shape added there is listed too, in the same place.
    static const std::vector<int> numbers = [] {
        std::vector<int> n;
        for (const Shape& s : Shapes())
            n.push_back(s.number);
        return n;
    }();
    return numbers;
}

bool DrawBuiltInMask(int number, GreyPicture& out) {
    for (const Shape& s : Shapes()) {
        if (s.number != number)
            continue;
        const int w = s.width, h = s.height;
        // Half the short side is the unit: at 400 x 300 it is 150, so x runs to about 1.33 either
        // way and circles stay round.
        const double half = std::min(w, h) / 2.0;
        std::vector<double> v(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[static_cast<std::size_t>(y) * w + x] =
                    s.value((x + 0.5 - w / 2.0) / half, (h / 2.0 - y - 0.5) / half, x, y);
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        // All values are computed first because the stretch needs their range. A flat picture
        // would give a range of 0; 1 is used instead, and it comes out black.
        const double low = *lo, span = *hi > *lo ? *hi - *lo : 1;
        out.width = w;
        out.height = h;
        out.pixels.resize(v.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            out.pixels[i] = static_cast<std::uint8_t>(std::lround((v[i] - low) / span * 255));
        return true;
    }
    // An unknown number leaves out untouched.
    return false;
}

}  // namespace veilmask
