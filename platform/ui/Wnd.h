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
// Notifications: WM_COMMAND, WM_NOTIFY, WM_DRAWITEM, WM_MEASUREITEM and
// WM_CTLCOLOR* from a child are offered to the child first (OnChildNotify,
// MFC's reflection); unanswered, they reach OnCommand, OnNotify,
// OnDrawItem, OnMeasureItem and OnCtlColor.
//
// Input: keys arrive as WM_KEYDOWN/WM_KEYUP (WM_SYSKEYDOWN/WM_SYSKEYUP with
// Alt, and for F10), then one WM_CHAR (WM_SYSCHAR with Alt) per code point
// typed, in UTF-32 (see Keyboard.h); an input method's or a dead key's
// composed text arrives as WM_CHAR the same way. Tab goes through the
// translation step like any key; its default handling moves the focus
// along Qt's focus chain. The mouse gives the three buttons' messages, the
// wheel and WM_SETCURSOR before every move and press; the right button's
// release, Shift+F10 and the menu key give WM_CONTEXTMENU. SetCapture grabs
// the mouse. Default() is the system's default handling (DefWindowProc):
// WM_CONTEXTMENU and WM_MOUSEWHEEL go on to the parent, WM_SETCURSOR asks
// the parent first, WM_CANCELMODE releases the capture.
//
// Top-level windows (no WS_CHILD; a parent given becomes the owner) take
// their Qt window flags from the styles. Their rectangles are the outer
// ones, frame included, as in Win32: Create and MoveWindow place the frame,
// GetWindowRect answers it; GetClientRect is the client area, less the
// window's scroll bars (WS_HSCROLL, WS_VSCROLL).
//
// Windows live on the user-interface thread; the process needs a
// QApplication.

#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include <memory>

#include <QRegion>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/Font.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Messages.h"
#include "platform/win/Window.h"

class QEvent;
class QString;
class QKeyEvent;
class QObject;
class QWidget;
class QTimer;
class WindowScrollBars;
class CMenu;
struct HMENU__;

constexpr UINT SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_MAXIMIZE = 3,
               SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWMINNOACTIVE = 7,
               SW_SHOWNA = 8, SW_RESTORE = 9;
constexpr UINT SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;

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
    // A child of a Qt widget that is no window of ours (a control added to
    // a dialog Qt draws): it has no parent window, so what it reports goes
    // to its own handlers.
    BOOL CreateInWidget(const char* title, DWORD style, const RECT& rect, QWidget* host, UINT id);
    QWidget* GetWidget() const;
    // The window object of a handle, null for a handle that is no window.
    static CWnd* FromHandle(HWND hwnd);
    // The window whose own widget this is; null for any other object.
    static CWnd* FromWidget(const QObject* widget);
    // The window a widget belongs to (its own or one it hosts), else null.
    static CWnd* OwnerOf(const QWidget* widget);
    CWnd* GetParent() const { return m_parent; }
    // Moves a child window under another parent, at that parent's client
    // origin, as shown as it was. The old parent; null when it cannot move.
    CWnd* SetParent(CWnd* parent);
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

    void SetWindowText(const char* text);
    std::string GetWindowText() const { return m_text; }
    void SetFont(HFONT font, BOOL redraw = TRUE);
    // The font set, else the stock dialog font.
    HFONT GetFont() const;

    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsWindowVisible() const;
    // SW_HIDE, SW_SHOW..., SW_MAXIMIZE, SW_MINIMIZE, SW_RESTORE (TRUE shows);
    // WM_SHOWWINDOW when the visibility changes. TRUE when it was visible.
    BOOL ShowWindow(int command);
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();

    void GetClientRect(RECT* rect) const;
    // In screen coordinates, a top-level window's frame included.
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

    // All mouse input goes to the capturing window, wherever the pointer
    // is, until ReleaseCapture or another window takes the capture; the
    // window that loses it gets WM_CAPTURECHANGED (lParam: the new one).
    CWnd* SetCapture();
    static CWnd* GetCapture();
    static BOOL ReleaseCapture();

    // The window's own scroll bars (SB_HORZ, SB_VERT), there with
    // WS_HSCROLL/WS_VSCROLL. As in Win32 the bar moves only when the window
    // sets its position; WM_HSCROLL/WM_VSCROLL (lParam 0) say what the user
    // did. A bar whose range fits its page is hidden (or disabled with
    // SIF_DISABLENOSCROLL). SetScrollInfo returns the new position.
    int SetScrollInfo(int bar, const SCROLLINFO* info, BOOL redraw = TRUE);
    BOOL GetScrollInfo(int bar, SCROLLINFO* info, UINT mask = SIF_ALL) const;
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
    int GetScrollPos(int bar) const;
    void SetScrollRange(int bar, int minimum, int maximum, BOOL redraw = TRUE);
    void ShowScrollBar(UINT bar, BOOL show = TRUE);

    // Destroys the window and its children: WM_DESTROY to the window, then
    // its children's destruction, then WM_NCDESTROY and PostNcDestroy. The
    // object stays (unless PostNcDestroy deletes it) and may be created again.
    BOOL DestroyWindow() override;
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

    // The menu bar of a top-level window (Menu.h): a strip at the top of the
    // frame, outside the client area, which shrinks by its height (WM_SIZE).
    // Null takes it away. The window destroys the menu it shows when it is
    // destroyed. FALSE for a child window or one not created.
    BOOL SetMenu(CMenu* menu);
    CMenu* GetMenu() const;
    // Shows the menu's items as they are now.
    void DrawMenuBar();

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
    // The system's handling of a message (see the top of the file); a window
    // hosting a Qt widget hands input to the widget here.
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // After WM_NCDESTROY, the last the window object hears of its window.
    virtual void PostNcDestroy();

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
    virtual void OnRButtonDblClk(UINT flags, POINT point);
    virtual void OnMButtonDown(UINT flags, POINT point);
    virtual void OnMButtonUp(UINT flags, POINT point);
    virtual void OnMButtonDblClk(UINT flags, POINT point);
    // delta: multiples of WHEEL_DELTA, away from the user positive; point in
    // screen coordinates. TRUE when handled (the default passes it on).
    virtual BOOL OnMouseWheel(UINT flags, short delta, POINT point);
    // point in screen coordinates; (-1, -1) from the keyboard.
    virtual void OnContextMenu(CWnd* wnd, POINT point);
    // TRUE when the cursor was set (the default asks the parent, then puts
    // the window's own cursor back).
    virtual BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    virtual void OnCaptureChanged(CWnd* newCapture);
    virtual void OnCancelMode();
    virtual void OnMouseMove(UINT flags, POINT point);
    virtual void OnMouseHover(UINT flags, POINT point);
    virtual void OnMouseLeave();
    virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnKeyUp(UINT key, UINT repeat, UINT flags);
    virtual void OnChar(UINT ch, UINT repeat, UINT flags);
    virtual void OnSysKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnSysKeyUp(UINT key, UINT repeat, UINT flags);
    virtual void OnSysChar(UINT ch, UINT repeat, UINT flags);
    virtual void OnSetFocus(CWnd* oldWnd);
    virtual void OnKillFocus(CWnd* newWnd);
    virtual void OnEnable(BOOL enable);
    // The client area's top-left: in screen coordinates for a top-level
    // window, in the parent's client coordinates for a child.
    virtual void OnMove(int x, int y);
    virtual void OnShowWindow(BOOL show, UINT status);
    // Top-level windows: WA_ACTIVE or WA_INACTIVE, the window activated or
    // deactivated with it.
    virtual void OnActivate(UINT state, CWnd* other, BOOL minimized);
    // Top-level windows, before they are created and sized: the sizes the
    // user may give them, frame included.
    virtual void OnGetMinMaxInfo(MINMAXINFO* info);
    virtual void OnDestroy();
    virtual void OnNcDestroy();
    // code: SB_...; pos: the thumb for SB_THUMBTRACK and SB_THUMBPOSITION;
    // bar: the scroll-bar control, null for the window's own bar.
    virtual void OnHScroll(UINT code, UINT pos, CWnd* bar);
    virtual void OnVScroll(UINT code, UINT pos, CWnd* bar);
    // The default hides the window.
    virtual void OnClose();
    virtual void OnSysColorChange();
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A notification this window sent its parent, offered back to it; TRUE
    // takes it (the parent's handlers do not see it).
    virtual BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A child's owner draw that it did not take itself.
    virtual void OnDrawItem(int id, DRAWITEMSTRUCT* item);
    virtual void OnMeasureItem(int id, MEASUREITEMSTRUCT* item);
    // A child's colours (ctlColor: CTLCOLOR_...): the brush to fill with;
    // the default gives the system's colours.
    virtual HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor);
    // Sends an owner-draw or colour message to the parent, which offers it
    // back to this window first; without a parent, the reflection alone.
    LRESULT SendToParent(UINT msg, WPARAM wParam, LPARAM lParam);
    // WM_GETDLGCODE: which keys the window keeps from dialog navigation
    // (arrows move the focus within a group otherwise) and what kind of
    // control it is to the dialog manager (DLGC_).
    virtual UINT OnGetDlgCode();
    virtual BOOL OnQueryNewPalette();
    virtual void OnPaletteChanged(CWnd* focusWnd);
    virtual void OnDropFiles(HDROP drop);

    // Filled by OnEraseBkgnd's default; null leaves the pixels as they are.
    HBRUSH m_background = nullptr;

    // The widget that takes the window's mouse and keys and the capture:
    // the window's own, or the Qt widget it hosts.
    QWidget* InputWidget() const;
    void SetInputWidget(QWidget* widget);
    // The key event being translated (null for key messages sent by code),
    // so that a hosted widget's default handling gets the event itself.
    const QKeyEvent* CurrentKeyEvent() const { return m_keyEvent; }
    // Through the translation step and dispatch, as a key from the user:
    // the key message, then its characters. FALSE when the key was taken
    // before dispatch.
    bool TranslateKey(const QKeyEvent* event, bool down);
    // Text an input method or a dead key composed: one WM_CHAR per code
    // point, each through the translation step.
    void TranslateText(const QString& text);
    // A mouse event of the input widget (or of a part of it, at point in
    // client coordinates) as its mouse message; true when one was sent.
    bool TranslateMouse(const QEvent* event, POINT point);
    // The style's frame and scroll bars changed.
    void StyleChanged();
    // FALSE for a window whose hosted widget scrolls itself: WS_HSCROLL and
    // WS_VSCROLL are the widget's then.
    virtual bool HasOwnScrollBars() const;
    // The border the window draws around its client area, in pixels.
    void SetFrameInset(int pixels);
    // Where the window's painting shows: its widget, or a widget of its own
    // laid over hosted Qt parts (a combo's overlay) at the client origin.
    void SetPaintWidget(QWidget* widget);
    QWidget* GetPaintWidget() const;
    // A paint event of the paint widget: WM_ERASEBKGND and WM_PAINT for
    // the part of the update region Qt paints, and the window DCs' drawing
    // kept since the last one.
    void PaintEvent(QWidget* target, const QRegion& region);

private:
    BOOL CreateWithin(DWORD exStyle, const char* title, DWORD style, const RECT& rect,
                      CWnd* parent, QWidget* host, UINT id);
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
    bool IsTopLevel() const;
    // Sends WM_GETMINMAXINFO and applies the answer to the widget.
    void ApplyMinMaxInfo();
    // Places a top-level window's frame at the outer rectangle.
    void PlaceFrame(const QRect& outer);
    void Moved();
    void ActivationChanged(bool active);
    void LayoutScrollBars();
    WindowScrollBars* ScrollBars();

    // Deleted with this window, or before it with the parent's widget. Kept
    // as a plain QWidget: events still reach it while ~QWidget runs, when it
    // is no longer a Widget.
    QPointer<QWidget> m_widget;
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
    QPointer<QWidget> m_input;  // null: the window's widget
    const QKeyEvent* m_keyEvent = nullptr;
    std::unique_ptr<WindowScrollBars> m_scroll;
    bool m_destroying = false;
    int m_frameInset = 0;
    // The menu bar above the client area, its strip and height.
    HMENU__* m_menu = nullptr;
    QPointer<QWidget> m_menuBar;
    int m_ncTop = 0;
    friend class MenuBarStrip;
    friend BOOL SetWindowMenu(CWnd* wnd, HMENU__* menu);
    // The client area in client coordinates.
    QRect ClientBox() const;
    bool m_fixedSize = false;  // a top-level window without WS_THICKFRAME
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

// The top-level window that is active, null when none of ours is.
CWnd* GetActiveWindow();
// The active top-level window a dialog without an owner is owned by. A pop-up
// (an open menu) or a tooltip never owns one: such windows are often deleted
// while the dialog runs, and would take the dialog with them.
QWidget* ActiveOwnerWidget();
