#pragma once

// Menus: menu handles with items (command ids, texts, states, owner-drawn
// items with their item data, pop-ups inside pop-ups), built in code or from
// menu templates by number, and the CMenu object over a handle.
//
// A top-level window shows a menu bar with SetMenu: a strip of ours at the
// top of its frame, outside the client area. TrackPopupMenu and the bar's
// pop-ups are windows of ours that draw the items: plain items as the
// desktop's menus look, owner-drawn items (MF_OWNERDRAW) through
// WM_MEASUREITEM and WM_DRAWITEM (ODT_MENU) to the owner window. The owner
// hears WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP before each pop-up
// shows, WM_MENUSELECT as the selection moves, WM_MENUCHAR for a typed
// letter no plain item's mnemonic takes, WM_EXITMENULOOP, and WM_COMMAND
// with the chosen command. Keys: Alt alone or F10 puts the bar in keyboard
// mode, Alt+letter opens the pop-up of that mnemonic, arrows move (Left and
// Right across the bar's pop-ups and out of and into sub-menus), Enter
// chooses, Escape closes one level; disabled items are never chosen.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Wnd.h"

struct HMENU__;
using HMENU = HMENU__*;

constexpr UINT MF_INSERT = 0x0, MF_CHANGE = 0x80, MF_STRING = 0x0, MF_BITMAP = 0x4,
               MF_OWNERDRAW = 0x100, MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_ENABLED = 0x0,
               MF_CHECKED = 0x8, MF_UNCHECKED = 0x0, MF_POPUP = 0x10, MF_MENUBARBREAK = 0x20,
               MF_MENUBREAK = 0x40, MF_HILITE = 0x80, MF_END = 0x80, MF_RADIOCHECK = 0x200,
               MF_SEPARATOR = 0x800, MF_BYCOMMAND = 0x0, MF_BYPOSITION = 0x400, MF_DEFAULT = 0x1000,
               MF_SYSMENU = 0x2000, MF_MOUSESELECT = 0x8000;
constexpr UINT MFT_RADIOCHECK = MF_RADIOCHECK;
constexpr UINT TPM_LEFTBUTTON = 0x0, TPM_RIGHTBUTTON = 0x2, TPM_LEFTALIGN = 0x0,
               TPM_CENTERALIGN = 0x4, TPM_RIGHTALIGN = 0x8, TPM_TOPALIGN = 0x0,
               TPM_VCENTERALIGN = 0x10, TPM_BOTTOMALIGN = 0x20, TPM_NONOTIFY = 0x80,
               TPM_RETURNCMD = 0x100;
// WM_MENUCHAR's answer in the high word.
constexpr UINT MNC_IGNORE = 0, MNC_CLOSE = 1, MNC_EXECUTE = 2, MNC_SELECT = 3;
constexpr UINT WM_SYSCOMMAND = 0x0112, WM_INITMENU = 0x0116, WM_INITMENUPOPUP = 0x0117,
               WM_MENUSELECT = 0x011F, WM_MENUCHAR = 0x0120, WM_UNINITMENUPOPUP = 0x0125,
               WM_ENTERMENULOOP = 0x0211, WM_EXITMENULOOP = 0x0212;
constexpr UINT SC_KEYMENU = 0xF100;
constexpr UINT MIIM_STATE = 0x1, MIIM_ID = 0x2, MIIM_SUBMENU = 0x4, MIIM_CHECKMARKS = 0x8,
               MIIM_TYPE = 0x10, MIIM_DATA = 0x20, MIIM_STRING = 0x40, MIIM_FTYPE = 0x100;
// A resource number as a name, and back.
inline const char* MAKEINTRESOURCE(UINT id) {
    return reinterpret_cast<const char*>(UINT_PTR(id & 0xFFFF));
}
inline bool IS_INTRESOURCE(const char* name) {
    return (reinterpret_cast<UINT_PTR>(name) >> 16) == 0;
}
// Menu resources are templates of this type, one a number.
constexpr const char* RT_MENU_NAME = "MENU";

struct MENUITEMINFO {
    UINT cbSize;
    UINT fMask;
    UINT fType;   // MF_STRING, MF_OWNERDRAW, MF_SEPARATOR, MFT_RADIOCHECK...
    UINT fState;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_HILITE, MF_DEFAULT
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    UINT_PTR dwItemData;
    char* dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
};

// Menu handles. For an owner-drawn item the text argument is its item data
// (as in Win32); a pop-up's id is its sub-menu handle. An item is addressed
// by command (found in sub-menus too) or with MF_BYPOSITION by position.
HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its sub-menus.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const char* text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* text);
// RemoveMenu keeps a pop-up's sub-menu; DeleteMenu destroys it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
int GetMenuItemCount(HMENU menu);
// -1 for a pop-up, 0 for a separator.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
// The item's MF_ flags; for a pop-up the low byte holds them and the high
// byte its item count. -1 when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Copies the item's text (UTF-8, at most max - 1 bytes, 0-terminated);
// the text's length, 0 when there is none. A null text gives the length.
int GetMenuString(HMENU menu, UINT item, char* text, int max, UINT flags);
// The previous MF_GRAYED | MF_DISABLED (or MF_CHECKED) bits, -1 when absent.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
UINT CheckMenuItem(HMENU menu, UINT item, UINT flags);
// Checks item check with a radio mark and clears the others of first..last.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
BOOL SetMenuItemBitmaps(HMENU menu, UINT item, UINT flags, HBITMAP unchecked, HBITMAP checked);
// byPosition: item is a position. A radio-marked item without bitmaps of
// its own answers MIIM_CHECKMARKS with the system's radio bitmap.
BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFO* info);
// A menu template by number: the program's resource of type "MENU", or
// one registered by RegisterMenuTemplate. Null when there is none or it
// does not parse.
HMENU LoadMenu(UINT id);
// The standard template: a 4-byte header (version, offset of the items
// behind it), then items: option word, command id unless MF_POPUP, a
// 0-terminated UTF-16 text; MF_END ends a level.
HMENU LoadMenuIndirect(const void* data, std::size_t size);
// Shows the pop-up with its top-left (or as flags align it) at (x, y) in
// screen coordinates until the user chooses or leaves it. The choice goes
// to owner as WM_COMMAND, or with TPM_RETURNCMD is returned; 0 for none.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* ignored);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, void* params);
// The menu bar of a top-level window (CWnd::SetMenu).
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
// An item's rectangle in screen coordinates: of window's menu bar (menu its
// menu) or of an open pop-up of menu. FALSE when neither shows it.
BOOL GetMenuItemRect(HWND window, HMENU menu, UINT position, RECT* rect);
// Ends the menu being shown, as if the user left it.
BOOL EndMenu();

// The mark of a checked item in colour from (x, y): a 7 by 7 tick, or a 6 by
// 6 dot for a radio item; owner-drawn menus draw the same one.
void DrawMenuCheck(HDC dc, int x, int y, COLORREF colour, bool radio);

// The template bytes of menu id (registered ones first); false when none.
bool FindMenuTemplate(UINT id, std::string& bytes);
// A template that FindMenuTemplate answers before the resource files.
void RegisterMenuTemplate(UINT id, std::string bytes);

class CMenu {
public:
    struct Item {
        UINT flags = 0;
        UINT id = 0;
        std::string text;
        CMenu* popup = nullptr;
    };

    CMenu();
    // Destroys the menu it holds.
    virtual ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    BOOL Attach(HMENU menu);
    HMENU Detach();
    // The permanent object of the handle, else a temporary one that lives
    // until the handle is destroyed; null for null.
    static CMenu* FromHandle(HMENU menu);
    static CMenu* FromHandlePermanent(HMENU menu);

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    // From the menu templates by number (or the table of menu builders);
    // FALSE when there is none.
    BOOL LoadMenu(UINT id);
    virtual BOOL DestroyMenu();

    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr);
    // The menu takes the pop-up's handle.
    BOOL AppendPopup(std::unique_ptr<CMenu> popup, const char* text);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, const char* text = nullptr);
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id = 0, const char* text = nullptr);
    BOOL RemoveMenu(UINT item, UINT flags);
    BOOL DeleteMenu(UINT item, UINT flags);
    CMenu* GetSubMenu(int position) const;
    int GetMenuItemCount() const;
    UINT GetMenuItemID(int position) const;
    UINT GetMenuState(UINT item, UINT flags) const;
    int GetMenuString(UINT item, std::string& text, UINT flags) const;
    int GetMenuString(UINT item, char* text, int max, UINT flags) const;
    UINT EnableMenuItem(UINT item, UINT flags);
    UINT CheckMenuItem(UINT item, UINT flags);
    BOOL CheckMenuRadioItem(UINT first, UINT last, UINT check, UINT flags);
    BOOL SetMenuItemBitmaps(UINT item, UINT flags, HBITMAP unchecked, HBITMAP checked);
    BOOL GetMenuItemInfo(UINT item, MENUITEMINFO* info, BOOL byPosition = FALSE);
    // As ::TrackPopupMenu with owner's handle.
    UINT TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect = nullptr);
    // This level's items, pop-ups as their menu objects.
    std::vector<Item> Items() const;

    // Owner draw of the items of this menu: the owner's default WM_DRAWITEM
    // and WM_MEASUREITEM handling (ODT_MENU) reach the permanent object.
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    virtual void MeasureItem(MEASUREITEMSTRUCT* item);

    // Tests stand in for the user of TrackPopupMenu: given the menu being
    // shown, the command picked (0: none).
    using Seam = std::function<UINT(const CMenu& menu, POINT at)>;
    static void SetTestSeam(Seam seam);

private:
    bool m_temporary = false;
    friend struct MenuHandles;
};

// The table LoadMenu reads before the templates: the builder fills a menu
// bar whose items are pop-ups.
void RegisterMenuResource(UINT id, std::function<void(CMenu& bar)> builder);

namespace pixvane::ui {
// The pop-up menu being shown (the innermost level), null when none is.
QWidget* ActiveMenuPopup();
// The strip that shows window's menu bar, null when it has none.
QWidget* MenuBarWidget(const CWnd* window);
// The menu whose WM_MEASUREITEM is being sent now, null otherwise; the
// default ODT_MENU measuring of CWnd reaches that menu's object.
HMENU MeasuringMenu();
}  // namespace pixvane::ui

namespace pixvane::ui::detail {
// Keys of a top-level window with a menu bar, from the system's default
// handling (DefWindowProc); true when the bar took the key.
bool MenuBarKey(CWnd* window, UINT msg, WPARAM wParam);
}  // namespace pixvane::ui::detail
