#pragma once

// CTreeCtrl: a tree view over QTreeWidget inside the window. Items are
// handles; a change of the selection reaches the parent as WM_NOTIFY with
// TVN_SELCHANGED and an NMTREEVIEW, whether the user or code made it. A
// left-button drag of an item past the drag distance reaches it as
// TVN_BEGINDRAG (the widget then sees no more of that press); label editing
// asks TVN_BEGINLABELEDIT and reports TVN_ENDLABELEDIT, leaving the text to
// the parent; keys reach it as TVN_KEYDOWN and a right click as NM_RCLICK.
// An item opened or closed by the user or by Expand reaches it as
// TVN_ITEMEXPANDING, then TVN_ITEMEXPANDED, with action TVE_EXPAND or
// TVE_COLLAPSE (the change is made first; a non-zero answer to the first
// undoes it). An item whose children flag is set shows its button without
// children. WM_SETREDRAW freezes and frees the tree's drawing.

#include <string>

#include "platform/gdi/ImageList.h"
#include "platform/ui/HostWnd.h"
#include "platform/ui/ListCtrl.h"

class QTreeWidget;
class QTreeWidgetItem;

struct TREEITEM;
using HTREEITEM = TREEITEM*;
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(~std::uintptr_t(0xFFFF) | 0x0000);
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(~std::uintptr_t(0xFFFF) | 0x0001);
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(~std::uintptr_t(0xFFFF) | 0x0002);

constexpr DWORD TVS_HASBUTTONS = 0x1, TVS_HASLINES = 0x2, TVS_LINESATROOT = 0x4,
                TVS_EDITLABELS = 0x8, TVS_SHOWSELALWAYS = 0x20;
constexpr UINT TVE_COLLAPSE = 0x1, TVE_EXPAND = 0x2;
constexpr UINT TVN_SELCHANGEDA = 0xFFFFFE6E, TVN_SELCHANGEDW = 0xFFFFFE3D,
               TVN_SELCHANGED = TVN_SELCHANGEDW, TVN_BEGINDRAG = 0xFFFFFE38,
               TVN_BEGINLABELEDIT = 0xFFFFFE35, TVN_ENDLABELEDIT = 0xFFFFFE34,
               TVN_KEYDOWN = 0xFFFFFE64, TVN_ITEMEXPANDINGW = 0xFFFFFE3A,
               TVN_ITEMEXPANDEDW = 0xFFFFFE39, TVN_ITEMEXPANDING = TVN_ITEMEXPANDINGW,
               TVN_ITEMEXPANDED = TVN_ITEMEXPANDEDW;
constexpr UINT TVIF_TEXT = 0x1, TVIF_IMAGE = 0x2, TVIF_PARAM = 0x4, TVIF_STATE = 0x8,
               TVIF_SELECTEDIMAGE = 0x20, TVIF_CHILDREN = 0x40;
constexpr UINT TVIS_SELECTED = 0x2, TVIS_DROPHILITED = 0x8, TVIS_BOLD = 0x10, TVIS_EXPANDED = 0x20,
               TVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT TVGN_NEXT = 0x1, TVGN_PREVIOUS = 0x2, TVGN_FIRSTVISIBLE = 0x5,
               TVGN_NEXTVISIBLE = 0x6, TVGN_DROPHILITE = 0x8, TVGN_CARET = 0x9;
constexpr int TVSIL_NORMAL = 0;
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

struct NMTVDISPINFO {
    NMHDR hdr;
    TVITEM item;
};

struct NMTVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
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

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // parent TVI_ROOT (or null) for a top item; after is TVI_FIRST, TVI_LAST
    // or a child of parent.
    HTREEITEM InsertItem(const char* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(const char* text, int image, int selectedImage,
                         HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetFirstVisibleItem() const;
    // The next item shown below item (with its parents expanded).
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const;
    // The number of items the client area shows in full.
    UINT GetVisibleCount() const;
    BOOL GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const;
    UINT GetIndent() const;
    BOOL SetItemText(HTREEITEM item, const char* text);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
    // TVIS_BOLD, TVIS_EXPANDED, TVIS_SELECTED, TVIS_DROPHILITED and the
    // state-image bits.
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
    // The normal image list, not owned; the items show its pictures.
    HIMAGELIST SetImageList(HIMAGELIST list, int which);
    HIMAGELIST GetImageList(int which) const { return which == TVSIL_NORMAL ? m_images : nullptr; }
    // Item's picture and text on a clear background, for the image drag;
    // the caller owns it.
    HIMAGELIST CreateDragImage(HTREEITEM item);
    // TVGN_CARET selects, TVGN_DROPHILITE marks the drop target.
    BOOL Select(HTREEITEM item, UINT code);
    // Opens the text editor over the item's label; null when the parent
    // refuses or the item cannot be shown.
    BOOL EditLabel(HTREEITEM item);
    BOOL IsEditingLabel() const;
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

    // TVIF_TEXT (into pszText, cchTextMax bytes), TVIF_IMAGE,
    // TVIF_SELECTEDIMAGE, TVIF_PARAM, TVIF_STATE and TVIF_CHILDREN (1 when
    // the children flag is set or the item has children). SetItem does not
    // take text on reading: pszText is set from it.
    BOOL GetItem(TVITEM* item) const;
    BOOL SetItem(const TVITEM* item);
    COLORREF GetBkColor() const;
    // The hosted tree's own bars (SB_HORZ, SB_VERT); the window has none.
    BOOL GetScrollInfo(int bar, SCROLLINFO* info, UINT mask = SIF_ALL) const;
    int SetScrollInfo(int bar, const SCROLLINFO* info, BOOL redraw = TRUE);

private:
    class Tree;
    class LabelEdit;
    QTreeWidgetItem* ItemOf(HTREEITEM item) const;
    void SelectionChanged(QTreeWidgetItem* now, QTreeWidgetItem* before);
    LRESULT Notify(NMHDR* hdr);
    void NotifyBeginDrag(QTreeWidgetItem* item, POINT point);
    void EndLabelEdit(bool accept);
    void ApplyImage(QTreeWidgetItem* item) const;
    void ExpandChanged(QTreeWidgetItem* item, bool expanded);

    Tree* m_tree = nullptr;
    UINT m_action = TVC_UNKNOWN;
    HTREEITEM m_drop = nullptr;
    HIMAGELIST m_images = nullptr;
    LabelEdit* m_edit = nullptr;
    QTreeWidgetItem* m_editItem = nullptr;
    bool m_quietExpand = false;  // a change by state or undone: no notification
};
