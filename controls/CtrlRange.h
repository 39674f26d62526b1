#pragma once

// A two-thumb range slider over a floating-point range: the start thumb,
// the end thumb and the band between them, which drags as a whole. It keeps
// a minimum width between the thumbs under the mouse, takes the arrow keys
// and tells its parent of every change with the message number its owner
// gives at creation: wParam 1 the start changed, 2 the end, 3 the whole
// selection, 0 a drag step that moved nothing; lParam 1 when the mouse
// button was released (or the drag lost the mouse), else 0.

#include "platform/ui/Wnd.h"

class CCtrlRange : public CWnd {
public:
    CCtrlRange();

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, UINT message);

    // The smaller value first, whatever the order given.
    void SetRange(double a, double b);
    // Kept in the order given, then clamped into the range.
    void SetSelection(double start, double end);
    void GetSelection(double& start, double& end) const;
    void GetSelection(double* start, double* end) const;
    // How close the mouse may bring the start thumb to the end thumb.
    void SetMinWidth(double width) { m_minWidth = width; }
    void SetMinLength(double length) { SetMinWidth(length); }
    void ClampSelection();

    // The owners of this program keep the defaults: horizontal, values
    // growing to the right, no marked region.
    void SetVertical(BOOL vertical);
    void SetReversed(BOOL reversed);
    void SetMarkedRegion(BOOL show, double from, double to);

    // Geometry of the client size and selection now: the thumb length
    // along the track, the pixels the values map to, a value's pixel
    // offset, and the hit rectangles of the thumbs and the band.
    int GetThumbSize() const { return Measure().thumb; }
    int GetTrackLength() const { return Measure().track; }
    int ValueToPixel(double v) const { return PixelOf(v, Measure().track); }
    RECT GetStartThumbRect() const { return Measure().start; }
    RECT GetEndThumbRect() const { return Measure().end; }
    RECT GetBandRect() const { return BandOf(Measure().start, Measure().end); }
    BOOL IsDragging() const { return m_dragging; }

protected:
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnPaint() override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnCaptureChanged(CWnd* newCapture) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    UINT OnGetDlgCode() override { return DLGC_WANTARROWS; }

private:
    struct Geometry {
        int thumb, track;
        RECT start, end;
    };
    Geometry Measure() const;
    int PixelOf(double v, int track) const;
    RECT BandOf(const RECT& start, const RECT& end) const;
    void Notify(WPARAM what, LPARAM released);
    // Thumb size, track length and hit rectangles kept for the client size
    // now, as the drag and the keys use them.
    void Layout();
    void EndDrag(BOOL release);
    void Draw(HDC dc);

    double m_min = 0.0;
    double m_max = 1.0;
    double m_start = 0.0;
    double m_end = 1.0;
    double m_markFrom = 0.0, m_markTo = 0.0;
    double m_minWidth = 0.0;
    UINT m_message = 0;
    int m_thumbSize = 10;
    BOOL m_horizontal = TRUE;
    BOOL m_showMark = FALSE;
    BOOL m_reversed = FALSE;
    BOOL m_dragging = FALSE;
    int m_dragPart = 0;  // 0 start thumb, 1 end thumb, 2 band
    RECT m_startRect{}, m_endRect{};
    int m_trackLength = 0;
    int m_dragOffsetX = 0, m_dragOffsetY = 0;
};
