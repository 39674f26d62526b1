/*
 * Draws a text label and reacts to clicks and timer ticks on it. The setters store a value or
 * change a window style and mostly repaint at once; OnPaint then builds the whole picture from
 * those fields, the styles and the window text. Flashing is a timer that flips a phase which
 * OnPaint reads. A click either notifies the parent or opens the stored address, depending on what
 * SetLink and SetLinkUrl left behind.
 */
#include "controls/CtrlLabel.h"

#include <algorithm>

#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

#include "platform/gdi/Drawing.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/Accessible.h"
#include "platform/ui/SysColor.h"

CCtrlLabel::CCtrlLabel() : m_textColor(GetSysColor(COLOR_WINDOWTEXT)) {
    // The background used until SetBkColor supplies a brush of its own or a gradient.
    m_faceBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
}

CCtrlLabel::~CCtrlLabel() {
    // The window goes first, while the brushes its painting uses still exist.
    DestroyWindow();
    if (m_faceBrush)
        DeleteObject(m_faceBrush);
    if (m_bkBrush)
        DeleteObject(m_bkBrush);
}

BOOL CCtrlLabel::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CWnd::Create("CtrlLabel", style, rect, parent, id))
        return FALSE;
    SetWindowText(text);
    // A cursor chosen before the window existed was only remembered, so it is applied now.
    if (m_linkCursor)
        GetWidget()->setCursor(m_cursor);
    return TRUE;
}

SIZE CCtrlLabel::CalcTextSize() {
    HDC window = GetDC();
    if (!window)
        return SIZE{0, 0};
    // Measuring in a memory DC leaves the window's own DC untouched. The text is measured as one
    // line, so the result is the unwrapped width.
    HDC dc = CreateCompatibleDC(window);
    HGDIOBJ old = SelectObject(dc, m_font ? m_font : GetFont());
    const std::string text = GetWindowText();
    RECT r{0, 0, 0, 0};
    DrawText(dc, text.c_str(), int(text.size()), &r,
             DT_CALCRECT | DT_NOCLIP | DT_NOPREFIX | DT_SINGLELINE);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(window);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

void CCtrlLabel::SizeToText() {
    const SIZE s = CalcTextSize();
    SetWindowPos(nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER);
}

void CCtrlLabel::Redraw() {
    // Setters may run before Create; the stored values then wait for the first paint.
    if (!GetWidget())
        return;
    RedrawWindow(nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    // A transparent label is drawn again over a fresh background: the part
    // of the parent under it.
    if (CWnd* parent = GetParent()) {
        RECT under;
        GetWindowRect(&under);
        parent->ScreenToClient(&under);
        parent->InvalidateRect(&under, TRUE);
        parent->UpdateWindow();
    }
}

CCtrlLabel& CCtrlLabel::SetBkColor(COLORREF first, COLORREF second, BOOL gradient) {
    m_bk1 = first;
    m_bk2 = second;
    m_gradient = gradient;
    if (m_bkBrush)
        DeleteObject(m_bkBrush);
    // A gradient keeps no brush: OnPaint mixes its bands from the two stored colours instead.
    m_bkBrush = gradient ? nullptr : CreateSolidBrush(first);
    Redraw();
    return *this;
}

CCtrlLabel& CCtrlLabel::SetTextColor(COLORREF colour) {
    m_textColor = colour;
    // From now on OnSysColorChange leaves the text colour alone.
    m_ownTextColor = true;
    Redraw();
    return *this;
}

CCtrlLabel& CCtrlLabel::SetText(const std::string& text) {
    SetWindowText(text.c_str());
    Redraw();
    return *this;
}

CCtrlLabel& CCtrlLabel::SetSunken(BOOL sunken) {
    ModifyStyleEx(sunken ? 0 : WS_EX_STATICEDGE, sunken ? WS_EX_STATICEDGE : 0, SWP_FRAMECHANGED);
    Redraw();
    return *this;
}

CCtrlLabel& CCtrlLabel::SetBorder(BOOL border) {
    ModifyStyle(border ? 0 : WS_BORDER, border ? WS_BORDER : 0, SWP_FRAMECHANGED);
    Redraw();
    return *this;
}

CCtrlLabel& CCtrlLabel::SetTransparent(BOOL transparent) {
    m_transparent = transparent;
    ModifyStyleEx(0, WS_EX_TRANSPARENT);
    Redraw();
    return *this;
}

// Timer 1 serves both modes, so a running one is killed before another starts. The phase starts
// FALSE, turns TRUE after 500 ms and FALSE again after 1000 ms, which makes a full cycle one
// second.
void CCtrlLabel::Flash(int mode, BOOL on) {
    if (m_flashTimer)
        KillTimer(1);
    m_flashTimer = FALSE;
    if (on) {
        m_flashPhase = FALSE;
        m_flashTimer = SetTimer(1, 500) != 0;
        m_flashMode = mode;
    }
}

CCtrlLabel& CCtrlLabel::FlashText(BOOL on) {
    Flash(1, on);
    // With the mode left at 1 and the phase at FALSE, later paints would go on hiding the text.
    if (!on)
        m_flashMode = 0;
    return *this;
}

CCtrlLabel& CCtrlLabel::FlashBackground(BOOL on) {
    Flash(2, on);
    return *this;
}

// Accepts web addresses with a host and mailto addresses with a recipient part. A bare
// "readme.txt" parses without a scheme and is refused, as is "http:" without a host.
bool CCtrlLabel::IsOpenableLink(const std::string& target) {
    const QUrl url(QString::fromStdString(target), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "mailto")
        return !url.path().isEmpty();
    return (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

CCtrlLabel& CCtrlLabel::SetLinkUrl(const char* target) {
    // Null and empty both remove the link. The address is stored unchecked; OnLButtonDown tests it
    // at the click.
    m_link = target ? target : "";
    return SetLink(!m_link.empty(), FALSE);
}

CCtrlLabel& CCtrlLabel::SetLink(BOOL link, BOOL notify) {
    m_notify = notify;
    if (!link) {
        // SS_NOTIFY doubles as the link mode flag that OnLButtonDown reads.
        ModifyStyle(SS_NOTIFY, 0);
        return *this;
    }
    ModifyStyle(0, SS_NOTIFY);
    // A cursor the owner has already chosen is kept.
    if (!m_linkCursor)
        SetLinkCursor(Qt::PointingHandCursor);
    return *this;
}

CCtrlLabel& CCtrlLabel::SetLinkCursor(Qt::CursorShape cursor) {
    m_cursor = cursor;
    m_linkCursor = true;
    if (GetWidget())
        GetWidget()->setCursor(cursor);
    return *this;
}

CCtrlLabel& CCtrlLabel::SetShadowColor(COLORREF colour) {
    m_shadowColor = colour;
    Redraw();
    return *this;
}

CCtrlLabel& CCtrlLabel::SetTextShadow(BOOL on, BOOL direction) {
    m_shadow = on;
    m_shadowDirection = direction;
    Redraw();
    return *this;
}

void CCtrlLabel::OnTimer(UINT_PTR) {
    m_flashPhase = !m_flashPhase;
    Redraw();
}

void CCtrlLabel::OnLButtonDown(UINT, POINT) {
    // Notify mode comes before the link: the parent is told and no address is opened.
    if (m_notify) {
        // The header lives on the stack, which works because SendMessage returns only after the
        // parent has handled it; a posted message would carry a dead pointer.
        NMHDR header{GetSafeHwnd(), GetDlgCtrlID(), LABEL_CLICKED};
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&header));
        return;
    }
    // Only a link, and only an address: a label showing a file name is no
    // launcher.
    if ((GetStyle() & SS_NOTIFY) && IsOpenableLink(m_link))
        QDesktopServices::openUrl(QUrl(QString::fromStdString(m_link), QUrl::StrictMode));
}

long CCtrlLabel::GetAccessibleRole(long element) {
    if (element != CHILDID_SELF)
        return CWnd::GetAccessibleRole(element);
    // The role follows the stored address, not the link style, so a label that only notifies its
    // parent still reads as static text.
    return m_link.empty() ? ROLE_SYSTEM_STATICTEXT : ROLE_SYSTEM_LINK;
}

DWORD CCtrlLabel::GetAccessibleState(long element) {
    const DWORD state = CWnd::GetAccessibleState(element);
    return element == CHILDID_SELF && !m_link.empty() ? state | STATE_SYSTEM_LINKED : state;
}

void CCtrlLabel::OnEnable(BOOL) {
    Invalidate();
}

void CCtrlLabel::OnSysColorChange() {
    if (m_faceBrush)
        DeleteObject(m_faceBrush);
    // A solid brush keeps the colour it was made with, so a new one is needed for the new scheme.
    m_faceBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    if (!m_ownTextColor)
        m_textColor = GetSysColor(COLOR_WINDOWTEXT);
    Redraw();
}

BOOL CCtrlLabel::OnEraseBkgnd(HDC) {
    return TRUE;  // the paint covers the label
}

// Paints at most 100 vertical bands from left to right. A width of 30 gives 30 bands of one pixel;
// a width of 250 gives 100 bands of two.
void CCtrlLabel::PaintGradient(HDC dc, const RECT& r) {
    const int width = r.right - r.left;
    if (width <= 0)
        return;
    const int n = std::min(100, width);
    const int band = width / n;
    for (int i = 0; i < n; ++i) {
        // Steps of 1/256 from the first colour towards the second.
        const int step = i * 256 / n;
        auto mix = [step](int a, int b) { return BYTE(a + (b - a) * step / 256); };
        const COLORREF c =
            RGB(mix(GetRValue(m_bk1), GetRValue(m_bk2)), mix(GetGValue(m_bk1), GetGValue(m_bk2)),
                mix(GetBValue(m_bk1), GetBValue(m_bk2)));
        const LONG left = r.left + i * band;
        // The last band takes up the rounding remainder: at width 250 it runs from 198 to 250.
        const LONG right = i == n - 1 ? r.right : left + band;
        FillSolidRect(dc, RECT{left, r.top, right, r.bottom}, c);
    }
}

void CCtrlLabel::OnPaint() {
    CPaintDC paint(this);
    if (!paint)
        return;
    RECT rc;
    GetClientRect(&rc);
    const std::string text = GetWindowText();
    HDC dc = paint;
    HDC mem = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    // An opaque label is composed off screen and copied in one go, which avoids flicker. A
    // transparent one draws straight onto the window, since a copied bitmap would cover the
    // parent's picture.
    if (!m_transparent) {
        mem = CreateCompatibleDC(paint);
        bitmap = CreateCompatibleBitmap(paint, rc.right, rc.bottom);
        oldBitmap = SelectObject(mem, bitmap);
        dc = mem;
    }
    // Saved after the bitmap went in, so RestoreDC takes the font out again but leaves the bitmap
    // selected for the BitBlt.
    const int saved = SaveDC(dc);

    COLORREF colour = m_textColor;
    // Disabled: halfway to the window colour (white in the classic scheme),
    // so that it fades on a dark desktop as well.
    if (!IsWindowEnabled()) {
        const COLORREF w = GetSysColor(COLOR_WINDOW);
        colour = RGB((GetRValue(colour) + GetRValue(w)) / 2, (GetGValue(colour) + GetGValue(w)) / 2,
                     (GetBValue(colour) + GetBValue(w)) / 2);
    }
    SelectObject(dc, m_font ? m_font : GetFont());
    if (!m_transparent) {
        if (m_gradient)
            PaintGradient(dc, rc);
        else
            FillRect(dc, &rc, m_bkBrush ? m_bkBrush : m_faceBrush);
    }
    // Flashing text disappears into the background every other tick.
    if (m_flashMode == 1 && !m_flashPhase)
        colour = m_bkBrush ? m_bkBrush->colour() : 0x000000;

    const DWORD style = GetStyle();
    UINT format = DT_LEFT | DT_WORDBREAK;
    // The alignment styles are values within the mask, not separate bits, so they are compared
    // whole.
    switch (style & SS_TYPEMASK) {
        case SS_CENTER:
            format = DT_CENTER | DT_WORDBREAK;
            break;
        case SS_RIGHT:
            format = DT_RIGHT | DT_WORDBREAK;
            break;
        case SS_LEFTNOWORDWRAP:
            format = DT_LEFT;
            break;
        default:
            break;
    }
    // This replaces the alignment chosen above. DT_VCENTER works only together with DT_SINGLELINE,
    // so text with a line break is centred across but starts at the top.
    if (style & SS_CENTERIMAGE)
        format = text.find("\r\n") == std::string::npos ? DT_CENTER | DT_VCENTER | DT_SINGLELINE
                                                        : DT_CENTER;
    SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, colour);
    RECT box = rc;
    DrawText(dc, text.c_str(), int(text.size()), &box, format);
    if (m_shadow) {
        const int d = m_shadowDirection ? 1 : -1;
        // All four edges move together, so the copy wraps and aligns exactly like the text.
        RECT shadow{rc.left + d, rc.top + d, rc.right + d, rc.bottom + d};
        ::SetTextColor(dc, m_shadowColor);
        DrawText(dc, text.c_str(), int(text.size()), &shadow, format);
    }
    if (GetStyle() & WS_BORDER) {
        HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        FrameRect(dc, &rc, black);
    }
    if (GetExStyle() & WS_EX_STATICEDGE)
        Draw3dRect(dc, rc, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    RestoreDC(dc, saved);
    if (mem) {
        BitBlt(paint, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(mem, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(mem);
    }
}
