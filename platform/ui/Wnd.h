#pragma once

// CWnd: one window of the user interface, a Qt widget with a handle of the
// message core. Qt's events reach WindowProc as the Win32 messages, with
// Win32's parameter packing, and are dispatched to the handlers below;
// messages posted or sent to the handle arrive there too. Key messages pass
// PreTranslateMessage of the window and its parents first, as a message
// loop's translation step would.
//
// Painting: a window keeps a surface the size of its client area. WM_PAINT
// handlers and GetDC draw into it; the widget shows the surface. A window
// DC's drawing appears when the DC is released, without a WM_PAINT. Each
// WM_PAINT repaints the whole client area: an invalidated part is a request
// to paint, not a clip.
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

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Font.h"
#include "platform/ui/Messages.h"
#include "platform/win/Window.h"

class QString;
class QWidget;
class QTimer;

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
    // The window whose own widget this is; null for any other object.
    static CWnd* FromWidget(const QObject* widget);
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

    // Dialog navigation (Dialog.cpp). The next (or previous) WS_TABSTOP
    // window after ctl among this window's descendants in dialog order,
    // walking into visible, enabled WS_EX_CONTROLPARENT children and passing
    // over hidden and disabled windows; the walk wraps. A null ctl (or one
    // outside) starts at the first (or last). Null when there is none.
    CWnd* GetNextDlgTabItem(CWnd* ctl, BOOL previous = FALSE) const;
    // The dialog manager: Tab, arrows, Enter, Escape and mnemonics among
    // this window's descendants, for a message addressed to this window or
    // one of them. TRUE when it took the message; other messages go on to
    // the window they are for. Called from PreTranslateMessage.
    BOOL IsDialogMessage(MSG* msg);
    BOOL SetDlgItemText(int id, const char* text);
    int GetDlgItemText(int id, std::string& text) const;
    LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE.
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    // Checks check and clears the other buttons from first to last.
    void CheckRadioButton(int first, int last, int check);
    // A top-level window centred on alternate, else on its owner, else on
    // its screen, kept inside the screen's work area.
    void CenterWindow(CWnd* alternate = nullptr);

    DWORD GetStyle() const { return m_style; }
    DWORD GetExStyle() const { return m_exStyle; }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);

    // Destroys the window and its children's windows (WM_DESTROY to each);
    // the objects stay and may create windows again.
    BOOL DestroyWindow();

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

    // A DC over the client area's surface; release it with ReleaseDC, which
    // shows what was drawn. Null when the window does not exist.
    HDC GetDC();
    int ReleaseDC(HDC dc);
    // Asks for a WM_PAINT, after a WM_ERASEBKGND when erase is set.
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    // Handles a pending WM_PAINT now.
    void UpdateWindow();
    BOOL RedrawWindow(const RECT* rect = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    // The surface as drawn so far (tests read the drawing back from it).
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

    // Files dropped on the window arrive as WM_DROPFILES (DragDrop.h).
    void DragAcceptFiles(BOOL accept = TRUE);

    // What the window says of itself to screen readers, in MSAA's terms
    // (Accessible.h): element 0 is the window, 1..n the items it draws
    // itself (the tabs of a strip). Roles by class, names from the text
    // without '&' (an edit's or combo's from the label before it), states
    // from the window's (disabled, hidden, focusable, focused).
    virtual long GetAccessibleRole(long element);
    virtual std::string GetAccessibleName(long element);
    virtual DWORD GetAccessibleState(long element);
    virtual long GetAccessibleElementCount();
    // In client coordinates.
    virtual RECT GetAccessibleElementRect(long element);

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
    // WM_GETDLGCODE: which keys the window keeps from dialog navigation
    // (arrows move the focus within a group otherwise) and what kind of
    // control it is to the dialog manager (DLGC_).
    virtual UINT OnGetDlgCode();
    virtual BOOL OnQueryNewPalette();
    virtual void OnPaletteChanged(CWnd* focusWnd);
    virtual void OnDropFiles(HDROP drop);

    // Filled by OnEraseBkgnd's default; null leaves the surface as it is.
    HBRUSH m_background = nullptr;

private:
    class Widget;
    friend class Widget;
    void ResizeSurface(int width, int height);
    // Blits the surface, after a WM_PAINT when one is due.
    void Paint(QWidget* target);
    // A key message from Qt: translation step, dialog navigation, dispatch;
    // false when it was taken before dispatch.
    bool KeyMessage(UINT msg, WPARAM key, LPARAM flags);
    // Tab from Qt's focus chain as a key message; true when no window took
    // it and Qt's own navigation may go on.
    bool TabKey();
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
    HBITMAP m_surface = nullptr;
    bool m_paintDue = true;
    bool m_eraseDue = true;
    bool m_painting = false;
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

// A DC over the window's surface for one WM_PAINT, as MFC's CPaintDC.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* wnd) : m_wnd(wnd), m_hDC(wnd->GetDC()) {}
    ~CPaintDC() {
        if (m_hDC)
            m_wnd->ReleaseDC(m_hDC);
    }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    operator HDC() const { return m_hDC; }

private:
    CWnd* m_wnd;
    HDC m_hDC;
};

// The window under the keyboard focus and the cursor, in screen coordinates.
BOOL GetCursorPos(POINT* point);

// The virtual key of a Qt key; 0 for keys the windows do not use.
UINT VirtualKeyOf(int qtKey);
// The WM_SYSCHAR of a key typed with Alt: the first character of its text,
// or the letter or digit of the key; 0 for none.
UINT SysCharOf(int qtKey, const QString& text);
