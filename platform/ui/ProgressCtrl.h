#pragma once

// CProgressCtrl: the progress bar, a window of ours that draws itself
// through GDI. Range and position are the control's (PBM_ messages); the
// position is kept inside the range and a change repaints. With WS_BORDER
// a one-pixel frame lies around the client area, as the system draws it
// outside a control's client area; owner-painted bars draw on the client
// area through PaintClient.

#include "platform/ui/Wnd.h"

constexpr DWORD PBS_SMOOTH = 0x01, PBS_VERTICAL = 0x04;

constexpr UINT PBM_SETPOS = WM_USER + 2, PBM_SETRANGE32 = WM_USER + 6, PBM_GETRANGE = WM_USER + 7,
               PBM_GETPOS = WM_USER + 8;

struct PBRANGE {
    int iLow;
    int iHigh;
};

class CProgressCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // PBM_SETRANGE32; the position is moved inside the new range.
    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    // PBM_SETPOS: kept inside the range; the previous position.
    int SetPos(int pos);
    int GetPos() const { return m_pos; }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    long GetAccessibleRole(long element) override;

protected:
    int OnCreate() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC dc) override;
    // Draws the frame of WS_BORDER on a paint DC and moves the DC's origin
    // and clip onto the client area.
    void PaintClient(HDC dc);

private:
    int Clamp(int pos) const;
    int m_lower = 0, m_upper = 100, m_pos = 0;
};
