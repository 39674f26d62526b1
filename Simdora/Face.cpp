/*
 * Builds summed-area tables of an 8-bit image, takes windowed statistics and rectangle features
 * from them, and separately filters images into 16-bit derivatives and thins derivative pairs into
 * edge maps. The standard-deviation image has the element type and layout that the classifier
 * stage takes as its norm. A classifier object is built by one call, only read while it is
 * applied, and released by its own call. The mask is both input and output of a stage, so a caller
 * chains stages by passing the same mask on. Arguments are checked before any image data is read
 * or written.
 */
#include "Simdora/CPU.h"
#include "Simdora/Detail.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

using namespace simdora;

// One stage of a cascade. The rectangles of all classifiers lie end to end in rects, and weights
// runs parallel to it, so weights[i] belongs to rects[i]. Counts of 2 and 3, for example, give
// first = 0 and first = 2.
struct IppiHaarClassifier_32f {
    struct Classifier {
        int first;  // index of the first rectangle
        int count;
        // The threshold is multiplied by the norm at each position before the comparison; val1 is
        // added to the stage sum for a response below it, val2 for one at or above it.
        float threshold, val1, val2;
    };
    std::vector<IppiRect> rects;
    std::vector<float> weights;
    std::vector<Classifier> classifiers;
    // Smallest window from (0, 0) that holds every rectangle. A position (x, y) therefore reads
    // integral entries no further than column x + width and row y + height.
    IppiSize size{0, 0};
};

// Entry (x, y) of each table is the start value plus the sum over the pixels left of x and above
// y. With val = 0, the source rows 1 2 and 3 4 give the table rows 0 0 0, 0 1 3 and 0 4 10.
IppStatus CCPU::ippiSqrIntegral_8u32s64f_C1R(const Ipp8u* pSrc, int srcStep, Ipp32s* pDst,
                                             int dstStep, Ipp64f* pSqr, int sqrStep,
                                             IppiSize roiSize, Ipp32s val, Ipp64f valSqr) {
    if (!pSrc || !pDst || !pSqr)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(roiSize));
    SIMDORA_CHECK(CheckStep(srcStep, roiSize.width, 1));
    // Both tables have one entry more per row than the image has pixels, and one row more than the
    // ROI height, which the caller must have allocated since no height is passed for them.
    SIMDORA_CHECK(CheckStep(dstStep, roiSize.width + 1, 4));
    SIMDORA_CHECK(CheckStep(sqrStep, roiSize.width + 1, 8));
    const int w = roiSize.width;
    // Sums wrap in 32 bits like the integer type of the result; differences stay exact.
    std::uint32_t* d0 = reinterpret_cast<std::uint32_t*>(pDst);
    // The first row is filled separately so that the first image row can add to a row above it
    // like the others.
    for (int x = 0; x <= w; ++x) {
        d0[x] = static_cast<std::uint32_t>(val);
        pSqr[x] = valSqr;
    }
    for (int y = 0; y < roiSize.height; ++y) {
        const Ipp8u* s = Row(pSrc, srcStep, y);
        const std::uint32_t* above = reinterpret_cast<const std::uint32_t*>(Row(pDst, dstStep, y));
        std::uint32_t* d = reinterpret_cast<std::uint32_t*>(Row(pDst, dstStep, y + 1));
        const Ipp64f* qa = Row(pSqr, sqrStep, y);
        Ipp64f* q = Row(pSqr, sqrStep, y + 1);
        d[0] = static_cast<std::uint32_t>(val);
        q[0] = valSqr;
        // Sums of the current row only; adding the finished entry above brings in the rows before
        // it, so each pixel is read once.
        std::uint32_t run = 0;
        double runSq = 0;
        for (int x = 0; x < w; ++x) {
            run += s[x];
            runSq += static_cast<double>(s[x]) * s[x];
            d[x + 1] = above[x + 1] + run;
            q[x + 1] = qa[x + 1] + runSq;
        }
    }
    return ippStsNoErr;
}

namespace {

// Sum of the pixels in r moved to (x, y), from four table entries. In the table 0 0 0, 0 1 3, 0 4
// 10, the pixel at (1, 1) comes out as 10 - 4 - 3 + 1 = 4. The table's start value cancels.
// Unsigned arithmetic keeps the result right even when entries have wrapped, as long as the sum
// itself fits 32 signed bits, which holds up to 8421504 pixels of value 255.
inline std::int32_t RectSum(const Ipp32s* p, int step, int x, int y, const IppiRect& r) {
    const auto* t = reinterpret_cast<const std::uint32_t*>(Row(p, step, y + r.y));
    const auto* b = reinterpret_cast<const std::uint32_t*>(Row(p, step, y + r.y + r.height));
    const int l = x + r.x, rr = x + r.x + r.width;
    return static_cast<std::int32_t>(b[rr] - b[l] - t[rr] + t[l]);
}

// The same four corners on the table of squares. Doubles hold whole numbers exactly up to 2^53, so
// with a whole start value no precision is lost below that.
inline double RectSumSq(const Ipp64f* p, int step, int x, int y, const IppiRect& r) {
    const Ipp64f* t = Row(p, step, y + r.y);
    const Ipp64f* b = Row(p, step, y + r.y + r.height);
    const int l = x + r.x, rr = x + r.x + r.width;
    return b[rr] - b[l] - t[rr] + t[l];
}

}  // namespace

// Uses the mean of the squares minus the square of the mean, so the cost per pixel does not depend
// on the window's size. For a window holding 10 and 14 the mean is 12, the mean square 148, and
// the deviation sqrt(148 - 144) = 2.
IppStatus CCPU::ippiRectStdDev_32s32f_C1R(const Ipp32s* pSrc, int srcStep, const Ipp64f* pSqr,
                                          int sqrStep, Ipp32f* pDst, int dstStep, IppiSize roiSize,
                                          IppiRect rect) {
    if (!pSrc || !pSqr || !pDst)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(roiSize));
    // A negative offset would address entries before the start of the tables.
    if (rect.width <= 0 || rect.height <= 0 || rect.x < 0 || rect.y < 0)
        return ippStsSizeErr;
    // The last position, roiSize.width - 1, reads column roiSize.width - 1 + rect.x + rect.width,
    // hence this many entries per row. The tables must likewise have roiSize.height + rect.y +
    // rect.height rows, which cannot be checked here.
    SIMDORA_CHECK(CheckStep(srcStep, roiSize.width + rect.x + rect.width, 4));
    SIMDORA_CHECK(CheckStep(sqrStep, roiSize.width + rect.x + rect.width, 8));
    SIMDORA_CHECK(CheckStep(dstStep, roiSize.width, 4));
    const double inv = 1.0 / (static_cast<double>(rect.width) * rect.height);
    for (int y = 0; y < roiSize.height; ++y) {
        Ipp32f* d = Row(pDst, dstStep, y);
        for (int x = 0; x < roiSize.width; ++x) {
            const double mean = RectSum(pSrc, srcStep, x, y, rect) * inv;
            const double var = RectSumSq(pSqr, sqrStep, x, y, rect) * inv - mean * mean;
            // Rounding can leave a flat window with a tiny negative variance, whose square root
            // would be NaN.
            d[x] = static_cast<Ipp32f>(var > 0 ? std::sqrt(var) : 0.0);
        }
    }
    return ippStsNoErr;
}

// pFeature and pWeight are flat lists with the entries of classifier 0 first, then those of
// classifier 1, and so on; the other arrays have one entry per classifier. Everything is copied,
// so the caller's arrays may go away afterwards. *pState is null after a refused argument, and on
// success the caller owns the object and releases it with ippiHaarClassifierFree_32f.
IppStatus CCPU::ippiHaarClassifierInitAlloc_32f(IppiHaarClassifier_32f** pState,
                                                const IppiRect* pFeature, const Ipp32f* pWeight,
                                                const Ipp32f* pThreshold, const Ipp32f* pVal1,
                                                const Ipp32f* pVal2, const int* pNum, int length) {
    if (!pState)
        return ippStsNullPtrErr;
    *pState = nullptr;
    if (!pFeature || !pWeight || !pThreshold || !pVal1 || !pVal2 || !pNum)
        return ippStsNullPtrErr;
    if (length <= 0)
        return ippStsSizeErr;
    auto* st = new (std::nothrow) IppiHaarClassifier_32f;
    if (!st)
        return ippStsMemAllocErr;
    // Runs on across classifiers, so it is at once the index into the input lists and into the
    // vectors being filled.
    int next = 0;
    for (int i = 0; i < length; ++i) {
        if (pNum[i] <= 0 || pNum[i] > (1 << 20)) {
            delete st;
            return ippStsSizeErr;
        }
        st->classifiers.push_back({next, pNum[i], pThreshold[i], pVal1[i], pVal2[i]});
        for (int k = 0; k < pNum[i]; ++k, ++next) {
            const IppiRect& r = pFeature[next];
            // Checked once here because applying the classifier trusts the rectangles and only
            // compares the row step with the overall size.
            if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0) {
                delete st;
                return ippStsSizeErr;
            }
            st->rects.push_back(r);
            st->weights.push_back(pWeight[next]);
            st->size.width = std::max(st->size.width, r.x + r.width);
            st->size.height = std::max(st->size.height, r.y + r.height);
        }
    }
    *pState = st;
    return ippStsNoErr;
}

// Unlike delete, a null pointer is reported as an error. The object must not be used by another
// call any more.
IppStatus CCPU::ippiHaarClassifierFree_32f(IppiHaarClassifier_32f* pState) {
    if (!pState)
        return ippStsNullPtrErr;
    delete pState;
    return ippStsNoErr;
}

IppStatus CCPU::ippiGetHaarClassifierSize_32f(IppiHaarClassifier_32f* pState, IppiSize* pSize) {
    if (!pState || !pSize)
        return ippStsNullPtrErr;
    *pSize = pState->size;
    return ippStsNoErr;
}

// Evaluates one stage at every position whose mask byte is nonzero. The response of a classifier
// is the weighted sum of its rectangle sums, and the stage sum adds up the val1 or val2 each
// response selects. The mask must be set before the first stage, since cleared positions never
// come back.
IppStatus CCPU::ippiApplyHaarClassifier_32s32f_C1R(const Ipp32s* pSrc, int srcStep,
                                                   const Ipp32f* pNorm, int normStep, Ipp8u* pMask,
                                                   int maskStep, IppiSize roiSize, int* pPositive,
                                                   Ipp32f threshold,
                                                   IppiHaarClassifier_32f* pState) {
    if (!pSrc || !pNorm || !pMask || !pPositive || !pState)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(roiSize));
    // A rectangle ending at the window's right edge reads one column past its last pixel, so the
    // widest read is entry roiSize.width - 1 + size.width.
    SIMDORA_CHECK(CheckStep(srcStep, roiSize.width + pState->size.width, 4));
    SIMDORA_CHECK(CheckStep(normStep, roiSize.width, 4));
    SIMDORA_CHECK(CheckStep(maskStep, roiSize.width, 1));
    int positive = 0;
    for (int y = 0; y < roiSize.height; ++y) {
        Ipp8u* m = Row(pMask, maskStep, y);
        const Ipp32f* nrm = Row(pNorm, normStep, y);
        for (int x = 0; x < roiSize.width; ++x) {
            // Positions rejected earlier cost nothing more and are not counted in *pPositive.
            if (!m[x])
                continue;
            float stage = 0;
            for (const auto& c : pState->classifiers) {
                float f = 0;
                for (int k = 0; k < c.count; ++k)
                    f += pState->weights[c.first + k] *
                         static_cast<float>(
                             RectSum(pSrc, srcStep, x, y, pState->rects[c.first + k]));
                // Scaling by the norm adapts the test to local contrast: with threshold 0.5 and
                // norm 20, a response of 8 is below 10 and selects val1.
                stage += f < c.threshold * nrm[x] ? c.val1 : c.val2;
            }
            // A sum equal to the threshold passes.
            if (stage < threshold)
                m[x] = 0;
            else
                ++positive;
        }
    }
    *pPositive = positive;
    return ippStsNoErr;
}

// --- Edges ------------------------------------------------------------------

IppStatus CCPU::ippiCannyGetSize(IppiSize roiSize, int* pBufferSize) {
    if (!pBufferSize)
        return ippStsNullPtrErr;
    // On an error *pBufferSize is left as it was.
    SIMDORA_CHECK(CheckSize(roiSize));
    *pBufferSize = 64;  // the work images are kept internally
    return ippStsNoErr;
}

// Works in three passes: gradient magnitudes, thinning with a double threshold, then growth from
// the strong pixels. The edge image is written only at the end, as 255 for an edge and 0
// elsewhere.
IppStatus CCPU::ippiCanny_16s8u_C1R(Ipp16s* pSrcDx, int srcDxStep, Ipp16s* pSrcDy, int srcDyStep,
                                    Ipp8u* pDstEdges, int dstEdgeStep, IppiSize roiSize,
                                    Ipp32f lowThresh, Ipp32f highThresh, Ipp8u* pBuffer) {
    // A null pBuffer is refused even though the work images are vectors local to this call, so
    // callers still need the buffer ippiCannyGetSize asks for.
    if (!pSrcDx || !pSrcDy || !pDstEdges || !pBuffer)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(roiSize));
    SIMDORA_CHECK(CheckStep(srcDxStep, roiSize.width, 2));
    SIMDORA_CHECK(CheckStep(srcDyStep, roiSize.width, 2));
    SIMDORA_CHECK(CheckStep(dstEdgeStep, roiSize.width, 1));
    if (lowThresh < 0 || highThresh < lowThresh)
        return ippStsBadArgErr;
    const int w = roiSize.width, h = roiSize.height;
    // One pixel of zeros on every side lets the thinning read all neighbours of a border pixel
    // without a bounds test; M(-1, -1) is the first element.
    std::vector<float> mag(static_cast<std::size_t>(w + 2) * (h + 2), 0.0f);
    auto M = [&](int x, int y) -> float& {
        return mag[static_cast<std::size_t>(y + 1) * (w + 2) + x + 1];
    };
    for (int y = 0; y < h; ++y) {
        const s16u* dx = reinterpret_cast<const s16u*>(Row(pSrcDx, srcDxStep, y));
        const s16u* dy = reinterpret_cast<const s16u*>(Row(pSrcDy, srcDyStep, y));
        // The conversion to float comes before the product because two squares of -32768 add up to
        // 2^31, one more than an int holds.
        for (int x = 0; x < w; ++x)
            M(x, y) =
                std::sqrt(static_cast<float>(dx[x]) * dx[x] + static_cast<float>(dy[x]) * dy[x]);
    }
    // Non-maximum suppression along the gradient, quantised to four directions.
    std::vector<Ipp8u> state(static_cast<std::size_t>(w) * h, 0);  // 0 none, 1 weak, 2 strong
    std::vector<int> stack;
    // The tangent of 22.5 degrees, the boundary between the axis directions and the diagonal ones.
    const float tan22 = 0.41421356f;
    for (int y = 0; y < h; ++y) {
        const s16u* dxr = reinterpret_cast<const s16u*>(Row(pSrcDx, srcDxStep, y));
        const s16u* dyr = reinterpret_cast<const s16u*>(Row(pSrcDy, srcDyStep, y));
        for (int x = 0; x < w; ++x) {
            const float m = M(x, y);
            // As lowThresh is not negative, a pixel without any gradient stops here and never
            // reaches the choice of direction.
            if (m <= lowThresh)
                continue;
            const float gx = dxr[x], gy = dyr[x];
            const float ax = std::fabs(gx), ay = std::fabs(gy);
            float n1, n2;
            // Within 22.5 degrees of the x axis: gx = 100, gy = 30 qualifies because 30 <= 41.4,
            // so the left and right neighbours are compared.
            if (ay <= ax * tan22) {
                n1 = M(x - 1, y);
                n2 = M(x + 1, y);
            } else if (ax <= ay * tan22) {
                n1 = M(x, y - 1);
                n2 = M(x, y + 1);
            } else if ((gx > 0) == (gy > 0)) {
                n1 = M(x - 1, y - 1);
                n2 = M(x + 1, y + 1);
            } else {
                n1 = M(x + 1, y - 1);
                n2 = M(x - 1, y + 1);
            }
            // Strict on one side and not on the other, so that a ridge two pixels wide keeps one
            // of them. For magnitudes 0 5 5 0 along a row with horizontal gradients the left 5
            // stays and the right one goes; two strict tests would drop both.
            if (m > n1 && m >= n2) {
                const bool strong = m > highThresh;
                state[static_cast<std::size_t>(y) * w + x] = strong ? 2 : 1;
                // Strong pixels are the seeds of the growth below.
                if (strong)
                    stack.push_back(y * w + x);
            }
        }
    }
    // Hysteresis: weak pixels joined to a strong one (8-connected) become edges.
    while (!stack.empty()) {
        // The order of visits does not matter, since the result is the set of weak pixels
        // reachable from a seed.
        const int i = stack.back();
        stack.pop_back();
        const int x = i % w, y = i / w;
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k) {
                const int xx = x + k, yy = y + j;
                if (xx < 0 || yy < 0 || xx >= w || yy >= h)
                    continue;
                Ipp8u& s = state[static_cast<std::size_t>(yy) * w + xx];
                // Raising the state before pushing means no pixel enters the stack twice, which
                // bounds the stack and ends the loop.
                if (s == 1) {
                    s = 2;
                    stack.push_back(yy * w + xx);
                }
            }
    }
    for (int y = 0; y < h; ++y) {
        Ipp8u* d = Row(pDstEdges, dstEdgeStep, y);
        for (int x = 0; x < w; ++x)
            d[x] = state[static_cast<std::size_t>(y) * w + x] == 2 ? 255 : 0;
    }
    return ippStsNoErr;
}

namespace {

// Correlates a C1 image with a kernel whose centre is at (r, r), the pixels
// outside the ROI given by the border type.
IppStatus Filter16s(const Ipp8u* pSrc, int srcStep, Ipp16s* pDst, int dstStep, IppiSize roi,
                    const int* kernel, int r, IppiBorderType border, Ipp8u borderValue,
                    const Ipp8u* pBuffer) {
    // Shared by all the derivative filters. The kernel must hold (2r + 1) * (2r + 1) entries in
    // row order, which is not checked.
    if (!pSrc || !pDst || !pBuffer)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(roi));
    SIMDORA_CHECK(CheckStep(srcStep, roi.width, 1));
    SIMDORA_CHECK(CheckStep(dstStep, roi.width, 2));
    if (border != ippBorderConst && border != ippBorderRepl && border != ippBorderMirror &&
        border != ippBorderMirrorR && border != ippBorderInMem)
        return ippStsBorderErr;
    const int w = roi.width, h = roi.height, k = 2 * r + 1;
    auto fold = [&](int i, int n) {
        // Index into 0..n-1, or -1 for the constant border.
        if (i >= 0 && i < n)
            return i;
        switch (border) {
            case ippBorderRepl:
                return std::clamp(i, 0, n - 1);
            case ippBorderMirror:
                // With a single pixel the reflection below would swing between 1 and -1 for ever.
                if (n == 1)
                    return 0;
                // Reflects about the centre of the edge pixel without repeating it: for n = 4, -1
                // becomes 1 and 4 becomes 2. It loops because a small image can need several
                // reflections: for n = 2, 3 becomes -1 and then 1.
                while (i < 0 || i >= n)
                    i = i < 0 ? -i : 2 * (n - 1) - i;
                return i;
            case ippBorderMirrorR:
                // Reflects about the outer side of the edge pixel, so that pixel is repeated: for
                // n = 4, -1 becomes 0 and 4 becomes 3.
                while (i < 0 || i >= n)
                    i = i < 0 ? -i - 1 : 2 * n - 1 - i;
                return i;
            default:
                // Reached for the constant border only, because the in-memory border never calls
                // fold.
                return -1;
        }
    };
    // Source rows are read again for later output rows, so pDst must not overlap pSrc.
    for (int y = 0; y < h; ++y) {
        s16u* d = reinterpret_cast<s16u*>(Row(pDst, dstStep, y));
        const bool inner = y >= r && y < h - r;
        for (int x = 0; x < w; ++x) {
            int acc = 0;
            // The window lies wholly inside the ROI, or the caller has promised r real pixels
            // around it in memory, so pixels are read directly without folding.
            if (border == ippBorderInMem || (inner && x >= r && x < w - r)) {
                for (int j = 0; j < k; ++j) {
                    const Ipp8u* s = Row(pSrc, srcStep, y + j - r) + x - r;
                    for (int i = 0; i < k; ++i)
                        acc += kernel[j * k + i] * s[i];
                }
            } else {
                for (int j = 0; j < k; ++j) {
                    const int yy = fold(y + j - r, h);
                    for (int i = 0; i < k; ++i) {
                        const int xx = fold(x + i - r, w);
                        // One index outside is enough to take the constant, which covers the
                        // corners too.
                        const int v = (yy < 0 || xx < 0) ? borderValue : Row(pSrc, srcStep, yy)[xx];
                        acc += kernel[j * k + i] * v;
                    }
                }
            }
            // With the kernels below this limit is not reached: the largest results are 4 * 255 =
            // 1020 for Sobel 3x3, 48 * 255 = 12240 for 5x5 and 16 * 255 = 4080 for Scharr.
            d[x] = static_cast<Ipp16s>(std::clamp(acc, -32768, 32767));
        }
    }
    return ippStsNoErr;
}

// Kernels as laid over the image (row j is image row y + j - r). The x
// derivatives grow to the right, the y derivatives grow upwards in memory
// order (row above minus row below), each pair matching for edge direction.
constexpr int kSobelX3[9] = {-1, 0, 1, -2, 0, 2, -1, 0, 1};
constexpr int kSobelY3[9] = {1, 2, 1, 0, 0, 0, -1, -2, -1};
// On a ramp rising by 1 per column this gives 128 where the 3x3 kernel gives 8, so thresholds do
// not carry over from one mask size to the other.
constexpr int kSobelX5[25] = {-1, -2, 0,  2,  1, -4, -8, 0,  8,  4, -6, -12, 0,
                              12, 6,  -4, -8, 0, 8,  4,  -1, -2, 0, 2,  1};
constexpr int kSobelY5[25] = {1, 4, 6,  4,  1,   2,  8,  12, 8,  2,  0,  0, 0,
                              0, 0, -2, -8, -12, -8, -2, -1, -4, -6, -4, -1};
// The same ramp gives 32 here.
constexpr int kScharrX[9] = {-3, 0, 3, -10, 0, 10, -3, 0, 3};
constexpr int kScharrY[9] = {3, 10, 3, 0, 0, 0, -3, -10, -3};

// The size is the same for every ROI and never zero, so a caller who allocates it has a non-null
// pointer to give Filter16s.
IppStatus BufferSize(IppiSize roi, int* pBufferSize) {
    if (!pBufferSize)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(roi));
    *pBufferSize = 64;  // no work buffer is needed; callers still pass one
    return ippStsNoErr;
}

}  // namespace

IppStatus CCPU::ippiFilterSobelHorizGetBufferSize_8u16s_C1R(IppiSize roiSize, IppiMaskSize mask,
                                                            int* pBufferSize) {
    // Accepts the same masks as the filter itself, so an unsupported mask already fails when the
    // buffer size is asked for.
    if (mask != ippMskSize3x3 && mask != ippMskSize5x5)
        return ippStsMaskSizeErr;
    return BufferSize(roiSize, pBufferSize);
}

IppStatus CCPU::ippiFilterSobelNegVertGetBufferSize_8u16s_C1R(IppiSize roiSize, IppiMaskSize mask,
                                                              int* pBufferSize) {
    if (mask != ippMskSize3x3 && mask != ippMskSize5x5)
        return ippStsMaskSizeErr;
    return BufferSize(roiSize, pBufferSize);
}

IppStatus CCPU::ippiFilterScharrHorizGetBufferSize_8u16s_C1R(IppiSize roiSize, int* pBufferSize) {
    return BufferSize(roiSize, pBufferSize);
}

IppStatus CCPU::ippiFilterScharrVertGetBufferSize_8u16s_C1R(IppiSize roiSize, int* pBufferSize) {
    return BufferSize(roiSize, pBufferSize);
}

IppStatus CCPU::ippiFilterSobelHorizBorder_8u16s_C1R(const Ipp8u* pSrc, int srcStep, Ipp16s* pDst,
                                                     int dstStep, IppiSize roiSize,
                                                     IppiMaskSize mask, IppiBorderType borderType,
                                                     Ipp8u borderValue, Ipp8u* pBuffer) {
    // The radius passed must match the kernel: 1 for 9 entries, 2 for 25. Other masks are refused
    // before any pointer is looked at.
    if (mask == ippMskSize3x3)
        return Filter16s(pSrc, srcStep, pDst, dstStep, roiSize, kSobelY3, 1, borderType,
                         borderValue, pBuffer);
    if (mask == ippMskSize5x5)
        return Filter16s(pSrc, srcStep, pDst, dstStep, roiSize, kSobelY5, 2, borderType,
                         borderValue, pBuffer);
    return ippStsMaskSizeErr;
}

IppStatus CCPU::ippiFilterSobelNegVertBorder_8u16s_C1R(const Ipp8u* pSrc, int srcStep, Ipp16s* pDst,
                                                       int dstStep, IppiSize roiSize,
                                                       IppiMaskSize mask, IppiBorderType borderType,
                                                       Ipp8u borderValue, Ipp8u* pBuffer) {
    // Takes the x derivative kernels, so the result is positive where brightness rises to the
    // right.
    if (mask == ippMskSize3x3)
        return Filter16s(pSrc, srcStep, pDst, dstStep, roiSize, kSobelX3, 1, borderType,
                         borderValue, pBuffer);
    if (mask == ippMskSize5x5)
        return Filter16s(pSrc, srcStep, pDst, dstStep, roiSize, kSobelX5, 2, borderType,
                         borderValue, pBuffer);
    return ippStsMaskSizeErr;
}

IppStatus CCPU::ippiFilterScharrHorizBorder_8u16s_C1R(const Ipp8u* pSrc, int srcStep, Ipp16s* pDst,
                                                      int dstStep, IppiSize roiSize,
                                                      IppiBorderType borderType, Ipp8u borderValue,
                                                      Ipp8u* pBuffer) {
    // Takes the y kernel, so the result is positive where the row above is brighter than the row
    // below.
    return Filter16s(pSrc, srcStep, pDst, dstStep, roiSize, kScharrY, 1, borderType, borderValue,
                     pBuffer);
}

IppStatus CCPU::ippiFilterScharrVertBorder_8u16s_C1R(const Ipp8u* pSrc, int srcStep, Ipp16s* pDst,
                                                     int dstStep, IppiSize roiSize,
                                                     IppiBorderType borderType, Ipp8u borderValue,
                                                     Ipp8u* pBuffer) {
    return Filter16s(pSrc, srcStep, pDst, dstStep, roiSize, kScharrX, 1, borderType, borderValue,
                     pBuffer);
}
