#pragma once

// The screen and top-level windows' frames: screen metrics and the work
// area from the desktop's primary screen, the Qt window flags that a
// top-level window's styles ask for, and the frame the window manager puts
// around such a window.

#include <QMargins>
#include <Qt>

#include "platform/ui/Messages.h"

class QWidget;

// SystemParametersInfo's SPI_GETWORKAREA (SysColor.h): the primary screen
// less the desktop's panels.
RECT ScreenWorkArea();
// The window rectangle of a window whose client area is rect: the frame a
// top-level window of that style gets (as the window manager has drawn
// frames so far), WS_BORDER's one pixel and WS_EX_CLIENTEDGE's two.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);

// SM_CXSCREEN and SM_CYSCREEN: the primary screen in pixels.
int ScreenMetric(int index);

// The flags of a top-level window with those styles; owned windows stay on
// top of their owner.
Qt::WindowFlags WindowFlagsOf(DWORD style, DWORD exStyle);
// A top-level window of that style has a frame of the window manager's.
bool HasWindowFrame(DWORD style);
// The frame around a top-level window of that style: the window's own when
// the window manager has said, else the last one seen on such a window.
QMargins FrameMarginsOf(const QWidget* window, DWORD style, DWORD exStyle);
