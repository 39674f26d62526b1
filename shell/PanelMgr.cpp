#include "shell/PanelMgr.h"

#include <algorithm>

#include "platform/ui/SysColor.h"
#include "services/AppContext.h"

CPanelMgr::CPanelMgr() {
    GetAppContext()->SetPanel(PANEL_MGR, this, FALSE);
}

CPanelMgr::~CPanelMgr() {
    if (GetAppContext()->GetPanel(PANEL_MGR) == this)
        GetAppContext()->SetPanel(PANEL_MGR, nullptr, FALSE);
    m_burn.DestroyWindow();
    m_overview.DestroyWindow();
    m_main.DestroyWindow();
    m_menu.DestroyWindow();
    DestroyWindow();
}

BOOL CPanelMgr::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("PanelMgr", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id);
}

int CPanelMgr::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    if (!m_menu.CreateEx(0, "", WS_CHILD | WS_BORDER | WS_CLIPCHILDREN | WS_TABSTOP, none, this,
                         kMenuId) ||
        !m_main.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, none, this, kMainId) ||
        !m_overview.CreateEx(0, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, kOverviewId) ||
        !m_burn.CreateEx(0, "", WS_CHILD | WS_BORDER, none, this, kBurnId))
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
    m_main.OnUpdate(hint, sender);
}

void CPanelMgr::ShowPage(int page) {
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
    AttachPanes();
}

void CPanelMgr::SetOverviewWidth(int width) {
    m_overviewWidth = std::max(0, width);
    AttachPanes();
}

void CPanelMgr::AttachPanes() {
    RECT client{};
    GetClientRect(&client);
    const int height = client.bottom - client.top;
    const int width = std::min(m_overviewWidth, int(client.right - client.left));
    m_overview.MoveWindow(0, 0, width, height, FALSE);
    if (m_current != nullptr)
        m_current->MoveWindow(width, 0, std::max(0, int(client.right) - width), height);
}

void CPanelMgr::OnSize(UINT type, int cx, int cy) {
    // The first layout gives the overview its width; later ones keep the
    // width the user chose.
    if (m_overviewWidth == 0)
        m_overviewWidth = kOverviewWidth;
    (void)cx;
    (void)cy;
    AttachPanes();
    CWnd::OnSize(type, cx, cy);
}
