/*
 * Checks integral images, window deviations, a Haar stage, derivative filters and Canny edges on
 * pictures small enough to work out by hand. The functions build on each other: integral images
 * feed the deviation and the Haar stage, and Sobel derivatives feed Canny, so each test asserts
 * its preparing calls before it looks at results. Row steps are passed in bytes, while the tests
 * index their arrays by element.
 */
#include "Simdora/CPU.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// 4 x 3 grey picture and its integral images with start value -2^24.
struct Integrals {
    static constexpr int W = 4, H = 3;
    Ipp8u px[W * H] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Ipp32s sum[(W + 1) * (H + 1)] = {};
    Ipp64f sq[(W + 1) * (H + 1)] = {};
    // Has to run before S or sq is read. The steps are 5 * 4 = 20 and 5 * 8 = 40 bytes, the same
    // numbers the deviation test passes as literals. Only the plain sums begin at -2^24; the
    // squares begin at 0.
    IppStatus Build() {
        return CCPU::ippiSqrIntegral_8u32s64f_C1R(px, W, sum, (W + 1) * 4, sq, (W + 1) * 8, {W, H},
                                                  -16777216, 0);
    }
    // Start value plus the sum of all pixels left of x and above y. Row 0 and column 0 therefore
    // hold the start value alone.
    Ipp32s S(int x, int y) const { return sum[y * (W + 1) + x]; }
};

TEST(Face, IntegralImagesHaveTheExtraRowAndColumn) {
    Integrals in;
    ASSERT_EQ(in.Build(), ippStsNoErr);
    EXPECT_EQ(in.S(0, 0), -16777216);
    EXPECT_EQ(in.S(4, 0), -16777216);
    EXPECT_EQ(in.S(0, 3), -16777216);
    EXPECT_EQ(in.S(4, 3) + 16777216, 78);  // every pixel
    EXPECT_EQ(in.S(2, 2) + 16777216, 1 + 2 + 5 + 6);
    EXPECT_DOUBLE_EQ(in.sq[3 * 5 + 4], 650.0);  // sum of squares 1..12
}

TEST(Face, RectStdDevOfEachWindow) {
    Integrals in;
    ASSERT_EQ(in.Build(), ippStsNoErr);
    // 2 x 2 windows at offset (1, 0): positions (0..1, 0..1).
    Ipp32f dev[2 * 2] = {};
    // The rectangle's x of 1 shifts every window one column to the right. The start value drops
    // out, because a window's sum is made of differences between corners.
    ASSERT_EQ(CCPU::ippiRectStdDev_32s32f_C1R(in.sum, 20, in.sq, 40, dev, 8, {2, 2}, {1, 0, 2, 2}),
              ippStsNoErr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            // Recomputes the deviation straight from the pixels. The first window holds 2, 3, 6
            // and 7: s = 18, q = 98, so the variance is 24.5 - 20.25 = 4.25 and the deviation
            // about 2.06.
            double s = 0, q = 0;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    double v = in.px[(y + j) * 4 + x + 1 + i];
                    s += v;
                    q += v * v;
                }
            EXPECT_NEAR(dev[y * 2 + x], std::sqrt(q / 4 - (s / 4) * (s / 4)), 1e-4);
        }
}

// One stage with one two-rectangle feature: left half minus right half of a 2 x 1
// window. It passes where the left pixel is brighter by more than the threshold.
TEST(Face, OneFeatureHaarStageClearsRejectedPositions) {
    const Ipp8u px[5] = {50, 10, 10, 60, 10};
    // A 5 x 1 picture needs 6 x 2 integral entries, hence the steps of 24 and 48 bytes.
    Ipp32s sum[6 * 2];
    Ipp64f sq[6 * 2];
    ASSERT_EQ(CCPU::ippiSqrIntegral_8u32s64f_C1R(px, 5, sum, 24, sq, 48, {5, 1}, 0, 0),
              ippStsNoErr);
    const IppiRect rects[2] = {{0, 0, 1, 1}, {1, 0, 1, 1}};
    const Ipp32f weights[2] = {1.0f, -1.0f};
    // A difference below 20 scores 0 and one above it scores 1, so the stage threshold of 0.5
    // passed later separates the two. The norm of 1 at each position leaves the 20 unscaled.
    const Ipp32f thr[1] = {20.0f}, val1[1] = {0.0f}, val2[1] = {1.0f};
    const int num[1] = {2};
    IppiHaarClassifier_32f* st = nullptr;
    ASSERT_EQ(CCPU::ippiHaarClassifierInitAlloc_32f(&st, rects, weights, thr, val1, val2, num, 1),
              ippStsNoErr);
    IppiSize size{};
    ASSERT_EQ(CCPU::ippiGetHaarClassifierSize_32f(st, &size), ippStsNoErr);
    // The window is the extent of the rectangles together: the second starts at column 1 and is 1
    // wide, giving 2. A row of 5 pixels thus has 4 positions.
    EXPECT_EQ(size.width, 2);
    EXPECT_EQ(size.height, 1);
    const Ipp32f norm[4] = {1, 1, 1, 1};
    Ipp8u mask[4] = {255, 255, 255, 0};
    int positive = -1;
    // Differences at positions 0..3: 40, 0, -50, 50 (position 3 is already cleared).
    ASSERT_EQ(CCPU::ippiApplyHaarClassifier_32s32f_C1R(sum, 24, norm, 16, mask, 4, {4, 1},
                                                       &positive, 0.5f, st),
              ippStsNoErr);
    // Position 3 would pass with 50, but its mask was 0 on entry, so it is neither counted nor set
    // again.
    EXPECT_EQ(positive, 1);
    EXPECT_EQ(mask[0], 255);
    EXPECT_EQ(mask[1], 0);
    EXPECT_EQ(mask[2], 0);
    EXPECT_EQ(mask[3], 0);
    EXPECT_EQ(CCPU::ippiHaarClassifierFree_32f(st), ippStsNoErr);
    // A feature without rectangles is refused. st still holds the freed address at this point, so
    // the null check proves that the failing call resets the pointer.
    const int bad[1] = {0};
    EXPECT_EQ(CCPU::ippiHaarClassifierInitAlloc_32f(&st, rects, weights, thr, val1, val2, bad, 1),
              ippStsSizeErr);
    EXPECT_EQ(st, nullptr);
}

TEST(Face, SobelAndScharrKernels) {
    // 4 x 4 with one bright pixel at (1, 1); replicated border.
    Ipp8u px[16] = {};
    px[1 * 4 + 1] = 10;
    Ipp16s dx[16], dy[16], sx[16], sy[16];
    Ipp8u buf[64];
    int n = 0;
    ASSERT_EQ(CCPU::ippiFilterSobelNegVertGetBufferSize_8u16s_C1R({4, 4}, ippMskSize3x3, &n),
              ippStsNoErr);
    // The buffer has a fixed size, so the filter may run only if the size it asks for fits.
    ASSERT_LE(n, 64);
    ASSERT_EQ(CCPU::ippiFilterSobelNegVertBorder_8u16s_C1R(px, 4, dx, 8, {4, 4}, ippMskSize3x3,
                                                           ippBorderRepl, 0, buf),
              ippStsNoErr);
    ASSERT_EQ(CCPU::ippiFilterSobelHorizBorder_8u16s_C1R(px, 4, dy, 8, {4, 4}, ippMskSize3x3,
                                                         ippBorderRepl, 0, buf),
              ippStsNoErr);
    ASSERT_EQ(
        CCPU::ippiFilterScharrVertBorder_8u16s_C1R(px, 4, sx, 8, {4, 4}, ippBorderRepl, 0, buf),
        ippStsNoErr);
    ASSERT_EQ(
        CCPU::ippiFilterScharrHorizBorder_8u16s_C1R(px, 4, sy, 8, {4, 4}, ippBorderRepl, 0, buf),
        ippStsNoErr);
    // Right neighbour sees the pixel on its left: -2 x 10; left neighbour +20.
    EXPECT_EQ(dx[1 * 4 + 2], -20);
    EXPECT_EQ(dx[1 * 4 + 0], 20);
    // One row above the bright pixel the kernel weight is 1 instead of 2, hence half the value.
    EXPECT_EQ(dx[0 * 4 + 2], -10);
    EXPECT_EQ(dx[1 * 4 + 1], 0);
    // Row below sees the pixel above it: +2 x 10.
    EXPECT_EQ(dy[2 * 4 + 1], 20);
    // The horizontal kernel takes the row above minus the row below, so the sign flips on the
    // other side of the pixel.
    EXPECT_EQ(dy[0 * 4 + 1], -20);
    // Scharr weighs 3, 10, 3 where Sobel weighs 1, 2, 1: a direct neighbour gives 10 * 10 and a
    // diagonal one 3 * 10.
    EXPECT_EQ(sx[1 * 4 + 2], -100);
    EXPECT_EQ(sx[0 * 4 + 0], 30);
    EXPECT_EQ(sy[2 * 4 + 1], 100);
    EXPECT_EQ(sy[2 * 4 + 2], 30);
    // Constant border 0 vs replicated: the top-left corner pixel differs.
    Ipp8u edge[4] = {8, 8, 8, 8};
    Ipp16s e[4];
    ASSERT_EQ(CCPU::ippiFilterSobelNegVertBorder_8u16s_C1R(edge, 2, e, 4, {2, 2}, ippMskSize3x3,
                                                           ippBorderConst, 0, buf),
              ippStsNoErr);
    // With a replicated border the left column would equal the right one and the result would be
    // 0.
    EXPECT_EQ(e[0], 2 * 8 + 8);  // right column only: border row above, rows 0 and 1
    EXPECT_EQ(CCPU::ippiFilterSobelNegVertBorder_8u16s_C1R(edge, 2, e, 4, {2, 2}, ippMskSize5x5,
                                                           static_cast<IppiBorderType>(99), 0, buf),
              ippStsBorderErr);
}

TEST(Face, CannyFindsAStepEdge) {
    // 8 x 6 picture, dark left half, bright right half; 3 x 3 Sobel derivatives.
    const int W = 8, H = 6;
    std::vector<Ipp8u> px(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            px[y * W + x] = x < 4 ? 10 : 200;
    std::vector<Ipp16s> dx(W * H), dy(W * H);
    Ipp8u fbuf[64];
    ASSERT_EQ(CCPU::ippiFilterSobelNegVertBorder_8u16s_C1R(px.data(), W, dx.data(), W * 2, {W, H},
                                                           ippMskSize3x3, ippBorderRepl, 0, fbuf),
              ippStsNoErr);
    ASSERT_EQ(CCPU::ippiFilterSobelHorizBorder_8u16s_C1R(px.data(), W, dy.data(), W * 2, {W, H},
                                                         ippMskSize3x3, ippBorderRepl, 0, fbuf),
              ippStsNoErr);
    int n = 0;
    ASSERT_EQ(CCPU::ippiCannyGetSize({W, H}, &n), ippStsNoErr);
    std::vector<Ipp8u> buf(n);
    // Filled with 7, which is neither 0 nor 255, so a pixel that Canny leaves unwritten fails the
    // check below.
    std::vector<Ipp8u> edges(W * H, 7);
    ASSERT_EQ(CCPU::ippiCanny_16s8u_C1R(dx.data(), W * 2, dy.data(), W * 2, edges.data(), W, {W, H},
                                        8, 24, buf.data()),
              ippStsNoErr);
    // Columns 3 and 4 both have |dx| = 760; suppression keeps exactly one column.
    for (int y = 0; y < H; ++y) {
        int count = 0;
        for (int x = 0; x < W; ++x) {
            EXPECT_TRUE(edges[y * W + x] == 0 || edges[y * W + x] == 255);
            if (edges[y * W + x])
                ++count;
            if (x < 3 || x > 4) {
                EXPECT_EQ(edges[y * W + x], 0) << x << "," << y;
            }
        }
        EXPECT_EQ(count, 1) << "row " << y;
    }
    // A low threshold above the high one is refused.
    EXPECT_EQ(CCPU::ippiCanny_16s8u_C1R(dx.data(), W * 2, dy.data(), W * 2, edges.data(), W, {W, H},
                                        30, 10, buf.data()),
              ippStsBadArgErr);
}

}  // namespace
