// The disc-menu bar over a document with two main menu pages: the background
// (template, picture, clip with its sound and the 20-second rule), fitting
// and trimming the clip, the layout, the page length and the music, each
// reaching every page while the menu keeps them alike and each undone
// through the document.
#include <QApplication>
#include <QImage>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/CtrlMsgBox.h"
#include "controls/CtrlSlider.h"
#include "core/model/AlbumGrp.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/MusicFile.h"
#include "core/model/ProjMenu.h"
#include "core/model/Project.h"
#include "editors/CtrlPicList.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "resources/ResourceLibrary.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "shell/BarMenu.h"
#include "shell/BarMgr.h"
#include "tests/dialogs/DialogsTest.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using pixvane::test::FfmpegOnce;
using pixvane::test::TempDir;

namespace {

// The music selector's path field and clear button, the trim dialog's slider.
constexpr UINT kAudioPathId = 4098, kAudioClearId = 4101, kTrimSliderId = 4098;
// The trim test sends this to the dialog itself, with the mark's index and its new position as the
// two parameters, because it moves the mark from code and not with the mouse.
constexpr UINT kMarkMoved = 1034;

// The hints the document sends, passed on to the bar as the main view does.
struct Hints : CView {
    // Null until SetUp has created the bar; until then hints are only recorded.
    CBarMenu* bar = nullptr;
    // Grows through a whole test and is not cleared between table rows, so the tests look at its
    // last entry only.
    std::vector<LPARAM> sent;
    void OnDraw(HDC) override {}
    void OnUpdate(CView*, LPARAM hint, CObject* object) override {
        // Recorded before it is passed on, so a hint that the bar's own update sends in turn would
        // still stand after this one.
        sent.push_back(hint);
        if (bar)
            bar->OnUpdate(hint, object);
    }
};

// What a message box would have shown, copied out while the box still exists.
struct Box {
    std::string text;
    UINT type;
};

// Five groups: two main pages of the default four-button layout.
struct BarMenu : ::testing::Test {
    // Declared first and so destroyed last: the directory outlives the document and the bar, which
    // refer to files in it.
    TempDir dir;
    CMainDoc doc{TRUE};
    CWnd top;
    CBarMenu bar;
    Hints hints;
    std::vector<Box> boxes;
    // What each message box returns. It keeps its value from one table row to the next until a row
    // sets its own.
    int answer = IDYES;

    // The project gets its groups and pages before the bar is created over it, and the bar exists
    // before the document has a view to send hints through. A failed ASSERT here skips the test
    // body, but TearDown still runs.
    void SetUp() override {
        setenv("PIXVANE_SOUND", "silent", 1);
        RegisterModelClasses();
        UseResourceFrames();
        doc.OnNewDocument();
        CProject* project = doc.GetProject();
        // Four more groups join the one a new document already has. With four buttons a page, five
        // groups need two pages: four on the first and one on the second.
        for (int i = 1; i < 5; ++i)
            project->NewGroup(nullptr);
        Menu().SetMenuType(CProjMenu::kMainPages);
        Menu().SetCurrentPage(0);
        ASSERT_EQ(Menu().GetPageCount(3), 2);
        ASSERT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 820, 240}, nullptr, 0));
        ASSERT_TRUE(bar.Create(WS_VISIBLE, RECT{0, 0, 800, 230}, &top));
        hints.bar = &bar;
        doc.AddView(&hints);
        Settle();
        // Boxes are answered without being shown: each one is noted and the current answer
        // returned. The function holds this fixture's address, so it has to be taken out again
        // before the fixture goes.
        CCtrlMsgBox::SetTestSeam([this](CCtrlMsgBox& box) {
            boxes.push_back({box.GetText(), box.GetType()});
            return answer;
        });
    }
    // The view leaves the document before the bar's window is destroyed, so that no late hint is
    // passed to a bar without a window. The child window goes before its parent.
    void TearDown() override {
        CCtrlMsgBox::SetTestSeam(nullptr);
        doc.RemoveView(&hints);
        bar.DestroyWindow();
        top.DestroyWindow();
    }

    // Looked up on each call and not kept, because an undo restores the project; a reference held
    // across Undo() might belong to the state before it.
    CProjMenu& Menu() { return doc.GetProject()->GetMenu(); }
    CProjMenuPage* Page(int i = 0) { return Menu().GetPageAt(i); }

    // A clip with a tone, or without sound, made once per run.
    std::string Clip(const char* name, int seconds, bool sound = true) {
        const fs::path out = dir / name;
        std::string args =
            "-f lavfi -i testsrc=size=64x48:rate=25:duration=" + std::to_string(seconds);
        // The tone is a second input of the same length as the picture, and -shortest ends the
        // clip with whichever stream stops first.
        if (sound)
            args += " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" +
                    std::to_string(seconds) + " -c:a mp2 -b:a 64k";
        // ffmpeg applies options to the next file named, so the codec settings have to come after
        // both inputs to act on the output.
        args += " -c:v mpeg1video -b:v 200k -shortest";
        FfmpegOnce(args, out);
        return out.string();
    }
    // As with Clip(), a file is made once per run, so a name has to stand for one length in all
    // tests: "ten.wav" is ten seconds wherever it is used.
    std::string Tune(const char* name, int seconds) {
        const fs::path out = dir / name;
        FfmpegOnce(
            "-f lavfi -i sine=frequency=330:sample_rate=8000:duration=" + std::to_string(seconds),
            out);
        return out.string();
    }
    std::string Picture() {
        const std::string path = (dir / "still.jpg").string();
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(QString::fromStdString(path));
        return path;
    }
    // What the test set on the model directly becomes the state an undo
    // goes back to, and the bar shows it.
    void Settle() {
        Menu().NotifyOwner();
        bar.OnUpdate(0, nullptr);
    }
    // Writes to the first page's model directly and not through the bar, so no question is asked
    // and no hint is needed; Settle() then makes it the state to return to.
    void GiveMusic(const std::string& path) {
        Page()->GetMusic().SetFile(path, TRUE);
        Settle();
    }
    std::string Shown(UINT id) { return bar.GetDlgItem(id)->GetWindowText(); }
    std::string MusicShown() {
        return bar.GetMusicSelector().GetDlgItem(kAudioPathId)->GetWindowText();
    }
    // Gives back the length of the part of the clip the page plays, and its start as well if the
    // caller passes a place for it.
    double Range(int page = 0, double* start = nullptr) {
        double s = 0, l = 0;
        Page(page)->GetBackgroundRange(&s, &l);
        if (start)
            *start = s;
        return l;
    }
    // The newest undo snapshot: a new one is one step recorded.
    const CMemFile* Head() { return doc.GetUndoSnapshot(0); }
    // The restored project has no current page until the disc-menu page
    // picks one; here it is the first again.
    void Undo() {
        doc.OnEditUndo();
        Menu().SetCurrentPage(0);
        bar.OnUpdate(0, nullptr);
    }
    // One undo step was recorded; undoing it gives the first page back its
    // background, music and length.
    void ExpectOneStepUndone(const CMemFile* before, const std::string& background,
                             const std::string& music, double length) {
        // The old snapshot is only compared by address, never read. A different head shows that
        // something was recorded; the old values coming back after a single undo show that it was
        // one step and not several.
        EXPECT_NE(Head(), before);
        Undo();
        EXPECT_EQ(Page()->GetBackgroundFile(), background);
        EXPECT_EQ(Page()->GetMusic().GetPath(), music);
        EXPECT_NEAR(Page()->GetDuration(), length, 1e-6);
    }
};

// A clip's sound is taken if the page has no music, if its music was the old clip's sound, or if
// the user agrees. The page then lasts as long as the clip but at most 20 seconds: 45 s gives 20,
// 12 s gives 12. A mute clip sets the length only where there is no music. Music that is kept
// keeps its length too.
TEST_F(BarMenu, AClipAsBackgroundTakesItsSoundWhereThePageHasNoneOfItsOwn) {
    const std::string longClip = Clip("long.mpg", 45), shortClip = Clip("short.mpg", 12),
                      mute = Clip("mute.mpg", 12, false), tune = Tune("tune.wav", 30),
                      still = Picture();
    struct Case {
        const char* what;
        std::string music;  // the page's own before
        // When set, the row's music field is not used; the page gets its music from the long clip.
        bool oldClipSound;  // the page plays its old clip's sound
        std::string file;
        int answer;
        bool asked;
        std::string musicAfter;
        double lengthAfter;
    } cases[] = {
        {"45 s clip, no music: its sound for 20 s", "", false, longClip, IDYES, false, longClip,
         20},
        {"12 s clip, no music: 12 s", "", false, shortClip, IDYES, false, shortClip, 12},
        {"mute clip, no music: its length only", "", false, mute, IDYES, false, "", 12},
        {"own music, answered yes", tune, false, shortClip, IDYES, true, shortClip, 12},
        {"own music, answered no", tune, false, shortClip, IDNO, true, tune, 20},
        {"own music, mute clip: not asked", tune, false, mute, IDYES, false, tune, 20},
        {"the old clip's sound goes without asking", "", true, shortClip, IDNO, false, shortClip,
         12},
        {"a picture keeps music and length", tune, false, still, IDYES, false, tune, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.oldClipSound) {
            // The undo of the row before has brought the tune back, so this call asks as well, and
            // the IDYES still in answer from that row lets the clip's sound in. A row placed
            // before this one has to leave the same answer. The box it raises is cleared below
            // before the counting starts.
            bar.SetBackgroundFile(longClip);
            ASSERT_TRUE(bar.IsMusicBackgroundSound());
        } else {
            // Set anew for each row, since the undo at the end of a row only goes back to that
            // row's own start: after the row with the old clip's sound, the long clip would still
            // be the background.
            Page()->SetBackground(Menu().GetBackgroundAt(0));
            Page()->SetDuration(20);
            // Comes last because it also settles the background and the length set just above;
            // settled earlier, they would not be part of the state the undo returns to.
            GiveMusic(c.music);
        }
        // Read back from the page and not from the table, so the same undo check serves both ways
        // of setting up.
        const std::string background = Page()->GetBackgroundFile();
        const std::string music = Page()->GetMusic().GetPath();
        const double length = Page()->GetDuration();
        boxes.clear();
        answer = c.answer;
        const CMemFile* undo = Head();
        bar.SetBackgroundFile(c.file);
        EXPECT_EQ(boxes.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(Page()->GetBackgroundFile(), c.file);
        EXPECT_EQ(Page()->GetMusic().GetPath(), c.musicAfter);
        // The tolerance is for encoded clips, whose length need not be the exact number of seconds
        // asked for.
        EXPECT_NEAR(Page()->GetDuration(), c.lengthAfter, 0.2);
        // The other page follows, the bar shows the file.
        EXPECT_EQ(Page(1)->GetBackgroundFile(), c.file);
        EXPECT_EQ(Page(1)->GetMusic().GetPath(), c.musicAfter);
        EXPECT_EQ(Shown(CBarMenu::kBackgroundId), c.file);
        // The video menu makes sense only for a clip, so the still picture is the one file here
        // that greys its button.
        EXPECT_EQ(bar.GetVideoMenuButton().IsWindowEnabled() != FALSE, c.file != still);
        EXPECT_EQ(bar.IsMusicBackgroundSound() != FALSE, c.musicAfter == c.file);
        if (c.musicAfter == c.file) {
            EXPECT_EQ(MusicShown(), LoadDecoratedString(10367, DS_PARENS));
        }
        EXPECT_EQ(hints.sent.back(), CBarMenu::kHintMenuChanged);
        // Background, music and length may all have changed, yet one undo has to bring back all
        // three.
        ExpectOneStepUndone(undo, background, music, length);
    }
}

TEST_F(BarMenu, ATemplateBackgroundDropsTheOldClipsSoundAndIsShownAsATemplate) {
    CCtrlPicList& list = bar.GetBackgroundList();
    ASSERT_EQ(list.GetItemCount(), Menu().GetBackgroundCount());
    ASSERT_GE(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemPath(1), Menu().GetBackgroundAt(1));
    // Its one row of pictures needs no scroll bar.
    EXPECT_FALSE(list.GetStyle() & WS_VSCROLL);
    // Each template's thumbnail arrives from the list's loader.
    const auto drawn = [&] {
        // A template counts as drawn once its image index is past the placeholder's; one that is
        // still waiting makes the whole check fail.
        for (int i = 0; i < list.GetItemCount(); ++i) {
            LVITEM item{};
            item.mask = LVIF_IMAGE;
            item.iItem = i;
            if (!list.GetItem(&item) || item.iImage <= CCtrlPicList::IMG_EMPTY)
                return false;
        }
        return true;
    };
    // Waits up to about five seconds, in steps of 10 ms, and stops as soon as all thumbnails are
    // there. qWait runs the event loop, which a plain sleep would not, so the loader's results can
    // be delivered.
    for (int i = 0; i < 500 && !drawn(); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(drawn());
    const std::string clip = Clip("short.mpg", 12);
    bar.SetBackgroundFile(clip);
    ASSERT_EQ(Page()->GetMusic().GetPath(), clip);
    const CMemFile* undo = Head();
    // One click on a thumbnail uses it.
    RECT item{};
    ASSERT_TRUE(list.GetItemRect(1, &item, LVIR_BOUNDS));
    // A real click in the middle of the item, so the path from the mouse to the document is
    // covered and not just the bar's method.
    QTest::mouseClick(list.GetWidget(), Qt::LeftButton, {},
                      QPoint((item.left + item.right) / 2, (item.top + item.bottom) / 2));
    // The music was the old clip's sound and leaves with the clip. With neither clip nor music to
    // give a length, the page goes from 12 back to 20 seconds.
    for (int page : {0, 1}) {
        EXPECT_EQ(Page(page)->GetBackgroundFile(), Menu().GetBackgroundAt(1));
        EXPECT_TRUE(Page(page)->GetMusic().IsEmpty());
        EXPECT_DOUBLE_EQ(Page(page)->GetDuration(), 20.0);
    }
    EXPECT_EQ(Shown(CBarMenu::kBackgroundId), LoadDecoratedString(10095, DS_PARENS));
    EXPECT_EQ(bar.GetBackgroundList().GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_FALSE(bar.GetVideoMenuButton().IsWindowEnabled());
    ExpectOneStepUndone(undo, clip, clip, 12);
    // The template button takes the selected item; the page's own music stays.
    GiveMusic(Tune("tune.wav", 30));
    bar.GetBackgroundList().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    // The undo brought the clip back as background, but the music is now a file of its own. That
    // is why the template replaces the clip and leaves the tune, unlike the click above.
    bar.SendMessage(WM_COMMAND, CBarMenu::kTemplateId, 0);
    EXPECT_EQ(Page()->GetBackgroundFile(), Menu().GetBackgroundAt(0));
    EXPECT_EQ(Page()->GetMusic().GetPath(), (dir / "tune.wav").string());
}

// The clip lasts 30 s. Music of 40 s cannot fit: yes takes the whole clip from 0, no keeps the
// start at 5 and the 25 s left. Music of 10 s from 25 would end at 35: yes moves the start back to
// 30 - 10 = 20, no keeps 25 and the last 5 s. From 5 it ends at 15, so nothing is asked.
TEST_F(BarMenu, FittingTheClipToTheMusicAsksWhenTheMusicRunsPastIt) {
    const std::string clip = Clip("thirty.mpg", 30);
    struct Case {
        const char* what;
        int music;  // seconds
        double start;
        int answer;
        int asked;  // the question's text, 0 for none
        double startAfter, lengthAfter;
    } cases[] = {
        {"music longer than the clip, yes", 40, 5, IDYES, 10597, 0, 30},
        {"music longer than the clip, no", 40, 5, IDNO, 10597, 5, 25},
        {"music past the clip's end, yes", 10, 25, IDYES, 10598, 20, 10},
        {"music past the clip's end, no", 10, 25, IDNO, 10598, 25, 5},
        {"music within the clip", 10, 5, IDYES, 0, 5, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page()->SetBackground(clip);
        // A length of -1 means up to the clip's end, so the part starts out as 30 - start seconds
        // long; the check after the undo counts on that.
        Page()->SetBackgroundRange(c.start, -1);
        GiveMusic(Tune(c.music == 40 ? "forty.wav" : "ten.wav", c.music));
        ASSERT_FALSE(bar.IsMusicBackgroundSound());
        boxes.clear();
        answer = c.answer;
        const CMemFile* undo = Head();
        bar.SendMessage(WM_COMMAND, CBarMenu::kFitVideo, 0);
        // Has to stop the test on a mismatch, since the first box is read right below.
        ASSERT_EQ(boxes.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(boxes[0].text, LoadDecoratedString(c.asked, 0));
            EXPECT_EQ(boxes[0].type, UINT(MB_ICONQUESTION | MB_YESNO));
        }
        double start = 0;
        EXPECT_NEAR(Range(0, &start), c.lengthAfter, 0.1);
        EXPECT_NEAR(start, c.startAfter, 0.1);
        // Answering no ends with the part the row began with, 5 to 30 or 25 to 30, so it is no
        // change and must not record a step.
        const bool changed = c.answer == IDYES;
        if (changed) {
            // Checked only after a change: the clip was put on the first page's model directly,
            // and the second page gets its part when the bar applies one.
            EXPECT_NEAR(Range(1), c.lengthAfter, 0.1);
        }
        EXPECT_EQ(Head() != undo, changed);
        if (changed) {
            Undo();
            EXPECT_NEAR(Range(0, &start), 30 - c.start, 0.1);
        }
    }
    // The clip's own sound: the clip plays what the sound plays.
    bar.SetBackgroundFile(clip);
    // The two numbers are start and length, not start and end: the clip's part has to come out as
    // 7 s long from second 3.
    Page()->GetMusic().SetRange(3, 7);
    bar.SendMessage(WM_COMMAND, CBarMenu::kFitVideo, 0);
    double start = 0;
    EXPECT_NEAR(Range(0, &start), 7, 0.01);
    EXPECT_NEAR(start, 3, 0.01);
}

// The sources give 9, 10 and 83.25 seconds and the page starts at 20, so a length taken from the
// wrong source, or not taken at all, cannot pass by chance.
TEST_F(BarMenu, TheLengthComesFromTheClipTheMusicOrTheEditAndIsUndone) {
    const std::string clip = Clip("thirty.mpg", 30);
    Page()->SetBackground(clip);
    Page()->SetBackgroundRange(4, 9);
    GiveMusic(Tune("ten.wav", 10));
    struct Case {
        const char* what;
        UINT command;  // 0: the edit committed
        double typed, length;
    } cases[] = {
        {"the clip's part", CBarMenu::kLengthFromVideo, 0, 9},
        {"the music", CBarMenu::kLengthFromMusic, 0, 10},
        {"typed", 0, 83.25, 83.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page()->SetDuration(20);
        // Makes 20 seconds the state to go back to, and has to come before the snapshot is noted,
        // or the step it may record would be taken for the command's.
        Settle();
        const CMemFile* undo = Head();
        if (c.command) {
            bar.SendMessage(WM_COMMAND, c.command, 0);
        } else {
            // Filling the edit and telling its owner are separate calls; the two together stand
            // for a typed value being committed.
            bar.GetLengthEdit().SetSeconds(c.typed);
            bar.GetLengthEdit().NotifyOwner(13);
        }
        EXPECT_NEAR(Page()->GetDuration(), c.length, 0.01);
        EXPECT_NEAR(Page(1)->GetDuration(), c.length, 0.01);
        EXPECT_NEAR(bar.GetLengthEdit().GetSeconds(), c.length, 0.01);
        // A change of length alone has its own hint, apart from the one for background and music.
        EXPECT_EQ(hints.sent.back(), CBarMenu::kHintMenuLength);
        ExpectOneStepUndone(undo, clip, (dir / "ten.wav").string(), 20);
    }
}

TEST_F(BarMenu, TheMenusGreyWhatThePageCannotGive) {
    const std::string clip = Clip("thirty.mpg", 30);
    struct Case {
        const char* what;
        std::string background, music;
        bool fromVideo, fromMusic, fit;
    } cases[] = {
        {"template, no music", Menu().GetBackgroundAt(0), "", false, false, false},
        {"clip and music", clip, Tune("ten.wav", 10), true, true, true},
        {"music that does not open", clip, (dir / "missing.wav").string(), true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set without Settle(), so the bar is not told of the change: the items have to be greyed
        // by what the page holds when the menu opens, not by what the bar last showed.
        Page()->SetBackground(c.background);
        Page()->GetMusic().SetFile(c.music, TRUE);
        // Small menus with just the commands in question; the bar finds the items by their ids, so
        // the texts do not matter.
        CMenu length, video;
        length.CreatePopupMenu();
        length.AppendMenu(MF_STRING, CBarMenu::kLengthFromVideo, "a");
        length.AppendMenu(MF_STRING, CBarMenu::kLengthFromMusic, "b");
        video.CreatePopupMenu();
        video.AppendMenu(MF_STRING, CBarMenu::kFitVideo, "c");
        bar.ModifyMenu(CBarMenu::kLengthMenu, &length);
        bar.ModifyMenu(CBarMenu::kVideoMenu, &video);
        const auto on = [](CMenu& m, UINT id) {
            return (m.GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) == 0;
        };
        EXPECT_EQ(on(length, CBarMenu::kLengthFromVideo), c.fromVideo);
        EXPECT_EQ(on(length, CBarMenu::kLengthFromMusic), c.fromMusic);
        // Fitting needs both a clip and music with a length. In the last row the clip is there but
        // the music cannot be opened, so only the length from the clip stays on offer.
        EXPECT_EQ(on(video, CBarMenu::kFitVideo), c.fit);
    }
}

TEST_F(BarMenu, ALayoutReachesEveryPageAndTheMenuIsRebuiltForIt) {
    CCtrlComboBox& combo = bar.GetLayoutCombo();
    ASSERT_EQ(combo.GetCount(), Menu().GetLayoutCount());
    EXPECT_EQ(ImageList_GetImageCount(bar.GetLayoutImages()), Menu().GetLayoutCount());
    int cx = 0, cy = 0;
    ImageList_GetIconSize(bar.GetLayoutImages(), &cx, &cy);
    EXPECT_EQ(cx, 24);
    EXPECT_EQ(cy, 18);
    // The layouts stay at the menu's size for the pages built from them.
    EXPECT_EQ(Menu().GetLayoutAt(0)->GetWidth(), 800);
    EXPECT_EQ(combo.GetCurSel(), CProjMenu::kDefaultLayout);
    int single = -1;
    // Looks for a one-button layout by its button count and not by a fixed index, so the order of
    // the layouts may change. If there are several, the last one is used.
    for (int i = 0; i < combo.GetCount(); ++i)
        if (Menu().GetLayoutAt(i)->GetButtonCount() == 1)
            single = i;
    ASSERT_GE(single, 0);
    const std::string before = Page()->GetLayoutName();
    const CMemFile* undo = Head();
    combo.SetCurSel(single);
    // The selection was made from code, so the combo's notification is sent by hand, with the
    // control's id in the low word and the event in the high word.
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(CBarMenu::kLayoutId, CBN_SELCHANGE), 0);
    // One button a page: a page for each of the five groups.
    ASSERT_EQ(Menu().GetPageCount(3), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Page(i)->GetLayoutName(), Menu().GetLayoutAt(single)->GetName()) << i;
    EXPECT_EQ(combo.GetCurSel(), single);
    EXPECT_NE(Head(), undo);
    Undo();
    EXPECT_EQ(Menu().GetPageCount(3), 2);
    EXPECT_EQ(Page()->GetLayoutName(), before);
    EXPECT_EQ(combo.GetCurSel(), CProjMenu::kDefaultLayout);
}

TEST_F(BarMenu, WithoutTheAllPagesFlagOnlyTheCurrentPageChanges) {
    // With the flag as the new document has it, the other tests see the second page follow the
    // first; clearing it is what keeps the two apart here.
    Menu().SetAllPagesFlag(0);
    const std::string other = Page(1)->GetBackgroundFile();
    bar.UseTemplateBackground(1);
    EXPECT_EQ(Page()->GetBackgroundFile(), Menu().GetBackgroundAt(1));
    EXPECT_EQ(Page(1)->GetBackgroundFile(), other);
}

TEST_F(BarMenu, MusicChosenInTheSelectorIsRecordedAndWithoutAPageAllIsGreyed) {
    GiveMusic(Tune("ten.wav", 10));
    const CMemFile* undo = Head();
    // The selector posts its change message after it cleared the track.
    bar.GetMusicSelector().SendMessage(WM_COMMAND, kAudioClearId, 0);
    // Delivers that posted message. Without it the checks below would run before the bar had heard
    // of the change.
    QApplication::processEvents();
    EXPECT_TRUE(Page(1)->GetMusic().IsEmpty());
    EXPECT_EQ(hints.sent.back(), CBarMenu::kHintMenuChanged);
    EXPECT_NE(Head(), undo);
    Undo();
    EXPECT_EQ(Page()->GetMusic().GetPath(), (dir / "ten.wav").string());
    EXPECT_EQ(MusicShown(), (dir / "ten.wav").string());

    // No background and no music are not one file.
    Page()->SetBackground("");
    GiveMusic("");
    // Both paths are empty and so equal as strings; comparing them alone would report the sound of
    // a clip that is not there.
    EXPECT_FALSE(bar.IsMusicBackgroundSound());
    EXPECT_EQ(Shown(CBarMenu::kBackgroundId), LoadDecoratedString(10214, DS_PARENS));
    EXPECT_FALSE(bar.GetTemplateButton().IsWindowEnabled());

    // A menu showing no page yet is shown from its first page; one with no
    // pages greys the whole bar.
    Menu().SetCurrentPage(-1);
    // The update does more than show: it also moves the menu's current page from -1 to 0.
    bar.OnUpdate(0, nullptr);
    EXPECT_EQ(Menu().GetCurrentPageIndex(), 0);
    EXPECT_TRUE(bar.GetTemplateButton().IsWindowEnabled() ||
                bar.GetDlgItem(CBarMenu::kListId)->IsWindowEnabled());
    Menu().DeleteAllPages(3);
    Menu().SetCurrentPage(-1);
    bar.OnUpdate(0, nullptr);
    // Walks the ids as a range and skips those without a control. A new control is covered only if
    // its id lies between these two.
    for (UINT id = CBarMenu::kListId; id <= CBarMenu::kMusicId; ++id)
        if (CWnd* child = bar.GetDlgItem(id)) {
            EXPECT_FALSE(child->IsWindowEnabled()) << id;
        }
    EXPECT_EQ(Shown(CBarMenu::kBackgroundId), "");
    EXPECT_EQ(MusicShown(), "");
    // With no page to act on, both the direct call and the command have to return without
    // recording a step.
    const CMemFile* none = Head();
    bar.UseTemplateBackground(0);
    bar.SendMessage(WM_COMMAND, CBarMenu::kLengthFromMusic, 0);
    EXPECT_EQ(Head(), none);
}

TEST_F(BarMenu, TrimmingTheClipSetsItsPartAndTheSoundsPartWithIt) {
    const std::string clip = Clip("thirty.mpg", 30);
    bar.SetBackgroundFile(clip);
    ASSERT_TRUE(bar.IsMusicBackgroundSound());
    const CMemFile* undo = Head();
    // Set up before the command is sent, because the dialog runs inside that call, which comes
    // back only once the dialog has ended.
    WhenShown<CDialog>([](CDialog& d) {
        // The end mark dragged to 20 s.
        auto* slider = static_cast<CCtrlSlider*>(d.GetDlgItem(kTrimSliderId));
        ASSERT_NE(slider, nullptr);
        // The slider's full range stands for the 30 s clip, so 20 s is two thirds of it, rounded
        // to the nearest step: a range of 1000 would give 666.7 and so 667.
        const int end = static_cast<int>(slider->GetRangeMax() * 20 / 30.0 + 0.5);
        slider->SetMark(1, end);
        // Moving the mark from code changes the slider only; this message is what tells the dialog
        // about the new end.
        d.SendMessage(kMarkMoved, 1, end);
        d.EndDialog(IDOK);
    });
    bar.SendMessage(WM_COMMAND, CBarMenu::kTrimVideo, 0);
    double start = -1;
    // The tolerance allows for the slider's steps, which need not fall exactly on 20 s.
    EXPECT_NEAR(Range(0, &start), 20, 0.05);
    EXPECT_NEAR(start, 0, 1e-6);
    // The music is the clip's own sound, so its part is cut along with the picture's.
    EXPECT_NEAR(Page()->GetMusic().GetLength(), 20, 0.05);
    EXPECT_NEAR(Range(1), 20, 0.05);
    EXPECT_NE(Head(), undo);
    // Cancelled: nothing changes.
    WhenShown<CDialog>([](CDialog& d) { d.EndDialog(IDCANCEL); });
    bar.SendMessage(WM_COMMAND, CBarMenu::kTrimVideo, 0);
    EXPECT_NE(Head(), undo);
    // A single undo gets back to the full 30 s, which also shows that the cancelled dialog added
    // no step of its own.
    Undo();
    EXPECT_NEAR(Range(), 30, 0.1);
}

TEST_F(BarMenu, TheDiscMenuCommandShowsTheBarInTheStripAndPassesUpdatesOn) {
    // The strip has a menu bar of its own, apart from the fixture's, over the same document. Hints
    // from the document still go to the fixture's bar, so the strip is updated by hand below.
    CBarMgr strip;
    ASSERT_TRUE(strip.Create(RECT{0, 0, 800, 270}, &top));
    strip.SendMessage(WM_COMMAND, CBarMgr::kMenuBarCmd, 0);
    EXPECT_EQ(strip.GetCurrentBar(), &strip.GetMenuBar());
    EXPECT_TRUE(strip.GetMenuBar().IsWindowVisible());
    EXPECT_EQ(strip.GetMenuBar().GetDlgCtrlID(), int(CBarMgr::kMenuBarId));
    Page()->SetDuration(42);
    strip.OnUpdate(0, nullptr);
    EXPECT_NEAR(strip.GetMenuBar().GetLengthEdit().GetSeconds(), 42, 0.01);
    strip.SendMessage(WM_COMMAND, CBarMgr::kBurnBarCmd, 0);
    EXPECT_FALSE(strip.GetMenuBar().IsWindowVisible());
    // The strip is local to this test and a child of the top window, so it is taken down here,
    // before TearDown destroys that window.
    strip.DestroyWindow();
}

}  // namespace
