// The burn bar's checks before its jobs: each check's question or refusal
// in the program's message box, what a Yes deletes or creates, the burn-only
// source found in the output folder, and the recorder checks on
// file-backed drives (with the engine's stand-in where a file cannot act as
// a CD or a rewritable medium).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "burn/BurnPadus.h"
#include "controls/CtrlMsgBox.h"
#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/MainDoc.h"
#include "core/model/ProjMenuPage.h"
#include "platform/burnengine/BurnEngine.h"
#include "platform/ui/View.h"
#include "platform/win/Window.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "shell/BarBurnChecks.h"
#include "tests/core/render/AlbumFixtures.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/IdleDrive.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

namespace {

// A copy of what a message box carried, taken when it would have opened, because the tests look at
// it after the check has returned.
struct Shown {
    std::string text;
    std::string caption;
    UINT type;
};

// The undecorated text from the program's own table, so expectations name ids instead of repeating
// wording. An id the table lacks gives an empty text.
std::string T(unsigned id) {
    return LoadDecoratedString(id, 0);
}

// Runs the checks on a new document with no window opened for a message box. A test queues its
// replies in answers, calls a check, and then looks at shown, the disk and the hints the view
// received. Nothing empties shown between two checks, so a test with several steps clears it
// itself.
class BurnChecks : public ::testing::Test {
public:
    void SetUp() override {
        doc.OnNewDocument();
        WriteSettingInt("DiscType", 2);
        // Only the path is set. The folder does not exist until a check or a test makes it.
        out = dir / "out";
        project()->GetBurnInfo().SetOutputPath(out.string());
        CCtrlMsgBox::SetTestSeam([this](CCtrlMsgBox& box) {
            shown.push_back({box.GetText(), box.GetWindowText(), box.GetType()});
            // With no answer queued, a box with just an OK button gets OK and any other gets
            // Cancel, so an unexpected question never counts as a Yes.
            if (answers.empty())
                return (box.GetType() & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
        doc.AddView(&view);
    }
    // The seam holds a pointer to this fixture and the document one to the view, so both are taken
    // back before the members are destroyed.
    void TearDown() override {
        doc.RemoveView(&view);
        CCtrlMsgBox::SetTestSeam(nullptr);
    }
    CProject* project() { return doc.GetProject(); }
    void AddSlide() { project()->GetAlbum(0)->InsertPictureFile(maker.Solid(0xFF3060A0), -1); }
    // The one box shown, as the check says it.
    // A deletion question names the resolved folder it deletes in.
    std::string Deleting(unsigned text) {
        // weakly_canonical also accepts a path whose last parts do not exist, so this works
        // whether or not the folder is there.
        return T(text) + "\n\n" + fs::weakly_canonical(out).string();
    }
    void ExpectShown(const std::string& text, unsigned caption, UINT type) {
        // The assertion leaves this helper before shown[0] is touched when no box came. It does
        // not end the calling test.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, text);
        EXPECT_EQ(shown[0].caption, T(caption));
        EXPECT_EQ(shown[0].type, type);
    }

    // Keeps the hint of each document update, so a test can tell whether the views were told of a
    // change, and how often.
    struct Hints : CView {
        std::vector<LPARAM> got;
        void OnUpdate(CView*, LPARAM hint, CObject*) override { got.push_back(hint); }
        void OnDraw(HDC) override {}
    } view;
    albumtest::AlbumMaker maker;
    CMainDoc doc{TRUE};
    TempDir dir{"pxvn-checks"};
    fs::path out;
    std::vector<Shown> shown;
    std::deque<int> answers;
    CBarBurnChecks checks;
};

}  // namespace

TEST_F(BurnChecks, ProjectWithoutSlidesIsRefusedBeforeAnythingIsCreated) {
    EXPECT_FALSE(checks.CheckBuild());
    ExpectShown(T(10038), 10200, MB_OK | MB_ICONWARNING);
    EXPECT_FALSE(fs::exists(out)) << "no folder for a project with nothing to build";
    shown.clear();
    AddSlide();
    // One slide is enough: the same check now passes without a box and makes the folder.
    EXPECT_TRUE(checks.CheckBuild());
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(fs::is_directory(out));
}

TEST_F(BurnChecks, UnreachableGroupsAreBuiltOnlyWhenTheUserSaysYes) {
    AddSlide();
    project()->GetMenu().SetMenuType(0);
    // The first group loops, so the group added after it is never reached. The assertion below
    // makes sure the project really is in that state before the question is tested.
    project()->GetGroup(0)->SetLoop(TRUE);
    project()->NewGroupAlbum();
    ASSERT_TRUE(project()->HasUnreachableGroups());
    for (int answer : {IDNO, IDYES}) {
        shown.clear();
        answers = {answer};
        EXPECT_EQ(checks.CheckGroupLoops(), answer == IDYES);
        // MB_DEFBUTTON2 makes No the default, so pressing Enter by habit does not build the
        // groups.
        ExpectShown(T(10015) + "\n\n" + T(10017), 10016, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    }
}

TEST_F(BurnChecks, MovingMenusAreAskedForOnCdsOnlyAndOversizedMenusRefused) {
    const fs::path clip = dir / "clip.mpg";
    // One second of a small test picture is enough to make the page background a moving one.
    pixvane::test::FfmpegOnce("-f lavfi -i testsrc=size=160x120:rate=25 -t 1 -c:v mpeg1video",
                              clip);
    CProjMenu& menu = project()->GetMenu();
    menu.SetMenuType(1);
    CProjMenuPage* page = menu.GetPageCount(3) > 0 ? menu.GetPageAt(0) : menu.AddPage(1, 0);
    ASSERT_NE(page, nullptr);
    page->SetBackground(clip.string());
    page->SetDuration(1);
    // A page that counted as still would pass the checks below for the wrong reason.
    ASSERT_FALSE(page->IsStill());
    WriteSettingInt("DiscType", 2);
    EXPECT_TRUE(checks.CheckMenuStills()) << "a DVD plays moving menus";
    EXPECT_TRUE(shown.empty());
    // 0 is a Video CD and 1 a Super Video CD. Both ask the same question, and the result follows
    // the answer alone.
    for (int type : {0, 1}) {
        WriteSettingInt("DiscType", type);
        for (int answer : {IDNO, IDYES}) {
            shown.clear();
            answers = {answer};
            EXPECT_EQ(checks.CheckMenuStills(), answer == IDYES);
            ExpectShown(T(10573), 10574, MB_YESNO | MB_ICONQUESTION);
        }
    }
    shown.clear();
    // The clip is still set and the disc type is still 1 from the last round, so it is the missing
    // duration alone that stops the question.
    page->SetDuration(0);
    EXPECT_TRUE(checks.CheckMenuStills()) << "a page of no time";
    EXPECT_TRUE(shown.empty());

    WriteSettingInt("DiscType", 2);
    EXPECT_TRUE(checks.CheckMenuSize());
    // The length makes the menu outgrow the disc, and the project confirms it before the check is
    // asked. The box has just an OK button: an oversized menu cannot be waved through as a moving
    // one can.
    page->SetDuration(200000);
    ASSERT_FALSE(project()->MenuFitsDisc());
    EXPECT_FALSE(checks.CheckMenuSize());
    ExpectShown(T(10575), 10576, MB_OK | MB_ICONERROR);
}

TEST_F(BurnChecks, AFileInPlaceOfTheOutputFolderGoesOnlyWithTheUsersYes) {
    AddSlide();
    // A plain file now sits at the path where the folder should be.
    WriteFileBytes(out, "in the way");
    answers = {IDNO};
    EXPECT_FALSE(checks.CheckOutputFolder());
    ExpectShown(Deleting(10044), 10201, MB_YESNO | MB_ICONQUESTION);
    EXPECT_TRUE(fs::is_regular_file(out));
    shown.clear();
    answers = {IDYES};
    // A single call deletes the file and makes the folder, with no second box.
    EXPECT_TRUE(checks.CheckOutputFolder());
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(fs::is_directory(out));

    // A folder that cannot be made: its parent is a file.
    shown.clear();
    // The obstacle is now a parent of the output path, not the path itself. No deletion is
    // offered; the check just refuses.
    WriteFileBytes(dir / "plain", "x");
    project()->GetBurnInfo().SetOutputPath((dir / "plain" / "disc").string());
    EXPECT_FALSE(checks.CheckOutputFolder());
    ExpectShown(T(10029), 10200, MB_OK | MB_ICONWARNING);
}

TEST_F(BurnChecks, OlderDvdFoldersGoOnlyWithTheUsersYes) {
    WriteSettingInt("DiscType", 2);
    // The folders are tried one at a time, so each name must raise the question by itself. The Yes
    // at the end of a round removes the folder, which leaves the next round with its own name
    // only.
    for (const char* name : {"VIDEO_TS", "AUDIO_TS", "DATA"}) {
        SCOPED_TRACE(name);
        fs::create_directories(out / name);
        WriteFileBytes(out / name / "old.bin", "old");
        shown.clear();
        answers = {IDNO};
        EXPECT_FALSE(checks.CheckOutputFolder());
        ExpectShown(Deleting(10028), 10201, MB_YESNO | MB_ICONQUESTION);
        // The file inside is checked, not just the folder, so a No that had already emptied it
        // would fail here.
        EXPECT_TRUE(fs::exists(out / name / "old.bin"));
        shown.clear();
        answers = {IDYES};
        EXPECT_TRUE(checks.CheckOutputFolder());
        EXPECT_FALSE(fs::exists(out / name));
    }
    // Other files of the folder stay.
    WriteFileBytes(out / "notes.txt", "mine");
    shown.clear();
    EXPECT_TRUE(checks.CheckOutputFolder());
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(fs::exists(out / "notes.txt"));
}

TEST_F(BurnChecks, OlderImagesGoOnlyWithTheUsersYesAndTheNewOnesAreNamedAfterTheDocument) {
    const struct {
        const char* document;  // empty: no name yet
        const char* name;
    } rows[] = {{"", "videocd"}, {"My summer show.jqz", "My_summer_show"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        doc.SetPathName(row.document[0] ? (dir / row.document).string() : std::string(), FALSE);
        // Type 1 is written as an image pair, so the check looks for older .bin and .cue files
        // instead of DVD folders.
        WriteSettingInt("DiscType", 1);
        const fs::path bin = out / (std::string(row.name) + ".bin");
        const fs::path cue = out / (std::string(row.name) + ".cue");
        shown.clear();
        // With no older images in the way the check passes silently and stores both new paths.
        EXPECT_TRUE(checks.CheckOutputFolder());
        EXPECT_TRUE(shown.empty());
        CBurnInfo& burn = project()->GetBurnInfo();
        EXPECT_EQ(fs::path(burn.GetImagePath()), bin);
        EXPECT_EQ(fs::path(burn.GetCuePath()), cue);

        // The stored paths are emptied so that the refusal below can be seen to leave them empty.
        burn.SetImagePaths("", "");
        // The cue sheet alone is enough to raise the question.
        WriteFileBytes(cue, "old");
        answers = {IDNO};
        EXPECT_FALSE(checks.CheckOutputFolder());
        ExpectShown(Deleting(10066), 10201, MB_YESNO | MB_ICONQUESTION);
        EXPECT_TRUE(fs::exists(cue));
        EXPECT_TRUE(burn.GetCuePath().empty()) << "a refused check stores nothing";
        // Now both files of the pair exist, and one Yes must remove them together.
        WriteFileBytes(bin, "old");
        shown.clear();
        answers = {IDYES};
        EXPECT_TRUE(checks.CheckOutputFolder());
        EXPECT_FALSE(fs::exists(bin));
        EXPECT_FALSE(fs::exists(cue));
        EXPECT_EQ(fs::path(burn.GetCuePath()), cue);
    }
}

TEST_F(BurnChecks, BurnOnlyFindsItsSourceInTheOutputFolder) {
    // Nothing set, a file, nothing there.
    project()->GetBurnInfo().SetOutputPath((dir / "none").string());
    EXPECT_FALSE(checks.ChooseBurnSource());
    ExpectShown(T(10029), 10200, MB_OK | MB_ICONWARNING);
    shown.clear();
    WriteFileBytes(dir / "file", "x");
    project()->GetBurnInfo().SetOutputPath((dir / "file").string());
    EXPECT_FALSE(checks.ChooseBurnSource());
    // The same table text serves as message and caption here.
    ExpectShown(T(10201), 10201, MB_OK | MB_ICONERROR);
    shown.clear();
    project()->GetBurnInfo().SetOutputPath(out.string());
    fs::create_directories(out / "VIDEO_TS");  // without AUDIO_TS: no DVD
    // A cue sheet counts as an image only with its .bin beside it, so nothing in this folder can
    // be burnt.
    WriteFileBytes(out / "lone.cue", "no image beside it");
    EXPECT_FALSE(checks.ChooseBurnSource());
    ExpectShown(T(10035), 10200, MB_OK | MB_ICONWARNING);

    // A DVD-Video folder alone: no question.
    shown.clear();
    fs::create_directories(out / "AUDIO_TS");
    // Starting from another disc type makes the change to 2 visible.
    WriteSettingInt("DiscType", 0);
    EXPECT_TRUE(checks.ChooseBurnSource());
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(CBurnInfo::GetDiscType(), 2);
    // The hints were not cleared since the start, so this also shows that the refused calls above
    // sent none.
    EXPECT_EQ(view.got, (std::vector<LPARAM>{0x2107}));

    // Two images and the folder: the chooser offers all three.
    WriteFileBytes(out / "b.cue", "c");
    WriteFileBytes(out / "b.bin", "VIDEO_CD");
    // The extension is matched without regard to case. "b" was written first, yet the titles are
    // expected in alphabetical order.
    WriteFileBytes(out / "a.CUE", "c");
    WriteFileBytes(out / "a.bin", "SUPERVCD");
    std::vector<std::string> offered;
    bool offeredDvd = false;
    // The chooser reads this by reference, so the test changes the next choice just by assigning
    // to it. While it is empty the chooser returns false, as when the user picks nothing.
    CBarBurnChecks::SourceChoice answer;
    checks.SetSourceChooser([&](const std::vector<std::string>& titles, bool dvd,
                                CBarBurnChecks::SourceChoice* choice) {
        offered = titles;
        offeredDvd = dvd;
        *choice = answer;
        return !answer.title.empty() || answer.dvd;
    });
    // A source has to be picked once there are several. The check fails without a message box.
    EXPECT_FALSE(checks.ChooseBurnSource()) << "nothing chosen";
    EXPECT_EQ(offered, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(offeredDvd);
    answer.title = "b";
    EXPECT_TRUE(checks.ChooseBurnSource());
    // The disc type was 2 from the DVD folder, so choosing a CD image must move it away from DVD.
    EXPECT_EQ(CBurnInfo::GetDiscType(), 0);
    EXPECT_EQ(fs::path(project()->GetBurnInfo().GetCuePath()), out / "b.cue");
    EXPECT_EQ(fs::path(project()->GetBurnInfo().GetImagePath()), out / "b.bin");
    // The first member is the DVD flag; the title stays empty, as the folder has none.
    answer = {true, ""};
    EXPECT_TRUE(checks.ChooseBurnSource());
    EXPECT_EQ(CBurnInfo::GetDiscType(), 2);
    EXPECT_TRUE(shown.empty());
}

// An SVCD image stays SVCD when it is burnt without building (it was turned
// into a VCD), and the burn page hears of the new disc type.
TEST_F(BurnChecks, ALoneImageKeepsItsKindAndTheViewsHearOfIt) {
    fs::create_directories(out);
    WriteFileBytes(out / "show.cue", "FILE \"show.bin\" BINARY\n");
    // A recognised marker decides the type whatever was set before. An unknown one keeps a CD type
    // that is already set, as 1 stays 1, but turns DVD into 0, since an image cannot be burnt as a
    // DVD folder.
    const struct {
        int before;
        const char* info;  // what the image's info file begins with
        int after;
    } rows[] = {
        {2, "SUPERVCD", 1}, {0, "SUPERVCD", 1}, {1, "VIDEO_CD", 0},
        {1, "unknown", 1},  {2, "unknown", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.info) + " from " + std::to_string(row.before));
        // The marker goes into sector 150 of a raw image. Raw sectors are 2352 bytes long, with 24
        // bytes before the user data in this layout, so it starts at byte 150 * 2352 + 24 =
        // 352824.
        WriteFileBytes(out / "show.bin", std::string(150 * 2352 + 24, '\0') + row.info);
        WriteSettingInt("DiscType", row.before);
        // Choosing the source clears nothing here, so without this the hints of earlier rows would
        // be counted again.
        view.got.clear();
        EXPECT_TRUE(checks.ChooseBurnSource());
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(CBurnInfo::GetDiscType(), row.after);
        EXPECT_EQ(fs::path(project()->GetBurnInfo().GetCuePath()), out / "show.cue");
        // The views get the hint only when the type changes: from 2 to 1 they do, from 1 to 1 they
        // do not.
        EXPECT_EQ(view.got,
                  row.before == row.after ? std::vector<LPARAM>{} : std::vector<LPARAM>{0x2107});
    }
}

namespace {

// One burner of the plug-in's code with one file-backed drive.
struct FileDrive {
    explicit FileDrive(const fs::path& file, CCdxStandIn* standIn = nullptr) {
        ::setenv("PIXVANE_BURN_DRIVES", file.c_str(), 1);
        burner = std::make_unique<CBurnPadus>();
        if (standIn != nullptr)
            burner->Manager()->SetStandIn(standIn);
        EXPECT_EQ(burner->EnumDrives(&drive, 1), 1);
    }
    // The body runs before the members are destroyed, so the drive is given back while its burner
    // still exists.
    ~FileDrive() { burner->FreeDrives(&drive, 1); }
    std::unique_ptr<CBurnPadus> burner;
    IBurnDrive* drive = nullptr;
};

}  // namespace

TEST_F(BurnChecks, TheRecordersMediumMustSuitBeBlankOrBeErasedWithTheUsersYes) {
    // Starting at -1 shows that the check writes a 0 even when it refuses.
    int erase = -1;
    EXPECT_FALSE(checks.CheckDrive(nullptr, &erase));
    ExpectShown(T(10054), 10055, MB_OK | MB_ICONERROR);
    EXPECT_EQ(erase, 0);

    CCdxStandIn cdrw;  // a CD-RW
    CCdxStandIn cdr;
    cdr.rewritable = FALSE;
    cdr.mediumType = 0x100010;
    // The wrong kind of medium is refused before its contents matter: 10039 when a CD image needs
    // a CD, 10040 when a DVD folder needs a DVD. A suitable but written medium gives 10030. Only a
    // rewritable one brings the erase question 10088 first, and a No to that still ends in 10030.
    const struct {
        const char* what;
        int discType;
        CCdxStandIn* standIn;  // null: the file drive is the DVD it is
        bool holdsData;
        std::vector<int> answers;
        bool passes;
        int erase;
        std::vector<unsigned> boxes;  // texts
    } rows[] = {
        {"blank DVD", 2, nullptr, false, {}, true, 0, {}},
        {"CD image on a DVD", 0, nullptr, false, {}, false, 0, {10039}},
        {"DVD folder on a CD", 2, &cdr, false, {}, false, 0, {10040}},
        {"blank CD-R", 1, &cdr, false, {}, true, 0, {}},
        {"written DVD", 2, nullptr, true, {}, false, 0, {10030}},
        // A CD-R that holds a session is no CD to write for the plug-in.
        {"written CD-R", 0, &cdr, true, {}, false, 0, {10039}},
        {"CD-RW, erase", 0, &cdrw, true, {IDYES}, true, 1, {10088}},
        {"CD-RW, keep", 0, &cdrw, true, {IDNO}, false, 0, {10088, 10030}},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row has its own file, so nothing written for one reaches the next. A row that
        // writes no file has a blank medium.
        const fs::path file = dir / ("drive" + std::to_string(n++) + ".img");
        if (row.holdsData)
            WriteFileBytes(file, std::string(4096, 'x'));
        // Made after the file has its contents, and released at the end of the round.
        FileDrive one(file, row.standIn);
        WriteSettingInt("DiscType", row.discType);
        shown.clear();
        answers = {row.answers.begin(), row.answers.end()};
        erase = -1;
        EXPECT_EQ(checks.CheckDrive(one.drive, &erase), row.passes);
        EXPECT_EQ(erase, row.erase);
        std::vector<std::string> texts;
        for (const Shown& s : shown)
            texts.push_back(s.text);
        std::vector<std::string> expected;
        for (unsigned id : row.boxes)
            expected.push_back(T(id));
        // The whole sequence is compared, so an extra box fails as much as a missing one.
        EXPECT_EQ(texts, expected);
        if (!shown.empty() && row.boxes.front() == 10088) {
            EXPECT_EQ(shown[0].caption, T(10089));
            EXPECT_EQ(shown[0].type, MB_YESNO | MB_ICONQUESTION);
        }
        // A last box other than the erase question is a refusal. Caption 10031 belongs to the
        // written medium, 10200 to the two wrong kinds.
        if (!shown.empty() && row.boxes.back() != 10088) {
            EXPECT_EQ(shown.back().type, MB_OK | MB_ICONERROR);
            EXPECT_EQ(shown.back().caption, T(row.boxes.back() == 10030 ? 10031 : 10200));
        }
        EXPECT_FALSE(one.drive->IsReady()) << "the drive is closed again";
        // This holds for the row answered Yes as well: the check just reports erase as 1 and
        // leaves the erasing to its caller.
        EXPECT_EQ(fs::exists(file) && fs::file_size(file) > 0, row.holdsData)
            << "a check writes nothing";
    }
}

namespace {

// A recorder whose tray is empty for the first few questions. Each wait
// takes a while and needs the interface thread to answer a message meanwhile,
// as a window that must stay live while a drive waits.
class EmptyTray : public pixvane::test::IdleDrive {
public:
    explicit EmptyTray(int emptyFor) : m_emptyFor(emptyFor) {}
    void GetName(char* buf, int len) override { snprintf(buf, len, "tray"); }
    int GetMediaCaps() override { return 2; }
    BOOL Open() override {
        ++opened;
        return TRUE;
    }
    void Close() override { ++closed; }
    // Posts a message to the window and waits up to five seconds for the answer, counting a miss
    // in frozen. It has to run on another thread than the window's, or it would wait for itself.
    // The reply depends on the count of calls: with emptyFor at 2 it is no, no, yes.
    BOOL IsReady() override {
        ++asked;
        std::atomic<bool> answered{false};
        ::PostMessage(window.GetSafeHwnd(), WM_USER + 7, reinterpret_cast<WPARAM>(&answered), 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!answered && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!answered)
            ++frozen;
        return asked > m_emptyFor;
    }
    void Eject(BOOL) override { ++ejected; }

    // Messages go to the thread that created the window, here the one that makes the tray, so an
    // answer proves that this thread still handles messages.
    struct Window : CMsgTarget {
        Window() { CreateHandle(); }
        ~Window() override { DestroyWindow(); }
        LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
            if (msg == WM_USER + 7) {
                *reinterpret_cast<std::atomic<bool>*>(wParam) = true;
                return 0;
            }
            return CMsgTarget::WindowProc(msg, wParam, lParam);
        }
    } window;
    // Atomic because the drive may be asked on a different thread from the one on which the test
    // reads the counts.
    std::atomic<int> asked{0}, opened{0}, closed{0}, ejected{0}, frozen{0};

private:
    int m_emptyFor;
};

}  // namespace

TEST_F(BurnChecks, AnEmptyTrayIsAskedForUntilAMediumComesOrTheUserCancels) {
    WriteSettingInt("DiscType", 2);
    EmptyTray late(2);
    // One OK for each of the two empty answers. The third question finds a medium, so no further
    // box comes.
    answers = {IDOK, IDOK};
    int erase = -1;
    EXPECT_TRUE(checks.CheckDrive(&late, &erase));
    ASSERT_EQ(shown.size(), 2u);
    for (const Shown& s : shown) {
        EXPECT_EQ(s.text, T(10050));
        EXPECT_EQ(s.caption, T(10041));
        EXPECT_EQ(s.type, MB_OKCANCEL | MB_ICONWARNING);
    }
    EXPECT_EQ(late.asked, 3);
    EXPECT_EQ(late.frozen, 0) << "the interface thread waited with the drive";
    // The tray is opened once although the box came twice.
    EXPECT_EQ(late.ejected, 1);
    EXPECT_EQ(late.closed, 1);

    // Cancel gives the drive back untouched.
    shown.clear();
    // The tray stays empty far longer than the test asks, so only Cancel can end the wait.
    EmptyTray never(1000);
    answers = {IDCANCEL};
    EXPECT_FALSE(checks.CheckDrive(&never, &erase));
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(never.asked, 1);
    EXPECT_EQ(never.opened, 1);
    // The drive was opened for the question, so it must be closed on this way out too.
    EXPECT_EQ(never.closed, 1);
    EXPECT_EQ(never.ejected, 0);
}
