#pragma once

// A horizontal trackbar that paints itself completely and carries marks:
// small triangles under the channel at chosen positions of the range. A
// mark is selected by a click, dragged between its neighbours, or, in jump
// mode, clicked to move the thumb onto it; each event is posted to the
// owner as one of three messages whose numbers the owner chooses.
// Subclasses paint their own scale behind the channel in DrawBackground.

#include <vector>

#include "platform/ui/SliderCtrl.h"

class CCtrlSlider : public CSliderCtrl {
public:
    CCtrlSlider();

    // The message numbers are kept only when the window was created.
    virtual BOOL CreateWithMessages(DWORD style, const RECT& rect, CWnd* parent, UINT id,
                                    UINT moving, UINT moved, UINT selected);
    // Values of 0 or less keep the colour there is.
    void SetColors(COLORREF channelStart, COLORREF channelEnd, COLORREF background);
    void EnableMarks(BOOL enable);
    BOOL AreMarksEnabled() const { return m_marksEnabled; }
    void SetJumpToMark(BOOL jump) { m_jumpToMark = jump; }

    // Kept ascending without duplicates: FALSE when the position is there.
    BOOL AddMark(int position);
    int GetMarkCount() const { return static_cast<int>(m_marks.size()); }
    // An index outside the marks gives -1 and sets nothing.
    int GetMark(int index) const;
    void SetMark(int index, int position);
    void RemoveAllMarks() { m_marks.clear(); }
    void SelectMark(int index, BOOL notify);
    int GetSelectedMark() const { return m_selected; }
    // The mark closest to the position (the higher index on a tie), -1 when
    // there are none.
    int GetNearestMark(int position) const;
    // The mark whose rectangle holds the point (the higher index where they
    // overlap), -1 for none.
    int HitTestMark(POINT point) const;
    RECT GetMarkRect(int position) const;
    int PosFromPixel(int x) const;
    int PixelFromPos(int position) const;
    // The trackbar channel less half the thumb at each end.
    void GetUsableChannelRect(RECT& rect) const;
    // Moves the mark to the position kept between its neighbours (or the
    // range's ends); the position is written back. FALSE when it stays.
    BOOL ClampMarkMove(int index, int& position);
    double PosToFraction(int position) const;
    int FractionToPos(double fraction) const;

    static void FillGradient(HDC dc, const RECT& rect, BOOL horizontal, COLORREF from, COLORREF to);

protected:
    virtual void DrawBackground(HDC dc);
    virtual void DrawChannel(HDC dc);
    virtual void DrawThumb(HDC dc);
    virtual void DrawMarks(HDC dc);

    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnPaint() override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;

    COLORREF m_channelStart = 0xFFFFFF;
    COLORREF m_channelEnd = 0x6BCEFA;
    COLORREF m_background = 0xFFFFFF;
    COLORREF m_outline = 0x808080;
    COLORREF m_accent = 0x000000;

private:
    void Post(UINT msg, WPARAM wParam, LPARAM lParam);
    // The anchor mark's new position for the pointer at x.
    int DragTarget(int x) const;

    UINT m_movingMsg = 1035, m_movedMsg = 1034, m_selectedMsg = 1036;
    std::vector<int> m_marks;
    BOOL m_marksEnabled = TRUE;
    int m_selected = -1;
    BOOL m_dragging = FALSE;
    BOOL m_moved = FALSE;
    int m_anchorX = 0;
    int m_anchorPos = 0;
    BOOL m_jumpToMark = FALSE;
};
