/*
 * Keeps one drag at a time in g_drag and shows its picture in a top-level window of its own.
 * ImageList_BeginDrag makes the window, still hidden; entering, moving, showing and leaving then
 * change parts of that state and call Place, which works out position and visibility afresh from
 * the whole of it. ImageList_EndDrag destroys the window, and while it exists a second BeginDrag
 * is refused. WindowFromPoint passes over the picture, so it finds what lies beneath.
 */
#include "platform/ui/ImageDrag.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace {

class DragPicture : public QWidget {
public:
    explicit DragPicture(QImage picture)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                               Qt::WindowDoesNotAcceptFocus),
          m_picture(std::move(picture)) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(m_picture.size());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Source replaces the pixels, alpha included, where the default mode would blend the
        // picture into what is already there.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, m_picture);
    }

private:
    QImage m_picture;
};

struct Drag {
    // Goes null by itself when the widget is destroyed, so testing it tells whether a drag is
    // under way.
    QPointer<DragPicture> window;
    QPoint hotspot;
    HWND lock = nullptr;
    QPoint at;  // in the lock window's client coordinates
    bool entered = false;
    bool shown = true;
};
Drag g_drag;

void Place() {
    if (!g_drag.window)
        return;
    // With the point at (100, 50) and a hotspot of (8, 8) the corner goes to (92, 42), still in
    // lock's client area until ClientToScreen.
    POINT p{g_drag.at.x() - g_drag.hotspot.x(), g_drag.at.y() - g_drag.hotspot.y()};
    if (CWnd* lock = CWnd::FromHandle(g_drag.lock))
        lock->ClientToScreen(&p);
    // Moved before it is shown, so that it does not appear at its former place first.
    g_drag.window->move(p.x, p.y);
    const bool visible = g_drag.entered && g_drag.shown;
    if (visible != g_drag.window->isVisible())
        g_drag.window->setVisible(visible);
    if (visible)
        g_drag.window->raise();
}

}  // namespace

BOOL ImageList_BeginDrag(HIMAGELIST list, int index, int hotX, int hotY) {
    if (g_drag.window)
        return FALSE;
    const QImage picture = ImageList_GetImage(list, index);
    if (picture.isNull())
        return FALSE;
    // A fresh Drag has entered false, so the picture stays hidden until ImageList_DragEnter.
    g_drag = Drag{};
    g_drag.window = new DragPicture(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    g_drag.hotspot = QPoint(hotX, hotY);
    return TRUE;
}

BOOL ImageList_DragEnter(HWND lock, int x, int y) {
    if (!g_drag.window)
        return FALSE;
    g_drag.lock = lock;
    g_drag.at = QPoint(x, y);
    g_drag.entered = true;
    Place();
    return TRUE;
}

BOOL ImageList_DragMove(int x, int y) {
    if (!g_drag.window)
        return FALSE;
    g_drag.at = QPoint(x, y);
    Place();
    return TRUE;
}

BOOL ImageList_DragShowNolock(BOOL show) {
    if (!g_drag.window)
        return FALSE;
    g_drag.shown = show != FALSE;
    Place();
    return TRUE;
}

BOOL ImageList_DragLeave(HWND) {
    if (!g_drag.window)
        return FALSE;
    g_drag.entered = false;
    Place();
    return TRUE;
}

void ImageList_EndDrag() {
    delete g_drag.window.data();
    g_drag = Drag{};
}

QWidget* pixvane::ui::DragImageWindow() {
    return g_drag.window.data();
}

CWnd* WindowFromPoint(POINT screen) {
    const QPoint at(screen.x, screen.y);
    // The active window first: it lies above the others.
    QList<QWidget*> tops = QApplication::topLevelWidgets();
    if (QWidget* active = QApplication::activeWindow()) {
        tops.removeAll(active);
        tops.prepend(active);
    }
    for (QWidget* top : tops) {
        if (!top->isVisible() || top == g_drag.window || top->windowType() == Qt::ToolTip ||
            top->testAttribute(Qt::WA_TransparentForMouseEvents) || !top->geometry().contains(at))
            continue;
        // childAt gives null over the bare top-level, and the walk then starts at top itself. It
        // climbs to the nearest widget that has a CWnd; with none on the way, the next top-level
        // is tried.
        QWidget* hit = top->childAt(top->mapFromGlobal(at));
        for (QWidget* w = hit ? hit : top; w; w = w->parentWidget())
            if (CWnd* wnd = CWnd::OwnerOf(w))
                return wnd;
    }
    return nullptr;
}
