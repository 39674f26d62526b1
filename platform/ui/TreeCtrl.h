#pragma once

// CTreeCtrl: a tree view over QTreeWidget inside the window. Items are
// handles; a change of the selection reaches the parent as WM_NOTIFY with
// TVN_SELCHANGED and an NMTREEVIEW, whether the user or code made it.

#include <string>

#include "platform/ui/HostWnd.h"

class QTreeWidget;
class QTreeWidgetItem;

struct TREEITEM;
using HTREEITEM = TREEITEM*;
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(~std::uintptr_t(0xFFFF) | 0x0000);
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(~std::uintptr_t(0xFFFF) | 0x0002);

constexpr DWORD TVS_HASBUTTONS = 0x1, TVS_HASLINES = 0x2, TVS_LINESATROOT = 0x4,
                TVS_SHOWSELALWAYS = 0x20;
constexpr UINT TVE_COLLAPSE = 0x1, TVE_EXPAND = 0x2;
constexpr UINT TVN_SELCHANGEDA = 0xFFFFFE6E, TVN_SELCHANGEDW = 0xFFFFFE3D,
               TVN_SELCHANGED = TVN_SELCHANGEDW;
constexpr UINT TVC_UNKNOWN = 0, TVC_BYMOUSE = 1, TVC_BYKEYBOARD = 2;
constexpr UINT TVHT_NOWHERE = 0x1, TVHT_ONITEMLABEL = 0x4, TVHT_ONITEM = 0x46,
               TVHT_ONITEMRIGHT = 0x20;

struct TVITEM {
    UINT mask;
    HTREEITEM hItem;
    UINT state, stateMask;
    const char* pszText;
    int cchTextMax, iImage, iSelectedImage, cChildren;
    LPARAM lParam;
};

struct NMTREEVIEW {
    NMHDR hdr;
    UINT action;
    TVITEM itemOld;
    TVITEM itemNew;
    POINT ptDrag;
};

class CTreeCtrl : public CHostWnd {
public:
    CTreeCtrl();
    ~CTreeCtrl() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QTreeWidget* GetTree() const;

    // parent TVI_ROOT (or null) for a top item; only TVI_LAST placement.
    HTREEITEM InsertItem(const char* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    BOOL ItemHasChildren(HTREEITEM item) const;
    std::string GetItemText(HTREEITEM item) const;
    UINT GetCount() const;
    BOOL Expand(HTREEITEM item, UINT code);
    BOOL EnsureVisible(HTREEITEM item);
    HTREEITEM GetSelectedItem() const;
    BOOL SelectItem(HTREEITEM item);
    // The item at a point of the client area, null when none.
    HTREEITEM HitTest(POINT point, UINT* flags = nullptr) const;
    // Marks the item (null: none) as where a drag would drop, drawn lit
    // without changing the selection.
    BOOL SelectDropTarget(HTREEITEM item);
    HTREEITEM GetDropHilightItem() const { return m_drop; }

private:
    class Tree;
    QTreeWidgetItem* ItemOf(HTREEITEM item) const;
    void SelectionChanged(QTreeWidgetItem* now, QTreeWidgetItem* before);

    Tree* m_tree = nullptr;
    UINT m_action = TVC_UNKNOWN;
    HTREEITEM m_drop = nullptr;
};
