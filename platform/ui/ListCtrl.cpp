/*
 * Implements a list control that keeps its items and columns itself, lays them out as report rows
 * or as icon cells, and paints them. The public methods pack their arguments into LVM_ messages,
 * and WindowProc unpacks these and calls the helpers that do the work. Layout, painting and hit
 * testing all take their rectangles from ItemRect, so they agree on where an item is. The shared
 * scroll position m_origin counts x in pixels, but y in rows in report view and in pixels
 * otherwise. Code that changes content or size must call UpdateScrollBars, which brings m_origin
 * back into range and aligns the header. State changes, edits, drags and drawing stages are
 * reported to the parent, whose answer can refuse some of them.
 */
#include "platform/ui/ListCtrl.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include <QWidget>

#include "platform/gdi/Brush.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/SysColor.h"

namespace {

constexpr UINT kVkF2 = 0x71;
constexpr int kDragDistance = 4;  // pixels the button moves before a drag starts
constexpr UINT kEditId = 1;
// Posted to the list itself by EndEdit, so that a closed label editor is destroyed from a later
// message and not from inside one of its own handlers.
constexpr UINT kRetireEdits = WM_USER + 0x7F00;  // private to the list

// The right and bottom edges lie outside, so a point on the border between two neighbouring cells
// belongs to just one of them. An empty rectangle contains no point.
bool Inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void Offset(RECT* r, int dx, int dy) {
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
}

// CLR_DEFAULT means that no colour was chosen. The system colour is then looked up on each call,
// so nothing has to be stored for it. CLR_NONE passes through unchanged and is left for Fill to
// deal with.
COLORREF Pick(COLORREF set, int sys) {
    return set == CLR_DEFAULT ? GetSysColor(sys) : set;
}

// CLR_NONE stands for "no background" and must return before a brush is made, since it is a marker
// and not a colour.
void Fill(HDC dc, const RECT& r, COLORREF colour) {
    if (colour == CLR_NONE)
        return;
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

}  // namespace

struct CListCtrl::Item {
    // Holds at least one string at all times, because painting, editing and tips read texts[0]
    // without a check. Insert resizes to one or more, and deleting a column erases only at indexes
    // above 0. The vector may be shorter or longer than the column list, so readers of other
    // entries compare with its size first.
    std::vector<std::string> texts{std::string()};
    // A negative value means no picture; the drawing code tests for image >= 0.
    int image = -1;
    UINT state = 0;
    LPARAM data = 0;
    // The top left corner of the icon cell in content coordinates, before scrolling. ItemRect
    // subtracts m_origin from it. Report view ignores it and places rows by index.
    POINT pos{0, 0};
};

// The label editor: Enter and losing the focus commit, Escape cancels.
class CListCtrl::LabelEdit : public CEdit {
public:
    explicit LabelEdit(CListCtrl* list) : m_list(list) {}
    // Set by EndEdit before it tells the parent. If the parent's handler moves the focus,
    // OnKillFocus calls EndEdit again, and this flag turns that second call into a no-op.
    bool m_done = false;

protected:
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override {
        if (key == VK_RETURN || key == VK_ESCAPE) {
            m_list->EndEdit(key == VK_RETURN);
            return;
        }
        CEdit::OnKeyDown(key, repeat, flags);
    }
    // Enter and Escape also arrive as characters after their key message. OnKeyDown has dealt with
    // them by then, so they are dropped here and do not reach the base edit.
    void OnChar(UINT ch, UINT repeat, UINT flags) override {
        if (ch == '\r' || ch == 27)
            return;
        CEdit::OnChar(ch, repeat, flags);
    }
    void OnKillFocus(CWnd* newWnd) override {
        // The base class finishes its own focus handling before the edit is ended. After Enter or
        // Escape the list has already let go of this editor, so the call below finds nothing to
        // do.
        CEdit::OnKillFocus(newWnd);
        m_list->EndEdit(true);
    }
    // Asking for all keys keeps a surrounding dialog from taking Enter and Escape as its default
    // and cancel buttons before OnKeyDown sees them.
    UINT OnGetDlgCode() override { return DLGC_WANTALLKEYS | CEdit::OnGetDlgCode(); }

private:
    CListCtrl* m_list;
};

CListCtrl::CListCtrl() = default;

// The list owns its editors through raw pointers: the open one in m_edit, and those already closed
// in m_retired whose kRetireEdits message has not been handled yet. EndEdit moves an editor from
// one place to the other, so none is deleted twice.
CListCtrl::~CListCtrl() {
    delete m_edit;
    for (LabelEdit* edit : m_retired)
        delete edit;
}

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CWnd::Create("", style | WS_TABSTOP, rect, parent, id))
        return FALSE;
    UpdateScrollBars();
    return TRUE;
}

HFONT CListCtrl::Font() const {
    HFONT font = GetFont();
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

int CListCtrl::LineHeight() const {
    // Every rectangle asks; measured once per font.
    HFONT font = Font();
    // The font handle is the cache key, so a different font is measured at the next call. The
    // result is kept at 1 or more, which keeps RowHeight above zero for the many divisions by it.
    if (font != m_measured || m_lineHeight <= 0) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        SelectObject(dc, old);
        DeleteDC(dc);
        m_measured = font;
        m_lineHeight = std::max<int>(1, tm.tmHeight);
    }
    return m_lineHeight;
}

// The taller of the text line and the small icon decides, each with some spare pixels. With a line
// of 16 and icons of 16 this gives max(19, 17) = 19. The result is at least 4, so callers divide
// by it without a check.
int CListCtrl::RowHeight() const {
    int cx = 0, cy = 0;
    if (m_small)
        ImageList_GetIconSize(m_small, &cx, &cy);
    return std::max(LineHeight() + 3, cy + 1);
}

// Zero outside report view and with LVS_NOCOLUMNHEADER, so callers can subtract it or compare with
// it without asking which view is active.
int CListCtrl::HeaderHeight() const {
    return View() == LVS_REPORT && !(GetStyle() & LVS_NOCOLUMNHEADER) ? LineHeight() + 8 : 0;
}

SIZE CListCtrl::Spacing() const {
    // A spacing set through LVM_SETICONSPACING wins only when both parts are positive; that
    // handler stores 0, 0 to return to the computed size.
    if (m_spacing.cx > 0 && m_spacing.cy > 0)
        return m_spacing;
    int cx = 32, cy = 32;
    if (m_normal)
        ImageList_GetIconSize(m_normal, &cx, &cy);
    // Leaves room for the picture, two lines of label and margins. Without an image list the
    // picture counts as 32 by 32, so with a line height of 16 the cell is max(44, 75) = 75 wide
    // and 32 + 32 + 12 = 76 high.
    return SIZE{std::max(cx + 12, 75), cy + 2 * LineHeight() + 12};
}

// Fills the window row by row from the top left. With a client width of 300 and cells of 75 by 76,
// four fit in a row, so index 5 lands in column 1 of row 1, at 75, 76. At least one cell per row
// is assumed, so a very narrow window gives a single column and no division by zero.
POINT CListCtrl::SlotOf(int index) const {
    RECT client;
    GetClientRect(&client);
    const SIZE s = Spacing();
    const int perRow = std::max(1, static_cast<int>((client.right - client.left) / s.cx));
    return POINT{(index % perRow) * s.cx, (index / perRow) * s.cy};
}

// Overwrites every position, including those set one by one through LVM_SETITEMPOSITION. With
// LVS_AUTOARRANGE it runs after each insert, delete, sort and resize.
void CListCtrl::ArrangeAll() {
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
        m_items[i].pos = SlotOf(i);
}

bool CListCtrl::Valid(int index) const {
    return index >= 0 && index < static_cast<int>(m_items.size());
}

// The header must be the first member of a larger notification structure, because the parent gets
// only its address and casts it according to the code. The parent's answer is returned, and
// callers use it as a veto or as custom draw flags.
LRESULT CListCtrl::Notify(UINT code, NMHDR* hdr) {
    hdr->hwndFrom = m_hWnd;
    hdr->idFrom = GetDlgCtrlID();
    hdr->code = code;
    return SendToParent(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(hdr));
}

LRESULT CListCtrl::NotifyItem(UINT code, int index, int sub, UINT newState, UINT oldState,
                              UINT changed, POINT pt) {
    NMLISTVIEW nm{};
    nm.iItem = index;
    nm.iSubItem = sub;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    nm.uChanged = changed;
    nm.ptAction = pt;
    // Index -1 is allowed, for notifications that concern no item such as a column click; lParam
    // is then 0.
    nm.lParam = Valid(index) ? m_items[index].data : 0;
    return Notify(code, &nm.hdr);
}

// ---- items

int CListCtrl::Insert(const LVITEM& in) {
    // Only whole items can be inserted. Texts for further columns are set afterwards through Set.
    if (in.iSubItem != 0)
        return -1;
    // Out of range indexes are pulled in and not refused: a negative one inserts at the front, a
    // huge one appends. The caller must use the returned index, not the one it passed.
    const int index = std::clamp(in.iItem, 0, static_cast<int>(m_items.size()));
    Item item;
    if (in.mask & LVIF_TEXT)
        item.texts[0] = in.pszText ? in.pszText : "";
    if (in.mask & LVIF_IMAGE)
        item.image = in.iImage;
    if (in.mask & LVIF_PARAM)
        item.data = in.lParam;
    if (in.mask & LVIF_STATE)
        item.state = in.state & in.stateMask;
    item.texts.resize(std::max<size_t>(1, m_columns.size()));
    // The cell is the one after the last item, whatever the index, so inserting in the middle does
    // not move icons already placed. Auto arrange lays all of them out again below.
    item.pos = SlotOf(static_cast<int>(m_items.size()));
    m_items.insert(m_items.begin() + index, item);
    // The anchor is an index, so it moves up with its item when something is inserted at or before
    // it. With the anchor at 3, an insert at 3 makes it 4.
    if (m_anchor >= index)
        ++m_anchor;
    if (GetStyle() & LVS_AUTOARRANGE)
        ArrangeAll();
    NotifyItem(LVN_INSERTITEM, index, 0, 0, 0, 0, POINT{0, 0});
    UpdateScrollBars();
    Invalidate();
    return index;
}

BOOL CListCtrl::Set(const LVITEM& in) {
    if (!Valid(in.iItem) || in.iSubItem < 0)
        return FALSE;
    Item& item = m_items[in.iItem];
    // Subitem 0 is accepted even when there are no columns, since every item has its own text.
    // Higher subitems need an existing column.
    if (in.iSubItem > 0 && in.iSubItem >= std::max<int>(1, static_cast<int>(m_columns.size())))
        return FALSE;
    if (in.mask & LVIF_TEXT) {
        if (item.texts.size() <= static_cast<size_t>(in.iSubItem))
            item.texts.resize(in.iSubItem + 1);
        item.texts[in.iSubItem] = in.pszText ? in.pszText : "";
    }
    // Image, data and state belong to the item as a whole, so these mask bits are ignored when a
    // higher subitem is addressed.
    if (in.iSubItem == 0) {
        if (in.mask & LVIF_IMAGE)
            item.image = in.iImage;
        if (in.mask & LVIF_PARAM)
            item.data = in.lParam;
        // State comes last because ChangeState asks the parent, who may refuse. The result is then
        // FALSE, while text, image and data given in the same call are already stored.
        if ((in.mask & LVIF_STATE) && !ChangeState(in.iItem, in.state, in.stateMask))
            return FALSE;
    }
    RedrawItems(in.iItem, in.iItem);
    return TRUE;
}

BOOL CListCtrl::Get(LVITEM* out) const {
    if (!out || !Valid(out->iItem) || out->iSubItem < 0)
        return FALSE;
    const Item& item = m_items[out->iItem];
    if (out->mask & LVIF_TEXT) {
        const std::string text = static_cast<size_t>(out->iSubItem) < item.texts.size()
                                     ? item.texts[out->iSubItem]
                                     : std::string();
        if (out->pszText && out->cchTextMax > 0) {
            // One byte is kept for the terminator, so a longer text is cut. "Folder" read into a
            // buffer of 4 becomes "Fol".
            const size_t n = std::min(text.size(), static_cast<size_t>(out->cchTextMax - 1));
            std::memcpy(out->pszText, text.data(), n);
            out->pszText[n] = 0;
        }
    }
    if (out->mask & LVIF_IMAGE)
        out->iImage = item.image;
    if (out->mask & LVIF_PARAM)
        out->lParam = item.data;
    if (out->mask & LVIF_STATE)
        out->state = item.state & out->stateMask;
    return TRUE;
}

bool CListCtrl::Delete(int index) {
    if (!Valid(index))
        return false;
    // An editor open on this item is cancelled first, because its index would point at a different
    // item, or at none, after the erase.
    if (m_editItem == index)
        EndEdit(false);
    // Sent while the item still exists, so the parent receives its lParam and can release what
    // hangs on it.
    NotifyItem(LVN_DELETEITEM, index, 0, 0, 0, 0, POINT{0, 0});
    m_items.erase(m_items.begin() + index);
    if (m_anchor == index)
        m_anchor = -1;
    else if (m_anchor > index)
        --m_anchor;
    if (GetStyle() & LVS_AUTOARRANGE)
        ArrangeAll();
    UpdateScrollBars();
    Invalidate();
    return true;
}

void CListCtrl::DeleteAll() {
    // No index survives the clear, so the editor is cancelled here, while the anchor and the
    // scroll position are reset below.
    EndEdit(false);
    // A non-zero answer asks for no LVN_DELETEITEM per item.
    NMLISTVIEW nm{};
    nm.iItem = -1;
    if (!Notify(LVN_DELETEALLITEMS, &nm.hdr))
        for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
            NotifyItem(LVN_DELETEITEM, i, 0, 0, 0, 0, POINT{0, 0});
    m_items.clear();
    m_anchor = -1;
    m_origin = POINT{0, 0};
    UpdateScrollBars();
    Invalidate();
}

// Every change of selection or focus goes through here, so the parent is asked with
// LVN_ITEMCHANGING and told with LVN_ITEMCHANGED. Only bits in mask change. Index -1 applies the
// change to all items and returns false if any of them was refused.
bool CListCtrl::ChangeState(int index, UINT state, UINT mask) {
    if (index == -1) {
        bool ok = true;
        // The call stands before "&& ok" so that one refusal does not stop the remaining items
        // from being changed.
        for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
            ok = ChangeState(i, state, mask) && ok;
        return ok;
    }
    if (!Valid(index))
        return false;
    const UINT before = m_items[index].state;
    UINT after = (before & ~mask) | (state & mask);
    // Nothing is sent when no bit differs, so repeated requests are quiet and still count as
    // success.
    if (after == before)
        return true;
    if (NotifyItem(LVN_ITEMCHANGING, index, 0, after, before, LVIF_STATE, POINT{0, 0}))
        return false;
    // The parent may have deleted items while it handled the notification, so the index is checked
    // again before it is used.
    if (!Valid(index))
        return false;
    // One focused item, and one selected with LVS_SINGLESEL.
    if ((after & ~before) & LVIS_FOCUSED)
        for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
            if (i != index && (m_items[i].state & LVIS_FOCUSED))
                ChangeState(i, 0, LVIS_FOCUSED);
    if (((after & ~before) & LVIS_SELECTED) && (GetStyle() & LVS_SINGLESEL))
        for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
            if (i != index && (m_items[i].state & LVIS_SELECTED))
                ChangeState(i, 0, LVIS_SELECTED);
    // Written after the other items have given up the bit. Expressions of the form after & ~before
    // pick out newly set bits: going from focused (1) to focused and selected (3) leaves only
    // selected (2). The nested calls above only clear bits, so they cannot start another round.
    m_items[index].state = after;
    NotifyItem(LVN_ITEMCHANGED, index, 0, after, before, LVIF_STATE, POINT{0, 0});
    RedrawItems(index, index);
    return true;
}

// Searches strictly after index, so -1 starts at the first item and passing the last result
// continues. When both the focused and the selected flag are given, an item must have both. With
// neither flag it is simply the next item.
int CListCtrl::NextItem(int index, int flags) const {
    const int n = static_cast<int>(m_items.size());
    for (int i = std::max(0, index + 1); i < n; ++i) {
        const UINT s = m_items[i].state;
        if (((flags & LVNI_FOCUSED) && !(s & LVIS_FOCUSED)) ||
            ((flags & LVNI_SELECTED) && !(s & LVIS_SELECTED)))
            continue;
        return i;
    }
    return -1;
}

// ---- geometry

bool CListCtrl::ItemRect(int index, int code, RECT* r) const {
    if (!Valid(index) || !r)
        return false;
    if (View() == LVS_REPORT) {
        // In report view m_origin.y is the index of the top row. With a header of 24, rows of 20
        // and a top row of 3, item 5 starts at 24 + 2 * 20 = 64. Rows scrolled out above get a top
        // smaller than the header height, which OnPaint uses to skip them.
        const int top = HeaderHeight() + (index - m_origin.y) * RowHeight();
        int width = 0;
        for (const Column& c : m_columns)
            width += c.cx;
        RECT row{-m_origin.x, top, -m_origin.x + width, top + RowHeight()};
        int icon = 0, iconHeight = 0;
        if (m_small)
            ImageList_GetIconSize(m_small, &icon, &iconHeight);
        // The label and the selection cover only the first column, unless LVS_EX_FULLROWSELECT
        // stretches the selection to the end of the row.
        const int first = m_columns.empty() ? width : m_columns[0].cx;
        switch (code) {
            case LVIR_BOUNDS:
                *r = row;
                break;
            case LVIR_ICON:
                *r = RECT{row.left, row.top, row.left + icon, row.bottom};
                break;
            case LVIR_LABEL:
            case LVIR_SELECTBOUNDS:
                *r = RECT{row.left + (code == LVIR_LABEL ? icon : 0), row.top, row.left + first,
                          row.bottom};
                if (code == LVIR_SELECTBOUNDS && (m_exStyle & LVS_EX_FULLROWSELECT))
                    r->right = row.right;
                break;
            default:
                return false;
        }
        return true;
    }
    const SIZE s = Spacing();
    int icx = 32, icy = 32;
    if (m_normal)
        ImageList_GetIconSize(m_normal, &icx, &icy);
    const POINT p{m_items[index].pos.x - m_origin.x, m_items[index].pos.y - m_origin.y};
    // The picture is centred in the width of the cell: a 32 pixel icon in a cell of 75 starts 21
    // pixels in. All rectangles returned here are in client coordinates with scrolling already
    // applied.
    const RECT icon{p.x + (s.cx - icx) / 2, p.y + 2, p.x + (s.cx - icx) / 2 + icx, p.y + 2 + icy};
    // An item without text takes no room under its picture.
    const int lines = m_items[index].texts[0].empty() ? 0 : 2;
    const RECT label{p.x + 2, icon.bottom + 2, p.x + s.cx - 2,
                     icon.bottom + 2 + lines * LineHeight()};
    switch (code) {
        case LVIR_BOUNDS:
        case LVIR_SELECTBOUNDS:
            *r = RECT{p.x, p.y, p.x + s.cx, label.bottom};
            break;
        case LVIR_ICON:
            *r = icon;
            break;
        case LVIR_LABEL:
            *r = label;
            break;
        default:
            return false;
    }
    return true;
}

// For subitem 0 with LVIR_BOUNDS the result is the whole row and not the first cell, so DrawCell
// and Hit narrow it themselves. For higher subitems the code is not looked at: the cell of that
// column is returned, and only in report view.
bool CListCtrl::SubRect(int index, int sub, int code, RECT* r) const {
    if (sub == 0)
        return ItemRect(index, code == LVIR_BOUNDS && View() == LVS_REPORT ? LVIR_BOUNDS : code, r);
    if (View() != LVS_REPORT || sub < 0 || sub >= static_cast<int>(m_columns.size()) ||
        !ItemRect(index, LVIR_BOUNDS, r))
        return false;
    int x = r->left;
    for (int c = 0; c < sub; ++c)
        x += m_columns[c].cx;
    r->left = x;
    r->right = x + m_columns[sub].cx;
    return true;
}

int CListCtrl::Hit(LVHITTESTINFO* info, bool sub) const {
    if (!info)
        return -1;
    // The result fields are set to a miss first, so each early return leaves the caller a
    // consistent answer.
    info->flags = LVHT_NOWHERE;
    info->iItem = -1;
    info->iSubItem = 0;
    RECT client;
    GetClientRect(&client);
    if (View() == LVS_REPORT) {
        if (info->pt.y < HeaderHeight()) {
            info->flags = LVHT_ABOVE;
            return -1;
        }
        // Rows have equal height, so the row follows by division. With a header of 24, rows of 20
        // and a top row of 3, a click at y = 70 gives 46 / 20 = 2, plus 3, so row 5.
        const int row = (info->pt.y - HeaderHeight()) / RowHeight() + m_origin.y;
        if (row >= static_cast<int>(m_items.size())) {
            info->flags = LVHT_BELOW;
            return -1;
        }
        RECT r;
        for (int c = 0; c < std::max<int>(1, static_cast<int>(m_columns.size())); ++c) {
            if (!SubRect(row, c, LVIR_BOUNDS, &r) ||
                (c == 0 && !m_columns.empty() && !SubRect(row, 0, LVIR_SELECTBOUNDS, &r)))
                continue;
            // Without this the first column would claim the whole row under full row select, and
            // clicks on later columns would report subitem 0.
            if (c == 0 && !m_columns.empty())
                r.right = r.left + m_columns[0].cx;
            if (info->pt.x >= r.left && info->pt.x < r.right) {
                RECT icon;
                ItemRect(row, LVIR_ICON, &icon);
                info->flags = c == 0 && Inside(icon, info->pt) ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
                info->iItem = row;
                // Both kinds of hit test find the column, but only LVM_SUBITEMHITTEST reports it;
                // a plain hit test leaves 0.
                info->iSubItem = sub ? c : 0;
                return row;
            }
        }
        return -1;
    }
    // Later items are drawn over earlier ones, so they are hit first.
    for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i) {
        RECT icon, label;
        ItemRect(i, LVIR_ICON, &icon);
        ItemRect(i, LVIR_LABEL, &label);
        if (Inside(icon, info->pt) || Inside(label, info->pt)) {
            info->flags = Inside(icon, info->pt) ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
            info->iItem = i;
            return i;
        }
    }
    return -1;
}

// Gives the extent of the whole content in unscrolled coordinates. Icon rectangles come back from
// ItemRect already scrolled, so the origin is added again. Without that the extent would change
// with each scroll and the scroll range would drift.
RECT CListCtrl::ViewRect() const {
    RECT all{0, 0, 0, 0};
    if (View() == LVS_REPORT) {
        for (const Column& c : m_columns)
            all.right += c.cx;
        all.bottom = static_cast<int>(m_items.size()) * RowHeight();
        return all;
    }
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        RECT r;
        ItemRect(i, LVIR_BOUNDS, &r);
        Offset(&r, m_origin.x, m_origin.y);
        if (i == 0)
            all = r;
        else
            all = RECT{std::min(all.left, r.left), std::min(all.top, r.top),
                       std::max(all.right, r.right), std::max(all.bottom, r.bottom)};
    }
    return all;
}

void CListCtrl::UpdateScrollBars() {
    // Without a window there is no client area to measure, so the call does nothing. Create calls
    // it again once the window exists.
    if (!m_hWnd)
        return;
    RECT client;
    GetClientRect(&client);
    const RECT view = ViewRect();
    SCROLLINFO v{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    SCROLLINFO h = v;
    if (View() == LVS_REPORT) {
        const int rows = std::max(1, (client.bottom - HeaderHeight()) / RowHeight());
        // nMax is the last position, inclusive, and nPage the visible amount. With 10 rows and 4
        // visible, nMax is 9, the top row is held between 0 and 6, and the bar shows because 9 >=
        // 4. With 4 rows nMax is 3 and the bar goes away.
        v.nMax = static_cast<int>(m_items.size()) - 1;
        v.nPage = rows;
        m_origin.y =
            std::clamp(m_origin.y, 0, std::max(0, static_cast<int>(m_items.size()) - rows));
        v.nPos = m_origin.y;
    } else {
        // Icon view counts in pixels here, where report view counts in rows. OnVScroll has to make
        // the same distinction when it reads a thumb position.
        v.nMax = std::max(0, static_cast<int>(view.bottom)) - 1;
        v.nPage = client.bottom;
        m_origin.y = std::clamp<int>(m_origin.y, 0, std::max<int>(0, view.bottom - client.bottom));
        v.nPos = m_origin.y;
    }
    h.nMax = std::max(0, static_cast<int>(view.right)) - 1;
    h.nPage = client.right;
    m_origin.x = std::clamp<int>(m_origin.x, 0, std::max<int>(0, view.right - client.right));
    h.nPos = m_origin.x;
    ShowScrollBar(SB_VERT, v.nMax >= static_cast<int>(v.nPage));
    SetScrollInfo(SB_VERT, &v, TRUE);
    ShowScrollBar(SB_HORZ, h.nMax >= static_cast<int>(h.nPage));
    SetScrollInfo(SB_HORZ, &h, TRUE);
    // A bar that came or went changed the room the other was measured in.
    RECT after;
    GetClientRect(&after);
    // The flag limits this to one extra pass. Two bars that each make the other necessary or
    // needless could otherwise keep the function calling itself.
    if (!m_rescrolling && (after.right != client.right || after.bottom != client.bottom)) {
        m_rescrolling = true;
        UpdateScrollBars();
        m_rescrolling = false;
    }
    SyncHeader();
}

CHeaderCtrl* CListCtrl::Header() const {
    // The stored handle is looked up and compared with the stored pointer, so m_header is not
    // dereferenced. A header whose owner has destroyed it no longer matches, and the list treats
    // it as absent.
    return m_header && CWnd::FromHandle(m_headerHwnd) == m_header ? m_header : nullptr;
}

// Replaces the list's own header with one that the caller provides and continues to own. If it has
// no window yet, one is created as a child of the list. The list's own header is dropped only
// after that has worked, so a failure leaves the old one in use.
BOOL CListCtrl::SetHeaderCtrl(CHeaderCtrl* header) {
    if (!m_hWnd || !header)
        return FALSE;
    if (!header->GetSafeHwnd() &&
        !header->Create(WS_CHILD | HDS_HORZ | HDS_BUTTONS, RECT{0, 0, 0, 0}, this, 0))
        return FALSE;
    if (m_ownHeader) {
        m_ownHeader->DestroyWindow();
        m_ownHeader.reset();
    }
    m_header = header;
    m_headerHwnd = header->GetSafeHwnd();
    SyncHeader();
    return TRUE;
}

// Makes the header control match m_columns in number, width, title and alignment, and moves it
// along with horizontal scrolling. Column data flows from the list to the header here; OnNotify
// carries a width changed in the header the other way.
void CListCtrl::SyncHeader() {
    CHeaderCtrl* header = Header();
    if (!header) {
        if (m_columns.empty())
            return;
        // A header is created only once there is a column to show. It is kept hidden, since
        // OnPaint draws the column strip itself, but code asking for the header control still
        // finds real entries in it.
        m_ownHeader = std::make_unique<CHeaderCtrl>();
        if (!m_ownHeader->Create(WS_CHILD | HDS_HORZ, RECT{0, 0, 0, 0}, this, 0)) {
            m_ownHeader.reset();
            m_header = nullptr;
            return;
        }
        header = m_header = m_ownHeader.get();
        m_headerHwnd = header->GetSafeHwnd();
    }
    // Surplus entries are removed from the end, so the remaining ones keep their indexes and are
    // then corrected in place.
    while (header->GetItemCount() > static_cast<int>(m_columns.size()))
        header->DeleteItem(header->GetItemCount() - 1);
    for (int c = 0; c < static_cast<int>(m_columns.size()); ++c) {
        Column& column = m_columns[c];
        HDITEM item{};
        item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
        item.cxy = column.cx;
        item.pszText = column.text.data();
        item.fmt = HDF_STRING | column.fmt;
        if (c >= header->GetItemCount()) {
            header->InsertItem(c, &item);
            continue;
        }
        HDITEM now{};
        char text[260] = {};
        now.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
        now.pszText = text;
        now.cchTextMax = sizeof text;
        if (!header->GetItem(c, &now))
            continue;
        // Only what the list knows; the header's own format bits (a sort
        // mark) stay.
        item.mask = 0;
        if (now.cxy != column.cx)
            item.mask |= HDI_WIDTH;
        if (column.text != text)
            item.mask |= HDI_TEXT;
        if ((now.fmt & HDF_JUSTIFYMASK) != column.fmt) {
            item.mask |= HDI_FORMAT;
            item.fmt = (now.fmt & ~HDF_JUSTIFYMASK) | column.fmt;
        }
        // Entries that already match are left alone, which avoids needless change notifications
        // coming back to OnNotify.
        if (item.mask)
            header->SetItem(c, &item);
    }
    // Scrolled with the rows, as the strip is.
    RECT client;
    GetClientRect(&client);
    int width = 0;
    for (const Column& c : m_columns)
        width += c.cx;
    const int height = View() == LVS_REPORT ? HeaderHeight() : 0;
    // Shifted left by the scroll position and widened by the same amount, so its right end still
    // reaches the window's edge. With x scrolled by 50 and a client width of 300, it runs from -50
    // for at least 350 pixels.
    header->MoveWindow(-m_origin.x, 0, std::max<int>(client.right + m_origin.x, width), height,
                       TRUE);
    // An owner's header shows itself; the list's own stays a record.
    const bool shown = header != m_ownHeader.get() && height > 0;
    if (shown != (header->IsWindowVisible() != FALSE))
        header->ShowWindow(shown ? SW_SHOWNA : SW_HIDE);
}

BOOL CListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* nm = reinterpret_cast<const NMHEADER*>(lParam);
    CHeaderCtrl* header = Header();
    // The sender is checked before iItem is read, because a notification from another child may
    // come with a smaller structure that has no such field.
    if (!nm || !header || nm->hdr.hwndFrom != m_headerHwnd)
        return CWnd::OnNotify(wParam, lParam, result);
    const UINT code = nm->hdr.code;
    const int index = nm->iItem;
    if ((code == HDN_ITEMCHANGEDA || code == HDN_ITEMCHANGEDW) && index >= 0 &&
        index < static_cast<int>(m_columns.size())) {
        HDITEM item{};
        item.mask = HDI_WIDTH;
        // The comparison breaks a loop: UpdateScrollBars calls SyncHeader, which may set the same
        // width in the header and cause another change notification. By then both widths are equal
        // and nothing more happens.
        if (header->GetItem(index, &item) && item.cxy != m_columns[index].cx) {
            m_columns[index].cx = std::max(0, item.cxy);
            UpdateScrollBars();
            Invalidate();
        }
    } else if (code == HDN_ITEMCLICKA || code == HDN_ITEMCLICKW) {
        NotifyItem(LVN_COLUMNCLICK, -1, index, 0, 0, 0, POINT{0, 0});
    }
    *result = 0;
    return FALSE;
}

// Takes pixels in both directions. In report view dy is turned into rows and rounded away from
// zero, so even a small step moves: with rows of 20, 30 becomes 2 rows and -5 becomes -1.
// UpdateScrollBars then clamps the new origin, so callers may ask for too much.
void CListCtrl::ScrollBy(int dx, int dy) {
    if (View() == LVS_REPORT)
        dy = dy / RowHeight() + (dy % RowHeight() != 0 ? (dy > 0 ? 1 : -1) : 0);
    m_origin.x += dx;
    m_origin.y += dy;
    UpdateScrollBars();
    Invalidate();
}

void CListCtrl::Visible(int index) {
    RECT r, client;
    if (!ItemRect(index, LVIR_BOUNDS, &r))
        return;
    GetClientRect(&client);
    if (View() == LVS_REPORT) {
        // Scrolls by the least amount that shows the row. With 5 rows visible from row 0, asking
        // for row 12 makes row 8 the top one, so rows 8 to 12 show.
        const int rows = std::max(1, (client.bottom - HeaderHeight()) / RowHeight());
        if (index < m_origin.y)
            m_origin.y = index;
        else if (index >= m_origin.y + rows)
            m_origin.y = index - rows + 1;
    } else {
        // The smaller of the two distances is used, so an item taller than the window does not
        // lose its top. With top 30, bottom 230 and a client height of 100, the overflow is 130,
        // but only 30 is scrolled. The horizontal case works the same way.
        if (r.top < 0)
            m_origin.y += r.top;
        else if (r.bottom > client.bottom)
            m_origin.y += std::min<int>(r.top, r.bottom - client.bottom);
        if (r.left < 0)
            m_origin.x += r.left;
        else if (r.right > client.right)
            m_origin.x += std::min<int>(r.left, r.right - client.right);
    }
    UpdateScrollBars();
    Invalidate();
}

// ---- messages

LRESULT CListCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The same parameter is viewed as several types. Only the case that matches the message may
    // use a given pointer, and most of them test it for null first.
    auto* item = reinterpret_cast<LVITEM*>(lParam);
    auto* rect = reinterpret_cast<RECT*>(lParam);
    const int index = static_cast<int>(wParam);
    switch (msg) {
        case LVM_GETITEMCOUNT:
            return static_cast<LRESULT>(m_items.size());
        case LVM_INSERTITEMA:
            return item ? Insert(*item) : -1;
        case LVM_SETITEMA:
            return item ? Set(*item) : FALSE;
        case LVM_GETITEMA:
            return Get(item);
        case LVM_DELETEITEM:
            return Delete(index);
        case LVM_DELETEALLITEMS:
            DeleteAll();
            return TRUE;
        case LVM_SETITEMTEXTA:
            if (!item)
                return FALSE;
            {
                // The caller's structure stays untouched: index and mask come from the message and
                // are put into a copy. The text buffer is still the caller's own.
                LVITEM copy = *item;
                copy.iItem = index;
                copy.mask = LVIF_TEXT;
                return Set(copy);
            }
        case LVM_GETITEMTEXTA: {
            if (!item)
                return 0;
            LVITEM copy = *item;
            copy.iItem = index;
            copy.mask = LVIF_TEXT;
            if (!Get(&copy) || !item->pszText)
                return 0;
            return static_cast<LRESULT>(std::strlen(item->pszText));
        }
        case LVM_SETITEMSTATE:
            return item ? ChangeState(static_cast<int>(
                                          static_cast<WPARAM>(wParam) == WPARAM(-1) ? -1 : index),
                                      item->state, item->stateMask)
                        : FALSE;
        case LVM_GETITEMSTATE:
            return Valid(index) ? m_items[index].state & static_cast<UINT>(lParam) : 0;
        case LVM_GETNEXTITEM:
            return NextItem(index, static_cast<int>(LOWORD(lParam)));
        case LVM_GETSELECTEDCOUNT:
            return std::count_if(m_items.begin(), m_items.end(),
                                 [](const Item& i) { return (i.state & LVIS_SELECTED) != 0; });
        case LVM_GETITEMRECT:
            // The wanted rectangle code arrives in rect->left, and for subitems the column in
            // rect->top. They are read as arguments before the same rectangle is overwritten with
            // the result.
            return rect ? ItemRect(index, rect->left, rect) : FALSE;
        case LVM_GETSUBITEMRECT:
            return rect ? SubRect(index, rect->top, rect->left, rect) : FALSE;
        case LVM_SETITEMPOSITION:
            if (!Valid(index) || View() == LVS_REPORT)
                return FALSE;
            // Each coordinate travels as a signed 16 bit word, so negative positions work but
            // values outside -32768 to 32767 cannot be passed.
            m_items[index].pos =
                POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            UpdateScrollBars();
            Invalidate();
            return TRUE;
        case LVM_GETITEMPOSITION: {
            auto* pt = reinterpret_cast<POINT*>(lParam);
            RECT r;
            if (!pt || !ItemRect(index, LVIR_BOUNDS, &r))
                return FALSE;
            *pt = POINT{r.left, r.top};
            return TRUE;
        }
        case LVM_HITTEST:
            return Hit(reinterpret_cast<LVHITTESTINFO*>(lParam), false);
        case LVM_SUBITEMHITTEST:
            return Hit(reinterpret_cast<LVHITTESTINFO*>(lParam), true);
        case LVM_ENSUREVISIBLE:
            if (!Valid(index))
                return FALSE;
            Visible(index);
            return TRUE;
        case LVM_SCROLL:
            ScrollBy(static_cast<int>(wParam), static_cast<int>(lParam));
            return TRUE;
        case LVM_GETTOPINDEX:
            if (View() == LVS_REPORT)
                return m_origin.y;
            // In icon view this is the first item, in index order, whose cell reaches below the
            // top edge of the window. It need not be the highest one on screen if items were
            // moved.
            for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
                RECT r;
                ItemRect(i, LVIR_BOUNDS, &r);
                if (r.bottom > 0)
                    return i;
            }
            return 0;
        case LVM_GETCOUNTPERPAGE: {
            RECT client;
            GetClientRect(&client);
            if (View() == LVS_REPORT)
                return std::max(0, (client.bottom - HeaderHeight()) / RowHeight());
            return static_cast<LRESULT>(m_items.size());
        }
        case LVM_GETORIGIN: {
            auto* pt = reinterpret_cast<POINT*>(lParam);
            if (!pt || View() == LVS_REPORT)
                return FALSE;
            *pt = m_origin;
            return TRUE;
        }
        case LVM_GETSELECTIONMARK:
            return m_anchor;
        case LVM_GETHEADER:
            SyncHeader();
            return reinterpret_cast<LRESULT>(Header());
        case LVM_GETVIEWRECT:
            if (!rect || View() == LVS_REPORT)
                return FALSE;
            *rect = ViewRect();
            // ViewRect works in unscrolled coordinates, while the caller gets client coordinates.
            Offset(rect, -m_origin.x, -m_origin.y);
            return TRUE;
        case LVM_ARRANGE:
            if (View() == LVS_REPORT)
                return FALSE;
            ArrangeAll();
            UpdateScrollBars();
            Invalidate();
            return TRUE;
        case LVM_SETICONSPACING: {
            const SIZE before = Spacing();
            // Signed words are used so that -1, -1 can be told from a real size; any part that is
            // zero or less goes back to computed spacing. The old spacing is returned packed,
            // width in the low word.
            m_spacing =
                SIZE{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (m_spacing.cx <= 0 || m_spacing.cy <= 0)
                m_spacing = SIZE{0, 0};
            return MAKELPARAM(before.cx, before.cy);
        }
        case LVM_SETIMAGELIST: {
            HIMAGELIST& slot = index == LVSIL_SMALL ? m_small : m_normal;
            HIMAGELIST before = slot;
            slot = reinterpret_cast<HIMAGELIST>(lParam);
            UpdateScrollBars();
            Invalidate();
            return reinterpret_cast<LRESULT>(before);
        }
        case LVM_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(index == LVSIL_SMALL ? m_small : m_normal);
        case LVM_INSERTCOLUMNA: {
            const auto* col = reinterpret_cast<const LVCOLUMN*>(lParam);
            if (!col)
                return -1;
            const int at = std::clamp(index, 0, static_cast<int>(m_columns.size()));
            Column c;
            if (col->mask & LVCF_TEXT)
                c.text = col->pszText ? col->pszText : "";
            if (col->mask & LVCF_FMT)
                c.fmt = col->fmt & 3;
            c.cx = (col->mask & LVCF_WIDTH) ? std::max(0, col->cx) : 0;
            m_columns.insert(m_columns.begin() + at, c);
            // Texts follow their columns; column 0 stays the item's own text.
            for (Item& it : m_items) {
                // Each item is first padded to the old column count, so that the insert position
                // exists. Inserting at 1 into texts {a, b} gives {a, "", b}. Inserting at 0 moves
                // nothing and leaves {a, b, ""}.
                it.texts.resize(std::max<size_t>(it.texts.size(), m_columns.size() - 1));
                if (at > 0 && static_cast<size_t>(at) <= it.texts.size())
                    it.texts.insert(it.texts.begin() + at, std::string());
                it.texts.resize(m_columns.size());
            }
            UpdateScrollBars();
            Invalidate();
            return at;
        }
        case LVM_DELETECOLUMN:
            if (index < 0 || index >= static_cast<int>(m_columns.size()))
                return FALSE;
            m_columns.erase(m_columns.begin() + index);
            // Deleting column 0 removes its heading and width but leaves every item's texts as
            // they are, so the item's own label survives.
            for (Item& it : m_items)
                if (index > 0 && static_cast<size_t>(index) < it.texts.size())
                    it.texts.erase(it.texts.begin() + index);
            UpdateScrollBars();
            Invalidate();
            return TRUE;
        case LVM_GETCOLUMNA: {
            auto* col = reinterpret_cast<LVCOLUMN*>(lParam);
            if (!col || index < 0 || index >= static_cast<int>(m_columns.size()))
                return FALSE;
            const Column& c = m_columns[index];
            if (col->mask & LVCF_FMT)
                col->fmt = c.fmt;
            if (col->mask & LVCF_WIDTH)
                col->cx = c.cx;
            if (col->mask & LVCF_SUBITEM)
                col->iSubItem = index;
            if ((col->mask & LVCF_TEXT) && col->pszText && col->cchTextMax > 0) {
                const size_t n = std::min(c.text.size(), static_cast<size_t>(col->cchTextMax - 1));
                std::memcpy(col->pszText, c.text.data(), n);
                col->pszText[n] = 0;
            }
            return TRUE;
        }
        case LVM_SETCOLUMNA: {
            const auto* col = reinterpret_cast<const LVCOLUMN*>(lParam);
            if (!col || index < 0 || index >= static_cast<int>(m_columns.size()))
                return FALSE;
            Column& c = m_columns[index];
            if (col->mask & LVCF_TEXT)
                c.text = col->pszText ? col->pszText : "";
            if (col->mask & LVCF_FMT)
                c.fmt = col->fmt & 3;
            if (col->mask & LVCF_WIDTH)
                c.cx = std::max(0, col->cx);
            UpdateScrollBars();
            Invalidate();
            return TRUE;
        }
        case LVM_GETCOLUMNWIDTH:
            if (View() != LVS_REPORT || index < 0 || index >= static_cast<int>(m_columns.size()))
                return 0;
            return m_columns[index].cx;
        case LVM_SETCOLUMNWIDTH:
            if (index < 0 || index >= static_cast<int>(m_columns.size()))
                return FALSE;
            m_columns[index].cx = std::max(0, static_cast<int>(static_cast<short>(LOWORD(lParam))));
            UpdateScrollBars();
            Invalidate();
            return TRUE;
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            const DWORD before = m_exStyle;
            // A mask of zero means all bits, so SetExtendedStyle replaces the whole style. With a
            // mask, bits outside it keep their value: style 5 with mask 4 and new value 0 becomes
            // 1.
            const DWORD mask = wParam ? static_cast<DWORD>(wParam) : ~DWORD(0);
            m_exStyle = (m_exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
            Invalidate();
            return before;
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return m_exStyle;
        case LVM_EDITLABELA:
            return reinterpret_cast<LRESULT>(StartEdit(index));
        case LVM_SORTITEMS: {
            auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
            if (!compare)
                return FALSE;
            // The open editor remembers its item by index, so it is committed before the order
            // changes. The anchor is an index too and is dropped after the sort.
            EndEdit(true);
            // Equal items keep their order; positions travel with their items.
            std::stable_sort(m_items.begin(), m_items.end(), [&](const Item& a, const Item& b) {
                // The comparison sees only the items' data values and the caller's extra
                // parameter, not texts or indexes. A caller that sorts by text must be able to
                // find the text from the data.
                return compare(a.data, b.data, static_cast<LPARAM>(wParam)) < 0;
            });
            m_anchor = -1;
            if (GetStyle() & LVS_AUTOARRANGE)
                ArrangeAll();
            Invalidate();
            return TRUE;
        }
        case LVM_CREATEDRAGIMAGE:
            return reinterpret_cast<LRESULT>(DragImage(index, reinterpret_cast<POINT*>(lParam)));
        case kRetireEdits:
            // The list is swapped for an empty one before the loop, so an editor that is retired
            // while these are being destroyed goes into the new list and does not disturb the
            // iteration. A second message for the same batch finds nothing.
            for (LabelEdit* edit : std::exchange(m_retired, {})) {
                edit->DestroyWindow();
                delete edit;
            }
            return 0;
        case LVM_GETEDITCONTROL:
            return reinterpret_cast<LRESULT>(m_edit);
        case LVM_REDRAWITEMS:
            Invalidate(FALSE);
            return TRUE;
        case LVM_SETBKCOLOR:
            m_bk = static_cast<COLORREF>(lParam);
            Invalidate();
            return TRUE;
        case LVM_SETTEXTCOLOR:
            m_text = static_cast<COLORREF>(lParam);
            return TRUE;
        case LVM_SETTEXTBKCOLOR:
            m_textBk = static_cast<COLORREF>(lParam);
            return TRUE;
        default:
            break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

// ---- wrappers

int CListCtrl::GetItemCount() {
    // This and the following wrappers go through SendMessage, so calling a method and sending the
    // raw message end up in the same case of WindowProc.
    return static_cast<int>(SendMessage(LVM_GETITEMCOUNT, 0, 0));
}
int CListCtrl::InsertItem(const LVITEM* item) {
    return static_cast<int>(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(item)));
}
int CListCtrl::InsertItem(int index, const char* text, int image) {
    LVITEM item{};
    // A negative image leaves LVIF_IMAGE out, and the item keeps its default of no picture.
    item.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0);
    item.iItem = index;
    item.pszText = const_cast<char*>(text);
    item.iImage = image;
    return InsertItem(&item);
}
BOOL CListCtrl::SetItem(const LVITEM* item) {
    return static_cast<BOOL>(SendMessage(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(item)));
}
BOOL CListCtrl::GetItem(LVITEM* item) {
    return static_cast<BOOL>(SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(item)));
}
BOOL CListCtrl::DeleteItem(int index) {
    return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, index, 0));
}
BOOL CListCtrl::DeleteAllItems() {
    return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS, 0, 0));
}
BOOL CListCtrl::SetItemText(int index, int sub, const char* text) {
    LVITEM item{};
    item.iSubItem = sub;
    item.pszText = const_cast<char*>(text);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTA, index, reinterpret_cast<LPARAM>(&item)));
}
std::string CListCtrl::GetItemText(int index, int sub) {
    // The buffer starts zeroed, so a failed request gives an empty string. Texts longer than 4095
    // bytes are cut.
    std::vector<char> buffer(4096, 0);
    LVITEM item{};
    item.iSubItem = sub;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    SendMessage(LVM_GETITEMTEXTA, index, reinterpret_cast<LPARAM>(&item));
    return buffer.data();
}
BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
    LVITEM item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    item.lParam = static_cast<LPARAM>(data);
    return SetItem(&item);
}
DWORD_PTR CListCtrl::GetItemData(int index) {
    LVITEM item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    // Returns 0 for an invalid index as well as for data that is 0, so the two cannot be told
    // apart here.
    return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}
BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
    LVITEM item{};
    item.state = state;
    item.stateMask = mask;
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}
UINT CListCtrl::GetItemState(int index, UINT mask) {
    return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, index, mask));
}
int CListCtrl::GetNextItem(int index, int flags) {
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(index), flags));
}
UINT CListCtrl::GetSelectedCount() {
    return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT, 0, 0));
}
BOOL CListCtrl::GetItemRect(int index, RECT* rect, UINT code) {
    if (!rect)
        return FALSE;
    // The rectangle doubles as input: the code goes in through its left field, where WindowProc
    // reads it, and the answer then overwrites it.
    rect->left = static_cast<int>(code);
    return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(rect)));
}
BOOL CListCtrl::GetSubItemRect(int index, int sub, int code, RECT* rect) {
    if (!rect)
        return FALSE;
    rect->left = code;
    rect->top = sub;
    return static_cast<BOOL>(
        SendMessage(LVM_GETSUBITEMRECT, index, reinterpret_cast<LPARAM>(rect)));
}
BOOL CListCtrl::SetItemPosition(int index, POINT pt) {
    return static_cast<BOOL>(SendMessage(LVM_SETITEMPOSITION, index, MAKELPARAM(pt.x, pt.y)));
}
BOOL CListCtrl::GetItemPosition(int index, POINT* pt) {
    return static_cast<BOOL>(SendMessage(LVM_GETITEMPOSITION, index, reinterpret_cast<LPARAM>(pt)));
}
int CListCtrl::HitTest(LVHITTESTINFO* info) {
    return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}
int CListCtrl::HitTest(POINT pt, UINT* flags) {
    LVHITTESTINFO info{pt, 0, -1, 0};
    const int hit = HitTest(&info);
    if (flags)
        *flags = info.flags;
    return hit;
}
int CListCtrl::SubItemHitTest(LVHITTESTINFO* info) {
    return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info)));
}
BOOL CListCtrl::EnsureVisible(int index, BOOL partialOk) {
    return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, index, partialOk));
}
BOOL CListCtrl::Scroll(SIZE size) {
    return static_cast<BOOL>(SendMessage(LVM_SCROLL, static_cast<WPARAM>(size.cx), size.cy));
}
int CListCtrl::GetTopIndex() {
    return static_cast<int>(SendMessage(LVM_GETTOPINDEX, 0, 0));
}
BOOL CListCtrl::GetViewRect(RECT* rect) {
    return static_cast<BOOL>(SendMessage(LVM_GETVIEWRECT, 0, reinterpret_cast<LPARAM>(rect)));
}
BOOL CListCtrl::GetOrigin(POINT* pt) {
    return static_cast<BOOL>(SendMessage(LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(pt)));
}
int CListCtrl::GetSelectionMark() {
    return static_cast<int>(SendMessage(LVM_GETSELECTIONMARK, 0, 0));
}
CHeaderCtrl* CListCtrl::GetHeaderCtrl() {
    return reinterpret_cast<CHeaderCtrl*>(SendMessage(LVM_GETHEADER, 0, 0));
}
int CListCtrl::GetCountPerPage() {
    return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE, 0, 0));
}
BOOL CListCtrl::Arrange(UINT code) {
    return static_cast<BOOL>(SendMessage(LVM_ARRANGE, code, 0));
}
HIMAGELIST CListCtrl::SetImageList(HIMAGELIST list, int which) {
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(LVM_SETIMAGELIST, which, reinterpret_cast<LPARAM>(list)));
}
HIMAGELIST CListCtrl::GetImageList(int which) {
    return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, which, 0));
}
int CListCtrl::InsertColumn(int index, const char* heading, int format, int width) {
    LVCOLUMN col{};
    // A negative width is not passed on, and the column then starts with width 0.
    col.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0);
    col.fmt = format;
    col.cx = width;
    col.pszText = const_cast<char*>(heading);
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&col)));
}
BOOL CListCtrl::DeleteColumn(int index) {
    return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, index, 0));
}
int CListCtrl::GetColumnWidth(int index) {
    return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, index, 0));
}
BOOL CListCtrl::SetColumnWidth(int index, int width) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, index, MAKELPARAM(width, 0)));
}
DWORD CListCtrl::SetExtendedStyle(DWORD style) {
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style));
}
DWORD CListCtrl::GetExtendedStyle() {
    return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
}
BOOL CListCtrl::SortItems(PFNLVCOMPARE compare, DWORD_PTR data) {
    return static_cast<BOOL>(
        SendMessage(LVM_SORTITEMS, static_cast<WPARAM>(data), reinterpret_cast<LPARAM>(compare)));
}
HIMAGELIST CListCtrl::CreateDragImage(int index, POINT* corner) {
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(LVM_CREATEDRAGIMAGE, index, reinterpret_cast<LPARAM>(corner)));
}
CEdit* CListCtrl::EditLabel(int index) {
    return reinterpret_cast<CEdit*>(SendMessage(LVM_EDITLABELA, index, 0));
}
CEdit* CListCtrl::GetEditControl() {
    return reinterpret_cast<CEdit*>(SendMessage(LVM_GETEDITCONTROL, 0, 0));
}
BOOL CListCtrl::RedrawItems(int first, int last) {
    // Only the items' own cells: a thumbnail arriving for an item out of
    // view repaints nothing, one in view repaints its cell alone.
    first = std::max(first, 0);
    // The range is cut to existing items, so callers may pass too wide a range, and an empty list
    // or a reversed range does nothing. This method does its work directly and sends no message.
    last = std::min(last, static_cast<int>(m_items.size()) - 1);
    for (int i = first; i <= last; ++i) {
        RECT r;
        if (ItemRect(i, LVIR_BOUNDS, &r))
            InvalidateRect(&r, FALSE);
    }
    return TRUE;
}

// ---- label editing

CEdit* CListCtrl::StartEdit(int index) {
    // Only one editor exists at a time, so a running one is committed first. That can notify the
    // parent and change the list, which is why the index is checked only afterwards.
    EndEdit(true);
    if (!Valid(index))
        return nullptr;
    SetFocus();
    NMLVDISPINFO info{};
    info.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    info.item.iItem = index;
    info.item.pszText = m_items[index].texts[0].data();
    info.item.lParam = m_items[index].data;
    info.item.state = m_items[index].state;
    // A non-zero answer refuses the edit. The index is checked again because the parent may have
    // removed items in its handler.
    if (Notify(LVN_BEGINLABELEDITA, &info.hdr) || !Valid(index))
        return nullptr;
    // Scrolling comes before the rectangle is taken; the other way round, the editor would be
    // placed where the label used to be.
    Visible(index);
    RECT r;
    ItemRect(index, LVIR_LABEL, &r);
    if (View() != LVS_REPORT)
        r.bottom = r.top + LineHeight() + 4;
    m_edit = new LabelEdit(this);
    m_editItem = index;
    if (!m_edit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r, this, kEditId)) {
        delete m_edit;
        m_edit = nullptr;
        m_editItem = -1;
        return nullptr;
    }
    m_edit->SetFont(Font());
    m_edit->SetWindowText(m_items[index].texts[0].c_str());
    m_edit->SetSel(0, -1);
    m_edit->SetFocus();
    // The list still owns the returned editor. EndEdit hides it, and it is deleted when the posted
    // kRetireEdits message is handled, so callers must not delete it or hold on to it past the
    // edit.
    return m_edit;
}

// Commits or cancels the open edit; without one, or while one is already ending, it does nothing.
// Clicks, sorting and a new edit call it before they go on, because they may change the focus or
// the order of items.
void CListCtrl::EndEdit(bool commit) {
    if (!m_edit || m_edit->m_done)
        return;
    LabelEdit* edit = m_edit;
    edit->m_done = true;
    const int index = m_editItem;
    // The text and the index are copied first, since the parent's handler below may change or
    // delete items.
    std::string text = edit->GetWindowText();
    NMLVDISPINFO info{};
    info.item.mask = LVIF_TEXT | LVIF_PARAM;
    info.item.iItem = index;
    // A cancelled edit reports no text.
    info.item.pszText = commit ? text.data() : nullptr;
    info.item.cchTextMax = static_cast<int>(text.size());
    info.item.lParam = Valid(index) ? m_items[index].data : 0;
    const bool focused = CWnd::GetFocus() == edit;
    const LRESULT keep = Notify(LVN_ENDLABELEDITA, &info.hdr);
    // The new text is stored only if the parent answers with a non-zero value. A parent that
    // ignores the notification therefore leaves the label as it was.
    if (commit && keep && Valid(index)) {
        m_items[index].texts[0] = text;
        RedrawItems(index, index);
    }
    // The members are cleared before the focus moves and the window is hidden. Either step can
    // trigger the editor's OnKillFocus, which then finds m_edit empty.
    if (m_edit == edit) {
        m_edit = nullptr;
        m_editItem = -1;
        if (focused)
            SetFocus();
        // The edit may be inside its own key or focus handler: it goes once
        // that has returned.
        edit->ShowWindow(SW_HIDE);
        m_retired.push_back(edit);
        PostMessage(kRetireEdits);
    }
}

// ---- painting

BOOL CListCtrl::OnEraseBkgnd(HDC) {
    // Claims the background as erased, because OnPaint fills the whole client area itself; erasing
    // it here as well would only add flicker.
    return TRUE;
}

void CListCtrl::DrawCell(HDC dc, int index, int sub, COLORREF text, COLORREF back) {
    const Item& item = m_items[index];
    RECT cell;
    const bool report = View() == LVS_REPORT;
    if (report) {
        if (!SubRect(index, sub, LVIR_BOUNDS, &cell))
            return;
        // SubRect gives the whole row for column 0, so the cell is cut back to the width of the
        // first column.
        if (sub == 0 && !m_columns.empty())
            cell.right = cell.left + m_columns[0].cx;
    } else {
        ItemRect(index, LVIR_LABEL, &cell);
    }
    const bool selected = (item.state & (LVIS_SELECTED | LVIS_DROPHILITED)) != 0;
    // Without the focus the selection is hidden unless LVS_SHOWSELALWAYS is set. A drop target
    // stays lit regardless, since the focus may be elsewhere during a drag.
    const bool shown = selected && (CWnd::GetFocus() == this || (GetStyle() & LVS_SHOWSELALWAYS) ||
                                    (item.state & LVIS_DROPHILITED));
    const bool highlight = shown && (sub == 0 || (m_exStyle & LVS_EX_FULLROWSELECT));
    RECT label = cell;
    if (report && sub == 0 && m_small && item.image >= 0) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(m_small, &cx, &cy);
        // The icon gets the list background behind it even when the row is highlighted, and the
        // label starts to its right, so the highlight begins at the text.
        Fill(dc, RECT{cell.left, cell.top, cell.left + cx, cell.bottom}, Pick(m_bk, COLOR_WINDOW));
        ImageList_Draw(m_small, item.image, dc, cell.left,
                       cell.top + (cell.bottom - cell.top - cy) / 2, ILD_NORMAL);
        label.left += cx;
    }
    const std::string s = static_cast<size_t>(sub) < item.texts.size() ? item.texts[sub] : "";
    if (!report) {
        // An icon's label is lit only where its lines are.
        RECT used = label;
        DrawText(dc, s.c_str(), -1, &used, DT_CALCRECT | DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
        // The measured text gets 4 spare pixels and is centred, but never exceeds the label. A
        // text 40 wide in a label of 71 gives a width of 44, starting (71 - 44) / 2 = 13 pixels
        // in.
        const int width = std::min<int>(used.right - used.left + 4, label.right - label.left);
        label.left += (label.right - label.left - width) / 2;
        label.right = label.left + width;
        label.bottom = std::min<int>(label.bottom, label.top + used.bottom - used.top);
    }
    if (highlight && !s.empty())
        Fill(dc, label, GetSysColor(COLOR_HIGHLIGHT));
    else if (report)
        Fill(dc, label, back);
    if (s.empty())
        return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
    RECT t = label;
    UINT format = DT_NOPREFIX | DT_END_ELLIPSIS;
    if (report) {
        t.left += 2;
        t.right -= 2;
        const int fmt = sub < static_cast<int>(m_columns.size()) ? m_columns[sub].fmt : 0;
        format |= DT_SINGLELINE | DT_VCENTER |
                  (fmt == LVCFMT_RIGHT    ? DT_RIGHT
                   : fmt == LVCFMT_CENTER ? DT_CENTER
                                          : DT_LEFT);
    } else {
        format |= DT_CENTER | DT_WORDBREAK;
    }
    DrawText(dc, s.c_str(), -1, &t, format);
}

// Draws one item and gives the parent a say at each stage it asked for: CDRF_NOTIFYITEMDRAW in
// prepaint opens the item stage, and the answer to that decides about the subitem and post-paint
// stages. Passing CDRF_DODEFAULT, as DragImage does, sends no custom draw at all.
void CListCtrl::DrawItem(HDC dc, int index, LRESULT prepaint) {
    const Item& item = m_items[index];
    const COLORREF text = Pick(m_text, COLOR_WINDOWTEXT);
    // The text background falls back to the list background, and that in turn to the system window
    // colour.
    const COLORREF back = m_textBk == CLR_DEFAULT ? Pick(m_bk, COLOR_WINDOW) : m_textBk;
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.hdc = dc;
    cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(index);
    cd.nmcd.uItemState = ((item.state & LVIS_SELECTED) ? CDIS_SELECTED : 0) |
                         ((item.state & LVIS_FOCUSED) && CWnd::GetFocus() == this ? CDIS_FOCUS : 0);
    cd.nmcd.lItemlParam = item.data;
    ItemRect(index, LVIR_BOUNDS, &cd.nmcd.rc);
    cd.clrText = text;
    cd.clrTextBk = back;
    LRESULT itemResult = CDRF_DODEFAULT;
    if (prepaint & CDRF_NOTIFYITEMDRAW) {
        cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        itemResult = Notify(NM_CUSTOMDRAW, &cd.nmcd.hdr);
        if (itemResult & CDRF_SKIPDEFAULT)
            return;
    }
    if (View() != LVS_REPORT && m_normal && item.image >= 0) {
        RECT icon;
        ItemRect(index, LVIR_ICON, &icon);
        ImageList_Draw(m_normal, item.image, dc, icon.left, icon.top, ILD_NORMAL);
        // A selected picture is framed rather than its label tinted.
        if ((m_exStyle & LVS_EX_BORDERSELECT) && (item.state & LVIS_SELECTED)) {
            HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
            RECT r{icon.left - 2, icon.top - 2, icon.right + 2, icon.bottom + 2};
            FrameRect(dc, &r, frame);
            r = RECT{icon.left - 1, icon.top - 1, icon.right + 1, icon.bottom + 1};
            FrameRect(dc, &r, frame);
            DeleteObject(frame);
        }
    }
    const int subs =
        View() == LVS_REPORT ? std::max<int>(1, static_cast<int>(m_columns.size())) : 1;
    // Read back after the item stage, so colours the parent changed there become the defaults for
    // all columns. They are restored before each subitem notification, so a colour set for one
    // cell does not spill into the next.
    const COLORREF itemText = cd.clrText, itemBack = cd.clrTextBk;
    for (int sub = 0; sub < subs; ++sub) {
        COLORREF t = itemText, b = itemBack;
        if (View() == LVS_REPORT && (itemResult & CDRF_NOTIFYSUBITEMDRAW)) {
            cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
            cd.iSubItem = sub;
            cd.clrText = itemText;
            cd.clrTextBk = itemBack;
            SubRect(index, sub, LVIR_BOUNDS, &cd.nmcd.rc);
            const LRESULT r = Notify(NM_CUSTOMDRAW, &cd.nmcd.hdr);
            if (r & CDRF_SKIPDEFAULT)
                continue;
            t = cd.clrText;
            b = cd.clrTextBk;
        }
        DrawCell(dc, index, sub, t, b);
    }
    if ((item.state & LVIS_FOCUSED) && CWnd::GetFocus() == this) {
        RECT f;
        ItemRect(index, View() == LVS_REPORT ? LVIR_SELECTBOUNDS : LVIR_LABEL, &f);
        if (View() != LVS_REPORT && (m_exStyle & LVS_EX_BORDERSELECT) && item.texts[0].empty()) {
            // No label to mark: the focus goes round the picture's frame.
            ItemRect(index, LVIR_ICON, &f);
            // One pixel outside the selection frame, which itself takes up the two pixels around
            // the picture.
            f = RECT{f.left - 3, f.top - 3, f.right + 3, f.bottom + 3};
        }
        DrawFocusRect(dc, &f);
    }
    if (itemResult & CDRF_NOTIFYPOSTPAINT) {
        cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
        cd.iSubItem = 0;
        ItemRect(index, LVIR_BOUNDS, &cd.nmcd.rc);
        Notify(NM_CUSTOMDRAW, &cd.nmcd.hdr);
    }
}

// Renders the item into a new 32 bit image list and returns it; the list keeps no reference to it.
// An invalid index gives null. If corner is given, it receives the item's top left in client
// coordinates, which lets a caller work out the hot spot from the mouse position.
HIMAGELIST CListCtrl::DragImage(int index, POINT* corner) {
    RECT bounds;
    if (!ItemRect(index, LVIR_BOUNDS, &bounds))
        return nullptr;
    const int w = std::max<int>(1, bounds.right - bounds.left),
              h = std::max<int>(1, bounds.bottom - bounds.top);
    HDC screen = GetDC();
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(screen);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, Font());
    Fill(dc, RECT{0, 0, w, h}, Pick(m_bk, COLOR_WINDOW));
    // Moves the item's corner to 0, 0 of the bitmap, so DrawItem can use its normal client
    // coordinates. The background is filled before this, while coordinates still start at the
    // bitmap's own corner.
    SetViewportOrgEx(dc, -bounds.left, -bounds.top, nullptr);
    // Drawn as it is, without the focus frame or the parent's custom draw.
    const UINT state = m_items[index].state;
    // The bit is changed directly and put back after drawing. Going through ChangeState would
    // notify the parent and repaint the list.
    m_items[index].state &= ~LVIS_FOCUSED;
    DrawItem(dc, index, CDRF_DODEFAULT);
    m_items[index].state = state;
    // The bitmap and font are selected out before the device context is deleted and before the
    // bitmap is handed to the image list, as GDI requires.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    HIMAGELIST list = ImageList_Create(w, h, ILC_COLOR32, 1, 1);
    ImageList_Add(list, bitmap, nullptr);
    DeleteObject(bitmap);
    if (corner)
        *corner = POINT{bounds.left, bounds.top};
    return list;
}

void CListCtrl::OnPaint() {
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    Fill(dc, client, Pick(m_bk, COLOR_WINDOW));
    HGDIOBJ oldFont = SelectObject(dc, Font());
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = client;
    // The answer steers the whole paint: CDRF_SKIPDEFAULT leaves out the items and the column
    // strip, and the other bits are passed on to DrawItem for each item.
    const LRESULT prepaint = Notify(NM_CUSTOMDRAW, &cd.nmcd.hdr);
    if (!(prepaint & CDRF_SKIPDEFAULT)) {
        const int header = HeaderHeight();
        for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
            RECT r;
            ItemRect(i, LVIR_BOUNDS, &r);
            // Items outside the visible band are skipped here, so neither the drawing nor the
            // parent's custom draw handler runs for them.
            if (r.bottom <= header || r.top >= client.bottom)
                continue;
            DrawItem(dc, i, prepaint);
        }
        if (header > 0) {
            // The column strip: face, a divider after each column, the titles.
            RECT strip{0, 0, client.right, header};
            Fill(dc, strip, GetSysColor(COLOR_BTNFACE));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            // Starts at the same horizontal offset as the rows, so titles stay above their
            // columns. Each divider is the last pixel column of its heading.
            int x = -m_origin.x;
            for (const Column& c : m_columns) {
                RECT t{x + 6, 0, x + c.cx - 6, header};
                DrawText(dc, c.text.c_str(), -1, &t,
                         DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS |
                             (c.fmt == LVCFMT_RIGHT    ? DT_RIGHT
                              : c.fmt == LVCFMT_CENTER ? DT_CENTER
                                                       : DT_LEFT));
                x += c.cx;
                Fill(dc, RECT{x - 1, 2, x, header - 2}, GetSysColor(COLOR_BTNSHADOW));
            }
            Fill(dc, RECT{0, header - 1, client.right, header}, GetSysColor(COLOR_BTNSHADOW));
        }
    }
    if (prepaint & CDRF_NOTIFYPOSTPAINT) {
        cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
        Notify(NM_CUSTOMDRAW, &cd.nmcd.hdr);
    }
    SelectObject(dc, oldFont);
}

// ---- mouse and keys

void CListCtrl::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // The number of cells per row depends on the client width, so positions are recomputed before
    // the scroll range is taken from them.
    if (GetStyle() & LVS_AUTOARRANGE)
        ArrangeAll();
    UpdateScrollBars();
}

// Deselects the others first and then selects index, so the parent sees those changes in that
// order. An invalid index such as -1 just clears the selection.
void CListCtrl::SelectOnly(int index) {
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
        if (i != index && (m_items[i].state & LVIS_SELECTED))
            ChangeState(i, 0, LVIS_SELECTED);
    if (Valid(index))
        ChangeState(index, LVIS_SELECTED, LVIS_SELECTED);
}

void CListCtrl::Focus(int index) {
    if (Valid(index))
        ChangeState(index, LVIS_FOCUSED, LVIS_FOCUSED);
}

void CListCtrl::Click(UINT flags, POINT point, bool right) {
    // The edit is committed before the hit test, because the parent may change the list in
    // response.
    EndEdit(true);
    SetFocus();
    LVHITTESTINFO info{point, 0, -1, 0};
    const int hit = Hit(&info, false);
    const bool ctrl = (flags & MK_CONTROL) != 0, shift = (flags & MK_SHIFT) != 0;
    if (hit < 0) {
        if (!ctrl)
            SelectOnly(-1);
        return;
    }
    const bool multi = !(GetStyle() & LVS_SINGLESEL);
    if (multi && shift && Valid(m_anchor)) {
        // Shift selects the range between anchor and click and clears everything else. With the
        // anchor at 2, a click on 5 leaves 2 to 5 selected, and a following shift click on 3
        // leaves 2 to 3, since the anchor does not move. Only items whose state differs are
        // touched.
        const int a = std::min(m_anchor, hit), b = std::max(m_anchor, hit);
        for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
            if ((i >= a && i <= b) != ((m_items[i].state & LVIS_SELECTED) != 0))
                ChangeState(i, i >= a && i <= b ? LVIS_SELECTED : 0, LVIS_SELECTED);
    } else if (multi && ctrl && !right) {
        ChangeState(hit, m_items[hit].state & LVIS_SELECTED ? 0 : LVIS_SELECTED, LVIS_SELECTED);
        m_anchor = hit;
    } else if (!(m_items[hit].state & LVIS_SELECTED)) {
        SelectOnly(hit);
        m_anchor = hit;
    }
    Focus(hit);
}

void CListCtrl::OnLButtonDown(UINT flags, POINT point) {
    if (point.y < HeaderHeight()) {
        // A click on a column's title.
        int x = -m_origin.x;
        for (int c = 0; c < static_cast<int>(m_columns.size()); x += m_columns[c].cx, ++c)
            if (point.x >= x && point.x < x + m_columns[c].cx) {
                NotifyItem(LVN_COLUMNCLICK, -1, c, 0, 0, 0, point);
                break;
            }
        return;
    }
    Click(flags, point, false);
    m_pressed = true;
    m_dragSent = false;
    // Taken after Click, which may have ended an edit and notified the parent. The item and point
    // are kept for OnMouseMove and OnLButtonUp, which tell a drag from a click.
    m_pressItem = HitTest(point);
    m_pressPt = point;
}

void CListCtrl::UpdateInfoTip(POINT point) {
    // The parent says the tip of the item under the pointer; the widget
    // shows it as the pointer rests.
    const int item = HitTest(point);
    QString tip;
    if (item >= 0) {
        std::string text = m_items[item].texts[0];
        // The buffer begins with the item's own text, which becomes the tip if the parent writes
        // nothing. It has at least 1024 bytes, and more when the text is longer, always with room
        // for a terminator.
        text.resize(std::max<size_t>(text.size() + 1, 1024), '\0');
        NMLVGETINFOTIP info{};
        info.pszText = text.data();
        info.cchTextMax = static_cast<int>(text.size());
        info.iItem = item;
        info.lParam = m_items[item].data;
        Notify(LVN_GETINFOTIP, &info.hdr);
        // The last byte is forced to zero, so the conversion below stops inside the buffer even if
        // the parent filled it completely.
        text.back() = 0;
        tip = QString::fromUtf8(text.c_str());
    }
    QWidget* w = GetWidget();
    if (w && w->toolTip() != tip)
        w->setToolTip(tip);
}

void CListCtrl::OnMouseMove(UINT flags, POINT point) {
    if (m_pressed && !m_dragSent && Valid(m_pressItem) && (flags & MK_LBUTTON) &&
        (std::abs(point.x - m_pressPt.x) > kDragDistance ||
         std::abs(point.y - m_pressPt.y) > kDragDistance)) {
        m_dragSent = true;
        // Clearing this means that the release after a drag sends no click and does not reduce the
        // selection.
        m_pressed = false;
        NotifyItem(LVN_BEGINDRAG, m_pressItem, 0, 0, 0, 0, m_pressPt);
        return;
    }
    if (m_exStyle & LVS_EX_INFOTIP)
        UpdateInfoTip(point);
    CWnd::OnMouseMove(flags, point);
}

void CListCtrl::OnLButtonUp(UINT flags, POINT point) {
    const bool clicked = m_pressed;
    m_pressed = false;
    if (clicked) {
        const int hit = HitTest(point);
        // A plain click on one of several selected items leaves it alone.
        if (hit >= 0 && hit == m_pressItem && !(flags & (MK_CONTROL | MK_SHIFT)) &&
            GetSelectedCount() > 1)
            SelectOnly(hit);
        NMITEMACTIVATE nm{};
        nm.iItem = hit;
        nm.ptAction = point;
        nm.uKeyFlags = flags;
        Notify(NM_CLICK, &nm.hdr);
        if (hit >= 0 && (m_exStyle & LVS_EX_ONECLICKACTIVATE))
            Notify(LVN_ITEMACTIVATE, &nm.hdr);
    }
    CWnd::OnLButtonUp(flags, point);
}

void CListCtrl::OnLButtonDblClk(UINT flags, POINT point) {
    NMITEMACTIVATE nm{};
    nm.iItem = HitTest(point);
    nm.ptAction = point;
    nm.uKeyFlags = flags;
    Notify(NM_DBLCLK, &nm.hdr);
    // As the list view's default one-click-less activation: a double click
    // on an item activates it.
    if (nm.iItem >= 0 && !(m_exStyle & LVS_EX_ONECLICKACTIVATE))
        Notify(LVN_ITEMACTIVATE, &nm.hdr);
    CWnd::OnLButtonDblClk(flags, point);
}

void CListCtrl::OnRButtonDown(UINT flags, POINT point) {
    // The selection is updated first, so a parent that opens a menu on NM_RCLICK finds the clicked
    // item selected.
    Click(flags, point, true);
    NMITEMACTIVATE nm{};
    nm.iItem = HitTest(point);
    nm.ptAction = point;
    nm.uKeyFlags = flags;
    Notify(NM_RCLICK, &nm.hdr);
}

BOOL CListCtrl::OnMouseWheel(UINT, short delta, POINT) {
    const int step = View() == LVS_REPORT ? 3 * RowHeight() : Spacing().cy / 2;
    // One wheel notch is 120, and turning away from the user is positive, hence the minus sign. A
    // notch of +120 moves three rows up in report view, or half a cell in icon view.
    ScrollBy(0, -delta / 120 * step);
    return TRUE;
}

void CListCtrl::OnVScroll(UINT code, UINT pos, CWnd*) {
    RECT client;
    GetClientRect(&client);
    const bool report = View() == LVS_REPORT;
    const int line = report ? RowHeight() : Spacing().cy / 2;
    const int page = report ? std::max(1, GetCountPerPage()) * RowHeight() : client.bottom;
    // Everything is worked out in pixels because ScrollBy expects them. In report view the
    // position and the thumb count rows, so they are multiplied by the row height here and divided
    // again there. Dragging from row 3 to row 7 with rows of 20 gives 140 - 60 = 80, so 4 rows.
    const int now = report ? m_origin.y * RowHeight() : m_origin.y;
    int dy = 0;
    switch (code) {
        case SB_LINEUP:
            dy = -line;
            break;
        case SB_LINEDOWN:
            dy = line;
            break;
        case SB_PAGEUP:
            dy = -page;
            break;
        case SB_PAGEDOWN:
            dy = page;
            break;
        case SB_TOP:
            dy = -now;
            break;
        case SB_BOTTOM:
            // Larger than any real content and clamped by UpdateScrollBars. A quarter of INT_MAX
            // leaves room to add the current origin without overflow.
            dy = INT_MAX / 4;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            dy = (report ? static_cast<int>(pos) * RowHeight() : static_cast<int>(pos)) - now;
            break;
        default:
            return;
    }
    ScrollBy(0, dy);
}

void CListCtrl::OnHScroll(UINT code, UINT pos, CWnd*) {
    RECT client;
    GetClientRect(&client);
    int dx = 0;
    switch (code) {
        case SB_LINELEFT:
            dx = -16;
            break;
        case SB_LINERIGHT:
            dx = 16;
            break;
        case SB_PAGELEFT:
            dx = -client.right;
            break;
        case SB_PAGERIGHT:
            dx = client.right;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            // The thumb reports an absolute position, while ScrollBy wants a difference.
            dx = static_cast<int>(pos) - m_origin.x;
            break;
        default:
            return;
    }
    ScrollBy(dx, 0);
}

// The nearest item in the key's direction: in report mode the row before or
// after, in icon mode by position.
int CListCtrl::Neighbour(int from, UINT key) const {
    const int n = static_cast<int>(m_items.size());
    if (n == 0)
        return -1;
    // With no focused item yet, any key leads to the first item.
    if (!Valid(from))
        return 0;
    if (key == VK_HOME)
        return 0;
    if (key == VK_END)
        return n - 1;
    if (View() == LVS_REPORT) {
        const int rows = std::max(1, const_cast<CListCtrl*>(this)->GetCountPerPage());
        switch (key) {
            case VK_UP:
                return std::max(0, from - 1);
            case VK_DOWN:
                return std::min(n - 1, from + 1);
            case VK_PRIOR:
                // A page is one row less than what is visible, so a row stays in common. With 10
                // rows visible, Page Down from row 3 goes to row 12.
                return std::max(0, from - rows + 1);
            case VK_NEXT:
                return std::min(n - 1, from + rows - 1);
            default:
                return from;
        }
    }
    const POINT p = m_items[from].pos;
    int best = from;
    long long bestDistance = LLONG_MAX;
    for (int i = 0; i < n; ++i) {
        if (i == from)
            continue;
        const long long dx = m_items[i].pos.x - p.x, dy = m_items[i].pos.y - p.y;
        bool ahead = false;
        long long along = 0, across = 0;
        switch (key) {
            case VK_LEFT:
                ahead = dx < 0;
                along = -dx;
                across = dy;
                break;
            case VK_RIGHT:
                ahead = dx > 0;
                along = dx;
                across = dy;
                break;
            case VK_UP:
            case VK_PRIOR:
                ahead = dy < 0;
                along = -dy;
                across = dx;
                break;
            case VK_DOWN:
            case VK_NEXT:
                ahead = dy > 0;
                along = dy;
                across = dx;
                break;
            default:
                break;
        }
        // Items too far to the side are left out: the permitted sideways distance grows with the
        // distance ahead, plus half a cell. The signed offset along the key's direction has
        // already ruled out those behind.
        if (!ahead || std::abs(across) > along * 2 + Spacing().cx / 2)
            continue;
        // Sideways distance counts four times, so items straight ahead win. With cells of 75 by 76
        // and Right pressed, the neighbour at 75, 0 scores 5625, while the one at 75, 76 scores
        // 5625 + 4 * 5776 = 28729. On equal scores the lower index stays, and with no candidate
        // the focus stays where it is.
        const long long d = along * along + 4 * across * across;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Moves the focus to an item and adjusts the selection. Shift extends from the anchor, a plain key
// selects only the target and makes it the anchor, and Ctrl alone moves just the focus, so Space
// can then pick single items.
void CListCtrl::KeyMove(int to, bool shift, bool ctrl) {
    if (!Valid(to))
        return;
    if (shift && !(GetStyle() & LVS_SINGLESEL)) {
        // Without an anchor the range starts at the item that has the focus now, so this must run
        // before Focus moves it. If nothing has the focus, the range starts at item 0.
        if (!Valid(m_anchor))
            m_anchor = NextItem(-1, LVNI_FOCUSED);
        const int a = std::min(std::max(m_anchor, 0), to), b = std::max(std::max(m_anchor, 0), to);
        for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
            if ((i >= a && i <= b) != ((m_items[i].state & LVIS_SELECTED) != 0))
                ChangeState(i, i >= a && i <= b ? LVIS_SELECTED : 0, LVIS_SELECTED);
    } else if (!ctrl) {
        SelectOnly(to);
        m_anchor = to;
    }
    Focus(to);
    Visible(to);
}

void CListCtrl::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    NMLVKEYDOWN nm{};
    nm.wVKey = static_cast<WORD>(key);
    // Sent before any handling. The focused item is looked up only afterwards, so changes the
    // parent makes in its handler are taken into account.
    Notify(LVN_KEYDOWN, &nm.hdr);
    if (key == VK_RETURN) {
        NMITEMACTIVATE activate{};
        activate.iItem = NextItem(-1, LVNI_FOCUSED);
        if (activate.iItem >= 0) {
            Notify(LVN_ITEMACTIVATE, &activate.hdr);
            return;
        }
    }
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    const int focus = NextItem(-1, LVNI_FOCUSED);
    switch (key) {
        case VK_LEFT:
        case VK_RIGHT:
            // Report rows have no neighbour to the side, so these keys scroll horizontally there.
            // In icon view they move the focus like the other arrows.
            if (View() == LVS_REPORT) {
                ScrollBy(key == VK_LEFT ? -16 : 16, 0);
                return;
            }
            [[fallthrough]];
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END:
            KeyMove(Neighbour(focus, key), shift, ctrl);
            return;
        // Space selects the focused item without clearing the others; with Ctrl it turns off an
        // item that is already selected.
        case VK_SPACE:
            if (Valid(focus))
                ChangeState(focus,
                            ctrl && (m_items[focus].state & LVIS_SELECTED) ? 0 : LVIS_SELECTED,
                            LVIS_SELECTED);
            return;
        case kVkF2:
            if ((GetStyle() & LVS_EDITLABELS) && Valid(focus))
                StartEdit(focus);
            return;
        default:
            break;
    }
    if (ctrl && key == 'A' && !(GetStyle() & LVS_SINGLESEL)) {
        ChangeState(-1, LVIS_SELECTED, LVIS_SELECTED);
        return;
    }
    CWnd::OnKeyDown(key, repeat, flags);
}

void CListCtrl::OnSetFocus(CWnd* oldWnd) {
    CWnd::OnSetFocus(oldWnd);
    NMHDR nm{};
    Notify(NM_SETFOCUS, &nm);
    // The highlight and the focus frame depend on whether the list has the focus, so the whole
    // list is repainted here and in OnKillFocus.
    Invalidate(FALSE);
}

void CListCtrl::OnKillFocus(CWnd* newWnd) {
    CWnd::OnKillFocus(newWnd);
    NMHDR nm{};
    Notify(NM_KILLFOCUS, &nm);
    Invalidate(FALSE);
}

UINT CListCtrl::OnGetDlgCode() {
    // Keeps a surrounding dialog from using the arrow keys to move between its controls. Tab is
    // not asked for, so it still leaves the list.
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
}
