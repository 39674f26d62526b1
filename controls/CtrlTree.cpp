/*
 * Runs the drag of a tree item from the press to the drop. OnBeginDrag captures the mouse and
 * starts the scroll timer; mouse moves and timer ticks then keep m_hDropTarget up to date by
 * asking CanDropOn. Releasing the button ends the drag and calls MoveBranch, while Esc ends it and
 * moves nothing. EndDrag undoes what OnBeginDrag set up but leaves the dragged item and the
 * target, which the release still needs. The drag image is hidden while the highlight changes or
 * the tree scrolls under it.
 */
#include "controls/CtrlTree.h"

#include <QScrollBar>
#include <QTreeWidget>

#include "platform/ui/ImageDrag.h"
#include "platform/win/Sync.h"

namespace {

constexpr UINT_PTR kScrollTimer = 1;
constexpr UINT kScrollMs = 75;
constexpr DWORD kSlipMs = 80;  // a begin-drag this soon after the press is a slipped click
constexpr int kEdgeBand = 10;

// One line every 6 ticks in the first 20 pixels of the band and beyond,
// one tick faster for every 20 pixels further, down to every tick.
int TicksPerLine(int distance) {
    // At 45 pixels this gives 6 - 2 = 4 ticks, a line every 300 ms; from 100 pixels on it is 1.
    return std::max(1, 6 - distance / 20);
}

}  // namespace

CCtrlTree::CCtrlTree() = default;

CCtrlTree::~CCtrlTree() {
    if (m_bDragging)
        ImageList_EndDrag();
    ImageList_Destroy(m_pDragImage);
}

HTREEITEM CCtrlTree::CanDropOn(HTREEITEM item, BOOL) {
    // Climbs from the candidate to the root: the dragged item itself or anything below it is
    // refused, since a branch cannot move into itself. A null item gives null.
    for (HTREEITEM up = item; up; up = GetParentItem(up))
        if (up == m_hDragItem)
            return nullptr;
    return item;
}

void CCtrlTree::MoveBranch(HTREEITEM dragged, HTREEITEM target, BOOL) {
    Expand(target, TVE_EXPAND);
    // The copy is made before the original goes, because CopyBranch reads the original's items.
    HTREEITEM copy = CopyBranch(dragged, target, TVI_LAST, TRUE);
    DeleteItem(dragged);
    Select(copy, TVGN_CARET);
}

void CCtrlTree::OnDragBegin() {}

HTREEITEM CCtrlTree::CopyBranch(HTREEITEM item, HTREEITEM parent, HTREEITEM where, BOOL after) {
    int image = 0, selected = 0;
    GetItemImage(item, image, selected);
    const std::string text = GetItemText(item);
    const DWORD_PTR data = GetItemData(item);
    const UINT state = GetItemState(item, TVIS_STATEIMAGEMASK);
    HTREEITEM place = where;
    // There is no insert-before, so the copy goes after where's previous sibling, or first when
    // where has none.
    if (!after) {
        HTREEITEM before = GetPrevSiblingItem(where);
        place = before ? before : TVI_FIRST;
    }
    HTREEITEM copy = InsertItem(text.c_str(), image, selected, parent, place);
    if (!copy)
        return nullptr;
    SetItemData(copy, data);
    SetItemState(copy, state, TVIS_STATEIMAGEMASK);
    // Appending each child keeps their order. The new parent must not lie inside item, or this
    // walk would meet its own copies and never end.
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child))
        CopyBranch(child, copy, TVI_LAST, TRUE);
    return copy;
}

BOOL CCtrlTree::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // Only this tree's own begin-drag is taken; TRUE marks it handled.
        if (hdr && hdr->hwndFrom == m_hWnd && hdr->code == TVN_BEGINDRAG) {
            *result = OnBeginDrag(reinterpret_cast<NMTREEVIEW*>(lParam));
            return TRUE;
        }
    }
    return CTreeCtrl::OnChildNotify(msg, wParam, lParam, result);
}

void CCtrlTree::OnLButtonDown(UINT flags, POINT point) {
    SetFocus();
    // Stamped before the base class sees the press, since OnBeginDrag measures from it.
    m_dwPressTicks = GetTickCount();
    CTreeCtrl::OnLButtonDown(flags, point);
}

LRESULT CCtrlTree::OnBeginDrag(NMTREEVIEW* nm) {
    if (m_bDragging || !nm)
        return 0;
    // The unsigned difference survives the wrap of the tick count: a press at 0xFFFFFFF0 and a
    // drag at 0x10 are 32 ms apart.
    if (static_cast<DWORD>(GetTickCount() - m_dwPressTicks) < kSlipMs)
        return 0;
    OnDragBegin();
    m_hDragItem = nm->itemNew.hItem;
    m_hDropTarget = nullptr;
    m_pDragImage = CreateDragImage(m_hDragItem);
    if (!m_pDragImage)
        return 0;
    m_bDragging = TRUE;
    const POINT at = nm->ptDrag;
    POINT hot{8, 8};
    RECT full;
    if (HTREEITEM hit = HitTest(at); hit && GetItemRect(hit, &full, FALSE)) {
        int levels = 0;
        for (HTREEITEM up = hit; up; up = GetParentItem(up))
            ++levels;
        if (GetStyle() & TVS_LINESATROOT)
            --levels;
        const int scrolled = GetTree() ? GetTree()->horizontalScrollBar()->value() : 0;
        hot.x = at.x - levels * static_cast<int>(GetIndent()) + scrolled;
        hot.y = at.y - full.top;
    }
    ImageList_BeginDrag(m_pDragImage, 0, hot.x, hot.y);
    ImageList_DragEnter(GetSafeHwnd(), at.x, at.y);
    // With the capture the tree still gets the moves and the release once the pointer has left it.
    SetCapture();
    m_nScrollTimer = SetTimer(kScrollTimer, kScrollMs);
    return 0;
}

void CCtrlTree::OnMouseMove(UINT flags, POINT point) {
    if (m_bDragging) {
        ImageList_DragMove(point.x, point.y);
        HTREEITEM hit = HitTest(point);
        ImageList_DragShowNolock(FALSE);
        // Over no item the last target is asked about again. A null answer changes nothing, so the
        // earlier target stays lit and is still the one a release drops on.
        HTREEITEM target = hit ? CanDropOn(hit, FALSE) : CanDropOn(m_hDropTarget, TRUE);
        if (target) {
            m_hDropTarget = target;
            Select(target, TVGN_DROPHILITE);
            RECT text;
            // With the text from 40 to 56 the middle is 48, so y 48 counts as upper and 49 as
            // lower.
            m_bUpperHalf =
                GetItemRect(target, &text, TRUE) && point.y <= (text.top + text.bottom) / 2;
        }
        ImageList_DragShowNolock(TRUE);
    }
    CTreeCtrl::OnMouseMove(flags, point);
}

void CCtrlTree::OnTimer(UINT_PTR id) {
    if (!m_bDragging || id != kScrollTimer) {
        CTreeCtrl::OnTimer(id);
        return;
    }
    ++m_nTimerTicks;
    POINT cursor;
    GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    RECT client;
    GetClientRect(&client);
    // While the pointer rests no mouse moves arrive, so the tick places the image itself.
    ImageList_DragMove(cursor.x, cursor.y);
    // Taken before any scrolling; the lower band below uses it as the start of its walk.
    HTREEITEM t = CanDropOn(GetFirstVisibleItem(), cursor.y <= 0);
    if (cursor.y < client.top + kEdgeBand) {
        const int n = TicksPerLine(client.top + kEdgeBand - cursor.y);
        if (m_nTimerTicks % n == 0) {
            ImageList_DragShowNolock(FALSE);
            SendMessage(WM_VSCROLL, SB_LINEUP, 0);
            Select(t, TVGN_DROPHILITE);
            m_hDropTarget = t;
            ImageList_DragShowNolock(TRUE);
        }
    } else if (cursor.y > client.bottom - kEdgeBand) {
        const int n = TicksPerLine(cursor.y - (client.bottom - kEdgeBand));
        if (m_nTimerTicks % n == 0) {
            ImageList_DragShowNolock(FALSE);
            SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
            // With 10 rows visible, 9 steps lead from the first to the last. The walk stops early
            // when the items run out, which leaves no target.
            const int steps = static_cast<int>(GetVisibleCount()) - 1;
            for (int i = 0; t && i < steps; ++i)
                t = GetNextVisibleItem(t);
            HTREEITEM answer = t ? CanDropOn(t, cursor.y >= client.bottom) : nullptr;
            if (answer)
                Select(answer, TVGN_DROPHILITE);
            m_hDropTarget = answer;
            ImageList_DragShowNolock(TRUE);
        }
    }
    CTreeCtrl::OnTimer(id);
}

void CCtrlTree::EndDrag() {
    m_bDragging = FALSE;
    KillTimer(kScrollTimer);
    m_nScrollTimer = 0;
    ImageList_DragLeave(GetSafeHwnd());
    ImageList_EndDrag();
    if (GetCapture() == this)
        ReleaseCapture();
    ImageList_Destroy(m_pDragImage);
    m_pDragImage = nullptr;
    Select(nullptr, TVGN_DROPHILITE);
}

void CCtrlTree::OnLButtonUp(UINT flags, POINT point) {
    CTreeCtrl::OnLButtonUp(flags, point);
    if (!m_bDragging)
        return;
    // Ends the drag before MoveBranch changes the tree, so that no tick or highlight meets a
    // half-moved branch.
    EndDrag();
    HTREEITEM target = m_hDropTarget;
    HTREEITEM dragged = m_hDragItem;
    if (!target)
        return;
    // Checked again here because a derived CanDropOn may allow a target inside the dragged branch.
    for (HTREEITEM up = target; up; up = GetParentItem(up))
        if (up == dragged)
            return;
    m_hDragItem = nullptr;
    m_hDropTarget = nullptr;
    MoveBranch(dragged, target, !m_bUpperHalf);
}

BOOL CCtrlTree::PreTranslateMessage(MSG* msg) {
    if (m_bDragging && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        EndDrag();
        m_hDropTarget = nullptr;
        // TRUE keeps this Esc from being passed on, for instance to a dialog that would close on
        // it.
        return TRUE;
    }
    return CTreeCtrl::PreTranslateMessage(msg);
}
