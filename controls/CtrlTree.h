#pragma once

// CCtrlTree: a tree in which the user drags an item with its children onto
// another item. The dragged picture follows the pointer, the item under it
// is lit as the drop target, the tree scrolls while the pointer rests near
// its top or bottom edge, Esc cancels, and the release moves the branch.
// Which targets are allowed, how a branch moves and what a drag start does
// are for derived trees to decide; this one tells its owner nothing.

#include "platform/ui/TreeCtrl.h"

class CCtrlTree : public CTreeCtrl {
public:
    CCtrlTree();
    ~CCtrlTree() override;

    // The item to light and drop on, null for none. fromTimer is set when
    // the call comes from the scroll timer or a move over no item.
    virtual HTREEITEM CanDropOn(HTREEITEM item, BOOL fromTimer);
    // below: the pointer was on the lower half of the target.
    virtual void MoveBranch(HTREEITEM dragged, HTREEITEM target, BOOL below);
    virtual void OnDragBegin();

    // Copies item and, depth first, its children under parent: after where,
    // or (after clear) in where's place, before it. Text, images, item data
    // and check state go along; expanded states do not.
    HTREEITEM CopyBranch(HTREEITEM item, HTREEITEM parent, HTREEITEM where, BOOL after);

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    BOOL IsDragging() const { return m_bDragging; }
    HTREEITEM GetDragItem() const { return m_hDragItem; }
    HTREEITEM GetDropTarget() const { return m_hDropTarget; }
    // Ticks of the scroll timer over every drag so far.
    unsigned GetTimerTicks() const { return m_nTimerTicks; }

protected:
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnTimer(UINT_PTR id) override;

private:
    LRESULT OnBeginDrag(NMTREEVIEW* nm);
    // Drag image, timer, capture and highlight let go, nothing moved.
    void EndDrag();

    HIMAGELIST m_pDragImage = nullptr;
    BOOL m_bDragging = FALSE;
    HTREEITEM m_hDragItem = nullptr;
    HTREEITEM m_hDropTarget = nullptr;
    DWORD m_dwPressTicks = 0;
    UINT_PTR m_nScrollTimer = 0;
    unsigned m_nTimerTicks = 0;
    BOOL m_bUpperHalf = FALSE;
};
