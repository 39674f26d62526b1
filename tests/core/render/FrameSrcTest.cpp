/*
 * Checks how still pictures, built-in bitmaps and video clips travel from a frame source through a
 * clip onto its canvas. A source loads its picture, and crop, adjustments, highlight and overlays
 * shape the views it hands out; a clip holds a pointer to the source, places its picture and draws
 * it, and the tests read single pixels back. Expected values are computed from generated input
 * pictures, with a tolerance where a codec or a blur rounds. A prepared still has a transparent
 * margin of 40 pixels, so its crop's pixel (x, y) is read at (40 + x, 40 + y).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/render/ClipPipeline.h"
#include "tests/core/render/ClipFixtures.h"
#include "tests/support/Ffmpeg.h"

using namespace cliptest;

namespace {

TEST(FrameSrc, CropRectangles) {
    // cx and cy move the crop's centre away from the picture's centre, in parts of the picture's
    // size; cw and ch are the crop's size. Third row: centre 400 + 0.4 * 800 = 720, half width
    // 200, so 520 to 920, cut at 800. Fifth row: 801 * 0.333 gives 266 pixels and the centre is
    // 801 / 2 = 400, so 267 to 533.
    const struct {
        int w, h;
        double cx, cy, cw, ch;
        RECT want;
    } cases[] = {
        {800, 600, 0, 0, 1, 1, {0, 0, 800, 600}},
        {800, 600, 0.25, 0, 0.5, 1, {400, 0, 800, 600}},
        {800, 600, 0.4, 0, 0.5, 1, {520, 0, 800, 600}},        // cut at the right edge
        {800, 600, -0.5, -0.5, 0.5, 0.5, {0, 0, 200, 150}},    // and at the top left
        {801, 601, 0, 0.1, 0.333, 0.5, {267, 210, 533, 510}},  // integer halves
        {800, 600, 0, 0, 0, 0.5, {0, 0, 0, 0}},                // empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Str(c.want));
        ViewSrc src(c.w, c.h, true);
        src.SetCrop(c.cx, c.cy, c.cw, c.ch);
        EXPECT_EQ(Str(src.GetCropRect()), Str(c.want));
    }
}

class FrameSrcFiles : public ::testing::Test {
protected:
    TempDir dir{"pxvn-frsrc"};
};

TEST_F(FrameSrcFiles, PicturesAreDecodedNoLargerThanAsked) {
    const auto big = WriteJpeg(dir, "big.jpg", 4000, 3000, TestPattern);
    const auto png = WritePng(dir, "small.png", 400, 300, TestPattern);
    // The picture is scaled by the tighter of the two limits and keeps its shape: 1440 / 4000 =
    // 0.36 is less than 1152 / 3000 = 0.384, so 3000 rows become 1080. The last row shows that a
    // small picture is not enlarged to reach the limit.
    const struct {
        const std::filesystem::path* file;
        int max[2];  // 0: none
        int w, h;
    } cases[] = {
        {&big, {1440, 1152}, 1440, 1080}, {&big, {0, 0}, 4000, 3000},
        {&big, {720, 2000}, 720, 540},    {&png, {144, 115}, 144, 108},
        {&png, {1000, 1000}, 400, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.file->filename() << " " << c.max[0]);
        CFrameSrcImage src;
        ASSERT_TRUE(src.LoadPicture(c.file->c_str(), c.max[0] ? c.max : nullptr, 0, 0, 0));
        EXPECT_EQ(src.GetSourceView().GetWidth(), c.w);
        EXPECT_EQ(src.GetSourceView().GetHeight(), c.h);
        EXPECT_EQ(Str(src.GetCropRect()), Str(RECT{0, 0, c.w, c.h}));
        // The prepared picture has its transparent margin.
        EXPECT_EQ(src.GetOutputView()->GetWidth(), c.w + 80);
        // The margin is 40 pixels wide on each side, so (39, 39) is its last pixel on the diagonal
        // and (40, 40) the picture's first.
        EXPECT_EQ(Alpha(PixelAt(*src.GetOutputView(), 39, 39)), 0);
        EXPECT_EQ(Alpha(PixelAt(*src.GetOutputView(), 40, 40)), 255);
    }
    // The same picture from memory, and what cannot be read.
    const std::string bytes = pixvane::test::ReadFileBytes(png);
    CFrameSrcImage mem;
    EXPECT_TRUE(mem.LoadPictureData(bytes.data(), int(bytes.size()), nullptr, 0, 0, 0));
    EXPECT_EQ(PixelAt(*mem.GetOutputView(), 40 + 17, 40 + 9), TestPattern(17, 9));
    // A PNG's signature and header chunk alone take 33 bytes, so 40 bytes hold no picture data and
    // the load must fail.
    EXPECT_FALSE(mem.LoadPictureData(bytes.data(), 40, nullptr, 0, 0, 0));
    EXPECT_FALSE(mem.LoadPicture((dir / "missing.jpg").c_str(), nullptr, 0, 0, 0));
}

TEST_F(FrameSrcFiles, AdjustmentsMapTheCropIntoThePreparedPicture) {
    // Opaque, so the premultiplied picture holds the PNG's own values.
    const auto png = WritePng(dir, "p.png", 60, 40, TestPattern);
    // Greys from 100 to 150 only, which gives the automatic levels at the end something to
    // stretch.
    const auto flat = WritePng(dir, "flat.png", 60, 40, [](int x, int y) {
        const std::uint32_t v = 100 + (x + y) % 51;
        return 0xFF000000u | v << 16 | v << 8 | v;
    });
    // The expected value of one channel: contrast first, cut to 0..255, then brightness, cut
    // again. Contrast turns around 122, which maps to 125, so even factor 1 adds 3: with
    // brightness -0.1, a value of 100 becomes 103 and then 78. The cut between the two steps
    // matters, since brightness then starts from the limit and not from the overshoot.
    auto contLight = [](int v, double f, int light) {
        const int c = std::clamp(int(125.0 + f * (v + 128 - 250.0)), 0, 255);
        return std::clamp(c + light, 0, 255);
    };
    // light is brightness * 255 without its fraction: 0.2 gives 51 and -0.1 gives -25. Contrast 1
    // doubles and -1 halves. The first row is so near to 0 that it must count as no adjustment;
    // run through the formula it would come out 3 too bright.
    const struct {
        double brightness, contrast;
        double factor;  // 0: copied unchanged
        int light;
    } cases[] = {
        {0.000005, 0, 0, 0}, {0, 1, 2, 0}, {0, -1, 0.5, 0}, {0.2, 0.5, 1.5, 51}, {-0.1, 0, 1, -25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.brightness << " " << c.contrast);
        CFrameSrcImage src;
        ASSERT_TRUE(src.LoadPicture(png.c_str(), nullptr, 0, c.brightness, c.contrast));
        src.SetCrop(0.1, 0, 0.5, 0.5);  // (21, 10) - (51, 30)
        const ImageView& out = *src.GetOutputView();
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                // The crop's corner (21, 10) lands just inside the margin, so output (40, 40) is
                // compared with source (21, 10).
                const std::uint32_t in = TestPattern(21 + x, 10 + y),
                                    got = PixelAt(out, 40 + x, 40 + y);
                for (int shift : {0, 8, 16}) {
                    const int v = Channel(in, shift);
                    const int want = c.factor ? contLight(v, c.factor, c.light) : v;
                    ASSERT_EQ(Channel(got, shift), want) << x << "," << y << " shift " << shift;
                }
                ASSERT_EQ(Alpha(got), 255);
            }
    }
    // Automatic levels stretch a dull picture over the whole range.
    CFrameSrcImage dull;
    ASSERT_TRUE(dull.LoadPicture(flat.c_str(), nullptr, 1, 0, 0));
    int lo = 255, hi = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            // The picture is grey, so the green channel stands for all three. Without the stretch
            // lo would stay at 100 and hi at 150.
            lo = std::min(lo, Channel(PixelAt(*dull.GetOutputView(), 40 + x, 40 + y), 8));
            hi = std::max(hi, Channel(PixelAt(*dull.GetOutputView(), 40 + x, 40 + y), 8));
        }
    EXPECT_LT(lo, 10);
    EXPECT_GT(hi, 245);
}

TEST(FrameSrc, BuiltInBitmapsAndTheHighlightFrame) {
    for (int id : {194, 207, 208, 222}) {
        SCOPED_TRACE(id);
        CFrameSrcImage src;
        ASSERT_TRUE(src.LoadBitmapResource(id));
        const ImageView& v = src.GetSourceView();
        EXPECT_EQ(v.GetWidth(), id == 207 || id == 208 ? 640 : 320);
        // A coarse grid of samples is enough here to show that the bitmaps are opaque.
        for (int y = 0; y < v.GetHeight(); y += 7)
            for (int x = 0; x < v.GetWidth(); x += 5)
                ASSERT_EQ(Alpha(PixelAt(v, x, y)), 255);
    }
    CFrameSrcImage a, b, none;
    ASSERT_TRUE(a.LoadBitmapResource(207));
    ASSERT_TRUE(b.LoadBitmapResource(208));
    EXPECT_NE(PixelAt(a.GetSourceView(), 100, 100), PixelAt(b.GetSourceView(), 100, 100));
    EXPECT_FALSE(none.LoadBitmapResource(12345));

    // A 100 x 60 crop: bands of ceil(60 * 0.05) = 3 pixels, red at half strength.
    ViewSrc src(200, 120, true);
    src.SetCrop(0, 0, 0.5, 0.5);
    // There is no highlight view until the highlight is switched on, even with a crop set.
    EXPECT_EQ(src.GetHighlightView(), nullptr);
    src.SetHighlight(TRUE);
    ASSERT_NE(src.GetHighlightView(), nullptr);
    const ImageView& h = *src.GetHighlightView();
    EXPECT_EQ(h.GetWidth(), 100);
    // The bands run along all four sides: columns 0 to 2 and 97 to 99, rows 0 to 2 and 57 to 59.
    // The points sit in pairs on either side of each inner edge, so a band one pixel too wide or
    // too narrow fails. 0x80800000 is premultiplied: alpha and red are both 0x80.
    const struct {
        int x, y;
        bool band;
    } points[] = {{0, 0, true},   {99, 59, true},  {50, 2, true},  {50, 3, false},
                  {50, 57, true}, {50, 56, false}, {2, 30, true},  {3, 30, false},
                  {97, 30, true}, {96, 30, false}, {50, 30, false}};
    for (const auto& p : points)
        EXPECT_EQ(PixelAt(h, p.x, p.y), p.band ? 0x80800000u : 0u) << p.x << "," << p.y;
    // A crop under 3 pixels gets none; switched off, none either.
    src.SetCrop(0, 0, 0.01, 0.5);
    EXPECT_EQ(src.GetHighlightView(), nullptr);
    // The highlight is still switched on, so a large enough crop brings the view back without
    // another SetHighlight.
    src.SetCrop(0, 0, 1, 1);
    EXPECT_NE(src.GetHighlightView(), nullptr);
    src.SetHighlight(FALSE);
    EXPECT_EQ(src.GetHighlightView(), nullptr);
}

TEST_F(FrameSrcFiles, MaskAndFrameAreDrawnAsThePictureIsSeen) {
    // An 80 x 60 picture of one colour; its mask (given as the picture is
    // seen) hides the top-left quarter; its frame is a white line at the top.
    const auto picture = WritePng(dir, "pic.png", 80, 60, [](int, int) { return 0xFF3060C0u; });
    // The odd codes turn the picture on its side, so the 80 x 60 file is seen as 60 x 80. Mask and
    // frame are written in the seen size and must keep their place whatever the code does to the
    // picture.
    const struct {
        int code;
        int seenW, seenH;
    } cases[] = {{0, 80, 60},  {1, 60, 80},  {2, 80, 60},  {3, 60, 80},
                 {16, 80, 60}, {17, 60, 80}, {18, 80, 60}, {19, 60, 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Cases of the same seen width write the same pictures again under the same name.
        // mask80.png is used once more after the loop.
        const std::string tag = std::to_string(c.seenW);
        const auto mask = WritePng(dir, "mask" + tag + ".png", c.seenW, c.seenH, [&](int x, int y) {
            return x < c.seenW / 2 && y < c.seenH / 2 ? 0u : 0xFFFFFFFFu;
        });
        const auto frame = WritePng(dir, "frame" + tag + ".png", c.seenW, c.seenH,
                                    [](int, int y) { return y < 2 ? 0xFFFFFFFFu : 0u; });
        CFrameSrcImage src;
        ASSERT_TRUE(src.LoadPicture(picture.c_str(), nullptr, 0, 0, 0));
        // Shown at its own size on a 200 x 200 frame.
        const int size[2] = {200, 200};
        CClipAdjImage clip(size, 1, 1.0, &src, 4, 200, 0);
        clip.SetEndFrame(1);
        ASSERT_TRUE(clip.SetOrientation(c.code));
        ASSERT_TRUE(clip.SetOverlayFiles(frame.c_str(), mask.c_str()));
        const double centre[2] = {0, 0}, one[2] = {1, 1};
        clip.SetPlacement(centre, one, 0, 1);  // in the new orientation's units
        ImageView* out = nullptr;
        RECT dirty;
        ASSERT_TRUE(clip.Draw(0, &out, &dirty));
        // Quarter centres as seen, from the top left, and the frame's line.
        const int l = 100 - c.seenW / 2, t = 100 - c.seenH / 2;
        const int qx[2] = {l + c.seenW / 4, l + 3 * c.seenW / 4};
        const int qy[2] = {t + c.seenH / 4, t + 3 * c.seenH / 4};
        EXPECT_EQ(Alpha(PixelAt(*out, qx[0], qy[0])), 0);
        EXPECT_EQ(PixelAt(*out, qx[1], qy[0]), 0xFF3060C0u);
        EXPECT_EQ(PixelAt(*out, qx[0], qy[1]), 0xFF3060C0u);
        EXPECT_EQ(PixelAt(*out, qx[1], qy[1]), 0xFF3060C0u);
        // Taken in the right half, which the mask leaves visible. The line covers rows t and t +
        // 1, so t + 3 is clear of it and shows the picture again.
        EXPECT_EQ(PixelAt(*out, qx[1], t), 0xFFFFFFFFu);
        EXPECT_EQ(PixelAt(*out, qx[1], t + 3), 0xFF3060C0u);
    }
    // An overlay that cannot be read leaves neither.
    CFrameSrcImage src;
    ASSERT_TRUE(src.LoadPicture(picture.c_str(), nullptr, 0, 0, 0));
    const auto mask = dir / "mask80.png";
    ASSERT_TRUE(src.SetOverlayFiles(nullptr, mask.c_str()));
    EXPECT_NE(src.GetMaskView(), nullptr);
    // The mask is readable and was loaded just before, yet the unreadable frame must make the call
    // fail and drop both.
    EXPECT_FALSE(src.SetOverlayFiles((dir / "none.png").c_str(), mask.c_str()));
    EXPECT_EQ(src.GetMaskView(), nullptr);
    EXPECT_EQ(src.GetFrameView(), nullptr);
}

TEST_F(FrameSrcFiles, ShadowIsABlurredHalfStrengthSilhouette) {
    const auto png = WritePng(dir, "s.png", 100, 50, TestPattern);
    CFrameSrcImage src;
    ASSERT_TRUE(src.LoadPicture(png.c_str(), nullptr, 0, 0, 0));
    CFrameSrcShadow shadow;
    ASSERT_TRUE(src.MakeShadowSource(&shadow));
    const ImageView& s = *shadow.GetOutputView();
    // The blur reaches 10 pixels past the 100 x 50 picture on each side, which makes 120 x 70.
    ASSERT_EQ(s.GetWidth(), 120);
    ASSERT_EQ(s.GetHeight(), 70);
    int most = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 120; ++x) {
            const std::uint32_t p = PixelAt(s, x, y);
            ASSERT_EQ(p & 0xFFFFFFu, 0u);  // black
            most = std::max(most, Alpha(p));
        }
    // Where the blur box lies wholly inside the silhouette the average is the full half strength,
    // 128; nothing may be darker.
    EXPECT_EQ(most, 128);
    // Along the middle row the 21-pixel box sees 1, 2, ... columns of the
    // silhouette (at 128) from the left edge on.
    for (int x = 0; x <= 20; ++x)
        EXPECT_NEAR(Alpha(PixelAt(s, x, 35)), 128.0 * (x + 1) / 21, 1.0) << x;
    // A source that has no picture makes none.
    ViewSrc plain(10, 10, true);
    CFrameSrcShadow none;
    EXPECT_FALSE(plain.MakeShadowSource(&none));
}

TEST_F(FrameSrcFiles, StillsWarpOnlyWhenPictureOrPlacementChanged) {
    const auto png = WritePng(dir, "c.png", 40, 30, TestPattern);
    CFrameSrcImage src;
    ASSERT_TRUE(src.LoadPicture(png.c_str(), nullptr, 0, 0, 0));
    const int size[2] = {80, 60};
    CClipAdjImage clip(size, 1, 1.0, &src, 4, 60, 0);
    clip.SetEndFrame(10);
    ImageView* out = nullptr;
    RECT dirty;
    ASSERT_TRUE(clip.Draw(0, &out, &dirty));
    // A mark on the canvas survives every draw that warps nothing.
    const RECT spot{40, 30, 41, 31};
    // Both lambdas hold out by reference, so they follow the pointer that the latest Draw
    // returned. The spot is the centre of the canvas, which the picture covers, so a warp
    // overwrites it.
    auto mark = [&] { out->Fill(0x01020304u, &spot); };
    auto marked = [&] { return PixelAt(*out, 40, 30) == 0x01020304u; };
    const double pos[2] = {0, 0}, one[2] = {1, 1}, moved[2] = {0.01, 0};
    // The steps build on each other: each change stays in force for the steps after it. The second
    // step sets a placement for the first time, but with the values the clip starts with, so it
    // must be compared by value and cause no warp.
    const struct {
        const char* what;
        std::function<void()> change;
        bool warps;
    } steps[] = {
        {"nothing", [] {}, false},
        {"the same placement again", [&] { clip.SetPlacement(pos, one, 0, 1); }, false},
        {"another frame", [] {}, false},
        {"a new placement", [&] { clip.SetPlacement(moved, one, 0, 1); }, true},
        {"new adjustments", [&] { src.SetAdjust(0, 0.1, 0); }, true},
        {"a new crop", [&] { clip.SetCrop(0, 0, 0.9, 0.9); }, true},
    };
    int frame = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // This draw settles whatever the step before changed, so that the next one can only answer
        // to this step's change. The frame number rises in each step, from 0 to 6, and must not
        // cause a warp by itself.
        ASSERT_TRUE(clip.Draw(frame, &out, &dirty));
        mark();
        s.change();
        ASSERT_TRUE(clip.Draw(++frame, &out, &dirty));
        EXPECT_EQ(marked(), !s.warps);
    }
}

TEST_F(FrameSrcFiles, KeyFramedStillComesBackAfterAFrameWhereItIsHidden) {
    const auto png = WritePng(dir, "k.png", 40, 30, TestPattern);
    const int size[2] = {80, 60};
    CFrameSrcImage src;
    ASSERT_TRUE(src.LoadPicture(png.c_str(), nullptr, 0, 0, 0));
    CClipPZImage clip(size, 1, 1.0, &src, 1, 0, 0);
    clip.SetStartFrame(5);
    clip.SetEndFrame(10);
    ImageView* view = nullptr;
    // The view is fetched once and read after every draw below, so the canvas has to keep drawing
    // into the same one.
    clip.GetCanvas()->GetView(&view, nullptr);
    ASSERT_TRUE(clip.Draw(5, 1.0));
    const RECT drawn = DrawnBox(*view);
    EXPECT_FALSE(RectEmpty(drawn));
    // Frame 4 is before the start frame 5. That is no error: Draw returns true and leaves an empty
    // canvas.
    ASSERT_TRUE(clip.Draw(4, 1.0));  // not active: the canvas is cleared
    EXPECT_TRUE(RectEmpty(DrawnBox(*view)));
    // Skipping the warp because the placement is unchanged would leave the canvas empty here,
    // since the draw before cleared it.
    ASSERT_TRUE(clip.Draw(6, 1.0));  // the same placement: drawn again all the same
    EXPECT_EQ(Str(DrawnBox(*view)), Str(drawn));
    // The highlight replaces the picture on the canvas; the next frame
    // brings the picture back.
    src.SetHighlight(TRUE);
    ASSERT_TRUE(clip.DrawHighlight(6));
    // The centre lies inside the highlight's bands, where it is transparent; column 21 is in the
    // left band.
    EXPECT_EQ(PixelAt(*view, 40, 30), 0u);
    EXPECT_EQ(PixelAt(*view, 21, 30), 0x80800000u);
    ASSERT_TRUE(clip.Draw(7, 1.0));
    EXPECT_EQ(Alpha(PixelAt(*view, 40, 30)), 255);
}

// Video clips of one colour made once per run: the reader hands out one
// decoded buffer again for every output frame that shows the same picture.
class VideoSrcTest : public ::testing::Test {
protected:
    void SetUp() override {
        pixvane::test::FfmpegOnce(
            "-f lavfi -i color=c=0xC08040:s=64x48:r=25 -t 4 -c:v mjpeg -q:v 2 -pix_fmt yuvj444p",
            clip);
    }
    TempDir dir{"pxvn-vidsrc"};
    // Built from dir, so it must be declared after it: members are initialised in the order of
    // their declaration.
    std::filesystem::path clip = dir / "flat.avi";
};

TEST_F(VideoSrcTest, MaskIsAppliedOnceToEveryPictureTheReaderRepeats) {
    const auto mask = WritePng(dir, "grey.png", 64, 48, [](int, int) { return 0xFF808080u; });
    // At 25 frames per second, 1 s is 25 pictures. Slowed tenfold, each lasts 10 output frames,
    // and frames 5 to 14 stand at 0.5 to 1.4 pictures, which round to the same one. An offset of 1
    // s puts frames 0 to 9 before the start, and a clip that ends at 1 s is over by frame 30.
    const struct {
        const char* what;
        double start, end, offset, fill;
        int first;  // output frames first .. first + 9 show one picture
    } cases[] = {
        {"slowed to a tenth", 0, 1, 0, 10, 5},
        {"held before it starts", 0, 1, 1.0, -1, 0},
        {"held after it ends", 0, 1, 0, -1, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFrameSrcVideo src;
        src.SetFrameRate(25);
        ASSERT_TRUE(src.Open(clip.c_str(), c.start, c.end, c.offset, c.fill, 0, 0));
        const int size[2] = {96, 72};
        CClipAdjVideo pipe(size, 1, 1.0, &src, 4, 72, 0);
        pipe.SetEndFrame(1000);
        ASSERT_TRUE(pipe.SetOverlayFiles(nullptr, mask.c_str()));
        // One reference picture for each of the two placements that take turns. Frames 0 and 1
        // fill them, and the later ones must match the one with the same parity.
        std::vector<std::uint32_t> seen[2];
        for (int i = 0; i < 10; ++i) {
            // The placement changes every frame, so every frame is warped.
            const double pos[2] = {i % 2 ? 0.25 / 96 : 0, 0}, one[2] = {1, 1};
            pipe.SetPlacement(pos, one, 0, 1);
            ImageView* out = nullptr;
            RECT dirty;
            ASSERT_TRUE(pipe.Draw(c.first + i, &out, &dirty));
            ASSERT_NE(out, nullptr);
            std::vector<std::uint32_t> pixels;
            for (int y = 0; y < 72; ++y)
                for (int x = 0; x < 96; ++x)
                    pixels.push_back(PixelAt(*out, x, y));
            if (seen[i % 2].empty())
                seen[i % 2] = pixels;
            else
                ASSERT_EQ(seen[i % 2], pixels) << "frame " << c.first + i;
            // Half strength once: the clip's colour times 128 / 255.
            const std::uint32_t centre = PixelAt(*out, 48, 36);
            // Red 0xC0 is 192, and one pass of the mask gives about 96. A second pass over the
            // same repeated buffer would give about 48, far outside the tolerance, which is there
            // for the lossy JPEG coding.
            EXPECT_NEAR(Channel(centre, 16), 0xC0 * 128 / 255.0, 3);
            EXPECT_NEAR(Channel(centre, 8), 0x80 * 128 / 255.0, 3);
            EXPECT_EQ(Alpha(centre), 255);
        }
    }
}

TEST_F(VideoSrcTest, PausedClipShowsANewCropAndCastsARectangularShadow) {
    CFrameSrcVideo src;
    src.SetFrameRate(25);
    ASSERT_TRUE(src.Open(clip.c_str(), 0, -1, 0, -1, 0, 0));
    EXPECT_EQ(src.GetSourceView().GetWidth(), 64);
    const int size[2] = {96, 72};
    CClipAdjVideo pipe(size, 1, 1.0, &src, 4, 72, 0);
    pipe.SetEndFrame(100);
    ImageView* out = nullptr;
    RECT dirty;
    ASSERT_TRUE(pipe.Draw(3, &out, &dirty));
    const RECT whole = DrawnBox(*out);
    EXPECT_EQ(whole.right - whole.left, 64 + 1);  // with the smoothed edge
    ASSERT_TRUE(pipe.SetCrop(0, 0, 0.5, 1));
    // The frame number is still 3, so the reader has no new picture to offer; the new crop alone
    // must cause the redraw.
    ASSERT_TRUE(pipe.Draw(3, &out, &dirty));
    EXPECT_EQ(DrawnBox(*out).right - DrawnBox(*out).left, 32 + 1);

    // No mask: the shadow is the crop's rectangle, blurred.
    ASSERT_TRUE(pipe.SetShadow(TRUE));
    const ImageView& s = *pipe.GetShadowSource()->GetOutputView();
    // The crop is 32 x 48 and the blur adds 10 pixels on each side.
    EXPECT_EQ(s.GetWidth(), 32 + 20);
    EXPECT_EQ(s.GetHeight(), 48 + 20);
    EXPECT_EQ(Alpha(PixelAt(s, 26, 34)), 128);
    // The 21-pixel box around (20, 20) starts at (10, 10), the silhouette's corner, so it is just
    // filled. Around (10, 10) it covers only 11 x 11 = 121 of its 441 pixels, which gives 35.
    EXPECT_EQ(Alpha(PixelAt(s, 20, 20)), 128);
    EXPECT_EQ(Alpha(PixelAt(s, 10, 10)), std::lround(128.0 * 121 / 441));
}

}  // namespace
