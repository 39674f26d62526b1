#pragma once

// Menus: items with command ids, texts and states, popups inside popups,
// tracked as a Qt menu. The chosen command reaches the owner window as
// WM_COMMAND. Menus by number come from a table filled by whoever defines
// them (LoadMenu).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Wnd.h"

constexpr UINT MF_STRING = 0x0, MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_CHECKED = 0x8,
               MF_POPUP = 0x10, MF_SEPARATOR = 0x800, MF_BYCOMMAND = 0x0, MF_BYPOSITION = 0x400,
               MF_ENABLED = 0x0, MF_UNCHECKED = 0x0;
constexpr UINT TPM_LEFTALIGN = 0x0, TPM_RIGHTBUTTON = 0x2, TPM_RETURNCMD = 0x100;

class CMenu {
public:
    struct Item {
        UINT flags = 0;
        UINT id = 0;
        std::string text;
        std::unique_ptr<CMenu> popup;
    };

    BOOL CreatePopupMenu() { return TRUE; }
    BOOL AppendMenu(UINT flags, UINT id = 0, const char* text = nullptr);
    // The menu takes the popup.
    BOOL AppendPopup(std::unique_ptr<CMenu> popup, const char* text);
    // From the table of menus by number; FALSE when there is none.
    BOOL LoadMenu(UINT id);
    BOOL DestroyMenu();
    CMenu* GetSubMenu(int position) const;
    int GetMenuItemCount() const { return int(m_items.size()); }
    UINT GetMenuItemID(int position) const;
    UINT GetMenuState(UINT item, UINT flags) const;
    UINT EnableMenuItem(UINT item, UINT flags);
    UINT CheckMenuItem(UINT item, UINT flags);
    BOOL RemoveMenu(UINT item, UINT flags);
    // Before item (by command or position; past the end appends).
    BOOL InsertMenu(UINT item, UINT flags, UINT id = 0, const char* text = nullptr);
    // New flags, id and text for item.
    BOOL ModifyMenu(UINT item, UINT flags, UINT id = 0, const char* text = nullptr);
    BOOL DeleteMenu(UINT item, UINT flags) { return RemoveMenu(item, flags); }
    // Shows the menu at (x, y) in screen coordinates until the user picks or
    // leaves it; the pick goes to owner as WM_COMMAND (or, with
    // TPM_RETURNCMD, is returned). 0 when nothing was picked.
    UINT TrackPopupMenu(UINT flags, int x, int y, CWnd* owner);
    const std::vector<Item>& Items() const { return m_items; }

    // Tests stand in for the user: given the menu being shown, the command
    // picked (0: none).
    using Seam = std::function<UINT(const CMenu& menu, POINT at)>;
    static void SetTestSeam(Seam seam);

private:
    Item* Find(UINT item, UINT flags);
    std::vector<Item> m_items;
};

// The table LoadMenu reads: the builder fills a menu bar whose items are
// popups.
void RegisterMenuResource(UINT id, std::function<void(CMenu& bar)> builder);
