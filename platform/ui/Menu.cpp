/*
 * Implements Win32-style menus over Qt. Handles name entries in one process-wide table of item
 * lists, which the free functions and the CMenu wrappers edit and the loaders fill from builders
 * or binary templates. Showing a menu creates a tracker that keeps a stack of open pop-ups, takes
 * keys through an application event filter and mouse events from its widgets, and reports to the
 * owner window by messages. A choice either ends a nested event loop, for a context menu, or is
 * posted as WM_COMMAND, for the bar. Message handlers may change or end the menu, so state has to
 * be checked again after sending.
 */
#include "platform/ui/Menu.h"

#include <algorithm>
#include <cstring>
#include <map>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "platform/gdi/Raster.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/SysColor.h"
#include "resources/RawResource.h"

// ---------------------------------------------------------------------------
// Handles

struct MenuItemRec {
    UINT flags = 0;  // MF_ bits, MF_BYPOSITION dropped
    // The command id, or the sub-menu's handle when MF_POPUP is set; 0 for separators. SubOf tells
    // the two uses apart, so read it through that before treating it as an id.
    UINT_PTR id = 0;
    std::string text;
    // For owner-drawn items, the text argument kept as a plain number. It is handed back to the
    // owner in the measure and draw records and is not read as a string here.
    UINT_PTR data = 0;
    // Stored and reported on request; nothing here deletes them, so whoever set them must keep
    // them alive as long as the item may be asked for them.
    HBITMAP checked = nullptr, unchecked = nullptr;
};

// What one handle stands for. Sub-menus are not nested in it: an item holds the sub-menu's handle,
// and that handle has its own entry in the table.
struct MenuData {
    std::vector<MenuItemRec> items;
    // The CMenu that attached the handle. It is not owned, and Detach or DestroyMenu clears the
    // link.
    CMenu* permanent = nullptr;
    // A wrapper made on demand by FromHandle for a handle without a permanent object. It is owned
    // here and goes with the entry.
    std::unique_ptr<CMenu> temporary;
};

struct MenuHandles {
    // Entries of a std::map stay where they are when others are added or erased, so a MenuData
    // pointer holds until its own menu is destroyed. Pointers to items do not: they lie in a
    // vector.
    std::map<UINT_PTR, MenuData> table;
    // Handles above every command id and away from window handles, so that
    // an item id that is a menu handle tells itself apart (IsMenu).
    UINT_PTR next = 0x00A00000;

    // Built on first use, so menus can also be created while other files' static objects are being
    // initialised.
    static MenuHandles& Get() {
        static MenuHandles handles;
        return handles;
    }
    // A null handle looks up key 0, which Create does not give out, so null and destroyed handles
    // both come back as nullptr and callers need a single test.
    MenuData* Find(HMENU menu) {
        auto it = table.find(reinterpret_cast<UINT_PTR>(menu));
        return it == table.end() ? nullptr : &it->second;
    }
    // The counter moves on before use, so the first handle is 0x00A00004. It does not go back, so
    // the handle of a destroyed menu is not given to a new one and fails its lookup.
    HMENU Create() {
        next += 4;
        table[next];
        return reinterpret_cast<HMENU>(next);
    }
    // Empties a wrapper whose menu is going away, so that its destructor has no handle left to
    // destroy.
    static void Forget(CMenu* object) { object->m_hMenu = nullptr; }
    static void MarkTemporary(CMenu* object) { object->m_temporary = true; }
};

namespace {

// Look the menu up again after sending a message to the owner: the handler may have destroyed the
// entry this pointer leads to.
MenuData* Data(HMENU menu) {
    return MenuHandles::Get().Find(menu);
}

HMENU SubOf(const MenuItemRec& item) {
    return (item.flags & MF_POPUP) ? reinterpret_cast<HMENU>(item.id) : nullptr;
}

// The item and the level that holds it; by command the sub-menus are
// searched too, depth first.
MenuItemRec* FindItem(HMENU menu, UINT item, UINT flags, HMENU* level = nullptr,
                      int* position = nullptr) {
    // The pointer returned leads into the level's item vector; an insert or erase at that level
    // makes it invalid. On failure level and position are left as they were.
    MenuData* d = Data(menu);
    if (!d)
        return nullptr;
    // Positions count within this one menu, so there is no search of sub-menus here. The recursion
    // below therefore runs by command alone.
    if (flags & MF_BYPOSITION) {
        if (item >= d->items.size())
            return nullptr;
        if (level)
            *level = menu;
        if (position)
            *position = int(item);
        return &d->items[item];
    }
    for (std::size_t k = 0; k < d->items.size(); ++k) {
        MenuItemRec& rec = d->items[k];
        // A pop-up item does not match by command itself, since its id field holds a handle; its
        // contents are searched in its place.
        if (HMENU sub = SubOf(rec)) {
            if (MenuItemRec* inner = FindItem(sub, item, flags, level, position))
                return inner;
            continue;
        }
        // Separators have id 0 and are passed over, so a search for command 0 does not stop at
        // one.
        if (rec.id == item && !(rec.flags & MF_SEPARATOR)) {
            if (level)
                *level = menu;
            if (position)
                *position = int(k);
            return &rec;
        }
    }
    return nullptr;
}

// The text argument has three readings: a value to keep for owner-drawn items, nothing for
// separators and bitmap items, and a string to copy for the rest. Null text gives an empty label.
MenuItemRec MakeItem(UINT flags, UINT_PTR id, const char* text) {
    MenuItemRec rec;
    // These two bits describe the call, not the item, and would otherwise show up in the state
    // that GetMenuState reports.
    rec.flags = flags & ~UINT(MF_BYPOSITION | MF_CHANGE);
    rec.id = (flags & MF_SEPARATOR) ? 0 : id;
    if (flags & MF_OWNERDRAW)
        rec.data = reinterpret_cast<UINT_PTR>(text);
    else if (!(flags & (MF_SEPARATOR | MF_BITMAP)) && text)
        rec.text = text;
    return rec;
}

// Kept inside a function, like the template table below, so that registrations made during static
// initialisation find the table already built.
std::map<UINT, std::function<void(CMenu&)>>& Builders() {
    static std::map<UINT, std::function<void(CMenu&)>> table;
    return table;
}

std::map<UINT, std::string>& Templates() {
    static std::map<UINT, std::string> table;
    return table;
}

CMenu::Seam& TheSeam() {
    static CMenu::Seam seam;
    return seam;
}

// The menu whose items are being measured. The WM_MEASUREITEM record carries no menu handle, so a
// handler can get it through MeasuringMenu; it is null outside MeasureLevel.
HMENU g_measuring = nullptr;

}  // namespace

// Bars and pop-ups have the same kind of entry. What a menu becomes depends on whether it is given
// to a window, appended to another menu or tracked.
HMENU CreateMenu() {
    return MenuHandles::Get().Create();
}

HMENU CreatePopupMenu() {
    return MenuHandles::Get().Create();
}

BOOL IsMenu(HMENU menu) {
    return Data(menu) != nullptr;
}

BOOL DestroyMenu(HMENU menu) {
    MenuData* d = Data(menu);
    if (!d)
        return FALSE;
    // Taken out first, because erasing the entry below destroys the vector while the sub-menus
    // still have to be walked.
    std::vector<MenuItemRec> items = std::move(d->items);
    // Both wrappers lose their handle before the entry goes, so neither tries to destroy the menu
    // a second time. The temporary one is deleted when this function returns.
    if (d->permanent)
        MenuHandles::Forget(d->permanent);
    std::unique_ptr<CMenu> temporary = std::move(d->temporary);
    if (temporary)
        MenuHandles::Forget(temporary.get());
    // Erased before the sub-menus are destroyed: if one of them leads back to this handle, the
    // lookup fails and the recursion stops.
    MenuHandles::Get().table.erase(reinterpret_cast<UINT_PTR>(menu));
    for (const MenuItemRec& item : items)
        if (HMENU sub = SubOf(item))
            DestroyMenu(sub);
    return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
    MenuData* d = Data(menu);
    if (!d)
        return FALSE;
    d->items.push_back(MakeItem(flags, id, text));
    return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* text) {
    MenuData* d = Data(menu);
    if (!d)
        return FALSE;
    if (flags & MF_BYPOSITION) {
        // A position past the end appends. With three items, position 0xFFFFFFFF is cut to 3,
        // which is the end of the list.
        const std::size_t at = std::min<std::size_t>(position, d->items.size());
        d->items.insert(d->items.begin() + std::ptrdiff_t(at), MakeItem(flags, id, text));
        return TRUE;
    }
    // By command the reference item may lie in a sub-menu; the new item then goes in front of it
    // at that level, not into the menu passed in.
    HMENU level = nullptr;
    int at = -1;
    if (!FindItem(menu, position, MF_BYCOMMAND, &level, &at))
        return FALSE;
    MenuData* l = Data(level);
    l->items.insert(l->items.begin() + at, MakeItem(flags, id, text));
    return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* text) {
    // By command only plain items can be found, so turning a pop-up into something else takes
    // MF_BYPOSITION.
    MenuItemRec* rec = FindItem(menu, position, flags);
    if (!rec)
        return FALSE;
    MenuItemRec changed = MakeItem(flags, id, text);
    // A pop-up that stops being one takes its sub-menu with it, as in Win32.
    if (HMENU old = SubOf(*rec); old && SubOf(changed) != old)
        DestroyMenu(old);
    // The check-mark bitmaps carry over from the old item. The checked and greyed states do not:
    // they come from the new flags alone.
    changed.checked = rec->checked;
    changed.unchecked = rec->unchecked;
    *rec = std::move(changed);
    return TRUE;
}

// Takes out the item only. If it was a pop-up, its sub-menu stays in the table and the caller is
// answerable for its handle; DeleteMenu destroys it as well.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    HMENU level = nullptr;
    int at = -1;
    if (!FindItem(menu, position, flags, &level, &at))
        return FALSE;
    MenuData* l = Data(level);
    l->items.erase(l->items.begin() + at);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    MenuItemRec* rec = FindItem(menu, position, flags);
    if (!rec)
        return FALSE;
    // Read before the removal, which leaves rec pointing at an erased or shifted element. A
    // sub-menu turns up here only for a lookup by position, since the search by command skips
    // pop-up items.
    HMENU sub = SubOf(*rec);
    if (!RemoveMenu(menu, position, flags))
        return FALSE;
    if (sub)
        DestroyMenu(sub);
    return TRUE;
}

// An unknown handle gives -1 and an existing empty menu 0.
int GetMenuItemCount(HMENU menu) {
    MenuData* d = Data(menu);
    return d ? int(d->items.size()) : -1;
}

// Pop-ups and bad positions give UINT(-1), while a separator gives its id of 0.
UINT GetMenuItemID(HMENU menu, int position) {
    MenuData* d = Data(menu);
    if (!d || position < 0 || position >= int(d->items.size()))
        return UINT(-1);
    const MenuItemRec& rec = d->items[std::size_t(position)];
    return SubOf(rec) ? UINT(-1) : UINT(rec.id);
}

HMENU GetSubMenu(HMENU menu, int position) {
    MenuData* d = Data(menu);
    if (!d || position < 0 || position >= int(d->items.size()))
        return nullptr;
    return SubOf(d->items[std::size_t(position)]);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    const MenuItemRec* rec = FindItem(menu, item, flags);
    if (!rec)
        return UINT(-1);
    // For a pop-up the low byte holds its flags and the next byte its item count, so a sub-menu of
    // three items adds 0x300. The count stops at 255 to stay within one byte.
    if (HMENU sub = SubOf(*rec))
        return (rec->flags & 0xFF) | (UINT(std::min(GetMenuItemCount(sub), 255)) << 8);
    return rec->flags;
}

int GetMenuString(HMENU menu, UINT item, char* text, int max, UINT flags) {
    const MenuItemRec* rec = FindItem(menu, item, flags);
    // Cleared before the lookup result is tested, so the caller has a valid empty string even when
    // the item does not exist.
    if (text && max > 0)
        *text = '\0';
    if (!rec)
        return 0;
    // Lengths are in bytes. A null buffer asks for the full length; otherwise the result is what
    // was copied. "Open" with max 3 copies "Op" and returns 2.
    const int length = int(rec->text.size());
    if (!text)
        return length;
    if (max <= 0)
        return 0;
    const int n = std::min(length, max - 1);
    std::memcpy(text, rec->text.data(), std::size_t(n));
    text[n] = '\0';
    return n;
}

// The one flags argument says how to find the item and what state to give it. With neither
// MF_GRAYED nor MF_DISABLED in it the item becomes enabled. The result is the former state, or
// UINT(-1) if there is no such item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuItemRec* rec = FindItem(menu, item, flags);
    if (!rec)
        return UINT(-1);
    const UINT old = rec->flags & (MF_GRAYED | MF_DISABLED);
    rec->flags =
        (rec->flags & ~UINT(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

// Works like EnableMenuItem: leaving MF_CHECKED out of flags takes the check away, and the old
// check bit is returned.
UINT CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuItemRec* rec = FindItem(menu, item, flags);
    if (!rec)
        return UINT(-1);
    const UINT old = rec->flags & MF_CHECKED;
    rec->flags = (rec->flags & ~UINT(MF_CHECKED)) | (flags & MF_CHECKED);
    return old;
}

// Finds the item to check first, then walks the level that holds it, so by command a whole group
// inside a sub-menu is handled. With first 10, last 12 and check 11, item 11 gets the mark and 10
// and 12 lose theirs.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
    HMENU level = nullptr;
    int at = -1;
    if (!FindItem(menu, check, flags, &level, &at))
        return FALSE;
    MenuData* l = Data(level);
    for (std::size_t k = 0; k < l->items.size(); ++k) {
        MenuItemRec& rec = l->items[k];
        const UINT key = (flags & MF_BYPOSITION) ? UINT(k) : UINT(rec.id);
        // Items outside the range, pop-ups and separators keep their state. This applies to the
        // item to check as well: outside first to last it is not marked.
        if (key < first || key > last || SubOf(rec) || (rec.flags & MF_SEPARATOR))
            continue;
        if (int(k) == at)
            rec.flags |= MF_CHECKED | MFT_RADIOCHECK;
        else
            rec.flags &= ~UINT(MF_CHECKED);
    }
    return TRUE;
}

// The unchecked bitmap comes before the checked one in the arguments; swapping them compiles
// without complaint.
BOOL SetMenuItemBitmaps(HMENU menu, UINT item, UINT flags, HBITMAP unchecked, HBITMAP checked) {
    MenuItemRec* rec = FindItem(menu, item, flags);
    if (!rec)
        return FALSE;
    rec->unchecked = unchecked;
    rec->checked = checked;
    return TRUE;
}

namespace {

// The radio mark that radio items report as their checked bitmap.
HBITMAP RadioBitmap() {
    // Made once and shared by all radio items that have no checked bitmap of their own, so a
    // caller who receives it must not delete it.
    static HBITMAP bitmap = [] {
        BITMAPINFO info{};
        info.bmiHeader = BITMAPINFOHEADER{40, 13, 13, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    }();
    return bitmap;
}

}  // namespace

// Fills just the fields named in fMask and leaves the rest of the record alone. FALSE means no
// record or no such item.
BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFO* info) {
    if (!info)
        return FALSE;
    const MenuItemRec* rec = FindItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!rec)
        return FALSE;
    const UINT typeBits =
        MF_OWNERDRAW | MF_SEPARATOR | MFT_RADIOCHECK | MF_BITMAP | MF_MENUBARBREAK | MF_MENUBREAK;
    // MIIM_TYPE asks for the type bits and the text together, so it is tested here and again at
    // the text below; MIIM_FTYPE asks for the bits alone.
    if (info->fMask & (MIIM_TYPE | MIIM_FTYPE))
        info->fType = rec->flags & typeBits;
    if (info->fMask & MIIM_STATE)
        info->fState = rec->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    if (info->fMask & MIIM_ID)
        info->wID = UINT(rec->id);
    if (info->fMask & MIIM_SUBMENU)
        info->hSubMenu = SubOf(*rec);
    if (info->fMask & MIIM_CHECKMARKS) {
        info->hbmpChecked = rec->checked;
        info->hbmpUnchecked = rec->unchecked;
        if (!info->hbmpChecked && (rec->flags & MFT_RADIOCHECK))
            info->hbmpChecked = RadioBitmap();
    }
    if (info->fMask & MIIM_DATA)
        info->dwItemData = rec->data;
    // On entry cch is the buffer's size, on return the full text length, even if the copy was cut.
    // "Open" with cch 3 yields "Op" and cch 4. A null buffer therefore tells the caller how much
    // room to provide.
    if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
        const int n = int(rec->text.size());
        if (info->dwTypeData && info->cch > 0) {
            const int m = std::min(n, int(info->cch) - 1);
            std::memcpy(info->dwTypeData, rec->text.data(), std::size_t(m));
            info->dwTypeData[m] = '\0';
        }
        info->cch = UINT(n);
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Templates

HMENU LoadMenuIndirect(const void* data, std::size_t size) {
    // Reads a template of little-endian words: a header, then for each item its option word, an id
    // unless it is a pop-up, and a zero-terminated UTF-16 text. Nesting has no lengths, just an
    // MF_END mark on the last item of a level. Anything cut short gives nullptr.
    const auto* p = static_cast<const unsigned char*>(data);
    if (!p || size < 4)
        return nullptr;
    // Does no bounds check of its own; the caller must make sure that two bytes are left at this
    // offset.
    auto word = [&](std::size_t at) { return UINT(p[at] | (p[at + 1] << 8)); };
    // The header is four bytes, and its second word says how many more bytes to skip before the
    // first item.
    std::size_t at = 4 + word(2);
    HMENU root = CreateMenu();
    // The levels still waiting for items, innermost last. The template is complete when none is
    // left; bytes after that are ignored.
    std::vector<HMENU> stack{root};
    // Destroying the root is enough to clean up, because a sub-menu is appended to its parent as
    // soon as it is created.
    auto fail = [&]() -> HMENU {
        DestroyMenu(root);
        return nullptr;
    };
    while (!stack.empty()) {
        if (at + 2 > size)
            return fail();
        const UINT option = word(at);
        at += 2;
        UINT id = 0;
        if (!(option & MF_POPUP)) {
            if (at + 2 > size)
                return fail();
            id = word(at);
            at += 2;
        }
        std::u16string wide;
        while (true) {
            if (at + 2 > size)
                return fail();
            const char16_t c = char16_t(word(at));
            at += 2;
            if (c == 0)
                break;
            wide.push_back(c);
        }
        const std::string label = QString::fromStdU16String(wide).toStdString();
        // MF_END belongs to the template format and must not remain among the item's flags.
        const UINT flags = option & ~UINT(MF_END);
        // Take a bar of File and Help, with MF_END on Help. File is pushed and popped at its own
        // last item; Help then pops the bar before being pushed, so the stack is empty once the
        // last item of Help has been read.
        if (option & MF_POPUP) {
            HMENU sub = CreatePopupMenu();
            AppendMenu(stack.back(), flags, reinterpret_cast<UINT_PTR>(sub), label.c_str());
            if (option & MF_END)
                stack.pop_back();
            // An ended level is left at once: after the sub-menu's own end
            // the level below it carries on.
            stack.push_back(sub);
            continue;
        }
        // An item with id 0 and no text is how the template writes a separator, so the flag is
        // added here.
        AppendMenu(stack.back(), (id == 0 && wide.empty()) ? flags | MF_SEPARATOR : flags, id,
                   label.c_str());
        if (option & MF_END)
            stack.pop_back();
    }
    return root;
}

// A template registered in the program wins over a resource with the same id.
bool FindMenuTemplate(UINT id, std::string& bytes) {
    if (auto it = Templates().find(id); it != Templates().end()) {
        bytes = it->second;
        return true;
    }
    return pixvane::res::LoadRawResource(RT_MENU_NAME, id, bytes);
}

void RegisterMenuTemplate(UINT id, std::string bytes) {
    Templates()[id] = std::move(bytes);
}

void RegisterMenuResource(UINT id, std::function<void(CMenu&)> builder) {
    Builders()[id] = std::move(builder);
}

// Tries a registered builder, then a registered template, then the raw resource. Each call makes a
// new menu, which the caller has to attach to something or destroy.
HMENU LoadMenu(UINT id) {
    if (auto it = Builders().find(id); it != Builders().end()) {
        CMenu bar;
        bar.CreateMenu();
        it->second(bar);
        // Without the detach, the destructor of the local object would destroy the menu just
        // built.
        return bar.Detach();
    }
    std::string bytes;
    if (!FindMenuTemplate(id, bytes))
        return nullptr;
    return LoadMenuIndirect(bytes.data(), bytes.size());
}

// ---------------------------------------------------------------------------
// CMenu

CMenu::CMenu() = default;

// A permanent object takes its menu with it unless it was detached. A temporary one just refers to
// the menu and must leave it alone.
CMenu::~CMenu() {
    if (m_temporary)
        return;
    CMenu::DestroyMenu();
}

// Refuses an unknown handle, and any handle while this object already holds one. After a FALSE the
// menu still belongs to the caller.
BOOL CMenu::Attach(HMENU menu) {
    MenuData* d = Data(menu);
    if (!d || m_hMenu)
        return FALSE;
    m_hMenu = menu;
    d->permanent = this;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU menu = m_hMenu;
    // The back pointer is cleared only if it leads here, so detaching a temporary wrapper does not
    // cut off the permanent object.
    if (MenuData* d = Data(menu); d && d->permanent == this)
        d->permanent = nullptr;
    m_hMenu = nullptr;
    return menu;
}

CMenu* CMenu::FromHandlePermanent(HMENU menu) {
    MenuData* d = Data(menu);
    return d ? d->permanent : nullptr;
}

// Returns the attached object if there is one, otherwise a wrapper made once and kept in the table
// entry. The pointer lives no longer than the menu, and the caller must not delete it.
CMenu* CMenu::FromHandle(HMENU menu) {
    MenuData* d = Data(menu);
    if (!d)
        return nullptr;
    if (d->permanent)
        return d->permanent;
    if (!d->temporary) {
        d->temporary = std::make_unique<CMenu>();
        // Has to be marked, or deleting the wrapper with its handle still set would destroy the
        // menu it merely refers to.
        MenuHandles::MarkTemporary(d->temporary.get());
        d->temporary->m_hMenu = menu;
    }
    return d->temporary.get();
}

BOOL CMenu::CreateMenu() {
    return Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu() {
    return Attach(::CreatePopupMenu());
}

// The new menu is loaded before the old one goes, so a failed load leaves the object as it was.
BOOL CMenu::LoadMenu(UINT id) {
    HMENU menu = ::LoadMenu(id);
    if (!menu)
        return FALSE;
    DestroyMenu();
    return Attach(menu);
}

BOOL CMenu::DestroyMenu() {
    HMENU menu = m_hMenu;
    if (!menu)
        return FALSE;
    // The handle is kept in a local and the object emptied first. For a temporary wrapper the call
    // that follows deletes this very object, so no member may be touched after it.
    Detach();
    return ::DestroyMenu(menu);
}

// An object without a menu gets an empty pop-up on the first append, so CreatePopupMenu need not
// be called beforehand.
BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text) {
    if (!m_hMenu)
        CreatePopupMenu();
    return ::AppendMenu(m_hMenu, flags, id, text);
}

// The sub-menu's handle passes to this menu and the CMenu object is deleted on return. Pointers to
// that object are dead afterwards; GetSubMenu gives a fresh one.
BOOL CMenu::AppendPopup(std::unique_ptr<CMenu> popup, const char* text) {
    if (!popup || !popup->m_hMenu)
        return FALSE;
    if (!m_hMenu)
        CreateMenu();
    return ::AppendMenu(m_hMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup->Detach()), text);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, const char* text) {
    return ::InsertMenu(m_hMenu, position, flags, id, text);
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR id, const char* text) {
    return ::ModifyMenu(m_hMenu, position, flags, id, text);
}

BOOL CMenu::RemoveMenu(UINT item, UINT flags) {
    return ::RemoveMenu(m_hMenu, item, flags);
}

BOOL CMenu::DeleteMenu(UINT item, UINT flags) {
    return ::DeleteMenu(m_hMenu, item, flags);
}

CMenu* CMenu::GetSubMenu(int position) const {
    return FromHandle(::GetSubMenu(m_hMenu, position));
}

int CMenu::GetMenuItemCount() const {
    return ::GetMenuItemCount(m_hMenu);
}

UINT CMenu::GetMenuItemID(int position) const {
    return ::GetMenuItemID(m_hMenu, position);
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
    return ::GetMenuState(m_hMenu, item, flags);
}

// Goes to the record directly, so the text is not limited by a buffer. A missing item empties the
// string and returns 0, the same as an item without text.
int CMenu::GetMenuString(UINT item, std::string& text, UINT flags) const {
    const MenuItemRec* rec = FindItem(m_hMenu, item, flags);
    text = rec ? rec->text : std::string();
    return int(text.size());
}

int CMenu::GetMenuString(UINT item, char* text, int max, UINT flags) const {
    return ::GetMenuString(m_hMenu, item, text, max, flags);
}

UINT CMenu::EnableMenuItem(UINT item, UINT flags) {
    return ::EnableMenuItem(m_hMenu, item, flags);
}

UINT CMenu::CheckMenuItem(UINT item, UINT flags) {
    return ::CheckMenuItem(m_hMenu, item, flags);
}

BOOL CMenu::CheckMenuRadioItem(UINT first, UINT last, UINT check, UINT flags) {
    return ::CheckMenuRadioItem(m_hMenu, first, last, check, flags);
}

BOOL CMenu::SetMenuItemBitmaps(UINT item, UINT flags, HBITMAP unchecked, HBITMAP checked) {
    return ::SetMenuItemBitmaps(m_hMenu, item, flags, unchecked, checked);
}

BOOL CMenu::GetMenuItemInfo(UINT item, MENUITEMINFO* info, BOOL byPosition) {
    return ::GetMenuItemInfo(m_hMenu, item, byPosition, info);
}

// A copy of the items as they are now; later changes to the menu do not show in it. Pop-ups are
// listed with id 0 and their CMenu, commands with their id and a null pointer.
std::vector<CMenu::Item> CMenu::Items() const {
    std::vector<Item> out;
    if (MenuData* d = Data(m_hMenu))
        for (const MenuItemRec& rec : d->items)
            out.push_back(
                Item{rec.flags, SubOf(rec) ? 0u : UINT(rec.id), rec.text, FromHandle(SubOf(rec))});
    return out;
}

void CMenu::DrawItem(DRAWITEMSTRUCT*) {}

void CMenu::MeasureItem(MEASUREITEMSTRUCT*) {}

// Passing an empty function brings the real pop-ups back.
void CMenu::SetTestSeam(Seam seam) {
    TheSeam() = std::move(seam);
}

UINT CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect) {
    // With a seam set nothing is shown: it receives the menu and the point and answers with a
    // command id, or 0 for none. The owner still gets WM_COMMAND unless TPM_RETURNCMD is set, so
    // handlers run as they do after a real choice.
    if (const Seam& seam = TheSeam()) {
        const UINT picked = seam(*this, POINT{x, y});
        if (picked && !(flags & TPM_RETURNCMD) && owner)
            owner->SendMessage(WM_COMMAND, MAKEWPARAM(picked, 0), 0);
        return picked;
    }
    return UINT(::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, rect));
}

// ---------------------------------------------------------------------------
// Looks of plain items, the strip and the pop-ups

namespace {

constexpr int kBorder = 1;     // a pop-up's frame
constexpr int kColumn = 22;    // the check column of plain items
constexpr int kArrow = 16;     // room for a sub-menu's arrow
constexpr int kBarPad = 7;     // either side of a bar item's text
constexpr int kSeparator = 8;  // a plain separator's height

// The font is shared and kept between calls, so callers select it but must not delete it. It is
// made anew when the system's menu font has changed since the last call.
HFONT MenuFont() {
    static HFONT font = nullptr;
    static LOGFONT last{};
    // Zeroed so that the byte comparison below also sees defined values behind the end of the face
    // name.
    NONCLIENTMETRICS metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    if (!font || std::memcmp(&last, &metrics.lfMenuFont, sizeof last) != 0) {
        if (font)
            DeleteObject(font);
        font = CreateFontIndirect(&metrics.lfMenuFont);
        last = metrics.lfMenuFont;
    }
    return font;
}

// The text before the tab and the accelerator after it.
std::pair<std::string, std::string> Split(const std::string& text) {
    // "Open\tCtrl+O" gives "Open" and "Ctrl+O". The first tab divides; without one the second part
    // is empty.
    const std::size_t tab = text.find('\t');
    if (tab == std::string::npos)
        return {text, std::string()};
    return {text.substr(0, tab), text.substr(tab + 1)};
}

// An empty text measures 0 by 0 without a call to DrawText. A single '&' is treated as a prefix
// mark, as it is when the label is drawn.
SIZE TextSize(HDC dc, const std::string& text) {
    RECT r{0, 0, 0, 0};
    if (!text.empty())
        DrawText(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_CALCRECT);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// A DC over a picture of the widget at its device pixel ratio, laid on
// the widget when done.
template <class Draw>
void PaintThroughGdi(QWidget* widget, Draw draw) {
    const double s = widget->devicePixelRatioF();
    const QSize size(ToPhysical(widget->width(), s), ToPhysical(widget->height(), s));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    auto raster = std::make_shared<ImageRaster>(image, false, QPoint(0, 0), s,
                                                QRegion(QRect(QPoint(), size)), true);
    // QImage shares its pixels until one holder writes. Letting go of this reference avoids a
    // needless copy when the raster draws.
    image = QImage();
    // The clip region is in the widget's own units and the scale lies in the raster, so the draw
    // callbacks use plain widget coordinates at any pixel ratio.
    HDC dc = CreateRasterDC(raster, QRegion(widget->rect()));
    SelectObject(dc, MenuFont());
    SetBkMode(dc, TRANSPARENT);
    draw(dc);
    DeleteDC(dc);
    QImage done = raster->image();
    // Tells Qt that the picture is already in device pixels; otherwise it would be drawn enlarged
    // by the ratio.
    done.setDevicePixelRatio(s);
    QPainter(widget).drawImage(QPoint(0, 0), done);
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void DrawSubArrow(HDC dc, const RECT& r, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    const int x = r.right - 10, m = (r.top + r.bottom) / 2;
    // Four vertical strokes of 7, 5, 3 and 1 pixels form a triangle pointing right. LineTo leaves
    // out its end point, hence the 4 where the start has 3.
    for (int i = 0; i < 4; ++i) {
        MoveToEx(dc, x + i, m - 3 + i, nullptr);
        LineTo(dc, x + i, m + 4 - i);
    }
    // The old pen goes back first, because a GDI object must not be deleted while it is selected
    // into a DC.
    SelectObject(dc, old);
    DeleteObject(pen);
}

bool Disabled(const MenuItemRec& rec) {
    return rec.flags & (MF_GRAYED | MF_DISABLED);
}

// Disabled items can still be selected and highlighted; it is Choose that turns them down.
bool Selectable(const MenuItemRec& rec) {
    return !(rec.flags & MF_SEPARATOR);
}

// The character after a single '&', lower case; 0 for none.
char32_t MnemonicOf(const std::string& text) {
    // "Save &As" gives 'a'. A doubled '&&' stands for the character itself and is stepped over, so
    // "R&&D &Log" gives 'l'. The accelerator after the tab is not searched.
    const QString t = QString::fromStdString(Split(text).first);
    for (int i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != '&')
            continue;
        if (t[i + 1] == '&') {
            ++i;
            continue;
        }
        return t[i + 1].toLower().unicode();
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The menu loop: the bar's state and the open pop-ups

class MenuPopup;

// The bar shown along the top of a window. By itself it handles hovering and clicks on plain
// commands; for pop-ups it creates a MenuTracker, and while that runs the strip draws the
// tracker's current item and passes pointer moves on to it.
class MenuBarStrip : public QWidget {
public:
    MenuBarStrip(CWnd* frame, HMENU menu);
    CWnd* Frame() const { return m_frame; }
    HMENU Menu() const { return m_menu; }
    void SetMenuHandle(HMENU menu) {
        m_menu = menu;
        update();
    }
    // Item rectangles in the strip's coordinates.
    std::vector<QRect> Layout() const;
    int HitTest(QPoint local) const;
    int Hot() const { return m_hover; }
    static QWidget* Of(const CWnd* window) { return window ? window->m_menuBar.data() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;

private:
    CWnd* m_frame;
    HMENU m_menu;
    // The item under the pointer while no menu is open; -1 for none. It is not updated while a
    // tracker runs on this strip.
    int m_hover = -1;
    int m_pressed = -1;  // a command item pressed, chosen on release
};

// One open pop-up. The entries of rects match the menu's items by index, as does selected, with -1
// for no selection.
struct MenuLevel {
    HMENU menu = nullptr;
    // A guarded pointer, since the widget can be deleted independently of this record; test it
    // before use.
    QPointer<MenuPopup> widget;
    std::vector<QRect> rects;  // in the pop-up's coordinates
    int selected = -1;
};

// Runs one menu session from the first message to the last. For a context menu it lives on the
// stack of TrackPopupMenu and Run blocks; for the bar it is allocated with new, works from the
// ordinary event loop and deletes itself in End.
class MenuTracker : public QObject {
public:
    MenuTracker(HWND owner, MenuBarStrip* bar, UINT flags);
    ~MenuTracker() override;

    HWND owner() const { return m_owner; }
    MenuBarStrip* bar() const { return m_bar; }
    int barItem() const { return m_barItem; }
    bool done() const { return m_done; }
    UINT result() const { return m_result; }
    std::vector<MenuLevel>& levels() { return m_levels; }

    // Opens the bar's item (its pop-up, or keyboard mode on it for none).
    void OpenBarItem(int index, bool selectFirst);
    // Keyboard mode on the bar's item, no pop-up open.
    void HotBarItem(int index) {
        CloseLevelsFrom(0);
        m_barItem = index;
        if (m_bar)
            m_bar->update();
    }
    // Opens menu as the next level at global point at; false when it shows
    // nothing.
    bool OpenLevel(HMENU menu, QPoint at, int positionInParent, const QRect& avoid);
    void CloseLevelsFrom(std::size_t level);
    void Select(std::size_t level, int index, bool mouse);
    void Choose(std::size_t level, int index);
    void End(UINT result);
    void Run();

    void Key(QKeyEvent* e);
    void MouseMove(QPoint global);
    void MousePress(QPoint global);
    void MouseRelease(QPoint global);
    void PopupClosed(MenuPopup* popup);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The owner is looked up for each message, because an earlier handler may have destroyed the
    // window. A missing owner counts as an answer of 0.
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) {
        return m_owner && CWnd::FromHandle(m_owner) ? ::SendMessage(m_owner, msg, wParam, lParam)
                                                    : 0;
    }
    // The level and item under a global point; false outside the pop-ups.
    bool HitPopup(QPoint global, std::size_t* level, int* index) const;
    int BarHit(QPoint global) const;
    void Mnemonic(char32_t ch);
    void MoveSelection(int step);
    void StepBar(int step);
    void OpenSelectedSub(bool selectFirst);

    HWND m_owner;
    // Guarded, because the strip can be deleted while a session is still winding down. It is null
    // for context menus, and much of the behaviour turns on that.
    QPointer<MenuBarStrip> m_bar;
    UINT m_flags;
    int m_barItem = -1;
    std::vector<MenuLevel> m_levels;
    bool m_done = false;
    // Set while pop-ups are being taken down on purpose, so that PopupClosed does not react to
    // them.
    bool m_closing = false;
    // Alt went down and no other key has followed; its release then ends the menu.
    bool m_altPending = false;
    bool m_checkPending = false;
    UINT m_result = 0;
    // Set only while Run is executing. End uses it to decide between leaving the loop and deleting
    // the tracker.
    QEventLoop* m_loop = nullptr;
    QTimer m_hover;  // opens a sub-menu the pointer rests on
    // The level whose item started the timer. The sub-menu is opened only if this is still the
    // deepest level when the timer fires.
    std::size_t m_hoverLevel = 0;
};

namespace {

// The session in progress, or null. The constructor sets it; End and the destructor clear it, but
// only if it still names that same tracker.
MenuTracker* g_tracker = nullptr;

}  // namespace

// The window of one level. It decides nothing itself: mouse events go to the tracker in global
// coordinates, because the pop-up that holds the mouse also hears of positions over other levels
// and the bar.
class MenuPopup : public QWidget {
public:
    MenuPopup(MenuTracker* tracker, std::size_t level)
        : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
          m_tracker(tracker),
          m_level(level) {
        // The tracker drops and deletes these widgets itself, so closing must not do it too.
        setAttribute(Qt::WA_DeleteOnClose, false);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
    }
    std::size_t Level() const { return m_level; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override {
        if (m_tracker)
            m_tracker->MouseMove(e->globalPosition().toPoint());
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (m_tracker)
            m_tracker->MousePress(e->globalPosition().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (m_tracker)
            m_tracker->MouseRelease(e->globalPosition().toPoint());
    }
    void closeEvent(QCloseEvent* e) override {
        // The menu decides: Qt closes pop-ups whenever the application looks
        // inactive, also for a moment while one pop-up replaces another.
        e->ignore();
        if (m_tracker)
            m_tracker->PopupClosed(this);
    }

public:
    // Set to null by the tracker before it lets the widget go. Deletion is deferred, so events can
    // still arrive in between, and the handlers test for this.
    MenuTracker* m_tracker;

private:
    std::size_t m_level;
};

namespace {

// Sizes of a level's items: plain ones measured here, owner-drawn ones by
// the owner (WM_MEASUREITEM).
std::vector<QSize> MeasureLevel(HMENU menu, HWND owner) {
    std::vector<QSize> sizes;
    MenuData* d = Data(menu);
    if (!d)
        return sizes;
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, MenuFont());
    const int itemHeight = std::max(GetSystemMetrics(SM_CYMENU), int(TextSize(dc, "Ag").cy) + 6);
    for (std::size_t k = 0; k < d->items.size(); ++k) {
        // A copy, because the owner's handler may edit the menu and move the items while they are
        // being measured.
        const MenuItemRec rec = d->items[k];
        if (rec.flags & MF_OWNERDRAW) {
            MEASUREITEMSTRUCT item{ODT_MENU, 0, UINT(rec.id), 0, 0, rec.data};
            // Saved and put back rather than cleared, so that a measurement started from within
            // the handler does not lose the outer menu.
            const HMENU saved = g_measuring;
            g_measuring = menu;
            if (owner && CWnd::FromHandle(owner))
                ::SendMessage(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&item));
            g_measuring = saved;
            sizes.emplace_back(int(item.itemWidth) + (SubOf(rec) ? kArrow : 0),
                               int(item.itemHeight));
            continue;
        }
        if (rec.flags & MF_SEPARATOR) {
            // No width of its own: OpenLevel stretches all rows to the widest item.
            sizes.emplace_back(0, kSeparator);
            continue;
        }
        const auto [label, accel] = Split(rec.text);
        // Check column, label and arrow room, then a gap of 24 before the accelerator. A label of
        // 60 and an accelerator of 40 give 22 + 60 + 16 + 24 + 40 + 6 = 168 pixels.
        int w = kColumn + int(TextSize(dc, label).cx) + kArrow;
        if (!accel.empty())
            w += 24 + int(TextSize(dc, accel).cx);
        sizes.emplace_back(w + 6, itemHeight);
    }
    DeleteDC(dc);
    return sizes;
}

void DrawPlainItem(HDC dc, const MenuItemRec& rec, const RECT& r, bool selected) {
    if (rec.flags & MF_SEPARATOR) {
        Fill(dc, r, GetSysColor(COLOR_MENU));
        // Two lines that meet at the middle, the dark one above the light one, look engraved. For
        // a row from 0 to 8 they are pixel rows 3 and 4.
        const int m = (r.top + r.bottom) / 2;
        Fill(dc, RECT{r.left + 2, m - 1, r.right - 2, m}, GetSysColor(COLOR_BTNSHADOW));
        Fill(dc, RECT{r.left + 2, m, r.right - 2, m + 1}, GetSysColor(COLOR_BTNHIGHLIGHT));
        return;
    }
    const bool grey = Disabled(rec);
    Fill(dc, r, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    // Grey wins over the selection colour, so a disabled item stays recognisable on the
    // highlighted background.
    const COLORREF text = grey       ? GetSysColor(COLOR_GRAYTEXT)
                          : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                     : GetSysColor(COLOR_MENUTEXT);
    if (rec.flags & MF_CHECKED)
        DrawMenuCheck(dc, r.left + 7, (r.top + r.bottom) / 2 - 3, text, rec.flags & MFT_RADIOCHECK);
    ::SetTextColor(dc, text);
    const auto [label, accel] = Split(rec.text);
    RECT t{r.left + kColumn, r.top, r.right - kArrow, r.bottom};
    DrawText(dc, label.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    // Shares the label's rectangle but is set to the right. DT_NOPREFIX keeps an '&' in the
    // accelerator as a visible character.
    if (!accel.empty())
        DrawText(dc, accel.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
}

}  // namespace

void MenuPopup::paintEvent(QPaintEvent*) {
    if (!m_tracker || m_level >= m_tracker->levels().size())
        return;
    // Copied, since the owner's WM_DRAWITEM handler may open or close levels and so move the
    // vector this record sits in.
    const MenuLevel level = m_tracker->levels()[m_level];
    const HWND owner = m_tracker->owner();
    PaintThroughGdi(this, [&](HDC dc) {
        Fill(dc, RECT{0, 0, width(), height()}, GetSysColor(COLOR_MENU));
        HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
        const RECT all{0, 0, width(), height()};
        FrameRect(dc, &all, frame);
        DeleteObject(frame);
        MenuData* d = Data(level.menu);
        if (!d)
            return;
        // Both limits are needed: the rectangles date from when the pop-up opened, and the menu
        // may have gained or lost items since.
        for (std::size_t k = 0; k < d->items.size() && k < level.rects.size(); ++k) {
            const MenuItemRec rec = d->items[k];
            const QRect q = level.rects[k];
            // QRect's right and bottom are the last pixels inside, while RECT's lie one past them,
            // so they are built from the width and height.
            const RECT r{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
            const bool selected = int(k) == level.selected;
            if (rec.flags & MF_OWNERDRAW) {
                UINT state = 0;
                if (selected)
                    state |= ODS_SELECTED;
                if (rec.flags & MF_GRAYED)
                    state |= ODS_GRAYED;
                if (rec.flags & MF_DISABLED)
                    state |= ODS_DISABLED;
                if (rec.flags & MF_CHECKED)
                    state |= ODS_CHECKED;
                // The owner may leave its own font, colours or clipping in the DC; restoring it
                // keeps those from reaching the next item.
                const int saved = SaveDC(dc);
                IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
                DRAWITEMSTRUCT item{ODT_MENU,     0,
                                    UINT(rec.id), ODA_DRAWENTIRE,
                                    state,        reinterpret_cast<HWND>(level.menu),
                                    dc,           r,
                                    rec.data};
                if (owner && CWnd::FromHandle(owner))
                    ::SendMessage(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
                RestoreDC(dc, saved);
            } else {
                DrawPlainItem(dc, rec, r, selected);
            }
            // Drawn after the item, so that owner-drawn pop-ups get their arrow on top of whatever
            // the owner painted.
            if (SubOf(rec))
                DrawSubArrow(dc, r, GetSysColor(Disabled(rec) ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
        }
    });
}

MenuTracker::MenuTracker(HWND owner, MenuBarStrip* bar, UINT flags)
    : m_owner(owner), m_bar(bar), m_flags(flags) {
    g_tracker = this;
    m_hover.setSingleShot(true);
    m_hover.setInterval(250);
    QObject::connect(&m_hover, &QTimer::timeout, this, [this] {
        // If another level has opened or closed in the meantime, the request is stale and is
        // dropped.
        if (m_hoverLevel + 1 == m_levels.size())
            OpenSelectedSub(false);
    });
    qApp->installEventFilter(this);
    // WM_ENTERMENULOOP comes first and says TRUE for a context menu. WM_INITMENU follows for a bar
    // only, before any of its pop-ups opens.
    Send(WM_ENTERMENULOOP, bar ? FALSE : TRUE, 0);
    if (bar)
        Send(WM_INITMENU, reinterpret_cast<WPARAM>(bar->Menu()), 0);
}

// Any widgets left over outlive the tracker until their deferred deletion, so their link back is
// cut first.
MenuTracker::~MenuTracker() {
    qApp->removeEventFilter(this);
    if (g_tracker == this)
        g_tracker = nullptr;
    for (MenuLevel& level : m_levels)
        if (level.widget) {
            level.widget->m_tracker = nullptr;
            level.widget->deleteLater();
        }
}

void MenuTracker::OpenBarItem(int index, bool selectFirst) {
    // The pop-ups shown go once the new one is up: Qt ends its pop-up mode
    // (and so this menu) when the last pop-up goes.
    std::vector<MenuLevel> old = std::move(m_levels);
    m_levels.clear();
    struct Later {
        MenuTracker* self;
        std::vector<MenuLevel>& old;
        // Runs on every way out, early returns included. The old levels are swapped in, closed by
        // the usual route with their messages, and the new ones swapped back.
        ~Later() {
            self->m_levels.swap(old);
            self->CloseLevelsFrom(0);
            self->m_levels.swap(old);
        }
    } later{this, old};
    m_barItem = index;
    if (m_bar)
        m_bar->update();
    MenuData* d = m_bar ? Data(m_bar->Menu()) : nullptr;
    if (!d || index < 0 || index >= int(d->items.size()))
        return;
    const MenuItemRec rec = d->items[std::size_t(index)];
    HMENU sub = SubOf(rec);
    if (!sub || Disabled(rec))
        return;  // keyboard mode on it
    const QRect item = m_bar->Layout()[std::size_t(index)];
    const QRect global(m_bar->mapToGlobal(item.topLeft()), item.size());
    if (OpenLevel(sub, m_bar->mapToGlobal(QPoint(item.left(), m_bar->height())), index, global) &&
        selectFirst)
        MoveSelection(1);
}

bool MenuTracker::OpenLevel(HMENU menu, QPoint at, int positionInParent, const QRect& avoid) {
    // Sent before anything is counted or measured, because owners fill or update the menu in this
    // handler. It may also end the session or destroy the menu, hence the tests that follow.
    Send(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(positionInParent, FALSE));
    if (m_done || !IsMenu(menu) || GetMenuItemCount(menu) <= 0)
        return false;
    const std::vector<QSize> sizes = MeasureLevel(menu, m_owner);
    if (m_done)
        return false;
    MenuLevel level;
    level.menu = menu;
    // Rows are stacked inside the frame at the common width. Heights of 20, 8 and 20 start at 1,
    // 21 and 29, and the pop-up becomes 50 high with both borders.
    int width = 0, y = kBorder;
    for (const QSize& s : sizes)
        width = std::max(width, s.width());
    for (const QSize& s : sizes) {
        level.rects.emplace_back(kBorder, y, width, s.height());
        y += s.height();
    }
    const QSize size(width + 2 * kBorder, y + kBorder);
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
    QPoint p = at;
    // The alignment flags concern the first level of a context menu; bar pop-ups and sub-menus are
    // placed by their parent item.
    if (m_levels.empty() && !m_bar) {
        if (m_flags & TPM_CENTERALIGN)
            p.rx() -= size.width() / 2;
        else if (m_flags & TPM_RIGHTALIGN)
            p.rx() -= size.width();
        if (m_flags & TPM_VCENTERALIGN)
            p.ry() -= size.height() / 2;
        else if (m_flags & TPM_BOTTOMALIGN)
            p.ry() -= size.height();
    }
    // Kept on the screen: a sub-menu flips to the left of its parent item, a
    // pop-up of the bar goes above it when there is no room below.
    if (p.x() + size.width() > area.right() + 1)
        p.rx() = !m_levels.empty() ? avoid.left() - size.width() : area.right() + 1 - size.width();
    if (p.y() + size.height() > area.bottom() + 1)
        p.ry() = m_bar && m_levels.empty() ? avoid.top() - size.height()
                                           : area.bottom() + 1 - size.height();
    // Applied last, so a pop-up larger than the screen keeps its top-left corner in view and runs
    // off the far side.
    p.rx() = std::max(p.x(), area.left());
    p.ry() = std::max(p.y(), area.top());
    auto* popup = new MenuPopup(this, m_levels.size());
    level.widget = popup;
    // On the stack before it is shown, since painting and mouse handling look the level up by its
    // number.
    m_levels.push_back(std::move(level));
    popup->setGeometry(QRect(p, size));
    popup->show();
    return true;
}

void MenuTracker::CloseLevelsFrom(std::size_t from) {
    m_hover.stop();
    m_closing = true;
    // Closes the deepest level first, so the owner gets each WM_UNINITMENUPOPUP before that of the
    // parent. A record is off the stack before its message goes out, so a handler that comes back
    // here does not close it twice.
    while (m_levels.size() > from) {
        MenuLevel level = std::move(m_levels.back());
        m_levels.pop_back();
        if (level.widget) {
            level.widget->m_tracker = nullptr;
            level.widget->hide();
            // Deferred, because the call may come from within this widget's own mouse handler.
            level.widget->deleteLater();
        }
        Send(WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(level.menu), 0);
    }
    m_closing = false;
}

void MenuTracker::Select(std::size_t level, int index, bool mouse) {
    if (level >= m_levels.size())
        return;
    MenuLevel& l = m_levels[level];
    // An unchanged selection sends nothing, so moves within one item do not repeat WM_MENUSELECT.
    if (l.selected == index)
        return;
    l.selected = index;
    if (l.widget)
        l.widget->update();
    MenuData* d = Data(l.menu);
    if (!d || index < 0 || index >= int(d->items.size()))
        return;
    const MenuItemRec rec = d->items[std::size_t(index)];
    UINT flags = (rec.flags & 0xFFFF & ~UINT(MF_BYPOSITION)) | MF_HILITE;
    if (mouse)
        flags |= MF_MOUSESELECT;
    // Pop-ups are reported by position and commands by id; MF_POPUP in the flags tells the owner
    // which it got. The message goes out last, since its handler may change the levels that l
    // refers to.
    const UINT item = SubOf(rec) ? UINT(index) : UINT(rec.id);
    Send(WM_MENUSELECT, MAKEWPARAM(item, flags), reinterpret_cast<LPARAM>(l.menu));
}

void MenuTracker::OpenSelectedSub(bool selectFirst) {
    if (m_levels.empty())
        return;
    const std::size_t k = m_levels.size() - 1;
    MenuLevel& l = m_levels[k];
    MenuData* d = Data(l.menu);
    if (!d || l.selected < 0 || l.selected >= int(d->items.size()))
        return;
    const MenuItemRec rec = d->items[std::size_t(l.selected)];
    HMENU sub = SubOf(rec);
    if (!sub || Disabled(rec) || !l.widget)
        return;
    const QRect item = l.rects[std::size_t(l.selected)];
    const QRect global(l.widget->mapToGlobal(item.topLeft()), item.size());
    // The sub-menu starts just right of the item and one border higher, so its first row lines up
    // with the parent row. The item's rectangle goes along so the sub-menu can flip to its left.
    if (OpenLevel(sub, global.topRight() + QPoint(kBorder, -kBorder), l.selected, global) &&
        selectFirst)
        MoveSelection(1);
}

void MenuTracker::Choose(std::size_t level, int index) {
    if (level >= m_levels.size())
        return;
    MenuData* d = Data(m_levels[level].menu);
    if (!d || index < 0 || index >= int(d->items.size()))
        return;
    const MenuItemRec rec = d->items[std::size_t(index)];
    if (!Selectable(rec) || Disabled(rec))
        return;  // never chosen
    if (SubOf(rec)) {
        // OpenSelectedSub works on the deepest level, so anything open beyond this one has to go
        // first.
        CloseLevelsFrom(level + 1);
        Select(level, index, false);
        OpenSelectedSub(true);
        return;
    }
    // A result of 0 also means cancelled, so a command with id 0 is not reported to the owner.
    End(UINT(rec.id));
}

void MenuTracker::End(UINT result) {
    // The messages sent below can lead back here, for instance through EndMenu; the first result
    // stands.
    if (m_done)
        return;

    // Set before the levels are closed, so that an OpenLevel waiting further up the call stack
    // sees it and gives up.
    m_done = true;
    m_result = result;
    CloseLevelsFrom(0);
    qApp->removeEventFilter(this);
    m_barItem = -1;
    if (m_bar)
        m_bar->update();
    // Flags of 0xFFFF with a null menu are the Win32 sign that the menu has closed, which lets the
    // owner clear its help text.
    Send(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    Send(WM_EXITMENULOOP, m_bar ? FALSE : TRUE, 0);
    if (g_tracker == this)
        g_tracker = nullptr;
    // In a loop the tracker is on the stack of TrackPopupMenu, which reads the result and delivers
    // the command itself.
    if (m_loop) {
        m_loop->quit();
        return;
    }
    // A choice from the bar reaches the window once the loop is over.
    if (result && m_owner)
        ::PostMessage(m_owner, WM_COMMAND, MAKEWPARAM(result, 0), 0);
    // Deferred, since End is usually reached from the tracker's own event handling, which still
    // has to return through it.
    deleteLater();
}

void MenuTracker::Run() {
    // The menu can already be over, ended by a message handler while the first level opened. A
    // loop entered now would have nobody left to quit it.
    if (m_done)
        return;
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
}

void MenuTracker::PopupClosed(MenuPopup*) {
    if (m_closing || m_checkPending)
        return;
    // Several pop-ups may close together; one check answers for them all. It waits 100 ms so that
    // a brief loss of activation does not end the menu, and lapses if the tracker is deleted
    // before then.
    m_checkPending = true;
    QTimer::singleShot(100, this, [this] {
        m_checkPending = false;
        if (QGuiApplication::applicationState() != Qt::ApplicationActive)
            End(0);
    });
}

bool MenuTracker::HitPopup(QPoint global, std::size_t* level, int* index) const {
    // From the deepest level up, because a sub-menu may lie over its parent. On the frame of a
    // pop-up the result is true with index -1, so the point still counts as inside the menu.
    for (std::size_t k = m_levels.size(); k-- > 0;) {
        const MenuLevel& l = m_levels[k];
        if (!l.widget || !l.widget->geometry().contains(global))
            continue;
        *level = k;
        *index = -1;
        const QPoint local = l.widget->mapFromGlobal(global);
        for (std::size_t i = 0; i < l.rects.size(); ++i)
            if (l.rects[i].contains(local))
                *index = int(i);
        return true;
    }
    return false;
}

int MenuTracker::BarHit(QPoint global) const {
    if (!m_bar || !m_bar->isVisible())
        return -1;
    return m_bar->HitTest(m_bar->mapFromGlobal(global));
}

void MenuTracker::MouseMove(QPoint global) {
    std::size_t k = 0;
    int index = -1;
    if (HitPopup(global, &k, &index)) {
        MenuData* d = Data(m_levels[k].menu);
        // The pointer over a separator counts as being over no item, which clears the selection.
        if (d && index >= 0 && !Selectable(d->items[std::size_t(index)]))
            index = -1;
        // Also keeps an open sub-menu in place while the pointer rests on, or comes back to, its
        // parent item.
        if (index == m_levels[k].selected)
            return;
        // Moving onto another item of a level closes what hangs below it.
        if (m_levels.size() > k + 1)
            CloseLevelsFrom(k + 1);
        Select(k, index, true);
        if (index >= 0 && d && SubOf(d->items[std::size_t(index)])) {
            m_hoverLevel = k;
            // Starting again restarts the wait. The timer opens whatever is selected when it
            // fires, so moving on to a plain item leaves it without effect.
            m_hover.start();
        }
        return;
    }
    const int hit = BarHit(global);
    // Once a pop-up is open, sliding along the bar opens its neighbours. In keyboard mode, with
    // none open, the pointer changes nothing.
    if (hit >= 0 && hit != m_barItem && !m_levels.empty())
        OpenBarItem(hit, false);
}

void MenuTracker::MousePress(QPoint global) {
    std::size_t k = 0;
    int index = -1;
    if (HitPopup(global, &k, &index))
        return;  // chosen on release
    const int hit = BarHit(global);
    if (hit >= 0) {
        // A second press on the item whose pop-up is open closes the menu.
        if (hit == m_barItem && !m_levels.empty())
            End(0);
        else
            OpenBarItem(hit, false);
        return;
    }
    End(0);
}

void MenuTracker::MouseRelease(QPoint global) {
    std::size_t k = 0;
    int index = -1;
    // A release outside the items is ignored, so the release that ends the opening click on the
    // bar leaves the pop-up up, while dragging to an item and letting go chooses it.
    if (HitPopup(global, &k, &index) && index >= 0)
        Choose(k, index);
}

void MenuTracker::MoveSelection(int step) {
    if (m_levels.empty())
        return;
    const std::size_t k = m_levels.size() - 1;
    MenuData* d = Data(m_levels[k].menu);
    if (!d || d->items.empty())
        return;
    const int n = int(d->items.size());
    int i = m_levels[k].selected;
    // Starts just outside the list so that the first step lands on an end. With three items, down
    // goes from -1 to 0 and up from 3 to 2.
    if (i < 0)
        i = step > 0 ? -1 : n;
    // At most one full round, so a menu made of separators alone ends the search with no
    // selection.
    for (int tries = 0; tries < n; ++tries) {
        i = (i + step + n) % n;
        if (Selectable(d->items[std::size_t(i)])) {
            Select(k, i, false);
            return;
        }
    }
}

void MenuTracker::StepBar(int step) {
    MenuData* d = m_bar ? Data(m_bar->Menu()) : nullptr;
    if (!d || d->items.empty())
        return;
    const int n = int(d->items.size());
    // Stepping keeps the mode: with a pop-up open the neighbour's opens too, otherwise just the
    // highlight moves. From item 0 a step of -1 wraps to the last.
    const bool open = !m_levels.empty();
    const int next = ((m_barItem < 0 ? 0 : m_barItem) + step + n) % n;
    if (open)
        OpenBarItem(next, true);
    else {
        m_barItem = next;
        m_bar->update();
    }
}

void MenuTracker::Mnemonic(char32_t ch) {
    const char32_t lower = QChar::toLower(ch);
    // In keyboard mode the character picks from the bar, and the first match decides, even if it
    // is disabled and nothing happens.
    if (m_levels.empty()) {
        MenuData* d = m_bar ? Data(m_bar->Menu()) : nullptr;
        for (std::size_t i = 0; d && i < d->items.size(); ++i)
            if (MnemonicOf(d->items[i].text) == lower) {
                const MenuItemRec rec = d->items[i];
                if (SubOf(rec))
                    OpenBarItem(int(i), true);
                else if (!Disabled(rec))
                    End(UINT(rec.id));
                return;
            }
        return;
    }
    const std::size_t k = m_levels.size() - 1;
    MenuLevel& l = m_levels[k];
    MenuData* d = Data(l.menu);
    if (!d)
        return;
    // A single match is chosen at once. Several are only selected in turn, so the user confirms
    // with Enter. Owner-drawn items are left out, as their text is not stored here.
    std::vector<int> matches;
    for (std::size_t i = 0; i < d->items.size(); ++i)
        if (!(d->items[i].flags & MF_OWNERDRAW) && MnemonicOf(d->items[i].text) == lower)
            matches.push_back(int(i));
    if (matches.size() == 1) {
        Select(k, matches[0], false);
        Choose(k, matches[0]);
        return;
    }
    if (matches.size() > 1) {
        // The first match after the current selection, wrapping round: with matches 1, 4 and 6,
        // selection 4 moves to 6, and 6 moves to 1.
        auto next = std::upper_bound(matches.begin(), matches.end(), l.selected);
        Select(k, next == matches.end() ? matches[0] : *next, false);
        return;
    }
    // Owner-drawn items: the owner knows their texts.
    const HMENU menu = l.menu;
    const LRESULT r =
        Send(WM_MENUCHAR, MAKEWPARAM(UINT(ch & 0xFFFF), MF_POPUP), reinterpret_cast<LPARAM>(menu));
    // The handler may have ended the menu or changed its levels; its answer then refers to a
    // pop-up that is no longer the deepest.
    if (m_done || m_levels.size() != k + 1 || m_levels[k].menu != menu)
        return;
    // The high word of the answer says what to do and the low word gives the item's position, not
    // its command id.
    switch (HIWORD(r)) {
        case MNC_EXECUTE:
            Select(k, int(LOWORD(r)), false);
            Choose(k, int(LOWORD(r)));
            break;
        case MNC_SELECT:
            Select(k, int(LOWORD(r)), false);
            break;
        case MNC_CLOSE:
            End(0);
            break;
        default:
            break;
    }
}

void MenuTracker::Key(QKeyEvent* e) {
    const int key = e->key();
    // Any other key between pressing and releasing Alt means that Alt was not meant on its own.
    if (key != Qt::Key_Alt)
        m_altPending = false;
    switch (key) {
        case Qt::Key_Up:
            if (!m_levels.empty())
                MoveSelection(-1);
            else if (m_bar)
                OpenBarItem(m_barItem, true);
            return;
        case Qt::Key_Down:
            if (!m_levels.empty())
                MoveSelection(1);
            else if (m_bar)
                OpenBarItem(m_barItem, true);
            return;
        case Qt::Key_Right: {
            // Right opens the selected item's sub-menu when it has an enabled one; otherwise it
            // moves to the next item of the bar.
            if (!m_levels.empty()) {
                const MenuLevel& l = m_levels.back();
                MenuData* d = Data(l.menu);
                if (d && l.selected >= 0 && SubOf(d->items[std::size_t(l.selected)]) &&
                    !Disabled(d->items[std::size_t(l.selected)])) {
                    OpenSelectedSub(true);
                    return;
                }
            }
            if (m_bar)
                StepBar(1);
            return;
        }
        case Qt::Key_Left:
            // Left leaves one sub-menu at a time, and at the first level moves along the bar.
            if (m_levels.size() > 1)
                CloseLevelsFrom(m_levels.size() - 1);
            else if (m_bar)
                StepBar(-1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!m_levels.empty())
                Choose(m_levels.size() - 1, m_levels.back().selected);
            else if (MenuData* d = m_bar ? Data(m_bar->Menu()) : nullptr;
                     d && m_barItem >= 0 && m_barItem < int(d->items.size())) {
                const MenuItemRec rec = d->items[std::size_t(m_barItem)];
                if (SubOf(rec))
                    OpenBarItem(m_barItem, true);
                else if (!Disabled(rec))
                    End(UINT(rec.id));
            }
            return;
        case Qt::Key_Escape:
            // Escape goes back one step at a time: sub-menu, then the bar's pop-up down to
            // keyboard mode, then out. A context menu's first level ends at once.
            if (m_levels.size() > 1)
                CloseLevelsFrom(m_levels.size() - 1);
            else if (m_levels.size() == 1 && m_bar) {
                CloseLevelsFrom(0);
                m_bar->update();  // the bar keeps the keyboard
            } else
                End(0);
            return;
        case Qt::Key_Alt:
            m_altPending = true;
            return;
        case Qt::Key_F10:
            End(0);
            return;
        default:
            break;
    }
    const QString text = e->text();
    // Taken as a full code point, so a character that needs two UTF-16 units is not cut in half.
    if (!text.isEmpty() && text[0].isPrint())
        Mnemonic(text.toUcs4().value(0));
}

bool MenuTracker::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
        case QEvent::ShortcutOverride:
            // Accepting this keeps Qt from running an application shortcut for the key; it then
            // arrives as an ordinary key press and is handled below.
            e->accept();
            return true;
        case QEvent::KeyPress:
            e->accept();
            Key(static_cast<QKeyEvent*>(e));
            return true;
        case QEvent::KeyRelease:
            if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Alt && m_altPending) {
                m_altPending = false;
                End(0);
            }
            // Releases are swallowed as well, so the focused window does not get the release of a
            // key whose press it never saw.
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            // A press outside the menus (in keyboard mode, with no pop-up to
            // grab the mouse) leaves them.
            auto* w = qobject_cast<QWidget*>(watched);
            // Presses on pop-ups are left to MenuPopup, and those on child widgets are let
            // through; what remains is a press on an ordinary top-level window.
            if (!w || !w->isWindow() || dynamic_cast<MenuPopup*>(w))
                return false;
            const QPoint global = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
            if (BarHit(global) >= 0)
                return false;
            End(0);
            return true;
        }
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------
// The strip of the menu bar

MenuBarStrip::MenuBarStrip(CWnd* frame, HMENU menu)
    : QWidget(frame->GetWidget()), m_frame(frame), m_menu(menu) {
    // Needed for hovering: without it Qt reports moves only while a button is held.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The strip has no layout to size it, so it watches its parent and follows the width.
    parentWidget()->installEventFilter(this);
    setGeometry(0, 0, parentWidget()->width(), GetSystemMetrics(SM_CYMENU));
}

bool MenuBarStrip::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parentWidget() && e->type() == QEvent::Resize)
        setGeometry(0, 0, parentWidget()->width(), height());
    // Just listens; the parent must still handle its own resize.
    return false;
}

// Worked out afresh on each call, so text and font changes need no invalidation. The result
// matches the menu's items by index. Each item is its label plus 7 on both sides, so a text of 30
// takes 44; the bottom row is left for the line below the bar.
std::vector<QRect> MenuBarStrip::Layout() const {
    std::vector<QRect> rects;
    MenuData* d = Data(m_menu);
    if (!d)
        return rects;
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, MenuFont());
    int x = 0;
    for (const MenuItemRec& rec : d->items) {
        const int w = int(TextSize(dc, Split(rec.text).first).cx) + 2 * kBarPad;
        rects.emplace_back(x, 0, w, height() - 1);
        x += w;
    }
    DeleteDC(dc);
    return rects;
}

int MenuBarStrip::HitTest(QPoint local) const {
    const std::vector<QRect> rects = Layout();
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(local))
            return int(i);
    return -1;
}

void MenuBarStrip::paintEvent(QPaintEvent*) {
    const std::vector<QRect> rects = Layout();
    MenuData* d = Data(m_menu);
    const bool tracking = g_tracker && g_tracker->bar() == this && !g_tracker->done();
    // The tracker's item is filled with the highlight colour; with no session on this strip, the
    // hovered item gets a frame instead.
    const int open = tracking ? g_tracker->barItem() : -1;
    PaintThroughGdi(this, [&](HDC dc) {
        Fill(dc, RECT{0, 0, width(), height()}, GetSysColor(COLOR_MENU));
        Fill(dc, RECT{0, height() - 1, width(), height()}, GetSysColor(COLOR_BTNSHADOW));
        for (std::size_t i = 0; d && i < d->items.size() && i < rects.size(); ++i) {
            const MenuItemRec& rec = d->items[i];
            const QRect q = rects[i];
            RECT r{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
            const bool hot = int(i) == open;
            if (hot)
                Fill(dc, r, GetSysColor(COLOR_HIGHLIGHT));
            else if (!tracking && int(i) == m_hover && !Disabled(rec)) {
                HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
                FrameRect(dc, &r, b);
                DeleteObject(b);
            }
            ::SetTextColor(dc, Disabled(rec) ? GetSysColor(COLOR_GRAYTEXT)
                               : hot         ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                             : GetSysColor(COLOR_MENUTEXT));
            DrawText(dc, Split(rec.text).first.c_str(), -1, &r,
                     DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        }
    });
}

void MenuBarStrip::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    const int hit = HitTest(e->position().toPoint());
    MenuData* d = Data(m_menu);
    if (hit < 0 || !d)
        return;
    const MenuItemRec rec = d->items[std::size_t(hit)];
    if (Disabled(rec))
        return;
    // A plain command waits for the release over the same item, so the user can still move away. A
    // pop-up opens on the press.
    if (!SubOf(rec)) {
        m_pressed = hit;
        return;
    }
    if (g_tracker)
        return;  // the running loop has the mouse
    // Not leaked: a tracker started without a loop deletes itself at the end of the session.
    auto* tracker = new MenuTracker(m_frame->m_hWnd, this, 0);
    tracker->OpenBarItem(hit, false);
}

void MenuBarStrip::mouseReleaseEvent(QMouseEvent* e) {
    // Cleared whatever happens next, so a release elsewhere cancels the press for good.
    const int pressed = std::exchange(m_pressed, -1);
    if (pressed >= 0 && HitTest(e->position().toPoint()) == pressed)
        if (MenuData* d = Data(m_menu); d && pressed < int(d->items.size()))
            m_frame->PostMessage(WM_COMMAND, MAKEWPARAM(UINT(d->items[std::size_t(pressed)].id), 0),
                                 0);
}

void MenuBarStrip::mouseMoveEvent(QMouseEvent* e) {
    const int hit = HitTest(e->position().toPoint());
    if (g_tracker && g_tracker->bar() == this && !g_tracker->done()) {
        // With no pop-up open the session is in keyboard mode, and the pointer leaves the
        // highlight alone.
        if (!g_tracker->levels().empty())
            g_tracker->MouseMove(e->globalPosition().toPoint());
        return;
    }
    if (hit != m_hover) {
        m_hover = hit;
        update();
    }
}

void MenuBarStrip::leaveEvent(QEvent*) {
    if (m_hover != -1) {
        m_hover = -1;
        update();
    }
}

// ---------------------------------------------------------------------------
// Windows and their menus

BOOL SetWindowMenu(CWnd* wnd, HMENU menu) {
    // Needs an existing widget and a window that is not a child: child windows have no menu bar.
    if (!wnd || !wnd->GetWidget() || (wnd->m_parent && (wnd->m_style & WS_CHILD)))
        return FALSE;
    // A session on this window's bar still refers to the old menu and strip, so it is ended before
    // either changes.
    if (g_tracker && g_tracker->bar() && g_tracker->bar()->Frame() == wnd)
        g_tracker->End(0);
    // An unknown handle counts as no menu. The menu replaced is not destroyed here; it remains
    // with whoever owns it.
    wnd->m_menu = IsMenu(menu) ? menu : nullptr;
    const int before = wnd->m_ncTop;
    if (!wnd->m_menu) {
        // The guarded pointer turns null by itself, so a later call creates a new strip.
        delete wnd->m_menuBar.data();
        wnd->m_ncTop = 0;
    } else {
        if (!wnd->m_menuBar) {
            auto* strip = new MenuBarStrip(wnd, menu);
            wnd->m_menuBar = strip;
            strip->show();
        } else {
            static_cast<MenuBarStrip*>(wnd->m_menuBar.data())->SetMenuHandle(menu);
        }
        wnd->m_ncTop = wnd->m_menuBar->height();
    }
    // Swapping one menu for another leaves the height alone and sends no WM_SIZE. When a strip of
    // 20 appears, the children move down by 20 within the widget; when it goes, they move back by
    // the same amount.
    if (before != wnd->m_ncTop) {
        // The client area moved and shrank: the children keep their client
        // positions, the window hears its new size.
        for (CWnd* child : wnd->m_children)
            if (QWidget* w = child->GetWidget())
                w->move(w->pos() + QPoint(0, wnd->m_ncTop - before));
        RECT client;
        wnd->GetClientRect(&client);
        wnd->ResizeSurface(client.right, client.bottom);
        wnd->GetWidget()->update();
        wnd->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    }
    return TRUE;
}

BOOL CWnd::SetMenu(CMenu* menu) {
    return SetWindowMenu(this, menu ? menu->m_hMenu : nullptr);
}

CMenu* CWnd::GetMenu() const {
    return CMenu::FromHandle(m_menu);
}

void CWnd::DrawMenuBar() {
    if (m_menuBar)
        m_menuBar->update();
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    return SetWindowMenu(CWnd::FromHandle(hwnd), menu);
}

HMENU GetMenu(HWND hwnd) {
    CWnd* wnd = CWnd::FromHandle(hwnd);
    CMenu* menu = wnd ? wnd->GetMenu() : nullptr;
    return menu ? menu->m_hMenu : nullptr;
}

// Blocks in a nested event loop until the menu ends. Returns the command id with TPM_RETURNCMD,
// otherwise whether something was chosen.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!IsMenu(menu))
        return FALSE;
    // Only one session can run, so an open one is cancelled before the new tracker registers
    // itself.
    if (g_tracker)
        g_tracker->End(0);
    MenuTracker tracker(owner, nullptr, flags);
    if (tracker.OpenLevel(menu, QPoint(x, y), 0, QRect(x, y, 0, 0)))
        tracker.Run();
    else
        tracker.End(0);
    const UINT result = tracker.result();
    // The owner is looked up again because it may have been destroyed during the loop. The command
    // is sent, not posted, so it has been handled by the time this returns.
    if (result && !(flags & TPM_RETURNCMD) && owner && CWnd::FromHandle(owner))
        ::SendMessage(owner, WM_COMMAND, MAKEWPARAM(result, 0), 0);
    return (flags & TPM_RETURNCMD) ? BOOL(result) : BOOL(result != 0);
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, void*) {
    return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}

// Gives screen coordinates. Items of the window's bar can be asked for at any time, those of a
// pop-up only while it is open; otherwise the result is FALSE and the rectangle is left untouched.
BOOL GetMenuItemRect(HWND window, HMENU menu, UINT position, RECT* rect) {
    if (!rect)
        return FALSE;
    QRect found;
    CWnd* wnd = CWnd::FromHandle(window);
    auto* strip = static_cast<MenuBarStrip*>(MenuBarStrip::Of(wnd));
    if (strip && strip->Menu() == menu) {
        const std::vector<QRect> rects = strip->Layout();
        if (position < rects.size())
            found = QRect(strip->mapToGlobal(rects[position].topLeft()), rects[position].size());
    } else if (g_tracker) {
        for (const MenuLevel& level : g_tracker->levels())
            if (level.menu == menu && level.widget && position < level.rects.size())
                found = QRect(level.widget->mapToGlobal(level.rects[position].topLeft()),
                              level.rects[position].size());
    }
    if (found.isNull())
        return FALSE;
    *rect =
        RECT{found.left(), found.top(), found.left() + found.width(), found.top() + found.height()};
    return TRUE;
}

BOOL EndMenu() {
    if (!g_tracker)
        return FALSE;
    g_tracker->End(0);
    return TRUE;
}

// The point is the mark's top-left corner. The radio dot takes 6 by 6 pixels and the check mark 7
// by 7.
void DrawMenuCheck(HDC dc, int x, int y, COLORREF colour, bool radio) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    if (radio) {
        HBRUSH brush = CreateSolidBrush(colour);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        RoundRect(dc, x, y, x + 6, y + 6, 6, 6);
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
    } else {
        // How far down each column of the check starts. Each is a stroke of three pixels, so the
        // mark falls to its lowest point at the third column and then rises to the right.
        static const int rows[7] = {2, 3, 4, 3, 2, 1, 0};
        for (int i = 0; i < 7; ++i) {
            MoveToEx(dc, x + i, y + rows[i], nullptr);
            LineTo(dc, x + i, y + rows[i] + 3);
        }
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

namespace pixvane::ui {

// The deepest open level, or null in keyboard mode and when no menu runs.
QWidget* ActiveMenuPopup() {
    if (!g_tracker || g_tracker->levels().empty())
        return nullptr;
    return g_tracker->levels().back().widget.data();
}

QWidget* MenuBarWidget(const CWnd* window) {
    return window ? MenuBarStrip::Of(window) : nullptr;
}

HMENU MeasuringMenu() {
    return g_measuring;
}

}  // namespace pixvane::ui

namespace pixvane::ui::detail {

namespace {
// Alt was the last system key pressed and no Alt+character has followed, so releasing it should
// activate the bar.
bool g_altAlone = false;
}  // namespace

// Returns true when the key was used for the bar, and false to leave it to the window's normal
// handling.
bool MenuBarKey(CWnd* window, UINT msg, WPARAM wParam) {
    if (!window || !window->GetMenu())
        return false;
    auto* strip = static_cast<MenuBarStrip*>(MenuBarWidget(window));
    // While a session runs its own event filter handles the keys; starting a second one here would
    // replace it in g_tracker.
    if (!strip || g_tracker)
        return false;
    switch (msg) {
        case WM_SYSKEYDOWN:
            // Any other system key clears the mark, so Alt+F4 or the like does not activate the
            // bar when Alt is released.
            g_altAlone = wParam == VK_MENU;
            if (wParam == VK_F10) {
                auto* tracker = new MenuTracker(window->m_hWnd, strip, 0);
                tracker->HotBarItem(0);
                return true;
            }
            return false;
        case WM_SYSKEYUP:
            // Read and cleared in one step, so that a second release without a new press does
            // nothing.
            if (wParam == VK_MENU && std::exchange(g_altAlone, false)) {
                auto* tracker = new MenuTracker(window->m_hWnd, strip, 0);
                tracker->HotBarItem(0);
                return true;
            }
            return false;
        case WM_SYSCHAR: {
            g_altAlone = false;
            MenuData* d = Data(strip->Menu());
            const char32_t lower = QChar::toLower(char32_t(wParam));
            for (std::size_t i = 0; d && i < d->items.size(); ++i)
                if (MnemonicOf(d->items[i].text) == lower && !Disabled(d->items[i])) {
                    // A plain command needs no session: it is posted at once, just as a click on
                    // it would be.
                    if (!SubOf(d->items[i])) {
                        window->PostMessage(WM_COMMAND, MAKEWPARAM(UINT(d->items[i].id), 0), 0);
                        return true;
                    }
                    auto* tracker = new MenuTracker(window->m_hWnd, strip, 0);
                    tracker->OpenBarItem(int(i), true);
                    return true;
                }
            return false;
        }
        default:
            return false;
    }
}

}  // namespace pixvane::ui::detail
