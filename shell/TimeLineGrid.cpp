/*
 * Shows an album as a one-row grid, one slide per column plus a closing column, with a strip of
 * marks and a music bar in a band below the row. Edits and drags change cells and slides here, and
 * the parent window hears of them through TLG_ messages, which also ask it to copy, paste, delete
 * and seek. The playhead is held twice: m_currentMark numbers the marks over the whole album, two
 * per column, while m_thumb is a client pixel that scrolling makes stale. LayoutMarks has to fill
 * m_marks before either is turned into the other. The time functions at the end map seconds to
 * pixels column by column, since transition and picture parts have their own scales.
 */
#include "shell/TimeLineGrid.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/model/Slide.h"
#include "core/render/Effect.h"
#include "core/render/EffectMgr.h"
#include "platform/gdi/Drawing.h"
#include "platform/ui/CmdIds.h"
#include "platform/ui/SysColor.h"
#include "platform/win/Profile.h"
#include "services/AppContext.h"
#include "shell/GridCellImage.h"

namespace {

constexpr UINT_PTR kDragScrollTimer = 100;
constexpr int kStripHeight = 15, kMusicHeight = 30, kBand = kStripHeight + kMusicHeight;
constexpr UINT kListId = 8;

// Two decimals, so the list entries and the initial text of the edit box have the same form: 3
// gives "3.00".
std::string Seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// A decimal number at the start of the text; 0 when there is none.
double ReadNumber(const std::string& text) {
    // std::from_chars skips neither blanks nor a leading plus sign, so both are stepped over by
    // hand. It ignores the locale and stops at the first character that does not fit: " +2.5 s"
    // gives 2.5, "1,5" gives 1.
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos)
        return 0;
    if (text[at] == '+')
        ++at;
    double value = 0;
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
    // A number out of double's range also counts as none and gives 0.
    return result.ec == std::errc() ? value : 0;
}

}  // namespace

BEGIN_COMMAND_MAP(CTimeLineGrid, CGridCtrl)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdateEditPaste)
ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, OnUpdateSelectAll)
END_COMMAND_MAP()

CTimeLineGrid::CTimeLineGrid(CEffectMgr* mgr)
    : m_mgr(mgr),
      m_defPicture(static_cast<int>(GetProfileInt("Settings", "PicDelay", 2))),
      m_defEffect(static_cast<int>(GetProfileInt("Settings", "EffDelay", 2))) {
    SetEditable(FALSE);
    // Makes new cells of the type that GetImageCell casts to; with another type the casts would
    // give null and the editing and time code would pass the columns over.
    SetDefaultCellType(GridCellType<CGridCellImage>());
}

CTimeLineGrid::~CTimeLineGrid() = default;

// Fills m_effectKeys and m_effectNames in step: an effect's key and display name share one index,
// which OnPartEdit and OnEndEditCell use to go from one to the other. An effect that cannot be had
// is left out of both.
int CTimeLineGrid::OnCreate() {
    CGridCtrl::OnCreate();
    CEffectMgr* mgr = m_mgr ? m_mgr : GetAppContext()->GetEffectMgr();
    if (mgr) {
        for (int i = 0; i < mgr->GetEffectCount(0, TRUE); ++i) {
            CEffect* effect = mgr->GetEffect(0, i);
            if (!effect)
                continue;
            m_effectKeys.push_back(effect->GetName());
            std::string name;
            effect->GetDisplayName(name);
            m_effectNames.push_back(name);
        }
    }
    m_music.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, this, 0xFFFF);
    m_music.SetOwner(GetParent());
    m_markStrip.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, this, IDC_TIMELINE_MARKS);
    m_markStrip.SetPageSize(0);
    m_markStrip.SetPos(0);
    return 0;
}

void CTimeLineGrid::SetEffectImages(HIMAGELIST list, std::function<int(const std::string&)> index) {
    m_effectImages = list;
    m_effectIndex = std::move(index);
}

// -1 until SetEffectImages has supplied a lookup function.
int CTimeLineGrid::GetEffectImageIndex(const std::string& key) const {
    return m_effectIndex ? m_effectIndex(key) : -1;
}

// Null when the column has no cell or a cell of another type, so callers test the result.
CGridCellImage* CTimeLineGrid::GetImageCell(int col) const {
    return dynamic_cast<CGridCellImage*>(GetCell(0, col));
}

// Icon width plus one cell margin and one pixel; 0 as long as there is no image list to measure.
int CTimeLineGrid::TransitionWidth() const {
    int cx = 0, cy = 0;
    if (!ImageList_GetIconSize(m_effectImages, &cx, &cy))
        return 0;
    return GetDefaultCellMargin() + cx + 1;
}

// Waits until the parent has dealt with the message, unlike PostParent, which only queues it and
// lets the current handler finish first.
void CTimeLineGrid::SendParent(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(msg, wParam, lParam);
}

void CTimeLineGrid::PostParent(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (CWnd* parent = GetParent())
        parent->PostMessage(msg, wParam, lParam);
}

// --- edit commands ------------------------------------------------------------

void CTimeLineGrid::CutSelectedText() {
    if (!m_locked)
        PostParent(TLG_DELETE, 0, 0);
}

// The copy is sent and the delete is posted, so the parent has finished copying before it gets to
// the delete.
void CTimeLineGrid::OnEditCut() {
    if (m_locked)
        return;
    OnEditCopy();
    CutSelectedText();
}

void CTimeLineGrid::OnEditCopy() {
    if (!m_locked)
        SendParent(TLG_COPY, 0, 0);
}

void CTimeLineGrid::OnEditPaste() {
    if (!m_locked)
        SendParent(TLG_PASTE, 0, 0);
}

// The parent decides whether there is something to paste; it is not asked while the grid is
// locked.
BOOL CTimeLineGrid::OnUpdateEditPaste() {
    CWnd* parent = GetParent();
    return !m_locked && parent && parent->SendMessage(TLG_CANPASTE, 0, 0) != 0;
}

BOOL CTimeLineGrid::OnUpdateSelectAll() {
    return IsSelectable() && GetColumnCount() > 0;
}

// --- editing ------------------------------------------------------------------

BOOL CTimeLineGrid::CanEditCell(int row, int col) {
    // The closing column edits even while the slides do not.
    return !m_locked && IsValid(row, col) && (IsEditable() || col == LastColumn());
}

// Opens the drop-down for one part of a cell: 0 is the picture time, 1 the effect time, 2 the
// effect itself. Other parts open nothing. The result comes back through OnEndEditCell.
void CTimeLineGrid::OnPartEdit(int row, int col, RECT rect, POINT, UINT key, int part,
                               double value) {
    CGridCellImage* cell = GetImageCell(col);
    if (m_locked || row != 0 || !cell)
        return;
    if ((part == 0 && !cell->AllowsPictureDuration()) ||
        (part == 1 && !cell->AllowsEffectDuration()))
        return;
    std::vector<std::string> items;
    std::vector<int> images;
    std::string initial;
    DWORD style = CBS_DROPDOWN;
    HIMAGELIST imageList = nullptr;
    if (part == 0 || part == 1) {
        // Whole seconds to pick from: 1 to 60 for a picture, 0 to 10 for an effect, as an effect
        // may take no time. CBS_DROPDOWN also lets the user type a value outside the list.
        const int from = part == 0 ? 1 : 0, to = part == 0 ? 60 : 10;
        for (int v = from; v <= to; ++v)
            items.push_back(Seconds(v));
        initial = Seconds(value);
    } else if (part == 2) {
        rect.right += 120;
        items = m_effectNames;
        for (const std::string& key : m_effectKeys)
            images.push_back(GetEffectImageIndex(key));
        imageList = m_effectImages;
        // The list shows names but the cell stores a key, so the key's position picks the name. A
        // key that is not in the list shows the first effect's name.
        const auto at = std::find(m_effectKeys.begin(), m_effectKeys.end(), cell->GetEffectKey());
        if (at != m_effectKeys.end())
            initial = m_effectNames[at - m_effectKeys.begin()];
        else if (!m_effectNames.empty())
            initial = m_effectNames.front();
        // An effect can only be chosen, not typed, because OnEndEditCell has to find the text
        // among the names.
        style = CBS_DROPDOWNLIST;
    } else {
        return;
    }
    // OnEndEditCell has no part argument and reads this member to know what the text means.
    m_editPart = part;
    OpenInPlaceList(row, col, rect, style, kListId, std::move(items), std::move(images), imageList,
                    initial, key);
}

void CTimeLineGrid::EndEditing() {
    CGridCtrl::EndEditing();
}

// Applies the text to the edited cell and to each selected cell, so one edit can set many slides.
// Cell and slide are both written, because the cell holds its own copy of the times and the key.
void CTimeLineGrid::OnEndEditCell(int row, int col, const std::string& text) {
    std::string key;
    double value = 0;
    if (m_editPart == 2) {
        // The first match wins if two effects share a display name; a name that is not found
        // leaves the key empty.
        const auto at = std::find(m_effectNames.begin(), m_effectNames.end(), text);
        if (at != m_effectNames.end())
            key = m_effectKeys[at - m_effectNames.begin()];
    } else {
        value = ReadNumber(text);
    }
    // The edited cell may lie outside the selection and is then added, so that it still gets its
    // value.
    std::vector<CCellID> cells = GetSelectedCells();
    if (std::find(cells.begin(), cells.end(), CCellID(row, col)) == cells.end())
        cells.push_back({row, col});
    for (const CCellID& id : cells) {
        CGridCellImage* cell = GetImageCell(id.col);
        if (!cell)
            continue;
        CSlide* slide = cell->GetSlide();
        if (m_editPart == 0 && cell->AllowsPictureDuration()) {
            // A picture needs some time, so 0, a negative number or unreadable text gives the
            // default. An effect below takes its default only for a negative number; there 0 is a
            // real value.
            const double seconds = value <= 0 ? m_defPicture : value;
            cell->SetPictureSeconds(seconds);
            if (slide)
                slide->SetPictureTime(seconds);
        } else if (m_editPart == 1 && cell->AllowsEffectDuration()) {
            const double seconds = value < 0 ? m_defEffect : value;
            cell->SetEffectSeconds(seconds);
            if (slide)
                slide->SetTransitionTime(seconds);
        } else if (m_editPart == 2) {
            cell->SetEffectKey(key.c_str());
            cell->SetEffectImage(-1);  // the icon follows the key
            if (slide)
                slide->SetTransition(key.c_str());
        }
    }
    // wParam is 1 for a changed effect and 0 for a changed time. lParam is the column plus one;
    // OnDrop sends 0 there.
    SendParent(TLG_COMMITTED, m_editPart == 2 ? 1 : 0, col + 1);
    if (GetWidget())
        Invalidate(FALSE);
}

// Lets each video slide fit its times to its video and copies the new picture time into the cell
// when FitToVideo reports success. The closing column is not visited.
void CTimeLineGrid::RefreshVideoTimes() {
    for (int c = 0; c < LastColumn(); ++c) {
        CGridCellImage* cell = GetImageCell(c);
        CSlide* slide = cell ? cell->GetSlide() : nullptr;
        if (slide && slide->IsVideo() && slide->FitToVideo(-1)) {
            double picture = 0;
            slide->GetTimes(&picture, nullptr, nullptr);
            cell->SetPictureSeconds(picture);
        }
    }
    if (GetWidget())
        Invalidate(FALSE);
}

// --- selection and drag -------------------------------------------------------

void CTimeLineGrid::OnSelecting(const CCellID& cell) {
    CGridCtrl::OnSelecting(cell);
    if (!IsSelectable() || m_locked || GetSelectedCount() != 1 || GetMouseMode() == MouseDragging)
        return;
    const CCellID only = GetSelectedCells().front();
    m_currentMark = 2 * only.col + 1;
    PlaceOnCurrentMark();
    PostParent(TLG_SEEK, only.col, 1);
}

void CTimeLineGrid::OnBeginDrag() {
    if (m_locked)
        return;
    // The closing column cannot be dragged alone; OnDrop also leaves it in place when it is
    // selected along with slides.
    const std::vector<CCellID> cells = GetSelectedCells();
    if (cells.empty() || (cells.size() == 1 && cells.front().col == LastColumn()))
        return;
    // Drives the scrolling in OnTimer while the mouse is held beyond an edge; OnEndDrag stops it.
    if (GetWidget())
        SetTimer(kDragScrollTimer, 100);
    CGridCtrl::OnBeginDrag();
}

void CTimeLineGrid::OnEndDrag() {
    if (GetWidget())
        KillTimer(kDragScrollTimer);
}

void CTimeLineGrid::OnTimer(UINT_PTR id) {
    if (id != kDragScrollTimer) {
        CGridCtrl::OnTimer(id);
        return;
    }
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(&p);
    RECT client;
    GetClientRect(&client);
    // One row only: the vertical edges have nothing to scroll to.
    if (p.x >= client.right)
        ScrollColumns(1);
    else if (p.x < GetFixedColumnWidth())
        ScrollColumns(-1);
}

// Works on the stored drag-over cell, so it has to run before SetLastDragOverCell replaces that
// cell, or the old highlight would stay.
void CTimeLineGrid::ClearDropMarks() {
    const CCellID last = GetLastDragOverCell();
    if (CGridCell* cell = GetCell(last.row, last.col)) {
        cell->SetState(cell->GetState() & ~(GVIS_DROPHILITED | GVIS_DROPLEFT | GVIS_DROPRIGHT));
        RedrawCell(last.row, last.col);
    }
}

// The column before which a drop would insert: over the right half of column 4 it is 5, over the
// left half 4. It is -1 without a target.
int CTimeLineGrid::GetDropColumn() const {
    const CCellID last = GetLastDragOverCell();
    if (!IsValid(last))
        return -1;
    return last.col + (m_dropSide > 0 ? 1 : 0);
}

DROPEFFECT CTimeLineGrid::OnDragOver(DWORD, POINT point) {
    if (!GetDragAndDrop() || !IsEditable())
        return DROPEFFECT_NONE;
    CCellID cell = GetCellFromPt(point);
    int side = 0;
    RECT rect;
    // The middle itself counts as left: for a cell from 100 to 200, x = 150 gives -1 and x = 151
    // gives 1.
    if (IsValid(cell) && GetCellRect(cell.row, cell.col, &rect))
        side = point.x > (rect.left + rect.right) / 2 ? 1 : -1;

    // A single run of selected columns: over it no target, beside it the
    // side that keeps the run's neighbour in place.
    std::vector<CCellID> selected = GetSelectedCells();
    if (IsValid(cell) && !selected.empty()) {
        std::vector<int> cols;
        for (const CCellID& c : selected)
            cols.push_back(c.col);
        std::sort(cols.begin(), cols.end());
        // Sorted columns form one run when their span equals their number: 3, 4, 5 give 5 - 3 + 1
        // = 3. Over column 2 the side is then forced to the left and over column 6 to the right,
        // since the near sides would leave the run where it is.
        if (cols.back() - cols.front() + 1 == static_cast<int>(cols.size())) {
            if (cell.col >= cols.front() && cell.col <= cols.back())
                cell = {};
            else if (cell.col == cols.front() - 1)
                side = -1;
            else if (cell.col == cols.back() + 1)
                side = 1;
        }
    }
    if (!IsValid(cell)) {
        ClearDropMarks();
        SetLastDragOverCell({});
        m_dropSide = 0;
        return DROPEFFECT_NONE;
    }
    // Marks are redrawn only when the cell or the side changes, not on each mouse move.
    if (!(cell == GetLastDragOverCell()) || side != m_dropSide) {
        ClearDropMarks();
        CGridCell* now = GetCell(cell.row, cell.col);
        now->SetState(now->GetState() | GVIS_DROPHILITED |
                      (side < 0 ? GVIS_DROPLEFT : GVIS_DROPRIGHT));
        SetLastDragOverCell(cell);
        m_dropSide = side;
        RedrawCell(cell.row, cell.col);
    }
    return DROPEFFECT_MOVE;
}

void CTimeLineGrid::OnDragLeave() {
    ClearDropMarks();
    SetLastDragOverCell({});
    m_dropSide = 0;
}

// Moves the selected slides' cells to the drop place, keeping their order, then selects them
// there. Cell and side are read first because the clean-up after them wipes both; the clean-up
// also runs when the drop is refused.
BOOL CTimeLineGrid::OnDrop(DROPEFFECT, POINT) {
    const CCellID over = GetLastDragOverCell();
    const int side = m_dropSide;
    ResetMouseMode();
    ClearDropMarks();
    SetLastDragOverCell({});
    m_dropSide = 0;
    if (m_locked || !GetDragAndDrop() || GetSelectedCount() == 0 || !IsValid(over) || side == 0)
        return FALSE;

    const int end = LastColumn();
    bool endSelected = false;
    std::vector<int> taken;
    for (const CCellID& c : GetSelectedCells()) {
        if (c.col == end)
            endSelected = true;
        else
            taken.push_back(c.col);
    }
    std::sort(taken.begin(), taken.end());
    if (taken.empty())
        return FALSE;
    const CCellID focus = GetFocusCell();
    // All cells are taken out of the grid and owned by this vector until PutCell returns them, so
    // nothing between may leave the function early.
    std::vector<std::unique_ptr<CGridCell>> row;
    for (int c = 0; c < GetColumnCount(); ++c)
        row.push_back(TakeCell(0, c));
    ClearSelection();
    SetFocusCell(-1, -1);
    // A plain pointer still identifies the focused cell after its column number has changed.
    CGridCell* focusCell = IsValid(focus) ? row[focus.col].get() : nullptr;

    int target = over.col;
    std::vector<std::unique_ptr<CGridCell>> moving;
    // Going from the right keeps the remaining column numbers valid, and each cell removed before
    // the drop place moves it one to the left. Example: columns 1 and 2 dropped right of column 4
    // bring target from 4 to 2; the step for the right side makes it 3, and 0 1 2 3 4 5 becomes 0
    // 3 4 1 2 5.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        if (*it < target || (*it == target && side > 0))
            --target;
        moving.insert(moving.begin(), std::move(row[*it]));
        row.erase(row.begin() + *it);
    }
    if (side > 0)
        ++target;
    // Slides never go past the closing column.
    target = std::clamp(target, 0, static_cast<int>(row.size()) - 1);
    const int first = target;
    for (auto& cell : moving)
        row.insert(row.begin() + target++, std::move(cell));
    // The selected and focused flags travelled with the cells, so they are cleared here and set
    // again by the grid's own calls for the new columns.
    for (int c = 0; c < static_cast<int>(row.size()); ++c) {
        row[c]->SetState(row[c]->GetState() & ~(GVIS_SELECTED | GVIS_FOCUSED));
        const bool hadFocus = row[c].get() == focusCell;
        PutCell(0, c, std::move(row[c]));
        if (hadFocus)
            SetFocusCell(0, c);
    }
    SetSelectedRange(0, first, 0, first + static_cast<int>(taken.size()) - 1);
    // The closing column kept its number, as the number of columns has not changed.
    if (endSelected)
        SelectCell(0, end, TRUE);
    SendParent(TLG_COMMITTED, 0, 0);
    if (GetWidget())
        Invalidate(FALSE);
    return TRUE;
}

// --- painting and layout ----------------------------------------------------

int CTimeLineGrid::GetNeededHeight() const {
    return GetDefaultCellHeight() + 47 + 2 * GetSystemMetrics(SM_CYEDGE) +
           GetSystemMetrics(SM_CYHSCROLL);
}

// The band directly below the row, where the mark strip and the music bar lie.
BOOL CTimeLineGrid::GetExcludedRect(RECT* rect) {
    RECT client;
    GetClientRect(&client);
    const int r = GetDefaultCellHeight();
    *rect = RECT{0, r, client.right, r + kBand};
    return TRUE;
}

// Starts below row and band, so neither is painted over; in a window too short for that, nothing
// is left to fill.
void CTimeLineGrid::FillRightOfCells(HDC dc, RECT rect, HBRUSH brush) {
    rect.top += GetDefaultCellHeight() + kBand;
    if (rect.top < rect.bottom)
        FillRect(dc, &rect, brush);
}

void CTimeLineGrid::FillBelowCells(HDC dc, RECT rect, HBRUSH brush) {
    rect.top += kBand;
    if (rect.top < rect.bottom)
        FillRect(dc, &rect, brush);
}

// The order matters: PlaceOnCurrentMark looks up the pixel in the marks that LayoutMarks has just
// rebuilt.
void CTimeLineGrid::OnSize(UINT type, int cx, int cy) {
    CGridCtrl::OnSize(type, cx, cy);
    LayoutMarks();
    PlaceOnCurrentMark();
}

// Lists two pixels per column, its left edge and the start of its picture part. With columns of
// 100, a picture offset of 39 and a client width of 230 the marks are 0, 39, 100, 139 and 200; 239
// no longer fits. An even index is thus a left edge and an odd one a picture start, which other
// methods rely on. This holds while the offset is smaller than the column width and all columns
// have the default width.
void CTimeLineGrid::LayoutMarks() {
    RECT client;
    GetClientRect(&client);
    const int cx = client.right;
    const int w = GetDefaultCellWidth();
    const int picture = GetDefaultCellMargin() + TransitionWidth();
    m_marks.clear();
    for (int x = 0; w > 0 && x < cx; x += w) {
        m_marks.push_back(x);
        if (x + picture < cx)
            m_marks.push_back(x + picture);
    }
    if (!m_markStrip.GetWidget())
        return;
    m_markStrip.MoveWindow(-6, GetDefaultCellHeight(), cx + 12, kStripHeight);
    m_music.MoveWindow(0, GetDefaultCellHeight() + kStripHeight, cx, kMusicHeight);
    // The strip's range equals the client width, so its positions can be used as grid pixels
    // without conversion.
    m_markStrip.SetRange(0, cx);
    m_markStrip.ClearTics();
    for (int x : m_marks)
        m_markStrip.SetTic(x);
}

void CTimeLineGrid::ShowPlayhead() {
    if (m_markStrip.GetWidget())
        m_markStrip.SetPosition(m_thumb);
    if (GetWidget())
        Invalidate(FALSE);
}

// --- marks and playhead -----------------------------------------------------

int CTimeLineGrid::VisibleMarkCount() const {
    int first = -1, last = -1;
    GetVisibleNonFixedColumns(&first, &last, nullptr);
    if (first < 0)
        return 0;
    return std::min(static_cast<int>(m_marks.size()), 2 * (last - first + 1));
}

// At least 1, so that a page step still moves when the window is narrower than a column.
int CTimeLineGrid::PageColumns() const {
    int width = 0;
    GetVisibleNonFixedColumns(nullptr, nullptr, &width);
    const int w = GetDefaultCellWidth();
    return std::max(1, w > 0 ? width / w : 1);
}

// A mark exactly at x counts here but not in MarkAfter, so the two never return the same mark for
// one x. Both give -1 when there is none.
int CTimeLineGrid::MarkBefore(int x) const {
    int found = -1;
    for (int i = 0; i < VisibleMarkCount(); ++i)
        if (m_marks[i] <= x)
            found = i;
    return found;
}

int CTimeLineGrid::MarkAfter(int x) const {
    for (int i = 0; i < VisibleMarkCount(); ++i)
        if (m_marks[i] > x)
            return i;
    return -1;
}

// Turns the album-wide mark into a pixel for the present scroll position: mark 11 with column 4
// leftmost is index 11 - 8 = 3. A mark scrolled out of view gives -1.
void CTimeLineGrid::PlaceOnCurrentMark() {
    int first = 0;
    GetVisibleNonFixedColumns(&first, nullptr, nullptr);
    const int index = m_currentMark - 2 * std::max(0, first);
    m_thumb = index >= 0 && index < static_cast<int>(m_marks.size()) ? m_marks[index] : -1;
    ShowPlayhead();
}

int CTimeLineGrid::GetCurrentMark(int* slide, int* part) const {
    // A column's left edge counts as the end of the slide before it: mark 7 is slide 3, part 1,
    // but mark 6 is slide 2, part 0. Mark 0 has no slide before it and gives -1.
    if (slide)
        *slide = m_currentMark == 0 ? -1 : (m_currentMark - 1) / 2;
    if (part)
        *part = m_currentMark % 2;
    int first = 0;
    GetVisibleNonFixedColumns(&first, nullptr, nullptr);
    const int index = m_currentMark - 2 * std::max(0, first);
    return index >= 0 && index < static_cast<int>(m_marks.size()) ? m_marks[index] : -1;
}

// Puts the playhead on a visible mark and asks the parent to seek there. An index outside the
// marks, such as -1, leaves m_thumb and m_currentMark as they are and seeks from the present
// pixel.
void CTimeLineGrid::MoveToMark(int index, UINT code) {
    int first = 0;
    GetVisibleNonFixedColumns(&first, nullptr, nullptr);
    first = std::max(0, first);
    int part = 1;
    if (index >= 0 && index < static_cast<int>(m_marks.size())) {
        m_thumb = m_marks[index];
        m_currentMark = 2 * first + index;
        part = index % 2;
    }
    if (code == SB_THUMBTRACK || code == SB_TOP)
        part = 1;
    // The column under the pixel left of the playhead; at the album's start
    // the one left of the first.
    const CCellID under = GetCellFromPt(POINT{m_thumb - 1, 1});
    int column;
    if (IsValid(under)) {
        column = under.col;
    } else {
        // At pixel 0 nothing lies to the left, so the column before the one under the playhead is
        // taken: 3 when column 4 is leftmost, -1 at the album's start.
        const CCellID at = GetCellFromPt(POINT{std::max(0, m_thumb), 1});
        column = (IsValid(at) ? at.col : first) - 1;
        part = 0;
    }
    // A column of -1 becomes a huge WPARAM, so the receiver has to cast it back to int.
    PostParent(TLG_SEEK, static_cast<WPARAM>(column), part);
    ShowPlayhead();
}

void CTimeLineGrid::OnMarkScroll(UINT code, int pos) {
    if (m_locked)
        return;
    const int w = GetDefaultCellWidth();
    switch (code) {
        case SB_LINERIGHT:
        case SB_PAGERIGHT: {
            int index = MarkAfter(m_thumb);
            if (index < 0) {
                const int before = GetLeftColumn();
                ScrollColumns(PageColumns());
                // After scrolling, the old playhead lies further left by this many pixels. With
                // columns of 100 and six columns scrolled, 639 becomes 39 and the next mark is at
                // 100. No shift means the end is reached, and the playhead stays.
                const int shift = (GetLeftColumn() - before) * w;
                if (shift == 0)
                    return;
                index = MarkAfter(m_thumb - shift);
            }
            MoveToMark(index, code);
            break;
        }
        case SB_LINELEFT:
        case SB_PAGELEFT: {
            // One pixel less makes the search skip the mark the playhead stands on.
            const int index = m_thumb <= 0 ? MarkBefore(0) : MarkBefore(m_thumb - 1);
            MoveToMark(index, code);
            break;
        }
        case SB_THUMBPOSITION: {
            const int before = MarkBefore(pos), after = MarkAfter(pos);
            int index = before;
            // Snaps to the nearer mark, a tie going right: between 39 and 100 the border is (39 +
            // 100 + 1) / 2 = 70, so 69 goes to 39 and 70 to 100.
            if (after >= 0 && (before < 0 || pos >= (m_marks[before] + m_marks[after] + 1) / 2))
                index = after;
            MoveToMark(index, code);
            break;
        }
        case SB_BOTTOM: {
            RECT client;
            GetClientRect(&client);
            MoveToMark(MarkBefore(client.right - 1), code);
            break;
        }
        case SB_THUMBTRACK:
        case SB_TOP:
            // The playhead follows the given pixel freely; index -1 keeps it from snapping to a
            // mark.
            m_thumb = pos;
            MoveToMark(-1, code);
            break;
        default:
            break;
    }
}

void CTimeLineGrid::OnHScroll(UINT code, UINT pos, CWnd* bar) {
    // A message with a bar comes from a child control, not from the grid's own scroll bar. It must
    // not reach the base class, which would take its position for a scroll of the columns.
    if (bar) {
        if (bar->GetDlgCtrlID() == IDC_TIMELINE_MARKS)
            OnMarkScroll(code, static_cast<int>(pos));
        return;
    }
    CGridCtrl::OnHScroll(code, pos, bar);
    // The columns have moved under the marks, so the playhead needs a new pixel for the same album
    // mark.
    PlaceOnCurrentMark();
}

// Direction 0 snaps the playhead to the nearest visible mark, a negative one goes to the album's
// start and a positive one to its end. The pause blocks the calling thread for half a second.
void CTimeLineGrid::MovePlayhead(int direction, BOOL pause) {
    if (direction == 0) {
        OnMarkScroll(SB_THUMBPOSITION, std::max(0, m_thumb));
    } else {
        if (pause)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // OnMarkScroll does nothing while locked, so the lock is lifted for the call and has to be
        // restored afterwards.
        const bool locked = m_locked;
        m_locked = 0;  // a rewind moves the playhead while playing too
        if (direction < 0) {
            // Scrolling comes first, because marks are only searched among the visible columns.
            SetLeftColumn(0);
            OnMarkScroll(SB_THUMBPOSITION, 0);
        } else {
            SetLeftColumn(GetMaxLeftColumn());
            OnMarkScroll(SB_BOTTOM, 0);
        }
        m_locked = locked;
    }
    if (GetWidget())
        Invalidate(FALSE);
}

void CTimeLineGrid::SetPlayheadTime(double seconds) {
    int x = TimeToX(seconds, FALSE);
    // -1 means the time lies right of the visible part: one page is scrolled and the time tried
    // once more. A time further left (-2), or still out of view, leaves the playhead alone.
    if (x == -1) {
        ScrollColumns(PageColumns());
        x = TimeToX(seconds, FALSE);
    }
    if (x < 0)
        return;
    m_thumb = x;
    ShowPlayhead();
}

// --- time and pixels ----------------------------------------------------------

double CTimeLineGrid::GetTimeUpTo(int n) const {
    if (n < 0 || n >= GetColumnCount())
        n = GetColumnCount() - 1;
    double total = 0;
    for (int c = 0; c <= n; ++c)
        if (const CGridCellImage* cell = GetImageCell(c))
            total += cell->GetTotalSeconds();
    return total;
}

CTimeLineGrid::ColumnTimes CTimeLineGrid::TimesOf(int col) const {
    const CGridCellImage* cell = GetImageCell(col);
    if (!cell)
        return {0, 0, 0};
    return {cell->GetEffectSeconds(), cell->GetPictureSeconds(), cell->GetTransitionPartWidth()};
}

// Gives the seconds at the left and right edge of the visible part and its width in pixels.
// Returns 0 without columns, or when the last visible column is cut off and is not the closing
// one; otherwise 1.
int CTimeLineGrid::GetVisibleTimeRange(double* start, double* end, int* width) const {
    int a = -1, b = -1, w = 0;
    GetVisibleNonFixedColumns(&a, &b, &w);
    RECT client{0, 0, 0, 0};
    if (GetWidget())
        GetClientRect(&client);
    const int W = GetDefaultCellWidth();
    double s = 0, e = 0;
    int result = 1;
    if (a < 0 || W <= 0) {
        s = 0;
        // Without columns the width is measured in default slides: at 2 + 2 seconds per 100
        // pixels, 800 pixels stand for 32 seconds.
        e = W > 0 ? (m_defPicture + m_defEffect) * (client.right - 1) / W : 0;
        w = client.right - 1;
        result = 0;
    } else {
        s = a > 0 ? GetTimeUpTo(a - 1) : 0;
        e = s;
        const bool bPartial = W * (b - a + 1) > w;
        for (int c = a; c <= (bPartial ? b - 1 : b); ++c)
            e += TimesOf(c).e + TimesOf(c).p;
        const ColumnTimes last = TimesOf(b);
        const int Eb = last.E;
        // A cut-off last column adds only the time its visible pixels stand for. With width 100, a
        // transition part of 40, 2 and 6 seconds, and 50 pixels showing, it adds 2 + 6 * 10 / 60 =
        // 3 seconds.
        if (bPartial) {
            const int x0 = W * (b - a);
            if (w < x0 + Eb) {
                e += Eb > 0 ? last.e * (w - x0) / Eb : 0;
                result = 0;
            } else {
                e += last.e;
                if (W - Eb > 0)
                    e += last.p * (w - x0 - Eb) / (W - Eb);
                result = b == LastColumn() ? 1 : 0;
            }
        }
        if (b == LastColumn()) {
            w = client.right - 1;
            // Past the closing column the time runs on at the average scale of what is shown: 12
            // seconds over 240 pixels become 24 over 480.
            const int shown = Eb + (b - a) * W;
            if (shown > 0)
                e = s + (e - s) * w / shown;
            result = 1;
        }
    }
    if (start)
        *start = s;
    if (end)
        *end = e;
    if (width)
        *width = w;
    return result;
}

// Without extrapolation, -2 means before the visible part and -1 after it. With it, a time outside
// is placed by the average scale, and a negative result is then an ordinary pixel.
int CTimeLineGrid::TimeToX(double t, BOOL extrapolate) const {
    double start = 0, end = 0;
    int w = 0;
    GetVisibleTimeRange(&start, &end, &w);
    if (t < start || t > end) {
        if (!extrapolate)
            return t < start ? -2 : -1;
        return end > start ? static_cast<int>((t - start) * w / (end - start)) : 0;
    }
    int a = -1, b = -1;
    GetVisibleNonFixedColumns(&a, &b, nullptr);
    if (a < 0)
        return end > start ? static_cast<int>((t - start) * w / (end - start)) : 0;
    const int W = GetDefaultCellWidth();
    double colStart = start;
    for (int i = a; i <= b; ++i) {
        const auto [e, p, E] = TimesOf(i);
        const int x = W * (i - a);
        // A time on the border of two columns belongs to the left one. In a column starting at
        // 200, with 40 pixels for 2 seconds of effect and 60 for 6 of picture, 1 second in is 220
        // and 5 seconds in is 200 + 40 + 60 * 3 / 6 = 270.
        if (colStart + e + p >= t) {
            if (t < colStart + e)
                return e > 0 ? static_cast<int>(x + E * (t - colStart) / e) : x;
            return p > 0 ? static_cast<int>(x + E + (W - E) * (t - colStart - e) / p) : x + E;
        }
        colStart += e + p;
    }
    // Reached for times after the last column but before the stretched end from
    // GetVisibleTimeRange; the same average scale is used, so 15 seconds at 240 pixels per 12
    // gives 300.
    const int X = TimesOf(b).E + W * (b - a);
    return colStart > start ? static_cast<int>((t - start) * X / (colStart - start)) : 0;
}
