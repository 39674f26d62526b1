#include "platform/ui/Wnd.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include <QApplication>
#include <QStyleHints>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "platform/ui/Accessible.h"
#include "platform/ui/SysColor.h"

namespace {

// The user-interface thread's only.
CWnd* g_capture = nullptr;
std::unordered_map<HWND, CWnd*>& Windows() {
    static std::unordered_map<HWND, CWnd*> windows;
    return windows;
}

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

LPARAM PointOf(const QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    return MAKELPARAM(p.x(), p.y());
}

// The virtual key of a Qt key; 0 for keys the windows do not use.
UINT VirtualKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return UINT('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return UINT('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return VK_F1 + UINT(key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Shift:
            return VK_SHIFT;
        case Qt::Key_Control:
            return VK_CONTROL;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Space:
            return VK_SPACE;
        case Qt::Key_PageUp:
            return VK_PRIOR;
        case Qt::Key_PageDown:
            return VK_NEXT;
        case Qt::Key_End:
            return VK_END;
        case Qt::Key_Home:
            return VK_HOME;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Delete:
            return VK_DELETE;
        default:
            return 0;
    }
}

// Alt without Ctrl (Ctrl+Alt types characters on some keyboards).
bool IsSysKey(Qt::KeyboardModifiers mods) {
    return (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier);
}

constexpr LPARAM kAltHeld = 1 << 29;  // lParam bit of the keys typed with Alt

}  // namespace

class CWnd::Widget : public QWidget {
public:
    Widget(CWnd* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
        setMouseTracking(true);  // moves without a button, as Windows sends them
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    CWnd* owner() const { return m_owner; }

protected:
    void paintEvent(QPaintEvent*) override { m_owner->Paint(this); }
    void resizeEvent(QResizeEvent*) override {
        m_owner->ResizeSurface(width(), height());
        m_owner->WindowProc(WM_SIZE, 0, MAKELPARAM(width(), height()));
    }
    void mousePressEvent(QMouseEvent* e) override {
        const WPARAM flags = KeyFlags(e->modifiers(), e->buttons());
        // A second press soon after the first is Windows' double click; Qt
        // reports it as a press and then a double click (or, from tests, the
        // double click alone), so the one that comes second is dropped.
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        const bool second = e->button() == m_lastButton && m_lastPress &&
                            e->timestamp() - m_lastPress < ulong(interval);
        m_lastButton = e->button();
        m_lastPress = second ? 0 : std::max<ulong>(1, e->timestamp());
        m_doubleSent = second;
        if (e->button() == Qt::LeftButton)
            m_owner->MouseMessage(second ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, flags, PointOf(e));
        else if (e->button() == Qt::RightButton)
            m_owner->MouseMessage(WM_RBUTTONDOWN, flags, PointOf(e));
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (std::exchange(m_doubleSent, false))
            return;
        m_lastPress = 0;
        const WPARAM flags = KeyFlags(e->modifiers(), e->buttons());
        if (e->button() == Qt::LeftButton)
            m_owner->MouseMessage(WM_LBUTTONDBLCLK, flags, PointOf(e));
        else if (e->button() == Qt::RightButton)
            m_owner->MouseMessage(WM_RBUTTONDOWN, flags, PointOf(e));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const WPARAM flags = KeyFlags(e->modifiers(), e->buttons());
        if (e->button() == Qt::LeftButton)
            m_owner->MouseMessage(WM_LBUTTONUP, flags, PointOf(e));
        else if (e->button() == Qt::RightButton)
            m_owner->MouseMessage(WM_RBUTTONUP, flags, PointOf(e));
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (m_owner->m_hoverTimer && (m_owner->m_track & TME_HOVER))
            m_owner->m_hoverTimer->start(int(m_owner->m_hoverMs));
        m_owner->MouseMessage(WM_MOUSEMOVE, KeyFlags(e->modifiers(), e->buttons()), PointOf(e));
    }
    void leaveEvent(QEvent*) override {
        if (!(m_owner->m_track & TME_LEAVE))
            return;
        m_owner->m_track = 0;
        if (m_owner->m_hoverTimer)
            m_owner->m_hoverTimer->stop();
        m_owner->WindowProc(WM_MOUSELEAVE, 0, 0);
    }
    void keyPressEvent(QKeyEvent* e) override {
        const UINT key = VirtualKey(e->key());
        const QPointer<Widget> alive(this);  // a handler may destroy the window
        if (IsSysKey(e->modifiers())) {
            const LPARAM flags = 1 | kAltHeld | (e->isAutoRepeat() ? 1 << 30 : 0);
            if (key && m_owner->KeyMessage(WM_SYSKEYDOWN, key, flags) && alive)
                if (const UINT ch = SysCharOf(e->key(), e->text()))
                    m_owner->KeyMessage(WM_SYSCHAR, ch, flags);
            return;
        }
        // A key down taken before dispatch is not translated into a character.
        if (key && !m_owner->KeyMessage(WM_KEYDOWN, key, 1 | (e->isAutoRepeat() ? 1 << 30 : 0)))
            return;
        const QString text = e->text();
        if (alive && !text.isEmpty() &&
            (text[0].unicode() >= 0x20 || key == VK_RETURN || key == VK_ESCAPE || key == VK_BACK))
            m_owner->KeyMessage(WM_CHAR, text[0].unicode(), 1);
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        const UINT key = VirtualKey(e->key());
        if (key && !e->isAutoRepeat())
            m_owner->KeyMessage(IsSysKey(e->modifiers()) ? WM_SYSKEYUP : WM_KEYUP, key,
                                1 | (1u << 30) | (1u << 31));
    }
    // Qt asks here for Tab and Shift+Tab from any widget inside the window,
    // hosted line edits and combos included: the key goes to the window with
    // the focus as WM_KEYDOWN VK_TAB, through the translation step, where a
    // dialog manager moves the focus. Qt also asks when the focus widget is
    // hidden or disabled, which is no key.
    bool focusNextPrevChild(bool next) override {
        static bool routing = false;  // the user-interface thread's only
        QWidget* focus = QApplication::focusWidget();
        if (routing || !focus || !focus->isVisible() || !focus->isEnabled() ||
            (focus != this && !isAncestorOf(focus)))
            return QWidget::focusNextPrevChild(next);
        const QScopedValueRollback<bool> guard(routing, true);
        CWnd* target = CWnd::GetFocus();
        if (target && !target->TabKey())
            return true;
        return QWidget::focusNextPrevChild(next);
    }
    void focusInEvent(QFocusEvent*) override { m_owner->WindowProc(WM_SETFOCUS, 0, 0); }
    void focusOutEvent(QFocusEvent*) override {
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
        if (e->type() == QEvent::EnabledChange)
            m_owner->WindowProc(WM_ENABLE, isEnabled(), 0);
        QWidget::changeEvent(e);
    }

private:
    CWnd* m_owner;
    Qt::MouseButton m_lastButton = Qt::NoButton;
    ulong m_lastPress = 0;  // event time of a press that may start a double click
    bool m_doubleSent = false;
};

CWnd::CWnd() = default;

CWnd::~CWnd() {
    if (g_capture == this)
        ReleaseCapture();
    EndModalLoop(0);
    Detach();
    DestroyWindow();
    delete m_widget.data();
    if (m_surface)
        DeleteObject(m_surface);
}

void CWnd::Detach() {
    // By the object, not the handle: DestroyWindow may have dropped the
    // handle already, and a stale entry would be reached by broadcasts.
    std::erase_if(Windows(), [this](const auto& entry) { return entry.second == this; });
    if (m_parent) {
        auto& siblings = m_parent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    for (CWnd* child : m_children)
        child->m_parent = nullptr;
    m_children.clear();
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd && !m_widget)
        return FALSE;
    if (g_capture == this)
        ReleaseCapture();
    EndModalLoop(0);
    // WM_DESTROY reaches the window before its children.
    const BOOL destroyed = CMsgTarget::DestroyWindow();
    for (CWnd* child : std::vector<CWnd*>(m_children))
        child->DestroyWindow();
    Detach();
    delete m_widget.data();
    return destroyed;
}

BOOL CWnd::Create(const char* title, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, title, style, rect, parent, id);
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* title, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id) {
    if (m_widget)
        return FALSE;
    pixvane::ui::detail::FollowDesktop();
    pixvane::ui::detail::StartAccessibility();
    m_parent = parent;
    m_id = id;
    m_style = style;
    m_exStyle = exStyle;
    m_text = title ? title : "";
    m_widget = new Widget(this, parent ? parent->GetWidget() : nullptr);
    m_widget->setWindowTitle(QString::fromStdString(m_text));
    m_widget->setFocusPolicy(style & WS_TABSTOP ? Qt::StrongFocus : Qt::NoFocus);
    CreateHandle();
    Windows()[m_hWnd] = this;
    if (parent)
        parent->m_children.push_back(this);
    m_widget->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    ResizeSurface(m_widget->width(), m_widget->height());
    if (WindowProc(WM_CREATE, 0, 0) == -1) {
        Detach();
        DestroyWindow();
        delete m_widget.data();
        return FALSE;
    }
    if (style & WS_DISABLED)
        m_widget->setEnabled(false);
    if (style & WS_VISIBLE)
        m_widget->show();
    return TRUE;
}

QWidget* CWnd::GetWidget() const {
    return m_widget.data();
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    auto it = Windows().find(hwnd);
    return it == Windows().end() ? nullptr : it->second;
}

CWnd* CWnd::FromWidget(const QObject* widget) {
    const auto* ours = dynamic_cast<const Widget*>(widget);
    return ours ? ours->owner() : nullptr;
}

void CWnd::SendToAllWindows(UINT msg, WPARAM wParam, LPARAM lParam) {
    std::vector<HWND> handles;
    for (const auto& [hwnd, wnd] : Windows())
        handles.push_back(hwnd);
    for (HWND hwnd : handles)
        if (CWnd* wnd = FromHandle(hwnd))
            wnd->SendMessage(msg, wParam, lParam);
}

CWnd* CWnd::GetDlgItem(UINT id) const {
    for (CWnd* child : m_children)
        if (child->m_id == id)
            return child;
    return nullptr;
}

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
    for (std::size_t step = 1; step < n; ++step) {
        i = previous ? (i + n - 1) % n : (i + 1) % n;
        CWnd* w = c[first + i];
        if (w->IsWindowVisible() && w->IsWindowEnabled())
            return w;
    }
    return ctl;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
    const DWORD old = m_style;
    m_style = (m_style & ~remove) | add;
    if (m_widget && ((old ^ m_style) & WS_TABSTOP))
        m_widget->setFocusPolicy(m_style & WS_TABSTOP ? Qt::StrongFocus : Qt::NoFocus);
    return old != m_style;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT) {
    const DWORD old = m_exStyle;
    m_exStyle = (m_exStyle & ~remove) | add;
    return old != m_exStyle;
}

void CWnd::SetWindowText(const char* text) {
    m_text = text ? text : "";
    if (m_widget) {
        m_widget->setWindowTitle(QString::fromStdString(m_text));
        Invalidate();
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, m_hWnd, OBJID_CLIENT, CHILDID_SELF);
    }
}

void CWnd::SetFont(HFONT font, BOOL redraw) {
    m_font = font;
    if (redraw)
        Invalidate();
}

HFONT CWnd::GetFont() const {
    return m_font ? m_font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

BOOL CWnd::EnableWindow(BOOL enable) {
    const BOOL wasDisabled = !IsWindowEnabled();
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
    return m_widget ? m_widget->isEnabled() : TRUE;
}

BOOL CWnd::IsWindowVisible() const {
    return m_widget && m_widget->isVisible();
}

BOOL CWnd::ShowWindow(BOOL show) {
    const BOOL was = IsWindowVisible();
    m_style = show ? m_style | WS_VISIBLE : m_style & ~WS_VISIBLE;
    if (m_widget)
        m_widget->setVisible(show);
    return was;
}

CWnd* CWnd::SetFocus() {
    CWnd* old = GetFocus();
    if (m_widget)
        m_widget->setFocus(Qt::OtherFocusReason);
    return old;
}

CWnd* CWnd::GetFocus() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto* ours = dynamic_cast<Widget*>(w))
            return ours->owner();
    return nullptr;
}

void CWnd::GetClientRect(RECT* rect) const {
    *rect = RECT{0, 0, m_widget ? m_widget->width() : 0, m_widget ? m_widget->height() : 0};
}

void CWnd::GetWindowRect(RECT* rect) const {
    GetClientRect(rect);
    ClientToScreen(rect);
}

void CWnd::ClientToScreen(POINT* point) const {
    if (!m_widget)
        return;
    const QPoint p = m_widget->mapToGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
}

void CWnd::ScreenToClient(POINT* point) const {
    if (!m_widget)
        return;
    const QPoint p = m_widget->mapFromGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
}

void CWnd::ClientToScreen(RECT* rect) const {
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

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    if (!m_widget)
        return;
    m_widget->setGeometry(x, y, std::max(0, width), std::max(0, height));
    if (repaint)
        Invalidate();
}

void CWnd::MoveWindow(const RECT& rect, BOOL repaint) {
    MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
    if (!m_widget)
        return FALSE;
    const QRect g = m_widget->geometry();
    MoveWindow(flags & SWP_NOMOVE ? g.x() : x, flags & SWP_NOMOVE ? g.y() : y,
               flags & SWP_NOSIZE ? g.width() : cx, flags & SWP_NOSIZE ? g.height() : cy);
    if (!(flags & SWP_NOZORDER)) {
        if (after && after->m_widget)
            m_widget->stackUnder(after->m_widget);
        else
            m_widget->raise();
    }
    return TRUE;
}

void CWnd::ResizeSurface(int width, int height) {
    if (m_surface && m_surface->width() == width && m_surface->height() == height)
        return;
    if (m_surface)
        DeleteObject(m_surface);
    m_surface = nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, as the widget is
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    if (width > 0 && height > 0)
        m_surface = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
    m_paintDue = true;
    m_eraseDue = true;
}

HDC CWnd::GetDC() {
    if (!m_widget || !m_surface)
        return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc) {
        SelectObject(dc, m_surface);
        SelectObject(dc, GetFont());
    }
    return dc;
}

int CWnd::ReleaseDC(HDC dc) {
    if (!dc || !DeleteDC(dc))
        return 0;
    // Inside WM_PAINT the surface is shown right after the handler.
    if (m_widget && !m_painting)
        m_widget->update();
    return 1;
}

void CWnd::Invalidate(BOOL erase) {
    m_paintDue = true;
    m_eraseDue = m_eraseDue || erase;
    if (m_widget)
        m_widget->update();
}

void CWnd::InvalidateRect(const RECT*, BOOL erase) {
    Invalidate(erase);
}

void CWnd::UpdateWindow() {
    if (!m_widget || !m_paintDue)
        return;
    const QWindow* window = m_widget->window()->windowHandle();
    if (m_widget->isVisible() && window && window->isExposed()) {
        m_widget->repaint();
        return;
    }
    // Hidden or not on screen yet: the surface is drawn all the same, now.
    Paint(nullptr);
    m_widget->update();
}

BOOL CWnd::RedrawWindow(const RECT*, UINT flags) {
    if (flags & RDW_INVALIDATE)
        Invalidate(flags & RDW_ERASE);
    if (flags & RDW_UPDATENOW)
        UpdateWindow();
    return TRUE;
}

QImage CWnd::Surface() const {
    return m_surface ? m_surface->memoryImage().copy() : QImage();
}

void CWnd::Paint(QWidget* target) {
    if (m_paintDue) {
        m_paintDue = false;
        m_painting = true;
        if (m_eraseDue) {
            m_eraseDue = false;
            if (HDC dc = GetDC()) {
                WindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
                ReleaseDC(dc);
            }
        }
        WindowProc(WM_PAINT, 0, 0);
        m_painting = false;
    }
    if (!target)
        return;
    QPainter painter(target);
    if (m_surface)
        painter.drawImage(0, 0, m_surface->memoryImage());
    else
        painter.fillRect(target->rect(), Qt::black);
}

CWnd* CWnd::SetCapture() {
    // Qt already sends a widget the mouse while a button pressed on it is
    // held, which is what the capture is taken for.
    CWnd* previous = g_capture;
    g_capture = this;
    return previous;
}

CWnd* CWnd::GetCapture() {
    return g_capture;
}

BOOL CWnd::ReleaseCapture() {
    g_capture = nullptr;
    return TRUE;
}

BOOL CWnd::TrackMouseEvent(DWORD flags, UINT hoverMs) {
    if (!m_widget)
        return FALSE;
    m_track |= flags & (TME_HOVER | TME_LEAVE);
    if (flags & TME_HOVER) {
        m_hoverMs = std::max(1u, hoverMs);
        if (!m_hoverTimer) {
            m_hoverTimer = new QTimer(m_widget);
            m_hoverTimer->setSingleShot(true);
            QObject::connect(m_hoverTimer, &QTimer::timeout, m_widget, [this] {
                if (!(m_track & TME_HOVER) || !m_widget)
                    return;
                m_track &= ~TME_HOVER;
                const QPoint p = m_widget->mapFromGlobal(QCursor::pos());
                WindowProc(WM_MOUSEHOVER, 0, MAKELPARAM(p.x(), p.y()));
            });
        }
        m_hoverTimer->start(int(m_hoverMs));
    }
    return TRUE;
}

int CWnd::RunModalLoop() {
    QEventLoop loop;
    m_modal = &loop;
    const int code = loop.exec();
    m_modal = nullptr;
    return code;
}

void CWnd::EndModalLoop(int code) {
    if (m_modal)
        m_modal->exit(code);
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

bool CWnd::TabKey() {
    const HWND self = m_hWnd;
    if (!KeyMessage(WM_KEYDOWN, VK_TAB, 1))
        return false;
    // No dialog manager took the key: Qt's own navigation stands in, unless
    // the window wants the Tab itself.
    MSG m{self, WM_KEYDOWN, VK_TAB, 1};
    return FromHandle(self) == this &&
           !(SendMessage(WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&m)) &
             (DLGC_WANTTAB | DLGC_WANTALLKEYS));
}

bool CWnd::KeyMessage(UINT msg, WPARAM key, LPARAM flags) {
    const HWND self = m_hWnd;
    MSG m{self, msg, key, flags};
    for (CWnd* w = this; w; w = w->m_parent)
        if (w->PreTranslateMessage(&m))
            return false;
    if (!FromHandle(self))
        return false;
    // Dialog navigation: arrows move the focus within the group.
    const bool arrow = key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN;
    if (msg == WM_KEYDOWN && arrow && m_parent && !(OnGetDlgCode() & DLGC_WANTARROWS)) {
        CWnd* next = m_parent->GetNextDlgGroupItem(this, key == VK_LEFT || key == VK_UP);
        if (next && next != this)
            next->SetFocus();
        return false;
    }
    WindowProc(msg, key, flags);
    return true;
}

void CWnd::MouseMessage(UINT msg, WPARAM flags, LPARAM point) {
    const HWND self = m_hWnd;
    MSG m{self, msg, flags, point};
    for (CWnd* w = this; w; w = w->m_parent)
        if (w->PreTranslateMessage(&m))
            return;
    if (FromHandle(self))
        WindowProc(msg, flags, point);
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    const Current saved = m_current;
    m_current = {msg, wParam, lParam};
    LRESULT result = 0;
    const POINT point{LONG(std::int16_t(LOWORD(lParam))), LONG(std::int16_t(HIWORD(lParam)))};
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
        case WM_MOUSEMOVE:
            OnMouseMove(UINT(wParam), point);
            break;
        case WM_MOUSEHOVER:
            OnMouseHover(UINT(wParam), point);
            break;
        case WM_MOUSELEAVE:
            OnMouseLeave();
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
        case WM_SETFOCUS:
            OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
            break;
        case WM_KILLFOCUS:
            OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
            break;
        case WM_ENABLE:
            OnEnable(BOOL(wParam));
            break;
        case WM_CLOSE:
            OnClose();
            break;
        case WM_SYSCOLORCHANGE:
            OnSysColorChange();
            break;
        case WM_SETTEXT:
            SetWindowText(reinterpret_cast<const char*>(lParam));
            result = TRUE;
            break;
        case WM_SETFONT:
            SetFont(reinterpret_cast<HFONT>(wParam), BOOL(lParam));
            break;
        case WM_GETFONT:
            result = reinterpret_cast<LRESULT>(m_font);
            break;
        case WM_GETTEXT: {
            auto* out = reinterpret_cast<char*>(lParam);
            if (!out || wParam == 0)
                break;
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
        case WM_COMMAND: {
            CWnd* child = FromHandle(reinterpret_cast<HWND>(lParam));
            if (child && child->m_parent == this &&
                child->OnChildNotify(msg, wParam, lParam, &result))
                break;
            if (!OnCommand(wParam, lParam))
                result = Default();
            break;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            CWnd* child = header ? FromHandle(header->hwndFrom) : nullptr;
            if (child && child->m_parent == this &&
                child->OnChildNotify(msg, wParam, lParam, &result))
                break;
            if (!OnNotify(wParam, lParam, &result))
                result = Default();
            break;
        }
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
    m_current = saved;
    return result;
}

LRESULT CWnd::Default() {
    return CMsgTarget::WindowProc(m_current.msg, m_current.wParam, m_current.lParam);
}

int CWnd::OnCreate() {
    return int(Default());
}

void CWnd::OnPaint() {
    Default();
}

BOOL CWnd::OnEraseBkgnd(HDC dc) {
    if (!m_background)
        return FALSE;
    RECT r;
    GetClientRect(&r);
    FillRect(dc, &r, m_background);
    return TRUE;
}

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

void CWnd::OnRButtonUp(UINT, POINT) {
    Default();
}

void CWnd::OnMouseMove(UINT, POINT) {
    Default();
}

void CWnd::OnMouseHover(UINT, POINT) {
    Default();
}

void CWnd::OnMouseLeave() {
    Default();
}

void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}

void CWnd::OnKeyUp(UINT, UINT, UINT) {
    Default();
}

void CWnd::OnChar(UINT, UINT, UINT) {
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

void CWnd::OnClose() {
    ShowWindow(FALSE);
}

void CWnd::OnSysColorChange() {
    Default();
}

BOOL CWnd::OnCommand(WPARAM, LPARAM) {
    return FALSE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) {
    return FALSE;
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) {
    return FALSE;
}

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

UINT VirtualKeyOf(int qtKey) {
    return VirtualKey(qtKey);
}

UINT SysCharOf(int qtKey, const QString& text) {
    if (!text.isEmpty() && text[0].unicode() >= 0x20)
        return text[0].unicode();
    // Some keyboards give no text with Alt: letters and digits stand for
    // themselves.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return UINT('a' + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return UINT('0' + (qtKey - Qt::Key_0));
    return 0;
}
