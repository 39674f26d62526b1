/*
 * Computes box means over four-channel 8-bit images, three-channel histograms with even levels,
 * grey conversion and HLS to RGB conversion. The box entry points check their arguments, then pick
 * a vector or a plain path by CPU level and mask size. In the vector path each source row becomes
 * 16-bit sums across, a ring holds those rows, and 32-bit column sums gain the entering row and
 * lose the leaving one before a multiply and shift gives the means. Both paths read the border
 * around the ROI that the mask reaches, so the caller must own those pixels. The remaining
 * conversions handle each pixel by itself.
 */
#include "Simdora/CPU.h"
#include "Simdora/CpuLevel.h"
#include "Simdora/Detail.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace simdora;

namespace {

// The anchor is the output pixel's position inside the window, so a 3x3 mask takes 0 to 2 on each
// axis. Later code leans on both tests: the mask area is a divisor, and anchor.y < mask.height is
// what lets the vector path run in place.
IppStatus CheckMask(IppiSize mask, IppiPoint anchor) {
    if (mask.width <= 0 || mask.height <= 0)
        return ippStsMaskSizeErr;
    if (anchor.x < 0 || anchor.y < 0 || anchor.x >= mask.width || anchor.y >= mask.height)
        return ippStsAnchorErr;
    return ippStsNoErr;
}

// round(s / n) as (s + n / 2) * m >> shift, exact for s + n / 2 < 2^30 (the
// multiplier is ceil(2^shift / n) with shift = 31 + floor(log2 n)).
struct Divider {
    // For a 3x3 mask n = 9, so half = 4, shift = 31 + 3 = 34 and m = 1908874354. A sum of 40 gives
    // 44 * m >> 34 = 4, and a sum of 41 gives 45 * m >> 34 = 5, matching 4.44 and 4.56 rounded.
    std::uint32_t half, m;
    int shift;
    // n must not be 0, since __builtin_clz(0) is undefined. The quotient 2^shift / n lies above
    // 2^30 and at most at 2^31, so m fits 32 bits; n = 1 reaches the upper end.
    explicit Divider(unsigned n) : half(n / 2) {
        shift = 31 + (31 - __builtin_clz(n));
        m = static_cast<std::uint32_t>(((std::uint64_t(1) << shift) + n - 1) / n);
    }
};

// Mean of the mask window at every ROI pixel, in plain C: column sums slide
// down the rows, a running sum slides across. pSrc addresses the ROI; the
// window of (x, y) starts at (x - anchor.x, y - anchor.y). channels = 3
// keeps the fourth byte.
void BoxMeanScalar(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                   IppiSize mask, IppiPoint anchor, int channels) {
    // Number of source columns touched by the windows of one row: a ROI 10 wide under a mask 3
    // wide needs 12.
    const int cols = roi.width + mask.width - 1;
    const unsigned n = static_cast<unsigned>(mask.width * mask.height);
    std::vector<std::uint32_t> colSum(static_cast<std::size_t>(cols) * 4, 0);
    auto mean = [&](std::uint32_t s) { return static_cast<Ipp8u>((s + n / 2) / n); };
    // Rows are numbered from the top of the first window, so row 0 lies anchor.y rows above the
    // ROI, and the pointer is moved left to the window's first column.
    auto srcRow = [&](int y) { return Row(pSrc, srcStep, y - anchor.y) - 4 * anchor.x; };
    for (int j = 0; j < mask.height; ++j) {
        const Ipp8u* s = srcRow(j);
        for (int i = 0; i < cols * 4; ++i)
            colSum[i] += s[i];
    }
    for (int y = 0; y < roi.height; ++y) {
        // Going down one row adds the row that enters at the bottom and drops the one that leaves
        // at the top. Row y - 1 is read again here, after output rows have been written, so the
        // source must not overlap the destination.
        if (y > 0) {
            const Ipp8u* add = srcRow(y + mask.height - 1);
            const Ipp8u* sub = srcRow(y - 1);
            for (int i = 0; i < cols * 4; ++i)
                colSum[i] += static_cast<std::uint32_t>(add[i]) - sub[i];
        }
        Ipp8u* d = Row(pDst, dstStep, y);
        std::uint32_t run[4] = {0, 0, 0, 0};
        for (int i = 0; i < mask.width; ++i)
            for (int c = 0; c < 4; ++c)
                run[c] += colSum[4 * i + c];
        for (int x = 0; x < roi.width; ++x) {
            // The running sum gains the column entering on the right and loses the one left
            // behind. The unsigned difference may wrap, but the total comes out right modulo 2^32.
            if (x > 0)
                for (int c = 0; c < 4; ++c)
                    run[c] += colSum[4 * (x + mask.width - 1) + c] - colSum[4 * (x - 1) + c];
            for (int c = 0; c < channels; ++c)
                d[4 * x + c] = mean(run[c]);
        }
    }
}

// Reads exactly four bytes, so the last pixel of a row can be loaded without touching memory after
// it; memcpy also removes any alignment demand.
inline __m128i LoadPixel(const Ipp8u* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(static_cast<int>(v));
}

// Window sums across one row, 16 bits per channel: out[4x + c] is the sum of
// the mw pixels from s[x]. Two pixels a step, the second taking the first's
// difference along.
void RowSums(const Ipp8u* s, int w, int mw, std::uint16_t* out) {
    const __m128i z = _mm_setzero_si128();
    __m128i run = z;
    // Sums the first window in full. The 16-bit lanes hold it as long as mw is at most 257,
    // because 257 * 255 = 65535.
    for (int i = 0; i < mw; ++i)
        run = _mm_add_epi16(run, _mm_unpacklo_epi8(LoadPixel(s + 4 * i), z));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), run);
    // Both halves now hold the sum for x = 0. From here on the upper half is the latest window
    // sum, which the next step starts from.
    run = _mm_unpacklo_epi64(run, run);
    int x = 1;
    // The 8-byte load at x + mw - 1 covers two pixels, and x + 2 <= w keeps the second within the
    // last window. An odd pixel left over is handled below with 4-byte loads.
    for (; x + 2 <= w; x += 2) {
        const __m128i in = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 4 * (x + mw - 1))), z);
        const __m128i outg = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 4 * (x - 1))), z);
        __m128i dlt = _mm_sub_epi16(in, outg);
        // With d1 and d2 as the changes for x and x + 1, this makes the pair (d1, d1 + d2). Added
        // to the previous sum in both halves, it yields both new sums at once. Negative
        // differences wrap in 16 bits and cancel in the addition.
        dlt = _mm_add_epi16(dlt, _mm_slli_si128(dlt, 8));
        run = _mm_add_epi16(_mm_unpackhi_epi64(run, run), dlt);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), run);
    }
    if (x < w) {
        const __m128i dlt = _mm_sub_epi16(_mm_unpacklo_epi8(LoadPixel(s + 4 * (x + mw - 1)), z),
                                          _mm_unpacklo_epi8(LoadPixel(s + 4 * (x - 1)), z));
        run = _mm_add_epi16(_mm_unpackhi_epi64(run, run), dlt);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * x), run);
    }
}

// The product needs 64 bits: a sum below 2^30 times a multiplier of up to 2^31 can reach nearly
// 2^61.
inline Ipp8u Mean(std::uint32_t s, const Divider& dv) {
    return static_cast<Ipp8u>((std::uint64_t(s + dv.half) * dv.m) >> dv.shift);
}

// One output row from value `from` on: col += in - outg, each mean written;
// with keepAlpha every fourth byte stays.
void ColumnStepTail(std::uint32_t* col, const std::uint16_t* in, const std::uint16_t* outg,
                    Ipp8u* d, int from, int n, const Divider& dv, bool keepAlpha) {
    // The vector loops advance by 16 or 32 values, so `from` is a multiple of 4 and (i & 3) == 3
    // still picks the fourth byte of a pixel. Its column sum is updated even when the byte is
    // kept.
    for (int i = from; i < n; ++i) {
        col[i] += static_cast<std::uint32_t>(in[i]) - outg[i];
        if (!keepAlpha || (i & 3) != 3)
            d[i] = Mean(col[i], dv);
    }
}

// _mm_mul_epu32 multiplies just the even 32-bit lanes, so the odd ones are shifted down and
// multiplied separately. Each quotient is a mean of at most 255, so the even results leave the
// upper halves clear for the odd ones to be merged in.
inline __m128i Div4(__m128i x, __m128i m, __m128i shift) {
    const __m128i even = _mm_srl_epi64(_mm_mul_epu32(x, m), shift);
    const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(x, 32), m), shift);
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
}

void ColumnStepSSE2(std::uint32_t* col, const std::uint16_t* in, const std::uint16_t* outg,
                    Ipp8u* d, int n, const Divider& dv, bool keepAlpha) {
    const __m128i z = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(static_cast<int>(dv.half));
    const __m128i m = _mm_set1_epi32(static_cast<int>(dv.m));
    const __m128i shift = _mm_cvtsi32_si128(dv.shift);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    // Each round takes 16 channel values, or four pixels: h picks a group of eight 16-bit sums and
    // k the half of it that is widened to 32 bits. The updated column sums are stored before the
    // rounding half is added, so rounding never builds up down the rows.
    for (; i + 16 <= n; i += 16) {
        __m128i q[4];
        for (int h = 0; h < 2; ++h) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8 * h));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(outg + i + 8 * h));
            for (int k = 0; k < 2; ++k) {
                __m128i* c = reinterpret_cast<__m128i*>(col + i + 8 * h + 4 * k);
                const __m128i av = k ? _mm_unpackhi_epi16(a, z) : _mm_unpacklo_epi16(a, z);
                const __m128i bv = k ? _mm_unpackhi_epi16(b, z) : _mm_unpacklo_epi16(b, z);
                const __m128i s = _mm_add_epi32(_mm_loadu_si128(c), _mm_sub_epi32(av, bv));
                _mm_storeu_si128(c, s);
                q[2 * h + k] = Div4(_mm_add_epi32(s, half), m, shift);
            }
        }
        // The means are at most 255, so neither saturating pack alters a value.
        __m128i r = _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
        __m128i* p = reinterpret_cast<__m128i*>(d + i);
        // The mask covers the high byte of each 32-bit pixel, which is the fourth byte in memory
        // on little-endian x86. That byte is taken from what the destination already holds.
        if (keepAlpha)
            r = _mm_or_si128(_mm_andnot_si128(alpha, r), _mm_and_si128(alpha, _mm_loadu_si128(p)));
        _mm_storeu_si128(p, r);
    }
    ColumnStepTail(col, in, outg, d, i, n, dv, keepAlpha);
}

__attribute__((target("avx2"))) inline __m256i Div8(__m256i x, __m256i m, __m128i shift) {
    const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(x, m), shift);
    const __m256i odd = _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), m), shift);
    return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
}

// The target attribute allows AVX2 instructions in this function alone, so it may run only where
// the CPU has them; BoxMeanVector calls it on the avx2 flag.
__attribute__((target("avx2"))) void ColumnStepAVX2(std::uint32_t* col, const std::uint16_t* in,
                                                    const std::uint16_t* outg, Ipp8u* d, int n,
                                                    const Divider& dv, bool keepAlpha) {
    const __m256i half = _mm256_set1_epi32(static_cast<int>(dv.half));
    const __m256i m = _mm256_set1_epi32(static_cast<int>(dv.m));
    const __m128i shift = _mm_cvtsi32_si128(dv.shift);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // The lane-wise packs leave the four-byte groups in this order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i q[4];
        for (int k = 0; k < 4; ++k) {
            __m256i* c = reinterpret_cast<__m256i*>(col + i + 8 * k);
            const __m256i a = _mm256_cvtepu16_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8 * k)));
            const __m256i b = _mm256_cvtepu16_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(outg + i + 8 * k)));
            const __m256i s = _mm256_add_epi32(_mm256_loadu_si256(c), _mm256_sub_epi32(a, b));
            _mm256_storeu_si256(c, s);
            q[k] = Div8(_mm256_add_epi32(s, half), m, shift);
        }
        __m256i r =
            _mm256_packus_epi16(_mm256_packus_epi32(q[0], q[1]), _mm256_packus_epi32(q[2], q[3]));
        // Packing within 128-bit lanes gives the low halves of q[0] to q[3], then their high
        // halves. Taking groups 0, 4, 1, 5 and so on puts each low half next to its own high half,
        // restoring pixel order.
        r = _mm256_permutevar8x32_epi32(r, order);
        __m256i* p = reinterpret_cast<__m256i*>(d + i);
        if (keepAlpha)
            r = _mm256_or_si256(_mm256_andnot_si256(alpha, r),
                                _mm256_and_si256(alpha, _mm256_loadu_si256(p)));
        _mm256_storeu_si256(p, r);
    }
    // Clears the upper register halves before SSE code runs again, avoiding the transition penalty
    // on CPUs that have one.
    _mm256_zeroupper();
    ColumnStepTail(col, in, outg, d, i, n, dv, keepAlpha);
}

// Where the time goes: one window sum across per source row (a serial run,
// two pixels a step), then per output row a pass down over 16-bit sums with
// the exact division, 8 values an operation with AVX2. The sums across of the
// rows in the window are kept in a ring, so each source row is read once; a
// row is summed before the output row of the same index is written, which
// lets the filter work in place.
IppStatus BoxMeanVector(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                        IppiSize mask, IppiPoint anchor, bool keepAlpha, bool avx2) {
    const int n = roi.width * 4;
    // One slot more than the mask height, because the entering row and the leaving row are needed
    // together. With height 3 there are 4 slots: at y = 2 row 4 goes into slot 0, free since row 0
    // was subtracted at y = 1, while row 1 is read from slot 1.
    const int slots = mask.height + 1;
    // Values per row, rounded up to a multiple of 16, so ring rows and the column sums start at
    // multiples of 32 bytes from the scratch base.
    const std::size_t stride = (static_cast<std::size_t>(n) + 15) & ~std::size_t(15);
    // Ring of sums across, a zero row, then the sums down.
    const std::size_t ringLen = stride * (slots + 1);
    std::uint16_t* ring = static_cast<std::uint16_t*>(ThreadScratch(ringLen * 2 + stride * 4));
    if (!ring)
        return ippStsNoMemErr;
    std::uint32_t* col = reinterpret_cast<std::uint32_t*>(ring + ringLen);
    const std::uint16_t* zero = ring + stride * slots;
    // The scratch memory is cleared where it is read before being written: the zero row and the
    // column sums. Ring slots are filled by sumRow before use.
    std::memset(ring + stride * slots, 0, stride * 2);
    std::memset(col, 0, stride * 4);
    auto slot = [&](int r) { return ring + stride * static_cast<std::size_t>(r % slots); };
    auto sumRow = [&](int r) {
        RowSums(Row(pSrc, srcStep, r - anchor.y) - 4 * anchor.x, roi.width, mask.width, slot(r));
    };
    // Primes the column sums with all but the last row of the first window; the loop below adds
    // that last row at y = 0. For a mask of height 1 nothing is primed.
    for (int r = 0; r + 1 < mask.height; ++r) {
        sumRow(r);
        const std::uint16_t* h = slot(r);
        for (int i = 0; i < n; ++i)
            col[i] += h[i];
    }
    const Divider dv(static_cast<unsigned>(mask.width * mask.height));
    for (int y = 0; y < roi.height; ++y) {
        // This row lies at y + mask.height - 1 - anchor.y in the image, which is never above row
        // y, so an in-place run has not overwritten it yet. Summing it after the column step would
        // read filtered pixels when the anchor is at the bottom.
        const int in = y + mask.height - 1;
        sumRow(in);
        // At y = 0 no row has left the window, so the zero row is subtracted and the column step
        // needs no special case.
        const std::uint16_t* outg = y > 0 ? slot(y - 1) : zero;
        Ipp8u* d = Row(pDst, dstStep, y);
        if (avx2)
            ColumnStepAVX2(col, slot(in), outg, d, n, dv, keepAlpha);
        else
            ColumnStepSSE2(col, slot(in), outg, d, n, dv, keepAlpha);
    }
    return ippStsNoErr;
}

// The vector form holds window sums across in 16 bits, means exact below
// 2^30, and a ring of as many rows as the mask is high.
bool VectorBox(IppiSize mask) {
    // Width 257 is the most that 16-bit sums allow. At both limits a window sum is 257 * 1024 *
    // 255 = 67107840, well under the 2^30 that Divider requires.
    return ActiveCpuLevel() >= CpuLevel::SSE2 && mask.width <= 257 && mask.height <= 1024;
}

}  // namespace

IppStatus CCPU::ippiFilterBox_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                     IppiSize dstRoiSize, IppiSize maskSize, IppiPoint anchor) {
    if (!pSrc || !pDst)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(dstRoiSize));
    SIMDORA_CHECK(CheckMask(maskSize, anchor));
    // The source step must span the ROI plus the mask's extra columns, while the destination step
    // needs to cover just the ROI.
    SIMDORA_CHECK(CheckStep(srcStep, dstRoiSize.width + maskSize.width - 1, 4));
    SIMDORA_CHECK(CheckStep(dstStep, dstRoiSize.width, 4));
    if (VectorBox(maskSize))
        return BoxMeanVector(pSrc, srcStep, pDst, dstStep, dstRoiSize, maskSize, anchor, false,
                             ActiveCpuLevel() == CpuLevel::AVX2);
    BoxMeanScalar(pSrc, srcStep, pDst, dstStep, dstRoiSize, maskSize, anchor, 4);
    return ippStsNoErr;
}

// Filters in place and leaves the fourth byte of each pixel as it was. The vector path needs no
// copy thanks to its row order; the plain path rereads rows that have left the window, so it gets
// one.
IppStatus CCPU::ippiFilterBox_8u_AC4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                       IppiSize maskSize, IppiPoint anchor) {
    if (!pSrcDst)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(roiSize));
    SIMDORA_CHECK(CheckMask(maskSize, anchor));
    SIMDORA_CHECK(CheckStep(srcDstStep, roiSize.width + maskSize.width - 1, 4));
    if (VectorBox(maskSize))
        return BoxMeanVector(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roiSize, maskSize, anchor,
                             true, ActiveCpuLevel() == CpuLevel::AVX2);
    // Work from a copy of the ROI and its border so results do not feed back.
    const int cols = roiSize.width + maskSize.width - 1;
    const int rows = roiSize.height + maskSize.height - 1;
    const int tmpStep = cols * 4;
    std::vector<Ipp8u> tmp(static_cast<std::size_t>(tmpStep) * rows);
    for (int j = 0; j < rows; ++j)
        std::memcpy(&tmp[static_cast<std::size_t>(j) * tmpStep],
                    Row(pSrcDst, srcDstStep, j - anchor.y) - 4 * anchor.x,
                    static_cast<std::size_t>(tmpStep));
    // Points at the ROI's first pixel inside the copy, so that BoxMeanScalar, stepping back by the
    // anchor, lands on the start of tmp.
    const Ipp8u* src = &tmp[static_cast<std::size_t>(anchor.y) * tmpStep + 4 * anchor.x];
    BoxMeanScalar(src, tmpStep, pSrcDst, srcDstStep, roiSize, maskSize, anchor, 3);
    return ippStsNoErr;
}

// Builds a table from byte value to bin for each of the first three channels, then counts pixels
// through it. pHist[c] must have room for nLevels[c] - 1 counts, which are zeroed here; the fourth
// byte is ignored.
IppStatus CCPU::ippiHistogramEven_8u_AC4R(const Ipp8u* pSrc, int srcStep, IppiSize roiSize,
                                          Ipp32s* pHist[3], int nLevels[3], Ipp32s lowerLevel[3],
                                          Ipp32s upperLevel[3]) {
    if (!pSrc || !pHist || !nLevels || !lowerLevel || !upperLevel)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(roiSize));
    SIMDORA_CHECK(CheckStep(srcStep, roiSize.width, 4));
    // Bin of every byte value per channel; -1 outside the levels.
    int bin[3][256];
    for (int c = 0; c < 3; ++c) {
        if (!pHist[c])
            return ippStsNullPtrErr;
        if (nLevels[c] < 2)
            return ippStsHistoNofLevelsErr;
        if (upperLevel[c] <= lowerLevel[c])
            return ippStsRangeErr;
        const int bins = nLevels[c] - 1;
        // Held in 64 bits because the distance between two 32-bit levels may not fit an int.
        const long long lo = lowerLevel[c], span = static_cast<long long>(upperLevel[c]) - lo;
        for (int v = 0; v < 256; ++v)
            bin[c][v] = -1;
        // Bin k takes values from a up to but not including b. Five levels from 0 to 255 give
        // edges 0, 63, 127, 191 and 255, so the value 255 is not counted. With more bins than
        // values some edges coincide and those bins stay empty.
        for (int k = 0; k < bins; ++k) {
            const long long a = lo + span * k / bins, b = lo + span * (k + 1) / bins;
            // Clipping to 0..255 keeps the table index in range when the levels reach beyond byte
            // values.
            for (long long v = std::max<long long>(a, 0); v < std::min<long long>(b, 256); ++v)
                bin[c][v] = k;
        }
        std::fill(pHist[c], pHist[c] + bins, 0);
    }
    for (int y = 0; y < roiSize.height; ++y) {
        const Ipp8u* s = Row(pSrc, srcStep, y);
        for (int x = 0; x < roiSize.width; ++x, s += 4)
            for (int c = 0; c < 3; ++c)
                if (bin[c][s[c]] >= 0)
                    ++pHist[c][bin[c][s[c]]];
    }
    return ippStsNoErr;
}

namespace {

// Shared by the three- and four-byte layouts: bpp sets just the source stride, and a fourth byte
// is never read. Adding 32768 rounds to nearest, so a pixel of (0, 255, 0) gives 150 where
// truncation would give 149. White gives exactly 255, so the cast loses nothing.
IppStatus ToGray(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, int bpp) {
    if (!pSrc || !pDst)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(roi));
    SIMDORA_CHECK(CheckStep(srcStep, roi.width, bpp));
    SIMDORA_CHECK(CheckStep(dstStep, roi.width, 1));
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* s = Row(pSrc, srcStep, y);
        Ipp8u* d = Row(pDst, dstStep, y);
        for (int x = 0; x < roi.width; ++x, s += bpp)
            // 0.299, 0.587, 0.114 in 16-bit fixed point (they sum to 65536).
            d[x] =
                static_cast<Ipp8u>((s[0] * 19595u + s[1] * 38470u + s[2] * 7471u + 32768u) >> 16);
    }
    return ippStsNoErr;
}

}  // namespace

IppStatus CCPU::ippiRGBToGray_8u_C3C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                       IppiSize roiSize) {
    return ToGray(pSrc, srcStep, pDst, dstStep, roiSize, 3);
}

IppStatus CCPU::ippiRGBToGray_8u_AC4C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                        IppiSize roiSize) {
    return ToGray(pSrc, srcStep, pDst, dstStep, roiSize, 4);
}

// Source bytes are hue, lightness and saturation, with 0..255 standing for 0..360 degrees or 0..1.
// For example (0, 128, 255) has m2 = 1 and m1 = 1/255 and becomes (255, 1, 1). The fourth
// destination byte is not written.
IppStatus CCPU::ippiHLSToRGB_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                     IppiSize roiSize) {
    if (!pSrc || !pDst)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(roiSize));
    SIMDORA_CHECK(CheckStep(srcStep, roiSize.width, 4));
    SIMDORA_CHECK(CheckStep(dstStep, roiSize.width, 4));
    // One channel as a function of hue: it climbs from m1 to m2 over 0 to 60 degrees, holds m2
    // until 180, falls back by 240 and then stays at m1. The hue passed in lies between -120 and
    // 480, so a single wrap by 360 is enough.
    auto value = [](double m1, double m2, double h) {
        if (h < 0)
            h += 360;
        if (h >= 360)
            h -= 360;
        if (h < 60)
            return m1 + (m2 - m1) * h / 60;
        if (h < 180)
            return m2;
        if (h < 240)
            return m1 + (m2 - m1) * (240 - h) / 60;
        return m1;
    };
    auto to8 = [](double v) { return Sat8(static_cast<int>(std::floor(v * 255.0 + 0.5))); };
    for (int y = 0; y < roiSize.height; ++y) {
        const Ipp8u* s = Row(pSrc, srcStep, y);
        Ipp8u* d = Row(pDst, dstStep, y);
        for (int x = 0; x < roiSize.width; ++x, s += 4, d += 4) {
            const double h = s[0] * 360.0 / 255.0, l = s[1] / 255.0, sat = s[2] / 255.0;
            Ipp8u r, g, b;
            // Without saturation the hue has no effect, and copying the lightness byte gives the
            // grey directly.
            if (s[2] == 0) {
                r = g = b = s[1];
            } else {
                const double m2 = l <= 0.5 ? l * (1 + sat) : l + sat - l * sat;
                const double m1 = 2 * l - m2;
                // The three channels follow the same curve, shifted by 120 degrees. All are
                // computed before the writes below, so converting a buffer onto itself with equal
                // steps works.
                r = to8(value(m1, m2, h + 120));
                g = to8(value(m1, m2, h));
                b = to8(value(m1, m2, h - 120));
            }
            d[0] = r;
            d[1] = g;
            d[2] = b;
        }
    }
    return ippStsNoErr;
}
