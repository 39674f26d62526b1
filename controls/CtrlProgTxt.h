#pragma once

// A progress bar that keeps its own range and position, fills the done part
// with one colour and the rest with another, and writes its percentage (or
// its window text when that is not empty) across the bar in two colours, so
// that the text reads over both parts. It repaints only when the filled
// width in pixels changes.

#include <string>

#include "platform/ui/ProgressCtrl.h"

class CCtrlProgTxt : public CProgressCtrl {
public:
    CCtrlProgTxt();
    ~CCtrlProgTxt() override;

    // Stored only; the next paint or position uses them.
    void SetRange(int minimum, int maximum);
    // -1 before the window exists (nothing stored); else the previous
    // position.
    int SetPos(int pos);
    int GetPos() const { return m_pos; }
    void ShowText(BOOL show);
    void SetEmptyColor(COLORREF colour) { m_emptyColour = colour; }

    // The done part's width in pixels on a client area of that width; 0
    // for an empty or inverted range.
    int FilledWidth(int width) const;
    // What is written across the bar: the window text, else the
    // percentage; nothing while the text is hidden or the range empty.
    std::string GetBarText() const;

    struct Colours {
        COLORREF filled, empty, textOverFilled, textOverEmpty;
    };
    // A bar filled to fraction (0..1) of rect with text centred across it
    // in two colours; the progress cells of the task lists draw with it.
    static void DrawBar(HDC dc, const RECT& rect, double fraction, const std::string& text,
                        const Colours& colours, HFONT font);
    // The same in the desktop's highlight, for a cell at percent (0..100).
    static void DrawBar(HDC dc, const RECT& rect, int percent, const std::string& text,
                        COLORREF empty, HFONT font);

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    int ClientWidth() const;

    int m_pos = 0;
    int m_max = 100;
    int m_min = 0;
    BOOL m_showText = TRUE;
    int m_lastWidth = -1;  // -1 forces the next redraw
    COLORREF m_filledColour;
    COLORREF m_emptyColour;
    COLORREF m_textOverEmpty;
    COLORREF m_textOverFilled;
    HFONT m_font = nullptr;  // our copy of the font set last
};
