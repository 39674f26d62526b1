#pragma once

// The more/less button: a caption with a small triangle pointing right
// while collapsed and down while expanded; a click toggles it through one
// diagonal frame. BN_CLICKED reaches the parent before the state turns, so
// its handler reads the state from before the click.

#include "controls/CtrlBtnMac.h"

class CCtrlBtnMacMore : public CCtrlBtnMac {
public:
    CCtrlBtnMacMore();
    BOOL IsExpanded() const { return m_expanded; }
    void SetExpanded(BOOL expanded);
    // 1: the triangle stands left of the caption.
    void SetArrowLeft(int mode);
    BOOL IsAnimating() const { return m_animate || m_animating; }
    // Expanded or collapsed.
    DWORD GetAccessibleState(long element) override;

protected:
    void PreSubclassWindow() override;
    void DrawItem(DRAWITEMSTRUCT* item) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;

private:
    enum class Triangle { Down, Right, Diagonal };
    void DrawTriangle(HDC dc, Triangle shape, LONG a, LONG y);

    BOOL m_animate = FALSE;
    int m_arrowLeft = 0;
    BOOL m_expanded = FALSE;
    BOOL m_mouseDown = FALSE;
    bool m_animating = false;  // the diagonal frame is on screen
};
