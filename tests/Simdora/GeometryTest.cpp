#include "Simdora/CPU.h"
#include "tests/Simdora/TestImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>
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

// Catmull-Rom, the cubic kernel the resize uses.
double CatmullRom(double t) {
    t = std::fabs(t);
    if (t < 1)
        return (1.5 * t - 2.5) * t * t + 1;
    if (t < 2)
        return ((-0.5 * t + 2.5) * t - 4) * t + 2;
    return 0;
}

// Source taps of destination index i on one axis, with their weights.
std::vector<std::pair<int, double>> ExactTaps(int kind, int i, double f, int n) {
    if (kind == IPPI_INTER_LINEAR) {
        const double p = std::clamp((i + 0.5) / f - 0.5, 0.0, n - 1.0);
        const int i0 = static_cast<int>(p), i1 = std::min(i0 + 1, n - 1);
        return {{i0, 1 - (p - i0)}, {i1, p - i0}};
    }
    const double c = (i + 0.5) / f - 0.5, b = std::floor(c);
    std::vector<std::pair<int, double>> taps;
    for (int k = -1; k <= 2; ++k)
        taps.push_back({std::clamp(static_cast<int>(b) + k, 0, n - 1), CatmullRom(c - b - k)});
    return taps;
}

// Linear and cubic resize of noise against the exact kernels, for every
// channel layout, across sizes that reach the vector loops, their tails and
// the one-pixel edge cases; nothing outside the destination ROI may change.
TEST(Resize, LinearAndCubicMatchExactKernels) {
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
    // Linear rounds its weights to 1/16384; cubic to 1/16384 as well, with
    // its rows kept to 1/64 between the passes.
    struct Interp {
        int kind;
        double tolerance;
    } interps[] = {{IPPI_INTER_LINEAR, 1.0}, {IPPI_INTER_CUBIC, 0.7}};
    for (const Interp& in : interps)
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
                             dst.Step(), {c.dw, c.dh}, c.fx, c.fy, in.kind);
                    ASSERT_EQ(st, ippStsNoErr);
                    for (int y = 0; y < c.dh; ++y)
                        for (int x = 0; x < c.dw; ++x) {
                            const auto tx = ExactTaps(in.kind, x, c.fx, c.sw);
                            const auto ty = ExactTaps(in.kind, y, c.fy, c.sh);
                            for (int ch = 0; ch < k.ch; ++ch) {
                                if (k.ac4 && ch == 3) {
                                    EXPECT_EQ(dst.At(x, y)[3], before.At(x, y)[3]);
                                    continue;
                                }
                                double v = 0;
                                for (const auto& [iy, wy] : ty)
                                    for (const auto& [ix, wx] : tx)
                                        v += wy * wx * src.At(ix, iy)[ch];
                                ASSERT_NEAR(dst.At(x, y)[ch], std::clamp(v, 0.0, 255.0),
                                            in.tolerance)
                                    << "kind " << in.kind << " ch " << k.ch << " size " << c.sw
                                    << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " at " << x
                                    << "," << y << "." << ch;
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

// A turned and scaled (or mirrored and stretched) picture against exact
// bilinear sampling of the inverse map, with smooth and hard edges: smooth
// edges reach one pixel past the ROI's outer pixel centres and take the
// destination's own pixel for taps outside; hard edges stop at the centres
// and clamp. Positions are kept to 1/256 pixel, so on noise a value may be
// off by up to two levels, and pixels within that of an edge are not judged.
TEST(Warp, TurnedPictureMatchesExactBilinear) {
    struct Map {
        double turn, sx, sy, tx, ty;
    } maps[] = {{20, 0.8, 0.8, 9.3, -4.1}, {-7, -1.1, 1.9, 60.25, -12.75}};
    const IppiRect rois[] = {{2, 1, 49, 35}, {-3, 4, 70, 30}};  // inside, and past the image
    for (const Map& m : maps)
        for (int flags : {IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE, int(IPPI_INTER_LINEAR)})
            for (int li = 0; li < 3; ++li) {
                const bool smooth = flags < 0;
                const IppiRect roi = rois[li % 2];
                TestImage src(53, 37, 4, kLayouts[li], 11);
                TestImage dst(67, 49, 4, kLayouts[(li + 1) % 3], 12), before = dst;
                const double r = m.turn * M_PI / 180;
                const double c[2][3] = {{std::cos(r) * m.sx, -std::sin(r) * m.sy, m.tx},
                                        {std::sin(r) * m.sx, std::cos(r) * m.sy, m.ty}};
                const IppiRect box{1, 2, 65, 46};
                ASSERT_EQ(CCPU::ippiWarpAffine_8u_C4R(src.Ptr(), src.Size(), src.Step(), roi,
                                                      dst.Ptr(), dst.Step(), box, c, flags),
                          ippStsNoErr);
                const int x0 = std::max(roi.x, 0), y0 = std::max(roi.y, 0);
                const int x1 = std::min(roi.x + roi.width, 53) - 1;
                const int y1 = std::min(roi.y + roi.height, 37) - 1;
                const double det = c[0][0] * c[1][1] - c[0][1] * c[1][0];
                int drawn = 0;
                for (int y = 0; y < 49; ++y)
                    for (int x = 0; x < 67; ++x) {
                        const bool inBox = x >= box.x && x < box.x + box.width && y >= box.y &&
                                           y < box.y + box.height;
                        const double u = x - c[0][2], v = y - c[1][2];
                        const double sx = (c[1][1] * u - c[0][1] * v) / det;
                        const double sy = (-c[1][0] * u + c[0][0] * v) / det;
                        const double lo = smooth ? -1 : 0;
                        const double dx = std::min(sx - (x0 + lo), (x1 - lo) - sx);
                        const double dy = std::min(sy - (y0 + lo), (y1 - lo) - sy);
                        if (inBox && std::min(dx, dy) > -0.01 && std::min(dx, dy) < 0.01)
                            continue;  // on the edge: either way is right
                        if (!inBox || dx < 0 || dy < 0 || (smooth && (dx == 0 || dy == 0))) {
                            for (int ch = 0; ch < 4; ++ch)
                                ASSERT_EQ(dst.At(x, y)[ch], before.At(x, y)[ch]) << x << "," << y;
                            continue;
                        }
                        ++drawn;
                        const int bx = static_cast<int>(std::floor(sx));
                        const int by = static_cast<int>(std::floor(sy));
                        auto tap = [&](int px, int py, int ch) -> double {
                            if (px >= x0 && px <= x1 && py >= y0 && py <= y1)
                                return src.At(px, py)[ch];
                            if (smooth)
                                return before.At(x, y)[ch];
                            return src.At(std::clamp(px, x0, x1), std::clamp(py, y0, y1))[ch];
                        };
                        const double fx = sx - bx, fy = sy - by;
                        for (int ch = 0; ch < 4; ++ch) {
                            const double top =
                                tap(bx, by, ch) * (1 - fx) + tap(bx + 1, by, ch) * fx;
                            const double bot =
                                tap(bx, by + 1, ch) * (1 - fx) + tap(bx + 1, by + 1, ch) * fx;
                            ASSERT_NEAR(dst.At(x, y)[ch], top * (1 - fy) + bot * fy, 2.0)
                                << "map " << m.turn << " smooth " << smooth << " layout " << li
                                << " at " << x << "," << y << "." << ch;
                        }
                    }
                EXPECT_GT(drawn, 500);
            }
}

// Maps that send the picture out of reach of fixed point: shrunk to a point,
// moved beyond any coordinate, enlarged until a pixel covers the canvas.
// Only the pixels the exact map reaches change.
TEST(Warp, ExtremeMapsTouchOnlyThePixelsTheyReach) {
    struct Case {
        double c[2][3];
        int changed;  // -1: every pixel
    } cases[] = {
        {{{1e-20, 0, 5}, {0, 1e-20, 5}}, 1},             // the whole picture on pixel (5, 5)
        {{{1, 0, 1e18}, {0, 1, 0}}, 0},                  // far to the right
        {{{1, 0, -3e9}, {0, 1, -3e9}}, 0},               // beyond 32-bit coordinates
        {{{1e12, 0, -3.5e12}, {0, 1e12, -2.5e12}}, -1},  // point (3.5, 2.5) everywhere
    };
    for (const Case& k : cases) {
        TestImage src(8, 6, 4, kLayouts[0], 3);
        TestImage dst(16, 12, 4, kLayouts[1], 4), before = dst;
        ASSERT_EQ(CCPU::ippiWarpAffine_8u_C4R(src.Ptr(), src.Size(), src.Step(), {0, 0, 8, 6},
                                              dst.Ptr(), dst.Step(), {0, 0, 16, 12}, k.c,
                                              IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE),
                  ippStsNoErr);
        int changed = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                changed += std::memcmp(dst.At(x, y), before.At(x, y), 4) != 0;
        if (k.changed >= 0) {
            EXPECT_EQ(changed, k.changed) << k.c[0][0] << " " << k.c[0][2];
            if (k.changed == 1) {
                EXPECT_EQ(std::memcmp(dst.At(5, 5), src.At(0, 0), 4), 0);
            }
            continue;
        }
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    const double top = (src.At(3, 2)[ch] + src.At(4, 2)[ch]) / 2.0;
                    const double bot = (src.At(3, 3)[ch] + src.At(4, 3)[ch]) / 2.0;
                    ASSERT_NEAR(dst.At(x, y)[ch], (top + bot) / 2, 1.0) << x << "," << y;
                }
    }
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
    // A destination rectangle whose right edge passes the largest int.
    EXPECT_EQ(
        CCPU::ippiWarpAffine_8u_C4R(s, {2, 2}, 8, {0, 0, 2, 2}, d, 8, {INT_MAX - 1, 0, 2, 2}, c, 2),
        ippStsSizeErr);
    // Invertible, but the inverse overflows.
    const double thin[2][3] = {{1e-310, 0, 0}, {0, 1e300, 0}};
    EXPECT_EQ(CCPU::ippiWarpAffine_8u_C4R(s, {2, 2}, 8, {0, 0, 2, 2}, d, 8, {0, 0, 2, 2}, thin, 2),
              ippStsCoeffErr);
}

}  // namespace
