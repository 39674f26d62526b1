#include "Simdora/CPU.h"
#include "Simdora/Detail.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

    auto srcPix = [&](int x, int y) -> std::uint32_t {
        std::uint32_t v;
        std::memcpy(&v, Row(pSrc, srcStep, y) + 4 * x, 4);
        return v;
    };

    constexpr double kOne = 65536.0;
    // Smoothed edges reach one pixel beyond the outer pixel centres, fading out.
    const double lo = smooth ? -1.0 : 0.0;
    const double minX = rx0 + lo, maxX = lastX - lo, minY = ry0 + lo, maxY = lastY - lo;
    const double eps = 1e-9;

    if (kind == IPPI_INTER_LINEAR) {
        // Bilinear in 16.16 fixed point stepped along the row, 8-bit weights.
        const long long da = std::llround(a * kOne), dc = std::llround(c * kOne);
        const long long fMinX = std::llround(minX * kOne), fMaxX = std::llround(maxX * kOne);
        const long long fMinY = std::llround(minY * kOne), fMaxY = std::llround(maxY * kOne);
        for (int y = dstRoi.y; y < dstRoi.y + dstRoi.height; ++y) {
            u32u* drow = reinterpret_cast<u32u*>(Row(pDst, dstStep, y));
            long long fxp = std::llround((a * dstRoi.x + b * y + e) * kOne);
            long long fyp = std::llround((c * dstRoi.x + d * y + f) * kOne);
            for (int x = dstRoi.x; x < dstRoi.x + dstRoi.width; ++x, fxp += da, fyp += dc) {
                if (smooth ? (fxp <= fMinX || fxp >= fMaxX || fyp <= fMinY || fyp >= fMaxY)
                           : (fxp < fMinX || fxp > fMaxX || fyp < fMinY || fyp > fMaxY))
                    continue;
                const int bx = static_cast<int>(fxp >> 16), by = static_cast<int>(fyp >> 16);
                const std::uint32_t wx = static_cast<std::uint32_t>((fxp & 0xFFFF) + 128) >> 8;
                const std::uint32_t wy = static_cast<std::uint32_t>((fyp & 0xFFFF) + 128) >> 8;
                std::uint32_t p00, p01, p10, p11;
                if (bx >= rx0 && bx < lastX && by >= ry0 && by < lastY) {
                    const Ipp8u* r0 = Row(pSrc, srcStep, by) + 4 * bx;
                    const Ipp8u* r1 = Row(pSrc, srcStep, by + 1) + 4 * bx;
                    std::memcpy(&p00, r0, 4);
                    std::memcpy(&p01, r0 + 4, 4);
                    std::memcpy(&p10, r1, 4);
                    std::memcpy(&p11, r1 + 4, 4);
                } else {
                    const std::uint32_t under = drow[x];
                    auto tap = [&](int px, int py) {
                        if (px >= rx0 && px <= lastX && py >= ry0 && py <= lastY)
                            return srcPix(px, py);
                        if (smooth)
                            return under;  // outside the ROI: the destination shows through
                        return srcPix(std::clamp(px, rx0, lastX), std::clamp(py, ry0, lastY));
                    };
                    p00 = tap(bx, by);
                    p01 = tap(bx + 1, by);
                    p10 = tap(bx, by + 1);
                    p11 = tap(bx + 1, by + 1);
                }
                drow[x] = Lerp(Lerp(p00, p01, wx), Lerp(p10, p11, wx), wy);
            }
        }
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
