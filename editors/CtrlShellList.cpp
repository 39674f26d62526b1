/*
 * Shows the contents of one folder in a list control, either as a sortable report or as square
 * picture tiles. FillFolder reads the directory and hangs a heap-allocated Entry on each item it
 * inserts; sorting, path queries, copying and dragging all read those entries. UpdateImages gives
 * the items their images and hands picture files to a loader, whose results come back as
 * WM_THUMBNAIL messages that name items by index. Such an index holds only while the order stands,
 * so the loader is stopped before the list is refilled, sorted or given new images. A folder
 * change message refills the list.
 */
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <cstdio>

#include "controls/ResourcePictures.h"
#include "editors/CtrlShell.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObject.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/CmdIds.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/Keyboard.h"
#include "platform/win/Window.h"
#include "resources/ResourceLibrary.h"
#include "services/AppContext.h"
#include "util/FileUtil.h"

namespace {

constexpr int kThumb = 96;

std::string Text(unsigned id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

// A white tile framed in grey. Drawn by pixels: Qt's painter hands fills to
// threads of its own pool, which the list's users need not share.
QImage FramedTile() {
    QImage tile(kThumb, kThumb, QImage::Format_ARGB32);
    tile.fill(Qt::white);
    const QRgb grey = qRgb(128, 128, 128);
    // The tile is square, so one counter can walk all four edges at once.
    for (int i = 0; i < kThumb; ++i) {
        tile.setPixel(i, 0, grey);
        tile.setPixel(i, kThumb - 1, grey);
        tile.setPixel(0, i, grey);
        tile.setPixel(kThumb - 1, i, grey);
    }
    return tile;
}

// The library's placeholder, or a plain framed tile when it has none, so
// that the fixed images keep their indexes.
QImage Placeholder(unsigned id) {
    if (HBITMAP bitmap = LoadResourceBitmap(id)) {
        // A list of one image serves as the converter from a bitmap handle to a QImage.
        // ImageList_Add copies the pixels, so the bitmap can go before the image is read back.
        HIMAGELIST one = ImageList_Create(kThumb, kThumb, ILC_COLOR32, 0, 1);
        ImageList_Add(one, bitmap, nullptr);
        DeleteObject(bitmap);
        QImage image = ImageList_GetImage(one, 0);
        ImageList_Destroy(one);
        return image;
    }
    return FramedTile();
}

// The framed tile with the item's large system icon in the middle.
QImage IconTile(int icon) {
    const QImage large =
        ImageList_GetImage(GetSysImageList(TRUE), icon).convertToFormat(QImage::Format_ARGB32);
    // UpdateImages tests for this null image and falls back to IMG_NONE.
    if (large.isNull())
        return {};
    QImage tile = FramedTile();
    // A 48 pixel icon starts at (96 - 48) / 2 = 24 in both directions.
    const int x0 = (kThumb - large.width()) / 2, y0 = (kThumb - large.height()) / 2;
    for (int y = 0; y < large.height(); ++y)
        for (int x = 0; x < large.width(); ++x) {
            const QRgb over = large.pixel(x, y), under = tile.pixel(x0 + x, y0 + y);
            const int a = qAlpha(over);
            // Plain alpha mixing, where 127 rounds to the nearest value. Black of alpha 128 over
            // the frame's 128 gives (0 + 128 * 127 + 127) / 255 = 64, where the exact result is
            // 63.75.
            const auto mix = [a](int o, int u) { return (o * a + u * (255 - a) + 127) / 255; };
            tile.setPixel(x0 + x, y0 + y,
                          qRgb(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)),
                               mix(qBlue(over), qBlue(under))));
        }
    return tile;
}

// Case decides only between names that are otherwise equal, so the result is 0 only for identical
// names and "A.jpg" and "a.jpg" keep a fixed order.
int CompareNames(const std::string& a, const std::string& b) {
    const QString qa = QString::fromStdString(a), qb = QString::fromStdString(b);
    const int folded = qa.compare(qb, Qt::CaseInsensitive);
    return folded != 0 ? folded : qa.compare(qb);
}

}  // namespace

BEGIN_COMMAND_MAP(CCtrlShellList, CCmdTarget)
ON_COMMAND(ID_EDIT_COPY, Copy)
ON_COMMAND(ID_EDIT_SELECT_ALL, SelectAll)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, OnUpdateSelectAll)
END_COMMAND_MAP()

CCtrlShellList::CCtrlShellList() : m_loader(GetExtThumbCache()) {
    GetAppContext()->SetPanel(PANEL_SHELL_LIST, this, FALSE);
}

CCtrlShellList::~CCtrlShellList() {
    // The loader was given the window handle and m_thumbs, so it has to stop before either goes
    // away.
    StopLoader();
    if (GetSafeHwnd())
        DestroyWindow();
    if (m_thumbs)
        ImageList_Destroy(m_thumbs);
    // Another list may have registered itself since; its entry must stay.
    if (GetAppContext()->GetPanel(PANEL_SHELL_LIST) == this)
        GetAppContext()->SetPanel(PANEL_SHELL_LIST, nullptr, FALSE);
}

BOOL CCtrlShellList::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CListCtrl::Create(style, rect, parent, id);
}

int CCtrlShellList::OnCreate() {
    if (CListCtrl::OnCreate() == -1)
        return -1;
    // The list starts as a report. Clearing the whole type mask first matters, because the view
    // types are values of one field and not separate flags.
    ModifyStyle(LVS_TYPEMASK, LVS_REPORT | LVS_SHOWSELALWAYS);
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT);
    SetHeaderCtrl(&m_header);
    InsertColumn(0, Text(10323).c_str(), LVCFMT_LEFT, 100);
    InsertColumn(1, Text(10324).c_str(), LVCFMT_RIGHT, 75);
    InsertColumn(2, Text(10325).c_str(), LVCFMT_LEFT, 100);
    m_thumbs = ImageList_Create(kThumb, kThumb, ILC_COLOR32, 0, 10);
    // In the new list these images take indexes 0 to 2. FillFolder carries exactly three images
    // over to a fresh list, so a fixed image added here must be counted there too.
    for (unsigned id : {173u, 176u, 206u})
        ImageList_AddImage(m_thumbs, Placeholder(id));
    SetImageList(m_thumbs, LVSIL_NORMAL);
    // The two views index different lists: a report row uses the system icon index as it is, while
    // an icon tile uses an index into m_thumbs.
    SetImageList(GetSysImageList(FALSE), LVSIL_SMALL);
    return 0;
}

void CCtrlShellList::OnDestroy() {
    StopLoader();
    m_watch.Watch(nullptr, 0, {});
    // The entries are reachable only through the items' data, so they are freed before the base
    // class handles the destruction.
    DeleteEntries();
    CListCtrl::OnDestroy();
}

void CCtrlShellList::OnSize(UINT type, int cx, int cy) {
    CListCtrl::OnSize(type, cx, cy);
    RECT client{};
    GetClientRect(&client);
    // The name column takes what the other two leave. A client width of 400 with columns of 75 and
    // 100 gives 225; a width of 200 would give 25 and is held at 40.
    const int rest = client.right - GetColumnWidth(1) - GetColumnWidth(2);
    SetColumnWidth(0, std::max(rest, 40));
}

void CCtrlShellList::StopLoader() {
    m_loader.Stop(1000);
    // Whatever the run left queued names items of the list as it was.
    m_runOpen = false;
}

// Gives null for an index out of range and for an item whose data is still or again 0, so callers
// must test the result. The entry stays the property of its item.
CCtrlShellList::Entry* CCtrlShellList::EntryOf(int index) {
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return reinterpret_cast<Entry*>(GetItemData(index));
}

void CCtrlShellList::DeleteEntries() {
    for (int i = 0, n = GetItemCount(); i < n; ++i) {
        delete EntryOf(i);
        // Clearing the data keeps a later EntryOf from returning a deleted entry while the item
        // itself still exists.
        SetItemData(i, 0);
    }
}

std::string CCtrlShellList::FormatSize(unsigned long long bytes) {
    // Sizes are rounded up, so one byte shows as 1 KB and only an empty file as 0 KB. One byte
    // less than a MiB is still in the first range and shows as 1024 KB; 1.5 MiB shows as 2 MB.
    constexpr unsigned long long KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024;
    char text[32];
    if (bytes < MiB)
        std::snprintf(text, sizeof text, "%llu KB", (bytes + KiB - 1) / KiB);
    else if (bytes < GiB)
        std::snprintf(text, sizeof text, "%llu MB", (bytes + MiB - 1) / MiB);
    else
        std::snprintf(text, sizeof text, "%llu GB", (bytes + GiB - 1) / GiB);
    return text;
}

// WindowProc passes m_folder and m_filter themselves for a refill, so folder must be read before
// m_folder is assigned below. An empty filter lets every file in.
void CCtrlShellList::FillFolder(const std::string& folder, const std::string& filter) {
    // The destructor puts the former cursor back on every way out, the early return for an
    // unreadable folder included.
    struct Wait {
        HCURSOR before = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        ~Wait() { SetCursor(before); }
    } wait;
    StopLoader();
    // Entries go before the items, since the items hold the only pointers to them.
    DeleteEntries();
    DeleteAllItems();
    // No column is marked until the new items are sorted; an unreadable folder leaves the list
    // empty and unmarked.
    m_header.SetSortMark(-1, TRUE);
    m_filter = filter;
    QString shown = QDir::cleanPath(QString::fromStdString(folder));
    // A folder that is gone is replaced by the home folder.
    if (shown.isEmpty() || !QFileInfo(shown).isDir())
        shown = QDir::homePath();
    m_folder = shown.toStdString();
    // The watch is set before the directory is tested and read, so an unreadable folder is watched
    // as well.
    m_watch.Watch(GetSafeHwnd(), WM_SHELL_FOLDER_CHANGED, m_folder);
    const QDir dir(shown);
    if (!dir.isReadable())
        return;
    const bool icons = !IsDetails();
    if (icons) {
        // Tiles of the former folder are no longer shown.
        HIMAGELIST fresh = ImageList_Create(kThumb, kThumb, ILC_COLOR32, 0, 10);
        for (int i = 0; i < 3; ++i)
            ImageList_AddImage(fresh, ImageList_GetImage(m_thumbs, i));
        SetImageList(fresh, LVSIL_NORMAL);
        ImageList_Destroy(m_thumbs);
        m_thumbs = fresh;
    }
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
    // An icon view measures all its items at every insertion; the rows of a
    // report do not, so the items go in as rows and are placed once.
    if (icons)
        ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    for (const QFileInfo& info : entries) {
        // Until the release at the end of the loop the entry belongs to this pointer, so a
        // filtered file or a failed insertion frees it.
        auto entry = std::make_unique<Entry>();
        entry->path = QDir::cleanPath(info.absoluteFilePath()).toStdString();
        entry->name = info.fileName().toStdString();
        entry->link = info.isSymLink();
        entry->folder = info.isDir();
        // The filter applies to plain files only; folders and links pass it whatever their
        // extension.
        if (!filter.empty() && !entry->folder && !entry->link &&
            !IsExtensionInList(entry->path, filter))
            continue;
        entry->icon = GetSysIconIndex(entry->path, FALSE);
        const int at =
            InsertItem(GetItemCount(), entry->name.c_str(), icons ? IMG_PENDING : entry->icon);
        if (at < 0)
            continue;
        // Links and folders stay without a size, and CompareSize counts them as 0.
        if (!entry->folder && !entry->link && info.isFile()) {
            entry->size = static_cast<unsigned long long>(info.size());
            entry->sized = true;
            SetItemText(at, 1, FormatSize(entry->size).c_str());
        }
        // Only files show their type; folders sort apart from files anyway.
        if (!entry->folder)
            entry->type = GetShellTypeName(entry->path);
        // A link to a file has a type to sort by, but its type column stays blank.
        if (entry->sized)
            SetItemText(at, 2, entry->type.c_str());
        SetItemData(at, reinterpret_cast<DWORD_PTR>(entry.release()));
    }
    m_header.SetSortMark(0, TRUE);
    // Sorting comes before UpdateImages, because the loader's requests are keyed by the final item
    // index.
    SortItems(&CCtrlShellList::CompareName, 0);
    if (icons) {
        ModifyStyle(LVS_TYPEMASK, LVS_ICON);
        Arrange(LVA_DEFAULT);
        UpdateImages();
    }
}

// Gives every item the image that suits the current view. A report needs only the system icon; in
// the icon view a picture file gets the pending image and a request, and everything else gets its
// icon tile at once.
void CCtrlShellList::UpdateImages() {
    StopLoader();
    const bool icons = !IsDetails();
    m_requests.clear();
    for (int i = 0, n = GetItemCount(); i < n; ++i) {
        Entry* entry = EntryOf(i);
        if (entry == nullptr)
            continue;
        const int icon = entry->icon;
        int image = icon;
        if (icons) {
            if (!entry->folder && IsExtensionInList(entry->path, kPictureExtensions)) {
                image = IMG_PENDING;
                m_requests[i] = entry->path;
            } else {
                const QImage tile = IconTile(icon);
                // Both a missing icon and a failed addition end up as a negative index, which
                // becomes IMG_NONE.
                image = tile.isNull() ? -1 : ImageList_AddImage(m_thumbs, tile);
                if (image < 0)
                    image = IMG_NONE;
            }
        }
        LVITEM item{};
        item.mask = LVIF_IMAGE;
        item.iItem = i;
        item.iImage = image;
        SetItem(&item);
    }
    if (icons && !m_requests.empty()) {
        // The requests are complete and the pending images set before the run starts, so a result
        // cannot be overwritten by the loop above.
        m_loader.StartPaths(GetSafeHwnd(), m_thumbs, IMG_NONE, m_requests);
        m_runOpen = true;
    }
}

void CCtrlShellList::ToggleView() {
    StopLoader();
    // Read before the style changes, so it tells which view is being left. The item images must be
    // set anew afterwards, since their indexes refer to another image list in the other view.
    const bool details = IsDetails();
    ModifyStyle(LVS_TYPEMASK, details ? LVS_ICON : LVS_REPORT);
    Arrange(LVA_DEFAULT);
    const DWORD ex = GetExtendedStyle();
    SetExtendedStyle(details ? (ex | LVS_EX_BORDERSELECT) : (ex & ~LVS_EX_BORDERSELECT));
    UpdateImages();
}

int CCtrlShellList::CompareName(LPARAM a, LPARAM b, LPARAM descending) {
    const auto* x = reinterpret_cast<const Entry*>(a);
    const auto* y = reinterpret_cast<const Entry*>(b);
    if (!x || !y)
        return 0;
    // Folders come before files, as the desktop's file lists show them.
    int order = x->folder != y->folder ? (x->folder ? -1 : 1) : CompareNames(x->name, y->name);
    // The whole order is reversed, so folders come last when descending.
    return descending ? -order : order;
}

int CCtrlShellList::CompareSize(LPARAM a, LPARAM b, LPARAM descending) {
    const auto* x = reinterpret_cast<const Entry*>(a);
    const auto* y = reinterpret_cast<const Entry*>(b);
    if (!x || !y)
        return 0;
    // Items without a size count as 0 and mix with empty files, ordered by name; folders are not
    // kept apart here.
    const unsigned long long sx = x->sized ? x->size : 0, sy = y->sized ? y->size : 0;
    int order = sx < sy ? -1 : sx > sy ? 1 : 0;
    // The return skips the reversal below, so names among equal sizes run upwards in both
    // directions.
    if (order == 0)  // a fixed order among equal sizes
        return CompareNames(x->name, y->name);
    return descending ? -order : order;
}

int CCtrlShellList::CompareType(LPARAM a, LPARAM b, LPARAM descending) {
    const auto* x = reinterpret_cast<const Entry*>(a);
    const auto* y = reinterpret_cast<const Entry*>(b);
    if (!x || !y)
        return 0;
    // Two folders both have an empty type and so fall through to the order by name.
    int order = x->folder != y->folder ? (x->folder ? -1 : 1) : x->type.compare(y->type);
    if (order == 0)
        return CompareNames(x->name, y->name);
    return descending ? -order : order;
}

void CCtrlShellList::SortColumn(int column) {
    if (column < 0 || column > 2)
        return;
    BOOL ascending = TRUE;
    const int marked = m_header.GetSortMark(&ascending);
    // A click on the marked column turns its order round, any other column starts ascending.
    // FillFolder marks the names as ascending, so a first click on that column sorts them
    // descending.
    ascending = column != marked ? TRUE : !ascending;
    // Sorting moves items: a running loader's indexes would name others.
    const bool reload = m_runOpen;
    StopLoader();
    PFNLVCOMPARE compare = column == 0   ? &CCtrlShellList::CompareName
                           : column == 1 ? &CCtrlShellList::CompareSize
                                         : &CCtrlShellList::CompareType;
    SortItems(compare, ascending ? 0 : 1);
    m_header.SetSortMark(column, ascending);
    // An item keeps its image when it moves, so only those still showing the pending image are
    // requested again, under their new indexes. A run is open only in the icon view, where the
    // image number is an index into m_thumbs and cannot be a system icon that happens to equal
    // IMG_PENDING.
    if (reload) {
        m_requests.clear();
        for (int i = 0, n = GetItemCount(); i < n; ++i) {
            LVITEM item{};
            item.mask = LVIF_IMAGE;
            item.iItem = i;
            if (GetItem(&item) && item.iImage == IMG_PENDING)
                if (Entry* entry = EntryOf(i))
                    m_requests[i] = entry->path;
        }
        if (!m_requests.empty()) {
            m_loader.StartPaths(GetSafeHwnd(), m_thumbs, IMG_NONE, m_requests);
            m_runOpen = true;
        }
    }
}

std::string CCtrlShellList::GetItemPath(int index) {
    Entry* entry = EntryOf(index);
    return entry ? entry->path : std::string();
}

BOOL CCtrlShellList::IsItemFolder(int index) {
    Entry* entry = EntryOf(index);
    return entry && entry->folder;
}

std::vector<std::string> CCtrlShellList::GetSelectedPaths() {
    std::vector<std::string> paths;
    for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED))
        if (Entry* entry = EntryOf(i); entry && !entry->path.empty())
            paths.push_back(entry->path);
    return paths;
}

// Returns null when nothing is selected or the block cannot be made. Otherwise the caller must
// dispose of the source: Copy hands it to the clipboard, StartDrag deletes it.
COleDataSource* CCtrlShellList::MakeDataSource() {
    const std::vector<std::string> paths = GetSelectedPaths();
    if (paths.empty())
        return nullptr;
    HGLOBAL block = pixvane::ui::MakeDropFiles(paths, POINT{0, 0}, FALSE);
    if (block == nullptr)
        return nullptr;
    auto* source = new COleDataSource;
    source->CacheGlobalData(CF_HDROP, block);
    return source;
}

void CCtrlShellList::Copy() {
    if (COleDataSource* source = MakeDataSource())
        source->SetClipboard();  // the clipboard owns it now
}

void CCtrlShellList::SelectAll() {
    for (int i = 0, n = GetItemCount(); i < n; ++i)
        SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
}

void CCtrlShellList::OnUpdateCopy(CCmdUI* ui) {
    ui->Enable(GetSelectedCount() > 0);
}

void CCtrlShellList::OnUpdateSelectAll(CCmdUI* ui) {
    ui->Enable(TRUE);
}

void CCtrlShellList::StartDrag() {
    COleDataSource* source = MakeDataSource();
    if (source == nullptr)
        return;
    // The call returns only when the drag has ended, so the source can be deleted right after it.
    // Copying is the only effect offered to the target.
    source->DoDragDrop(DROPEFFECT_COPY);
    delete source;
}

// Selects the range in item order between the selection mark and the clicked item, in the icon
// view only. Shift counts if either the key state or the click's own flags report it.
void CCtrlShellList::ShiftClick(const NMITEMACTIVATE* nm) {
    if (IsDetails() || nm->iItem < 0 || !(GetKeyState(VK_SHIFT) < 0 || (nm->uKeyFlags & MK_SHIFT)))
        return;
    const int mark = GetSelectionMark();
    if (mark < 0)
        return;
    // The click may lie before the mark: with the mark at 7 and a click on 3, items 3 to 7 are
    // selected and all others are deselected.
    const int low = std::min(mark, nm->iItem), high = std::max(mark, nm->iItem);
    for (int i = 0, n = GetItemCount(); i < n; ++i)
        SetItemState(i, i >= low && i <= high ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

// WindowProc calls this after an item has taken its loaded image, with the item index and the
// image index.
void CCtrlShellList::OnThumbnailSet(int, int) {}

LRESULT CCtrlShellList::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_THUMBNAIL) {
        if (!m_runOpen || !m_loader.IsCurrentRun(wParam))
            return 0;
        const int index = CExtThumbMgr::GetThumbIndex(wParam);
        // The index comes from the message, so it is checked against the list as it is now.
        if (index >= 0 && index < GetItemCount()) {
            LVITEM item{};
            item.mask = LVIF_IMAGE;
            item.iItem = index;
            item.iImage = static_cast<int>(lParam);
            SetItem(&item);
            OnThumbnailSet(index, item.iImage);
        }
        return 0;
    }
    if (msg == WM_SHELL_FOLDER_CHANGED) {
        m_watch.Taken();
        // The folder name is empty until the first fill, and then there is nothing to refresh.
        if (!m_folder.empty())
            FillFolder(m_folder, m_filter);
        return 0;
    }
    return CListCtrl::WindowProc(msg, wParam, lParam);
}

BOOL CCtrlShellList::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A zero lParam marks a command from a menu or an accelerator; a control would send its window
    // handle. Commands the map does not handle go on to the base class.
    if (lParam == 0 && OnCmdMsg(LOWORD(wParam), CN_COMMAND, nullptr))
        return TRUE;
    return CListCtrl::OnCommand(wParam, lParam);
}

BOOL CCtrlShellList::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // Only the list's own notifications are handled here, not those of another window such as
        // its header. Returning TRUE ends the handling of a drag or a column click.
        if (hdr && hdr->hwndFrom == GetSafeHwnd()) {
            switch (hdr->code) {
                case LVN_BEGINDRAG:
                    StartDrag();
                    *result = 0;
                    return TRUE;
                case LVN_COLUMNCLICK:
                    SortColumn(reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem);
                    *result = 0;
                    return TRUE;
                case NM_CLICK:
                    ShiftClick(reinterpret_cast<NMITEMACTIVATE*>(lParam));
                    break;  // the parent hears of it too
                default:
                    break;
            }
        }
    }
    return CListCtrl::OnChildNotify(msg, wParam, lParam, result);
}
