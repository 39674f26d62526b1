// The transitions that keep state from frame to frame: ripples and
// trampoline refract the pictures through a simulated water surface, fire
// ring opens a circle with a burning rim.
//
// Where the time goes: one pass over the pixels that both refracts and steps
// the surface (Ripples, Trampoline); Fire Ring takes a square root and a
// division per rim pixel. Their buffers are made by SetSize, so frames
// allocate nothing.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "Effects/Veilshift/Pixels.h"
#include "Effects/Veilshift/Transitions.h"
#include "Effects/WinRand.h"

using namespace veilshift;

namespace {

// Makes `buffer` hold `count` zeros, anew when `remake` (freeing the old
// block first); false when the byte count does not fit in 32 bits or the
// memory cannot be had, and then it holds nothing.
template <class T>
bool Zeroed(std::vector<T>& buffer, long long count, bool remake) {
    if (remake || static_cast<long long>(buffer.size()) != count) {
        std::vector<T>().swap(buffer);
        if (count <= 0 || static_cast<unsigned long long>(count) * sizeof(T) > 0xFFFFFFFFull)
            return false;
        try {
            buffer.assign(static_cast<std::size_t>(count), T{});
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    std::fill(buffer.begin(), buffer.end(), T{});
    return true;
}

// The sum of the eight neighbours of C at idx, over 4.
inline int Neighbours(const std::int32_t* C, int w, int idx) {
    return (C[idx - w - 1] + C[idx - w] + C[idx - w + 1] + C[idx - 1] + C[idx + 1] +
            C[idx + w - 1] + C[idx + w] + C[idx + w + 1]) >>
           2;
}

inline BYTE Byte(int v) {
    return static_cast<BYTE>(Clamp(v, 0, 255));
}

// The colour bytes of p less `minus`, each kept within 0..255.
inline void Darken(BYTE* out, const BYTE* p, int minus) {
    out[0] = Byte(p[0] - minus);
    out[1] = Byte(p[1] - minus);
    out[2] = Byte(p[2] - minus);
}

inline void Black(BYTE* out) {
    out[0] = out[1] = out[2] = 0;
}

}  // namespace

void CEffTranSurface::SetSize(int width, int height) {
    const bool remake = width != m_width || height != m_height || !m_ready;
    const long long count = static_cast<long long>(width) * height;
    m_ready = Zeroed(m_fields[0], count, remake) && Zeroed(m_fields[1], count, remake);
    m_current = 0;
    CVeilshiftDLL::SetSize(width, height);
}

void CEffTranRipples::SetSize(int width, int height) {
    const bool remake = width != m_width || height != m_height || !m_ready;
    CEffTranSurface::SetSize(width, height);
    m_ready = m_ready && Zeroed(m_touched, static_cast<long long>(width) * height, remake);
}

int CEffTranRipples::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs,
                                 const BYTE* to, int ts, int) {
    if (!m_ready)
        return 1;
    const int n = m_frames, w = m_width, h = m_height;
    std::int32_t* C = Current();
    std::int32_t* P = Previous();
    if (a % 2 == 0) {
        const int drops = winrand::Next() % 2 + 2;
        for (int k = 0; k < drops; ++k) {
            const int R = winrand::Next() % 45 + 5;
            const int s = winrand::Next() % 150 + 50;
            // A picture no wider (higher) than the drop gets it in the middle.
            const int xRange = w - 2 * R - 1, yRange = h - 2 * R - 1;
            const int rx = winrand::Next();
            const int cx = xRange > 0 ? rx % xRange + R : w / 2;
            const int ry = winrand::Next();
            const int cy = yRange > 0 ? ry % yRange + R : h / 2;
            for (int dy = -R; dy < R; ++dy) {
                const int y = cy + dy;
                if (y < 0 || y >= h)
                    continue;
                for (int dx = -R; dx < R; ++dx) {
                    const int x = cx + dx;
                    if (x >= 0 && x < w && dx * dx + dy * dy < R * R)
                        C[y * w + x] += s;
                }
            }
        }
    }
    const double f = 1 - static_cast<double>(a) / (n - 1);
    const double k = 2 * f;
    // The first drops fall on the still picture: they bend it from the next
    // frame on, so the run starts on "from".
    const double bend = a == 0 ? 0.0 : f;
    BYTE* touched = m_touched.data();
    // The last row and column have no neighbour beyond: flat there, so they
    // are drawn like the rest.
    for (int i = 0; i < h; ++i) {
        BYTE* out = RowAt(dst, ds, i);
        for (int j = 0; j < w; ++j) {
            const int idx = i * w + j;
            const int bx = j + 1 < w ? static_cast<int>(bend * (C[idx] - C[idx + 1])) : 0;
            const int by = i + 1 < h ? static_cast<int>(bend * (C[idx] - C[idx + w])) : 0;
            if (bx != 0 || by != 0)
                touched[idx] = 1;
            const int sx = j + (bx >> 3), sy = i + (by >> 3);
            BYTE* o = out + 4 * j;
            if (sx < 0 || sx >= w || sy < 0 || sy >= h) {
                Black(o);
            } else if (touched[idx]) {
                Darken(o, Px(to, ts, sy, sx), bx);
            } else if (f >= 0.5) {
                Darken(o, Px(from, fs, sy, sx), bx);
            } else {
                const BYTE* p = Px(from, fs, sy, sx);
                const BYTE* q = Px(to, ts, sy, sx);
                for (int c = 0; c < 3; ++c)
                    o[c] = Byte(static_cast<int>(k * p[c] + (1 - k) * q[c] - bx));
            }
            if (i > 1 && j > 1 && i + 1 < h && j + 1 < w) {
                const int v = Neighbours(C, w, idx) - P[idx];
                P[idx] = v - (v >> 5);
            }
        }
    }
    Swap();
    return 0;
}

void CEffTranTrampoline::Begin() {
    SetSize(m_width, m_height);
    if (!m_ready)
        return;
    const int w = m_width, h = m_height;
    const int hw = w / 2 - 1, hh = h / 2 - 1;
    std::int32_t* C = Current();
    // Pictures of three pixels or less across have only the middle line.
    for (int y = 1; y + 1 < h; ++y) {
        const float fy = hh > 0 ? 1 - static_cast<float>(std::abs(y - h / 2)) / hh : 1.0f;
        for (int x = 1; x + 1 < w; ++x) {
            const float fx = hw > 0 ? 1 - static_cast<float>(std::abs(x - w / 2)) / hw : 1.0f;
            C[y * w + x] = static_cast<std::int32_t>(1000.0f * fx * fy);
        }
    }
}

int CEffTranTrampoline::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs,
                                    const BYTE* to, int ts, int) {
    if (!m_ready)
        return 1;
    const int n = m_frames, w = m_width, h = m_height;
    const int hm = (n - 1) / 2;
    double damping = 1;
    bool old = true;
    if (a >= hm) {
        damping = 2 * (1 - static_cast<double>(a) / (n - 1));
        // Short runs reach their last frame within the four frames after
        // the middle: it shows the new picture all the same.
        old = a - (n - 1) / 2 <= 3 && a < n - 1;
    }
    const BYTE* pic = old ? from : to;
    const int ps = old ? fs : ts;
    // The surface bends the pictures in fully after the first eighth of the
    // run and out again over the last eighth: the ends show the pictures.
    const double ramp = std::max(1.0, (n - 1) / 8.0);
    const double bend = std::min({1.0, a / ramp, (n - 1 - a) / ramp});
    std::int32_t* C = Current();
    std::int32_t* P = Previous();
    // The last row and column have no neighbour beyond: flat there, so they
    // are drawn like the rest.
    for (int i = 0; i < h; ++i) {
        BYTE* out = RowAt(dst, ds, i);
        for (int j = 0; j < w; ++j) {
            const int idx = i * w + j;
            const int l = j + 1 < w ? static_cast<int>(bend * (C[idx] - C[idx + 1])) : 0;
            const int ly = i + 1 < h ? static_cast<int>(bend * (C[idx] - C[idx + w])) : 0;
            const int sx = j + (l >> 3), sy = i + (ly >> 3);
            if (sx < 0 || sx >= w || sy < 0 || sy >= h)
                Black(out + 4 * j);
            else
                Darken(out + 4 * j, Px(pic, ps, sy, sx), l);
            if (i > 1 && j > 1 && i + 1 < h && j + 1 < w)
                P[idx] = static_cast<std::int32_t>((Neighbours(C, w, idx) - P[idx]) * damping);
        }
    }
    Swap();
    return 0;
}

CEffTranFireRing::CEffTranFireRing(int index, const char* name, int displayName, int bitmap)
    : CVeilshiftDLL(index, name, displayName, bitmap) {
    FirePalette(m_palette);
}

void CEffTranFireRing::SetSize(int width, int height) {
    const bool remake = width != m_width || height != m_height || !m_ready;
    m_ready = height > 0 && Zeroed(m_fire, static_cast<long long>(width) * kFireRows, remake);
    CVeilshiftDLL::SetSize(width, height);
}

void CEffTranFireRing::Begin() {
    SetSize(m_width, m_height);
}

int CEffTranFireRing::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs,
                                  const BYTE* to, int ts, int) {
    if (!m_ready)
        return 1;
    const int n = m_frames, w = m_width, h = m_height;
    BYTE* T = m_fire.data();
    for (int x = 0; x < w; ++x)
        T[x] = static_cast<BYTE>(winrand::Next() % 256);
    for (int x = 0; x < w; ++x)
        T[w + x] = static_cast<BYTE>(std::max(T[x] - 4, 0));
    // In place and in memory order: each byte sees its left neighbour new.
    for (int idx = w; idx < 11 * w; ++idx) {
        int v = (T[idx - 1] + T[idx - w] + T[idx + 1] + T[idx]) >> 2;
        if (v > 0)
            --v;
        T[idx] = static_cast<BYTE>(v);
    }
    const int cx = w / 2, cy = h / 2;
    // The ring grows from nothing (outer radius 0) until its inner radius
    // has passed the corners, so the run starts on "from" and ends on "to".
    const int far = static_cast<int>(std::ceil(std::sqrt(double(cx) * cx + double(cy) * cy))) + 1;
    const int r = (far + 47) * a / (n - 1) - 47, R2 = r + 47;
    constexpr float kPi = 3.14159265358979f;
    for (int y = 0; y < h; ++y) {
        const int dy = cy - std::min(y, h - 1 - y);
        const BYTE* f = RowAt(from, fs, y);
        const BYTE* t = RowAt(to, ts, y);
        BYTE* o = RowAt(dst, ds, y);
        if (dy > R2) {
            std::memcpy(o, f, static_cast<std::size_t>(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const int dx = cx - std::min(x, w - 1 - x);
            const int s = dx * dx + dy * dy;
            BYTE* out = o + 4 * x;
            if (dx > R2 || s > R2 * R2) {
                CopyPixel(out, f + 4 * x);
            } else if (dx + dy < r || (r > 0 && s < r * r)) {
                CopyPixel(out, t + 4 * x);
            } else {
                const float d = std::sqrt(static_cast<float>(s));
                const int weight = static_cast<int>((R2 - d) * 255 / 47) & 255;
                const int row = Clamp(static_cast<int>((d - r) * 0.25f), 0, kFireRows - 1);
                const float y1 = dy + 1e-10f, fx = static_cast<float>(dx);
                const float phi = kPi / 4 - ((fx - y1) / (fx + y1)) * kPi / 4;
                const int col = Clamp(static_cast<int>(phi * (2 * w - 2) / kPi), 0, w - 1);
                BlendPixel(out, f + 4 * x, m_palette[T[row * w + col]], weight);
            }
        }
    }
    return 0;
}
