#include "Simdora/CPU.h"
#include "Simdora/Detail.h"

#include <emmintrin.h>
#include <immintrin.h>

using namespace simdora;

namespace {

IppStatus CheckImg(const void* p, int step, IppiSize roi) {
    if (!p)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(roi));
    return CheckStep(step, roi.width, 4);
}

// One row of premultiplied "over": d = a + b * (255 - alpha(a)) / 255 per byte, rounded.
void OverRowScalar(const Ipp8u* a, const Ipp8u* b, Ipp8u* d, int n) {
    for (int x = 0; x < n; ++x, a += 4, b += 4, d += 4) {
        const unsigned ia = 255u - a[3];
        for (int c = 0; c < 4; ++c) {
            unsigned r = a[c] + Div255(b[c] * ia);
            d[c] = static_cast<Ipp8u>(r > 255 ? 255 : r);
        }
    }
}

inline __m128i Over4(__m128i a, __m128i b) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k255 = _mm_set1_epi16(0x00FF);
    const __m128i k128 = _mm_set1_epi16(0x0080);
    const __m128i k257 = _mm_set1_epi16(0x0101);
    __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
    __m128i ialo = _mm_xor_si128(_mm_shufflehi_epi16(_mm_shufflelo_epi16(alo, 0xFF), 0xFF), k255);
    __m128i iahi = _mm_xor_si128(_mm_shufflehi_epi16(_mm_shufflelo_epi16(ahi, 0xFF), 0xFF), k255);
    __m128i blo = _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), ialo);
    __m128i bhi = _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), iahi);
    blo = _mm_mulhi_epu16(_mm_add_epi16(blo, k128), k257);
    bhi = _mm_mulhi_epu16(_mm_add_epi16(bhi, k128), k257);
    return _mm_adds_epu8(a, _mm_packus_epi16(blo, bhi));
}

void OverRowSSE2(const Ipp8u* a, const Ipp8u* b, Ipp8u* d, int n) {
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * x));
        __m128i r;
        int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(va, alphaMask), alphaMask));
        if (opaque == 0xFFFF) {
            r = va;
        } else {
            __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * x));
            r = Over4(va, vb);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), r);
    }
    OverRowScalar(a + 4 * x, b + 4 * x, d + 4 * x, n - x);
}

__attribute__((target("avx2"))) void OverRowAVX2(const Ipp8u* a, const Ipp8u* b, Ipp8u* d, int n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k255 = _mm256_set1_epi16(0x00FF);
    const __m256i k128 = _mm256_set1_epi16(0x0080);
    const __m256i k257 = _mm256_set1_epi16(0x0101);
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 4 * x));
        __m256i r;
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(va, alphaMask), alphaMask)) ==
            -1) {
            r = va;
        } else {
            __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 4 * x));
            __m256i alo = _mm256_unpacklo_epi8(va, zero), ahi = _mm256_unpackhi_epi8(va, zero);
            __m256i ialo = _mm256_xor_si256(
                _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(alo, 0xFF), 0xFF), k255);
            __m256i iahi = _mm256_xor_si256(
                _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(ahi, 0xFF), 0xFF), k255);
            __m256i blo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(vb, zero), ialo);
            __m256i bhi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(vb, zero), iahi);
            blo = _mm256_mulhi_epu16(_mm256_add_epi16(blo, k128), k257);
            bhi = _mm256_mulhi_epu16(_mm256_add_epi16(bhi, k128), k257);
            r = _mm256_adds_epu8(va, _mm256_packus_epi16(blo, bhi));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), r);
    }
    OverRowSSE2(a + 4 * x, b + 4 * x, d + 4 * x, n - x);
}

using OverRowFn = void (*)(const Ipp8u*, const Ipp8u*, Ipp8u*, int);

OverRowFn PickOverRow() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? OverRowAVX2 : OverRowSSE2;
}

const OverRowFn kOverRow = PickOverRow();

// Factors of the Porter-Duff operators on (upper A, lower B), scaled to 0..255.
inline void Factors(int op, unsigned aA, unsigned aB, unsigned& fA, unsigned& fB) {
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
    const int op = premul ? type - 6 : type;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* a = Row(pSrc1, s1, y);
        const Ipp8u* b = Row(pSrc2, s2, y);
        Ipp8u* d = Row(pDst, ds, y);
        for (int x = 0; x < roi.width; ++x, a += 4, b += 4, d += 4) {
            const unsigned aA = alpha1 >= 0 ? unsigned(alpha1) : a[3];
            const unsigned aB = alpha2 >= 0 ? unsigned(alpha2) : b[3];
            unsigned fA, fB;
            Factors(op, aA, aB, fA, fB);
            Ipp8u out[4];
            for (int c = 0; c < 3; ++c) {
                unsigned ca = premul ? a[c] : Div255(a[c] * aA);
                unsigned cb = premul ? b[c] : Div255(b[c] * aB);
                unsigned r = Div255(ca * fA) + Div255(cb * fB);
                out[c] = static_cast<Ipp8u>(r > 255 ? 255 : r);
            }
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

}  // namespace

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
            d[x] = (p & 0xFF000000u) | c0 | c1 << 8 | c2 << 16;
        }
    }
    return ippStsNoErr;
}

IppStatus CCPU::ippiAlphaComp_8u_AC4R(const Ipp8u* pSrc1, int src1Step, const Ipp8u* pSrc2,
                                      int src2Step, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                      IppiAlphaType alphaType) {
    SIMDORA_CHECK(CheckImg(pSrc1, src1Step, roiSize));
    SIMDORA_CHECK(CheckImg(pSrc2, src2Step, roiSize));
    SIMDORA_CHECK(CheckImg(pDst, dstStep, roiSize));
    if (alphaType < ippAlphaOver || alphaType > ippAlphaPlusPremul)
        return ippStsAlphaTypeErr;
    if (alphaType == ippAlphaOverPremul) {
        for (int y = 0; y < roiSize.height; ++y)
            kOverRow(Row(pSrc1, src1Step, y), Row(pSrc2, src2Step, y), Row(pDst, dstStep, y),
                     roiSize.width);
        return ippStsNoErr;
    }
    CompositeGeneric(pSrc1, src1Step, -1, pSrc2, src2Step, -1, pDst, dstStep, roiSize, alphaType,
                     true);
    return ippStsNoErr;
}

IppStatus CCPU::ippiAlphaCompC_8u_AC4R(const Ipp8u* pSrc1, int src1Step, Ipp8u alpha1,
                                       const Ipp8u* pSrc2, int src2Step, Ipp8u alpha2, Ipp8u* pDst,
                                       int dstStep, IppiSize roiSize, IppiAlphaType alphaType) {
    SIMDORA_CHECK(CheckImg(pSrc1, src1Step, roiSize));
    SIMDORA_CHECK(CheckImg(pSrc2, src2Step, roiSize));
    SIMDORA_CHECK(CheckImg(pDst, dstStep, roiSize));
    if (alphaType < ippAlphaOver || alphaType > ippAlphaPlusPremul)
        return ippStsAlphaTypeErr;
    CompositeGeneric(pSrc1, src1Step, alpha1, pSrc2, src2Step, alpha2, pDst, dstStep, roiSize,
                     alphaType, false);
    return ippStsNoErr;
}
