/*
 * Checks how a clip decoder maps output frames onto part of a video, and how the file loader turns
 * a picture or clip into 32-bit pixels. The suite makes two clips once, and every test reads them
 * from one shared folder. The mapping tests open a range, ask for an output frame through an
 * in-out index, and tell a decoded frame from a held copy by that index and by the address of the
 * pixels. The loader tests write small pictures into the same folder, load them, and compare bytes
 * in blue, green, red, alpha order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "media/picture/AnyDecoder.h"
#include "media/video/ClipDecoder.h"
#include "media/video/MediaLoader.h"
#include "tests/platform/media/VideoClips.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempDir.h"

using namespace pixvane::test;

namespace {

class ClipDecoderTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the clips are encoded a single time. All
    // tests share the folder, so a file name used by one test must not clash with another's, and
    // the "missing" names must never be created.
    static void SetUpTestSuite() {
        dir = new TempDir("pxvn-clip");
        // 10 s at 25 frames/s and 3 s at 30 frames/s; every picture a key frame.
        ASSERT_TRUE(MakeClip(Clip25(), "-c:v mjpeg -q:v 8", 250, "25", "64x48"));
        ASSERT_TRUE(MakeClip(Clip30(), "-c:v mjpeg -q:v 8", 90, "30", "64x48"));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    // Both paths are built from dir, so they can be used only between the suite's set-up and
    // tear-down, while dir is not null.
    static std::string Clip25() { return (*dir / "ten.avi").string(); }
    static std::string Clip30() { return (*dir / "thirty.avi").string(); }
    static TempDir* dir;
};
TempDir* ClipDecoderTest::dir = nullptr;

// Both markers are negative, so neither can be mistaken for a source frame number, which starts at
// 0.
constexpr int kHeldFirst = -1;
constexpr int kHeldLast = -2;

}  // namespace

TEST_F(ClipDecoderTest, MapsOutputFramesOntoTheRange) {
    const struct {
        const char* what;
        bool thirty;
        // Times are in seconds. An end of -1 runs to the end of the clip, and a fill of -1 leaves
        // the speed at 1.
        double start, end, offset, fill;
        int loop;
        int n;         // output frame
        int expected;  // source frame, or a held copy
    } cases[] = {
        {"plays from start", false, 2, -1, 0, -1, 0, 0, 50},
        {"last played", false, 2, -1, 0, -1, 0, 199, 249},
        {"holds last", false, 2, -1, 0, -1, 0, 200, kHeldLast},
        {"holds last long after", false, 2, -1, 0, -1, 0, 900, kHeldLast},
        {"offset holds first", false, 2, -1, 1.0, -1, 0, 0, kHeldFirst},
        {"offset holds first to its end", false, 2, -1, 1.0, -1, 0, 24, kHeldFirst},
        {"offset starts", false, 2, -1, 1.0, -1, 0, 25, 50},
        {"fill doubles speed", false, 2, -1, 0, 4.0, 0, 50, 150},
        // The range lasts the fill duration: 4 s are 100 frames, 16 s 400.
        {"short fill holds last after it", false, 2, -1, 0, 4.0, 0, 100, kHeldLast},
        {"long fill still plays past the range", false, 2, -1, 0, 16.0, 0, 300, 200},
        {"long fill holds last after it", false, 2, -1, 0, 16.0, 0, 400, kHeldLast},
        // A stretched range plays once: its last frame stays its last, and an
        // offset delays its first.
        {"long fill ends on the last frame", false, 2, -1, 0, 16.0, 0, 399, 249},
        {"offset with fill starts at the start", false, 2, -1, 1.0, 16.0, 0, 25, 50},
        {"offset with fill plays on", false, 2, -1, 1.0, 16.0, 0, 225, 150},
        {"loop wraps", false, 2, -1, 0, -1, 1, 230, 80},
        {"loop never holds", false, 2, -1, 0, -1, 1, 200, 50},
        {"end past duration is cut", false, 2, 20, 0, -1, 0, 199, 249},
        {"negative start is 0", false, -3, 4, 0, -1, 0, 0, 0},
        {"negative start range", false, -3, 4, 0, -1, 0, 100, kHeldLast},
        {"30 on 25", true, 1, -1, 0, -1, 0, 10, 42},
        {"end inside", false, 0, 2, 0, -1, 0, 49, 49},
    };
    // Without a fill, the source frame is the start frame plus the output frame less the offset.
    // From 2 s at 25 frames/s the start is 50 and the range has 200 frames, so a looping output
    // frame 230 wraps to 30 and gives 80. A fill scales the step: 8 s shown in 4 s is speed 2, so
    // output 50 gives 50 + 100 = 150; in 16 s it is speed 0.5, so 399 gives 50 + 199 = 249. For
    // the 30 frames/s clip, output 10 is 0.4 s, or 12 source frames after 30, hence 42.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PLClipDecoder clip;
        // At 25 output frames/s the 25 frames/s clip maps one to one, which keeps the expected
        // numbers easy to derive; the 30 frames/s clip shows the rate conversion.
        clip.SetOutputRate(25.0);
        ASSERT_TRUE(clip.Open((c.thirty ? Clip30() : Clip25()).c_str(), c.start, c.end, c.offset,
                              c.fill, c.loop, 0.0));
        // The index goes in as the output frame and comes back as the source frame decoded. The
        // copy keeps c.n intact for the comparison below.
        int n = c.n;
        ImageView* view = clip.GetFrameImage(&n);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetWidth(), 64);
        EXPECT_EQ(view->GetHeight(), 48);
        if (c.expected == kHeldFirst || c.expected == kHeldLast) {
            // A held copy leaves the index as it was, so the address of the pixels is what shows
            // which of the two copies was returned.
            EXPECT_EQ(n, c.n);  // nothing decoded
            EXPECT_EQ(view->GetBits(),
                      c.expected == kHeldFirst ? clip.GetFirstCopy() : clip.GetLastCopy());
        } else {
            EXPECT_EQ(n, c.expected);
        }
    }
}

TEST_F(ClipDecoderTest, RangeFactsAndHeldFrames) {
    PLClipDecoder clip;
    clip.SetOutputRate(25.0);
    ASSERT_TRUE(clip.Open(Clip25().c_str(), 2, -1, 0, -1, 0, 0.0));
    EXPECT_EQ(clip.GetStartFrame(), 50);
    // The range runs from 2 s to 10 s: 8 s at 25 frames/s are 200 frames. With no offset the first
    // copy is not held at all, and the last one is held from output frame 200 on.
    EXPECT_EQ(clip.GetLength(), 200);
    EXPECT_DOUBLE_EQ(clip.GetSpeed(), 1.0);
    EXPECT_EQ(clip.GetHoldStart(), 0);
    EXPECT_EQ(clip.GetHoldEnd(), 200);
    int w = 0, h = 0;
    double aspect = 0;
    EXPECT_EQ(clip.GetInfo(&w, &h, &aspect), 1);
    EXPECT_EQ(w, 64);
    EXPECT_DOUBLE_EQ(aspect, 1.0);

    // The held copies are the range's first and last frames.
    const auto ref = ReferenceFrames(Clip25(), 64, 48);
    ASSERT_EQ(ref.size(), 250u);
    // Output frame 300 lies past the 200 frames of the range, so this gets the held last copy.
    int n = 300;
    ImageView* view = clip.GetFrameImage(&n);
    ASSERT_NE(view, nullptr);
    EXPECT_LT(FrameDiff(ref[249], view->GetBits(), view->GetSignedStride(), 64, 48), 1.0);
    // The neighbouring frame must differ clearly; otherwise a copy taken one frame too early would
    // pass the check above.
    EXPECT_GT(FrameDiff(ref[248], view->GetBits(), view->GetSignedStride(), 64, 48), 2.0);
    SCOPED_TRACE("first");
    // A new range on the open clip must renew the held copies. The offset of 1 s delays the range
    // by 25 output frames, so output 3 shows the first copy, and output 40 shows source frame 50 +
    // 15 = 65.
    ASSERT_TRUE(clip.SetRange(2, -1, 1.0, -1, 0, 0.0));
    n = 3;
    view = clip.GetFrameImage(&n);
    ASSERT_NE(view, nullptr);
    EXPECT_LT(FrameDiff(ref[50], view->GetBits(), view->GetSignedStride(), 64, 48), 1.0);

    // A decoded frame is handed out where the reader keeps it.
    n = 40;
    view = clip.GetFrameImage(&n);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(n, 65);
    EXPECT_LT(FrameDiff(ref[65], view->GetBits(), view->GetSignedStride(), 64, 48), 1.0);

    // After a release the length reads 1, not 0, and there are no held copies or frames to hand
    // out.
    clip.Release();
    EXPECT_EQ(clip.GetLength(), 1);
    EXPECT_EQ(clip.GetFirstCopy(), nullptr);
    n = 0;
    EXPECT_EQ(clip.GetFrameImage(&n), nullptr);
    EXPECT_FALSE(clip.Open((*dir / "missing.avi").c_str(), 0, -1, 0, -1, 0, 0));
}

TEST_F(ClipDecoderTest, LoaderPremultipliesPngAndGifOnly) {
    // One half-transparent red pixel beside an opaque blue one.
    WritePnm(*dir / "px.ppm", Raster{2, 1, 3, {255, 0, 0, 0, 0, 255}});
    // The alpha plane is a separate grey picture: 128 for the red pixel and 255 for the blue one.
    WritePnm(*dir / "px-alpha.pgm", Raster{2, 1, 1, {128, 255}});
    ASSERT_EQ(RunTool("cd " + dir->str() + " && pnmtopng -alpha=px-alpha.pgm px.ppm > px.png"), 0);
    // The same picture under a name outside "png;gif": the kit finds the
    // format by content, the loader decides by extension.
    WriteFileBytes(*dir / "px.tif", ReadFileBytes(*dir / "px.png"));
    // Bytes are blue, green, red, alpha. Premultiplying turns red 255 at alpha 128 into 255 * 128
    // / 255 = 128; the .tif name keeps it at 255. The opaque blue pixel is the same either way.
    const struct {
        const char* file;
        std::uint8_t first[4];
    } cases[] = {
        {"px.png", {0, 0, 128, 128}},
        {"px.tif", {0, 0, 255, 128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CFileImgLoader loader;
        ASSERT_TRUE(loader.Load((*dir / c.file).c_str()));
        ImageView* v = loader.GetView();
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->GetWidth(), 2);
        const BYTE* row = v->GetRow(0);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(std::memcmp(row, c.first, 4), 0)
            << int(row[0]) << "," << int(row[1]) << "," << int(row[2]) << "," << int(row[3]);
        EXPECT_EQ(row[4], 255);
        EXPECT_EQ(row[7], 255);
    }
    // A clip loads its first frame.
    CFileImgLoader video;
    ASSERT_TRUE(video.Load(Clip25().c_str()));
    const auto ref = ReferenceFrames(Clip25(), 64, 48);
    EXPECT_LT(
        FrameDiff(ref[0], video.GetView()->GetBits(), video.GetView()->GetSignedStride(), 64, 48),
        1.0);
    CFileImgLoader none;
    EXPECT_FALSE(none.Load((*dir / "missing.png").c_str()));
    EXPECT_EQ(none.GetView(), nullptr);
}

TEST_F(ClipDecoderTest, LoaderShowsEachNewPictureWholeAndInRowOrder) {
    // Pictures of one size loaded one after the other into the same loader
    // (which keeps its pixel block for them), then one of another size and
    // a greyscale JPEG, which the kit decodes at 8 bits.
    const Raster first = PalettePattern(5, 3), second = SmoothPattern(5, 3),
                 other = PalettePattern(7, 4);
    WritePnm(*dir / "a.ppm", first);
    WritePnm(*dir / "b.ppm", second);
    WritePnm(*dir / "c.ppm", other);
    for (const char* name : {"a", "b", "c"})
        ASSERT_EQ(RunTool("cd " + dir->str() + " && pnmtopng " + name + ".ppm > " + name + ".png"),
                  0);
    const Raster grey = SmoothPattern(40, 24, 1);
    JpegOptions best;
    best.quality = 100;
    WriteFileBytes(*dir / "grey.jpg", EncodeJpeg(grey, best));

    // One loader serves all four loads, so pixels left over from an earlier picture would show up
    // in a later comparison.
    CFileImgLoader loader;
    const struct {
        const char* file;
        const Raster* want;
        // PNG is lossless and must match exactly; JPEG is lossy even at quality 100, so its
        // samples may be off by up to 3.
        int tolerance;
    } loads[] = {
        {"a.png", &first, 0}, {"b.png", &second, 0}, {"c.png", &other, 0}, {"grey.jpg", &grey, 3}};
    for (const auto& l : loads) {
        SCOPED_TRACE(l.file);
        ASSERT_TRUE(loader.Load((*dir / l.file).c_str()));
        const ImageView* v = loader.GetView();
        ASSERT_EQ(v->GetWidth(), l.want->width);
        ASSERT_EQ(v->GetHeight(), l.want->height);
        for (int y = 0; y < v->GetHeight(); ++y) {
            const BYTE* row = v->GetRow(y);
            for (int x = 0; x < v->GetWidth(); ++x) {
                const std::uint8_t* w = l.want->at(x, y);
                const int comps = l.want->comps;
                // The source samples are in red, green, blue order and the row is in blue, green,
                // red order, so c = 0 (red) is read at byte 2. A grey source has one sample, which
                // all three channels must repeat.
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(row[4 * x + 2 - c], w[comps == 1 ? 0 : c], l.tolerance)
                        << x << "," << y;
                ASSERT_EQ(row[4 * x + 3], 255);
            }
            // The rest of the row, which no pixel covers, is clear.
            for (int i = 4 * v->GetWidth(); i < v->GetStride(); ++i)
                ASSERT_EQ(row[i], 0) << "row " << y << " byte " << i;
        }
    }
    // A failed load must also drop the picture loaded before it, so the view is null and not the
    // old greyscale one.
    EXPECT_FALSE(loader.Load((*dir / "missing.png").c_str()));
    EXPECT_EQ(loader.GetView(), nullptr);
}
