// The album page and its page host: every slide command with its messages
// and undo, the shuffle under the pinned generator, the run rule and the
// video slide made of a run, template packs, the edit commands going to the
// view, the pages and the overview's width, and the installed add-on packs.
#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/CtrlMsgBox.h"
#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/AlbumItem.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Poster.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/model/TextCaption.h"
#include "core/model/Video.h"
#include "platform/ui/CmdIds.h"
#include "platform/ui/Menu.h"
#include "platform/win/Registry.h"
#include "services/AppContext.h"
#include "shell/PanelMainOps.h"
#include "shell/PanelMgr.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using pixvane::test::TempDir;

namespace {

// Sends real command messages to the album page inside its page host and reads the result back as
// a string of letters. The fixture fills one album with six pictures named a to f, so a test
// selects slides by index, runs a command, compares the names and often undoes the step on the
// document. Changes made directly in the album, and undo, are followed by a kHintProject update
// before the view is used again. Message boxes go to a test seam that stores their text and icon
// and answers OK. Commands that need a wizard or a file dialog get a lambda as a hook.
struct Box {
    std::string text;
    UINT icon;
};

// A document of one album of pictures a..f (missing files are described by
// name) on the album page of a page host.
struct Page : ::testing::Test {
    CMainDoc doc{TRUE};
    CWnd top;
    CPanelMgr host;
    std::vector<Box> boxes;

    // The current album is set and filled before the host exists, so the first kHintProject update
    // already has slides to show. The environment variable is set before the host is created as
    // well.
    void SetUp() override {
        // The burn page, when shown, finds no recorder rather than the machine's.
        ::setenv("PIXVANE_BURN_DRIVES", "", 1);
        RegisterModelClasses();
        doc.OnNewDocument();
        CProject* project = doc.GetProject();
        project->SetCurrentAlbum(project->GetGroup(0)->GetAlbum(0));
        CAlbum* album = Album();
        for (const char* name : {"a", "b", "c", "d", "e", "f"})
            album->InsertPictureFile(std::string("/pics/") + name + ".jpg", -1);
        album->NotifyOwner();
        ASSERT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 800, 500}, nullptr, 0));
        ASSERT_TRUE(host.Create(RECT{0, 0, 780, 480}, &top, 4000));
        host.OnUpdate(kHintProject, nullptr);
        // The seam answers OK for the test, so no box waits for a user. It captures the fixture,
        // and for that reason TearDown takes it away before anything else.
        CCtrlMsgBox::SetTestSeam([this](CCtrlMsgBox& box) {
            // Masking with MB_ICONMASK drops the button bits, so a test can compare the icon with
            // a plain MB_ICON constant.
            boxes.push_back({box.GetText(), box.GetType() & MB_ICONMASK});
            return IDOK;
        });
    }
    void TearDown() override {
        CCtrlMsgBox::SetTestSeam(nullptr);
        host.DestroyWindow();
        top.DestroyWindow();
    }
    CPanelMain& P() { return host.GetMainPage(); }
    // The current view changes when a view command switches to the storyboard and back, so call
    // this again after such a command instead of keeping the reference.
    CPanelMainList& V() { return *P().GetCurrentView(); }
    CAlbum* Album() { return doc.GetProject()->GetGroup(0)->GetAlbum(0); }
    // Gives one file stem per slide in album order and a dash for a slide without a main item
    // path. A blank put before c therefore reads "ab-cdef".
    std::string Names() {
        std::string out;
        for (int i = 0; i < Album()->GetSlideCount(); ++i) {
            const std::string path = Album()->GetSlide(i)->GetMainItemPath();
            out += path.empty() ? "-" : fs::path(path).stem().string();
        }
        return out;
    }
    // Clears the whole selection first, so that exactly the given indices end up selected and an
    // empty list means nothing is selected.
    void Select(std::initializer_list<int> items) {
        for (int i = 0; i < V().GetCount(); ++i)
            V().SetSelected(i, FALSE);
        for (int i : items)
            V().SetSelected(i, TRUE);
    }
    // Checks that the page handled the command, not what the command did. A fatal failure here
    // leaves this helper but not the calling test, which goes on to its own checks.
    void Run(UINT command) { ASSERT_TRUE(P().OnCmdMsg(command, CN_COMMAND, nullptr)) << command; }
    // Asks the page for the state a menu or toolbar would show. The TRUE has its MFC meaning: a
    // command without a handler comes back disabled.
    CCmdUI State(UINT command) {
        CCmdUI ui;
        ui.m_nID = command;
        ui.DoUpdate(&P(), TRUE);
        return ui;
    }
    // Undoes the last step and checks the album is as it was.
    void ExpectUndoneTo(const std::string& before) {
        // The undo runs on the document alone. A test that goes on using the view afterwards sends
        // kHintProject to the host, so that indices count the restored slides.
        doc.OnEditUndo();
        EXPECT_EQ(Names(), before);
    }
};

TEST_F(Page, DeleteInsertBlankAndPasteHereWorkAtTheSelectionAndAreUndone) {
    const struct {
        const char* what;
        UINT command;
        std::initializer_list<int> selected;
        const char* after;
    } cases[] = {
        {"delete", ID_SLIDE_DELETE, {1, 3}, "acef"},
        {"blank before the first selected", ID_SLIDE_INSERT_BLANK, {2, 4}, "ab-cdef"},
        {"blank at the end", ID_SLIDE_INSERT_BLANK, {}, "abcdef-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Deleting two slides must add a single undo step, otherwise the one undo in
        // ExpectUndoneTo could not bring both back.
        const size_t undo = doc.GetUndoCount();
        Select(c.selected);
        Run(c.command);
        EXPECT_EQ(Names(), c.after);
        EXPECT_EQ(doc.GetUndoCount(), undo + 1);
        ExpectUndoneTo("abcdef");
        host.OnUpdate(kHintProject, nullptr);
    }

    // Paste here: before the first selected slide.
    Select({0, 1});
    // Copies a and b before the selection moves to index 4. Pasting there gives "abcd", then "ab",
    // then "ef".
    V().CopyAlbumItems();
    Select({4});
    Run(ID_SLIDE_PASTE_HERE);
    EXPECT_EQ(Names(), "abcdabef");
    ExpectUndoneTo("abcdef");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Page, ShuffleFollowsTheWindowsGeneratorOverTheChosenPositions) {
    // Orders worked out by hand from the generator's formula.
    const struct {
        // With positions 1, 3 and 4 chosen, b, d and e change places among themselves while a, c
        // and f stay at 0, 2 and 5, hence "adcebf".
        std::initializer_list<int> selected;
        std::time_t seed;
        const char* after;
    } cases[] = {
        {{}, 1000, "ecdafb"},
        {{}, 7, "bdfcae"},
        {{2}, 1000, "ecdafb"},  // one selected: the whole album
        {{1, 3, 4}, 1000, "adcebf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        // The hook supplies the seed in place of the clock, which makes the order repeatable. The
        // lambda refers to the current row, so it is installed again for each one.
        P().SetShuffleClock([&] { return c.seed; });
        Select(c.selected);
        Run(ID_SLIDE_SHUFFLE);
        EXPECT_EQ(Names(), c.after);
        // The items show their new slides.
        EXPECT_EQ(V().GetItemText(0), std::string(1, c.after[0]) + ".jpg");
        ExpectUndoneTo("abcdef");
        host.OnUpdate(kHintProject, nullptr);
    }
}

TEST_F(Page, TransitionAndPanZoomCommandsCountWhatTheyTouched) {
    const CSlide blank;
    // The blank goes in at index 1 and moves b to index 2. A selection of 1, 2 and 3 is thus the
    // blank, b and c, which gives a count of 2 for pan and zoom.
    Album()->InsertSlideCopy(&blank, 1);
    Album()->NotifyOwner();
    host.OnUpdate(kHintProject, nullptr);
    const struct {
        UINT command;
        std::initializer_list<int> selected;
        const char* message;
    } cases[] = {
        {ID_SLIDE_RANDOM_TRANSITIONS, {}, "A transition was chosen at random for 7 slides."},
        {ID_SLIDE_RANDOM_TRANSITIONS, {1, 2}, "A transition was chosen at random for 2 slides."},
        // The blank has no picture to move over: not counted, and alone it
        // means every slide.
        {ID_SLIDE_RESET_PANZOOM, {}, "Pan and zoom were reset on 6 slides."},
        {ID_SLIDE_RESET_PANZOOM, {1}, "Pan and zoom were reset on 6 slides."},
        {ID_SLIDE_RESET_PANZOOM, {1, 2, 3}, "Pan and zoom were reset on 2 slides."},
        {ID_SLIDE_AUTO_PANZOOM, {0}, "Pan and zoom were laid out automatically on 1 slides."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        boxes.clear();
        // Puts an extra key frame on the slides that have a main item, so that a reset has
        // something to remove. The blank has none and is passed over.
        for (int i = 0; i < V().GetCount(); ++i)
            if (CAlbumItem* item = V().GetSlide(i, FALSE)->GetMainItem())
                item->AddKeyFrame(0.5, 0.1, 0.1, 2.0, 0, 1, 0, 0);
        V().Refresh();
        // Counts on the album's own slide at index 2, which is b. The loop above edited the slides
        // handed out by the view, so the count is taken after Refresh.
        auto frames = [&] { return Album()->GetSlide(2)->GetMainItem()->GetKeyFrameCount(); };
        const int before = frames();
        Select(c.selected);
        Run(c.command);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].icon, MB_ICONINFORMATION);
        // Slide 2 is touched in all three reset rows, also where the blank alone is selected,
        // because that stands for the whole album. A reset leaves two key frames, and one undo
        // restores the earlier number.
        if (c.command == ID_SLIDE_RESET_PANZOOM) {
            EXPECT_EQ(frames(), 2);
            doc.OnEditUndo();
            EXPECT_EQ(frames(), before);
            host.OnUpdate(kHintProject, nullptr);
        }
    }

    // An album of blanks only: the pan-and-zoom commands end silently.
    Select({});
    // Selects exactly the slides with a main item, so the delete that follows leaves the blank
    // alone in the album.
    for (int i = V().GetCount() - 1; i >= 0; --i)
        V().SetSelected(i, V().GetSlide(i, FALSE)->GetMainItem() != nullptr);
    Run(ID_SLIDE_DELETE);
    boxes.clear();
    // Taken after the delete, so that the two commands below are measured by themselves. With
    // nothing to move they may neither show a box nor leave an undo step.
    const size_t undo = doc.GetUndoCount();
    Run(ID_SLIDE_AUTO_PANZOOM);
    Run(ID_SLIDE_RESET_PANZOOM);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(doc.GetUndoCount(), undo);
}

TEST_F(Page, TheAlbumPictureGoesToTheMenuOnlyWhenItHasAlbumPages) {
    CProjMenu& menu = doc.GetProject()->GetMenu();
    Select({2});
    // With menu type 0 the command still counts as handled, since Run asserts it, but it leaves
    // the undo count as it was.
    menu.SetMenuType(0);
    const size_t undo = doc.GetUndoCount();
    Run(ID_SLIDE_ALBUM_PICTURE);
    EXPECT_EQ(doc.GetUndoCount(), undo);

    menu.SetMenuType(1);
    menu.Reset();
    Run(ID_SLIDE_ALBUM_PICTURE);
    // The pages are synced after the command, and the picture is read from the page item
    // afterwards. Slide index 2 is c.
    menu.SyncPages(3);
    EXPECT_EQ(menu.GetPage(1, 0)->GetItemOfKind(1, 0)->GetPoster().GetFilePath(), "/pics/c.jpg");
}

TEST_F(Page, ARunBecomesOneVideoSlideWithItsCaptionsOnlyOnceTheVideoIsTaken) {
    for (int i = 0; i < Album()->GetSlideCount(); ++i) {
        // Each slide lasts 3 s plus a 1 s transition, so the slides of a run start 4 s apart. A
        // caption starting at 0.5 s in its slide must then land at 0.5, 4.5 and 8.5 s.
        CSlide* slide = Album()->GetSlide(i);
        slide->SetPictureTime(3);
        slide->SetTransitionTime(1);
        CTextCaption caption("caption", 0.5, 0.5);
        caption.SetTiming(0.5, 1);
        slide->InsertCaption(&caption, -1);
    }
    Album()->NotifyOwner();
    host.OnUpdate(kHintProject, nullptr);
    // The command has no hook yet and is disabled. Setting the hook below is enough to enable it,
    // without a new update from the host.
    EXPECT_FALSE(State(ID_SLIDE_RENDER_RUN).m_bEnabled);  // no wizard yet

    TempDir dir;
    const std::string clip = (dir / "run.mp4").string();
    // Makes a real two-second clip, because the last row needs a file that can be added, unlike
    // the missing one in the row before.
    pixvane::test::FfmpegOnce("-f lavfi -i color=c=blue:s=64x48:r=5:d=2 -c:v mpeg4", clip);
    // Captured by reference: each row stores here what the wizard will return, and an empty string
    // stands for a cancelled wizard.
    std::string output;
    int wizards = 0;
    P().SetRenderRunHook([&](CAlbum* album, int first, int count) {
        ++wizards;
        EXPECT_EQ(album, Album());
        EXPECT_EQ(first, 1);
        EXPECT_EQ(count, 3);
        return output;
    });
    EXPECT_TRUE(State(ID_SLIDE_RENDER_RUN).m_bEnabled);

    // The rows share one album, so the row that succeeds comes last. In "arunef" the stem of
    // run.mp4 has taken the place of b, c and d.
    const struct {
        std::initializer_list<int> selected;
        std::string output;
        std::string message;
        const char* after;
    } cases[] = {
        {{}, clip, "Select one run of slides that follow each other", "abcdef"},
        {{1, 2, 4}, clip, "Select one run of slides that follow each other", "abcdef"},
        {{1, 2, 3}, "", "", "abcdef"},  // the wizard was cancelled
        // The file is refused: the run stays.
        {{1, 2, 3}, "/v/gone.mp4", "The video \"/v/gone.mp4\" cannot be added", "abcdef"},
        {{1, 2, 3}, clip, "The video is ready", "arunef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after + std::string(" ") + c.output);
        boxes.clear();
        output = c.output;
        Select(c.selected);
        Run(ID_SLIDE_RENDER_RUN);
        EXPECT_EQ(Names(), c.after);
        if (!c.message.empty()) {
            ASSERT_FALSE(boxes.empty());
            // rfind with position 0 tests for a prefix, so the rest of the message may differ. The
            // last box is the one compared, in case a row shows several.
            EXPECT_EQ(boxes.back().text.rfind(c.message, 0), 0u) << boxes.back().text;
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
    // The first two rows break the run rule before the wizard is asked. The cancelled, refused and
    // accepted rows make up the three calls.
    EXPECT_EQ(wizards, 3);
    // The captions of b, c and d at their places on the joined timeline.
    const CSlide* video = Album()->GetSlide(1);
    ASSERT_EQ(video->GetCaptionCount(), 3);
    for (int n = 0; n < 3; ++n) {
        double start = 0, duration = 0;
        video->GetCaption(n)->GetTiming(&start, &duration);
        EXPECT_DOUBLE_EQ(start, 0.5 + 4 * n);
    }
    // A single undo must remove the video and bring back all three slides it replaced.
    ExpectUndoneTo("abcdef");
}

TEST_F(Page, TemplatePacksAreSavedFromARunAndAppliedAtTheSelection) {
    TempDir dir;
    EXPECT_TRUE(State(ID_TEMPLATE_SAVE).m_bEnabled);
    EXPECT_FALSE(State(ID_TEMPLATE_APPLY).m_bEnabled);  // no wizard yet
    std::vector<std::string> saved;
    // The writer hook notes which slides it is given, in order, and reports success. Rows stopped
    // by a warning never reach it and leave the list empty.
    P().SetTemplateWriterHook([&](const std::vector<CSlide*>& slides) {
        for (const CSlide* slide : slides)
            saved.push_back(fs::path(slide->GetMainItemPath()).stem().string());
        return true;
    });
    const CVideo clip("/v/clip.mp4");
    // Slide e gets a video item, so a run of d and e is refused although the two slides follow
    // each other.
    Album()->GetSlide(4)->InsertItem(&clip, -1);
    Album()->NotifyOwner();
    host.OnUpdate(kHintProject, nullptr);
    const struct {
        std::initializer_list<int> selected;
        const char* message;
        const char* saved;
    } cases[] = {
        {{0, 2}, "Select one run of slides that follow each other to save", ""},
        {{3, 4}, "Slides with video cannot go into a template pack.", ""},
        {{1, 2}, nullptr, "bc"},
    };
    for (const auto& c : cases) {
        boxes.clear();
        saved.clear();
        Select(c.selected);
        Run(ID_TEMPLATE_SAVE);
        std::string names;
        for (const auto& s : saved)
            names += s;
        EXPECT_EQ(names, c.saved);
        if (c.message) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text.rfind(c.message, 0), 0u) << boxes[0].text;
            EXPECT_EQ(boxes[0].icon, MB_ICONWARNING);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }

    // A pack of two slides, written as the page writes one.
    const fs::path pack = dir / "two.zqf";
    {
        CSlide blank, timed;
        timed.SetPictureTime(9);
        // An empty path from the callback makes the save return false. The second call, given a
        // path, writes the pack used below.
        EXPECT_FALSE(pixvane::shell::SaveSlidesAsTemplatePack({&blank, &timed},
                                                              [] { return std::string(); }));
        ASSERT_TRUE(pixvane::shell::SaveSlidesAsTemplatePack({&blank, &timed},
                                                             [&] { return pack.string(); }));
    }
    std::string filter;
    bool finish = false;
    P().SetTemplateFileHook([&](const std::string& f) {
        filter = f;
        return pack.string();
    });
    // The lambda reads finish when it is called, so the same hook serves for the abandoned and the
    // completed wizard.
    P().SetTemplateWizardHook([&](CProjTmpl&) { return finish; });
    const std::string before = Names();
    Select({2});
    Run(ID_TEMPLATE_APPLY);
    EXPECT_EQ(filter, "Template packs (*.zqf)|*.zqf||");
    EXPECT_EQ(Album()->GetSlideCount(), 6);  // not finished: nothing added
    finish = true;
    Run(ID_TEMPLATE_APPLY);
    ASSERT_EQ(Album()->GetSlideCount(), 8);
    // The two slides of the pack go in before the selected index 2 and have no picture path, so
    // two dashes follow the first two letters.
    EXPECT_EQ(Names(), before.substr(0, 2) + "--" + before.substr(2));
    double picture = 0;
    // Index 3 is the second slide of the pack. Its 9 s show that both the order and the times
    // survived the file.
    Album()->GetSlide(3)->GetTimes(&picture, nullptr, nullptr);
    EXPECT_EQ(picture, 9);

    // A damaged pack is named in the message and adds nothing.
    pixvane::test::WriteFileBytes(dir / "bad.zqf", "not a pack");
    // The wizard hook would still finish, so it is the damaged file that keeps the album at eight
    // slides.
    P().SetTemplateFileHook([&](const std::string&) { return (dir / "bad.zqf").string(); });
    boxes.clear();
    Run(ID_TEMPLATE_APPLY);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("bad.zqf"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(Album()->GetSlideCount(), 8);
}

TEST_F(Page, EditCommandsGoToTheViewAndViewModesAreMarked) {
    Select({});
    // The page posts this command on to its view, so the selection changes once the event loop has
    // run.
    EXPECT_TRUE(P().OnCmdMsg(ID_EDIT_SELECT_ALL, CN_COMMAND, nullptr));
    EXPECT_EQ(V().GetSelectedCount(), 0);  // posted, not sent
    QCoreApplication::processEvents();
    EXPECT_EQ(V().GetSelectedCount(), 6);
    // Whether paste is possible depends on what the clipboard holds, so the state is compared with
    // the view's own answer instead of a fixed value.
    EXPECT_EQ(State(ID_EDIT_PASTE).m_bEnabled, V().CanPaste());

    EXPECT_EQ(State(ID_VIEW_ICONS).m_nCheck, 1);
    EXPECT_EQ(State(ID_VIEW_DETAILS).m_nCheck, 0);
    Run(ID_VIEW_DETAILS);
    EXPECT_EQ(State(ID_VIEW_ICONS).m_nCheck, 0);
    EXPECT_EQ(State(ID_VIEW_DETAILS).m_nCheck, 1);
    Run(ID_VIEW_ICONS);
    EXPECT_EQ(State(ID_VIEW_ICONS).m_nCheck, 1);
    // To the storyboard and back to details with the same slides selected.
    Select({1, 3});
    Run(ID_VIEW_STORYBOARD);
    EXPECT_EQ(P().GetCurrentView(), &P().GetStoryboard());
    EXPECT_EQ(State(ID_VIEW_STORYBOARD).m_nCheck, 1);
    EXPECT_EQ(State(ID_VIEW_ICONS).m_nCheck, 0);
    EXPECT_TRUE(P().GetStoryboard().IsSelected(3));
    EXPECT_FALSE(P().GetStoryboard().IsSelected(2));
    // Slide 0 is added to the selection in the storyboard. Back in the list, slides 0, 1 and 3
    // must be selected, which shows that the selection travels both ways.
    P().GetStoryboard().SetSelected(0, TRUE);
    Run(ID_VIEW_DETAILS);
    EXPECT_EQ(P().GetCurrentView(), &P().GetListView());
    EXPECT_EQ(State(ID_VIEW_DETAILS).m_nCheck, 1);
    EXPECT_EQ(V().GetSelectedCount(), 3);
    EXPECT_TRUE(V().IsSelected(0) && V().IsSelected(1) && V().IsSelected(3));
    Run(ID_VIEW_ICONS);
    // Commands whose windows are not there yet stay disabled.
    for (UINT command : {UINT(ID_SLIDE_PROPERTIES), UINT(ID_SLIDE_COMPOSE), UINT(ID_RENDER_WIZARD),
                         UINT(ID_PLUGIN_OUTPUT_FIRST + 3)})
        EXPECT_FALSE(State(command).m_bEnabled) << command;

    // Tips are the command's text; none for an id without one.
    for (const auto& [id, tip] :
         {std::pair<UINT, const char*>{ID_SLIDE_SHUFFLE, "Shuffle the slides"},
          {0, nullptr},
          {54321, nullptr}}) {
        NMTTDISPINFO info{};
        info.hdr.idFrom = id;
        info.hdr.code = TTN_NEEDTEXT;
        // The result tells whether a tip was found, and lpszText is read only in that case.
        const LRESULT shown = P().SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(shown != 0, tip != nullptr) << id;
        if (tip) {
            EXPECT_STREQ(info.lpszText, tip);
        }
    }

    // The title counts the album's slides.
    EXPECT_EQ(P().GetTitleLabel().GetWindowText(), "6 slides");
    Select({0});
    Run(ID_SLIDE_DELETE);
    // The hint names the view itself as its sender, and the title must still follow from 6 to 5.
    host.OnUpdate(kHintSlidesChanged, V().GetUpdateSender());
    EXPECT_EQ(P().GetTitleLabel().GetWindowText(), "5 slides");
}

TEST_F(Page, TheHostShowsOnePageBesideTheOverviewAndKeepsItsWidth) {
    RECT r{};
    host.GetOverview().GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, CPanelMgr::kOverviewWidth);
    EXPECT_EQ(host.GetCurrentPage(), &P());
    EXPECT_EQ(GetAppContext()->GetPanel(PANEL_MAIN), &P());
    EXPECT_TRUE(GetAppContext()->IsPanelRouted(PANEL_MAIN));
    EXPECT_EQ(GetAppContext()->GetPanel(PANEL_MGR), &host);
    EXPECT_FALSE(GetAppContext()->IsPanelRouted(PANEL_MGR));

    // Page 1 is asked for while page 2 is showing, and page 2 stays. The repeated 0 checks that
    // asking for the page already shown changes nothing.
    const struct {
        int page;
        int shown;
    } cases[] = {{2, 2}, {1, 2}, {3, 3}, {0, 0}, {0, 0}};
    for (const auto& c : cases) {
        host.ShowPage(c.page);
        EXPECT_EQ(host.GetCurrentPage(), host.GetPage(c.shown)) << c.page;
        // Looks at all three pages on every step, so a page left visible behind the new one would
        // be noticed.
        for (int page : {0, 2, 3})
            EXPECT_EQ(bool(host.GetPage(page)->IsWindowVisible()), page == c.shown)
                << c.page << " " << page;
    }

    // As the splitter leaves it after a drag.
    host.GetOverview().MoveWindow(0, 0, 260, 480);
    // Resizing the host must keep the width of 260 and bring the overview's height to the new 300,
    // with the page filling the rest up to the host's right edge at 700.
    host.MoveWindow(0, 0, 700, 300);
    host.GetOverview().GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, 260);
    EXPECT_EQ(r.bottom - r.top, 300);
    RECT bar{}, page{};
    host.GetSplitter().GetWindowRect(&bar);
    P().GetWindowRect(&page);
    EXPECT_LT(bar.left, page.left);
    EXPECT_EQ(page.right, r.left + 700);
}

}  // namespace
