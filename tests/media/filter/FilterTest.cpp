/*
 * Checks the picture filters and the colour processors on tiny bitmaps whose results can be worked
 * out by hand. Fill writes a list of pixels into a bitmap, a filter runs in place or into a second
 * bitmap, and Pixels reads the result back as a list to compare. The later tests work on raw bytes
 * and on a device-independent bitmap instead, where the order of the bytes is blue, green, red,
 * alpha. Colours handed to the filters have red in the lowest byte, the reverse of the pixel
 * lists.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/filter/Filters.h"
#include "media/filter/ImageProcessor.h"

namespace {

// Pixels as 0xAARRGGBB, top row first.
void Fill(PLBmp& bmp, int w, int h, const std::vector<std::uint32_t>& px) {
    // The bitmap must be created before its lines are written. Going through GetLine for each
    // pixel makes no assumption about padding between rows.
    bmp.Create(w, h, 32, true);
    for (int i = 0; i < w * h; ++i)
        std::memcpy(bmp.GetLine(i / w) + 4 * (i % w), &px[i], 4);
}

// Relies on 32-bit pixels, as it steps 4 bytes per pixel; in a 3-pixel-wide bitmap, index 4 is row
// 1, column 1.
std::vector<std::uint32_t> Pixels(const PLBmp& bmp) {
    std::vector<std::uint32_t> out(std::size_t(bmp.GetWidth()) * bmp.GetHeight());
    for (std::size_t i = 0; i < out.size(); ++i)
        std::memcpy(&out[i], bmp.GetLine(int(i / bmp.GetWidth())) + 4 * (i % bmp.GetWidth()), 4);
    return out;
}

}  // namespace

TEST(FilterTest, FillSetsColourAndKeepsAlpha) {
    PLAnyBmp bmp;
    Fill(bmp, 2, 1, {0x10203040, 0x80FFFFFF});
    // The two alphas differ, 0x10 and 0x80, so a filter that wrote one fixed alpha would fail.
    PLFilterFill2(0x00332211).ApplyInPlace(&bmp);  // red 0x11, green 0x22, blue 0x33
    EXPECT_EQ(Pixels(bmp), (std::vector<std::uint32_t>{0x10112233, 0x80112233}));
}

TEST(FilterTest, LightAndContrastTables) {
    const std::vector<std::uint32_t> src = {0x7F000000, 0x40102030, 0xFFFEFDFC};
    // The contrast rows follow offset + contrast * (v - 125), clamped, then the lightening,
    // clamped again. The first clamp matters: at contrast 2, v = 0 gives -125, held at 0, then 10.
    // Adding 10 before clamping would leave 0. Alpha passes through in each row.
    struct {
        const char* name;
        std::function<void(PLBmp*, PLBmp*)> run;
        std::vector<std::uint32_t> want;
    } cases[] = {
        {"light +300 is +255",
         [](PLBmp* s, PLBmp* d) { PLFilterLight(300).Apply(s, d); },
         {0x7FFFFFFF, 0x40FFFFFF, 0xFFFFFFFF}},
        {"light 0 changes nothing",
         [](PLBmp* s, PLBmp* d) { PLFilterLight(0).Apply(s, d); },
         {0x7F000000, 0x40102030, 0xFFFEFDFC}},
        {"light -0x20 saturates at 0",
         [](PLBmp* s, PLBmp* d) { PLFilterLight(-0x20).Apply(s, d); },
         {0x7F000000, 0x40000010, 0xFFDEDDDC}},
        {"contrast 1, offset 128: v + 3",
         [](PLBmp* s, PLBmp* d) { PLFilterContLight(1.0, 128, 0).Apply(s, d); },
         {0x7F030303, 0x40132333, 0xFFFFFFFF}},
        {"contrast 2, offset 125, lighter by 10",
         [](PLBmp* s, PLBmp* d) { PLFilterContLight(2.0, 125, 10).Apply(s, d); },
         // 125 + 2 (v - 125), clamped, then + 10
         {0x7F0A0A0A, 0x400A0A0A, 0xFFFFFFFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PLAnyBmp in, out;
        Fill(in, 3, 1, src);
        c.run(&in, &out);
        EXPECT_EQ(Pixels(out), c.want);
        EXPECT_EQ(Pixels(in), src) << "source untouched";
    }
}

TEST(FilterTest, ResizeLetterboxesIntoTheBorderColour) {
    // 8 x 4, left half black, right half white, into 4 x 4 with a red border:
    // the picture becomes 4 x 2 at row 1.
    std::vector<std::uint32_t> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            px.push_back(x < 4 ? 0xFF000000 : 0xFFFFFFFF);
    PLAnyBmp src, dst;
    Fill(src, 8, 4, px);
    // Width sets the scale, 4 / 8, so the height becomes 2 and one border row is left above and
    // below. The border colour 0x000000FF reads back as 0xFF0000 in a pixel because the byte order
    // is reversed.
    PLFilterResize2(4, 4, true, 0x000000FF).Apply(&src, &dst);
    ASSERT_EQ(dst.GetWidth(), 4);
    ASSERT_EQ(dst.GetHeight(), 4);
    const auto out = Pixels(dst);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(out[x] & 0xFFFFFF, 0xFF0000u) << "top border";
        EXPECT_EQ(out[12 + x] & 0xFFFFFF, 0xFF0000u) << "bottom border";
    }
    // Columns 0 and 3 of the picture rows are compared; columns 1 and 2 meet at the edge between
    // black and white, where resampling may blend.
    EXPECT_EQ(out[4] & 0xFFFFFF, 0u);
    EXPECT_EQ(out[7] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(out[8] & 0xFFFFFF, 0u);

    PLAnyBmp full;
    // Without letterboxing the picture fills all of 2 x 3, so index 5 is the bottom right pixel
    // and no border colour is needed.
    PLFilterResize2(2, 3, false).Apply(&src, &full);
    const auto stretched = Pixels(full);
    ASSERT_EQ(stretched.size(), 6u);
    EXPECT_EQ(stretched[0] & 0xFFFFFF, 0u);
    EXPECT_EQ(stretched[5] & 0xFFFFFF, 0xFFFFFFu);
}

TEST(FilterTest, AutoLevelsStretchesOrLeavesUniformChannelsAlone) {
    // 100 pixels: blue and green spread 50..149, red uniform.
    std::vector<std::uint32_t> px;
    for (int i = 0; i < 100; ++i)
        px.push_back(0x80000000u | (0x40u << 16) | (std::uint32_t(50 + i) << 8) |
                     std::uint32_t(50 + i));
    PLAnyBmp bmp;
    Fill(bmp, 10, 10, px);
    // One uniform channel holds back the whole picture: blue and green have a range to stretch,
    // yet they stay as they were.
    PLFilterAutoLev().ApplyInPlace(&bmp);
    EXPECT_EQ(Pixels(bmp), px) << "red is uniform: no change";

    for (auto& p : px)
        p = (p & 0xFF00FFFF) | ((p & 0xFF) << 16);  // red like blue
    // The bitmap is filled afresh, now with three channels that share one range, so each can be
    // stretched alike.
    Fill(bmp, 10, 10, px);
    PLFilterAutoLev().ApplyInPlace(&bmp);
    const auto out = Pixels(bmp);
    // 1% reached at 50, 99% at 148: v -> (v - 50) * 255 / 98.
    for (int i : {0, 1, 50, 98, 99}) {
        // The value 50 + i maps to i * 255 / 98 in whole numbers: i = 50 gives 130, i = 98 gives
        // 255, and i = 99 would give 257 and is held at 255.
        const std::uint32_t v = std::uint32_t(std::min(255, i * 255 / 98));
        EXPECT_EQ(out[i], 0x80000000u | (v << 16) | (v << 8) | v) << i;
    }
}

TEST(FilterTest, RotateFlipTurnsAndMirrors) {
    // 3 x 2:  A B C
    //         D E F
    const std::vector<std::uint32_t> src = {1, 2, 3, 4, 5, 6};
    // Angles turn clockwise: at 90 the left column, D below A, becomes the top row D A, hence 4,
    // 1. Width and height swap at 90 and 270.
    struct {
        int angle;
        bool lr, tb;
        int w, h;
        std::vector<std::uint32_t> want;
    } cases[] = {
        {0, false, false, 3, 2, {1, 2, 3, 4, 5, 6}},
        {90, false, false, 2, 3, {4, 1, 5, 2, 6, 3}},
        {180, false, false, 3, 2, {6, 5, 4, 3, 2, 1}},
        {270, false, false, 2, 3, {3, 6, 2, 5, 1, 4}},
        {0, true, false, 3, 2, {3, 2, 1, 6, 5, 4}},
        {0, false, true, 3, 2, {4, 5, 6, 1, 2, 3}},
        {90, true, true, 2, 3, {3, 6, 2, 5, 1, 4}},  // both mirrors: a half turn more
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.angle) + (c.lr ? " lr" : "") + (c.tb ? " tb" : ""));
        PLAnyBmp in, out;
        Fill(in, 3, 2, src);
        PLFilterRotateFlip f(c.angle, c.lr, c.tb);
        f.RotateFlip(&in, &out);
        EXPECT_EQ(out.GetWidth(), c.w);
        EXPECT_EQ(out.GetHeight(), c.h);
        EXPECT_EQ(Pixels(out), c.want);
        // Apply has to give the same picture as RotateFlip, so both entry points are held to one
        // expected list.
        PLAnyBmp viaApply;
        f.Apply(&in, &viaApply);
        EXPECT_EQ(Pixels(viaApply), c.want);
    }
    // Two mirrors equal a half turn, so they are folded into the angle, 90 + 180 = 270, and no
    // mirror remains.
    EXPECT_EQ(PLFilterRotateFlip(90, true, true).GetAngle(), 270);
    EXPECT_EQ(PLFilterRotateFlip(90, true, true).GetMirror(), 0);
}

// Runs single pixels through a lightness change and checks the truncated result. Blue has
// lightness 0.5; at 0.54 and full saturation its lowest channels rise to (2 * 0.54 - 1) * 255 =
// 20.4, stored as 20. Black raised by 0.5 gives 127.5, stored as 127. White raised further and a
// change of -1.0 stop at the ends of the range.
TEST(ImageProcessorTest, HslRoundTripsAndLightens) {
    struct {
        BYTE r, g, b;
        float change;
        BYTE wr, wg, wb;
    } cases[] = {
        {0, 0, 255, 0.04f, 20, 20, 255},  // pure blue lightens, stays blue
        {255, 0, 0, 0.0f, 255, 0, 0},         {0, 0, 0, 0.5f, 127, 127, 127},  // grey stays grey
        {255, 255, 255, 0.3f, 255, 255, 255}, {200, 100, 50, -1.0f, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CImageHigh high(kNoKeyColour, c.change);
        const BYTE in[4] = {c.b, c.g, c.r, 0x99};
        // The target starts with an alpha unlike the source's 0x99, so copying alpha across would
        // be noticed.
        BYTE out[4] = {0, 0, 0, 0x11};
        high.Process(in, 1, 1, out, 1, 1);
        EXPECT_EQ(out[2], c.wr) << int(c.r) << " " << int(c.g) << " " << int(c.b);
        EXPECT_EQ(out[1], c.wg);
        EXPECT_EQ(out[0], c.wb);
        EXPECT_EQ(out[3], 0x11) << "alpha not written";
    }
    // Red is the max with green below blue: the hue wraps below 360.
    HslColor c;
    // The raw hue is 60 * (0 - 64) / 255, about -15.06, which needs 360 added to give 344.94.
    c.FromRGB(255, 0, 64);
    EXPECT_NEAR(c.hue, 344.94f, 0.01f);
    c.ToRGB();
    EXPECT_EQ(c.red, 255);
    EXPECT_NEAR(c.blue, 64, 1);
}

// Greys a three-pixel bitmap through the platform's bitmap calls, with silver as the key colour
// that must pass unchanged. Greying has to come before lightening for the values below: the other
// two pixels end with equal channels, each at a level that depends on its original colour. The
// processing result for an absent bitmap and for an empty list of processors is checked on the
// way.
TEST(ImageProcessorTest, GreyedBitmapKeepsTheKeyColour) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    CBitmapHolder holder{CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits), 0};
    ASSERT_NE(holder.bitmap, nullptr);
    const std::uint32_t px[3] = {0x00C0C0C0, 0x00FF0000, 0x000000FF};  // silver, red, blue
    std::memcpy(holder.bitmap->row(0), px, sizeof px);
    ASSERT_TRUE(MakeGreyedBitmap(holder, 0xC0C0C0));
    std::uint32_t out[3];
    std::memcpy(out, holder.bitmap->row(0), sizeof out);
    EXPECT_EQ(out[0], 0x00C0C0C0u) << "the key colour passes";
    for (int i : {1, 2}) {
        const BYTE b = BYTE(out[i]), g = BYTE(out[i] >> 8), r = BYTE(out[i] >> 16);
        EXPECT_TRUE(r == g && g == b) << i;
    }
    // Red greys to (3 * 255) / 10 = 76, blue to 255 / 10 = 25; each of the three
    // lightenings adds 0.08 and truncates: 76 -> 96 -> 116 -> 136, 25 -> 45 -> 65 -> 85.
    EXPECT_EQ(BYTE(out[1]), 136);
    EXPECT_EQ(BYTE(out[2]), 85);

    CBitmapHolder empty;
    CImageGrayer grayer;
    // A holder given no bitmap is reported as a failure, whereas an empty list of processors on a
    // real bitmap counts as success.
    EXPECT_FALSE(ProcessBitmap(empty, {&grayer}));
    EXPECT_TRUE(ProcessBitmap(holder, {}));
    // The test created this bitmap and releases it here, after the last call that uses the holder.
    DeleteObject(holder.bitmap);
}
