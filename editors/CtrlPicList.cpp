/*
 * Keeps each item's path as a heap string in the list's item data and fills in the pictures
 * through runs of a background loader. New and replaced items start at IMG_PENDING; LoadThumbnails
 * collects the pending ones by index and starts a run, whose WM_THUMBNAIL messages WindowProc
 * turns into item images. The loader knows items by index alone, so an operation that shifts,
 * replaces or removes items closes the run first. LoadThumbnails must then be called again for the
 * items still pending.
 */
#include "editors/CtrlPicList.h"

#include <QFileInfo>

#include "controls/ResourcePictures.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObject.h"
#include "resources/ResourceLibrary.h"
#include "util/BitmapUtil.h"

namespace {

// A plain framed square of the thumbnail size, standing in for a missing
// placeholder so that the later images keep their indexes.
HBITMAP PlainSquare(int width, int height) {
    // Made compatible with the screen, because a new memory DC holds a monochrome bitmap and would
    // yield another one.
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT r{0, 0, width, height};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    // The bitmap has to leave the DC before the DC is deleted and before an image list can take
    // it. The caller owns the result.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

// The link test is needed because exists() and isFile() follow a link to its target and would
// accept it.
bool IsPlainFile(const char* path) {
    if (path == nullptr || *path == '\0')
        return false;
    const QFileInfo info(QString::fromUtf8(path));
    return info.exists() && info.isFile() && !info.isSymLink();
}

std::string DisplayName(const char* path) {
    return QFileInfo(QString::fromUtf8(path)).fileName().toStdString();
}

}  // namespace

// m_loader is built from m_cache, so m_cache must stay declared before it in the class.
CCtrlPicList::CCtrlPicList(CExtThumbCache* cache)
    : m_cache(cache != nullptr ? cache : GetExtThumbCache()), m_loader(m_cache) {}

// The loader was given the window and the image list, so it stops before either goes. The list
// goes last, after the window that shows it.
CCtrlPicList::~CCtrlPicList() {
    m_loader.Stop(1000);
    if (m_hWnd)
        DestroyWindow();
    if (m_images)
        ImageList_Destroy(m_images);
}

void CCtrlPicList::SetPlaceholderBitmap(int slot, UINT id) {
    if (slot >= 0 && slot < 3)
        m_placeholders[slot] = id;
}

BOOL CCtrlPicList::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, UINT flags) {
    m_captions = (flags & kNoCaptions) == 0;
    m_drag = (flags & kNoDrag) == 0;
    return CCtrlList::Create(style, rect, parent, id) ? TRUE : FALSE;
}

int CCtrlPicList::OnCreate() {
    if (CCtrlList::OnCreate() == -1)
        return -1;
    ModifyStyle(0, LVS_SHOWSELALWAYS);
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_BORDERSELECT);
    const int w = m_cache->GetThumbWidth(), h = m_cache->GetThumbHeight();
    m_images = ImageList_Create(w, h, ILC_COLOR32, 0, 10);
    // The slots are added in order, one image each, so that they get indexes 0, 1 and 2.
    for (UINT id : m_placeholders) {
        HBITMAP bitmap = LoadResourceBitmap(id);
        if (bitmap == nullptr) {
            bitmap = PlainSquare(w, h);
        } else {
            BITMAP info{};
            GetObject(bitmap, sizeof info, &info);
            // ImageList_Add splits a bitmap by width: one twice as wide as a thumbnail would add
            // two images and shift the indexes after it.
            if (info.bmWidth != w || info.bmHeight != h) {
                if (HBITMAP sized = ResizeBitmap(bitmap, w, h)) {
                    DeleteObject(bitmap);
                    bitmap = sized;
                }
            }
        }
        ImageList_Add(m_images, bitmap, nullptr);
        // The image list has made its own copy.
        DeleteObject(bitmap);
    }
    SetImageList(m_images, LVSIL_NORMAL);
    return 0;
}

// The strings are freed while the items that point to them can still be reached.
void CCtrlPicList::OnDestroy() {
    CloseRun();
    FreeAll();
    CCtrlList::OnDestroy();
}

void CCtrlPicList::CloseRun() {
    m_loader.Stop(1000);
    // With this cleared, WindowProc also drops thumbnail messages that were already waiting in the
    // queue.
    m_runOpen = false;
}

void CCtrlPicList::FreeAll() {
    for (int i = 0, n = GetItemCount(); i < n; ++i)
        FreeItemData(i);
}

// Appending leaves a run going, since no index changes. An insertion at 2 turns the old item 2
// into 3 while the loader would still answer for 2, so that closes the run. Without check the item
// gets no caption.
int CCtrlPicList::InsertItem(const char* path, int index, BOOL check) {
    if (path == nullptr || (check && !IsPlainFile(path)))
        return -1;
    const int count = GetItemCount();
    if (index < 0 || index > count)
        index = count;
    else if (index < count)
        CloseRun();  // later items move up one place
    const std::string text = check && m_captions ? DisplayName(path) : std::string();
    const int at = CCtrlList::InsertItem(index, text.c_str(), IMG_PENDING);
    if (at >= 0)
        SetItemPath(at, path);
    return at;
}

BOOL CCtrlPicList::ReplaceItem(const char* path, int index, BOOL check) {
    if (path == nullptr || index < 0 || index >= GetItemCount())
        return FALSE;
    if (check && !IsPlainFile(path))
        return FALSE;
    // A thumbnail of the former file may still be on its way.
    CloseRun();
    const std::string text = check && m_captions ? DisplayName(path) : std::string();
    LVITEM item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = index;
    item.pszText = const_cast<char*>(text.c_str());
    item.iImage = IMG_PENDING;
    // The path changes only once the list has accepted the item, so a failure here leaves the
    // former path in place.
    if (!SetItem(&item))
        return FALSE;
    ChangeItemPath(index, path);
    return TRUE;
}

int CCtrlPicList::InsertEmptyItem(const char* text, int index) {
    const int count = GetItemCount();
    if (index < 0 || index > count)
        index = count;
    else if (index < count)
        CloseRun();
    std::string label;
    if (m_captions) {
        if (text != nullptr)
            label = text;
        else
            pixvane::res::LoadText(10255, label);
    }
    const int at = CCtrlList::InsertItem(index, label.c_str(), IMG_EMPTY);
    // The empty path marks the item as having no file; LoadThumbnails gives such an item IMG_EMPTY
    // on a reset.
    if (at >= 0)
        SetItemPath(at, "");
    return at;
}

BOOL CCtrlPicList::DeleteAllItems() {
    CloseRun();
    FreeAll();
    return CCtrlList::DeleteAllItems();
}

void CCtrlPicList::DeleteSelected() {
    CloseRun();
    // Backwards, so a deletion moves only items already visited. Going forwards with 1 and 2
    // selected, deleting 1 would move 2 into its place and skip it.
    for (int i = GetItemCount() - 1; i >= 0; --i)
        if (GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) {
            FreeItemData(i);
            DeleteItem(i);
        }
}

// The old string is freed before the new one is copied, so path must not be the pointer
// GetItemPath gave for this same item.
void CCtrlPicList::SetItemPath(int index, const char* path) {
    FreeItemData(index);
    SetItemData(index, reinterpret_cast<DWORD_PTR>(new std::string(path ? path : "")));
}

void CCtrlPicList::ChangeItemPath(int index, const char* path) {
    if (auto* held = reinterpret_cast<std::string*>(GetItemData(index)))
        *held = path ? path : "";
    else
        SetItemPath(index, path);
}

void CCtrlPicList::FreeItemData(int index) {
    if (index < 0 || index >= GetItemCount())
        return;
    delete reinterpret_cast<std::string*>(GetItemData(index));
    // Zeroed so that a second call deletes nothing and GetItemPath returns null.
    SetItemData(index, 0);
}

// The pointer is into the item's own string: it is good only until that path changes or the item
// is freed.
const char* CCtrlPicList::GetItemPath(int index) {
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    auto* held = reinterpret_cast<std::string*>(GetItemData(index));
    return held ? held->c_str() : nullptr;
}

int CCtrlPicList::GetItemImage(int index) {
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    return GetItem(&item) ? item.iImage : -1;
}

void CCtrlPicList::SetImage(int index, int image) {
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    item.iImage = image;
    SetItem(&item);
}

int CCtrlPicList::LoadThumbnails(BOOL reset) {
    CloseRun();
    const int count = GetItemCount();
    // An empty item has no file to load: it keeps its own picture.
    if (reset)
        for (int i = 0; i < count; ++i) {
            const char* path = GetItemPath(i);
            SetImage(i, path && *path ? IMG_PENDING : IMG_EMPTY);
        }
    if (count == 0)
        return 0;
    // The map is keyed by item index, the same index that comes back with each thumbnail. Without
    // reset, items that already have a picture are left out.
    m_requests.clear();
    for (int i = 0; i < count; ++i)
        if (GetItemImage(i) == IMG_PENDING) {
            const char* path = GetItemPath(i);
            m_requests[i] = path ? path : "";
        }
    // The run is opened, and 1 returned, even when no item was pending.
    m_loader.StartPaths(m_hWnd, m_images, IMG_NONE, m_requests);
    m_runOpen = true;
    return 1;
}

void CCtrlPicList::OnThumbnailSet(int, int) {}

LRESULT CCtrlPicList::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_THUMBNAIL) {
        // A refill or deletion since the run started may have moved the
        // items its indexes name.
        if (!m_runOpen || !m_loader.IsCurrentRun(wParam))
            return 0;
        // Read only after the run check, because an index from an earlier run may name another
        // item now.
        const int index = CExtThumbMgr::GetThumbIndex(wParam);
        if (index >= 0 && index < GetItemCount()) {
            SetImage(index, static_cast<int>(lParam));
            OnThumbnailSet(index, static_cast<int>(lParam));
        }
        return 0;
    }
    return CCtrlList::WindowProc(msg, wParam, lParam);
}

// LVN_BEGINDRAG is addressed to the parent but passes here first; answering TRUE ends it, so no
// drag starts. The sender is compared so that notices from other windows pass through.
BOOL CCtrlPicList::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg == WM_NOTIFY && !m_drag) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr && hdr->hwndFrom == m_hWnd && hdr->code == LVN_BEGINDRAG) {
            *result = 0;
            return TRUE;
        }
    }
    return CCtrlList::OnChildNotify(msg, wParam, lParam, result);
}
