/*
 * Draws a triangle over the finished push button and turns its click into a popup menu.
 * OnChildNotify catches BN_CLICKED and asks OnClicked, which either shows the menu and keeps the
 * click or, on a split button, lets it through to the parent.
 */
#include "controls/CtrlBtnMenu.h"

#include "platform/ui/Accessible.h"

// Clears the modifier, so SetMenuModifier has to be called after Create.
BOOL CCtrlBtnMenu::Create(UINT menuId, const char* caption, DWORD style, const RECT& rect,
                          CWnd* parent, UINT id, int arrowWidth, BOOL split) {
    m_menuId = menuId;
    m_arrowWidth = arrowWidth;
    m_split = split;
    m_modifier = nullptr;
    return CCtrlBtnMac::Create(caption, style, rect, parent, id);
}

long CCtrlBtnMenu::GetAccessibleRole(long element) {
    return element == CHILDID_SELF ? ROLE_SYSTEM_BUTTONMENU
                                   : CCtrlBtnMac::GetAccessibleRole(element);
}

DWORD CCtrlBtnMenu::GetAccessibleState(long element) {
    const DWORD state = CCtrlBtnMac::GetAccessibleState(element);
    return element == CHILDID_SELF ? state | STATE_SYSTEM_HASPOPUP : state;
}

void CCtrlBtnMenu::DrawItem(DRAWITEMSTRUCT* item) {
    CCtrlBtnMac::DrawItem(item);
    const RECT& r = item->rcItem;
    const LONG m = (r.top + r.bottom) / 2;
    RECT box{r.right - 10, m - 2, r.right - 5, m + 3};
    // Centred in a wider arrow area.
    const int s = (m_arrowWidth - 13) / 2;
    // An arrow width of 13 gives no shift; 21 gives s = 4 and moves the triangle from 10 to 14
    // pixels off the right edge.
    if (s > 0) {
        box.left -= s;
        box.right -= s;
    }
    HPEN pen = CreatePen(PS_SOLID, 1, 0x808080);
    HGDIOBJ oldPen = SelectObject(item->hDC, pen);
    HGDIOBJ oldBrush = SelectObject(item->hDC, GetStockObject(GRAY_BRUSH));
    const POINT points[3] = {
        {box.left, box.top}, {box.right, box.top}, {(box.left + box.right) / 2, box.bottom}};
    Polygon(item->hDC, points, 3);
    if (m_split) {
        MoveToEx(item->hDC, r.right - m_arrowWidth, r.top + 3, nullptr);
        LineTo(item->hDC, r.right - m_arrowWidth, r.bottom - 3);
    }
    SelectObject(item->hDC, oldPen);
    SelectObject(item->hDC, oldBrush);
    DeleteObject(pen);
}

BOOL CCtrlBtnMenu::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && OnClicked()) {
        *result = 0;
        return TRUE;
    }
    return CCtrlBtnMac::OnChildNotify(msg, wParam, lParam, result);
}

BOOL CCtrlBtnMenu::OnClicked() {
    if (m_split) {
        // BN_CLICKED carries no point, so the cursor position decides whether the click fell in
        // the arrow part, the last m_arrowWidth pixels.
        POINT p{};
        if (GetCursorPos(&p)) {
            ScreenToClient(&p);
            RECT r;
            GetClientRect(&r);
            r.left = r.right - m_arrowWidth;
            if (!PtInRect(r, p))
                return FALSE;  // the parent takes it as an ordinary click
        }
    }
    CMenu menu;
    // Loaded anew for each click, so ModifyMenu starts from the resource and not from its own
    // earlier changes.
    menu.LoadMenu(m_menuId);
    CMenu* popup = menu.GetSubMenu(0);
    // A menu without a popup still counts as handled, so the parent gets no click.
    if (!popup)
        return TRUE;
    if (m_modifier)
        m_modifier->ModifyMenu(m_menuId, popup);
    RECT window;
    GetWindowRect(&window);
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, window.left, window.bottom, GetOwner());
    return TRUE;
}
