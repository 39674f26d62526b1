#pragma once

// The static control: a text (SS_LEFT, SS_CENTER, SS_RIGHT, wrapped at
// word breaks), a picture (SS_BITMAP, the window sized to the bitmap) or
// a grey outline (SS_GRAYFRAME, see-through inside),
// on the brush its parent answers to WM_CTLCOLORSTATIC, in the colours the
// parent set on the DC. Without SS_NOTIFY the mouse passes through it to
// the window under it, as Win32's statics answer HTTRANSPARENT.

#include "platform/ui/Button.h"
#include "platform/ui/Wnd.h"

constexpr DWORD SS_LEFT = 0x0000, SS_CENTER = 0x0001, SS_RIGHT = 0x0002, SS_GRAYFRAME = 0x0008,
                SS_LEFTNOWORDWRAP = 0x000C,
                SS_BITMAP = 0x000E, SS_TYPEMASK = 0x001F, SS_NOPREFIX = 0x0080, SS_NOTIFY = 0x0100,
                SS_CENTERIMAGE = 0x0200;
constexpr UINT STM_SETIMAGE = 0x0172, STM_GETIMAGE = 0x0173;

class CStatic : public CWnd {
public:
    BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
    // Not owned: the caller keeps the bitmap alive while it is shown. The
    // one shown before.
    HBITMAP SetBitmap(HBITMAP bitmap);
    HBITMAP GetBitmap() const { return m_bitmap; }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    long GetAccessibleRole(long element) override;

protected:
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnPaint() override;
    UINT OnGetDlgCode() override;

private:
    HBITMAP m_bitmap = nullptr;
};
