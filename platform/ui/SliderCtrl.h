#pragma once

// CSliderCtrl: the trackbar, a window of ours that draws itself through
// GDI, since Qt's slider gives neither the trackbar's channel and thumb
// rectangles nor its custom-draw stages. Range, position, page and line
// sizes, tick marks and the selection range are the trackbar's; the user's
// moves reach the parent as WM_HSCROLL (WM_VSCROLL for TBS_VERT) with the
// TB_ codes and the slider's handle in lParam. Painting offers the parent
// (the slider itself first, by reflection) NM_CUSTOMDRAW for the tick
// marks, the channel and the thumb, in that order. With TBS_TOOLTIPS a tip
// beside the thumb shows the position while it is dragged; the parent may
// give its own text for it, asked with TTN_NEEDTEXT (idFrom the slider's id).

#include <string>
#include <vector>

#include "platform/ui/ListCtrl.h"  // the custom-draw records and codes
#include "platform/ui/Wnd.h"

constexpr DWORD TBS_AUTOTICKS = 0x1, TBS_VERT = 0x2, TBS_HORZ = 0x0, TBS_TOP = 0x4,
                TBS_BOTTOM = 0x0, TBS_LEFT = 0x4, TBS_RIGHT = 0x0, TBS_BOTH = 0x8,
                TBS_NOTICKS = 0x10, TBS_ENABLESELRANGE = 0x20, TBS_NOTHUMB = 0x80;

constexpr UINT TBM_GETPOS = WM_USER, TBM_GETRANGEMIN = WM_USER + 1, TBM_GETRANGEMAX = WM_USER + 2,
               TBM_GETTIC = WM_USER + 3, TBM_SETTIC = WM_USER + 4, TBM_SETPOS = WM_USER + 5,
               TBM_SETRANGE = WM_USER + 6, TBM_SETRANGEMIN = WM_USER + 7,
               TBM_SETRANGEMAX = WM_USER + 8, TBM_CLEARTICS = WM_USER + 9,
               TBM_SETSEL = WM_USER + 10, TBM_SETSELSTART = WM_USER + 11,
               TBM_SETSELEND = WM_USER + 12, TBM_GETNUMTICS = WM_USER + 16,
               TBM_GETSELSTART = WM_USER + 17, TBM_GETSELEND = WM_USER + 18,
               TBM_CLEARSEL = WM_USER + 19, TBM_SETTICFREQ = WM_USER + 20,
               TBM_SETPAGESIZE = WM_USER + 21, TBM_GETPAGESIZE = WM_USER + 22,
               TBM_SETLINESIZE = WM_USER + 23, TBM_GETLINESIZE = WM_USER + 24,
               TBM_GETTHUMBRECT = WM_USER + 25, TBM_GETCHANNELRECT = WM_USER + 26;

// WM_HSCROLL/WM_VSCROLL codes of a trackbar.
constexpr UINT TB_LINEUP = 0, TB_LINEDOWN = 1, TB_PAGEUP = 2, TB_PAGEDOWN = 3, TB_THUMBPOSITION = 4,
               TB_THUMBTRACK = 5, TB_TOP = 6, TB_BOTTOM = 7, TB_ENDTRACK = 8;

// dwItemSpec of the item stages.
constexpr DWORD_PTR TBCD_TICS = 1, TBCD_THUMB = 2, TBCD_CHANNEL = 3;

class CSliderCtrl : public CWnd {
public:
    // In the class: the tab strip has a style of the same name.
    static constexpr DWORD TBS_TOOLTIPS = 0x100;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
    void SetRangeMin(int minimum, BOOL redraw = FALSE);
    void SetRangeMax(int maximum, BOOL redraw = FALSE);
    void GetRange(int& minimum, int& maximum) const;
    int GetRangeMin() const { return m_min; }
    int GetRangeMax() const { return m_max; }
    // Kept inside the range.
    void SetPos(int pos);
    int GetPos() const { return m_pos; }
    int SetPageSize(int size);
    int GetPageSize() const { return m_page; }
    int SetLineSize(int size);
    int GetLineSize() const { return m_line; }
    // Tick marks: with TBS_AUTOTICKS one every frequency units, else the
    // ones set; the range's ends always carry one (not with TBS_NOTICKS).
    BOOL SetTic(int pos);
    void SetTicFreq(int frequency);
    void ClearTics(BOOL redraw = FALSE);
    // The marks between the ends plus the two ends.
    int GetNumTics() const;
    void SetSelection(int start, int end);
    void GetSelection(int& start, int& end) const;
    void ClearSel(BOOL redraw = FALSE);
    void GetChannelRect(RECT* rect) const;
    void GetThumbRect(RECT* rect) const;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    long GetAccessibleRole(long element) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    void OnCaptureChanged(CWnd* newCapture) override;
    UINT OnGetDlgCode() override;

private:
    bool Vertical() const { return (GetStyle() & TBS_VERT) != 0; }
    // The thumb's centre along the channel for a position, and back.
    int PixelOfPos(int pos) const;
    int PosOfPixel(int pixel) const;
    // Moves the thumb and tells the parent with code (no message when the
    // position stays, except for the end of a track).
    void MoveTo(int pos, UINT code);
    void Scroll(UINT code, int pos);
    void DrawDefault(HDC dc, DWORD_PTR item, const RECT& rect, UINT state);
    void Redraw(BOOL redraw);
    // The dragged thumb's tip: the parent's text, else the position.
    void ShowTip();
    std::string TipText();

    int m_min = 0, m_max = 100, m_pos = 0;
    int m_page = 20, m_line = 1, m_freq = 1;
    int m_selStart = -1, m_selEnd = -1;
    std::vector<int> m_tics;  // set by SetTic, ascending
    bool m_tracking = false;  // the thumb is dragged
    bool m_paging = false;    // a press outside the thumb paged it
    int m_grabOffset = 0;     // pointer minus thumb centre at the press
};
