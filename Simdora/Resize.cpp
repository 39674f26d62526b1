/*
 * Resizes a region of an 8-bit image with 1, 3 or 4 interleaved channels. The four public entry
 * points differ only in channel count and alpha handling, and all pass through one routine that
 * checks the arguments and clips the region to the image. Linear and cubic requests then go to
 * their own fixed-point routines, as does super-sampling that reduces neither axis. Nearest,
 * Lanczos and the remaining super-sampling cases first build a table of source indexes and weights
 * for each axis, then apply both tables in floating point, down before across.
 */
#include "Simdora/CPU.h"
#include "Simdora/CpuLevel.h"
#include "Simdora/Detail.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace simdora;

namespace {

// Filter taps of one axis: for destination index i, `count` source indexes from
// start[i] (already clamped into the ROI) with their weights.
struct Taps {
    int count = 0;
    std::vector<int> index;     // size * count, clamped source indexes
    std::vector<float> weight;  // size * count
};

// Windowed sinc with three lobes, sinc(t) * sinc(t / 3), written as one quotient. At t = 0.5 it
// gives 3 * 1 * 0.5 / 2.467, about 0.608.
float LanczosWeight(float t) {
    constexpr float a = 3.0f;
    t = std::fabs(t);
    // At zero the quotient below would be 0 / 0, so its limit is returned instead.
    if (t < 1e-6f)
        return 1.0f;
    if (t >= a)
        return 0.0f;
    const float pt = static_cast<float>(M_PI) * t;
    return a * std::sin(pt) * std::sin(pt / a) / (pt * pt);
}

// Builds the table of one axis. Indexes count from the start of the clipped ROI, and the weights
// of each destination index sum to one up to float rounding.
Taps BuildTaps(int dstLen, int srcLen, double factor, int kind) {
    Taps t;
    // The kind is settled per axis: super-sampling with factors 2 and 0.5 gets two linear taps
    // across and four area taps down.
    if (kind == IPPI_INTER_SUPER && factor >= 1.0)
        kind = IPPI_INTER_LINEAR;  // super-sampling only reduces; enlarging axes interpolate
    switch (kind) {
        case IPPI_INTER_NN:
            t.count = 1;
            break;
        case IPPI_INTER_LINEAR:
            t.count = 2;
            break;
        case IPPI_INTER_LANCZOS:
            t.count = 6;
            break;
        default:
            // A footprint 1 / factor wide can straddle ceil(1 / factor) + 1 source pixels, so this
            // count covers it at any offset. Factor 0.4 gives 3 + 2 = 5 taps; index 1 covers 2.5
            // to 5 and gets the weights 0.2, 0.4, 0.4, 0, 0 on pixels 2 to 6.
            t.count = static_cast<int>(std::ceil(1.0 / factor)) + 2;
            break;
    }
    t.index.assign(static_cast<std::size_t>(dstLen) * t.count, 0);
    t.weight.assign(static_cast<std::size_t>(dstLen) * t.count, 0.0f);
    auto clampIdx = [srcLen](long long i) {
        return static_cast<int>(i < 0 ? 0 : (i >= srcLen ? srcLen - 1 : i));
    };
    for (int i = 0; i < dstLen; ++i) {
        int* idx = &t.index[static_cast<std::size_t>(i) * t.count];
        float* w = &t.weight[static_cast<std::size_t>(i) * t.count];
        if (kind == IPPI_INTER_SUPER) {
            // Area average over the destination pixel's footprint.
            const double lo = i / factor, hi = std::min<double>((i + 1) / factor, srcLen);
            const long long first = static_cast<long long>(std::floor(lo));
            double total = 0;
            for (int k = 0; k < t.count; ++k) {
                const double a = std::max(lo, double(first + k));
                const double b = std::min(hi, double(first + k + 1));
                idx[k] = clampIdx(first + k);
                w[k] = b > a ? static_cast<float>(b - a) : 0.0f;
                total += w[k];
            }
            // Dividing by the covered length keeps the average right where the source end cuts the
            // footprint short. A footprint wholly past the end covers nothing, so the first tap,
            // clamped to the last pixel, takes all the weight: with 10 source pixels and factor
            // 0.5, index 5 reads pixel 9.
            for (int k = 0; k < t.count; ++k)
                w[k] = total > 0 ? static_cast<float>(w[k] / total) : (k == 0 ? 1.0f : 0.0f);
            continue;
        }
        // Maps pixel centres, not corners. With factor 2, index 0 lands at -0.25: base -1,
        // fraction 0.75, and both linear taps clamp to pixel 0.
        const double centre = (i + 0.5) / factor - 0.5;
        if (kind == IPPI_INTER_NN) {
            idx[0] = clampIdx(static_cast<long long>(std::floor((i + 0.5) / factor)));
            w[0] = 1.0f;
            continue;
        }
        const long long base = static_cast<long long>(std::floor(centre));
        const float frac = static_cast<float>(centre - base);
        // Taps to the left of base: none for linear, two for Lanczos, whose six taps run from base
        // - 2 to base + 3.
        const int before = t.count / 2 - 1;
        float total = 0;
        for (int k = 0; k < t.count; ++k) {
            const float d = frac - static_cast<float>(k - before);
            float v;
            if (kind == IPPI_INTER_LINEAR)
                v = 1.0f - std::fabs(d);
            else
                v = LanczosWeight(d);
            idx[k] = clampIdx(base + k - before);
            w[k] = v;
            total += v;
        }
        // Sampled Lanczos weights do not sum to exactly one; without this division flat areas
        // would shift in brightness.
        for (int k = 0; k < t.count; ++k)
            w[k] /= total;
    }
    return t;
}

// Rounds halves up, so 127.5 becomes 128. Lanczos has negative weights and can overshoot 0 to 255,
// hence the limits.
inline Ipp8u RoundSat(float v) {
    v += 0.5f;
    return static_cast<Ipp8u>(v <= 0.0f ? 0 : (v >= 255.0f ? 255 : static_cast<int>(v)));
}

// Separable resampling: for each destination row the tap rows are combined
// over the ROI width into one float row, then filtered across.
template <int CH, bool kKeepAlpha>
void ResampleRows(const Ipp8u* pSrc, int srcStep, IppiRect roi, Ipp8u* pDst, int dstStep,
                  IppiSize dst, const Taps& tx, const Taps& ty) {
    const int rowLen = roi.width * CH;
    const bool sse = ActiveCpuLevel() >= CpuLevel::SSE2;
    std::vector<float> tmp(static_cast<std::size_t>(rowLen) + 4);
    for (int y = 0; y < dst.height; ++y) {
        const int* iy = &ty.index[static_cast<std::size_t>(y) * ty.count];
        const float* wy = &ty.weight[static_cast<std::size_t>(y) * ty.count];
        float* t = tmp.data();
        {
            // The first tap assigns rather than adds, which clears what the previous destination
            // row left in the buffer. It must therefore run even when its weight is zero.
            const Ipp8u* s0 = Row(pSrc, srcStep, roi.y + iy[0]) + roi.x * CH;
            const float w0 = wy[0];
            for (int i = 0; i < rowLen; ++i)
                t[i] = w0 * s0[i];
        }
        for (int k = 1; k < ty.count; ++k) {
            const float wk = wy[k];
            // Super-sampling tables often end in zero weights; skipping them saves a pass over a
            // whole source row.
            if (wk == 0.0f)
                continue;
            const Ipp8u* sk = Row(pSrc, srcStep, roi.y + iy[k]) + roi.x * CH;
            for (int i = 0; i < rowLen; ++i)
                t[i] += wk * sk[i];
        }
        Ipp8u* d = Row(pDst, dstStep, y);
        const int n = tx.count;
        for (int x = 0; x < dst.width; ++x) {
            const int* ix = &tx.index[static_cast<std::size_t>(x) * n];
            const float* wx = &tx.weight[static_cast<std::size_t>(x) * n];
            if (CH == 4 && sse) {
                // One register holds all four channels of a pixel, so each tap costs one multiply
                // and one add.
                __m128 acc = _mm_mul_ps(_mm_loadu_ps(t + 4 * ix[0]), _mm_set1_ps(wx[0]));
                for (int k = 1; k < n; ++k)
                    acc = _mm_add_ps(acc,
                                     _mm_mul_ps(_mm_loadu_ps(t + 4 * ix[k]), _mm_set1_ps(wx[k])));
                alignas(16) float o[4];
                _mm_store_ps(o, acc);
                d[4 * x] = RoundSat(o[0]);
                d[4 * x + 1] = RoundSat(o[1]);
                d[4 * x + 2] = RoundSat(o[2]);
                // With kKeepAlpha the fourth destination byte is never written and keeps its old
                // value.
                if (!kKeepAlpha)
                    d[4 * x + 3] = RoundSat(o[3]);
            } else {
                for (int c = 0; c < (kKeepAlpha ? 3 : CH); ++c) {
                    float acc = 0;
                    for (int k = 0; k < n; ++k)
                        acc += wx[k] * t[CH * ix[k] + c];
                    d[CH * x + c] = RoundSat(acc);
                }
            }
        }
    }
}

// Nothing is written until every check here has passed. Sampling positions come from the factors,
// not from the ratio of the two sizes: a destination larger than the scaled ROI repeats the edge
// pixels, and a smaller one crops.
IppStatus Resize(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst,
                 int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor,
                 int interpolation, int ch, bool keepAlpha) {
    if (!pSrc || !pDst)
        return ippStsNullPtrErr;
    SIMDORA_CHECK(CheckSize(srcSize));
    SIMDORA_CHECK(CheckSize(dstRoiSize));
    if (srcRoi.width <= 0 || srcRoi.height <= 0)
        return ippStsSizeErr;
    SIMDORA_CHECK(CheckStep(srcStep, srcSize.width, ch));
    SIMDORA_CHECK(CheckStep(dstStep, dstRoiSize.width, ch));
    // The negated comparisons also reject NaN, which `xFactor <= 0` would let through.
    if (!(xFactor > 0) || !(yFactor > 0) || !std::isfinite(xFactor) || !std::isfinite(yFactor))
        return ippStsResizeFactorErr;
    // The smooth-edge flag is accepted but has no effect on the result. Or-ed kinds, such as 3,
    // are refused below.
    const int kind = interpolation & ~IPPI_SMOOTH_EDGE;
    if (kind != IPPI_INTER_NN && kind != IPPI_INTER_LINEAR && kind != IPPI_INTER_CUBIC &&
        kind != IPPI_INTER_SUPER && kind != IPPI_INTER_LANCZOS)
        return ippStsInterpolationErr;
    // Only the part of the ROI inside the image is read.
    IppiRect r;
    // The clipped corner becomes the origin for sampling: an ROI at x = -10 with width 50 turns
    // into x = 0 with width 40, and destination column 0 starts at source column 0.
    r.x = std::max(srcRoi.x, 0);
    r.y = std::max(srcRoi.y, 0);
    // Summed in 64 bits, since x + width may exceed the range of int.
    const long long right =
        std::min<long long>(static_cast<long long>(srcRoi.x) + srcRoi.width, srcSize.width);
    const long long bottom =
        std::min<long long>(static_cast<long long>(srcRoi.y) + srcRoi.height, srcSize.height);
    if (right <= r.x || bottom <= r.y)
        return ippStsWrongIntersectROI;
    r.width = static_cast<int>(right - r.x);
    r.height = static_cast<int>(bottom - r.y);
    // Refuses a result smaller than one pixel on either axis, such as 10 pixels at factor 0.05.
    // The tolerance admits reciprocal factors whose product rounds just below one, as 49 * (1.0 /
    // 49) does.
    if (r.width * xFactor < 1.0 - 1e-9 || r.height * yFactor < 1.0 - 1e-9)
        return ippStsResizeNoOperationErr;
    // Guard tables against absurd factors (a huge super-sampling footprint).
    if ((kind == IPPI_INTER_SUPER) && (1.0 / xFactor > 1e5 || 1.0 / yFactor > 1e5))
        return ippStsResizeFactorErr;

    // Super-sampling only reduces; an image enlarged on both axes interpolates.
    if (kind == IPPI_INTER_LINEAR ||
        (kind == IPPI_INTER_SUPER && xFactor >= 1.0 && yFactor >= 1.0)) {
        ResizeLinear8u(pSrc, srcStep, r, pDst, dstStep, dstRoiSize, xFactor, yFactor, ch,
                       keepAlpha);
        return ippStsNoErr;
    }
    if (kind == IPPI_INTER_CUBIC) {
        return ResizeCubic8u(pSrc, srcStep, r, pDst, dstStep, dstRoiSize, xFactor, yFactor, ch,
                             keepAlpha);
    }
    // Left at this point are nearest, Lanczos, and super-sampling that reduces at least one axis.
    // The tables use the clipped lengths, and ResampleRows adds the ROI origin back.
    const Taps tx = BuildTaps(dstRoiSize.width, r.width, xFactor, kind);
    const Taps ty = BuildTaps(dstRoiSize.height, r.height, yFactor, kind);
    switch (ch) {
        case 1:
            ResampleRows<1, false>(pSrc, srcStep, r, pDst, dstStep, dstRoiSize, tx, ty);
            break;
        case 3:
            ResampleRows<3, false>(pSrc, srcStep, r, pDst, dstStep, dstRoiSize, tx, ty);
            break;
        // Four channels, the only other count the entry points pass.
        default:
            if (keepAlpha)
                ResampleRows<4, true>(pSrc, srcStep, r, pDst, dstStep, dstRoiSize, tx, ty);
            else
                ResampleRows<4, false>(pSrc, srcStep, r, pDst, dstStep, dstRoiSize, tx, ty);
            break;
    }
    return ippStsNoErr;
}

}  // namespace

IppStatus CCPU::ippiResize_8u_C1R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi,
                                  Ipp8u* pDst, int dstStep, IppiSize dstRoiSize, double xFactor,
                                  double yFactor, int interpolation) {
    return Resize(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor,
                  interpolation, 1, false);
}

IppStatus CCPU::ippiResize_8u_C3R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi,
                                  Ipp8u* pDst, int dstStep, IppiSize dstRoiSize, double xFactor,
                                  double yFactor, int interpolation) {
    return Resize(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor,
                  interpolation, 3, false);
}

// Filters the fourth channel like the other three; the colours are not weighted by it.
IppStatus CCPU::ippiResize_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi,
                                  Ipp8u* pDst, int dstStep, IppiSize dstRoiSize, double xFactor,
                                  double yFactor, int interpolation) {
    return Resize(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor,
                  interpolation, 4, false);
}

// Reads four-channel pixels but leaves the fourth byte of each destination pixel untouched, so the
// caller must have set it if it matters.
IppStatus CCPU::ippiResize_8u_AC4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep,
                                   IppiRect srcRoi, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                   double xFactor, double yFactor, int interpolation) {
    return Resize(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor,
                  interpolation, 4, true);
}
