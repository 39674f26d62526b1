/*
 * Blends images of four-byte pixels with alpha in the fourth byte, row by row. The entry points
 * check their images first; the two compositing ones then check the alpha type and choose a path.
 * Premultiplied over goes to a row function picked for the CPU level, constant-alpha plus goes to
 * a vector row when the level is above scalar, and the rest goes through one generic pixel loop.
 * The vector rows handle whole groups of pixels and pass the remainder to narrower code. No state
 * is kept between calls.
 */
#include "Simdora/CPU.h"
#include "Simdora/CpuLevel.h"
#include "Simdora/Detail.h"

#include <emmintrin.h>
#include <immintrin.h>

using namespace simdora;

namespace {

// Null is reported ahead of a bad size, and a bad size ahead of a bad step. The 4 is the pixel
// size in bytes against which the step is checked.
IppStatus CheckImg(const void* p, int step, IppiSize roi) {
    if (!p)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(roi));
    return CheckStep(step, roi.width, 4);
}

// One row of premultiplied "over": d = a + b * (255 - alpha(a)) / 255 per byte, rounded.
void OverRowScalar(const Ipp8u* a, const Ipp8u* b, Ipp8u* d, std::ptrdiff_t n) {
    for (std::ptrdiff_t x = 0; x < n; ++x, a += 4, b += 4, d += 4) {
        // Alpha is read before the pixel is written, so d may be the same row as a or b.
        const unsigned ia = 255u - a[3];
        for (int c = 0; c < 4; ++c) {
            // With a = 100, alpha 128 and b = 200 this is 100 + 200 * 127 / 255 = 100 + 100 = 200.
            // The sum passes 255 only if a colour in a is larger than its alpha, which properly
            // premultiplied pixels do not have; the clamp covers the others.
            unsigned r = a[c] + Div255(b[c] * ia);
            d[c] = static_cast<Ipp8u>(r > 255 ? 255 : r);
        }
    }
}

// 255 - alpha of each of four pixels, spread over the 16-bit lanes of the
// channels of pixels 0, 1 (lo) and 2, 3 (hi) as the byte unpacks lay them out.
inline void InvAlpha4(__m128i a, __m128i& lo, __m128i& hi) {
    // Flipping all bits turns alpha into 255 - alpha, and the shift drops the three colour bytes:
    // alpha 0x80 leaves 0x0000007F in the pixel's 32-bit lane.
    __m128i t = _mm_srli_epi32(_mm_xor_si128(a, _mm_set1_epi32(-1)), 24);
    // Fills both 16-bit halves, 0x007F007F in that example. Unpacking the lane with itself below
    // then gives four equal factors per pixel, one for each channel.
    t = _mm_or_si128(t, _mm_slli_epi32(t, 16));
    lo = _mm_unpacklo_epi32(t, t);
    hi = _mm_unpackhi_epi32(t, t);
}

// b * (255 - alpha(a)) / 255 rounded, added to a with saturation.
inline __m128i Over4(__m128i a, __m128i b) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k128 = _mm_set1_epi16(0x0080);
    const __m128i k257 = _mm_set1_epi16(0x0101);
    __m128i ialo, iahi;
    InvAlpha4(a, ialo, iahi);
    // The largest product, 255 * 255 = 65025, fits an unsigned 16-bit lane, so the low half of the
    // multiplication is the whole product.
    __m128i blo = _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), ialo);
    __m128i bhi = _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), iahi);
    // Divides by 255 with rounding: (p + 128) * 257 >> 16. For p = 200 * 127 = 25400 this gives
    // 25528 * 257 >> 16 = 100, and 25400 / 255 is 99.6. The addition cannot overflow, as 65025 +
    // 128 is below 65536, but the high multiply has to be the unsigned one because products above
    // 32767 occur.
    blo = _mm_mulhi_epu16(_mm_add_epi16(blo, k128), k257);
    bhi = _mm_mulhi_epu16(_mm_add_epi16(bhi, k128), k257);
    // Packing lo before hi restores the pixel order that the unpacks split.
    return _mm_adds_epu8(a, _mm_packus_epi16(blo, bhi));
}

// Groups of pixels that are all opaque (the inside of a picture) or all clear
// (around a caption's text) skip the arithmetic: a, or a + b.
void OverRowSSE2(const Ipp8u* a, const Ipp8u* b, Ipp8u* d, std::ptrdiff_t n) {
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    std::ptrdiff_t x = 0;
    for (; x + 4 <= n; x += 4) {
        // The unaligned load matters: rows may start at any address, for instance inside a larger
        // picture.
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * x));
        const __m128i al = _mm_and_si128(va, alphaMask);
        __m128i r;
        // The compare sets all four bytes of a pixel's lane when its alpha is 255; the 16 mask
        // bits are all set only if that holds for all four pixels. b then has the factor 0 and
        // need not be loaded.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(al, alphaMask)) == 0xFFFF) {
            r = va;
        } else {
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * x));
            // At alpha 0 the factor of b is 255, so b counts in full. a is still added, because a
            // pixel with zero alpha can carry colour, which then brightens what lies below.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(al, _mm_setzero_si128())) == 0xFFFF)
                r = _mm_adds_epu8(va, vb);
            else
                r = Over4(va, vb);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), r);
    }
    // The last one to three pixels go through the scalar row, so nothing is read or written past
    // the end of the row.
    if (x < n)
        OverRowScalar(a + 4 * x, b + 4 * x, d + 4 * x, n - x);
}

// Where the time goes: from main memory, the two loads and the store (the
// loop keeps the memory's pace); in cache, the widening multiply of b, about
// 15 operations per 8 pixels.
__attribute__((target("avx2"))) void OverRowAVX2(const Ipp8u* a, const Ipp8u* b, Ipp8u* d,
                                                 std::ptrdiff_t n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi32(-1);
    const __m256i k128 = _mm256_set1_epi16(0x0080);
    const __m256i k257 = _mm256_set1_epi16(0x0101);
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // Copies the inverted alpha byte of pixels 0, 1 (lo) or 2, 3 (hi) of each
    // lane into the 16-bit lanes of their channels.
    const __m256i spreadLo =
        _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1, 3,
                         -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    // An index of -1 makes the shuffle write a zero byte, which widens the alpha to 16 bits.
    // Indexes count within each 128-bit lane, so the second half of the table repeats the first.
    const __m256i spreadHi =
        _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, 11, -1, 11,
                         -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    std::ptrdiff_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 4 * x));
        __m256i r;
        // testc is true when every bit of the mask is also set in va, here when all eight alphas
        // are 255.
        if (_mm256_testc_si256(va, alphaMask)) {
            r = va;
        } else {
            const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 4 * x));
            // testz is true when va and the mask share no bit, here when all eight alphas are 0.
            if (_mm256_testz_si256(va, alphaMask)) {
                r = _mm256_adds_epu8(va, vb);
            } else {
                // Only the inverted alpha bytes are used; the shuffles leave out the inverted
                // colours.
                const __m256i inv = _mm256_xor_si256(va, ones);
                // The 256-bit unpack works on each 128-bit lane by itself, so blo holds pixels 0,
                // 1, 4, 5 and bhi holds 2, 3, 6, 7. The shuffles follow the same layout, and the
                // pack below, also per lane, puts the pixels back in order.
                __m256i blo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(vb, zero),
                                                 _mm256_shuffle_epi8(inv, spreadLo));
                __m256i bhi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(vb, zero),
                                                 _mm256_shuffle_epi8(inv, spreadHi));
                blo = _mm256_mulhi_epu16(_mm256_add_epi16(blo, k128), k257);
                bhi = _mm256_mulhi_epu16(_mm256_add_epi16(bhi, k128), k257);
                r = _mm256_adds_epu8(va, _mm256_packus_epi16(blo, bhi));
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), r);
    }
    // Clears the upper register halves before SSE code runs, here or in the caller, since mixing
    // the two with dirty upper halves is slow on many processors.
    _mm256_zeroupper();
    // Up to seven pixels remain: the SSE2 row takes four of them if it can and passes on the rest.
    if (x < n)
        OverRowSSE2(a + 4 * x, b + 4 * x, d + 4 * x, n - x);
}

using OverRowFn = void (*)(const Ipp8u*, const Ipp8u*, Ipp8u*, std::ptrdiff_t);

// Asked once per image, not per row. A level other than AVX2 and SSE2 gets the scalar row, which
// needs no vector instructions.
OverRowFn PickOverRow() {
    switch (ActiveCpuLevel()) {
        case CpuLevel::AVX2:
            return OverRowAVX2;
        case CpuLevel::SSE2:
            return OverRowSSE2;
        default:
            return OverRowScalar;
    }
}

// Factors of the Porter-Duff operators on (upper A, lower B), scaled to 0..255.
inline void Factors(int op, unsigned aA, unsigned aB, unsigned& fA, unsigned& fB) {
    // Each operator is a pair of weights for the premultiplied inputs. With aA = 128 and aB = 255,
    // over gives 255 and 127, in gives 255 and 0, out gives 0 and 0, and xor gives 0 and 127.
    switch (op) {
        case ippAlphaOver:
            fA = 255;
            fB = 255 - aA;
            break;
        case ippAlphaIn:
            fA = aB;
            fB = 0;
            break;
        case ippAlphaOut:
            fA = 255 - aB;
            fB = 0;
            break;
        case ippAlphaATop:
            fA = aB;
            fB = 255 - aA;
            break;
        case ippAlphaXor:
            fA = 255 - aB;
            fB = 255 - aA;
            break;
        // Any value not listed above is treated as plus too, so callers have to check the range of
        // the type first.
        default:
            fA = 255;
            fB = 255;
            break;  // plus
    }
}

// Any operator, plain or premultiplied; constant alphas when given (>= 0).
void CompositeGeneric(const Ipp8u* pSrc1, int s1, int alpha1, const Ipp8u* pSrc2, int s2,
                      int alpha2, Ipp8u* pDst, int ds, IppiSize roi, int type, bool writeAlpha) {
    const bool premul = type >= ippAlphaOverPremul;
    // Relies on each premultiplied type lying 6 above its plain counterpart in the enumeration;
    // both then share one entry in Factors.
    const int op = premul ? type - 6 : type;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* a = Row(pSrc1, s1, y);
        const Ipp8u* b = Row(pSrc2, s2, y);
        Ipp8u* d = Row(pDst, ds, y);
        for (int x = 0; x < roi.width; ++x, a += 4, b += 4, d += 4) {
            // A constant alpha replaces the pixel's own; -1 selects the pixel's. A constant of 0
            // is a real value, hence the test for >= 0.
            const unsigned aA = alpha1 >= 0 ? unsigned(alpha1) : a[3];
            const unsigned aB = alpha2 >= 0 ? unsigned(alpha2) : b[3];
            unsigned fA, fB;
            Factors(op, aA, aB, fA, fB);
            // The result is gathered here before d is touched, so pDst may be one of the sources.
            Ipp8u out[4];
            for (int c = 0; c < 3; ++c) {
                // Plain colours are multiplied by alpha on the way in and not divided again, so
                // the result is premultiplied in either case. Plain over with a = 200 at alpha 128
                // on b = 100 at alpha 255: ca = 100, cb = 100, r = 100 + 100 * 127 / 255 = 150.
                unsigned ca = premul ? a[c] : Div255(a[c] * aA);
                unsigned cb = premul ? b[c] : Div255(b[c] * aB);
                unsigned r = Div255(ca * fA) + Div255(cb * fB);
                out[c] = static_cast<Ipp8u>(r > 255 ? 255 : r);
            }
            // Alpha goes through the same weights as the colours. In the example above it is 128 +
            // 127 = 255, so an opaque background stays opaque.
            unsigned ra = Div255(aA * fA) + Div255(aB * fB);
            out[3] = static_cast<Ipp8u>(ra > 255 ? 255 : ra);
            d[0] = out[0];
            d[1] = out[1];
            d[2] = out[2];
            if (writeAlpha)
                d[3] = out[3];
        }
    }
}

// Constant-alpha "plus" of one row: d = a * alpha1 / 255 + b * alpha2 / 255
// per colour byte, each product rounded, the sum saturated; d's alpha stays.
// Cross-fades spend their time here.
void PlusRowSSE2(const Ipp8u* a, const Ipp8u* b, Ipp8u* d, std::ptrdiff_t n, unsigned alpha1,
                 unsigned alpha2) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k128 = _mm_set1_epi16(0x0080);
    const __m128i k257 = _mm_set1_epi16(0x0101);
    // The factors are 0 to 255, so the casts to short lose nothing and the products with bytes
    // stay within 65025.
    const __m128i fa = _mm_set1_epi16(static_cast<short>(alpha1));
    const __m128i fb = _mm_set1_epi16(static_cast<short>(alpha2));
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    auto scale = [&](__m128i v, __m128i f) {
        // The rounded division by 255 used in Over4, with one factor for all lanes.
        return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(v, f), k128), k257);
    };
    std::ptrdiff_t x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * x));
        // The destination is loaded as well because its alpha bytes have to be put back into each
        // stored group.
        const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * x));
        // Each product is rounded by itself. Two of them add up to at most 510, which fits the
        // lane; the pack below then clamps to 255. With alphas 64 and 191, a = 200 and b = 100
        // give 50 + 75 = 125.
        const __m128i lo = _mm_add_epi16(scale(_mm_unpacklo_epi8(va, zero), fa),
                                         scale(_mm_unpacklo_epi8(vb, zero), fb));
        const __m128i hi = _mm_add_epi16(scale(_mm_unpackhi_epi8(va, zero), fa),
                                         scale(_mm_unpackhi_epi8(vb, zero), fb));
        // The fourth byte was computed along with the colours; it is masked out here and replaced
        // by d's own.
        const __m128i r = _mm_or_si128(_mm_andnot_si128(alphaMask, _mm_packus_epi16(lo, hi)),
                                       _mm_and_si128(alphaMask, vd));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), r);
    }
    // The remaining pixels write three bytes each and skip the fourth, which keeps d's alpha as
    // the mask does above.
    for (; x < n; ++x)
        for (int c = 0; c < 3; ++c) {
            const unsigned r = Div255(a[4 * x + c] * alpha1) + Div255(b[4 * x + c] * alpha2);
            d[4 * x + c] = static_cast<Ipp8u>(r > 255 ? 255 : r);
        }
}

// The sum of PlusRowSSE2 on eight pixels at a time. It must run only where AVX2 is available,
// which ippiAlphaCompC_8u_AC4R decides from the CPU level.
__attribute__((target("avx2"))) void PlusRowAVX2(const Ipp8u* a, const Ipp8u* b, Ipp8u* d,
                                                 std::ptrdiff_t n, unsigned alpha1,
                                                 unsigned alpha2) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k128 = _mm256_set1_epi16(0x0080);
    const __m256i k257 = _mm256_set1_epi16(0x0101);
    const __m256i fa = _mm256_set1_epi16(static_cast<short>(alpha1));
    const __m256i fb = _mm256_set1_epi16(static_cast<short>(alpha2));
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // The lambda is a function of its own, so it needs its own target attribute to use the AVX2
    // intrinsics.
    auto scale = [&](__m256i v, __m256i f) __attribute__((target("avx2"))) {
        return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(v, f), k128), k257);
    };
    std::ptrdiff_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 4 * x));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 4 * x));
        const __m256i vd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 4 * x));
        // lo and hi hold the pixels 0, 1, 4, 5 and 2, 3, 6, 7; the pack works per 128-bit lane too
        // and restores their order.
        const __m256i lo = _mm256_add_epi16(scale(_mm256_unpacklo_epi8(va, zero), fa),
                                            scale(_mm256_unpacklo_epi8(vb, zero), fb));
        const __m256i hi = _mm256_add_epi16(scale(_mm256_unpackhi_epi8(va, zero), fa),
                                            scale(_mm256_unpackhi_epi8(vb, zero), fb));
        const __m256i r =
            _mm256_or_si256(_mm256_andnot_si256(alphaMask, _mm256_packus_epi16(lo, hi)),
                            _mm256_and_si256(alphaMask, vd));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), r);
    }
    _mm256_zeroupper();
    if (x < n)
        PlusRowSSE2(a + 4 * x, b + 4 * x, d + 4 * x, n - x, alpha1, alpha2);
}

}  // namespace

// Multiplies the colours by alpha in place and keeps alpha. A second call on the same image would
// multiply again: 200 at alpha 128 becomes 100, then 50.
IppStatus CCPU::ippiAlphaPremul_8u_AC4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize) {
    SIMDORA_CHECK(CheckImg(pSrcDst, srcDstStep, roiSize));
    for (int y = 0; y < roiSize.height; ++y) {
        u32u* d = reinterpret_cast<u32u*>(Row(pSrcDst, srcDstStep, y));
        for (int x = 0; x < roiSize.width; ++x) {
            const std::uint32_t p = d[x];
            const unsigned a = p >> 24;
            const unsigned c0 = Div255((p & 0xFF) * a);
            const unsigned c1 = Div255(((p >> 8) & 0xFF) * a);
            const unsigned c2 = Div255(((p >> 16) & 0xFF) * a);
            // Each scaled colour is at most 255, so the shifted bytes cannot run into one another
            // and can simply be joined.
            d[x] = (p & 0xFF000000u) | c0 | c1 << 8 | c2 << 16;
        }
    }
    return ippStsNoErr;
}

// Composites pSrc1 over or with pSrc2 using the alpha of the pixels, and writes the result's alpha
// as well.
IppStatus CCPU::ippiAlphaComp_8u_AC4R(const Ipp8u* pSrc1, int src1Step, const Ipp8u* pSrc2,
                                      int src2Step, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                      IppiAlphaType alphaType) {
    SIMDORA_CHECK(CheckImg(pSrc1, src1Step, roiSize));
    SIMDORA_CHECK(CheckImg(pSrc2, src2Step, roiSize));
    SIMDORA_CHECK(CheckImg(pDst, dstStep, roiSize));
    if (alphaType < ippAlphaOver || alphaType > ippAlphaPlusPremul)
        return ippStsAlphaTypeErr;
    if (alphaType == ippAlphaOverPremul) {
        const OverRowFn overRow = PickOverRow();
        // Images without gaps between rows go as one long row.
        const long long rowBytes = 4LL * roiSize.width;
        // One call for the whole image also means one tail instead of one per row. The test needs
        // all three steps to be exact, since otherwise the long row would run through the padding.
        if (src1Step == rowBytes && src2Step == rowBytes && dstStep == rowBytes) {
            // The cast comes before the multiplication so that the pixel count is not computed in
            // int.
            overRow(pSrc1, pSrc2, pDst,
                    static_cast<std::ptrdiff_t>(roiSize.width) * roiSize.height);
            return ippStsNoErr;
        }
        for (int y = 0; y < roiSize.height; ++y)
            overRow(Row(pSrc1, src1Step, y), Row(pSrc2, src2Step, y), Row(pDst, dstStep, y),
                    roiSize.width);
        return ippStsNoErr;
    }
    // The two -1 arguments select the alpha stored in each pixel.
    CompositeGeneric(pSrc1, src1Step, -1, pSrc2, src2Step, -1, pDst, dstStep, roiSize, alphaType,
                     true);
    return ippStsNoErr;
}

// Weights each image with one constant alpha in place of the pixels' own. Unlike
// ippiAlphaComp_8u_AC4R it leaves the destination's alpha bytes as they were.
IppStatus CCPU::ippiAlphaCompC_8u_AC4R(const Ipp8u* pSrc1, int src1Step, Ipp8u alpha1,
                                       const Ipp8u* pSrc2, int src2Step, Ipp8u alpha2, Ipp8u* pDst,
                                       int dstStep, IppiSize roiSize, IppiAlphaType alphaType) {
    SIMDORA_CHECK(CheckImg(pSrc1, src1Step, roiSize));
    SIMDORA_CHECK(CheckImg(pSrc2, src2Step, roiSize));
    SIMDORA_CHECK(CheckImg(pDst, dstStep, roiSize));
    if (alphaType < ippAlphaOver || alphaType > ippAlphaPlusPremul)
        return ippStsAlphaTypeErr;
    const CpuLevel level = ActiveCpuLevel();
    // Only plain plus fits the vector rows: the premultiplied type does not multiply the colours
    // by the constants. At the scalar level plus goes through CompositeGeneric, where both weights
    // are 255 and the formula comes down to the same sum.
    if (alphaType == ippAlphaPlus && level != CpuLevel::Scalar) {
        const auto row = level == CpuLevel::AVX2 ? PlusRowAVX2 : PlusRowSSE2;
        for (int y = 0; y < roiSize.height; ++y)
            row(Row(pSrc1, src1Step, y), Row(pSrc2, src2Step, y), Row(pDst, dstStep, y),
                roiSize.width, alpha1, alpha2);
        return ippStsNoErr;
    }
    CompositeGeneric(pSrc1, src1Step, alpha1, pSrc2, src2Step, alpha2, pDst, dstStep, roiSize,
                     alphaType, false);
    return ippStsNoErr;
}
