// The disc-menu bar's background-video trim dialog over clips made with
// ffmpeg: frames and times converted over the clip, the range it was given
// and the one it gives back, the marks, the length shown and the poster.
#include <QApplication>
#include <QTest>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "services/DecoratedString.h"
#include "shell/DlgBkgndVid.h"
#include "tests/dialogs/DialogsTest.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"
#include "util/FileUtil.h"

namespace fs = std::filesystem;
using pixvane::test::FfmpegOnce;
using pixvane::test::TempDir;

namespace {

struct TrimDialog : ::testing::Test {
    TempDir dir;
    void SetUp() override { UseResourceFrames(); }
    // The length is part of the file name, so clips of different lengths can share the folder. At
    // 25 frames a second, 30 s make about 750 frames.
    std::string Clip(int seconds) {
        const fs::path out = dir / ("clip" + std::to_string(seconds) + ".mpg");
        FfmpegOnce("-f lavfi -i testsrc=size=64x48:rate=25:duration=" + std::to_string(seconds) +
                       " -c:v mpeg1video -b:v 200k",
                   out);
        return out.string();
    }
};

TEST_F(TrimDialog, FramesAndTimesConvertOverTheClipAndTheRangeComesBack) {
    const std::string clip = Clip(30);
    // A length of -1 means up to the end and comes back as -1, not as the 20 s it covers. A length
    // of 0 means a single frame: the trim is off and the poster is the start itself. With a real
    // range the poster stays at 2 s, wherever the range starts.
    struct Case {
        const char* what;
        double start, length;
        bool trim;
        double startBack, lengthBack;
        double poster;  // seconds
    } cases[] = {
        {"5 s to 15 s", 5, 10, true, 5, 10, 2},
        {"from 10 s to the end", 10, -1, true, 10, -1, 2},
        {"one frame at 3 s", 3, 0, false, 3, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDlgBkgndVid d;
        d.Init(clip, c.start, c.length);
        const int n = d.GetFrameCount();
        ASSERT_GT(n, 700);
        EXPECT_NEAR(d.GetClipLength(), 30, 0.1);
        // Times and frames beyond the clip are clamped to its end: a million seconds gives n, and
        // frame n * 2 gives the clip's length.
        EXPECT_EQ(d.FrameOfTime(d.GetClipLength()), n);
        EXPECT_EQ(d.FrameOfTime(1e6), n);
        EXPECT_DOUBLE_EQ(d.TimeOfFrame(n * 2), d.GetClipLength());
        EXPECT_EQ(d.GetTrim() != FALSE, c.trim);
        EXPECT_EQ(d.GetPosterFrame(), d.FrameOfTime(c.poster));
        double start = 0, length = 0;
        d.GetRange(&start, &length);
        // A frame lasts 1/25 = 0.04 s, so the tolerance allows for a time rounded to a
        // neighbouring frame.
        EXPECT_NEAR(start, c.startBack, 0.05);
        EXPECT_NEAR(length, c.lengthBack, 0.05);
    }
    // A short clip's poster is a fifth in.
    CDlgBkgndVid shortClip;
    // A fifth of 5 s is 1 s. The 30 s clip would get 6 s by that rule, but the cases above expect
    // 2 s, so both lengths are needed to cover the choice.
    shortClip.Init(Clip(5), 0, -1);
    EXPECT_EQ(shortClip.GetPosterFrame(), shortClip.FrameOfTime(1.0));
}

TEST_F(TrimDialog, AClipThatDoesNotOpenGivesBackTheRangeItWasGiven) {
    CDlgBkgndVid d;
    d.Init((dir / "missing.mpg").string(), 4, 6);
    EXPECT_EQ(d.GetFrameCount(), 0);
    EXPECT_EQ(d.FrameOfTime(3), 0);
    EXPECT_EQ(d.TimeOfFrame(30), 0);
    double start = 0, length = 0;
    d.GetRange(&start, &length);
    // Compared exactly: with no frames to round to, the range must come back untouched.
    EXPECT_DOUBLE_EQ(start, 4);
    EXPECT_DOUBLE_EQ(length, 6);
    // Has to be set up before DoModal, which does not return until the callback ends the dialog.
    WhenShown<CDlgBkgndVid>([](CDlgBkgndVid& dialog) {
        EXPECT_FALSE(dialog.GetTrimBox().IsWindowEnabled());
        EXPECT_FALSE(dialog.GetSlider().IsWindowEnabled());
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(d.DoModal(), IDOK);
}

TEST_F(TrimDialog, ClearingTheBoxGivesOneFrameAtThePosterAndMarksSetTheLength) {
    const std::string clip = Clip(30);
    CDlgBkgndVid d;
    d.Init(clip, 5, 10);
    WhenShown<CDlgBkgndVid>([](CDlgBkgndVid& dialog) {
        RECT r;
        dialog.GetClientRect(&r);
        EXPECT_NEAR(r.right, 320, 10);
        EXPECT_EQ(dialog.GetSlider().GetMarkCount(), 2);
        EXPECT_TRUE(dialog.GetSlider().AreMarksEnabled());
        EXPECT_EQ(dialog.GetSlider().GetPos(), dialog.GetStartFrame());
        EXPECT_EQ(dialog.GetLengthText(),
                  LoadDecoratedString(10209, 0) + ": " + FormatDuration(10, 4));
        // The start mark moves to 7 s: 8 s remain.
        const int start = dialog.FrameOfTime(7);
        // Moving the mark alone does not tell the dialog; the message after it does. The range was
        // 5 s to 15 s, so a start at 7 s leaves 8 s.
        dialog.GetSlider().SetMark(0, start);
        dialog.SendMessage(CDlgBkgndVid::kMarkMoving, 0, start);
        EXPECT_EQ(dialog.GetLengthText(),
                  LoadDecoratedString(10209, 0) + ": " + FormatDuration(8, 4));
        // Cleared: the marks rest, the thumb picks the still frame at 12 s.
        Click(dialog.GetTrimBox());
        EXPECT_FALSE(dialog.GetTrim());
        EXPECT_FALSE(dialog.GetSlider().AreMarksEnabled());
        EXPECT_EQ(dialog.GetSlider().GetPos(), dialog.GetPosterFrame());
        // With the trim off the length shown is 0, although the marks keep their places.
        EXPECT_EQ(dialog.GetLengthText(),
                  LoadDecoratedString(10209, 0) + ": " + FormatDuration(0, 4));
        const int still = dialog.FrameOfTime(12);
        dialog.GetSlider().SetPos(still);
        // SetPos is silent as well, so the scroll message a user's drag would cause is sent by
        // hand, with the code in the low word, the position in the high word and the slider as
        // sender.
        dialog.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, still),
                           reinterpret_cast<LPARAM>(dialog.GetSlider().GetSafeHwnd()));
        EXPECT_EQ(dialog.GetView().GetFrame(), still);
        dialog.EndDialog(IDOK);
    });
    ASSERT_EQ(d.DoModal(), IDOK);
    // Starts at -1 so that the check for 0 below cannot pass on a value GetRange never wrote.
    double start = 0, length = -1;
    d.GetRange(&start, &length);
    // The still frame picked with the thumb comes back as the start of the range, in place of the
    // 5 s given to Init.
    EXPECT_NEAR(start, 12, 0.05);
    EXPECT_DOUBLE_EQ(length, 0);
}

}  // namespace
