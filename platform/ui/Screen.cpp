/*
 * Answers screen-size questions from Qt's primary screen and turns window styles into Qt flags and
 * frame sizes. HasWindowFrame decides for flags and margins alike, so a window made frameless gets
 * no margins either. FrameMarginsOf records each frame it can measure in SeenFrame, and
 * AdjustWindowRectEx, having no window to ask, reads the last one back. Until a framed window has
 * been measured, that frame counts as zero.
 */
#include "platform/ui/Screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "platform/ui/SysColor.h"

namespace {

// Frames seen so far, for windows not yet framed (the window manager says
// once it has put the frame on): tool windows' and the others'.
QMargins& SeenFrame(bool tool) {
    static QMargins frames[2];
    return frames[tool ? 1 : 0];
}

QRect Primary(bool available) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(0, 0, 1024, 768);
    return available ? screen->availableGeometry() : screen->geometry();
}

}  // namespace

RECT ScreenWorkArea() {
    const QRect r = Primary(true);
    // RECT's right and bottom are exclusive while QRect::right() is left + width - 1, hence the
    // sums: left 0 and width 1920 give 1920, not 1919.
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

int ScreenMetric(int index) {
    const QRect r = Primary(false);
    return index == SM_CXSCREEN ? r.width() : index == SM_CYSCREEN ? r.height() : 0;
}

// WS_CAPTION is more than one bit, so it is compared whole; WS_BORDER alone is no caption. A child
// style without WS_POPUP also yields true, so test WS_CHILD first.
bool HasWindowFrame(DWORD style) {
    // An overlapped window always has a caption; a pop-up one only when asked.
    return !(style & WS_POPUP) || (style & WS_CAPTION) == WS_CAPTION || (style & WS_THICKFRAME);
}

Qt::WindowFlags WindowFlagsOf(DWORD style, DWORD exStyle) {
    Qt::WindowFlags flags = exStyle & WS_EX_TOOLWINDOW      ? Qt::Tool
                            : exStyle & WS_EX_DLGMODALFRAME ? Qt::Dialog
                                                            : Qt::Window;
    if (!HasWindowFrame(style)) {
        flags |= Qt::FramelessWindowHint;
    } else {
        // CustomizeWindowHint drops Qt's default decorations, leaving the buttons added below.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (style & WS_SYSMENU)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (style & WS_MINIMIZEBOX)
            flags |= Qt::WindowMinimizeButtonHint;
        if (style & WS_MAXIMIZEBOX)
            flags |= Qt::WindowMaximizeButtonHint;
    }
    if (exStyle & WS_EX_TOPMOST)
        flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

QMargins FrameMarginsOf(const QWidget* window, DWORD style, DWORD exStyle) {
    if (!HasWindowFrame(style))
        return QMargins();
    const bool tool = exStyle & WS_EX_TOOLWINDOW;
    // Null margins mean no frame yet and must not overwrite a remembered one.
    if (window && window->windowHandle()) {
        const QMargins m = window->windowHandle()->frameMargins();
        if (!m.isNull())
            SeenFrame(tool) = m;
    }
    return SeenFrame(tool);
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
    if (!rect)
        return FALSE;
    QMargins m;
    if (!(style & WS_CHILD))
        m = FrameMarginsOf(nullptr, style, exStyle);
    int edge = 0;
    // A bordered child with WS_EX_CLIENTEDGE has edge 1 + 2 = 3: 0,0,100,50 becomes -3,-3,103,53.
    if ((style & WS_CHILD) || !HasWindowFrame(style)) {
        if (style & WS_BORDER)
            edge += 1;
        if (exStyle & WS_EX_CLIENTEDGE)
            edge += 2;
        else if (exStyle & WS_EX_STATICEDGE)
            edge += 1;
    }
    rect->left -= m.left() + edge;
    rect->top -= m.top() + edge;
    rect->right += m.right() + edge;
    rect->bottom += m.bottom() + edge;
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    return AdjustWindowRectEx(rect, style, menu, 0);
}
