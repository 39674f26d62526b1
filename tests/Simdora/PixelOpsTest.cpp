/*
 * Compares the CCPU pixel and signal operations with plain scalar arithmetic. Most pixel tests
 * give the real output and the expected image the same starting bytes, apply the reference to one
 * and the call to the other, then compare the whole memory blocks, so a stray write to padding or
 * alpha fails as surely as a wrong value. CheckOp does this for the table of simple operations;
 * blending, mirroring and border copies build their own expectations. The last tests cover
 * saturation, error statuses and allocation.
 */
#include "Simdora/CPU.h"
#include "tests/Simdora/TestImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// Rounds t / 255 to the nearest integer. Since 255 is odd, an integer t never lands on a tie: 127
// gives 0 and 128 gives 1.
int RoundDiv255(int t) {
    return static_cast<int>(std::floor(t / 255.0 + 0.5));
}

// Runs op on src/dst laid out as each layout and compares every byte of the
// destination block (ROI and surroundings) with ref applied to the same input.
void CheckOp(int w, int h, const std::function<IppStatus(TestImage&, TestImage&)>& op,
             const std::function<void(const std::uint8_t* s, std::uint8_t* d)>& ref) {
    for (const Layout& l : kLayouts) {
        // dst and expect share seed 9 and so start out equal; references that read the old
        // destination, or leave part of it alone, depend on that.
        TestImage src(w, h, 4, l, 7), dst(w, h, 4, l, 9), expect(w, h, 4, l, 9);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ref(src.At(x, y), expect.At(x, y));
        // A failed ASSERT returns from CheckOp only, skipping its remaining layouts; the caller
        // still goes on to its next size or operation.
        ASSERT_EQ(op(src, dst), ippStsNoErr);
        ASSERT_EQ(dst.Mem(), expect.Mem()) << "pad " << l.pad << " bottomUp " << l.bottomUp;
    }
}

TEST(PixelOps, ByteOperationsMatchReference) {
    // The 200 makes AddC saturate for source bytes above 55, and the 0 covers a channel that adds
    // nothing or multiplies to zero.
    const Ipp8u v4[4] = {10, 200, 0, 77};
    // op receives the source and destination images, while ref handles one pixel, with d as both
    // old value and result. Operations without a source ignore their first argument.
    struct Case {
        std::string name;
        std::function<IppStatus(TestImage&, TestImage&)> op;
        std::function<void(const std::uint8_t*, std::uint8_t*)> ref;
    };
    const Case cases[] = {
        {"Set_C4R",
         [&](TestImage&, TestImage& d) {
             return CCPU::ippiSet_8u_C4R(v4, d.Ptr(), d.Step(), d.Size());
         },
         [&](const std::uint8_t*, std::uint8_t* d) {
             for (int c = 0; c < 4; ++c)
                 d[c] = v4[c];
         }},
        {"Set_AC4R keeps alpha",
         [&](TestImage&, TestImage& d) {
             return CCPU::ippiSet_8u_AC4R(v4, d.Ptr(), d.Step(), d.Size());
         },
         [&](const std::uint8_t*, std::uint8_t* d) {
             for (int c = 0; c < 3; ++c)
                 d[c] = v4[c];
         }},
        {"Set_C4CR on alpha",
         [&](TestImage&, TestImage& d) {
             // Starting 3 bytes in makes the single-channel call hit alpha; it must then write
             // only every fourth byte.
             return CCPU::ippiSet_8u_C4CR(255, d.Ptr() + 3, d.Step(), d.Size());
         },
         [&](const std::uint8_t*, std::uint8_t* d) { d[3] = 255; }},
        {"Copy_C4R",
         [&](TestImage& s, TestImage& d) {
             return CCPU::ippiCopy_8u_C4R(s.Ptr(), s.Step(), d.Ptr(), d.Step(), d.Size());
         },
         [&](const std::uint8_t* s, std::uint8_t* d) {
             for (int c = 0; c < 4; ++c)
                 d[c] = s[c];
         }},
        {"Copy_AC4R",
         [&](TestImage& s, TestImage& d) {
             return CCPU::ippiCopy_8u_AC4R(s.Ptr(), s.Step(), d.Ptr(), d.Step(), d.Size());
         },
         [&](const std::uint8_t* s, std::uint8_t* d) {
             for (int c = 0; c < 3; ++c)
                 d[c] = s[c];
         }},
        {"Copy_C4CR channel 0 to alpha",
         [&](TestImage& s, TestImage& d) {
             // The two pointers select the channels independently: source byte 0 goes to
             // destination byte 3.
             return CCPU::ippiCopy_8u_C4CR(s.Ptr(), s.Step(), d.Ptr() + 3, d.Step(), d.Size());
         },
         [&](const std::uint8_t* s, std::uint8_t* d) { d[3] = s[0]; }},
        {"AddC_C4RSfs saturates",
         [&](TestImage& s, TestImage& d) {
             return CCPU::ippiAddC_8u_C4RSfs(s.Ptr(), s.Step(), v4, d.Ptr(), d.Step(), d.Size(), 0);
         },
         [&](const std::uint8_t* s, std::uint8_t* d) {
             for (int c = 0; c < 4; ++c)
                 d[c] = static_cast<std::uint8_t>(std::min(255, s[c] + v4[c]));
         }},
        {"SubC_C4RSfs scale 1 rounds half to even",
         [&](TestImage& s, TestImage& d) {
             return CCPU::ippiSubC_8u_C4RSfs(s.Ptr(), s.Step(), v4, d.Ptr(), d.Step(), d.Size(), 1);
         },
         [&](const std::uint8_t* s, std::uint8_t* d) {
             for (int c = 0; c < 4; ++c) {
                 // Differences below zero become 0. With scale 1 the rest is halved: 15 - 10 = 5
                 // gives 2.5 and rounds to 2, while 17 - 10 = 7 gives 3.5 and rounds to 4.
                 int r = std::max(0, s[c] - v4[c]);
                 d[c] = static_cast<std::uint8_t>(std::nearbyint(r / 2.0));  // FE_TONEAREST: even
             }
         }},
        {"MulScale_C4IR",
         [&](TestImage& s, TestImage& d) {
             // In the in-place calls d is the second operand as well as the result.
             return CCPU::ippiMulScale_8u_C4IR(s.Ptr(), s.Step(), d.Ptr(), d.Step(), d.Size());
         },
         [&](const std::uint8_t* s, std::uint8_t* d) {
             for (int c = 0; c < 4; ++c)
                 d[c] = static_cast<std::uint8_t>(RoundDiv255(s[c] * d[c]));
         }},
        {"MulCScale_C4IR",
         [&](TestImage&, TestImage& d) {
             return CCPU::ippiMulCScale_8u_C4IR(v4, d.Ptr(), d.Step(), d.Size());
         },
         [&](const std::uint8_t*, std::uint8_t* d) {
             for (int c = 0; c < 4; ++c)
                 d[c] = static_cast<std::uint8_t>(RoundDiv255(v4[c] * d[c]));
         }},
        {"Xor_AC4IR",
         [&](TestImage& s, TestImage& d) {
             return CCPU::ippiXor_8u_AC4IR(s.Ptr(), s.Step(), d.Ptr(), d.Step(), d.Size());
         },
         [&](const std::uint8_t* s, std::uint8_t* d) {
             for (int c = 0; c < 3; ++c)
                 d[c] ^= s[c];
         }},
        {"AlphaPremul_AC4IR",
         [&](TestImage&, TestImage& d) {
             return CCPU::ippiAlphaPremul_8u_AC4IR(d.Ptr(), d.Step(), d.Size());
         },
         [&](const std::uint8_t*, std::uint8_t* d) {
             // The loop stops before alpha, so d[3] is still the original factor for all three
             // colours. Colour 200 with alpha 128 gives 25600 / 255 = 100.4, stored as 100.
             for (int c = 0; c < 3; ++c)
                 d[c] = static_cast<std::uint8_t>(RoundDiv255(d[c] * d[3]));
         }},
    };
    for (const Case& c : cases) {
        // CheckOp's own message names only the layout, so the trace adds which operation failed.
        SCOPED_TRACE(c.name);
        CheckOp(7, 5, c.op, c.ref);  // odd width: the vector loops' tails
        // 37 pixels are 148 bytes: four 32-byte blocks with 20 bytes left over.
        CheckOp(37, 3, c.op, c.ref);
    }
}

// Premultiplied "over" (type 6) on random premultiplied pixels, including the
// alpha 0 and alpha 255 extremes, across every layout and both vector widths.
TEST(PixelOps, OverPremultipliedMatchesFormula) {
    for (const Layout& l : kLayouts) {
        const int w = 37, h = 4;
        TestImage a(w, h, 4, l, 3), b(w, h, 4, l, 5), d(w, h, 4, l, 8), expect(w, h, 4, l, 8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* pa = a.At(x, y);
                std::uint8_t* pb = b.At(x, y);
                if (x % 5 == 0)
                    pa[3] = 0;
                // This comes after the alpha 0 rule and overrides it where both apply, as at x =
                // 15 and throughout row 2.
                if (x % 7 == 1 || y == 2)
                    pa[3] = 255;  // a whole opaque row takes the fast path
                // Alpha must be final before this step. Truncating division keeps each colour at
                // or below its alpha, as premultiplied pixels require, and clears the colours
                // where alpha is 0.
                for (int c = 0; c < 3; ++c) {
                    pa[c] = static_cast<std::uint8_t>(pa[c] * pa[3] / 255);
                    pb[c] = static_cast<std::uint8_t>(pb[c] * pb[3] / 255);
                }
                // Alpha is blended by the same formula as the colours, so c runs to 3. With pa =
                // 100, alpha 128 and pb = 200, the backdrop adds 200 * 127 / 255 = 99.6, rounded
                // to 100, for a total of 200.
                for (int c = 0; c < 4; ++c)
                    expect.At(x, y)[c] = static_cast<std::uint8_t>(
                        std::min(255, pa[c] + RoundDiv255(pb[c] * (255 - pa[3]))));
            }
        ASSERT_EQ(CCPU::ippiAlphaComp_8u_AC4R(a.Ptr(), a.Step(), b.Ptr(), b.Step(), d.Ptr(),
                                              d.Step(), d.Size(), ippAlphaOverPremul),
                  ippStsNoErr);
        EXPECT_EQ(d.Mem(), expect.Mem());
    }
}

TEST(PixelOps, ConstantPlusBlendWritesColourOnly) {
    const Layout l{2, false, 1, 0};
    TestImage p(5, 3, 4, l, 1), q(5, 3, 4, l, 2), d(5, 3, 4, l, 3), expect(5, 3, 4, l, 3);
    // Each product is rounded before the addition: p = 2 and q = 1 give 1 + 1 = 2, where rounding
    // the sum once would give 1. Alpha in expect keeps its starting bytes, which d must keep too.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 3; ++c)
                expect.At(x, y)[c] = static_cast<std::uint8_t>(std::min(
                    255, RoundDiv255(p.At(x, y)[c] * 100) + RoundDiv255(q.At(x, y)[c] * 155)));
    ASSERT_EQ(CCPU::ippiAlphaCompC_8u_AC4R(p.Ptr(), p.Step(), 100, q.Ptr(), q.Step(), 155, d.Ptr(),
                                           d.Step(), d.Size(), ippAlphaPlus),
              ippStsNoErr);
    EXPECT_EQ(d.Mem(), expect.Mem());
}

TEST(PixelOps, MirrorReplicateAndFourToThree) {
    const Layout l{1, true, 1, 1};
    TestImage img(3, 3, 4, l, 4);
    TestImage before = img;
    ASSERT_EQ(CCPU::ippiMirror_8u_AC4IR(img.Ptr(), img.Step(), img.Size(), ippAxsHorizontal),
              ippStsNoErr);
    // Mirroring about the horizontal axis swaps rows 0 and 2 and leaves row 1 where it is.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(img.At(x, y)[c], before.At(x, 2 - y)[c]);
            EXPECT_EQ(img.At(x, y)[3], before.At(x, y)[3]);  // alpha stays in place
        }

    TestImage border(6, 5, 4, {0, false, 0, 0}, 6);
    // The 3 x 3 picture goes 1 row down and 2 columns in, which leaves one row below and one
    // column to the right to fill.
    ASSERT_EQ(CCPU::ippiCopyReplicateBorder_8u_AC4R(img.Ptr(), img.Step(), img.Size(), border.Ptr(),
                                                    border.Step(), {6, 5}, 1, 2),
              ippStsNoErr);
    // Clamping the shifted coordinate finds the nearest picture pixel: column 0 maps to -2 and so
    // to 0, column 5 to 3 and so to 2.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(border.At(x, y)[c],
                          img.At(std::clamp(x - 2, 0, 2), std::clamp(y - 1, 0, 2))[c]);

    std::uint8_t rgb[3 * 3 * 3 + 1] = {};
    ASSERT_EQ(CCPU::ippiCopy_8u_AC4C3R(img.Ptr(), img.Step(), rgb, 9, img.Size()), ippStsNoErr);
    // Rows are packed at 9 bytes, so pixel (1, 1) is the fifth and its third channel is byte 14.
    EXPECT_EQ(rgb[3 * 4 + 2], img.At(1, 1)[2]);
}

TEST(PixelOps, SignalSaturation) {
    Ipp16s a[3] = {30000, -30000, 5}, b[3] = {10000, -10000, -7};
    // b is both operand and result. The sums 40000 and -40000 pass the 16-bit range and must stick
    // at its ends instead of wrapping.
    ASSERT_EQ(CCPU::ippsAdd_16s_I(a, b, 3), ippStsNoErr);
    EXPECT_EQ(b[0], 32767);
    EXPECT_EQ(b[1], -32768);
    EXPECT_EQ(b[2], -2);
    Ipp8u s[2] = {0x00, 0xFF};
    // Flipping the top bit moves samples between unsigned and signed 8-bit form.
    ASSERT_EQ(CCPU::ippsXorC_8u_I(0x80, s, 2), ippStsNoErr);
    EXPECT_EQ(s[0], 0x80);
    EXPECT_EQ(s[1], 0x7F);
}

TEST(PixelOps, BadArgumentsReturnStatus) {
    Ipp8u buf[64] = {};
    const Ipp8u v[4] = {};
    EXPECT_EQ(CCPU::ippiSet_8u_C4R(v, nullptr, 16, {4, 4}), ippStsNullPtrErr);
    EXPECT_EQ(CCPU::ippiSet_8u_C4R(v, buf, 16, {0, 4}), ippStsSizeErr);
    // Four pixels of 4 bytes need a step of 16, so 12 is too short; in the next call -12 is too
    // short in magnitude as well.
    EXPECT_EQ(CCPU::ippiSet_8u_C4R(v, buf, 12, {4, 4}), ippStsStepErr);
    EXPECT_EQ(CCPU::ippiCopy_8u_C4R(buf, -12, buf, 16, {4, 1}), ippStsStepErr);
    EXPECT_EQ(CCPU::ippiAlphaComp_8u_AC4R(buf, 16, buf, 16, buf, 16, {4, 1},
                                          static_cast<IppiAlphaType>(12)),
              ippStsAlphaTypeErr);
    EXPECT_EQ(CCPU::ippiMirror_8u_AC4IR(buf, 16, {4, 1}, static_cast<IppiAxis>(7)),
              ippStsMirrorFlipErr);
    EXPECT_EQ(CCPU::ippsAdd_16s_I(nullptr, nullptr, 1), ippStsNullPtrErr);
    // Starting from -1 shows that the refused allocation itself sets the step to 0.
    int step = -1;
    EXPECT_EQ(CCPU::ippiMalloc_8u_C4(0, 5, &step), nullptr);
    EXPECT_EQ(step, 0);
}

TEST(PixelOps, MallocGivesAlignedRowsWideEnough) {
    int step = 0;
    Ipp8u* p = CCPU::ippiMalloc_8u_C4(13, 3, &step);
    // This has to stop the test on null, because the block is written to below.
    ASSERT_NE(p, nullptr);
    EXPECT_GE(step, 13 * 4);
    // A row takes 52 bytes, so a multiple of 32 means at least 64. Together with the aligned start
    // checked next, this puts every row on a 32-byte boundary.
    EXPECT_EQ(step % 32, 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 32, 0u);
    p[step * 3 - 1] = 1;  // the whole block is usable
    CCPU::ippiFree(p);
}

}  // namespace
