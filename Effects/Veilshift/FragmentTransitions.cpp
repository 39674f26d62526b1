// Transitions that cut a picture into fragments and move them: polygon
// wedges, confetti squares and flying grid cells.
//
// Where the time goes: Polygon in one quick angle estimate per pixel (where
// each pixel starts is kept for the size);
// Confetti and Fly Cell in copies of their fragments, clipped to the picture.
// The generator is seeded at every frame, so a frame looks the same whatever
// was drawn before it. No frame allocates after the first of a size.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Effects/Veilshift/Pixels.h"
#include "Effects/Veilshift/Transitions.h"
#include "Effects/WinRand.h"

using namespace veilshift;

namespace {

constexpr float kPi = 3.14159265358979f;

// atan2(y, x) to within a few thousandths of a radian.
inline float FastAngle(float y, float x) {
    const float q = std::fabs(y) + 1e-10f;
    float angle;
    if (x >= 0) {
        const float r = (x - q) / (x + q);
        angle = kPi / 4 + r * (0.1963f * r * r - 0.9817f);
    } else {
        const float r = (x + q) / (q - x);
        angle = 3 * kPi / 4 + r * (0.1963f * r * r - 0.9817f);
    }
    return y < 0 ? -angle : angle;
}

// The u x v block at src drawn u2 x v2 at (x, y) of the w x h destination,
// nearest samples (destination pixel i takes source (i + 1/2) * u / u2),
// colour bytes only, whatever lies outside the destination left out.
void DrawScaled(const BYTE* src, int ss, int u, int v, BYTE* dst, int ds, int w, int h, int x,
                int y, int u2, int v2) {
    const int i0 = std::max(0, -x), i1 = std::min(u2, w - x);
    const int j0 = std::max(0, -y), j1 = std::min(v2, h - y);
    for (int j = j0; j < j1; ++j) {
        const int sy = std::min((2 * j + 1) * v / (2 * v2), v - 1);
        const BYTE* s = RowAt(src, ss, sy);
        BYTE* out = Px(dst, ds, y + j, x);
        for (int i = i0; i < i1; ++i) {
            const BYTE* p = s + 4 * std::min((2 * i + 1) * u / (2 * u2), u - 1);
            out[4 * i] = p[0];
            out[4 * i + 1] = p[1];
            out[4 * i + 2] = p[2];
        }
    }
}

// The u x v block at src copied to (x, y), clipped to the w x h destination.
void CopyClipped(const BYTE* src, int ss, int u, int v, BYTE* dst, int ds, int w, int h, int x,
                 int y) {
    const int i0 = std::max(0, -x), i1 = std::min(u, w - x);
    const int j0 = std::max(0, -y), j1 = std::min(v, h - y);
    if (i1 > i0 && j1 > j0)
        Copy(Px(src, ss, j0, i0), ss, Px(dst, ds, y + j0, x + i0), ds, i1 - i0, j1 - j0);
}

}  // namespace

int CEffTranPolygon::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                                 int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    if (Value("Direction") == 1)
        Reverse(n, a, from, fs, to, ts);
    const int k = Clamp(Value("Sides"), 3, kMaxSides);
    Copy(to, ts, dst, ds, w, h);
    const float d = 2 * kPi / static_cast<float>(k);
    if (k != m_sides) {
        for (int i = 0; i < k; ++i) {
            const SinCos edge = SineLookup(static_cast<float>(i) * d);
            const SinCos middle = SineLookup(static_cast<float>(i) * d + d / 2);
            m_sin[i] = edge.sin;
            m_cos[i] = edge.cos;
            m_sin[k + i] = middle.sin;
            m_cos[k + i] = middle.cos;
        }
        m_sides = k;
    }
    const float cx = static_cast<float>(w / 2), cy = static_cast<float>(h / 2);
    const float twoPi = 2 * kPi;
    if (m_wedgesWidth != w || m_wedgesHeight != h || m_wedgesSides != k) {
        m_wedges.resize(static_cast<std::size_t>(w) * h);
        for (int i = 0; i < h; ++i)
            for (int col = 0; col < w; ++col) {
                float v = FastAngle(cy - static_cast<float>(i), static_cast<float>(col - w / 2));
                if (v < 0)
                    v += twoPi;
                m_wedges[static_cast<std::size_t>(i) * w + col] =
                    static_cast<std::uint8_t>(std::min(static_cast<int>(v / d), k - 1));
            }
        m_wedgesWidth = w;
        m_wedgesHeight = h;
        m_wedgesSides = k;
    }
    // Per wedge: the direction of the edge it is measured from.
    float edge[kMaxSides];
    for (int wedge = 0; wedge < k; ++wedge) {
        float B = d + (kPi - d) / 2 + d * static_cast<float>(wedge - 1);
        while (B >= twoPi)
            B -= twoPi;
        edge[wedge] = B;
    }
    // The wedges travel a width, or as far as takes the middle of a wide
    // wedge (it moves by cos(d / 2) of the travel) past the corners, so none
    // is left in sight at the end.
    const double corner = std::sqrt(double(w) * w + double(h) * h) / 2 + 1;
    const int travel = std::max(w, static_cast<int>(std::ceil(corner / m_cos[k])));
    const float f = static_cast<float>(static_cast<long long>(a) * travel / (n - 1));
    const float c = m_cos[k] * f;
    for (int i = 0; i < h; ++i) {
        const float y = cy - static_cast<float>(i);
        const std::uint8_t* wedges = &m_wedges[static_cast<std::size_t>(i) * w];
        BYTE* out = RowAt(dst, ds, i);
        // Every column, the last one of an odd width too.
        for (int col = 0; col < w; ++col) {
            const float x = static_cast<float>(col - w / 2);
            int wedge = wedges[col];
            float E = FastAngle(y - f * m_sin[wedge], x - f * m_cos[wedge]);
            if (E < 0)
                E += twoPi;
            float F = E - edge[wedge];
            if (F > kPi)
                F -= twoPi;
            else if (F < -kPi)
                F += twoPi;
            if (F > d)
                continue;
            if (F < 0)
                wedge = wedge == 0 ? k - 1 : wedge - 1;
            const int sx = static_cast<int>(x - m_cos[k + wedge] * c + cx);
            const int sy = static_cast<int>(cy - (y - c * m_sin[k + wedge]));
            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                CopyPixel(out + 4 * col, Px(from, fs, sy, sx));
        }
    }
    return 0;
}

int CEffTranConfetti::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs,
                                  const BYTE* to, int ts, int) {
    const int n = m_frames, w = m_width, h = m_height, mode = Value("Mode");
    winrand::Seed(234);
    const int e = std::max(w / 24, 1);  // pictures under 24 pixels wide: 1-pixel pieces
    const BYTE* pic;
    int ps, index, span;
    if (mode == 1) {
        Copy(to, ts, dst, ds, w, h);
        pic = from, ps = fs, index = a, span = n - 1;
    } else if (mode == 2) {
        // Flying in is flying away run backwards: every piece at home at the
        // last frame. The flights end by index n - 1, so no piece is left
        // over the whole picture at either end.
        Copy(from, fs, dst, ds, w, h);
        pic = to, ps = ts, index = n - 1 - a, span = n - 1;
    } else {
        for (int y = 0; y < h; ++y)
            std::memset(RowAt(dst, ds, y), 0, static_cast<std::size_t>(w) * 4);
        if (a < n / 2)
            pic = from, ps = fs, index = a, span = n / 2;
        else
            pic = to, ps = ts, index = n - 1 - a, span = n - n / 2;
    }
    for (int py = 0; py < h; py += e)
        for (int px = 0; px < w; px += e) {
            const int u = std::min(e, w - px), v = std::min(e, h - py);
            const int R = winrand::Next();
            const int D = span - winrand::Next() % (index + 1);
            if (index >= D)
                continue;
            const int x = px + (R % w - px) * index / D;
            const int y =
                py + (static_cast<int>(static_cast<long long>(R) * h / 32767) - py) * index / D;
            const int u2 = u + (1 - u) * index / D, v2 = v + (1 - v) * index / D;
            DrawScaled(Px(pic, ps, py, px), ps, u, v, dst, ds, w, h, x, y, u2, v2);
        }
    return 0;
}

int CEffTranFlyCell::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                                 int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    if (Value("Direction") == 1)
        Reverse(n, a, from, fs, to, ts);
    Copy(to, ts, dst, ds, w, h);
    winrand::Seed(static_cast<std::uint32_t>(Value("Pattern")));
    const int columns = std::max(Value("Columns"), 1), rows = std::max(Value("Rows"), 1);
    const int e = w / columns, g = h / rows;
    // The last column and row of cells take the pixels past the grid, so
    // that nothing shows "to" while the cells are at home.
    for (int i = 0; i < rows; ++i) {
        const int y0 = i * g, gh = i + 1 == rows ? h - y0 : g;
        const bool sideways = winrand::Next() < 16384;
        const int R = winrand::Next();
        const int o = sideways ? static_cast<int>(R * (g + h) / 32767.0 - g) : R < 16384 ? -gh : h;
        for (int j = 0; j < columns; ++j) {
            const int x0 = j * e, ew = j + 1 == columns ? w - x0 : e;
            const int R2 = winrand::Next();
            const int v =
                sideways ? (R2 < 16384 ? -ew : w) : static_cast<int>(R2 * (e + w) / 32767.0 - e);
            const int end = n / 4 + winrand::Next() % (n - n / 4);
            if (a > end)
                continue;  // gone
            // A cell that ends at frame 0 (runs under four frames) is still at home there.
            const int y = end > 0 ? y0 + (o - y0) * a / end : y0;
            const int x = end > 0 ? x0 + (v - x0) * a / end : x0;
            CopyClipped(Px(from, fs, y0, x0), fs, ew, gh, dst, ds, w, h, x, y);
        }
    }
    return 0;
}
