/*
 * Draws a list's header itself, keeps column widths within limits and lets columns be dragged to a
 * new place. WindowProc keeps m_records, one record per column by index, in step with the
 * control's items, and refreshes the shared hit state before the mouse handlers read it. A press
 * on a divider starts tracking, a press on a title may become a drag, and the button's release or
 * a cancelled mode ends either. During a drag one popup shows the title at the pointer and another
 * marks the drop place; both delete themselves when destroyed, so the header only clears its
 * pointers.
 */
#include "controls/CtrlListHeader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include <QPolygon>
#include <QRegion>
#include <QWidget>

#include "controls/MemDC.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Brush.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/Pen.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/SysColor.h"

namespace {

constexpr UINT kItemMask =
    HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_LPARAM | HDI_BITMAP | HDI_IMAGE | HDI_ORDER;

// Draws on dc, or through an off-screen copy when buffered.
class PaintTarget {
public:
    PaintTarget(HDC dc, bool buffered) {
        if (buffered)
            m_mem.emplace(dc);
        m_dc = buffered ? HDC(*m_mem) : dc;
    }
    operator HDC() const { return m_dc; }

private:
    // Kept as a member because m_dc is then the handle of this copy and must not outlive it.
    std::optional<CMemDC> m_mem;
    HDC m_dc;
};

// Puts the old pen back, so the caller may delete its own afterwards. As with LineTo, the end
// point itself is not drawn.
void Line(HDC dc, HPEN pen, int x0, int y0, int x1, int y1) {
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
}

}  // namespace

CCtrlListHeader::CCtrlListHeader() {
    m_font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LoadColours();
}

// The window must go while this class's members still exist, because OnDestroy uses the tooltip
// and both popups. The font goes last, and only if it is a copy made by SetOwnFont, not the stock
// font.
CCtrlListHeader::~CCtrlListHeader() {
    DestroyWindow();
    if (m_ownFont)
        DeleteObject(m_font);
}

void CCtrlListHeader::LoadColours() {
    m_hilite = GetSysColor(COLOR_BTNHIGHLIGHT);
    m_shadow = GetSysColor(COLOR_BTNSHADOW);
    m_face = GetSysColor(COLOR_BTNFACE);
    m_text = GetSysColor(COLOR_BTNTEXT);
}

CWnd* CCtrlListHeader::GetDropMarker() const {
    return m_marker;
}
CWnd* CCtrlListHeader::GetDragPicture() const {
    return m_picture;
}

// A column that matches no item, such as -1, shows no mark.
void CCtrlListHeader::SetSortMark(int column, BOOL ascending) {
    m_sortColumn = column;
    m_ascending = ascending != FALSE;
    Invalidate();
}

int CCtrlListHeader::GetSortMark(BOOL* ascending) const {
    if (ascending)
        *ascending = m_ascending;
    return m_sortColumn;
}

int CCtrlListHeader::SetItemStyle(int column, UINT style) {
    if (column < 0 || column >= int(m_records.size()))
        return 0;
    m_records[column].style = style;
    return 1;
}

// Replaces the whole record, style included. Nothing is resized here; new limits count from the
// next sizing on.
int CCtrlListHeader::SetItemEx(int column, const HDITEMEX& record) {
    if (column < 0 || column >= int(m_records.size()))
        return 0;
    m_records[column] = record;
    return 1;
}

int CCtrlListHeader::GetItemEx(int column, HDITEMEX* record) const {
    if (!record || column < 0 || column >= int(m_records.size()))
        return 0;
    *record = m_records[column];
    // A fixed column reports its present width as both limits, so the sizing code needs no case
    // for it: at 80 wide it is clamped to 80. The stored record stays unchanged.
    if (record->style & HDIS_FIXEDWIDTH) {
        HDITEM item{};
        item.mask = HDI_WIDTH;
        GetItem(column, &item);
        record->minWidth = record->maxWidth = item.cxy;
    }
    return 1;
}

// Turns a column's index into its place from the left, the reverse of OrderToIndex. Dragging a
// column changes its order but not its index.
int CCtrlListHeader::OrderOf(int column) const {
    HDITEM item{};
    item.mask = HDI_ORDER;
    return GetItem(column, &item) ? item.iOrder : -1;
}

// Shares the parent's width among the columns right of pivot in proportion to their present
// widths, or among the whole row when pivot is negative or stands last. With a parent 500 wide and
// no pivot, widths of 100, 100 and 200 become 125, 125 and 250 before the limits apply.
void CCtrlListHeader::ResizeColumns(int pivot) {
    const int count = GetItemCount();
    if (count <= 0 || !GetParent())
        return;
    int pivotOrder = pivot >= 0 ? OrderOf(pivot) : -1;
    if (pivotOrder == count - 1)
        pivotOrder = -1;
    struct structFHAutoSize {
        int column, width, minimum, maximum;
    };
    std::vector<structFHAutoSize> columns;
    int widths = 0, minimums = 0;
    for (int pos = pivotOrder + 1; pos < count; ++pos) {
        const int column = OrderToIndex(pos);
        HDITEM item{};
        item.mask = HDI_WIDTH;
        GetItem(column, &item);
        HDITEMEX record;
        GetItemEx(column, &record);
        // A maximum of 0 in the record means no limit.
        columns.push_back({column, item.cxy, record.minWidth,
                           record.maxWidth > 0 ? record.maxWidth : kUnlimited});
        widths += item.cxy;
        minimums += record.minWidth;
    }
    RECT parent;
    GetParent()->GetClientRect(&parent);
    int available = parent.right - parent.left;
    // A parent without width would press the columns to their minimums and lose their proportions,
    // so they are left alone.
    if (available <= 0)
        return;
    available = std::max(available, minimums);
    if (pivotOrder >= 0) {
        RECT r;
        GetItemRect(pivot, &r);
        available -= r.right;
    }
    // Columns that are zero wide together would otherwise divide by zero; they start from 0 and
    // rise to their minimums.
    const int divisor = widths > 0 ? widths : 1;
    int total = 0;
    for (structFHAutoSize& c : columns) {
        // Multiplied in 64 bits, since width times available can exceed an int.
        c.width = int(static_cast<long long>(c.width) * available / divisor);
        c.width = std::min(std::max(c.width, c.minimum), c.maximum);
        total += c.width;
    }
    // Integer division drops fractions, and the first column makes up a pixel within its limits:
    // three columns of 100 shared over 301 get 100 each, then the first becomes 101.
    if (!columns.empty() && total != available) {
        structFHAutoSize& first = columns.front();
        if (total < available)
            first.width = std::min(first.width + 1, first.maximum);
        else
            first.width = std::max(first.width - 1, first.minimum);
    }
    m_sizing = true;
    for (const structFHAutoSize& c : columns) {
        HDITEM item{};
        item.mask = HDI_WIDTH;
        item.cxy = c.width;
        SetItem(c.column, &item);
    }
    m_sizing = false;
}

// Fills the hit state that the mouse handlers share. A miss leaves m_hitOrder and
// m_dividerResizable as the last hit set them, so m_hitItem must be checked before either is used.
void CCtrlListHeader::HitAt(POINT client) {
    m_hitInfo = HDHITTESTINFO{client, 0, -1};
    HitTest(&m_hitInfo);
    m_hitItem = m_hitInfo.iItem;
    if (m_hitItem < 0)
        return;
    m_hitOrder = OrderOf(m_hitItem);
    m_dividerResizable =
        m_hitItem >= int(m_records.size()) || !(m_records[m_hitItem].style & HDIS_FIXEDWIDTH);
}

// Takes a snapshot of the pressed column that lasts through the drag. The item's pszText points
// into m_pressed.text, so a copy of the item alone still refers to this buffer.
void CCtrlListHeader::ReadPressed() {
    m_pressed = Pressed{};
    m_pressed.item.mask = kItemMask;
    m_pressed.item.pszText = m_pressed.text;
    m_pressed.item.cchTextMax = int(sizeof m_pressed.text);
    GetItem(m_hitItem, &m_pressed.item);
    GetItemEx(m_hitItem, &m_pressed.record);
}

void CCtrlListHeader::InvalidateColumn(int column) {
    RECT r;
    if (GetItemRect(column, &r))
        InvalidateRect(&r, FALSE);
}

LRESULT CCtrlListHeader::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_NCHITTEST: {
            // The casts to short keep negative coordinates, as on a monitor left of the main one;
            // plain LOWORD would turn -5 into 65531.
            POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
            ScreenToClient(&p);
            HitAt(p);
            break;
        }
        case WM_SETCURSOR:
            // The hit test Win32 makes before the cursor is asked for.
            if (GetCapture() != this) {
                POINT p;
                GetCursorPos(&p);
                ScreenToClient(&p);
                HitAt(p);
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE: {
            const POINT point{short(LOWORD(lParam)), short(HIWORD(lParam))};
            // While the mouse is captured the hit stays the press's.
            if (GetCapture() != this)
                HitAt(point);
            if (m_tip.IsCreated()) {
                // The tool is brought up to date before the message is relayed, so the tooltip
                // works with the column now under the pointer.
                ToolHitTest(point);
                MSG relayed{GetSafeHwnd(), msg, wParam, lParam};
                m_tip.RelayEvent(&relayed);
            }
            break;
        }
        case HDM_INSERTITEMA:
        case HDM_INSERTITEMW: {
            const int at = std::clamp(int(wParam), 0, int(m_records.size()));
            try {
                // The record goes in first, so that a lack of memory shows before the control has
                // the item. If the control then refuses the item, the record is taken out again.
                m_records.insert(m_records.begin() + at, HDITEMEX{});
                const LRESULT result = DefWindowProc(msg, wParam, lParam);
                if (result < 0)
                    m_records.erase(m_records.begin() + at);
                return result;
            } catch (const std::bad_alloc&) {
                // Tells whether the record had gone in before memory ran out: with three items,
                // four records mean one too many, while three mean the insertion itself failed.
                if (m_records.size() > size_t(GetItemCount()))
                    m_records.erase(m_records.begin() + at);
                return -1;
            }
        }
        case HDM_DELETEITEM:
            // wParam is unsigned, so a negative index is out of range here too.
            if (wParam < m_records.size())
                m_records.erase(m_records.begin() + int(wParam));
            return DefWindowProc(msg, wParam, lParam);
        case HDM_SETIMAGELIST: {
            const LRESULT result = DefWindowProc(msg, wParam, lParam);
            // DrawItem works with these cached sizes; without a list both stay 0.
            m_imageWidth = m_imageHeight = 0;
            if (auto* list = reinterpret_cast<HIMAGELIST>(lParam))
                ImageList_GetIconSize(list, &m_imageWidth, &m_imageHeight);
            return result;
        }
        case HDM_LAYOUT: {
            auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
            if (m_widenLayout && layout && layout->prc)
                layout->prc->right += 2 * GetSystemMetrics(SM_CXBORDER);
            const LRESULT result = DefWindowProc(msg, wParam, lParam);
            if (result && m_fixedHeight > 0) {
                // Moves the top of the remaining area by the same amount as the height changes: a
                // layout of 20 with a fixed height of 30 moves the top from 20 to 30, so the
                // list's rows start right below the header.
                layout->prc->top += m_fixedHeight - layout->pwpos->cy;
                layout->pwpos->cy = m_fixedHeight;
            }
            // Not while a divider is being dragged, or the widths would change under the user's
            // hand.
            if (m_autoSize && !m_tracking)
                ResizeColumns(-1);
            return result;
        }
        case HDM_SETHOTDIVIDER:
            return OnHotDivider(wParam, lParam);
        case WM_SETFONT:
            SetOwnFont(reinterpret_cast<HFONT>(wParam));
            // The base gets the copy, not the caller's font, so it measures with the same font
            // that is drawn here and does not depend on the caller keeping his.
            return CHeaderCtrl::WindowProc(msg, reinterpret_cast<WPARAM>(m_font), lParam);
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(m_font);
        default:
            break;
    }
    return CHeaderCtrl::WindowProc(msg, wParam, lParam);
}

// A copy of the font given, so that its owner may delete it.
void CCtrlListHeader::SetOwnFont(HFONT font) {
    LOGFONT lf{};
    HFONT copy = font && GetObject(font, sizeof lf, &lf) ? CreateFontIndirect(&lf) : nullptr;
    // The old font goes only after the copy is made: the font passed in may be m_font itself, as
    // WM_GETFONT hands it out.
    if (m_ownFont)
        DeleteObject(m_font);
    m_ownFont = copy != nullptr;
    m_font = copy ? copy : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Shows the drop marker at a gap between columns and returns the gap's number. Gap 0 lies before
// the first column and gap count after the last. With wParam set, lParam is a screen point to be
// turned into a gap, otherwise it is the gap itself; a negative gap takes the marker away.
LRESULT CCtrlListHeader::OnHotDivider(WPARAM wParam, LPARAM lParam) {
    const int count = GetItemCount();
    int pos = int(lParam);
    if (wParam) {
        POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
        ScreenToClient(&p);
        HDHITTESTINFO hit{p, 0, -1};
        HitTest(&hit);
        pos = -1;
        if (hit.iItem >= 0) {
            RECT r;
            GetItemRect(hit.iItem, &r);
            // The right half of a column means the gap after it: over the column of order 1, from
            // 100 to 200, x 160 gives 2 and x 140 gives 1.
            pos = OrderOf(hit.iItem) + (p.x > (r.left + r.right) / 2 ? 1 : 0);
        }
    }
    if (pos < 0 || pos > count + 1) {
        if (m_marker)
            m_marker->DestroyWindow();
        m_marker = nullptr;
        return pos;
    }
    RECT client;
    GetClientRect(&client);
    if (!m_marker) {
        // Owned here only until Create succeeds; after that the window deletes itself in
        // PostNcDestroy.
        auto marker = std::make_unique<CCtrlListHeaderDrop>();
        // The extra 20 leave 10 pixels above and below the header for the arrows. For a header 20
        // high the marker is 40 high and, centred on 10, reaches from -10 to 30.
        if (!marker->Create(m_markerColour, client.bottom + 20))
            return pos;
        m_marker = marker.release();
    }
    int x = 0;
    RECT r{};
    if (pos < count && GetItemRect(OrderToIndex(pos), &r))
        x = r.left - 1;
    else if (count > 0 && GetItemRect(OrderToIndex(count - 1), &r))
        x = r.right;
    POINT at{x, client.bottom / 2};
    ClientToScreen(&at);
    // The marker is 12 wide with its arrow tips at 6, so 6 is taken off to put the tips on the
    // gap.
    m_marker->SetWindowPos(nullptr, at.x - 6, at.y - m_marker->GetHeight() / 2, 0, 0, SWP_NOSIZE);
    m_marker->ShowWindow(SW_SHOWNA);
    return pos;
}

BOOL CCtrlListHeader::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    // Over a divider that cannot move, the base must not show its sizing cursor.
    if (m_hitItem >= 0 && (m_hitInfo.flags & HHT_ONDIVIDER) && !m_dividerResizable) {
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return TRUE;
    }
    return CHeaderCtrl::OnSetCursor(wnd, hitTest, message);
}

void CCtrlListHeader::OnLButtonDblClk(UINT flags, POINT point) {
    // A double click on a divider asks for the column to be fitted to its content, which a fixed
    // width must not follow.
    if (m_hitItem >= 0 && (m_hitInfo.flags & HHT_ONDIVIDER) && !m_dividerResizable)
        return;
    CHeaderCtrl::OnLButtonDblClk(flags, point);
}

// Takes the snapshot of the pressed column and, on a divider, works out how far the width may go
// before the base starts its tracking. The limits are enforced by confining the cursor, not by
// correcting widths afterwards.
void CCtrlListHeader::OnLButtonDown(UINT flags, POINT point) {
    m_buttonFlags = flags;
    m_pressPoint = point;
    if (m_hitItem >= 0) {
        ReadPressed();
        if (m_hitInfo.flags & HHT_ONHEADER) {
            InvalidateColumn(m_hitItem);
            m_buttonPressed = true;
        } else if (m_hitInfo.flags & HHT_ONDIVIDER) {
            // Returns before the base sees the press, so tracking never starts on a fixed column.
            if (!m_dividerResizable)
                return;
            m_buttonPressed = true;
            RECT column;
            GetItemRect(m_hitItem, &column);
            const int width = column.right - column.left;
            int minimum = m_pressed.record.minWidth;
            int maximum = m_pressed.record.maxWidth > 0 ? m_pressed.record.maxWidth : kUnlimited;
            const int count = GetItemCount();
            if (m_autoSize && m_hitOrder < count - 1) {
                // The columns after it keep at least their minimums and
                // take at most their maximums of what the parent leaves.
                m_followingWidths.clear();
                m_followingTotal = 0;
                int minimums = 0, maximums = 0;
                for (int pos = m_hitOrder + 1; pos < count; ++pos) {
                    const int c = OrderToIndex(pos);
                    RECT r;
                    GetItemRect(c, &r);
                    HDITEMEX record;
                    GetItemEx(c, &record);
                    m_followingWidths.push_back(r.right - r.left);
                    m_followingTotal += r.right - r.left;
                    minimums += record.minWidth;
                    maximums += record.maxWidth > 0 ? record.maxWidth : kUnlimited;
                }
                RECT client;
                GetClientRect(&client);
                // Leaves the following columns their minimums: with a client of 400, a column
                // starting at 100 and minimums of 80, the limit is 221. The added 1 is there
                // because a clip rectangle's right edge is itself out of reach, so the width stops
                // at 220.
                maximum = std::min(maximum, client.right - minimums + 1 - column.left);
                minimum = std::max(minimum, client.right - maximums + 1 - column.left);
            }
            if (minimum > 0 || maximum > 0) {
                POINT cursor = point;
                ClientToScreen(&cursor);
                RECT clip;
                GetClipCursor(&clip);
                // Turns width limits into cursor limits: pressed at x 500 on a column 100 wide,
                // with limits of 50 and 200, the cursor may move from 450 up to 600.
                clip.left = cursor.x - width + minimum;
                clip.right = cursor.x - width + (maximum > 0 ? maximum : kUnlimited);
                ClipCursor(&clip);
            }
            // Set before the base handles the press, so that a layout coming during the tracking
            // leaves the widths alone.
            m_tracking = true;
        }
    }
    CHeaderCtrl::OnLButtonDown(flags, point);
}

void CCtrlListHeader::OnMouseMove(UINT flags, POINT point) {
    // Moves count only after a press that began on a column here and while the button is still
    // down.
    if (!m_buttonPressed || !(flags & MK_LBUTTON) || m_hitItem < 0)
        return;
    if (m_tracking) {
        CHeaderCtrl::OnMouseMove(flags, point);
        return;
    }
    if (!(m_hitInfo.flags & HHT_ONHEADER))
        return;
    POINT screen = point;
    ClientToScreen(&screen);
    if (m_dragging) {
        if (m_picture) {
            RECT r;
            m_picture->GetWindowRect(&r);
            m_picture->SetWindowPos(nullptr, screen.x - (r.right - r.left) / 2,
                                    screen.y - (r.bottom - r.top) / 2, 0, 0, SWP_NOSIZE);
        }
        // A local hit test, because m_hitItem and m_hitOrder must go on naming the column being
        // dragged.
        HDHITTESTINFO hit{point, 0, -1};
        HitTest(&hit);
        int pos = -1;
        if (hit.iItem >= 0) {
            SetCursor(LoadCursor(nullptr, IDC_ARROW));
            // m_dropState is 0 over the header, 1 over the target window, 2 outside for a column
            // that must stay inside, and -1 elsewhere. Off the columns pos stays -1, so a release
            // there reorders nothing.
            m_dropState = 0;
            RECT r;
            GetItemRect(hit.iItem, &r);
            pos = OrderOf(hit.iItem) + (point.x > (r.left + r.right) / 2 ? 1 : 0);
        } else if (m_pressed.record.style & HDIS_KEEPINSIDE) {
            SetCursor(LoadCursor(nullptr, IDC_NO));
            m_dropState = 2;
        } else if (PtInRect(m_targetRect, screen)) {
            SetCursor(LoadCursor(nullptr, IDC_ARROW));
            m_dropState = 1;
        } else {
            HCURSOR noDrop = m_noDropCursor ? LoadCursor(nullptr, m_noDropCursor) : nullptr;
            SetCursor(noDrop ? noDrop : LoadCursor(nullptr, IDC_NO));
            m_dropState = -1;
        }
        // The gaps on both sides of the dragged column would leave it where it is: for order 2
        // these are gaps 2 and 3, so neither shows a marker.
        if (pos == m_hitOrder || pos == m_hitOrder + 1)
            pos = -1;
        if (pos != m_dropPos) {
            m_dropPos = pos;
            SetHotDivider(pos);
        }
        return;
    }
    if (!(GetStyle() & HDS_DRAGDROP))
        return;
    const int dx = GetSystemMetrics(SM_CXDRAG) / 2, dy = GetSystemMetrics(SM_CYDRAG) / 2;
    // A drag starts only once the pointer has left a small box around the press, so a slightly
    // shaky click stays a click. A metric of 4 allows 2 pixels each way; the third starts the
    // drag.
    if (std::abs(point.x - m_pressPoint.x) <= dx && std::abs(point.y - m_pressPoint.y) <= dy)
        return;
    // A nonzero answer from the parent refuses the drag. As m_dragging stays false, the next move
    // asks again.
    if (Notify(HDN_BEGINDRAG, m_hitItem, 1, &m_pressed.item))
        return;
    RECT column;
    GetItemRect(m_hitItem, &column);
    ClientToScreen(&column);
    auto picture = std::make_unique<CCtrlListHeaderDrag>();
    if (picture->Create(this, m_hitItem, m_pressed.item, column))
        m_picture = picture.release();
    // The target's place is read once, in screen coordinates. For a hidden target, or one in a
    // hidden parent, the rectangle stays empty and contains no point.
    m_targetRect = RECT{};
    if (m_target && m_target->IsWindowVisible() &&
        (!m_target->GetParent() || m_target->GetParent()->IsWindowVisible()))
        m_target->GetWindowRect(&m_targetRect);
    m_dropPos = -1;
    // From here on WindowProc no longer refreshes the hit, so it stays on the pressed column
    // wherever the pointer goes.
    SetCapture();
    m_dragging = true;
}

// Takes down everything a drag put up, whether it ended in a drop or was cancelled. m_dropPos is
// reset here, so the drop has to be carried out first.
void CCtrlListHeader::EndDrag() {
    if (m_picture)
        m_picture->DestroyWindow();
    m_picture = nullptr;
    // Cleared before the capture is released, so that OnCancelMode, should it be reached from
    // there, finds no drag left to end.
    m_dragging = false;
    if (GetCapture() == this)
        ReleaseCapture();
    SetHotDivider(-1);
    m_dropPos = -1;
    Invalidate();
}

void CCtrlListHeader::OnLButtonUp(UINT flags, POINT point) {
    m_buttonFlags = flags;
    m_pressPoint = point;
    m_buttonPressed = false;
    if (m_hitItem >= 0) {
        if ((m_hitInfo.flags & HHT_ONDIVIDER) && m_tracking)
            ClipCursor(nullptr);
        if (m_hitInfo.flags & HHT_ONHEADER) {
            if (m_dragging) {
                // A nonzero answer from the parent keeps the old order; the drag is still ended
                // below.
                if (!Notify(HDN_ENDDRAG, m_hitItem, 0, &m_pressed.item) && m_dropPos >= 0) {
                    std::vector<int> order(static_cast<size_t>(GetItemCount()));
                    if (!order.empty() && GetOrderArray(order.data(), int(order.size()))) {
                        const int from = m_hitOrder;
                        const int column = order[size_t(from)];
                        order.erase(order.begin() + from);
                        // Removing the column moves later gaps down by one. With order 0 1 2 3,
                        // column 1 dropped at gap 3 leaves 0 2 3, goes in at 2 and gives 0 2 1 3;
                        // at gap 0 it needs no shift and gives 1 0 2 3.
                        const int to = m_dropPos < from ? m_dropPos : m_dropPos - 1;
                        order.insert(order.begin() + std::clamp(to, 0, int(order.size())), column);
                        SetOrderArray(int(order.size()), order.data());
                    }
                }
                EndDrag();
            } else {
                // m_buttonPressed is already false, so this repaint shows the title without the
                // inversion.
                InvalidateColumn(m_hitItem);
            }
        }
    }
    const bool tracked = m_tracking;
    CHeaderCtrl::OnLButtonUp(flags, point);
    // The width just set by hand is kept, and the columns after it share what remains. m_tracking
    // is cleared only afterwards, which keeps a layout in between from sharing out the whole row.
    if (tracked && m_autoSize)
        ResizeColumns(m_hitItem);
    m_tracking = false;
}

// Ends tracking or a drag without reordering. The cursor's confinement must be lifted here as
// well, since no button release may follow.
void CCtrlListHeader::OnCancelMode() {
    CHeaderCtrl::OnCancelMode();
    if (m_tracking)
        ClipCursor(nullptr);
    m_tracking = false;
    m_buttonPressed = false;
    if (m_dragging) {
        m_buttonFlags = 0;
        EndDrag();
    }
}

void CCtrlListHeader::OnSysColorChange() {
    LoadColours();
    Invalidate();
    CHeaderCtrl::OnSysColorChange();
}

int CCtrlListHeader::OnCreate() {
    if (CHeaderCtrl::OnCreate() == -1)
        return -1;
    // A failure here does not stop the header: WindowProc uses the tooltip only if it was created.
    m_tip.Create(this);
    return 0;
}

void CCtrlListHeader::ToolHitTest(POINT point) {
    HDHITTESTINFO hit{point, 0, -1};
    HitTest(&hit);
    RECT r;
    if (hit.iItem < 0 || hit.iItem >= int(m_records.size()) ||
        m_records[hit.iItem].tooltip.empty() || !GetItemRect(hit.iItem, &r)) {
        // Without this, the tip of the column visited before would stay in force.
        m_tip.DelTool(this, kToolId);
        return;
    }
    // A tooltip text request holds 79 characters (UTF-8 sequences kept whole).
    const std::string& full = m_records[hit.iItem].tooltip;
    size_t end = 0;
    for (int n = 0; n < 79 && end < full.size(); ++n)
        do
            ++end;
        while (end < full.size() && (static_cast<unsigned char>(full[end]) & 0xC0) == 0x80);
    const std::string text = full.substr(0, end);
    std::string shown;
    RECT at;
    // The tool is set again only when its text or the column's sides have changed, not on every
    // mouse move.
    if (!m_tip.GetToolInfo(this, kToolId, &shown, &at) || shown != text || at.left != r.left ||
        at.right != r.right)
        m_tip.AddTool(this, text.c_str(), &r, kToolId);
}

void CCtrlListHeader::OnDestroy() {
    m_tip.DestroyWindow();
    if (m_picture)
        m_picture->DestroyWindow();
    m_picture = nullptr;
    // The marker is created without an owner, so it would stay on the screen if it were not
    // destroyed here.
    if (m_marker)
        m_marker->DestroyWindow();
    m_marker = nullptr;
    CHeaderCtrl::OnDestroy();
}

BOOL CCtrlListHeader::OnEraseBkgnd(HDC) {
    // OnPaint fills its whole area, so erasing first would only cause flicker.
    return TRUE;
}

// Walks the columns from left to right by order. The parent draws owner-drawn items, DrawItem the
// others; the pens are made anew for each paint, so changed system colours need only a repaint.
void CCtrlListHeader::OnPaint() {
    CPaintDC paint(this);
    PaintTarget dc(paint, m_doubleBuffer);
    const RECT area = paint.m_ps.rcPaint;
    FillSolidRect(dc, area, m_face);
    HGDIOBJ oldFont = SelectObject(dc, m_font);
    SetBkColor(dc, m_face);
    SetTextColor(dc, m_text);
    HPEN hilite = CreatePen(PS_SOLID, 1, m_hilite);
    HPEN shadow = CreatePen(PS_SOLID, 1, m_shadow);
    const int count = GetItemCount();
    int total = 0;
    for (int pos = 0; pos < count; ++pos) {
        const int column = OrderToIndex(pos);
        char text[81] = {};
        HDITEM item{};
        item.mask = kItemMask;
        item.pszText = text;
        item.cchTextMax = int(sizeof text);
        GetItem(column, &item);
        RECT r;
        GetItemRect(column, &r);
        // Counted before columns outside the area are skipped, because the frame must enclose them
        // too.
        total = std::max(total, int(r.right));
        if (r.right < area.left || r.left > area.right)
            continue;
        if (item.fmt & HDF_OWNERDRAW) {
            DRAWITEMSTRUCT draw{};
            draw.CtlType = ODT_HEADER;
            draw.CtlID = GetDlgCtrlID();
            draw.itemID = UINT(column);
            draw.itemAction = ODA_DRAWENTIRE;
            draw.itemState = 0;
            draw.hwndItem = GetSafeHwnd();
            draw.hDC = dc;
            draw.rcItem = r;
            draw.itemData = 0;
            SendToParent(WM_DRAWITEM, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&draw));
        } else {
            RECT inner = r;
            inner.left += m_spacing;
            inner.right -= m_spacing;
            DrawItem(dc, inner, &item, column == m_sortColumn, m_ascending);
            // The pressed look is an inversion of the finished title, so it must come after
            // DrawItem.
            if (m_buttonPressed && m_hitItem == column && (m_hitInfo.flags & HHT_ONHEADER))
                PatBlt(dc, inner.left, inner.top, inner.right - inner.left,
                       inner.bottom - inner.top, DSTINVERT);
        }
        // Each border is a dark line beside a light one: a column ending at 100 gets them at 99
        // and 100. The last column has none, as the frame closes it.
        if (pos < count - 1) {
            Line(dc, shadow, r.right - 1, r.top + 2, r.right - 1, r.bottom - 2);
            Line(dc, hilite, r.right, r.top + 2, r.right, r.bottom - 2);
        }
    }
    if (total > 0) {
        RECT client;
        GetClientRect(&client);
        client.right = std::min(client.right, LONG(total));
        Draw3dRect(dc, client, m_hilite, m_shadow);
    }
    DeleteObject(hilite);
    DeleteObject(shadow);
    SelectObject(dc, oldFont);
}

// Places the parts one after another, each taking its width and the spacing from what is left of
// the rectangle. Left-aligned titles go image, text, arrow, then the bitmap at the right end.
// Otherwise the text comes last and is aligned in the space the other parts leave.
void CCtrlListHeader::DrawItem(HDC dc, RECT rect, const HDITEM* item, BOOL sortMark,
                               BOOL ascending) {
    if (!item)
        return;
    const int just = item->fmt & HDF_JUSTIFYMASK;
    const int height = rect.bottom - rect.top;
    const bool wantsImage =
        (item->fmt & HDF_IMAGE) && (item->mask & HDI_IMAGE) && item->iImage >= 0;
    HIMAGELIST images = GetImageList();
    BITMAP bm{};
    const bool hasBitmap =
        (item->fmt & HDF_BITMAP) && item->hbm && GetObject(item->hbm, sizeof bm, &bm);
    // Each drawn part is followed by the spacing.
    auto image = [&](RECT& r) {
        if (!wantsImage)
            return true;
        const int room = r.right - r.left;
        // No room for the image ends the whole drawing; the callers return on false.
        if (room <= 0)
            return false;
        if (images) {
            const int w = std::min(m_imageWidth, room);
            SaveDC(dc);
            // An image wider than the room is cut off at the edge, whereas a bitmap that does not
            // fit is left out.
            IntersectClipRect(dc, r.left, r.top, r.left + w, r.bottom);
            ImageList_Draw(images, item->iImage, dc, r.left, r.top + (height - m_imageHeight) / 2,
                           ILD_NORMAL);
            RestoreDC(dc, -1);
            r.left += w + m_spacing;
        }
        return true;
    };
    auto bitmap = [&](RECT& r, bool right) {
        if (!hasBitmap || r.right - r.left < bm.bmWidth)
            return;
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, item->hbm);
        const int x = right ? r.right - bm.bmWidth : r.left;
        BitBlt(dc, x, r.top + (height - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, mem, 0, 0,
               SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        if (right)
            r.right -= bm.bmWidth + m_spacing;
        else
            r.left += bm.bmWidth + m_spacing;
    };
    // Draws an outline pointing up for ascending and down for descending, lit from one side by the
    // two colours. In a title 20 high, an arrow of height 7 starts 6 below the top.
    auto arrow = [&](int x) {
        const int top = rect.top + (height - m_arrowHeight - 1) / 2;
        const int mid = x + m_arrowWidth / 2, right = x + m_arrowWidth,
                  bottom = top + m_arrowHeight;
        HPEN hilite = CreatePen(PS_SOLID, 1, m_hilite);
        HPEN shadow = CreatePen(PS_SOLID, 1, m_shadow);
        if (ascending) {
            HGDIOBJ old = SelectObject(dc, hilite);
            MoveToEx(dc, mid, top, nullptr);
            LineTo(dc, right, bottom);
            LineTo(dc, x, bottom);
            SelectObject(dc, shadow);
            MoveToEx(dc, mid, top, nullptr);
            LineTo(dc, x, bottom);
            SelectObject(dc, old);
        } else {
            HGDIOBJ old = SelectObject(dc, hilite);
            MoveToEx(dc, mid, bottom, nullptr);
            LineTo(dc, right, top);
            SelectObject(dc, shadow);
            MoveToEx(dc, mid, bottom, nullptr);
            LineTo(dc, x, top);
            LineTo(dc, right, top);
            SelectObject(dc, old);
        }
        DeleteObject(hilite);
        DeleteObject(shadow);
    };
    const bool hasText = (item->fmt & HDF_STRING) && item->pszText && item->pszText[0];
    auto text = [&](RECT& r, UINT align) {
        if (!hasText || r.right <= r.left)
            return;
        SIZE extent{};
        GetTextExtentPoint32(dc, item->pszText, int(std::strlen(item->pszText)), &extent);
        const int w = std::min(int(extent.cx), int(r.right - r.left));
        // Laid out in the whole space, so that a width rounded down by the
        // measure does not cut a text that fits.
        RECT t = r;
        SetBkMode(dc, TRANSPARENT);
        DrawText(dc, item->pszText, -1, &t,
                 DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | align);
        t.right = t.left + w;
        // Only a left-aligned text has parts after it, so only then does the free space move
        // along.
        if (align == DT_LEFT)
            r.left = t.right + m_spacing;
    };
    RECT r = rect;
    if (just == HDF_LEFT) {
        if (!image(r))
            return;
        RECT t = r;
        // Reserves the arrow's place, so that a long title ends in an ellipsis before it: of 100
        // pixels, with an arrow of 8 and a spacing of 6, the text gets 86.
        if (sortMark)
            t.right -= m_arrowWidth + m_spacing;
        text(t, DT_LEFT);
        r.left = std::max(r.left, t.left);
        if (sortMark && r.right - r.left >= m_arrowWidth) {
            arrow(r.left);
            r.left += m_arrowWidth + m_spacing;
        }
        bitmap(r, true);
        return;
    }
    if (just == HDF_RIGHT && !(item->fmt & HDF_BITMAP_ON_RIGHT))
        bitmap(r, false);
    if (!image(r))
        return;
    // A centred title has its bitmap on the right, a right-aligned one only with the flag; the
    // test above covers the other case, so the bitmap is drawn once at most.
    if (just == HDF_RIGHT ? (item->fmt & HDF_BITMAP_ON_RIGHT) != 0 : true)
        bitmap(r, true);
    if (sortMark && r.right - r.left >= m_arrowWidth) {
        arrow(r.right - m_arrowWidth);
        r.right -= m_arrowWidth + 2 * m_spacing;
    }
    text(r, just == HDF_RIGHT ? DT_RIGHT : DT_CENTER);
}

BOOL CCtrlListHeaderDrag::Create(CCtrlListHeader* header, int column, const HDITEM& item,
                                 const RECT& screen) {
    m_header = header;
    m_column = column;
    m_item = item;
    // The text passed in lies in the header's press buffer, which the next press overwrites. The
    // picture keeps its own copy, and m_item must point to that.
    m_text = item.pszText ? item.pszText : "";
    m_item.pszText = m_text.data();
    if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "", WS_POPUP | WS_DISABLED, screen, header, 0))
        return FALSE;
    // Shown without being activated, so the window the user works in stays active during the drag.
    ShowWindow(SW_SHOWNA);
    return TRUE;
}

BOOL CCtrlListHeaderDrag::OnEraseBkgnd(HDC) {
    return TRUE;
}

// Borrows the header's font, colours and DrawItem, so the picture must not outlive the header,
// whose OnDestroy takes it down first.
void CCtrlListHeaderDrag::OnPaint() {
    CPaintDC paint(this);
    if (!m_header)
        return;
    PaintTarget dc(paint, m_header->m_doubleBuffer);
    RECT client;
    GetClientRect(&client);
    FillSolidRect(dc, client, m_header->m_face);
    Draw3dRect(dc, client, m_header->m_hilite, m_header->m_shadow);
    HGDIOBJ old = SelectObject(dc, m_header->m_font);
    SetBkColor(dc, m_header->m_face);
    SetTextColor(dc, m_header->m_text);
    client.left += m_header->m_spacing;
    client.right -= m_header->m_spacing;
    m_header->DrawItem(dc, client, &m_item, m_column == m_header->m_sortColumn,
                       m_header->m_ascending);
    SelectObject(dc, old);
}

void CCtrlListHeaderDrag::PostNcDestroy() {
    delete this;
}

CCtrlListHeaderDrop::~CCtrlListHeaderDrop() {
    if (m_brush)
        DeleteObject(m_brush);
}

BOOL CCtrlListHeaderDrop::Create(COLORREF colour, int height) {
    // Made before the window, since OnEraseBkgnd fills with it and may be called as soon as the
    // window exists.
    m_brush = CreateSolidBrush(colour);
    m_height = height;
    if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "", WS_POPUP | WS_DISABLED,
                  RECT{0, 0, 12, height}, nullptr, 0))
        return FALSE;
    // Two arrows, pointing at each other across the header.
    const int h = height;
    // In window coordinates, both tips at x 6: the upper arrow ends at y 9, the lower one at h -
    // 10. The mask hides the rest of the popup, so the header shows between them.
    QRegion down(QPolygon({QPoint(8, 0), QPoint(8, 4), QPoint(11, 4), QPoint(6, 9), QPoint(1, 4),
                           QPoint(4, 4), QPoint(4, 0)}));
    QRegion up(QPolygon({QPoint(4, h), QPoint(4, h - 4), QPoint(0, h - 4), QPoint(6, h - 10),
                         QPoint(12, h - 4), QPoint(8, h - 4), QPoint(8, h)}));
    GetWidget()->setMask(down.united(up));
    return TRUE;
}

BOOL CCtrlListHeaderDrop::OnEraseBkgnd(HDC dc) {
    RECT all{0, 0, 12, m_height};
    // Fills the whole rectangle; the mask leaves only the arrows of it visible.
    FillRect(dc, &all, m_brush);
    return TRUE;
}

void CCtrlListHeaderDrop::OnPaint() {
    // Beginning and ending the paint is enough, as the erase has already put the colour down.
    CPaintDC paint(this);
}

void CCtrlListHeaderDrop::PostNcDestroy() {
    delete this;
}
