#pragma once

// What the control suites share: a parent that records the notifications it
// receives, a read-back of a window's grab, and Qt's mouse order for a
// double click.

#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/ui/SysColor.h"
#include "platform/ui/Wnd.h"

class TestParent : public CWnd {
public:
    struct Command {
        UINT id;
        UINT code;
        HWND from;
    };
    std::vector<Command> commands;
    std::vector<UINT> notifyCodes;
    LRESULT notifyAnswer = 0;
    std::function<void(const NMHDR*)> onNotify;
    std::function<void(const Command&)> onCommand;
    std::function<void(UINT, WPARAM, LPARAM)> onMessage;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (onMessage)
            onMessage(msg, wParam, lParam);
        return CWnd::WindowProc(msg, wParam, lParam);
    }

    // On screen before the test starts, so that painting reaches it as it
    // would a user's window.
    explicit TestParent(RECT r = {0, 0, 300, 200}) {
        Create("test", WS_VISIBLE, r, nullptr, 0);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(GetWidget()));
    }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        commands.push_back({LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
        if (onCommand)
            onCommand(commands.back());
        return TRUE;
    }
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        notifyCodes.push_back(header->code);
        if (onNotify)
            onNotify(header);
        *result = notifyAnswer;
        return TRUE;
    }
};

// The window's pixels as drawn on screen: the paints due done, as the event
// loop does them, then read back from the screen (a window not on screen is
// drawn anew).
inline QImage Grab(CWnd& wnd) {
    wnd.UpdateWindow();
    QWidget* widget = wnd.GetWidget();
    QWidget* top = widget->window();
    if (!top->windowHandle() || !top->windowHandle()->isExposed())
        return widget->grab().toImage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    const QPoint at = widget->mapTo(top, QPoint(0, 0));
    return top->screen()
        ->grabWindow(top->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage();
}

inline COLORREF PixelOf(const QImage& image, int x, int y) {
    const QRgb c = image.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

// Pixels of that colour in the rectangle.
inline int CountPixels(const QImage& image, const RECT& r, COLORREF colour) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += PixelOf(image, x, y) == colour;
    return n;
}

// Qt's order for a double click at p: press, release, press, double click,
// release, the second press soon after the first.
inline void DoubleClick(CWnd& wnd, QPoint p, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    static ulong time = 100000;
    time += 10000;
    auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(p), QPointF(wnd.GetWidget()->mapToGlobal(p)), Qt::LeftButton,
                      held, keys);
        e.setTimestamp(time += 50);
        QApplication::sendEvent(wnd.GetWidget(), &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}
