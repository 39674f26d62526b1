/*
 * Runs the program from its command line to its exit code and connects documents to the user
 * interface. The first application object becomes the global one and installs the document hooks,
 * through which documents ask for texts, message boxes, save names and title updates. File
 * commands go from the application to the document manager, which opens through its first template
 * and builds the file dialog's filters from one template or from all. Run drives idle work from
 * Qt's event dispatcher and finishes with ExitInstance, which writes the recent file list.
 */
#include "platform/ui/WinApp.h"

#include <cstring>
#include <filesystem>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMessageBox>

#include "platform/ui/CmdIds.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/View.h"
#include "platform/win/Profile.h"
#include "platform/win/Window.h"

namespace {

// A plain pointer with a constant initialiser is null before any constructor runs, so a CWinApp
// defined as a global in another source file can set it during static initialisation.
CWinApp* g_app = nullptr;
TextSource g_textSource = nullptr;

PromptSeam& ThePromptSeam() {
    // Built on first use, so a caller in another file's static initialisation finds it
    // constructed.
    static PromptSeam seam;
    return seam;
}

// Both ends of the id range count, hence the + 1. It caps the recent list so that its command ids
// stay inside the range the command map handles.
constexpr UINT kMruCount = ID_FILE_MRU_FILE16 - ID_FILE_MRU_FILE1 + 1;

}  // namespace

void AfxSetTextSource(TextSource source) {
    g_textSource = source;
}

// The installed source is asked first; when there is none, or it returns false, the fallback is
// used and a null fallback gives an empty string. Anything a failing source left in text is
// dropped.
std::string AfxLoadText(UINT id, const char* fallback) {
    std::string text;
    if (g_textSource && g_textSource(id, text))
        return text;
    return fallback ? fallback : "";
}

void SetPromptFileNameSeam(PromptSeam seam) {
    ThePromptSeam() = std::move(seam);
}

CWinApp* AfxGetApp() {
    return g_app;
}

CWnd* AfxGetMainWnd() {
    return g_app ? g_app->m_pMainWnd : nullptr;
}

int AfxMessageBox(const std::string& text, UINT type, UINT helpId) {
    if (g_app)
        return g_app->DoMessageBox(text, type, helpId);
    CWinApp fallback;  // never installed: only its box is wanted
    return fallback.DoMessageBox(text, type, helpId);
}

int AfxMessageBox(UINT textId, UINT type, UINT helpId) {
    return AfxMessageBox(AfxLoadText(textId), type, helpId);
}

// The command line.

void CCommandLineInfo::ParseParam(const char* param, BOOL isSwitch, BOOL) {
    if (isSwitch)
        return;  // the framework's own switches have no meaning here
    // The first plain argument wins: with "a.txt b.txt", a.txt is opened and b.txt is ignored.
    if (m_strFileName.empty()) {
        m_strFileName = param;
        m_nShellCommand = FileOpen;
    }
}

// The document manager.

CDocManager::~CDocManager() = default;

void CDocManager::AddDocTemplate(CDocTemplate* docTemplate) {
    // The list holds smart pointers, so the manager owns the template from here on; it must come
    // from new and the caller must not delete it.
    m_templates.emplace_back(docTemplate);
}

void CDocManager::OnFileNew() {
    // New and open both use the first template added, so the order of the AddDocTemplate calls
    // decides the document type. The empty path stands for a new document.
    if (CDocTemplate* t = GetFirstTemplate())
        t->OpenDocumentFile(std::string());
}

void CDocManager::OnFileOpen() {
    std::string name;
    if (!DoPromptFileName(name, AFX_IDS_OPENFILE, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE,
                          nullptr))
        return;
    // Goes through the application when there is one, so an application's own way of opening
    // applies here too; the base version comes back to this class's OpenDocumentFile.
    AfxGetApp() ? (void)AfxGetApp()->OpenDocumentFile(name) : (void)OpenDocumentFile(name);
}

CDocument* CDocManager::OpenDocumentFile(const std::string& path) {
    CDocTemplate* t = GetFirstTemplate();
    return t ? t->OpenDocumentFile(path) : nullptr;
}

// Makes pairs of a display name and a pattern, for one template or, when docTemplate is null, for
// all in the order they were added. The "all files" entry comes last, so the front entry belongs
// to a template whenever one has both strings. An extension ".abc" becomes the pattern "*.abc".
std::vector<std::pair<std::string, std::string>> CDocManager::BuildFilters(
    CDocTemplate* docTemplate, std::string* defaultExt) const {
    std::vector<std::pair<std::string, std::string>> filters;
    auto add = [&](CDocTemplate* t) {
        std::string name, ext;
        // A template without a filter name or an extension is left out of the list.
        if (!t->GetDocString(name, CDocTemplate::filterName) ||
            !t->GetDocString(ext, CDocTemplate::filterExt))
            return;
        // Only the first extension found is kept as the default; a value the caller already put
        // there stays.
        if (defaultExt && defaultExt->empty())
            *defaultExt = ext;
        filters.emplace_back(name, "*" + ext);
    };
    if (docTemplate)
        add(docTemplate);
    else
        for (const auto& t : m_templates)
            add(t.get());
    filters.emplace_back(AfxLoadText(AFX_IDS_ALLFILTER, "All files (*.*)"), "*");
    return filters;
}

BOOL CDocManager::DoPromptFileName(std::string& fileName, UINT titleId, DWORD flags,
                                   BOOL openFileDialog, CDocTemplate* docTemplate) {
    return DoPromptFileName(fileName, titleId, flags, openFileDialog,
                            BuildFilters(docTemplate, nullptr));
}

BOOL CDocManager::DoPromptFileName(std::string& fileName, UINT titleId, DWORD flags,
                                   BOOL openFileDialog, const Filters& filters) {
    // An installed seam replaces the dialog altogether: title, flags and filters are not used. An
    // empty answer counts as a cancel and leaves fileName as it was.
    if (ThePromptSeam()) {
        const std::string chosen = ThePromptSeam()(fileName, openFileDialog);
        if (chosen.empty())
            return FALSE;
        fileName = chosen;
        return TRUE;
    }
    // The program's own file dialog: the type's extension is added before it
    // asks whether to replace a file, so the question is about the name
    // that is written. A save always asks, as the class library's does.
    std::string ext;
    // Tests for the prefix "*." and drops it, so "*.abc" gives "abc". With only the "all files"
    // pattern "*" there is no default extension.
    if (!filters.empty() && filters.front().second.rfind("*.", 0) == 0)
        ext = filters.front().second.substr(2);
    std::string filter;
    // The dialog takes one string with each part closed by a bar and one more bar at the end, for
    // example "Text|*.txt|All files (*.*)|*||".
    for (const auto& [name, pattern] : filters)
        filter += name + "|" + pattern + "|";
    if (!filter.empty())
        filter += "|";
    // A folder given as the name (the last project folder) is where the
    // dialog starts, not a name to choose.
    std::error_code ec;
    // The error_code overload keeps a path that cannot be examined from throwing; it then counts
    // as a name, not a folder.
    const bool folder = !fileName.empty() && std::filesystem::is_directory(fileName, ec);
    CFileDialog dialog(openFileDialog, ext.empty() ? nullptr : ext.c_str(),
                       folder ? nullptr : fileName.c_str(),
                       flags | OFN_HIDEREADONLY | (openFileDialog ? 0 : OFN_OVERWRITEPROMPT),
                       filter.empty() ? nullptr : filter.c_str(), nullptr);
    if (folder)
        dialog.m_ofn.lpstrInitialDir = fileName;
    dialog.m_ofn.lpstrTitle = AfxLoadText(titleId, openFileDialog ? "Open" : "Save As");
    if (dialog.DoModal() != IDOK || dialog.GetPathName().empty())
        return FALSE;
    // Written only after an accepted, non-empty choice, so on FALSE the caller still has its old
    // name.
    fileName = dialog.GetPathName();
    return TRUE;
}

BOOL CDocManager::SaveAllModified() {
    for (const auto& t : m_templates)
        if (!t->SaveAllModified())
            return FALSE;
    return TRUE;
}

void CDocManager::CloseAllDocuments(BOOL endSession) {
    for (const auto& t : m_templates)
        t->CloseAllDocuments(endSession);
}

// The application.

BEGIN_COMMAND_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
END_COMMAND_MAP()

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName ? appName : "") {
    // The first application object is the program's; a second (a fallback
    // for a message box) stays out of the way.
    if (!g_app) {
        g_app = this;
        InstallDocumentHooks();
    }
}

CWinApp::~CWinApp() {
    if (g_app == this) {
        // Windows and documents go before the application they ask.
        m_pDocManager.reset();
        g_app = nullptr;
        CDocument::UiHooks hooks = CDocument::GetUiHooks();
        hooks.messageBox = nullptr;
        hooks.promptSaveName = nullptr;
        hooks.addToRecent = nullptr;
        hooks.titleChanged = nullptr;
        hooks.loadText = nullptr;
        CDocument::SetUiHooks(hooks);
    }
}

void CWinApp::InstallDocumentHooks() {
    // Changes a copy of the current hooks, which keeps the entry the view code registers. The
    // lambdas capture nothing and look up g_app when called, so they are not tied to this object.
    CDocument::UiHooks hooks = CDocument::GetUiHooks();
    hooks.loadText = [](UINT id, std::string& text) {
        text = AfxLoadText(id, "");
        // An empty text is reported as not found.
        return !text.empty();
    };
    hooks.messageBox = [](const std::string& text, UINT type) {
        return AfxMessageBox(text, type, 0);
    };
    hooks.promptSaveName = [](CDocument* doc, std::string& path) -> bool {
        if (!g_app)
            return false;
        // The start name carries the type's extension.
        std::string ext;
        // The search for a dot starts at the last slash, so dots in folder names do not count:
        // "/a.b/doc" gains the extension, while "/a.b/doc.txt" stays as it is.
        if (CDocTemplate* t = doc->GetDocTemplate();
            t && t->GetDocString(ext, CDocTemplate::filterExt) &&
            path.find('.',
                      path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/')) ==
                std::string::npos)
            path += ext;
        return g_app->DoPromptFileName(path, AFX_IDS_SAVEFILE, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                                       FALSE, doc->GetDocTemplate());
    };
    hooks.addToRecent = [](const std::string& path) {
        if (g_app)
            g_app->AddToRecentFileList(path);
    };
    hooks.titleChanged = [](CDocument* doc) {
        if (CDocTemplate* t = doc->GetDocTemplate())
            if (CFrameWnd* frame = t->GetFrame())
                frame->OnUpdateFrameTitle(TRUE);
    };
    CDocument::SetUiHooks(hooks);
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::ExitInstance() {
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
    return 0;
}

BOOL CWinApp::OnIdle(long count) {
    if (count == 0) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd))
            frame->OnUpdateFrameTitle(TRUE);
        // Tool bars ask their owners the states of their buttons.
        SendMessageToDescendants(m_pMainWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
    }
    // FALSE ends the idle loop in Run after one pass. An override that returns non-zero is called
    // again with count one higher, and must return FALSE in the end or the loop never lets the
    // dispatcher block.
    return FALSE;
}

int CWinApp::Run() {
    if (!m_pMainWnd && !QApplication::topLevelWidgets().isEmpty()) {
        // Nothing to run without a main window; the program ends.
    }
    QMetaObject::Connection idle;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        // aboutToBlock comes when the event queue has run dry, which is the moment for idle work.
        // Idle work that itself spins an event loop would raise the signal again; m_inIdle stops
        // that nesting.
        idle = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
            if (m_inIdle)
                return;
            m_inIdle = true;
            for (long count = 0; OnIdle(count); ++count) {
            }
            m_inIdle = false;
        });
    }
    const int code = m_pMainWnd ? RunMessageLoop() : 0;
    // The lambda holds this, so it is disconnected before the application winds down and cannot
    // run idle work after the loop.
    QObject::disconnect(idle);
    const int exit = ExitInstance();
    // A non-zero code from the message loop takes precedence over the one from ExitInstance.
    return code != 0 ? code : exit;
}

int CWinApp::DoMessageBox(const std::string& text, UINT type, UINT) {
    QMessageBox box(ActiveOwnerWidget());
    box.setWindowTitle(QString::fromStdString(m_pszAppName));
    box.setText(QString::fromStdString(text));
    // The low four bits choose the buttons and the higher bits are ignored here: 0x24 & 0xF is 4,
    // which gives Yes and No. An unlisted value gets a single OK button.
    switch (type & 0xF) {
        case 1:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case 3:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        case 4:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            break;
    }
    switch (box.exec()) {
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        case QMessageBox::Cancel:
            return IDCANCEL;
        default:
            return IDOK;
    }
}

BOOL CWinApp::DoPromptFileName(std::string& fileName, UINT titleId, DWORD flags,
                               BOOL openFileDialog, CDocTemplate* docTemplate) {
    // Made on demand, so a prompt works even before a template has been added. OpenDocumentFile
    // does not do this and returns null without a manager.
    if (!m_pDocManager)
        m_pDocManager = std::make_unique<CDocManager>();
    return m_pDocManager->DoPromptFileName(fileName, titleId, flags, openFileDialog, docTemplate);
}

void CWinApp::SetRegistryKey(const char* company) {
    m_pszRegistryKey = company ? company : "";
    // Copies the application name as it is now; a later change to m_pszAppName does not reach the
    // profile.
    m_pszProfileName = m_pszAppName;
    pixvane::profile::SetRegistryKey(m_pszRegistryKey, m_pszProfileName);
}

void CWinApp::LoadStdProfileSettings(UINT maxRecent) {
    m_pRecentFileList = std::make_unique<CRecentFileList>(
        ID_FILE_MRU_FILE1, "Recent File List", "File%d", int(std::min(maxRecent, kMruCount)));
    m_pRecentFileList->ReadList();
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate) {
    if (!m_pDocManager)
        m_pDocManager = std::make_unique<CDocManager>();
    m_pDocManager->AddDocTemplate(docTemplate);
}

CDocument* CWinApp::OpenDocumentFile(const std::string& path) {
    return m_pDocManager ? m_pDocManager->OpenDocumentFile(path) : nullptr;
}

void CWinApp::AddToRecentFileList(const std::string& path) {
    if (m_pRecentFileList) {
        m_pRecentFileList->Add(path);
        // Saved at once as well as in ExitInstance, so the entry is kept even if the program does
        // not end normally.
        m_pRecentFileList->WriteList();
    }
}

void CWinApp::SetArguments(int argc, char** argv) {
    m_arguments.clear();
    // Starts at 1 to leave out the program's own name.
    for (int k = 1; k < argc; ++k)
        m_arguments.emplace_back(argv[k]);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    ParseArguments(m_arguments, info);
}

void CWinApp::ParseArguments(const std::vector<std::string>& arguments, CCommandLineInfo& info) {
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const std::string& arg = arguments[k];
        const bool last = k + 1 == arguments.size();
        // Switches start with '-' or '/' as the class library reads them;
        // "--name" is read as the switch "name". A lone "-" is a file name.
        if (arg.size() > 1 && arg[0] == '-') {
            // "--name" skips two characters and "-n" skips one. A bare "--" is too short for the
            // first case and arrives as the switch "-". A path such as "/home/a.txt" takes the
            // file branch below.
            const std::size_t skip = arg.size() > 2 && arg[1] == '-' ? 2 : 1;
            info.ParseParam(arg.c_str() + skip, TRUE, last);
        } else {
            info.ParseParam(arg.c_str(), FALSE, last);
        }
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
    switch (info.m_nShellCommand) {
        case CCommandLineInfo::FileNew:
            OnFileNew();
            // OnFileNew returns nothing, so success is judged by whether a main window exists
            // afterwards.
            return m_pMainWnd != nullptr;
        case CCommandLineInfo::FileOpen:
            return OpenDocumentFile(info.m_strFileName) != nullptr;
        default:
            return TRUE;
    }
}

void CWinApp::OnFileNew() {
    if (m_pDocManager)
        m_pDocManager->OnFileNew();
}

void CWinApp::OnFileOpen() {
    if (m_pDocManager)
        m_pDocManager->OnFileOpen();
}

void CWinApp::OnAppExit() {
    // Sent as a close request, so leaving by the menu takes the same path through the window as
    // closing it directly.
    if (m_pMainWnd)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::OnOpenRecentFile(UINT id) {
    if (!m_pRecentFileList)
        return;
    const int index = int(id - ID_FILE_MRU_FILE1);
    if (index < 0 || index >= m_pRecentFileList->GetCount())
        return;
    // A copy, because opening a document can change the list while the path is still in use.
    const std::string path = (*m_pRecentFileList)[index];
    // A file that fails to open loses its entry; the change is stored at the next WriteList.
    if (!OpenDocumentFile(path))
        m_pRecentFileList->Remove(index);
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* ui) {
    if (!m_pRecentFileList || m_pRecentFileList->GetSize() == 0) {
        ui->Enable(FALSE);
        return;
    }
    m_pRecentFileList->UpdateMenu(ui, AfxLoadText(57616, "Recent File").c_str());
    ui->m_bEnableChanged = TRUE;
}

CFrameWnd* CWinApp::GetMainFrame() const {
    return dynamic_cast<CFrameWnd*>(m_pMainWnd);
}
