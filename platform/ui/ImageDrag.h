#pragma once

// The image drag of the image lists: one picture at a time follows the
// pointer over every window, ours and others', in a frameless top-level
// window that takes no input (Qt draws no drag picture for a drag that is
// no Qt drag). The picture's pixels of the list's mask colour are clear.
//
// Positions are in the client coordinates of the window the drag was
// entered on (null: the screen); the picture's top-left corner stands at
// the point less the hotspot.

#include "platform/gdi/ImageList.h"
#include "platform/ui/Wnd.h"

class QWidget;

// Takes image index of list as the drag picture; FALSE when there is none
// or a drag is under way.
BOOL ImageList_BeginDrag(HIMAGELIST list, int index, int hotX, int hotY);
// Shows the picture at (x, y) of lock's client area.
BOOL ImageList_DragEnter(HWND lock, int x, int y);
BOOL ImageList_DragMove(int x, int y);
BOOL ImageList_DragShowNolock(BOOL show);
// Hides the picture; the drag stays until EndDrag.
BOOL ImageList_DragLeave(HWND lock);
void ImageList_EndDrag();

namespace pixvane::ui {

// The window showing the drag picture, null outside a drag.
QWidget* DragImageWindow();

}  // namespace pixvane::ui

// The window of ours under a screen point (the innermost), null over none.
CWnd* WindowFromPoint(POINT screen);
