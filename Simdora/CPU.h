#pragma once

// Image and signal primitives with the interface and results of the IPP
// functions of the same names. Steps are signed byte distances between rows
// (negative for bottom-up images, the pointer then at the lowest row in
// memory); C4 functions process all four bytes of a pixel, AC4 functions the
// first three and leave the destination's fourth byte alone, C4C functions
// one channel addressed by the pointer. Every function returns a status:
// ippStsNoErr (0) on success, a negative error for bad arguments. The
// instruction-set level the vector paths use is in Simdora/CpuLevel.h.

#include "Simdora/IppTypes.h"

class CCPU {
public:
    CCPU() = delete;

    // --- Memory ---------------------------------------------------------
    // 32-byte aligned rows; *pStepBytes receives the row stride (a multiple of 32).
    static Ipp8u* ippiMalloc_8u_C4(int widthPixels, int heightPixels, int* pStepBytes);
    static Ipp8u* ippiMalloc_8u_C1(int widthPixels, int heightPixels, int* pStepBytes);
    static void ippiFree(void* ptr);
    static Ipp8u* ippsMalloc_8u(int len);
    static void ippsFree(void* ptr);

    // --- Fill and copy --------------------------------------------------
    static IppStatus ippiSet_8u_C1R(Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roiSize);
    static IppStatus ippiSet_8u_C4R(const Ipp8u value[4], Ipp8u* pDst, int dstStep,
                                    IppiSize roiSize);
    static IppStatus ippiSet_8u_C4CR(Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roiSize);
    static IppStatus ippiSet_8u_AC4R(const Ipp8u value[3], Ipp8u* pDst, int dstStep,
                                     IppiSize roiSize);
    static IppStatus ippiCopy_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                     IppiSize roiSize);
    static IppStatus ippiCopy_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                      IppiSize roiSize);
    static IppStatus ippiCopy_8u_C4CR(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                      IppiSize roiSize);
    static IppStatus ippiCopy_8u_AC4C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                        IppiSize roiSize);
    // Destination of srcRoiSize grown by the borders; edge pixels repeated outwards.
    static IppStatus ippiCopyReplicateBorder_8u_AC4R(const Ipp8u* pSrc, int srcStep,
                                                     IppiSize srcRoiSize, Ipp8u* pDst, int dstStep,
                                                     IppiSize dstRoiSize, int topBorderHeight,
                                                     int leftBorderWidth);
    static IppStatus ippiMirror_8u_AC4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                         IppiAxis flip);

    // --- Arithmetic and logic -------------------------------------------
    // Sfs: result = saturate(round_half_even((a op b) * 2^-scaleFactor)).
    static IppStatus ippiAddC_8u_C4RSfs(const Ipp8u* pSrc, int srcStep, const Ipp8u value[4],
                                        Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                        int scaleFactor);
    static IppStatus ippiAddC_8u_C4IRSfs(const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep,
                                         IppiSize roiSize, int scaleFactor);
    static IppStatus ippiSubC_8u_C4RSfs(const Ipp8u* pSrc, int srcStep, const Ipp8u value[4],
                                        Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                        int scaleFactor);
    static IppStatus ippiSubC_8u_C4IRSfs(const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep,
                                         IppiSize roiSize, int scaleFactor);
    static IppStatus ippiSubC_8u_AC4IRSfs(const Ipp8u value[3], Ipp8u* pSrcDst, int srcDstStep,
                                          IppiSize roiSize, int scaleFactor);
    // srcDst = srcDst * src / 255, rounded.
    static IppStatus ippiMulScale_8u_C4IR(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst,
                                          int srcDstStep, IppiSize roiSize);
    static IppStatus ippiMulCScale_8u_C4IR(const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep,
                                           IppiSize roiSize);
    static IppStatus ippiOr_8u_AC4IR(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst, int srcDstStep,
                                     IppiSize roiSize);
    static IppStatus ippiXor_8u_AC4IR(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst,
                                      int srcDstStep, IppiSize roiSize);
    static IppStatus ippsAdd_16s_I(const Ipp16s* pSrc, Ipp16s* pSrcDst, int len);
    static IppStatus ippsXorC_8u_I(Ipp8u val, Ipp8u* pSrcDst, int len);

    // --- Alpha ----------------------------------------------------------
    static IppStatus ippiAlphaPremul_8u_AC4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize);
    // pSrc1 is the upper image; the result's alpha is written too.
    static IppStatus ippiAlphaComp_8u_AC4R(const Ipp8u* pSrc1, int src1Step, const Ipp8u* pSrc2,
                                           int src2Step, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                           IppiAlphaType alphaType);
    // Constant alphas in place of the pixels' own; colour channels only.
    static IppStatus ippiAlphaCompC_8u_AC4R(const Ipp8u* pSrc1, int src1Step, Ipp8u alpha1,
                                            const Ipp8u* pSrc2, int src2Step, Ipp8u alpha2,
                                            Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                            IppiAlphaType alphaType);

    // --- Geometry -------------------------------------------------------
    // Destination pixel (x, y) samples the source at (x / xFactor, y / yFactor)
    // relative to srcRoi's origin; interpolation NN, LINEAR, CUBIC, SUPER or LANCZOS.
    static IppStatus ippiResize_8u_C1R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep,
                                       IppiRect srcRoi, Ipp8u* pDst, int dstStep,
                                       IppiSize dstRoiSize, double xFactor, double yFactor,
                                       int interpolation);
    static IppStatus ippiResize_8u_C3R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep,
                                       IppiRect srcRoi, Ipp8u* pDst, int dstStep,
                                       IppiSize dstRoiSize, double xFactor, double yFactor,
                                       int interpolation);
    static IppStatus ippiResize_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep,
                                       IppiRect srcRoi, Ipp8u* pDst, int dstStep,
                                       IppiSize dstRoiSize, double xFactor, double yFactor,
                                       int interpolation);
    static IppStatus ippiResize_8u_AC4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep,
                                        IppiRect srcRoi, Ipp8u* pDst, int dstStep,
                                        IppiSize dstRoiSize, double xFactor, double yFactor,
                                        int interpolation);
    // bound[0] = (xmin, ymin), bound[1] = (xmax, ymax) of the mapped ROI corners.
    static IppStatus ippiGetAffineBound(IppiRect srcRoi, double bound[2][2],
                                        const double coeffs[2][3]);
    // x' = c00 x + c01 y + c02, y' = c10 x + c11 y + c12 (forward map, source to destination).
    static IppStatus ippiWarpAffine_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep,
                                           IppiRect srcRoi, Ipp8u* pDst, int dstStep,
                                           IppiRect dstRoi, const double coeffs[2][3],
                                           int interpolation);

    // --- Filters and colour ---------------------------------------------
    // The source must hold the mask's border around the ROI.
    static IppStatus ippiFilterBox_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                          IppiSize dstRoiSize, IppiSize maskSize, IppiPoint anchor);
    static IppStatus ippiFilterBox_8u_AC4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                            IppiSize maskSize, IppiPoint anchor);
    // nLevels[c] levels give nLevels[c] - 1 bins per channel.
    static IppStatus ippiHistogramEven_8u_AC4R(const Ipp8u* pSrc, int srcStep, IppiSize roiSize,
                                               Ipp32s* pHist[3], int nLevels[3],
                                               Ipp32s lowerLevel[3], Ipp32s upperLevel[3]);
    // gray = 0.299 c0 + 0.587 c1 + 0.114 c2.
    static IppStatus ippiRGBToGray_8u_C3C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst,
                                            int dstStep, IppiSize roiSize);
    static IppStatus ippiRGBToGray_8u_AC4C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst,
                                             int dstStep, IppiSize roiSize);
    // Source bytes H, L, S (0..255 scales) to R, G, B.
    static IppStatus ippiHLSToRGB_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                          IppiSize roiSize);

    // --- Face detection -------------------------------------------------
    // Integral images of (width + 1) x (height + 1) entries, first row and column = val.
    static IppStatus ippiSqrIntegral_8u32s64f_C1R(const Ipp8u* pSrc, int srcStep, Ipp32s* pDst,
                                                  int dstStep, Ipp64f* pSqr, int sqrStep,
                                                  IppiSize roiSize, Ipp32s val, Ipp64f valSqr);
    static IppStatus ippiRectStdDev_32s32f_C1R(const Ipp32s* pSrc, int srcStep, const Ipp64f* pSqr,
                                               int sqrStep, Ipp32f* pDst, int dstStep,
                                               IppiSize roiSize, IppiRect rect);
    // length classifiers; classifier i has pNum[i] rectangles with their weights.
    static IppStatus ippiHaarClassifierInitAlloc_32f(IppiHaarClassifier_32f** pState,
                                                     const IppiRect* pFeature,
                                                     const Ipp32f* pWeight,
                                                     const Ipp32f* pThreshold, const Ipp32f* pVal1,
                                                     const Ipp32f* pVal2, const int* pNum,
                                                     int length);
    static IppStatus ippiHaarClassifierFree_32f(IppiHaarClassifier_32f* pState);
    static IppStatus ippiGetHaarClassifierSize_32f(IppiHaarClassifier_32f* pState, IppiSize* pSize);
    // Clears mask positions whose stage sum falls below threshold; *pPositive is the count left.
    static IppStatus ippiApplyHaarClassifier_32s32f_C1R(const Ipp32s* pSrc, int srcStep,
                                                        const Ipp32f* pNorm, int normStep,
                                                        Ipp8u* pMask, int maskStep,
                                                        IppiSize roiSize, int* pPositive,
                                                        Ipp32f threshold,
                                                        IppiHaarClassifier_32f* pState);
    static IppStatus ippiCannyGetSize(IppiSize roiSize, int* pBufferSize);
    static IppStatus ippiCanny_16s8u_C1R(Ipp16s* pSrcDx, int srcDxStep, Ipp16s* pSrcDy,
                                         int srcDyStep, Ipp8u* pDstEdges, int dstEdgeStep,
                                         IppiSize roiSize, Ipp32f lowThresh, Ipp32f highThresh,
                                         Ipp8u* pBuffer);
    static IppStatus ippiFilterSobelHorizGetBufferSize_8u16s_C1R(IppiSize roiSize,
                                                                 IppiMaskSize mask,
                                                                 int* pBufferSize);
    static IppStatus ippiFilterSobelNegVertGetBufferSize_8u16s_C1R(IppiSize roiSize,
                                                                   IppiMaskSize mask,
                                                                   int* pBufferSize);
    static IppStatus ippiFilterScharrHorizGetBufferSize_8u16s_C1R(IppiSize roiSize,
                                                                  int* pBufferSize);
    static IppStatus ippiFilterScharrVertGetBufferSize_8u16s_C1R(IppiSize roiSize,
                                                                 int* pBufferSize);
    static IppStatus ippiFilterSobelHorizBorder_8u16s_C1R(const Ipp8u* pSrc, int srcStep,
                                                          Ipp16s* pDst, int dstStep,
                                                          IppiSize roiSize, IppiMaskSize mask,
                                                          IppiBorderType borderType,
                                                          Ipp8u borderValue, Ipp8u* pBuffer);
    static IppStatus ippiFilterSobelNegVertBorder_8u16s_C1R(const Ipp8u* pSrc, int srcStep,
                                                            Ipp16s* pDst, int dstStep,
                                                            IppiSize roiSize, IppiMaskSize mask,
                                                            IppiBorderType borderType,
                                                            Ipp8u borderValue, Ipp8u* pBuffer);
    static IppStatus ippiFilterScharrHorizBorder_8u16s_C1R(const Ipp8u* pSrc, int srcStep,
                                                           Ipp16s* pDst, int dstStep,
                                                           IppiSize roiSize,
                                                           IppiBorderType borderType,
                                                           Ipp8u borderValue, Ipp8u* pBuffer);
    static IppStatus ippiFilterScharrVertBorder_8u16s_C1R(const Ipp8u* pSrc, int srcStep,
                                                          Ipp16s* pDst, int dstStep,
                                                          IppiSize roiSize,
                                                          IppiBorderType borderType,
                                                          Ipp8u borderValue, Ipp8u* pBuffer);
};
