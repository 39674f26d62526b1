#pragma once

// Image lists of the common controls: same-sized images added in turn and
// addressed by index. Filled from loader threads while the window reads
// them, so every access is under the list's lock.

#include <mutex>
#include <vector>

#include <QImage>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DeviceContext.h"

struct ImageListObject {
    int cx = 0, cy = 0;
    mutable std::mutex lock;
    std::vector<QImage> images;
};
using HIMAGELIST = ImageListObject*;

constexpr UINT ILC_MASK = 0x1, ILC_COLOR32 = 0x20, ILC_COLORDDB = 0xFE;
constexpr UINT ILD_NORMAL = 0x0;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// Adds the bitmap (a copy of its pixels, scaled to the list's size when it
// differs); the mask is not used. The new index, -1 on failure.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// Adds the bitmap cut into images of the list's width, left to right;
// pixels of the mask colour become transparent. The index of the first, -1
// on failure.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
// A picture of the list's size (ARGB), added or put in place of image index.
int ImageList_AddImage(HIMAGELIST list, const QImage& image);
BOOL ImageList_ReplaceImage(HIMAGELIST list, int index, const QImage& image);
int ImageList_GetImageCount(HIMAGELIST list);
// A copy of image index, null when out of range.
QImage ImageList_GetImage(HIMAGELIST list, int index);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Draws image index with its top-left corner at (x, y) on the DC's bitmap,
// blended by its alpha. FALSE for an index out of range.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);

// The class library's owner of an image list handle.
class CImageList {
public:
    CImageList() = default;
    virtual ~CImageList() { DeleteImageList(); }
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // FALSE when a list is held already or none can be made.
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    BOOL Attach(HIMAGELIST list);
    HIMAGELIST Detach();
    BOOL DeleteImageList();
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    operator HIMAGELIST() const { return m_hImageList; }
    int Add(HBITMAP image, HBITMAP mask) { return ImageList_Add(m_hImageList, image, mask); }
    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }

    HIMAGELIST m_hImageList = nullptr;
};
