#pragma once

// Progress bar with a text over its middle: the percentage, or the window
// text when one is set. Its drawing is shared with the progress cells of
// the task lists.

#include <string>

#include "platform/ui/Wnd.h"

class CCtrlProgTxt : public CWnd {
public:
    CCtrlProgTxt();
    ~CCtrlProgTxt() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange(int minimum, int maximum);
    void ShowText(BOOL show);
    // Kept within the range.
    void SetPos(int pos);
    int GetPos() const { return m_pos; }
    // The colour of the part not yet filled.
    void SetBkColor(COLORREF colour);
    // The text drawn over the bar: the window text when set, else the
    // percentage when shown, else none.
    std::string GetBarText() const;

    // Draws a bar at percent (0..100) into rect with text centred on it.
    static void DrawBar(HDC dc, const RECT& rect, int percent, const std::string& text,
                        COLORREF unfilled, HFONT font);

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC dc) override;

private:
    int m_min = 0, m_max = 100, m_pos = 0;
    BOOL m_showText = FALSE;
    COLORREF m_unfilled;
};
