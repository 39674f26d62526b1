#include "Simdora/CPU.h"
#include "Simdora/Detail.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace simdora;

namespace {

IppStatus CheckMask(IppiSize mask, IppiPoint anchor) {
    if (mask.width <= 0 || mask.height <= 0)
        return ippStsMaskSizeErr;
    if (anchor.x < 0 || anchor.y < 0 || anchor.x >= mask.width || anchor.y >= mask.height)
        return ippStsAnchorErr;
    return ippStsNoErr;
}

// Mean of the mask window at every ROI pixel: column sums slide down the rows,
// a running sum slides across. pSrc addresses the ROI; the window of (x, y)
// starts at (x - anchor.x, y - anchor.y). channels = 3 keeps the fourth byte.
void BoxMean(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, IppiSize mask,
             IppiPoint anchor, int channels) {
    const int cols = roi.width + mask.width - 1;
    const int n = mask.width * mask.height;
    std::vector<std::uint32_t> colSum(static_cast<std::size_t>(cols) * 4, 0);
    const bool magic = n < 65536;
    const std::uint64_t m = (std::uint64_t(1) << 40) / static_cast<unsigned>(n) + 1;
    auto mean = [&](std::uint32_t s) -> Ipp8u {
        const std::uint32_t x = s + static_cast<std::uint32_t>(n) / 2;
        return static_cast<Ipp8u>(magic ? (x * m) >> 40 : x / static_cast<unsigned>(n));
    };
    auto srcRow = [&](int y) { return Row(pSrc, srcStep, y - anchor.y) - 4 * anchor.x; };
    for (int j = 0; j < mask.height; ++j) {
        const Ipp8u* s = srcRow(j);
        for (int i = 0; i < cols * 4; ++i)
            colSum[i] += s[i];
    }
    for (int y = 0; y < roi.height; ++y) {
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
            if (x > 0)
                for (int c = 0; c < 4; ++c)
                    run[c] += colSum[4 * (x + mask.width - 1) + c] - colSum[4 * (x - 1) + c];
            for (int c = 0; c < channels; ++c)
                d[4 * x + c] = mean(run[c]);
        }
    }
}

}  // namespace

IppStatus CCPU::ippiFilterBox_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                     IppiSize dstRoiSize, IppiSize maskSize, IppiPoint anchor) {
    if (!pSrc || !pDst)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(dstRoiSize));
    SIMDORA_CHECK(CheckMask(maskSize, anchor));
    SIMDORA_CHECK(CheckStep(srcStep, dstRoiSize.width + maskSize.width - 1, 4));
    SIMDORA_CHECK(CheckStep(dstStep, dstRoiSize.width, 4));
    BoxMean(pSrc, srcStep, pDst, dstStep, dstRoiSize, maskSize, anchor, 4);
    return ippStsNoErr;
}

IppStatus CCPU::ippiFilterBox_8u_AC4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                       IppiSize maskSize, IppiPoint anchor) {
    if (!pSrcDst)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(roiSize));
    SIMDORA_CHECK(CheckMask(maskSize, anchor));
    SIMDORA_CHECK(CheckStep(srcDstStep, roiSize.width + maskSize.width - 1, 4));
    // Work from a copy of the ROI and its border so results do not feed back.
    const int cols = roiSize.width + maskSize.width - 1;
    const int rows = roiSize.height + maskSize.height - 1;
    const int tmpStep = cols * 4;
    std::vector<Ipp8u> tmp(static_cast<std::size_t>(tmpStep) * rows);
    for (int j = 0; j < rows; ++j)
        std::memcpy(&tmp[static_cast<std::size_t>(j) * tmpStep],
                    Row(pSrcDst, srcDstStep, j - anchor.y) - 4 * anchor.x,
                    static_cast<std::size_t>(tmpStep));
    const Ipp8u* src = &tmp[static_cast<std::size_t>(anchor.y) * tmpStep + 4 * anchor.x];
    BoxMean(src, tmpStep, pSrcDst, srcDstStep, roiSize, maskSize, anchor, 3);
    return ippStsNoErr;
}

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
        const long long lo = lowerLevel[c], span = static_cast<long long>(upperLevel[c]) - lo;
        for (int v = 0; v < 256; ++v)
            bin[c][v] = -1;
        for (int k = 0; k < bins; ++k) {
            const long long a = lo + span * k / bins, b = lo + span * (k + 1) / bins;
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

IppStatus CCPU::ippiHLSToRGB_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                     IppiSize roiSize) {
    if (!pSrc || !pDst)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(roiSize));
    SIMDORA_CHECK(CheckStep(srcStep, roiSize.width, 4));
    SIMDORA_CHECK(CheckStep(dstStep, roiSize.width, 4));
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
            if (s[2] == 0) {
                r = g = b = s[1];
            } else {
                const double m2 = l <= 0.5 ? l * (1 + sat) : l + sat - l * sat;
                const double m1 = 2 * l - m2;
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
