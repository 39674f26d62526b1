#pragma once

// The application object of the main program: starts the process (the
// start-up environment, the document template, the command line), shows the
// main frame, hands a start-up request ("burn" a folder, "import" a list of
// files) to the main view, and carries out the application's commands.
//
// The dialogs it shows live above this layer; the program installs them
// (SetDialogs). A command whose dialog is not installed is disabled.

#include <cstdio>
#include <functional>
#include <string>

#include "platform/ui/WinApp.h"

class CMainFrame;

// Commands of the application object beyond the framework's.
constexpr UINT ID_HELP_GUIDE = 32778;     // the local user guide
constexpr UINT ID_HELP_WEB_HOME = 32775;  // web page of text 10390
constexpr UINT ID_HELP_WEB_MORE = 32772;  // web page of text 10388

// Texts: the application title, the guide's file name, the two web pages.
constexpr UINT IDS_GUIDE_FILE = 10156;
constexpr UINT IDS_WEB_HOME = 10390;
constexpr UINT IDS_WEB_MORE = 10388;
constexpr UINT IDR_MAINFRAME = 127;  // document template, menu, accelerators

// The command line: "-burn <folder>" and "-import <list file>" (also with
// "--"), compared exactly; the path after them comes through the base class
// as its file name. "--help" and "--version" are the program's own.
class CCommandLineInfo2 : public CCommandLineInfo {
public:
    enum Mode { None = 0, Burn = 1, Import = 2 };
    void ParseParam(const char* param, BOOL isSwitch, BOOL isLast) override;

    int mode = None;
    std::string path;
    bool help = false;
    bool version = false;
};

// Prompts start in the remembered project folder and remember the folder
// chosen.
class CDocManagerEx : public CDocManager {
public:
    using CDocManager::DoPromptFileName;
    BOOL DoPromptFileName(std::string& fileName, UINT titleId, DWORD flags, BOOL openFileDialog,
                          const Filters& filters) override;
};

class CLumicastApp : public CWinApp {
    DECLARE_COMMAND_MAP()
public:
    // Dialogs of the layer above, installed by the program before InitInstance.
    struct Dialogs {
        std::function<void()> splash;
        std::function<void(CWnd* parent)> about;
    };
    static void SetDialogs(Dialogs dialogs);

    CLumicastApp();
    BOOL InitInstance() override;
    int DoMessageBox(const std::string& text, UINT type, UINT helpId) override;

    // Builds the frame's menu anew and shows it.
    void RebuildMainMenu();
    CMainFrame* GetMainFrame() const;

    // --help and --version print their text on out and answer true; the
    // program then ends with exit code 0, before any window exists.
    static bool PrintInfo(int argc, char** argv, std::FILE* out);
    // The text printed for --help and --version.
    static std::string HelpText();
    static std::string VersionText();
    // What the command line left InitInstance to return to the caller: the
    // exit code when InitInstance returned FALSE.
    int m_nExitCode = 0;
    // The path of the start-up request; lives as long as the application,
    // since the posted request points at it.
    std::string m_strRequestPath;

protected:
    void OnFileOpen();
    void OnAppAbout();
    void OnUpdateAppAbout(CCmdUI* ui);
    void OnHelpGuide();
    void OnUpdateHelpGuide(CCmdUI* ui);
    void OnWebHome();
    void OnWebMore();
    void OnUpdateWebHome(CCmdUI* ui);
    void OnUpdateWebMore(CCmdUI* ui);
};

// The start-up routine: the settings the environment keeps, the organiser
// button, the splash and the update check. Always TRUE.
BOOL InitAppEnvironment();

// The local user guide's path: the program folder and text 10156; empty when
// the text is missing or names anything outside the program folder.
std::string UserGuidePath();
