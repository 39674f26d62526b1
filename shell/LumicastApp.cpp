/*
 * Starts the application and carries out its own menu commands. InitInstance parses the command
 * line, prepares settings and environment, registers the document template and lets
 * ProcessShellCommand create the first project. A burn or import request is taken out of the
 * command line before that and posted to the active view afterwards, once there is a window to
 * receive it. The help, web and about commands come in pairs, where the update handler enables the
 * menu item by a test matching what the command needs.
 */
#include "shell/LumicastApp.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <filesystem>

#include "controls/CtrlMsgBox.h"
#include "core/model/MainDoc.h"
#include "platform/ui/CmdIds.h"
#include "platform/ui/Menu.h"
#include "platform/win/AsciiCase.h"
#include "resources/ResourceLibrary.h"
#include "services/DecoratedString.h"
#include "services/RegString.h"
#include "services/Settings.h"
#include "services/Startup.h"
#include "shell/MainFrm.h"
#include "shell/MainView.h"
#include "shell/UpdateCheck.h"
#include "util/FileUtil.h"

namespace {

// A local static is built on first use, so SetDialogs works however early it is called. All users
// share this one set, and an entry that was not installed is an empty function.
CLumicastApp::Dialogs& TheDialogs() {
    static CLumicastApp::Dialogs dialogs;
    return dialogs;
}

// Opens a web address from the resource library; only http and https.
void OpenWebPage(UINT textId) {
    std::string address;
    if (!pixvane::res::LoadText(textId, address) || address.empty())
        return;
    const QUrl url(QString::fromStdString(address));
    if (url.isValid() && (url.scheme() == "https" || url.scheme() == "http"))
        QDesktopServices::openUrl(url);
}

// Makes the same tests as OpenWebPage, so a menu item is enabled just when its command would open
// something. Change the two together.
bool HasWebPage(UINT textId) {
    std::string address;
    if (!pixvane::res::LoadText(textId, address) || address.empty())
        return false;
    const QUrl url(QString::fromStdString(address));
    return url.isValid() && (url.scheme() == "https" || url.scheme() == "http");
}

}  // namespace

void CLumicastApp::SetDialogs(Dialogs dialogs) {
    TheDialogs() = std::move(dialogs);
}

// The switches known here return early and never reach the base class. Everything else does,
// including the path after "burn" or "import", which is an ordinary parameter there. The
// comparison is exact, so "Burn" is not taken as a request; if both requests are given, the later
// one sets the mode.
void CCommandLineInfo2::ParseParam(const char* param, BOOL isSwitch, BOOL isLast) {
    if (isSwitch) {
        const std::string name = param;
        if (name == "burn") {
            mode = Burn;
            return;
        }
        if (name == "import") {
            mode = Import;
            return;
        }
        if (name == "help" || name == "h") {
            help = true;
            return;
        }
        if (name == "version") {
            version = true;
            return;
        }
    }
    CCommandLineInfo::ParseParam(param, isSwitch, isLast);
}

BOOL CDocManagerEx::DoPromptFileName(std::string& fileName, UINT titleId, DWORD flags,
                                     BOOL openFileDialog, const Filters& filters) {
    std::string folder;
    // The remembered folder replaces the one in fileName and the name is kept: "a.jqz" with the
    // folder "/home/u/Shows" becomes "/home/u/Shows/a.jqz". This changes the caller's string even
    // if the prompt is then cancelled.
    if (GetUserFolder(2, folder, true) && !folder.empty()) {
        std::string name;
        GetFileName(fileName, name);
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        fileName = folder + name;
    }
    const BOOL ok = CDocManager::DoPromptFileName(
        fileName, titleId, flags | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, openFileDialog, filters);
    // Only a confirmed choice changes the remembered folder.
    if (ok) {
        std::string chosen;
        GetFolderPath(fileName, chosen);
        if (!chosen.empty())
            SetUserFolder(2, chosen);
    }
    return ok;
}

BEGIN_COMMAND_MAP(CLumicastApp, CWinApp)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_UPDATE_COMMAND_UI(ID_APP_ABOUT, OnUpdateAppAbout)
ON_COMMAND(ID_HELP_GUIDE, OnHelpGuide)
ON_UPDATE_COMMAND_UI(ID_HELP_GUIDE, OnUpdateHelpGuide)
ON_COMMAND(ID_HELP_WEB_HOME, OnWebHome)
ON_UPDATE_COMMAND_UI(ID_HELP_WEB_HOME, OnUpdateWebHome)
ON_COMMAND(ID_HELP_WEB_MORE, OnWebMore)
ON_UPDATE_COMMAND_UI(ID_HELP_WEB_MORE, OnUpdateWebMore)
END_COMMAND_MAP()

CLumicastApp::CLumicastApp() : CWinApp("Pixvane") {}

std::string CLumicastApp::HelpText() {
    return "Usage: Pxvn [PROJECT.jqz]\n"
           "       Pxvn -burn FOLDER\n"
           "       Pxvn -import LIST\n"
           "\n"
           "Makes slideshow videos and discs from photos, video and music.\n"
           "\n"
           "  PROJECT.jqz     open this project\n"
           "  -burn FOLDER    start with a new project set to burn the disc files of FOLDER\n"
           "  -import LIST    start with a new project and add the files named in LIST,\n"
           "                  a text file with one path a line\n"
           "  --help          show this text and exit\n"
           "  --version       show the version and exit\n";
}

std::string CLumicastApp::VersionText() {
    return "Pxvn (Pixvane) 4.1.2.2434\n";
}

bool CLumicastApp::PrintInfo(int argc, char** argv, std::FILE* out) {
    CCommandLineInfo2 info;
    // Skips the program name. The min keeps the range valid when argc is 0, where it is simply
    // empty.
    ParseArguments(std::vector<std::string>(argv + std::min(argc, 1), argv + argc), info);
    if (!info.help && !info.version)
        return false;
    // Help wins when both switches are given, as it does in InitInstance.
    std::fputs(info.help ? HelpText().c_str() : VersionText().c_str(), out);
    return true;
}

BOOL CLumicastApp::InitInstance() {
    CWinApp::InitInstance();
    AfxSetTextSource(&pixvane::res::LoadText);

    CCommandLineInfo2 cmdInfo;
    ParseCommandLine(cmdInfo);
    // Ends the start before settings are touched or a project is made. FALSE together with exit
    // code 0 tells the caller that this was no failure.
    if (cmdInfo.help || cmdInfo.version) {
        std::fputs(cmdInfo.help ? HelpText().c_str() : VersionText().c_str(), stdout);
        m_nExitCode = 0;
        return FALSE;
    }

    // The title names the profile too.
    const std::string title = LoadDecoratedString(AFX_IDS_APP_TITLE, 0);
    // With no title text, the name given to the constructor stays.
    if (!title.empty())
        m_pszAppName = title;
    QGuiApplication::setApplicationDisplayName(QString::fromStdString(m_pszAppName));
    // Chooses where the settings are kept, so it comes before the calls that read them.
    SetRegistryKey("Talvex");
    LoadStdProfileSettings(4);
    if (!InitAppEnvironment())
        return FALSE;

    // Has to be in place before AddDocTemplate, so that the template is registered with this
    // manager and file prompts go through its remembered folder.
    m_pDocManager = std::make_unique<CDocManagerEx>();
    // The template gets functions rather than objects: document, frame and view are made when a
    // project is first created or opened.
    AddDocTemplate(new CSingleDocTemplate(
        IDR_MAINFRAME, [] { return new CMainDoc(TRUE); }, [] { return new CMainFrame; },
        [] { return new CMainView; }));

    // A request starts with a new, empty project; its path is never opened
    // as a project.
    if (cmdInfo.mode == CCommandLineInfo2::Burn || cmdInfo.mode == CCommandLineInfo2::Import) {
        // For "-import list.txt" the base class has stored "list.txt" as the file to open. It
        // moves to path, the file name becomes empty and the command becomes FileNew.
        cmdInfo.path = cmdInfo.m_strFileName;
        cmdInfo.m_strFileName.clear();
        cmdInfo.m_nShellCommand = CCommandLineInfo::FileNew;
    }
    if (!ProcessShellCommand(cmdInfo)) {
        m_nExitCode = 1;
        return FALSE;
    }
    // The frame exists only after ProcessShellCommand; before that this call would return without
    // doing anything.
    RebuildMainMenu();
    if (m_pMainWnd) {
        m_pMainWnd->ShowWindow(SW_SHOW);
        m_pMainWnd->UpdateWindow();
    }
    if (cmdInfo.mode == CCommandLineInfo2::Burn || cmdInfo.mode == CCommandLineInfo2::Import) {
        // cmdInfo is gone by the time the posted message is handled, so the path is copied to the
        // member first and the message points into that copy. Changing m_strRequestPath while the
        // message is waiting would leave the pointer dangling.
        m_strRequestPath = cmdInfo.path;
        if (CMainFrame* frame = GetMainFrame())
            if (CView* view = frame->GetActiveView())
                view->PostMessage(WM_USER, WPARAM(cmdInfo.mode),
                                  reinterpret_cast<LPARAM>(m_strRequestPath.c_str()));
    }
    return TRUE;
}

int CLumicastApp::DoMessageBox(const std::string& text, UINT type, UINT helpId) {
    return CCtrlMsgBox::AfxMsgBox(text.c_str(), type, helpId);
}

CMainFrame* CLumicastApp::GetMainFrame() const {
    // Null before the main window exists, or when it is of another class; callers must test for
    // it.
    return dynamic_cast<CMainFrame*>(m_pMainWnd);
}

void CLumicastApp::RebuildMainMenu() {
    CMainFrame* frame = GetMainFrame();
    if (!frame)
        return;
    // The frame is given the new menu before AdoptMenu takes ownership of it. SetMenu and
    // m_hMenuDefault get plain pointers, so releasing the old menu earlier would leave the frame
    // pointing at a destroyed one.
    std::unique_ptr<CMenu> menu = frame->BuildMenu();
    frame->SetMenu(menu.get());
    frame->m_hMenuDefault = menu.get();
    frame->AdoptMenu(std::move(menu));  // the old one goes now
}

void CLumicastApp::OnFileOpen() {
    std::string name;
    // Cancelling the prompt leaves the current project as it is.
    if (!DoPromptFileName(name, AFX_IDS_OPENFILE, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE,
                          nullptr))
        return;
    if (!OpenDocumentFile(name))
        OnFileNew();  // the user is left with an empty project
}

void CLumicastApp::OnAppAbout() {
    if (TheDialogs().about)
        TheDialogs().about(m_pMainWnd);
}

void CLumicastApp::OnUpdateAppAbout(CCmdUI* ui) {
    ui->Enable(TheDialogs().about ? TRUE : FALSE);
}

std::string UserGuidePath() {
    std::string name;
    if (!pixvane::res::LoadText(IDS_GUIDE_FILE, name) || name.empty())
        return {};
    // A name, not a path: nothing outside the program folder is opened.
    if (name.find("..") != std::string::npos || name.front() == '/' || name.front() == '\\')
        return {};
    std::string folder;
    GetProgramFolder(folder);
    // Joined without adding a separator, so the program folder has to end in one.
    return folder + name;
}

void CLumicastApp::OnHelpGuide() {
    const std::string path = UserGuidePath();
    if (!path.empty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void CLumicastApp::OnUpdateHelpGuide(CCmdUI* ui) {
    // With an error code, a path that can't be examined disables the item instead of throwing.
    std::error_code ec;
    const std::string path = UserGuidePath();
    ui->Enable(!path.empty() && std::filesystem::is_regular_file(path, ec));
}

void CLumicastApp::OnWebHome() {
    OpenWebPage(IDS_WEB_HOME);
}

void CLumicastApp::OnWebMore() {
    OpenWebPage(IDS_WEB_MORE);
}

void CLumicastApp::OnUpdateWebHome(CCmdUI* ui) {
    ui->Enable(HasWebPage(IDS_WEB_HOME));
}

void CLumicastApp::OnUpdateWebMore(CCmdUI* ui) {
    ui->Enable(HasWebPage(IDS_WEB_MORE));
}

// Runs from InitInstance once the settings can be read and before the first project is made, so
// the splash comes up ahead of the main frame.
BOOL InitAppEnvironment() {
    // The numeric locale stays "C": texts in files are read and written in
    // it, and the project's version text is read whatever separator it has.
    //
    // DirectShow filters have no meaning here; the setting is kept as data.
    (void)GetSettingString("DShowFilt",
                           "{301056D0-6DFF-11D2-9EEB-006008039E37},"
                           "{1B544C20-FD0B-11CE-8C63-00AA0044B51E},");
    std::string folder;
    GetProgramFolder(folder);
    // An unknown program folder leaves the stored one untouched.
    if (!folder.empty()) {
        WriteSettingString("BaseDir", folder.c_str());
        // The import tool finds the program here, whatever the title is.
        CRegString baseDir("Software\\Talvex\\Pixvane\\Settings\\BaseDir", "");
        // Written only when it differs, so an ordinary start doesn't rewrite the value.
        if (baseDir.GetValue() != folder)
            baseDir = folder.c_str();
    }
    // Called whether the setting is on or off, with the choice passed along; it counts as on until
    // the user has stored something else.
    RegisterOrganiserButton(GetSettingInt("Picasa", 1) != 0, folder);
    if (TheDialogs().splash)
        TheDialogs().splash();
    // One checker per process, with no owner window: its progress goes nowhere.
    if (GetSettingInt("CheckUpdate", 1) != 0)
        CUpdateCheckThread::GetInstance().Start(nullptr);
    return TRUE;
}
