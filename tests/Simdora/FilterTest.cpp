/*
 * Checks box filtering, histogram, RGB-to-grey and HLS-to-RGB calls of CCPU against means
 * recomputed pixel by pixel or against values worked out by hand. The tests share no state; each
 * builds its own input, asserts the returned status, then compares the output. The expected bytes
 * also pin down which channels a call leaves alone, and bad masks, anchors and level counts must
 * come back as status codes.
 */
#include "Simdora/CPU.h"
#include "tests/Simdora/TestImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(Filter, BoxMeanReadsTheBorderAroundTheRoi) {
    // ROI size, mask and anchor; the picture is the ROI with the mask's border.
    struct Case {
        int w, h, mw, mh, ax, ay;
    } cases[] = {
        {5, 4, 5, 3, 2, 1},
        {37, 6, 21, 21, 10, 10},  // the shadow's blur, wide enough for the vector loops
        {11, 3, 1, 7, 0, 6},
    };
    for (const Case& k : cases)
        for (const Layout& l : {kLayouts[0], kLayouts[2]}) {
            // Each ROI pixel averages mw x mh pixels, so the picture needs mw - 1 extra columns
            // and mh - 1 extra rows: 5 + 5 - 1 = 9 wide in the first case.
            const int pw = k.w + k.mw - 1, ph = k.h + k.mh - 1;
            TestImage pic(pw, ph, 4, l, 11);
            TestImage out(k.w, k.h, 4, l, 12);
            // The source pointer starts at the anchor, so the window of ROI pixel (x, y) begins at
            // picture pixel (x, y).
            ASSERT_EQ(
                CCPU::ippiFilterBox_8u_C4R(pic.At(k.ax, k.ay), pic.Step(), out.Ptr(), out.Step(),
                                           {k.w, k.h}, {k.mw, k.mh}, {k.ax, k.ay}),
                ippStsNoErr);
            TestImage inplace = pic;
            ASSERT_EQ(CCPU::ippiFilterBox_8u_AC4IR(inplace.At(k.ax, k.ay), inplace.Step(),
                                                   {k.w, k.h}, {k.mw, k.mh}, {k.ax, k.ay}),
                      ippStsNoErr);
            for (int y = 0; y < k.h; ++y)
                for (int x = 0; x < k.w; ++x)
                    for (int c = 0; c < 4; ++c) {
                        int sum = 0;
                        for (int j = 0; j < k.mh; ++j)
                            for (int i = 0; i < k.mw; ++i)
                                sum += pic.At(x + i, y + j)[c];
                        // The mask areas 15, 441 and 7 are odd, so a mean never ends in exactly
                        // one half and the rounding direction of ties cannot matter.
                        const int mean =
                            static_cast<int>(std::floor(sum / double(k.mw * k.mh) + 0.5));
                        ASSERT_EQ(out.At(x, y)[c], mean) << k.mw << "x" << k.mh;
                        const Ipp8u* p = inplace.At(k.ax + x, k.ay + y);
                        ASSERT_EQ(p[c], c == 3 ? pic.At(k.ax + x, k.ay + y)[c] : mean);
                    }
            // In place, only the colour channels of the ROI change.
            for (int y = 0; y < k.h; ++y)
                for (int x = 0; x < k.w; ++x)
                    for (int c = 0; c < 3; ++c)
                        pic.At(k.ax + x, k.ay + y)[c] = inplace.At(k.ax + x, k.ay + y)[c];
            // pic has just taken over the filtered colours, so it no longer serves as the
            // reference input; any difference left is a write outside the ROI or to alpha.
            ASSERT_EQ(inplace.Mem(), pic.Mem());
        }
    Ipp8u buf[64] = {};
    EXPECT_EQ(CCPU::ippiFilterBox_8u_C4R(buf, 16, buf, 16, {2, 2}, {0, 3}, {0, 0}),
              ippStsMaskSizeErr);
    // A mask 3 wide has anchor columns 0 to 2.
    EXPECT_EQ(CCPU::ippiFilterBox_8u_C4R(buf, 16, buf, 16, {2, 2}, {3, 3}, {3, 0}),
              ippStsAnchorErr);
}

TEST(Filter, HistogramOf256LevelsSharesTheLastBin) {
    std::vector<Ipp8u> px(256 * 4);
    for (int v = 0; v < 256; ++v) {
        px[4 * v] = static_cast<Ipp8u>(v);
        px[4 * v + 1] = 7;
        px[4 * v + 2] = 255;
    }
    // 256 levels bound 255 bins.
    std::vector<Ipp32s> h[3] = {std::vector<Ipp32s>(255), std::vector<Ipp32s>(255),
                                std::vector<Ipp32s>(255)};
    Ipp32s* hp[3] = {h[0].data(), h[1].data(), h[2].data()};
    int levels[3] = {256, 256, 256};
    Ipp32s lo[3] = {0, 0, 0}, hi[3] = {256, 256, 256};
    ASSERT_EQ(CCPU::ippiHistogramEven_8u_AC4R(px.data(), 16 * 4, {16, 16}, hp, levels, lo, hi),
              ippStsNoErr);
    // Bins of exactly 256 / 255 would put 0 and 1 together here; the expected counts have the
    // surplus value in the last bin.
    EXPECT_EQ(h[0][0], 1);
    EXPECT_EQ(h[0][253], 1);
    EXPECT_EQ(h[0][254], 2);  // 254 and 255
    EXPECT_EQ(h[1][7], 256);
    EXPECT_EQ(h[2][254], 256);
    // A single level bounds no bin.
    levels[0] = 1;
    EXPECT_EQ(CCPU::ippiHistogramEven_8u_AC4R(px.data(), 64, {16, 16}, hp, levels, lo, hi),
              ippStsHistoNofLevelsErr);
}

TEST(Filter, GreyWeightsAndHlsPalette) {
    // Bytes are weighted 0.299, 0.587, 0.114 in memory order.
    const Ipp8u px[8] = {255, 0, 0, 9, 0, 0, 255, 9};
    Ipp8u g[2] = {};
    ASSERT_EQ(CCPU::ippiRGBToGray_8u_AC4C1R(px, 8, g, 2, {2, 1}), ippStsNoErr);
    // 0.299 * 255 = 76.2; the fourth byte, 9, must not count.
    EXPECT_EQ(g[0], 76);
    EXPECT_EQ(g[1], 29);
    const Ipp8u rgb[3] = {0, 255, 0};
    ASSERT_EQ(CCPU::ippiRGBToGray_8u_C3C1R(rgb, 3, g, 1, {1, 1}), ippStsNoErr);
    EXPECT_EQ(g[0], 150);

    // H, L, S: pure red at hue 0, about yellow at hue 43 (60.7 degrees), white at L = 255.
    const Ipp8u hls[12] = {0, 128, 255, 1, 43, 128, 255, 1, 0, 255, 255, 1};
    // Alpha 77 differs from the source's 1, so a copied alpha would show.
    Ipp8u out[12] = {0, 0, 0, 77, 0, 0, 0, 77, 0, 0, 0, 77};
    ASSERT_EQ(CCPU::ippiHLSToRGB_8u_AC4R(hls, 12, out, 12, {3, 1}), ippStsNoErr);
    EXPECT_EQ(out[0], 255);
    // L = 128 is just above half, which lifts the low channels to 2 * 128 - 255 = 1.
    EXPECT_NEAR(out[1], 0, 1);
    EXPECT_NEAR(out[2], 0, 1);
    EXPECT_EQ(out[3], 77);
    EXPECT_NEAR(out[4], 252, 1);  // red falls off just past 60 degrees
    EXPECT_EQ(out[5], 255);
    EXPECT_NEAR(out[6], 0, 1);
    EXPECT_EQ(out[8], 255);
    EXPECT_EQ(out[9], 255);
    EXPECT_EQ(out[10], 255);
}

}  // namespace
