#pragma once

// Value types, status codes and constants of the image primitives, with the
// numeric values that callers written against the IPP interface expect.

#include <cstdint>

using Ipp8u = std::uint8_t;
using Ipp8s = std::int8_t;
using Ipp16u = std::uint16_t;
using Ipp16s = std::int16_t;
using Ipp32u = std::uint32_t;
using Ipp32s = std::int32_t;
using Ipp32f = float;
using Ipp64f = double;
using IppStatus = int;

struct IppiSize {
    int width;
    int height;
};

struct IppiPoint {
    int x;
    int y;
};

struct IppiRect {
    int x;
    int y;
    int width;
    int height;
};

// Status values: 0 success, negative errors, positive warnings.
enum : IppStatus {
    ippStsWrongIntersectQuad = 30,
    ippStsWrongIntersectROI = 29,
    ippStsNoOperation = 1,
    ippStsNoErr = 0,
    ippStsErr = -2,
    ippStsNoMemErr = -4,
    ippStsBadArgErr = -5,
    ippStsSizeErr = -6,
    ippStsRangeErr = -7,
    ippStsNullPtrErr = -8,
    ippStsMemAllocErr = -9,
    ippStsDivByZeroErr = -10,
    ippStsOutOfRangeErr = -11,
    ippStsStepErr = -14,
    ippStsThresholdErr = -18,
    ippStsMirrorFlipErr = -21,
    ippStsInterpolationErr = -22,
    ippStsResizeFactorErr = -23,
    ippStsMaskSizeErr = -33,
    ippStsAnchorErr = -34,
    ippStsAlphaTypeErr = -50,
    ippStsCoeffErr = -56,
    ippStsRectErr = -57,
    ippStsHistoNofLevelsErr = -107,
    ippStsResizeNoOperationErr = -201,
    ippStsBorderErr = -225,
};

// Interpolation kinds of resize and warp, optionally or-ed with IPPI_SMOOTH_EDGE.
enum : int {
    IPPI_INTER_NN = 1,
    IPPI_INTER_LINEAR = 2,
    IPPI_INTER_CUBIC = 4,
    IPPI_INTER_SUPER = 8,
    IPPI_INTER_LANCZOS = 16,
};
constexpr int IPPI_SMOOTH_EDGE = static_cast<int>(0x80000000u);

// Compositing operators; the premultiplied forms are the plain ones + 6.
enum IppiAlphaType : int {
    ippAlphaOver = 0,
    ippAlphaIn = 1,
    ippAlphaOut = 2,
    ippAlphaATop = 3,
    ippAlphaXor = 4,
    ippAlphaPlus = 5,
    ippAlphaOverPremul = 6,
    ippAlphaInPremul = 7,
    ippAlphaOutPremul = 8,
    ippAlphaATopPremul = 9,
    ippAlphaXorPremul = 10,
    ippAlphaPlusPremul = 11,
};

enum IppiAxis : int {
    ippAxsHorizontal = 0,  // flip top to bottom
    ippAxsVertical = 1,    // flip left to right
    ippAxsBoth = 2,
};

enum IppiMaskSize : int {
    ippMskSize3x3 = 33,
    ippMskSize5x5 = 55,
};

enum IppiBorderType : int {
    ippBorderConst = 0,
    ippBorderRepl = 1,
    ippBorderWrap = 2,
    ippBorderMirror = 3,   // 012... -> 21012...
    ippBorderMirrorR = 4,  // 012... -> 210012...
    ippBorderInMem = 6,    // the pixels around the region are in memory
};

// Opaque classifier set built by ippiHaarClassifierInitAlloc_32f.
struct IppiHaarClassifier_32f;
