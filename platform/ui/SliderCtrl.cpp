/*
 * Implements a trackbar that keeps range, position, tick marks and selection in fields and works
 * out its rectangles from them and the client area on demand. PixelOfPos and PosOfPixel convert
 * between positions and pixels for both painting and mouse handling. A press starts a drag or a
 * page move with the capture held; it ends in OnLButtonUp or is dropped by OnCaptureChanged. The
 * user's moves reach the parent through Scroll, while SetPos and SetRange called by the program
 * send it nothing.
 */
#include "platform/ui/SliderCtrl.h"

#include <QToolTip>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <utility>

#include "platform/gdi/Brush.h"
#include "platform/gdi/Pen.h"
#include "platform/ui/Accessible.h"
#include "platform/ui/SysColor.h"
#include "platform/ui/ToolBar.h"  // the tip records

namespace {

// The thumb is 11 pixels along the channel and up to 21 across it; the
// channel is 4 pixels thick and leaves 8 pixels at each end of the window.
constexpr int kThumbWidth = 11, kThumbHalf = kThumbWidth / 2, kThumbMaxLength = 21;
constexpr int kChannelInset = 8;

// A channel that shows a selection is thicker, as the trackbar's is.
int ChannelThickness(DWORD style, int thumbLength) {
    // The thumb's length less 6 pixels, held between 4 and 12: a length of 15 gives 9, and 21
    // gives 12.
    return (style & TBS_ENABLESELRANGE) ? std::clamp(thumbLength - 6, 4, 12) : 4;
}

// LineTo leaves out its end pixel, so a line from 3 to 6 covers pixels 3, 4 and 5.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

}  // namespace

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("", style, rect, parent, id);
}

void CSliderCtrl::Redraw(BOOL redraw) {
    if (redraw && GetSafeHwnd())
        Invalidate();
}

void CSliderCtrl::SetRange(int minimum, int maximum, BOOL redraw) {
    m_min = minimum;
    m_max = maximum;
    // std::clamp needs an upper bound not below the lower one, so a reversed range pins the
    // position to m_min. Shrinking 0..100 to 0..50 moves a position of 80 to 50.
    m_pos = std::clamp(m_pos, m_min, std::max(m_min, m_max));
    Redraw(redraw);
}

void CSliderCtrl::SetRangeMin(int minimum, BOOL redraw) {
    SetRange(minimum, m_max, redraw);
}
void CSliderCtrl::SetRangeMax(int maximum, BOOL redraw) {
    SetRange(m_min, maximum, redraw);
}

void CSliderCtrl::GetRange(int& minimum, int& maximum) const {
    minimum = m_min;
    maximum = m_max;
}

void CSliderCtrl::SetPos(int pos) {
    const int clamped = std::clamp(pos, m_min, std::max(m_min, m_max));
    // The thumb moves on screen too, as it does when dragged.
    if (std::exchange(m_pos, clamped) != clamped)
        Redraw(TRUE);
}

int CSliderCtrl::SetPageSize(int size) {
    return std::exchange(m_page, size);
}
int CSliderCtrl::SetLineSize(int size) {
    return std::exchange(m_line, size);
}

// Marks outside the range are refused; one already there counts as success. Inserting at
// lower_bound keeps m_tics sorted and free of duplicates: 5 goes between 2 and 8, and a second 5
// changes nothing.
BOOL CSliderCtrl::SetTic(int pos) {
    if (pos < m_min || pos > m_max)
        return FALSE;
    const auto at = std::lower_bound(m_tics.begin(), m_tics.end(), pos);
    if (at == m_tics.end() || *at != pos)
        m_tics.insert(at, pos);
    return TRUE;
}

void CSliderCtrl::SetTicFreq(int frequency) {
    // GetNumTics divides by m_freq and DrawDefault steps by it, so 0 would divide by zero in one
    // and loop without end in the other.
    m_freq = std::max(1, frequency);
    Redraw(TRUE);
}

void CSliderCtrl::ClearTics(BOOL redraw) {
    m_tics.clear();
    Redraw(redraw);
}

int CSliderCtrl::GetNumTics() const {
    if (GetStyle() & TBS_NOTICKS)
        return 0;
    int inner = static_cast<int>(m_tics.size());
    // Counts the steps of m_freq strictly between the ends, as DrawDefault draws them: 0..10 with
    // a frequency of 3 gives 9 / 3 = 3 marks (3, 6 and 9), or 5 with the ends.
    if ((GetStyle() & TBS_AUTOTICKS) && m_max > m_min)
        inner = std::max(0, (m_max - m_min - 1) / m_freq);
    return inner + 2;
}

// Stores the bounds unchecked and without a repaint; the caller has to redraw, as TBM_SETSEL does.
void CSliderCtrl::SetSelection(int start, int end) {
    m_selStart = start;
    m_selEnd = end;
}

void CSliderCtrl::GetSelection(int& start, int& end) const {
    start = m_selStart;
    end = m_selEnd;
}

void CSliderCtrl::ClearSel(BOOL redraw) {
    // Equal bounds fail DrawDefault's test m_selStart < m_selEnd, so no band is drawn.
    m_selStart = m_selEnd = -1;
    Redraw(redraw);
}

// ---- geometry

void CSliderCtrl::GetChannelRect(RECT* rect) const {
    RECT client{};
    GetClientRect(&client);
    RECT thumb{};
    GetThumbRect(&thumb);
    if (Vertical()) {
        const int thick = ChannelThickness(GetStyle(), thumb.right - thumb.left);
        const int left = thumb.left + (thumb.right - thumb.left) / 2 - thick / 2;
        *rect = RECT{left, kChannelInset, left + thick,
                     std::max<int>(kChannelInset, client.bottom - kChannelInset)};
    } else {
        const int thick = ChannelThickness(GetStyle(), thumb.bottom - thumb.top);
        // Centred on the thumb: a thumb from 3 to 23 and a thickness of 4 give a top of 3 + 10 - 2
        // = 11 and a bottom of 15.
        const int top = thumb.top + (thumb.bottom - thumb.top) / 2 - thick / 2;
        *rect = RECT{kChannelInset, top, std::max<int>(kChannelInset, client.right - kChannelInset),
                     top + thick};
    }
}

void CSliderCtrl::GetThumbRect(RECT* rect) const {
    RECT client{};
    GetClientRect(&client);
    const DWORD style = GetStyle();
    // Room for the tick marks on the side (or sides) they are drawn on.
    const bool before = (style & TBS_BOTH) || (style & TBS_TOP);
    const bool after = (style & TBS_BOTH) || !(style & TBS_TOP);
    // Seven pixels hold a 3-pixel margin, a 3-pixel tick and a 1-pixel gap before the thumb; a
    // side without ticks keeps just the margin.
    const int start = before ? 7 : 3;
    const int across = Vertical() ? client.right : client.bottom;
    // In a window 30 pixels across with ticks below, start is 3 and length is 30 - 3 - 7 = 20. The
    // lower limit of 4 keeps a thumb on show in a very thin window.
    const int length = std::clamp(across - start - (after ? 7 : 3), 4, kThumbMaxLength);
    const int centre = PixelOfPos(m_pos);
    if (Vertical())
        *rect = RECT{start, centre - kThumbHalf, start + length, centre - kThumbHalf + kThumbWidth};
    else
        *rect = RECT{centre - kThumbHalf, start, centre - kThumbHalf + kThumbWidth, start + length};
}

// The thumb's centre starts at u0 = 8 + 5 = 13 and travels the extent less 26 pixels. In a window
// 126 pixels long with the range 0..10, position 3 lies at 13 + 3 * 100 / 10 = 43. A position
// outside the range lands outside this travel.
int CSliderCtrl::PixelOfPos(int pos) const {
    RECT client{};
    GetClientRect(&client);
    const int extent = Vertical() ? client.bottom : client.right;
    const int u0 = kChannelInset + kThumbHalf;
    const int width = std::max(0, extent - 2 * kChannelInset - 2 * kThumbHalf);
    // Taken in 64 bits because the span of two ints, and its product with the width, can overflow
    // an int. An empty or reversed range returns early, before the division by it.
    const int64_t range = int64_t(m_max) - m_min;
    if (range <= 0)
        return u0;
    return u0 + static_cast<int>((int64_t(pos) - m_min) * width / range);
}

int CSliderCtrl::PosOfPixel(int pixel) const {
    RECT client{};
    GetClientRect(&client);
    const int extent = Vertical() ? client.bottom : client.right;
    const int u0 = kChannelInset + kThumbHalf;
    const int width = extent - 2 * kChannelInset - 2 * kThumbHalf;
    const int64_t range = int64_t(m_max) - m_min;
    if (range <= 0 || width <= 0)
        return m_min;
    // In a 126-pixel window with the range 0..10, pixel 47 gives (340 + 50) / 100 = 3 and pixel 48
    // gives (350 + 50) / 100 = 4. Negative offsets are negated first because integer division
    // truncates towards zero; the clamp then turns pixels beyond the travel into the end
    // positions.
    const int64_t offset = (int64_t(pixel) - u0) * range;
    // Rounded to the nearest position, halves away from the minimum.
    const int64_t pos =
        m_min + (offset >= 0 ? (offset + width / 2) / width : -((-offset + width / 2) / width));
    return static_cast<int>(std::clamp<int64_t>(pos, m_min, std::max(m_min, m_max)));
}

// ---- the user's moves

void CSliderCtrl::Scroll(UINT code, int pos) {
    // The parent handles the message before SendMessage returns, so it may have changed m_pos by
    // then. MAKEWPARAM keeps the low 16 bits of pos: 70000 arrives as 4464, and a parent with such
    // a range has to ask for the position.
    if (CWnd* parent = GetParent())
        parent->SendMessage(Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(int(code), pos),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CSliderCtrl::MoveTo(int pos, UINT code) {
    const int old = m_pos;
    SetPos(pos);
    if (m_pos != old)
        Invalidate();
    // Reports the clamped position, not the one asked for: a page of 20 from 90 in 0..100 sends
    // 100. The message goes out even if the position did not change.
    Scroll(code, m_pos);
}

std::string CSliderCtrl::TipText() {
    NMTTDISPINFO info{};
    info.hdr.hwndFrom = GetSafeHwnd();
    info.hdr.idFrom = GetDlgCtrlID();
    info.hdr.code = TTN_NEEDTEXT;
    std::snprintf(info.szText, sizeof info.szText, "%d", m_pos);
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    // The parent may have filled szText to its last byte, so the string is ended here before it is
    // read. A non-null lpszText wins over szText.
    info.szText[sizeof info.szText - 1] = '\0';
    return info.lpszText != nullptr ? std::string(info.lpszText) : std::string(info.szText);
}

void CSliderCtrl::ShowTip() {
    if (!(GetStyle() & TBS_TOOLTIPS) || !GetWidget())
        return;
    RECT thumb{};
    GetThumbRect(&thumb);
    const QString text = QString::fromStdString(TipText());
    QToolTip::showText(GetWidget()->mapToGlobal(QPoint(thumb.right + 2, thumb.top)), text,
                       GetWidget());
}

void CSliderCtrl::OnLButtonDown(UINT, POINT point) {
    SetFocus();
    RECT thumb{};
    GetThumbRect(&thumb);
    const int along = Vertical() ? point.y : point.x;
    const int centre = PixelOfPos(m_pos);
    if (!(GetStyle() & TBS_NOTHUMB) && PtInRect(thumb, point)) {
        m_tracking = true;
        // Kept through the drag so that the thumb does not jump to centre itself under the
        // pointer: a press at 46 on a thumb centred at 43 stores 3, and a move to 56 then asks
        // PosOfPixel for 53.
        m_grabOffset = along - centre;
        SetCapture();
        Invalidate();  // the pressed thumb
        ShowTip();
        return;
    }
    // Set before MoveTo, whose message runs the parent's code: if that takes the capture away,
    // OnCaptureChanged can still clear the flag.
    m_paging = true;
    SetCapture();
    if (along < centre)
        MoveTo(m_pos - m_page, TB_PAGEUP);
    else
        MoveTo(m_pos + m_page, TB_PAGEDOWN);
}

void CSliderCtrl::OnMouseMove(UINT, POINT point) {
    if (!m_tracking)
        return;
    const int pos = PosOfPixel((Vertical() ? point.y : point.x) - m_grabOffset);
    // Neighbouring pixels can share a position; the parent gets no second TB_THUMBTRACK for it.
    if (pos == m_pos)
        return;
    m_pos = pos;
    Invalidate();
    Scroll(TB_THUMBTRACK, m_pos);
    ShowTip();
}

void CSliderCtrl::OnLButtonUp(UINT, POINT) {
    if (m_tracking) {
        // Cleared before ReleaseCapture, so that OnCaptureChanged finds no gesture to cancel if
        // the release calls it.
        m_tracking = false;
        if (GetStyle() & TBS_TOOLTIPS)
            QToolTip::hideText();
        ReleaseCapture();
        Invalidate();
        Scroll(TB_THUMBPOSITION, m_pos);
        Scroll(TB_ENDTRACK, m_pos);
    } else if (m_paging) {
        m_paging = false;
        ReleaseCapture();
        Scroll(TB_ENDTRACK, m_pos);
    }
}

void CSliderCtrl::OnCaptureChanged(CWnd* newCapture) {
    // Another window taking the capture ends the gesture at the position reached; otherwise later
    // mouse moves would go on dragging the thumb.
    if (newCapture != this && (m_tracking || m_paging)) {
        m_tracking = m_paging = false;
        Invalidate();
    }
    CWnd::OnCaptureChanged(newCapture);
}

void CSliderCtrl::OnKeyDown(UINT key, UINT, UINT) {
    switch (key) {
        case VK_LEFT:
        case VK_UP:
            MoveTo(m_pos - m_line, TB_LINEUP);
            break;
        case VK_RIGHT:
        case VK_DOWN:
            MoveTo(m_pos + m_line, TB_LINEDOWN);
            break;
        case VK_PRIOR:
            MoveTo(m_pos - m_page, TB_PAGEUP);
            break;
        case VK_NEXT:
            MoveTo(m_pos + m_page, TB_PAGEDOWN);
            break;
        case VK_HOME:
            MoveTo(m_min, TB_TOP);
            break;
        case VK_END:
            MoveTo(m_max, TB_BOTTOM);
            break;
        default:
            Default();
    }
}

void CSliderCtrl::OnKeyUp(UINT key, UINT, UINT) {
    switch (key) {
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END:
            // Key repeats send their codes from OnKeyDown; the release closes the run with one
            // TB_ENDTRACK.
            Scroll(TB_ENDTRACK, m_pos);
            break;
        default:
            Default();
    }
}

UINT CSliderCtrl::OnGetDlgCode() {
    // Keeps a dialog from using the arrow keys to move the focus, so that they reach OnKeyDown.
    return DLGC_WANTARROWS;
}

long CSliderCtrl::GetAccessibleRole(long) {
    return ROLE_SYSTEM_SLIDER;
}

// ---- painting

BOOL CSliderCtrl::OnEraseBkgnd(HDC) {
    return TRUE;
}  // the paint fills everything

void CSliderCtrl::OnPaint() {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(&ps);
    RECT client{};
    GetClientRect(&client);
    // Filled before the parent is asked, so that what it draws at the prepaint stage stays on top.
    FillSolidRect(dc, client, GetSysColor(COLOR_BTNFACE));

    NMCUSTOMDRAW nm{};
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = GetDlgCtrlID();
    nm.hdr.code = NM_CUSTOMDRAW;
    nm.hdc = dc;
    nm.rc = client;
    nm.dwDrawStage = CDDS_PREPAINT;
    auto notify = [&] {
        return SendToParent(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&nm));
    };
    const LRESULT prepaint = notify();
    if (!(prepaint & CDRF_SKIPDEFAULT)) {
        // The thumb comes last because it lies over the channel.
        for (DWORD_PTR item : {TBCD_TICS, TBCD_CHANNEL, TBCD_THUMB}) {
            if (item == TBCD_THUMB && (GetStyle() & TBS_NOTHUMB))
                continue;
            RECT rect = client;
            if (item == TBCD_CHANNEL)
                GetChannelRect(&rect);
            else if (item == TBCD_THUMB)
                GetThumbRect(&rect);
            const UINT state = item == TBCD_THUMB && m_tracking ? CDIS_SELECTED : 0;
            LRESULT answer = CDRF_DODEFAULT;
            if (prepaint & CDRF_NOTIFYITEMDRAW) {
                nm.dwDrawStage = CDDS_ITEMPREPAINT;
                nm.dwItemSpec = item;
                nm.rc = rect;
                nm.uItemState = state;
                answer = notify();
            }
            if (!(answer & CDRF_SKIPDEFAULT))
                DrawDefault(dc, item, rect, state);
        }
    }
    EndPaint(&ps);
}

void CSliderCtrl::DrawDefault(HDC dc, DWORD_PTR item, const RECT& rect, UINT state) {
    const DWORD style = GetStyle();
    if (item == TBCD_TICS) {
        if (style & TBS_NOTICKS)
            return;
        std::vector<int> tics{m_min, m_max};
        if (style & TBS_AUTOTICKS) {
            // The 64-bit counter can step past an m_max near INT_MAX without overflowing.
            for (int64_t v = int64_t(m_min) + m_freq; v < m_max; v += m_freq)
                tics.push_back(static_cast<int>(v));
        } else {
            tics.insert(tics.end(), m_tics.begin(), m_tics.end());
        }
        RECT thumb{};
        GetThumbRect(&thumb);
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
        HGDIOBJ old = SelectObject(dc, pen);
        const bool before = (style & TBS_BOTH) || (style & TBS_TOP);
        const bool after = (style & TBS_BOTH) || !(style & TBS_TOP);
        for (int v : tics) {
            const int at = PixelOfPos(v);
            if (Vertical()) {
                if (before)
                    Line(dc, thumb.left - 4, at, thumb.left - 1, at);
                if (after)
                    Line(dc, thumb.right + 1, at, thumb.right + 4, at);
            } else {
                if (before)
                    Line(dc, at, thumb.top - 4, at, thumb.top - 1);
                if (after)
                    Line(dc, at, thumb.bottom + 1, at, thumb.bottom + 4);
            }
        }
        // The old pen goes back first, since a pen must not be deleted while selected into a DC.
        SelectObject(dc, old);
        DeleteObject(pen);
    } else if (item == TBCD_CHANNEL) {
        FillSolidRect(dc, rect, GetSysColor(COLOR_WINDOW));
        if ((style & TBS_ENABLESELRANGE) && m_selStart < m_selEnd) {
            RECT band = rect;
            // Cut to the range so that the band stays in the channel: a selection of 20..150 in
            // 0..100 fills 20..100.
            const int a = PixelOfPos(std::max(m_selStart, m_min));
            const int b = PixelOfPos(std::min(m_selEnd, m_max));
            if (Vertical()) {
                band.top = a;
                band.bottom = b;
            } else {
                band.left = a;
                band.right = b;
            }
            FillSolidRect(dc, band, GetSysColor(COLOR_HIGHLIGHT));
        }
        Draw3dRect(dc, rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    } else if (item == TBCD_THUMB) {
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        FillSolidRect(dc, rect, (state & CDIS_SELECTED) ? GetSysColor(COLOR_BTNHIGHLIGHT) : face);
        Draw3dRect(dc, rect, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        RECT inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
        Draw3dRect(dc, inner, face, GetSysColor(COLOR_BTNSHADOW));
    }
}

// ---- messages

LRESULT CSliderCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case TBM_GETPOS:
            return m_pos;
        case TBM_GETRANGEMIN:
            return m_min;
        case TBM_GETRANGEMAX:
            return m_max;
        case TBM_GETTIC:
            // Looks among the marks added by SetTic, not the ends or the automatic ones; an index
            // past the last gives -1.
            return wParam < m_tics.size() ? m_tics[wParam] : -1;
        case TBM_SETTIC:
            return SetTic(static_cast<int>(lParam));
        case TBM_SETPOS:
            SetPos(static_cast<int>(lParam));
            Redraw(static_cast<BOOL>(wParam));
            return 0;
        case TBM_SETRANGE:
            // LOWORD and HIWORD are unsigned, and the casts to short bring the sign back: 0xFF9C
            // becomes -100. Bounds beyond 16 bits need TBM_SETRANGEMIN and TBM_SETRANGEMAX.
            SetRange(short(LOWORD(lParam)), short(HIWORD(lParam)), static_cast<BOOL>(wParam));
            return 0;
        case TBM_SETRANGEMIN:
            SetRangeMin(static_cast<int>(lParam), static_cast<BOOL>(wParam));
            return 0;
        case TBM_SETRANGEMAX:
            SetRangeMax(static_cast<int>(lParam), static_cast<BOOL>(wParam));
            return 0;
        case TBM_CLEARTICS:
            ClearTics(static_cast<BOOL>(wParam));
            return 0;
        case TBM_SETSEL:
            SetSelection(short(LOWORD(lParam)), short(HIWORD(lParam)));
            Redraw(static_cast<BOOL>(wParam));
            return 0;
        case TBM_SETSELSTART:
            m_selStart = static_cast<int>(lParam);
            Redraw(static_cast<BOOL>(wParam));
            return 0;
        case TBM_SETSELEND:
            m_selEnd = static_cast<int>(lParam);
            Redraw(static_cast<BOOL>(wParam));
            return 0;
        case TBM_GETNUMTICS:
            return GetNumTics();
        case TBM_GETSELSTART:
            return m_selStart;
        case TBM_GETSELEND:
            return m_selEnd;
        case TBM_CLEARSEL:
            ClearSel(static_cast<BOOL>(wParam));
            return 0;
        case TBM_SETTICFREQ:
            SetTicFreq(static_cast<int>(wParam));
            return 0;
        case TBM_SETPAGESIZE:
            return SetPageSize(static_cast<int>(lParam));
        case TBM_GETPAGESIZE:
            return m_page;
        case TBM_SETLINESIZE:
            return SetLineSize(static_cast<int>(lParam));
        case TBM_GETLINESIZE:
            return m_line;
        case TBM_GETTHUMBRECT:
            GetThumbRect(reinterpret_cast<RECT*>(lParam));
            return 0;
        case TBM_GETCHANNELRECT:
            GetChannelRect(reinterpret_cast<RECT*>(lParam));
            return 0;
        default:
            return CWnd::WindowProc(msg, wParam, lParam);
    }
}
