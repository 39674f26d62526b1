#pragma once

// CGridCtrl: a grid window that draws itself, rows and columns of cells of
// kinds the caller chooses, with fixed rows and columns, cell selection
// (click, Ctrl+click, Shift+click), a focus cell, dragging selected cells
// inside the grid, in-place editing through a drop-down list and a
// horizontal scroll bar that scrolls by whole columns.
//
// Cells draw through GDI in the grid's WM_PAINT. A cell may have several
// parts (rectangles) that edit separately: a click on the focus cell asks
// the cell which part lies under the point (CGridCell::Edit), and the cell
// hands the part to the grid's part-edit hook.
//
// Drag: pressing on a selected cell and moving the mouse starts OnBeginDrag;
// while the drag runs every move reaches OnDragOver and the release inside
// the client area OnDrop (outside it OnDragLeave), until OnEndDrag.

#include <functional>

#include <QWidget>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/gdi/ImageList.h"
#include "platform/gdi/TextLayout.h"
#include "platform/mfc/CmdTarget.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/Wnd.h"

class CGridCtrl;

// Cell state bits; 0x100 and 0x200 mark a drop to the left or right edge.
constexpr DWORD GVIS_FOCUSED = 0x1, GVIS_SELECTED = 0x2, GVIS_DROPHILITED = 0x4,
                GVIS_READONLY = 0x8, GVIS_FIXED = 0x10, GVIS_DROPLEFT = 0x100,
                GVIS_DROPRIGHT = 0x200;

struct CCellID {
    int row = -1, col = -1;
    CCellID() = default;
    CCellID(int r, int c) : row(r), col(c) {}
    bool IsValid() const { return row >= 0 && col >= 0; }
    bool operator==(const CCellID& o) const { return row == o.row && col == o.col; }
    bool operator<(const CCellID& o) const { return row != o.row ? row < o.row : col < o.col; }
};

class CGridCell {
public:
    virtual ~CGridCell() = default;

    void SetGrid(CGridCtrl* grid) { m_grid = grid; }
    CGridCtrl* GetGrid() const { return m_grid; }
    virtual void SetText(const char* text) { m_text = text ? text : ""; }
    const std::string& GetText() const { return m_text; }
    void SetImage(int image) { m_image = image; }
    int GetImage() const { return m_image; }
    void SetData(LPARAM data) { m_data = data; }
    LPARAM GetData() const { return m_data; }
    void SetState(DWORD state) { m_state = state; }
    DWORD GetState() const { return m_state; }
    void SetFormat(UINT format) { m_format = format; }
    UINT GetFormat() const { return m_format; }
    // The default cell's margin.
    int GetMargin() const;
    // The kit fields (text, image, data, state, format).
    virtual void CopyBase(const CGridCell& from);

    // Background, selection, focus and drop marks, then (inside the margin)
    // DrawContent, the image with DrawOverImage, and the text in part 0.
    virtual BOOL Draw(HDC dc, int row, int col, RECT rect, BOOL erase = TRUE);
    virtual SIZE GetCellExtent(HDC dc);
    // Starts an in-place edit at the point; the default edits nothing.
    virtual BOOL Edit(int row, int col, RECT rect, POINT point, UINT id, UINT key);
    virtual int GetPartCount() { return 1; }
    // A part's rectangle inside rect (rect already narrowed by the margin);
    // part 0 of a plain cell is all of it.
    virtual BOOL GetPartRect(RECT* rect, int part);
    // Draws what lies before the image and moves rect's left and top past it.
    virtual void DrawContent(HDC, int, int, RECT*) {}
    virtual void DrawOverImage(HDC, const RECT&) {}

private:
    CGridCtrl* m_grid = nullptr;
    std::string m_text;
    int m_image = -1;
    LPARAM m_data = 0;
    DWORD m_state = 0;
    UINT m_format = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
};

using GridCellFactory = std::function<std::unique_ptr<CGridCell>()>;
template <class Cell>
GridCellFactory GridCellType() {
    return [] { return std::make_unique<Cell>(); };
}

// The in-place drop-down list of a cell: editable (CBS_DROPDOWN) or a choice
// only (CBS_DROPDOWNLIST), with one image per entry when given an image
// list. Enter, a choice or leaving the list commits; Escape cancels.
class CInPlaceList : public CComboBox {
public:
    CInPlaceList(CGridCtrl* grid, int row, int col, std::vector<std::string> items,
                 std::vector<int> images, HIMAGELIST imageList, std::string initial, UINT key);
    // Text and ground in the colours given (black on white by default).
    BOOL Open(const RECT& rect, DWORD style, UINT id, COLORREF text = RGB(0, 0, 0),
              COLORREF ground = RGB(255, 255, 255));
    int GetRow() const { return m_row; }
    int GetCol() const { return m_col; }
    // Ends the edit once: the text goes to the grid unless cancelled.
    void EndEdit(bool cancel);

protected:
    BOOL OnReflect(UINT code) override;
    BOOL OnComboKey(UINT key) override;
    void DrawItem(DRAWITEMSTRUCT* item) override;
    void MeasureItem(MEASUREITEMSTRUCT* item) override;

private:
    CGridCtrl* m_grid;
    int m_row, m_col;
    std::vector<std::string> m_items;
    std::vector<int> m_images;
    HIMAGELIST m_imageList;
    std::string m_initial;
    UINT m_key;
    COLORREF m_text = RGB(0, 0, 0), m_ground = RGB(255, 255, 255);
    bool m_ended = false;
};

// The edit commands (ID_EDIT_CUT, _COPY, _PASTE, _SELECT_ALL) reach the
// grid through its command map, and through Ctrl+X, C, V and A on it.
class CGridCtrl : public CWnd, public CCmdTarget {
    DECLARE_COMMAND_MAP()

public:
    CGridCtrl(int rows = 0, int cols = 0, int fixedRows = 0, int fixedCols = 0);
    ~CGridCtrl() override;

    BOOL Create(const RECT& rect, CWnd* parent, UINT id, DWORD style = WS_CHILD | WS_VISIBLE);

    // Structure. New cells are of the default cell type, with the default
    // cell's width and height.
    BOOL SetRowCount(int rows);
    BOOL SetColumnCount(int cols);
    int GetRowCount() const { return static_cast<int>(m_rowHeights.size()); }
    int GetColumnCount() const { return static_cast<int>(m_colWidths.size()); }
    BOOL SetFixedRowCount(int rows);
    BOOL SetFixedColumnCount(int cols);
    int GetFixedRowCount() const { return m_fixedRows; }
    int GetFixedColumnCount() const { return m_fixedCols; }
    int InsertColumn(int col = -1);
    BOOL DeleteColumn(int col);
    BOOL DeleteAllItems();
    int GetColumnWidth(int col) const;
    BOOL SetColumnWidth(int col, int width);
    int GetRowHeight(int row) const;
    BOOL SetRowHeight(int row, int height);
    int GetFixedRowHeight() const;
    int GetFixedColumnWidth() const;

    // Cells.
    CGridCell* GetCell(int row, int col) const;
    BOOL IsValid(int row, int col) const;
    BOOL IsValid(const CCellID& cell) const { return IsValid(cell.row, cell.col); }
    void SetDefaultCellType(GridCellFactory factory) { m_defaultType = std::move(factory); }
    BOOL SetCellType(int row, int col, const GridCellFactory& factory);
    // Takes the cell out of the grid (an empty cell of the default type
    // stays in its place) and gives it to the caller.
    std::unique_ptr<CGridCell> TakeCell(int row, int col);
    BOOL PutCell(int row, int col, std::unique_ptr<CGridCell> cell);
    // The default cell: width, height and margin of new cells.
    CGridCell* GetDefaultCell() { return &m_defaultCell; }
    void SetDefaultCellSize(int width, int height);
    int GetDefaultCellWidth() const { return m_defWidth; }
    int GetDefaultCellHeight() const { return m_defHeight; }
    int GetDefaultCellMargin() const { return m_margin; }
    void SetDefaultCellMargin(int margin) { m_margin = margin; }
    DWORD GetItemState(int row, int col) const;
    BOOL SetItemState(int row, int col, DWORD state);
    BOOL SetItemText(int row, int col, const char* text);
    BOOL SetItemData(int row, int col, LPARAM data);
    LPARAM GetItemData(int row, int col) const;
    BOOL GetCellRect(int row, int col, RECT* rect) const;
    CCellID GetCellFromPt(POINT point) const;
    void RedrawCell(int row, int col);

    // Images and colours.
    void SetImageList(HIMAGELIST list) { m_imageList = list; }
    HIMAGELIST GetImageList() const { return m_imageList; }
    COLORREF GetGridLineColor() const { return m_lineColor; }
    void SetGridLineColor(COLORREF colour) { m_lineColor = colour; }

    // Modes.
    void SetEditable(BOOL on) { m_editable = on; }
    BOOL IsEditable() const { return m_editable; }
    void EnableDragAndDrop(BOOL on) { m_dragDrop = on; }
    BOOL GetDragAndDrop() const { return m_dragDrop; }
    void SetListMode(BOOL on) { m_listMode = on; }
    BOOL GetListMode() const { return m_listMode; }
    void EnableSelection(BOOL on) { m_selectionEnabled = on; }
    BOOL IsSelectable() const { return m_selectionEnabled; }
    void SetSingleSelection(BOOL on) { m_singleSelection = on; }
    BOOL GetSingleSelection() const { return m_singleSelection; }

    // Selection and focus.
    std::vector<CCellID> GetSelectedCells() const;
    int GetSelectedCount() const { return static_cast<int>(m_selected.size()); }
    BOOL IsCellSelected(int row, int col) const;
    void SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, BOOL keep = FALSE);
    void SelectCell(int row, int col, BOOL keep = FALSE);
    void ClearSelection();
    CCellID GetFocusCell() const { return m_focus; }
    void SetFocusCell(int row, int col);

    // Scrolling by whole columns: the first non-fixed column shown.
    int GetLeftColumn() const { return m_leftCol; }
    void SetLeftColumn(int col);
    // First and last visible non-fixed columns (-1 when none) and the width
    // the visible cells take on screen.
    void GetVisibleNonFixedColumns(int* first, int* last, int* width) const;
    void ScrollColumns(int delta);

    // Whether a click may start an edit of the cell: editable grids, cells
    // not read-only.
    virtual BOOL CanEditCell(int row, int col);
    // The largest left column that still fills the view.
    int GetMaxLeftColumn() const;

    // Edit commands.
    virtual void OnEditCut() {}
    virtual void OnEditCopy() {}
    virtual void OnEditPaste() {}
    virtual void CutSelectedText() {}
    // Selects every non-fixed cell.
    virtual void OnEditSelectAll();
    // Ends the in-place list that is open, committing its text.
    virtual void EndEditing();
    // The open in-place list, null when none.
    CInPlaceList* GetInPlaceList() const { return m_inPlace.get(); }
    // Called by the list when it ends (after the list is gone).
    virtual void OnEndEditCell(int row, int col, const std::string& text);
    // From the list as it ends: it is hidden now and deleted later.
    void InPlaceListEnded(CInPlaceList* list, bool cancel, const std::string& text);
    // Opens an in-place list over rect for the cell.
    CInPlaceList* OpenInPlaceList(int row, int col, const RECT& rect, DWORD style, UINT id,
                                  std::vector<std::string> items, std::vector<int> images,
                                  HIMAGELIST imageList, const std::string& initial, UINT key);

    // Hooks. The part edit of a cell: part and current value under the
    // point. The excluded rectangle is left out of the painting; the fills
    // paint the ground right of and below the cells.
    virtual void OnPartEdit(int row, int col, RECT rect, POINT point, UINT key, int part,
                            double value);
    virtual BOOL GetExcludedRect(RECT* rect);
    virtual void FillRightOfCells(HDC dc, RECT rect, HBRUSH brush);
    virtual void FillBelowCells(HDC dc, RECT rect, HBRUSH brush);

    // Drag and drop inside the grid.
    virtual void OnBeginDrag();
    virtual void OnEndDrag() {}
    virtual DROPEFFECT OnDragEnter(DWORD keyState, POINT point);
    virtual DROPEFFECT OnDragOver(DWORD keyState, POINT point);
    virtual void OnDragLeave();
    virtual BOOL OnDrop(DROPEFFECT effect, POINT point);
    BOOL IsDragging() const { return m_mouseMode == MouseDragging; }
    CCellID GetLastDragOverCell() const { return m_lastDragOver; }
    void SetLastDragOverCell(const CCellID& cell) { m_lastDragOver = cell; }

    enum MouseMode {
        MouseNothing,
        MouseSelecting,
        MousePrepareDrag,
        MousePrepareEdit,
        MouseDragging
    };
    MouseMode GetMouseMode() const { return m_mouseMode; }
    void ResetMouseMode() { m_mouseMode = MouseNothing; }

    // A click selects the cell under the point (with Ctrl adding or taking
    // one, with Shift the run from the focus cell).
    virtual void OnSelecting(const CCellID& cell);

protected:
    int OnCreate() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    // NM_RCLICK and NM_DBLCLK reach the parent with the cell under the point.
    void OnRButtonDown(UINT flags, POINT point) override;
    void OnLButtonDblClk(UINT flags, POINT point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnHScroll(UINT code, UINT pos, CWnd* bar) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    UINT OnGetDlgCode() override { return DLGC_WANTARROWS; }
    void ResetScrollBars();
    // The cells, lines and fills, leaving out the excluded rectangle.
    void PaintGrid(HDC dc);
    // Sends a WM_NOTIFY with an NM_GRIDVIEW record to the parent.
    LRESULT SendNotify(UINT code, int row, int col);

private:
    std::unique_ptr<CGridCell> NewCell() const;
    void EndDrag();

    std::vector<std::vector<std::unique_ptr<CGridCell>>> m_cells;  // [row][col]
    std::vector<int> m_rowHeights, m_colWidths;
    int m_fixedRows = 0, m_fixedCols = 0;
    GridCellFactory m_defaultType;
    CGridCell m_defaultCell;
    int m_defWidth = 60, m_defHeight = 20, m_margin = 2;
    HIMAGELIST m_imageList = nullptr;
    COLORREF m_lineColor = RGB(192, 192, 192);
    BOOL m_editable = FALSE, m_dragDrop = FALSE, m_listMode = FALSE;
    BOOL m_selectionEnabled = TRUE, m_singleSelection = FALSE;
    std::set<CCellID> m_selected;
    CCellID m_focus, m_pressed, m_lastDragOver;
    POINT m_pressPoint{0, 0};
    MouseMode m_mouseMode = MouseNothing;
    int m_leftCol = 0;
    std::unique_ptr<CInPlaceList> m_inPlace;
    std::vector<std::unique_ptr<CInPlaceList>> m_ending;
};

// The grid's notification record.
struct NM_GRIDVIEW {
    NMHDR hdr;
    int iRow;
    int iColumn;
};
constexpr UINT GVN_SELCHANGED = 0u - 300u - 4u;
