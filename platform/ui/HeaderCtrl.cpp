/*
 * Keeps a row of columns, answers the HDM_ messages about them, and turns mouse input into divider
 * drags and clicks reported to the parent. The public calls send messages to the window itself,
 * and DefWindowProc hands them to the private workers such as Insert, Write and Hit. Columns are
 * stored by index, while m_order lists those indexes from left to right, so it must hold each
 * index exactly once. Layout, hit testing and painting walk m_order and add up widths. A divider
 * drag changes the width through Write, the same way an HDM_SETITEM does.
 */
#include "platform/ui/HeaderCtrl.h"

#include <algorithm>
#include <utility>

#include "platform/gdi/TextLayout.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/SysColor.h"

namespace {

// Half the width around a column's right edge that counts as its divider.
constexpr int kDividerSlop = 4;

}  // namespace

CHeaderCtrl::CHeaderCtrl() = default;
CHeaderCtrl::~CHeaderCtrl() = default;

BOOL CHeaderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("", style, rect, parent, id);
}

LRESULT CHeaderCtrl::Message(UINT msg, WPARAM wParam, LPARAM lParam) const {
    // The const calls take the message route too, and SendMessage is not const, hence the cast.
    // The messages sent this way read the columns without changing them.
    return const_cast<CHeaderCtrl*>(this)->SendMessage(msg, wParam, lParam);
}

int CHeaderCtrl::GetItemCount() const {
    return int(Message(HDM_GETITEMCOUNT, 0, 0));
}
int CHeaderCtrl::InsertItem(int pos, HDITEM* item) {
    return int(SendMessage(HDM_INSERTITEM, WPARAM(pos), reinterpret_cast<LPARAM>(item)));
}
BOOL CHeaderCtrl::DeleteItem(int pos) {
    return BOOL(SendMessage(HDM_DELETEITEM, WPARAM(pos), 0));
}
BOOL CHeaderCtrl::GetItem(int pos, HDITEM* item) const {
    // The caller sets the mask first, and for text also the buffer and its size; Read fills in
    // just the fields named there.
    return BOOL(Message(HDM_GETITEM, WPARAM(pos), reinterpret_cast<LPARAM>(item)));
}
BOOL CHeaderCtrl::SetItem(int pos, HDITEM* item) {
    return BOOL(SendMessage(HDM_SETITEM, WPARAM(pos), reinterpret_cast<LPARAM>(item)));
}
BOOL CHeaderCtrl::GetItemRect(int pos, RECT* rect) const {
    return BOOL(Message(HDM_GETITEMRECT, WPARAM(pos), reinterpret_cast<LPARAM>(rect)));
}
BOOL CHeaderCtrl::GetOrderArray(int* order, int count) const {
    return BOOL(Message(HDM_GETORDERARRAY, WPARAM(count), reinterpret_cast<LPARAM>(order)));
}
BOOL CHeaderCtrl::SetOrderArray(int count, const int* order) {
    return BOOL(SendMessage(HDM_SETORDERARRAY, WPARAM(count), reinterpret_cast<LPARAM>(order)));
}
int CHeaderCtrl::OrderToIndex(int order) const {
    return int(Message(HDM_ORDERTOINDEX, WPARAM(order), 0));
}
int CHeaderCtrl::HitTest(HDHITTESTINFO* info) const {
    return int(Message(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}
BOOL CHeaderCtrl::Layout(HDLAYOUT* layout) {
    return BOOL(SendMessage(HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(layout)));
}
int CHeaderCtrl::SetHotDivider(int pos) {
    return int(SendMessage(HDM_SETHOTDIVIDER, FALSE, LPARAM(pos)));
}
int CHeaderCtrl::SetHotDivider(POINT screen) {
    // The flag TRUE tells the handler that the value is a screen point packed into two 16-bit
    // halves, not a divider number.
    return int(SendMessage(HDM_SETHOTDIVIDER, TRUE, MAKELPARAM(screen.x, screen.y)));
}
HIMAGELIST CHeaderCtrl::SetImageList(HIMAGELIST list) {
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list)));
}
HIMAGELIST CHeaderCtrl::GetImageList() const {
    return reinterpret_cast<HIMAGELIST>(Message(HDM_GETIMAGELIST, 0, 0));
}

// Returns the parent's answer, or 0 without a parent. Callers that ask permission take 0 as
// consent and anything else as a refusal. The record is passed by pointer, so the parent can
// change the caller's copy.
LRESULT CHeaderCtrl::Notify(UINT code, int item, int button, HDITEM* record) {
    CWnd* parent = GetParent();
    if (!parent)
        return 0;
    NMHEADER nm{};
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = GetDlgCtrlID();
    nm.hdr.code = code;
    nm.iItem = item;
    nm.iButton = button;
    nm.pitem = record;
    return parent->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&nm));
}

// The fields the record's mask names, into the column.
void CHeaderCtrl::Take(Item& item, const HDITEM& in) {
    // Negative widths become 0, which keeps the running sums in ItemRect and Hit from going
    // backwards.
    if (in.mask & HDI_WIDTH)
        item.width = std::max(0, in.cxy);
    // A null text pointer leaves the present text as it is.
    if ((in.mask & HDI_TEXT) && in.pszText)
        item.text = in.pszText;
    if (in.mask & HDI_FORMAT)
        item.fmt = in.fmt;
    if (in.mask & HDI_LPARAM)
        item.data = in.lParam;
    if (in.mask & HDI_BITMAP)
        item.bitmap = in.hbm;
    if (in.mask & HDI_IMAGE)
        item.image = in.iImage;
}

int CHeaderCtrl::Insert(int pos, const HDITEM* in) {
    if (!in || pos < 0)
        return -1;
    // A position past the end appends.
    pos = std::min(pos, int(m_items.size()));
    Item item;
    Take(item, *in);
    m_items.insert(m_items.begin() + pos, item);
    // Columns from pos onward have moved up by one, so their entries must follow before the new
    // index goes in. With order {1, 0}, an insert at 1 first gives {2, 0} and then {2, 1, 0}.
    for (int& index : m_order)
        if (index >= pos)
            ++index;
    // Unless the record names a display place, the column takes the place equal to its index. Both
    // values stay within the size of m_order, which is still one entry short here.
    int at = pos;
    if (in->mask & HDI_ORDER)
        at = std::clamp(in->iOrder, 0, int(m_order.size()));
    m_order.insert(m_order.begin() + at, pos);
    Invalidate();
    return pos;
}

BOOL CHeaderCtrl::Remove(int pos) {
    if (pos < 0 || pos >= int(m_items.size()))
        return FALSE;
    m_items.erase(m_items.begin() + pos);
    // The entry goes before the others are renumbered; otherwise the next column would take the
    // same number and be erased as well. Removing 0 from {2, 0, 1} leaves {2, 1}, which becomes
    // {1, 0}.
    std::erase(m_order, pos);
    for (int& index : m_order)
        if (index > pos)
            --index;
    Invalidate();
    return TRUE;
}

BOOL CHeaderCtrl::Read(int pos, HDITEM* out) const {
    if (!out || pos < 0 || pos >= int(m_items.size()))
        return FALSE;
    const Item& item = m_items[pos];
    if (out->mask & HDI_WIDTH)
        out->cxy = item.width;
    if ((out->mask & HDI_TEXT) && out->pszText && out->cchTextMax > 0) {
        // cchTextMax counts the terminator: with room for 5, "Column" is returned as "Colu" and a
        // null. The terminator is written separately because string::copy adds none.
        const size_t n = std::min(item.text.size(), size_t(out->cchTextMax - 1));
        item.text.copy(out->pszText, n);
        out->pszText[n] = '\0';
    }
    if (out->mask & HDI_FORMAT)
        out->fmt = item.fmt;
    if (out->mask & HDI_LPARAM)
        out->lParam = item.data;
    if (out->mask & HDI_BITMAP)
        out->hbm = item.bitmap;
    if (out->mask & HDI_IMAGE)
        out->iImage = item.image;
    if (out->mask & HDI_ORDER)
        out->iOrder = int(std::find(m_order.begin(), m_order.end(), pos) - m_order.begin());
    return TRUE;
}

BOOL CHeaderCtrl::Write(int pos, const HDITEM* in) {
    if (!in || pos < 0 || pos >= int(m_items.size()))
        return FALSE;
    // The parent is shown a copy, and what it changes there does not reach the column, which is
    // filled from the caller's record. A nonzero answer to HDN_ITEMCHANGING leaves the column
    // untouched.
    HDITEM copy = *in;
    if (Notify(HDN_ITEMCHANGING, pos, 0, &copy))
        return FALSE;
    Item& item = m_items[pos];
    Take(item, *in);
    if (in->mask & HDI_ORDER) {
        // The column leaves the order before the new place is clamped, so the place counts among
        // the remaining columns. Moving column 0 to place 2 in {0, 1, 2} gives {1, 2} and then {1,
        // 2, 0}.
        std::erase(m_order, pos);
        m_order.insert(m_order.begin() + std::clamp(in->iOrder, 0, int(m_order.size())), pos);
    }
    Invalidate();
    Notify(HDN_ITEMCHANGED, pos, 0, &copy);
    return TRUE;
}

// The left edge is the sum of the widths shown before the column. With widths 50, 30 and 20 and
// order {2, 0, 1}, column 1 starts at 20 + 50 = 70 and ends at 100. The height is that of the
// client area.
BOOL CHeaderCtrl::ItemRect(int pos, RECT* rect) const {
    if (!rect || pos < 0 || pos >= int(m_items.size()))
        return FALSE;
    RECT client;
    GetClientRect(&client);
    int left = 0;
    for (int index : m_order) {
        if (index == pos)
            break;
        left += m_items[index].width;
    }
    *rect = RECT{left, 0, left + m_items[pos].width, client.bottom};
    return TRUE;
}

// Returns the column's index or -1 and writes the same value to iItem, with the kind of place in
// flags. A point outside the client area may carry two flags, such as above and to the left.
int CHeaderCtrl::Hit(HDHITTESTINFO* info) const {
    if (!info)
        return -1;
    RECT client;
    GetClientRect(&client);
    info->flags = 0;
    info->iItem = -1;
    const POINT p = info->pt;
    if (p.y < 0)
        info->flags |= HHT_ABOVE;
    if (p.y >= client.bottom)
        info->flags |= HHT_BELOW;
    if (p.x < 0)
        info->flags |= HHT_TOLEFT;
    if (p.x >= client.right)
        info->flags |= HHT_TORIGHT;
    if (info->flags)
        return -1;
    // A divider lies over the edge of both columns beside it; the last
    // divider taken wins, so a zero-width column's divider can be reached.
    int left = 0;
    // There is no early exit, so a later divider overrides an earlier one. With widths 100 and 0,
    // both dividers cover x 96 to 103, and the second column is the one found.
    for (int index : m_order) {
        const int right = left + m_items[index].width;
        if (p.x >= right - kDividerSlop && p.x < right + kDividerSlop) {
            info->flags = HHT_ONDIVIDER;
            info->iItem = index;
        }
        left = right;
    }
    if (info->iItem >= 0)
        return info->iItem;
    // Column bodies are tried after the dividers, so the strip beside an edge counts as divider
    // rather than header.
    left = 0;
    for (int index : m_order) {
        const int right = left + m_items[index].width;
        if (p.x >= left && p.x < right) {
            info->flags = HHT_ONHEADER;
            info->iItem = index;
            return index;
        }
        left = right;
    }
    info->flags = HHT_NOWHERE;
    return -1;
}

// The height of a line in the window's font plus 8 pixels; a text height of 16 gives 24.
// HDM_LAYOUT reports this value to the owner.
int CHeaderCtrl::Height() const {
    HDC dc = const_cast<CHeaderCtrl*>(this)->GetDC();
    TEXTMETRIC tm{};
    HGDIOBJ old = SelectObject(dc, GetFont());
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    const_cast<CHeaderCtrl*>(this)->ReleaseDC(dc);
    return tm.tmHeight + 8;
}

void CHeaderCtrl::EndTrack(bool notify) {
    if (m_track < 0)
        return;
    const int item = m_track;
    // m_track is cleared before the capture is released. If the release brings WM_CAPTURECHANGED,
    // the nested call stops at the check above, and the parent gets a single HDN_ENDTRACK.
    m_track = -1;
    if (GetCapture() == this)
        ReleaseCapture();
    if (notify) {
        HDITEM record{};
        record.mask = HDI_WIDTH;
        record.cxy = m_items[item].width;
        Notify(HDN_ENDTRACK, item, 0, &record);
    }
}

// Carries a press through to its release: on a divider it starts a width drag, on a header with
// HDS_BUTTONS a click. m_track and m_pressed hold the column concerned, or -1 when idle.
void CHeaderCtrl::MouseDefault(UINT msg, WPARAM, POINT point) {
    HDHITTESTINFO hit{point, 0, -1};
    Hit(&hit);
    switch (msg) {
        case WM_LBUTTONDOWN:
            if (hit.flags & HHT_ONDIVIDER) {
                HDITEM record{};
                record.mask = HDI_WIDTH;
                record.cxy = m_items[hit.iItem].width;
                // The parent can refuse the drag here, before any state is set or the mouse
                // captured.
                if (Notify(HDN_BEGINTRACK, hit.iItem, 0, &record))
                    return;
                m_track = hit.iItem;
                // The starting point and width are kept so that moves are measured from the press
                // and rounding or clamping cannot add up.
                m_trackFrom = point.x;
                m_trackWidth = m_items[hit.iItem].width;
                SetCapture();
            } else if ((hit.flags & HHT_ONHEADER) && (GetStyle() & HDS_BUTTONS)) {
                m_pressed = hit.iItem;
                SetCapture();
            }
            break;
        case WM_MOUSEMOVE:
            if (m_track >= 0) {
                // The pointer held inside the clip, as a confined pointer is.
                RECT clip;
                GetClipCursor(&clip);
                POINT screen = point;
                ClientToScreen(&screen);
                // The clip's right edge is exclusive, so the last usable x is one less.
                screen.x = std::clamp(screen.x, clip.left, clip.right - 1);
                ScreenToClient(&screen);
                HDITEM record{};
                record.mask = HDI_WIDTH;
                // A column 80 wide, grabbed at x 82 and dragged to 102, becomes 80 + 102 - 82 =
                // 100. Dragging far to the left stops at 0.
                record.cxy = std::max(0, m_trackWidth + screen.x - m_trackFrom);
                if (Notify(HDN_TRACK, m_track, 0, &record))
                    return;
                // The record the parent has just seen is the one written, so a width it adjusted
                // during HDN_TRACK takes effect. Write then asks again through HDN_ITEMCHANGING,
                // so the parent has a second chance to refuse.
                Write(m_track, &record);
            }
            break;
        case WM_LBUTTONUP:
            if (m_track >= 0) {
                EndTrack(true);
            } else if (m_pressed >= 0) {
                // The index is kept locally because m_pressed is reset before the capture goes,
                // and WM_CAPTURECHANGED clears it too.
                const int pressed = std::exchange(m_pressed, -1);
                if (GetCapture() == this)
                    ReleaseCapture();
                // Releasing over another column, over a divider or outside the header drops the
                // click.
                if (hit.iItem == pressed && (hit.flags & HHT_ONHEADER))
                    Notify(HDN_ITEMCLICK, pressed, 0, nullptr);
            }
            break;
        case WM_LBUTTONDBLCLK:
            if (hit.flags & HHT_ONDIVIDER)
                Notify(HDN_DIVIDERDBLCLICK, hit.iItem, 0, nullptr);
            break;
        default:
            break;
    }
}

// The answers to the header's own messages and the default mouse handling; what is not dealt with
// here goes to the base class. The A and W forms share one case and read the same HDITEM.
LRESULT CHeaderCtrl::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case HDM_GETITEMCOUNT:
            return LRESULT(m_items.size());
        case HDM_INSERTITEMA:
        case HDM_INSERTITEMW:
            return Insert(int(wParam), reinterpret_cast<const HDITEM*>(lParam));
        case HDM_DELETEITEM:
            return Remove(int(wParam));
        case HDM_GETITEMA:
        case HDM_GETITEMW:
            return Read(int(wParam), reinterpret_cast<HDITEM*>(lParam));
        case HDM_SETITEMA:
        case HDM_SETITEMW:
            return Write(int(wParam), reinterpret_cast<const HDITEM*>(lParam));
        case HDM_GETITEMRECT:
            return ItemRect(int(wParam), reinterpret_cast<RECT*>(lParam));
        case HDM_HITTEST:
            return Hit(reinterpret_cast<HDHITTESTINFO*>(lParam));
        case HDM_GETORDERARRAY: {
            auto* out = reinterpret_cast<int*>(lParam);
            // The count must match the number of columns exactly, since the copy below writes the
            // whole order.
            if (!out || wParam != m_order.size())
                return FALSE;
            std::copy(m_order.begin(), m_order.end(), out);
            return TRUE;
        }
        case HDM_SETORDERARRAY: {
            const auto* in = reinterpret_cast<const int*>(lParam);
            if (!in || wParam != m_order.size())
                return FALSE;
            std::vector<int> order(in, in + wParam), sorted = order;
            // The sorted copy must read 0, 1, 2 and so on, which proves that no column is missing
            // or doubled: {0, 0, 2} fails at its second entry. The present order stays until the
            // check has passed, because other code uses its entries as indexes unchecked.
            std::sort(sorted.begin(), sorted.end());
            for (size_t i = 0; i < sorted.size(); ++i)
                if (sorted[i] != int(i))
                    return FALSE;
            m_order = std::move(order);
            Invalidate();
            return TRUE;
        }
        case HDM_ORDERTOINDEX:
            // A place beyond the last column is returned unchanged.
            return wParam < m_order.size() ? m_order[wParam] : LRESULT(wParam);
        case HDM_SETIMAGELIST:
            // The caller gets the previous list back.
            return reinterpret_cast<LRESULT>(
                std::exchange(m_images, reinterpret_cast<HIMAGELIST>(lParam)));
        case HDM_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(m_images);
        case HDM_LAYOUT: {
            auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
            if (!layout || !layout->prc || !layout->pwpos)
                return FALSE;
            // A hidden header takes no height but still gets a position. Nothing is moved here:
            // the caller receives the position to apply and the rectangle left for its content.
            // With a height of 24, a rectangle starting at 0 comes back starting at 24.
            const int height = (GetStyle() & HDS_HIDDEN) ? 0 : Height();
            *layout->pwpos = WINDOWPOS{GetSafeHwnd(),
                                       nullptr,
                                       layout->prc->left,
                                       layout->prc->top,
                                       layout->prc->right - layout->prc->left,
                                       height,
                                       0};
            layout->prc->top += height;
            return TRUE;
        }
        case HDM_SETHOTDIVIDER: {
            int pos = int(lParam);
            if (wParam) {
                // The halves are read as signed, so points at negative screen coordinates survive
                // the packing.
                POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
                ScreenToClient(&p);
                HDHITTESTINFO hit{p, 0, -1};
                Hit(&hit);
                pos = -1;
                if (hit.iItem >= 0) {
                    RECT r;
                    ItemRect(hit.iItem, &r);
                    // Dividers are numbered by display place, 0 lying before the first column. A
                    // point in the left half of the column at place 2 gives 2, one in the right
                    // half gives 3, and one off the columns gives -1.
                    pos = int(std::find(m_order.begin(), m_order.end(), hit.iItem) -
                              m_order.begin()) +
                          (p.x > (r.left + r.right) / 2 ? 1 : 0);
                }
            }
            m_hot = pos;
            Invalidate();
            return pos;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDBLCLK:
            // With the mouse captured, the pointer may go left of or above the window, so the
            // coordinates are read as signed.
            MouseDefault(msg, wParam, POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
            return 0;
        case WM_SETCURSOR: {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(&p);
            HDHITTESTINFO hit{p, 0, -1};
            Hit(&hit);
            // The sizing cursor stays during a drag even when the pointer is off the divider, for
            // instance once the width has stopped at 0.
            if (m_track >= 0 || (hit.flags & HHT_ONDIVIDER)) {
                SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
                return TRUE;
            }
            return CWnd::DefWindowProc(msg, wParam, lParam);
        }
        case WM_CAPTURECHANGED:
            // Whoever takes the mouse ends a press or a divider drag.
            m_pressed = -1;
            // The width reached so far is kept, and the parent still hears HDN_ENDTRACK. During a
            // normal release m_track is already -1 and this does nothing.
            EndTrack(true);
            return CWnd::DefWindowProc(msg, wParam, lParam);
        case WM_CANCELMODE:
            // Cancelling does not bring back the width from before the drag either.
            EndTrack(true);
            m_pressed = -1;
            return CWnd::DefWindowProc(msg, wParam, lParam);
        default:
            return CWnd::DefWindowProc(msg, wParam, lParam);
    }
}

BOOL CHeaderCtrl::OnEraseBkgnd(HDC) {
    // OnPaint fills the whole client area, so erasing first would just add flicker.
    return TRUE;
}

// The plain look: raised buttons with their texts; derived headers draw
// their own.
void CHeaderCtrl::OnPaint() {
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    FillSolidRect(dc, client, GetSysColor(COLOR_BTNFACE));
    HGDIOBJ old = SelectObject(dc, GetFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    // Columns are drawn in display order, each in the rectangle that ItemRect also reports to
    // callers.
    for (int index : m_order) {
        RECT r;
        ItemRect(index, &r);
        Draw3dRect(dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        RECT text = r;
        text.left += 6;
        text.right -= 6;
        // Alignments other than right and centre are drawn to the left.
        const int just = m_items[index].fmt & HDF_JUSTIFYMASK;
        DrawText(dc, m_items[index].text.c_str(), -1, &text,
                 DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX |
                     (just == HDF_RIGHT    ? DT_RIGHT
                      : just == HDF_CENTER ? DT_CENTER
                                           : DT_LEFT));
    }
    SelectObject(dc, old);
}
