#pragma once

// Accessibility: every window answers Qt's accessibility interface (and
// through it the desktop's screen readers) with what the window says of
// itself in MSAA's terms (CWnd::GetAccessibleRole and the calls beside it):
// a role, a name, states, and the simple items it draws itself as children
// of its own. Children come in creation order, the dialog order. An edit,
// combo box or list is named by the label before it (a static text, the
// sibling created just before it), and the two are related as label and
// labelled, as Windows names such controls. A window that hosts a Qt widget
// lends that widget its name, so the widget that takes the focus is named
// too.

#include <string>

#include "platform/win/Types.h"

class CWnd;

constexpr long CHILDID_SELF = 0;

// Roles (MSAA's numbers).
constexpr long ROLE_SYSTEM_WINDOW = 0x09, ROLE_SYSTEM_CLIENT = 0x0A, ROLE_SYSTEM_DIALOG = 0x12,
               ROLE_SYSTEM_GROUPING = 0x14, ROLE_SYSTEM_LINK = 0x1E, ROLE_SYSTEM_LIST = 0x21,
               ROLE_SYSTEM_LISTITEM = 0x22, ROLE_SYSTEM_OUTLINE = 0x23, ROLE_SYSTEM_PAGETAB = 0x25,
               ROLE_SYSTEM_PROPERTYPAGE = 0x26, ROLE_SYSTEM_GRAPHIC = 0x28,
               ROLE_SYSTEM_STATICTEXT = 0x29, ROLE_SYSTEM_TEXT = 0x2A,
               ROLE_SYSTEM_PUSHBUTTON = 0x2B, ROLE_SYSTEM_CHECKBUTTON = 0x2C,
               ROLE_SYSTEM_RADIOBUTTON = 0x2D, ROLE_SYSTEM_COMBOBOX = 0x2E,
               ROLE_SYSTEM_PROGRESSBAR = 0x30, ROLE_SYSTEM_SLIDER = 0x33,
               ROLE_SYSTEM_BUTTONMENU = 0x39, ROLE_SYSTEM_PAGETABLIST = 0x3C;

// States (MSAA's bits).
constexpr DWORD STATE_SYSTEM_UNAVAILABLE = 0x1, STATE_SYSTEM_SELECTED = 0x2,
                STATE_SYSTEM_FOCUSED = 0x4, STATE_SYSTEM_PRESSED = 0x8, STATE_SYSTEM_CHECKED = 0x10,
                STATE_SYSTEM_MIXED = 0x20, STATE_SYSTEM_READONLY = 0x40,
                STATE_SYSTEM_HOTTRACKED = 0x80, STATE_SYSTEM_DEFAULT = 0x100,
                STATE_SYSTEM_EXPANDED = 0x200, STATE_SYSTEM_COLLAPSED = 0x400,
                STATE_SYSTEM_INVISIBLE = 0x8000, STATE_SYSTEM_FOCUSABLE = 0x100000,
                STATE_SYSTEM_SELECTABLE = 0x200000, STATE_SYSTEM_LINKED = 0x400000,
                STATE_SYSTEM_PROTECTED = 0x20000000, STATE_SYSTEM_HASPOPUP = 0x40000000;

// Tells screen readers that something of a window changed (NotifyWinEvent):
// its states, its name, or which of its items has the focus (idChild the
// item, CHILDID_SELF the window).
constexpr DWORD EVENT_OBJECT_FOCUS = 0x8005, EVENT_OBJECT_SELECTION = 0x8006,
                EVENT_OBJECT_STATECHANGE = 0x800A, EVENT_OBJECT_NAMECHANGE = 0x800C;
constexpr LONG OBJID_CLIENT = -4;
void NotifyWinEvent(DWORD event, HWND hwnd, LONG idObject, LONG idChild);

// Listeners in the program itself (SetWinEventHook with WINEVENT_INCONTEXT):
// called at once, on the notifying thread, for every event from eventMin to
// eventMax, whether or not a screen reader listens. The module, process and
// thread filters are not kept: every window is the program's own.
struct HWINEVENTHOOK__;
using HWINEVENTHOOK = HWINEVENTHOOK__*;
using WINEVENTPROC = void (*)(HWINEVENTHOOK hook, DWORD event, HWND hwnd, LONG idObject,
                              LONG idChild, DWORD idEventThread, DWORD dwmsEventTime);
constexpr DWORD WINEVENT_OUTOFCONTEXT = 0x0, WINEVENT_INCONTEXT = 0x4;
HWINEVENTHOOK SetWinEventHook(DWORD eventMin, DWORD eventMax, void* hmodWinEventProc,
                              WINEVENTPROC proc, DWORD idProcess, DWORD idThread, DWORD flags);
BOOL UnhookWinEvent(HWINEVENTHOOK hook);

// A caption as read aloud: "&&" is '&', any other '&' marks a mnemonic
// and goes.
std::string StripMnemonic(const std::string& text);

namespace pixvane::ui::detail {
// Makes Qt ask the windows for their accessibility (from the first window on).
void StartAccessibility();
}  // namespace pixvane::ui::detail
