/*
 * Converts packed B, G, R rows to three planes two rows at a time: each row pair yields two luma
 * rows and one row of each chroma plane. An AVX2 routine handles as many whole vectors as fit from
 * the left edge and returns the position it reached, and the scalar routine finishes the row from
 * there. A returned position of 0 therefore means the scalar code does the entire row. Both paths
 * use the same integer coefficients and rounding constants, so a coefficient changed in one must
 * be changed in the other or the seam becomes visible.
 */
#include "platform/codec/Yuv420.h"

#include "Simdora/CpuLevel.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PIXVANE_YUV_AVX2 1
#endif

namespace pixvane::codec {

namespace {

// The offset 16 and a rounding half, both in 14-bit fixed point. Black gives 16; white gives
// (14071 * 255 + kYRound) >> 14 = 235, so no clamp is needed.
constexpr int kYRound = (16 << 14) + 8192;
// The same for chroma around 128. It also keeps the sum positive before the shift: the lowest,
// -1799 * 1020 + kCRound, still yields 16, and the highest yields 240.
constexpr int kCRound = (128 << 14) + 8192;

template <int Bytes>
void RowY(const std::uint8_t* __restrict s, std::uint8_t* __restrict y, int from, int w) {
    for (int x = from; x < w; ++x) {
        const int b = s[Bytes * x], g = s[Bytes * x + 1], r = s[Bytes * x + 2];
        y[x] = std::uint8_t((4207 * r + 8260 * g + 1604 * b + kYRound) >> 14);
    }
}

// Works on the sums of four pixels without dividing first: the coefficients are already a quarter
// of their per-pixel size, so rounding happens once. Each set adds up to 0, which makes any grey
// exactly 128.
template <int Bytes>
void RowUV(const std::uint8_t* __restrict a, const std::uint8_t* __restrict c,
           std::uint8_t* __restrict u, std::uint8_t* __restrict v, int from, int w2) {
    for (int x = from; x < w2; ++x) {
        const int b = a[2 * Bytes * x] + a[2 * Bytes * x + Bytes] + c[2 * Bytes * x] +
                      c[2 * Bytes * x + Bytes];
        const int g = a[2 * Bytes * x + 1] + a[2 * Bytes * x + Bytes + 1] + c[2 * Bytes * x + 1] +
                      c[2 * Bytes * x + Bytes + 1];
        const int r = a[2 * Bytes * x + 2] + a[2 * Bytes * x + Bytes + 2] + c[2 * Bytes * x + 2] +
                      c[2 * Bytes * x + Bytes + 2];
        u[x] = std::uint8_t((-607 * r - 1192 * g + 1799 * b + kCRound) >> 14);
        v[x] = std::uint8_t((1799 * r - 1507 * g - 292 * b + kCRound) >> 14);
    }
}

#if PIXVANE_YUV_AVX2
// Luma of 8 pixels as 32-bit values in pixel order.
__attribute__((target("avx2"))) inline __m256i Luma8(const std::uint8_t* s) {
    const __m256i zero = _mm256_setzero_si256();
    // In the pixels' byte order B, G, R, with 0 to drop the fourth byte.
    const __m256i k = _mm256_setr_epi16(1604, 8260, 4207, 0, 1604, 8260, 4207, 0, 1604, 8260, 4207,
                                        0, 1604, 8260, 4207, 0);
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    // Per lane: pixels 0, 1 (4, 5) widened, and 2, 3 (6, 7).
    const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi8(p, zero), k);
    const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi8(p, zero), k);
    // Unpacking and the horizontal add both work within 128-bit lanes, so their reorderings
    // cancel: lane 0 ends with pixels 0 to 3 and lane 1 with 4 to 7.
    const __m256i sum = _mm256_hadd_epi32(lo, hi);
    return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(kYRound)), 14);
}

__attribute__((target("avx2"))) int RowYAvx2(const std::uint8_t* s, std::uint8_t* y, int w) {
    // The two packs leave groups of four pixels as 0, 8, 16, 24 in lane 0 and 4, 12, 20, 28 in
    // lane 1; taking the lanes' groups alternately restores the order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    // Only whole groups of 32 pixels (128 source bytes) are taken, so nothing is read or written
    // past the row.
    for (; x + 32 <= w; x += 32) {
        const __m256i a = _mm256_packs_epi32(Luma8(s + 4 * x), Luma8(s + 4 * x + 32));
        const __m256i b = _mm256_packs_epi32(Luma8(s + 4 * x + 64), Luma8(s + 4 * x + 96));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + x), bytes);
    }
    return x;
}

// The B, G, R, A sums of the 2x2 blocks under 8 pixels of two rows, as
// 16-bit values: lane 0 blocks 0, 1, lane 1 blocks 2, 3.
__attribute__((target("avx2"))) inline __m256i Blocks4(const std::uint8_t* a,
                                                       const std::uint8_t* c) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i pc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c));
    const __m256i lo =
        _mm256_add_epi16(_mm256_unpacklo_epi8(pa, zero), _mm256_unpacklo_epi8(pc, zero));
    const __m256i hi =
        _mm256_add_epi16(_mm256_unpackhi_epi8(pa, zero), _mm256_unpackhi_epi8(pc, zero));
    // Swapping the 64-bit halves adds each pixel to its right-hand neighbour. A sum is at most 4 *
    // 255 = 1020, well within the signed 16 bits that the later multiply expects.
    const __m256i l2 = _mm256_add_epi16(lo, _mm256_shuffle_epi32(lo, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m256i h2 = _mm256_add_epi16(hi, _mm256_shuffle_epi32(hi, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm256_unpacklo_epi64(l2, h2);
}

// One chroma plane of 8 blocks as 32-bit values: lane 0 blocks 0, 1, 4, 5,
// lane 1 blocks 2, 3, 6, 7.
__attribute__((target("avx2"))) inline __m256i Chroma8(__m256i b0, __m256i b1, __m256i k) {
    const __m256i sum = _mm256_hadd_epi32(_mm256_madd_epi16(b0, k), _mm256_madd_epi16(b1, k));
    return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(kCRound)), 14);
}

__attribute__((target("avx2"))) int RowUVAvx2(const std::uint8_t* a, const std::uint8_t* c,
                                              std::uint8_t* u, std::uint8_t* v, int w2) {
    const __m256i ku = _mm256_setr_epi16(1799, -1192, -607, 0, 1799, -1192, -607, 0, 1799, -1192,
                                         -607, 0, 1799, -1192, -607, 0);
    const __m256i kv = _mm256_setr_epi16(-292, -1507, 1799, 0, -292, -1507, 1799, 0, -292, -1507,
                                         1799, 0, -292, -1507, 1799, 0);
    int x = 0;
    // Here x counts 2x2 blocks, each 8 source bytes wide, so a step of 16 covers 32 pixels.
    for (; x + 16 <= w2; x += 16) {
        const std::uint8_t* pa = a + 8 * x;
        const std::uint8_t* pc = c + 8 * x;
        const __m256i b0 = Blocks4(pa, pc), b1 = Blocks4(pa + 32, pc + 32);
        const __m256i b2 = Blocks4(pa + 64, pc + 64), b3 = Blocks4(pa + 96, pc + 96);
        // Words per lane: lane 0 blocks 0 1 4 5 8 9 12 13, lane 1 2 3 6 7 10 11 14 15.
        const __m256i pu = _mm256_packs_epi32(Chroma8(b0, b1, ku), Chroma8(b2, b3, ku));
        const __m256i pv = _mm256_packs_epi32(Chroma8(b0, b1, kv), Chroma8(b2, b3, kv));
        // Each lane now holds eight U bytes followed by eight V bytes, which is why the low unpack
        // below yields U and the high one V.
        const __m256i bytes = _mm256_packus_epi16(pu, pv);
        const __m128i lo = _mm256_castsi256_si128(bytes), hi = _mm256_extracti128_si256(bytes, 1);
        // Pairs of bytes from each lane in turn put the blocks in order.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x), _mm_unpacklo_epi16(lo, hi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x), _mm_unpackhi_epi16(lo, hi));
    }
    return x;
}
#endif

// The AVX2 functions are compiled through target attributes whatever the build flags, so this
// run-time check is what keeps them off a CPU that lacks the instructions.
bool UseAvx2() {
#if PIXVANE_YUV_AVX2
    return simdora::ActiveCpuLevel() >= simdora::CpuLevel::AVX2;
#else
    return false;
#endif
}

template <int Bytes>
void Convert(const std::uint8_t* top, std::ptrdiff_t stride, int w, int h, const Yuv420Planes& d,
             bool vectors) {
    // Rows are taken in pairs, so a last odd row would be left out; an odd last column would get
    // luma but no chroma.
    for (int y = 0; y + 1 < h; y += 2) {
        const std::uint8_t* a = top + std::ptrdiff_t(y) * stride;
        const std::uint8_t* c = a + stride;
        std::uint8_t* y0 = d.y + std::ptrdiff_t(y) * d.yStride;
        std::uint8_t* y1 = y0 + d.yStride;
        std::uint8_t* u = d.u + std::ptrdiff_t(y / 2) * d.uStride;
        std::uint8_t* v = d.v + std::ptrdiff_t(y / 2) * d.vStride;
        int doneY0 = 0, doneY1 = 0, doneC = 0;
#if PIXVANE_YUV_AVX2
        // The vector routines step over 4-byte pixels, so 24-bit input stays scalar.
        if (Bytes == 4 && vectors) {
            doneY0 = RowYAvx2(a, y0, w);
            doneY1 = RowYAvx2(c, y1, w);
            doneC = RowUVAvx2(a, c, u, v, w / 2);
        }
#else
        (void)vectors;
#endif
        // For a width of 720 the vectors cover 704 luma pixels and 352 of the 360 chroma blocks,
        // leaving 16 and 8 to these calls.
        RowY<Bytes>(a, y0, doneY0, w);
        RowY<Bytes>(c, y1, doneY1, w);
        RowUV<Bytes>(a, c, u, v, doneC, w / 2);
    }
}

}  // namespace

// Any bytesPerPixel other than 4 is read as 3. The CPU level is queried on each 32-bit call, so a
// change of level applies from the next frame.
void ToYuv420(const std::uint8_t* top, std::ptrdiff_t stride, int width, int height,
              int bytesPerPixel, const Yuv420Planes& out) {
    if (bytesPerPixel == 4)
        Convert<4>(top, stride, width, height, out, UseAvx2());
    else
        Convert<3>(top, stride, width, height, out, false);
}

}  // namespace pixvane::codec
