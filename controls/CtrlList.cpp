/*
 * Adds drag and drop, cell hit testing and in-place cell editors to a list control. A begin-drag
 * notification builds the drag picture and captures the mouse; mouse moves then shift the picture,
 * scroll near the edges and track the window and item under the pointer. Releasing the button ends
 * the drag before it reorders this list or calls a drop handler, while losing the capture cancels
 * it. The drop window and drop items are shared by these steps and must outlive StopDrag, because
 * the release reads them afterwards. The cell editors share one routine that scrolls the cell into
 * view and computes their rectangle.
 */
#include "controls/CtrlList.h"

#include <QComboBox>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/Brush.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/Font.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/ImageDrag.h"

namespace {

// Pixels of exactly this colour become transparent in the drag picture, including any in the
// item's own image.
constexpr COLORREF kMaskColour = RGB(0, 255, 0);
constexpr UINT kScrollMs = 150;

// The right and bottom edges lie outside, as usual for a RECT: 0 to 10 holds 9 but not 10.
bool Contains(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

CCtrlList::CCtrlList() = default;

CCtrlList::~CCtrlList() {
    // The drag has to end before the picture it shows is destroyed.
    if (m_dragging)
        ImageList_EndDrag();
    ImageList_Destroy(m_dragImage);
}

// Does nothing here. The item is null when the pointer met no tree item during the drag.
void CCtrlList::OnDropOnTree(CTreeCtrl*, HTREEITEM) {}

// Does nothing here. The index is -1 when no list item was marked as the target.
void CCtrlList::OnDropOnList(CListCtrl*, int) {}

void CCtrlList::NotifyChanged() {
    // Posted, not sent, so the parent reacts only after the current mouse handling has finished.
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_CTRLLIST_CHANGED, 0, 0);
}

BOOL CCtrlList::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // Only this list's own notification counts; those of a child such as the header go on to
        // the base class.
        if (hdr && hdr->hwndFrom == m_hWnd && hdr->code == LVN_BEGINDRAG) {
            *result = OnBeginDrag(reinterpret_cast<NMLISTVIEW*>(lParam));
            return TRUE;
        }
    }
    return CListCtrl::OnChildNotify(msg, wParam, lParam, result);
}

// ---- the drag picture

HIMAGELIST CCtrlList::CreateDragImageEx(int item) {
    RECT bounds;
    if (!GetItemRect(item, &bounds, LVIR_BOUNDS))
        return nullptr;
    const int w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    if (w <= 0 || h <= 0)
        return nullptr;
    // One pixel per logical pixel, as the image list keeps its images.
    HDC screen = GetDC();
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    const RECT all{0, 0, w, h};
    HBRUSH green = CreateSolidBrush(kMaskColour);
    // Whatever the item does not paint over stays in the mask colour and turns transparent below.
    FillRect(dc, &all, green);
    DeleteObject(green);

    POINT corner{0, 0};
    if (HIMAGELIST own = CreateDragImage(item, &corner)) {
        if (Report()) {
            ImageList_Draw(own, 0, dc, 0, 0, ILD_NORMAL);
        } else {
            // The icon's square only, without the label below it.
            const QImage part = ImageList_GetImage(own, 0).copy(8, 0, 96, 96);
            // The square is cut out at x = 8 and drawn back at x = 8, so the icon keeps its place
            // within the item.
            if (HIMAGELIST square = ImageList_Create(96, 96, ILC_COLOR32, 1, 1)) {
                ImageList_AddImage(square, part);
                ImageList_Draw(square, 0, dc, 8, 0, ILD_NORMAL);
                ImageList_Destroy(square);
            }
        }
        ImageList_Destroy(own);
    }

    // The picture shows only the dragged item, so a "+" badge stands for the rest of the
    // selection. In a picture of 100 by 120 outside report view it covers x 83 to 99 and y 103 to
    // 119.
    if (GetSelectedCount() > 1) {
        const RECT badge = Report() ? RECT{0, 0, 16, 16} : RECT{w - 17, h - 17, w - 1, h - 1};
        FillRect(dc, &badge, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        LOGFONT lf{};
        // A negative height asks for the character height without the internal leading. Ten points
        // at 96 dpi give -13.
        lf.lfHeight = -MulDiv(10, dpi > 0 ? dpi : 96, 72);
        lf.lfWeight = FW_NORMAL;
        std::strcpy(lf.lfFaceName, "Arial");
        HFONT font = CreateFontIndirect(&lf);
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        RECT text = badge;
        DrawText(dc, "+", 1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, oldFont);
        DeleteObject(font);
        FrameRect(dc, &badge, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    }

    // The bitmap has to leave the DC before the image list can read it and before it can be
    // deleted.
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    HIMAGELIST list = ImageList_Create(w, h, ILC_COLOR32 | ILC_MASK, 1, 1);
    // If adding fails the result is null, and OnBeginDrag then starts no drag.
    if (list && ImageList_AddMasked(list, bitmap, kMaskColour) < 0) {
        ImageList_Destroy(list);
        list = nullptr;
    }
    DeleteObject(bitmap);
    return list;
}

// ---- dragging

LRESULT CCtrlList::OnBeginDrag(NMLISTVIEW* nm) {
    if (m_dragging || !nm)
        return 0;
    const int item = nm->iItem;
    HIMAGELIST image = CreateDragImageEx(item);
    if (!image)
        return 0;
    RECT bounds;
    GetItemRect(item, &bounds, LVIR_BOUNDS);
    POINT corner{bounds.left, bounds.top};
    if (m_pDragWnd) {
        ClientToScreen(&corner);
        m_pDragWnd->ScreenToClient(&corner);
    }
    const POINT click = nm->ptAction;
    // The offsets are the grip point within the picture. Without a separate drag window, an item
    // at (10, 40) clicked at (25, 52) is held at (15, 12). Until this call succeeds the picture
    // belongs to this function; afterwards m_dragImage holds it for StopDrag or the destructor.
    if (!ImageList_BeginDrag(image, 0, click.x - corner.x, click.y - corner.y)) {
        ImageList_Destroy(image);
        return 0;
    }
    m_dragImage = image;
    ImageList_DragEnter(DragWnd()->GetSafeHwnd(), click.x, click.y);
    m_dragging = true;
    m_treeDropItem = nullptr;
    m_listDropItem = -1;
    // The list itself is the first target, so releasing without a move counts as a drop here.
    m_dropHwnd = m_hWnd;
    // With the capture, moves and the release arrive even when the pointer is outside the list.
    SetCapture();
    return 0;
}

void CCtrlList::StartScroll(int id) {
    // Each mouse move inside an edge zone calls this again; returning early keeps the scrolling at
    // the timer's pace.
    if (m_scrollTimer == id)
        return;
    m_scrollTimer = id;
    ScrollStep(id);
    SetTimer(id, kScrollMs);
}

void CCtrlList::StopScroll(int id) {
    KillTimer(id);
    // The other direction may already be recorded: entering the top zone from the bottom one
    // starts 1 and then stops 2, and 1 must stay.
    if (m_scrollTimer == id)
        m_scrollTimer = 0;
}

// Scrolls one step up for timer 1 or down for timer 2; false means there was no scroll
// information. At either end the timer is killed but m_scrollTimer stays set, so StartScroll does
// not start it again until the pointer has left the zone.
bool CCtrlList::ScrollStep(int id) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(SB_VERT, &info))
        return false;
    // The drag picture is hidden while the list moves under it, or it would leave traces behind.
    ImageList_DragShowNolock(FALSE);
    if (GetItemCount() > 0) {
        RECT first;
        GetItemRect(0, &first, LVIR_BOUNDS);
        int step = first.bottom - first.top;
        // Icon items are tall, so they scroll by half an item.
        if (!Report())
            step /= 2;
        if (id == 1) {
            if (info.nPos == info.nMin) {
                KillTimer(1);
            } else {
                Scroll(SIZE{0, -step});
                UpdateWindow();
            }
        } else {
            // The last reachable position is below nMax by the page size less one: a range of 0 to
            // 99 with a page of 10 ends at 90.
            if (info.nPos == info.nMax - static_cast<int>(info.nPage) + 1) {
                KillTimer(2);
            } else {
                Scroll(SIZE{0, step});
                UpdateWindow();
            }
        }
    }
    ImageList_DragShowNolock(TRUE);
    return true;
}

void CCtrlList::OnTimer(UINT_PTR id) {
    if (!m_dragging || (id != 1 && id != 2) || !ScrollStep(static_cast<int>(id)))
        CListCtrl::OnTimer(id);
}

// Needs m_dropHwnd and the item fields as they were when the mark was set, so it has to run before
// they are changed. The casts skip a window that is no longer a tree or list.
void CCtrlList::RemoveHighlights() {
    CWnd* drop = CWnd::FromHandle(m_dropHwnd);
    if (m_treeDropItem)
        if (auto* tree = dynamic_cast<CTreeCtrl*>(drop)) {
            tree->SelectDropTarget(nullptr);
            tree->Invalidate();
        }
    if (m_listDropItem >= 0)
        if (auto* list = dynamic_cast<CListCtrl*>(drop)) {
            list->SetItemState(m_listDropItem, 0, LVIS_DROPHILITED);
            list->RedrawItems(m_listDropItem, m_listDropItem);
            list->UpdateWindow();
        }
}

void CCtrlList::TrackDropTarget(POINT point) {
    RECT area;
    DragWnd()->GetWindowRect(&area);
    POINT screen = point;
    ClientToScreen(&screen);
    // Outside the drag window's area the last target stays in force.
    if (!Contains(area, screen))
        return;
    CWnd* under = WindowFromPoint(screen);
    if (!under)
        return;
    if (under != CWnd::FromHandle(m_dropHwnd)) {
        ImageList_DragShowNolock(FALSE);
        // The old window's marks go while m_dropHwnd still names it.
        RemoveHighlights();
        m_treeDropItem = nullptr;
        m_listDropItem = -1;
        m_dropHwnd = under->GetSafeHwnd();
        ImageList_DragShowNolock(TRUE);
    }
    POINT local = screen;
    under->ScreenToClient(&local);
    if (auto* tree = dynamic_cast<CTreeCtrl*>(under)) {
        HTREEITEM hit = tree->HitTest(local);
        // Blank space gives no hit and leaves the last item marked as the target. Testing for a
        // change avoids hiding and showing the picture at each move.
        if (hit && hit != m_treeDropItem) {
            ImageList_DragShowNolock(FALSE);
            tree->SelectDropTarget(hit);
            m_treeDropItem = hit;
            ImageList_DragShowNolock(TRUE);
        }
    } else if (auto* list = dynamic_cast<CListCtrl*>(under); list && !Report()) {
        const int hit = list->HitTest(local);
        if (hit >= 0 && hit != m_listDropItem) {
            ImageList_DragShowNolock(FALSE);
            if (m_listDropItem >= 0) {
                list->SetItemState(m_listDropItem, 0, LVIS_DROPHILITED);
                list->RedrawItems(m_listDropItem, m_listDropItem);
            }
            list->SetItemState(hit, LVIS_DROPHILITED, LVIS_DROPHILITED);
            list->RedrawItems(hit, hit);
            m_listDropItem = hit;
            list->UpdateWindow();
            ImageList_DragShowNolock(TRUE);
        }
    }
}

void CCtrlList::OnMouseMove(UINT flags, POINT point) {
    if (m_dragging) {
        ImageList_DragMove(point.x, point.y);
        RECT client;
        GetClientRect(&client);
        int zone = 25, top = client.top;
        if (Report()) {
            zone = 15;
            if (CHeaderCtrl* header = GetHeaderCtrl()) {
                RECT r;
                header->GetWindowRect(&r);
                ScreenToClient(&r);
                // In report view the top zone starts below the header: with its bottom at 20,
                // scrolling up begins at y = 35 or less.
                top = r.bottom;
            }
        }
        if (point.x >= client.left && point.x < client.right) {
            // There is no upper limit, so scrolling goes on while the pointer is above the list;
            // the bottom zone works likewise.
            if (point.y <= top + zone)
                StartScroll(1);
            else
                StopScroll(1);
            if (point.y >= client.bottom - zone)
                StartScroll(2);
            else
                StopScroll(2);
        }
        TrackDropTarget(point);
    }
    CListCtrl::OnMouseMove(flags, point);
}

void CCtrlList::OnLButtonUp(UINT flags, POINT point) {
    if (!m_dragging) {
        // The plain list's click handling (selection, NM_CLICK).
        CListCtrl::OnLButtonUp(flags, point);
        return;
    }
    // StopDrag clears the marks but leaves the target fields, which are read below and reset only
    // at the end.
    StopDrag();
    CWnd* drop = CWnd::FromHandle(m_dropHwnd);
    // Without a separate drag window each drop is a reordering, wherever the pointer was released.
    if (!m_pDragWnd || drop == this) {
        Reorder(point);
    } else if (auto* tree = dynamic_cast<CTreeCtrl*>(drop)) {
        OnDropOnTree(tree, m_treeDropItem);
    } else if (auto* list = dynamic_cast<CListCtrl*>(drop)) {
        OnDropOnList(list, m_listDropItem);
    }
    m_treeDropItem = nullptr;
    m_listDropItem = -1;
    m_dropHwnd = nullptr;
}

void CCtrlList::StopDrag() {
    // ReleaseCapture can lead to OnCaptureChanged while m_dragging is still true; this flag keeps
    // that from stopping the drag a second time.
    m_stopping = true;
    KillTimer(1);
    KillTimer(2);
    m_scrollTimer = 0;
    if (CWnd::GetCapture() == this)
        ReleaseCapture();
    RemoveHighlights();
    m_dragging = false;
    ImageList_DragLeave(DragWnd()->GetSafeHwnd());
    ImageList_EndDrag();
    ImageList_Destroy(m_dragImage);
    m_dragImage = nullptr;
    m_stopping = false;
}

void CCtrlList::OnCaptureChanged(CWnd* newCapture) {
    // Another window took the mouse, so the drag is dropped without reordering or calling a
    // handler.
    if (m_dragging && !m_stopping && newCapture != this) {
        StopDrag();
        m_treeDropItem = nullptr;
        m_listDropItem = -1;
        m_dropHwnd = nullptr;
    }
    CListCtrl::OnCaptureChanged(newCapture);
}

// Takes the selected items out and puts them back together at the drop index. With A B C D E, B
// and D selected and a drop at 4, removing D and B lowers the index to 2, and inserting them gives
// A C B D E.
void CCtrlList::Reorder(POINT point) {
    int at = GetDropIndex(point);
    // No usable place: the order stays and the parent is not told.
    if (at < 0)
        return;
    CHeaderCtrl* header = GetHeaderCtrl();
    const int subs = header ? std::max(0, header->GetItemCount() - 1) : 0;
    struct Saved {
        std::string text;
        int image;
        LPARAM data;
        UINT state;
        std::vector<std::string> subTexts;
    };
    const int count = GetItemCount();
    std::vector<POINT> positions(static_cast<size_t>(count));
    std::vector<Saved> moved;
    // Going from the end keeps the lower indexes valid while items are deleted.
    for (int i = count - 1; i >= 0; --i) {
        GetItemPosition(i, &positions[static_cast<size_t>(i)]);
        if (!(GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED))
            continue;
        // Whole texts: an item's text may be a path longer than any
        // buffer of the original size.
        Saved saved;
        saved.text = GetItemText(i, 0);
        LVITEM item{};
        item.mask = LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
        item.iItem = i;
        item.stateMask = LVIS_FOCUSED | LVIS_SELECTED | LVIS_DROPHILITED;
        GetItem(&item);
        saved.image = item.iImage;
        saved.data = item.lParam;
        saved.state = item.state;
        for (int s = 1; s <= subs; ++s)
            saved.subTexts.push_back(GetItemText(i, s));
        // Inserting at the front undoes the backward walk, so the items keep their order among
        // themselves.
        moved.insert(moved.begin(), std::move(saved));
        DeleteItem(i);
        if (i < at)
            --at;
    }
    for (Saved& saved : moved) {
        LVITEM item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
        item.iItem = at;
        // Points into the saved text, which has to live until InsertItem returns.
        item.pszText = saved.text.data();
        item.iImage = saved.image;
        item.lParam = saved.data;
        item.state = saved.state;
        item.stateMask = LVIS_FOCUSED | LVIS_SELECTED | LVIS_DROPHILITED;
        const int index = InsertItem(&item);
        for (int s = 1; s <= subs && index >= 0; ++s)
            SetItemText(index, s, saved.subTexts[static_cast<size_t>(s - 1)].c_str());
        ++at;
    }
    // The slots stay where they were; the items move into them.
    for (int j = 0; j < count && j < GetItemCount(); ++j)
        SetItemPosition(j, positions[static_cast<size_t>(j)]);
    Invalidate();
    NotifyChanged();
}

// ---- geometry

int CCtrlList::GetDropIndex(POINT point) {
    // The result runs from 0 to the item count, meaning "insert before this index", or is -1 when
    // no item fits.
    const int count = GetItemCount();
    if (count == 0)
        return 0;
    bool horizontal = false;
    if (!Report()) {
        RECT first;
        GetItemRect(0, &first, LVIR_BOUNDS);
        if (count == 1) {
            // The view spans the client area at least.
            RECT view{0, 0, 0, 0}, client;
            GetViewRect(&view);
            GetClientRect(&client);
            const int width = std::max<int>(view.right - view.left, client.right - client.left);
            horizontal = width >= 3 * (first.right - first.left);
        } else {
            RECT second;
            GetItemRect(1, &second, LVIR_BOUNDS);
            // Two first items on the same line mean the items run across, so x decides the place;
            // otherwise y does. A single item is judged by room instead: a view 300 wide holds
            // three items of 100 and counts as running across.
            horizontal = first.top == second.top;
        }
    }
    int anchor = HitTest(point);
    if (anchor < 0) {
        if (Report()) {
            POINT first{0, 0};
            GetItemPosition(0, &first);
            // A miss in report view lies above the rows, which means the front, or else goes to
            // the end.
            return point.y < first.y ? 0 : count;
        }
        long best = 0;
        for (int i = 0; i < count; ++i) {
            RECT r;
            GetItemRect(i, &r, LVIR_BOUNDS);
            long distance;
            if (horizontal) {
                // Only items at the pointer's height compete, or a nearer one from another row
                // could win. If there are none, the result is -1.
                if (point.y < r.top || point.y >= r.bottom)
                    continue;
                distance = std::min(std::labs(point.x - r.left), std::labs(point.x - r.right));
            } else {
                distance = std::min(std::labs(point.y - r.top), std::labs(point.y - r.bottom));
            }
            // The first candidate is taken whatever its distance, because best holds no real value
            // yet.
            if (anchor < 0 || distance < best) {
                anchor = i;
                best = distance;
            }
        }
        if (anchor < 0)
            return -1;
    }
    RECT r;
    GetItemRect(anchor, &r, LVIR_BOUNDS);
    const bool after =
        horizontal ? point.x >= (r.left + r.right) / 2 : point.y >= (r.top + r.bottom) / 2;
    // The second half of an item means the place after it: for item 3 spanning 100 to 200, 149
    // gives 3 and 150 gives 4.
    return anchor + (after ? 1 : 0);
}

int CCtrlList::HitTestCell(POINT point, int* column) {
    if (column)
        *column = 0;
    if ((GetStyle() & LVS_TYPEMASK) != LVS_REPORT)
        return HitTest(point);
    const int top = GetTopIndex();
    // One row beyond the full page is included, for a row that is partly visible: top 5 with 10
    // per page checks up to row 15.
    const int last = std::min(top + GetCountPerPage(), GetItemCount() - 1);
    for (int i = std::max(0, top); i <= last; ++i) {
        RECT row;
        if (!GetItemRect(i, &row, LVIR_BOUNDS) || point.y < row.top || point.y >= row.bottom)
            continue;
        int x = row.left;
        for (int c = 0; c < GetColumnCount(); ++c) {
            const int width = GetColumnWidth(c);
            // A shared edge belongs to the left column, which is tested first: with a first column
            // 50 wide from 0, x = 50 is still column 0.
            if (point.x >= x && point.x <= x + width) {
                if (column)
                    *column = c;
                return i;
            }
            x += width;
        }
    }
    return -1;
}

// Computes the editor's place in list coordinates and also fills in the whole row's rectangle. The
// row is scrolled into view first, as its rectangle is valid only after that. On false neither
// rectangle has been written.
bool CCtrlList::CellEditorRect(int item, int column, RECT* rect, RECT* row) {
    if (!EnsureVisible(item, TRUE))
        return false;
    if (column < 0 || column >= GetColumnCount() || GetColumnWidth(column) <= 9)
        return false;
    auto start = [&] {
        GetItemRect(item, row, LVIR_BOUNDS);
        int x = row->left;
        for (int c = 0; c < column; ++c)
            x += GetColumnWidth(c);
        return x;
    };
    RECT client;
    GetClientRect(&client);
    int x = start();
    if (x < 0 || x > client.right) {
        Scroll(SIZE{x, 0});
        // Scrolling moved the row, so its rectangle and the column's start are read again.
        x = start();
    }
    rect->left = x + 4;
    // The editor is three pixels narrower than the column: with x at 100 and a width of 60 it runs
    // from 104 to 161, unless the client area ends earlier.
    rect->right = std::min<int>(rect->left + GetColumnWidth(column) - 3, client.right);
    rect->top = row->top;
    rect->bottom = row->bottom;
    return true;
}

// ---- cell editors

CCtrlComboInList* CCtrlList::ShowCellCombo(int item, int column, int selection,
                                           const std::vector<std::string>* list,
                                           const std::vector<std::string>* array, int rows) {
    RECT rect, row;
    if (!CellEditorRect(item, column, &rect, &row))
        return nullptr;
    // A combo box's height is its closed field's here: it covers the row,
    // and the row count is the open list's length.
    rect.top -= 2;
    rect.bottom += 2;
    // The combo gets its own copy of the choices, so the caller's vector need not outlive the
    // call. The list wins if both are given; with neither, the combo is empty.
    std::vector<std::string> choices = list ? *list : array ? *array : std::vector<std::string>();
    auto* combo = new CCtrlComboInList(item, column, std::move(choices), selection);
    if (!combo->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, rect, this,
                       kCellEditorId)) {
        delete combo;
        return nullptr;
    }
    // Zero or less leaves the combo box's default length.
    if (rows > 0)
        combo->GetCombo()->setMaxVisibleItems(rows);
    return combo;
}

CCtrlComboInList* CCtrlList::EditCellCombo(int item, int column,
                                           const std::vector<std::string>& choices, int selection,
                                           int rows) {
    return ShowCellCombo(item, column, selection, nullptr, &choices, rows);
}

CCtrlListEdit* CCtrlList::EditCellText(int item, int column, const char* text, const char* mask) {
    RECT rect, row;
    if (!CellEditorRect(item, column, &rect, &row))
        return nullptr;
    rect.top -= 2;
    rect.bottom += 2;
    auto* edit = new CCtrlListEdit(this, rect, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
                                   kCellEditorId, item, column, text, 1);
    // The constructor makes the window itself, so a missing handle is the sign of failure.
    if (!edit->GetSafeHwnd()) {
        delete edit;
        return nullptr;
    }
    edit->SetMask(QString::fromUtf8(mask ? mask : ""));
    // Set again only when the mask changed it, so the caret stays after it.
    const std::string cell = text ? text : "";
    if (edit->GetWindowText() != cell) {
        edit->SetWindowText(cell.c_str());
        const int length = edit->GetWindowTextLength();
        // Equal start and end select nothing and put the caret behind the last character.
        edit->SetSel(length, length);
    }
    return edit;
}
