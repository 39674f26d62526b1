// Transitions in which a whole picture moves, turns or folds: flip, cube
// flip, fly in, rotate in, zoom, image peel and accordion.
//
// Where the time goes: one pass over the drawn pixels, nearest samples
// stepped without a division per pixel where a line is scaled (Flip, Cube
// Flip, Fly In, Rotate In, Zoom); Image Peel and Accordion branch per pixel.
// Zoom keeps its column look-up at the picture's width; no frame allocates
// after the first.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "Effects/Veilshift/Pixels.h"
#include "Effects/Veilshift/Transitions.h"

using namespace veilshift;

namespace {

// A line of `width` pixels centred in a line of `extent`, sampled from a
// source line of that extent; steps are the bytes between pixels (4 along a
// row, the stride down a column). Lines wider than the extent are cut.
void DrawCentred(BYTE* out, int outStep, const BYTE* src, int srcStep, int extent, int width) {
    if (width <= 0)
        return;
    const int z = (extent - width) / 2;
    const int p0 = std::max(z, 0), p1 = std::min(extent, z + width);
    Steps s(p0 - z, extent, width);
    for (int p = p0; p < p1; ++p, s.Next())
        CopyPixel(out + static_cast<std::ptrdiff_t>(p) * outStep,
                  src + static_cast<std::ptrdiff_t>(std::min(*s, extent - 1)) * srcStep);
}

// Row `line` of a row-wise shape, or column `line` of a column-wise one.
struct Lines {
    bool rows;
    BYTE* dst;
    int ds;
    int extent;
    void Draw(int line, const BYTE* pic, int ps, int srcLine, int width) const {
        if (rows)
            DrawCentred(RowAt(dst, ds, line), 4, RowAt(pic, ps, srcLine), 4, extent, width);
        else
            DrawCentred(dst + 4 * line, ds, pic + 4 * srcLine, ps, extent, width);
    }
};

}  // namespace

int CEffTranFlip::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                              int ts, int) {
    const int n = m_frames;
    const bool rows = Value("Direction") == 1;
    const int g = rows ? m_width : m_height, e = rows ? m_height : m_width;
    const int hn = n / 2, l = 3 * g / 2 - g;
    // Runs of 2 or 3 frames have halves of one frame: no division by 0.
    const int d1 = std::max(hn - 1, 1), d2 = std::max(n - hn - 1, 1);
    int o, m, c;
    const BYTE* pic;
    int ps;
    if (a < hn) {
        o = g + (g / 2 - g) * a / d1;
        m = g + l * a / d1;
        c = e + (e / 10 - e) * a / d1;
        pic = from;
        ps = fs;
    } else {
        const int a2 = a + 1 - n;
        o = g - l * a2 / d2;
        m = g - (g / 2 - g) * a2 / d2;
        c = e - (e / 10 - e) * a2 / d2;
        pic = to;
        ps = ts;
    }
    c = std::min(c, e);
    if (c <= 0)
        return 0;
    const Lines lines{rows, dst, ds, g};
    const int r = (e - c) / 2;
    for (int k = 0; k < c; ++k)
        lines.Draw(r + k, pic, ps, k * e / c, m + k * (o - m) / c);
    return 0;
}

int CEffTranCubeFlip::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs,
                                  const BYTE* to, int ts, int) {
    const int n = m_frames, direction = Value("Direction");
    if (direction & 1)
        Reverse(n, a, from, fs, to, ts);
    const bool rows = direction < 2;
    const int e = rows ? m_width : m_height, L = rows ? m_height : m_width;
    const int hn = n / 2, h = 7 * e / 8 - e, l = 6 * e / 8 - e;
    int t, o, m, c;
    // The last frame is the end of the second half even in a run of two.
    if (a <= hn && a < n - 1) {
        const int d1 = std::max(hn - 1, 1);
        t = a * (L / 2) / d1;
        o = e + h * a / d1;
        m = e + l * a / d1;
        c = L + (L / 3 - L) * a / d1;
    } else {
        const int u = a - n + 1, v = std::max(n - hn - 1, 1);
        t = a == n - 1 ? L - 1 : L / 2 + (a - hn) * (L - L / 2 - 1) / v;
        o = e - h * u / v;
        c = (L / -3) * u / v;
        m = e - l * u / v;
    }
    const Lines lines{rows, dst, ds, e};
    for (int k = 0; k < c; ++k)
        if (t + k >= 0 && t + k < L)
            lines.Draw(t + k, from, fs, k * L / c, o + k * (m - o) / c);
    const int rest = L - c;
    for (int k = 0; k < rest; ++k)
        if (t - k >= 0 && t - k < L)
            lines.Draw(t - k, to, ts, L - 1 - k * L / rest, o + k * (m - o) / rest);
    return 0;
}

int CEffTranFlyIn::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                               int ts, int bottomUp) {
    const int n = m_frames, w = m_width, h = m_height;
    if (Value("Direction") == 1)
        Reverse(n, a, from, fs, to, ts);
    if (bottomUp)
        TopDown(h, dst, ds, from, fs, to, ts);
    Copy(to, ts, dst, ds, w, h);
    if (a == n - 1)
        return 0;  // the old picture has gone (in a run of two the halves meet here)
    const Lines lines{true, dst, ds, w};
    const int hn = n / 2, l = 3 * h / 4;
    if (a < hn) {
        const int o = a * l / std::max(hn - 1, 1);
        const int d = h - o;
        if (d <= 0)
            return 0;
        const int v = w * d / h;
        for (int k = 0; k < d; ++k)
            lines.Draw(o + k, from, fs, k * h / d, v + (w - v) * k / d);
        return 0;
    }
    const int a2 = a - hn, db = std::max(n - hn - 1, 1);
    const int t0 = (h - l) * w / h;
    const int u = w * h / std::max((w - t0) * 4, 1);
    const int v = w - w * a2 / db, t = t0 - a2 * t0 / db;
    const int y0 = u * t / w + h - u, y1 = h + u * v / w - u;
    const int D = y1 - y0;
    for (int k = 0; k < D; ++k)
        if (y0 + k >= 0 && y0 + k < h)
            lines.Draw(y0 + k, from, fs, h * k / D, t + k * (v - t) / D);
    return 0;
}

int CEffTranRotateIn::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs,
                                  const BYTE* to, int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    const bool clockwise = Value("Direction") == 1;
    Copy(from, fs, dst, ds, w, h);
    const int g = a * w / (n - 1), x0 = (w - g) / 2, e = h * (g + x0) / w, l = h - e;
    for (int c = 0; c < g; ++c) {
        const int height = clockwise ? e + l * (g - c) / g : e + l * c / g;
        if (height <= 0)
            continue;
        const int top = (h - height) / 2, bottom = std::min(top + height, h);
        const BYTE* src = to + 4 * (c * w / g);
        BYTE* out = dst + 4 * (x0 + c);
        Steps row(0, h, height);
        for (int i = top; i < bottom; ++i, row.Next())
            CopyPixel(RowAt(out, ds, i), RowAt(src, ts, *row));
    }
    return 0;
}

int CEffTranZoom::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                              int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    if (Value("Direction") == 1)
        Reverse(n, a, from, fs, to, ts);
    const int zh = (h + 3 * a * h / (n - 1)) >> 2, zw = (w + 3 * a * w / (n - 1)) >> 2;
    const int t = (a * 255 / (n - 1)) & 255;
    m_table.resize(static_cast<std::size_t>(w));
    Steps column(0, zw, w);
    for (int j = 0; j < w; ++j, column.Next())
        m_table[j] = 4 * ((w - zw) / 2 + *column);
    const int y0 = (h - zh) / 2;
    Steps row(0, zh, h);
    for (int i = 0; i < h; ++i, row.Next()) {
        const BYTE* f = RowAt(from, fs, i);
        const BYTE* z = RowAt(to, ts, y0 + *row);
        BYTE* out = RowAt(dst, ds, i);
        for (int j = 0; j < w; ++j)
            BlendPixel(out + 4 * j, f + 4 * j, z + m_table[j], t);
    }
    return 0;
}

namespace {

// How far the curl pulls a pixel x steps before the fold's far edge.
const std::array<int, 60>& CurlShift() {
    static const std::array<int, 60> shift = [] {
        std::array<int, 60> s{};
        for (int x = 0; x < 60; ++x)
            s[x] = static_cast<int>(60 * std::asin(x / 60.0)) - x;
        return s;
    }();
    return shift;
}

}  // namespace

int CEffTranImagePeel::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs,
                                   const BYTE* to, int ts, int bottomUp) {
    const int n = m_frames, w = m_width, h = m_height;
    const bool mirrored = Value("Direction") == 1;
    if (bottomUp)
        TopDown(h, dst, ds, from, fs, to, ts);
    // The fold starts with its curl (94 pixels) wholly off the corner and
    // ends with the flap past the far corner, so the run starts on "from".
    const int e = -95 + a * (2 * std::max(w, h) + 95) / (n - 1), e0 = std::max(e, 0);
    const std::array<int, 60>& curl = CurlShift();
    auto col = [&](int k) { return 4 * (mirrored ? w - 1 - k : k); };
    auto F = [&](int y, int x) { return RowAt(from, fs, y) + col(x); };
    for (int i = 0; i < h; ++i) {
        const BYTE* t = RowAt(to, ts, i);
        BYTE* out = RowAt(dst, ds, i);
        for (int k = 0; k < w; ++k) {
            const int s = i + k;
            BYTE* o = out + col(k);
            if (s <= e + 34) {
                CopyPixel(o, t + col(k));
            } else if (s <= e + 94) {
                const int d = curl[e + 94 - s];
                const int k2 = k - d, i2 = i - d;
                if ((k2 >= 0 && i2 >= e0) || (k2 >= e0 && i2 >= 0)) {
                    CopyPixel(o, F(i2, k));
                } else if (k2 < 0 || i2 < 0) {
                    CopyPixel(o, t + col(k));
                } else {
                    // The flap's mirrored sample can fall just past the last
                    // row or column near the fold.
                    BlendPixel(o, F(i2, k2), F(std::min(e - k2, h - 1), std::min(e - i2, w - 1)),
                               175);
                }
            } else if (k > e || i > e) {
                CopyPixel(o, F(i, k));
            } else {
                BlendPixel(o, F(i, k), F(e - k, e - i), 175);
            }
        }
    }
    return 0;
}

int CEffTranAccordion::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs,
                                   const BYTE* to, int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    if (Value("Direction") == 1)
        Reverse(n, a, from, fs, to, ts);
    // The fold runs from the left edge to just past the right one, and the
    // shading from none to full, so the first frame is all "from" and the
    // last all "to".
    const int x0 = a * w / (n - 1), f0 = (w + 5) / 24, g = (w + 5) / 6;
    const int m = static_cast<int>(0.8 * h);
    const int o = a * (h - m) / (n - 1), d = h - o, l = a * (h - m) / (n - 1) + m;
    const float shade = 1.0f - static_cast<float>(a) / static_cast<float>(n - 1);
    // Pictures under 19 pixels wide would have pleats of no width (and the
    // pleat loops would not advance): at least one column each.
    const int t = std::max(g + (f0 - g) * a / (n - 1), 1);
    const int f = std::max(f0 + a * (g - f0) / (n - 1), 1);
    const int t1 = std::max(t - 1, 1), f1 = std::max(f - 1, 1);
    // One column of a pleat: `height` rows centred, scaled from source column
    // src; scale < 0 leaves the colours as they are.
    auto column = [&](int x, const BYTE* pic, int ps, int src, int height, float scale) {
        if (x < 0 || x >= w || src < 0 || src >= w || height <= 0)
            return;
        const int top = (h - height) / 2, y0 = std::max(top, 0), y1 = std::min(top + height, h);
        Steps row(y0 - top, h, height);
        for (int y = y0; y < y1; ++y, row.Next()) {
            const BYTE* p = Px(pic, ps, std::min(*row, h - 1), src);
            BYTE* out = Px(dst, ds, y, x);
            if (scale < 0) {
                CopyPixel(out, p);
            } else {
                for (int c = 0; c < 3; ++c)
                    out[c] = static_cast<BYTE>(static_cast<float>(p[c]) * scale);
                out[3] = p[3];
            }
        }
    };
    for (int base = x0, src = 0; base < w; base += 2 * t, src += 2 * g)
        for (int c = 0; c < t; ++c) {
            column(base + c, from, fs, src + c * g / t, d + o * c / t1, shade);
            column(base + t + c, from, fs, src + g + g * c / t, h + c * (d - h) / t1, -1);
        }
    // Left of the fold, read from the right edge of "to": unfolded pleats
    // show its columns in place whatever the width.
    for (int base = x0 - 1, src = w - g; base >= 0; base -= 2 * f, src -= 2 * g)
        for (int c = 0; c < f; ++c) {
            const int back = g * (f - c - 1) / f;
            column(base - c, to, ts, src + back, l + c * (h - l) / f1, 1.0f - shade);
            column(base - f - c, to, ts, src - g + back, h + c * (l - h) / f1, -1);
        }
    return 0;
}
