// The effects bar beside an album page: its layout, the time combos'
// correction when editing ends, each apply command over selected slides,
// all slides and every album with what reaches the document, the reminder,
// the parameters dialog and the menus' greyed commands.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "controls/CtrlMsgBox.h"
#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/AlbumItem.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/ModelUtil.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/model/Video.h"
#include "core/render/Effect.h"
#include "core/render/EffectConf.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "shell/BarEffects.h"
#include "shell/PanelMain.h"
#include "shell/PanelMgr.h"
#include "tests/core/render/AlbumFixtures.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

using pixvane::test::TempDir;

namespace {

// Expected texts are read from the program's own string resources by id, so the checks compare
// against whatever wording the resources hold. The flags go straight to the loader; one test
// passes DS_PARENS.
std::string T(unsigned id, unsigned char flags = 0) {
    return LoadDecoratedString(id, flags);
}

// A key frame list as text, to tell laid-out motion from the defaults.
std::string Frames(const CSlide* slide) {
    // A slide without a main item gives an empty string. The result is only compared with another
    // one from this function, so the format needs no more than to differ when x, y or scale
    // differ.
    std::string out;
    if (const CAlbumItem* item = slide->GetMainItem())
        for (const auto& k : item->GetKeyFrames())
            out += std::to_string(k->x) + "," + std::to_string(k->y) + "," +
                   std::to_string(k->scale) + ";";
    return out;
}

double PictureTime(const CSlide* slide) {
    double picture = 0;
    // GetTimes fills the outputs that are given; null stands for the times not wanted here.
    slide->GetTimes(&picture, nullptr, nullptr);
    return picture;
}
double TransitionTime(const CSlide* slide) {
    double transition = 0;
    slide->GetTimes(nullptr, &transition, nullptr);
    return transition;
}

// Writes the defaults the bar falls back on: picture time 4, transition time 3, no random effect
// settings. The tests rely on them, for instance as "4.00" and "3.00" in the time combos.
struct Settings {
    Settings() {
        WriteSettingInt("PicDelay", 4);
        WriteSettingInt("EffDelay", 3);
        WriteSettingInt("RndEffConf", 0);
        WriteSettingString("Effect", "Fade Plugin");
    }
};

// An album of four pictures around a video clip (slide 2) on the album page
// of a page host, with the effects bar under it; the document's hints go to
// both as the main view passes them.
struct Bar : ::testing::Test {
    // Must stay the first member: members are built in the order declared, so the settings are
    // written before the document and the bar exist.
    Settings settings;
    TempDir dir{"pxvn-bar-effects"};
    albumtest::AlbumMaker maker;
    CMainDoc doc{TRUE};
    CWnd top;
    CPanelMgr host;
    // Takes its plug-in folder from maker, which therefore has to be declared above it.
    CBarEffects bar{maker.Plugins().c_str()};
    // The effect catalog that was in place before the test; SetUp replaces it and TearDown puts it
    // back.
    IEffectCatalog* catalog = nullptr;
    // Each document hint with its sender, in order of arrival, recorded by the view below.
    std::vector<std::pair<LPARAM, CObject*>> hints;
    std::vector<std::string> questions;
    // The button every message box of the test is answered with. A test changes it before running
    // the command that asks.
    int answer = IDYES;

    // Stands in for the main view: it is the document's registered view, records each hint, then
    // hands it to the page host and after that to the bar.
    struct Forward : CView {
        // Has to be set before the view is added to the document, because OnUpdate uses it without
        // a null check.
        Bar* test = nullptr;
        void OnUpdate(CView*, LPARAM hint, CObject* sender) override {
            test->hints.emplace_back(hint, sender);
            test->host.OnUpdate(hint, sender);
            test->bar.OnUpdate(hint, sender);
        }
        void OnDraw(HDC) override {}
    } view;

    // Builds the document first, then the windows, then sends one full update. The effect catalog
    // is switched before the slides are inserted, so slides and bar work with the same plug-ins.
    void SetUp() override {
        ::setenv("PIXVANE_BURN_DRIVES", "", 1);
        RegisterModelClasses();
        catalog = GetEffectCatalog();
        // The bar's own effect manager becomes the global catalog, so an effect name chosen in the
        // bar means the same effect to the slides.
        SetEffectCatalog(&bar.GetEffectMgr());
        doc.OnNewDocument();
        CProject* project = doc.GetProject();
        CAlbum* album = project->GetGroup(0)->GetAlbum(0);
        project->SetCurrentAlbum(album);
        const std::string clip = (dir / "clip.mp4").string();
        // Thirty blue frames at 5 per second, thus 6 seconds. The times test counts on that
        // length.
        pixvane::test::FfmpegOnce("-f lavfi -i color=c=blue:s=64x48:r=5:d=6 -c:v mpeg4", clip);
        // Index -1 appends, so the insertion order is the slide order: pictures 0 and 1, the clip
        // as 2, pictures 3 and 4. The tests address slides by these numbers.
        for (std::uint32_t colour : {0xFF204080u, 0xFF408020u})
            album->InsertPictureFile(maker.Solid(colour), -1);
        const CVideo video(clip);
        album->InsertItemAsSlide(&video, -1);
        for (std::uint32_t colour : {0xFF802040u, 0xFF208040u})
            album->InsertPictureFile(maker.Solid(colour), -1);
        album->NotifyOwner();
        view.test = this;
        doc.AddView(&view);
        ASSERT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 1000, 760}, nullptr, 0));
        ASSERT_TRUE(host.Create(RECT{0, 0, 1000, 480}, &top, 4000));
        // The bar gets 1000 by 234 pixels below the 480 of the host, the same size as the last
        // case of the layout test.
        ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 480, 1000, 714}, &top));
        // Lets page and bar take in the finished album. The hints this causes are dropped on the
        // next line, so a test counts only those of its own commands.
        doc.UpdateAllViews(nullptr, 0, nullptr);
        hints.clear();
        // The box never opens: its text is kept for the test to compare and the current answer is
        // returned at once.
        CCtrlMsgBox::SetTestSeam([this](CCtrlMsgBox& box) {
            questions.push_back(box.GetText());
            return answer;
        });
    }
    // The hooks go first, since they refer to local variables of a test body that has ended. The
    // view leaves the document before the windows are destroyed, so no late hint is passed on to
    // them, and the earlier catalog is restored last.
    void TearDown() override {
        CCtrlMsgBox::SetTestSeam(nullptr);
        CBarEffects::SetReminderHook(nullptr);
        CBarEffects::SetParametersHook(nullptr);
        CBarEffects::SetRandomSetHook(nullptr);
        CBarEffects::SetFaceHook(nullptr);
        doc.RemoveView(&view);
        bar.DestroyWindow();
        host.DestroyWindow();
        top.DestroyWindow();
        SetEffectCatalog(catalog);
    }

    CAlbum* Album(int n = 0) { return doc.GetProject()->GetAlbum(n); }
    // Asked for anew at each use, so it is the view the album page shows at that moment.
    CPanelMainList& V() { return *host.GetMainPage().GetCurrentView(); }
    // Clears the whole selection before setting the named items, so an empty list means nothing
    // selected.
    void Select(std::initializer_list<int> items) {
        for (int i = 0; i < V().GetCount(); ++i)
            V().SetSelected(i, FALSE);
        for (int i : items)
            V().SetSelected(i, TRUE);
    }
    // A menu command has 0 in the high word of wParam. SendMessage returns after the bar has
    // handled it, so the results can be checked on the next line.
    void Run(UINT command) { bar.SendMessage(WM_COMMAND, command, 0); }
    // Looks for the entry by its item data, not by its position. A value that is not listed leaves
    // the choice as it was.
    void ChooseMotion(int value) {
        CCtrlComboBox& c = bar.GetMotionCombo();
        for (int i = 0; i < c.GetCount(); ++i)
            if (int(c.GetItemData(i)) == value)
                c.SetCurSel(i);
    }
    // "" chooses the random entry.
    void ChooseEffect(const std::string& name) {
        CCtrlEffectCombo& c = bar.GetEffectCombo();
        for (int i = 0; i < c.GetCount(); ++i) {
            // The random entry is the one without an effect object, which is why a null effect
            // matches the empty name.
            CEffect* e = c.GetEffect(i);
            if ((e == nullptr && name.empty()) || (e != nullptr && e->GetName() == name))
                c.SetCurSel(i);
        }
    }
    // The bar's own hint 0x2103 reached the views, once.
    void ExpectHintSent() {
        // Hints from other senders may be in the list as well; only the bar's own are counted.
        // Clearing the list afterwards lets the next call, or a check for no hints at all, start
        // from zero.
        int sent = 0;
        for (const auto& [hint, sender] : hints)
            sent += hint == 0x2103 && sender == bar.GetUpdateSender();
        EXPECT_EQ(sent, 1);
        hints.clear();
    }
    RECT Place(CWnd& w) {
        RECT r;
        w.GetWindowRect(&r);
        // From screen to bar coordinates, so the expected positions do not depend on where the top
        // window stands.
        bar.ScreenToClient(&r);
        return r;
    }
};

}  // namespace

TEST_F(Bar, ChildrenFollowThePreviewWidthAndCentreWhenWide) {
    const struct {
        int cx, cy;
        // The numbers fit these sums: preview = (cy - 20) * 4 / 3, so 300 gives 373 and 234 gives
        // 285; width = cx - preview - 360, at most 200, so 900 gives 167. What the limit cuts off
        // is split over both sides of the margin of 10: for 1000 the width would be 355, and 10 +
        // (355 - 200) / 2 gives 87.
        int preview, margin, width;
    } cases[] = {
        {900, 300, 373, 10, 167},
        // W would be 667: the combos stay 200 wide, centred left of the preview.
        {1400, 300, 373, 243, 200},
        // As the bar place gives it room.
        {1000, 234, 285, 87, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cx);
        bar.MoveWindow(0, 0, c.cx, c.cy);
        const int P = c.preview, m = c.margin, W = c.width;
        const RECT notice = Place(bar.GetLabel(0));
        EXPECT_EQ(notice.left, c.cx - P - 10);
        EXPECT_EQ(notice.right - notice.left, P);
        const RECT motion = Place(bar.GetMotionCombo());
        EXPECT_EQ(motion.left, m + 122);
        EXPECT_EQ(motion.top, 60);
        EXPECT_EQ(motion.right - motion.left, W);
        EXPECT_EQ(Place(bar.GetLabel(CBarEffects::kMotionLabelId)).left, m + 2);
        EXPECT_EQ(Place(bar.GetMenuButton(CBarEffects::kMotionMenuId)).left, m + W + 142);
        EXPECT_EQ(Place(bar.GetParamsButton()).left, m + W + 222);
        EXPECT_EQ(Place(bar.GetEffectCombo()).right - Place(bar.GetEffectCombo()).left, W);
        // The box ends by the preview, not by the combos: in the first case it is 900 - 10 - 373 -
        // 142 = 375 wide, although the combos have only 167.
        EXPECT_EQ(Place(bar.GetFaceBox()).right - Place(bar.GetFaceBox()).left, c.cx - m - P - 142);
        EXPECT_EQ(Place(bar.GetMenuButton(CBarEffects::kAllAlbumsId)).left, c.cx - P - 112);
        // The 4:3 picture inside the preview area, its width a multiple of 16.
        const RECT preview = Place(bar.GetPreview());
        const int pw = preview.right - preview.left;
        EXPECT_EQ(pw % 16, 0);
        // Rounding down to a multiple of 16 may cost up to two steps: for 373 both 352 and 368
        // pass, for 285 both 256 and 272.
        EXPECT_GT(pw, P - 32);
        EXPECT_LE(pw, P);
        EXPECT_GE(preview.left, c.cx - P - 10);
        EXPECT_LE(preview.right, c.cx - 10);
        EXPECT_GE(preview.top, 22);
        EXPECT_LE(preview.bottom, c.cy - 3);
    }
}

TEST_F(Bar, EditedTimesAreCorrectedWhenTheComboLosesTheFocus) {
    // The start texts come from the settings written by the fixture, shown with two decimals.
    EXPECT_EQ(bar.GetPicTimeCombo().GetWindowText(), "4.00");
    EXPECT_EQ(bar.GetEffTimeCombo().GetWindowText(), "3.00");
    EXPECT_EQ(bar.GetPicTimeCombo().GetCount(), 60);
    EXPECT_EQ(bar.GetEffTimeCombo().GetCount(), 11);
    const struct {
        bool picture;
        const char* typed;
        // Passed as lParam of the message: nonzero when the text was edited. With 0 even "abc" has
        // to stay.
        LPARAM changed;
        // Leading blanks and a trailing unit are ignored, and two decimals are shown, so "
        // 7.125s" becomes "7.12". A picture time must be above 0, or "PicDelay" replaces it; a
        // transition time may be 0, and only a negative one is replaced by "EffDelay".
        const char* shown;
    } cases[] = {
        {true, "3.5", 1, "3.50"},  {true, "  7.125s", 1, "7.12"},
        {true, "75", 1, "75.00"},  // no upper limit
        {true, "0", 1, "4.00"},    // "PicDelay"
        {true, "-2", 1, "4.00"},   {true, "abc", 1, "4.00"},
        {true, "abc", 0, "abc"},  // unchanged text is left alone
        {false, "1.5", 1, "1.50"}, {false, "0", 1, "0.00"},
        {false, "abc", 1, "0.00"},  // not a number reads as 0, which stays
        {false, "-1", 1, "3.00"},   // "EffDelay"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.picture ? " picture" : " transition"));
        CCtrlComboBox& combo = c.picture ? bar.GetPicTimeCombo() : bar.GetEffTimeCombo();
        combo.SetWindowText(c.typed);
        // The message names the combo by its window handle in wParam, which is how the bar tells
        // the picture time from the transition time.
        bar.SendMessage(WM_COMBO_EDITEND, reinterpret_cast<WPARAM>(combo.GetSafeHwnd()), c.changed);
        EXPECT_EQ(combo.GetWindowText(), c.shown);
    }
    // Another combo's end of editing is not a time.
    bar.GetMotionCombo().SetCurSel(0);
    bar.SendMessage(WM_COMBO_EDITEND, reinterpret_cast<WPARAM>(bar.GetMotionCombo().GetSafeHwnd()),
                    1);
    EXPECT_EQ(bar.GetMotionCombo().GetCurSel(), 0);
}

TEST_F(Bar, TimesGoToTheSlidesTheScopeNamesAndVideosFollowTheirClips) {
    CAlbum* album = Album();
    const double videoPicture = PictureTime(album->GetSlide(2));
    ASSERT_GT(videoPicture, 0);
    // Typed over an entry chosen before: what is typed counts.
    bar.GetPicTimeCombo().SetCurSel(0);
    // The list entry chosen on the line before and the typed text now disagree, so a command that
    // read the entry would apply the wrong time.
    bar.GetPicTimeCombo().SetWindowText("5.00");
    bar.GetEffTimeCombo().SetCurSel(0);
    bar.GetEffTimeCombo().SetWindowText("1.50");
    const struct {
        UINT command;
        std::initializer_list<int> selected;
        double pictures[5];     // 0: as before
        double transitions[5];  // 0: as before
        bool albumDefault;
    } cases[] = {
        {CBarEffects::kPicTimeSelCmd, {1, 2}, {0, 5, 0, 0, 0}, {}, false},
        {CBarEffects::kPicTimeAllCmd, {}, {5, 5, 0, 5, 5}, {}, false},
        {CBarEffects::kEffTimeSelCmd, {1, 2}, {}, {0, 1.5, 1.5, 0, 0}, false},
        {CBarEffects::kEffTimeAllCmd, {}, {}, {1.5, 1.5, 1.5, 1.5, 1.5}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Fresh times each round, and the album default to tell.
        for (int i = 0; i < 5; ++i) {
            // 9 and 0.5 differ from the 5.00 and 1.50 in the combos, so a slide that was left
            // alone can be told from one that was changed. The clip's slide takes the 9 here too,
            // and must still have it after a picture time command.
            album->GetSlide(i)->SetPictureTime(9);
            album->GetSlide(i)->SetTransitionTime(0.5);
        }
        // A third value, so the album default cannot be mistaken for a slide's old or new
        // transition time.
        const double before = 0.25;
        album->SetTransition(nullptr, &before);
        Select(c.selected);
        doc.SetModifiedFlag(FALSE);
        Run(c.command);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            const CSlide* slide = album->GetSlide(i);
            // The sum is above 0 only for the two transition commands. Those make the clip's
            // picture time follow its length; the picture time commands leave the clip's slide at
            // 9.
            if (i == 2 && c.transitions[0] + c.transitions[1] + c.transitions[2] > 0) {
                // The clip's length less the slide's own and the next slide's
                // transition.
                const double next = TransitionTime(album->GetSlide(3));
                // With slides 1 and 2 selected, slide 3 keeps 0.5: 6 - 1.5 - 0.5 = 4. With all
                // slides it is 6 - 1.5 - 1.5 = 3. The tolerance allows for small differences in
                // the clip's measured length.
                EXPECT_NEAR(PictureTime(slide), 6.0 - TransitionTime(slide) - next, 0.05);
            } else {
                EXPECT_EQ(PictureTime(slide), c.pictures[i] > 0 ? c.pictures[i] : 9.0);
            }
            EXPECT_EQ(TransitionTime(slide), c.transitions[i] > 0 ? c.transitions[i] : 0.5);
        }
        double albumTime = 0;
        album->GetTransition(nullptr, &albumTime);
        // Only the transition time for all slides becomes the default of the album; a command for
        // selected slides, or one for picture times, keeps 0.25.
        EXPECT_EQ(albumTime, c.albumDefault ? 1.5 : before);
        EXPECT_TRUE(doc.IsModified());
        ExpectHintSent();
    }
    // The album's length is shown after a time command.
    EXPECT_NE(bar.GetLabel(CBarEffects::kLengthId).GetWindowText().find(T(10127) + ": "),
              std::string::npos);
    // The applied change is one undo step.
    doc.OnEditUndo();
    // The last round set 0.5 and then applied 1.50 to all slides, so one undo has to bring 0.5
    // back. The album is fetched again here instead of using the pointer taken before the undo.
    EXPECT_EQ(TransitionTime(Album()->GetSlide(0)), 0.5);
}

TEST_F(Bar, MotionLeavesVideoSlidesAloneAndWaitsForTheFaceDialog) {
    CAlbum* album = Album();
    // The key frames as inserted, one text per slide, against which each later step is compared.
    std::vector<std::string> defaults;
    for (int i = 0; i < 5; ++i)
        defaults.push_back(Frames(album->GetSlide(i)));
    ChooseMotion(7);
    // The clip's slide is selected too, so its unchanged frames show that the command skips it and
    // not that it was out of scope.
    Select({1, 2, 3});
    Run(CBarEffects::kMotionSelCmd);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Frames(album->GetSlide(i)) != defaults[i], i == 1 || i == 3) << i;
    EXPECT_TRUE(doc.IsModified());
    ExpectHintSent();

    // The face dialog gets the pictures' items in slide order; cancelling it
    // changes nothing.
    std::vector<CAlbumItem*> asked;
    // The hook reads this variable at each call, so setting it to IDOK later changes the dialog's
    // answer without a new hook.
    INT_PTR faces = IDCANCEL;
    CBarEffects::SetFaceHook([&](CWnd*, const std::vector<CAlbumItem*>& items) {
        asked = items;
        return faces;
    });
    // The dialog is asked for only with this box ticked; it stays ticked for the rest of the test.
    bar.GetFaceBox().SetCheck(1);
    // No motion asks for no faces: the key frames go back to the defaults.
    ChooseMotion(0);
    Run(CBarEffects::kMotionAllCmd);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(Frames(album->GetSlide(1)), defaults[1]);
    ExpectHintSent();
    ChooseMotion(2);
    doc.SetModifiedFlag(FALSE);
    Run(CBarEffects::kMotionAllCmd);
    // Four items, without slide 2: the clip is left out of the faces as it is left out of the
    // motion.
    EXPECT_EQ(asked, (std::vector<CAlbumItem*>{
                         album->GetSlide(0)->GetMainItem(), album->GetSlide(1)->GetMainItem(),
                         album->GetSlide(3)->GetMainItem(), album->GetSlide(4)->GetMainItem()}));
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_EQ(Frames(album->GetSlide(1)), defaults[1]);
    EXPECT_FALSE(doc.IsModified());
    // The list was emptied by the last ExpectHintSent, so anything in it now would come from the
    // cancelled command.
    EXPECT_TRUE(hints.empty());
    faces = IDOK;
    Run(CBarEffects::kMotionAllCmd);
    EXPECT_NE(Frames(album->GetSlide(1)), defaults[1]);
    EXPECT_EQ(Frames(album->GetSlide(2)), defaults[2]);
    ExpectHintSent();

    // Without the face dialog in the program the motion goes on without it.
    CBarEffects::SetFaceHook(nullptr);
    ChooseMotion(0);
    Run(CBarEffects::kMotionAllCmd);
    EXPECT_EQ(Frames(album->GetSlide(1)), defaults[1]);
}

TEST_F(Bar, TransitionsTakeTheSavedSettingsAndOnlyAllSlidesSetTheAlbumDefault) {
    CAlbum* album = Album();
    // Gives the default a known name to compare with; null leaves the transition time out of the
    // call.
    album->SetTransition("Fade Plugin", nullptr);
    const CEffectSetting saved[] = {{"Direction", 2}};
    // Saved for the effect, not for a slide. The command has to copy it to each slide that gets
    // the effect.
    CEffectConf::GetInstance()->StoreSettings("Wipe Plugin", saved, 1);
    ChooseEffect("Wipe Plugin");
    Select({1, 2});
    Run(CBarEffects::kEffectSelCmd);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        CSlide* slide = album->GetSlide(i);
        // Unlike the motion, the transition also goes to the clip's slide 2.
        const bool chosen = i == 1 || i == 2;
        EXPECT_EQ(slide->GetTransition() == "Wipe Plugin", chosen);
        // An assertion that ends the test, because the lines below read element 0.
        ASSERT_EQ(slide->GetTransitionSettings().size(), chosen ? 1u : 0u);
        if (chosen) {
            EXPECT_STREQ(slide->GetTransitionSettings()[0]->GetKey(), "Direction");
            EXPECT_EQ(slide->GetTransitionSettings()[0]->m_nValue, 2);
        }
    }
    std::string name;
    album->GetTransition(&name, nullptr);
    EXPECT_EQ(name, "Fade Plugin");
    ExpectHintSent();

    // Without a selection the command for all slides still reaches all five.
    Select({});
    Run(CBarEffects::kEffectAllCmd);
    album->GetTransition(&name, nullptr);
    EXPECT_EQ(name, "Wipe Plugin");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(album->GetSlide(i)->GetTransition(), "Wipe Plugin");
    ExpectHintSent();

    // The random entry: each slide its own draw, then the album's default.
    std::vector<std::string> enabled;
    bar.GetEffectMgr().GetEnabledTransitions(enabled);
    ASSERT_GE(enabled.size(), 2u);
    // The same seed is used twice: first to work out the expected names here, then for the
    // command. This holds only if the command draws one number per slide, in slide order, with no
    // other draw before or between them.
    pixvane::model::SeedRandom(7);
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i)
        expected.push_back(enabled[std::size_t(pixvane::model::NextRandom()) % enabled.size()]);
    pixvane::model::SeedRandom(7);
    ChooseEffect("");
    Run(CBarEffects::kEffectAllCmd);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(album->GetSlide(i)->GetTransition(), expected[std::size_t(i)]) << i;
    // The album's own draw comes from a new slide, which seeds the generator
    // afresh.
    album->GetTransition(&name, nullptr);
    // The name itself cannot be predicted, so it only has to be one of the enabled transitions.
    EXPECT_NE(std::find(enabled.begin(), enabled.end(), name), enabled.end()) << name;
    ExpectHintSent();
}

TEST_F(Bar, EveryAlbumTakesThePartsOfItsCommandAfterTheQuestion) {
    CAlbum* second = doc.GetProject()->NewGroupAlbum();
    ASSERT_NE(second, nullptr);
    // Makes the first album the current one, so the bar has an album through which its hint goes
    // out.
    doc.GetProject()->SetCurrentAlbum(Album(0));
    for (std::uint32_t colour : {0xFF101010u, 0xFF202020u})
        second->InsertPictureFile(maker.Solid(colour), -1);
    // Sets both albums to values unlike those in the combos, so each round shows just the parts
    // its own command changed.
    const auto reset = [&] {
        for (CAlbum* album : {Album(0), second}) {
            const double t = 0.25;
            album->SetTransition("Fade Plugin", &t);
            for (int i = 0; i < album->GetSlideCount(); ++i) {
                album->GetSlide(i)->SetPictureTime(9);
                album->GetSlide(i)->SetTransitionTime(0.5);
                album->GetSlide(i)->SetTransition("Fade Plugin");
            }
        }
    };
    bar.GetPicTimeCombo().SetWindowText("5.00");
    bar.GetEffTimeCombo().SetWindowText("1.50");
    ChooseEffect("Wipe Plugin");
    const struct {
        UINT command;
        // The string id of the question that has to come before this command does anything.
        unsigned question;
        int answer;
        bool pictures, times, effect;
    } cases[] = {
        {CBarEffects::kAlbumsPicTimeCmd, 10471, IDYES, true, false, false},
        {CBarEffects::kAlbumsEffTimeCmd, 10473, IDYES, false, true, false},
        {CBarEffects::kAlbumsEffectCmd, 10472, IDYES, false, false, true},
        {CBarEffects::kAlbumsAllCmd, 10069, IDYES, true, true, true},
        {CBarEffects::kAlbumsAllCmd, 10069, IDNO, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        reset();
        questions.clear();
        answer = c.answer;
        doc.SetModifiedFlag(FALSE);
        hints.clear();
        Run(c.command);
        // Exactly one question, also for the command that applies all parts at once.
        EXPECT_EQ(questions, std::vector<std::string>{T(c.question)});
        for (CAlbum* album : {Album(0), second}) {
            std::string name;
            double time = 0;
            album->GetTransition(&name, &time);
            EXPECT_EQ(name, c.effect ? "Wipe Plugin" : "Fade Plugin");
            EXPECT_EQ(time, c.times ? 1.5 : 0.25);
            // Slide 1 is a picture in both albums, so one index serves for both.
            EXPECT_EQ(PictureTime(album->GetSlide(1)), c.pictures ? 5 : 9);
            EXPECT_EQ(TransitionTime(album->GetSlide(1)), c.times ? 1.5 : 0.5);
            EXPECT_EQ(album->GetSlide(0)->GetTransition(),
                      c.effect ? "Wipe Plugin" : "Fade Plugin");
        }
        // The video slide keeps its picture time from its clip.
        EXPECT_NE(PictureTime(Album(0)->GetSlide(2)), 5);
        EXPECT_EQ(doc.IsModified() != FALSE, c.answer == IDYES);
        if (c.answer == IDYES)
            ExpectHintSent();
        else
            EXPECT_TRUE(hints.empty());
    }
    // With no current album the changed albums still mark the project
    // modified, and no album's hint goes out.
    reset();
    doc.GetProject()->SetCurrentAlbum(nullptr);
    // The bar learns of the missing album by this hint; the assertion below makes sure it has let
    // go of the old one before the command runs.
    bar.OnUpdate(0x2100, nullptr);
    ASSERT_EQ(bar.GetAlbum(), nullptr);
    answer = IDYES;
    doc.SetModifiedFlag(FALSE);
    hints.clear();
    Run(CBarEffects::kAlbumsPicTimeCmd);
    EXPECT_EQ(PictureTime(second->GetSlide(0)), 5);
    EXPECT_TRUE(doc.IsModified());
    // Other senders may still send hints; just the bar's own sender must not appear.
    for (const auto& [hint, sender] : hints)
        EXPECT_NE(sender, bar.GetUpdateSender());
}

TEST_F(Bar, AChoiceInAnyComboRemindsThroughTheHook) {
    std::vector<std::string> reminders;
    CBarEffects::SetReminderHook(
        [&](CWnd* owner, const char* key, const std::string& text, const std::string& check) {
            EXPECT_EQ(owner, &bar);
            reminders.push_back(std::string(key) + "|" + text + "|" + check);
            return IDOK;
        });
    // Settings key, text and check box label, joined in the order in which the hook receives them.
    const std::string expected = "RemindEffApp|" + T(10332) + "|" + T(10360);
    for (CCtrlComboBox* combo :
         {static_cast<CCtrlComboBox*>(&bar.GetEffectCombo()), &bar.GetMotionCombo(),
          &bar.GetPicTimeCombo(), &bar.GetEffTimeCombo()}) {
        reminders.clear();
        // The notification a combo sends when the user accepts an entry, with the combo's id in
        // the low word.
        bar.SendMessage(WM_COMMAND, MAKEWPARAM(combo->GetDlgCtrlID(), CBN_SELENDOK),
                        reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
        EXPECT_EQ(reminders, std::vector<std::string>{expected}) << combo->GetDlgCtrlID();
    }
    // Without a transition chosen the preview is not refreshed: no reminder.
    reminders.clear();
    // No entry at all, which is not the same as the random entry: that one is chosen but has no
    // effect object.
    bar.GetEffectCombo().SetCurSel(-1);
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(CBarEffects::kMotionId, CBN_SELENDOK), 0);
    EXPECT_TRUE(reminders.empty());
}

TEST_F(Bar, TheParametersDialogStoresTheEffectsSettingsOnlyOnOk) {
    ChooseEffect("Fade Plugin");
    CEffectConf* conf = CEffectConf::GetInstance();
    // The settings object is shared by the whole process, so the saved values of this effect are
    // emptied here and again at the end of the test.
    conf->StoreSettings("Fade Plugin", nullptr, 0);
    int shown = 0;
    INT_PTR result = IDCANCEL;
    std::string note;
    CBarEffects::SetParametersHook(
        [&](CWnd*, CEffectSetting* records, int count, const std::string& text) {
            ++shown;
            note = text;
            EXPECT_EQ(count, 2);
            // Changes the record even when the answer will be cancel, so the test shows that the
            // bar drops an edit that was not confirmed.
            records[1].m_nValue = 9;
            return result;
        });
    int randomSets = 0;
    CBarEffects::SetRandomSetHook([&](CWnd*) { ++randomSets; });
    const auto press = [&] {
        bar.SendMessage(WM_COMMAND, MAKEWPARAM(CBarEffects::kParamsId, BN_CLICKED), 0);
    };
    // Gives -1 both when nothing is saved for the effect and when the key is not among its
    // settings.
    const auto savedSoftness = [&]() -> int {
        const CEffectConf::SettingList* list = conf->LookupSettings("Fade Plugin");
        if (list == nullptr)
            return -1;
        for (const auto& s : *list)
            if (std::string(s->GetKey()) == "Softness")
                return s->m_nValue;
        return -1;
    };
    press();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(note, T(10170, DS_PARENS));
    EXPECT_NE(savedSoftness(), 9);
    // The effect's own values are back to the saved ones after a cancel.
    int count = 0;
    CEffect* fade = bar.GetEffectMgr().FindEffect(0, "Fade Plugin", FALSE);
    ASSERT_NE(fade, nullptr);
    // Index 1 is the record the hook set to 9; 5 is its value from before the dialog.
    EXPECT_EQ(fade->GetSettings(&count)[1].m_nValue, 5);

    result = IDOK;
    press();
    EXPECT_EQ(savedSoftness(), 9);
    EXPECT_EQ(Album()->GetSlide(0)->GetTransitionSettings().size(), 0u);  // slides wait

    // For the random entry the button opens the choice of the random set instead, so the count of
    // parameter dialogs stays at 2.
    ChooseEffect("");
    press();
    EXPECT_EQ(randomSets, 1);
    EXPECT_EQ(shown, 2);
    conf->StoreSettings("Fade Plugin", nullptr, 0);
}

TEST_F(Bar, TheSelectedSlidesCommandsAreGreyedWithoutASelection) {
    std::vector<std::pair<UINT, bool>> items;
    CMenu::SetTestSeam([&](const CMenu& menu, POINT) -> UINT {
        for (int i = 0; i < menu.GetMenuItemCount(); ++i)
            if (const UINT id = menu.GetMenuItemID(i); id != 0)
                items.emplace_back(id, (menu.GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) != 0);
        // 0 means that nothing was picked, so opening the menus runs no command. Entries with id
        // 0, such as separators, are left out of the list.
        return 0;
    });
    const struct {
        UINT button, all, selected;
    } buttons[] = {
        {CBarEffects::kMotionMenuId, CBarEffects::kMotionAllCmd, CBarEffects::kMotionSelCmd},
        {CBarEffects::kPicTimeMenuId, CBarEffects::kPicTimeAllCmd, CBarEffects::kPicTimeSelCmd},
        {CBarEffects::kEffectMenuId, CBarEffects::kEffectAllCmd, CBarEffects::kEffectSelCmd},
        {CBarEffects::kEffTimeMenuId, CBarEffects::kEffTimeAllCmd, CBarEffects::kEffTimeSelCmd},
    };
    for (bool selection : {false, true}) {
        // Both branches need the type written out, as a bare brace list cannot stand in a
        // conditional expression.
        Select(selection ? std::initializer_list<int>{3} : std::initializer_list<int>{});
        for (const auto& b : buttons) {
            SCOPED_TRACE(b.button);
            items.clear();
            QTest::mouseClick(bar.GetMenuButton(b.button).GetWidget(), Qt::LeftButton, {},
                              QPoint(6, 8));
            // The order counts as well: the command for all slides comes first and is never
            // greyed, the one for the selection second.
            EXPECT_EQ(items, (std::vector<std::pair<UINT, bool>>{{b.all, false},
                                                                 {b.selected, !selection}}));
        }
    }
    // The every-album menu offers its five commands.
    items.clear();
    QTest::mouseClick(bar.GetMenuButton(CBarEffects::kAllAlbumsId).GetWidget(), Qt::LeftButton, {},
                      QPoint(6, 8));
    EXPECT_EQ(items.size(), 5u);
    // Cleared here because TearDown does not do it and the seam refers to the local list.
    CMenu::SetTestSeam(nullptr);
}

TEST_F(Bar, ThePreviewPlaysTheChosenTransitionOnlyWithATransitionTime) {
    ChooseEffect("Fade Plugin");
    CCtrlComboBox& time = bar.GetEffTimeCombo();
    // 0 stops a preview that is playing, and the last case shows that a time above 0 starts it
    // again.
    const struct {
        const char* typed;
        bool playing;
    } cases[] = {{"1.00", true}, {"0", false}, {"2", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        time.SetWindowText(c.typed);
        bar.SendMessage(WM_COMBO_EDITEND, reinterpret_cast<WPARAM>(time.GetSafeHwnd()), 1);
        EXPECT_EQ(bar.GetPreview().IsPlaying() != FALSE, c.playing);
    }
    // Sized while hidden, the bar plays its preview at the preview's size.
    bar.ShowWindow(SW_HIDE);
    bar.MoveWindow(0, 0, 900, 300);
    bar.ShowWindow(SW_SHOW);
    EXPECT_TRUE(bar.GetPreview().IsPlaying());
    RECT client{};
    bar.GetPreview().GetClientRect(&client);
    SIZE frame{};
    bar.GetPreview().GetFrameSize(&frame);
    EXPECT_GT(client.right, 200);
    // The frame has to match the window exactly; a frame size kept from before the move would
    // differ from the new client area.
    EXPECT_EQ(frame.cx, client.right);
    EXPECT_EQ(frame.cy, client.bottom);
    // The album's slides stand in the preview: no sample notice.
    EXPECT_EQ(bar.GetPreview().CountMissingSlides(), 0);
    EXPECT_EQ(bar.GetLabel(0).GetWindowText(), "");
    bar.ShowWindow(SW_HIDE);
    // Hiding the bar stops the playing, just as showing it started it.
    EXPECT_FALSE(bar.GetPreview().IsPlaying());
}
