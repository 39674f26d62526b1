/*
 * Shows an album's slides in a list control, either as icons with thumbnails or as a report of six
 * columns with a sort mark. An item's data is its CSlide pointer, and its image index doubles as a
 * state: THUMB_PENDING marks an item still waiting for its thumbnail. InsertItem and RefreshItem
 * fill the texts from the slide, while finished thumbnails arrive as WM_THUMBNAIL messages that
 * carry an item index. Because of those indexes, file drops, view switches and teardown stop the
 * thumbnail run first. Edits in the transition and time cells go back into the slide, followed by
 * Refresh.
 */
#include "shell/PanelMainThumb.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "controls/ResourcePictures.h"
#include "core/model/Album.h"
#include "core/model/AlbumItem.h"
#include "core/model/Slide.h"
#include "core/render/Effect.h"
#include "core/render/EffectMgr.h"
#include "media/picture/AnyDecoder.h"
#include "platform/gdi/Brush.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/CmdIds.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/Keyboard.h"
#include "platform/win/AsciiCase.h"
#include "resources/ResourceLibrary.h"
#include "services/AppContext.h"
#include "shell/SlideClipboard.h"

using namespace pixvane::shell;

namespace {

std::string Text(unsigned id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

// Gives two decimals, so 3.5 becomes "3.50". The cell editor swaps the point for the locale's
// separator before it shows the value.
std::string Seconds(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// An empty path or a failed stat counts as 0 bytes, so such slides sort first by ascending size.
long long FileSize(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

// Either kind of slash ends the folder part: "a/b\c.jpg" gives "c.jpg". A path without a slash
// comes back whole.
std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Sorting compares the two slides' main items; argument data holds the
// column and the direction.
struct SortOrder {
    int column;
    bool ascending;
};

// The list passes the two items' data, which are slide pointers, and the address of SortByColumn's
// SortOrder. A null slide is compared as one with an empty path. The column numbers are those of
// the table in OnCreate.
int CompareSlides(LPARAM a, LPARAM b, LPARAM data) {
    const auto* order = reinterpret_cast<const SortOrder*>(data);
    const auto* x = reinterpret_cast<const CSlide*>(a);
    const auto* y = reinterpret_cast<const CSlide*>(b);
    const std::string px = x ? x->GetMainItemPath() : std::string();
    const std::string py = y ? y->GetMainItemPath() : std::string();
    int result = 0;
    switch (order->column) {
        case 0:
            result = FileNameOf(px).compare(FileNameOf(py));
            break;
        case 1: {
            const long long sx = FileSize(px), sy = FileSize(py);
            result = sx < sy ? -1 : sx > sy ? 1 : 0;
            break;
        }
        case 2: {
            ShellFileInfo ix, iy;
            if (DescribeFile(px, true, &ix) && DescribeFile(py, true, &iy))
                result = ix.typeName.compare(iy.typeName);
            break;
        }
        case 3: {
            std::time_t tx = 0, ty = 0;
            if (GetPictureShotTime(px.c_str(), &tx) && GetPictureShotTime(py.c_str(), &ty))
                result = tx < ty ? -1 : tx > ty ? 1 : 0;
            break;
        }
    }
    // string::compare may return any negative or positive number, so the result is cut to -1, 0 or
    // 1 before its sign is turned for a descending sort.
    result = result < 0 ? -1 : result > 0 ? 1 : 0;
    return order->ascending ? result : -result;
}

}  // namespace

// An empty path gives an empty text, while a file that cannot be read is formatted as 0 bytes. The
// window argument is not used.
std::string FormatFileSize(CWnd*, const std::string& path) {
    if (path.empty())
        return {};
    return FormatByteCount(FileSize(path));
}

CPanelMainThumb::CPanelMainThumb() = default;

// The thumbnail run stops before the slides go. The window is destroyed here, in this class's own
// destructor, because virtual calls still reach this class's OnDestroy now and would not from a
// base destructor. The last call frees the slides when there was no window.
CPanelMainThumb::~CPanelMainThumb() {
    StopThumbnails(1000);
    if (m_hWnd)
        CCtrlListFile::DestroyWindow();
    FreeAllSlides();
}

BOOL CPanelMainThumb::CreateView(CWnd* parent, const RECT& rect, UINT id) {
    const DWORD style =
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_AUTOARRANGE | LVS_SHAREIMAGELISTS | LVS_ICON;
    if (!Create(style, rect, parent, id))
        return FALSE;
    // The border style is added to the styles already there, since OnCreate sets some of its own
    // while Create runs.
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_BORDERSELECT);
    return TRUE;
}

// Returning -1 makes the window's creation fail, and CreateView then returns FALSE.
int CPanelMainThumb::OnCreate() {
    if (CCtrlListFile::OnCreate() == -1)
        return -1;
    ModifyStyle(0, LVS_SHOWSELALWAYS | LVS_EDITLABELS);
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT);
    // The order of this table fixes the column numbers used throughout: 0 name, 1 size, 2 type, 3
    // shot time, 4 transition, 5 picture time. Moving a row means changing CompareSlides,
    // EndCellEdit, OnLButtonDown and the SetItemText calls as well.
    const struct {
        unsigned text;
        int format, width;
    } columns[] = {{10323, LVCFMT_LEFT, 100}, {10324, LVCFMT_RIGHT, 60}, {10325, LVCFMT_LEFT, 75},
                   {10320, LVCFMT_LEFT, 105}, {10322, LVCFMT_LEFT, 100}, {10321, LVCFMT_LEFT, 60}};
    for (int i = 0; i < 6; ++i)
        InsertColumn(i, Text(columns[i].text).c_str(), columns[i].format, columns[i].width);
    // The program's header shows the columns and the sort mark.
    SetHeaderCtrl(&m_header);
    // These are the four columns that SortByColumn accepts.
    for (int i = 0; i < 4; ++i)
        m_header.SetItemStyle(i, 2);
    // The two name lists grow in step, so one index leads from an effect's own name to its display
    // name and back. Without an effect manager both stay empty, and the transition column shows
    // nothing.
    if (CEffectMgr* effects = GetAppContext()->GetEffectMgr())
        for (int i = 0, n = effects->GetEffectCount(0, TRUE); i < n; ++i)
            if (CEffect* effect = effects->GetEffect(0, i)) {
                std::string display;
                effect->GetDisplayName(display);
                m_effectNames.push_back(effect->GetName());
                m_displayNames.push_back(display);
            }
    ResetImageList();
    SetEmptyText(Text(10306));
    DragAcceptFiles(TRUE);
    // Slides dragged out of the list go to the project tree beside it.
    if (CWnd* host = GetAppContext()->GetPanel(PANEL_MGR))
        SetDragWnd(host);
    return 0;
}

// The run is stopped and the slides are freed while the list still exists, before the base class
// handles the destruction.
void CPanelMainThumb::OnDestroy() {
    StopThumbnails(1000);
    FreeAllSlides();
    CCtrlListFile::OnDestroy();
}

void CPanelMainThumb::OnSize(UINT type, int cx, int cy) {
    CCtrlListFile::OnSize(type, cx, cy);
    FitFirstColumn(cx);
}

// The slide-view interface is const but the list control's getters are not, hence the const_cast
// here and in the other getters.
int CPanelMainThumb::GetCount() const {
    return const_cast<CPanelMainThumb*>(this)->GetItemCount();
}

// The base class does its work first. In the report view a load then gives the items their files'
// small icons; slides without items, or whose file cannot be described, get the empty-slide image.
void CPanelMainThumb::UpdateItemStates(BOOL load, BOOL setStates) {
    CPanelMainList::UpdateItemStates(load, setStates);
    if (IsThumbnailView() || !load || GetCount() == 0)
        return;
    for (int i = 0, n = GetCount(); i < n; ++i) {
        CSlide* slide = GetSlide(i, FALSE);
        if (slide == nullptr)
            continue;
        ShellFileInfo info;
        if (slide->GetItemCount(-1) > 0 && DescribeFile(slide->GetMainItemPath(), true, &info))
            SetItemImage(i, info.smallIcon);
        else
            SetItemImage(i, m_emptySmallImage);
    }
}

// Video slides are fitted to their video first and their time column rewritten, so the base
// class's refresh starts from the fitted times.
void CPanelMainThumb::Refresh() {
    for (int i = 0, n = GetCount(); i < n; ++i) {
        CSlide* slide = GetSlide(i, FALSE);
        if (slide != nullptr && slide->IsVideo()) {
            slide->FitToVideo(-1);
            double picture = 0;
            slide->GetTimes(&picture, nullptr, nullptr);
            CCtrlListFile::SetItemText(i, 5, Seconds(picture).c_str());
        }
    }
    CPanelMainList::Refresh();
}

int CPanelMainThumb::GetSelectedCount() const {
    return static_cast<int>(const_cast<CPanelMainThumb*>(this)->CCtrlListFile::GetSelectedCount());
}

// The result is TRUE when the caller forced the refresh or when the item now waits for a
// thumbnail. An item without a slide just hands back force.
BOOL CPanelMainThumb::RefreshItem(int index, BOOL force) {
    CSlide* slide = GetSlide(index, FALSE);
    if (slide == nullptr)
        return force;
    BOOL pending = FALSE;
    const std::string path = slide->GetMainItemPath();
    const std::string kept = PathOfPidl(slide);
    // The path kept with the slide tells whether its main file changed. The file's texts and image
    // are read again only then or when forced; the comparison ignores case, so a change of case
    // alone does not count.
    if (force || !pixvane::ascii::EqualsNoCase(kept, NormalisePath(path))) {
        FreePidl(slide);
        SetSlidePidl(slide, path);
        if (path.empty()) {
            CCtrlListFile::SetItemText(index, 0, Text(10255).c_str());
            CCtrlListFile::SetItemText(index, 2, Text(10263).c_str());
            CCtrlListFile::SetItemText(index, 1, "");
            SetItemImage(index, GetEmptySlideImage(!slide->GetOwnSound().IsEmpty()));
        } else {
            ShellFileInfo info;
            // The second form of the query is tried only when the first fails. If both fail, the
            // name, type, size and image stay as they were.
            if (DescribeFile(path, false, &info) || DescribeFile(path, true, &info)) {
                CCtrlListFile::SetItemText(index, 0, info.displayName.c_str());
                CCtrlListFile::SetItemText(index, 2, info.typeName.c_str());
                CCtrlListFile::SetItemText(index, 1, FormatFileSize(this, path).c_str());
                if (IsThumbnailView()) {
                    // The mark lets GetSlide with pendingOnly pick out this item; the thumbnail's
                    // message later replaces it with a real image index.
                    SetItemImage(index, THUMB_PENDING);
                    pending = TRUE;
                } else {
                    SetItemImage(index, info.smallIcon);
                }
            }
        }
        CCtrlListFile::SetItemText(index, 3, ShotTimeText(path).c_str());
    }
    // The time and the transition can change while the file stays the same, so they are rewritten
    // on every call.
    double picture = 0;
    slide->GetTimes(&picture, nullptr, nullptr);
    CCtrlListFile::SetItemText(index, 5, Seconds(picture).c_str());
    CCtrlListFile::SetItemText(index, 4, TransitionDisplayName(slide).c_str());
    return force || pending;
}

std::string CPanelMainThumb::GetItemText(int index) const {
    return const_cast<CPanelMainThumb*>(this)->CCtrlListFile::GetItemText(index, 0);
}

void CPanelMainThumb::SetItemText(int index, const std::string& text) {
    CCtrlListFile::SetItemText(index, 0, text.c_str());
}

void CPanelMainThumb::DeleteItem(int index) {
    CCtrlListFile::DeleteItem(index);
}

BOOL CPanelMainThumb::IsSelected(int index) const {
    auto* self = const_cast<CPanelMainThumb*>(this);
    if (index < 0 || index >= self->GetItemCount())
        return FALSE;
    return (self->GetItemState(index, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

void CPanelMainThumb::SetSelected(int index, BOOL on) {
    SetItemState(index, on ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

void CPanelMainThumb::SetImageList(HIMAGELIST images) {
    CCtrlListFile::SetImageList(images, LVSIL_NORMAL);
}

// Image and slide pointer come from one query. With pendingOnly set, an item whose image is no
// longer THUMB_PENDING gives null, as does an index outside the list.
CSlide* CPanelMainThumb::GetSlide(int index, BOOL pendingOnly) const {
    auto* self = const_cast<CPanelMainThumb*>(this);
    LVITEM item{};
    item.mask = LVIF_PARAM | LVIF_IMAGE;
    item.iItem = index;
    if (index < 0 || !self->GetItem(&item))
        return nullptr;
    if (pendingOnly && item.iImage != THUMB_PENDING)
        return nullptr;
    return reinterpret_cast<CSlide*>(item.lParam);
}

void CPanelMainThumb::SetSlide(int index, CSlide* slide) {
    SetItemData(index, reinterpret_cast<DWORD_PTR>(slide));
}

void CPanelMainThumb::SetItemImage(int index, int image) {
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    item.iImage = image;
    SetItem(&item);
}

// The slides are freed first, while the items still point to them.
void CPanelMainThumb::DeleteAllItems() {
    FreeAllSlides();
    CCtrlListFile::DeleteAllItems();
}

// A negative index appends. The slide must not be null. When the list refuses the item, -1 is
// returned before the slide has been touched, so it is not tied to this view.
int CPanelMainThumb::InsertItem(CSlide* slide, int index, const std::string& name,
                                const std::string& type, int image) {
    if (index < 0)
        index = GetItemCount();
    // In the icon view the cells from the insertion point on are noted before the insert and dealt
    // out again after it. With items in cells A, B and C and an insert at 1, B and C are saved;
    // the new item takes B, the old item 1 takes C, and the old item 2 stays where the control
    // puts it.
    std::vector<POINT> positions;
    if (IsThumbnailView() && GetItemCount() > 0)
        SaveItemPositions(index, positions);
    const int at = CCtrlListFile::InsertItem(index, name.c_str(), image);
    if (at < 0)
        return -1;
    const std::string path = slide->GetMainItemPath();
    CCtrlListFile::SetItemText(at, 1, FormatFileSize(this, path).c_str());
    CCtrlListFile::SetItemText(at, 2, type.c_str());
    CCtrlListFile::SetItemText(at, 3, ShotTimeText(path).c_str());
    CCtrlListFile::SetItemText(at, 4, TransitionDisplayName(slide).c_str());
    double picture = 0;
    slide->GetTimes(&picture, nullptr, nullptr);
    CCtrlListFile::SetItemText(at, 5, Seconds(picture).c_str());
    SetItemData(at, reinterpret_cast<DWORD_PTR>(slide));
    slide->SetContainer(this);
    if (!positions.empty())
        RestoreItemPositions(at, positions);
    return at;
}

// Every list mode except the report counts as a thumbnail view.
BOOL CPanelMainThumb::IsThumbnailView() const {
    return (GetStyle() & LVS_TYPEMASK) != LVS_REPORT;
}

// The report view has a single empty-slide image, so a slide's own sound shows only among the
// thumbnails.
int CPanelMainThumb::GetEmptySlideImage(BOOL hasSound) const {
    if (IsThumbnailView())
        return hasSound ? THUMB_EMPTY_SOUND : THUMB_EMPTY;
    return m_emptySmallImage;
}

void CPanelMainThumb::Copy() {
    CopyAlbumItems();
}

void CPanelMainThumb::Paste() {
    CPanelMainList::Paste(-1);
}

// The copy comes first, because the deletion takes away the selected items it reads.
void CPanelMainThumb::Cut() {
    Copy();
    DeleteSelected();
}

void CPanelMainThumb::OnUpdatePaste(CCmdUI* ui) {
    ui->Enable(CanPaste());
}

// Files without a slide extension are skipped, and if nothing was added neither the album nor the
// thumbnail run is disturbed. Otherwise the run is restarted so that it takes in the new items.
void CPanelMainThumb::AddFiles(const std::vector<std::string>& paths) {
    int added = 0;
    for (const std::string& path : paths)
        if (HasSlideExtension(path))
            added += InsertFile(path, -1, FALSE);
    if (added == 0)
        return;
    Refresh();
    if (IsThumbnailView()) {
        StopThumbnails(1000);
        StartThumbnails(m_hWnd);
    }
}

void CPanelMainThumb::DeleteSelected() {
    CPanelMainList::DeleteSelected();
}

// A path that does not fit is cut to length - 1 bytes and still terminated: with a length of 4,
// "abcdef" gives "abc". The result is true for a cut path and for an empty one too.
bool CPanelMainThumb::GetItemPath(int index, char* buffer, int length) {
    CSlide* slide = GetSlide(index, FALSE);
    if (slide == nullptr || buffer == nullptr || length <= 0)
        return false;
    const std::string path = slide->GetMainItemPath();
    const std::size_t n = std::min<std::size_t>(path.size(), std::size_t(length - 1));
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return true;
}

void CPanelMainThumb::NotifyChanged() {
    Refresh();
}

// The message is posted, not sent, so the drop finishes here before the tree acts on it. The tree
// item travels in wParam.
void CPanelMainThumb::OnDropOnTree(CTreeCtrl* tree, HTREEITEM item) {
    if (tree != nullptr && tree->GetSafeHwnd())
        tree->PostMessage(WM_USER + 21, reinterpret_cast<WPARAM>(item), 0);
}

// An item has one image index, which the icon view looks up in the normal list and the report in
// the small one. The run is therefore stopped before the switch, since a late thumbnail index
// would name a wrong small icon, and the images are set again after it.
void CPanelMainThumb::SetDetailView(BOOL detail) {
    StopThumbnails(1000);
    ModifyStyle(LVS_TYPEMASK, detail ? LVS_REPORT : LVS_ICON);
    if (detail)
        FitFirstColumn(-1);
    UpdateItemStates(TRUE, TRUE);
    if (detail)
        RefreshItems(TRUE);
}

// The first column takes what the others leave; a negative width stands for the present client
// width. With the starting widths the others need 400, so a client 600 wide leaves 200 and one of
// 300 leaves 0. Without columns, as in a size message that comes before OnCreate has added them,
// nothing is done.
void CPanelMainThumb::FitFirstColumn(int width) {
    if (GetColumnCount() == 0)
        return;
    if (width < 0) {
        RECT client;
        GetClientRect(&client);
        width = client.right - client.left;
    }
    for (int i = 1; i < GetColumnCount(); ++i)
        width -= GetColumnWidth(i);
    SetColumnWidth(0, std::max(width, 0));
}

// The empty-slide image is appended to the caller's list and its index remembered. ImageList_Add
// copies the bitmap, so ours is deleted at once. A failed add gives -1, which becomes 0 to stay a
// valid index.
void CPanelMainThumb::SetSmallImageList(HIMAGELIST images) {
    CCtrlListFile::SetImageList(images, LVSIL_SMALL);
    if (images == nullptr)
        return;
    if (HBITMAP bitmap = LoadResourceBitmap(183)) {
        m_emptySmallImage = ImageList_Add(images, bitmap, nullptr);
        DeleteObject(bitmap);
    }
    if (m_emptySmallImage < 0)
        m_emptySmallImage = 0;
}

int CPanelMainThumb::GetSortColumn(BOOL* ascending) const {
    return m_header.GetSortMark(ascending);
}

void CPanelMainThumb::SortByColumn(int column) {
    BOOL current = TRUE;
    const int sorted = m_header.GetSortMark(&current);
    // Another column starts ascending, and the same column turns round: with column 1 ascending, a
    // click on it gives descending and the next click ascending again.
    const bool ascending = column != sorted || !current;
    std::vector<POINT> positions;
    SaveItemPositions(0, positions);
    if (column < 0 || column > 3)
        return;
    SortOrder order{column, ascending};
    // SortItems finishes before it returns, so passing the address of a local is enough.
    SortItems(CompareSlides, reinterpret_cast<DWORD_PTR>(&order));
    m_header.SetSortMark(column, ascending);
    // The icon grid keeps its cells and shows the new order.
    for (int i = 0; i < static_cast<int>(positions.size()) && i < GetItemCount(); ++i)
        SetItemPosition(i, positions[std::size_t(i)]);
    NotifyChanged();
}

// The new text goes into the cell first. With a null text the cell's present text is read back and
// used instead.
void CPanelMainThumb::EndCellEdit(int item, int column, const char* text) {
    CSlide* slide = GetSlide(item, FALSE);
    if (slide == nullptr)
        return;
    if (text != nullptr)
        CCtrlListFile::SetItemText(item, column, text);
    const std::string value = text != nullptr ? text : CCtrlListFile::GetItemText(item, column);
    if (column == 4) {
        // The combo offers display names, but the slide stores the effect's own name found at the
        // same index. A text that matches no display name leaves the transition alone.
        auto it = std::find(m_displayNames.begin(), m_displayNames.end(), value);
        if (it != m_displayNames.end())
            slide->SetTransition(m_effectNames[std::size_t(it - m_displayNames.begin())].c_str());
    } else if (column == 5) {
        bool ok = false;
        // The number is read by the user's locale, matching the separator the editor was opened
        // with: "2,50" means 2.5 where the comma is the decimal sign. Zero, negative or unreadable
        // input leaves the slide's time as it was.
        const double seconds = QLocale().toDouble(QString::fromStdString(value), &ok);
        if (ok && seconds > 0)
            slide->SetPictureTime(seconds);
    }
    Refresh();
}

LRESULT CPanelMainThumb::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_THUMBNAIL) {
        // An earlier run's indexes may name other items by now.
        if (!IsCurrentThumbnail(wParam))
            return 0;
        // wParam packs the item's index together with the mark of its run. The range check still
        // matters within the current run, as items may have been deleted since it began.
        const int index = CExtThumbMgr::GetThumbIndex(wParam);
        if (index >= 0 && index < GetItemCount())
            SetItemImage(index, static_cast<int>(lParam));
        return 0;
    }
    return CCtrlListFile::WindowProc(msg, wParam, lParam);
}

// The list handles its own notifications here, reflected from the parent. Those from other windows
// go to the base class. TRUE means the notification is dealt with and *result is the answer.
BOOL CPanelMainThumb::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg != WM_NOTIFY)
        return CCtrlListFile::OnChildNotify(msg, wParam, lParam, result);
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr == nullptr || hdr->hwndFrom != m_hWnd)
        return CCtrlListFile::OnChildNotify(msg, wParam, lParam, result);
    switch (hdr->code) {
        case LVN_KEYDOWN:
            if (reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey == VK_DELETE)
                DeleteSelected();
            *result = 0;
            return TRUE;
        case LVN_BEGINLABELEDIT:
            // Item names are the files' names: not edited here.
            *result = reinterpret_cast<NMLVDISPINFO*>(hdr)->item.iSubItem == 0 ? 1 : 0;
            return TRUE;
        // The zero result keeps the control from storing the text itself; EndCellEdit has already
        // written it to the cell and the slide. The null text of a cancelled edit is passed on as
        // well.
        case LVN_ENDLABELEDIT: {
            const LVITEM& item = reinterpret_cast<NMLVDISPINFO*>(hdr)->item;
            EndCellEdit(item.iItem, item.iSubItem, item.pszText);
            *result = 0;
            return TRUE;
        }
        case LVN_COLUMNCLICK:
            SortByColumn(reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem);
            *result = 0;
            return TRUE;
        case NM_CUSTOMDRAW:
            *result = OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(hdr));
            return TRUE;
        case NM_CLICK:
            *result = 0;
            // FALSE leaves the click unhandled, so it can still go on to the parent.
            return FALSE;
    }
    return CCtrlListFile::OnChildNotify(msg, wParam, lParam, result);
}

// Custom draw comes in stages, each asked for by the answer to the one before: the whole list,
// then each item, then the moment after an item is painted. The drawing waits for that last stage
// so that it lies on top of the icon. Only slides with more than one item get the stack of cards.
LRESULT CPanelMainThumb::OnCustomDraw(NMLVCUSTOMDRAW* draw) {
    switch (draw->nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            return CDRF_NOTIFYPOSTPAINT;
        case CDDS_ITEMPOSTPAINT:
            break;
        default:
            return CDRF_DODEFAULT;
    }
    const int index = static_cast<int>(draw->nmcd.dwItemSpec);
    CSlide* slide = GetSlide(index, FALSE);
    if (slide == nullptr || slide->GetItemCount(-1) <= 1)
        return CDRF_DODEFAULT;
    HDC dc = draw->nmcd.hdc;
    RECT icon;
    if (!GetItemRect(index, &icon, LVIR_ICON))
        return CDRF_DODEFAULT;
    const bool detail = !IsThumbnailView();
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    HBRUSH grey = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    if (detail)
        FillRect(dc, &icon, white);
    // In the report the icon has been painted over with white, so the smaller cards stand in its
    // place; among the thumbnails they cover just the lower right corner.
    const int size = detail ? 12 : 20;
    RECT square{icon.right - size, icon.bottom - size, icon.right, icon.bottom};
    // Three stacked cards, the front one last.
    for (int i = 0; i < 3; ++i) {
        FillRect(dc, &square, white);
        FrameRect(dc, &square, grey);
        // The square moves up and left by 2 between cards but not after the last, so it ends on
        // the front card, where the number is drawn. With a right edge of 100 and a size of 20 the
        // left edges are 80, 78 and 76.
        if (i < 2)
            square = RECT{square.left - 2, square.top - 2, square.right - 2, square.bottom - 2};
    }
    if (!detail) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", slide->GetItemCount(-1));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        DrawText(dc, number, -1, &square, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    return CDRF_DODEFAULT;
}

void CPanelMainThumb::OnLButtonDown(UINT flags, POINT point) {
    if ((flags & MK_SHIFT) && IsThumbnailView()) {
        ShiftClick(point);
        return;
    }
    // The first click on a cell selects its item; a click on the focused
    // item opens the cell's editor.
    const int focused = GetNextItem(-1, LVNI_FOCUSED);
    // The focused item had to be read before this call, because the click moves the focus. Read
    // afterwards, it would equal the clicked item, and the first click would already open an
    // editor.
    CCtrlListFile::OnLButtonDown(flags, point);
    int column = -1;
    const int item = HitTestCell(point, &column);
    CSlide* slide = item >= 0 ? GetSlide(item, FALSE) : nullptr;
    if (slide == nullptr || (column != 4 && column != 5))
        return;
    if (item != focused) {
        SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        return;
    }
    if ((GetStyle() & LVS_EDITLABELS) == 0)
        return;
    const std::string text = CCtrlListFile::GetItemText(item, column);
    if (column == 4) {
        auto it = std::find(m_displayNames.begin(), m_displayNames.end(), text);
        // A text that is not among the display names opens the combo with nothing selected.
        const int selection =
            it != m_displayNames.end() ? static_cast<int>(it - m_displayNames.begin()) : -1;
        EditCellCombo(item, 4, m_displayNames, selection, 10);
    } else if (!slide->IsVideo()) {
        // Videos get no time editor, since Refresh fits their time to the video. For others the
        // value and the mask use the locale's separator: 3.5 becomes "3,50" under the mask
        // "#########,##" where the comma is the decimal sign.
        double picture = 0;
        slide->GetTimes(&picture, nullptr, nullptr);
        const QString point = QLocale().decimalPoint();
        const char separator = point.isEmpty() ? '.' : point.toStdString()[0];
        char mask[32];
        std::snprintf(mask, sizeof mask, "#########%c##", separator);
        std::string value = Seconds(picture);
        std::replace(value.begin(), value.end(), '.', separator);
        EditCellText(item, 5, value.c_str(), mask);
    }
}

// Selects by index from the selection mark to the clicked item and deselects the rest: with the
// mark at 5, a click on 2 selects 2 to 5. The mark itself is not moved here, so a further Shift
// click can stretch the range from the same end. Without a mark only the clicked item is selected.
void CPanelMainThumb::ShiftClick(POINT point) {
    const int item = HitTest(point);
    if (item < 0) {
        CCtrlListFile::OnLButtonDown(MK_SHIFT, point);
        return;
    }
    int mark = GetSelectionMark();
    if (mark < 0)
        mark = item;
    const int first = std::min(mark, item), last = std::max(mark, item);
    for (int i = 0, n = GetItemCount(); i < n; ++i)
        SetItemState(i, i >= first && i <= last ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

void CPanelMainThumb::OnRButtonDown(UINT flags, POINT point) {
    int column = -1;
    const int item = HitTestCell(point, &column);
    // In the report only the first column opens the menu; a click on empty ground does nothing.
    if (item < 0 || (!IsThumbnailView() && column != 0))
        return;
    // A click on a selected item keeps the whole selection for the menu's commands, while a click
    // on an unselected one drops the others first.
    if (!IsSelected(item))
        for (int i = 0, n = GetItemCount(); i < n; ++i)
            if (i != item)
                SetSelected(i, FALSE);
    (void)flags;
    SetFocus();
    SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    POINT screen = point;
    // The menu is placed in screen coordinates, but the click came in client ones.
    ClientToScreen(&screen);
    ShowContextMenu(item, screen.x, screen.y);
}

void CPanelMainThumb::OnVScroll(UINT code, UINT pos, CWnd* bar) {
    if (GetFocus() != this)
        SetFocus();
    CCtrlListFile::OnVScroll(code, pos, bar);
}

void CPanelMainThumb::OnHScroll(UINT code, UINT pos, CWnd* bar) {
    if (GetFocus() != this)
        SetFocus();
    CCtrlListFile::OnHScroll(code, pos, bar);
}

// Files go to the end of the list unless Shift is held (a negative key state) and the drop point
// gives an index.
void CPanelMainThumb::OnDropFiles(HDROP drop) {
    int index = GetItemCount();
    if (GetKeyState(VK_SHIFT) < 0) {
        POINT point{};
        DragQueryPoint(drop, &point);
        const int at = GetDropIndex(point);
        if (at >= 0)
            index = at;
    }
    const int start = index;
    std::vector<POINT> positions;
    const bool icons = IsThumbnailView();
    if (icons)
        SaveItemPositions(index, positions);
    // The insertions shift the items behind them, so a run still going would deliver to the wrong
    // indexes.
    StopThumbnails(1000);
    std::vector<std::string> folders;
    const int added = InsertDroppedFiles(drop, index, folders);
    if (icons && !positions.empty())
        RestoreItemPositions(start, positions);
    // This frees the drop handle, so the files must have been read from it before. The folders
    // were only collected and are added afterwards.
    DragFinish(drop);
    if (added > 0)
        Refresh();
    for (const std::string& folder : folders)
        AddFolder(folder, 0, TRUE, TRUE);
    if (IsThumbnailView()) {
        StopThumbnails(1000);
        StartThumbnails(m_hWnd);
    }
}

// A slide without a transition shows the first effect's name. A transition missing from the effect
// list gives an empty text.
std::string CPanelMainThumb::TransitionDisplayName(const CSlide* slide) const {
    std::string name = slide->GetTransition();
    if (name.empty() && !m_effectNames.empty())
        name = m_effectNames.front();
    auto it = std::find(m_effectNames.begin(), m_effectNames.end(), name);
    return it != m_effectNames.end() ? m_displayNames[std::size_t(it - m_effectNames.begin())]
                                     : std::string();
}

// The shot time is shown as local time in the locale's short format; a picture without one gives
// an empty text.
std::string CPanelMainThumb::ShotTimeText(const std::string& path) const {
    std::time_t when = 0;
    if (path.empty() || !GetPictureShotTime(path.c_str(), &when))
        return {};
    return QLocale()
        .toString(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(when)), QLocale::ShortFormat)
        .toStdString();
}

// Entry k is the cell of item from + k. In the report view the vector stays empty, so callers can
// restore from it without asking which view is shown.
void CPanelMainThumb::SaveItemPositions(int from, std::vector<POINT>& positions) {
    positions.clear();
    if (!IsThumbnailView())
        return;
    for (int i = std::max(from, 0), n = GetItemCount(); i < n; ++i) {
        POINT pt{};
        GetItemPosition(i, &pt);
        positions.push_back(pt);
    }
}

void CPanelMainThumb::RestoreItemPositions(int from, const std::vector<POINT>& positions) {
    // The items from `from` on take the cells the items there had; those
    // past the old end take the cells the control gives them.
    for (int i = 0; i < static_cast<int>(positions.size()); ++i)
        if (from + i < GetItemCount())
            SetItemPosition(from + i, positions[std::size_t(i)]);
}
