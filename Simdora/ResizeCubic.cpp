// Fixed-point cubic (Catmull-Rom) resize of 8-bit images with 1, 3 or 4
// channels.
//
// Each source row a destination row needs is filtered across once, into a
// row of 16-bit values with 6 fraction bits (weights of 14 bits), and kept in
// a ring of four while later destination rows still need it; each destination
// row then combines four such rows (weights of 14 bits). The weights of a
// pixel sum to one exactly, so flat areas stay flat, and the error before the
// final rounding stays far below one level.

#include "Simdora/CpuLevel.h"
#include "Simdora/Detail.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace simdora {
namespace {

constexpr int kWBits = 14;                   // weight scale, both passes
constexpr int kFracBits = 6;                 // fraction bits of the filtered rows
constexpr int kHShift = kWBits - kFracBits;  // across: to the filtered rows
constexpr int kVShift = kWBits + kFracBits;  // down: to 8 bits

// The four taps of every destination index on one axis: the source index of
// the first (taps outside the source repeat its edge) and the weights as
// 16-bit pairs (w0, w1) and (w2, w3).
struct Axis {
    std::vector<int> first;
    std::vector<std::int32_t> w01, w23;
    int inner0 = 0, inner1 = 0;  // indexes whose taps all lie inside
};

double CatmullRom(double t) {
    t = std::fabs(t);
    if (t < 1.0)
        return (1.5 * t - 2.5) * t * t + 1.0;
    if (t < 2.0)
        return ((-0.5 * t + 2.5) * t - 4.0) * t + 2.0;
    return 0.0;
}

inline std::int32_t Pair(int lo, int hi) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(lo) & 0xFFFFu) |
                                     (static_cast<std::uint32_t>(hi) << 16));
}

Axis BuildAxis(int dstLen, int srcLen, double factor) {
    Axis a;
    a.first.resize(dstLen);
    a.w01.resize(dstLen);
    a.w23.resize(dstLen);
    a.inner0 = dstLen;
    a.inner1 = 0;
    constexpr int one = 1 << kWBits;
    for (int i = 0; i < dstLen; ++i) {
        const double centre = (i + 0.5) / factor - 0.5;
        const double base = std::floor(centre);
        const double t = centre - base;
        int w[4];
        int sum = 0, big = 0;
        for (int k = 0; k < 4; ++k) {
            w[k] = static_cast<int>(std::lround(CatmullRom(t - (k - 1)) * one));
            sum += w[k];
            if (std::abs(w[k]) > std::abs(w[big]))
                big = k;
        }
        w[big] += one - sum;  // the weights sum to one exactly
        const long long first = static_cast<long long>(base) - 1;
        a.first[i] = static_cast<int>(std::clamp<long long>(first, -4, srcLen));
        a.w01[i] = Pair(w[0], w[1]);
        a.w23[i] = Pair(w[2], w[3]);
        if (first >= 0 && first + 3 < srcLen) {
            a.inner0 = std::min(a.inner0, i);
            a.inner1 = i + 1;
        }
    }
    if (a.inner1 <= a.inner0)
        a.inner0 = a.inner1 = 0;
    return a;
}

inline int W(std::int32_t pair, int k) {
    return static_cast<std::int16_t>(k ? static_cast<std::uint32_t>(pair) >> 16 : pair & 0xFFFF);
}

// Filters columns [from, to) of one source row across, taps clamped to the row.
template <int CH>
void AcrossScalar(const Ipp8u* s, int srcLen, const Axis& ax, std::int16_t* out, int from, int to) {
    for (int x = from; x < to; ++x) {
        int idx[4];
        for (int k = 0; k < 4; ++k)
            idx[k] = std::clamp(ax.first[x] + k, 0, srcLen - 1) * CH;
        const int w[4] = {W(ax.w01[x], 0), W(ax.w01[x], 1), W(ax.w23[x], 0), W(ax.w23[x], 1)};
        for (int c = 0; c < CH; ++c) {
            int acc = 0;
            for (int k = 0; k < 4; ++k)
                acc += w[k] * s[idx[k] + c];
            out[CH * x + c] = static_cast<std::int16_t>((acc + (1 << (kHShift - 1))) >> kHShift);
        }
    }
}

// Four pixels of 4 bytes from p as (p0, p1) and (p2, p3) 16-bit pairs per channel.
inline void Pairs4(__m128i v, __m128i& p01, __m128i& p23) {
    const __m128i z = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
    p01 = _mm_unpacklo_epi16(lo, _mm_srli_si128(lo, 8));
    p23 = _mm_unpacklo_epi16(hi, _mm_srli_si128(hi, 8));
}

void Across4SSE2(const Ipp8u* s, int srcLen, const Axis& ax, std::int16_t* out) {
    const int n = static_cast<int>(ax.first.size());
    const __m128i round = _mm_set1_epi32(1 << (kHShift - 1));
    AcrossScalar<4>(s, srcLen, ax, out, 0, ax.inner0);
    int x = ax.inner0;
    for (; x + 2 <= ax.inner1; x += 2) {
        __m128i r[2];
        for (int k = 0; k < 2; ++k) {
            __m128i p01, p23;
            Pairs4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * ax.first[x + k])), p01,
                   p23);
            const __m128i acc = _mm_add_epi32(_mm_madd_epi16(p01, _mm_set1_epi32(ax.w01[x + k])),
                                              _mm_madd_epi16(p23, _mm_set1_epi32(ax.w23[x + k])));
            r[k] = _mm_srai_epi32(_mm_add_epi32(acc, round), kHShift);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_packs_epi32(r[0], r[1]));
    }
    AcrossScalar<4>(s, srcLen, ax, out, x, n);
}

__attribute__((target("avx2"))) void Across4AVX2(const Ipp8u* s, int srcLen, const Axis& ax,
                                                 std::int16_t* out) {
    const int n = static_cast<int>(ax.first.size());
    const __m256i round = _mm256_set1_epi32(1 << (kHShift - 1));
    // Per lane: (p0, p1) or (p2, p3) of the lane's four pixels, widened into
    // 16-bit pairs per channel.
    const __m256i sel01 = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1,
                                           0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m256i sel23 =
        _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1, 8, -1, 12,
                         -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
    const __m256i evenIdx = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
    const __m256i oddIdx = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    AcrossScalar<4>(s, srcLen, ax, out, 0, ax.inner0);
    int x = ax.inner0;
    for (; x + 4 <= ax.inner1; x += 4) {
        const __m256i w01 = _mm256_castsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(ax.w01.data() + x)));
        const __m256i w23 = _mm256_castsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(ax.w23.data() + x)));
        __m256i r[2];
        // r[0] holds columns x (lane 0) and x + 2 (lane 1), r[1] holds x + 1
        // and x + 3, so the lane-wise pack leaves them in order.
        for (int k = 0; k < 2; ++k) {
            const __m256i v = _mm256_inserti128_si256(
                _mm256_castsi128_si256(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * ax.first[x + k]))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * ax.first[x + k + 2])), 1);
            const __m256i idx = k ? oddIdx : evenIdx;
            const __m256i acc =
                _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, sel01),
                                                   _mm256_permutevar8x32_epi32(w01, idx)),
                                 _mm256_madd_epi16(_mm256_shuffle_epi8(v, sel23),
                                                   _mm256_permutevar8x32_epi32(w23, idx)));
            r[k] = _mm256_srai_epi32(_mm256_add_epi32(acc, round), kHShift);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x),
                            _mm256_packs_epi32(r[0], r[1]));
    }
    _mm256_zeroupper();
    AcrossScalar<4>(s, srcLen, ax, out, x, n);
}

// One destination row from four filtered rows, values [from, n); with
// keepAlpha every fourth byte of the destination stays.
void DownScalar(const std::int16_t* const r[4], std::int32_t w01, std::int32_t w23, Ipp8u* d,
                int from, int n, bool keepAlpha) {
    const int w[4] = {W(w01, 0), W(w01, 1), W(w23, 0), W(w23, 1)};
    for (int i = from; i < n; ++i) {
        if (keepAlpha && (i & 3) == 3)
            continue;
        const int acc = w[0] * r[0][i] + w[1] * r[1][i] + w[2] * r[2][i] + w[3] * r[3][i];
        d[i] = Sat8((acc + (1 << (kVShift - 1))) >> kVShift);
    }
}

inline __m128i Down8(const std::int16_t* const r[4], int i, __m128i w01, __m128i w23) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[0] + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[1] + i));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[2] + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[3] + i));
    const __m128i round = _mm_set1_epi32(1 << (kVShift - 1));
    const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), w01),
                                     _mm_madd_epi16(_mm_unpacklo_epi16(c, d), w23));
    const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), w01),
                                     _mm_madd_epi16(_mm_unpackhi_epi16(c, d), w23));
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, round), kVShift),
                           _mm_srai_epi32(_mm_add_epi32(hi, round), kVShift));
}

void DownSSE2(const std::int16_t* const r[4], std::int32_t w01, std::int32_t w23, Ipp8u* d,
              int from, int n, bool keepAlpha) {
    const __m128i v01 = _mm_set1_epi32(w01), v23 = _mm_set1_epi32(w23);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int i = from;
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_packus_epi16(Down8(r, i, v01, v23), Down8(r, i + 8, v01, v23));
        __m128i* p = reinterpret_cast<__m128i*>(d + i);
        if (keepAlpha)
            v = _mm_or_si128(_mm_andnot_si128(alpha, v), _mm_and_si128(alpha, _mm_loadu_si128(p)));
        _mm_storeu_si128(p, v);
    }
    DownScalar(r, w01, w23, d, i, n, keepAlpha);
}

__attribute__((target("avx2"))) inline __m256i Down16(const std::int16_t* const r[4], int i,
                                                      __m256i w01, __m256i w23) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[0] + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[1] + i));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[2] + i));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[3] + i));
    const __m256i round = _mm256_set1_epi32(1 << (kVShift - 1));
    const __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w01),
                                        _mm256_madd_epi16(_mm256_unpacklo_epi16(c, d), w23));
    const __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w01),
                                        _mm256_madd_epi16(_mm256_unpackhi_epi16(c, d), w23));
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lo, round), kVShift),
                              _mm256_srai_epi32(_mm256_add_epi32(hi, round), kVShift));
}

__attribute__((target("avx2"))) void DownAVX2(const std::int16_t* const r[4], std::int32_t w01,
                                              std::int32_t w23, Ipp8u* d, int n, bool keepAlpha) {
    const __m256i v01 = _mm256_set1_epi32(w01), v23 = _mm256_set1_epi32(w23);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i v = _mm256_packus_epi16(Down16(r, i, v01, v23), Down16(r, i + 16, v01, v23));
        v = _mm256_permute4x64_epi64(v, 0xD8);
        __m256i* p = reinterpret_cast<__m256i*>(d + i);
        if (keepAlpha)
            v = _mm256_or_si256(_mm256_andnot_si256(alpha, v),
                                _mm256_and_si256(alpha, _mm256_loadu_si256(p)));
        _mm256_storeu_si256(p, v);
    }
    _mm256_zeroupper();
    DownSSE2(r, w01, w23, d, i, n, keepAlpha);
}

}  // namespace

// Where the time goes: filtering source rows across, each once (two 16-byte
// loads, two byte shuffles and two multiply-adds per pair of destination
// pixels), which is most of a reduction; enlarging, as much again goes to
// combining four rows per destination row (four loads and four multiply-adds
// per 16 values) and to writing the destination.
IppStatus ResizeCubic8u(const Ipp8u* pSrc, int srcStep, IppiRect roi, Ipp8u* pDst, int dstStep,
                        IppiSize dst, double xFactor, double yFactor, int ch, bool keepAlpha) {
    const Axis ax = BuildAxis(dst.width, roi.width, xFactor);
    const Axis ay = BuildAxis(dst.height, roi.height, yFactor);
    const CpuLevel level = ActiveCpuLevel();
    const int rowLen = dst.width * ch;
    const std::size_t stride = (static_cast<std::size_t>(rowLen) + 31) & ~std::size_t(31);
    std::int16_t* ring = static_cast<std::int16_t*>(ThreadScratch(4 * stride * 2));
    if (!ring)
        return ippStsNoMemErr;
    int tag[4] = {-1, -1, -1, -1};

    auto filter = [&](int row, std::int16_t* out) {
        const Ipp8u* s = Row(pSrc, srcStep, roi.y + row) + static_cast<std::ptrdiff_t>(roi.x) * ch;
        if (ch == 1)
            AcrossScalar<1>(s, roi.width, ax, out, 0, dst.width);
        else if (ch == 3)
            AcrossScalar<3>(s, roi.width, ax, out, 0, dst.width);
        else if (level == CpuLevel::AVX2)
            Across4AVX2(s, roi.width, ax, out);
        else if (level == CpuLevel::SSE2)
            Across4SSE2(s, roi.width, ax, out);
        else
            AcrossScalar<4>(s, roi.width, ax, out, 0, dst.width);
    };

    for (int y = 0; y < dst.height; ++y) {
        int need[4];
        for (int k = 0; k < 4; ++k)
            need[k] = std::clamp(ay.first[y] + k, 0, roi.height - 1);
        const std::int16_t* rows[4];
        for (int k = 0; k < 4; ++k) {
            int slot = -1;
            for (int j = 0; j < 4 && slot < 0; ++j)
                if (tag[j] == need[k])
                    slot = j;
            if (slot < 0) {
                // A slot no tap of this row uses; rows only move down.
                for (int j = 0; j < 4 && slot < 0; ++j)
                    if (std::find(need, need + 4, tag[j]) == need + 4)
                        slot = j;
                filter(need[k], ring + stride * slot);
                tag[slot] = need[k];
            }
            rows[k] = ring + stride * slot;
        }
        Ipp8u* d = Row(pDst, dstStep, y);
        if (level == CpuLevel::AVX2)
            DownAVX2(rows, ay.w01[y], ay.w23[y], d, rowLen, keepAlpha);
        else if (level == CpuLevel::SSE2)
            DownSSE2(rows, ay.w01[y], ay.w23[y], d, 0, rowLen, keepAlpha);
        else
            DownScalar(rows, ay.w01[y], ay.w23[y], d, 0, rowLen, keepAlpha);
    }
    return ippStsNoErr;
}

}  // namespace simdora
