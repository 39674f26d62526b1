#include "controls/CtrlSplitter.h"

#include <algorithm>

#include "platform/ui/Cursor.h"
#include "platform/ui/SysColor.h"

namespace {

// The half-tone block: every other pixel dark, as a drag rectangle drawn
// as thick as itself shows.
class TrackerWnd : public CWnd {
protected:
    BOOL OnEraseBkgnd(HDC) override { return TRUE; }
    void OnPaint() override {
        CPaintDC dc(this);
        RECT client{};
        GetClientRect(&client);
        FillSolidRect(dc, client, GetSysColor(COLOR_BTNHIGHLIGHT));
        const COLORREF dark = GetSysColor(COLOR_BTNTEXT);
        for (int y = 0; y < client.bottom; ++y)
            for (int x = y % 2; x < client.right; x += 2)
                FillSolidRect(dc, RECT{x, y, x + 1, y + 1}, dark);
    }
};

}  // namespace

CCtrlSplitter::CCtrlSplitter() = default;
CCtrlSplitter::~CCtrlSplitter() = default;

BOOL CCtrlSplitter::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, BOOL horizontal) {
    m_horizontal = horizontal;
    return CWnd::Create("", style, rect, parent, id);
}

int CCtrlSplitter::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    GetWindowRect(&m_startRect);
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RECT client{};
    if (GetParent())
        GetParent()->GetClientRect(&client);
    m_low = m_horizontal ? client.top : client.left;
    m_high = m_horizontal ? client.bottom : client.right;
    return 0;
}

RECT CCtrlSplitter::RectInParent() const {
    RECT r{};
    GetWindowRect(&r);
    if (GetParent())
        GetParent()->ScreenToClient(&r);
    return r;
}

void CCtrlSplitter::OnPaint() {
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    Draw3dRect(dc, client, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
}

BOOL CCtrlSplitter::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    POINT at{};
    GetCursorPos(&at);
    RECT r{};
    GetWindowRect(&r);
    if (PtInRect(r, at) || m_dragging) {
        // The split-bar shapes of the desktop's cursor theme.
        SetCursor(LoadCursor(nullptr, m_horizontal ? IDC_SIZENS : IDC_SIZEWE));
        return TRUE;
    }
    return CWnd::OnSetCursor(wnd, hitTest, message);
}

void CCtrlSplitter::AttachPanes(CWnd* first, CWnd* second, BOOL repaint, BOOL stretch) {
    m_first = first;
    m_second = second;
    if (!first || !second)
        return;
    RECT r{};
    first->GetWindowRect(&r);
    if (GetParent())
        GetParent()->ScreenToClient(&r);
    RECT bar = m_horizontal
                   ? RECT{r.left, r.bottom - 1, r.right, r.bottom + GetSystemMetrics(SM_CXFRAME)}
                   : RECT{r.right - 1, r.top, r.right + GetSystemMetrics(SM_CYFRAME), r.bottom};
    MoveWindow(bar, TRUE);
    LayoutPanes(repaint, stretch);
    RECT a{}, b{};
    first->GetWindowRect(&a);
    second->GetWindowRect(&b);
    if (GetParent()) {
        GetParent()->ScreenToClient(&a);
        GetParent()->ScreenToClient(&b);
    }
    m_low = m_horizontal ? a.top : a.left;
    m_high = m_horizontal ? b.bottom : b.right;
}

void CCtrlSplitter::LayoutPanes(BOOL repaint, BOOL stretch) {
    CWnd* parent = GetParent();
    if (!m_first || !m_second || !parent)
        return;
    const RECT b = RectInParent();
    RECT client{};
    parent->GetClientRect(&client);
    RECT one{}, two{};
    m_first->GetWindowRect(&one);
    m_second->GetWindowRect(&two);
    parent->ScreenToClient(&one);
    parent->ScreenToClient(&two);
    if (m_horizontal) {
        one.bottom = b.top + GetSystemMetrics(SM_CXBORDER);
        two.top = b.bottom - GetSystemMetrics(SM_CXBORDER);
        if (stretch) {
            two.left = client.left;
            two.right = client.right;
            two.bottom = client.bottom;
        }
    } else {
        one.right = b.left + GetSystemMetrics(SM_CYBORDER);
        two.left = b.right - GetSystemMetrics(SM_CYBORDER);
        if (stretch) {
            two.right = client.right;
            two.top = client.top;
            two.bottom = client.bottom;
        }
    }
    m_first->MoveWindow(one, repaint);
    m_second->MoveWindow(two, repaint);
    parent->Invalidate(TRUE);
}

void CCtrlSplitter::DrawTracker(POINT point) {
    CWnd* parent = GetParent();
    if (!parent)
        return;
    ClientToScreen(&point);
    RECT r = m_startRect;
    if (m_horizontal)
        OffsetRect(&r, 0, point.y - r.top);
    else
        OffsetRect(&r, point.x - r.left, 0);
    parent->ScreenToClient(&r);
    if (m_trackerShown)
        m_lastTracker = m_tracker;
    m_tracker = r;
    if (!m_trackerWnd) {
        m_trackerWnd = std::make_unique<TrackerWnd>();
        m_trackerWnd->Create("", WS_CHILD, r, parent, 0xFFFF);
    }
    m_trackerWnd->MoveWindow(r, TRUE);
    m_trackerWnd->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    m_trackerWnd->ShowWindow(SW_SHOWNA);
    m_trackerShown = true;
}

void CCtrlSplitter::OnLButtonDown(UINT flags, POINT point) {
    RECT client{};
    GetClientRect(&client);
    if (PtInRect(client, point)) {
        SetCapture();
        m_dragging = TRUE;
        m_trackerShown = false;
        GetWindowRect(&m_startRect);
        DrawTracker(point);
    }
    CWnd::OnLButtonDown(flags, point);
}

void CCtrlSplitter::OnMouseMove(UINT flags, POINT point) {
    if (m_dragging && (flags & MK_LBUTTON))
        DrawTracker(point);
    CWnd::OnMouseMove(flags, point);
}

void CCtrlSplitter::OnLButtonUp(UINT flags, POINT point) {
    CWnd* parent = GetParent();
    if (m_dragging && parent) {
        DrawTracker(point);
        POINT at = point;
        ClientToScreen(&at);
        // The limits in screen coordinates; only the release is held in them.
        POINT low{m_low, m_low}, high{m_high, m_high};
        parent->ClientToScreen(&low);
        parent->ClientToScreen(&high);
        RECT r = m_startRect;
        if (m_horizontal) {
            const int y = std::clamp<int>(
                at.y, low.y, std::max<int>(low.y, high.y - GetSystemMetrics(SM_CXFRAME)));
            OffsetRect(&r, 0, y - r.top);
        } else {
            const int x = std::clamp<int>(
                at.x, low.x, std::max<int>(low.x, high.x - GetSystemMetrics(SM_CYFRAME)));
            OffsetRect(&r, x - r.left, 0);
        }
        parent->ScreenToClient(&r);
        MoveWindow(r, TRUE);
        UpdateWindow();
        if (GetCapture() == this)
            ReleaseCapture();
        m_dragging = FALSE;
        if (m_trackerWnd)
            m_trackerWnd->ShowWindow(SW_HIDE);
        m_trackerShown = false;
        LayoutPanes(TRUE, FALSE);
        parent->SendMessage(WM_SPLITTER_MOVED, 0, 0);
    }
    CWnd::OnLButtonUp(flags, point);
}
