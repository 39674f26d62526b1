#pragma once

// The main window: the frame around the main view. It comes back where the
// user left it (setting "FrameMain": show command, then top, left, bottom
// and right of the normal window in work-area coordinates, each followed by
// ','), kept inside the work area, and carries the program's menu with the
// exporter and uploader plug-ins as commands of its fourth pop-up.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/FrameWnd.h"

class CMenu;

// The plug-in commands of the fourth pop-up.
constexpr UINT ID_PLUGIN_FIRST = 32977;
constexpr UINT ID_PLUGIN_LAST = 32986;

class CMainFrame : public CFrameWnd {
    DECLARE_COMMAND_MAP()
public:
    CMainFrame();
    ~CMainFrame() override;

    // The program's owner-drawn menu (resource 127, with the pictures of
    // tool bar 127) with the plug-in commands; the caller shows it
    // (CLumicastApp::RebuildMainMenu).
    std::unique_ptr<CMenu> BuildMenu();
    // Keeps the menu the frame shows; the one before goes.
    void AdoptMenu(std::unique_ptr<CMenu> menu);

    // The placement text of the window as it is now.
    std::string PlacementText() const;
    // The frame rectangle and show command a placement text gives, inside
    // workArea (the screen's work area in screen coordinates); FALSE when
    // the text holds fewer than five numbers.
    static BOOL ParsePlacement(const std::string& text, const RECT& workArea, RECT* frame,
                               int* showCommand);
    // The names the plug-in commands get, exporters first, at most ten.
    static std::vector<std::string> PluginCommandNames(const std::vector<std::string>& exporters,
                                                       const std::vector<std::string>& uploaders);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // "name* - program" while the project has unsaved changes.
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) override;
    void OnMeasureItem(int id, MEASUREITEMSTRUCT* item) override;
    // 32938: the project and its media packed into one file.
    void OnPackProject();
    void OnClose() override;
    BOOL OnEraseBkgnd(HDC dc) override;

private:
    std::unique_ptr<CMenu> m_menu;
};
