#pragma once

// CWnd: one window of the user interface, a Qt widget with a handle of the
// message core. Qt's events reach WindowProc as the Win32 messages, with
// Win32's parameter packing, and are dispatched to the handlers below;
// messages posted or sent to the handle arrive there too. Key messages pass
// PreTranslateMessage of the window and its parents first, as a message
// loop's translation step would.
//
// Painting goes straight into Qt's paint event: WM_ERASEBKGND and WM_PAINT
// draw on the widget's backing store through a DC at the screen's device
// pixel ratio, in logical coordinates, clipped to the update region (the
// invalidated parts and what Qt newly shows, a first exposure included).
// A window DC taken outside WM_PAINT draws on what the window shows: its
// drawing is kept and done at the window's next paint, over what is there,
// in that part only. Without WS_CLIPCHILDREN it also lies over the child
// windows below it.
//
// Notifications: WM_COMMAND and WM_NOTIFY from a child are offered to the
// child first (OnChildNotify, MFC's reflection); unanswered, they reach
// OnCommand and OnNotify.
//
// Windows live on the user-interface thread; the process needs a
// QApplication.

#include <string>
#include <vector>

#include <QPointer>

#include <memory>

#include <QRegion>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/Font.h"
#include "platform/ui/Messages.h"
#include "platform/win/Window.h"

class QWidget;
class QTimer;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;  // WM_ERASEBKGND did not erase: the painting must
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

class CWnd : public CMsgTarget {
public:
    CWnd();
    ~CWnd() override;

    // A child of parent (a top-level window without one) at rect in the
    // parent's client coordinates; WS_VISIBLE shows it. FALSE when the
    // window exists already or WM_CREATE answers -1.
    BOOL Create(const char* title, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL CreateEx(DWORD exStyle, const char* title, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id);
    QWidget* GetWidget() const;
    // The window object of a handle, null for a handle that is no window.
    static CWnd* FromHandle(HWND hwnd);
    CWnd* GetParent() const { return m_parent; }
    // The owner when one is set, else the parent.
    CWnd* GetOwner() const { return m_owner ? m_owner : m_parent; }
    void SetOwner(CWnd* owner) { m_owner = owner; }
    UINT GetDlgCtrlID() const { return m_id; }
    void SetDlgCtrlID(UINT id) { m_id = id; }
    CWnd* GetDlgItem(UINT id) const;
    // The child windows in creation order (the dialog order).
    const std::vector<CWnd*>& GetChildren() const { return m_children; }
    // The next (or previous) window of ctl's group among this window's
    // children: groups start at a WS_GROUP child; the walk wraps within the
    // group and passes over hidden and disabled windows. ctl itself when it
    // is alone.
    CWnd* GetNextDlgGroupItem(CWnd* ctl, BOOL previous = FALSE) const;

    DWORD GetStyle() const { return m_style; }
    DWORD GetExStyle() const { return m_exStyle; }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);

    void SetWindowText(const char* text);
    std::string GetWindowText() const { return m_text; }
    void SetFont(HFONT font, BOOL redraw = TRUE);
    // The font set, else the stock dialog font.
    HFONT GetFont() const;

    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsWindowVisible() const;
    BOOL ShowWindow(BOOL show);
    CWnd* SetFocus();
    static CWnd* GetFocus();

    void GetClientRect(RECT* rect) const;
    // In screen coordinates.
    void GetWindowRect(RECT* rect) const;
    void ClientToScreen(POINT* point) const;
    void ScreenToClient(POINT* point) const;
    void ClientToScreen(RECT* rect) const;
    void ScreenToClient(RECT* rect) const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT& rect, BOOL repaint = TRUE);
    // Z order: a null after (with SWP_NOZORDER clear) raises the window.
    BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags);

    // A DC over the client area; null when the window does not exist.
    // Outside WM_PAINT its drawing shows where it draws (nothing of a window
    // not on screen); inside, it draws with the paint.
    HDC GetDC();
    int ReleaseDC(HDC dc);
    // Adds to the update region (the client area for null), which the next
    // WM_PAINT paints, after a WM_ERASEBKGND when erase is set.
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    void ValidateRect(const RECT* rect);
    // The update region's bounds (empty when none); TRUE when there is one.
    // erase is not acted on: erasing is the next paint's.
    BOOL GetUpdateRect(RECT* rect, BOOL erase = FALSE);
    // For WM_PAINT: a DC clipped to the update region, rcPaint around it;
    // the region is painted (valid) from then on.
    HDC BeginPaint(PAINTSTRUCT* paint);
    BOOL EndPaint(const PAINTSTRUCT* paint);
    // Handles a pending WM_PAINT now, when the window is on screen.
    void UpdateWindow();
    BOOL RedrawWindow(const RECT* rect = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    // Moves the pixels of scroll (the client area for null) by (dx, dy)
    // inside clip; the part uncovered is painted anew (and goes to update
    // and updateRect when given). SW_SCROLLCHILDREN without a scroll
    // rectangle moves the child windows too. The uncovered part's kind.
    int ScrollWindowEx(int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                       RECT* updateRect, UINT flags);
    // The window's own drawing (WM_ERASEBKGND and WM_PAINT of the whole
    // client area, children left out) at the screen's device pixel ratio;
    // inside its WM_PAINT, the pixels as drawn so far.
    QImage Surface() const;

    // Mouse input goes to the capturing window while a button is held.
    CWnd* SetCapture();
    static CWnd* GetCapture();
    static BOOL ReleaseCapture();
    // TME_LEAVE: one WM_MOUSELEAVE when the pointer leaves; TME_HOVER: one
    // WM_MOUSEHOVER when it rests hoverMs inside. TRUE when requested.
    BOOL TrackMouseEvent(DWORD flags, UINT hoverMs = 400);

    // Runs until EndModalLoop; its code.
    int RunModalLoop();
    void EndModalLoop(int code);
    BOOL IsModalLoopRunning() const { return m_modal != nullptr; }

    // Key and mouse messages before dispatch; TRUE takes the message.
    virtual BOOL PreTranslateMessage(MSG* msg);
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // SendMessage to every window (system colour changes).
    static void SendToAllWindows(UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    // The default handling of the message being dispatched.
    LRESULT Default();

    virtual int OnCreate();
    virtual void OnPaint();
    // dc: the surface's. TRUE when erased; the default fills with the
    // background brush when one is set.
    virtual BOOL OnEraseBkgnd(HDC dc);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnLButtonDown(UINT flags, POINT point);
    virtual void OnLButtonUp(UINT flags, POINT point);
    virtual void OnLButtonDblClk(UINT flags, POINT point);
    virtual void OnRButtonDown(UINT flags, POINT point);
    virtual void OnRButtonUp(UINT flags, POINT point);
    virtual void OnMouseMove(UINT flags, POINT point);
    virtual void OnMouseHover(UINT flags, POINT point);
    virtual void OnMouseLeave();
    virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnKeyUp(UINT key, UINT repeat, UINT flags);
    virtual void OnChar(UINT ch, UINT repeat, UINT flags);
    virtual void OnSetFocus(CWnd* oldWnd);
    virtual void OnKillFocus(CWnd* newWnd);
    virtual void OnEnable(BOOL enable);
    // The default hides the window.
    virtual void OnClose();
    virtual void OnSysColorChange();
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A notification this window sent its parent, offered back to it; TRUE
    // takes it (the parent's handlers do not see it).
    virtual BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Which keys the window keeps from dialog navigation (arrows move the
    // focus within a group otherwise).
    virtual UINT OnGetDlgCode();
    virtual BOOL OnQueryNewPalette();
    virtual void OnPaletteChanged(CWnd* focusWnd);

    // Filled by OnEraseBkgnd's default; null leaves the pixels as they are.
    HBRUSH m_background = nullptr;

    // Where the window's painting shows: its widget, or a widget of its own
    // laid over hosted Qt parts (a combo's overlay) at the client origin.
    void SetPaintWidget(QWidget* widget);
    QWidget* GetPaintWidget() const;
    // A paint event of the paint widget: WM_ERASEBKGND and WM_PAINT for
    // the part of the update region Qt paints, and the window DCs' drawing
    // kept since the last one.
    void PaintEvent(QWidget* target, const QRegion& region);

private:
    class Widget;
    friend class Widget;
    struct PaintSession;
    // A new client size: all of it is to be painted.
    void ResizeSurface(int width, int height);
    // Shown (again): all of it is to be painted, nothing kept.
    void Exposed();
    // The window DCs' drawing kept for the next paint.
    RecordRaster* Record();
    // A window DC's drawing of that physical area: the paint it needs asked
    // for, here and, without WS_CLIPCHILDREN, on the child windows under it.
    bool Drawn(const RecordRaster::Operation& op, const QRect& touched);
    bool ReadShown(const QRect& area, QImage* out);
    bool OnScreen() const;
    void Requested(const QRegion& client);
    // A key message from Qt: translation step, dialog navigation, dispatch;
    // false when it was taken before dispatch.
    bool KeyMessage(UINT msg, WPARAM key, LPARAM flags);
    void MouseMessage(UINT msg, WPARAM flags, LPARAM point);
    void Detach();

    // Deleted with this window, or before it with the parent's widget.
    QPointer<Widget> m_widget;
    CWnd* m_parent = nullptr;
    CWnd* m_owner = nullptr;
    std::vector<CWnd*> m_children;
    UINT m_id = 0;
    DWORD m_style = 0;
    DWORD m_exStyle = 0;
    std::string m_text;
    HFONT m_font = nullptr;
    // Painting, in client coordinates: the update region, whether it is to
    // be erased, what Qt was asked to paint, the paint under way.
    QRegion m_invalid;
    bool m_erase = false;
    QRegion m_requested;
    std::shared_ptr<RecordRaster> m_record;
    PaintSession* m_session = nullptr;
    QPointer<QWidget> m_paintWidget;
    DWORD m_track = 0;
    UINT m_hoverMs = 400;
    QTimer* m_hoverTimer = nullptr;  // child of the widget
    class QEventLoop* m_modal = nullptr;
    struct Current {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    } m_current{WM_NULL, 0, 0};
};

// BeginPaint and EndPaint around one WM_PAINT, as MFC's CPaintDC.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* wnd) : m_ps{}, m_wnd(wnd), m_hDC(wnd->BeginPaint(&m_ps)) {}
    ~CPaintDC() {
        if (m_hDC)
            m_wnd->EndPaint(&m_ps);
    }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    operator HDC() const { return m_hDC; }

    PAINTSTRUCT m_ps;

private:
    CWnd* m_wnd;
    HDC m_hDC;
};

// The window under the keyboard focus and the cursor, in screen coordinates.
BOOL GetCursorPos(POINT* point);

// The virtual key of a Qt key; 0 for keys the windows do not use.
UINT VirtualKeyOf(int qtKey);
