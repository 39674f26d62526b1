/*
 * Runs a push button as a small state machine and paints it by the owner-draw route. Mouse and key
 * handlers change m_held, mostly through SetHeld, which redraws; OnPaint packs the state into a
 * DRAWITEMSTRUCT for the parent, and OnChildNotify hands it back to the virtual DrawItem.
 * m_mouseDown keeps a mouse press apart from a space bar press, so a key release does not end a
 * mouse press. CBitmapButton changes only the drawing, and two free functions draw a classic frame
 * and an image in its normal or disabled state.
 */
#include "platform/ui/Button.h"

#include <algorithm>

#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/ui/SysColor.h"

BOOL CButton::Create(const char* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // Buttons take the focus when clicked; Tab reaches them with WS_TABSTOP.
    if (!CWnd::Create(caption, style, rect, parent, id))
        return FALSE;
    // Owner draw replaces the type: a default push button keeps its mark.
    m_default = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    // Comes last, so that an override finds the window made and IsDefault already right.
    PreSubclassWindow();
    return TRUE;
}

BOOL CButton::IsDefault() const {
    // m_default counts only for an owner-drawn button. BM_SETSTYLE changes a plain button's type
    // and leaves m_default as Create set it, so there the type alone is the truth.
    const DWORD type = GetStyle() & BS_TYPEMASK;
    return type == BS_DEFPUSHBUTTON || (type == BS_OWNERDRAW && m_default);
}

LRESULT CButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case BM_CLICK: {
            RECT r;
            GetClientRect(&r);
            // The centre lies inside the client area, so the release passes the hit test in
            // OnLButtonUp: an 80 x 24 button is pressed at (40, 12).
            const LPARAM centre = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
            SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, centre);
            SendMessage(WM_LBUTTONUP, 0, centre);
            return 0;
        }
        case BM_SETSTYLE: {
            const DWORD type = DWORD(wParam) & BS_TYPEMASK;
            // Read before the change, so that the button is redrawn only if the mark really moved
            // and lParam asks for it. With type BS_OWNERDRAW and wParam 1, m_default becomes true
            // and the type stays 0xB.
            const BOOL was = IsDefault();
            if ((GetStyle() & BS_TYPEMASK) == BS_OWNERDRAW &&
                (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON))
                m_default = type == BS_DEFPUSHBUTTON;
            else
                ModifyStyle(BS_TYPEMASK, type);
            if (lParam && was != IsDefault())
                Invalidate(FALSE);
            return 0;
        }
        default:
            return CWnd::WindowProc(msg, wParam, lParam);
    }
}

void CButton::PreSubclassWindow() {}

void CButton::DrawItem(DRAWITEMSTRUCT* item) {
    // A plain push button looks as the desktop's buttons do; owner-drawn
    // ones draw their own face.
    const DWORD type = GetStyle() & BS_TYPEMASK;
    QWidget* widget = GetWidget();
    auto* dc = static_cast<DeviceContext*>(GdiObject::Lookup(item->hDC, GdiKind::DeviceContext));
    if ((type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) || !widget || !dc || !dc->raster())
        return;
    const QRect box(item->rcItem.left, item->rcItem.top, item->rcItem.right - item->rcItem.left,
                    item->rcItem.bottom - item->rcItem.top);
    if (box.isEmpty())
        return;
    // At the device's scale, so that the face stays sharp on a dense screen.
    const double scale = dc->raster()->scale();
    // The image is sized in device pixels but painted in logical ones through its pixel ratio: an
    // 80 x 24 box at scale 1.5 gives 120 x 36 pixels, while option.rect stays 80 x 24.
    QImage face((QSizeF(box.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    face.setDevicePixelRatio(scale);
    // The style may leave corners or margins unpainted; they show the window colour, since the
    // final copy covers the whole box.
    face.fill(widget->palette().color(QPalette::Window));
    QStyleOptionButton option;
    option.initFrom(widget);
    option.rect = QRect(QPoint(0, 0), box.size());
    option.text = QString::fromStdString(GetWindowText());
    // initFrom took these two states from the widget. They are cleared so that the item's state
    // alone decides how the face looks.
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_Enabled);
    if (!(item->itemState & ODS_DISABLED))
        option.state |= QStyle::State_Enabled;
    if (item->itemState & ODS_FOCUS)
        option.state |= QStyle::State_HasFocus;
    option.state |= (item->itemState & ODS_SELECTED) ? QStyle::State_Sunken : QStyle::State_Raised;
    if (IsDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    {
        // The scope ends the painter before the image is read for the copy.
        QPainter painter(&face);
        widget->style()->drawControl(QStyle::CE_PushButton, &option, &painter, widget);
    }
    dc->Draw(face, face.rect(), box, RasterCopy{});
}

// The id goes in the low word and the code in the high word. BN_CLICKED is 0, so for a click
// wParam is simply the id.
void CButton::NotifyParent(UINT code) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CButton::OnPaint() {
    CPaintDC dc(this);
    if (!dc)
        return;
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = GetDlgCtrlID();
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = (m_held ? ODS_SELECTED : 0) | (IsWindowEnabled() ? 0 : ODS_DISABLED) |
                     (GetFocus() == this ? ODS_FOCUS : 0);
    item.hwndItem = GetSafeHwnd();
    item.hDC = dc;
    GetClientRect(&item.rcItem);
    // Through the parent, which offers it back to the button first.
    SendToParent(WM_DRAWITEM, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&item));
}

// lParam points to the structure on OnPaint's stack, so it holds good only during this call.
// Returning TRUE marks the message as handled.
BOOL CButton::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        *result = TRUE;
        return TRUE;
    }
    return CWnd::OnChildNotify(msg, wParam, lParam, result);
}

BOOL CButton::OnEraseBkgnd(HDC) {
    return TRUE;  // the owner draw covers the button
}

// The early return spares a redraw for every mouse move that stays on the same side of the
// button's edge, and for a repeating space key.
void CButton::SetHeld(bool held) {
    if (m_held == held)
        return;
    m_held = held;
    RedrawWindow();
}

void CButton::OnLButtonDown(UINT, POINT) {
    SetFocus();
    // With the capture, moves and the release arrive even when the pointer has left the button.
    SetCapture();
    m_mouseDown = true;
    SetHeld(true);
}

// While the mouse is down, the button rises when the pointer leaves it and sinks again when it
// returns.
void CButton::OnMouseMove(UINT, POINT point) {
    if (!m_mouseDown || GetCapture() != this)
        return;
    RECT r;
    GetClientRect(&r);
    SetHeld(PtInRect(r, point));
}

void CButton::OnLButtonUp(UINT, POINT point) {
    if (!m_mouseDown)
        return;
    // The press is wound up and the capture released before the parent hears of the click, because
    // its handler may run other windows or destroy this one. Nothing of the button is touched
    // after NotifyParent.
    m_mouseDown = false;
    if (GetCapture() == this)
        ReleaseCapture();
    RECT r;
    GetClientRect(&r);
    // Worked out before SetHeld clears m_held.
    const bool clicked = m_held && PtInRect(r, point);
    SetHeld(false);
    if (clicked)
        NotifyParent(BN_CLICKED);
}

void CButton::OnKeyDown(UINT key, UINT, UINT) {
    if (key == VK_SPACE && !m_mouseDown)
        SetHeld(true);
}

void CButton::OnKeyUp(UINT key, UINT, UINT) {
    // A release counts only if the press began here: when the focus was lost in between,
    // OnKillFocus has cleared m_held and no click is sent.
    if (key != VK_SPACE || !m_held || m_mouseDown)
        return;
    SetHeld(false);
    NotifyParent(BN_CLICKED);
}

void CButton::OnSetFocus(CWnd*) {
    Invalidate(FALSE);
}

void CButton::OnKillFocus(CWnd*) {
    // Losing the focus lets go of a space bar press.
    if (!m_mouseDown)
        m_held = false;
    Invalidate(FALSE);
}

void CButton::OnEnable(BOOL) {
    Invalidate(FALSE);
}

UINT CButton::OnGetDlgCode() {
    switch (GetStyle() & BS_TYPEMASK) {
        case BS_PUSHBUTTON:
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON:
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        default:
            return DLGC_BUTTON;
    }
}

// Two nested one-pixel edges over a filled face make the relief; a pushed frame swaps the light
// and dark sides.
BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state) {
    if (!dc || !rect || type != DFC_BUTTON || !(state & DFCS_BUTTONPUSH))
        return FALSE;
    const RECT& r = *rect;
    FillSolidRect(dc, r, GetSysColor(COLOR_BTNFACE));
    // One pixel in on each side: {0, 0, 80, 24} gives {1, 1, 79, 23}.
    const RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (state & DFCS_PUSHED) {
        Draw3dRect(dc, r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        Draw3dRect(dc, inner, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_3DLIGHT));
    } else {
        Draw3dRect(dc, r, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        Draw3dRect(dc, inner, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    }
    return TRUE;
}

BOOL DrawState(HDC dc, HBRUSH, DRAWSTATEPROC proc, LPARAM data, WPARAM, int x, int y, int cx,
               int cy, UINT flags) {
    const UINT kind = flags & 0x000F;
    if (!dc || proc || (kind != DST_ICON && kind != DST_BITMAP))
        return FALSE;
    HICON icon = kind == DST_ICON ? reinterpret_cast<HICON>(data) : nullptr;
    // A null handle of either kind ends in the bitmap branch below, where GetObject fails and
    // FALSE is returned.
    HBITMAP bitmap = kind == DST_BITMAP ? reinterpret_cast<HBITMAP>(data) : nullptr;
    int w = 0, h = 0;
    if (icon) {
        ICONINFO info{};
        if (!GetIconInfo(icon, &info))
            return FALSE;
        w = info.hbmColor->width();
        h = info.hbmColor->height();
        // GetIconInfo hands out bitmaps that belong to the caller, so both are deleted once
        // measured.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    } else {
        BITMAP bm{};
        if (!GetObject(bitmap, sizeof bm, &bm))
            return FALSE;
        w = bm.bmWidth;
        h = bm.bmHeight;
    }
    // cx and cy can only cut the image, never stretch it: a 32 pixel wide bitmap is drawn 16 wide
    // for cx 16, and 32 wide for cx 48 or 0.
    if (cx > 0)
        w = std::min(w, cx);
    if (cy > 0)
        h = std::min(h, cy);
    if (flags & DSS_DISABLED) {
        // The highlight goes first, so that the shadow copy lies over it and leaves only a light
        // rim below and to the right.
        return DrawImageInk(dc, icon, bitmap, x + 1, y + 1, w, h, GetSysColor(COLOR_3DHIGHLIGHT)) &&
               DrawImageInk(dc, icon, bitmap, x, y, w, h, GetSysColor(COLOR_3DSHADOW));
    }
    if (icon)
        return DrawIcon(dc, x, y, icon);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    const BOOL done = BitBlt(dc, x, y, w, h, source, 0, 0, SRCCOPY);
    // The bitmap is the caller's; it is selected out before the DC goes.
    SelectObject(source, old);
    DeleteDC(source);
    return done;
}

CBitmapButton::~CBitmapButton() {
    Free();
}

void CBitmapButton::Free() {
    if (m_normal)
        DeleteObject(m_normal);
    if (m_pressed)
        DeleteObject(m_pressed);
    // Cleared so that a later Free, from LoadBitmaps or the destructor, does not delete the same
    // handles again.
    m_normal = m_pressed = nullptr;
}

// Takes over both handles and deletes the pair held before. FALSE means there is no normal bitmap,
// not that the pressed one was refused.
BOOL CBitmapButton::LoadBitmaps(HBITMAP normal, HBITMAP pressed) {
    Free();
    m_normal = normal;
    m_pressed = pressed;
    if (GetWidget())
        Invalidate(FALSE);
    return m_normal != nullptr;
}

void CBitmapButton::SizeToContent() {
    BITMAP info{};
    if (m_normal && GetObject(m_normal, sizeof info, &info) && GetWidget())
        SetWindowPos(nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOMOVE | SWP_NOZORDER);
}

// Copies the bitmap at its own size to the item's top left corner. Only the held state matters;
// focus and disabling change nothing in the picture.
void CBitmapButton::DrawItem(DRAWITEMSTRUCT* item) {
    HBITMAP bitmap = (item->itemState & ODS_SELECTED) && m_pressed ? m_pressed : m_normal;
    if (bitmap == nullptr)
        return;
    BITMAP info{};
    GetObject(bitmap, sizeof info, &info);
    HDC mem = CreateCompatibleDC(item->hDC);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(item->hDC, item->rcItem.left, item->rcItem.top, info.bmWidth, info.bmHeight, mem, 0, 0,
           SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}
