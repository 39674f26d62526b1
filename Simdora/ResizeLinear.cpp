// Fixed-point bilinear resize of 8-bit images with 1, 3 or 4 channels.
//
// Enlarging or mildly reducing, each needed source row is filtered across once
// into a row of 16-bit values with 6 fraction bits (weights of 14 bits), kept
// while later destination rows still need it; each destination row then blends
// two such rows (weights of 15 bits). Reducing further, the two source rows are
// blended first and the blend is filtered across. Either way the error against
// the exact result stays far below one level before the final rounding, and
// the weights of a pixel sum to one exactly, so flat areas stay flat.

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

constexpr int kHBits = 14;    // horizontal weight scale
constexpr int kVBits = 15;    // vertical weight scale
constexpr int kFracBits = 6;  // fraction bits of the intermediate rows
constexpr int kHShift = kHBits - kFracBits;
constexpr int kRowPad = 16;  // int16 slack after a row for wide stores

// Sampling position of destination index i on one axis, split into the first
// source index and the weight of the second in units of 1 / scale.
inline void Position(int i, double factor, int scale, long long& base, int& w) {
    const double centre = (i + 0.5) / factor - 0.5;
    const double fl = std::floor(centre);
    base = static_cast<long long>(fl);
    w = static_cast<int>(std::lround((centre - fl) * scale));
    if (w >= scale) {
        ++base;
        w = 0;
    }
}

struct Columns {
    std::vector<int> off;         // byte offset of the left source pixel
    std::vector<std::int32_t> w;  // left weight in the low half, right in the high half
    int simdEnd = 0;              // columns before it may load 8 bytes at off
};

Columns BuildColumns(int dstLen, int srcLen, double factor, int ch) {
    Columns c;
    c.off.resize(dstLen);
    c.w.resize(dstLen);
    constexpr int one = 1 << kHBits;
    for (int i = 0; i < dstLen; ++i) {
        long long base;
        int w;
        Position(i, factor, one, base, w);
        // Outside the ROI both taps clamp to the edge pixel: give it all the weight.
        if (base < 0) {
            base = 0;
            w = 0;
        } else if (base >= srcLen - 1) {
            if (srcLen >= 2) {
                base = srcLen - 2;
                w = one;
            } else {
                base = 0;
                w = 0;
            }
        }
        c.off[i] = static_cast<int>(base) * ch;
        c.w[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(one - w) |
                                           (static_cast<std::uint32_t>(w) << 16));
    }
    const long long rowBytes = static_cast<long long>(srcLen) * ch;
    const int need = ch == 1 ? 2 : 8;
    int e = dstLen;
    while (e > 0 && c.off[e - 1] + need > rowBytes)
        --e;
    c.simdEnd = e;
    return c;
}

template <int CH>
void HorzScalar(const Ipp8u* s, int srcLen, const Columns& c, std::int16_t* out, int from, int to) {
    const int last = (srcLen - 1) * CH;
    for (int x = from; x < to; ++x) {
        const int o0 = c.off[x], o1 = std::min(o0 + CH, last);
        const int w0 = c.w[x] & 0xFFFF, w1 = static_cast<std::uint32_t>(c.w[x]) >> 16;
        for (int k = 0; k < CH; ++k)
            out[CH * x + k] = static_cast<std::int16_t>(
                (s[o0 + k] * w0 + s[o1 + k] * w1 + (1 << (kHShift - 1))) >> kHShift);
    }
}

inline __m128i Load64(const Ipp8u* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Left and right pixel of one column as (left, right) 16-bit pairs per channel.
template <int CH>
inline __m128i Pairs(const Ipp8u* p) {
    const __m128i v = Load64(p);
    return _mm_unpacklo_epi8(_mm_unpacklo_epi8(v, _mm_srli_si128(v, CH)), _mm_setzero_si128());
}

inline __m128i Finish(__m128i m) {
    return _mm_srai_epi32(_mm_add_epi32(m, _mm_set1_epi32(1 << (kHShift - 1))), kHShift);
}

template <int CH>
void HorzSSE2(const Ipp8u* s, int srcLen, const Columns& c, std::int16_t* out) {
    const int* off = c.off.data();
    const std::int32_t* w = c.w.data();
    const int n = c.simdEnd;
    int x = 0;
    if constexpr (CH == 4) {
        for (; x + 2 <= n; x += 2) {
            const __m128i a = _mm_madd_epi16(Pairs<4>(s + off[x]), _mm_set1_epi32(w[x]));
            const __m128i b = _mm_madd_epi16(Pairs<4>(s + off[x + 1]), _mm_set1_epi32(w[x + 1]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                             _mm_packs_epi32(Finish(a), Finish(b)));
        }
    } else if constexpr (CH == 3) {
        // Four values per column; the fourth is overwritten by the next column
        // (or lands in the row's slack).
        for (; x < n; ++x) {
            const __m128i a = Finish(_mm_madd_epi16(Pairs<3>(s + off[x]), _mm_set1_epi32(w[x])));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * x), _mm_packs_epi32(a, a));
        }
    } else {
        for (; x + 8 <= n; x += 8) {
            // Gathered through memory: the insert intrinsic needs a constant lane.
            alignas(16) std::uint16_t pairs[8];
            for (int k = 0; k < 8; ++k)
                std::memcpy(&pairs[k], s + off[x + k], 2);
            const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(pairs));
            const __m128i z = _mm_setzero_si128();
            const __m128i a = _mm_madd_epi16(
                _mm_unpacklo_epi8(v, z), _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + x)));
            const __m128i b =
                _mm_madd_epi16(_mm_unpackhi_epi8(v, z),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + x + 4)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                             _mm_packs_epi32(Finish(a), Finish(b)));
        }
    }
    HorzScalar<CH>(s, srcLen, c, out, x, static_cast<int>(c.off.size()));
}

__attribute__((target("avx2"))) void Horz4AVX2(const Ipp8u* s, int srcLen, const Columns& c,
                                               std::int16_t* out) {
    const int* off = c.off.data();
    const std::int32_t* w = c.w.data();
    const int n = c.simdEnd;
    // Per 128-bit lane: interleave the left and right pixel of the first (A) or
    // second (B) column held in that lane, widened to 16 bits.
    const __m256i maskA = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1,
                                           0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m256i maskB =
        _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1, 8, -1, 12,
                         -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
    const __m256i idxA = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
    const __m256i idxB = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    const __m256i round = _mm256_set1_epi32(1 << (kHShift - 1));
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        // Lane 0 holds columns x, x + 1; lane 1 holds x + 2, x + 3.
        const __m128i lo = _mm_unpacklo_epi64(Load64(s + off[x]), Load64(s + off[x + 1]));
        const __m128i hi = _mm_unpacklo_epi64(Load64(s + off[x + 2]), Load64(s + off[x + 3]));
        const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        const __m256i wv =
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + x)));
        __m256i a =
            _mm256_madd_epi16(_mm256_shuffle_epi8(v, maskA), _mm256_permutevar8x32_epi32(wv, idxA));
        __m256i b =
            _mm256_madd_epi16(_mm256_shuffle_epi8(v, maskB), _mm256_permutevar8x32_epi32(wv, idxB));
        a = _mm256_srai_epi32(_mm256_add_epi32(a, round), kHShift);
        b = _mm256_srai_epi32(_mm256_add_epi32(b, round), kHShift);
        // a = (x | x + 2), b = (x + 1 | x + 3): the lane-wise pack restores the order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), _mm256_packs_epi32(a, b));
    }
    // The tail and the callers run legacy SSE code: leave no dirty upper halves.
    _mm256_zeroupper();
    HorzScalar<4>(s, srcLen, c, out, x, static_cast<int>(c.off.size()));
}

// One destination row from two filtered rows: r0 + (r1 - r0) * w, rounded to
// 8 bits. With keepAlpha every fourth byte of the destination stays.
inline int VertOne(const std::int16_t* r0, const std::int16_t* r1, int i, int w) {
    const int d = (r1[i] - r0[i]) * 2;
    const int v = r0[i] + ((d * w) >> 16);
    return (v + (1 << (kFracBits - 1))) >> kFracBits;
}

void VertScalar(const std::int16_t* r0, const std::int16_t* r1, int w, Ipp8u* d, int from, int n,
                bool keepAlpha) {
    for (int i = from; i < n; ++i)
        if (!keepAlpha || (i & 3) != 3)
            d[i] = Sat8(VertOne(r0, r1, i, w));
}

inline __m128i Blend8(const std::int16_t* r0, const std::int16_t* r1, __m128i w) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1));
    const __m128i v = _mm_add_epi16(a, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(b, a), 1), w));
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_set1_epi16(1 << (kFracBits - 1))), kFracBits);
}

void VertSSE2(const std::int16_t* r0, const std::int16_t* r1, int wy, Ipp8u* d, int from, int n,
              bool keepAlpha) {
    const __m128i w = _mm_set1_epi16(static_cast<short>(wy));
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int i = from;
    for (; i + 16 <= n; i += 16) {
        __m128i r = _mm_packus_epi16(Blend8(r0 + i, r1 + i, w), Blend8(r0 + i + 8, r1 + i + 8, w));
        __m128i* p = reinterpret_cast<__m128i*>(d + i);
        if (keepAlpha)
            r = _mm_or_si128(_mm_andnot_si128(alpha, r), _mm_and_si128(alpha, _mm_loadu_si128(p)));
        _mm_storeu_si128(p, r);
    }
    VertScalar(r0, r1, wy, d, i, n, keepAlpha);
}

__attribute__((target("avx2"))) inline __m256i Blend16(const std::int16_t* r0,
                                                       const std::int16_t* r1, __m256i w) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1));
    const __m256i v =
        _mm256_add_epi16(a, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, a), 1), w));
    return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(1 << (kFracBits - 1))),
                             kFracBits);
}

__attribute__((target("avx2"))) void VertAVX2(const std::int16_t* r0, const std::int16_t* r1,
                                              int wy, Ipp8u* d, int n, bool keepAlpha) {
    const __m256i w = _mm256_set1_epi16(static_cast<short>(wy));
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i r =
            _mm256_packus_epi16(Blend16(r0 + i, r1 + i, w), Blend16(r0 + i + 16, r1 + i + 16, w));
        r = _mm256_permute4x64_epi64(r, 0xD8);
        __m256i* p = reinterpret_cast<__m256i*>(d + i);
        if (keepAlpha)
            r = _mm256_or_si256(_mm256_andnot_si256(alpha, r),
                                _mm256_and_si256(alpha, _mm256_loadu_si256(p)));
        _mm256_storeu_si256(p, r);
    }
    _mm256_zeroupper();
    VertSSE2(r0, r1, wy, d, i, n, keepAlpha);
}

// Vertical-first form, for reductions: two source rows are blended into one
// 16-bit row with 6 fraction bits, which is then filtered across.
inline int VMixOne(const Ipp8u* a, const Ipp8u* b, int i, int w) {
    return (a[i] << kFracBits) + (((b[i] - a[i]) * (2 << kFracBits) * w) >> 16);
}

void VMixScalar(const Ipp8u* a, const Ipp8u* b, int wy, std::int16_t* out, int from, int n) {
    for (int i = from; i < n; ++i)
        out[i] = static_cast<std::int16_t>(VMixOne(a, b, i, wy));
}

void VMixSSE2(const Ipp8u* a, const Ipp8u* b, int wy, std::int16_t* out, int from, int n) {
    const __m128i w = _mm_set1_epi16(static_cast<short>(wy));
    const __m128i z = _mm_setzero_si128();
    int i = from;
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        for (int h = 0; h < 2; ++h) {
            const __m128i pa = h ? _mm_unpackhi_epi8(va, z) : _mm_unpacklo_epi8(va, z);
            const __m128i pb = h ? _mm_unpackhi_epi8(vb, z) : _mm_unpacklo_epi8(vb, z);
            const __m128i d = _mm_slli_epi16(_mm_sub_epi16(pb, pa), kFracBits + 1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8 * h),
                             _mm_add_epi16(_mm_slli_epi16(pa, kFracBits), _mm_mulhi_epi16(d, w)));
        }
    }
    VMixScalar(a, b, wy, out, i, n);
}

__attribute__((target("avx2"))) inline void Mix16(const Ipp8u* a, const Ipp8u* b, __m256i w,
                                                  std::int16_t* out, int i) {
    const __m256i pa =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)));
    const __m256i pb =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
    const __m256i d = _mm256_slli_epi16(_mm256_sub_epi16(pb, pa), kFracBits + 1);
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out + i),
        _mm256_add_epi16(_mm256_slli_epi16(pa, kFracBits), _mm256_mulhi_epi16(d, w)));
}

// na and nb are the rows the next destination row blends: they are fetched
// ahead, since the jump between row pairs defeats the hardware prefetcher.
__attribute__((target("avx2"))) void VMixAVX2(const Ipp8u* a, const Ipp8u* b, int wy,
                                              std::int16_t* out, int n, const Ipp8u* na,
                                              const Ipp8u* nb) {
    const __m256i w = _mm256_set1_epi16(static_cast<short>(wy));
    int i = 0;
    for (; i + 64 <= n; i += 64) {
        _mm_prefetch(reinterpret_cast<const char*>(na + i), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(nb + i), _MM_HINT_T0);
        Mix16(a, b, w, out, i);
        Mix16(a, b, w, out, i + 16);
        Mix16(a, b, w, out, i + 32);
        Mix16(a, b, w, out, i + 48);
    }
    for (; i + 16 <= n; i += 16)
        Mix16(a, b, w, out, i);
    _mm256_zeroupper();
    VMixSSE2(a, b, wy, out, i, n);
}

constexpr int kOutShift = kHBits + kFracBits;

// Filters a mixed row across into the destination. The row has slack after
// it, so the right tap of the last column may be read (with weight 0).
template <int CH>
void HMixScalar(const std::int16_t* t, const Columns& c, Ipp8u* d, int from, bool keepAlpha) {
    const int n = static_cast<int>(c.off.size());
    for (int x = from; x < n; ++x) {
        const int o = c.off[x];
        const int w0 = c.w[x] & 0xFFFF, w1 = static_cast<std::uint32_t>(c.w[x]) >> 16;
        for (int k = 0; k < (keepAlpha ? 3 : CH); ++k)
            d[CH * x + k] = static_cast<Ipp8u>(
                (t[o + k] * w0 + t[o + CH + k] * w1 + (1 << (kOutShift - 1))) >> kOutShift);
    }
}

inline __m128i HMixFinish(__m128i m) {
    return _mm_srai_epi32(_mm_add_epi32(m, _mm_set1_epi32(1 << (kOutShift - 1))), kOutShift);
}

template <int CH>
void HMixSSE2(const std::int16_t* t, const Columns& c, Ipp8u* d, int from, bool keepAlpha) {
    const int* off = c.off.data();
    const std::int32_t* w = c.w.data();
    const int n = static_cast<int>(c.off.size());
    int x = from;
    if constexpr (CH == 4) {
        const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        for (; x + 4 <= n; x += 4) {
            __m128i m[4];
            for (int k = 0; k < 4; ++k) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + off[x + k]));
                m[k] = HMixFinish(_mm_madd_epi16(_mm_unpacklo_epi16(v, _mm_srli_si128(v, 8)),
                                                 _mm_set1_epi32(w[x + k])));
            }
            __m128i r = _mm_packus_epi16(_mm_packs_epi32(m[0], m[1]), _mm_packs_epi32(m[2], m[3]));
            __m128i* p = reinterpret_cast<__m128i*>(d + 4 * x);
            if (keepAlpha)
                r = _mm_or_si128(_mm_andnot_si128(alpha, r),
                                 _mm_and_si128(alpha, _mm_loadu_si128(p)));
            _mm_storeu_si128(p, r);
        }
    } else if constexpr (CH == 3) {
        // Four bytes per column; the fourth is overwritten by the next column,
        // so the last column is left to the scalar tail.
        for (; x + 1 < n; ++x) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + off[x]));
            const __m128i m = HMixFinish(
                _mm_madd_epi16(_mm_unpacklo_epi16(v, _mm_srli_si128(v, 6)), _mm_set1_epi32(w[x])));
            const __m128i p = _mm_packs_epi32(m, m);
            const std::int32_t b = _mm_cvtsi128_si32(_mm_packus_epi16(p, p));
            std::memcpy(d + 3 * x, &b, 4);
        }
    } else {
        auto pair = [&](int k) {
            std::int32_t v;
            std::memcpy(&v, t + off[x + k], 4);
            return v;
        };
        for (; x + 8 <= n; x += 8) {
            const __m128i a = _mm_setr_epi32(pair(0), pair(1), pair(2), pair(3));
            const __m128i b = _mm_setr_epi32(pair(4), pair(5), pair(6), pair(7));
            const __m128i ma = HMixFinish(
                _mm_madd_epi16(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + x))));
            const __m128i mb = HMixFinish(
                _mm_madd_epi16(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + x + 4))));
            const __m128i r = _mm_packs_epi32(ma, mb);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(r, r));
        }
    }
    HMixScalar<CH>(t, c, d, x, keepAlpha);
}

__attribute__((target("avx2"))) void HMix4AVX2(const std::int16_t* t, const Columns& c, Ipp8u* d,
                                               bool keepAlpha) {
    const int* off = c.off.data();
    const std::int32_t* w = c.w.data();
    const int n = static_cast<int>(c.off.size());
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i round = _mm256_set1_epi32(1 << (kOutShift - 1));
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        // Register k holds column x + k in lane 0 and x + 4 + k in lane 1, so
        // the lane-wise packs leave the columns in order.
        const __m256i wv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + x));
        __m256i m[4];
        for (int k = 0; k < 4; ++k) {
            const __m256i v = _mm256_inserti128_si256(
                _mm256_castsi128_si256(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + off[x + k]))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + off[x + 4 + k])), 1);
            const __m256i wk = _mm256_permutevar8x32_epi32(
                wv, _mm256_setr_epi32(k, k, k, k, k + 4, k + 4, k + 4, k + 4));
            m[k] = _mm256_srai_epi32(
                _mm256_add_epi32(
                    _mm256_madd_epi16(_mm256_unpacklo_epi16(v, _mm256_srli_si256(v, 8)), wk),
                    round),
                kOutShift);
        }
        __m256i r =
            _mm256_packus_epi16(_mm256_packs_epi32(m[0], m[1]), _mm256_packs_epi32(m[2], m[3]));
        __m256i* p = reinterpret_cast<__m256i*>(d + 4 * x);
        if (keepAlpha)
            r = _mm256_or_si256(_mm256_andnot_si256(alpha, r),
                                _mm256_and_si256(alpha, _mm256_loadu_si256(p)));
        _mm256_storeu_si256(p, r);
    }
    _mm256_zeroupper();
    HMixSSE2<4>(t, c, d, x, keepAlpha);
}

// Where each destination row needs close to two fresh source rows, blending
// the rows first and filtering across once is cheaper than filtering both.
bool UseVerticalFirst(double yFactor) {
    return yFactor < 0.75;
}

}  // namespace

// Where the time goes: enlarging, filtering each source row across and
// blending two filtered rows per destination row, about equally; reducing,
// blending two source rows over the full width, then filtering that across.
void ResizeLinear8u(const Ipp8u* pSrc, int srcStep, IppiRect roi, Ipp8u* pDst, int dstStep,
                    IppiSize dst, double xFactor, double yFactor, int ch, bool keepAlpha) {
    const Columns cols = BuildColumns(dst.width, roi.width, xFactor, ch);
    const CpuLevel level = ActiveCpuLevel();
    const bool avx2 = level == CpuLevel::AVX2, sse2 = level >= CpuLevel::SSE2;
    const int rowLen = dst.width * ch;
    const int lastRow = roi.height - 1;
    auto rowAt = [&](long long base, int w, int& y0, int& y1) {
        y0 = static_cast<int>(std::clamp<long long>(base, 0, lastRow));
        y1 = w == 0 ? y0 : static_cast<int>(std::clamp<long long>(base + 1, 0, lastRow));
    };

    if (UseVerticalFirst(yFactor)) {
        const int srcLen = roi.width * ch;
        std::vector<std::int16_t> mix(static_cast<std::size_t>(srcLen) + kRowPad, 0);
        auto rows = [&](int y, const Ipp8u*& s0, const Ipp8u*& s1) {
            long long base;
            int w, y0, y1;
            Position(y, yFactor, 1 << kVBits, base, w);
            rowAt(base, w, y0, y1);
            s0 = Row(pSrc, srcStep, roi.y + y0) + static_cast<std::ptrdiff_t>(roi.x) * ch;
            s1 = Row(pSrc, srcStep, roi.y + y1) + static_cast<std::ptrdiff_t>(roi.x) * ch;
            return w;
        };
        const Ipp8u *s0, *s1, *n0, *n1;
        int nw = rows(0, n0, n1);
        for (int y = 0; y < dst.height; ++y) {
            s0 = n0;
            s1 = n1;
            const int w = nw;
            if (y + 1 < dst.height)
                nw = rows(y + 1, n0, n1);
            Ipp8u* d = Row(pDst, dstStep, y);
            if (avx2)
                VMixAVX2(s0, s1, w, mix.data(), srcLen, n0, n1);
            else if (sse2)
                VMixSSE2(s0, s1, w, mix.data(), 0, srcLen);
            else
                VMixScalar(s0, s1, w, mix.data(), 0, srcLen);
            if (!sse2) {
                if (ch == 1)
                    HMixScalar<1>(mix.data(), cols, d, 0, false);
                else if (ch == 3)
                    HMixScalar<3>(mix.data(), cols, d, 0, false);
                else
                    HMixScalar<4>(mix.data(), cols, d, 0, keepAlpha);
            } else if (ch == 1) {
                HMixSSE2<1>(mix.data(), cols, d, 0, false);
            } else if (ch == 3) {
                HMixSSE2<3>(mix.data(), cols, d, 0, false);
            } else if (avx2) {
                HMix4AVX2(mix.data(), cols, d, keepAlpha);
            } else {
                HMixSSE2<4>(mix.data(), cols, d, 0, keepAlpha);
            }
        }
        return;
    }

    // The two most recently filtered source rows, by source row index.
    const std::size_t bufLen = static_cast<std::size_t>(rowLen) + kRowPad;
    std::vector<std::int16_t> mem(2 * bufLen);
    std::int16_t* buf[2] = {mem.data(), mem.data() + bufLen};
    int tag[2] = {-1, -1};
    auto fetch = [&](int row, int keep) -> const std::int16_t* {
        for (int k = 0; k < 2; ++k)
            if (tag[k] == row)
                return buf[k];
        const int k = tag[0] == keep ? 1 : 0;
        const Ipp8u* s = Row(pSrc, srcStep, roi.y + row) + static_cast<std::ptrdiff_t>(roi.x) * ch;
        const int n = static_cast<int>(cols.off.size());
        if (!sse2) {
            if (ch == 1)
                HorzScalar<1>(s, roi.width, cols, buf[k], 0, n);
            else if (ch == 3)
                HorzScalar<3>(s, roi.width, cols, buf[k], 0, n);
            else
                HorzScalar<4>(s, roi.width, cols, buf[k], 0, n);
        } else if (ch == 1) {
            HorzSSE2<1>(s, roi.width, cols, buf[k]);
        } else if (ch == 3) {
            HorzSSE2<3>(s, roi.width, cols, buf[k]);
        } else if (avx2) {
            Horz4AVX2(s, roi.width, cols, buf[k]);
        } else {
            HorzSSE2<4>(s, roi.width, cols, buf[k]);
        }
        tag[k] = row;
        return buf[k];
    };

    for (int y = 0; y < dst.height; ++y) {
        long long base;
        int w, y0, y1;
        Position(y, yFactor, 1 << kVBits, base, w);
        rowAt(base, w, y0, y1);
        const std::int16_t* r0 = fetch(y0, y1);
        const std::int16_t* r1 = y1 == y0 ? r0 : fetch(y1, y0);
        Ipp8u* d = Row(pDst, dstStep, y);
        if (avx2)
            VertAVX2(r0, r1, w, d, rowLen, keepAlpha);
        else if (sse2)
            VertSSE2(r0, r1, w, d, 0, rowLen, keepAlpha);
        else
            VertScalar(r0, r1, w, d, 0, rowLen, keepAlpha);
    }
}

}  // namespace simdora
