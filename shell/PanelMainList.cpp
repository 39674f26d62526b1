/*
 * Keeps a view's own copies of an album's slides and moves them between the album, files, the
 * clipboard and the screen. Reload clones the album's slides into the view; adding, pasting and
 * deleting change those clones first, and Refresh then writes the whole list back through
 * CopyToAlbum, which tells the other views. A slide with a main item path carries that path as a
 * heap string in its pidl, listed in m_pidls so that only strings made here are freed. A loader
 * fills m_hThumbs with thumbnails, and DecorateThumbnail turns, badges and trims each picture. The
 * loader reads the slides and adds to the image list, so it is stopped before either is replaced
 * and started again afterwards.
 */
#include "shell/PanelMainList.h"

#include <sys/stat.h>

#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "controls/CtrlMenu.h"
#include "controls/ResourcePictures.h"
#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/AlbumItem.h"
#include "core/model/MainDoc.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "imagekit/Bmp.h"
#include "imagekit/Filter.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Brush.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/Icon.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/Menu.h"
#include "platform/win/AsciiCase.h"
#include "resources/ResourceLibrary.h"
#include "services/AppContext.h"
#include "services/Settings.h"
#include "shell/SlideClipboard.h"

namespace fs = std::filesystem;

namespace pixvane::shell {

namespace {

// The extension without its dot and in its own case. A dot before the last slash belongs to a
// folder, so "/a.b/file" gives an empty string.
std::string Extension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

// A path ending in a slash gives an empty name, which DescribeFile refuses.
std::string FileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One icon per MIME type, added on first use.
int IconForType(const QMimeType& type) {
    // The stored numbers are positions in SystemSmallImages, so they hold only while nothing is
    // removed from that list.
    static std::map<std::string, int> indexes;
    const std::string key = type.name().toStdString();
    if (auto it = indexes.find(key); it != indexes.end())
        return it->second;
    // The type's own icon is tried first, then the generic one of its family.
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without the fill they would show around the icon.
    image.fill(Qt::transparent);
    if (!icon.isNull()) {
        QPainter p(&image);
        icon.paint(&p, QRect(0, 0, 16, 16));
    } else {
        // No icon theme: a plain page with a folded corner.
        QPainter p(&image);
        p.setPen(QColor(110, 110, 110));
        p.setBrush(Qt::white);
        p.drawPolygon(
            QPolygon({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)}));
        p.drawLine(10, 1, 10, 4);
        p.drawLine(10, 4, 13, 4);
    }
    const int index = ImageList_AddImage(SystemSmallImages(), image);
    indexes[key] = index;
    return index;
}

std::string LoadTextOr(unsigned id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

// A 32-bit bitmap whose rows run from the top down, which is what the negative height asks for.
// The pixel address is dropped here; code that needs it asks GetObject. The caller deletes the
// bitmap.
HBITMAP NewBitmap(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
}

// A picture of the library, or a plain framed square when it has none, so
// that the fixed images keep their places.
HBITMAP FixedPicture(unsigned id) {
    // Loaded or drawn, the bitmap is the caller's: ResetImageList deletes it once the image list
    // has its copy.
    if (HBITMAP bitmap = LoadResourceBitmap(id))
        return bitmap;
    HBITMAP bitmap = NewBitmap(96, 96);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT r{0, 0, 96, 96};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

// The badge icons, or small drawn marks when the library has none.
HICON BadgeIcon(unsigned id) {
    if (HICON icon = LoadResourceIcon(id))
        return icon;
    HBITMAP colour = NewBitmap(16, 16), mask = NewBitmap(16, 16);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, colour);
    RECT r{1, 1, 15, 15};
    // 229 is the caption badge and gets blue; the sound badge, 230, gets orange.
    HBRUSH fill = CreateSolidBrush(id == 229 ? RGB(40, 90, 200) : RGB(200, 120, 20));
    FillRect(dc, &r, fill);
    DeleteObject(fill);
    SelectObject(dc, mask);
    // In an icon mask white lets the ground through and black shows the colour bitmap, so only the
    // 14 by 14 square is drawn and a clear edge of one pixel stays around it.
    RECT all{0, 0, 16, 16};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SelectObject(dc, old);
    DeleteDC(dc);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect makes its own copies, so both bitmaps are deleted here while the icon
    // lives on.
    DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}

}  // namespace

// Gives a 32-bit bitmap full alpha, but only when every alpha byte is zero. A single other value
// means that the alpha is in use, and the bitmap is left as it is. Bitmaps of another depth or
// without reachable pixels are left alone too.
void MakeOpaque(HBITMAP bitmap) {
    BITMAP bm{};
    if (!bitmap || !GetObject(bitmap, sizeof bm, &bm) || bm.bmBitsPixel != 32 || !bm.bmBits)
        return;
    auto* bytes = static_cast<std::uint8_t*>(bm.bmBits);
    // Counted from the row width in bytes: 96 pixels make 384 bytes, and 384 / 4 * 96 rows gives
    // 9216 pixels.
    const std::size_t pixels = std::size_t(bm.bmWidthBytes) / 4 * std::size_t(bm.bmHeight);
    for (std::size_t i = 0; i < pixels; ++i)
        if (bytes[i * 4 + 3] != 0)
            return;
    for (std::size_t i = 0; i < pixels; ++i)
        bytes[i * 4 + 3] = 0xFF;
}

namespace {

// The thumbnail cache centres a picture of another shape on white bands.
// Those bands are made clear, so the view's own ground shows around the
// picture (a dark theme). Only near-white bands on both opposite edges, of
// about one height, count: a picture's own white edge stays. The row or two
// that JPEG leaves light next to the picture go with the band.
struct Letterbox {
    // Rows or columns of the band on each side, counted in memory order; all zero means that there
    // is nothing to clear.
    int top = 0, bottom = 0, left = 0, right = 0;
};

// Looks at the three colour bytes only; the alpha may still be zero at this point.
bool NearWhite(const std::uint8_t* p) {
    return p[0] >= 244 && p[1] >= 244 && p[2] >= 244;
}

// Works in three steps: count the near-white lines from each edge, widen each count by up to two
// merely light lines, then accept opposite edges only as a pair. In a 96 by 96 bitmap with a
// strict top band of 15 rows, a light row 15 and a bottom band of 16, the top grows to 16 and both
// bands are taken.
Letterbox FindLetterbox(HBITMAP bitmap) {
    Letterbox box;
    BITMAP bm{};
    if (!bitmap || !GetObject(bitmap, sizeof bm, &bm) || bm.bmBitsPixel != 32 || !bm.bmBits)
        return box;
    const auto* bytes = static_cast<const std::uint8_t*>(bm.bmBits);
    const int w = bm.bmWidth, h = bm.bmHeight, stride = bm.bmWidthBytes;
    // Rows are numbered as they lie in memory, so in a bottom-up bitmap top is the lower edge of
    // the picture. ClearLetterbox counts the same way, and the two must stay alike.
    const auto row = [&](int y) {
        for (int x = 0; x < w; ++x)
            if (!NearWhite(bytes + y * stride + x * 4))
                return false;
        return true;
    };
    const auto column = [&](int x) {
        for (int y = 0; y < h; ++y)
            if (!NearWhite(bytes + y * stride + x * 4))
                return false;
        return true;
    };
    int top = 0, bottom = 0, left = 0, right = 0;
    // Each count ends at half the size. A wholly white picture of 96 rows reaches 48 at both ends
    // and is refused below by the test against h / 2, so it is not cleared away.
    while (top < h / 2 && row(top))
        ++top;
    while (bottom < h / 2 && row(h - 1 - bottom))
        ++bottom;
    while (left < w / 2 && column(left))
        ++left;
    while (right < w / 2 && column(w - 1 - right))
        ++right;
    // JPEG leaves the band's last row or two off white next to the picture.
    const auto light = [&](int x, int y) {
        const std::uint8_t* p = bytes + y * stride + x * 4;
        return p[0] >= 208 && p[1] >= 208 && p[2] >= 208;
    };
    const auto lightRow = [&](int y) {
        int n = 0;
        for (int x = 0; x < w; ++x)
            n += light(x, y);
        // Nine tenths of the line must be light: of 96 pixels at least 87, since 86 * 10 is less
        // than 96 * 9.
        return n * 10 >= w * 9;
    };
    const auto lightColumn = [&](int x) {
        int n = 0;
        for (int y = 0; y < h; ++y)
            n += light(x, y);
        return n * 10 >= h * 9;
    };
    // Only a band of two or more strict rows is widened, so a light picture without a band does
    // not gain one here.
    for (int k = 0; k < 2 && top >= 2 && top < h / 2 && lightRow(top); ++k)
        ++top;
    for (int k = 0; k < 2 && bottom >= 2 && bottom < h / 2 && lightRow(h - 1 - bottom); ++k)
        ++bottom;
    for (int k = 0; k < 2 && left >= 2 && left < w / 2 && lightColumn(left); ++k)
        ++left;
    for (int k = 0; k < 2 && right >= 2 && right < w / 2 && lightColumn(w - 1 - right); ++k)
        ++right;
    // Bands of 16 and 14 lines make a pair; 16 and 12 differ by too much, and 20 and 0 is an edge
    // of the picture itself.
    const auto even = [](int a, int b) { return a >= 2 && b >= 2 && std::abs(a - b) <= 3; };
    if (even(top, bottom) && top < h / 2) {
        box.top = top;
        box.bottom = bottom;
    }
    if (even(left, right) && left < w / 2) {
        box.left = left;
        box.right = right;
    }
    return box;
}

// The badges drawn on a band since stay whole.
void ClearLetterbox(HBITMAP bitmap, const Letterbox& box, int badgeWidth) {
    // GetObject fills a whole DIBSECTION only for a DIB section. Its header is needed for the sign
    // of the height, which the plain BITMAP does not tell; other bitmaps stay as they are.
    DIBSECTION ds{};
    if (!bitmap || GetObject(bitmap, sizeof ds, &ds) != int(sizeof ds) ||
        ds.dsBm.bmBitsPixel != 32 || !ds.dsBm.bmBits)
        return;
    const BITMAP& bm = ds.dsBm;
    // The badges stand at the bottom of the picture, the first rows in
    // memory of a bottom-up one.
    const bool bottomUp = ds.dsBmih.biHeight > 0;
    auto* bytes = static_cast<std::uint8_t*>(bm.bmBits);
    const int w = bm.bmWidth, h = bm.bmHeight, stride = bm.bmWidthBytes;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool band =
                y < box.top || y >= h - box.bottom || x < box.left || x >= w - box.right;
            // The badges cover 16 rows from the left edge up to badgeWidth. Their light pixels
            // would otherwise pass for band and be cleared.
            const bool badge = x < badgeWidth && (bottomUp ? y < 16 : y >= h - 16);
            std::uint8_t* p = bytes + y * stride + x * 4;
            // The test per pixel spares darker pixels within a band. Zeroing all four bytes clears
            // the colour with the alpha, as premultiplied pixels need.
            if (band && !badge && p[0] >= 208 && p[1] >= 208 && p[2] >= 208)
                std::memset(p, 0, 4);
        }
}

}  // namespace

// Makes the path absolute and tidies it as text, without following links: "/a/./b/../c/" becomes
// "/a/c". The root keeps its slash. An empty path, or one that can't be made absolute, gives an
// empty string, which SetSlidePidl takes as no path.
std::string NormalisePath(const std::string& path) {
    if (path.empty())
        return {};
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    if (ec)
        return {};
    std::string out = p.lexically_normal().string();
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// One list for the whole program, made on the first call. Callers share it and must not destroy
// it, since IconForType keeps indexes into it.
HIMAGELIST SystemSmallImages() {
    static HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32, 0, 10);
    return list;
}

// lstat looks at the link itself, where stat would report its target. The two extensions count
// even when no such file exists.
bool IsShortcut(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return true;
    const std::string ext = Extension(path);
    return ascii::EqualsNoCase(ext, "desktop") || ascii::EqualsNoCase(ext, "lnk");
}

// With byName the type comes from the extension alone and the file need not exist; without it the
// file must exist and its contents may be looked at. On false, info is left untouched, so a caller
// can try one way and then the other, as AddSlide does.
bool DescribeFile(const std::string& path, bool byName, ShellFileInfo* info) {
    const std::string name = FileName(path);
    if (name.empty())
        return false;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && !byName)
        return false;
    static QMimeDatabase db;
    const QString qpath = QString::fromStdString(path);
    const QMimeType type = exists && !byName
                               ? db.mimeTypeForFile(qpath)
                               : db.mimeTypeForFile(qpath, QMimeDatabase::MatchExtension);
    info->displayName = name;
    info->typeName = type.comment().toStdString();
    info->smallIcon = IconForType(type);
    return true;
}

// Draws into the bottom 16 rows from the left edge: the caption at 0, the sound at 18 beside it or
// at 0 when alone. On a bitmap 96 high both start at row 80. DecorateThumbnail passes the matching
// widths to ClearLetterbox, so a change of places here must be made there too.
void DrawSlideBadges(HBITMAP bitmap, bool caption, bool sound) {
    if (!caption && !sound)
        return;
    // Made on the first call that has a badge to draw and then kept for all later ones, so they
    // are not destroyed here.
    static HICON captionIcon = BadgeIcon(229);
    static HICON soundIcon = BadgeIcon(230);
    BITMAP bm{};
    if (!bitmap || !GetObject(bitmap, sizeof bm, &bm))
        return;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const int y = bm.bmHeight - 16;
    if (caption)
        DrawIcon(dc, 0, y, captionIcon);
    if (sound)
        DrawIcon(dc, caption ? 18 : 0, y, soundIcon);
    SelectObject(dc, old);
    DeleteDC(dc);
}

// Makes a group named after the folder, without spaces or tabs at either end, and makes its first
// album the current one. False when there is no project, no group was made or the group has no
// album; the current album is then left as it was.
bool CreateFolderGroup(CProject* project, const std::string& folderName) {
    if (project == nullptr)
        return false;
    std::string name = folderName;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!name.empty() && blank(name.back()))
        name.pop_back();
    name.erase(name.begin(), std::find_if_not(name.begin(), name.end(), blank));
    CAlbumGrp* group = project->NewGroup(name.c_str());
    if (group == nullptr || group->GetAlbumCount() == 0)
        return false;
    project->SetCurrentAlbum(group->GetAlbum(0));
    return true;
}

}  // namespace pixvane::shell

using namespace pixvane::shell;

CPanelMainList::CExtThumbMgr2::CExtThumbMgr2(CExtThumbCache* cache) : CExtThumbMgr(cache) {}

CPanelMainList::CExtThumbMgr2::~CExtThumbMgr2() {
    // Stopped here and not left to the base class, because this class's own part is gone once this
    // destructor ends.
    Stop(1000);
}

void CPanelMainList::CExtThumbMgr2::StartItems(HWND view, HIMAGELIST images, int fallback,
                                               const std::map<int, std::string>& items) {
    StartPaths(view, images, fallback, items);
}

// Finishes one loaded picture; index counts into the slides that StartThumbnails handed over. The
// order matters: turn, measure the bands, make opaque, draw the badges, clear the bands. The
// bitmap may be replaced by a new one, so the caller must go on with the handle it finds in
// *bitmap.
void CPanelMainList::CExtThumbMgr2::DecorateThumbnail(int index, HBITMAP* bitmap) {
    if (bitmap == nullptr || *bitmap == nullptr || index < 0 ||
        index >= static_cast<int>(m_slides.size()) || m_slides[index] == nullptr)
        return;
    CSlide* slide = m_slides[index];
    if (const CAlbumItem* item = slide->GetMainItem()) {
        // Quarter turns, kept to 0 to 3: a rotation of 5 becomes 1 and one of -1 becomes 3. When
        // both flips are set they add two more, so 3 turns with both flips end as (3 + 2) & 3 = 1
        // turn and no flip.
        int turns = item->GetRotation() & 3;
        bool mirror = item->GetFlip(TRUE) != 0, flip = item->GetFlip(FALSE) != 0;
        if (mirror && flip) {
            // Both flips are half a turn.
            turns = (turns + 2) & 3;
            mirror = flip = false;
        }
        if (turns != 0 || mirror || flip) {
            BITMAP bm{};
            GetObject(*bitmap, sizeof bm, &bm);
            PLDIBSection source;
            source.Create(bm.bmWidth, bm.bmHeight, 32, true);
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = bm.bmWidth;
            // The negative height asks for rows from the top down, the order in which they are
            // copied into the source line by line.
            info.bmiHeader.biHeight = -bm.bmHeight;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            std::vector<std::uint32_t> pixels(std::size_t(bm.bmWidth) * bm.bmHeight);
            GetDIBits(nullptr, *bitmap, 0, bm.bmHeight, pixels.data(), &info, DIB_RGB_COLORS);
            for (int y = 0; y < bm.bmHeight; ++y)
                std::memcpy(source.GetLine(y), &pixels[std::size_t(y) * bm.bmWidth],
                            std::size_t(bm.bmWidth) * 4);
            auto turned = std::make_unique<PLDIBSection>();
            if (turns != 0)
                PLFilterRotate(turns * 90).Apply(&source, turned.get());
            else
                turned->CreateCopy(source);
            // Read after the turn, because a quarter turn swaps width and height. The flips below
            // therefore work on the turned picture.
            const int w = turned->GetWidth(), h = turned->GetHeight();
            if (mirror)
                for (int y = 0; y < h; ++y) {
                    auto* row = reinterpret_cast<std::uint32_t*>(turned->GetLine(y));
                    std::reverse(row, row + w);
                }
            // Swaps rows from both ends towards the middle; with an odd height the middle row
            // stays where it is.
            if (flip)
                for (int y = 0; y < h / 2; ++y)
                    std::swap_ranges(turned->GetLine(y), turned->GetLine(y) + 4 * w,
                                     turned->GetLine(h - 1 - y));
            // Detach hands the new bitmap over, and the old one is deleted only then. If there is
            // none, the unturned picture is kept.
            if (HBITMAP result = turned->Detach()) {
                DeleteObject(*bitmap);
                *bitmap = result;
            }
        }
    }
    const bool caption = slide->GetCaptionCount() > 0;
    const bool sound = !slide->GetSound(nullptr).IsEmpty();
    // Measured before the badges are drawn: a badge standing on a band would make its rows fail
    // the near-white test.
    const Letterbox box = FindLetterbox(*bitmap);
    // Decoded pictures come without alpha, which reads as opaque; badges
    // drawn on them, or clear bands, would make the rest transparent.
    MakeOpaque(*bitmap);
    DrawSlideBadges(*bitmap, caption, sound);
    // 34 is the sound badge's place at 18 plus its 16 pixels; a single badge takes 16.
    ClearLetterbox(*bitmap, box, caption && sound ? 34 : caption || sound ? 16 : 0);
}

CPanelMainList::CPanelMainList() = default;

CPanelMainList::~CPanelMainList() {
    // The loader must be at rest before the path strings and the image list go.
    m_loader.Stop(1000);
    // What is still listed here was not freed before: FreePidl takes a string off the list when it
    // deletes it.
    for (void* pidl : m_pidls)
        delete static_cast<std::string*>(pidl);
    if (m_hThumbs)
        ImageList_Destroy(m_hThumbs);
}

// The time that follows the slide is kept with the next slide. For the last slide it comes from
// the view's end transition or, when the view has none, from the album's. A slide that is not in
// this view gives 0.
double CPanelMainList::GetSlideTime(const CSlide* slide) const {
    const int index = IndexOfSlide(slide);
    if (index < 0)
        return 0;
    double time = 0;
    if (index + 1 < GetCount()) {
        if (const CSlide* next = GetSlide(index + 1, FALSE))
            next->GetTimes(nullptr, &time, nullptr);
        return time;
    }
    std::string name;
    if (GetEndTransition(&name, &time))
        return time;
    if (m_pAlbum)
        m_pAlbum->GetTransition(nullptr, &time);
    return time;
}

// Adds to the list in view order without emptying it first. The pointers stay the view's and end
// with RemoveSlide or FreeAllSlides.
void CPanelMainList::AppendSlides(std::vector<CSlide*>& list, BOOL selectedOnly) const {
    for (int i = 0, n = GetCount(); i < n; ++i)
        if (!selectedOnly || IsSelected(i))
            if (CSlide* slide = GetSlide(i, FALSE))
                list.push_back(slide);
}

// Compares addresses, so the album's own copy of a slide is not found, only the view's. Null gives
// -1.
int CPanelMainList::IndexOfSlide(const CSlide* slide) const {
    for (int i = 0, n = GetCount(); i < n; ++i)
        if (slide != nullptr && GetSlide(i, FALSE) == slide)
            return i;
    return -1;
}

void CPanelMainList::OnUpdate(LPARAM hint, CObject* sender) {
    // Broadcast sends with this view's own sender. Without this test the view would answer its own
    // change by loading again what it has just written.
    if (sender != nullptr && sender == GetUpdateSender())
        return;
    if (hint == kHintProject || hint == kHintAlbumChanged) {
        CAlbum* album = GetActiveAlbum();
        if (album == nullptr)
            return;
        m_pAlbum = album;
        Reload();
    } else if (hint == kHintSlideTimes) {
        // For changed times the slides are copied in place, so the items need not be rebuilt as
        // Reload does.
        if (CAlbum* album = GetActiveAlbum())
            m_pAlbum = album;
        SyncFromAlbum();
        RefreshItems(FALSE);
        // The loader was stopped for the copy; pending items still want theirs.
        if (!m_loader.IsRunning() && IsThumbnailView() && !m_editing)
            StartThumbnails(GetHwnd());
    }
}

// Without load this only stops the loader. With setStates it also rebuilds the image list and
// gives each item its starting image, which has to come before the loader starts: that fills in
// the pictures of pending items.
void CPanelMainList::UpdateItemStates(BOOL load, BOOL setStates) {
    StopThumbnails(1000);
    if (!load || !IsThumbnailView())
        return;
    if (setStates) {
        ResetImageList();
        for (int i = 0, n = GetCount(); i < n; ++i) {
            CSlide* slide = GetSlide(i, FALSE);
            if (slide == nullptr)
                continue;
            if (slide->GetItemCount(-1) > 0)
                SetItemImage(i, THUMB_PENDING);
            else
                SetItemImage(i, slide->GetOwnSound().IsEmpty() ? THUMB_EMPTY : THUMB_EMPTY_SOUND);
        }
    }
    StartThumbnails(GetHwnd());
}

void CPanelMainList::Refresh() {
    if (m_pAlbum == nullptr)
        return;
    // Writes the view out to the album; SyncFromAlbum goes the other way.
    CopyToAlbum(m_pAlbum);
}

void CPanelMainList::RefreshItems(BOOL force) {
    bool reload = false;
    // RefreshItem stands first so that it runs for every item. With reload in front, the first
    // true would skip the rest.
    for (int i = 0, n = GetCount(); i < n; ++i)
        reload = RefreshItem(i, force) || reload;
    if (reload || force)
        UpdateItemStates(TRUE, TRUE);
}

// This base has no end transition. The false makes GetSlideTime fall back on the album's and
// CopyToAlbum leave the album's as it is.
BOOL CPanelMainList::GetEndTransition(std::string*, double*) const {
    return FALSE;
}

BOOL CPanelMainList::SetEndTransition(const std::string&, double) {
    return FALSE;
}

void CPanelMainList::Reload() {
    if (m_pAlbum == nullptr)
        return;
    StopThumbnails(1000);
    DeleteAllItems();
    // Counted apart from i so that a refused slide leaves no gap: if the second of three is
    // refused, the third goes to index 1. The slides are added without refresh, since that would
    // empty the album while it is being read.
    int next = 0;
    for (int i = 0; i < m_pAlbum->GetSlideCount(); ++i) {
        CSlide* clone = m_pAlbum->GetSlide(i)->Clone();
        // The album's copy may carry an item-id list of a view: it is not ours.
        clone->SetPidl(nullptr);
        if (AddSlide(clone, next, FALSE))
            ++next;
        else
            delete clone;
    }
    UpdateItemStates(TRUE, TRUE);
}

// On TRUE the view owns the slide; on FALSE the caller still does and must delete it. A negative
// index appends. The item's place goes to *item, which is written only on success.
BOOL CPanelMainList::AddSlide(CSlide* slide, int index, BOOL refresh, int* item) {
    if (slide == nullptr)
        return FALSE;
    if (index < 0)
        index = GetCount();
    const std::string path = slide->GetMainItemPath();
    std::string name, type;
    int image = 0;
    if (!path.empty()) {
        ShellFileInfo info;
        // The second try goes by name alone, so a slide whose file is missing still gets its item.
        if (!DescribeFile(path, false, &info) && !DescribeFile(path, true, &info))
            return FALSE;
        name = info.displayName;
        type = info.typeName;
        image = IsThumbnailView() ? THUMB_PENDING : info.smallIcon;
    } else {
        name = LoadTextOr(10255);
        type = LoadTextOr(10263);
        image = GetEmptySlideImage(!slide->GetOwnSound().IsEmpty());
    }
    // Set before the item is inserted, so the slide already has its path when InsertItem gets it.
    SetSlidePidl(slide, path);
    const int at = InsertItem(slide, index, name, type, image);
    if (at < 0) {
        // Not taken: the caller keeps the slide.
        FreePidl(slide);
        return FALSE;
    }
    if (item != nullptr)
        *item = at;
    // This list only owns the slides and is in order of adding, not of view: a slide inserted at
    // index 0 still goes last here. Positions come from GetSlide.
    m_slides.emplace_back(slide);
    if (refresh)
        Refresh();
    return TRUE;
}

// Returns the number of slides added, 0 or 1, so that callers can add it both to their count and
// to the next index.
int CPanelMainList::InsertFile(const std::string& path, int index, BOOL refresh, int* item) {
    // No shortcuts, folders or other objects; only the slide extensions.
    if (IsShortcut(path) || !IsSlideFile(NormalisePath(path)))
        return 0;
    if (index < 0)
        index = GetCount();
    std::unique_ptr<CSlide> slide = MakeSlide(NormalisePath(path));
    slide->SetContainer(this);
    // Must run before AddSlide: until then the slide at index is the one that will follow the new
    // one, and its time is needed.
    FitVideoSlide(slide.get(), index);
    if (!AddSlide(slide.get(), index, refresh, item))
        return 0;
    // AddSlide has taken ownership; on the return above the pointer deletes the refused slide.
    slide.release();
    return 1;
}

int CPanelMainList::InsertBlankSlide(int index, BOOL refresh) {
    auto slide = std::make_unique<CSlide>();
    slide->SetContainer(this);
    int item = -1;
    if (!AddSlide(slide.get(), index, refresh, &item))
        return -1;
    slide.release();
    return item;
}

// Moves index past what was added and collects folders for the caller instead of opening them.
// index has to be a real position, as it is counted up from its value. Nothing is written to the
// album here; that is left to the caller.
int CPanelMainList::InsertDroppedFiles(HDROP drop, int& index, std::vector<std::string>& folders) {
    int added = 0;
    const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        char path[4096];
        if (DragQueryFile(drop, i, path, sizeof path) == 0)
            continue;
        struct stat st {};
        if (!IsShortcut(path) && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
            folders.emplace_back(path);
        } else if (HasSlideExtension(path)) {
            const int n = InsertFile(path, index, FALSE);
            index += n;
            added += n;
        }
    }
    return added;
}

// Adds a folder's slide files by name and, with groupPerFolder, then does the same for each
// subfolder. The result counts the slides of all levels.
int CPanelMainList::AddFolder(const std::string& folder, int index, BOOL refresh,
                              BOOL groupPerFolder) {
    if (index < 0)
        index = GetCount();
    // Listings come in no order here; the user sees them by name.
    std::vector<fs::path> entries;
    std::error_code ec;
    // An error ends the listing; the entries read until then are still used.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> subfolders;
    int added = 0;
    bool grouped = false;
    for (const fs::path& entry : entries) {
        const std::string path = entry.string();
        std::error_code kind;
        // Links to folders are not followed, so a link back to a parent can't make the recursion
        // endless.
        if (groupPerFolder && !IsShortcut(path) && fs::is_directory(entry, kind)) {
            subfolders.push_back(path);
            continue;
        }
        if (!HasSlideExtension(path))
            continue;
        // The group is made at the first slide file, so a folder holding only subfolders gets
        // none. If it can't be made, this folder and those below it add nothing.
        if (groupPerFolder && !grouped) {
            grouped = true;
            if (!m_newGroup || !m_newGroup(fs::path(NormalisePath(folder)).filename().string()))
                return 0;
            index = 0;
        }
        const int n = InsertFile(path, index, FALSE);
        added += n;
        index += n;
    }
    // Written back before the subfolders are read, since each of them may start a group of its
    // own.
    if (refresh && added > 0)
        Refresh();
    if (groupPerFolder)
        for (const std::string& sub : subfolders)
            added += AddFolder(sub, 0, refresh, groupPerFolder);
    return added;
}

// Works in two passes. The first empties the selected items and destroys their slides while
// indexes and selection hold still; the second removes the emptied items.
void CPanelMainList::DeleteSelected() {
    StopThumbnails(1000);
    int removed = 0;
    for (int i = GetCount() - 1; i >= 0; --i) {
        if (!IsSelected(i))
            continue;
        if (CSlide* slide = GetSlide(i, FALSE)) {
            // The item lets go of the slide before it is destroyed, so it is never left with a
            // dead pointer.
            SetSlide(i, nullptr);
            RemoveSlide(slide);
            ++removed;
        }
    }
    if (removed > 0) {
        // From the end, so that a removal does not shift the items still to be looked at.
        for (int i = GetCount() - 1; i >= 0; --i)
            if (GetSlide(i, FALSE) == nullptr)
                DeleteItem(i);
        Refresh();
    }
    UpdateItemStates(TRUE, TRUE);
}

void CPanelMainList::CopyAlbumItems() {
    std::vector<CSlide*> selected;
    AppendSlides(selected, TRUE);
    if (selected.empty())
        return;
    CopySlides(std::vector<const CSlide*>(selected.begin(), selected.end()));
}

// Slides from the clipboard win over files when both are there. The album is written once for the
// whole paste, and the loader is started again even when nothing was added, because it was stopped
// above.
void CPanelMainList::Paste(int index) {
    COleDataObject data;
    if (!data.AttachClipboard())
        return;
    StopThumbnails(1000);
    int added = 0;
    const UINT format = AlbumItemsFormat();
    if (format != 0 && data.IsDataAvailable(static_cast<CLIPFORMAT>(format)))
        added = PasteAlbumItems(&data, index);
    else if (data.IsDataAvailable(CF_HDROP))
        added = PasteFiles(&data, index);
    if (added > 0)
        Refresh();
    if (IsThumbnailView())
        StartThumbnails(GetHwnd());
}

int CPanelMainList::PasteAlbumItems(COleDataObject* data, int index) {
    m_pasteError.clear();
    const UINT format = AlbumItemsFormat();
    HGLOBAL block = format != 0 ? data->GetGlobalData(static_cast<CLIPFORMAT>(format)) : nullptr;
    if (block == nullptr)
        return 0;
    // Any program may have put the block there: read it whole or not at all.
    SlideBatch batch = ReadAlbumItems(GlobalLock(block), GlobalSize(block));
    // The global block belongs to the receiver, so it is unlocked and freed here once the batch
    // has been read.
    GlobalUnlock(block);
    GlobalFree(block);
    m_pasteError = batch.error;
    int added = 0;
    // A slide the view refuses is deleted with the batch, and the others still go in.
    for (auto& slide : batch.slides) {
        slide->SetContainer(this);
        if (!AddSlide(slide.get(), index, FALSE))
            continue;
        slide.release();
        ++added;
        // A negative index means the end and must stay negative; counted up, it would turn into 0
        // and send the next slide to the front.
        if (index >= 0)
            ++index;
    }
    return added;
}

int CPanelMainList::PasteFiles(COleDataObject* data, int index) {
    STGMEDIUM medium{};
    if (!data->GetData(CF_HDROP, &medium))
        return 0;
    int added = 0;
    for (const std::string& path : pixvane::ui::ReadDropFiles(medium.hGlobal)) {
        const int n = InsertFile(path, index, FALSE);
        added += n;
        if (index >= 0)
            index += n;
    }
    // Frees the dropped file list, so it comes after the last path has been read.
    ReleaseStgMedium(&medium);
    return added;
}

BOOL CPanelMainList::CanPaste() const {
    return CanPasteSlides();
}

int CPanelMainList::GetFirstSelectedIndex() const {
    for (int i = 0, n = GetCount(); i < n; ++i)
        if (IsSelected(i))
            return i;
    return -1;
}

CSlide* CPanelMainList::GetFirstSelectedSlide() const {
    const int index = GetFirstSelectedIndex();
    return index >= 0 ? GetSlide(index, FALSE) : nullptr;
}

void CPanelMainList::ShowContextMenu(int index, int x, int y) {
    CSlide* slide = GetSlide(index, FALSE);
    if (slide == nullptr)
        return;
    CCtrlMenu menu;
    if (!menu.LoadMenuById(131))
        return;
    menu.LoadToolbarImages(141);
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr)
        return;
    const UINT grey = MF_BYCOMMAND | MF_GRAYED;
    // Without a main item there is nothing for the album picture, pan and zoom or compose commands
    // to work on. The numbers are those of the command enum in PanelMain.h.
    if (slide->GetMainItem() == nullptr) {
        for (UINT id : {32784u, 33064u, 32873u, 32832u})
            popup->EnableMenuItem(id, grey);
    } else {
        CProject* project = GetAppContext()->GetProject();
        if (project == nullptr || !project->GetMenu().HasMenuType(0))
            popup->EnableMenuItem(32784, grey);
    }
    // Shuffle and compose need at least two selected slides.
    if (GetSelectedCount() < 2) {
        popup->EnableMenuItem(32794, grey);
        popup->EnableMenuItem(32832, grey);
    }
    if (!CanPaste())
        popup->EnableMenuItem(33098, grey);
    CWnd* wnd = GetWnd();
    // The slide commands are handled by the page around the view, so the menu's messages go to the
    // parent when there is one.
    CWnd* owner = wnd != nullptr && wnd->GetParent() != nullptr ? wnd->GetParent() : wnd;
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, owner);
}

// The wait is 1000 whatever the caller passes.
void CPanelMainList::StopThumbnails(DWORD) {
    m_loader.Stop(1000);
    // What the stopped run left queued may name items or images that are
    // about to change: none of it is taken.
    m_runOpen = false;
}

// A picture is taken only from the newest run, and only while that run has not been stopped.
bool CPanelMainList::IsCurrentThumbnail(WPARAM wParam) const {
    return m_runOpen && m_loader.IsCurrentRun(wParam);
}

// Hands the loader the view's present state: a path for each item and the slides for
// DecorateThumbnail. Both follow positions, so the run has to be started anew after items move.
void CPanelMainList::StartThumbnails(HWND window) {
    m_thumbMap.clear();
    for (int i = 0, n = GetCount(); i < n; ++i)
        if (CSlide* slide = GetSlide(i, TRUE)) {
            // The path kept in the pidl comes first; the main item's path serves slides without
            // one.
            std::string path = PathOfPidl(slide);
            if (path.empty())
                path = slide->GetMainItemPath();
            m_thumbMap[i] = path;
        }
    StopThumbnails(1000);
    // Replaced only after the stop, because DecorateThumbnail reads this list.
    m_loader.Slides().clear();
    AppendSlides(m_loader.Slides(), FALSE);
    // During an edit the lists are brought up to date but no run starts; EndSlideEdit starts it.
    if (m_editing)
        return;
    m_loader.StartItems(window, m_hThumbs, THUMB_FALLBACK, m_thumbMap);
    m_runOpen = true;
}

// Builds a new list whose first images are the fixed ones. Their order here must match the THUMB_
// constants, which are used as indexes into it.
void CPanelMainList::ResetImageList() {
    // The loader adds to the list being replaced.
    StopThumbnails(1000);
    HIMAGELIST old = m_hThumbs;
    m_hThumbs = ImageList_Create(96, 96, ILC_COLOR32, 0, 10);
    for (unsigned id : {173u, 206u, 182u, 182u}) {
        HBITMAP bitmap = FixedPicture(id);
        // The count before an addition is the index the next picture will get, so the sound mark
        // lands on the THUMB_EMPTY_SOUND picture alone.
        if (ImageList_GetImageCount(m_hThumbs) == THUMB_EMPTY_SOUND)
            DrawSlideBadges(bitmap, false, true);
        ImageList_Add(m_hThumbs, bitmap, nullptr);
        DeleteObject(bitmap);
    }
    HBITMAP blank = nullptr;
    MakeBlankSlideImage(&blank, FALSE);
    ImageList_Add(m_hThumbs, blank, nullptr);
    DeleteObject(blank);
    // The view gets the new list before the old one is destroyed, so it does not draw from a dead
    // list.
    SetImageList(m_hThumbs);
    if (old)
        ImageList_Destroy(old);
}

// Draws a framed white square with a centred text: 96 by 96, or within a 141 by 131 picture when
// large. The caller deletes the bitmap.
void CPanelMainList::MakeBlankSlideImage(HBITMAP* bitmap, BOOL large) {
    const int width = large ? 141 : 96, height = large ? 131 : 96;
    HDC screen = GetDC(nullptr);
    *bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, *bitmap);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    RECT fill = large ? RECT{0, 0, 140, 131} : RECT{0, 0, 96, 96};
    FillRect(dc, &fill, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const std::string text = LoadTextOr(10474);
    RECT square{0, 0, 96, 96};
    RECT box = square;
    // Only measures the text, to centre it below. A text of 60 by 26 gets the box 18, 35, 78, 61;
    // in the large picture the shift by 42 and 13 makes it 60, 48, 120, 74.
    DrawText(dc, text.c_str(), -1, &box, DT_CENTER | DT_CALCRECT | DT_NOPREFIX);
    const int bw = box.right - box.left, bh = box.bottom - box.top;
    box = RECT{(96 - bw) / 2, (96 - bh) / 2, (96 - bw) / 2 + bw, (96 - bh) / 2 + bh};
    if (large)
        for (RECT* r : {&square, &box})
            *r = RECT{r->left + 42, r->top + 13, r->right + 42, r->bottom + 13};
    const COLORREF silver = RGB(192, 192, 192);
    HBRUSH frame = CreateSolidBrush(silver);
    FrameRect(dc, &square, frame);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, silver);
    DrawText(dc, text.c_str(), -1, &box, DT_CENTER | DT_NOPREFIX);
    // A small box on the left and two upright lines: a frame one pixel wide is a line. The last
    // one covers column 140, which the white fill leaves out.
    if (large)
        for (RECT r : {RECT{3, 52, 35, 76}, RECT{39, 0, 40, 131}, RECT{140, 0, 141, 131}})
            FrameRect(dc, &r, frame);
    DeleteObject(frame);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
}

void CPanelMainList::SyncFromAlbum() {
    // The loader reads the view's slides: not while they are rewritten.
    StopThumbnails(1000);
    if (m_pAlbum == nullptr)
        return;
    // Slides are matched by position, and those beyond the shorter list are left alone.
    const int n = std::min(m_pAlbum->GetSlideCount(), GetCount());
    for (int i = 0; i < n; ++i) {
        CSlide* view = GetSlide(i, FALSE);
        const CSlide* album = m_pAlbum->GetSlide(i);
        if (view == nullptr || album == nullptr)
            continue;
        // CopyFrom may bring along the album slide's pidl and container, so the view's own are put
        // back. Otherwise FreePidl would no longer find this slide's string.
        void* pidl = view->GetPidl();
        view->CopyFrom(*album);
        view->SetPidl(pidl);
        view->SetContainer(this);
    }
}

void CPanelMainList::CopyToAlbum(CAlbum* album) {
    if (album == nullptr)
        return;
    // The album's slides are replaced outright, so pointers to its former slides are dead after
    // this call.
    album->DeleteAllSlides();
    for (int i = 0, n = GetCount(); i < n; ++i)
        if (const CSlide* slide = GetSlide(i, FALSE))
            if (CSlide* copy = album->InsertSlideCopy(slide, -1))
                copy->SetPidl(nullptr);  // the view's, freed with its slide
    std::string name;
    double seconds = 0;
    if (GetEndTransition(&name, &seconds))
        album->SetTransition(name.c_str(), &seconds);
    // The notices come last, when the album is complete again, as those who get them may read it
    // at once.
    album->NotifyOwner();
    if (CProject* project = GetAppContext()->GetProject())
        project->GetMenu().RefreshPages(3);
    Broadcast(kHintSlidesChanged);
}

// Sets a video slide's picture time so that it and the transition times on both sides together
// fill the play length. With a length of 10, an own time of 2 and a following time of 3 it is 5;
// with a length of 4 it would be -1 and becomes 0. Slides of another kind are left alone.
void CPanelMainList::FitVideoSlide(CSlide* slide, int index) {
    const CAlbumItem* item = slide != nullptr ? slide->GetMainItem() : nullptr;
    if (item == nullptr || item->GetKind() != 3)
        return;
    double following = 0;
    std::string name;
    // At the end no slide follows, so the end transition's time counts, or the setting when the
    // view has none.
    if (index < 0 || index == GetCount()) {
        if (!GetEndTransition(&name, &following))
            following = GetSettingInt("EffDelay", 2);
    } else if (const CSlide* next = GetSlide(index, FALSE)) {
        next->GetTimes(nullptr, &following, nullptr);
    } else {
        following = GetSettingInt("EffDelay", 2);
    }
    double own = 0;
    slide->GetTimes(nullptr, &own, nullptr);
    slide->SetPictureTime(std::max(0.0, item->GetPlayLength(FALSE) - own - following));
}

// Compares by position and adds the indexes that differ. Slides beyond the shorter list are not
// reported.
void CPanelMainList::CollectChangedSlides(bool (*differs)(const CSlide*, const CSlide*),
                                          const CAlbum* album, std::vector<int>& indexes) const {
    if (album == nullptr || differs == nullptr)
        return;
    const int n = std::min(album->GetSlideCount(), GetCount());
    for (int i = 0; i < n; ++i)
        if (differs(GetSlide(i, FALSE), album->GetSlide(i)))
            indexes.push_back(i);
}

void CPanelMainList::Broadcast(LPARAM hint) {
    if (CMainDoc* doc = GetAppContext()->GetDocument())
        doc->UpdateAllViews(nullptr, hint, GetUpdateSender());
}

// The strings go first, since FreePidl finds each one through its slide.
void CPanelMainList::FreeAllSlides() {
    StopThumbnails(1000);
    for (auto& slide : m_slides)
        FreePidl(slide.get());
    m_slides.clear();
}

void CPanelMainList::BeginSlideEdit() {
    // Set before the stop, so that StartThumbnails starts no new run until EndSlideEdit.
    m_editing = true;
    StopThumbnails(1000);
}

void CPanelMainList::EndSlideEdit() {
    // Cleared first, or StartThumbnails would return without starting a run.
    m_editing = false;
    if (IsThumbnailView())
        StartThumbnails(GetHwnd());
}

// The cast holds only for pointers to std::string, as SetSlidePidl stores them. Null gives an
// empty path.
std::string CPanelMainList::PathOfPidl(const CSlide* slide) {
    const auto* path =
        slide != nullptr ? static_cast<const std::string*>(slide->GetPidl()) : nullptr;
    return path != nullptr ? *path : std::string();
}

// Destroys the slide when the view owns it, so the caller must not use the pointer afterwards. The
// string is freed first because it is reached through the slide.
void CPanelMainList::RemoveSlide(CSlide* slide) {
    FreePidl(slide);
    auto it = std::find_if(m_slides.begin(), m_slides.end(),
                           [slide](const auto& owned) { return owned.get() == slide; });
    if (it != m_slides.end())
        m_slides.erase(it);
}

void CPanelMainList::SetSlidePidl(CSlide* slide, const std::string& path) {
    // Whatever the slide carried is left alone: it may be another slide's.
    const std::string normal = NormalisePath(path);
    if (normal.empty()) {
        slide->SetPidl(nullptr);
        return;
    }
    auto* pidl = new std::string(normal);
    // Listed so that FreePidl and the destructor know the string as this view's to delete.
    m_pidls.push_back(pidl);
    slide->SetPidl(pidl);
}

void CPanelMainList::FreePidl(CSlide* slide) {
    if (slide == nullptr || slide->GetPidl() == nullptr)
        return;
    // Only lists this view made: a copy of another's slide may carry one.
    auto it = std::find(m_pidls.begin(), m_pidls.end(), slide->GetPidl());
    if (it != m_pidls.end()) {
        delete static_cast<std::string*>(*it);
        m_pidls.erase(it);
    }
    // Cleared for a foreign pointer too; only the string behind that one is left alive.
    slide->SetPidl(nullptr);
}
