#pragma once

// CButton: the system push button's behaviour over a window of ours. Every
// WM_PAINT sends WM_DRAWITEM with the item state (held, disabled, focused)
// to the parent, which offers it to the button first, as MFC reflects it;
// the button's DrawItem draws the face: a plain push button's in the
// desktop's style, an owner-drawn one's as its class draws it. Held by mouse (with capture) or by
// the space bar; released over it, the parent gets WM_COMMAND/BN_CLICKED.
// BM_CLICK presses it as a click does. The dialog's default mark
// (BM_SETSTYLE with BS_DEFPUSHBUTTON) changes the type of a plain push
// button; an owner-drawn button keeps BS_OWNERDRAW and carries the mark
// beside it, so that the dialog manager moves it among owner-drawn push
// buttons too.

#include "platform/gdi/Icon.h"
#include "platform/ui/Wnd.h"

constexpr DWORD BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2,
                BS_AUTOCHECKBOX = 0x3, BS_RADIOBUTTON = 0x4, BS_3STATE = 0x5, BS_AUTO3STATE = 0x6,
                BS_AUTORADIOBUTTON = 0x9, BS_OWNERDRAW = 0xB, BS_TYPEMASK = 0xF, BS_LEFTTEXT = 0x20,
                BS_LEFT = 0x100, BS_RIGHT = 0x200, BS_CENTER = 0x300, BS_TOP = 0x400,
                BS_BOTTOM = 0x800, BS_VCENTER = 0xC00, BS_PUSHLIKE = 0x1000, BS_MULTILINE = 0x2000,
                BS_NOTIFY = 0x4000, BS_FLAT = 0x8000;
constexpr UINT BN_CLICKED = 0;
constexpr UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_SETSTYLE = 0x00F4, BM_CLICK = 0x00F5,
               BM_SETIMAGE = 0x00F7;
constexpr UINT BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2;
constexpr UINT IMAGE_BITMAP = 0, IMAGE_ICON = 1;

class CButton : public CWnd {
public:
    BOOL Create(const char* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Held down (ODS_SELECTED in the next draw).
    BOOL IsHeld() const { return m_held; }
    // The dialog's default push button: Enter presses it.
    BOOL IsDefault() const;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    // Called once the window exists, before it is first drawn.
    virtual void PreSubclassWindow();
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    // Tells the parent: WM_COMMAND with (id, code) and this window.
    void NotifyParent(UINT code);

    void OnPaint() override;
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnEnable(BOOL enable) override;
    UINT OnGetDlgCode() override;

private:
    void SetHeld(bool held);
    bool m_held = false;
    bool m_default = false;  // the default mark of an owner-drawn button
    bool m_mouseDown = false;
};

// An owner-drawn button that shows one bitmap up and another while held.
// It owns the bitmaps it is given.
class CBitmapButton : public CButton {
public:
    ~CBitmapButton() override;
    // Either may be null; a null pressed bitmap shows the normal one.
    BOOL LoadBitmaps(HBITMAP normal, HBITMAP pressed);
    // The window takes the normal bitmap's size.
    void SizeToContent();

protected:
    void DrawItem(DRAWITEMSTRUCT* item) override;

private:
    void Free();
    HBITMAP m_normal = nullptr;
    HBITMAP m_pressed = nullptr;
};

// Classic control frames drawn in the system colours.
constexpr UINT DFC_BUTTON = 4;
constexpr UINT DFCS_BUTTONPUSH = 0x0010, DFCS_PUSHED = 0x0200;
// A push button's face: raised, or sunken with DFCS_PUSHED.
BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state);

// Images drawn in a state: DST_ICON (data: the HICON) or DST_BITMAP (the
// HBITMAP) at (x, y), cx x cy of it (0: the whole image; icons are drawn
// whole in the normal state). DSS_DISABLED
// embosses the image's ink: once in the highlight colour one pixel down
// and right, then in the shadow colour in place. No callback and no other
// kinds or states; the brush is not used.
using DRAWSTATEPROC = BOOL (*)(HDC, LPARAM, WPARAM, int, int);
constexpr UINT DST_ICON = 0x0003, DST_BITMAP = 0x0004;
constexpr UINT DSS_NORMAL = 0x0000, DSS_DISABLED = 0x0020;
BOOL DrawState(HDC dc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM data, WPARAM wData, int x, int y,
               int cx, int cy, UINT flags);
