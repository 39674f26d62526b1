#include "Simdora/CPU.h"
#include "Simdora/CpuLevel.h"
#include "Simdora/Detail.h"

#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

using namespace simdora;

IppStatus CCPU::ippiGetAffineBound(IppiRect srcRoi, double bound[2][2], const double coeffs[2][3]) {
    if (!bound || !coeffs)
        return ippStsNullPtrErr;
    if (srcRoi.width <= 0 || srcRoi.height <= 0)
        return ippStsSizeErr;
    if (coeffs[0][0] * coeffs[1][1] - coeffs[0][1] * coeffs[1][0] == 0.0)
        return ippStsCoeffErr;
    // Corners are the centres of the ROI's outer pixels.
    const double xs[2] = {double(srcRoi.x), double(srcRoi.x) + srcRoi.width - 1};
    const double ys[2] = {double(srcRoi.y), double(srcRoi.y) + srcRoi.height - 1};
    bound[0][0] = bound[0][1] = HUGE_VAL;
    bound[1][0] = bound[1][1] = -HUGE_VAL;
    for (double x : xs) {
        for (double y : ys) {
            const double u = coeffs[0][0] * x + coeffs[0][1] * y + coeffs[0][2];
            const double v = coeffs[1][0] * x + coeffs[1][1] * y + coeffs[1][2];
            bound[0][0] = std::min(bound[0][0], u);
            bound[0][1] = std::min(bound[0][1], v);
            bound[1][0] = std::max(bound[1][0], u);
            bound[1][1] = std::max(bound[1][1], v);
        }
    }
    return ippStsNoErr;
}

namespace {

// (p * (256 - w) + q * w) / 256 on all four bytes, rounded; w in 0..256.
inline std::uint32_t Lerp(std::uint32_t p, std::uint32_t q, std::uint32_t w) {
    const std::uint32_t iw = 256 - w;
    const std::uint32_t rb =
        (((p & 0x00FF00FFu) * iw + (q & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
    const std::uint32_t ag =
        ((((p >> 8) & 0x00FF00FFu) * iw + ((q >> 8) & 0x00FF00FFu) * w + 0x00800080u) >> 8) &
        0x00FF00FFu;
    return rb | (ag << 8);
}

float Cubic(float t) {
    t = std::fabs(t);
    if (t < 1.0f)
        return (1.5f * t - 2.5f) * t * t + 1.0f;
    if (t < 2.0f)
        return ((-0.5f * t + 2.5f) * t - 4.0f) * t + 2.0f;
    return 0.0f;
}

// The source rectangle a linear warp reads and its edge rule.
struct LinearSource {
    const Ipp8u* pix;  // row 0, column 0 of the image
    int step;
    int x0, y0, lastX, lastY;  // the part of the ROI inside the image
    bool smooth;
};

inline std::uint32_t Pixel(const LinearSource& s, int x, int y) {
    std::uint32_t v;
    std::memcpy(&v, Row(s.pix, s.step, y) + 4 * x, 4);
    return v;
}

// One destination pixel from its source position in 1/65536 pixels. The
// position is rounded to 1/256 pixel, whose fraction weighs the taps. With
// smooth edges a pixel within one pixel outside the ROI is drawn and taps
// outside it take the destination's pixel, so the picture fades out over
// what lies under it; else taps clamp to the ROI's edge.
inline void LinearPixel(const LinearSource& s, long long fx, long long fy, u32u* out) {
    const long long qx = (fx + 128) >> 8, qy = (fy + 128) >> 8;
    if (s.smooth ? (qx <= (s.x0 - 1) * 256LL || qx >= (s.lastX + 1) * 256LL ||
                    qy <= (s.y0 - 1) * 256LL || qy >= (s.lastY + 1) * 256LL)
                 : (qx < s.x0 * 256LL || qx > s.lastX * 256LL || qy < s.y0 * 256LL ||
                    qy > s.lastY * 256LL))
        return;
    const int bx = static_cast<int>(qx >> 8), by = static_cast<int>(qy >> 8);
    const std::uint32_t wx = static_cast<std::uint32_t>(qx & 255);
    const std::uint32_t wy = static_cast<std::uint32_t>(qy & 255);
    std::uint32_t p00, p01, p10, p11;
    if (bx >= s.x0 && bx < s.lastX && by >= s.y0 && by < s.lastY) {
        const Ipp8u* r0 = Row(s.pix, s.step, by) + 4 * bx;
        const Ipp8u* r1 = Row(s.pix, s.step, by + 1) + 4 * bx;
        std::memcpy(&p00, r0, 4);
        std::memcpy(&p01, r0 + 4, 4);
        std::memcpy(&p10, r1, 4);
        std::memcpy(&p11, r1 + 4, 4);
    } else {
        const std::uint32_t under = *out;
        auto tap = [&](int px, int py) {
            if (px >= s.x0 && px <= s.lastX && py >= s.y0 && py <= s.lastY)
                return Pixel(s, px, py);
            if (s.smooth)
                return under;
            return Pixel(s, std::clamp(px, s.x0, s.lastX), std::clamp(py, s.y0, s.lastY));
        };
        p00 = tap(bx, by);
        p01 = tap(bx + 1, by);
        p10 = tap(bx, by + 1);
        p11 = tap(bx + 1, by + 1);
    }
    *out = Lerp(Lerp(p00, p01, wx), Lerp(p10, p11, wx), wy);
}

// The indexes i in [0, n) with lo <= f + i * d <= hi.
void SolveSpan(long long f, long long d, long long lo, long long hi, int n, int& i0, int& i1) {
    auto floorDiv = [](long long p, long long q) {
        long long r = p / q;
        return (p % q != 0 && ((p < 0) != (q < 0))) ? r - 1 : r;
    };
    long long a = 0, b = n;
    if (d == 0) {
        if (f < lo || f > hi)
            b = 0;
    } else if (d > 0) {
        a = -floorDiv(f - lo, d);  // ceil((lo - f) / d)
        b = floorDiv(hi - f, d) + 1;
    } else {
        a = -floorDiv(hi - f, -d);  // ceil((f - hi) / -d)
        b = floorDiv(f - lo, -d) + 1;
    }
    i0 = static_cast<int>(std::clamp<long long>(a, 0, n));
    i1 = static_cast<int>(std::clamp<long long>(b, i0, n));
}

// Eight pixels whose four taps all lie inside the ROI, per group: the
// positions, four gathers of tap pairs, and two rounds of 16-bit multiply-adds
// (across, then down), exactly as LinearPixel computes them.
__attribute__((target("avx2"))) void LinearInteriorAVX2(const LinearSource& s, long long fx,
                                                        long long fy, int da, int dc, int groups,
                                                        Ipp8u* d) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i vx = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(fx)),
                                  _mm256_mullo_epi32(lanes, _mm256_set1_epi32(da)));
    __m256i vy = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(fy)),
                                  _mm256_mullo_epi32(lanes, _mm256_set1_epi32(dc)));
    const __m256i stepX = _mm256_set1_epi32(static_cast<int>(8u * static_cast<unsigned>(da)));
    const __m256i stepY = _mm256_set1_epi32(static_cast<int>(8u * static_cast<unsigned>(dc)));
    const __m256i k128 = _mm256_set1_epi32(128), k255 = _mm256_set1_epi32(255);
    const __m256i k256 = _mm256_set1_epi32(256);
    const __m256i rowStep = _mm256_set1_epi32(s.step);
    // Left and right tap of the first (A) or second (B) pixel of a lane as
    // (left, right) 16-bit pairs per channel.
    const __m256i pairA = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1,
                                           0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m256i pairB =
        _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1, 8, -1, 12,
                         -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
    const long long* top = reinterpret_cast<const long long*>(s.pix);
    const long long* bottom = reinterpret_cast<const long long*>(s.pix + s.step);
    for (int g = 0; g < groups; ++g, d += 32) {
        const __m256i qx = _mm256_srai_epi32(_mm256_add_epi32(vx, k128), 8);
        const __m256i qy = _mm256_srai_epi32(_mm256_add_epi32(vy, k128), 8);
        vx = _mm256_add_epi32(vx, stepX);
        vy = _mm256_add_epi32(vy, stepY);
        const __m256i wx = _mm256_and_si256(qx, k255), wy = _mm256_and_si256(qy, k255);
        const __m256i wpx = _mm256_or_si256(_mm256_sub_epi32(k256, wx), _mm256_slli_epi32(wx, 16));
        const __m256i wpy = _mm256_or_si256(_mm256_sub_epi32(k256, wy), _mm256_slli_epi32(wy, 16));
        const __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(qy, 8), rowStep),
                                             _mm256_slli_epi32(_mm256_srai_epi32(qx, 8), 2));
        const __m128i offLo = _mm256_castsi256_si128(off);
        const __m128i offHi = _mm256_extracti128_si256(off, 1);
        const __m256i t[2] = {_mm256_i32gather_epi64(top, offLo, 1),
                              _mm256_i32gather_epi64(top, offHi, 1)};
        const __m256i b[2] = {_mm256_i32gather_epi64(bottom, offLo, 1),
                              _mm256_i32gather_epi64(bottom, offHi, 1)};
        __m256i packed[2];
        for (int h = 0; h < 2; ++h) {
            // Pixels 4h .. 4h + 3: lane 0 holds 4h, 4h + 1, lane 1 holds 4h + 2, 4h + 3.
            __m256i v[2];
            for (int k = 0; k < 2; ++k) {
                const __m256i sel =
                    _mm256_setr_epi32(4 * h + k, 4 * h + k, 4 * h + k, 4 * h + k, 4 * h + k + 2,
                                      4 * h + k + 2, 4 * h + k + 2, 4 * h + k + 2);
                const __m256i wxk = _mm256_permutevar8x32_epi32(wpx, sel);
                const __m256i wyk = _mm256_permutevar8x32_epi32(wpy, sel);
                const __m256i mask = k ? pairB : pairA;
                const __m256i up = _mm256_srli_epi32(
                    _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(t[h], mask), wxk), k128),
                    8);
                const __m256i down = _mm256_srli_epi32(
                    _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(b[h], mask), wxk), k128),
                    8);
                v[k] = _mm256_srli_epi32(
                    _mm256_add_epi32(
                        _mm256_madd_epi16(_mm256_or_si256(up, _mm256_slli_epi32(down, 16)), wyk),
                        k128),
                    8);
            }
            packed[h] = _mm256_packs_epi32(v[0], v[1]);
        }
        const __m256i r = _mm256_permute4x64_epi64(_mm256_packus_epi16(packed[0], packed[1]), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), r);
    }
    _mm256_zeroupper();
}

// An upright warp (no turn, no shear) is separable: a source row is filtered
// across once into a row of the destination's span, and each destination row
// blends two such rows down. The rounding is LinearPixel's, across then down.
struct UprightGroup {
    alignas(32) std::int32_t index[8];  // within the windows at base, or byte offsets
    alignas(32) std::int32_t weight[8];
    int base;  // first source column of two 8-pixel windows; -1: gather
};

struct UprightState {
    std::vector<UprightGroup> groups;
    long long fx = 0, da = 0;
    int count = -1;
    std::vector<std::uint32_t> rows[2];  // filtered rows, by source row parity
    int rowOf[2] = {-1, -1};
};

// (p * (256 - w) + q * w + 128) >> 8 per byte; w holds one weight per pixel.
__attribute__((target("avx2"))) inline __m256i LerpPixels(__m256i p, __m256i q, __m256i w) {
    const __m256i zero = _mm256_setzero_si256(), k128 = _mm256_set1_epi16(128);
    const __m256i k256 = _mm256_set1_epi16(256);
    const __m256i w16 = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
    const __m256i wlo = _mm256_unpacklo_epi32(w16, w16), whi = _mm256_unpackhi_epi32(w16, w16);
    const __m256i lo = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(p, zero),
                                                             _mm256_sub_epi16(k256, wlo)),
                                          _mm256_mullo_epi16(_mm256_unpacklo_epi8(q, zero), wlo)),
                         k128),
        8);
    const __m256i hi = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(p, zero),
                                                             _mm256_sub_epi16(k256, whi)),
                                          _mm256_mullo_epi16(_mm256_unpackhi_epi8(q, zero), whi)),
                         k128),
        8);
    return _mm256_packus_epi16(lo, hi);
}

void BuildUpright(UprightState& st, const LinearSource& s, long long fx, long long da, int groups) {
    st.fx = fx;
    st.da = da;
    st.count = groups;
    st.rowOf[0] = st.rowOf[1] = -1;  // filtered with the old columns
    st.groups.resize(std::size_t(groups));
    if (st.rows[0].size() < std::size_t(groups) * 8) {
        st.rows[0].resize(std::size_t(groups) * 8);
        st.rows[1].resize(std::size_t(groups) * 8);
    }
    for (int g = 0; g < groups; ++g) {
        UprightGroup& u = st.groups[std::size_t(g)];
        int bx[8], lo = INT_MAX, hi = INT_MIN;
        for (int k = 0; k < 8; ++k) {
            const long long qx = (fx + (8LL * g + k) * da + 128) >> 8;
            bx[k] = static_cast<int>(qx >> 8);
            u.weight[k] = static_cast<std::int32_t>(qx & 255);
            lo = std::min(lo, bx[k]);
            hi = std::max(hi, bx[k]);
        }
        // Gathers are slow: a group whose taps lie within sixteen columns
        // of the row picks them from two loaded windows of eight instead.
        u.base = hi + 1 - lo <= 15 && lo + 15 <= s.lastX ? lo : -1;
        for (int k = 0; k < 8; ++k)
            u.index[k] = u.base >= 0 ? bx[k] - lo : 4 * bx[k];
    }
}

__attribute__((target("avx2"))) const std::uint32_t* UprightRow(UprightState& st,
                                                                const LinearSource& s, int y) {
    std::vector<std::uint32_t>& out = st.rows[y & 1];
    if (st.rowOf[y & 1] == y)
        return out.data();
    st.rowOf[y & 1] = y;
    const Ipp8u* row = Row(s.pix, s.step, y);
    auto* d = reinterpret_cast<__m256i*>(out.data());
    const __m256i seven = _mm256_set1_epi32(7);
    for (const UprightGroup& u : st.groups) {
        const __m256i index = _mm256_load_si256(reinterpret_cast<const __m256i*>(u.index));
        __m256i p, q;
        if (u.base >= 0) {
            // A permute reads the index's low three bits: the upper window
            // answers indexes 8 to 15.
            const Ipp8u* at = row + 4 * u.base;
            const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
            const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
            const __m256i next = _mm256_add_epi32(index, _mm256_set1_epi32(1));
            p = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(w0, index),
                                   _mm256_permutevar8x32_epi32(w1, index),
                                   _mm256_cmpgt_epi32(index, seven));
            q = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(w0, next),
                                   _mm256_permutevar8x32_epi32(w1, next),
                                   _mm256_cmpgt_epi32(next, seven));
        } else {
            p = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), index, 1);
            q = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row + 4), index, 1);
        }
        _mm256_storeu_si256(
            d++, LerpPixels(p, q, _mm256_load_si256(reinterpret_cast<const __m256i*>(u.weight))));
    }
    return out.data();
}

// The interior of one destination row of an upright warp: every tap inside.
__attribute__((target("avx2"))) void UprightInterior(UprightState& st, const LinearSource& s,
                                                     long long fy, Ipp8u* d) {
    const long long qy = (fy + 128) >> 8;
    const int by = static_cast<int>(qy >> 8);
    const std::uint32_t* r0 = UprightRow(st, s, by);
    const std::uint32_t* r1 = UprightRow(st, s, by + 1);
    const __m256i w = _mm256_set1_epi32(static_cast<int>(qy & 255));
    for (int g = 0; g < st.count; ++g, d += 32)
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(d),
            LerpPixels(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + 8 * g)),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + 8 * g)), w));
    _mm256_zeroupper();
}

// Where the time goes: the source reads, which a turned picture scatters over
// many rows (four gathers per eight pixels), then about 90 vector operations
// per eight pixels; the edge pixels, a few per row, go one by one. An upright
// picture reads its rows in order instead, each filtered across once (about
// 35 operations per eight pixels) and blended down (about 15): its time is
// mostly the reads of the source rows from memory.
void WarpLinear(const LinearSource& s, const double inv[2][3], Ipp8u* pDst, int dstStep,
                IppiRect dstRoi) {
    constexpr double kOne = 65536.0;
    const double a = inv[0][0], b = inv[0][1], e = inv[0][2];
    const double c = inv[1][0], d = inv[1][1], f = inv[1][2];
    // Steps too large to hold in fixed point leave at most one pixel a row.
    const long long da = std::fabs(a) < 0x1p40 ? std::llround(a * kOne) : 0;
    const long long dc = std::fabs(c) < 0x1p40 ? std::llround(c * kOne) : 0;
    const bool avx2 = ActiveCpuLevel() == CpuLevel::AVX2 && s.lastX < 32767 && s.lastY < 32767 &&
                      std::abs(static_cast<long long>(s.step)) * (s.lastY + 2) < (1LL << 31);
    const double x0 = dstRoi.x, x1 = static_cast<double>(dstRoi.x) + dstRoi.width;
    // Filtered rows and column tables live per thread: no allocation per frame.
    thread_local UprightState upright;
    const bool separable = avx2 && b == 0 && c == 0;
    upright.rowOf[0] = upright.rowOf[1] = -1;
    upright.count = -1;
    for (int y = dstRoi.y; y < dstRoi.y + dstRoi.height; ++y) {
        // The pixels of this row mapping near the ROI, from a generous bound
        // in floating point; exact tests follow in fixed point.
        double lo = x0, hi = x1 - 1;
        auto clip = [&](double slope, double at0, double minV, double maxV) {
            if (std::fabs(slope) < 1e-300) {
                if (!(at0 >= minV && at0 <= maxV))
                    hi = lo - 1;
                return;
            }
            double p = (minV - at0) / slope, q = (maxV - at0) / slope;
            if (p > q)
                std::swap(p, q);
            lo = std::max(lo, std::ceil(p - 1e-6));
            hi = std::min(hi, std::floor(q + 1e-6));
        };
        clip(a, b * y + e, s.x0 - 2.0, s.lastX + 2.0);
        clip(c, d * y + f, s.y0 - 2.0, s.lastY + 2.0);
        if (!(lo <= hi))
            continue;
        const int xs = static_cast<int>(lo), n = static_cast<int>(hi) - xs + 1;
        const double px = (a * xs + b * y + e) * kOne, py = (c * xs + d * y + f) * kOne;
        // Huge terms that cancel leave no precision: such a start lies far
        // outside any picture (and would not fit the fixed point).
        if (!(std::fabs(px) < 0x1p52 && std::fabs(py) < 0x1p52))
            continue;
        const long long fx = std::llround(px), fy = std::llround(py);
        u32u* row = reinterpret_cast<u32u*>(Row(pDst, dstStep, y)) + xs;
        int i0 = 0, i1 = 0;
        if (avx2) {
            // Pixels whose four taps all lie inside: 1/256 positions from
            // x0 up to (not including) lastX, in 1/65536 units.
            int j0, j1;
            SolveSpan(fx, da, s.x0 * 65536LL - 128, s.lastX * 65536LL - 129, n, i0, i1);
            SolveSpan(fy, dc, s.y0 * 65536LL - 128, s.lastY * 65536LL - 129, n, j0, j1);
            i0 = std::max(i0, j0);
            i1 = std::max(i0, std::min(i1, j1));
            const int groups = (i1 - i0) / 8;
            if (groups > 0 && separable) {
                if (upright.count != groups || upright.fx != fx + i0 * da || upright.da != da)
                    BuildUpright(upright, s, fx + i0 * da, da, groups);
                UprightInterior(upright, s, fy, reinterpret_cast<Ipp8u*>(row + i0));
            } else if (groups > 0)
                LinearInteriorAVX2(s, fx + i0 * da, fy + i0 * dc, static_cast<int>(da),
                                   static_cast<int>(dc), groups,
                                   reinterpret_cast<Ipp8u*>(row + i0));
            i1 = i0 + 8 * groups;
        }
        for (int i = 0; i < i0; ++i)
            LinearPixel(s, fx + i * da, fy + i * dc, row + i);
        for (int i = i1; i < n; ++i)
            LinearPixel(s, fx + i * da, fy + i * dc, row + i);
    }
}

}  // namespace

IppStatus CCPU::ippiWarpAffine_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep,
                                      IppiRect srcRoi, Ipp8u* pDst, int dstStep, IppiRect dstRoi,
                                      const double coeffs[2][3], int interpolation) {
    if (!pSrc || !pDst || !coeffs)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(srcSize));
    if (srcRoi.width <= 0 || srcRoi.height <= 0 || dstRoi.width <= 0 || dstRoi.height <= 0)
        return ippStsSizeErr;
    SIMDORA_CHECK(CheckStep(srcStep, srcSize.width, 4));
    if (dstRoi.x < 0 || dstRoi.y < 0)
        return ippStsRectErr;
    if (static_cast<long long>(dstRoi.x) + dstRoi.width > INT_MAX ||
        static_cast<long long>(dstRoi.y) + dstRoi.height > INT_MAX)
        return ippStsSizeErr;
    SIMDORA_CHECK(CheckStep(dstStep, dstRoi.x + dstRoi.width, 4));
    const bool smooth = (interpolation & IPPI_SMOOTH_EDGE) != 0;
    const int kind = interpolation & ~IPPI_SMOOTH_EDGE;
    if (kind != IPPI_INTER_NN && kind != IPPI_INTER_LINEAR && kind != IPPI_INTER_CUBIC)
        return ippStsInterpolationErr;
    const double det = coeffs[0][0] * coeffs[1][1] - coeffs[0][1] * coeffs[1][0];
    if (det == 0.0 || !std::isfinite(det))
        return ippStsCoeffErr;
    // Only the part of the source ROI inside the image is read.
    const int rx0 = std::max(srcRoi.x, 0), ry0 = std::max(srcRoi.y, 0);
    const int rx1 = static_cast<int>(
        std::min<long long>(static_cast<long long>(srcRoi.x) + srcRoi.width, srcSize.width));
    const int ry1 = static_cast<int>(
        std::min<long long>(static_cast<long long>(srcRoi.y) + srcRoi.height, srcSize.height));
    if (rx1 <= rx0 || ry1 <= ry0)
        return ippStsWrongIntersectROI;
    const int lastX = rx1 - 1, lastY = ry1 - 1;

    // Inverse map: destination pixel centre to source coordinates.
    const double a = coeffs[1][1] / det, b = -coeffs[0][1] / det;
    const double c = -coeffs[1][0] / det, d = coeffs[0][0] / det;
    const double e = -(a * coeffs[0][2] + b * coeffs[1][2]);
    const double f = -(c * coeffs[0][2] + d * coeffs[1][2]);
    for (double v : {a, b, c, d, e, f})
        if (!std::isfinite(v))
            return ippStsCoeffErr;  // too close to singular to invert

    auto srcPix = [&](int x, int y) -> std::uint32_t {
        std::uint32_t v;
        std::memcpy(&v, Row(pSrc, srcStep, y) + 4 * x, 4);
        return v;
    };

    // Smoothed edges reach one pixel beyond the outer pixel centres, fading out.
    const double lo = smooth ? -1.0 : 0.0;
    const double minX = rx0 + lo, maxX = lastX - lo, minY = ry0 + lo, maxY = lastY - lo;
    const double eps = 1e-9;

    if (kind == IPPI_INTER_LINEAR) {
        const LinearSource src{pSrc, srcStep, rx0, ry0, lastX, lastY, smooth};
        const double inv[2][3] = {{a, b, e}, {c, d, f}};
        WarpLinear(src, inv, pDst, dstStep, dstRoi);
        return ippStsNoErr;
    }
    for (int y = dstRoi.y; y < dstRoi.y + dstRoi.height; ++y) {
        u32u* drow = reinterpret_cast<u32u*>(Row(pDst, dstStep, y));
        double sx = a * dstRoi.x + b * y + e;
        double sy = c * dstRoi.x + d * y + f;
        for (int x = dstRoi.x; x < dstRoi.x + dstRoi.width; ++x, sx += a, sy += c) {
            if (smooth ? (sx <= minX || sx >= maxX || sy <= minY || sy >= maxY)
                       : (sx < minX - eps || sx > maxX + eps || sy < minY - eps || sy > maxY + eps))
                continue;
            if (kind == IPPI_INTER_NN) {
                const int ix = std::clamp(static_cast<int>(std::floor(sx + 0.5)), rx0, lastX);
                const int iy = std::clamp(static_cast<int>(std::floor(sy + 0.5)), ry0, lastY);
                drow[x] = srcPix(ix, iy);
                continue;
            }
            if (kind == IPPI_INTER_CUBIC) {
                const int bx = static_cast<int>(std::floor(sx)),
                          by = static_cast<int>(std::floor(sy));
                const float fx = static_cast<float>(sx - bx), fy = static_cast<float>(sy - by);
                float acc[4] = {0, 0, 0, 0};
                const std::uint32_t under = drow[x];
                for (int j = -1; j <= 2; ++j) {
                    const float wy = Cubic(fy - j);
                    for (int i = -1; i <= 2; ++i) {
                        const float w = wy * Cubic(fx - i);
                        const int px = bx + i, py = by + j;
                        std::uint32_t p;
                        if (px >= rx0 && px <= lastX && py >= ry0 && py <= lastY)
                            p = srcPix(px, py);
                        else if (smooth)
                            p = under;
                        else
                            p = srcPix(std::clamp(px, rx0, lastX), std::clamp(py, ry0, lastY));
                        for (int k = 0; k < 4; ++k)
                            acc[k] += w * static_cast<float>((p >> (8 * k)) & 0xFF);
                    }
                }
                std::uint32_t out = 0;
                for (int k = 0; k < 4; ++k)
                    out |= static_cast<std::uint32_t>(Sat8(static_cast<int>(std::lround(acc[k]))))
                           << (8 * k);
                drow[x] = out;
                continue;
            }
        }
    }
    return ippStsNoErr;
}
