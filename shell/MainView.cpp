/*
 * Hosts the page panels above the bars and carries commands, updates and focus between them and
 * the document. OnCreate builds both children and links them, OnSize divides the client area, and
 * OnUpdate passes document changes to both while m_updating blocks re-entry. Commands are offered
 * to the routed panels before the view's own map, except the clipboard ones, which follow the
 * keyboard focus. A start-up request arrives as WM_USER and ends in CarryOutRequest, which either
 * sets the burn folder or imports a list into the active album.
 */
#include "shell/MainView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/model/Album.h"
#include "core/model/MainDoc.h"
#include "core/model/Project.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/ui/CmdIds.h"
#include "platform/ui/Edit.h"
#include "platform/ui/SysColor.h"
#include "platform/ui/WinApp.h"
#include "controls/CtrlMsgBox.h"
#include "services/AppContext.h"
#include "services/Settings.h"
#include "platform/ui/ShellInfo.h"
#include "shell/BarMgr.h"
#include "shell/PanelMgr.h"
#include "shell/PanelOvervw.h"
#include "util/FileUtil.h"

namespace {

// The ids that OnCmdMsg keeps from the routed panels, so that they reach OnClipboard and
// OnUpdateClipboard.
bool IsClipboardCommand(UINT id) {
    return id == ID_EDIT_COPY || id == ID_EDIT_CUT || id == ID_EDIT_PASTE ||
           id == ID_EDIT_SELECT_ALL;
}

// The menu's bar commands and the bar manager's commands they send.
constexpr UINT kBarMenuCmds[] = {32780, 32781, 32803, 32793, 32786};
// A menu id's index in kBarMenuCmds is added to this base. 32793 at index 3 sends 4179, and 32786
// at index 4 sends 4180, which equals kBurnBarCmd; keep the order of the table in step with these
// numbers.
constexpr UINT kFirstBarCmd = 4176;
constexpr UINT kBurnBarCmd = 4180;

constexpr const char* kImportSlides =
    "jpg;jpeg;gif;bmp;png;tif;tiff;pcx;pgm;pct;pict;tga;wmf;eps;mpg;mpeg;avi;mov;mp4;m4v;3gp";
// mp4, m4v, mov, mpg and 3gp stand in both lists. ImportList tests the slide list first, so such
// files are added as slides, not as music.
constexpr const char* kImportMusic = "mp3;wav;wma;mpa;mp2;m2a;mp4;m4v;mov;mpg;3gp";

// Also removes the carriage return that a list with Windows line ends leaves on each line. For "
// a.jpg\r" the first kept index is 1 and the last 5, so 5 characters remain. Once a first
// character is found, the search for the last one cannot fail.
std::string Trim(const std::string& s) {
    const char* blanks = " \t\r\n\f\v";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

}  // namespace

// The ranges of a single id are deliberate: a range handler receives the id, which lets several
// commands share OnClipboard or OnShowBar.
BEGIN_COMMAND_MAP(CMainView, CView)
ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
ON_COMMAND(ID_EDIT_REDO, OnEditRedo)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateEditUndo)
ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, OnUpdateEditRedo)
ON_COMMAND_RANGE(ID_EDIT_COPY, ID_EDIT_COPY, OnClipboard)
ON_COMMAND_RANGE(ID_EDIT_CUT, ID_EDIT_CUT, OnClipboard)
ON_COMMAND_RANGE(ID_EDIT_PASTE, ID_EDIT_PASTE, OnClipboard)
ON_COMMAND_RANGE(ID_EDIT_SELECT_ALL, ID_EDIT_SELECT_ALL, OnClipboard)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateClipboard)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateClipboard)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdateClipboard)
ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, OnUpdateClipboard)
ON_COMMAND(33071, OnToggleCheckUpdate)
ON_UPDATE_COMMAND_UI(33071, OnUpdateCheckUpdate)
ON_UPDATE_COMMAND_UI_RANGE(32776, 32776, OnUpdateLater)
ON_COMMAND_RANGE(32780, 32781, OnShowBar)
ON_COMMAND_RANGE(32786, 32786, OnShowBar)
ON_COMMAND_RANGE(32793, 32793, OnShowBar)
ON_COMMAND_RANGE(32803, 32803, OnShowBar)
ON_UPDATE_COMMAND_UI_RANGE(32932, 32932, OnUpdateLater)
END_COMMAND_MAP()

CMainView::CMainView() = default;

// The bars' window is destroyed while the page host given to it in OnCreate still exists. The bar
// manager object itself lives on until the members are destroyed, so its destructor must not use
// the pages.
CMainView::~CMainView() {
    if (m_bars && m_bars->GetSafeHwnd())
        m_bars->DestroyWindow();
    m_pages.reset();
}

int CMainView::OnCreate() {
    if (CView::OnCreate() == -1)
        return -1;
    // Both children start with an empty rectangle, and OnSize gives them their real place.
    const RECT none{0, 0, 0, 0};
    m_pages = std::make_unique<CPanelMgr>();
    if (!m_pages->Create(none, this, kPageHostId)) {
        // A child that could not be created is dropped again, so the null checks in the other
        // methods cover a failed start as well.
        m_pages.reset();
        return -1;
    }
    // Created after the pages, because the bar manager is handed the page host and the burn bar is
    // tied to the burn page.
    m_bars = std::make_unique<CBarMgr>();
    if (!m_bars->Create(none, this, kBarsId)) {
        m_bars.reset();
        return -1;
    }
    m_bars->SetPageHost(m_pages.get());
    // The burn page's recorders decide the modes the burn bar offers.
    m_bars->GetBurnBar().FollowDrives(m_pages->GetBurnPage());

    // A folder dropped on the slides becomes an album group of the tree; the
    // tree takes slides from the album page's view on screen.
    CPanelOvervwTree& tree = m_pages->GetOverview().GetTree();
    CPanelMain& page = m_pages->GetMainPage();
    // The capture refers to the tree object itself, not to the local name, so the stored hooks
    // remain usable after OnCreate for as long as that tree exists.
    const auto newGroup = [&tree](const std::string& name) {
        return tree.NewFolderGroup(name) != FALSE;
    };
    page.GetListView().SetNewGroupHook(newGroup);
    page.GetStoryboard().SetNewGroupHook(newGroup);
    // The view is asked for at each call, since the album page can change its current view later.
    tree.SetViewHook([&page] { return page.GetCurrentView(); });
    // The desktop's small file icons for the detail view; shared, never ours.
    page.SetImageList(pixvane::shell::SystemSmallImages(), LVSIL_SMALL);
    // The browser's icons are indexed in the platform's list of file kinds.
    m_bars->AttachImageList(GetSysImageList(FALSE));
    return 0;
}

void CMainView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    // The bars get their height first, capped at the client height, and the pages take the rest.
    // With cy 600 and bars of 180, the pages are 420 high and the bars start at 420; with cy 100
    // the bars take all 100 and the pages 0.
    const int h = m_bars ? std::min(m_bars->GetHeight(), cy) : 0;
    if (m_pages && m_pages->GetSafeHwnd())
        m_pages->SetWindowPos(nullptr, 0, 0, cx, std::max(0, cy - h), SWP_NOZORDER);
    if (m_bars && m_bars->GetSafeHwnd())
        m_bars->SetWindowPos(nullptr, 0, std::max(0, cy - h), cx, h, SWP_NOZORDER);
}

void CMainView::OnSetFocus(CWnd* oldWnd) {
    // The view does not keep the focus when the album page has a live window to take it, so typing
    // goes to the slides.
    CPanelMainList* view = m_pages ? m_pages->GetMainPage().GetCurrentView() : nullptr;
    if (view && view->GetWnd() && view->GetWnd()->GetSafeHwnd())
        view->GetWnd()->SetFocus();
    else
        CView::OnSetFocus(oldWnd);
}

void CMainView::OnUpdate(CView*, LPARAM hint, CObject* hintObject) {
    // An update sent while one is passed on is dropped.
    if (m_updating)
        return;
    // The flag must be cleared on each way out. A return added between here and the reset would
    // block all later updates.
    m_updating = 1;
    // Until the project tree picks one, the first album is the one worked on.
    CMainDoc* doc = GetDocument();
    // Done before the panels are updated, so that they already find an active album when they
    // reload. An album that is already active is left alone.
    if (hint == kHintProject && doc != nullptr && GetActiveAlbum() == nullptr &&
        doc->GetProject()->GetAlbumCount() > 0)
        doc->GetProject()->SetCurrentAlbum(doc->GetProject()->GetAlbum(0));
    if (m_pages && m_pages->GetSafeHwnd())
        m_pages->OnUpdate(hint, hintObject);
    if (m_bars && m_bars->GetSafeHwnd())
        m_bars->OnUpdate(hint, hintObject);
    m_updating = 0;
}

BOOL CMainView::OnCmdMsg(UINT id, int code, void* extra) {
    if (!IsClipboardCommand(id)) {
        CAppContext* context = GetAppContext();
        // The slots are asked in order, and the first panel that handles the command ends the
        // search. This covers state updates as well as commands, so the panel that enables an item
        // is normally the one that carries it out.
        for (unsigned slot = 0; slot < PANEL_COUNT; ++slot) {
            if (!context->IsPanelRouted(slot))
                continue;
            // A slot whose panel is null or no command target gives null here and is skipped.
            auto* target = dynamic_cast<CCmdTarget*>(context->GetPanel(slot));
            if (target != nullptr && target->OnCmdMsg(id, code, extra))
                return TRUE;
        }
    }
    return CView::OnCmdMsg(id, code, extra);
}

void CMainView::OnClipboard(UINT id) {
    CWnd* focus = CWnd::GetFocus();
    if (focus == nullptr || !focus->GetSafeHwnd())
        return;
    // An edit control takes its own clipboard messages.
    if (dynamic_cast<CEdit*>(focus) != nullptr) {
        switch (id) {
            case ID_EDIT_COPY:
                focus->SendMessage(WM_COPY);
                break;
            case ID_EDIT_CUT:
                focus->SendMessage(WM_CUT);
                break;
            case ID_EDIT_PASTE:
                focus->SendMessage(WM_PASTE);
                break;
            // Four ids are mapped to this handler, so what remains is Select All; 0 to -1 selects
            // the whole text.
            default:
                focus->SendMessage(EM_SETSEL, 0, -1);
                break;
        }
        return;
    }
    // Posted, not sent, so the focused window handles the command from the message queue after
    // this handler has returned.
    focus->PostMessage(WM_COMMAND, id, 0);
}

void CMainView::OnUpdateClipboard(CCmdUI* ui) {
    CWnd* focus = CWnd::GetFocus();
    // Returning here, or below for an edit control, leaves the item's state as it was.
    if (focus == nullptr || focus == this || !focus->GetSafeHwnd())
        return;
    if (dynamic_cast<CEdit*>(focus) != nullptr)
        return;
    auto* target = dynamic_cast<CCmdTarget*>(focus);
    if (target != nullptr && target->OnCmdMsg(ui->m_nID, CN_UPDATE_COMMAND_UI, ui))
        return;
    // No state handler: enabled only when the window carries the command out.
    CCmdTarget::CmdHandlerInfo info;
    // With a handler info passed, OnCmdMsg only reports whether a handler exists and does not run
    // the command.
    ui->Enable(target != nullptr && target->OnCmdMsg(ui->m_nID, CN_COMMAND, &info));
}

void CMainView::OnToggleCheckUpdate() {
    // A missing setting counts as on, so the first toggle stores 0. A value other than 0 also
    // toggles to 0.
    WriteSettingInt("CheckUpdate", GetSettingInt("CheckUpdate", 1) == 0 ? 1 : 0);
}

void CMainView::OnUpdateCheckUpdate(CCmdUI* ui) {
    ui->SetCheck(GetSettingInt("CheckUpdate", 1) != 0);
}

void CMainView::OnShowBar(UINT id) {
    // An id missing from the table sends nothing. For 32803, at index 2, the bars receive 4178.
    for (UINT i = 0; i < std::size(kBarMenuCmds); ++i)
        if (kBarMenuCmds[i] == id && m_bars && m_bars->GetSafeHwnd())
            m_bars->SendMessage(WM_COMMAND, kFirstBarCmd + i, 0);
}

void CMainView::OnUpdateLater(CCmdUI* ui) {
    // Their bars, pages and dialogs are not built yet.
    ui->Enable(FALSE);
}

BOOL CMainView::PreTranslateMessage(MSG* msg) {
    // Enter and Escape aimed at the view itself do nothing; a rename in the
    // tree and the cell editors take theirs as they come.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN) &&
        msg->hwnd == GetSafeHwnd())
        return TRUE;
    // F6 moves the keyboard between the page and the bars below it, which
    // Tab, going round inside each, never leaves.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F6 && SwitchPane())
        return TRUE;
    return CView::PreTranslateMessage(msg);
}

// FALSE means the focus did not move, and PreTranslateMessage then lets F6 go on to the base
// class.
BOOL CMainView::SwitchPane() {
    if (!m_pages || !m_bars || !m_bars->GetSafeHwnd())
        return FALSE;
    CWnd* focus = CWnd::GetFocus();
    bool inBars = false;
    // The focus is usually on a control deep inside a bar, so its chain of parents is searched.
    // With no focus at all, inBars stays false and the bars become the target.
    for (CWnd* w = focus; w != nullptr; w = w->GetParent())
        if (w == m_bars.get())
            inBars = true;
    CWnd* page = m_pages->GetCurrentPage();
    // When no bar is open, the capacity gauge stands in for it.
    CWnd* bars = m_bars->GetCurrentBar() != nullptr ? m_bars->GetCurrentBar()
                                                    : static_cast<CWnd*>(&m_bars->GetGauge());
    CWnd* target = inBars ? page : bars;
    if (target == nullptr || !target->GetSafeHwnd())
        return FALSE;
    CWnd* first = target->GetNextDlgTabItem(nullptr, FALSE);
    if (first == nullptr)
        return FALSE;
    first->SetFocus();
    return TRUE;
}

CMainDoc* CMainView::GetDocument() const {
    // The cast is unchecked, so this view may be attached only to a CMainDoc. Without a document
    // the result is null, which callers must test.
    return static_cast<CMainDoc*>(m_pDocument);
}

// The checks run from cheap to costly, and an empty cause means success. The result has links and
// ".." resolved: "/data/a/../b" becomes "/data/b" when both folders exist and neither is a link.
// error may be null.
std::string CMainView::ResolveBurnFolder(const std::string& path, std::string* error) {
    namespace fs = std::filesystem;
    // Passing the error code makes the file system calls report failures instead of throwing.
    std::error_code ec;
    const fs::path given(path);
    std::string cause;
    fs::path resolved;
    if (path.empty() || !given.is_absolute())
        cause = "the folder is not an absolute path";
    else if (!fs::is_directory(given, ec))
        cause = "no such folder";
    else if (resolved = fs::canonical(given, ec); ec)
        cause = ec.message();
    if (!cause.empty()) {
        if (error)
            *error = "\"" + path + "\": " + cause;
        return {};
    }
    return resolved.string();
}

int CMainView::ImportList(const std::string& listPath, CAlbum* album) {
    std::ifstream list(listPath);
    if (!list)
        return 0;
    // Without an album no line is read and the result is 0, but the list is still deleted below. A
    // list that cannot be opened stays where it is.
    int added = 0;
    for (std::string line; album != nullptr && std::getline(list, line);) {
        const std::string name = Trim(line);
        // Blank lines and files that cannot be opened for reading are skipped without a message,
        // so the count may be lower than the number of lines.
        if (name.empty() || !std::ifstream(name))
            continue;
        if (IsExtensionInList(name, kImportSlides)) {
            if (album->InsertPictureFile(name, -1))
                ++added;
        } else if (IsExtensionInList(name, kImportMusic)) {
            if (album->InsertMusicFile(name, -1))
                ++added;
        }
    }
    // Closed first, because Windows does not normally delete a file that is still open. A failed
    // delete is ignored and leaves the count unchanged.
    list.close();
    // The list is the caller's hand-over: read once, then gone.
    std::error_code ec;
    std::filesystem::remove(listPath, ec);
    return added;
}

void CMainView::CarryOutRequest(int mode, const std::string& path) {
    CMainDoc* doc = GetDocument();
    if (doc == nullptr || path.empty())
        return;
    if (mode == 1) {
        // Only a real folder becomes the output folder: the burn job deletes
        // under it.
        std::string error;
        const std::string folder = ResolveBurnFolder(path, &error);
        if (folder.empty()) {
            AfxMessageBox(("Cannot burn from " + error).c_str(), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        // Both places get the resolved path, not the text of the request, so later changes to a
        // link in that text do not redirect it.
        m_burnFolder = folder;
        doc->GetProject()->GetBurnInfo().SetOutputPath(folder);
        if (m_bars && m_bars->GetSafeHwnd()) {
            // The burn bar is brought up first, then switched to burning only, and the update
            // comes last, when the new output path is already set.
            m_bars->SendMessage(WM_COMMAND, kBurnBarCmd, 0);
            m_bars->GetBurnBar().SelectBurnOnly();
            m_bars->OnUpdate(kHintProject, nullptr);
        }
    } else if (mode == 2) {
        if (ImportList(path, GetActiveAlbum()) > 0) {
            // The imported media are the user's work: Exit asks to save them,
            // and the gauge counts them.
            doc->SetModifiedFlag(TRUE);
            if (m_pages)
                m_pages->OnUpdate(kHintProject, nullptr);
            if (m_bars && m_bars->GetSafeHwnd())
                m_bars->OnUpdate(kHintProject, nullptr);
        }
    }
}

LRESULT CMainView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER) {
        const char* path = reinterpret_cast<const char*>(lParam);
        // lParam is a bare pointer, so the sender must keep the text alive until this message is
        // handled; it is copied for the call and not freed here. Other request numbers and empty
        // paths are swallowed.
        if ((wParam == 1 || wParam == 2) && path && *path)
            CarryOutRequest(int(wParam), path);
        return 0;
    }
    return CView::WindowProc(msg, wParam, lParam);
}

BOOL CMainView::OnEraseBkgnd(HDC) {
    // Nothing needs erasing, since OnDraw fills the whole client area.
    return TRUE;
}

void CMainView::OnDraw(HDC dc) {
    // bench_startup times the program to its frame's first paint here.
    static bool reported = false;
    if (!reported && std::getenv("PIXVANE_REPORT_FIRST_PAINT")) {
        // Set before writing, so the line appears once per process however often the view is
        // painted.
        reported = true;
        std::fputs("PIXVANE_FRAME_PAINT\n", stderr);
        std::fflush(stderr);
    }
    RECT client;
    GetClientRect(&client);
    // The brush belongs to the system and must not be deleted.
    FillRect(dc, &client, GetSysColorBrush(COLOR_APPWORKSPACE));
}

void CMainView::OnEditUndo() {
    if (CMainDoc* doc = GetDocument())
        doc->OnEditUndo();
}

void CMainView::OnEditRedo() {
    if (CMainDoc* doc = GetDocument())
        doc->OnEditRedo();
}

void CMainView::OnUpdateEditUndo(CCmdUI* ui) {
    CMainDoc* doc = GetDocument();
    // Without a document the command is greyed, in line with OnEditUndo, which then does nothing.
    ui->Enable(doc && doc->CanUndo());
}

void CMainView::OnUpdateEditRedo(CCmdUI* ui) {
    CMainDoc* doc = GetDocument();
    ui->Enable(doc && doc->CanRedo());
}
