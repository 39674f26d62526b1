// The sound trim dialog and the silence-level dialog, run modally on Qt's
// offscreen platform over sound files written by the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <bit>
#include <cstdlib>
#include <functional>
#include <string>

#include "controls/CtrlMsgBox.h"
#include "core/model/MusicFile.h"
#include "editors/DlgAudioTrim.h"
#include "platform/win/Window.h"
#include "resources/ResourceLibrary.h"
#include "services/Settings.h"
#include "tests/core/model/SoundFixtures.h"
#include "tests/dialogs/DialogsTest.h"
#include "tests/editors/PreviewFixtures.h"
#include "tests/support/TempDir.h"

using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;
using previewtest::PumpUntil;

namespace {

// A little over a minute, not a whole number of hundredths: the fields show
// 01:00.00 for its end.
constexpr std::uint32_t kFrames = 8000 * 60 + 37;
// 480037 frames at 8000 per second make 60.004625 s. A typed end of 60 is therefore a little short
// of the real end, which the end-at-duration cases below depend on.
constexpr double kDuration = kFrames / 8000.0;

// Gives each test its own sound file on disk. Run covers the cases where the load finishes; the
// tests for a failed or cancelled load build the dialog themselves, because Run waits until the
// dialog is no longer busy.
class DlgAudioTrimTest : public testing::Test {
protected:
    void SetUp() override {
        // The last argument replaces a value that is already set. This stays in the process
        // environment after the test, as TearDown does not undo it.
        setenv("PIXVANE_SOUND", "silent", 1);
        UseResourceFrames();
        path = (dir / "tune.wav").string();
        WriteFileBytes(path, pixvane::test::TinyWav(kFrames));
    }
    // The seam outlives a single test, while the lambdas set below capture locals by reference. It
    // has to be cleared before a later message box could call into a finished test.
    void TearDown() override { CCtrlMsgBox::SetTestSeam(nullptr); }

    // A length of -1 leaves the range open to the end of the file, and a fade of 0 means none. The
    // flag of SetFade picks the end: TRUE for the fade in, FALSE for the fade out.
    CMusicFile Track(double start, double length, double fadeIn = 0, double fadeOut = 0) {
        CMusicFile track;
        track.SetFile(path, TRUE);
        track.SetRange(start, length);
        track.SetFade(TRUE, fadeIn);
        track.SetFade(FALSE, fadeOut);
        return track;
    }

    // Runs the dialog on track; step runs once the load has ended, and the
    // dialog ends with IDOK after it unless the step ended it.
    INT_PTR Run(const CMusicFile& track, std::function<void(CDlgAudioTrim&)> step,
                CMusicFile* result = nullptr) {
        CDlgAudioTrim dialog;
        dialog.SetClip(&track);
        // Has to be set up before DoModal, which does not return until the dialog has ended.
        WhenShown<CDlgAudioTrim>([step](CDlgAudioTrim& d) {
            ASSERT_TRUE(PumpUntil([&] { return !d.IsBusy(); }));
            step(d);
            d.EndDialog(IDOK);
        });
        const INT_PTR code = dialog.DoModal();
        // The clip is read after the modal loop is over and copied out, because the dialog that
        // holds it is destroyed when Run returns.
        if (result)
            result->Copy(dialog.GetClip());
        return code;
    }

    TempDir dir;
    std::string path;
};

std::string Text(CCtrlEdit& field) {
    return field.GetText();
}

// The user's entry, committed as the field commits it on Enter.
void Enter(CCtrlEditTime& field, double seconds) {
    field.SetSeconds(seconds);
    // The value must already be in the field when this goes out; 13 is the key code of Enter.
    field.NotifyOwner(13);
}

TEST_F(DlgAudioTrimTest, OpensWithTheClipsRangeMarkedAndItsFadesTicked) {
    struct Case {
        const char* what;
        double start, length, fadeIn, fadeOut;
        // When this is false no selection is expected, and markStart and markLength are not
        // compared.
        bool marked;
        double markStart, markLength;
        const char* startText;
        const char* endText;
    } cases[] = {
        {"whole file", 0, -1, 0, 0, false, 0, 0, "00:00.00", "01:00.00"},
        {"from 10 s to the end", 10, -1, 0, 3, true, 10, kDuration - 10, "00:10.00", "01:00.00"},
        {"5 s to 35 s", 5, 30, 2, 0, true, 5, 30, "00:05.00", "00:35.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The checks sit in a callback. Without this flag a step that never ran would let the test
        // pass with nothing checked.
        bool ran = false;
        const INT_PTR code =
            Run(Track(c.start, c.length, c.fadeIn, c.fadeOut), [&](CDlgAudioTrim& d) {
                ran = true;
                RECT r;
                d.GetWindowRect(&r);
                // The frame the platform draws may add a few pixels.
                EXPECT_NEAR(r.right - r.left, 600, 8);
                EXPECT_NEAR(r.bottom - r.top, 360, 8);
                EXPECT_EQ(d.GetWindowText(), "Trim Sound");
                EXPECT_TRUE(d.GetWave().IsWindowEnabled());
                EXPECT_TRUE(d.GetPlayButton().IsWindowVisible());
                EXPECT_FALSE(d.GetProgressBar().IsWindowVisible());
                EXPECT_NEAR(d.GetWave().GetDuration(), kDuration, 1e-6);
                double start = 0, length = 0;
                EXPECT_EQ(d.GetWave().GetSelection(&start, &length), c.marked ? TRUE : FALSE);
                if (c.marked) {
                    EXPECT_NEAR(start, c.markStart, 0.001);
                    EXPECT_NEAR(length, c.markLength, 0.001);
                }
                EXPECT_EQ(Text(d.GetStartField()), c.startText);
                EXPECT_EQ(Text(d.GetEndField()), c.endText);
                // The box shows only whether there is a fade, not its length: 3 s and 2 s both
                // give a tick.
                EXPECT_EQ(d.GetFadeInBox().GetCheck(), c.fadeIn > 0 ? 1 : 0);
                EXPECT_EQ(d.GetFadeOutBox().GetCheck(), c.fadeOut > 0 ? 1 : 0);
            });
        EXPECT_TRUE(ran);
        EXPECT_EQ(code, IDOK);
    }
}

// Each row opens a fresh dialog, commits one entry and checks it twice: in the fields while the
// dialog is open, and in the clip it leaves behind. A refused entry must put the old text back as
// well as keep the old range.
TEST_F(DlgAudioTrimTest, StartAndEndFieldsCommitOrCorrectTheRange) {
    enum Field { kStart, kEnd };
    struct Case {
        const char* what;
        double start, length;
        Field field;
        double typed;
        // Here -1 means the range must still be open. In the row that types start 45 with length
        // 30, the end would be 75, past the file, so the length is cut to 60.004625 - 45 =
        // 15.004625.
        double newStart, newLength;
        const char* startText;
        const char* endText;
    } cases[] = {
        // The length is kept and the end field follows the start.
        {"start moves the range", 0, 30, kStart, 5, 5, 30, "00:05.00", "00:35.00"},
        {"start after the end is refused", 0, 30, kStart, 40, 0, 30, "00:00.00", "00:30.00"},
        {"start of an open range", 0, -1, kStart, 5, 5, -1, "00:05.00", "01:00.00"},
        {"start moving the end past the file", 20, 30, kStart, 45, 45, kDuration - 45, "00:45.00",
         "01:00.00"},
        {"end shortens", 0, 30, kEnd, 20, 0, 20, "00:00.00", "00:20.00"},
        {"end before the start is refused", 10, 30, kEnd, 5, 10, 30, "00:10.00", "00:40.00"},
        {"end lengthening is refused", 0, 30, kEnd, 50, 0, 30, "00:00.00", "00:30.00"},
        {"end shortens an open range", 10, -1, kEnd, 50, 10, 40, "00:10.00", "00:50.00"},
        {"end past the file is refused", 0, -1, kEnd, 61, 0, -1, "00:00.00", "01:00.00"},
        // The end as the field shows it is the end of the file.
        {"end at the duration keeps it open", 10, -1, kEnd, 60, 10, -1, "00:10.00", "01:00.00"},
        {"end at the duration opens a range", 10, kDuration - 10, kEnd, 60, 10, -1, "00:10.00",
         "01:00.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMusicFile clip;
        Run(
            Track(c.start, c.length),
            [&](CDlgAudioTrim& d) {
                Enter(c.field == kStart ? d.GetStartField() : d.GetEndField(), c.typed);
                EXPECT_EQ(Text(d.GetStartField()), c.startText);
                EXPECT_EQ(Text(d.GetEndField()), c.endText);
            },
            &clip);
        double start = 0, length = 0;
        // Gives the stored length as it is, so an open range reads -1 and not the seconds left to
        // the end.
        clip.GetTrim(&start, &length);
        EXPECT_NEAR(start, c.newStart, 1e-6);
        EXPECT_NEAR(length, c.newLength, 1e-6);
    }
}

TEST_F(DlgAudioTrimTest, UseRangeTakesTheMarkedRangeOrTheWholeFile) {
    for (bool marked : {true, false}) {
        SCOPED_TRACE(marked);
        CMusicFile clip;
        Run(
            Track(0, -1),
            [&](CDlgAudioTrim& d) {
                // The arguments are start and length, so the end field has to read 12 + 8 = 20 s.
                if (marked)
                    d.GetWave().SetSelection(12, 8);
                Click(*d.GetDlgItem(CDlgAudioTrim::kUseRangeId));
                EXPECT_EQ(Text(d.GetStartField()), marked ? "00:12.00" : "00:00.00");
                EXPECT_EQ(Text(d.GetEndField()), marked ? "00:20.00" : "01:00.00");
            },
            &clip);
        double start = 0, length = 0;
        clip.GetTrim(&start, &length);
        EXPECT_NEAR(start, marked ? 12 : 0, 0.001);
        // With nothing marked the button stores the full duration as a length. The range is then
        // no longer open, although it covers the same sound as -1.
        EXPECT_NEAR(length, marked ? 8 : kDuration, 0.001);
    }
}

TEST_F(DlgAudioTrimTest, FadeBoxesSetTheFadeLengthOfTheSettingOrNone) {
    // 2.5 has an exact binary form, so the float setting can be compared with the double fade by
    // plain equality below.
    WriteSettingFloat("AudioFade", 2.5f);
    CMusicFile clip;
    const INT_PTR code = Run(
        Track(0, -1, 0, 1),
        [&](CDlgAudioTrim& d) {
            // What plays stops first: the player reads the fades as it goes.
            Click(d.GetPlayButton());
            // Playback must really have started, or the check after the next click would hold
            // without anything having been stopped.
            ASSERT_TRUE(d.GetPlayButton().IsPlaying());
            Click(d.GetFadeInBox());
            EXPECT_FALSE(d.GetPlayButton().IsPlaying());
            EXPECT_EQ(d.GetClip().GetFade(TRUE), 2.5);
            Click(d.GetFadeOutBox());
            EXPECT_EQ(d.GetClip().GetFade(FALSE), 0);
        },
        &clip);
    EXPECT_EQ(code, IDOK);
    double in = 0, out = 0;
    // This second dialog is never shown. It only reads the fades back from the returned clip,
    // which shows that GetFades needs SetClip but no modal run.
    CDlgAudioTrim reader;
    reader.SetClip(&clip);
    reader.GetFades(&in, &out);
    EXPECT_EQ(in, 2.5);
    EXPECT_EQ(out, 0);
}

TEST_F(DlgAudioTrimTest, ScrollingMovesTheViewWithinTheBarAndZoomGoesBackToTheStart) {
    Run(Track(0, -1), [&](CDlgAudioTrim& d) {
        CScrollBar& bar = d.GetScrollBar();
        // Zooms in until the bar has at least 40 positions, enough to tell a line step of 5 from a
        // jump to either end. The cap of 12 clicks keeps the loop finite, and the assertion below
        // catches a bar that stayed too short.
        for (int i = 0; i < 12 && bar.GetScrollLimit() < 40; ++i)
            Click(*d.GetDlgItem(CDlgAudioTrim::kZoomInId));
        const int limit = bar.GetScrollLimit();
        ASSERT_GE(limit, 40);
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
        bar.GetScrollInfo(&info);
        const LPARAM handle = reinterpret_cast<LPARAM>(bar.GetSafeHwnd());
        // The steps build on each other, so their order matters: each position follows from the
        // one before. Moves past either end must stop at 0 or at limit, and SB_ENDSCROLL must
        // leave the position alone.
        struct Step {
            UINT code;
            int pos;
        } steps[] = {
            {SB_LINERIGHT, 5},     {SB_LINELEFT, 0},
            {SB_LINELEFT, 0},      {SB_PAGERIGHT, std::min(limit, int(info.nPage))},
            {SB_RIGHT, limit},     {SB_PAGERIGHT, limit},
            {SB_LINERIGHT, limit}, {SB_LEFT, 0},
            {SB_ENDSCROLL, 0},
        };
        for (const Step& s : steps) {
            d.SendMessage(WM_HSCROLL, s.code, handle);
            EXPECT_EQ(bar.GetScrollPos(), s.pos) << s.code;
            // The bar and the waveform are moved separately, so both are checked; one bar position
            // is one waveform column.
            EXPECT_EQ(d.GetWave().GetFirstColumn(), s.pos) << s.code;
        }
        for (UINT zoom : {CDlgAudioTrim::kZoomInId, CDlgAudioTrim::kZoomOutId}) {
            // Leaves the start first, since a position of 0 after the zoom would otherwise prove
            // nothing.
            d.SendMessage(WM_HSCROLL, SB_RIGHT, handle);
            Click(*d.GetDlgItem(zoom));
            EXPECT_EQ(bar.GetScrollPos(), 0) << zoom;
            EXPECT_EQ(d.GetWave().GetFirstColumn(), 0) << zoom;
        }
    });
}

TEST_F(DlgAudioTrimTest, AFileThatCannotBeShownIsReportedByNameAndEndsTheDialog) {
    const std::string bad = (dir / "broken.mp3").string();
    // The file exists and has content, so the failure comes from reading it as sound and not from
    // a missing path.
    WriteFileBytes(bad, std::string(4000, 'x'));
    std::string shown;
    int boxes = 0;
    // Answers the warning at once; a real box would wait for a user inside DoModal.
    CCtrlMsgBox::SetTestSeam([&](CCtrlMsgBox& box) {
        ++boxes;
        shown = box.GetText();
        EXPECT_EQ(box.GetType() & MB_ICONMASK, MB_ICONWARNING);
        return IDOK;
    });
    CMusicFile track;
    track.SetFile(bad, TRUE);
    CDlgAudioTrim dialog;
    dialog.SetClip(&track);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(boxes, 1);
    std::string warning;
    pixvane::res::LoadText(10160, warning);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the message begins with the resource text. The file name may come anywhere in it.
    EXPECT_EQ(shown.rfind(warning, 0), 0u) << shown;
    EXPECT_NE(shown.find("broken.mp3"), std::string::npos) << shown;
}

TEST_F(DlgAudioTrimTest, DuringTheLoadOnlyCancelActsAndStopsItWithoutAWarning) {
    int boxes = 0;
    CCtrlMsgBox::SetTestSeam([&](CCtrlMsgBox&) {
        ++boxes;
        return IDOK;
    });
    CMusicFile track = Track(0, -1);
    CDlgAudioTrim dialog;
    dialog.SetClip(&track);
    bool wasBusy = false;
    // Run cannot be used here, as it would wait for the load to end before calling the step.
    WhenShown<CDlgAudioTrim>([&](CDlgAudioTrim& d) {
        wasBusy = d.IsBusy();
        EXPECT_TRUE(d.GetProgressBar().IsWindowVisible());
        EXPECT_FALSE(d.GetPlayButton().IsWindowVisible());
        // What would read the waveform waits for its load.
        d.SendMessage(WM_COMMAND, CDlgAudioTrim::kUseRangeId, 0);
        Enter(d.GetEndField(), 20);
        double start = 0, length = 0;
        d.GetClip().GetTrim(&start, &length);
        // Neither action may have touched the clip: the range button would have stored the whole
        // duration, and the end field a length of 20.
        EXPECT_EQ(length, -1);
        // Only asks: the load stops at its next report and ends the dialog.
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(d.IsWindowVisible());
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(wasBusy);
    // A failed load also ends with IDCANCEL, so the missing box is what tells a cancelled load
    // from a failed one.
    EXPECT_EQ(boxes, 0);
}

// The load's progress pump takes a quit request from the queue: it stops the
// load and posts the quit again, for the loop that is to end.
TEST_F(DlgAudioTrimTest, AQuitSeenDuringTheLoadStopsItAndIsPostedAgain) {
    // The dialog is never opened; SetProgress is called directly, as the load would call it. TRUE
    // lets the load go on and FALSE tells it to stop.
    CDlgAudioTrim dialog;
    EXPECT_TRUE(dialog.SetProgress(10));
    PostQuitMessage(7);
    EXPECT_FALSE(dialog.SetProgress(20));
    // A lost quit would leave the loop waiting for the fallback.
    QTimer::singleShot(3000, [] { PostQuitMessage(-1); });
    // The loop returns the code of the quit that ended it. A result of 7 shows that the first quit
    // came back with its code intact, while -1 would mean that only the fallback arrived.
    EXPECT_EQ(RunMessageLoop(), 7);
}

TEST_F(DlgAudioTrimTest, SilenceLevelOpensOnTheSettingAndCancelKeepsIt) {
    WriteSettingFloat("AudioTrim", 0.12f);
    WhenShown<CDlgAudioTrimSet>([](CDlgAudioTrimSet& d) {
        // The setting is a fraction and the field shows whole percent: 0.12 appears as 12.
        EXPECT_EQ(d.GetField().GetIntValue(), 12);
        EXPECT_EQ(d.GetWindowText(), "Silence Level");
        RECT r;
        d.GetWindowRect(&r);
        EXPECT_NEAR(r.right - r.left, 360, 8);
        EXPECT_NEAR(r.bottom - r.top, 120, 8);
        d.EndDialog(IDCANCEL);
    });
    CDlgAudioTrimSet dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The default of 0 differs from the value written above, so a setting that was lost would fail
    // here too.
    EXPECT_FLOAT_EQ(GetSettingFloat("AudioTrim", 0), 0.12f);
}

}  // namespace
