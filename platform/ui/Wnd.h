#pragma once

// CWnd: one window of the user interface, a Qt widget with a handle of the
// message core. Qt's paint and mouse events reach WindowProc with Win32's
// parameter packing and are dispatched to the handlers below; messages
// posted or sent to the handle arrive there too.
//
// Painting: a window keeps a surface the size of its client area. WM_PAINT
// handlers and GetDC draw into it; the widget shows the surface. A window
// DC's drawing appears when the DC is released, without a WM_PAINT.
//
// Windows live on the user-interface thread; the process needs a
// QApplication.

#include <QPointer>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/win/Window.h"

class QWidget;

constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
constexpr UINT WM_PALETTECHANGED = 0x0311;

constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;

constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;

inline constexpr LPARAM MAKELPARAM(int low, int high) {
    return static_cast<LPARAM>(static_cast<DWORD>(WORD(low)) |
                               (static_cast<DWORD>(WORD(high)) << 16));
}

class CWnd : public CMsgTarget {
public:
    CWnd();
    ~CWnd() override;

    // A child of parent (a top-level window without one) at rect in the
    // parent's client coordinates; WS_VISIBLE shows it. FALSE when the
    // window exists already.
    BOOL Create(const char* title, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QWidget* GetWidget() const;
    CWnd* GetParent() const { return m_parent; }
    // The owner when one is set, else the parent.
    CWnd* GetOwner() const { return m_owner ? m_owner : m_parent; }
    void SetOwner(CWnd* owner) { m_owner = owner; }
    UINT GetDlgCtrlID() const { return m_id; }
    void GetClientRect(RECT* rect) const;

    // A DC over the client area's surface; release it with ReleaseDC, which
    // shows what was drawn. Null when the window does not exist.
    HDC GetDC();
    int ReleaseDC(HDC dc);
    // Asks for a WM_PAINT.
    void Invalidate(BOOL erase = TRUE);
    // Handles a pending WM_PAINT now.
    void UpdateWindow();

    // Mouse input goes to the capturing window while a button is held.
    CWnd* SetCapture();
    static CWnd* GetCapture();
    static BOOL ReleaseCapture();

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    // The default handling of the message being dispatched.
    LRESULT Default();

    virtual void OnPaint();
    virtual void OnLButtonDown(UINT flags, POINT point);
    virtual void OnLButtonUp(UINT flags, POINT point);
    virtual void OnMouseMove(UINT flags, POINT point);
    virtual BOOL OnQueryNewPalette();
    virtual void OnPaletteChanged(CWnd* focusWnd);

private:
    class Widget;
    friend class Widget;
    void ResizeSurface(int width, int height);
    // Blits the surface, after a WM_PAINT when one is due.
    void Paint(QWidget* target);

    // Deleted with this window, or before it with the parent's widget.
    QPointer<Widget> m_widget;
    CWnd* m_parent = nullptr;
    CWnd* m_owner = nullptr;
    UINT m_id = 0;
    HBITMAP m_surface = nullptr;
    bool m_paintDue = true;
    bool m_painting = false;
    struct Current {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    } m_current{WM_NULL, 0, 0};
};
