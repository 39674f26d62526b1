// The sound selector on Qt's offscreen platform: what it shows of a track,
// its layout and enable state, and the commands that change the track.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/CtrlEdit.h"
#include "controls/CtrlEditNumeric.h"
#include "core/model/MusicFile.h"
#include "editors/CtrlAudioSel.h"
#include "editors/DlgAudioTrim.h"
#include "services/Settings.h"
#include "tests/editors/AudioFixtures.h"
#include "tests/editors/PreviewFixtures.h"
#include "tests/support/TempDir.h"

using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;
using previewtest::PumpUntil;

namespace {

using namespace audiotest;
using AudioSel = AudioTest;

// Runs each case through a fresh owner, track and selector, so no state carries over. The sound
// lasts 75 s to put minutes into the label: 75 s reads 1:15, and a start at 15 s with length -1
// (up to the end) leaves 60 s, read as 1:00.
TEST_F(AudioSel, RefreshShowsThePathAndLengthAndEnablesWhatAUsableTrackAllows) {
    const std::string whole = Wav("tune.wav", 75);
    const std::string bad = (dir / "bad.mp3").string();
    WriteFileBytes(bad, "not a sound");
    struct Case {
        const char* what;
        std::string path;
        double start, length;
        std::string info;
        bool usable;
    } cases[] = {
        {"whole file", whole, 0, -1, "1:15 s", true},
        {"trimmed", whole, 10, 30, "0:30 s \r\n(trimmed)", true},
        {"open-ended from 15 s", whole, 15, -1, "1:00 s \r\n(trimmed)", true},
        {"a file that does not open", bad, 0, -1, "0:00 s", false},
        {"no file", "", 0, -1, "0:00 s", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Owner owner;
        CMusicFile track;
        track.SetFile(c.path, TRUE);
        track.SetRange(c.start, c.length);
        CCtrlAudioSel sel;
        sel.SetMusicFile(&track);
        ASSERT_TRUE(sel.Create(&owner, RECT{0, 0, 600, 40}, 7, WS_VISIBLE, kChanged));
        sel.Refresh();
        EXPECT_EQ(sel.GetWindowText(), "CCtrlAudioSel");
        EXPECT_EQ(sel.GetInfoText(), c.info);
        // An unusable track shows an empty path field even when it holds a path, as in the case of
        // the file that does not open.
        EXPECT_EQ(sel.GetPathField().GetText(), c.usable ? c.path : "");
        // These four children follow the track's usability, while the browse button and the path
        // field checked below stay enabled in all the cases.
        for (UINT id : {CCtrlAudioSel::kPlayId, CCtrlAudioSel::kClearId, CCtrlAudioSel::kMenuId,
                        CCtrlAudioSel::kInfoId})
            EXPECT_EQ(sel.GetDlgItem(id)->IsWindowEnabled(), c.usable) << id;
        // The user can still browse for another file.
        EXPECT_TRUE(sel.GetDlgItem(CCtrlAudioSel::kBrowseId)->IsWindowEnabled());
        EXPECT_TRUE(sel.GetDlgItem(CCtrlAudioSel::kPathId)->IsWindowEnabled());
    }
}

TEST_F(AudioSel, DisablingAndEnablingReachesAllSevenChildren) {
    Owner owner;
    CMusicFile track;
    // The file is never written, so the track is unusable. The last check needs this: Refresh must
    // disable the play button again after EnableWindow(TRUE) has enabled it.
    track.SetFile((dir / "missing.wav").string(), TRUE);
    CCtrlAudioSel sel;
    sel.SetMusicFile(&track);
    sel.Create(&owner, RECT{0, 0, 600, 40}, 7, WS_VISIBLE, kChanged);
    // The loops below would pass without checking anything if there were no children, so the count
    // is asserted first.
    ASSERT_EQ(sel.GetChildren().size(), 7u);
    sel.EnableWindow(FALSE);
    for (CWnd* child : sel.GetChildren())
        EXPECT_FALSE(child->IsWindowEnabled()) << child->GetDlgCtrlID();
    // Also those that Refresh disabled, until the next Refresh.
    sel.EnableWindow(TRUE);
    for (CWnd* child : sel.GetChildren())
        EXPECT_TRUE(child->IsWindowEnabled()) << child->GetDlgCtrlID();
    sel.Refresh();
    EXPECT_FALSE(sel.GetDlgItem(CCtrlAudioSel::kPlayId)->IsWindowEnabled());
}

// In a row of 600 by 40 the small buttons are 24 pixel squares from y 4 to 28. From the play
// button on, neighbours stand 6 pixels apart, and the info text ends at the right edge, 600.
TEST_F(AudioSel, LaysItsRowOutAroundTheMiddle) {
    Owner owner;
    CCtrlAudioSel sel;
    sel.Create(&owner, RECT{0, 0, 600, 40}, 7, WS_VISIBLE, kChanged);
    struct Place {
        UINT id;
        RECT r;
    } places[] = {
        {CCtrlAudioSel::kCaptionId, {0, 8, 60, 24}},  {CCtrlAudioSel::kPlayId, {80, 4, 104, 28}},
        {CCtrlAudioSel::kPathId, {110, 4, 388, 28}},  {CCtrlAudioSel::kBrowseId, {394, 4, 418, 28}},
        {CCtrlAudioSel::kClearId, {424, 4, 448, 28}}, {CCtrlAudioSel::kMenuId, {454, 4, 534, 28}},
        {CCtrlAudioSel::kInfoId, {540, 4, 600, 36}},
    };
    for (const Place& p : places) {
        RECT r;
        sel.GetDlgItem(p.id)->GetWindowRect(&r);
        // GetWindowRect answers in screen coordinates, while the table is relative to the
        // selector.
        sel.ScreenToClient(&r);
        EXPECT_EQ(r.left, p.r.left) << p.id;
        EXPECT_EQ(r.top, p.r.top) << p.id;
        EXPECT_EQ(r.right, p.r.right) << p.id;
        EXPECT_EQ(r.bottom, p.r.bottom) << p.id;
    }
}

TEST_F(AudioSel, ClearAndCutSilenceChangeTheTrackAndTellTheOwnerOnlyOfAChange) {
    Owner owner;
    CMusicFile track;
    // Six seconds with a tone from 1 s to 5 s, so cutting the silence must give a start near 1 and
    // a length near 4. The tolerances leave room for where exactly the tone is found to begin and
    // end.
    const std::string padded = Wav("padded.wav", 6, 1, 5);
    track.SetFile(padded, TRUE);
    CCtrlAudioSel sel;
    sel.SetMusicFile(&track);
    sel.Create(&owner, RECT{0, 0, 600, 40}, 7, WS_VISIBLE, kChanged);
    sel.Refresh();

    sel.SendMessage(WM_COMMAND, CCtrlAudioSel::kCutSilence, 0);
    double start = 0, length = 0;
    track.GetTrim(&start, &length);
    EXPECT_NEAR(start, 1, 0.05);
    EXPECT_NEAR(length, 4, 0.1);
    // The trim can be read as soon as SendMessage returns, but the owner's message may arrive
    // later, so the event loop is pumped until it does.
    ASSERT_TRUE(PumpUntil([&] { return owner.Count(kChanged) == 1; }));
    EXPECT_NE(sel.GetInfoText().find("(trimmed)"), std::string::npos);
    // Sound from end to end: nothing to cut, no change, no message.
    CMusicFile loud;
    loud.SetFile(Wav("loud.wav", 3, 0, 3), TRUE);
    sel.SetMusicFile(&loud);
    sel.Refresh();
    sel.SendMessage(WM_COMMAND, CCtrlAudioSel::kCutSilence, 0);
    // Gives an unwanted message time to arrive. The count stays at the 1 left by the first cut.
    previewtest::Pump(50);
    EXPECT_EQ(owner.Count(kChanged), 1);
    // Both variables still hold the trim of the first track, so 0 and -1 must come from this call.
    loud.GetTrim(&start, &length);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, -1);
    // The clear command below has to work on the trimmed track again. As loud is declared after
    // sel, it is also destroyed before it, whereas track outlives sel.
    sel.SetMusicFile(&track);

    // Without a fade set here, the check for 0 after the clear would prove nothing. The range is
    // already trimmed by the cut above.
    track.SetFade(TRUE, 3);
    Click(*sel.GetDlgItem(CCtrlAudioSel::kClearId));
    EXPECT_TRUE(track.IsEmpty());
    track.GetTrim(&start, &length);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(track.GetFade(TRUE), 0);
    EXPECT_EQ(sel.GetPathField().GetText(), "");
    ASSERT_TRUE(PumpUntil([&] { return owner.Count(kChanged) == 2; }));
}

TEST_F(AudioSel, CommitPathSetsTheShownPathAsTheFileOfTheGivenOrShownTrack) {
    Owner owner;
    CMusicFile shown, other;
    shown.SetFile(Wav("shown.wav", 3), TRUE);
    // The range and the fade differ from their defaults, so the end of the test can show that
    // committing a path resets both, not just the file name.
    shown.SetRange(1, 1);
    shown.SetFade(FALSE, 2);
    CCtrlAudioSel sel;
    sel.SetMusicFile(&shown);
    sel.Create(&owner, RECT{0, 0, 600, 40}, 7, WS_VISIBLE, kChanged);
    sel.Refresh();
    const std::string next = Wav("next.wav", 2);
    sel.GetPathField().SetWindowText(next.c_str());
    // With a track given, the field's text goes into that one and the shown track keeps its file.
    // With null, as below, it goes into the shown track.
    sel.CommitPath(&other);
    EXPECT_EQ(other.GetPath(), next);
    EXPECT_TRUE(other.IsValid());
    EXPECT_EQ(shown.GetPath(), (dir / "shown.wav").string());
    sel.CommitPath(nullptr);
    EXPECT_EQ(shown.GetPath(), next);
    double start = 0, length = 0;
    shown.GetTrim(&start, &length);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(shown.GetFade(FALSE), 0);
    // No track at all: nothing to set.
    CCtrlAudioSel none;
    none.Create(&owner, RECT{0, 50, 600, 90}, 8, WS_VISIBLE, kChanged);
    none.CommitPath(nullptr);
}

TEST_F(AudioSel, BrowseSetsTheChosenFileAndCancelChangesNothing) {
    Owner owner;
    CMusicFile track;
    track.SetFile(Wav("first.wav", 3), TRUE);
    track.SetRange(1, 1);
    const std::string second = Wav("second.wav", 4);
    CCtrlAudioSel sel;
    sel.SetMusicFile(&track);
    sel.Create(&owner, RECT{0, 0, 600, 40}, 7, WS_VISIBLE, kChanged);
    sel.Refresh();

    // Browse does not return before its dialog closes, so the answer must be queued first. The
    // timer fires inside the dialog's own event loop. An empty name stands for cancel.
    auto answer = [](const QString& name) {
        QTimer::singleShot(200, [name] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            if (name.isEmpty()) {
                d->reject();
                return;
            }
            // This is the object name Qt gives the name field of its own file dialog, so the
            // lookup depends on Qt's dialog being shown and not a native one.
            auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
            edit->setText(name);
            QTest::keyClick(edit, Qt::Key_Return);
        });
    };
    answer(QString());
    sel.Browse();
    EXPECT_EQ(track.GetPath(), (dir / "first.wav").string());
    previewtest::Pump(50);
    EXPECT_EQ(owner.Count(kChanged), 0);

    answer(QString::fromStdString(second));
    sel.Browse();
    EXPECT_EQ(track.GetPath(), second);
    double start = 0, length = 0;
    track.GetTrim(&start, &length);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(sel.GetInfoText(), "0:04 s");
    ASSERT_TRUE(PumpUntil([&] { return owner.Count(kChanged) == 1; }));
}

TEST_F(AudioSel, TheTrimDialogsRangeAndFadesGoIntoTheTrackOnOkOnly) {
    Owner owner;
    CMusicFile track;
    track.SetFile(Wav("tune.wav", 40), TRUE);
    CCtrlAudioSel sel;
    sel.SetMusicFile(&track);
    sel.Create(&owner, RECT{0, 0, 600, 40}, 7, WS_VISIBLE, kChanged);
    sel.Refresh();
    // Cancel has to come first: it must leave the length at -1 and the count at 0. After an OK
    // pass the track would already hold 20 s and the owner one message.
    for (int result : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(result);
        // Registered before the command is sent, because the command runs the dialog and returns
        // after it has ended.
        WhenShown<CDlgAudioTrim>([result](CDlgAudioTrim& d) {
            ASSERT_TRUE(PumpUntil([&] { return !d.IsBusy(); }));
            d.GetEndField().SetSeconds(20);
            // The test sends the notification itself after setting the field, so that the dialog
            // takes over the new end. The check box and its command below work the same way.
            d.SendMessage(WM_CTRLEDIT_NOTIFY, 13, CDlgAudioTrim::kEndId);
            d.GetFadeInBox().SetCheck(1);
            d.SendMessage(WM_COMMAND, CDlgAudioTrim::kFadeInId, 0);
            // Both passes make the same edits and differ in this result alone, so it decides
            // whether the track changes.
            d.EndDialog(result);
        });
        sel.SendMessage(WM_COMMAND, CCtrlAudioSel::kTrimDialog, 0);
        double start = 0, length = 0;
        track.GetTrim(&start, &length);
        EXPECT_EQ(length, result == IDOK ? 20 : -1);
        EXPECT_EQ(track.GetFade(TRUE), result == IDOK ? 4.0 : 0);
        previewtest::Pump(50);
        EXPECT_EQ(owner.Count(kChanged), result == IDOK ? 1 : 0);
    }
    EXPECT_EQ(sel.GetInfoText(), "0:20 s \r\n(trimmed)");
}

TEST_F(AudioSel, SilenceLevelShowsAndStoresTheSettingAsAPercentage) {
    Owner owner;
    CCtrlAudioSel sel;
    sel.Create(&owner, RECT{0, 0, 600, 40}, 7, WS_VISIBLE, kChanged);
    // The setting is a fraction and the field a whole percentage: 0.05 must show as 5, and 12 must
    // be stored as 0.12. No track is set, and the owner must hear nothing.
    WriteSettingFloat("AudioTrim", 0.05f);
    int shown = 0;
    WhenShown<CDlgAudioTrimSet>([&shown](CDlgAudioTrimSet& d) {
        shown = d.GetField().GetIntValue();
        d.GetField().SetIntValue(12);
        Click(*d.GetDlgItem(IDOK));
    });
    sel.SendMessage(WM_COMMAND, CCtrlAudioSel::kSilenceLevel, 0);
    EXPECT_EQ(shown, 5);
    // The fallback of 0 makes a missing setting fail the check.
    EXPECT_FLOAT_EQ(GetSettingFloat("AudioTrim", 0), 0.12f);
    EXPECT_EQ(owner.Count(kChanged), 0);
}

}  // namespace
