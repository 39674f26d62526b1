#pragma once

// CCtrlSplitter: a thin bar between two sibling panes of one parent. The
// user drags it; a half-tone tracker follows the mouse over the parent, and
// on release the bar moves within its limits, both panes meet it, and the
// parent hears WM_USER + 1000. A horizontal bar lies between an upper and a
// lower pane, a vertical one between a left and a right pane.

#include <memory>

#include "platform/ui/Wnd.h"

constexpr UINT WM_SPLITTER_MOVED = WM_USER + 1000;

class CCtrlSplitter : public CWnd {
public:
    CCtrlSplitter();
    ~CCtrlSplitter() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, BOOL horizontal);
    // Places the bar at the first pane's far edge, lays both panes out and
    // takes the limits from them.
    void AttachPanes(CWnd* first, CWnd* second, BOOL repaint, BOOL stretch);
    // Both panes meet the bar where it is; stretch makes the second pane
    // reach the parent's client edges.
    void LayoutPanes(BOOL repaint, BOOL stretch);

    BOOL IsHorizontal() const { return m_horizontal; }
    BOOL IsDragging() const { return m_dragging; }
    // In the parent's client coordinates (y for a horizontal bar, x else).
    int GetLowLimit() const { return m_low; }
    int GetHighLimit() const { return m_high; }
    // The tracker shown during a drag, parent client coordinates.
    RECT GetTrackerRect() const { return m_tracker; }

protected:
    int OnCreate() override;
    void OnPaint() override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;

private:
    // The bar's window rectangle in the parent's client coordinates.
    RECT RectInParent() const;
    // point: the bar's client coordinates.
    void DrawTracker(POINT point);

    RECT m_startRect{};  // screen coordinates, at the start of the drag
    RECT m_lastTracker{};
    RECT m_tracker{};
    BOOL m_dragging = FALSE;
    bool m_trackerShown = false;
    CWnd* m_first = nullptr;
    CWnd* m_second = nullptr;
    int m_low = 0;
    int m_high = 0;
    BOOL m_horizontal = FALSE;
    // The half-tone block over the parent, a window of its own.
    std::unique_ptr<CWnd> m_trackerWnd;
};
