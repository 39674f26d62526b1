/*
 * Paints a button from one third of a three-image strip, chosen by the latch, the pressed state
 * and the hover flag. Mouse moves arm tracking, whose hover and leave messages set and clear
 * m_hover, and the blink timer flips that same flag while the mouse is away. Each change
 * invalidates the window, so DrawItem chooses again. SetStrip has to supply a bitmap before
 * anything is painted.
 */
#include "controls/CtrlBtnHover.h"

#include <QWidget>

#include "controls/ResourcePictures.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/SysColor.h"
#include "resources/ResourceLibrary.h"

namespace {

constexpr UINT_PTR kBlinkTimer = 1;
constexpr UINT kBlinkMs = 1000;

}  // namespace

CCtrlBtnHover::~CCtrlBtnHover() {
    m_tooltip.DestroyWindow();
    DestroyWindow();
    if (m_strip)
        DeleteObject(m_strip);
}

BOOL CCtrlBtnHover::LoadStrip(UINT bitmapId) {
    if (HBITMAP strip = LoadResourceBitmap(bitmapId))
        SetStrip(strip);
    return TRUE;
}

BOOL CCtrlBtnHover::SetStrip(HBITMAP strip) {
    if (m_strip)
        DeleteObject(m_strip);
    m_strip = strip;
    // The three images share the width equally: a strip 90 wide makes a button 30 wide, with
    // images at 0, 30 and 60. A null strip shrinks the button to nothing.
    m_width = strip ? strip->width() / 3 : 0;
    m_height = strip ? strip->height() : 0;
    SetWindowPos(nullptr, 0, 0, m_width, m_height, SWP_NOMOVE | SWP_NOOWNERZORDER);
    return TRUE;
}

void CCtrlBtnHover::SetHighlight(BOOL on) {
    // While latched, hover messages change nothing. Clearing m_tracking lets the next mouse move
    // arm tracking again once the latch is off.
    m_latched = on;
    m_hover = FALSE;
    m_tracking = FALSE;
    Invalidate(TRUE);
}

void CCtrlBtnHover::SetBlink(BOOL on) {
    KillTimer(kBlinkTimer);
    m_blink = on;
    if (on)
        SetTimer(kBlinkTimer, kBlinkMs);
    Invalidate(TRUE);
}

void CCtrlBtnHover::EnsureToolTip() {
    if (!m_tooltip.IsCreated() && m_tooltip.Create(this, 0))
        m_tooltip.Activate(FALSE);
}

void CCtrlBtnHover::SetTooltipText(const char* text, BOOL activate) {
    if (!text)
        return;
    EnsureToolTip();
    if (!m_tooltip.IsCreated())
        return;
    // The tool is added once, with the client area of that moment; later calls only replace its
    // text.
    if (m_tooltip.GetToolCount() == 0) {
        RECT client;
        GetClientRect(&client);
        m_tooltip.AddTool(this, text, &client, 1);
    }
    m_tooltip.UpdateTipText(text, this, 1);
    m_tooltip.Activate(activate);
}

BOOL CCtrlBtnHover::PreTranslateMessage(MSG* msg) {
    EnsureToolTip();
    m_tooltip.RelayEvent(msg);
    return CButton::PreTranslateMessage(msg);
}

void CCtrlBtnHover::SetTooltip(UINT stringId, BOOL activate) {
    std::string text;
    if (pixvane::res::LoadText(stringId, text) && !text.empty())
        SetTooltipText(text.c_str(), activate);
}

void CCtrlBtnHover::OnMouseMove(UINT flags, POINT point) {
    KillTimer(kBlinkTimer);
    // A tracking request is used up when the mouse leaves, so m_tracking blocks repeats until
    // OnMouseLeave clears it.
    if (!m_latched && !m_tracking)
        m_tracking = TrackMouseEvent(TME_LEAVE | TME_HOVER, 1);
    CButton::OnMouseMove(flags, point);
}

void CCtrlBtnHover::OnMouseHover(UINT, POINT) {
    KillTimer(kBlinkTimer);
    if (m_latched)
        return;
    m_hover = TRUE;
    Invalidate(TRUE);
}

void CCtrlBtnHover::OnMouseLeave() {
    KillTimer(kBlinkTimer);
    if (!m_latched) {
        m_tracking = FALSE;
        m_hover = FALSE;
        Invalidate(TRUE);
    }
    if (m_blink)
        SetTimer(kBlinkTimer, kBlinkMs);
}

void CCtrlBtnHover::OnTimer(UINT_PTR) {
    m_hover = !m_hover;
    Invalidate(TRUE);
}

void CCtrlBtnHover::DrawItem(DRAWITEMSTRUCT* item) {
    if (!m_strip)
        return;
    HDC mem = CreateCompatibleDC(item->hDC);
    HGDIOBJ old = SelectObject(mem, m_strip);
    int column = 0;
    // The latch wins over a press, and a press over hover, so a latched button looks the same
    // while held down.
    if (m_latched)
        column = 2 * m_width;
    else if (item->itemState & ODS_SELECTED)
        column = m_width;
    else if (m_hover)
        column = 2 * m_width;
    BitBlt(item->hDC, 0, 0, m_width, m_height, mem, column, 0, SRCCOPY);
    const std::string text = GetWindowText();
    if (!text.empty()) {
        SetBkMode(item->hDC, TRANSPARENT);
        // The strips are light in any theme: dark ink, grey when there is
        // nothing to do.
        SetTextColor(item->hDC, (item->itemState & ODS_DISABLED) ? RGB(128, 128, 128)
                                                                 : RGB(24, 24, 24));
        RECT r = item->rcItem;
        DrawText(item->hDC, text.c_str(), int(text.size()), &r,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    SelectObject(mem, old);
    DeleteDC(mem);
}
