// Transitions that bend, twist or displace the pictures: twist, spin,
// swirl, wobble, bulge and expansion morph.
//
// Where the time goes: one pass over the pixels each. Swirl looks its
// rotations up by squared distance (one table per frame instead of two sine
// look-ups per pixel); Spin divides twice per pixel and Bulge takes a square
// root per pixel inside its lens. Wobble's offsets, Swirl's rotations and
// Expand's columns live in buffers kept at the largest size drawn, so no
// frame allocates after the first.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Effects/Veilshift/Pixels.h"
#include "Effects/Veilshift/Transitions.h"

using namespace veilshift;

namespace {

constexpr double kPi = 3.14159265358979323846;

void Clear(BYTE* dst, int ds, int w, int h) {
    for (int y = 0; y < h; ++y)
        std::memset(RowAt(dst, ds, y), 0, static_cast<std::size_t>(w) * 4);
}

template <class T>
void GrowTo(std::vector<T>& buffer, std::size_t size) {
    if (buffer.size() < size)
        buffer.resize(size);
}

}  // namespace

int CEffTranTwist::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                               int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    const int h2 = w / 2, q = w / 4;
    int f = a * (w + h2) / (n - 1);
    if (Value("Direction") == 1) {
        f = h2 + w - f;
        std::swap(from, to);
        std::swap(fs, ts);
    }
    Copy(to, ts, dst, ds, std::min(f - h2, w), h);
    if (f < w)
        Copy(from + 4 * f, fs, dst + 4 * f, ds, w - f, h);
    // A column of the ribbon: m rows of the picture's column squeezed into
    // the middle, black above and below.
    auto ribbon = [&](int j, double angle, const BYTE* pic, int ps) {
        const int m = static_cast<int>(static_cast<float>(h) * TableSin(angle));
        const int t = (h - m) / 2;
        BYTE* out = dst + 4 * j;
        const BYTE* src = pic + 4 * j;
        int i = 0;
        for (; i <= t && i < h; ++i)
            ZeroPixel(RowAt(out, ds, i));
        if (m > 0) {
            Steps row(1, h, m);
            for (; i < m + t && i < h; ++i, row.Next())
                CopyPixel(RowAt(out, ds, i), RowAt(src, ps, *row));
        }
        for (; i < h; ++i)
            ZeroPixel(RowAt(out, ds, i));
    };
    int j = std::max(f - h2, 0);
    for (; j < f - q && j < w; ++j)
        ribbon(j, (f - q - j) * kPi / h2, to, ts);
    for (; j < f && j < w; ++j)
        ribbon(j, (j - (f - q)) * kPi / h2, from, fs);
    return 0;
}

int CEffTranSpin::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                              int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    Clear(dst, ds, w, h);
    const double m = static_cast<double>(a) / (n - 1);
    const double s = (2 * m - 1) * (2 * m - 1);
    if (s == 0)
        return 0;
    const int turns = std::max(n / 25, 1);
    const double p = (Value("Direction") == 0 ? m : 1 - m) * kPi - kPi / 2;
    const SinCos r = SineLookup(kPi * (1 + TableSin(p)) * 2 * turns);
    const double sG = r.sin, cG = r.cos;
    const BYTE* pic = 2 * a <= n - 1 ? from : to;
    const int ps = 2 * a <= n - 1 ? fs : ts;
    // Every row and column about the centre, the last of an odd size too.
    for (int i = 0; i < h; ++i) {
        const int y = i - h / 2;
        const double colY = -sG * y, rowY = cG * y;
        BYTE* out = RowAt(dst, ds, i);
        for (int j = 0; j < w; ++j) {
            const int x = j - w / 2;
            const int sx = w / 2 + static_cast<int>((cG * x + colY) / s);
            const int sy = static_cast<int>((rowY + sG * x) / s) + h / 2;
            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                CopyPixel(out + 4 * j, Px(pic, ps, sy, sx));
        }
    }
    return 0;
}

int CEffTranSwirl::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                               int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    const int cx = (w - 1) / 2, cy = (h - 1) / 2, R = std::min(cx, cy);
    const double g = kPi * a / (n - 1);
    const int u = static_cast<int>((std::cos(g) + 1) * 127.5);
    const double A1 = Value("Direction") == 0 ? g : -g,
                 A2 = Value("Direction") == 0 ? g - kPi : kPi - g;
    const int R2 = R * R;
    GrowTo(m_turns, static_cast<std::size_t>(R2) * 4);
    for (int r2 = 0; r2 < R2; ++r2) {
        const double k = 1 - static_cast<double>(r2) / R2;
        const SinCos t1 = SineLookup(k * A1), t2 = SineLookup(k * A2);
        float* e = &m_turns[static_cast<std::size_t>(r2) * 4];
        e[0] = t1.cos;
        e[1] = t1.sin;
        e[2] = t2.cos;
        e[3] = t2.sin;
    }
    auto turned = [&](const BYTE* pic, int ps, int x, int y, float c, float s) {
        const int ox = static_cast<int>(static_cast<float>(x) * c - static_cast<float>(y) * s);
        const int oy = static_cast<int>(static_cast<float>(x) * s + static_cast<float>(y) * c);
        return Px(pic, ps, Clamp(cy + oy, 0, h - 1), Clamp(cx + ox, 0, w - 1));
    };
    for (int i = 0; i < h; ++i) {
        const int y = i - cy;
        const BYTE* f = RowAt(from, fs, i);
        const BYTE* t = RowAt(to, ts, i);
        BYTE* out = RowAt(dst, ds, i);
        for (int j = 0; j < w; ++j) {
            const int x = j - cx, r2 = x * x + y * y;
            if (r2 >= R2) {
                BlendPixel(out + 4 * j, t + 4 * j, f + 4 * j, u);
                continue;
            }
            const float* e = &m_turns[static_cast<std::size_t>(r2) * 4];
            BlendPixel(out + 4 * j, turned(to, ts, x, y, e[2], e[3]),
                       turned(from, fs, x, y, e[0], e[1]), u);
        }
    }
    return 0;
}

int CEffTranWobble::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                                int ts, int) {
    const int n = m_frames, w = m_width, h = m_height, k = Value("Intensity");
    const double x = static_cast<double>(2 * a - n + 1) / (n - 1);
    const int c = static_cast<int>((1 - x * x) * k);
    const int f = static_cast<int>((x / 2 + 0.5) * (x / 2 + 0.5) * 255);
    // Made anew every frame in a buffer kept at the largest size asked for.
    const int size = std::max(w, h);
    GrowTo(m_table, static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        m_table[i] = static_cast<int>(c * TableSin(a + i / (16 * kPi)));
    // Sampled backwards: each pixel takes the pixel that the waves move onto
    // it (clamped to the picture), so none is left black.
    for (int y = 0; y < h; ++y) {
        BYTE* out = RowAt(dst, ds, y);
        const int dx = m_table[y];
        for (int x = 0; x < w; ++x) {
            const int sx = Clamp(x - dx, 0, w - 1), sy = Clamp(y - m_table[x], 0, h - 1);
            BlendPixel(out + 4 * x, Px(from, fs, sy, sx), Px(to, ts, sy, sx), f);
        }
    }
    return 0;
}

int CEffTranBulge::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                               int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    const int R = w / 2, cy = h / 2;
    const double g = static_cast<double>(a) / (n - 1);
    const int l = static_cast<int>(((2 * g - 1) * (2 * g - 1) * 7 + 1) * R * 0.125);
    const int v = static_cast<int>(g * g * 255) & 255;
    const long long RR = static_cast<long long>(R) * R, lens = RR - static_cast<long long>(l) * l;
    // Every row: those beyond the lens take the plain cross-fade, tall
    // pictures included.
    for (int i = 0; i < h; ++i) {
        const int y = i - cy;
        BYTE* out = RowAt(dst, ds, i);
        for (int j = 0; j < w; ++j) {
            const int x = j - R;
            const long long s = static_cast<long long>(x) * x + static_cast<long long>(y) * y;
            int px = j, py = i;
            if (s < lens) {
                const float F = static_cast<float>(l) / std::sqrt(static_cast<float>(RR - s));
                px = Clamp(R + static_cast<int>(F * x), 0, w - 1);
                py = Clamp(cy + static_cast<int>(F * y), 0, h - 1);
            }
            BlendPixel(out + 4 * j, Px(from, fs, py, px), Px(to, ts, py, px), v);
        }
    }
    return 0;
}

int CEffTranExpand::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                                int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    if (m_weightsWidth != w) {
        // Pictures under 20 pixels wide put the seam's distance past the width.
        m_weights.assign(static_cast<std::size_t>(std::max(w, 20)) + 1, 0.0f);
        m_weights[0] = 100;
        for (std::size_t i = 1; i < m_weights.size(); ++i)
            m_weights[i] = 1.0f / std::sqrt(static_cast<float>(i));
        m_weightsWidth = w;
    }
    const int d = a * (w - 40) / (n - 1);
    const int t = (a * 255 / (n - 1)) & 255;
    const bool mirrored = Value("Direction") == 1;
    GrowTo(m_columns, static_cast<std::size_t>(w) * 2);
    for (int i = 0; i < w; ++i) {
        const float* T = m_weights.data();
        const int e = std::abs(i - d - 20);
        const float weight = T[e] / (T[e] + T[w - i] + T[i]);
        const int g = Clamp(i - static_cast<int>(static_cast<float>(d) * weight), 0, w - 1);
        const int k =
            Clamp(i + static_cast<int>(weight * static_cast<float>(w - d - 40)), 0, w - 1);
        const int at = mirrored ? w - 1 - i : i;
        m_columns[2 * at] = 4 * (mirrored ? w - 1 - g : g);
        m_columns[2 * at + 1] = 4 * (mirrored ? w - 1 - k : k);
    }
    for (int y = 0; y < h; ++y) {
        const BYTE* f = RowAt(from, fs, y);
        const BYTE* tr = RowAt(to, ts, y);
        BYTE* out = RowAt(dst, ds, y);
        for (int i = 0; i < w; ++i)
            BlendPixel(out + 4 * i, f + m_columns[2 * i], tr + m_columns[2 * i + 1], t);
    }
    return 0;
}
