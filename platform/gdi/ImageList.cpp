/*
 * Keeps lists of same-sized ARGB images that several threads may fill and read. Most adding
 * functions convert and scale a picture before taking the list's lock, then hold it just to store
 * the image and work out its index. Readers get their own QImage under the lock, so ImageList_Draw
 * paints without holding it. CImageList owns one such list and destroys it with itself.
 */
#include "platform/gdi/ImageList.h"

#include <algorithm>
#include <cstring>
#include <utility>

HIMAGELIST ImageList_Create(int cx, int cy, UINT /*flags*/, int initial, int /*grow*/) {
    if (cx <= 0 || cy <= 0)
        return nullptr;
    auto* list = new ImageListObject;
    list->cx = cx;
    list->cy = cy;
    // A negative count is raised to 0, as the cast to an unsigned size would turn it into a huge
    // reservation.
    list->images.reserve(static_cast<std::size_t>(std::max(initial, 0)));
    return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    if (!list)
        return FALSE;
    // The lock dies with the list, so no other thread may still be using it.
    delete list;
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP /*mask*/) {
    if (!list || !image || image->bitCount() != 32)
        return -1;
    QImage copy(image->width(), image->height(), QImage::Format_ARGB32);
    bool alpha = false;
    for (int y = 0; y < image->height(); ++y) {
        // Copied row by row, since the two row strides need not match. Blue, green, red, alpha in
        // memory is the layout of Format_ARGB32 on a little-endian machine.
        std::memcpy(copy.scanLine(y), image->row(y), static_cast<std::size_t>(image->width()) * 4);
        // Looks for one non-zero alpha byte in the whole picture; once found, the test is skipped
        // but rows go on being copied.
        for (int x = 0; x < image->width() && !alpha; ++x)
            alpha = image->row(y)[x * 4 + 3] != 0;
    }
    // A picture written without alpha (all zero) is opaque, as Windows
    // takes it; else decoded thumbnails would not show at all.
    if (!alpha)
        for (int y = 0; y < copy.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(copy.scanLine(y));
            for (int x = 0; x < copy.width(); ++x)
                row[x] |= 0xFF000000u;
        }
    // scaled() ignores the aspect ratio by default, so 48 x 24 put in a 32 x 32 list is stretched
    // to fill it.
    if (copy.width() != list->cx || copy.height() != list->cy)
        copy = copy.scaled(list->cx, list->cy);
    std::lock_guard lock(list->lock);
    list->images.push_back(std::move(copy));
    return static_cast<int>(list->images.size()) - 1;
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
    if (!list || !image || (image->bitCount() != 32 && image->bitCount() != 24))
        return -1;
    // Whole images only: a width of 70 with cx 16 gives 4, and the last 6 columns are dropped.
    // Rows below the list's height are dropped too.
    const int count = image->width() / list->cx;
    if (count <= 0 || image->height() < list->cy)
        return -1;
    // COLORREF has red in the low byte and QRgb has blue there, so the mask colour is reordered
    // before it is compared with pixels.
    const QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
    const int bytes = image->bitCount() / 8;
    // 32-bit bitmaps carry their alpha, unless it is all zero (an opaque
    // picture written without it).
    bool alpha = false;
    for (int y = 0; y < image->height() && bytes == 4 && !alpha; ++y)
        for (int x = 0; x < image->width() && !alpha; ++x)
            alpha = image->row(y)[x * 4 + 3] != 0;
    // Held for the whole strip, so its images get consecutive indices from first even when another
    // thread is adding.
    std::lock_guard lock(list->lock);
    const int first = static_cast<int>(list->images.size());
    for (int k = 0; k < count; ++k) {
        QImage one(list->cx, list->cy, QImage::Format_ARGB32);
        for (int y = 0; y < list->cy; ++y) {
            // The start of image k in this row: k = 2, cx = 16 and 3 bytes a pixel give byte 96.
            const std::uint8_t* from = image->row(y) + std::size_t(k * list->cx) * bytes;
            auto* to = reinterpret_cast<QRgb*>(one.scanLine(y));
            for (int x = 0; x < list->cx; ++x, from += bytes) {
                // Matching compares the colour alone, with alpha masked off. A match becomes 0,
                // fully transparent, whatever alpha the source had.
                const QRgb rgb = qRgb(from[2], from[1], from[0]);
                const int a = alpha ? from[3] : 255;
                to[x] =
                    (rgb & 0xFFFFFF) == (key & 0xFFFFFF) ? 0 : qRgba(from[2], from[1], from[0], a);
            }
        }
        list->images.push_back(std::move(one));
    }
    return first;
}

int ImageList_AddImage(HIMAGELIST list, const QImage& image) {
    if (!list || image.isNull())
        return -1;
    QImage copy = image.convertToFormat(QImage::Format_ARGB32);
    if (copy.width() != list->cx || copy.height() != list->cy)
        copy = copy.scaled(list->cx, list->cy);
    std::lock_guard lock(list->lock);
    list->images.push_back(std::move(copy));
    return static_cast<int>(list->images.size()) - 1;
}

BOOL ImageList_ReplaceImage(HIMAGELIST list, int index, const QImage& image) {
    if (!list || image.isNull())
        return FALSE;
    QImage copy = image.convertToFormat(QImage::Format_ARGB32);
    if (copy.width() != list->cx || copy.height() != list->cy)
        copy = copy.scaled(list->cx, list->cy);
    std::lock_guard lock(list->lock);
    // Checked under the lock, since the count may change until it is taken. An index equal to the
    // count is refused, not appended.
    if (index < 0 || index >= static_cast<int>(list->images.size()))
        return FALSE;
    list->images[static_cast<std::size_t>(index)] = std::move(copy);
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    if (!list)
        return 0;
    std::lock_guard lock(list->lock);
    return static_cast<int>(list->images.size());
}

QImage ImageList_GetImage(HIMAGELIST list, int index) {
    if (!list)
        return {};
    std::lock_guard lock(list->lock);
    if (index < 0 || index >= static_cast<int>(list->images.size()))
        return {};
    // QImage shares its pixels until one side writes, so this is cheap. A later
    // ImageList_ReplaceImage puts another image in the slot and leaves the returned one as it was.
    return list->images[static_cast<std::size_t>(index)];
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    if (!list || !cx || !cy)
        return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT /*style*/) {
    // A null list or an index out of range comes back as a null image, which the test below turns
    // into FALSE.
    const QImage image = ImageList_GetImage(list, index);
    auto* live = static_cast<DeviceContext*>(GdiObject::Lookup(dc, GdiKind::DeviceContext));
    if (image.isNull() || !live || !live->raster())
        return FALSE;
    RasterCopy how;
    how.kind = RasterCopy::Alpha;
    how.sourceAlpha = true;
    // Converted to premultiplied alpha for the blend; the stored image stays unpremultiplied.
    // Source and target rectangles have the same size, so nothing is scaled.
    live->Draw(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), image.rect(),
               QRect(x, y, image.width(), image.height()), how);
    return TRUE;
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
    // Refused while a list is held, as overwriting the handle would leak that list.
    if (m_hImageList)
        return FALSE;
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr;
}

BOOL CImageList::Attach(HIMAGELIST list) {
    if (m_hImageList || !list)
        return FALSE;
    // From here the list belongs to this object, whose destructor destroys it unless Detach is
    // called first.
    m_hImageList = list;
    return TRUE;
}

HIMAGELIST CImageList::Detach() {
    return std::exchange(m_hImageList, nullptr);
}

BOOL CImageList::DeleteImageList() {
    if (!m_hImageList)
        return FALSE;
    // Detach clears the member before the list is destroyed, so a second call, or the destructor
    // after this one, finds null and does nothing.
    return ImageList_Destroy(Detach());
}
