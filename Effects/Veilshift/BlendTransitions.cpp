// Transitions that change the picture in place: fades, grey dissolves,
// smoke and water over plasma noise, waves, blur, speckle and old film.
//
// Where the time goes: Fade, Contrast and Blur in whole-picture Simdora calls
// (one pass each); the others in one pass over the pixels with table look-ups
// (Smoke, Water, Warp) or a random number per pixel (Speckle). No frame
// allocates after the first.

#include <cmath>
#include <cstdlib>
#include <utility>

#include "Effects/Veilshift/Pixels.h"
#include "Effects/Veilshift/Transitions.h"
#include "Effects/WinRand.h"
#include "Simdora/CPU.h"

using namespace veilshift;

namespace {

void AlphaComp(const BYTE* p, int ps, int alpha1, const BYTE* q, int qs, int alpha2, BYTE* d,
               int ds, int w, int h) {
    CCPU::ippiAlphaCompC_8u_AC4R(p, ps, static_cast<Ipp8u>(alpha1), q, qs,
                                 static_cast<Ipp8u>(alpha2), d, ds, IppiSize{w, h}, ippAlphaPlus);
}

void Fill(BYTE* d, int ds, int w, int h, BYTE v) {
    const Ipp8u colour[3] = {v, v, v};
    CCPU::ippiSet_8u_AC4R(colour, d, ds, IppiSize{w, h});
}

// -1 at the first frame, 0 in the middle, 1 at the last.
double Centred(int a, int n) {
    return static_cast<double>(2 * a - n + 1) / (n - 1);
}

}  // namespace

int CEffTranFade::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                              int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    const int mode = Value("FadeMode");
    if (mode != 1 && mode != 2) {
        const unsigned t = static_cast<unsigned>(a) * 255u / static_cast<unsigned>(n - 1);
        AlphaComp(from, fs, 255 - static_cast<int>(t), to, ts, static_cast<int>(t), dst, ds, w, h);
        return 0;
    }
    Fill(dst, ds, w, h, mode == 1 ? 0 : 255);
    const double x = 2.0 * a / (n - 1) - 1;
    const int g = static_cast<int>(x * x * 255);
    if (x < 0)
        AlphaComp(from, fs, g, dst, ds, 255 - g, dst, ds, w, h);
    else
        AlphaComp(to, ts, g, dst, ds, 255 - g, dst, ds, w, h);
    return 0;
}

int CEffTranContrast::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs,
                                  const BYTE* to, int ts, int) {
    const int w = m_width, h = m_height;
    const int e = static_cast<int>(static_cast<unsigned>(m_frames) / 2u);
    // T falls to 0 at both ends (the second half has one frame fewer when n
    // is even), and there the whole picture shows: pure black (white) has no
    // luminance above (below) the threshold but must not stay grey.
    const int half = a < e ? e : m_frames - 1 - e;
    const int T = half > 0 ? 255 - std::abs(a - e) * 255 / half : 0;
    const bool whole = T == 0;
    const BYTE* pic = a < e ? from : to;
    const int ps = a < e ? fs : ts;
    const bool darken = Value("Mode") != 1;
    Fill(dst, ds, w, h, darken ? 32 : 223);
    const int threshold = darken ? T : 255 - T;
    // The products of the luminance, summed in the same order per pixel.
    static const struct Weights {
        double r[256], g[256], b[256];
        Weights() {
            for (int v = 0; v < 256; ++v) {
                r[v] = 0.212671 * v;
                g[v] = 0.715160 * v;
                b[v] = 0.072169 * v;
            }
        }
    } k;
    for (int y = 0; y < h; ++y) {
        const BYTE* s = RowAt(pic, ps, y);
        BYTE* d = RowAt(dst, ds, y);
        for (int x = 0; x < w; ++x, s += 4, d += 4) {
            const int lum = static_cast<int>(k.r[s[2]] + k.g[s[1]] + k.b[s[0]]) & 0xFF;
            if (whole || (darken ? lum > threshold : lum < threshold))
                CopyPixel(d, s);
        }
    }
    return 0;
}

CEffTranSmoke::CEffTranSmoke(int index, const char* name, int displayName, int bitmap)
    : CVeilshiftDLL(index, name, displayName, bitmap) {
    Plasma();
}

int CEffTranSmoke::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                               int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    winrand::Seed(812);
    if (Value("Direction") == 1) {
        a = n - 1 - a;
        std::swap(from, to);
        std::swap(fs, ts);
    }
    const int b = Value("Brightness");
    const double x = Centred(a, n);
    const double half = x / 2 + 0.5;
    const int f = static_cast<int>(half * half * 255);
    AlphaComp(from, fs, 255 - f, to, ts, f, dst, ds, w, h);
    const double density = 1 - x * x;
    // The smoke weight of every plasma sum s (0 .. 765) for this frame.
    int weightOf[766];
    for (int k = 0; k < 766; ++k)
        weightOf[k] = static_cast<int>(density * (k / 3 + 64));
    const PlasmaTables& p = Plasma();
    for (int i = 0; i < h; ++i) {
        const std::int32_t* t3 = p.t[2][i & 255];
        const std::int32_t* t2 = p.t[1][(i + 2 * a + 1) & 255];
        const std::int32_t* t1 = p.t[0][i & 255];
        BYTE* d = RowAt(dst, ds, i);
        for (int j = 0; j < w; ++j, d += 4) {
            const int s = t3[(j + 2 * a + 1) & 255] + t2[(j + 3 * a - 1) & 255] + t1[j & 255];
            const int o = weightOf[s];
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<BYTE>(Clamp((b * o + d[c] * (256 - o)) >> 8, 0, 255));
        }
    }
    return 0;
}

CEffTranWater::CEffTranWater(int index, const char* name, int displayName, int bitmap)
    : CVeilshiftDLL(index, name, displayName, bitmap) {
    Plasma();
}

int CEffTranWater::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                               int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    winrand::Seed(812);
    const int t = static_cast<int>(static_cast<unsigned>(a) * 255u / static_cast<unsigned>(n - 1));
    const double x = Centred(a, n);
    const double q = 1 - x * x;
    const int f = static_cast<int>(q * 16 + 0.5);
    // The displacement of every plasma sum s (0 .. 765) for this frame.
    int shiftOf[766];
    for (int k = 0; k < 766; ++k)
        shiftOf[k] = static_cast<int>(q * (((k / 3) >> 3) - 32));
    const PlasmaTables& p = Plasma();
    for (int i = 0; i < h; ++i) {
        const int u = f + i;
        const std::int32_t* t3 = p.t[2][u & 255];
        const std::int32_t* t2 = p.t[1][(2 * a + f + 1 + i) & 255];
        const std::int32_t* t1 = p.t[0][u & 255];
        BYTE* d = RowAt(dst, ds, i);
        for (int j = 0; j < w; ++j, d += 4) {
            const int v = f + j;
            const int s = t3[(v + 2 * a + 1) & 255] + t2[(v + 3 * a - 1) & 255] + t1[v & 255];
            const int m = shiftOf[s];
            const int sx = Clamp(v + m, 0, w - 1), sy = Clamp(u + m, 0, h - 1);
            BlendPixel(d, RowAt(from, fs, sy) + 4 * sx, RowAt(to, ts, sy) + 4 * sx, t);
        }
    }
    return 0;
}

CEffTranWarp::CEffTranWarp(int index, const char* name, int displayName, int bitmap)
    : CVeilshiftDLL(index, name, displayName, bitmap) {
    Waves();
}

int CEffTranWarp::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                              int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    // The new picture's weight runs to 255, and the waves swell and settle
    // (full at the middle, none at either end), so the run starts on the old
    // picture undistorted and ends on the new one.
    const int weight = a * 255 / (n - 1);
    const double x = static_cast<double>(2 * a - n + 1) / (n - 1);
    const int wave = static_cast<int>((1 - x * x) * 150);
    const WaveTables& k = Waves();
    // The first blend reads the "from" pixel in place of a copy of the whole
    // picture into the destination: the same bytes, one pass fewer.
    for (int y = 0; y < h; ++y) {
        const BYTE* s = RowAt(from, fs, y);
        const BYTE* t = RowAt(to, ts, y);
        BYTE* d = RowAt(dst, ds, y);
        for (int x = 0; x < w; ++x, s += 4, t += 4, d += 4) {
            const int x2 =
                Clamp(x + k.cos10[(2 * (x + y - a)) & 2047] + k.sin8[(a + 2 * x) & 2047], 0, w - 1);
            const int y2 = Clamp(
                y + k.sin12[(3 * a + 4 * (y - x)) & 2047] + k.sin8[(y - 2 * a) & 2047], 0, h - 1);
            BYTE e[4];
            BlendPixel(e, s, RowAt(from, fs, y2) + 4 * x2, wave);
            BlendPixel(d, e, t, weight);
        }
    }
    return 0;
}

void CEffTranBlur::Distort(BYTE* p, int stride, int k) const {
    const int w = m_width, h = m_height;
    const int kw = k * w / 400, kh = k * h / 400, ax = k * w / 800, ay = k * h / 800;
    const int rw = w - kw, rh = h - kh;
    if (kw > 0 && kh > 0)
        CCPU::ippiFilterBox_8u_AC4IR(RowAt(p, stride, ay) + 4 * ax, stride, IppiSize{rw, rh},
                                     IppiSize{kw, kh}, IppiPoint{ax, ay});
    // The edges of the blurred region repeated outwards.
    for (int y = 0; y < h; ++y) {
        BYTE* d = RowAt(p, stride, y);
        if (y < ay || y >= ay + rh) {
            const BYTE* s = RowAt(p, stride, y < ay ? ay : ay + rh - 1);
            std::memcpy(d + 4 * ax, s + 4 * ax, static_cast<std::size_t>(rw) * 4);
        }
    }
    for (int y = 0; y < h; ++y) {
        BYTE* d = RowAt(p, stride, y);
        for (int x = 0; x < ax; ++x)
            CopyPixel(d + 4 * x, d + 4 * ax);
        for (int x = ax + rw; x < w; ++x)
            CopyPixel(d + 4 * x, d + 4 * (ax + rw - 1));
    }
}

int CEffTranBlur::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                              int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    const int g = 2 * n / 3, hh = n - g - 1;
    // Two frames have g = 1: the one frame before the last is frame 0, unblurred.
    const int fromAmount = g > 1 ? a * kStrength / (g - 1) : 0;
    const int toAmount = kStrength - (a - hh) * kStrength / (n - hh - 1);
    if (a < hh) {
        Copy(from, fs, dst, ds, w, h);
        Distort(dst, ds, fromAmount);
        return 0;
    }
    if (a >= g) {
        Copy(to, ts, dst, ds, w, h);
        Distort(dst, ds, toAmount);
        return 0;
    }
    const int ss = 4 * w;
    m_scratch.resize(static_cast<std::size_t>(ss) * h);
    Copy(from, fs, dst, ds, w, h);
    Distort(dst, ds, fromAmount);
    CCPU::ippiCopy_8u_C4R(to, ts, m_scratch.data(), ss, IppiSize{w, h});
    Distort(m_scratch.data(), ss, toAmount);
    const int l = (a - hh) * 255 / (g - hh);
    AlphaComp(dst, ds, 255 - l, m_scratch.data(), ss, l, dst, ds, w, h);
    return 0;
}

namespace {

// A displaced point of the speckle: radius r around (i, j), from one random v.
inline void Scatter(int v, int r, int i, int j, int w, int h, int& dy, int& dx) {
    if (r <= 0) {
        dy = i;
        dx = j;
        return;
    }
    dx = Clamp(v % (2 * r) + j - r, 0, w - 1);
    dy = Clamp((2 * r * v) / 32767 + i - r, 0, h - 1);
}

}  // namespace

int CEffTranSpeckle::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                                 int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    const int M = w / 10;
    const int l = 2 * n / 3, f = n - l - 1;
    const int rFrom = l > 1 ? a * M / (l - 1) : 0;
    const int rTo = M - M * (a - f) / l;
    auto px = [](const BYTE* base, int stride, int y, int x) {
        return RowAt(base, stride, y) + 4 * x;
    };
    auto out = [&](int y, int x) { return RowAt(dst, ds, y) + 4 * x; };
    if (a < f || a >= l) {
        const BYTE* p = a < f ? from : to;
        const int ps = a < f ? fs : ts;
        const int r = a < f ? rFrom : rTo;
        if (r < 1) {
            Copy(p, ps, dst, ds, w, h);
            return 0;
        }
        // The quadrant takes the middle row and column of odd sizes too, so
        // no line is left unwritten.
        for (int i = 0; i < (h + 1) / 2; ++i) {
            for (int j = 0; j < (w + 1) / 2; ++j) {
                int dy, dx;
                Scatter(winrand::Next(), r, i, j, w, h, dy, dx);
                CopyPixel(out(i, j), px(p, ps, dy, dx));
                CopyPixel(out(i, w - 1 - j), px(p, ps, dy, w - 1 - dx));
                CopyPixel(out(h - 1 - i, j), px(p, ps, h - 1 - dy, dx));
                CopyPixel(out(h - 1 - i, w - 1 - j), px(p, ps, h - 1 - dy, w - 1 - dx));
            }
        }
        return 0;
    }
    const int u = (a - f) * 255 / (l - f);
    for (int i = 0; i <= h / 2; ++i) {
        for (int j = 0; j <= w / 2; ++j) {
            const int v = winrand::Next();
            int fy, fx, ty, tx;
            Scatter(v, rFrom, i, j, w, h, fy, fx);
            Scatter(v, rTo, i, j, w, h, ty, tx);
            BlendPixel(out(i, j), px(from, fs, fy, fx), px(to, ts, ty, tx), u);
            BlendPixel(out(i, w - 1 - j), px(from, fs, fy, w - 1 - fx), px(to, ts, ty, w - 1 - tx),
                       u);
            BlendPixel(out(h - 1 - i, j), px(from, fs, h - 1 - fy, fx), px(to, ts, h - 1 - ty, tx),
                       u);
            BlendPixel(out(h - 1 - i, w - 1 - j), px(from, fs, h - 1 - fy, w - 1 - fx),
                       px(to, ts, h - 1 - ty, w - 1 - tx), u);
        }
    }
    return 0;
}

int CEffTranOldFilm::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs, const BYTE* to,
                                 int ts, int) {
    const int n = m_frames, w = m_width, h = m_height;
    const int d = static_cast<int>(static_cast<unsigned>(n) / 2u);
    // e: 1 at both ends (no tint), 0 at the middle; the second half has
    // n - 1 - d frames after the middle, one fewer than the first when n is
    // even.
    const int half = a < d ? d : n - 1 - d;
    const float e =
        half > 0 ? static_cast<float>(std::abs(a - d)) / static_cast<float>(half) : 1.0f;
    // The jitter and the scratches come with the tint: none on the pictures
    // themselves at the ends.
    const bool worn = e < 1.0f;
    const BYTE* pic = a < d ? from : to;
    const int ps = a < d ? fs : ts;
    const float flicker = a % 2 == 0 ? 1.0f : 0.8f + 0.2f * e;
    const float tint = (1 - e) * flicker, keep = e * flicker;
    const int r1 = winrand::Next() % 20, r2 = winrand::Next() % 20;
    const int sx = worn && r1 <= 2 ? r1 - 1 : 0, sy = worn && r2 <= 2 ? r2 - 1 : 0;
    // The written area; the source pixel of destination (x, y) is (x - sx, y - sy).
    const int x0 = sx > 0 ? sx : 0, x1 = sx < 0 ? w + sx : w;
    const int y0 = sy > 0 ? sy : 0, y1 = sy < 0 ? h + sy : h;
    auto toByte = [](float v) { return static_cast<BYTE>(Clamp(static_cast<int>(v), 0, 255)); };
    for (int y = y0; y < y1; ++y) {
        const BYTE* s = RowAt(pic, ps, y - sy) + 4 * (x0 - sx);
        BYTE* o = RowAt(dst, ds, y) + 4 * x0;
        for (int x = x0; x < x1; ++x, s += 4, o += 4) {
            const float b = s[0], g = s[1], r = s[2];
            const float lum = 0.054126747f * b + 0.53637004f * g + 0.15950325f * r;
            o[0] = toByte(tint * (lum + 1.75f) + keep * b);
            o[1] = toByte(keep * g + tint * (lum + 32.75f));
            o[2] = toByte(keep * r + tint * (lum + 51.25f));
        }
    }
    const int scratch = winrand::Next() % (10 * w);
    if (worn && scratch < w && scratch >= x0 && scratch < x1)
        for (int y = y0; y < y1; ++y)
            ZeroPixel(RowAt(dst, ds, y) + 4 * scratch);
    return 0;
}
