/*
 * Draws a table of cells in a window, tracks its selection and focus, and turns mouse and keys
 * into selecting, in-place editing, dragging and column scrolling. The grid owns its cells through
 * unique pointers; a cell points back to the grid for margin and images and paints itself when
 * PaintGrid calls it. An edit opens a CInPlaceList, which reports its end once to
 * InPlaceListEnded; the text is stored there, and the list is destroyed later by a posted message.
 * A press picks a mouse mode that the following move and release act on. Selection lives both in
 * m_selected and in the cells' GVIS_SELECTED bits, and the two must change together.
 */
#include "platform/ui/GridCtrl.h"

#include "platform/ui/ListCtrl.h"

#include <algorithm>

#include <QComboBox>
#include <QPalette>

#include "platform/gdi/Drawing.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/CmdIds.h"
#include "platform/ui/SysColor.h"

namespace {

// Posted to the grid to delete an in-place list after it ended: the list
// ends inside its own notifications.
constexpr UINT WM_GRID_LISTDONE = WM_APP + 0x31;
// In pixels, and the comparison is strict: a move of 4 from the press point is still a click, a
// move of 5 begins a drag.
constexpr int kDragThreshold = 4;

void FillFrom(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

}  // namespace

// --- cells -----------------------------------------------------------------

int CGridCell::GetMargin() const {
    // A cell not yet given to a grid falls back to a margin of 2.
    return m_grid ? m_grid->GetDefaultCellMargin() : 2;
}

// Carries over content and state when a cell is replaced by one of another type. m_grid is left
// out, so the caller has to call SetGrid as well.
void CGridCell::CopyBase(const CGridCell& from) {
    m_text = from.m_text;
    m_image = from.m_image;
    m_data = from.m_data;
    m_state = from.m_state;
    m_format = from.m_format;
}

// The rectangle goes in as the cell's inner area and comes out as the part's. Here part 0 is the
// whole area, so it stays unchanged, and other part numbers do not exist.
BOOL CGridCell::GetPartRect(RECT* rect, int part) {
    return rect && part == 0;
}

// Text size plus margins, twice as wide across as down. With a margin of 2, a text of 50 by 14
// gives 58 by 18, while an empty cell gives 8 by 4.
SIZE CGridCell::GetCellExtent(HDC dc) {
    SIZE size{0, 0};
    if (!m_text.empty())
        GetTextExtentPoint32(dc, m_text.c_str(), static_cast<int>(m_text.size()), &size);
    const int m = GetMargin();
    size.cx += 4 * m;
    size.cy += 2 * m;
    return size;
}

// A plain cell starts no edit; the FALSE tells the caller so.
BOOL CGridCell::Edit(int, int, RECT, POINT, UINT, UINT) {
    return FALSE;
}

// Paints in layers: ground, focus frame, the cell type's own content, image, then text. The text
// colour and background mode are put back at the end because the same DC goes on to the next cell.
BOOL CGridCell::Draw(HDC dc, int row, int col, RECT rect, BOOL erase) {
    const bool selected = (m_state & GVIS_SELECTED) != 0;
    const bool fixed = (m_state & GVIS_FIXED) != 0;
    if (erase) {
        // Selection wins over the fixed look, so a cell with both bits gets the highlight ground.
        const int ground = selected ? COLOR_HIGHLIGHT : (fixed ? COLOR_BTNFACE : COLOR_WINDOW);
        FillRect(dc, &rect, GetSysColorBrush(ground));
    }
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldText =
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    if (m_state & GVIS_FOCUSED) {
        RECT focus = rect;
        InflateRect(&focus, -1, -1);
        FrameRect(dc, &focus, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
    const int m = GetMargin();
    RECT inner = rect;
    InflateRect(&inner, -m, -m);
    // DrawContent receives inner by pointer and may change it, which moves the image. The text
    // area starts from this untouched copy instead and is narrowed by GetPartRect alone.
    const RECT content = inner;
    DrawContent(dc, row, col, &inner);

    HIMAGELIST images = m_grid ? m_grid->GetImageList() : nullptr;
    int iw = 0, ih = 0;
    // The image is drawn only where it fits whole. With a margin of 2, a 16-pixel icon needs a
    // cell at least 20 pixels high; at 19 it is left out.
    if (images && m_image >= 0 && ImageList_GetIconSize(images, &iw, &ih) &&
        inner.left + iw <= inner.right && inner.top + ih <= inner.bottom) {
        ImageList_Draw(images, m_image, dc, inner.left, inner.top, ILD_NORMAL);
        DrawOverImage(dc, RECT{inner.left, inner.top, inner.left + iw, inner.top + ih});
    }

    RECT textRect = content;
    // Part 0 is where the text goes; a cell type without that part shows none.
    if (GetPartRect(&textRect, 0) && !m_text.empty())
        DrawText(dc, m_text.c_str(), static_cast<int>(m_text.size()), &textRect, m_format);
    SetTextColor(dc, oldText);
    SetBkMode(dc, oldMode);
    return TRUE;
}

// --- in-place list ------------------------------------------------------------

CInPlaceList::CInPlaceList(CGridCtrl* grid, int row, int col, std::vector<std::string> items,
                           std::vector<int> images, HIMAGELIST imageList, std::string initial,
                           UINT key)
    : m_grid(grid),
      m_row(row),
      m_col(col),
      m_items(std::move(items)),
      m_images(std::move(images)),
      m_imageList(imageList),
      m_initial(std::move(initial)),
      m_key(key) {}

// Creates the combo box over the cell, colours and fills it, preselects the initial text and takes
// the focus. On FALSE no window was made, and OpenInPlaceList then discards the object.
BOOL CInPlaceList::Open(const RECT& rect, DWORD style, UINT id, COLORREF text, COLORREF ground) {
    // Images need owner drawing, which brings MeasureItem and DrawItem into play. CBS_HASSTRINGS
    // makes the box keep the item texts all the same, so that they can still be searched and read
    // back.
    if (m_imageList)
        style |= CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
    RECT r = rect;
    // Low rows would cut off the box, so it is at least 22 pixels high and may reach over the row
    // below.
    r.bottom = std::max(r.bottom, r.top + 22);
    if (!Create(style | WS_CHILD | WS_VISIBLE | WS_VSCROLL, r, m_grid, id))
        return FALSE;
    SetFont(m_grid->GetFont(), FALSE);
    m_text = text;
    m_ground = ground;
    QPalette colours = GetCombo()->palette();
    const QColor fore(GetRValue(text), GetGValue(text), GetBValue(text));
    const QColor back(GetRValue(ground), GetGValue(ground), GetBValue(ground));
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        colours.setColor(role, fore);
    for (auto role : {QPalette::Base, QPalette::Window, QPalette::Button})
        colours.setColor(role, back);
    GetCombo()->setPalette(colours);
    for (const std::string& item : m_items)
        AddString(item.c_str());
    // An initial text that is not among the items leaves nothing selected.
    const int at = FindStringExact(-1, m_initial.c_str());
    if (at != CB_ERR)
        SetCurSel(at);
    // The low two bits hold the kind of combo box. CBS_DROPDOWN has an edit field, which can show
    // an initial text that matches no item.
    if ((style & 0x3) == CBS_DROPDOWN)
        SetWindowText(m_initial.c_str());
    SetFocus();
    return TRUE;
}

// Ends the edit once, whichever of Return, Escape, a choice, loss of focus or the grid asks first.
// The text is handed over even on cancel; InPlaceListEnded then does not store it.
void CInPlaceList::EndEdit(bool cancel) {
    if (m_ended)
        return;
    // Set before the grid is told: the grid hides this window, and the loss of focus that may
    // follow leads back here through OnReflect.
    m_ended = true;
    std::string text = GetWindowText();
    const int sel = GetCurSel();
    // With no text in the window, the selected item's text is taken as the result.
    if (text.empty() && sel != CB_ERR)
        text = GetLBText(sel);
    m_grid->InPlaceListEnded(this, cancel, text);
}

BOOL CInPlaceList::OnReflect(UINT code) {
    // A choice made while the list is still dropped down does not end the edit here; it goes on to
    // the base class.
    if (code == CBN_SELENDOK && !GetDroppedState()) {
        const int sel = GetCurSel();
        if (sel != CB_ERR)
            SetWindowText(GetLBText(sel).c_str());
        // The chosen item was written to the window just before because EndEdit reads the window
        // text first and would otherwise return what stood there.
        EndEdit(false);
        return TRUE;
    }
    // Losing the focus stores the text, as Return does. While the list is dropped down the edit
    // stays open.
    if (code == CBN_KILLFOCUS && !GetDroppedState()) {
        EndEdit(false);
        return TRUE;
    }
    return CComboBox::OnReflect(code);
}

// TRUE means the key was used up here. Return stores, Escape drops the change, and other keys are
// left to the combo box.
BOOL CInPlaceList::OnComboKey(UINT key) {
    if (key == VK_RETURN) {
        EndEdit(false);
        return TRUE;
    }
    if (key == VK_ESCAPE) {
        EndEdit(true);
        return TRUE;
    }
    return FALSE;
}

void CInPlaceList::MeasureItem(MEASUREITEMSTRUCT* item) {
    int cx = 0, cy = 0;
    if (m_imageList)
        ImageList_GetIconSize(m_imageList, &cx, &cy);
    // Leaves one pixel above and below the icon, and never makes a row lower than the height
    // proposed.
    item->itemHeight = std::max<UINT>(item->itemHeight, static_cast<UINT>(cy + 2));
}

// Draws one row, with the icon on the left and the text beside it. The ground is filled first, so
// a row without an item is still painted.
void CInPlaceList::DrawItem(DRAWITEMSTRUCT* item) {
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    RECT r = item->rcItem;
    HBRUSH ground = CreateSolidBrush(selected ? GetSysColor(COLOR_HIGHLIGHT) : m_ground);
    FillRect(item->hDC, &r, ground);
    DeleteObject(ground);
    // Windows passes an itemID of -1 for an empty box; being unsigned it is larger than any index
    // and ends here too.
    if (item->itemID >= m_items.size())
        return;
    int cx = 0, cy = 0;
    ImageList_GetIconSize(m_imageList, &cx, &cy);
    // m_images may be shorter than m_items; rows past its end get no icon.
    const int image = item->itemID < m_images.size() ? m_images[item->itemID] : -1;
    if (image >= 0)
        ImageList_Draw(m_imageList, image, item->hDC, r.left + 1,
                       r.top + (r.bottom - r.top - cy) / 2, ILD_NORMAL);
    // The text is indented by the icon width whether or not this row has an icon, so the texts
    // line up: with 16-pixel icons they start 20 pixels in.
    r.left += cx + 4;
    SetBkMode(item->hDC, TRANSPARENT);
    SetTextColor(item->hDC, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : m_text);
    const std::string& text = m_items[item->itemID];
    DrawText(item->hDC, text.c_str(), static_cast<int>(text.size()), &r,
             DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// --- grid ---------------------------------------------------------------------

BEGIN_COMMAND_MAP(CGridCtrl, CCmdTarget)
ON_COMMAND(ID_EDIT_CUT, OnEditCut)
ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
ON_COMMAND(ID_EDIT_SELECT_ALL, OnEditSelectAll)
END_COMMAND_MAP()

void CGridCtrl::OnEditSelectAll() {
    // Starts behind the fixed rows and columns, so headers are not selected.
    if (m_selectionEnabled && GetRowCount() > 0 && GetColumnCount() > 0)
        SetSelectedRange(m_fixedRows, m_fixedCols, GetRowCount() - 1, GetColumnCount() - 1);
}

// The default cell needs its grid before the counts are set, since setting them creates cells
// through NewCell, which reads the default cell's format.
CGridCtrl::CGridCtrl(int rows, int cols, int fixedRows, int fixedCols)
    : m_defaultType(GridCellType<CGridCell>()) {
    m_defaultCell.SetGrid(this);
    SetRowCount(rows);
    SetColumnCount(cols);
    m_fixedRows = fixedRows;
    m_fixedCols = fixedCols;
}

CGridCtrl::~CGridCtrl() = default;

BOOL CGridCtrl::Create(const RECT& rect, CWnd* parent, UINT id, DWORD style) {
    return CWnd::Create("", style | WS_HSCROLL, rect, parent, id);
}

// The counts were set before there was a window, when ResetScrollBars returns at once, so the
// scroll bar gets its first range here.
int CGridCtrl::OnCreate() {
    ResetScrollBars();
    return 0;
}

// Makes a cell of the grid's default type with the default cell's format. The const_cast is needed
// because this method is const while the cell holds a changeable pointer to its grid.
std::unique_ptr<CGridCell> CGridCtrl::NewCell() const {
    std::unique_ptr<CGridCell> cell = m_defaultType();
    cell->SetGrid(const_cast<CGridCtrl*>(this));
    cell->SetFormat(m_defaultCell.GetFormat());
    return cell;
}

// Grows or cuts the grid at the bottom. Added rows start empty and are filled up to the column
// count, so that each slot holds a cell; PaintGrid uses the pointers without checking them.
BOOL CGridCtrl::SetRowCount(int rows) {
    if (rows < 0)
        return FALSE;
    const int cols = GetColumnCount();
    m_cells.resize(rows);
    m_rowHeights.resize(rows, m_defHeight);
    for (auto& row : m_cells)
        while (static_cast<int>(row.size()) < cols)
            row.push_back(NewCell());
    // Cells of removed rows are gone, so their ids must leave the selection and the focus as well.
    std::erase_if(m_selected, [&](const CCellID& c) { return c.row >= rows; });
    if (m_focus.row >= rows)
        m_focus = {};
    ResetScrollBars();
    return TRUE;
}

// The counterpart of SetRowCount at the right edge. It also brings the scroll position back into
// range, which is why DeleteColumn calls it with an unchanged count.
BOOL CGridCtrl::SetColumnCount(int cols) {
    if (cols < 0)
        return FALSE;
    m_colWidths.resize(cols, m_defWidth);
    for (auto& row : m_cells) {
        row.resize(std::min<size_t>(row.size(), cols));
        while (static_cast<int>(row.size()) < cols)
            row.push_back(NewCell());
    }
    std::erase_if(m_selected, [&](const CCellID& c) { return c.col >= cols; });
    if (m_focus.col >= cols)
        m_focus = {};
    // Keeps at least one movable column unscrolled if there is one: with 6 columns, 1 of them
    // fixed, m_leftCol is at most 4.
    m_leftCol = std::clamp(m_leftCol, 0, std::max(0, cols - m_fixedCols - 1));
    ResetScrollBars();
    return TRUE;
}

BOOL CGridCtrl::SetFixedRowCount(int rows) {
    if (rows < 0 || rows > GetRowCount())
        return FALSE;
    m_fixedRows = rows;
    return TRUE;
}

BOOL CGridCtrl::SetFixedColumnCount(int cols) {
    if (cols < 0 || cols > GetColumnCount())
        return FALSE;
    m_fixedCols = cols;
    return TRUE;
}

// A position outside 0 to the column count appends at the end. Returns the position really used,
// which the caller needs in that case.
int CGridCtrl::InsertColumn(int col) {
    const int n = GetColumnCount();
    if (col < 0 || col > n)
        col = n;
    m_colWidths.insert(m_colWidths.begin() + col, m_defWidth);
    for (auto& row : m_cells)
        row.insert(row.begin() + col, NewCell());
    // Ids at or right of the new column move with their cells: after an insert at 2, a selected
    // (1,2) becomes (1,3) and (1,1) stays. An unset focus is left unset.
    auto shift = [&](CCellID c) {
        if (c.IsValid() && c.col >= col)
            ++c.col;
        return c;
    };
    // The elements of a set cannot be changed in place, so the shifted ids go into a new one.
    std::set<CCellID> moved;
    for (const CCellID& c : m_selected)
        moved.insert(shift(c));
    m_selected = std::move(moved);
    m_focus = shift(m_focus);
    ResetScrollBars();
    return col;
}

BOOL CGridCtrl::DeleteColumn(int col) {
    if (col < 0 || col >= GetColumnCount())
        return FALSE;
    m_colWidths.erase(m_colWidths.begin() + col);
    for (auto& row : m_cells)
        row.erase(row.begin() + col);
    // Ids in the deleted column are dropped and those to its right move one left: deleting column
    // 2 turns (0,3) into (0,2).
    std::set<CCellID> kept;
    for (CCellID c : m_selected)
        if (c.col != col) {
            if (c.col > col)
                --c.col;
            kept.insert(c);
        }
    m_selected = std::move(kept);
    if (m_focus.col == col)
        m_focus = {};
    else if (m_focus.col > col)
        --m_focus.col;
    // The remembered drop target is cleared rather than shifted, for the deleted column and all to
    // its right.
    if (m_lastDragOver.col >= col)
        m_lastDragOver = {};
    // Same count again, for its side effects: it limits m_leftCol and sets the scroll bar anew.
    SetColumnCount(GetColumnCount());
    return TRUE;
}

// Empties the grid including its fixed counts, so those have to be set again when it is refilled.
// An open list is destroyed without storing its text.
BOOL CGridCtrl::DeleteAllItems() {
    m_inPlace.reset();
    m_cells.clear();
    m_rowHeights.clear();
    m_colWidths.clear();
    m_selected.clear();
    m_focus = m_lastDragOver = {};
    m_fixedRows = m_fixedCols = 0;
    m_leftCol = 0;
    ResetScrollBars();
    return TRUE;
}

int CGridCtrl::GetColumnWidth(int col) const {
    return col >= 0 && col < GetColumnCount() ? m_colWidths[col] : 0;
}

BOOL CGridCtrl::SetColumnWidth(int col, int width) {
    if (col < 0 || col >= GetColumnCount())
        return FALSE;
    m_colWidths[col] = std::max(0, width);
    // Widths decide how many columns fit and thus the scroll range. Row heights have no part in
    // that, so SetRowHeight does without this call.
    ResetScrollBars();
    return TRUE;
}

int CGridCtrl::GetRowHeight(int row) const {
    return row >= 0 && row < GetRowCount() ? m_rowHeights[row] : 0;
}

BOOL CGridCtrl::SetRowHeight(int row, int height) {
    if (row < 0 || row >= GetRowCount())
        return FALSE;
    m_rowHeights[row] = std::max(0, height);
    return TRUE;
}

int CGridCtrl::GetFixedRowHeight() const {
    int h = 0;
    for (int r = 0; r < m_fixedRows; ++r)
        h += GetRowHeight(r);
    return h;
}

int CGridCtrl::GetFixedColumnWidth() const {
    int w = 0;
    for (int c = 0; c < m_fixedCols; ++c)
        w += GetColumnWidth(c);
    return w;
}

// Applies to rows and columns added from now on; existing ones keep their size.
void CGridCtrl::SetDefaultCellSize(int width, int height) {
    m_defWidth = width;
    m_defHeight = height;
}

// Null for a position outside the grid, which many callers here use as their range check. The grid
// keeps ownership, and the pointer dies when the cell is replaced or its row or column removed.
CGridCell* CGridCtrl::GetCell(int row, int col) const {
    return IsValid(row, col) ? m_cells[row][col].get() : nullptr;
}

BOOL CGridCtrl::IsValid(int row, int col) const {
    return row >= 0 && row < GetRowCount() && col >= 0 && col < GetColumnCount();
}

// Replaces the cell by one from the factory, keeping text, image, data, state and format. Pointers
// to the old cell become invalid.
BOOL CGridCtrl::SetCellType(int row, int col, const GridCellFactory& factory) {
    if (!IsValid(row, col) || !factory)
        return FALSE;
    std::unique_ptr<CGridCell> cell = factory();
    cell->SetGrid(this);
    // Must come before the move below, which destroys the cell copied from.
    cell->CopyBase(*m_cells[row][col]);
    m_cells[row][col] = std::move(cell);
    return TRUE;
}

// Hands the cell to the caller and puts a new default cell in its place, so that the slot does not
// stay null.
std::unique_ptr<CGridCell> CGridCtrl::TakeCell(int row, int col) {
    if (!IsValid(row, col))
        return nullptr;
    std::unique_ptr<CGridCell> cell = std::move(m_cells[row][col]);
    m_cells[row][col] = NewCell();
    return cell;
}

// Takes ownership and destroys the cell that was there. SetGrid is needed since the cell may come
// from another grid.
BOOL CGridCtrl::PutCell(int row, int col, std::unique_ptr<CGridCell> cell) {
    if (!IsValid(row, col) || !cell)
        return FALSE;
    cell->SetGrid(this);
    m_cells[row][col] = std::move(cell);
    return TRUE;
}

DWORD CGridCtrl::GetItemState(int row, int col) const {
    const CGridCell* cell = GetCell(row, col);
    return cell ? cell->GetState() : 0;
}

// Replaces the whole state; to add one bit, pass it combined with GetItemState. The selected bit
// is carried over into m_selected. This method asks for no repaint.
BOOL CGridCtrl::SetItemState(int row, int col, DWORD state) {
    CGridCell* cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    cell->SetState(state);
    if (state & GVIS_SELECTED)
        m_selected.insert({row, col});
    else
        m_selected.erase({row, col});
    return TRUE;
}

BOOL CGridCtrl::SetItemText(int row, int col, const char* text) {
    CGridCell* cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    cell->SetText(text);
    return TRUE;
}

BOOL CGridCtrl::SetItemData(int row, int col, LPARAM data) {
    CGridCell* cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    cell->SetData(data);
    return TRUE;
}

LPARAM CGridCtrl::GetItemData(int row, int col) const {
    const CGridCell* cell = GetCell(row, col);
    return cell ? cell->GetData() : 0;
}

// Rectangle in client coordinates, reckoned with the columns scrolled out. FALSE for such a column
// and for a position outside the grid; a cell beyond the right edge still gets a rectangle.
BOOL CGridCtrl::GetCellRect(int row, int col, RECT* rect) const {
    if (!IsValid(row, col) || !rect)
        return FALSE;
    if (col >= m_fixedCols && col < m_fixedCols + m_leftCol)
        return FALSE;  // scrolled out on the left
    int x = 0;
    // Skips the hidden columns: with 1 fixed column and m_leftCol 2, columns 1 and 2 add nothing,
    // and column 3 starts right behind column 0.
    for (int c = 0; c < col; ++c)
        if (c < m_fixedCols || c >= m_fixedCols + m_leftCol)
            x += m_colWidths[c];
    int y = 0;
    for (int r = 0; r < row; ++r)
        y += m_rowHeights[r];
    *rect = RECT{x, y, x + m_colWidths[col], y + m_rowHeights[row]};
    return TRUE;
}

// The reverse of GetCellRect, skipping the same hidden columns. A point beside the cells in either
// direction gives an empty id, not half of one.
CCellID CGridCtrl::GetCellFromPt(POINT point) const {
    if (point.x < 0 || point.y < 0)
        return {};
    int row = -1;
    for (int r = 0, y = 0; r < GetRowCount(); ++r) {
        y += m_rowHeights[r];
        // Right and bottom edges belong to the next cell: with rows 20 high, y 19 is row 0 and y
        // 20 is row 1.
        if (point.y < y) {
            row = r;
            break;
        }
    }
    int col = -1;
    for (int c = 0, x = 0; c < GetColumnCount(); ++c) {
        if (c >= m_fixedCols && c < m_fixedCols + m_leftCol)
            continue;
        x += m_colWidths[c];
        if (point.x < x) {
            col = c;
            break;
        }
    }
    if (row < 0 || col < 0)
        return {};
    return {row, col};
}

void CGridCtrl::RedrawCell(int row, int col) {
    RECT r;
    if (GetWidget() && GetCellRect(row, col, &r))
        InvalidateRect(&r, TRUE);
}

std::vector<CCellID> CGridCtrl::GetSelectedCells() const {
    return {m_selected.begin(), m_selected.end()};
}

BOOL CGridCtrl::IsCellSelected(int row, int col) const {
    return m_selected.count({row, col}) != 0;
}

void CGridCtrl::ClearSelection() {
    // The bits in the cells go first, while m_selected still tells which cells have them.
    for (const CCellID& c : m_selected)
        if (CGridCell* cell = GetCell(c.row, c.col))
            cell->SetState(cell->GetState() & ~GVIS_SELECTED);
    m_selected.clear();
}

// Adds the range to the selection, or replaces the selection unless keep is set. Fixed cells are
// cut off at the lower bounds, so selecting a header cell alone without keep just clears the
// selection. Bounds past the end do no harm, because GetCell returns null there.
void CGridCtrl::SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, BOOL keep) {
    if (!keep)
        ClearSelection();
    for (int r = std::max(minRow, m_fixedRows); r <= maxRow; ++r)
        for (int c = std::max(minCol, m_fixedCols); c <= maxCol; ++c)
            if (CGridCell* cell = GetCell(r, c)) {
                cell->SetState(cell->GetState() | GVIS_SELECTED);
                m_selected.insert({r, c});
            }
    if (GetWidget())
        Invalidate(FALSE);
}

void CGridCtrl::SelectCell(int row, int col, BOOL keep) {
    SetSelectedRange(row, col, row, col, keep);
}

// Moves the focus mark and leaves the selection alone. An invalid position takes the focus away.
void CGridCtrl::SetFocusCell(int row, int col) {
    if (CGridCell* old = GetCell(m_focus.row, m_focus.col))
        old->SetState(old->GetState() & ~GVIS_FOCUSED);
    m_focus = IsValid(row, col) ? CCellID{row, col} : CCellID{};
    if (CGridCell* now = GetCell(m_focus.row, m_focus.col))
        now->SetState(now->GetState() | GVIS_FOCUSED);
    if (GetWidget())
        Invalidate(FALSE);
}

// Selects as a click or arrow key on the cell would, by the keys held down: Shift selects a range,
// Ctrl toggles one cell, neither selects just this cell. Tells the parent afterwards.
void CGridCtrl::OnSelecting(const CCellID& cell) {
    if (!m_selectionEnabled || !IsValid(cell))
        return;
    // In single selection both keys count as not pressed, which leaves the plain branch.
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0 && !m_singleSelection;
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0 && !m_singleSelection;
    if (shift && m_focus.IsValid()) {
        // The range runs from the focus cell, which does not move, so the next Shift click starts
        // from the same corner. Focus (2,1) and a click on (4,3) select rows 2 to 4, columns 1 to
        // 3. With Ctrl held too, the earlier selection stays.
        SetSelectedRange(std::min(m_focus.row, cell.row), std::min(m_focus.col, cell.col),
                         std::max(m_focus.row, cell.row), std::max(m_focus.col, cell.col), ctrl);
    } else if (ctrl) {
        if (IsCellSelected(cell.row, cell.col)) {
            CGridCell* c = GetCell(cell.row, cell.col);
            c->SetState(c->GetState() & ~GVIS_SELECTED);
            m_selected.erase(cell);
        } else {
            SelectCell(cell.row, cell.col, TRUE);
        }
        SetFocusCell(cell.row, cell.col);
    } else {
        SelectCell(cell.row, cell.col);
        SetFocusCell(cell.row, cell.col);
    }
    SendNotify(GVN_SELCHANGED, cell.row, cell.col);
}

// Finds the movable columns now in view; first and last are -1 when there are none. The last one
// may be cut by the right edge, and the width is limited to match: 200 pixels of room and columns
// of 80 give three columns and a width of 200.
void CGridCtrl::GetVisibleNonFixedColumns(int* first, int* last, int* width) const {
    RECT client{0, 0, 0, 0};
    if (GetWidget())
        GetClientRect(&client);
    const int available = client.right - GetFixedColumnWidth();
    int a = -1, b = -1, w = 0;
    for (int c = m_fixedCols + m_leftCol, x = 0; c < GetColumnCount() && x < available; ++c) {
        if (a < 0)
            a = c;
        b = c;
        x += m_colWidths[c];
        w = std::min(x, available);
    }
    if (first)
        *first = a;
    if (last)
        *last = b;
    if (width)
        *width = w;
}

BOOL CGridCtrl::CanEditCell(int row, int col) {
    return m_editable && IsValid(row, col) && !(GetItemState(row, col) & GVIS_READONLY);
}

// The largest useful scroll position: counts from the last column back while whole columns fit.
// With 200 pixels of room, 1 fixed and 6 movable columns of 80, columns 6 and 5 fit, so the result
// is 4 and column 5 comes first.
int CGridCtrl::GetMaxLeftColumn() const {
    RECT client{0, 0, 0, 0};
    if (GetWidget())
        GetClientRect(&client);
    const int available = client.right - GetFixedColumnWidth();
    int c = GetColumnCount() - 1, used = 0;
    while (c >= m_fixedCols && used + m_colWidths[c] <= available)
        used += m_colWidths[c--];
    return std::max(0, c + 1 - m_fixedCols);
}

void CGridCtrl::SetLeftColumn(int col) {
    // The limit is applied here, so callers may pass positions that lie outside the range.
    col = std::clamp(col, 0, GetMaxLeftColumn());
    if (col == m_leftCol)
        return;
    m_leftCol = col;
    ResetScrollBars();
    if (GetWidget())
        Invalidate(FALSE);
}

void CGridCtrl::ScrollColumns(int delta) {
    SetLeftColumn(m_leftCol + delta);
}

// The bar counts in columns, not pixels, so its position is m_leftCol itself. Without a window
// there is nothing to set.
void CGridCtrl::ResetScrollBars() {
    if (!GetWidget())
        return;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    RECT client;
    GetClientRect(&client);
    const int movable = GetColumnCount() - m_fixedCols;
    si.nMin = 0;
    si.nMax = std::max(0, movable - 1);
    // A scroll bar stops at nMax - nPage + 1, and this page size makes that the largest left
    // column: with 6 movable columns and a limit of 4, the page is 2 and 5 - 2 + 1 = 4.
    si.nPage = std::max(1, movable - GetMaxLeftColumn());
    si.nPos = m_leftCol;
    SetScrollInfo(SB_HORZ, &si, TRUE);
}

void CGridCtrl::OnHScroll(UINT code, UINT pos, CWnd*) {
    int first = 0, last = 0;
    GetVisibleNonFixedColumns(&first, &last, nullptr);
    // One column less than is in view, so the last column seen becomes the first: with 2 to 6
    // showing, a page is 4 and column 6 leads next. At least 1, so that paging moves on.
    const int page = first < 0 ? 1 : std::max(1, last - first);
    switch (code) {
        case SB_LINERIGHT:
            ScrollColumns(1);
            break;
        case SB_LINELEFT:
            ScrollColumns(-1);
            break;
        case SB_PAGERIGHT:
            ScrollColumns(page);
            break;
        case SB_PAGELEFT:
            ScrollColumns(-page);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            SetLeftColumn(static_cast<int>(pos));
            break;
        case SB_LEFT:
            SetLeftColumn(0);
            break;
        case SB_RIGHT:
            // Deliberately too large a value; SetLeftColumn reduces it to the limit.
            SetLeftColumn(GetColumnCount());
            break;
        default:
            break;
    }
}

void CGridCtrl::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // A new width changes how many columns fit, and with it page and range.
    ResetScrollBars();
}

BOOL CGridCtrl::OnEraseBkgnd(HDC) {
    return TRUE;  // the paint fills every pixel
}

void CGridCtrl::OnPaint() {
    CPaintDC dc(this);
    PaintGrid(dc);
}

// Draws the cells with their lines, then fills what is left over at the right and below.
// OnEraseBkgnd erases nothing, so what is not painted here keeps its old pixels.
void CGridCtrl::PaintGrid(HDC dc) {
    RECT client;
    GetClientRect(&client);
    RECT excluded{0, 0, 0, 0};
    const bool exclude = GetExcludedRect(&excluded);
    // The excluded area is clipped away, so no drawing below touches it.
    if (exclude)
        ExcludeClipRect(dc, excluded.left, excluded.top, excluded.right, excluded.bottom);
    HBRUSH ground = GetSysColorBrush(COLOR_WINDOW);

    int right = 0, bottom = 0;
    HPEN pen = CreatePen(PS_SOLID, 1, m_lineColor);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    for (int r = 0; r < GetRowCount(); ++r)
        for (int c = 0; c < GetColumnCount(); ++c) {
            RECT cell;
            // Skips columns scrolled out on the left and those beginning beyond the right edge.
            if (!GetCellRect(r, c, &cell) || cell.left >= client.right)
                continue;
            right = std::max(right, static_cast<int>(cell.right));
            bottom = std::max(bottom, static_cast<int>(cell.bottom));
            CGridCell* item = m_cells[r][c].get();
            DWORD state = item->GetState();
            // Being fixed follows from the position, so the bit is lent to the cell for the
            // drawing alone. Changing the fixed counts therefore needs no update of cells.
            if (r < m_fixedRows || c < m_fixedCols)
                item->SetState(state | GVIS_FIXED);
            item->Draw(dc, r, c, cell, TRUE);
            item->SetState(state);
            // Grid lines on the right and bottom edge of each cell.
            MoveToEx(dc, cell.right - 1, cell.top, nullptr);
            // LineTo leaves out its end point. For a cell from 0 to 80 and 0 to 20, this line
            // covers y 0 to 18 at x 79, and the next one draws y 19 from x 79 down to 0.
            LineTo(dc, cell.right - 1, cell.bottom - 1);
            LineTo(dc, cell.left - 1, cell.bottom - 1);
            if (state & (GVIS_DROPLEFT | GVIS_DROPRIGHT)) {
                // A one-pixel red line where the dragged cells would go.
                RECT edge = cell;
                if (state & GVIS_DROPLEFT)
                    edge.right = edge.left + 1;
                else
                    edge.left = edge.right - 1;
                FillFrom(dc, edge, RGB(255, 0, 0));
            }
        }
    // A pen must not be deleted while selected into a DC, so the old one goes back first.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    if (right < client.right)
        FillRightOfCells(dc, RECT{right, 0, client.right, client.bottom}, ground);
    // Ends at the right edge of the cells, since the strip beyond it was filled over the full
    // height just before.
    if (bottom < client.bottom)
        FillBelowCells(
            dc, RECT{0, bottom, std::min(right, static_cast<int>(client.right)), client.bottom},
            ground);
}

void CGridCtrl::FillRightOfCells(HDC dc, RECT rect, HBRUSH brush) {
    FillRect(dc, &rect, brush);
}

void CGridCtrl::FillBelowCells(HDC dc, RECT rect, HBRUSH brush) {
    FillRect(dc, &rect, brush);
}

// By default nothing is excluded. An implementation that returns TRUE must fill in the rectangle.
BOOL CGridCtrl::GetExcludedRect(RECT*) {
    return FALSE;
}

void CGridCtrl::OnPartEdit(int, int, RECT, POINT, UINT, int, double) {}

// Sends WM_NOTIFY and waits for the parent's answer, which it returns; 0 without a parent. The
// structure lies on the stack, so the parent may use it only during the call.
LRESULT CGridCtrl::SendNotify(UINT code, int row, int col) {
    CWnd* parent = GetParent();
    if (!parent)
        return 0;
    NM_GRIDVIEW nm{};
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = GetDlgCtrlID();
    nm.hdr.code = code;
    nm.iRow = row;
    nm.iColumn = col;
    return parent->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&nm));
}

// An open edit is stored first, so the parent sees the new text. A click beside the cells is
// reported too, with the row and column of an empty id.
void CGridCtrl::OnRButtonDown(UINT, POINT point) {
    EndEditing();
    const CCellID cell = GetCellFromPt(point);
    SendNotify(NM_RCLICK, cell.row, cell.col);
}

void CGridCtrl::OnLButtonDblClk(UINT, POINT point) {
    const CCellID cell = GetCellFromPt(point);
    SendNotify(NM_DBLCLK, cell.row, cell.col);
}

// Decides what the press may become and leaves the outcome to OnMouseMove and OnLButtonUp. Some
// presses select at once; on a cell already selected the choice waits, since a drag may follow.
void CGridCtrl::OnLButtonDown(UINT, POINT point) {
    SetFocus();
    EndEditing();
    const CCellID cell = GetCellFromPt(point);
    m_pressed = cell;
    m_pressPoint = point;
    if (!IsValid(cell)) {
        m_mouseMode = MouseNothing;
        return;
    }
    // With the capture, the move and the release arrive even when the pointer leaves the window.
    SetCapture();
    const bool modifiers = (GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_SHIFT) & 0x8000);
    // A click into the first part of a cell of several parts edits it
    // straight away; other parts edit on the focus cell only.
    bool firstPart = false;
    RECT rect;
    CGridCell* item = GetCell(cell.row, cell.col);
    if (item->GetPartCount() > 1 && GetCellRect(cell.row, cell.col, &rect)) {
        InflateRect(&rect, -m_margin, -m_margin);
        RECT part = rect;
        // The part is tested together with the inner area because a part's rectangle may reach
        // beyond it.
        firstPart = item->GetPartRect(&part, 0) && PtInRect(part, point) && PtInRect(rect, point);
    }
    if (!modifiers && firstPart && CanEditCell(cell.row, cell.col)) {
        // A selected cell just gets the focus, so a selection of several cells survives and can
        // still be dragged.
        if (!IsCellSelected(cell.row, cell.col))
            OnSelecting(cell);
        else
            SetFocusCell(cell.row, cell.col);
        m_mouseMode = MousePrepareEdit;
    } else if (!modifiers && cell == m_focus && IsCellSelected(cell.row, cell.col)) {
        m_mouseMode = MousePrepareEdit;  // edits on release, drags on a move
    } else if (!modifiers && m_dragDrop && IsCellSelected(cell.row, cell.col)) {
        // The selection is not reduced to this cell yet, as the press may begin a drag of all
        // selected cells. If no drag comes, OnLButtonUp does it.
        m_mouseMode = MousePrepareDrag;
    } else {
        m_mouseMode = MouseSelecting;
        OnSelecting(cell);
    }
}

void CGridCtrl::OnMouseMove(UINT flags, POINT point) {
    if (m_mouseMode == MousePrepareDrag || m_mouseMode == MousePrepareEdit) {
        // With dragging switched off, a prepared press stays a click however far the pointer
        // moves.
        if (m_dragDrop && (std::abs(point.x - m_pressPoint.x) > kDragThreshold ||
                           std::abs(point.y - m_pressPoint.y) > kDragThreshold))
            OnBeginDrag();
        return;
    }
    if (m_mouseMode == MouseDragging) {
        RECT client;
        GetClientRect(&client);
        if (PtInRect(client, point))
            OnDragOver(flags, point);
        else
            OnDragLeave();
    }
}

void CGridCtrl::OnLButtonUp(UINT, POINT point) {
    // Kept in a local because the mode is reset before the branches below ask for it.
    const MouseMode mode = m_mouseMode;
    if (GetCapture() == this)
        ReleaseCapture();
    if (mode == MouseDragging) {
        RECT client;
        GetClientRect(&client);
        // The target is asked for once more at the release point, since the last move may have
        // been elsewhere. Outside the client area, or over no cell, the drag ends without a drop.
        if (PtInRect(client, point) && OnDragOver(0, point) != DROPEFFECT_NONE)
            OnDrop(DROPEFFECT_MOVE, point);
        else
            OnDragLeave();
        EndDrag();
        return;
    }
    m_mouseMode = MouseNothing;
    if (mode == MousePrepareDrag) {
        // No drag came of it, so the press now counts as a plain selection of that cell.
        if (IsValid(m_pressed))
            OnSelecting(m_pressed);
    } else if (mode == MousePrepareEdit) {
        const CCellID cell = GetCellFromPt(point);
        CGridCell* item = GetCell(cell.row, cell.col);
        RECT rect;
        // Press and release must be on the same cell for an edit to start.
        if (item && cell == m_pressed && CanEditCell(cell.row, cell.col) &&
            GetCellRect(cell.row, cell.col, &rect)) {
            // The cell finds the part under the point and what it edits.
            InflateRect(&rect, -GetDefaultCellMargin(), -GetDefaultCellMargin());
            item->Edit(cell.row, cell.col, rect, point, 0, VK_LBUTTON);
        }
    }
}

void CGridCtrl::OnBeginDrag() {
    m_mouseMode = MouseDragging;
    m_lastDragOver = {};
    // The drag starts where the button went down, not where the pointer is after crossing the
    // threshold.
    OnDragEnter(0, m_pressPoint);
}

void CGridCtrl::EndDrag() {
    m_mouseMode = MouseNothing;
    OnEndDrag();
}

DROPEFFECT CGridCtrl::OnDragEnter(DWORD keyState, POINT point) {
    return OnDragOver(keyState, point);
}

DROPEFFECT CGridCtrl::OnDragOver(DWORD, POINT point) {
    const CCellID cell = GetCellFromPt(point);
    if (!IsValid(cell))
        return DROPEFFECT_NONE;
    // Remembers the last valid target; over no cell the earlier one stays until OnDragLeave.
    m_lastDragOver = cell;
    return DROPEFFECT_MOVE;
}

void CGridCtrl::OnDragLeave() {
    m_lastDragOver = {};
}

// The grid itself moves nothing on a drop and reports FALSE.
BOOL CGridCtrl::OnDrop(DROPEFFECT, POINT) {
    m_mouseMode = MouseNothing;
    return FALSE;
}

// Ctrl shortcuts come first and work without a focus cell. Left and right move the selection,
// Escape breaks off a drag, and other keys go to the base class.
void CGridCtrl::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (GetKeyState(VK_CONTROL) & 0x8000) {
        switch (key) {
            case 'X':
                OnEditCut();
                return;
            case 'C':
                OnEditCopy();
                return;
            case 'V':
                OnEditPaste();
                return;
            case 'A':
                OnEditSelectAll();
                return;
            default:
                break;
        }
    }
    if (!m_focus.IsValid()) {
        CWnd::OnKeyDown(key, repeat, flags);
        return;
    }
    CCellID next = m_focus;
    if (key == VK_LEFT)
        --next.col;
    else if (key == VK_RIGHT)
        ++next.col;
    else if (key == VK_ESCAPE && IsDragging()) {
        OnDragLeave();
        EndDrag();
        return;
    } else {
        CWnd::OnKeyDown(key, repeat, flags);
        return;
    }
    // At the first movable or the last column the key is used up without effect.
    if (next.col < m_fixedCols || !IsValid(next))
        return;
    OnSelecting(next);
    int first = 0, last = 0;
    GetVisibleNonFixedColumns(&first, &last, nullptr);
    // Scrolls the new cell into view. To the left, its column becomes the first movable one. The
    // last visible column may be cut off, so reaching it also scrolls: with last 5, moving to 5
    // scrolls by one and to 6 by two.
    if (next.col < first)
        SetLeftColumn(next.col - m_fixedCols);
    else if (last >= 0 && next.col >= last)
        ScrollColumns(next.col - last + 1);
}

// Stores an edit still open, then opens a list over the cell. The grid owns the returned list;
// null when its window could not be created.
CInPlaceList* CGridCtrl::OpenInPlaceList(int row, int col, const RECT& rect, DWORD style, UINT id,
                                         std::vector<std::string> items, std::vector<int> images,
                                         HIMAGELIST imageList, const std::string& initial,
                                         UINT key) {
    EndEditing();
    auto list = std::make_unique<CInPlaceList>(this, row, col, std::move(items), std::move(images),
                                               imageList, initial, key);
    // Stored before Open, because the list may get notifications while opening, and
    // InPlaceListEnded accepts only the list held here.
    m_inPlace = std::move(list);
    if (!m_inPlace->Open(rect, style, id)) {
        m_inPlace.reset();
        return nullptr;
    }
    return m_inPlace.get();
}

// Stores the text rather than dropping it. EndEdit calls back into InPlaceListEnded, which leaves
// m_inPlace empty.
void CGridCtrl::EndEditing() {
    if (m_inPlace)
        m_inPlace->EndEdit(false);
}

void CGridCtrl::InPlaceListEnded(CInPlaceList* list, bool cancel, const std::string& text) {
    // A list that is no longer the current one is ignored.
    if (list != m_inPlace.get())
        return;
    const int row = list->GetRow(), col = list->GetCol();
    // The list is inside its own notification: hide it now, delete it later.
    list->ShowWindow(SW_HIDE);
    // Moving it to m_ending keeps the list alive until the posted message arrives and empties
    // m_inPlace before the text is stored, so storing can already open another list.
    m_ending.push_back(std::move(m_inPlace));
    PostMessage(WM_GRID_LISTDONE, 0, 0);
    if (!cancel)
        OnEndEditCell(row, col, text);
    if (GetWidget())
        Invalidate(FALSE);
}

void CGridCtrl::OnEndEditCell(int row, int col, const std::string& text) {
    SetItemText(row, col, text.c_str());
}

LRESULT CGridCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_GRID_LISTDONE) {
        // Runs from the message loop, after the list's own calls have returned. One message clears
        // all ended lists; a further one finds none and does nothing.
        for (auto& list : m_ending)
            list->DestroyWindow();
        m_ending.clear();
        return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}
