/*
 * Passes frames and palette messages to a DibDisplay and turns mouse input into posted messages
 * for the owner. Create stores the message id before the window exists, so handlers that run
 * during creation already see it.
 */
#include "core/display/WndBmpBuffer.h"

CWndBmpBuffer::~CWndBmpBuffer() {
    // WM_DESTROY still reaches this class's handlers.
    DestroyWindow();
}

BOOL CWndBmpBuffer::Create(const char* title, CWnd* parent, const RECT& rect, DWORD style,
                           UINT notifyMsg, UINT id) {
    m_notifyMsg = notifyMsg;
    return CWnd::Create(title, style, rect, parent, id);
}

void CWndBmpBuffer::DrawImage(const ImageView* view) {
    if (GetWidget())
        m_display.Draw(this, view);
}

void CWndBmpBuffer::OnPaint() {
    m_display.Draw(this, nullptr);
}

BOOL CWndBmpBuffer::OnQueryNewPalette() {
    m_display.Realize(this);
    return BOOL(Default());
}

void CWndBmpBuffer::OnPaletteChanged(CWnd* focusWnd) {
    Default();
    // Realizing in answer to its own palette change could set off the same message again.
    if (focusWnd != this)
        m_display.Realize(this);
}

void CWndBmpBuffer::Notify(UINT code, UINT flags, POINT point) {
    if (m_notifyMsg == 0)
        return;
    // The modifiers add up: button down with Ctrl and Shift gives 0x101 + 0x800 + 0x1000 = 0x1901.
    if (flags & MK_CONTROL)
        code += BMPBUF_CONTROL;
    if (flags & MK_SHIFT)
        code += BMPBUF_SHIFT;
    if (CWnd* owner = GetOwner())
        ::PostMessage(owner->GetSafeHwnd(), m_notifyMsg, code, MAKELPARAM(point.x, point.y));
}

void CWndBmpBuffer::OnLButtonDown(UINT flags, POINT point) {
    // Capture keeps moves and the button release coming when the pointer leaves the window.
    SetCapture();
    Notify(BMPBUF_LBUTTONDOWN, flags, point);
}

void CWndBmpBuffer::OnLButtonUp(UINT flags, POINT point) {
    Notify(BMPBUF_LBUTTONUP, flags, point);
    // Also without a message id: the capture was taken regardless.
    ReleaseCapture();
}

void CWndBmpBuffer::OnMouseMove(UINT flags, POINT point) {
    Notify(BMPBUF_MOUSEMOVE, flags, point);
}
