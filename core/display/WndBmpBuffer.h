#pragma once

// The window that shows frames: a frame is drawn as soon as it is handed in
// (not in WM_PAINT), and WM_PAINT draws the last one again. Mouse input is
// posted to the owner (the parent when no owner is set) as wParam codes of
// the notification message, with the client point in lParam: button down
// 0x101, up 0x102, move 0x004, plus 0x800 with Ctrl and 0x1000 with Shift.

#include "core/display/DibDisplay.h"
#include "platform/ui/Wnd.h"

constexpr UINT BMPBUF_LBUTTONDOWN = 0x101;
constexpr UINT BMPBUF_LBUTTONUP = 0x102;
constexpr UINT BMPBUF_MOUSEMOVE = 0x004;
constexpr UINT BMPBUF_CONTROL = 0x800;
constexpr UINT BMPBUF_SHIFT = 0x1000;

class CWndBmpBuffer : public CWnd {
public:
    CWndBmpBuffer() = default;
    ~CWndBmpBuffer() override;

    // notifyMsg 0: mouse input is not reported.
    BOOL Create(const char* title, CWnd* parent, const RECT& rect, DWORD style, UINT notifyMsg,
                UINT id);
    BOOL BeginDisplay(const ImageView* view) { return m_display.Begin(view); }
    void ResetDisplay() { m_display.ResetFormat(); }
    // Draws at once when the window exists.
    void DrawImage(const ImageView* view);
    DibDisplay& GetDisplay() { return m_display; }

protected:
    void OnPaint() override;
    BOOL OnQueryNewPalette() override;
    void OnPaletteChanged(CWnd* focusWnd) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;

private:
    void Notify(UINT code, UINT flags, POINT point);

    DibDisplay m_display;
    UINT m_notifyMsg = 0;
};
