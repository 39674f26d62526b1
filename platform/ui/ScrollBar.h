#pragma once

// CScrollBar: the scroll-bar control, a Qt scroll bar hosted as a window.
// As in Win32 the window that owns the bar owns the position: what the user
// does reaches the parent as WM_HSCROLL (WM_VSCROLL for SBS_VERT) with the
// SB_ code and the bar's handle in lParam, and the thumb stays where the
// parent last put it (it follows the mouse while dragged). A bar whose
// range fits its page is disabled.

#include <QPointer>
#include <QScrollBar>

#include "platform/ui/HostWnd.h"

constexpr DWORD SBS_HORZ = 0x0, SBS_VERT = 0x1;

class CScrollBar : public CHostWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // The new position.
    int SetScrollInfo(const SCROLLINFO* info, BOOL redraw = TRUE);
    BOOL GetScrollInfo(SCROLLINFO* info, UINT mask = SIF_ALL) const;
    int SetScrollPos(int pos, BOOL redraw = TRUE);
    int GetScrollPos() const { return m_info.nPos; }
    // The largest position: the maximum less the page, plus one.
    int GetScrollLimit() const;
    QScrollBar* GetBar() const { return m_bar; }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    bool HasClientEdge() const override { return false; }

private:
    void Apply();
    void Send(UINT code, int pos);

    QPointer<QScrollBar> m_bar;
    SCROLLINFO m_info{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0};
    bool m_dragging = false;
};
