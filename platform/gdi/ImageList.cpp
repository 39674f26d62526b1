#include "platform/gdi/ImageList.h"

#include <algorithm>
#include <cstring>

HIMAGELIST ImageList_Create(int cx, int cy, UINT /*flags*/, int initial, int /*grow*/) {
    if (cx <= 0 || cy <= 0)
        return nullptr;
    auto* list = new ImageListObject;
    list->cx = cx;
    list->cy = cy;
    list->images.reserve(static_cast<std::size_t>(std::max(initial, 0)));
    return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    if (!list)
        return FALSE;
    delete list;
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP /*mask*/) {
    if (!list || !image || image->bitCount() != 32)
        return -1;
    QImage copy(image->width(), image->height(), QImage::Format_ARGB32);
    for (int y = 0; y < image->height(); ++y)
        std::memcpy(copy.scanLine(y), image->row(y), static_cast<std::size_t>(image->width()) * 4);
    if (copy.width() != list->cx || copy.height() != list->cy)
        copy = copy.scaled(list->cx, list->cy);
    std::lock_guard lock(list->lock);
    list->images.push_back(std::move(copy));
    return static_cast<int>(list->images.size()) - 1;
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
    const QImage image = ImageList_GetImage(list, index);
    auto* live = static_cast<DeviceContext*>(GdiObject::Lookup(dc, GdiKind::DeviceContext));
    if (image.isNull() || !live || !live->raster())
        return FALSE;
    RasterCopy how;
    how.kind = RasterCopy::Alpha;
    how.sourceAlpha = true;
    live->Draw(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), image.rect(),
               QRect(x, y, image.width(), image.height()), how);
    return TRUE;
}
