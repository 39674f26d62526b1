/*
 * Restores the main window from a saved placement text before creation and writes that text back
 * on close, so ParsePlacement and PlacementText must agree on one format. BuildMenu makes the
 * owner-drawn menu with the plug-in names and hands it to its caller, while AdoptMenu takes
 * ownership of the one being shown. The message handlers then pass mnemonic, pop-up and measuring
 * messages for owner-drawn menus to CCtrlMenu and leave the rest to the base class. Packing is
 * delegated to PackProject, which gets callbacks for the file prompt and the view refresh.
 */
#include "shell/MainFrm.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <QWidget>

#include "controls/CtrlMenu.h"
#include "core/render/DllResourceString.h"
#include "output/plugin/PluginMgr.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WinApp.h"
#include "services/Settings.h"
#include "shell/LumicastApp.h"
#include "shell/PackCommands.h"
#include "core/model/MainDoc.h"

BEGIN_COMMAND_MAP(CMainFrame, CFrameWnd)
ON_COMMAND(32938, OnPackProject)
END_COMMAND_MAP()

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

// Each number must be followed directly by a comma, the fifth included, or the text is refused and
// the outputs stay untouched. With a work area of 0,0 to 1920,1040, "1,10,20,610,820," gives show
// command 1 and the frame 20,10 to 820,610.
BOOL CMainFrame::ParsePlacement(const std::string& text, const RECT& work, RECT* frame,
                                int* showCommand) {
    int values[5];
    const char* p = text.c_str();
    for (int& v : values) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p || *end != ',')
            return FALSE;
        // The limit makes the narrowing to int harmless and keeps the later differences and sums
        // far from overflow: right - left is at most 2000000.
        v = int(std::clamp(n, -1000000L, 1000000L));
        p = end + 1;
    }
    const int top = values[1], left = values[2], bottom = values[3], right = values[4];
    const int workW = work.right - work.left, workH = work.bottom - work.top;
    // A window from a larger or a missing monitor is brought inside the
    // work area on every side, shrunk when it is bigger than the area.
    int width = std::clamp(right - left, 1, std::max(1, workW));
    // std::clamp needs a lower bound that is not above the upper one, so the area counts as at
    // least 1 pixel high here.
    int height = std::clamp(bottom - top, 1, std::max(1, workH));
    // The stored position is relative to the work area, so its origin is added back. For an area
    // from 0 to 1920, a saved left of 2500 with a width of 800 becomes 1920 - 800 = 1120.
    int x = std::clamp(int(work.left) + left, int(work.left), int(work.right) - width);
    int y = std::clamp(int(work.top) + top, int(work.top), int(work.bottom) - height);
    *frame = RECT{x, y, x + width, y + height};
    *showCommand = values[0];
    return TRUE;
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    RECT frame;
    int show = 0;
    // When no valid placement is stored, cs goes to the base class as it came in.
    if (ParsePlacement(GetSettingString("FrameMain", ""), ScreenWorkArea(), &frame, &show)) {
        // The rectangle travels in cs, but the show command has to go through the application
        // object.
        if (CWinApp* app = AfxGetApp())
            app->m_nCmdShow = show;
        cs.x = frame.left;
        cs.y = frame.top;
        cs.cx = frame.right - frame.left;
        cs.cy = frame.bottom - frame.top;
    }
    return CFrameWnd::PreCreateWindow(cs);
}

// Writes what ParsePlacement reads, including the last comma. With the work area starting at 0,40,
// a normal window from 100,50 to 900,650 gives "1,10,100,610,900,".
std::string CMainFrame::PlacementText() const {
    RECT r{};
    GetWindowRect(&r);
    int show = SW_SHOWNORMAL;
    // GetWindowRect describes the maximised or minimised window, so the normal place is fetched
    // separately. If none can be had, the current rectangle is kept.
    if (IsZoomed() || IsIconic()) {
        show = IsZoomed() ? SW_MAXIMIZE : SW_SHOWMINIMIZED;
        // The normal place of a maximised window, frame included.
        if (QWidget* w = GetWidget()) {
            const QRect normal = w->normalGeometry();
            const QMargins m = FrameMarginsOf(w, GetStyle(), GetExStyle());
            // QRect::right() is left + width - 1, so 1 is added to get the exclusive edge a RECT
            // holds: left 100 and width 800 give 899 + 1 = 900. The margins widen Qt's frameless
            // geometry to the outer frame.
            if (normal.isValid())
                r = RECT{normal.left() - m.left(), normal.top() - m.top(),
                         normal.right() + 1 + m.right(), normal.bottom() + 1 + m.bottom()};
        }
    }
    const RECT work = ScreenWorkArea();
    // Five ints of up to 11 characters, five commas and the terminator need 61 bytes at most.
    char text[96];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,", show, int(r.top - work.top),
                  int(r.left - work.left), int(r.bottom - work.top), int(r.right - work.left));
    return text;
}

void CMainFrame::OnClose() {
    // Saved before the base class handles the close, since that may destroy the window whose
    // rectangle is read.
    WriteSettingString("FrameMain", PlacementText().c_str());
    CFrameWnd::OnClose();
}

BOOL CMainFrame::OnEraseBkgnd(HDC) {
    return TRUE;  // the view covers everything
}

std::vector<std::string> CMainFrame::PluginCommandNames(const std::vector<std::string>& exporters,
                                                        const std::vector<std::string>& uploaders) {
    std::vector<std::string> names;
    // Both ends of the id range count: 32986 - 32977 + 1 = 10. With eight exporters and five
    // uploaders, just the first two uploaders get a command.
    const std::size_t most = ID_PLUGIN_LAST - ID_PLUGIN_FIRST + 1;
    for (const auto* list : {&exporters, &uploaders})
        for (const std::string& name : *list)
            if (names.size() < most)
                names.push_back(name);
    return names;
}

std::unique_ptr<CMenu> CMainFrame::BuildMenu() {
    CCtrlMenu::SetImageSize(24, 24);
    auto menu = std::make_unique<CCtrlMenu>();
    // A failed load still returns a menu object, without pictures or plug-in commands, so the
    // caller does not get null.
    if (!menu->LoadMenuById(IDR_MAINFRAME))
        return menu;
    menu->LoadToolbarImages(IDR_MAINFRAME);
    std::vector<std::string> exporters, uploaders;
    char buffer[256];
    CExporterMgr& exp = CExporterMgr::Get();
    for (int k = 0; k < exp.GetCount(); ++k) {
        // The buffer is reused, so it is emptied first; a plug-in that writes nothing then yields
        // an empty name instead of the previous one. The last byte is set afterwards to end a name
        // that filled the buffer.
        buffer[0] = '\0';
        exp.GetAt(k)->GetName(buffer, sizeof buffer);
        buffer[sizeof buffer - 1] = '\0';
        exporters.push_back(CDllResourceString(buffer));
    }
    CUploaderMgr& up = CUploaderMgr::Get();
    for (int k = 0; k < up.GetCount(); ++k) {
        buffer[0] = '\0';
        up.GetAt(k)->GetName(buffer, sizeof buffer);
        buffer[sizeof buffer - 1] = '\0';
        uploaders.push_back(CDllResourceString(buffer));
    }
    // Positions count from zero, so 3 is the fourth pop-up; reordering the menu resource would
    // move the plug-in commands. If that pop-up is not a CCtrlMenu, the cast gives null and none
    // are added.
    auto* sub =
        dynamic_cast<CCtrlMenu*>(CMenu::FromHandlePermanent(::GetSubMenu(menu->m_hMenu, 3)));
    if (sub) {
        // Ids follow the order of the names, so the name at index k has the id 32977 + k. The cap
        // in PluginCommandNames keeps this within ID_PLUGIN_LAST.
        UINT id = ID_PLUGIN_FIRST;
        for (const std::string& name : PluginCommandNames(exporters, uploaders))
            sub->AppendItem(name.c_str(), 0, id++);
    }
    return menu;
}

LRESULT CMainFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // For this message lParam is the menu handle, and wParam holds the typed character in its low
    // word and the menu type in its high word.
    if (msg == WM_MENUCHAR) {
        CMenu* menu = CMenu::FromHandle(reinterpret_cast<HMENU>(lParam));
        if (CCtrlMenu::IsCtrlMenu(menu))
            return CCtrlMenu::OnMenuChar(LOWORD(wParam), HIWORD(wParam), menu);
    }
    return CFrameWnd::WindowProc(msg, wParam, lParam);
}

void CMainFrame::OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) {
    CFrameWnd::OnInitMenuPopup(popup, index, sysMenu);
    if (!sysMenu && CCtrlMenu::IsCtrlMenu(popup))
        CCtrlMenu::OnInitMenuPopup(popup);
}

void CMainFrame::OnMeasureItem(int id, MEASUREITEMSTRUCT* item) {
    // A pop-up item's id is its sub-menu's handle; the member menu measures
    // the items of the owner-drawn menus it knows.
    const HMENU asked = reinterpret_cast<HMENU>(UINT_PTR(item->itemID));
    // An ordinary command's id is no menu handle, so both handle checks must pass before it is
    // treated as one. Until AdoptMenu has been called, the base class measures.
    if (item->CtlType == ODT_MENU && ::IsMenu(asked) && CCtrlMenu::IsCtrlMenuHandle(asked) &&
        m_menu)
        m_menu->MeasureItem(item);
    else
        CFrameWnd::OnMeasureItem(id, item);
}

// The assignment destroys the menu held before, so nothing may use its handle after this call.
void CMainFrame::AdoptMenu(std::unique_ptr<CMenu> menu) {
    m_menu = std::move(menu);
}

void CMainFrame::OnPackProject() {
    auto* doc = dynamic_cast<CMainDoc*>(GetActiveDocument());
    CWinApp* app = AfxGetApp();
    if (!doc || !app || !app->m_pDocManager)
        return;
    PackCommandHooks hooks;
    // The name is both the proposal and the result of the prompt, and an empty return means the
    // user cancelled. A title "Trip.abc" with the extension "zip" is proposed as "Trip.zip".
    hooks.askPackagePath = [doc, app](const std::string& extension,
                                      const std::string& description) {
        std::string name = doc->GetTitle();
        if (const auto dot = name.rfind('.'); dot != std::string::npos)
            name.erase(dot);
        name += "." + extension;
        const CDocManager::Filters filters{{description, "*." + extension},
                                           {AfxLoadText(AFX_IDS_ALLFILTER, "All files"), "*"}};
        if (!app->m_pDocManager->DoPromptFileName(name, AFX_IDS_SAVEFILE, OFN_OVERWRITEPROMPT,
                                                  FALSE, filters))
            return std::string();
        return name;
    };
    hooks.updateAllViews = [doc] { doc->UpdateAllViews(nullptr, 0, nullptr); };
    PackProject(*doc, "zip", 10164, hooks);
}

void CMainFrame::OnUpdateFrameTitle(BOOL addToTitle) {
    std::string title = AfxGetApp() ? AfxGetApp()->m_pszAppName : std::string();
    CDocument* doc = GetActiveDocument();
    // Without the frame style, a document or a title, the caption is the program name alone.
    if (addToTitle && (m_dwFrameStyle & FWS_ADDTOTITLE) && doc && !doc->GetTitle().empty()) {
        const std::string name = doc->GetTitle() + (doc->IsModified() ? "*" : "");
        title = title.empty() ? name : name + " - " + title;
    }
    // Setting the text only on a change spares the caption needless repaints.
    if (title != GetWindowText())
        SetWindowText(title.c_str());
}
