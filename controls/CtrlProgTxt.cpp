/*
 * Draws a progress bar with text laid over it, from a position and range held in this class.
 * SetPos turns the position into a filled width in pixels and repaints at once when that width
 * differs from m_lastWidth; OnPaint works the fraction out again and hands it, with the result of
 * GetBarText, to the static DrawBar. A font arrives through WM_SETFONT, is copied into m_font and
 * reaches the paint through WM_GETFONT.
 */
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
    // The clamp comes first because casting a double outside the int range is undefined in C++.
    return static_cast<int>(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

}  // namespace

CCtrlProgTxt::CCtrlProgTxt()
    : m_filledColour(GetSysColor(COLOR_HIGHLIGHT)),
      m_emptyColour(GetSysColor(COLOR_WINDOW)),
      m_textOverEmpty(GetSysColor(COLOR_HIGHLIGHT)),
      m_textOverFilled(GetSysColor(COLOR_WINDOW)) {}

CCtrlProgTxt::~CCtrlProgTxt() {
    // The window goes while m_font still exists, as a paint or WM_GETFONT before then would use
    // it.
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
    // Worked out in double, so maximum minus minimum cannot overflow an int. With range 0..100,
    // position 37 and width 250 the product is 92.5, cut to 92.
    return Truncate((double(m_pos) - m_min) / (double(m_max) - m_min) * width);
}

int CCtrlProgTxt::SetPos(int pos) {
    if (!GetSafeHwnd())
        return -1;
    const int previous = m_pos;
    m_pos = pos;
    const int width = FilledWidth(ClientWidth());
    // With range 0..1000 and 200 pixels, positions 500 and 504 both give 100, so going from one to
    // the other draws nothing. RDW_UPDATENOW paints before the call returns, so progress shows
    // even while the calling thread handles no messages.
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
            // A null or unreadable font leaves m_font null, and DrawBar then keeps the font
            // already in the DC.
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
    // Makes the next SetPos repaint after a change of size, even if the filled width comes out the
    // same.
    m_lastWidth = -1;
}

std::string CCtrlProgTxt::GetBarText() const {
    if (!m_showText || m_max <= m_min)
        return {};
    const std::string text = GetWindowText();
    if (!text.empty())
        return text;
    // Cut, not rounded: 999 of 1000 gives 99.9 and shows 99%.
    const double f = (double(m_pos) - m_min) / (double(m_max) - m_min);
    return std::to_string(Truncate(f * 100)) + "%";
}

void CCtrlProgTxt::DrawBar(HDC dc, const RECT& rect, double fraction, const std::string& text,
                           const Colours& colours, HFONT font) {
    const RECT filled{rect.left, rect.top,
                      rect.left + Truncate((rect.right - rect.left) * fraction), rect.bottom};
    const RECT rest{filled.right, rect.top, rect.right, rect.bottom};
    FillSolidRect(dc, filled, colours.filled);
    FillSolidRect(dc, rest, colours.empty);
    if (text.empty())
        return;
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    // The same text is drawn in the same centred box for both parts, each time clipped to one of
    // them, so a letter across the boundary changes colour in the middle. RestoreDC lifts the
    // clip; without it the second clip would intersect the first and leave nothing.
    for (int part = 0; part < 2; ++part) {
        const RECT& clip = part == 0 ? filled : rest;
        if (clip.right <= clip.left)
            continue;
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
        ::SetTextColor(dc, part == 0 ? colours.textOverFilled : colours.textOverEmpty);
        RECT box = rect;
        DrawText(dc, text.c_str(), int(text.size()), &box, format);
        RestoreDC(dc, saved);
    }
    if (oldFont)
        SelectObject(dc, oldFont);
}

void CCtrlProgTxt::DrawBar(HDC dc, const RECT& rect, int percent, const std::string& text,
                           COLORREF empty, HFONT font) {
    const Colours colours{GetSysColor(COLOR_HIGHLIGHT), empty, GetSysColor(COLOR_HIGHLIGHTTEXT),
                          GetSysColor(COLOR_WINDOWTEXT)};
    DrawBar(dc, rect, std::clamp(percent, 0, 100) / 100.0, text, colours, font);
}

void CCtrlProgTxt::OnPaint() {
    // Constructed before the checks, since beginning the paint validates the client area;
    // returning without it would bring WM_PAINT back again and again.
    CPaintDC paint(this);
    if (!paint || m_min >= m_max)
        return;
    PaintClient(paint);
    RECT client{};
    GetClientRect(&client);
    const double f = (double(m_pos) - m_min) / (double(m_max) - m_min);
    CMemDC dc(paint);
    DrawBar(dc, client, f, GetBarText(),
            Colours{m_filledColour, m_emptyColour, m_textOverFilled, m_textOverEmpty},
            reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0)));
}
