/*
 * Routes changes of range and position through window messages: SetRange32 and SetPos send them to
 * the window itself, and WindowProc is where the fields change, so method callers and message
 * senders get the same clamping and repainting. The getters read the fields directly. OnPaint
 * works out the bar's length from the position each time, so no pixel size is stored.
 */
#include "platform/ui/ProgressCtrl.h"

#include <algorithm>
#include <cstdint>

#include "platform/ui/Accessible.h"
#include "platform/ui/SysColor.h"

#include <QWidget>

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("", style, rect, parent, id);
}

int CProgressCtrl::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    // Reserves the pixel in which PaintClient draws the frame; both test WS_BORDER and have to
    // agree.
    SetFrameInset(GetStyle() & WS_BORDER ? 1 : 0);
    return 0;
}

int CProgressCtrl::Clamp(int pos) const {
    // An inverted range keeps its position where it is, as nothing lies
    // inside it.
    if (m_lower > m_upper)
        return pos;
    // std::clamp is undefined when the lower limit is above the upper, so the inverted case must
    // have returned by now.
    return std::clamp(pos, m_lower, m_upper);
}

void CProgressCtrl::SetRange32(int lower, int upper) {
    SendMessage(PBM_SETRANGE32, WPARAM(lower), LPARAM(upper));
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
    lower = m_lower;
    upper = m_upper;
}

int CProgressCtrl::SetPos(int pos) {
    return int(SendMessage(PBM_SETPOS, WPARAM(pos), 0));
}

LRESULT CProgressCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case PBM_SETRANGE32: {
            // The previous range in 16 bits each, as the system answers.
            const LRESULT previous = MAKELPARAM(std::int16_t(m_lower), std::int16_t(m_upper));
            m_lower = int(wParam);
            m_upper = int(lParam);
            // Both limits must be in place before this. A position of 80 becomes 50 when 0..100
            // changes to 0..50.
            m_pos = Clamp(m_pos);
            Invalidate();
            return previous;
        }
        // The structure is optional; wParam picks which limit is returned, nonzero for the lower.
        case PBM_GETRANGE:
            if (auto* range = reinterpret_cast<PBRANGE*>(lParam))
                *range = PBRANGE{m_lower, m_upper};
            return wParam ? m_lower : m_upper;
        case PBM_SETPOS: {
            const int previous = m_pos;
            m_pos = Clamp(int(wParam));
            // Compares the clamped value, so setting 150 on a full 0..100 bar repaints nothing.
            if (m_pos != previous)
                Invalidate();
            return previous;
        }
        case PBM_GETPOS:
            return m_pos;
        default:
            return CWnd::WindowProc(msg, wParam, lParam);
    }
}

long CProgressCtrl::GetAccessibleRole(long) {
    return ROLE_SYSTEM_PROGRESSBAR;
}

BOOL CProgressCtrl::OnEraseBkgnd(HDC) {
    return TRUE;  // the paint fills everything
}

// The frame is drawn in the widget's coordinates and so comes before the origin moves. The clip is
// then set in client coordinates, which keeps later drawing off the right and bottom frame edges.
// Without WS_BORDER the DC stays as it was.
void CProgressCtrl::PaintClient(HDC dc) {
    if (!(GetStyle() & WS_BORDER) || !GetWidget())
        return;
    const RECT frame{0, 0, GetWidget()->width(), GetWidget()->height()};
    Draw3dRect(dc, frame, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
    OffsetViewportOrgEx(dc, 1, 1, nullptr);
    RECT client{};
    GetClientRect(&client);
    IntersectClipRect(dc, 0, 0, client.right, client.bottom);
}

// The system's plain bar: the done part in the highlight colour.
void CProgressCtrl::OnPaint() {
    CPaintDC dc(this);
    if (!dc)
        return;
    PaintClient(dc);
    RECT client{};
    GetClientRect(&client);
    FillSolidRect(dc, client, GetSysColor(COLOR_BTNFACE));
    // Needs 64 bits, as the difference of two ints can overflow an int. An empty or inverted range
    // shows the background alone and never reaches the division.
    const std::int64_t span = std::int64_t(m_upper) - m_lower;
    if (span <= 0)
        return;
    const bool vertical = (GetStyle() & PBS_VERTICAL) != 0;
    const int extent = vertical ? client.bottom : client.right;
    // At 50 in 0..200, a client 120 pixels wide gives 50 * 120 / 200 = 30 pixels. A vertical bar
    // takes this length up from the bottom.
    const int done = int((std::int64_t(m_pos) - m_lower) * extent / span);
    RECT bar = client;
    if (vertical)
        bar.top = bar.bottom - done;
    else
        bar.right = done;
    FillSolidRect(dc, bar, GetSysColor(COLOR_HIGHLIGHT));
}
