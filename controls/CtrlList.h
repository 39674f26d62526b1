#pragma once

// CCtrlList: the list the program's list views are built on. It drags the
// selected items with a picture that travels over other windows (lists and
// trees light the item under the pointer), scrolls while the pointer rests
// near the top or bottom edge, reorders the items when they are dropped
// inside the list, and opens a drop-down list or a text editor over a
// report cell. A reorder reaches the parent as WM_USER+20; drops on other
// windows reach OnDropOnTree and OnDropOnList.

#include <string>
#include <vector>

#include "controls/CtrlComboBox.h"
#include "controls/CtrlListEdit.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/TreeCtrl.h"

constexpr UINT WM_CTRLLIST_CHANGED = WM_USER + 20;
// The control id of the cell editors.
constexpr UINT kCellEditorId = 4660;

class CCtrlList : public CListCtrl {
public:
    CCtrlList();
    ~CCtrlList() override;

    // Where the drag picture is shown and drops may go; the list itself when
    // unset, and then drops only reorder.
    void SetDragWnd(CWnd* wnd) { m_pDragWnd = wnd; }
    CWnd* GetDragWnd() const { return m_pDragWnd; }
    BOOL IsDragging() const { return m_dragging; }
    // The picture of the drag under way, null outside one.
    HIMAGELIST GetDragImageList() const { return m_dragImage; }

    // The index before which items dropped at point (client coordinates)
    // go: 0 for an empty list, -1 when no item qualifies.
    int GetDropIndex(POINT point);
    // The item under point, -1 for none; in report view its column too.
    int HitTestCell(POINT point, int* column = nullptr);

    // A drop-down list over a report cell; the list of choices wins when
    // both are given. Null when the cell cannot be shown or is too narrow.
    CCtrlComboInList* ShowCellCombo(int item, int column, int selection,
                                    const std::vector<std::string>* list,
                                    const std::vector<std::string>* array, int rows);
    CCtrlComboInList* EditCellCombo(int item, int column, const std::vector<std::string>& choices,
                                    int selection, int rows);
    // The text editor over a report cell, with an input mask (null: none).
    CCtrlListEdit* EditCellText(int item, int column, const char* text, const char* mask);

    // The drag picture of item: its bounds, a "+" badge when several items
    // are selected, the mask colour RGB(0,255,0) where nothing was drawn.
    HIMAGELIST CreateDragImageEx(int item);

    virtual void OnDropOnTree(CTreeCtrl* tree, HTREEITEM item);
    virtual void OnDropOnList(CListCtrl* list, int item);
    virtual void NotifyChanged();

    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    LRESULT OnBeginDrag(NMLISTVIEW* nm);
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnTimer(UINT_PTR id) override;
    // A capture taken away mid-drag (a dialog, the window going) ends the
    // drag without a drop, so the picture does not stay behind.
    void OnCaptureChanged(CWnd* newCapture) override;

private:
    bool Report() const { return (GetStyle() & 1) != 0; }
    CWnd* DragWnd() { return m_pDragWnd ? m_pDragWnd : this; }
    void StartScroll(int id);
    void StopScroll(int id);
    bool ScrollStep(int id);
    void TrackDropTarget(POINT point);
    // Takes the drop highlights off the drop window's items; the items
    // stay known for the drop.
    void RemoveHighlights();
    void Reorder(POINT point);
    // Ends the drag: timers, capture, highlights, the picture.
    void StopDrag();
    // The cell's editor rectangle; false when none can be placed.
    bool CellEditorRect(int item, int column, RECT* rect, RECT* row);

    bool m_dragging = false;
    bool m_stopping = false;
    HIMAGELIST m_dragImage = nullptr;
    int m_scrollTimer = 0;
    CWnd* m_pDragWnd = nullptr;
    // The window under the pointer, by handle: it may go during the drag.
    HWND m_dropHwnd = nullptr;
    HTREEITEM m_treeDropItem = nullptr;
    int m_listDropItem = -1;
};
