#pragma once

// The trackbar in a rounded, bevelled look of its own, drawn through the
// trackbar's custom draw, with grab handles on the two ends of the
// selection band. Dragging a handle moves the selection's start or end
// inside the limits and posts WM_USER+500 to the owner (wParam 1 for the
// end, 0 for the start); the owner reads the selection back.

#include "platform/ui/SliderCtrl.h"

constexpr UINT WM_SLIDER_SELCHANGED = WM_USER + 500;

class CCtrlSliderMac : public CSliderCtrl {
public:
    CCtrlSliderMac();
    ~CCtrlSliderMac() override;

    // Out of range (the thumb hidden) while the position lies outside the
    // range; then moved like TBM_SETPOS with redraw.
    void SetPosition(int position);
    // The smallest selection start and largest end a handle may reach;
    // -1 leaves a limit unset (handles then do not move).
    void SetLimits(int lower, int upper);
    void DeriveShades();
    void CreatePens();
    static COLORREF Lighten(COLORREF colour, int amount);
    static COLORREF Darken(COLORREF colour, int amount);

    // Where the handles were last drawn, in client coordinates.
    const RECT& GetStartHandleRect() const { return m_startHandle; }
    const RECT& GetEndHandleRect() const { return m_endHandle; }

protected:
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;

private:
    enum Pen { kBase, kLight1, kLight2, kDark1, kDark2, kShadowMid, kFaceMid, kHighlight, kPens };
    enum Shade { sLight1, sLight2, sDark1, sDark2, sShadowMid, sFaceMid, sHighlight, kShades };

    void DeletePens();
    void DrawThumb(HDC dc, const RECT& rect);
    void DrawHorizontalThumb(HDC dc, const RECT& rect);
    void DrawVerticalThumb(HDC dc, const RECT& rect);
    void DrawHorizontalGrip(HDC dc, int l, int t, int r, int b, int width);
    void DrawVerticalGrip(HDC dc, int l, int t, int r, int b, int height);
    void DrawChannel(HDC dc, const RECT& rect, COLORREF colour, bool horizontal);
    void Line(HDC dc, Pen pen, int x0, int y0, int x1, int y1);
    void Dot(HDC dc, Shade shade, int x, int y);
    COLORREF ShadeOf(Pen pen) const;

    int m_drag = 0;  // -1 the start handle, 1 the end handle
    int m_anchorX = 0;
    int m_limitPixels = 0;
    int m_lower = -1, m_upper = -1;
    RECT m_startHandle{}, m_endHandle{};
    int m_hover = 0;
    BOOL m_outOfRange = FALSE;
    HPEN m_pens[kPens]{};
    COLORREF m_highlight, m_channel, m_base;
    COLORREF m_shades[kShades]{};
};
