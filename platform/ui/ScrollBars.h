#pragma once

// A window's own scroll bars, Win32's way: the window owns the position.
// What the user does with a bar is sent as WM_HSCROLL/WM_VSCROLL, and the
// thumb stays where the window last put it (it follows the mouse while
// dragged and goes back unless the window moves it there).

#include <functional>

#include <QSize>

#include "platform/ui/Messages.h"

class CMsgTarget;
class QScrollBar;
class QWidget;

class WindowScrollBars {
public:
    // Bars are children of host; changed is called when one is shown or
    // hidden (the client area changes).
    WindowScrollBars(CMsgTarget* owner, QWidget* host, std::function<void()> changed);
    ~WindowScrollBars();
    WindowScrollBars(const WindowScrollBars&) = delete;
    WindowScrollBars& operator=(const WindowScrollBars&) = delete;

    int Set(int bar, const SCROLLINFO& info, bool redraw);
    bool Get(int bar, SCROLLINFO* info) const;
    void Show(int bar, bool show);
    bool IsShown(int bar) const;
    // The client area of a window of that size.
    QSize Client(QSize window) const;
    void Layout(QSize window);

private:
    struct Bar;
    Bar& Of(int bar) const;
    void Apply(Bar& b);
    void Send(const Bar& b, UINT code, int pos);

    CMsgTarget* m_owner;
    std::function<void()> m_changed;
    Bar* m_bars[2];
};
