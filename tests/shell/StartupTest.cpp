// Start-up with each command-line form: the program's application object
// run as the program runs it, with the message box standing in for the user.
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/CtrlMsgBox.h"
#include "core/model/Album.h"
#include "core/model/DocumentPrompts.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/CmdIds.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Menu.h"
#include "platform/win/Window.h"
#include "platform/ui/Screen.h"
#include "services/AppContext.h"
#include "services/Settings.h"
#include "services/Startup.h"
#include "services/TaskPause.h"
#include "shell/BarMgr.h"
#include "shell/LumicastApp.h"
#include "shell/MainFrm.h"
#include "shell/MainFrmResources.h"
#include "shell/MainView.h"
#include "shell/PanelMainThumb.h"
#include "shell/PanelBurn.h"
#include "shell/PanelMgr.h"
#include "tests/core/model/SoundFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

// Runs the application object through InitInstance with many command lines, then works the frame,
// its pages and its bars by messages, menu commands and key presses. Start replaces the previous
// application with a new one, and the view and document are reached from its main frame. Message
// boxes and the document's error reports both end in one list of texts, so a test can demand
// exactly one report or none. Destroying the main window posts a quit, which a run of the message
// loop has to take before another application starts. Args merely gives the brace lists of the
// parsing table one type.
std::vector<std::string> Args(std::initializer_list<const char*> list) {
    return std::vector<std::string>(list.begin(), list.end());
}

TEST(CommandLine, SwitchesGiveTheModeAndThePathFollowingThem) {
    // The last mode switch wins while the first path is kept: "-burn /a -import /b" gives mode 2
    // with the file "/a". The shell command follows the path alone, so "-burn" without one has
    // mode 1 and still asks for a new file, and "--version x.jqz" still names a project to open.
    struct Case {
        std::vector<std::string> args;
        int mode;
        std::string file;
        int shell;
        bool help, version;
    } cases[] = {
        {Args({}), 0, "", CCommandLineInfo::FileNew, false, false},
        {Args({"/p/a.jqz"}), 0, "/p/a.jqz", CCommandLineInfo::FileOpen, false, false},
        {Args({"-burn", "/out"}), 1, "/out", CCommandLineInfo::FileOpen, false, false},
        {Args({"--import", "list.txt"}), 2, "list.txt", CCommandLineInfo::FileOpen, false, false},
        // Exact and case-sensitive: "Burn" is any other switch, and the
        // folder after it is then the project to open.
        {Args({"-Burn", "/out"}), 0, "/out", CCommandLineInfo::FileOpen, false, false},
        {Args({"-burn"}), 1, "", CCommandLineInfo::FileNew, false, false},
        {Args({"-burn", "/a", "-import", "/b"}), 2, "/a", CCommandLineInfo::FileOpen, false, false},
        {Args({"--help"}), 0, "", CCommandLineInfo::FileNew, true, false},
        {Args({"--version", "x.jqz"}), 0, "x.jqz", CCommandLineInfo::FileOpen, false, true},
    };
    for (const Case& c : cases) {
        CCommandLineInfo2 info;
        CWinApp::ParseArguments(c.args, info);
        const std::string name = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(info.mode, c.mode) << name;
        EXPECT_EQ(info.m_strFileName, c.file) << name;
        EXPECT_EQ(info.m_nShellCommand, c.shell) << name;
        EXPECT_EQ(info.help, c.help) << name;
        EXPECT_EQ(info.version, c.version) << name;
    }
}

// The document's reports, as the program's dialogs would show them.
class Reports : public IDocumentPrompts {
public:
    // Points at the fixture's list, which SetUp has to supply before the first error is reported.
    std::vector<std::string>* boxes = nullptr;
    // The questions get fixed answers, so nothing waits for a user.
    int AskYesNo(const char*, const std::string&) override { return 1; }
    int SearchMissingMedia(MissingMediaMap&) override { return 2; }
    void ReportError(const std::string& message) override { boxes->push_back(message); }
    int AskSaveChanges(const std::string&) override { return 0; }
};

class Startup : public ::testing::Test {
protected:
    // Done once for the suite, because these registrations belong to the process and not to one
    // application object.
    static void SetUpTestSuite() {
        RegisterModelClasses();
        InitStartupState();
        RegisterMainFrameResources();
    }
    void SetUp() override {
        // The box's text is recorded and No is returned in the user's place, so a start that shows
        // a message runs on.
        CCtrlMsgBox::SetTestSeam([this](CCtrlMsgBox& box) {
            boxes.push_back(box.GetText());
            return IDNO;
        });
        reports.boxes = &boxes;
        SetDocumentPrompts(&reports);
        WriteSettingInt("CheckUpdate", 0);  // no request leaves the test
    }
    void TearDown() override {
        // The seam and the prompts refer to members of this fixture, so both are withdrawn before
        // it is destroyed.
        CCtrlMsgBox::SetTestSeam(nullptr);
        SetDocumentPrompts(nullptr);
        // A start that failed or just printed has no main window and posts no quit; running the
        // loop then could wait without end.
        if (app && app->m_pMainWnd) {
            app->m_pMainWnd->DestroyWindow();
            RunMessageLoop();  // takes the quit the main window's end posted
        }
        app.reset();
    }
    // Returns what InitInstance returned. The application stays in place after a refusal too, so a
    // test can still read its exit code.
    BOOL Start(std::vector<std::string> args) {
        // Assigning the new pointer alone would construct the second application while the first
        // still existed, since the old object is deleted after the new one has been made.
        app.reset();  // one application at a time
        app = std::make_unique<CLumicastApp>();
        app->m_arguments = std::move(args);
        return app->InitInstance();
    }
    // Usable only after a successful Start: without a frame there is no view to ask.
    CMainView* View() const {
        return static_cast<CMainView*>(app->GetMainFrame()->GetActiveView());
    }
    CMainDoc* Doc() const { return View()->GetDocument(); }

    std::unique_ptr<CLumicastApp> app;
    // Filled by the message box seam and by the reports alike, in the order they come.
    std::vector<std::string> boxes;
    Reports reports;
    TempDir dir;
};

TEST_F(Startup, WithoutArgumentsTheFrameShowsANewProjectAndItsMenu) {
    ASSERT_TRUE(Start({}));
    CMainFrame* frame = app->GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_EQ(frame->GetWindowText(), "Untitled - Pixvane");
    ASSERT_NE(frame->GetMenu(), nullptr);
    // Five is the number of entries in the menu bar itself, not of the commands below them.
    EXPECT_EQ(frame->GetMenu()->GetMenuItemCount(), 5);
    EXPECT_TRUE(Doc()->GetPathName().empty());
    // A new project must not count as changed, or leaving at once would ask to save it.
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_TRUE(boxes.empty());
    // The program folder is where the import tool looks for the program.
    std::string folder;
    GetProgramFolder(folder);
    // Start-up writes the folder into the settings itself; nothing here sets it.
    EXPECT_EQ(GetSettingString("BaseDir", ""), folder);
}

TEST_F(Startup, AProjectNamedIsOpened) {
    const std::string path = (dir / "trip.jqz").string();
    {
        // The saving document lives in a scope of its own and is gone before the program opens the
        // file.
        CMainDoc doc;
        ASSERT_TRUE(doc.OnSaveDocument(path));
    }
    ASSERT_TRUE(Start({path}));
    EXPECT_EQ(Doc()->GetPathName(), path);
    EXPECT_EQ(app->GetMainFrame()->GetWindowText(), "trip.jqz - Pixvane");
    EXPECT_TRUE(boxes.empty());
    // Asserted before the entry is read, because an empty list has no element 0.
    ASSERT_GE(app->m_pRecentFileList->GetCount(), 1);
    EXPECT_EQ((*app->m_pRecentFileList)[0], path);
}

TEST_F(Startup, AProjectThatCannotBeOpenedIsNamedWithItsCauseAndTheProgramEnds) {
    const auto bad = dir / "bad.jqz";
    // The length 19 is 4 control bytes, 14 characters of text and the terminating zero, so the
    // file is long enough to be read but starts with no project header.
    WriteFileBytes(bad, std::string("\x01\x02\x03\x04 not a project", 19));
    const auto missing = dir / "gone.jqz";
    const std::pair<std::filesystem::path, const char*> cases[] = {{bad, "no project header"},
                                                                   {missing, "No such file"}};
    for (const auto& [path, cause] : cases) {
        boxes.clear();
        // InitInstance returns FALSE and the exit code is 1, which tells this end from the one
        // after printing help, whose code is 0.
        EXPECT_FALSE(Start({path.string()})) << path;
        EXPECT_EQ(app->m_nExitCode, 1);
        EXPECT_EQ(app->m_pMainWnd, nullptr) << "no frame is left behind";
        ASSERT_EQ(boxes.size(), 1u) << path;
        // The path is looked for within its quotation marks, so the message must give it in full
        // and not just the file name.
        EXPECT_NE(boxes[0].find("\"" + path.string() + "\""), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find(cause), std::string::npos) << boxes[0];
        app.reset();
    }
}

TEST_F(Startup, BurnAndImportRequestsAreCarriedOutOnANewProject) {
    const auto list = dir / "list.txt";
    const std::string picture = (dir / "a.JPG").string();
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The data is PNG although the name ends in .JPG, so the import may not rest on the extension
    // agreeing with the content.
    ASSERT_TRUE(image.save(QString::fromStdString(picture), "PNG"));
    const std::string music = (dir / "b.wav").string();
    WriteFileBytes(music, pixvane::test::TinyWav(8000));
    WriteFileBytes(dir / "d.txt", "text");
    // Four lines that must give one slide and one track: the picture, the sound with blanks around
    // its name, a text file that is neither, and a file that does not exist. The last two are
    // passed over without a message.
    const std::string names = picture + "\n  " + music + "  \n" + (dir / "d.txt").string() + "\n" +
                              (dir / "missing.jpg").string() + "\n";
    // The temporary folder may be reached through a symbolic link, so the expected folder is
    // resolved too before it is compared with the accepted one. The request adds "/." to show that
    // the path is tidied.
    const std::string real = std::filesystem::canonical(dir.str()).string();
    struct Case {
        std::vector<std::string> args;
        std::string burnFolder;  // accepted, resolved
        int slides, tracks;
        const char* box;  // in the error shown, or null for none
    } cases[] = {
        {{"-burn", dir.str() + "/."}, real, 0, 0, nullptr},
        {{"-burn", "relative/out"}, "", 0, 0, "relative/out"},
        {{"-burn", (dir / "none").string()}, "", 0, 0, "none"},
        {{"-burn", music}, "", 0, 0, "b.wav"},  // a file, not a folder
        {{"-import", list.string()}, "", 1, 1, nullptr},
        {{"-burn"}, "", 0, 0, nullptr},  // an empty path asks nothing
    };
    for (const Case& c : cases) {
        // Written anew for every case, because an import deletes its list afterwards.
        WriteFileBytes(list, names);
        boxes.clear();
        ASSERT_TRUE(Start(c.args)) << c.args[0];
        EXPECT_TRUE(Doc()->GetPathName().empty()) << "the path is never opened as a project";
        // Messages are pumped before the checks, so that work still queued at the end of
        // InitInstance has been done.
        PumpMessages(50);
        const std::string what = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_EQ(View()->GetBurnFolder(), c.burnFolder) << what;
        // An accepted folder brings up the burn page and bar, burning only.
        CBarMgr& bars = *View()->GetBarMgr();
        // An empty expected folder stands for no request or a refused one. In both cases the burn
        // bar and the burn page must stay away.
        const bool burning = !c.burnFolder.empty();
        EXPECT_EQ(bars.IsBurnBarShown() != FALSE, burning) << what;
        EXPECT_EQ(View()->GetPageHost()->GetCurrentPage() == &View()->GetPageHost()->GetBurnPage(),
                  burning)
            << what;
        if (burning) {
            EXPECT_EQ(bars.GetBurnBar().GetMode(), CBarBurn::kBurnOnly);
            // The edit shows the resolved folder with a slash at its end, while GetBurnFolder
            // returns it without one.
            EXPECT_EQ(bars.GetBurnBar().GetFolderEdit().GetWindowText(), real + "/");
        }
        CAlbum* album = GetActiveAlbum();
        ASSERT_NE(album, nullptr);
        EXPECT_EQ(album->GetSlideCount(), c.slides) << what;
        EXPECT_EQ(album->GetMusicCount(), c.tracks) << what;
        // What came in is saved on Exit and counted by the gauge.
        EXPECT_EQ(Doc()->IsModified() != FALSE, c.slides > 0) << what;
        EXPECT_EQ(bars.GetGauge().GetEstimate() > 0, c.slides > 0) << what;
        // The list is gone after the import and untouched by the burn requests, which do not read
        // it.
        EXPECT_EQ(std::filesystem::exists(list), c.args[0] != "-import") << what;
        if (c.box != nullptr) {
            ASSERT_EQ(boxes.size(), 1u) << what;
            EXPECT_NE(boxes[0].find(c.box), std::string::npos) << boxes[0];
        } else {
            EXPECT_TRUE(boxes.empty()) << what;
        }
        // The same ending as in TearDown, needed here for each case so that a leftover quit cannot
        // end the next round's loop.
        app->m_pMainWnd->DestroyWindow();
        RunMessageLoop();  // takes the quit the main window's end posted
        app.reset();
    }
}

TEST_F(Startup, TheFrameComesBackWhereAndAsItWasClosed) {
    ASSERT_TRUE(Start({}));
    const RECT work = ScreenWorkArea();
    // Moved by uneven amounts from the work area's corner, so that swapped or absolute coordinates
    // would show up in the stored text.
    app->GetMainFrame()->MoveWindow(work.left + 100, work.top + 120, 400, 300);
    app->GetMainFrame()->SendMessage(WM_CLOSE);
    RunMessageLoop();
    EXPECT_EQ(app->m_pMainWnd, nullptr);
    // The text holds the show state and then top, left, bottom and right relative to the work
    // area. With a top of 120 and a height of 300 the bottom is 420; with a left of 100 and a
    // width of 400 the right is 500.
    EXPECT_EQ(GetSettingString("FrameMain", ""), "1,120,100,420,500,");
    ASSERT_TRUE(Start({}));
    RECT r{};
    app->GetMainFrame()->GetWindowRect(&r);
    EXPECT_EQ(r.left, work.left + 100);
    EXPECT_EQ(r.top, work.top + 120);
    EXPECT_EQ(r.right - r.left, 400);
    // Maximised, it starts maximised and keeps the normal place for later.
    app->GetMainFrame()->ShowWindow(SW_MAXIMIZE);
    PumpMessages(50);
    if (!app->GetMainFrame()->IsZoomed())
        GTEST_SKIP() << "the platform does not maximise windows";
    app->GetMainFrame()->SendMessage(WM_CLOSE);
    RunMessageLoop();
    // Only the first number changes, from 1 to 3, the value of SW_MAXIMIZE. The rectangle is still
    // that of the normal window, so restoring it later has a place to go back to.
    EXPECT_EQ(GetSettingString("FrameMain", ""), "3,120,100,420,500,");
    ASSERT_TRUE(Start({}));
    EXPECT_EQ(app->m_nCmdShow, int(SW_MAXIMIZE));
    EXPECT_TRUE(app->GetMainFrame()->IsZoomed());
}

TEST_F(Startup, TheUserGuideIsTheProgramFoldersFileAndTheWebPagesNeedAnAddress) {
    ASSERT_TRUE(Start({}));
    // Asks the frame for a command's state the way an opening menu does. The TRUE passed to
    // DoUpdate greys a command for which no handler is found.
    auto enabled = [&](UINT id) {
        CCmdUI state;
        state.m_nID = id;
        state.DoUpdate(app->GetMainFrame(), TRUE);
        return state.m_bEnabled;
    };
    std::string folder;
    GetProgramFolder(folder);
    EXPECT_EQ(UserGuidePath(), folder + "UserGuide.html");
    EXPECT_TRUE(std::filesystem::is_regular_file(UserGuidePath())) << "built beside the program";
    EXPECT_TRUE(enabled(ID_HELP_GUIDE));
    // The deployment gives the addresses; this build has none.
    EXPECT_FALSE(enabled(ID_HELP_WEB_HOME));
    EXPECT_FALSE(enabled(ID_HELP_WEB_MORE));
}

TEST_F(Startup, HelpAndVersionPrintAndEndWithoutAWindow) {
    EXPECT_FALSE(Start({"--help"}));
    EXPECT_EQ(app->m_nExitCode, 0);
    EXPECT_EQ(app->m_pMainWnd, nullptr);
    // PrintInfo takes the raw argument vector, with the program's name at index 0, so it can
    // answer without an application object.
    char* argv[] = {const_cast<char*>("Pxvn"), const_cast<char*>("--version")};
    std::FILE* out = std::tmpfile();
    EXPECT_TRUE(CLumicastApp::PrintInfo(2, argv, out));
    // A stream has to be repositioned between writing and reading, and the text starts at the
    // front.
    std::rewind(out);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    std::fclose(out);
    // fgets keeps a line break it reads, so the comparison covers the end of the line as well.
    EXPECT_EQ(std::string(line), CLumicastApp::VersionText());
    char* plain[] = {const_cast<char*>("Pxvn"), const_cast<char*>("a.jqz")};
    // A project's name is no request for information, so nothing is handled and the start would go
    // on.
    EXPECT_FALSE(CLumicastApp::PrintInfo(2, plain, stdout));
}

TEST_F(Startup, NewOpenAndSaveFromTheMenuAndKeysOfTheFrame) {
    ASSERT_TRUE(Start({}));
    CMainFrame* frame = app->GetMainFrame();
    const std::string path = (dir / "keys.jqz").string();
    // Stands in for the file dialog and returns a fixed name. It refers to locals of this test, so
    // it is replaced before each new answer and removed at the end.
    SetPromptFileNameSeam([&](const std::string&, BOOL) { return path; });
    // Marked as modified first, since the command is sent only if the frame has it enabled. The
    // project has no name yet, so saving has to ask for one.
    Doc()->SetModifiedFlag(TRUE);
    EXPECT_TRUE(frame->SendEnabledCommand(ID_FILE_SAVE));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(Doc()->GetPathName(), path);
    // The remembered project folder is where the next dialog starts.
    std::string remembered;
    // The folder comes back with a slash at its end, and saving must have remembered it without
    // being told to.
    ASSERT_TRUE(GetUserFolder(2, remembered, true));
    EXPECT_EQ(std::filesystem::path(remembered), std::filesystem::path(dir.str() + "/"));
    // Save As writes the same project under the new name and takes it.
    const std::string copy = (dir / "copy.jqz").string();
    SetPromptFileNameSeam([&](const std::string&, BOOL) { return copy; });
    EXPECT_TRUE(frame->SendEnabledCommand(ID_FILE_SAVE_AS));
    EXPECT_EQ(Doc()->GetPathName(), copy);
    EXPECT_EQ(pixvane::test::ReadFileBytes(copy).size(), pixvane::test::ReadFileBytes(path).size());
    // Packed with its media under a name of the package type.
    std::string packStart;
    // Besides answering, this seam records the name the dialog would start with. After Save As
    // that is the current project's name with the package's extension, so copy.jqz proposes
    // copy.zip although the answer given is keys.zip.
    SetPromptFileNameSeam([&](const std::string& start, BOOL) {
        packStart = start;
        return (dir / "keys.zip").string();
    });
    EXPECT_TRUE(frame->SendEnabledCommand(32938));
    EXPECT_TRUE(std::filesystem::exists(dir / "keys.zip"));
    EXPECT_EQ(std::filesystem::path(packStart).filename(), "copy.zip");
    SetPromptFileNameSeam([&](const std::string&, BOOL) { return path; });
    EXPECT_TRUE(frame->SendEnabledCommand(ID_FILE_NEW));
    // The name is dropped by New, so a later Save cannot overwrite the project that was open
    // before.
    EXPECT_TRUE(Doc()->GetPathName().empty());
    EXPECT_TRUE(frame->SendEnabledCommand(ID_FILE_OPEN));
    EXPECT_EQ(Doc()->GetPathName(), path);
    // Opening what is not a project leaves an empty new one.
    WriteFileBytes(dir / "junk.jqz", "junk");
    const std::string junk = (dir / "junk.jqz").string();
    SetPromptFileNameSeam([&](const std::string&, BOOL) { return junk; });
    EXPECT_TRUE(frame->SendEnabledCommand(ID_FILE_OPEN));
    EXPECT_TRUE(Doc()->GetPathName().empty());
    // The unreadable project is reported once, and it is the first report of the whole test: every
    // step before it went without a message.
    EXPECT_EQ(boxes.size(), 1u);
    // Undo and redo through the view: nothing to undo right after an open.
    EXPECT_FALSE(frame->SendEnabledCommand(ID_EDIT_UNDO));
    // Each report of a change records one undo step. Two reports therefore allow two undos, the
    // third is refused, and a redo is then available.
    Doc()->OnProjectModified();
    Doc()->OnProjectModified();
    EXPECT_TRUE(frame->SendEnabledCommand(ID_EDIT_UNDO));
    EXPECT_TRUE(frame->SendEnabledCommand(ID_EDIT_UNDO));
    EXPECT_FALSE(frame->SendEnabledCommand(ID_EDIT_UNDO));
    EXPECT_TRUE(frame->SendEnabledCommand(ID_EDIT_REDO));
    EXPECT_TRUE(Doc()->IsModified());
    // Commands whose windows do not exist yet stay in the menu, greyed.
    for (UINT id : {UINT(ID_APP_ABOUT), 32932u, 32936u})
        EXPECT_FALSE(frame->SendEnabledCommand(id)) << id;
    // The lambda refers to locals that end with this function.
    SetPromptFileNameSeam(nullptr);
}

TEST_F(Startup, TheFramesViewShowsTheCurrentAlbumsSlidesToAddArrangeAndSave) {
    ASSERT_TRUE(Start({}));
    CMainFrame* frame = app->GetMainFrame();
    ASSERT_NE(View()->GetPageHost(), nullptr);
    CPanelMainThumb* slides = &View()->GetPageHost()->GetMainPage().GetListView();
    EXPECT_TRUE(slides->IsWindowVisible());
    // Two real pictures and one name that is no slide go into a single drop, so the album must
    // take two of the three.
    std::vector<std::string> files;
    for (const char* name : {"one.png", "two.png"}) {
        QImage picture(32, 24, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        files.push_back((dir / name).string());
        ASSERT_TRUE(picture.save(QString::fromStdString(files.back())));
    }
    files.push_back((dir / "notes.txt").string());  // no slide
    // Files dropped from the file manager.
    HGLOBAL drop = pixvane::ui::MakeDropFiles(files, POINT{10, 10}, FALSE);
    // Sent straight to the slide list with the block of names as its parameter, as the platform
    // delivers a drop.
    slides->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    CAlbum* album = GetActiveAlbum();
    ASSERT_NE(album, nullptr);
    EXPECT_EQ(album->GetSlideCount(), 2);
    EXPECT_TRUE(Doc()->IsModified());
    // Select All, Copy and Paste by the frame's keys, then Paste from its
    // Edit menu.
    // The frame hands them to the window with the focus.
    QApplication::setActiveWindow(frame->GetWidget());
    slides->SetFocus();
    // The key presses go to the list's widget, and the messages are pumped after each of them so
    // that the command it leads to has been carried out before the counts are read.
    QWidget* keys = slides->GetWidget();
    QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
    PumpMessages(5);
    EXPECT_EQ(slides->GetSelectedCount(), 2);
    QTest::keyClick(keys, Qt::Key_C, Qt::ControlModifier);
    PumpMessages(5);
    QTest::keyClick(keys, Qt::Key_V, Qt::ControlModifier);
    PumpMessages(5);
    // Two slides were selected and copied, so the paste by key makes four and the same paste from
    // the menu makes six.
    EXPECT_EQ(album->GetSlideCount(), 4);
    EXPECT_TRUE(frame->SendEnabledCommand(ID_EDIT_PASTE));
    PumpMessages(5);
    EXPECT_EQ(album->GetSlideCount(), 6);
    // Sets every slide's selection explicitly, leaving just slides 4 and 5 marked whatever the
    // pastes had selected. The cut then takes six slides back to four.
    for (int i = 0; i < 6; ++i)
        slides->SetSelected(i, i >= 4);
    QTest::keyClick(keys, Qt::Key_Delete, Qt::ShiftModifier);  // cut
    PumpMessages(5);
    EXPECT_EQ(album->GetSlideCount(), 4);
    // Saved with the project, shown again when it is opened.
    const std::string path = (dir / "slides.jqz").string();
    SetPromptFileNameSeam([&](const std::string&, BOOL) { return path; });
    EXPECT_TRUE(frame->SendEnabledCommand(ID_FILE_SAVE));
    EXPECT_TRUE(frame->SendEnabledCommand(ID_FILE_NEW));
    // The list must be empty between saving and opening, or the four slides found afterwards could
    // be left over from before.
    EXPECT_EQ(slides->GetCount(), 0);
    EXPECT_TRUE(frame->SendEnabledCommand(ID_FILE_OPEN));
    SetPromptFileNameSeam(nullptr);
    ASSERT_EQ(slides->GetCount(), 4);
    EXPECT_EQ(slides->GetItemText(3), "two.png");
    // The Delete key removes the selected slides from the album.
    slides->SetSelected(0, TRUE);
    slides->SetSelected(2, TRUE);
    slides->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(slides->GetCount(), 2);
    EXPECT_EQ(GetActiveAlbum()->GetSlideCount(), 2);
}

}  // namespace

namespace {

// A panel that takes one command and records what it was offered.
class Panel : public CWnd, public CCmdTarget {
public:
    // The list of offers belongs to the test and is shared by several panels, so it shows the
    // order in which they were asked.
    Panel(UINT takes, std::vector<std::pair<unsigned, UINT>>* offers, unsigned slot)
        : m_takes(takes), m_offers(offers), m_slot(slot) {}
    // Records an offer only when it is a real command: update queries come with another code, and
    // a search for a handler passes extra data. The return value depends on the id alone, so those
    // queries are answered in the same way as the command.
    BOOL OnCmdMsg(UINT id, int code, void* extra) override {
        if (code == CN_COMMAND && extra == nullptr)
            m_offers->emplace_back(m_slot, id);
        return id == m_takes;
    }

private:
    UINT m_takes;
    std::vector<std::pair<unsigned, UINT>>* m_offers;
    unsigned m_slot;
};

}  // namespace

TEST_F(Startup, TheViewOffersCommandsToTheRoutedPanelsInSlotOrderButNotTheClipboardOnes) {
    ASSERT_TRUE(Start({}));
    CMainFrame* frame = app->GetMainFrame();
    std::vector<std::pair<unsigned, UINT>> offers;
    // Slots 3 and 7 both take 40001; slot 4 is not routed and takes 40002.
    Panel burnBar(40001, &offers, 3), menuBar(40002, &offers, 4), files(40001, &offers, 7);
    // The last argument of SetPanel decides whether the slot takes part in command routing. The
    // menu bar's slot is filled but left out.
    CAppContext* context = GetAppContext();
    context->SetPanel(PANEL_BAR_BURN, &burnBar, TRUE);
    context->SetPanel(PANEL_BAR_MENU, &menuBar, FALSE);
    context->SetPanel(PANEL_SHELL_FILE, &files, TRUE);
    // 40001 is taken by slot 3, so slot 7 is not asked. 40002 is declined by slots 3 and 7, the
    // only ones routed, although the panel in slot 4 would have taken it.
    struct Case {
        UINT id;
        std::vector<std::pair<unsigned, UINT>> offered;
    } cases[] = {
        {40001, {{3, 40001}}},              // the lower slot ends the routing
        {40002, {{3, 40002}, {7, 40002}}},  // the unrouted slot never hears it
        {ID_EDIT_SELECT_ALL, {}},
        {ID_EDIT_COPY, {}},
    };
    for (const Case& c : cases) {
        offers.clear();
        frame->SendMessage(WM_COMMAND, c.id, 0);
        EXPECT_EQ(offers, c.offered) << c.id;
    }
    // The three panels are locals of this test, so their slots are emptied before the real
    // commands below are routed and before the panels are destroyed.
    for (unsigned slot : {PANEL_BAR_BURN, PANEL_BAR_MENU, PANEL_SHELL_FILE})
        context->SetPanel(slot, nullptr, FALSE);
    // The real panels: the tree's new album and the album page's storyboard,
    // its state checked through the frame's View menu.
    CPanelMain& page = View()->GetPageHost()->GetMainPage();
    const int albums = Doc()->GetProject()->GetAlbumCount();
    EXPECT_TRUE(frame->SendEnabledCommand(32796));
    EXPECT_EQ(Doc()->GetProject()->GetAlbumCount(), albums + 1);
    EXPECT_TRUE(frame->SendEnabledCommand(ID_VIEW_STORYBOARD));
    EXPECT_EQ(page.GetCurrentView(), &page.GetStoryboard());
    // Asks for the command's state after it has been carried out: the check mark must follow the
    // view now shown.
    CCmdUI state;
    state.m_nID = ID_VIEW_STORYBOARD;
    state.DoUpdate(frame, TRUE);
    EXPECT_EQ(state.m_nCheck, 1);
    // The burn bar comes up with the burn page, the effects bar with the
    // album page and the disc-menu bar with the disc-menu page; the other bar
    // commands take the user back to their pages, over the capacity gauge,
    // and leave the bar shown while theirs is not built.
    CPanelMgr& pages = *View()->GetPageHost();
    CBarMgr& bars = *View()->GetBarMgr();
    // The steps come back to the burn, music and effects bars from different pages, so a bar that
    // appears only the first time, or stays visible behind another, would be noticed.
    const struct {
        UINT id;
        CWnd* page;
        CWnd* bar;  // null: the one shown before
    } steps[] = {{32786, &pages.GetBurnPage(), &bars.GetBurnBar()},
                 {32780, &pages.GetMainPage(), &bars.GetImportBar()},
                 {32803, &pages.GetMainPage(), &bars.GetEffectsBar()},
                 {32793, pages.GetPage(2), &bars.GetMenuBar()},
                 {32781, &pages.GetMainPage(), &bars.GetMusicBar()},
                 {32786, &pages.GetBurnPage(), &bars.GetBurnBar()},
                 {32781, &pages.GetMainPage(), &bars.GetMusicBar()},
                 {32803, &pages.GetMainPage(), &bars.GetEffectsBar()}};
    CWnd* shown = nullptr;
    for (const auto& c : steps) {
        if (c.bar != nullptr)
            shown = c.bar;
        EXPECT_TRUE(frame->SendEnabledCommand(c.id)) << c.id;
        EXPECT_EQ(pages.GetCurrentPage(), c.page) << c.id;
        EXPECT_EQ(bars.GetCurrentBar(), shown) << c.id;
        // Exactly the expected bar may be visible; checking the current bar alone would miss an
        // old one that was not hidden.
        for (CWnd* bar : {static_cast<CWnd*>(&bars.GetImportBar()),
                          static_cast<CWnd*>(&bars.GetBurnBar()),
                          static_cast<CWnd*>(&bars.GetEffectsBar()),
                          static_cast<CWnd*>(&bars.GetMusicBar()),
                          static_cast<CWnd*>(&bars.GetMenuBar())})
            EXPECT_EQ(bar->IsWindowVisible() != FALSE, shown == bar) << c.id;
        EXPECT_TRUE(bars.GetGauge().IsWindowVisible()) << c.id;
        RECT strip{};
        bars.GetWindowRect(&strip);
        // Switching bars on an expanded strip must not change its height.
        EXPECT_EQ(strip.bottom - strip.top, CBarMgr::kExpandedHeight) << c.id;
    }
    // The document's updates reach the music bar: it shows the current album.
    EXPECT_NE(bars.GetMusicBar().GetAlbum(), nullptr);
    EXPECT_EQ(bars.GetMusicBar().GetAlbum(), GetActiveAlbum());
    // F6 takes the keyboard from the burn page to the burn bar and back,
    // which Tab, going round inside each, never does.
    ASSERT_TRUE(frame->SendEnabledCommand(32786));
    QApplication::setActiveWindow(frame->GetWidget());
    CPanelBurn& burnPage = pages.GetBurnPage();
    // Puts the focus inside the burn page first, as F6 moves on from wherever the keyboard is.
    burnPage.GetNextDlgTabItem(nullptr, FALSE)->SetFocus();
    // Climbs from a window through its parents, so a control deep inside a bar counts as belonging
    // to it. A null window belongs to nothing.
    const auto within = [](CWnd* w, CWnd* root) {
        for (; w != nullptr; w = w->GetParent())
            if (w == root)
                return true;
        return false;
    };
    // The first F6 has to reach the bar and the second the page again. Each press goes to the
    // widget that has the focus at that moment, not to a fixed one.
    for (CWnd* expected : {static_cast<CWnd*>(&bars.GetBurnBar()), static_cast<CWnd*>(&burnPage)}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        EXPECT_TRUE(within(CWnd::GetFocus(), expected));
    }
    // Pages still to come stay greyed.
    EXPECT_FALSE(frame->SendEnabledCommand(32855u));
}

// The strip of bars: one bar at a time with its button lit and its page
// above, background tasks held during each switch (also one that fails),
// collapsing on the 74-pixel threshold, and the toggle blinking while a
// collapsed strip hides the bar just chosen.
TEST_F(Startup, TheBarStripSwitchesBarsCollapsesAndBlinks) {
    // Counts how often background work is held and let go. Constructing it is all that is done
    // here to take part, and it exists before the start, so the checks compare counts with earlier
    // ones and not with zero.
    struct Task : CTaskPause {
        int paused = 0, resumed = 0;
        void Pause() override { ++paused; }
        void Resume() override { ++resumed; }
    } task;
    ASSERT_TRUE(Start({}));
    CBarMgr& bars = *View()->GetBarMgr();
    CPanelMgr& pages = *View()->GetPageHost();
    EXPECT_EQ(bars.GetCurrentBar(), &bars.GetImportBar());
    EXPECT_TRUE(bars.GetImportBar().IsWindowVisible());
    EXPECT_TRUE(bars.GetButton(0).IsHighlighted());
    EXPECT_EQ(bars.GetHeight(), CBarMgr::kExpandedHeight);
    // Gives the index of the one lit button, -1 when none is lit and -2 when several are, so a
    // single comparison also proves that the other buttons are dark.
    const auto lit = [&] {
        int n = -1;
        for (int i = 0; i < 5; ++i)
            if (bars.GetButton(i).IsHighlighted())
                n = n == -1 ? i : -2;
        return n;
    };
    // Held before the new bar is in place, let go after.
    std::pair<int, int> during;
    // The seam is called in the middle of a switch and notes both counts there. A pause must have
    // been counted by then, and a resume only afterwards.
    CBarMgr::SetSwitchSeam([&](int) { during = {task.paused, task.resumed}; });
    // Bar 4 comes twice in a row, so choosing the bar already shown is covered too, and the last
    // step returns to bar 0.
    for (int n : {1, 2, 3, 4, 4, 0}) {
        const int paused = task.paused;
        bars.SendMessage(WM_COMMAND, CBarMgr::kImportBarCmd + n, 0);
        EXPECT_GT(during.first, paused) << n;
        EXPECT_GT(task.resumed, during.second) << n;
        EXPECT_EQ(bars.GetCurrentBar(), bars.GetBar(n)) << n;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(bars.GetBar(i)->IsWindowVisible() != FALSE, i == n) << n << " " << i;
        EXPECT_EQ(lit(), n);
        // Bars 0, 1 and 2 share page 0, bar 3 brings up page 2 and bar 4 page 3.
        EXPECT_EQ(pages.GetCurrentPage(), pages.GetPage(n == 3 ? 2 : n == 4 ? 3 : 0)) << n;
    }
    // A bar that fails part way still lets the tasks go on.
    const int resumed = task.resumed;
    CBarMgr::SetSwitchSeam([](int) { throw std::runtime_error("bar"); });
    // The exception passes through SendMessage to the caller, and on its way the hold on the tasks
    // must be released exactly once. Otherwise background work would stand still after one failed
    // switch.
    EXPECT_THROW(bars.SendMessage(WM_COMMAND, CBarMgr::kMusicBarCmd, 0), std::runtime_error);
    CBarMgr::SetSwitchSeam(nullptr);
    EXPECT_EQ(task.resumed, resumed + 1);

    RECT view{};
    View()->GetClientRect(&view);
    // Read afresh at each call, because the page takes whatever height the strip leaves: the
    // view's height less that of the strip, both collapsed and expanded.
    const auto pageHeight = [&] {
        RECT r{};
        pages.GetClientRect(&r);
        return int(r.bottom);
    };
    const auto toggle = [&] { bars.SendMessage(WM_COMMAND, CBarMgr::kToggleCmd, 0); };
    CCtrlBtnHover& button = bars.GetButton(6);
    // Kept to show that the button's text changes on collapsing and is the same again after
    // expanding.
    const std::string expandedText = button.GetWindowText();
    toggle();
    EXPECT_EQ(bars.GetHeight(), CBarMgr::kCollapsedHeight);
    EXPECT_EQ(pageHeight(), view.bottom - CBarMgr::kCollapsedHeight);
    EXPECT_NE(button.GetWindowText(), expandedText);
    const struct {
        UINT command;
        bool blink;
    } collapsed[] = {{CBarMgr::kBurnBarCmd, true},   {CBarMgr::kImportBarCmd, false},
                     {CBarMgr::kMenuBarCmd, true},   {CBarMgr::kMenuBarCmd, true},
                     {CBarMgr::kPreviewCmd, true}};  // not a bar: the blink stays
    // The rows build on each other with the strip collapsed: the burn bar starts the blinking, the
    // import bar ends it, the menu bar starts it again and choosing that bar a second time does
    // not stop it.
    for (const auto& c : collapsed) {
        bars.SendMessage(WM_COMMAND, c.command, 0);
        EXPECT_EQ(button.IsBlinking() != FALSE, c.blink) << c.command;
    }
    toggle();
    EXPECT_EQ(bars.GetHeight(), CBarMgr::kExpandedHeight);
    EXPECT_EQ(pageHeight(), view.bottom - CBarMgr::kExpandedHeight);
    // Expanding shows the chosen bar, so the blinking has done its work and must end.
    EXPECT_FALSE(button.IsBlinking());
    EXPECT_EQ(button.GetWindowText(), expandedText);
    bars.SendMessage(WM_COMMAND, CBarMgr::kMusicBarCmd, 0);
    EXPECT_FALSE(button.IsBlinking()) << "an expanded strip never blinks";
    // The threshold: 73 expands, 74 and more collapse.
    for (const auto& [before, after] : {std::pair{73, 270}, std::pair{74, 73}, std::pair{200, 73}}) {
        // The height is set directly, so the toggle has to decide by the height itself and not by
        // the last command. 200 is neither of the two regular heights and collapses to 73, while
        // 73 expands to 270.
        bars.SetHeight(before);
        toggle();
        EXPECT_EQ(bars.GetHeight(), after) << before;
    }
}

TEST_F(Startup, TheClipboardCommandsGoToTheWindowWithTheFocus) {
    ASSERT_TRUE(Start({}));
    CMainFrame* frame = app->GetMainFrame();
    QApplication::setActiveWindow(frame->GetWidget());
    CPanelMgr& pages = *View()->GetPageHost();
    CPanelMainThumb& slides = pages.GetMainPage().GetListView();
    CAlbum* album = GetActiveAlbum();
    ASSERT_NE(album, nullptr);
    for (const char* name : {"p1.png", "p2.png", "p3.png"}) {
        QImage picture(16, 12, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        ASSERT_TRUE(picture.save(QString::fromStdString((dir / name).string())));
        album->InsertPictureFile((dir / name).string(), -1);
    }
    // The pictures were put straight into the album, so the views have to be told before the list
    // can show them.
    Doc()->UpdateAllViews(nullptr, 0, nullptr);
    ASSERT_EQ(slides.GetCount(), album->GetSlideCount());
    // Select All from the tree reaches the album page's slides.
    pages.GetOverview().GetTree().SetFocus();
    EXPECT_TRUE(frame->SendEnabledCommand(ID_EDIT_SELECT_ALL));
    // Select All is sent with the tree focused, and its effect on the slide list is read once
    // pending messages have been handled.
    PumpMessages(20);
    EXPECT_EQ(slides.GetSelectedCount(), slides.GetCount());
    // Copy in an edit copies its text, not slides.
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 120, 20}, View(), 5000));
    edit.SetWindowText("caption text");
    edit.SetFocus();
    edit.SetSel(0, 7);
    // Emptied first, so that the text found afterwards can only come from this Copy. The selection
    // 0 to 7 covers the seven letters of "caption" and leaves out " text".
    QApplication::clipboard()->clear();
    EXPECT_TRUE(frame->SendEnabledCommand(ID_EDIT_COPY));
    PumpMessages(20);
    EXPECT_EQ(QApplication::clipboard()->text(), "caption");
    // The edit is a child of the view but a local of this test, so its window is ended before the
    // object goes.
    edit.DestroyWindow();
}

TEST_F(Startup, EveryKindOfEditMarksTheTitleAndIsUndoneThroughTheFrame) {
    ASSERT_TRUE(Start({}));
    CMainFrame* frame = app->GetMainFrame();
    CPanelMgr& pages = *View()->GetPageHost();
    CPanelOvervwTree& tree = pages.GetOverview().GetTree();
    // Sums up the project in four texts: groups, albums, and the active album's slide count and
    // name, with "-" where no album is active. Each edit below changes at least one of them; a
    // rename, for instance, shows in the name alone.
    const auto shape = [&] {
        CProject* project = Doc()->GetProject();
        CAlbum* album = GetActiveAlbum();
        return std::vector<std::string>{std::to_string(project->GetGroupCount()),
                                        std::to_string(project->GetAlbumCount()),
                                        album ? std::to_string(album->GetSlideCount()) : "-",
                                        album ? album->GetName(FALSE) : "-"};
    };
    // The edits run in order on one project, and each round ends with a redo, so every edit stays
    // in place for the next. Deleting slides depends on this: it removes the blank slide inserted
    // two rounds earlier.
    struct Case {
        const char* what;
        std::function<void()> edit;
    } cases[] = {
        {"new album", [&] { frame->SendMessage(WM_COMMAND, 32796, 0); }},
        {"new group", [&] { tree.AddItem(TRUE); }},
        {"blank slide", [&] { frame->SendMessage(WM_COMMAND, ID_SLIDE_INSERT_BLANK, 0); }},
        {"rename", [&] { tree.RenameItem(tree.GetCurrentAlbumItem(), "Holiday"); }},
        {"delete slides",
         [&] {
             CPanelMainThumb& slides = pages.GetMainPage().GetListView();
             slides.SetSelected(0, TRUE);
             frame->SendMessage(WM_COMMAND, ID_SLIDE_DELETE, 0);
         }},
    };
    for (const Case& c : cases) {
        PumpMessages(10);
        const auto before = shape();
        // Cleared before each edit, so that the flag and the star in the title come from this edit
        // and not from the one before.
        Doc()->SetModifiedFlag(FALSE);
        frame->OnUpdateFrameTitle(TRUE);
        EXPECT_EQ(frame->GetWindowText().find('*'), std::string::npos) << c.what;
        c.edit();
        PumpMessages(10);
        EXPECT_NE(shape(), before) << c.what;
        EXPECT_TRUE(Doc()->IsModified()) << c.what;
        // The title is refreshed by a direct call, so the check does not depend on when idle
        // processing would do it. The star stands right before the " - " that separates the
        // project's name from the program's.
        frame->OnUpdateFrameTitle(TRUE);
        EXPECT_NE(frame->GetWindowText().find("* - "), std::string::npos)
            << c.what << ": " << frame->GetWindowText();
        EXPECT_TRUE(frame->SendEnabledCommand(ID_EDIT_UNDO)) << c.what;
        // One undo must restore the whole shape, so an edit that recorded two steps, or none,
        // would fail here or at the command itself.
        EXPECT_EQ(shape(), before) << c.what;
        EXPECT_TRUE(frame->SendEnabledCommand(ID_EDIT_REDO)) << c.what;
        EXPECT_NE(shape(), before) << c.what;
    }
}
