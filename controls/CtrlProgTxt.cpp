#include "controls/CtrlProgTxt.h"

#include <algorithm>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/SysColor.h"

CCtrlProgTxt::CCtrlProgTxt() : m_unfilled(GetSysColor(COLOR_WINDOW)) {}

CCtrlProgTxt::~CCtrlProgTxt() {
    DestroyWindow();
}

BOOL CCtrlProgTxt::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // No window text: the bar shows its percentage until one is set.
    return CWnd::Create("", style, rect, parent, id);
}

void CCtrlProgTxt::SetRange(int minimum, int maximum) {
    m_min = minimum;
    m_max = std::max(minimum, maximum);
    SetPos(m_pos);
}

void CCtrlProgTxt::ShowText(BOOL show) {
    m_showText = show;
    if (GetWidget())
        Invalidate();
}

void CCtrlProgTxt::SetPos(int pos) {
    pos = std::clamp(pos, m_min, m_max);
    if (pos == m_pos)
        return;
    m_pos = pos;
    if (GetWidget())
        Invalidate(FALSE);
}

void CCtrlProgTxt::SetBkColor(COLORREF colour) {
    m_unfilled = colour;
    if (GetWidget())
        Invalidate();
}

std::string CCtrlProgTxt::GetBarText() const {
    if (!GetWindowText().empty())
        return GetWindowText();
    if (!m_showText)
        return {};
    const int span = m_max - m_min;
    const int percent = span > 0 ? (m_pos - m_min) * 100 / span : 0;
    return std::to_string(percent) + "%";
}

void CCtrlProgTxt::DrawBar(HDC dc, const RECT& rect, int percent, const std::string& text,
                           COLORREF unfilled, HFONT font) {
    percent = std::clamp(percent, 0, 100);
    const int width = rect.right - rect.left;
    RECT filled = rect;
    filled.right = rect.left + width * percent / 100;
    RECT rest = rect;
    rest.left = filled.right;
    FillSolidRect(dc, filled, GetSysColor(COLOR_HIGHLIGHT));
    FillSolidRect(dc, rest, unfilled);
    if (text.empty())
        return;
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    RECT r = rect;
    // The text reads on both parts: light over the filled part, dark beside it.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawText(dc, text.c_str(), int(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (filled.right > filled.left) {
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, filled.left, filled.top, filled.right, filled.bottom);
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        r = rect;
        DrawText(dc, text.c_str(), int(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        RestoreDC(dc, saved);
    }
    if (old)
        SelectObject(dc, old);
}

BOOL CCtrlProgTxt::OnEraseBkgnd(HDC) {
    return TRUE;  // the bar covers the whole client area
}

void CCtrlProgTxt::OnPaint() {
    CPaintDC dc(this);
    if (!dc)
        return;
    RECT client;
    GetClientRect(&client);
    const int span = m_max - m_min;
    const int percent = span > 0 ? (m_pos - m_min) * 100 / span : 0;
    DrawBar(dc, client, percent, GetBarText(), m_unfilled, GetFont());
}
