#include "platform/ui/Wnd.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

namespace {

CWnd* g_capture = nullptr;  // the user-interface thread's only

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

}  // namespace

class CWnd::Widget : public QWidget {
public:
    Widget(CWnd* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
        setMouseTracking(true);  // moves without a button, as Windows sends them
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override { m_owner->Paint(this); }
    void resizeEvent(QResizeEvent*) override {
        m_owner->ResizeSurface(width(), height());
        m_owner->WindowProc(WM_SIZE, 0, MAKELPARAM(width(), height()));
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            m_owner->WindowProc(WM_LBUTTONDOWN, KeyFlags(e->modifiers(), e->buttons()), PointOf(e));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            m_owner->WindowProc(WM_LBUTTONUP, KeyFlags(e->modifiers(), e->buttons()), PointOf(e));
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        m_owner->WindowProc(WM_MOUSEMOVE, KeyFlags(e->modifiers(), e->buttons()), PointOf(e));
    }

private:
    CWnd* m_owner;
};

CWnd::CWnd() = default;

CWnd::~CWnd() {
    if (g_capture == this)
        ReleaseCapture();
    DestroyWindow();
    delete m_widget.data();
    if (m_surface)
        DeleteObject(m_surface);
}

BOOL CWnd::Create(const char* title, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (m_widget)
        return FALSE;
    m_parent = parent;
    m_id = id;
    m_widget = new Widget(this, parent ? parent->GetWidget() : nullptr);
    if (title)
        m_widget->setWindowTitle(QString::fromUtf8(title));
    CreateHandle();
    m_widget->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    ResizeSurface(m_widget->width(), m_widget->height());
    if (style & WS_VISIBLE)
        m_widget->show();
    return TRUE;
}

QWidget* CWnd::GetWidget() const {
    return m_widget.data();
}

void CWnd::GetClientRect(RECT* rect) const {
    *rect = RECT{0, 0, m_widget ? m_widget->width() : 0, m_widget ? m_widget->height() : 0};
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
}

HDC CWnd::GetDC() {
    if (!m_widget || !m_surface)
        return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc)
        SelectObject(dc, m_surface);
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

void CWnd::Invalidate(BOOL) {
    m_paintDue = true;
    if (m_widget)
        m_widget->update();
}

void CWnd::UpdateWindow() {
    if (m_widget && m_paintDue)
        m_widget->repaint();
}

void CWnd::Paint(QWidget* target) {
    if (m_paintDue) {
        m_paintDue = false;
        m_painting = true;
        WindowProc(WM_PAINT, 0, 0);
        m_painting = false;
    }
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

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    const Current saved = m_current;
    m_current = {msg, wParam, lParam};
    LRESULT result = 0;
    const POINT point{LONG(std::int16_t(LOWORD(lParam))), LONG(std::int16_t(HIWORD(lParam)))};
    switch (msg) {
        case WM_PAINT:
            OnPaint();
            break;
        case WM_LBUTTONDOWN:
            OnLButtonDown(UINT(wParam), point);
            break;
        case WM_LBUTTONUP:
            OnLButtonUp(UINT(wParam), point);
            break;
        case WM_MOUSEMOVE:
            OnMouseMove(UINT(wParam), point);
            break;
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

void CWnd::OnPaint() {
    Default();
}

void CWnd::OnLButtonDown(UINT, POINT) {
    Default();
}

void CWnd::OnLButtonUp(UINT, POINT) {
    Default();
}

void CWnd::OnMouseMove(UINT, POINT) {
    Default();
}

BOOL CWnd::OnQueryNewPalette() {
    return BOOL(Default());
}

void CWnd::OnPaletteChanged(CWnd*) {
    Default();
}
