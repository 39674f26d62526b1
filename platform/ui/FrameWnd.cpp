/*
 * Implements the frame window around a document's view: its creation, command routing and end.
 * LoadFrame creates the window, and OnCreate, running inside that call, sets the menu and builds
 * the view from the pending context. Commands from menus and accelerator keys are first asked for
 * their state and skipped when disabled; OnCmdMsg offers each to the active view, the frame and
 * the application, in that order. Closing lets documents save or refuse, then destroys the window,
 * and the frame object deletes itself.
 */
#include "platform/ui/FrameWnd.h"

#include <algorithm>
#include <map>

#include <QWidget>

#include "platform/ui/CmdIds.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"

namespace {

// A local static is built on first use, so a table can be registered during static initialisation
// in any order.
std::map<UINT, std::vector<ACCEL>>& AccelTable() {
    static std::map<UINT, std::vector<ACCEL>> table;
    return table;
}

// A command's state as a menu item shows it.
class CMenuCmdUI : public CCmdUI {
public:
    void Enable(BOOL on) override {
        CCmdUI::Enable(on);
        m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
    }
    void SetCheck(int check) override {
        CCmdUI::SetCheck(check);
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    }
    void SetText(const char* text) override {
        CCmdUI::SetText(text);
        // ModifyMenu sets the item's flags along with its text, so the grey and check state is
        // read first and passed back.
        const UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION);
        m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | (state & (MF_GRAYED | MF_CHECKED)), m_nID,
                            text);
    }
};

}  // namespace

void RegisterAcceleratorResource(UINT id, std::vector<ACCEL> table) {
    AccelTable()[id] = std::move(table);
}

// Returns a copy; an unknown id gives an empty table, which PreTranslateMessage skips.
std::vector<ACCEL> LoadAccelerators(UINT id) {
    auto it = AccelTable().find(id);
    return it == AccelTable().end() ? std::vector<ACCEL>() : it->second;
}

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
    if (m_pTemplate)
        m_pTemplate->FrameDestroyed(this);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    // Both sizes must be positive to be kept. For a work area of 1600 by 900 at (0, 0) the default
    // is 1200 by 675 at (200, 112).
    if (cs.cx <= 0 || cs.cy <= 0) {
        // Three quarters of the work area, centred.
        const RECT work = ScreenWorkArea();
        const int w = work.right - work.left, h = work.bottom - work.top;
        cs.cx = w * 3 / 4;
        cs.cy = h * 3 / 4;
        cs.x = work.left + (w - cs.cx) / 2;
        cs.y = work.top + (h - cs.cy) / 2;
    }
    return TRUE;
}

namespace {
// Carries LoadFrame's context to OnCreate, since CreateEx has no parameter for it.
thread_local CCreateContext* t_pendingContext = nullptr;
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
    m_nIDResource = resourceId;
    // FWS_ADDTOTITLE is the frame's own flag, read by OnUpdateFrameTitle, and is kept out of the
    // window style.
    m_dwFrameStyle = style & FWS_ADDTOTITLE;
    CREATESTRUCT cs;
    cs.style = style & ~FWS_ADDTOTITLE;
    if (CWinApp* app = AfxGetApp())
        cs.lpszName = app->m_pszAppName;
    if (!PreCreateWindow(cs))
        return FALSE;
    const RECT rect{cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy};
    // Saved and restored, so that a frame loaded while another is being created does not lose the
    // outer one's context.
    CCreateContext* outer = t_pendingContext;
    t_pendingContext = context;
    const BOOL created = CreateEx(cs.dwExStyle, cs.lpszName.c_str(), cs.style, rect, parent, 0);
    t_pendingContext = outer;
    if (!created)
        return FALSE;
    m_accel = LoadAccelerators(resourceId);
    return TRUE;
}

int CFrameWnd::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    // The menu of the frame's resource, until someone sets another.
    auto menu = std::make_unique<CMenu>();
    if (menu->LoadMenu(m_nIDResource)) {
        m_ownMenu = std::move(menu);
        m_hMenuDefault = m_ownMenu.get();
        SetMenu(m_ownMenu.get());
    }
    if (t_pendingContext && !OnCreateClient(t_pendingContext))
        return -1;
    return 0;
}

BOOL CFrameWnd::OnCreateClient(CCreateContext* context) {
    if (!context || !context->m_pNewViewClass)
        return TRUE;
    CView* view = context->m_pNewViewClass();
    if (!view)
        return FALSE;
    // Linked to the document before Create, so that the view's creation code can already reach it.
    view->m_pDocument = context->m_pCurrentDoc;
    if (context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(view);
    if (!view->Create(nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, this, AFX_IDW_PANE_FIRST)) {
        // The document must forget the view before it is deleted, or it would keep a dangling
        // pointer.
        if (context->m_pCurrentDoc)
            context->m_pCurrentDoc->RemoveView(view);
        delete view;
        return FALSE;
    }
    if (!m_pViewActive)
        m_pViewActive = view;
    // The view was created with an empty rectangle; this gives it the client area.
    RecalcLayout();
    return TRUE;
}

void CFrameWnd::ActivateFrame(int showCommand) {
    if (showCommand == -1)
        showCommand = AfxGetApp() ? AfxGetApp()->m_nCmdShow : int(SW_SHOWNORMAL);
    ShowWindow(showCommand);
    if (QWidget* w = GetWidget()) {
        w->raise();
        w->activateWindow();
    }
    UpdateWindow();
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible) {
    if (doc) {
        if (!m_pViewActive && !doc->GetViews().empty())
            SetActiveView(doc->GetViews().front());
        // Loops over a copy, because OnInitialUpdate may add or remove views and so invalidate the
        // document's list.
        for (CView* view : std::vector<CView*>(doc->GetViews()))
            view->OnInitialUpdate();
    }
    OnUpdateFrameTitle(TRUE);
    if (makeVisible)
        ActivateFrame(-1);
}

void CFrameWnd::RecalcLayout() {
    if (!GetWidget())
        return;
    RECT client;
    GetClientRect(&client);
    if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST))
        pane->MoveWindow(0, 0, client.right, client.bottom);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
    std::string title = AfxGetApp() ? AfxGetApp()->m_pszAppName : std::string();
    CDocument* doc = GetActiveDocument();
    // A document "Notes" in an application "Editor" gives "Notes - Editor"; with no application
    // name it is just "Notes".
    if (addToTitle && (m_dwFrameStyle & FWS_ADDTOTITLE) && doc && !doc->GetTitle().empty())
        title = title.empty() ? doc->GetTitle() : doc->GetTitle() + " - " + title;
    if (title != GetWindowText())
        SetWindowText(title.c_str());
}

void CFrameWnd::SetActiveView(CView* view) {
    CView* old = m_pViewActive;
    if (old == view)
        return;
    // Changed before the calls below, so that a view asking the frame for its active view gets the
    // new one. The old view is told first, and either may be null.
    m_pViewActive = view;
    if (old)
        old->OnActivateView(FALSE, view, old);
    if (view)
        view->OnActivateView(TRUE, view, old);
}

CDocument* CFrameWnd::GetActiveDocument() const {
    return m_pViewActive ? m_pViewActive->GetDocument() : nullptr;
}

void CFrameWnd::UpdatePopup(CMenu* popup) {
    OnInitMenuPopup(popup, 0, FALSE);
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL sysMenu) {
    if (sysMenu || !popup)
        return;
    CMenuCmdUI state;
    state.m_pMenu = popup;
    for (int index = 0; index < popup->GetMenuItemCount(); ++index) {
        const UINT id = popup->GetMenuItemID(index);
        if (id == 0 || id == UINT(-1))
            continue;  // a separator or a pop-up
        state.m_nID = id;
        state.m_nIndex = UINT(index);
        const int count = popup->GetMenuItemCount();
        state.DoUpdate(this, TRUE);
        // A handler that changed the menu (the recent files) moved the rest.
        const int now = popup->GetMenuItemCount();
        // Moves on by as many items as were added: if the handler at index 3 turns 10 items into
        // 13, index becomes 6 and the loop goes on at 7, past the new ones. When one item goes,
        // index steps back so that the item that slid into its place is still visited.
        if (now != count)
            index += now - count;
    }
}

BOOL CFrameWnd::SendEnabledCommand(UINT id) {
    CCmdUI state;
    state.m_nID = id;
    state.DoUpdate(this, TRUE);
    if (!state.m_bEnabled)
        return FALSE;
    // The result tells that the command was enabled, not that anything handled it.
    OnCmdMsg(id, CN_COMMAND, nullptr);
    return TRUE;
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra) {
    if (m_pViewActive && m_pViewActive->OnCmdMsg(id, code, extra))
        return TRUE;
    if (CCmdTarget::OnCmdMsg(id, code, extra))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code, extra);
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // A control's handle in lParam or another code means a control's notification, which goes
    // straight to CWnd. A disabled command returns TRUE, so that nothing further handles it.
    if (lParam == 0 && (code == 0 || code == 1)) {
        // A menu pick or a key: a command that is disabled is not carried out.
        CCmdUI state;
        state.m_nID = id;
        OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state);
        if (!state.m_bEnabled)
            return TRUE;
        if (OnCmdMsg(id, CN_COMMAND, nullptr))
            return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
    // Keys pressed with Alt arrive as WM_SYSKEYDOWN, so FALT entries need both messages.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) && !m_accel.empty()) {
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        const bool shift = GetKeyState(VK_SHIFT) < 0;
        const bool alt = GetKeyState(VK_MENU) < 0;
        for (const ACCEL& a : m_accel) {
            // Entries without FVIRTKEY hold characters, while wParam is a virtual key here, so
            // comparing them could match the wrong key.
            if (!(a.fVirt & FVIRTKEY) || a.key != msg->wParam)
                continue;
            // The modifiers must match exactly: Ctrl+Shift+S does not trigger an entry for Ctrl+S.
            if (ctrl != bool(a.fVirt & FCONTROL) || shift != bool(a.fVirt & FSHIFT) ||
                alt != bool(a.fVirt & FALT))
                continue;
            // Taken even when disabled, as the system's translation does.
            SendEnabledCommand(a.cmd);
            return TRUE;
        }
    }
    return CWnd::PreTranslateMessage(msg);
}

LRESULT CFrameWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITMENUPOPUP) {
        OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(lParam),
                        HIWORD(lParam));
        return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

void CFrameWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    RecalcLayout();
}

void CFrameWnd::OnClose() {
    CWinApp* app = AfxGetApp();
    // The main frame's closing asks about all modified documents, any other frame's only about its
    // active one. A refusal returns before DestroyWindow and the frame stays open.
    if (app && app->m_pMainWnd == this && app->m_pDocManager &&
        !app->m_pDocManager->SaveAllModified())
        return;
    if (!app || app->m_pMainWnd != this)
        if (CDocument* doc = GetActiveDocument(); doc && !doc->SaveModified())
            return;
    DestroyWindow();
}

void CFrameWnd::OnNcDestroy() {
    CWnd::OnNcDestroy();
    if (m_pTemplate) {
        m_pTemplate->FrameDestroyed(this);
        // Cleared so that the destructor does not report the frame a second time.
        m_pTemplate = nullptr;
    }
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        // The application must not keep a pointer to a frame that is going away, and the quit
        // message ends its message loop. Other frames close without ending the program.
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
}

// A frame must therefore be made with new, and its pointer not used once the window is destroyed.
void CFrameWnd::PostNcDestroy() {
    delete this;
}
