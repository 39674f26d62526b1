#pragma once

// Mouse cursors: the system's standard shapes by their IDC_ numbers, set as
// Win32 sets them. SetCursor shows the shape over the window the mouse is
// in (the capturing window while there is one); the window's default
// handling of WM_SETCURSOR, which every mouse move sends, puts the window's
// own cursor back, so a shape set once lasts until the next move unless the
// window sets it again.

#include <Qt>

#include "platform/win/Types.h"

class CursorObject;
using HCURSOR = CursorObject*;
class QWidget;

constexpr UINT IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_CROSS = 32515,
               IDC_UPARROW = 32516, IDC_SIZENWSE = 32642, IDC_SIZENESW = 32643, IDC_SIZEWE = 32644,
               IDC_SIZENS = 32645, IDC_SIZEALL = 32646, IDC_NO = 32648, IDC_HAND = 32649,
               IDC_APPSTARTING = 32650, IDC_HELP = 32651;

// A standard cursor (null instance) by its IDC_ number; null for others.
// Standard cursors are shared and never destroyed.
HCURSOR LoadCursor(const void* instance, UINT id);
// The shape shown before; null when none was set.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
Qt::CursorShape CursorShapeOf(HCURSOR cursor);

// The wait cursor while the object lives, then the shape there was before.
class CWaitCursor {
public:
    CWaitCursor() : m_before(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
    ~CWaitCursor() { SetCursor(m_before); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    HCURSOR m_before;
};

// The rectangle (screen coordinates) the pointer is kept in; null frees it.
// The desktop's pointer is not confined: windows that track the pointer
// (a header's divider) hold the positions they follow inside it.
BOOL ClipCursor(const RECT* rect);
// The rectangle set, else one around every screen.
BOOL GetClipCursor(RECT* rect);

namespace pixvane::ui::detail {
// The widget whose window is handling a mouse message now (null after it).
void SetCursorTarget(QWidget* widget);
// Puts back the cursor the widget had before SetCursor changed it.
void RestoreCursor(QWidget* widget);
}  // namespace pixvane::ui::detail
