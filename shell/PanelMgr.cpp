/*
 * Lays out the overview panel beside one visible page and switches between the pages. OnCreate
 * makes the children with empty rectangles and starts on the album page; OnSize then gives the
 * overview its size, and ShowPage swaps the page held in m_current. The splitter is handed the
 * overview and the current page again after each swap or resize, so m_current has to be set before
 * either method runs.
 */
#include "shell/PanelMgr.h"

#include <algorithm>

#include "platform/ui/SysColor.h"
#include "services/AppContext.h"

CPanelMgr::CPanelMgr() {
    GetAppContext()->SetPanel(PANEL_MGR, this, FALSE);
}

CPanelMgr::~CPanelMgr() {
    // Another object may have taken the entry since; only the panel's own registration is cleared.
    if (GetAppContext()->GetPanel(PANEL_MGR) == this)
        GetAppContext()->SetPanel(PANEL_MGR, nullptr, FALSE);
    // The child windows go while their member objects still exist, and before the window that
    // contains them.
    m_burn.DestroyWindow();
    m_overview.DestroyWindow();
    m_main.DestroyWindow();
    m_menu.DestroyWindow();
    m_splitter.DestroyWindow();
    DestroyWindow();
}

BOOL CPanelMgr::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("PanelMgr", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id);
}

int CPanelMgr::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    if (!m_splitter.Create(0x50C00000, none, this, kSplitterId, FALSE) ||
        !m_menu.CreateEx(0, "", WS_CHILD | WS_BORDER | WS_CLIPCHILDREN | WS_TABSTOP, none, this,
                         kMenuId) ||
        !m_main.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, none, this, kMainId) ||
        !m_overview.Create(this, none, kOverviewId) ||
        !m_burn.Create(WS_CHILD | WS_BORDER, none, this, kBurnId))
        return -1;
    // Children made before their parent shows would show with it.
    m_menu.ShowWindow(SW_HIDE);
    m_burn.ShowWindow(SW_HIDE);
    m_current = &m_main;
    return 0;
}

BOOL CPanelMgr::CPlace::OnEraseBkgnd(HDC dc) {
    RECT r{};
    GetClientRect(&r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    return TRUE;
}

CWnd* CPanelMgr::GetPage(int page) {
    switch (page) {
        case 0:
            return &m_main;
        case 2:
            return &m_menu;
        case 3:
            return &m_burn;
        default:
            return nullptr;
    }
}

void CPanelMgr::OnUpdate(LPARAM hint, CObject* sender) {
    m_overview.OnUpdate(hint, sender);
    m_main.OnUpdate(hint, sender);
    m_burn.OnUpdate(hint, sender);
}

void CPanelMgr::ShowPage(int page) {
    // A number without a page, such as 1, leaves m_current as it is, and the current page is laid
    // out and shown again. Asking for the page already in place returns at once.
    if (CWnd* next = GetPage(page)) {
        if (next == m_current)
            return;
        m_current->ShowWindow(SW_HIDE);
        m_current = next;
    }
    RECT client{};
    GetClientRect(&client);
    m_current->SetWindowPos(nullptr, client.left, client.top, client.right - client.left,
                            client.bottom - client.top, 0);
    m_current->ShowWindow(SW_SHOWNORMAL);
    m_splitter.AttachPanes(&m_overview, m_current, FALSE, FALSE);
}

void CPanelMgr::OnSize(UINT type, int cx, int cy) {
    RECT r{};
    m_overview.GetWindowRect(&r);
    ScreenToClient(&r);
    // An all-zero rectangle means the overview still has the empty size from OnCreate, so it
    // starts kOverviewWidth wide. Later sizes keep the width it has by then and change only its
    // height.
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0)
        m_overview.MoveWindow(0, 0, kOverviewWidth, cy, FALSE);
    else
        m_overview.SetWindowPos(nullptr, 0, 0, r.right - r.left, cy, SWP_NOMOVE | SWP_NOZORDER);
    // The page reaches the right, top and bottom edges.
    m_splitter.AttachPanes(&m_overview, m_current, FALSE, TRUE);
    CWnd::OnSize(type, cx, cy);
}
