/*
 * Runs the time-line page: a one-row grid with a column per slide and a closing column for the
 * album's end transition, below a preview with its buttons and time label. Grid edits come back as
 * messages and pass through Commit, which writes the slides to the album before the preview
 * reloads it. Playing locks the grid and pauses background tasks until LeavePlaying undoes both.
 * Thumbnails arrive as messages too, and the loader must be stopped before slides are freed, since
 * it keeps pointers it does not own.
 */
#include "shell/PanelMainTL.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "controls/ResourcePictures.h"
#include "core/model/Album.h"
#include "core/model/Slide.h"
#include "editors/CtrlEffectImgLst.h"
#include "platform/gdi/Brush.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/ListCtrl.h"
#include "platform/win/AsciiCase.h"
#include "resources/ResourceLibrary.h"
#include "services/Settings.h"
#include "services/TaskPause.h"
#include "shell/GridCellImage.h"
#include "shell/SlideClipboard.h"

using namespace pixvane::shell;

namespace {

constexpr UINT kCellFormat = DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW;

std::string Text(unsigned id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

// Measures in a memory device context with the window's own font. The old font is selected back
// before the context is deleted, so the window's font is not left selected in it.
int TextHeightM(CWnd* wnd) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, wnd->GetFont());
    SIZE size{0, 0};
    GetTextExtentPoint32(dc, "M", 1, &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    return size.cy;
}

}  // namespace

CPanelMainTL::CPanelMainTL() : m_preview(0, 0) {}

// Repeats what OnDestroy does, for a view whose window was never made or is already gone. The
// loader stops first, then the window goes, then the slides.
CPanelMainTL::~CPanelMainTL() {
    StopThumbnails(1000);
    if (m_hWnd)
        DestroyWindow();
    FreeAllSlides();
    if (m_placeholder)
        DeleteObject(m_placeholder);
    // The view can go while an album is playing; without this the tasks paused by OnPlay would
    // stay paused.
    if (m_pausedTasks)
        CTaskPause::ResumeAll();
}

BOOL CPanelMainTL::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("TimeLine", style, rect, parent, id);
}

int CPanelMainTL::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    // The cells leave room for the effect icon, a 96 x 96 thumbnail, the
    // name and the duration.
    CCtrlEffectImgLst& effects = CCtrlEffectImgLst::GetInstance();
    int w = 0, ih = 0;
    ImageList_GetIconSize(effects.GetImageList(), &w, &ih);
    const int m = m_grid.GetDefaultCellMargin();
    const int h = TextHeightM(this);
    // With a 32-pixel effect icon, a margin of 2 and text 16 high, a cell is 32 + 8 + 97 = 137
    // wide and 2 + 32 + 96 = 130 high.
    m_grid.SetDefaultCellSize(w + 4 * m + 97, m + 2 * h + 96);
    m_grid.SetDefaultCellType(GridCellType<CGridCellImage>());
    m_grid.SetEffectImages(effects.GetImageList(), [&effects](const std::string& key) {
        return effects.GetImageIndex(key);
    });
    if (!m_grid.Create(RECT{0, 0, 0, 0}, this, IDC_TL_GRID, WS_CHILD | WS_VISIBLE | WS_TABSTOP))
        return -1;
    m_grid.SetEditable(TRUE);
    m_grid.EnableDragAndDrop(TRUE);

    // The view owns this bitmap, and the destructor deletes it.
    MakeBlankSlideImage(&m_placeholder, TRUE);

    m_preview.Create(this, RECT{0, 0, 0, 0}, WS_CHILD | WS_VISIBLE | WS_BORDER, IDC_TL_PREVIEW,
                     TL_PREVIEW_FRAME, TL_PREVIEW_STATE);

    const struct {
        CBitmapButton* button;
        UINT id, normal, pressed;
    } buttons[] = {{&m_play, IDC_TL_PLAY, 187, 188},
                   {&m_toStart, IDC_TL_TOSTART, 189, 190},
                   {&m_toEnd, IDC_TL_TOEND, 177, 178}};
    // The buttons start with no size and take that of their pictures. Layout later reads the play
    // button's size and uses it for all three.
    for (const auto& b : buttons) {
        b.button->Create("", kButtonStyle, RECT{0, 0, 0, 0}, this, b.id);
        b.button->LoadBitmaps(LoadResourceBitmap(b.normal), LoadResourceBitmap(b.pressed));
        b.button->SizeToContent();
    }

    CreateTimeLabel();

    DragAcceptFiles(TRUE);
    ResetImageList();
    return 0;
}

void CPanelMainTL::OnDestroy() {
    // The worker may still be using the slides for its thumbnails, so it is stopped before they
    // are freed.
    StopThumbnails(1000);
    FreeAllSlides();
    CWnd::OnDestroy();
}

// The whole client area is painted here, and TRUE tells the system that no further erasing is
// needed.
BOOL CPanelMainTL::OnEraseBkgnd(HDC dc) {
    RECT client;
    GetClientRect(&client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    return TRUE;
}

void CPanelMainTL::OnShowWindow(BOOL show, UINT status) {
    CWnd::OnShowWindow(show, status);
    if (!show)
        m_preview.Stop(TRUE, 0);
}

void CPanelMainTL::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    Layout(cx, cy);
}

// The grid takes the height it needs at the bottom, and the rest is shared by the buttons, label
// and preview. Nothing moves while the area is empty or the grid has no widget yet, which can
// happen when a size message comes early.
void CPanelMainTL::Layout(int cx, int cy) {
    if (cx <= 0 || cy <= 0 || !m_grid.GetWidget())
        return;
    const int g = m_grid.GetNeededHeight();
    m_grid.MoveWindow(0, cy - g, cx, g);
    const int H = cy - g, b = H - 4;
    RECT button;
    m_play.GetClientRect(&button);
    const int bw = button.right - button.left, bh = button.bottom - button.top;
    m_play.MoveWindow(8, b - bh, bw, bh);
    m_toEnd.MoveWindow(cx - bw - 8, b - bh, bw, bh);
    // With cx = 1000 and buttons 40 wide, the end button starts at 952 and the start button at
    // 908, leaving 4 pixels between them. The time label also starts at 908, and the preview spans
    // 100 to 900.
    const int c = cx - 2 * bw - 12;
    m_toStart.MoveWindow(c, b - bh, bw, bh);
    if (CWnd* label = GetTimeLabel())
        label->MoveWindow(c, 0, cx - c, 20);
    RECT preview{5 * bw / 2, 4, cx - 5 * bw / 2, b};
    // The preview is at most 400 high and is centred in what is left over. For H = 608 the room is
    // 600, so 200 are spare and the preview runs from 104 to 504.
    if (H - 8 > 400) {
        const int spare = (preview.bottom - preview.top) - 400;
        preview.top += spare / 2;
        preview.bottom = preview.top + 400;
    }
    // In a window too narrow or too low the rectangle would be empty or inverted, so the preview
    // keeps its last place.
    if (preview.right > preview.left && preview.bottom > preview.top)
        m_preview.FitWindowRect(&preview, GetSettingInt("AspRatio", 0) == 1, FALSE);
}

// --- the music ----------------------------------------------------------------

void CPanelMainTL::LoadMusic() {
    if (m_pAlbum == nullptr)
        return;
    CMusicTimeline& music = GetMusicTimeline();
    music.SetMusic(&m_pAlbum->GetMusicList());
    const int flags = m_pAlbum->GetMusicFlags();
    // The album's stored fade times count only while its fade flag is set; otherwise both are
    // passed as 0. Looping is a separate flag and is passed on in either case.
    if (flags & ALBUM_MUSIC_FADE)
        music.SetMusicParams(m_pAlbum->GetMusicFade(TRUE), m_pAlbum->GetMusicFade(FALSE),
                             (flags & ALBUM_MUSIC_LOOP) != 0);
    else
        music.SetMusicParams(0, 0, (flags & ALBUM_MUSIC_LOOP) != 0);
    if (music.GetWidget())
        music.Invalidate(FALSE);
}

// --- the preview ----------------------------------------------------------------

void CPanelMainTL::GiveAlbumToPreview() {
    if (m_pAlbum == nullptr || !m_preview.GetWidget())
        return;
    m_preview.SetAlbum(m_pAlbum, nullptr);
    // A seek to the frame already shown draws nothing: show it now.
    if (m_preview.IsWindowVisible())
        m_preview.Redraw(TRUE);
}

// Splits the time into whole minutes first and leaves the rest as seconds: 3725.5 gives m = 62, so
// 1 hour, 2 minutes and 3725.5 - 3720 = 5.5 seconds, shown as 01:02:05.5. Negative times show as
// zero.
std::string CPanelMainTL::FormatTime(double t) {
    const int m = static_cast<int>(std::floor(std::max(t, 0.0) / 60));
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%04.1f", m / 60, m % 60, std::max(t, 0.0) - 60 * m);
    return text;
}

void CPanelMainTL::ShowTime(double seconds) {
    SetTimeText(FormatTime(seconds));
}

void CPanelMainTL::Seek(int column, int part) {
    if (m_pAlbum == nullptr)
        return;
    // An album the preview already holds is not handed over again; its picture is only fitted to
    // the window. The time shown is read back from the preview after the seek, not worked out from
    // the column.
    if (m_preview.GetAlbum() == m_pAlbum)
        m_preview.FitDirectorToWindow();
    else
        GiveAlbumToPreview();
    m_preview.SeekToEntry(column, part);
    ShowTime(m_preview.GetCurrentTime());
}

// Brings album, preview and playhead into line after an edit. The album is written first, because
// the preview reloads from it. A negative column means stay at the current mark; otherwise the
// preview seeks to part 1 of the given column and the playhead is left alone.
void CPanelMainTL::Commit(BOOL rebuildMusic, int column) {
    m_grid.RefreshVideoTimes();
    // The base version is named outright, because this class's own Refresh calls Commit and would
    // recurse without end.
    CPanelMainList::Refresh();
    m_preview.Stop(TRUE, 0);
    if (m_pAlbum != nullptr) {
        if (m_preview.GetAlbum() == m_pAlbum)
            m_preview.ReloadAlbum(rebuildMusic);
        else
            GiveAlbumToPreview();
    }
    int flag = 1;
    if (column < 0) {
        int slide = -1, part = 0;
        m_grid.GetCurrentMark(&slide, &part);
        // A mark on no slide, as on the closing column or after the marked slide was deleted,
        // sends the playhead to the start and the preview to part 0 of column 0. A valid mark
        // keeps both its slide and its part.
        if (slide < 0 || slide >= GetCount()) {
            m_grid.MovePlayhead(-1, FALSE);
            column = 0;
            flag = 0;
        } else {
            m_grid.MovePlayhead(0, FALSE);
            column = slide;
            flag = part;
        }
    }
    if (m_pAlbum != nullptr) {
        m_preview.SeekToEntry(column, flag);
        ShowTime(m_preview.GetCurrentTime());
    }
}

// Picks the pictures from m_playing, so callers must set that flag before calling.
void CPanelMainTL::LoadPlayBitmaps() {
    const UINT normal = m_playing ? 198 : 187, pressed = m_playing ? 197 : 188;
    m_play.LoadBitmaps(LoadResourceBitmap(normal), LoadResourceBitmap(pressed));
    if (m_play.GetWidget())
        m_play.Invalidate(FALSE);
}

void CPanelMainTL::EnterPlaying() {
    m_grid.SetLocked(1);
    m_playing = 1;
    LoadPlayBitmaps();
}

// Also called when Play fails and so when playing never began; the old flag is kept to reload the
// button pictures only if they had changed.
void CPanelMainTL::LeavePlaying() {
    m_grid.SetLocked(0);
    const bool was = m_playing != 0;
    m_playing = 0;
    if (was)
        LoadPlayBitmaps();
    // The tasks paused for playing go on once it ends, however it ended.
    if (m_pausedTasks) {
        // Cleared before resuming, so that one PauseAll is answered by one ResumeAll whichever
        // path gets here first.
        m_pausedTasks = false;
        CTaskPause::ResumeAll();
    }
}

void CPanelMainTL::OnPlay() {
    if (m_pAlbum == nullptr || m_pAlbum->GetSlideCount() == 0)
        return;
    // While playing, the same button stops. The tasks are resumed here too, unless ending the
    // playback has already done it and cleared the flag.
    if (m_playing) {
        m_preview.Stop(TRUE, 0);
        if (m_pausedTasks) {
            m_pausedTasks = false;
            CTaskPause::ResumeAll();
        }
        return;
    }
    // Tasks are paused before the seek and the start. If Play then fails, LeavePlaying resumes
    // them.
    CTaskPause::PauseAll(nullptr);
    m_pausedTasks = true;
    int slide = -1, part = 0;
    m_grid.GetCurrentMark(&slide, &part);
    const bool outside = slide < 0 || slide >= GetCount();
    // Without a mark on a slide, playing starts at the beginning: slide 0 is scrolled into view,
    // but Seek gets column -1.
    if (outside) {
        slide = 0;
        part = 0;
    }
    int first = -1, last = -1;
    m_grid.GetVisibleNonFixedColumns(&first, &last, nullptr);
    // Scrolls only when the starting slide is out of sight. The limit matters near the end: with a
    // largest left column of 6, slide 9 scrolls to 6.
    if (slide < first || slide > last)
        m_grid.SetLeftColumn(std::min(slide, m_grid.GetMaxLeftColumn()));
    Seek(outside ? -1 : slide, part);
    if (m_preview.Play())
        EnterPlaying();
    else
        LeavePlaying();
}

// During playback the preview is stopped with a direction, and the playhead is not moved here;
// TL_PREVIEW_STATE moves it by the sign of its lParam.
void CPanelMainTL::OnToStart() {
    if (m_preview.IsPlaying())
        m_preview.Stop(TRUE, -1);
    else
        m_grid.MovePlayhead(-1, FALSE);
}

void CPanelMainTL::OnToEnd() {
    if (m_preview.IsPlaying())
        m_preview.Stop(TRUE, 1);
    else
        m_grid.MovePlayhead(1, FALSE);
}

void CPanelMainTL::EndEditing() {
    m_grid.EndEditing();
}

// --- messages -------------------------------------------------------------------

BOOL CPanelMainTL::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case IDC_TL_PLAY:
            OnPlay();
            return TRUE;
        case IDC_TL_TOSTART:
            OnToStart();
            return TRUE;
        case IDC_TL_TOEND:
            OnToEnd();
            return TRUE;
        default:
            return CWnd::OnCommand(wParam, lParam);
    }
}

BOOL CPanelMainTL::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* nm = reinterpret_cast<const NM_GRIDVIEW*>(lParam);
    if (nm == nullptr || nm->hdr.idFrom != IDC_TL_GRID)
        return CWnd::OnNotify(wParam, lParam, result);
    const int col = nm->iColumn;
    if (nm->hdr.code == NM_RCLICK) {
        // The closing column has the index GetCount(), so clicks on it are swallowed here and open
        // no menu.
        if (col < 0 || col >= GetCount())
            return TRUE;
        // A right click on an unselected slide makes it the only selection. A click inside a
        // selection leaves it whole, so the menu opens for all of its slides.
        if (!IsSelected(col)) {
            for (int i = 0, n = GetCount(); i < n; ++i)
                if (i != col)
                    SetSelected(i, FALSE);
            SetSelected(col, TRUE);
        }
        m_grid.Invalidate(FALSE);
        RECT cell;
        m_grid.GetCellRect(0, col, &cell);
        // The menu opens at the middle of the cell, not at the mouse, and needs screen
        // coordinates.
        POINT centre{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        m_grid.ClientToScreen(&centre);
        ShowContextMenu(col, centre.x, centre.y);
        return TRUE;
    }
    if (nm->hdr.code == NM_DBLCLK) {
        if (col < 0 || col >= GetCount())
            return TRUE;
        // Passes the double click to the parent in the form a list view uses, with this window as
        // the sender. iItem is the slide's index and iSubItem carries the grid row.
        NMITEMACTIVATE activate{};
        activate.hdr.hwndFrom = m_hWnd;
        activate.hdr.idFrom = GetDlgCtrlID();
        activate.hdr.code = NM_DBLCLK;
        activate.iItem = col;
        activate.iSubItem = nm->iRow;
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&activate));
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
}

LRESULT CPanelMainTL::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_THUMBNAIL:
            // Results of an earlier or stopped run may carry indexes that now belong to other
            // slides, so they are dropped. The lParam is the image's index in the list.
            if (IsCurrentThumbnail(wParam)) {
                SetItemImage(CExtThumbMgr::GetThumbIndex(wParam), static_cast<int>(lParam));
                m_grid.Invalidate(FALSE);
            }
            return 0;
        case TL_PREVIEW_FRAME:
            // A frame message still queued when playing ends is ignored, so it cannot move the
            // playhead afterwards.
            if (m_pAlbum != nullptr && m_playing) {
                // A preview of one frame has no span to divide.
                const double t = CCtrlPreviewAlbum::TimeOfFrame(
                    static_cast<int>(wParam), static_cast<int>(lParam), m_pAlbum->GetDuration());
                ShowTime(t);
                m_grid.SetPlayheadTime(t);
            }
            return 0;
        case TL_PREVIEW_STATE:
            LeavePlaying();
            // A wParam of 1 returns the playhead to the start. In other cases the sign of lParam
            // decides: negative for the start, positive for the end, zero to stay.
            if (wParam == 1)
                m_grid.MovePlayhead(-1, TRUE);
            else
                m_grid.MovePlayhead(lParam < 0 ? -1 : lParam > 0 ? 1 : 0, FALSE);
            return 0;
        case TLG_COMMITTED:
            // The column arrives counted from 1, so lParam 3 means column 2 and 0 becomes -1,
            // which keeps the current mark. A wParam other than zero spares the music rebuild.
            Commit(!wParam, static_cast<int>(lParam) - 1);
            return 0;
        case TLG_DELETE:
            DeleteSelected();
            return 0;
        case TLG_COPY:
            CopyAlbumItems();
            return 0;
        case TLG_PASTE:
            Paste(-1);
            return 0;
        case TLG_CANPASTE:
            return CanPaste();
        case TLG_SEEK:
            Seek(static_cast<int>(wParam), static_cast<int>(lParam));
            return 0;
        default:
            return CWnd::WindowProc(msg, wParam, lParam);
    }
}

void CPanelMainTL::OnDropFiles(HDROP drop) {
    int index = GetCount();
    // The drop column must be read before OnDragLeave clears the marks. With none, files go to the
    // end; a mark past the slides is cut back, so column 9 among 4 slides gives 4.
    const int marked = m_grid.GetDropColumn();
    if (marked >= 0)
        index = std::min(marked, GetCount());
    m_grid.OnDragLeave();  // the drop marks go
    // Inserting shifts the columns, and thumbnails are delivered by index, so the loader is
    // stopped before the slides change and started once after everything is in.
    StopThumbnails(1000);
    std::vector<std::string> folders;
    const int added = InsertDroppedFiles(drop, index, folders);
    // The drop can be released now, since the folder paths are already held as strings of our own.
    DragFinish(drop);
    if (added > 0)
        Refresh();
    for (const std::string& folder : folders)
        AddFolder(folder, 0, TRUE, TRUE);
    StopThumbnails(5000);
    StartThumbnails(m_hWnd);
}

// --- the slide-view interface -----------------------------------------------------

CGridCellImage* CPanelMainTL::SlideCell(int index) const {
    // Refuses the closing column as well as bad indexes, so the accessors built on this cannot
    // take that cell for a slide's.
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_grid.GetImageCell(index);
}

int CPanelMainTL::GetCount() const {
    // One column is the closing one. An empty grid has no columns at all, and the limit turns its
    // -1 into 0.
    return std::max(0, m_grid.GetColumnCount() - 1);
}

void CPanelMainTL::OnUpdate(LPARAM hint, CObject* sender) {
    // The view's own broadcasts come back to it too; acting on them would rebuild what it has just
    // written.
    if (sender != nullptr && sender == GetUpdateSender())
        return;
    m_preview.Stop(TRUE, 0);
    if (m_preview.GetWidget())
        m_preview.Invalidate(FALSE);
    CPanelMainList::OnUpdate(hint, sender);
    if (GetWidget()) {
        RECT client;
        GetClientRect(&client);
        Layout(client.right, client.bottom);
    }
}

void CPanelMainTL::Refresh() {
    Commit(TRUE, -1);
}

void CPanelMainTL::RefreshItems(BOOL force) {
    LoadMusic();
    CPanelMainList::RefreshItems(force);
    if (m_grid.GetWidget())
        m_grid.Invalidate(FALSE);
    m_preview.ResetDisplay();
    GiveAlbumToPreview();
    // Leaves the playhead where it is, whereas Reload sends it to the start.
    m_grid.MovePlayhead(0, FALSE);
}

int CPanelMainTL::GetSelectedCount() const {
    int n = 0;
    // The closing cell can be selected too but is no slide, so it is not counted.
    for (const CCellID& cell : m_grid.GetSelectedCells())
        if (cell.col < GetCount())
            ++n;
    return n;
}

void CPanelMainTL::FillCell(CGridCellImage* cell, CSlide* slide) {
    double picture = 0, transition = 0;
    slide->GetTimes(&picture, &transition, nullptr);
    cell->SetPictureSeconds(picture);
    cell->SetEffectSeconds(transition);
    cell->SetEffectKey(slide->GetTransition().c_str());
    cell->SetEffectImage(-1);
}

// The closing cell shows the album's own transition, not one taken from a slide. It sits at index
// GetCount(), right after the last slide.
void CPanelMainTL::FillEndCell() {
    CGridCellImage* end = m_grid.GetImageCell(GetCount());
    if (end == nullptr || m_pAlbum == nullptr || m_grid.GetColumnCount() == 0)
        return;
    std::string name;
    double seconds = 0;
    m_pAlbum->GetTransition(&name, &seconds);
    end->SetEffectKey(name.c_str());
    end->SetEffectSeconds(seconds);
    end->SetEffectImage(-1);
}

// Compares the path kept with the view slide to that of its main item, ignoring ASCII case, and
// renews name, image and path only if they differ or force is set. Times and transition are
// refreshed in any case. The answer is TRUE when forced or when a thumbnail was marked as pending.
BOOL CPanelMainTL::RefreshItem(int index, BOOL force) {
    CGridCellImage* cell = SlideCell(index);
    CSlide* slide = cell ? cell->GetSlide() : nullptr;
    if (slide == nullptr)
        return force;
    BOOL result = force;
    const std::string path = slide->GetMainItemPath();
    if (force || !pixvane::ascii::EqualsNoCase(PathOfPidl(slide), NormalisePath(path))) {
        FreePidl(slide);
        SetSlidePidl(slide, path);
        // A slide without a picture gets a fixed image and name and is not marked as pending, so
        // it alone does not turn the answer to TRUE.
        if (path.empty()) {
            cell->SetName(Text(10255).c_str());
            cell->SetImage(THUMB_EMPTY);
        } else {
            ShellFileInfo info;
            // The second try describes the file by name alone, so a slide whose file is missing
            // still gets a name. If both fail, the cell keeps its old name and image.
            if (DescribeFile(path, false, &info) || DescribeFile(path, true, &info)) {
                cell->SetName(info.displayName.c_str());
                cell->SetImage(THUMB_PENDING);
                result = TRUE;
            }
        }
    }
    FillCell(cell, slide);
    // The closing cell is renewed along with the last slide, so a pass over all slides renews it
    // once.
    if (index == GetCount() - 1)
        FillEndCell();
    if (m_grid.GetWidget())
        m_grid.Invalidate(FALSE);
    return result;
}

std::string CPanelMainTL::GetItemText(int index) const {
    const CGridCellImage* cell = SlideCell(index);
    return cell ? cell->GetName() : std::string();
}

void CPanelMainTL::SetItemText(int index, const std::string& text) {
    if (CGridCellImage* cell = SlideCell(index))
        cell->SetName(text.c_str());
}

void CPanelMainTL::DeleteItem(int index) {
    if (index < 0 || index >= GetCount())
        return;
    m_grid.DeleteColumn(index);
    // When the last slide goes, the closing column goes with it. InsertItem relies on this: it
    // makes a closing column only in a grid with no columns. The slide itself is not freed here,
    // as m_slides still owns it.
    if (m_grid.GetColumnCount() == 1)
        m_grid.DeleteColumn(0);
    if (m_grid.GetWidget())
        m_grid.Invalidate(FALSE);
}

BOOL CPanelMainTL::IsSelected(int index) const {
    // Unlike most accessors here, this one accepts the closing column, so its selection can be
    // asked about too.
    if (index < 0 || index >= m_grid.GetColumnCount())
        return FALSE;
    return m_grid.IsCellSelected(0, index);
}

void CPanelMainTL::SetSelected(int index, BOOL on) {
    const DWORD state = m_grid.GetItemState(0, index);
    m_grid.SetItemState(0, index, on ? state | GVIS_SELECTED : state & ~GVIS_SELECTED);
}

void CPanelMainTL::SetImageList(HIMAGELIST images) {
    m_grid.SetImageList(images);
}

CSlide* CPanelMainTL::GetSlide(int index, BOOL pendingOnly) const {
    const CGridCellImage* cell = SlideCell(index);
    // With pendingOnly, slides that already have a thumbnail or a fixed image answer null, which
    // leaves those still waiting for the loader.
    if (cell == nullptr || (pendingOnly && cell->GetImage() != THUMB_PENDING))
        return nullptr;
    return cell->GetSlide();
}

void CPanelMainTL::SetSlide(int index, CSlide* slide) {
    if (CGridCellImage* cell = SlideCell(index))
        cell->SetData(reinterpret_cast<LPARAM>(slide));
}

void CPanelMainTL::SetItemImage(int index, int image) {
    if (CGridCellImage* cell = SlideCell(index))
        cell->SetImage(image);
}

void CPanelMainTL::DeleteAllItems() {
    FreeAllSlides();
    m_grid.DeleteAllItems();
    // One row is kept ready, because slides are added as columns of row 0.
    m_grid.SetRowCount(1);
}

int CPanelMainTL::InsertItem(CSlide* slide, int index, const std::string& name, const std::string&,
                             int image) {
    if (slide == nullptr)
        return -1;
    if (m_grid.GetRowCount() == 0)
        m_grid.SetRowCount(1);
    const int n = m_grid.GetColumnCount();
    // Slides go before the closing column.
    const int slides = std::max(0, n - 1);
    // In a grid of 5 columns there are 4 slides, so an index of -1 or 9 becomes 4, just before the
    // closing column.
    if (index < 0 || index > slides)
        index = slides;
    const int col = m_grid.InsertColumn(index);
    m_grid.SetCellType(0, col, GridCellType<CGridCellImage>());
    CGridCellImage* cell = m_grid.GetImageCell(col);
    cell->SetImage(image);
    cell->SetState(0);
    cell->SetFormat(kCellFormat);
    cell->SetData(reinterpret_cast<LPARAM>(slide));
    slide->SetContainer(this);
    cell->SetName(name.c_str());
    FillCell(cell, slide);
    // n was counted before the insertion, so 0 means this is the first slide and the closing
    // column has to be made. That cell is read-only and holds no slide.
    if (n == 0) {
        m_grid.SetColumnCount(2);
        m_grid.SetCellType(0, 1, GridCellType<CGridCellEnd>());
        CGridCellImage* end = m_grid.GetImageCell(1);
        end->SetState(GVIS_READONLY);
        end->SetFormat(kCellFormat);
        end->SetImage(THUMB_BLANK);
        end->SetData(0);
        FillEndCell();
    }
    if (m_grid.GetWidget())
        m_grid.Invalidate(FALSE);
    return col;
}

BOOL CPanelMainTL::GetEndTransition(std::string* name, double* seconds) const {
    if (m_pAlbum == nullptr || GetCount() == 0)
        return FALSE;
    const CGridCellImage* end = m_grid.GetImageCell(GetCount());
    if (end == nullptr)
        return FALSE;
    // Read from the closing cell, not from the album, so a change made in the grid but not yet
    // written back is seen.
    end->GetTransition(name, seconds);
    return TRUE;
}

BOOL CPanelMainTL::SetEndTransition(const std::string& name, double seconds) {
    if (m_pAlbum == nullptr || GetCount() == 0)
        return FALSE;
    CGridCellImage* end = m_grid.GetImageCell(GetCount());
    if (end == nullptr)
        return FALSE;
    // Only the cell changes here; the album's own transition is not touched by this call.
    end->SetEffectKey(name.c_str());
    end->SetEffectSeconds(seconds);
    end->SetEffectImage(-1);
    return TRUE;
}

void CPanelMainTL::Reload() {
    LoadMusic();
    m_preview.ResetDisplay();
    GiveAlbumToPreview();
    m_grid.MovePlayhead(-1, FALSE);
    CPanelMainList::Reload();
}
