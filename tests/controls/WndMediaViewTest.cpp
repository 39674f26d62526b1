/*
 * Drives the media view control as a real child window and compares its reported frame counts,
 * lengths and painted pixels with known values. Every test builds a View, whose constructor
 * returns once the control has its image buffer or two seconds have passed, so grabs and pointer
 * comparisons start from a settled state. The last test follows that buffer through a run of
 * resizes.
 */
#include "controls/WndMediaView.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/controls/ControlsTest.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

namespace {

// Shown with a settled buffer: created, sized, and the resize timer run.
struct View {
    TestParent parent{RECT{0, 0, 200, 200}};
    CWndMediaView view;
    View(COLORREF background, const char* text) {
        EXPECT_TRUE(view.Create("media", background, text, &parent, RECT{0, 0, 100, 80},
                                WS_CHILD | WS_VISIBLE, 3));
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.GetImageView() != nullptr; }, 2000));
    }
};

// The match is exact, so the blended edge pixels of smoothed text do not count; at least one pixel
// must have the full colour.
bool HasPixel(const QImage& img, COLORREF colour) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (PixelOf(img, x, y) == colour)
                return true;
    return false;
}

}  // namespace

TEST(MediaView, CountsAndLengthsOfWhatItLoads) {
    pixvane::test::TempDir dir;
    const std::string picture = (dir.path() / "red.png").string();
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(picture)));
    const std::string clip = (dir.path() / "clip.mpg").string();
    pixvane::test::FfmpegOnce("-f lavfi -i testsrc=size=64x48:rate=25:duration=10 -c:v mpeg1video",
                              clip);

    struct Case {
        std::string path;
        BOOL opened, empty;
        int frames;
        double length;
    };
    // The clip's 250 frames are 25 a second for 10 seconds. A length of -1 goes with an empty
    // view, while a still picture has one frame and length 0.
    const Case cases[] = {
        {"", TRUE, TRUE, 0, -1},
        {picture, TRUE, FALSE, 1, 0},
        {clip, TRUE, FALSE, 250, 10},
        {(dir.path() / "missing.png").string(), FALSE, TRUE, 0, -1},
    };
    View v(0x000000, "No picture");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(v.view.SetMediaFile(c.path), c.opened);
        EXPECT_EQ(v.view.IsEmpty(), c.empty);
        EXPECT_EQ(v.view.GetFrameCount(), c.frames);
        EXPECT_NEAR(v.view.GetLength(), c.length, 1e-9);
    }
    ASSERT_TRUE(v.view.SetMediaFile(clip));
    v.view.SetFramePosition(0.5);
    // Half of 250 frames is frame 125.
    EXPECT_EQ(v.view.GetFrame(), 125);

    // The picture fills the middle; a failed open after it asks for no paint.
    ASSERT_TRUE(v.view.SetMediaFile(picture));
    EXPECT_EQ(PixelOf(Grab(v.view), 50, 40), RGB(255, 0, 0));
    RECT dirty{};
    // Nothing may be pending before the failed open, or the same check after it could not tell
    // whose paint request it saw.
    EXPECT_FALSE(v.view.GetUpdateRect(&dirty));
    EXPECT_FALSE(v.view.SetMediaFile((dir.path() / "missing.png").string()));
    EXPECT_FALSE(v.view.GetUpdateRect(&dirty));
}

TEST(MediaView, EmptyTextIsTheInverseOfTheBackground) {
    for (COLORREF background : {COLORREF(0xFFFFFF), COLORREF(0x000000)}) {
        View v(background, "Nothing loaded");
        const QImage img = Grab(v.view);
        EXPECT_EQ(PixelOf(img, 1, 1), background);
        EXPECT_TRUE(HasPixel(img, background ^ 0xFFFFFF)) << std::hex << background;
    }
}

TEST(MediaView, ABurstOfResizesBuildsTheBufferOnceItSettles) {
    View v(0x000000, "");
    const ImageView* first = v.view.GetImageView();
    ASSERT_NE(first, nullptr);
    QElapsedTimer burst;
    burst.start();
    for (int i = 1; i <= 10; ++i)
        v.view.MoveWindow(0, 0, 100 + i, 80 + i);
    // The checks below need the timer still pending, so a machine too slow for the burst stops
    // here instead of failing them misleadingly.
    ASSERT_LT(burst.elapsed(), 100);
    // The old buffer stays while the sizes come; the timer of the last one
    // builds the new buffer, once.
    QCoreApplication::processEvents();
    EXPECT_EQ(v.view.GetImageView(), first);
    EXPECT_EQ(first->GetWidth(), 100);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return v.view.GetImageView() && v.view.GetImageView()->GetWidth() == 110; }, 2000));
    const ImageView* built = v.view.GetImageView();
    EXPECT_EQ(built->GetHeight(), 90);
    // Leaves time for a surplus rebuild to show itself as a changed pointer.
    QTest::qWait(250);
    EXPECT_EQ(v.view.GetImageView(), built);
}
