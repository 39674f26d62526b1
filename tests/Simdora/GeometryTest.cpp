#include "Simdora/CPU.h"
#include "tests/Simdora/TestImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A linear ramp stays a linear ramp under linear resize: destination pixel x
// samples source x' = (x + 0.5) / f - 0.5 (clamped to the ROI at the ends).
TEST(Resize, LinearRampStaysLinearInEveryLayout) {
    for (const Layout& l : kLayouts) {
        TestImage src(9, 4, 4, l, 1);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x)
                for (int c = 0; c < 4; ++c)
                    src.At(x, y)[c] = static_cast<std::uint8_t>(20 * x + 5 * y + c);
        for (double f : {1.6, 0.4}) {
            const int dw = static_cast<int>(9 * f), dh = 4;
            TestImage dst(dw, dh, 4, l, 2), before = dst;
            ASSERT_EQ(
                CCPU::ippiResize_8u_AC4R(src.Ptr(), src.Size(), src.Step(), {0, 0, 9, 4}, dst.Ptr(),
                                         dst.Step(), {dw, dh}, f, 1.0, IPPI_INTER_LINEAR),
                ippStsNoErr);
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x) {
                    const double sx = std::clamp((x + 0.5) / f - 0.5, 0.0, 8.0);
                    for (int c = 0; c < 3; ++c)
                        EXPECT_NEAR(dst.At(x, y)[c], 20 * sx + 5 * y + c, 0.51)
                            << "f " << f << " x " << x << " y " << y;
                    EXPECT_EQ(dst.At(x, y)[3], before.At(x, y)[3]);  // AC4: alpha untouched
                }
        }
    }
}

// Linear resize of noise against the exact bilinear value, for every channel
// layout, across sizes that reach the vector loops, their tails and the
// one-pixel edge cases; nothing outside the destination ROI may change.
TEST(Resize, LinearMatchesExactBilinear) {
    struct Case {
        int sw, sh, dw, dh;
        double fx, fy;
    } cases[] = {
        {37, 5, 93, 11, 2.5, 2.2},    // enlarge
        {61, 31, 23, 12, 0.38, 0.4},  // reduce both ways
        {45, 20, 41, 18, 0.91, 0.9},  // slight reduction
        {19, 9, 33, 3, 1.75, 0.35},   // wider but shorter
        {1, 3, 13, 7, 13.0, 2.3},     // one-pixel-wide source
        {2, 1, 17, 2, 8.5, 2.0},      // two columns, one row
        {7, 2, 7, 2, 1.0, 1.0},       // identity
        {100, 4, 37, 9, 0.37, 2.25},  // wide reduction, tall enlargement
    };
    struct Kind {
        int ch;
        bool ac4;
    } kinds[] = {{1, false}, {3, false}, {4, false}, {4, true}};
    for (const Kind& k : kinds)
        for (const Case& c : cases)
            for (const Layout& l : kLayouts) {
                TestImage src(c.sw, c.sh, k.ch, l, 7);
                TestImage dst(c.dw, c.dh, k.ch, l, 9), before = dst;
                auto call = k.ch == 1   ? CCPU::ippiResize_8u_C1R
                            : k.ch == 3 ? CCPU::ippiResize_8u_C3R
                            : k.ac4     ? CCPU::ippiResize_8u_AC4R
                                        : CCPU::ippiResize_8u_C4R;
                const IppStatus st =
                    call(src.Ptr(), src.Size(), src.Step(), {0, 0, c.sw, c.sh}, dst.Ptr(),
                         dst.Step(), {c.dw, c.dh}, c.fx, c.fy, IPPI_INTER_LINEAR);
                ASSERT_EQ(st, ippStsNoErr);
                auto tap = [](int i, double f, int n, int& i0, int& i1) {
                    const double p = std::clamp((i + 0.5) / f - 0.5, 0.0, n - 1.0);
                    i0 = static_cast<int>(p);
                    i1 = std::min(i0 + 1, n - 1);
                    return p - i0;
                };
                for (int y = 0; y < c.dh; ++y)
                    for (int x = 0; x < c.dw; ++x) {
                        int x0, x1, y0, y1;
                        const double ax = tap(x, c.fx, c.sw, x0, x1);
                        const double ay = tap(y, c.fy, c.sh, y0, y1);
                        for (int ch = 0; ch < k.ch; ++ch) {
                            if (k.ac4 && ch == 3) {
                                EXPECT_EQ(dst.At(x, y)[3], before.At(x, y)[3]);
                                continue;
                            }
                            auto px = [&](int sx, int sy) { return src.At(sx, sy)[ch]; };
                            const double top = px(x0, y0) + ax * (px(x1, y0) - px(x0, y0));
                            const double bot = px(x0, y1) + ax * (px(x1, y1) - px(x0, y1));
                            ASSERT_NEAR(dst.At(x, y)[ch], top + ay * (bot - top), 1.0)
                                << "ch " << k.ch << " size " << c.sw << "x" << c.sh << " -> "
                                << c.dw << "x" << c.dh << " at " << x << "," << y << "." << ch;
                        }
                    }
                // Only the ROI is written.
                for (int y = 0; y < c.dh; ++y)
                    for (int x = 0; x < c.dw; ++x)
                        for (int ch = 0; ch < k.ch; ++ch)
                            before.At(x, y)[ch] = dst.At(x, y)[ch];
                ASSERT_EQ(dst.Mem(), before.Mem()) << "ch " << k.ch << " case " << c.sw;
            }
}

TEST(Resize, HandComputedKernels) {
    // A 5 x 1 grey ramp enlarged to 10 x 1: centres at -0.25, 0.25, ... 4.25.
    const Ipp8u row[5] = {0, 45, 90, 135, 180};
    struct Case {
        int kind;
        int first, last;  // indexes checked (cubic needs all four taps inside)
        double expect[10];
    } cases[] = {
        {IPPI_INTER_NN, 0, 9, {0, 0, 45, 45, 90, 90, 135, 135, 180, 180}},
        {IPPI_INTER_LINEAR,
         0,
         9,
         {0, 11.25, 33.75, 56.25, 78.75, 101.25, 123.75, 146.25, 168.75, 180}},
        // Catmull-Rom reproduces a straight line where it does not reach the ends
        {IPPI_INTER_CUBIC, 3, 6, {0, 0, 0, 56.25, 78.75, 101.25, 123.75, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Ipp8u out[10] = {};
        ASSERT_EQ(CCPU::ippiResize_8u_C1R(row, {5, 1}, 5, {0, 0, 5, 1}, out, 10, {10, 1}, 2.0, 1.0,
                                          c.kind),
                  ippStsNoErr);
        for (int i = c.first; i <= c.last; ++i)
            EXPECT_NEAR(out[i], c.expect[i], 0.76) << "kind " << c.kind << " i " << i;
    }
    // Super-sampling by 1/2 averages 2 x 2 blocks.
    const Ipp8u sq[16] = {0, 10, 100, 110, 20, 30, 120, 130, 200, 200, 0, 4, 200, 200, 8, 12};
    Ipp8u half[4] = {};
    ASSERT_EQ(CCPU::ippiResize_8u_C1R(sq, {4, 4}, 4, {0, 0, 4, 4}, half, 2, {2, 2}, 0.5, 0.5,
                                      IPPI_INTER_SUPER),
              ippStsNoErr);
    EXPECT_EQ(half[0], 15);
    EXPECT_EQ(half[1], 115);
    EXPECT_EQ(half[2], 200);
    EXPECT_EQ(half[3], 6);
}

TEST(Resize, ConstantImageStaysConstantForEveryKind) {
    for (int kind : {IPPI_INTER_NN, IPPI_INTER_LINEAR, IPPI_INTER_CUBIC, IPPI_INTER_SUPER,
                     IPPI_INTER_LANCZOS}) {
        std::vector<Ipp8u> src(11 * 7 * 3, 0);
        for (std::size_t i = 0; i < src.size(); ++i)
            src[i] = static_cast<Ipp8u>(i % 3 == 0 ? 255 : (i % 3 == 1 ? 0 : 77));
        std::vector<Ipp8u> dst(5 * 3 * 3, 1);
        ASSERT_EQ(CCPU::ippiResize_8u_C3R(src.data(), {11, 7}, 33, {0, 0, 11, 7}, dst.data(), 15,
                                          {5, 3}, 5.0 / 11, 3.0 / 7, kind),
                  ippStsNoErr);
        for (std::size_t i = 0; i < dst.size(); ++i)
            EXPECT_EQ(dst[i], i % 3 == 0 ? 255 : (i % 3 == 1 ? 0 : 77)) << "kind " << kind;
    }
}

TEST(Resize, BadArguments) {
    Ipp8u s[16] = {}, d[16] = {};
    auto call = [&](double xf, int kind, IppiRect roi = {0, 0, 2, 2}) {
        return CCPU::ippiResize_8u_C4R(s, {2, 2}, 8, roi, d, 8, {2, 2}, xf, 1.0, kind);
    };
    EXPECT_EQ(call(0.0, IPPI_INTER_LINEAR), ippStsResizeFactorErr);
    EXPECT_EQ(call(1.0, 3), ippStsInterpolationErr);
    EXPECT_EQ(call(0.1, IPPI_INTER_LINEAR), ippStsResizeNoOperationErr);
    EXPECT_EQ(call(1.0, IPPI_INTER_LINEAR, {5, 5, 2, 2}), ippStsWrongIntersectROI);
    EXPECT_EQ(CCPU::ippiResize_8u_C4R(nullptr, {2, 2}, 8, {0, 0, 2, 2}, d, 8, {2, 2}, 1, 1, 2),
              ippStsNullPtrErr);
}

TEST(Warp, AffineBoundOfRotatedRect) {
    // A quarter turn (x, y) -> (-y, x) moved by (10, 0).
    const double c[2][3] = {{0, -1, 10}, {1, 0, 0}};
    double b[2][2];
    ASSERT_EQ(CCPU::ippiGetAffineBound({2, 1, 4, 3}, b, c), ippStsNoErr);
    EXPECT_DOUBLE_EQ(b[0][0], 10 - 3);  // corners x 2..5, y 1..3
    EXPECT_DOUBLE_EQ(b[1][0], 10 - 1);
    EXPECT_DOUBLE_EQ(b[0][1], 2);
    EXPECT_DOUBLE_EQ(b[1][1], 5);
    const double singular[2][3] = {{1, 2, 0}, {2, 4, 0}};
    EXPECT_EQ(CCPU::ippiGetAffineBound({0, 0, 2, 2}, b, singular), ippStsCoeffErr);
}

TEST(Warp, QuarterTurnMovesEveryPixel) {
    for (const Layout& l : {kLayouts[0], kLayouts[2]}) {
        TestImage src(3, 2, 4, l, 5);
        TestImage dst(4, 5, 4, l, 6), before = dst;
        const double c[2][3] = {{0, -1, 2}, {1, 0, 1}};  // (x, y) -> (2 - y, 1 + x)
        ASSERT_EQ(
            CCPU::ippiWarpAffine_8u_C4R(src.Ptr(), src.Size(), src.Step(), {0, 0, 3, 2}, dst.Ptr(),
                                        dst.Step(), {0, 0, 4, 5}, c, IPPI_INTER_LINEAR),
            ippStsNoErr);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 4; ++x) {
                const int sx = y - 1, sy = 2 - x;
                const bool inside = sx >= 0 && sx < 3 && sy >= 0 && sy < 2;
                for (int ch = 0; ch < 4; ++ch)
                    EXPECT_EQ(dst.At(x, y)[ch], inside ? src.At(sx, sy)[ch] : before.At(x, y)[ch])
                        << x << "," << y;
            }
    }
}

TEST(Warp, HalfPixelShiftWithSmoothEdges) {
    // A 2 x 1 opaque picture moved right by half a pixel onto a cleared canvas.
    const Ipp8u src[8] = {200, 100, 0, 255, 100, 50, 0, 255};
    Ipp8u dst[4 * 4] = {};
    const double c[2][3] = {{1, 0, 0.5}, {0, 1, 0}};
    ASSERT_EQ(CCPU::ippiWarpAffine_8u_C4R(src, {2, 1}, 8, {0, 0, 2, 1}, dst, 16, {0, 0, 4, 1}, c,
                                          IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE),
              ippStsNoErr);
    // Pixel 0 samples x = -0.5: half the first pixel over the transparent canvas;
    // pixel 1 the mean of both; pixel 2 half the second; pixel 3 nothing.
    const int expect[4][4] = {{100, 50, 0, 128}, {150, 75, 0, 255}, {50, 25, 0, 128}, {0, 0, 0, 0}};
    for (int x = 0; x < 4; ++x)
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(dst[4 * x + ch], expect[x][ch], 1) << x << "," << ch;
    Ipp8u hard[16] = {};
    ASSERT_EQ(CCPU::ippiWarpAffine_8u_C4R(src, {2, 1}, 8, {0, 0, 2, 1}, hard, 16, {0, 0, 4, 1}, c,
                                          IPPI_INTER_LINEAR),
              ippStsNoErr);
    EXPECT_EQ(hard[3], 0);  // without smoothing x = -0.5 lies outside
    EXPECT_EQ(hard[7], 255);
    EXPECT_EQ(hard[11], 0);
}

TEST(Warp, BadArguments) {
    Ipp8u s[16] = {}, d[16] = {};
    const double c[2][3] = {{1, 0, 0}, {0, 1, 0}};
    const double z[2][3] = {{0, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(CCPU::ippiWarpAffine_8u_C4R(s, {2, 2}, 8, {0, 0, 2, 2}, d, 8, {0, 0, 2, 2}, z, 2),
              ippStsCoeffErr);
    EXPECT_EQ(CCPU::ippiWarpAffine_8u_C4R(s, {2, 2}, 8, {0, 0, 2, 2}, d, 8, {0, 0, 2, 2}, c, 8),
              ippStsInterpolationErr);
    EXPECT_EQ(CCPU::ippiWarpAffine_8u_C4R(s, {2, 2}, 4, {0, 0, 2, 2}, d, 8, {0, 0, 2, 2}, c, 2),
              ippStsStepErr);
    EXPECT_EQ(CCPU::ippiWarpAffine_8u_C4R(s, {2, 2}, 8, {0, 0, 2, 2}, d, 8, {0, 0, 0, 2}, c, 2),
              ippStsSizeErr);
}

}  // namespace
