#pragma once

// The application object: one per program. It starts the program
// (InitInstance), runs the message loop with idle-time updates (Run, OnIdle)
// and ends it (ExitInstance); it keeps the document templates through its
// document manager, the recent-file list and the profile key, and carries out
// the application's commands: new, open, the recent files and exit.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/CmdTarget.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/RecentFileList.h"

class CWnd;
class CFrameWnd;

// The command line as the framework reads it: the first plain parameter is
// the file; ParseParam sees each parameter (switches without their '-', '/'
// or "--").
class CCommandLineInfo {
public:
    enum { FileNew, FileOpen, FileNothing = -1 };
    virtual ~CCommandLineInfo() = default;
    virtual void ParseParam(const char* param, BOOL isSwitch, BOOL isLast);

    int m_nShellCommand = FileNew;
    std::string m_strFileName;
};

class CDocManager {
public:
    virtual ~CDocManager();
    void AddDocTemplate(CDocTemplate* docTemplate);  // takes it
    CDocTemplate* GetFirstTemplate() const {
        return m_templates.empty() ? nullptr : m_templates.front().get();
    }
    const std::vector<std::unique_ptr<CDocTemplate>>& GetTemplates() const { return m_templates; }
    virtual void OnFileNew();
    virtual void OnFileOpen();
    virtual CDocument* OpenDocumentFile(const std::string& path);
    // The file name to open or save as: fileName in (the start), the chosen
    // path out. TRUE when the user confirmed.
    virtual BOOL DoPromptFileName(std::string& fileName, UINT titleId, DWORD flags,
                                  BOOL openFileDialog, CDocTemplate* docTemplate);
    // The same with filters of the caller's: name and pattern pairs, the
    // first pattern's extension the default one.
    using Filters = std::vector<std::pair<std::string, std::string>>;
    virtual BOOL DoPromptFileName(std::string& fileName, UINT titleId, DWORD flags,
                                  BOOL openFileDialog, const Filters& filters);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL endSession);

    // The filter list of a dialog for docTemplate (every template when
    // null): "name (*.ext)" and "*.ext" pairs, the all-files entry last;
    // defaultExt gets the first extension.
    std::vector<std::pair<std::string, std::string>> BuildFilters(CDocTemplate* docTemplate,
                                                                  std::string* defaultExt) const;

private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
};

class CWinApp : public CCmdTarget {
    DECLARE_COMMAND_MAP()
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Starts the program: FALSE ends it at once.
    virtual BOOL InitInstance();
    // The message loop, with OnIdle when the queue runs empty, then
    // ExitInstance; the process's exit code.
    virtual int Run();
    virtual int ExitInstance();
    // count: how often it ran since the last message; TRUE for more idle calls.
    virtual BOOL OnIdle(long count);
    // Every message box of the framework; the default is Qt's.
    virtual int DoMessageBox(const std::string& text, UINT type, UINT helpId);
    // The prompt for a file name, through the document manager.
    virtual BOOL DoPromptFileName(std::string& fileName, UINT titleId, DWORD flags,
                                  BOOL openFileDialog, CDocTemplate* docTemplate);

    void SetRegistryKey(const char* company);
    // The recent-file list with that many entries, read from the profile.
    void LoadStdProfileSettings(UINT maxRecent = 4);
    void AddDocTemplate(CDocTemplate* docTemplate);
    virtual CDocument* OpenDocumentFile(const std::string& path);
    virtual void AddToRecentFileList(const std::string& path);

    // The program's arguments (set before InitInstance by the caller of Run).
    void SetArguments(int argc, char** argv);
    void ParseCommandLine(CCommandLineInfo& info);
    static void ParseArguments(const std::vector<std::string>& arguments, CCommandLineInfo& info);
    // Carries out the command line: a new document, or the file opened.
    BOOL ProcessShellCommand(CCommandLineInfo& info);

    std::string m_pszAppName;
    std::string m_pszProfileName;
    std::string m_pszRegistryKey;
    CWnd* m_pMainWnd = nullptr;
    int m_nCmdShow = 1;  // SW_SHOWNORMAL
    std::unique_ptr<CDocManager> m_pDocManager;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    std::vector<std::string> m_arguments;

protected:
    void OnFileNew();
    void OnFileOpen();
    void OnAppExit();
    void OnOpenRecentFile(UINT id);
    void OnUpdateRecentFileMenu(CCmdUI* ui);
    // The main frame of the one document template, when there is one.
    CFrameWnd* GetMainFrame() const;

private:
    void InstallDocumentHooks();
    bool m_inIdle = false;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// Through the application's DoMessageBox (Qt's box without one).
int AfxMessageBox(const std::string& text, UINT type = 0, UINT helpId = 0);
int AfxMessageBox(UINT textId, UINT type = 0, UINT helpId = 0);

// The texts of the framework's numbers (AFX_IDS_..., the document
// strings); the program sets its resource library here.
using TextSource = bool (*)(UINT id, std::string& text);
void AfxSetTextSource(TextSource source);
std::string AfxLoadText(UINT id, const char* fallback = "");

// Tests stand in for the file dialog of DoPromptFileName: given the start
// name and whether it opens, the chosen path (empty: cancelled).
using PromptSeam = std::function<std::string(const std::string& start, BOOL open)>;
void SetPromptFileNameSeam(PromptSeam seam);
