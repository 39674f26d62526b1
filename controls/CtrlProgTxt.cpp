#include "controls/CtrlProgTxt.h"

#include <algorithm>
#include <climits>

#include "controls/MemDC.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/SysColor.h"

namespace {

// Truncated towards zero, as the cast of the product is; far outside the
// range the product is kept to what an int holds.
int Truncate(double v) {
    return static_cast<int>(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

}  // namespace

CCtrlProgTxt::CCtrlProgTxt()
    : m_filledColour(GetSysColor(COLOR_HIGHLIGHT)),
      m_emptyColour(GetSysColor(COLOR_WINDOW)),
      m_textOverEmpty(GetSysColor(COLOR_HIGHLIGHT)),
      m_textOverFilled(GetSysColor(COLOR_WINDOW)) {}

CCtrlProgTxt::~CCtrlProgTxt() {
    DestroyWindow();
    if (m_font)
        DeleteObject(m_font);
}

void CCtrlProgTxt::SetRange(int minimum, int maximum) {
    m_min = minimum;
    m_max = maximum;
}

int CCtrlProgTxt::ClientWidth() const {
    RECT client{};
    GetClientRect(&client);
    return client.right;
}

int CCtrlProgTxt::FilledWidth(int width) const {
    // An empty range has nothing to divide by; the bar shows nothing done.
    if (m_max <= m_min)
        return 0;
    return Truncate((double(m_pos) - m_min) / (double(m_max) - m_min) * width);
}

int CCtrlProgTxt::SetPos(int pos) {
    if (!GetSafeHwnd())
        return -1;
    const int previous = m_pos;
    m_pos = pos;
    const int width = FilledWidth(ClientWidth());
    if (width != m_lastWidth) {
        m_lastWidth = width;
        RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    return previous;
}

void CCtrlProgTxt::ShowText(BOOL show) {
    if (GetSafeHwnd() && !show != !m_showText)
        Invalidate();
    m_showText = show;
}

LRESULT CCtrlProgTxt::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_SETTEXT: {
            // The same text again repaints nothing.
            const char* text = reinterpret_cast<const char*>(lParam);
            if (GetWindowText() == (text ? text : ""))
                return TRUE;
            return CProgressCtrl::WindowProc(msg, wParam, lParam);
        }
        case WM_SETFONT: {
            const LRESULT result = CProgressCtrl::WindowProc(msg, wParam, lParam);
            // A copy of our own, so that the sender may delete its font.
            HFONT given = reinterpret_cast<HFONT>(wParam);
            LOGFONT lf{};
            if (m_font)
                DeleteObject(m_font);
            m_font = given && GetObject(given, sizeof lf, &lf) ? CreateFontIndirect(&lf) : nullptr;
            return result;
        }
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(m_font);
        default:
            return CProgressCtrl::WindowProc(msg, wParam, lParam);
    }
}

BOOL CCtrlProgTxt::OnEraseBkgnd(HDC) {
    return TRUE;
}

void CCtrlProgTxt::OnSize(UINT type, int cx, int cy) {
    CProgressCtrl::OnSize(type, cx, cy);
    m_lastWidth = -1;
}

void CCtrlProgTxt::OnPaint() {
    CPaintDC paint(this);
    if (!paint || m_min >= m_max)
        return;
    PaintClient(paint);
    RECT client{};
    GetClientRect(&client);
    const double f = (double(m_pos) - m_min) / (double(m_max) - m_min);
    CMemDC dc(paint);
    const RECT filled{client.left, client.top, client.left + Truncate(client.right * f),
                      client.bottom};
    const RECT rest{filled.right, client.top, client.right, client.bottom};
    FillSolidRect(dc, filled, m_filledColour);
    FillSolidRect(dc, rest, m_emptyColour);
    if (!m_showText)
        return;
    std::string text = GetWindowText();
    if (text.empty())
        text = std::to_string(Truncate(f * 100)) + "%";
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = nullptr;
    if (HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0)))
        oldFont = SelectObject(dc, font);
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    for (int part = 0; part < 2; ++part) {
        const RECT& clip = part == 0 ? filled : rest;
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
        ::SetTextColor(dc, part == 0 ? m_textOverFilled : m_textOverEmpty);
        RECT box = client;
        DrawText(dc, text.c_str(), int(text.size()), &box, format);
        RestoreDC(dc, saved);
    }
    if (oldFont)
        SelectObject(dc, oldFont);
}
