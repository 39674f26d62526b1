/*
 * Puts Win32-style windows on Qt widgets. The nested widget class turns Qt events into messages,
 * WindowProc passes them to On handlers, and what a handler leaves to Default ends in
 * DefWindowProc, which may ask the parent or the base class. Drawing has two paths: PaintEvent
 * opens a session for WM_PAINT, while drawing outside a session goes into a record that is
 * replayed at the next paint. File-wide tables of handles and live objects let code that has just
 * sent a message find out whether a handler destroyed the window. All of this state belongs to the
 * user-interface thread.
 */
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <QApplication>
#include <QBackingStore>
#include <QPaintEngine>
#include <QStyleHints>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEventLoop>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include "platform/ui/Accessible.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollBars.h"
#include "platform/ui/SysColor.h"

namespace {

// The user-interface thread's only.
CWnd* g_capture = nullptr;
CWnd* g_measuring = nullptr;  // the child whose WM_MEASUREITEM is being sent
// Paint events under way: no window is painted again from inside one.
int g_painting = 0;
// Maps handles to windows: CreateWithin adds the entry before it sends a message, Detach removes
// it. FromHandle answers from this table, so a handle whose window is gone gives null.
std::unordered_map<HWND, CWnd*>& Windows() {
    static std::unordered_map<HWND, CWnd*> windows;
    return windows;
}
// Window objects alive, so that a handler that deletes its window is seen.
std::unordered_set<const CWnd*>& Objects() {
    // The CWnd constructor is the first to use this set, so for a window object of static storage
    // the set is built earlier and, by the language's reverse order, destroyed later than the
    // window.
    static std::unordered_set<const CWnd*> objects;
    return objects;
}
// Tab stops are children's: a top-level window's WS_TABSTOP bit is its
// maximize box.
Qt::FocusPolicy FocusPolicyOf(DWORD style) {
    // StrongFocus takes the focus by Tab and by click; NoFocus leaves the explicit SetFocus call
    // as the way in.
    return (style & WS_CHILD) && (style & WS_TABSTOP) ? Qt::StrongFocus : Qt::NoFocus;
}

// Looks the address up without reading through it, so it can be asked about a pointer whose object
// may be deleted already. The tests after a dispatched message rely on this.
bool Alive(const CWnd* wnd) {
    return Objects().count(wnd) != 0;
}

// Packs the held buttons and keys into the wParam of mouse messages. The left button with Shift
// gives MK_LBUTTON | MK_SHIFT, which is 1 | 4 = 5.
UINT KeyFlags(Qt::KeyboardModifiers keys, Qt::MouseButtons buttons) {
    UINT flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (keys & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (keys & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

// Windows' double click: a second press of the same button on the same
// window within the interval. Qt reports it as a press and then a double
// click (or, from tests, the double click alone), so the one that comes
// second is not sent again.
struct Clicks {
    // Compared with this and not dereferenced, so it may outlive the window it names.
    const CWnd* wnd = nullptr;
    Qt::MouseButton button = Qt::NoButton;
    // Zero means that no press is waiting for its second one. For that reason a press whose
    // timestamp is 0 is stored as 1.
    ulong pressTime = 0;  // of a press that may start a double click
    // Set when the second press has already gone out as a double click, so that Qt's own
    // double-click event after it is dropped once.
    bool doubleSent = false;
} g_clicks;

// A top-level window moved by the mouse where it answered HTCAPTION, when
// the window system does not move it itself: the offset of the pointer
// from the window's corner.
struct CaptionMove {
    // A QPointer turns null when the window is deleted during the drag, and TranslateMouse then
    // goes back to normal handling by itself.
    QPointer<QWidget> window;
    QPoint offset;
} g_captionMove;

// Relies on the three messages of a button being consecutive numbers: WM_LBUTTONDOWN is 0x201, so
// kind 1 gives 0x202 (up) and kind 2 gives 0x203 (double click). Other buttons give 0, which
// TranslateMouse takes as nothing to send.
UINT ButtonMessage(Qt::MouseButton button, int kind) {
    // kind: 0 down, 1 up, 2 double click
    switch (button) {
        case Qt::LeftButton:
            return WM_LBUTTONDOWN + UINT(kind);
        case Qt::RightButton:
            return WM_RBUTTONDOWN + UINT(kind);
        case Qt::MiddleButton:
            return WM_MBUTTONDOWN + UINT(kind);
        default:
            return 0;
    }
}

}  // namespace

// The Qt side of a window. Its overrides hand events to the owning CWnd and it keeps no state but
// the pointer back. That pointer stays valid while the widget exists, because the CWnd destructor
// deletes the widget before the object is gone.
class CWnd::Widget : public QWidget {
public:
    Widget(CWnd* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
        setMouseTracking(true);  // moves without a button, as Windows sends them
        // Tells Qt not to fill the background before a paint; WM_ERASEBKGND and WM_PAINT cover it
        // instead. CreateWithin takes this back for a transparent window.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_InputMethodEnabled);  // dead keys and input methods type too
    }
    CWnd* owner() const { return m_owner; }
    // Opens QWidget's protected focus step to DefWindowProc, which walks the chain on Tab.
    bool FocusNext(bool next) { return focusNextPrevChild(next); }

protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress:
                // Tab too: the translation step sees it before Qt's focus chain.
                keyPressEvent(static_cast<QKeyEvent*>(e));
                // The key ends here whether or not a handler used it. Parent windows get their
                // look at it through PreTranslateMessage, not through Qt's passing of unused keys
                // to parent widgets.
                return true;
            case QEvent::WindowActivate:
            case QEvent::WindowDeactivate:
                // QWidget::event passes activation on to the child widgets, so without this test
                // the children would report it as well.
                if (isWindow())
                    m_owner->ActivationChanged(e->type() == QEvent::WindowActivate);
                break;
            default:
                break;
        }
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent* e) override {
        // Once SetPaintWidget has named another widget, painting belongs to that one and this
        // widget stays blank.
        if (m_owner->GetPaintWidget() == this)
            m_owner->PaintEvent(this, e->region());
    }
    void showEvent(QShowEvent*) override { m_owner->Exposed(); }
    // The order matters: the bars are laid out before the client rectangle is read, because they
    // take room from it. WM_SIZE then carries the size that is really left for the content.
    void resizeEvent(QResizeEvent*) override {
        m_owner->ResizeSurface(width(), height());
        m_owner->LayoutScrollBars();
        RECT client;
        m_owner->GetClientRect(&client);
        const UINT type = isMaximized()   ? SIZE_MAXIMIZED
                          : isMinimized() ? SIZE_MINIMIZED
                                          : SIZE_RESTORED;
        m_owner->WindowProc(WM_SIZE, type, MAKELPARAM(client.right, client.bottom));
    }
    void moveEvent(QMoveEvent*) override { m_owner->Moved(); }
    void mousePressEvent(QMouseEvent* e) override { Mouse(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { Mouse(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { Mouse(e); }
    void mouseMoveEvent(QMouseEvent* e) override { Mouse(e); }
    void wheelEvent(QWheelEvent* e) override { Mouse(e); }
    void contextMenuEvent(QContextMenuEvent* e) override {
        // The right button's release and the keys make WM_CONTEXTMENU.
        e->accept();
    }
    void leaveEvent(QEvent*) override {
        // Leaving is reported when it was asked for through TrackMouseEvent, and once for each
        // request.
        if (!(m_owner->m_track & TME_LEAVE))
            return;
        // Cleared before the message goes out, so that a handler can ask for tracking again and
        // keep what it asked for. A waiting hover request is dropped along with it.
        m_owner->m_track = 0;
        if (m_owner->m_hoverTimer)
            m_owner->m_hoverTimer->stop();
        m_owner->WindowProc(WM_MOUSELEAVE, 0, 0);
    }
    void keyPressEvent(QKeyEvent* e) override { m_owner->TranslateKey(e, true); }
    void keyReleaseEvent(QKeyEvent* e) override { m_owner->TranslateKey(e, false); }
    void inputMethodEvent(QInputMethodEvent* e) override {
        // Composition is not shown in an owner-drawn window; what it makes is
        // typed.
        if (!e->commitString().isEmpty())
            m_owner->TranslateText(e->commitString());
    }
    void focusInEvent(QFocusEvent*) override { m_owner->WindowProc(WM_SETFOCUS, 0, 0); }
    void focusOutEvent(QFocusEvent*) override {
        // Names the window that Qt counts as focused at this moment. It is null when the focus
        // went to no window of this kind.
        CWnd* next = CWnd::GetFocus();
        m_owner->WindowProc(WM_KILLFOCUS, reinterpret_cast<WPARAM>(next ? next->m_hWnd : nullptr),
                            0);
    }
    void closeEvent(QCloseEvent* e) override {
        // The window decides in WM_CLOSE; the object outlives its widget.
        e->ignore();
        m_owner->WindowProc(WM_CLOSE, 0, 0);
    }
    void changeEvent(QEvent* e) override {
        // Qt also sends this change to children that follow their parent's state, so disabling a
        // parent brings WM_ENABLE to them too.
        if (e->type() == QEvent::EnabledChange)
            m_owner->WindowProc(WM_ENABLE, isEnabled(), 0);
        QWidget::changeEvent(e);
    }

private:
    void Mouse(QEvent* e) {
        // Mouse and wheel events share the base QSinglePointEvent, which is why one cast serves
        // all the callers.
        const QPoint p = static_cast<QSinglePointEvent*>(e)->position().toPoint();
        // From widget to client coordinates. With an inset of 2 and 20 pixels of m_ncTop, the
        // widget point (10, 30) becomes the client point (8, 8).
        m_owner->TranslateMouse(e, POINT{p.x() - m_owner->m_frameInset,
                                         p.y() - m_owner->m_frameInset - m_owner->m_ncTop});
    }

    CWnd* m_owner;
};

CWnd::CWnd() {
    // From here on Alive answers true for the object, long before it has a handle or a widget.
    Objects().insert(this);
}

// By the time this body runs the derived part is gone, so the messages sent from here reach CWnd's
// own handlers and not the overrides. A class that needs its OnDestroy override to run has to
// destroy the window earlier.
CWnd::~CWnd() {
    EndModalLoop(0);
    DestroyWindow();
    // DestroyWindow returns early when there is neither widget nor handle, so the links to parent
    // and children are cut here as well. Doing it twice changes nothing.
    Detach();
    delete m_widget.data();
    // Last, so that the object still counts as alive in the messages sent while it is torn down.
    Objects().erase(this);
}

void CWnd::Detach() {
    // By the object, not the handle: DestroyWindow may have dropped the
    // handle already, and a stale entry would be reached by broadcasts.
    std::erase_if(Windows(), [this](const auto& entry) { return entry.second == this; });
    // Leaves the parent's child list, so that the parent no longer reaches this window when it
    // sends, draws or destroys.
    if (m_parent) {
        auto& siblings = m_parent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        m_parent = nullptr;  // it may go before this object does
    }
    // The children are pointed at, not owned: their objects may live on, and they must not climb
    // to a parent that is gone.
    for (CWnd* child : m_children)
        child->m_parent = nullptr;
    m_children.clear();
}

// Moves a child window under another parent and returns the former one. It returns null and
// changes nothing when this is no child with a widget, when the new parent has no widget, or when
// the move would close a ring.
CWnd* CWnd::SetParent(CWnd* parent) {
    if (!m_widget || !m_parent || !parent || !parent->GetWidget() || parent == this)
        return nullptr;
    // A window cannot go below itself or one of its descendants. The chain of m_parent pointers
    // would become a ring, and the loops that climb it would not end.
    for (CWnd* up = parent; up; up = up->m_parent)
        if (up == this)
            return nullptr;
    CWnd* old = m_parent;
    if (old == parent)
        return old;
    auto& siblings = old->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_parent = parent;
    parent->m_children.push_back(this);
    // Read before setParent, because Qt hides a widget when its parent changes.
    const bool shown = !m_widget->isHidden();
    const QSize size = m_widget->size();
    m_widget->setParent(parent->GetWidget());
    // The size is kept but not the position: the window lands at the client origin of the new
    // parent, below that parent's m_ncTop.
    m_widget->setGeometry(QRect(QPoint(0, parent->m_ncTop), size));
    if (shown)
        m_widget->show();
    return old;
}

// Tears down in a fixed order: capture, modal loop, WM_DESTROY, children, WM_NCDESTROY, menu,
// links, widget, and PostNcDestroy last. Returns FALSE when there is nothing to destroy or a
// destroy is already under way.
BOOL CWnd::DestroyWindow() {
    if (m_destroying || (!m_widget && !m_hWnd))
        return FALSE;
    // A handler of the messages below may call DestroyWindow again; the flag makes that inner call
    // return at once.
    m_destroying = true;
    // Done while the widget still exists, since the mouse grab is let go through it.
    if (g_capture == this)
        ReleaseCapture();
    EndModalLoop(0);
    // WM_DESTROY goes to the window before its children are destroyed,
    // WM_NCDESTROY after.
    CMsgTarget::DestroyWindow();
    // Works on a copy, because a child takes itself out of m_children while it is destroyed. The
    // Alive test is needed since destroying one child may delete another that is still in the
    // copy.
    const std::vector<CWnd*> children = m_children;
    for (CWnd* child : children)
        if (Alive(child))
            child->DestroyWindow();
    WindowProc(WM_NCDESTROY, 0, 0);
    // The handle is kept in a local because the window lets go of the menu first and the menu is
    // destroyed after that.
    if (HMENU menu = m_menu) {
        // The window owns the menu it shows.
        SetMenu(nullptr);
        ::DestroyMenu(menu);
    }
    Detach();
    m_scroll.reset();
    delete m_widget.data();
    m_hoverTimer = nullptr;  // went with the widget
    m_track = 0;
    // Reset before the last call, since nothing may be written to the object after PostNcDestroy.
    // It also leaves the object ready for another Create.
    m_destroying = false;
    PostNcDestroy();  // may delete this
    return TRUE;
}

// The hook for windows that own themselves: an override may delete this, as DestroyWindow touches
// no member afterwards.
void CWnd::PostNcDestroy() {}

BOOL CWnd::Create(const char* title, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, title, style, rect, parent, id);
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* title, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id) {
    return CreateWithin(exStyle, title, style, rect, parent, nullptr, id);
}

// Makes a child inside a plain Qt widget. WS_CHILD is forced on and there is no CWnd parent, so
// SendToParent lets the window answer its own notifications.
BOOL CWnd::CreateInWidget(const char* title, DWORD style, const RECT& rect, QWidget* host,
                          UINT id) {
    if (!host)
        return FALSE;
    return CreateWithin(0, title, style | WS_CHILD, rect, nullptr, host, id);
}

// The common end of the three create calls. State, widget, handle and placement are in place
// before WM_CREATE goes out, so OnCreate can use them and add children. A window that already has
// a widget is refused.
BOOL CWnd::CreateWithin(DWORD exStyle, const char* title, DWORD style, const RECT& rect,
                        CWnd* parent, QWidget* host, UINT id) {
    if (m_widget)
        return FALSE;
    pixvane::ui::detail::FollowDesktop();
    pixvane::ui::detail::StartAccessibility();
    // Without WS_CHILD the window is a top-level one, owned by the parent.
    const bool child = (style & WS_CHILD) && (parent || host);
    m_parent = child ? parent : nullptr;
    // An owner that was set before the call wins over the parent given here.
    if (!child && parent && !m_owner)
        m_owner = parent;
    m_id = id;
    m_style = style;
    m_exStyle = exStyle;
    m_text = title ? title : "";
    // A top-level window gets no Qt parent, so Qt does not delete it together with its owner's
    // widget; the link to the owner is made through the transient parent below.
    m_widget = new Widget(this, host ? host : child ? parent->GetWidget() : nullptr);
    if (!child)
        m_widget->setWindowFlags(WindowFlagsOf(style, exStyle));
    // A transparent window shows its parent under what it draws.
    m_widget->setAttribute(Qt::WA_OpaquePaintEvent, !(exStyle & WS_EX_TRANSPARENT));
    m_widget->setWindowTitle(QString::fromStdString(m_text));
    m_widget->setFocusPolicy(FocusPolicyOf(style));
    CreateHandle();
    // Entered before any handler runs, so that a handler that looks the window up by its handle
    // finds it.
    Windows()[m_hWnd] = this;
    if (m_parent)
        m_parent->m_children.push_back(this);
    // The right and bottom of a RECT are exclusive, so sizes are plain differences: {10, 20, 110,
    // 70} is 100 wide and 50 high.
    const QRect outer(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    if (child) {
        // Child positions count from the parent's client area, which begins m_ncTop below the top
        // of the parent's widget.
        m_widget->setGeometry(outer.translated(0, parent ? parent->m_ncTop : 0));
    } else {
        // Kept above the owner's window, without taking the owner's state.
        if (parent && parent->GetWidget()) {
            // Asking for the id makes Qt create the native window; before that windowHandle() is
            // null and there is nothing to attach the owner to.
            m_widget->winId();
            if (QWindow* owner = parent->GetWidget()->window()->windowHandle())
                m_widget->windowHandle()->setTransientParent(owner);
        }
        // A framed window without a sizing border has a fixed size. This is settled before
        // PlaceFrame, which pins the size by this flag.
        m_fixedSize = HasWindowFrame(style) && !(style & WS_THICKFRAME);
        ApplyMinMaxInfo();
        PlaceFrame(outer);
    }
    StyleChanged();
    // Called by hand, because Qt holds back the resize event of a hidden widget until it is shown.
    ResizeSurface(m_widget->width(), m_widget->height());
    // An OnCreate result of -1 refuses the window. DestroyWindow may then delete the object
    // through PostNcDestroy, so the function returns without touching a member.
    if (WindowProc(WM_CREATE, 0, 0) == -1) {
        DestroyWindow();
        return FALSE;
    }
    if (style & WS_DISABLED)
        m_widget->setEnabled(false);
    if (style & WS_VISIBLE) {
        // The message goes out before the widget is shown. Its handler may destroy the window,
        // hence the test that follows.
        WindowProc(WM_SHOWWINDOW, TRUE, 0);
        if (m_widget)
            m_widget->show();
    } else if (m_widget && !m_widget->isWindow()) {
        // Qt shows a child with its parent unless it was hidden on purpose;
        // a window made without WS_VISIBLE stays hidden until shown.
        m_widget->hide();
    }
    return TRUE;
}

QWidget* CWnd::GetWidget() const {
    return m_widget.data();
}

// The widget that takes the mouse grab and the cursor: the one set by SetInputWidget, else the
// window's own.
QWidget* CWnd::InputWidget() const {
    return m_input ? m_input.data() : m_widget.data();
}

void CWnd::SetInputWidget(QWidget* widget) {
    m_input = widget;
}

// Climbs from any Qt widget to the nearest window of this kind, so a plain Qt control hosted in a
// window counts as part of it. FromWidget, in contrast, accepts just the window's own widget.
CWnd* CWnd::OwnerOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* ours = dynamic_cast<const Widget*>(w))
            return ours->owner();
    return nullptr;
}

void CWnd::SetFrameInset(int pixels) {
    // Negative values count as no inset.
    m_frameInset = std::max(0, pixels);
}

// Asks Qt and not the style bits: a window without WS_CHILD is the usual case, but so is one whose
// WS_CHILD had neither parent nor host to go into.
bool CWnd::IsTopLevel() const {
    return m_widget && m_widget->isWindow();
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    auto it = Windows().find(hwnd);
    return it == Windows().end() ? nullptr : it->second;
}

CWnd* CWnd::FromWidget(const QObject* widget) {
    const auto* ours = dynamic_cast<const Widget*>(widget);
    return ours ? ours->owner() : nullptr;
}

// The handles are collected first, because a handler may create or destroy windows and so disturb
// a walk over the table. They are looked up again one by one, so a window destroyed on the way is
// passed over.
void CWnd::SendToAllWindows(UINT msg, WPARAM wParam, LPARAM lParam) {
    std::vector<HWND> handles;
    for (const auto& [hwnd, wnd] : Windows())
        handles.push_back(hwnd);
    for (HWND hwnd : handles)
        if (CWnd* wnd = FromHandle(hwnd))
            wnd->SendMessage(msg, wParam, lParam);
}

// Searches the direct children in list order, so the first one with that id wins. Grandchildren
// are not searched.
CWnd* CWnd::GetDlgItem(UINT id) const {
    for (CWnd* child : m_children)
        if (child->m_id == id)
            return child;
    return nullptr;
}

// Finds where an arrow key moves the focus, wrapping around inside the group. With WS_GROUP on
// children 0 and 3, the group of child 2 is 0 to 2, and the next one after 2 is 0. Returns null
// when ctl is no child of this window, and ctl itself when no other member is visible and enabled.
CWnd* CWnd::GetNextDlgGroupItem(CWnd* ctl, BOOL previous) const {
    const auto& c = m_children;
    auto at = std::find(c.begin(), c.end(), ctl);
    if (at == c.end())
        return nullptr;
    // The group: from the nearest WS_GROUP child at or before ctl to the
    // child before the next WS_GROUP one.
    std::size_t first = std::size_t(at - c.begin());
    while (first > 0 && !(c[first]->m_style & WS_GROUP))
        --first;
    std::size_t end = std::size_t(at - c.begin()) + 1;
    while (end < c.size() && !(c[end]->m_style & WS_GROUP))
        ++end;
    const std::size_t n = end - first;
    std::size_t i = std::size_t(at - c.begin()) - first;
    // Takes n - 1 steps at most, so each other member is tried once and ctl is not tested itself.
    for (std::size_t step = 1; step < n; ++step) {
        // Adding n before taking 1 off keeps the unsigned index from going below zero: with n = 3,
        // the one before 0 is (0 + 3 - 1) % 3 = 2.
        i = previous ? (i + n - 1) % n : (i + 1) % n;
        CWnd* w = c[first + i];
        if (w->IsWindowVisible() && w->IsWindowEnabled())
            return w;
    }
    return ctl;
}

// Bits are removed before others are added, so a bit given in both ends up set. Returns whether
// the style changed.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
    const DWORD old = m_style;
    m_style = (m_style & ~remove) | add;
    if (m_widget && ((old ^ m_style) & WS_TABSTOP))
        m_widget->setFocusPolicy(FocusPolicyOf(m_style));
    // A change of these four bits alone needs no new window flags or scroll bars. It follows that
    // setting WS_VISIBLE or WS_DISABLED here records the bit and neither shows nor disables the
    // widget; ShowWindow and EnableWindow do that.
    if (m_widget && ((old ^ m_style) & ~(WS_TABSTOP | WS_GROUP | WS_VISIBLE | WS_DISABLED)))
        StyleChanged();
    if (m_hWnd && old != m_style) {
        // Old style first, then the new one. The message follows the change, so its handler
        // already sees the new style on the window.
        STYLESTRUCT change{old, m_style};
        SendMessage(WM_STYLECHANGED, WPARAM(GWL_STYLE), reinterpret_cast<LPARAM>(&change));
    }
    return old != m_style;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT) {
    const DWORD old = m_exStyle;
    m_exStyle = (m_exStyle & ~remove) | add;
    // A transparent window must let Qt paint the parent beneath it, so the opaque attribute is the
    // opposite of the style bit.
    if (m_widget && ((old ^ m_exStyle) & WS_EX_TRANSPARENT))
        m_widget->setAttribute(Qt::WA_OpaquePaintEvent, !(m_exStyle & WS_EX_TRANSPARENT));
    if (m_widget && old != m_exStyle)
        StyleChanged();
    if (m_hWnd && old != m_exStyle) {
        STYLESTRUCT change{old, m_exStyle};
        SendMessage(WM_STYLECHANGED, WPARAM(GWL_EXSTYLE), reinterpret_cast<LPARAM>(&change));
    }
    return old != m_exStyle;
}

// Brings the widget in line with the two style words: window flags and size limits for a top-level
// window, scroll bars for either kind. Flags and limits are touched only when they differ, since
// changing the flags hides and shows the window.
void CWnd::StyleChanged() {
    if (!m_widget)
        return;
    if (IsTopLevel()) {
        const Qt::WindowFlags flags = WindowFlagsOf(m_style, m_exStyle);
        if (flags != m_widget->windowFlags()) {
            const bool shown = m_widget->isVisible();
            m_widget->setWindowFlags(flags);  // hides the window
            if (shown)
                m_widget->show();
        }
        const bool fixed = HasWindowFrame(m_style) && !(m_style & WS_THICKFRAME);
        // When the fixed size comes or goes, the old limits are lifted and a sizable window is
        // asked for its own. A window that has become fixed is pinned at its next PlaceFrame.
        if (fixed != m_fixedSize) {
            m_fixedSize = fixed;
            m_widget->setMinimumSize(0, 0);
            m_widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            ApplyMinMaxInfo();
        }
    }
    // Bars are created when first wanted. Once they exist, the lines below also hide a bar whose
    // style bit was taken away.
    if (m_style & (WS_HSCROLL | WS_VSCROLL))
        ScrollBars();
    if (m_scroll) {
        m_scroll->Show(SB_HORZ, m_style & WS_HSCROLL);
        m_scroll->Show(SB_VERT, m_style & WS_VSCROLL);
    }
    LayoutScrollBars();
}

// Returns the bars, making them on the first call. The result is null without a widget or when
// HasOwnScrollBars says no, so callers have to test it.
WindowScrollBars* CWnd::ScrollBars() {
    // A hosted widget scrolls itself.
    if (m_scroll || !m_widget || !HasOwnScrollBars())
        return m_scroll.get();
    // The callback carries a change of the bars back into the window: the style bits follow what
    // is shown, and since a bar takes room from the client area, the window hears of its new size.
    m_scroll = std::make_unique<WindowScrollBars>(this, m_widget, [this] {
        // m_scroll is still null while make_unique is building the object, so a call from that
        // stage is ignored.
        if (!m_scroll || !m_widget)
            return;
        m_style = (m_style & ~(WS_HSCROLL | WS_VSCROLL)) |
                  (m_scroll->IsShown(SB_HORZ) ? WS_HSCROLL : 0) |
                  (m_scroll->IsShown(SB_VERT) ? WS_VSCROLL : 0);
        LayoutScrollBars();
        // A hidden window hears of its size when it is shown.
        if (m_widget->isVisible()) {
            RECT client;
            GetClientRect(&client);
            WindowProc(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
        }
    });
    return m_scroll.get();
}

// An override that answers false keeps ScrollBars from creating any, and SetScrollInfo then
// returns 0.
bool CWnd::HasOwnScrollBars() const {
    return true;
}

void CWnd::LayoutScrollBars() {
    // The inset counts at both edges: a widget 100 wide with an inset of 2 leaves 96 for the
    // layout.
    if (m_scroll && m_widget)
        m_scroll->Layout(m_widget->size() - QSize(2 * m_frameInset, 2 * m_frameInset));
}

// m_text is what WM_GETTEXT answers from; the widget title is a copy for the window system. The
// window is invalidated because it may draw its text itself, and accessibility clients are told of
// the new name. A null text counts as empty.
void CWnd::SetWindowText(const char* text) {
    m_text = text ? text : "";
    if (m_widget) {
        m_widget->setWindowTitle(QString::fromStdString(m_text));
        Invalidate();
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, m_hWnd, OBJID_CLIENT, CHILDID_SELF);
    }
}

void CWnd::SetFont(HFONT font, BOOL redraw) {
    // Through the window, which may hand the font on (a hosted widget).
    if (m_hWnd)
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
    else
        m_font = font;
}

// Falls back to the stock interface font, so callers get one to draw with. WM_GETFONT, in
// contrast, reports the plain m_font, which is null when none was set.
HFONT CWnd::GetFont() const {
    return m_font ? m_font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Returns whether the window was disabled before the call, so a caller can restore that state
// later.
BOOL CWnd::EnableWindow(BOOL enable) {
    const BOOL wasDisabled = !IsWindowEnabled();
    if (!enable && !wasDisabled) {
        // A disabled window keeps no mode and no capture.
        SendMessage(WM_CANCELMODE);
        // The capture may be held by a child, and the default handling of WM_CANCELMODE releases
        // just the window's own. So the walk goes up from the holder to see whether this window is
        // above it.
        for (CWnd* w = g_capture; w; w = w->m_parent)
            if (w == this) {
                ReleaseCapture();
                break;
            }
    }
    // Set before the widget changes: setEnabled leads to WM_ENABLE at once, and a handler that
    // calls IsWindowEnabled must find the new state.
    m_style = enable ? m_style & ~WS_DISABLED : m_style | WS_DISABLED;
    if (m_widget)
        m_widget->setEnabled(enable);
    Invalidate();
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
    // A modal loop disables its owner by the style alone: the owner keeps
    // its look, and Qt's modality keeps input from it.
    if (m_style & WS_DISABLED)
        return FALSE;
    // Qt also answers no when a parent widget is disabled, even though this window's own style bit
    // is clear.
    return m_widget ? m_widget->isEnabled() : TRUE;
}

BOOL CWnd::IsWindowVisible() const {
    // Qt's notion of visible: a shown child inside a hidden parent counts as not visible.
    return m_widget && m_widget->isVisible();
}

// Returns whether the window was visible before. The style bit is updated even when there is no
// widget yet.
BOOL CWnd::ShowWindow(int command) {
    const BOOL was = IsWindowVisible();
    const bool show = command != SW_HIDE;
    m_style = show ? m_style | WS_VISIBLE : m_style & ~WS_VISIBLE;
    if (!m_widget)
        return was;
    // isHidden is the widget's own flag, whatever its parents do. The two values are equal exactly
    // when the call changes something: to show a hidden widget, or to hide one that is not hidden.
    if (show == m_widget->isHidden())
        WindowProc(WM_SHOWWINDOW, show, 0);
    // The handler of WM_SHOWWINDOW may have destroyed the window.
    if (!m_widget)
        return was;
    // Maximizing, minimizing and activation concern top-level windows; a child is just shown or
    // hidden.
    if (!show || !IsTopLevel()) {
        m_widget->setVisible(show);
        return was;
    }
    // Set anew at each call, so that one of these commands does not keep a later plain show from
    // activating the window.
    m_widget->setAttribute(Qt::WA_ShowWithoutActivating, command == SW_SHOWNA ||
                                                             command == SW_SHOWNOACTIVATE ||
                                                             command == SW_SHOWMINNOACTIVE);
    switch (command) {
        case SW_MAXIMIZE:
            m_widget->showMaximized();
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            m_widget->showMinimized();
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
            // showNormal is needed to leave the maximized or minimized state; in any other state a
            // plain show does.
            if (m_widget->isMaximized() || m_widget->isMinimized())
                m_widget->showNormal();
            else
                m_widget->show();
            break;
        default:
            m_widget->show();
            break;
    }
    return was;
}

BOOL CWnd::IsIconic() const {
    return IsTopLevel() && m_widget->isMinimized();
}

BOOL CWnd::IsZoomed() const {
    return IsTopLevel() && m_widget->isMaximized();
}

// Returns the window that had the focus before, read before the change.
CWnd* CWnd::SetFocus() {
    CWnd* old = GetFocus();
    if (m_widget)
        m_widget->setFocus(Qt::OtherFocusReason);
    return old;
}

CWnd* CWnd::GetFocus() {
    // A focused Qt control inside a window counts as that window. Null means that the focus is in
    // no window of this kind.
    return OwnerOf(QApplication::focusWidget());
}

void CWnd::GetClientRect(RECT* rect) const {
    if (!m_widget) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    // The inset goes off at both sides, m_ncTop off the height, and then the scroll bars. A 200 by
    // 100 widget with an inset of 2 and 20 of m_ncTop has a client area of 196 by 76. Negative
    // sizes are raised to 0.
    QSize size = m_widget->size() - QSize(2 * m_frameInset, 2 * m_frameInset + m_ncTop);
    if (m_scroll)
        size = m_scroll->Client(size);
    *rect = RECT{0, 0, std::max(0, size.width()), std::max(0, size.height())};
}

void CWnd::GetWindowRect(RECT* rect) const {
    if (!m_widget) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    QRect r = m_widget->rect();
    r.moveTopLeft(m_widget->mapToGlobal(QPoint(0, 0)));
    // A top-level widget's rectangle leaves out the frame that the window system draws around it,
    // so the margins are added to get the outer window.
    if (IsTopLevel())
        r = r.marginsAdded(FrameMarginsOf(m_widget, m_style, m_exStyle));
    *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CWnd::ClientToScreen(POINT* point) const {
    if (!m_widget)
        return;
    // The reverse of the shift in Widget::Mouse: inset and m_ncTop are added before Qt maps the
    // point.
    const QPoint p =
        m_widget->mapToGlobal(QPoint(point->x + m_frameInset, point->y + m_frameInset + m_ncTop));
    *point = POINT{p.x(), p.y()};
}

void CWnd::ScreenToClient(POINT* point) const {
    if (!m_widget)
        return;
    const QPoint p = m_widget->mapFromGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x() - m_frameInset, p.y() - m_frameInset - m_ncTop};
}

void CWnd::ClientToScreen(RECT* rect) const {
    // Both corners move as points, so the exclusive right and bottom stay exclusive and the size
    // is unchanged.
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ClientToScreen(&a);
    ClientToScreen(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ScreenToClient(RECT* rect) const {
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ScreenToClient(&a);
    ScreenToClient(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

// For a top-level window the rectangle is the outer one with the frame, on the screen; for a child
// it is in the parent's client coordinates. Negative sizes count as 0.
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    if (!m_widget)
        return;
    if (IsTopLevel()) {
        // The window is asked for its limits again at each move, since its answer may have
        // changed; Qt then applies them to the resize.
        ApplyMinMaxInfo();
        PlaceFrame(QRect(x, y, std::max(0, width), std::max(0, height)));
    } else {
        m_widget->setGeometry(x, y + (m_parent ? m_parent->m_ncTop : 0), std::max(0, width),
                              std::max(0, height));
    }
    if (repaint)
        Invalidate();
}

void CWnd::MoveWindow(const RECT& rect, BOOL repaint) {
    MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
    if (!m_widget)
        return FALSE;
    RECT r;
    GetWindowRect(&r);
    // GetWindowRect speaks in screen coordinates, but MoveWindow wants a child's place within its
    // parent, so the rectangle is read again in those terms. SWP_NOMOVE would otherwise shift the
    // child.
    if (!IsTopLevel() && m_widget->parentWidget()) {
        const QRect g = m_widget->geometry().translated(0, m_parent ? -m_parent->m_ncTop : 0);
        r = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
    MoveWindow(flags & SWP_NOMOVE ? r.left : x, flags & SWP_NOMOVE ? r.top : y,
               flags & SWP_NOSIZE ? r.right - r.left : cx,
               flags & SWP_NOSIZE ? r.bottom - r.top : cy);
    // Puts the window directly below after, which Qt does for siblings; without a window to go
    // under, it is raised to the top.
    if (!(flags & SWP_NOZORDER)) {
        if (after && after->m_widget)
            m_widget->stackUnder(after->m_widget);
        else
            m_widget->raise();
    }
    return TRUE;
}

// Qt sizes a window by its client area but moves it by its frame. An outer size of 400 by 300 with
// margins of 8 left, right and bottom and 31 on top gives a client size of 384 by 261.
void CWnd::PlaceFrame(const QRect& outer) {
    const QMargins frame = FrameMarginsOf(m_widget, m_style, m_exStyle);
    const QSize client(std::max(0, outer.width() - frame.left() - frame.right()),
                       std::max(0, outer.height() - frame.top() - frame.bottom()));
    // setFixedSize sets minimum and maximum together. They have to move along with each new size,
    // or Qt would hold the resize below to the old one.
    if (m_fixedSize)
        m_widget->setFixedSize(client);  // the user cannot size it; code still can
    m_widget->resize(client);
    // A window's position is its frame's.
    m_widget->move(outer.topLeft());
}

// Asks the window for its tracking limits through WM_GETMINMAXINFO and gives them to Qt. The
// maximized size and position are offered to the handler but not read back.
void CWnd::ApplyMinMaxInfo() {
    if (!IsTopLevel())
        return;
    const QScreen* screen =
        m_widget->screen() ? m_widget->screen() : QGuiApplication::primaryScreen();
    // Without any screen a work area of 1024 by 768 stands in.
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Limits left as filled mean none: the window keeps Qt's.
    const POINT noMin{0, 0}, noMax{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    MINMAXINFO info{};
    info.ptMaxSize = POINT{work.width(), work.height()};
    info.ptMaxPosition = POINT{work.left(), work.top()};
    info.ptMinTrackSize = noMin;
    info.ptMaxTrackSize = noMax;
    WindowProc(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The handler may have destroyed the window, and a fixed-size window gets its limits from
    // PlaceFrame.
    if (!m_widget || m_fixedSize)
        return;
    // Tracking sizes are those of the whole window and Qt's are those of the client area, so the
    // frame is taken off: a minimum width of 300 with 16 of frame becomes 284.
    const QMargins f = FrameMarginsOf(m_widget, m_style, m_exStyle);
    const int fw = f.left() + f.right(), fh = f.top() + f.bottom();
    if (info.ptMinTrackSize.x != noMin.x || info.ptMinTrackSize.y != noMin.y)
        m_widget->setMinimumSize(std::max(0, int(info.ptMinTrackSize.x) - fw),
                                 std::max(0, int(info.ptMinTrackSize.y) - fh));
    if (info.ptMaxTrackSize.x != noMax.x || info.ptMaxTrackSize.y != noMax.y)
        m_widget->setMaximumSize(std::clamp(int(info.ptMaxTrackSize.x) - fw, 0, QWIDGETSIZE_MAX),
                                 std::clamp(int(info.ptMaxTrackSize.y) - fh, 0, QWIDGETSIZE_MAX));
}

// Reports the new place as WM_MOVE: the client origin on the screen for a top-level window, the
// position in the parent's client area for a child. The coordinates travel as 16-bit halves, which
// WindowProc reads back with their sign.
void CWnd::Moved() {
    if (!m_widget)
        return;
    POINT p{0, 0};
    if (IsTopLevel()) {
        ClientToScreen(&p);
    } else {
        const QPoint at = m_widget->pos();
        const int inset = m_parent ? m_parent->m_frameInset : 0;
        p = POINT{at.x() - inset, at.y() - inset - (m_parent ? m_parent->m_ncTop : 0)};
    }
    WindowProc(WM_MOVE, 0, MAKELPARAM(p.x, p.y));
}

void CWnd::ActivationChanged(bool active) {
    // Win32 tells the window losing activation first; Qt may tell the new
    // one first, so the old one hears it then and not again.
    static QPointer<QWidget> told;  // the window last told it is active
    auto wndOf = [](QWidget* w) -> CWnd* {
        auto* widget = dynamic_cast<Widget*>(w);
        return widget ? widget->owner() : nullptr;
    };
    if (active) {
        // Qt repeated an activation that this window has already heard of.
        if (told == m_widget)
            return;
        CWnd* before = wndOf(told.data());
        // Moved on before any message is sent. When Qt's own deactivation of the old window comes
        // later, that window no longer matches told and is not informed twice.
        told = m_widget.data();
        const HWND self = m_hWnd;
        if (before)
            before->WindowProc(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, before->IsIconic()),
                               reinterpret_cast<LPARAM>(self));
        // The handler in the old window may have deleted this window or the old one, so both are
        // tested before they are used.
        if (Alive(this))
            WindowProc(
                WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic()),
                reinterpret_cast<LPARAM>(before && Alive(before) ? before->m_hWnd : nullptr));
        return;
    }
    // This window already heard that it is inactive, at the moment another one became active.
    if (told != m_widget)
        return;
    told = nullptr;
    CWnd* other = wndOf(QApplication::activeWindow());
    WindowProc(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic()),
               reinterpret_cast<LPARAM>(other && other != this ? other->m_hWnd : nullptr));
}

// The paint under way: where its drawing lands and what it paints.
struct CWnd::PaintSession {
    // The session sits on PaintEvent's stack. m_session points to it while the erase and paint
    // messages run, and GetDC and BeginPaint then draw here instead of into the record.
    std::shared_ptr<ImageRaster> raster;
    QRegion region;  // client coordinates: what WM_PAINT paints
    // Whether WM_ERASEBKGND was answered with a nonzero result. BeginPaint reports the opposite as
    // fErase.
    bool erased = false;
};

namespace {

// The 32-bit formats that PaintEvent lets its raster write into directly; any other format takes
// the way over a separate picture.
bool Drawable(QImage::Format f) {
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied ||
           f == QImage::Format_ARGB32;
}

// The physical pixels of a logical rectangle and back (the logical
// rectangle around physical ones).
QRect Physical(const QRect& r, double s) {
    // Converts both edges and subtracts them, instead of scaling the width. Two rectangles that
    // touch in logical units then touch in physical pixels too, without a gap or an overlap from
    // rounding.
    const int l = ToPhysical(r.left(), s), t = ToPhysical(r.top(), s);
    return QRect(l, t, ToPhysical(r.left() + r.width(), s) - l,
                 ToPhysical(r.top() + r.height(), s) - t);
}

QRect Logical(const QRect& p, double s) {
    // Rounds outward so that no touched pixel is left out. At a scale of 1.5 the physical pixels
    // from 1 up to 4 give the logical range 0 to 3: 0.67 goes down and 2.67 goes up.
    const int l = int(std::floor(p.left() / s)), t = int(std::floor(p.top() / s));
    const int r = int(std::ceil((p.left() + p.width()) / s)),
              b = int(std::ceil((p.top() + p.height()) / s));
    return QRect(l, t, r - l, b - t);
}

QRect ClientOf(const QWidget* w) {
    return QRect(0, 0, w->width(), w->height());
}

}  // namespace

// The area that painting works on: the widget without m_ncTop. Unlike GetClientRect it does not
// take off the inset or the scroll bars.
QRect CWnd::ClientBox() const {
    return m_widget ? QRect(0, 0, m_widget->width(), std::max(0, m_widget->height() - m_ncTop))
                    : QRect();
}

namespace {

QRect Rect(const RECT& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

RECT Bounds(const QRegion& region) {
    if (region.isEmpty())
        return RECT{0, 0, 0, 0};
    const QRect r = region.boundingRect();
    // QRect's right and bottom name the last pixel while a RECT's are one beyond it: pixels 0 to 9
    // become left 0, right 10.
    return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

// The backing store's pixels when a painter paints on them. Until the
// window is on screen the store may have no pixels yet, and asking for its
// device then fails inside Qt when the screen is scaled (a grab of a window
// not yet exposed).
QImage* BackingImage(QWidget* widget) {
    QWidget* top = widget->window();
    QBackingStore* store = top->backingStore();
    const QWindow* handle = top->windowHandle();
    // Without an exposed window and a store that has a size, there are no pixels to hand out.
    if (!store || store->size().isEmpty() || !handle || !handle->isExposed())
        return nullptr;
    QPaintDevice* device = store->paintDevice();
    return device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
}

}  // namespace

void CWnd::SetPaintWidget(QWidget* widget) {
    m_paintWidget = widget;
    // Its own widget then paints nothing: the parent shows where the hosted
    // parts leave gaps.
    if (m_widget)
        m_widget->setAttribute(Qt::WA_OpaquePaintEvent, widget == nullptr || widget == m_widget);
}

// The widget whose paint events are taken and where updates are asked for: the hosted one when
// set, else the window's own.
QWidget* CWnd::GetPaintWidget() const {
    return m_paintWidget ? m_paintWidget.data() : m_widget.data();
}

// Recorded drawing was made for the old size and is dropped, and the whole widget is to be painted
// anew. The area counts as requested without a call to update, because Qt paints a resized widget
// on its own.
void CWnd::ResizeSurface(int width, int height) {
    if (m_record)
        m_record->Clear();
    m_invalid = QRegion(0, 0, width, height);
    m_requested |= m_invalid;
    m_erase = true;
}

void CWnd::Exposed() {
    // Nothing of what was on screen before is kept.
    if (m_record)
        m_record->Clear();
    // Emptied, so that PaintEvent takes everything Qt shows as newly uncovered and paints it in
    // full.
    m_requested = QRegion();
    if (m_widget)
        m_invalid = QRegion(ClientBox());
    m_erase = true;
}

bool CWnd::OnScreen() const {
    if (!m_widget || !m_widget->isVisible())
        return false;
    const QWindow* window = m_widget->window()->windowHandle();
    // A widget can count as visible before the window system has given its window any pixels;
    // exposure is the later sign.
    return window && window->isExposed();
}

// Notes the client area as asked for and then requests the update from Qt. PaintEvent later uses
// the note to tell its own requests from areas that Qt uncovered. Qt may join several updates into
// one paint event.
void CWnd::Requested(const QRegion& client) {
    if (client.isEmpty() || !m_widget)
        return;
    m_requested |= client;
    QWidget* target = GetPaintWidget();
    // The region is in client coordinates. The window's own widget has m_ncTop above them, while a
    // hosted paint widget begins at its own offset within the window.
    target->update(target == m_widget ? client.translated(0, m_ncTop)
                                      : client.translated(-target->mapTo(m_widget, QPoint())));
}

// Gives the record of drawing done outside paint events, creating it on first use. It returns null
// without a widget.
RecordRaster* CWnd::Record() {
    if (!m_widget)
        return nullptr;
    const double s = GetPaintWidget()->devicePixelRatioF();
    const QSize size(ToPhysical(m_widget->width(), s), ToPhysical(m_widget->height(), s));
    // A record is tied to one scale and one pixel size. When either changes, a new one takes its
    // place and what the old one held is gone.
    if (!m_record || m_record->scale() != s || m_record->bounds().size() != size)
        m_record = std::make_shared<RecordRaster>(
            size, s,
            [this](const RecordRaster::Operation& op, const QRect& touched) {
                return Drawn(op, touched);
            },
            [this](const QRect& area, QImage* out) { return ReadShown(area, out); });
    return m_record.get();
}

// Takes one recorded operation further: the touched pixels become a client rectangle that Qt is
// asked to paint, and child windows under it get the operation as well. Off screen it does nothing
// and returns false.
bool CWnd::Drawn(const RecordRaster::Operation& op, const QRect& touched) {
    if (!OnScreen())
        return false;
    const double s = m_record->scale();
    const QRect client = Logical(touched, s) & ClientBox();
    Requested(client);
    // A window with this style does not draw over its children, so the operation stays its own.
    if (m_style & WS_CLIPCHILDREN)
        return true;
    // Over the child windows too: each draws it at its own paint, moved to
    // its own origin.
    std::vector<std::pair<CWnd*, QPoint>> below;
    for (CWnd* child : m_children)
        below.emplace_back(
            child, child->m_widget ? child->m_widget->pos() - QPoint(0, m_ncTop) : QPoint());
    while (!below.empty()) {
        auto [w, at] = below.back();
        below.pop_back();
        if (!w->m_widget || !w->m_widget->isVisible())
            continue;
        // The touched area in the child's own coordinates: an area at (50, 50) over a child at
        // (40, 40) starts at (10, 10) there. An empty result also leaves out the child's own
        // children.
        const QRect mine = client.translated(-at) & w->ClientBox();
        if (mine.isEmpty())
            continue;
        RecordRaster* record = w->Record();
        // The operation is in physical pixels of this window's scale and would land wrongly at
        // another.
        if (!record || record->scale() != s)
            continue;
        // Moves the operation from this window's origin to the child's. A child at (40, 40) with a
        // scale of 2 gets a shift of (-80, -80).
        const QPoint shift(-ToPhysical(at.x(), s), -ToPhysical(at.y(), s));
        // The operation is captured by value because it runs later, at the child's own paint, when
        // op here is long out of scope.
        record->Add([op, shift](PixelRaster& to, QPoint more) { op(to, shift + more); });
        w->Requested(mine);
        for (CWnd* child : w->m_children)
            below.emplace_back(child, at + (child->m_widget ? child->m_widget->pos() : QPoint()));
    }
    return true;
}

// Copies pixels that the window shows into out, with area in physical client pixels. It returns
// false when the window is off screen or the store gives no image that covers the whole area.
bool CWnd::ReadShown(const QRect& area, QImage* out) {
    if (!OnScreen())
        return false;
    QWidget* target = GetPaintWidget();
    // What window DCs drew shows first.
    if (m_record && !m_record->empty() && !g_painting && !m_requested.isEmpty())
        target->repaint(m_requested.translated(-target->mapTo(m_widget, QPoint())));
    QWidget* top = target->window();
    QBackingStore* store = top->backingStore();
    if (!store)
        return false;
    // Qt grants access to the store's device between beginPaint and endPaint. The empty region
    // means that nothing in the store is about to change.
    store->beginPaint(QRegion());
    bool ok = false;
    if (QImage* image = BackingImage(target)) {
        const double s = target->devicePixelRatioF();
        // The store belongs to the top-level window, so this is the offset of the client origin
        // within it, whichever widget does the painting.
        const QPoint at = target->mapTo(top, QPoint()) - target->mapTo(m_widget, QPoint()) +
                          (target == m_widget ? QPoint(0, m_ncTop) : QPoint());
        const QRect from = area.translated(ToPhysical(at.x(), s), ToPhysical(at.y(), s));
        // An area that lies partly outside the store is refused as a whole.
        if (QRect(QPoint(0, 0), image->size()).contains(from)) {
            *out = image->copy(from).convertToFormat(QImage::Format_RGB32);
            // The caller counts in physical pixels, so the copy must not carry the screen's scale.
            out->setDevicePixelRatio(1);
            ok = true;
        }
    }
    store->endPaint();
    return ok;
}

namespace {

// A new window DC's white and black are the window colours of the classic
// scheme; here they are the desktop's, so what a Part draws on a DC's
// defaults reads under any theme.
void DcDefaults(HDC dc, HFONT font) {
    SelectObject(dc, font);
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
}

}  // namespace

// Inside a paint event the context draws straight into what is being painted; at other times it
// draws into the record, which shows at the next paint. The caller gives the context back with
// ReleaseDC.
HDC CWnd::GetDC() {
    if (!m_widget)
        return nullptr;
    HDC dc = nullptr;
    const QRegion client(ClientBox());
    if (m_session)
        dc = CreateRasterDC(m_session->raster, client);
    else if (Record())
        dc = CreateRasterDC(m_record, client);
    if (dc)
        DcDefaults(dc, GetFont());
    return dc;
}

// Returns 1 when the context was deleted and 0 for a null one or a failure.
int CWnd::ReleaseDC(HDC dc) {
    return dc && DeleteDC(dc) ? 1 : 0;
}

void CWnd::Invalidate(BOOL erase) {
    InvalidateRect(nullptr, erase);
}

// Adds the rectangle, or the whole client area when null, to the update region and asks Qt for a
// paint. Parts outside the client area are cut off, and an empty rest does nothing.
void CWnd::InvalidateRect(const RECT* rect, BOOL erase) {
    if (!m_widget)
        return;
    const QRect r = rect ? Rect(*rect) & ClientBox() : ClientBox();
    if (r.isEmpty())
        return;
    m_invalid |= r;
    // Once a caller has asked for an erase, the wish stays until the region is painted or
    // validated, even if later calls come without it.
    m_erase = m_erase || erase;
    Requested(r);
}

void CWnd::ValidateRect(const RECT* rect) {
    if (!m_widget)
        return;
    // Leaves m_requested alone on purpose: Qt's paint may still come, and PaintEvent then finds
    // the area asked for but no longer invalid and does not paint it.
    m_invalid -= rect ? Rect(*rect) : ClientBox();
    if (m_invalid.isEmpty())
        m_erase = false;
}

// Reports the box around the update region and leaves the region as it is. rect may be null when
// just the answer is wanted.
BOOL CWnd::GetUpdateRect(RECT* rect, BOOL) {
    if (rect)
        *rect = Bounds(m_invalid);
    return !m_invalid.isEmpty();
}

// Opens a context for painting. In a paint event it takes the session's region, which PaintEvent
// has already removed from the update region; outside one it takes over the pending update region
// and draws into the record.
HDC CWnd::BeginPaint(PAINTSTRUCT* paint) {
    if (!paint || !m_widget)
        return nullptr;
    *paint = PAINTSTRUCT{};
    QRegion region;
    if (m_session) {
        region = m_session->region;
        // TRUE tells the caller that the background is still to be erased, because OnEraseBkgnd
        // did not do it.
        paint->fErase = !m_session->erased;
        paint->hdc = CreateRasterDC(m_session->raster, region);
    } else {
        // Outside a paint event: on what the window shows, inside the update
        // region, which is painted from now on.
        region = std::exchange(m_invalid, QRegion());
        // No WM_ERASEBKGND is sent on this path, so the pending wish for an erase goes to the
        // caller.
        paint->fErase = std::exchange(m_erase, false);
        if (Record())
            paint->hdc = CreateRasterDC(m_record, region);
    }
    paint->rcPaint = Bounds(region);
    if (paint->hdc)
        DcDefaults(paint->hdc, GetFont());
    return paint->hdc;
}

// The update region was settled earlier, so all that is left is to delete the context. FALSE when
// BeginPaint gave none.
BOOL CWnd::EndPaint(const PAINTSTRUCT* paint) {
    return paint && paint->hdc && DeleteDC(paint->hdc);
}

// Paints what is invalid at once instead of waiting for Qt's next round. Nothing happens when the
// window is valid or off screen, or while any window is inside its paint event.
void CWnd::UpdateWindow() {
    if (!m_widget || m_invalid.isEmpty() || g_painting || !OnScreen())
        return;
    QWidget* target = GetPaintWidget();
    target->repaint(m_invalid.translated(-target->mapTo(m_widget, QPoint())));
}

BOOL CWnd::RedrawWindow(const RECT* rect, UINT flags) {
    // Invalidation comes first, so that with both flags the new area is part of the immediate
    // update.
    if (flags & RDW_INVALIDATE)
        InvalidateRect(rect, flags & RDW_ERASE);
    if (flags & RDW_UPDATENOW)
        UpdateWindow();
    return TRUE;
}

// Shifts pixels and marks what the shift uncovers. Scrolling a client area 100 high by dy = -10
// leaves the strip from 90 to 100 uncovered. The result names the shape of that uncovered region.
int CWnd::ScrollWindowEx(int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                         RECT* updateRect, UINT flags) {
    if (!m_widget)
        return RGN_ERROR;
    const QRect client = ClientBox();
    const QRect moved = scroll ? Rect(*scroll) & client : client;
    // The pixels that may change: inside the scrolled rectangle and inside the clip, when one is
    // given.
    const QRect inside = (clip ? Rect(*clip) & client : client) & moved;
    const QRegion uncovered = QRegion(inside) - moved.translated(dx, dy);
    // The update region moves with the pixels.
    const QRegion carried = (m_invalid & moved).translated(dx, dy) & inside;
    m_invalid = (m_invalid - moved) | carried;
    QWidget* target = GetPaintWidget();
    // Qt moves the child widgets when a widget is scrolled as a whole, and leaves them in place
    // when a rectangle is given.
    if ((flags & SW_SCROLLCHILDREN) && !scroll && target == m_widget)
        m_widget->scroll(dx, dy);
    else
        target->scroll(dx, dy, inside.translated(-target->mapTo(m_widget, QPoint())));
    // Qt paints the uncovered part anew in any case.
    m_invalid |= uncovered;
    m_erase = m_erase || (flags & SW_ERASE) || !uncovered.isEmpty();
    // Qt schedules the uncovered part itself, so it is noted as requested without a further update
    // call.
    m_requested |= uncovered;
    // The caller's region object is optional; a handle that is no region is passed over.
    if (update)
        if (auto* r = static_cast<RegionObject*>(GdiObject::Lookup(update, GdiKind::Region)))
            r->set(uncovered);
    if (updateRect)
        *updateRect = Bounds(uncovered);
    return uncovered.isEmpty()          ? NULLREGION
           : uncovered.rectCount() == 1 ? SIMPLEREGION
                                        : COMPLEXREGION;
}

// A picture of the window at the scale of its screen. In the middle of a paint it is what has been
// drawn so far; otherwise the widget is rendered into an image, which runs through PaintEvent as a
// grab.
QImage CWnd::Surface() const {
    if (!m_widget)
        return QImage();
    QWidget* target = GetPaintWidget();
    const double s = target->devicePixelRatioF();
    if (m_session)
        return m_session->raster->Picture(Physical(ClientBox(), s));
    const QRect source = target == m_widget ? ClientBox().translated(0, m_ncTop) : ClientOf(target);
    QImage image(Physical(QRect(QPoint(), source.size()), s).size(),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before rendering, so that drawing in logical units fills all of the physical pixels.
    image.setDevicePixelRatio(s);
    image.fill(Qt::transparent);
    target->render(&image, QPoint(), QRegion(source), QWidget::DrawWindowBackground);
    return image;
}

// Turns one Qt paint into WM_ERASEBKGND and WM_PAINT. It first finds a raster to draw on, then
// works out which part really needs painting, then runs the messages with m_session set. A nested
// call for the same window is ignored.
void CWnd::PaintEvent(QWidget* target, const QRegion& region) {
    if (!m_widget || m_session)
        return;
    QPainter painter(target);
    // The step from the target widget's coordinates to client coordinates.
    const QPoint at = target == m_widget ? QPoint(0, -m_ncTop) : target->mapTo(m_widget, QPoint());
    const QRegion shown = region.translated(at) & ClientBox();
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    const double dpr = target->devicePixelRatioF();
    PaintSession session;
    QImage fallback;
    bool onScreen = true;
    if (device && device->devType() == QInternal::Image && engine->type() == QPaintEngine::Raster &&
        Drawable(static_cast<QImage*>(device)->format())) {
        // Straight into the device's pixels, at its scale, inside what Qt
        // paints now.
        auto* image = static_cast<QImage*>(device);
        // Qt may paint a widget at an offset inside a larger image and at a scale; the transform
        // holds both. The widget's own pixel ratio stands in when the transform has no positive
        // horizontal scale.
        const QTransform t = painter.deviceTransform();
        const double s = t.m11() > 0 ? t.m11() : dpr;
        // Where the client origin lies in the device's pixels. With 10 of m_ncTop at.y is -10, so
        // at a scale of 2 the origin is 20 pixels below the widget's.
        const QPoint offset(int(std::lround(t.dx() - at.x() * s)),
                            int(std::lround(t.dy() - at.y() * s)));
        // The limits that Qt sets for this paint, in device pixels; an empty region means that it
        // set none.
        QRegion clip = engine->systemClip();
        if (clip.isEmpty())
            clip = QRegion(QRect(QPoint(0, 0), image->size()));
        clip = clip.translated(-offset) & Physical(ClientBox(), s);
        // Wraps the same memory without a copy, so drawing lands in Qt's own image. constBits is
        // used because bits() would detach a shared image, and the drawing would then go to a
        // copy.
        const QImage pixels(const_cast<uchar*>(image->constBits()), image->width(), image->height(),
                            image->bytesPerLine(), image->format());
        session.raster = std::make_shared<ImageRaster>(pixels, false, offset, s, clip,
                                                       image->format() == QImage::Format_RGB32);
        const QImage* store = BackingImage(target);
        // Compares the addresses of the pixels: if this is the backing store, the paint is for the
        // screen, otherwise someone is taking a picture of the window.
        onScreen = store && store->constBits() == image->constBits();
    } else {
        // A device of another kind: drawn on a picture of the target's size,
        // laid on it afterwards.
        fallback = QImage(Physical(ClientBox(), dpr).size(), QImage::Format_ARGB32_Premultiplied);
        fallback.fill(Qt::transparent);
        QRegion clip;
        for (const QRect& r : shown)
            clip += Physical(r, dpr);
        session.raster =
            std::make_shared<ImageRaster>(fallback, false, QPoint(0, 0), dpr, clip, false);
    }
    bool erase = true;
    if (onScreen) {
        // Qt paints what it was asked to and what it newly shows; the rest of
        // what it was asked to paint is valid already (window DC drawing,
        // ValidateRect).
        const QRegion exposed = shown - m_requested;
        session.region = (m_invalid & shown) | exposed;
        erase = !exposed.isEmpty() || (m_erase && !(m_invalid & shown).isEmpty());
        // Subtracted after exposed is known, since it is worked out from the old value.
        m_requested -= shown;
        m_invalid -= session.region;
        if (m_invalid.isEmpty())
            m_erase = false;
        // Recorded drawing is replayed before the erase and WM_PAINT, which go over it wherever
        // the window itself is painted.
        if (m_record && !m_record->empty())
            m_record->Replay(*session.raster);
    } else {
        // A picture of the window (a grab): all of it, anew, on a clear
        // ground, since a grab's pixmap starts with whatever its memory held
        // and a window without a background brush leaves parts unpainted.
        session.region = shown;
        painter.save();
        // In source mode the transparent colour replaces the pixels; blended in the normal way it
        // would leave them as they were.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : region)
            painter.fillRect(r, Qt::transparent);
        painter.restore();
    }
    if (!session.region.isEmpty()) {
        // Keeps UpdateWindow and ReadShown from starting a repaint, in any window, while the
        // handlers run.
        ++g_painting;
        m_session = &session;
        if (erase) {
            // The erase gets a context of its own, limited to the region to be painted, so a
            // handler that fills the whole client area does not touch valid parts.
            HDC dc = CreateRasterDC(session.raster, session.region);
            SelectObject(dc, GetFont());
            session.erased = WindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
            DeleteDC(dc);
        }
        WindowProc(WM_PAINT, 0, 0);
        // The session ends with this function, so the pointer must not stay behind.
        m_session = nullptr;
        --g_painting;
    }
    if (!fallback.isNull()) {
        // Tells the painter that the picture is in physical pixels, so it is laid down at its
        // logical size.
        fallback.setDevicePixelRatio(dpr);
        painter.drawImage(QPoint(-at.x(), -at.y()), fallback);
    }
}

// Returns the former holder, which may be null. Asking again as the holder changes nothing.
CWnd* CWnd::SetCapture() {
    CWnd* previous = g_capture;
    if (previous == this || !m_widget)
        return previous;
    g_capture = this;
    // The grab sends every mouse event to the window until it is let go.
    InputWidget()->grabMouse();
    // Sent after the new holder is in place, so GetCapture already answers with it inside the
    // handler. The message names the new holder's handle; a plain release sends 0 instead.
    if (previous && Alive(previous))
        previous->SendMessage(WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(m_hWnd));
    return previous;
}

CWnd* CWnd::GetCapture() {
    return g_capture;
}

BOOL CWnd::ReleaseCapture() {
    // Cleared before the message, so a handler that releases again finds nothing to do and the
    // call does not repeat itself.
    CWnd* previous = std::exchange(g_capture, nullptr);
    if (!previous)
        return TRUE;
    if (QWidget* w = previous->InputWidget())
        w->releaseMouse();
    previous->SendMessage(WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

// Asks for WM_MOUSEHOVER or WM_MOUSELEAVE. Requests add up, and each is used up when its message
// is sent.
BOOL CWnd::TrackMouseEvent(DWORD flags, UINT hoverMs) {
    if (!m_widget)
        return FALSE;
    m_track |= flags & (TME_HOVER | TME_LEAVE);
    if (flags & TME_HOVER) {
        // An interval of 0 is raised to 1 millisecond.
        m_hoverMs = std::max(1u, hoverMs);
        if (!m_hoverTimer) {
            // The timer is the widget's child and is deleted with it, which is why DestroyWindow
            // merely clears the pointer.
            m_hoverTimer = new QTimer(m_widget);
            m_hoverTimer->setSingleShot(true);
            QObject::connect(m_hoverTimer, &QTimer::timeout, m_widget, [this] {
                if (!(m_track & TME_HOVER) || !m_widget)
                    return;
                // Taken off before the message, so the handler can ask for the next hover.
                m_track &= ~TME_HOVER;
                const QPoint p = m_widget->mapFromGlobal(QCursor::pos());
                WindowProc(WM_MOUSEHOVER, 0, MAKELPARAM(p.x(), p.y()));
            });
        }
        m_hoverTimer->start(int(m_hoverMs));
    }
    return TRUE;
}

// Runs a nested event loop until EndModalLoop and returns its code. It neither shows the window
// nor disables the owner. m_modal points at a local object and is cleared as soon as the loop is
// over.
int CWnd::RunModalLoop() {
    QEventLoop loop;
    m_modal = &loop;
    const int code = loop.exec();
    m_modal = nullptr;
    return code;
}

// Asks the loop to stop; RunModalLoop returns once the handlers now running have come back to it.
// Without a loop the call does nothing.
void CWnd::EndModalLoop(int code) {
    if (m_modal)
        m_modal->exit(code);
}

// The hook that sees key and mouse input before it is dispatched. TRUE from an override takes the
// message, and the window does not get it.
BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

// Offers a key to this window's and its parents' PreTranslateMessage, then to the arrow
// navigation, then to WindowProc. False means that it was taken on the way, and TranslateKey then
// makes no characters from it.
bool CWnd::KeyMessage(UINT msg, WPARAM key, LPARAM flags) {
    const HWND self = m_hWnd;
    MSG m{self, msg, key, flags};
    for (CWnd* w = this; w; w = w->m_parent)
        if (w->PreTranslateMessage(&m))
            return false;
    // Looked up by the saved handle, since one of the hooks may have destroyed the window.
    if (!FromHandle(self))
        return false;
    // Dialog navigation: arrows move the focus within the group.
    const bool arrow = key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN;
    // CWnd's own OnGetDlgCode asks for the arrows, so this serves the controls that answer without
    // that bit.
    if (msg == WM_KEYDOWN && arrow && m_parent && !(OnGetDlgCode() & DLGC_WANTARROWS)) {
        CWnd* next = m_parent->GetNextDlgGroupItem(this, key == VK_LEFT || key == VK_UP);
        if (next && next != this)
            next->SetFocus();
        // The arrow counts as used even when the group has no other place to go.
        return false;
    }
    WindowProc(msg, key, flags);
    return true;
}

// The mouse's counterpart of KeyMessage: the hooks from the window upward come first, and the
// window gets the message if it still exists.
void CWnd::MouseMessage(UINT msg, WPARAM flags, LPARAM point) {
    const HWND self = m_hWnd;
    MSG m{self, msg, flags, point};
    for (CWnd* w = this; w; w = w->m_parent)
        if (w->PreTranslateMessage(&m))
            return;
    if (FromHandle(self))
        WindowProc(msg, flags, point);
}

// Makes the messages of one Qt key event: the key message first, then a message for each character
// it types. Returns false when a hook or the arrow navigation took the key.
bool CWnd::TranslateKey(const QKeyEvent* e, bool down) {
    const UINT vk = VirtualKeyOf(e);
    NoteKey(vk, down, e->modifiers());
    // Kept for the length of the dispatch and put back afterwards, so a key handled inside another
    // one's handler does not lose the outer event.
    const QKeyEvent* saved = std::exchange(m_keyEvent, e);
    bool translated = true;
    if (!down) {
        // Qt's auto-repeat sends a release before each repeated press;
        // Windows repeats the key down alone.
        if (vk && !e->isAutoRepeat())
            translated = KeyMessage(KeyMessageOf(e, vk, false), vk, KeyParamOf(e, vk, false));
    } else {
        // Worked out even without a virtual key code: such a key sends no key-down but may still
        // type characters.
        const UINT msg = KeyMessageOf(e, vk, true);
        if (vk)
            translated = KeyMessage(msg, vk, KeyParamOf(e, vk, true));
        // A key down taken before dispatch is not translated into characters.
        const UINT charMsg =
            msg == WM_SYSKEYDOWN && (e->modifiers() & Qt::AltModifier) ? WM_SYSCHAR : WM_CHAR;
        if (translated)
            for (char32_t c : CharsOf(e, vk))
                if (!Alive(this) || !KeyMessage(charMsg, c, KeyParamOf(e, vk, true)))
                    break;
    }
    // A handler may have deleted the window, and then there is no member to restore.
    if (Alive(this))
        m_keyEvent = saved;
    return translated;
}

// Sends committed text as WM_CHAR messages with a repeat count of 1 and no key-down before them.
// Going through UCS-4 keeps a character beyond 16 bits in one message. It stops when the window is
// gone or a hook takes a character.
void CWnd::TranslateText(const QString& text) {
    for (char32_t c : text.toUcs4())
        if (!Alive(this) || !m_hWnd || !KeyMessage(WM_CHAR, c, 1))
            break;
}

// Turns a Qt mouse or wheel event into messages. point is in client coordinates, while wheel and
// hit-test messages carry screen coordinates. Returns false when nothing was sent.
bool CWnd::TranslateMouse(const QEvent* event, POINT point) {
    const HWND self = m_hWnd;
    if (!self)
        return false;
    const LPARAM at = MAKELPARAM(point.x, point.y);
    if (event->type() == QEvent::Wheel) {
        const auto* e = static_cast<const QWheelEvent*>(event);
        NoteModifiers(e->modifiers());
        const int delta = e->angleDelta().y();  // eighths of a degree: 120 a notch
        // A purely horizontal turn has no vertical part, and WM_MOUSEWHEEL has nothing to say
        // about it.
        if (delta == 0)
            return false;
        const QPoint screen = e->globalPosition().toPoint();
        MouseMessage(WM_MOUSEWHEEL, MAKEWPARAM(int(KeyFlags(e->modifiers(), e->buttons())), delta),
                     MAKELPARAM(screen.x(), screen.y()));
        return true;
    }
    const auto* e = static_cast<const QMouseEvent*>(event);
    NoteModifiers(e->modifiers());
    const QPoint screen = e->globalPosition().toPoint();
    // While a window is dragged by its caption the mouse serves that alone. Pressed at (150, 110)
    // on a window at (100, 100), the offset is (50, 10), and a pointer at (200, 130) puts the
    // window at (150, 120). Any button's release ends the drag.
    if (g_captionMove.window) {
        if (event->type() == QEvent::MouseMove)
            g_captionMove.window->move(screen - g_captionMove.offset);
        else if (event->type() == QEvent::MouseButtonRelease)
            g_captionMove = {};
        return true;
    }
    // Asks a window that is no child what lies under the pointer. HTCAPTION makes the press the
    // start of a move, and the window gets no button message for it.
    if (event->type() == QEvent::MouseButtonPress && e->button() == Qt::LeftButton &&
        !(m_style & WS_CHILD) && m_widget &&
        WindowProc(WM_NCHITTEST, 0, MAKELPARAM(screen.x(), screen.y())) == HTCAPTION) {
        QWidget* top = m_widget->window();
        // The window system is asked first; the drag by hand is the fallback when it declines.
        if (!top->windowHandle() || !top->windowHandle()->startSystemMove())
            g_captionMove = {top, screen - top->pos()};
        return true;
    }
    const WPARAM flags = KeyFlags(e->modifiers(), e->buttons());
    UINT msg = 0;
    switch (event->type()) {
        case QEvent::MouseMove:
            // Each movement starts the wait anew, so a hover is reported after the pointer has
            // rested for the whole interval.
            if (m_hoverTimer && (m_track & TME_HOVER))
                m_hoverTimer->start(int(m_hoverMs));
            msg = WM_MOUSEMOVE;
            break;
        case QEvent::MouseButtonPress: {
            const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
            // The second press must come on the same window, with the same button and within the
            // desktop's interval. A pressTime of 0 rules it out.
            const bool second = g_clicks.wnd == this && e->button() == g_clicks.button &&
                                g_clicks.pressTime &&
                                e->timestamp() - g_clicks.pressTime < ulong(interval);
            // After a double click the time is set to 0, so three quick presses give down, double
            // click, down, and not two double clicks.
            g_clicks = {this, e->button(), second ? 0 : std::max<ulong>(1, e->timestamp()), second};
            msg = ButtonMessage(e->button(), second ? 2 : 0);
            break;
        }
        case QEvent::MouseButtonDblClick:
            // The flag is cleared in any case; the event is dropped when the second press on this
            // window was already sent as a double click.
            if (std::exchange(g_clicks.doubleSent, false) && g_clicks.wnd == this)
                return false;
            // Qt reported the double click by itself, so the next press must count as a first one.
            g_clicks.pressTime = 0;
            msg = ButtonMessage(e->button(), 2);
            break;
        case QEvent::MouseButtonRelease:
            msg = ButtonMessage(e->button(), 1);
            break;
        default:
            return false;
    }
    if (!msg)
        return false;
    // The cursor first, as the pointer moves or a button goes down over a
    // window that does not hold the capture.
    pixvane::ui::detail::SetCursorTarget(InputWidget());
    // A button's release asks for no new cursor, and while some window holds the capture the
    // cursor is left as it is.
    if (!g_capture && msg != WM_LBUTTONUP && msg != WM_RBUTTONUP && msg != WM_MBUTTONUP)
        WindowProc(WM_SETCURSOR, reinterpret_cast<WPARAM>(self), MAKELPARAM(HTCLIENT, msg));
    // The WM_SETCURSOR handler may have destroyed the window; comparing with this also covers a
    // handle that now belongs to another object.
    if (FromHandle(self) == this)
        MouseMessage(msg, flags, at);
    pixvane::ui::detail::SetCursorTarget(nullptr);
    return true;
}

// Sends one message to its On handler. The message is kept in m_current meanwhile, so that a
// handler can call Default without passing its arguments on. The earlier one is put back at the
// end, because handlers send further messages from inside.
LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    const Current saved = m_current;
    m_current = {msg, wParam, lParam};
    LRESULT result = 0;
    // The halves are read as signed 16-bit numbers: 0xFFFB is -5. Points left of or above the
    // client area occur when the window holds the capture.
    const POINT point{LONG(std::int16_t(LOWORD(lParam))), LONG(std::int16_t(HIWORD(lParam)))};
    // A notification from a child: the child's own handling first.
    auto reflected = [&](HWND from) {
        CWnd* child = FromHandle(from);
        return child && child->m_parent == this &&
               child->OnChildNotify(msg, wParam, lParam, &result);
    };
    switch (msg) {
        case WM_CREATE:
            result = OnCreate();
            break;
        case WM_PAINT:
            OnPaint();
            break;
        case WM_ERASEBKGND:
            result = OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
            break;
        case WM_SIZE:
            OnSize(UINT(wParam), std::int16_t(LOWORD(lParam)), std::int16_t(HIWORD(lParam)));
            break;
        case WM_MOVE:
            OnMove(std::int16_t(LOWORD(lParam)), std::int16_t(HIWORD(lParam)));
            break;
        case WM_TIMER:
            OnTimer(wParam);
            break;
        case WM_LBUTTONDOWN:
            OnLButtonDown(UINT(wParam), point);
            break;
        case WM_LBUTTONUP:
            OnLButtonUp(UINT(wParam), point);
            break;
        case WM_LBUTTONDBLCLK:
            OnLButtonDblClk(UINT(wParam), point);
            break;
        case WM_RBUTTONDOWN:
            OnRButtonDown(UINT(wParam), point);
            break;
        case WM_RBUTTONUP:
            OnRButtonUp(UINT(wParam), point);
            break;
        case WM_RBUTTONDBLCLK:
            OnRButtonDblClk(UINT(wParam), point);
            break;
        case WM_MBUTTONDOWN:
            OnMButtonDown(UINT(wParam), point);
            break;
        case WM_MBUTTONUP:
            OnMButtonUp(UINT(wParam), point);
            break;
        case WM_MBUTTONDBLCLK:
            OnMButtonDblClk(UINT(wParam), point);
            break;
        case WM_MOUSEMOVE:
            OnMouseMove(UINT(wParam), point);
            break;
        case WM_MOUSEWHEEL:
            result =
                OnMouseWheel(GET_KEYSTATE_WPARAM(wParam), GET_WHEEL_DELTA_WPARAM(wParam), point);
            break;
        case WM_MOUSEHOVER:
            OnMouseHover(UINT(wParam), point);
            break;
        case WM_MOUSELEAVE:
            OnMouseLeave();
            break;
        case WM_CONTEXTMENU:
            OnContextMenu(FromHandle(reinterpret_cast<HWND>(wParam)), point);
            break;
        case WM_SETCURSOR:
            result = OnSetCursor(FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam),
                                 HIWORD(lParam));
            break;
        case WM_CAPTURECHANGED:
            OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lParam)));
            break;
        case WM_CANCELMODE:
            OnCancelMode();
            break;
        case WM_KEYDOWN:
            OnKeyDown(UINT(wParam), LOWORD(lParam), HIWORD(lParam));
            break;
        case WM_KEYUP:
            OnKeyUp(UINT(wParam), LOWORD(lParam), HIWORD(lParam));
            break;
        case WM_CHAR:
            OnChar(UINT(wParam), LOWORD(lParam), HIWORD(lParam));
            break;
        case WM_SYSKEYDOWN:
            OnSysKeyDown(UINT(wParam), LOWORD(lParam), HIWORD(lParam));
            break;
        case WM_SYSKEYUP:
            OnSysKeyUp(UINT(wParam), LOWORD(lParam), HIWORD(lParam));
            break;
        case WM_SYSCHAR:
            OnSysChar(UINT(wParam), LOWORD(lParam), HIWORD(lParam));
            break;
        case WM_SETFOCUS:
            OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
            break;
        case WM_KILLFOCUS:
            OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
            break;
        case WM_ENABLE:
            OnEnable(BOOL(wParam));
            break;
        case WM_SHOWWINDOW:
            OnShowWindow(BOOL(wParam), UINT(lParam));
            break;
        case WM_ACTIVATE:
            OnActivate(LOWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)), HIWORD(wParam));
            break;
        case WM_GETMINMAXINFO:
            OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
            break;
        case WM_DESTROY:
            OnDestroy();
            break;
        case WM_NCDESTROY:
            OnNcDestroy();
            break;
        case WM_CLOSE:
            OnClose();
            break;
        case WM_SYSCOLORCHANGE:
            OnSysColorChange();
            break;
        case WM_SETTEXT:
            // SetWindowText stores the text and sends no WM_SETTEXT itself, so the two do not call
            // each other in a circle.
            SetWindowText(reinterpret_cast<const char*>(lParam));
            result = TRUE;
            break;
        case WM_SETFONT:
            m_font = reinterpret_cast<HFONT>(wParam);
            if (lParam)
                Invalidate();
            break;
        case WM_GETFONT:
            result = reinterpret_cast<LRESULT>(m_font);
            break;
        case WM_GETTEXT: {
            auto* out = reinterpret_cast<char*>(lParam);
            if (!out || wParam == 0)
                break;
            // Leaves room for the closing zero: "hello" with a buffer of 4 gives "hel" and the
            // result 3. A null or empty buffer gives 0.
            const std::size_t n = std::min<std::size_t>(m_text.size(), wParam - 1);
            m_text.copy(out, n);
            out[n] = 0;
            result = LRESULT(n);
            break;
        }
        case WM_GETTEXTLENGTH:
            result = LRESULT(m_text.size());
            break;
        case WM_GETDLGCODE:
            result = OnGetDlgCode();
            break;
        case WM_COMMAND:
            // The order of a notification: the child that sent it, then this window's OnCommand,
            // and Default when that returns FALSE.
            if (reflected(reinterpret_cast<HWND>(lParam)))
                break;
            if (!OnCommand(wParam, lParam))
                result = Default();
            break;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header && reflected(header->hwndFrom))
                break;
            if (!OnNotify(wParam, lParam, &result))
                result = Default();
            break;
        }
        case WM_HSCROLL:
        case WM_VSCROLL: {
            CWnd* bar = FromHandle(reinterpret_cast<HWND>(lParam));
            // Without a sender the message comes from the window's own bars; bar is then null and
            // the handler is called directly.
            if (bar && reflected(bar->m_hWnd))
                break;
            if (msg == WM_HSCROLL)
                OnHScroll(LOWORD(wParam), HIWORD(wParam), bar);
            else
                OnVScroll(LOWORD(wParam), HIWORD(wParam), bar);
            break;
        }
        case WM_DRAWITEM: {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            // For a menu, hwndItem holds a menu's handle and not a window's, so it is not looked
            // up as a child.
            if (item && item->CtlType != ODT_MENU && reflected(item->hwndItem))
                break;
            if (item)
                OnDrawItem(int(wParam), item);
            result = TRUE;
            break;
        }
        case WM_MEASUREITEM: {
            auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            // The record names the control by its id alone: the child
            // asking now, else the child of that id.
            CWnd* child = nullptr;
            // SendToParent leaves the asking child in g_measuring, which settles the matter when
            // several children share an id.
            if (item && item->CtlType != ODT_MENU)
                child = g_measuring && g_measuring->m_parent == this ? g_measuring
                                                                     : GetDlgItem(item->CtlID);
            if (child && reflected(child->m_hWnd))
                break;
            if (item)
                OnMeasureItem(int(wParam), item);
            result = TRUE;
            break;
        }
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            if (reflected(reinterpret_cast<HWND>(lParam)))
                break;
            // The control type is the distance from the first message of the row:
            // WM_CTLCOLORSTATIC is 6 above WM_CTLCOLORMSGBOX, and 6 is the static control's type.
            result = reinterpret_cast<LRESULT>(
                OnCtlColor(reinterpret_cast<HDC>(wParam),
                           FromHandle(reinterpret_cast<HWND>(lParam)), msg - WM_CTLCOLORMSGBOX));
            break;
        case WM_QUERYNEWPALETTE:
            result = OnQueryNewPalette();
            break;
        case WM_PALETTECHANGED:
            OnPaletteChanged(reinterpret_cast<CWnd*>(wParam));
            break;
        case WM_DROPFILES:
            OnDropFiles(reinterpret_cast<HDROP>(wParam));
            break;
        default:
            result = Default();
            break;
    }
    // A handler may have deleted the object, so the member is written only when it still lives.
    if (Alive(this))
        m_current = saved;
    return result;
}

// Passes on the message as it arrived; values that a handler changed in its own parameters do not
// reach the default handling.
LRESULT CWnd::Default() {
    return DefWindowProc(m_current.msg, m_current.wParam, m_current.lParam);
}

namespace {

// System keys of any window reach the menu bar of its top-level window.
void MenuBarKeyOfTop(CWnd* wnd, UINT msg, WPARAM wParam) {
    CWnd* top = wnd;
    // Climbs through child windows and stops at the first one without WS_CHILD, so an owned pop-up
    // window is its own top and does not use the owner's menu bar.
    while (top->GetParent() && (top->GetStyle() & WS_CHILD))
        top = top->GetParent();
    pixvane::ui::detail::MenuBarKey(top, msg, wParam);
}

}  // namespace

// What happens to a message that no handler kept: input turns into context menus, focus moves or
// menu keys, some messages climb to the parent, and colours come from the system. The rest goes to
// the base class.
LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    const bool child = m_parent && (m_style & WS_CHILD);
    const HWND self = m_hWnd;
    // The position (-1, -1) in WM_CONTEXTMENU says that the keyboard asked for the menu, so there
    // is no pointer position to use.
    const LPARAM fromKeyboard = MAKELPARAM(-1, -1);
    switch (msg) {
        // Ctrl+Tab is left alone, and Shift turns the direction around.
        case WM_KEYDOWN:
            // Without a dialog manager that takes it first, Tab walks Qt's
            // focus chain.
            if (wParam == VK_TAB && m_widget && !(GetKeyState(VK_CONTROL) < 0))
                if (auto* top = dynamic_cast<Widget*>(m_widget->window()))
                    top->FocusNext(!(GetKeyState(VK_SHIFT) < 0));
            return 0;
        case WM_SYSKEYDOWN:
            // Shift+F10 stands for a right click; any other system key goes to the menu bar.
            if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0) {
                SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(self), fromKeyboard);
                return 0;
            }
            MenuBarKeyOfTop(this, msg, wParam);
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            // The menu key acts on its release.
            if (wParam == VK_APPS) {
                SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(self), fromKeyboard);
                return 0;
            }
            if (msg == WM_SYSKEYUP)
                MenuBarKeyOfTop(this, msg, wParam);
            return 0;
        case WM_SYSCHAR:
            MenuBarKeyOfTop(this, msg, wParam);
            return 0;
        // The context menu is made from the button's release, with the point turned into screen
        // coordinates. An OnRButtonUp override that does not call Default therefore gets no
        // WM_CONTEXTMENU.
        case WM_RBUTTONUP: {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(&p);
            SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(self), MAKELPARAM(p.x, p.y));
            return 0;
        }
        case WM_CONTEXTMENU:
        case WM_MOUSEWHEEL:
            // A child hands these on, and its parent does the same unless it handles them, so they
            // climb until a window takes them or the top is reached.
            return child ? m_parent->SendMessage(msg, wParam, lParam) : 0;
        case WM_SETCURSOR:
            // The parent is asked first, and TRUE from it ends the matter. This lets a frame show
            // its own cursor over its children.
            if (child && m_parent->SendMessage(msg, wParam, lParam))
                return TRUE;
            // wParam names the window under the pointer, so a parent that was merely asked does
            // not touch the cursor here.
            if (reinterpret_cast<HWND>(wParam) == self && InputWidget())
                pixvane::ui::detail::RestoreCursor(InputWidget());
            return FALSE;
        case WM_CANCELMODE:
            if (g_capture == this)
                ReleaseCapture();
            return 0;
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC: {
            // The system's colours: a window's for edits and lists, the face
            // for the others.
            const bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
            const int back = window                        ? COLOR_WINDOW
                             : msg == WM_CTLCOLORSCROLLBAR ? COLOR_SCROLLBAR
                                                           : COLOR_BTNFACE;
            if (HDC dc = reinterpret_cast<HDC>(wParam)) {
                ::SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
                ::SetBkColor(dc, GetSysColor(back));
            }
            // The brush is the answer and the colours are set on the context, so text and
            // background of a control match.
            return reinterpret_cast<LRESULT>(GetSysColorBrush(back));
        }
        default:
            return CMsgTarget::WindowProc(msg, wParam, lParam);
    }
}

// How a child notifies: the parent's WindowProc gets the message and may reflect it back to the
// child. Without a parent the child's OnChildNotify is asked here directly, and the default
// handling follows when it declines.
LRESULT CWnd::SendToParent(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (m_parent && m_parent->m_hWnd) {
        // Saved and restored because a parent may ask for other measurements while it handles this
        // one.
        CWnd* const saved = g_measuring;
        if (msg == WM_MEASUREITEM)
            g_measuring = this;
        const LRESULT result = m_parent->SendMessage(msg, wParam, lParam);
        g_measuring = saved;
        return result;
    }
    LRESULT result = 0;
    if (OnChildNotify(msg, wParam, lParam, &result))
        return result;
    return DefWindowProc(msg, wParam, lParam);
}

// The result goes back to CreateWithin, where -1 cancels the window.
int CWnd::OnCreate() {
    return int(Default());
}

void CWnd::OnPaint() {
    Default();
}

// Fills the client area with the window's brush. Without a brush it answers FALSE, and BeginPaint
// then reports the erase as still to do.
BOOL CWnd::OnEraseBkgnd(HDC dc) {
    if (!m_background)
        return FALSE;
    RECT r;
    GetClientRect(&r);
    FillRect(dc, &r, m_background);
    return TRUE;
}

// Like most handlers below it does nothing of its own. An override that leaves out Default also
// leaves out what DefWindowProc does for the message.
void CWnd::OnSize(UINT, int, int) {
    Default();
}

void CWnd::OnTimer(UINT_PTR) {
    Default();
}

void CWnd::OnLButtonDown(UINT, POINT) {
    Default();
}

void CWnd::OnLButtonUp(UINT, POINT) {
    Default();
}

void CWnd::OnLButtonDblClk(UINT, POINT) {
    Default();
}

void CWnd::OnRButtonDown(UINT, POINT) {
    Default();
}

// Default turns the release into WM_CONTEXTMENU, so an override that wants the menu must still
// call this.
void CWnd::OnRButtonUp(UINT, POINT) {
    Default();
}

void CWnd::OnRButtonDblClk(UINT, POINT) {
    Default();
}

void CWnd::OnMButtonDown(UINT, POINT) {
    Default();
}

void CWnd::OnMButtonUp(UINT, POINT) {
    Default();
}

void CWnd::OnMButtonDblClk(UINT, POINT) {
    Default();
}

void CWnd::OnMouseMove(UINT, POINT) {
    Default();
}

// Default hands the wheel to the parent of a child window, so the result may be the answer of a
// window further up.
BOOL CWnd::OnMouseWheel(UINT, short, POINT) {
    return BOOL(Default());
}

void CWnd::OnContextMenu(CWnd*, POINT) {
    Default();
}

// A nonzero result means that the cursor is set, and it keeps the child that asked from putting
// back its own.
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) {
    return BOOL(Default());
}

void CWnd::OnCaptureChanged(CWnd*) {
    Default();
}

// Default releases the capture when this window holds it.
void CWnd::OnCancelMode() {
    Default();
}

void CWnd::OnMouseHover(UINT, POINT) {
    Default();
}

void CWnd::OnMouseLeave() {
    Default();
}

// Default moves the focus on Tab, which a window that wants the Tab key for itself avoids by not
// calling it.
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}

void CWnd::OnKeyUp(UINT, UINT, UINT) {
    Default();
}

void CWnd::OnChar(UINT, UINT, UINT) {
    Default();
}

// Default opens the context menu on Shift+F10 and passes the other system keys to the menu bar.
void CWnd::OnSysKeyDown(UINT, UINT, UINT) {
    Default();
}

void CWnd::OnSysKeyUp(UINT, UINT, UINT) {
    Default();
}

void CWnd::OnSysChar(UINT, UINT, UINT) {
    Default();
}

void CWnd::OnSetFocus(CWnd*) {
    Default();
}

void CWnd::OnKillFocus(CWnd*) {
    Default();
}

void CWnd::OnEnable(BOOL) {
    Default();
}

void CWnd::OnMove(int, int) {
    Default();
}

void CWnd::OnShowWindow(BOOL, UINT) {
    Default();
}

void CWnd::OnActivate(UINT, CWnd*, BOOL) {
    Default();
}

void CWnd::OnGetMinMaxInfo(MINMAXINFO*) {
    Default();
}

void CWnd::OnDestroy() {
    Default();
}

void CWnd::OnNcDestroy() {
    Default();
}

void CWnd::OnHScroll(UINT, UINT, CWnd*) {
    Default();
}

void CWnd::OnVScroll(UINT, UINT, CWnd*) {
    Default();
}

// FALSE has the value of SW_HIDE: closing hides the window and leaves it intact. A window that
// should go away on closing overrides this and calls DestroyWindow.
void CWnd::OnClose() {
    ShowWindow(FALSE);
}

void CWnd::OnSysColorChange() {
    Default();
}

// FALSE means not handled and sends WindowProc on to Default.
BOOL CWnd::OnCommand(WPARAM, LPARAM) {
    return FALSE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) {
    return FALSE;
}

// The child's chance at its own notifications. An override that returns TRUE ends the handling and
// leaves its answer in the last parameter.
BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) {
    return FALSE;
}

// A menu item goes to the menu object found by its handle and not to Default, even when no such
// object exists.
void CWnd::OnDrawItem(int, DRAWITEMSTRUCT* item) {
    // A menu's items are drawn by the menu object that owns them.
    if (item && item->CtlType == ODT_MENU) {
        if (CMenu* menu = CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(item->hwndItem)))
            menu->DrawItem(item);
        return;
    }
    Default();
}

void CWnd::OnMeasureItem(int, MEASUREITEMSTRUCT* item) {
    if (item && item->CtlType == ODT_MENU) {
        // The measuring record has no field for the menu's handle, so the menu being measured is
        // asked for separately.
        if (CMenu* menu = CMenu::FromHandlePermanent(pixvane::ui::MeasuringMenu()))
            menu->MeasureItem(item);
        return;
    }
    Default();
}

HBRUSH CWnd::OnCtlColor(HDC, CWnd*, UINT) {
    return reinterpret_cast<HBRUSH>(Default());
}

// Asks for the arrow keys, so KeyMessage delivers them as ordinary keys. A control that should
// move the focus within its group returns a value without this bit.
UINT CWnd::OnGetDlgCode() {
    return DLGC_WANTARROWS;
}

BOOL CWnd::OnQueryNewPalette() {
    return BOOL(Default());
}

void CWnd::OnPaletteChanged(CWnd*) {
    Default();
}

BOOL GetCursorPos(POINT* point) {
    if (!point)
        return FALSE;
    const QPoint p = QCursor::pos();
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

CWnd* GetActiveWindow() {
    QWidget* active = QApplication::activeWindow();
    // Null when no window of the program is active, or when the active one is a plain Qt window
    // outside any CWnd.
    return active ? CWnd::OwnerOf(active) : nullptr;
}

// Finds a window that can own a dialog. A pop-up menu or tool tip closes too soon for that, so the
// search goes on to the window of its parent and returns null when there is none.
QWidget* ActiveOwnerWidget() {
    QWidget* active = QApplication::activeWindow();
    while (active) {
        const Qt::WindowType type = active->windowType();
        if (type != Qt::Popup && type != Qt::ToolTip)
            return active;
        QWidget* parent = active->parentWidget();
        active = parent ? parent->window() : nullptr;
    }
    return nullptr;
}

int CWnd::SetScrollInfo(int bar, const SCROLLINFO* info, BOOL redraw) {
    // Creates the bars when needed. The result is 0 for a null record, a bar other than the two of
    // the window, or a window that cannot have bars.
    if (!info || (bar != SB_HORZ && bar != SB_VERT) || !ScrollBars())
        return 0;
    return m_scroll->Set(bar, *info, redraw);
}

// Unlike the setter it creates nothing: a window without bars answers FALSE.
BOOL CWnd::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) const {
    if (!m_scroll || !info || (bar != SB_HORZ && bar != SB_VERT))
        return FALSE;
    // The mask parameter replaces whatever the caller left in the record.
    info->fMask = mask;
    return m_scroll->Get(bar, info);
}

int CWnd::SetScrollPos(int bar, int pos, BOOL redraw) {
    // The position is read before it is set, because the old one is the result.
    const int old = GetScrollPos(bar);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(bar, &info, redraw);
    return old;
}

int CWnd::GetScrollPos(int bar) const {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    // A window without bars is at position 0.
    return GetScrollInfo(bar, &info, SIF_POS) ? info.nPos : 0;
}

void CWnd::SetScrollRange(int bar, int minimum, int maximum, BOOL redraw) {
    // With SIF_RANGE alone, the zeros for page and position are just fillers and are not meant to
    // be applied.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minimum, maximum, 0, 0, 0};
    SetScrollInfo(bar, &info, redraw);
}

void CWnd::ShowScrollBar(UINT bar, BOOL show) {
    const DWORD bits = bar == SB_HORZ   ? WS_HSCROLL
                       : bar == SB_VERT ? WS_VSCROLL
                       : bar == SB_BOTH ? WS_HSCROLL | WS_VSCROLL
                                        : 0;
    // Goes through the style, and StyleChanged then creates, shows or hides the bars. An unknown
    // bar number gives no bits and changes nothing.
    ModifyStyle(show ? 0 : bits, show ? bits : 0);
}
