#include "platform/ui/Wnd.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include <QApplication>
#include <QBackingStore>
#include <QPaintEngine>
#include <QStyleHints>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// The user-interface thread's only.
CWnd* g_capture = nullptr;
// Paint events under way: no window is painted again from inside one.
int g_painting = 0;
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

}  // namespace

class CWnd::Widget : public QWidget {
public:
    Widget(CWnd* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
        setMouseTracking(true);  // moves without a button, as Windows sends them
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    CWnd* owner() const { return m_owner; }

protected:
    void paintEvent(QPaintEvent* e) override {
        if (m_owner->GetPaintWidget() == this)
            m_owner->PaintEvent(this, e->region());
    }
    void showEvent(QShowEvent*) override { m_owner->Exposed(); }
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
            m_owner->KeyMessage(WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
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

BOOL CWnd::Create(const char* title, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, title, style, rect, parent, id);
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* title, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id) {
    if (m_widget)
        return FALSE;
    m_parent = parent;
    m_id = id;
    m_style = style;
    m_exStyle = exStyle;
    m_text = title ? title : "";
    m_widget = new Widget(this, parent ? parent->GetWidget() : nullptr);
    // A transparent window shows its parent under what it draws.
    m_widget->setAttribute(Qt::WA_OpaquePaintEvent, !(exStyle & WS_EX_TRANSPARENT));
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
    if (m_widget && ((old ^ m_exStyle) & WS_EX_TRANSPARENT))
        m_widget->setAttribute(Qt::WA_OpaquePaintEvent, !(m_exStyle & WS_EX_TRANSPARENT));
    return old != m_exStyle;
}

void CWnd::SetWindowText(const char* text) {
    m_text = text ? text : "";
    if (m_widget) {
        m_widget->setWindowTitle(QString::fromStdString(m_text));
        Invalidate();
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
    return m_widget ? m_widget->isEnabled() : !(m_style & WS_DISABLED);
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

// The paint under way: where its drawing lands and what it paints.
struct CWnd::PaintSession {
    std::shared_ptr<ImageRaster> raster;
    QRegion region;  // client coordinates: what WM_PAINT paints
    bool erased = false;
};

namespace {

bool Drawable(QImage::Format f) {
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied ||
           f == QImage::Format_ARGB32;
}

// The physical pixels of a logical rectangle and back (the logical
// rectangle around physical ones).
QRect Physical(const QRect& r, double s) {
    const int l = ToPhysical(r.left(), s), t = ToPhysical(r.top(), s);
    return QRect(l, t, ToPhysical(r.left() + r.width(), s) - l,
                 ToPhysical(r.top() + r.height(), s) - t);
}

QRect Logical(const QRect& p, double s) {
    const int l = int(std::floor(p.left() / s)), t = int(std::floor(p.top() / s));
    const int r = int(std::ceil((p.left() + p.width()) / s)),
              b = int(std::ceil((p.top() + p.height()) / s));
    return QRect(l, t, r - l, b - t);
}

QRect ClientOf(const QWidget* w) {
    return QRect(0, 0, w->width(), w->height());
}

QRect Rect(const RECT& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

RECT Bounds(const QRegion& region) {
    if (region.isEmpty())
        return RECT{0, 0, 0, 0};
    const QRect r = region.boundingRect();
    return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

// The backing store's pixels when a painter paints on them.
QImage* BackingImage(QWidget* widget) {
    QBackingStore* store = widget->window()->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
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

QWidget* CWnd::GetPaintWidget() const {
    return m_paintWidget ? m_paintWidget.data() : m_widget.data();
}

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
    m_requested = QRegion();
    if (m_widget)
        m_invalid = QRegion(ClientOf(m_widget));
    m_erase = true;
}

bool CWnd::OnScreen() const {
    if (!m_widget || !m_widget->isVisible())
        return false;
    const QWindow* window = m_widget->window()->windowHandle();
    return window && window->isExposed();
}

void CWnd::Requested(const QRegion& client) {
    if (client.isEmpty() || !m_widget)
        return;
    m_requested |= client;
    QWidget* target = GetPaintWidget();
    target->update(target == m_widget ? client
                                      : client.translated(-target->mapTo(m_widget, QPoint())));
}

RecordRaster* CWnd::Record() {
    if (!m_widget)
        return nullptr;
    const double s = GetPaintWidget()->devicePixelRatioF();
    const QSize size(ToPhysical(m_widget->width(), s), ToPhysical(m_widget->height(), s));
    if (!m_record || m_record->scale() != s || m_record->bounds().size() != size)
        m_record = std::make_shared<RecordRaster>(
            size, s,
            [this](const RecordRaster::Operation& op, const QRect& touched) {
                return Drawn(op, touched);
            },
            [this](const QRect& area, QImage* out) { return ReadShown(area, out); });
    return m_record.get();
}

bool CWnd::Drawn(const RecordRaster::Operation& op, const QRect& touched) {
    if (!OnScreen())
        return false;
    const double s = m_record->scale();
    const QRect client = Logical(touched, s) & ClientOf(m_widget);
    Requested(client);
    if (m_style & WS_CLIPCHILDREN)
        return true;
    // Over the child windows too: each draws it at its own paint, moved to
    // its own origin.
    std::vector<std::pair<CWnd*, QPoint>> below;
    for (CWnd* child : m_children)
        below.emplace_back(child, child->m_widget ? child->m_widget->pos() : QPoint());
    while (!below.empty()) {
        auto [w, at] = below.back();
        below.pop_back();
        if (!w->m_widget || !w->m_widget->isVisible())
            continue;
        const QRect mine = client.translated(-at) & ClientOf(w->m_widget);
        if (mine.isEmpty())
            continue;
        RecordRaster* record = w->Record();
        if (!record || record->scale() != s)
            continue;
        const QPoint shift(-ToPhysical(at.x(), s), -ToPhysical(at.y(), s));
        record->Add([op, shift](PixelRaster& to, QPoint more) { op(to, shift + more); });
        w->Requested(mine);
        for (CWnd* child : w->m_children)
            below.emplace_back(child, at + (child->m_widget ? child->m_widget->pos() : QPoint()));
    }
    return true;
}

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
    store->beginPaint(QRegion());
    bool ok = false;
    if (QImage* image = BackingImage(target)) {
        const double s = target->devicePixelRatioF();
        const QPoint at = target->mapTo(top, QPoint()) - target->mapTo(m_widget, QPoint());
        const QRect from = area.translated(ToPhysical(at.x(), s), ToPhysical(at.y(), s));
        if (QRect(QPoint(0, 0), image->size()).contains(from)) {
            *out = image->copy(from).convertToFormat(QImage::Format_RGB32);
            out->setDevicePixelRatio(1);
            ok = true;
        }
    }
    store->endPaint();
    return ok;
}

HDC CWnd::GetDC() {
    if (!m_widget)
        return nullptr;
    HDC dc = nullptr;
    const QRegion client(ClientOf(m_widget));
    if (m_session)
        dc = CreateRasterDC(m_session->raster, client);
    else if (Record())
        dc = CreateRasterDC(m_record, client);
    if (dc)
        SelectObject(dc, GetFont());
    return dc;
}

int CWnd::ReleaseDC(HDC dc) {
    return dc && DeleteDC(dc) ? 1 : 0;
}

void CWnd::Invalidate(BOOL erase) {
    InvalidateRect(nullptr, erase);
}

void CWnd::InvalidateRect(const RECT* rect, BOOL erase) {
    if (!m_widget)
        return;
    const QRect r = rect ? Rect(*rect) & ClientOf(m_widget) : ClientOf(m_widget);
    if (r.isEmpty())
        return;
    m_invalid |= r;
    m_erase = m_erase || erase;
    Requested(r);
}

void CWnd::ValidateRect(const RECT* rect) {
    if (!m_widget)
        return;
    m_invalid -= rect ? Rect(*rect) : ClientOf(m_widget);
    if (m_invalid.isEmpty())
        m_erase = false;
}

BOOL CWnd::GetUpdateRect(RECT* rect, BOOL) {
    if (rect)
        *rect = Bounds(m_invalid);
    return !m_invalid.isEmpty();
}

HDC CWnd::BeginPaint(PAINTSTRUCT* paint) {
    if (!paint || !m_widget)
        return nullptr;
    *paint = PAINTSTRUCT{};
    QRegion region;
    if (m_session) {
        region = m_session->region;
        paint->fErase = !m_session->erased;
        paint->hdc = CreateRasterDC(m_session->raster, region);
    } else {
        // Outside a paint event: on what the window shows, inside the update
        // region, which is painted from now on.
        region = std::exchange(m_invalid, QRegion());
        paint->fErase = std::exchange(m_erase, false);
        if (Record())
            paint->hdc = CreateRasterDC(m_record, region);
    }
    paint->rcPaint = Bounds(region);
    if (paint->hdc)
        SelectObject(paint->hdc, GetFont());
    return paint->hdc;
}

BOOL CWnd::EndPaint(const PAINTSTRUCT* paint) {
    return paint && paint->hdc && DeleteDC(paint->hdc);
}

void CWnd::UpdateWindow() {
    if (!m_widget || m_invalid.isEmpty() || g_painting || !OnScreen())
        return;
    QWidget* target = GetPaintWidget();
    target->repaint(m_invalid.translated(-target->mapTo(m_widget, QPoint())));
}

BOOL CWnd::RedrawWindow(const RECT* rect, UINT flags) {
    if (flags & RDW_INVALIDATE)
        InvalidateRect(rect, flags & RDW_ERASE);
    if (flags & RDW_UPDATENOW)
        UpdateWindow();
    return TRUE;
}

int CWnd::ScrollWindowEx(int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                         RECT* updateRect, UINT flags) {
    if (!m_widget)
        return RGN_ERROR;
    const QRect client = ClientOf(m_widget);
    const QRect moved = scroll ? Rect(*scroll) & client : client;
    const QRect inside = (clip ? Rect(*clip) & client : client) & moved;
    const QRegion uncovered = QRegion(inside) - moved.translated(dx, dy);
    // The update region moves with the pixels.
    const QRegion carried = (m_invalid & moved).translated(dx, dy) & inside;
    m_invalid = (m_invalid - moved) | carried;
    QWidget* target = GetPaintWidget();
    if ((flags & SW_SCROLLCHILDREN) && !scroll && target == m_widget)
        m_widget->scroll(dx, dy);
    else
        target->scroll(dx, dy, inside.translated(-target->mapTo(m_widget, QPoint())));
    // Qt paints the uncovered part anew in any case.
    m_invalid |= uncovered;
    m_erase = m_erase || (flags & SW_ERASE) || !uncovered.isEmpty();
    m_requested |= uncovered;
    if (update)
        if (auto* r = static_cast<RegionObject*>(GdiObject::Lookup(update, GdiKind::Region)))
            r->set(uncovered);
    if (updateRect)
        *updateRect = Bounds(uncovered);
    return uncovered.isEmpty()          ? NULLREGION
           : uncovered.rectCount() == 1 ? SIMPLEREGION
                                        : COMPLEXREGION;
}

QImage CWnd::Surface() const {
    if (!m_widget)
        return QImage();
    QWidget* target = GetPaintWidget();
    const double s = target->devicePixelRatioF();
    if (m_session)
        return m_session->raster->Picture(Physical(ClientOf(m_widget), s));
    QImage image(Physical(ClientOf(target), s).size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(s);
    image.fill(Qt::transparent);
    target->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

void CWnd::PaintEvent(QWidget* target, const QRegion& region) {
    if (!m_widget || m_session)
        return;
    QPainter painter(target);
    const QPoint at = target == m_widget ? QPoint() : target->mapTo(m_widget, QPoint());
    const QRegion shown = region.translated(at) & ClientOf(m_widget);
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
        const QTransform t = painter.deviceTransform();
        const double s = t.m11() > 0 ? t.m11() : dpr;
        const QPoint offset(int(std::lround(t.dx() - at.x() * s)),
                            int(std::lround(t.dy() - at.y() * s)));
        QRegion clip = engine->systemClip();
        if (clip.isEmpty())
            clip = QRegion(QRect(QPoint(0, 0), image->size()));
        clip = clip.translated(-offset) & Physical(ClientOf(m_widget), s);
        const QImage pixels(const_cast<uchar*>(image->constBits()), image->width(), image->height(),
                            image->bytesPerLine(), image->format());
        session.raster = std::make_shared<ImageRaster>(pixels, false, offset, s, clip,
                                                       image->format() == QImage::Format_RGB32);
        const QImage* store = BackingImage(target);
        onScreen = store && store->constBits() == image->constBits();
    } else {
        // A device of another kind: drawn on a picture of the target's size,
        // laid on it afterwards.
        fallback =
            QImage(Physical(ClientOf(m_widget), dpr).size(), QImage::Format_ARGB32_Premultiplied);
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
        m_requested -= shown;
        m_invalid -= session.region;
        if (m_invalid.isEmpty())
            m_erase = false;
        if (m_record && !m_record->empty())
            m_record->Replay(*session.raster);
    } else {
        // A picture of the window (a grab): all of it, anew.
        session.region = shown;
    }
    if (!session.region.isEmpty()) {
        ++g_painting;
        m_session = &session;
        if (erase) {
            HDC dc = CreateRasterDC(session.raster, session.region);
            SelectObject(dc, GetFont());
            session.erased = WindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
            DeleteDC(dc);
        }
        WindowProc(WM_PAINT, 0, 0);
        m_session = nullptr;
        --g_painting;
    }
    if (!fallback.isNull()) {
        fallback.setDevicePixelRatio(dpr);
        painter.drawImage(QPoint(-at.x(), -at.y()), fallback);
    }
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
