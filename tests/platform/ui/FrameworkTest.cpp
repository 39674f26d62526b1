// The application framework: command routing from the frame through the
// view, document and application, command states in menus and keys, the
// document's new/open/save flow and the recent-file list.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/mfc/Archive.h"
#include "platform/mfc/Exception.h"
#include "platform/ui/CmdIds.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"
#include "platform/win/Window.h"
#include "tests/support/TempDir.h"

namespace {

using pixvane::test::ReadFileBytes;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

// The one id under which the text source, the menu and the accelerator table are all registered,
// so it has to be the same number that the document template is built with.
constexpr UINT kTemplate = 900;
constexpr UINT CMD_SHARED = 41000;   // handled by view, document and frame alike
constexpr UINT CMD_DOC = 41001;      // the document's
constexpr UINT CMD_FRAME = 41002;    // the frame's
constexpr UINT CMD_NOBODY = 41003;   // no one's
constexpr UINT CMD_CHECKED = 41004;  // the frame's, checked and disabled by its update

// Shared by the handlers of view, document and frame, so the order of entries is the order in
// which commands were carried out. It outlives a test, which is why SetUp clears it.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// A document of one text line: "TXT1" then the text.
class TextDoc : public CDocument {
    DECLARE_COMMAND_MAP()
public:
    std::string text;
    // Reads and writes in the same order, so a field added to one branch has to be added to the
    // other. Strings go out with their length in front: "hello" is saved as 4, TXT1, 5, hello,
    // which is 11 bytes.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << std::string("TXT1") << text;
            return;
        }
        std::string magic;
        ar >> magic;
        // The marker is checked before the text is read. The failed-open test's file starts with a
        // length of 4 and JUNK, so it gets this far and the exception's text ends up in the
        // message box.
        if (magic != "TXT1")
            AfxThrowArchiveException(CArchiveException::badIndex, "", "not a text document");
        ar >> text;
    }
    void DeleteContents() override { text.clear(); }

protected:
    void OnShared() { Log().push_back("doc"); }
    void OnDoc() { Log().push_back("doc-only"); }
};

BEGIN_COMMAND_MAP(TextDoc, CDocument)
ON_COMMAND(CMD_SHARED, OnShared)
ON_COMMAND(CMD_DOC, OnDoc)
END_COMMAND_MAP()

class TextView : public CView {
    DECLARE_COMMAND_MAP()
public:
    // When false, the state query goes on to the document, although the view still has a handler
    // for the command itself.
    bool takeShared = true;
    std::vector<LPARAM> hints;
    void OnUpdate(CView*, LPARAM hint, CObject*) override { hints.push_back(hint); }

protected:
    void OnDraw(HDC) override {}
    void OnShared() { Log().push_back("view"); }
    void OnUpdateShared(CCmdUI* ui) {
        // Passes on to the document when told to.
        ui->m_bContinueRouting = !takeShared;
        // The state is set only when the view keeps the query; otherwise it is left untouched for
        // the next target to decide.
        if (takeShared)
            ui->Enable(TRUE);
    }
};

BEGIN_COMMAND_MAP(TextView, CView)
ON_UPDATE_COMMAND_UI(CMD_SHARED, OnUpdateShared)
ON_COMMAND(CMD_SHARED, OnShared)
END_COMMAND_MAP()

class TextFrame : public CFrameWnd {
    DECLARE_COMMAND_MAP()
protected:
    void OnShared() { Log().push_back("frame"); }
    void OnFrame() { Log().push_back("frame-only"); }
    void OnUpdateChecked(CCmdUI* ui) {
        ui->SetCheck(1);
        ui->Enable(FALSE);
    }
    // An entry from here means that a disabled command was carried out, which the menu and
    // accelerator tests both rule out.
    void OnChecked() { Log().push_back("checked"); }
};

BEGIN_COMMAND_MAP(TextFrame, CFrameWnd)
ON_COMMAND(CMD_SHARED, OnShared)
ON_COMMAND(CMD_FRAME, OnFrame)
ON_UPDATE_COMMAND_UI(CMD_CHECKED, OnUpdateChecked)
ON_COMMAND(CMD_CHECKED, OnChecked)
END_COMMAND_MAP()

class TestApp : public CWinApp {
public:
    TestApp() : CWinApp("Texter") {
        // An id that leaves the text empty is reported as not found. The template's string is a
        // list of fields split at newlines; its name "Text" and extension ".txt1" make up the
        // "Text.txt1" proposed when an untitled document is saved.
        AfxSetTextSource([](UINT id, std::string& text) {
            if (id == kTemplate)
                text = "\nText\nText\nText files\n.txt1\n";
            else if (id == AFX_IDP_ASK_TO_SAVE)
                text = "Save %s?";
            else if (id == AFX_IDP_FAILED_TO_OPEN_DOC)
                text = "Cannot open \"%s\": %s";
            return !text.empty();
        });
        // The casts in Frame, Doc and View below are unchecked and rely on these three factories
        // making exactly these classes.
        AddDocTemplate(new CSingleDocTemplate(
            kTemplate, [] { return new TextDoc; }, [] { return new TextFrame; },
            [] { return new TextView; }));
        // The recent-file test counts on this limit of four: it saves five files and expects the
        // oldest to be gone.
        LoadStdProfileSettings(4);
    }
    // The text source and the name prompt are set globally and would outlast the application.
    // Tests install prompts that capture their own locals and the fixture by reference, so these
    // must not stay behind.
    ~TestApp() override {
        AfxSetTextSource(nullptr);
        SetPromptFileNameSeam(nullptr);
    }
    std::vector<std::string> boxes;
    int answer = IDNO;
    // Takes the place of a modal box, which would wait for a user: the text is kept for the test
    // to compare and the preset answer is returned at once.
    int DoMessageBox(const std::string& text, UINT, UINT) override {
        boxes.push_back(text);
        return answer;
    }
    TextFrame* Frame() const { return static_cast<TextFrame*>(m_pMainWnd); }
    TextDoc* Doc() const {
        return static_cast<TextDoc*>(m_pDocManager->GetFirstTemplate()->GetDocument());
    }
    // Needs an open frame, since Frame() gives null once the main window has been closed.
    TextView* View() const { return static_cast<TextView*>(Frame()->GetActiveView()); }
};

// The order of the popups matters: tests fetch File as submenu 0 and Edit as submenu 1. Each popup
// is moved into the bar, so its pointer must not be used after AppendPopup.
void RegisterMenu() {
    RegisterMenuResource(kTemplate, [](CMenu& bar) {
        auto file = std::make_unique<CMenu>();
        file->AppendMenu(MF_STRING, ID_FILE_NEW, "&New");
        file->AppendMenu(MF_STRING, ID_FILE_SAVE, "&Save");
        file->AppendMenu(MF_SEPARATOR);
        // A placeholder at position 3. With four recent files it becomes items 3 to 6, which moves
        // the separator to 7 and Exit to 8.
        file->AppendMenu(MF_STRING, ID_FILE_MRU_FILE1, "Recent");
        file->AppendMenu(MF_SEPARATOR);
        file->AppendMenu(MF_STRING, ID_APP_EXIT, "E&xit");
        bar.AppendPopup(std::move(file), "&File");
        auto edit = std::make_unique<CMenu>();
        edit->AppendMenu(MF_STRING, CMD_SHARED, "Shared");
        edit->AppendMenu(MF_STRING, CMD_NOBODY, "Nobody");
        edit->AppendMenu(MF_STRING, CMD_CHECKED, "Checked");
        edit->AppendMenu(MF_STRING, CMD_DOC, "Doc");
        bar.AppendPopup(std::move(edit), "&Edit");
    });
    RegisterAcceleratorResource(kTemplate, {{FVIRTKEY | FCONTROL, 'S', WORD(ID_FILE_SAVE)},
                                            {FVIRTKEY | FCONTROL, 'K', WORD(CMD_CHECKED)},
                                            {FVIRTKEY | FCONTROL, 'D', WORD(CMD_DOC)}});
}

class Framework : public ::testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        RegisterMenu();
        app = std::make_unique<TestApp>();
        CCommandLineInfo info;
        ASSERT_TRUE(app->ProcessShellCommand(info));
        ASSERT_NE(app->Frame(), nullptr);
    }
    // The message loop test has already closed the frame, so there may be no window left to
    // destroy. The answer goes back to No because a test may end with Cancel set and a modified
    // document.
    void TearDown() override {
        if (app->m_pMainWnd) {
            app->answer = IDNO;
            app->m_pMainWnd->DestroyWindow();
        }
        app.reset();
    }
    // Sends the message that a popup about to open gets, which is what runs the update handlers;
    // without it the flags would be stale. The final 1 is Edit's position in the bar, so this
    // works for that menu's commands alone.
    UINT State(UINT id) {
        CMenu* edit = app->Frame()->GetMenu()->GetSubMenu(1);
        app->Frame()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit->m_hMenu), 1);
        return edit->GetMenuState(id, MF_BYCOMMAND);
    }
    // TearDown resets this explicitly: left to the destructor, dir would go first, being declared
    // later.
    std::unique_ptr<TestApp> app;
    TempDir dir;
};

TEST_F(Framework, CommandsGoToTheViewThenDocumentThenFrameThenApplication) {
    TextFrame* frame = app->Frame();
    frame->SendMessage(WM_COMMAND, CMD_SHARED, 0);
    frame->SendMessage(WM_COMMAND, CMD_DOC, 0);
    frame->SendMessage(WM_COMMAND, CMD_FRAME, 0);
    // CMD_SHARED leaves the single entry "view" although document and frame handle it too, so
    // routing stops at the first handler.
    EXPECT_EQ(Log(), (std::vector<std::string>{"view", "doc-only", "frame-only"}));
    // The application's own: a new document replaces the text.
    app->Doc()->text = "x";
    frame->SendMessage(WM_COMMAND, ID_FILE_NEW, 0);
    EXPECT_EQ(app->Doc()->text, "");
}

TEST_F(Framework, MenuStatesComeFromTheUpdateHandlersAndUnhandledCommandsAreGreyed) {
    EXPECT_EQ(State(CMD_SHARED) & MF_GRAYED, 0u);
    EXPECT_EQ(State(CMD_DOC) & MF_GRAYED, 0u) << "a handler alone keeps it enabled";
    EXPECT_NE(State(CMD_NOBODY) & MF_GRAYED, 0u);
    EXPECT_NE(State(CMD_CHECKED) & MF_GRAYED, 0u);
    EXPECT_NE(State(CMD_CHECKED) & MF_CHECKED, 0u);
    // A view that passes the state query on leaves it to the next in line.
    app->View()->takeShared = false;
    // Neither document nor frame has an update handler for this command, so it stays enabled
    // because a command handler exists further along.
    EXPECT_EQ(State(CMD_SHARED) & MF_GRAYED, 0u);
    // A disabled command is not carried out from the menu either.
    app->Frame()->SendMessage(WM_COMMAND, CMD_CHECKED, 0);
    app->Frame()->SendMessage(WM_COMMAND, CMD_NOBODY, 0);
    EXPECT_TRUE(Log().empty());
}

TEST_F(Framework, AcceleratorsSendEnabledCommandsOnly) {
    QWidget* view = app->View()->GetWidget();
    app->Frame()->ShowWindow(SW_SHOW);
    app->View()->SetFocus();
    QTest::keyClick(view, Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_K, Qt::ControlModifier);
    // Ctrl+K is in the accelerator table as well, but the frame's update handler disables its
    // command, so nothing is logged for it.
    EXPECT_EQ(Log(), (std::vector<std::string>{"doc-only"}));
    // Ctrl+S on an untitled document asks for a name.
    std::string asked;
    SetPromptFileNameSeam([&](const std::string& start, BOOL open) {
        asked = start + (open ? " open" : " save");
        return (dir / "a.txt1").string();
    });
    app->Doc()->text = "typed";
    app->Doc()->SetModifiedFlag(TRUE);
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(asked, "Text.txt1 save");
    EXPECT_TRUE(std::filesystem::exists(dir / "a.txt1"));
    EXPECT_FALSE(app->Doc()->IsModified());
    EXPECT_EQ(app->Frame()->GetWindowText(), "a.txt1 - Texter");
}

TEST_F(Framework, SaveThenOpenRoundTripsAndTellsTheViews) {
    TextDoc* doc = app->Doc();
    doc->text = "hello";
    const std::string path = (dir / "one.txt1").string();
    ASSERT_TRUE(doc->DoSave(path));
    EXPECT_EQ(doc->GetPathName(), path);
    // Drops the hints of earlier updates, so that the comparison after opening sees those of the
    // open alone.
    app->View()->hints.clear();
    ASSERT_EQ(app->OpenDocumentFile(path), doc);  // the single document is reused
    EXPECT_EQ(doc->text, "hello");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(app->View()->hints, std::vector<LPARAM>{0}) << "the view starts over";
    doc->UpdateAllViews(nullptr, 0x2109);
    doc->UpdateAllViews(app->View(), 7);  // not back to the sender
    EXPECT_EQ(app->View()->hints, (std::vector<LPARAM>{0, 0x2109}));
    // The saved bytes are the archive's alone: written in one piece.
    EXPECT_EQ(ReadFileBytes(path), std::string("\x04TXT1\x05hello", 11));
}

TEST_F(Framework, SaveModifiedAsksAndFollowsTheAnswer) {
    TextDoc* doc = app->Doc();
    EXPECT_TRUE(doc->SaveModified()) << "an unchanged document is not asked about";
    EXPECT_TRUE(app->boxes.empty());
    doc->text = "changed";
    doc->SetModifiedFlag(TRUE);
    app->answer = IDCANCEL;
    EXPECT_FALSE(doc->SaveModified());
    ASSERT_EQ(app->boxes.size(), 1u);
    EXPECT_EQ(app->boxes[0], "Save Text?");
    // No lets the caller go on without saving but leaves the document modified, so the calls below
    // ask again.
    app->answer = IDNO;
    EXPECT_TRUE(doc->SaveModified());
    // Yes with a name given saves; cancelling the name cancels.
    app->answer = IDYES;
    // An empty name stands for a cancelled prompt.
    SetPromptFileNameSeam([](const std::string&, BOOL) { return std::string(); });
    EXPECT_FALSE(doc->SaveModified());
    SetPromptFileNameSeam([&](const std::string&, BOOL) { return (dir / "y.txt1").string(); });
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_TRUE(std::filesystem::exists(dir / "y.txt1"));
    // Closing the frame asks too, and Cancel keeps it.
    doc->SetModifiedFlag(TRUE);
    app->answer = IDCANCEL;
    app->Frame()->SendMessage(WM_CLOSE);
    EXPECT_NE(app->m_pMainWnd, nullptr);
}

TEST_F(Framework, FailedOpenNamesTheFileAndCauseAndLeavesAnEmptyDocument) {
    TextDoc* doc = app->Doc();
    doc->text = "before";
    const auto bad = dir / "bad.txt1";
    WriteFileBytes(bad, "\x04JUNKxxxx");
    const auto missing = dir / "missing.txt1";
    struct Case {
        std::filesystem::path path;
        const char* cause;
    } cases[] = {{bad, "not a text document"}, {missing, "missing.txt1"}};
    for (const Case& c : cases) {
        // Emptied for each case, so that the count below shows one box per failed open.
        app->boxes.clear();
        EXPECT_EQ(app->OpenDocumentFile(c.path.string()), nullptr) << c.path;
        ASSERT_EQ(app->boxes.size(), 1u) << c.path;
        EXPECT_NE(app->boxes[0].find("Cannot open \"" + c.path.string() + "\": "),
                  std::string::npos)
            << app->boxes[0];
        EXPECT_NE(app->boxes[0].find(c.cause), std::string::npos) << app->boxes[0];
    }
    // The read that failed had emptied the document: an empty new one is left.
    EXPECT_EQ(doc->text, "");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(doc->GetPathName().empty());
}

TEST_F(Framework, SaveIntoAMissingFolderFailsAndKeepsTheDocumentModified) {
    TextDoc* doc = app->Doc();
    doc->text = "keep";
    doc->SetModifiedFlag(TRUE);
    const std::string target = (dir / "no" / "such" / "x.txt1").string();
    EXPECT_FALSE(doc->DoSave(target));
    EXPECT_TRUE(doc->IsModified());
    // The path is not taken over from a failed save, so the document remains untitled.
    EXPECT_TRUE(doc->GetPathName().empty());
    ASSERT_EQ(app->boxes.size(), 1u);
    EXPECT_NE(app->boxes[0].find(target), std::string::npos);
}

TEST_F(Framework, RecentFilesAreKeptNewestFirstAndShownInTheMenu) {
    TextDoc* doc = app->Doc();
    std::vector<std::string> paths;
    for (const char* name : {"a.txt1", "b.txt1", "c.txt1", "d.txt1", "e.txt1"}) {
        paths.push_back((dir / name).string());
        ASSERT_TRUE(doc->DoSave(paths.back()));
    }
    ASSERT_TRUE(app->OpenDocumentFile(paths[2]));  // c moves to the top
    CRecentFileList& list = *app->m_pRecentFileList;
    // Saving a to e leaves e, d, c, b, as a is pushed out by the limit of four. Opening c then
    // gives c, e, d, b.
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list[0], paths[2]);
    EXPECT_EQ(list[1], paths[4]);
    EXPECT_EQ(list[3], paths[1]) << "a fell off the end";

    CMenu* file = app->Frame()->GetMenu()->GetSubMenu(0);
    app->Frame()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->m_hMenu), 0);
    // New, Save and a separator, then the four files, then a separator and Exit.
    ASSERT_EQ(file->GetMenuItemCount(), 3 + 4 + 2);
    EXPECT_EQ(file->Items()[3].text, "&1 c.txt1");
    EXPECT_EQ(file->GetMenuItemID(6), ID_FILE_MRU_FILE1 + 3);
    EXPECT_EQ(file->GetMenuState(ID_FILE_MRU_FILE1 + 1, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(file->GetMenuItemID(8), ID_APP_EXIT) << "the items after the list stay";

    // Picking one opens it; a list read again from the profile is the same.
    app->Frame()->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1 + 3, 0);
    // Index 3 was b, which opening moves to the front of the list.
    EXPECT_EQ(doc->GetPathName(), paths[1]);
    // A second list with the same section and entry names sees that move while the application is
    // still running, so the profile is written as the list changes.
    CRecentFileList again(ID_FILE_MRU_FILE1, "Recent File List", "File%d", 4);
    again.ReadList();
    ASSERT_EQ(again.GetCount(), 4);
    EXPECT_EQ(again[0], paths[1]);
    // Two files of the same name are told apart by their folders.
    again.Add((dir / "sub" / "b.txt1").string());
    // The list already holds a b.txt1 from the parent folder, so the bare name would be ambiguous
    // and the whole path is shown.
    EXPECT_EQ(again.GetDisplayName(0), "&1 " + (dir / "sub" / "b.txt1").string());
}

TEST_F(Framework, ClosingTheMainFrameEndsTheMessageLoop) {
    app->Frame()->ShowWindow(SW_SHOW);
    // Posted rather than sent, so that the close waits in the queue until Run handles it.
    app->Frame()->PostMessage(WM_CLOSE);
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(app->m_pMainWnd, nullptr);
    EXPECT_EQ(app->m_pDocManager->GetFirstTemplate()->GetFrame(), nullptr);
}

}  // namespace
