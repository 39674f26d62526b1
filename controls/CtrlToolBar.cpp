/*
 * Loads one resource bitmap into three image lists, for the bar's normal, hot and disabled
 * buttons, and keeps them until the next load or the end of the bar. The three sets are made from
 * separate copies and handed to the window only once all have succeeded; a failure on the way
 * frees the new objects and leaves the old sets in use. The bar owns the lists, and the CCtrlTbBmp
 * members own the bitmaps they were cut from.
 */
#include "controls/CtrlToolBar.h"

#include <cstring>

#include "media/filter/ImageProcessor.h"
#include "resources/BitmapFile.h"
#include "resources/Bitmaps.h"

CCtrlTbBmp::~CCtrlTbBmp() {
    if (m_bitmap)
        DeleteObject(m_bitmap);
}

void CCtrlTbBmp::Attach(HBITMAP bitmap) {
    // Attaching the bitmap already held must not delete it.
    if (m_bitmap && m_bitmap != bitmap)
        DeleteObject(m_bitmap);
    m_bitmap = bitmap;
}

namespace {

HBITMAP MakeBitmap(const pixvane::res::Bitmap& picture) {
    BITMAPINFO info{};
    // The positive height makes a bottom-up bitmap; the pixel rows are copied in the order they
    // have, 4 bytes a pixel.
    info.bmiHeader =
        BITMAPINFOHEADER{40, picture.width, picture.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits)
        std::memcpy(bits, picture.pixels.data(), picture.pixels.size() * 4);
    return bitmap;
}

}  // namespace

CCtrlToolBar::CCtrlToolBar(int imageWidth, int imageHeight)
    : m_imageWidth(imageWidth), m_imageHeight(imageHeight) {}

CCtrlToolBar::~CCtrlToolBar() {
    // The lists go with the bar; the window no longer draws them.
    SetImageList(nullptr);
    SetHotImageList(nullptr);
    SetDisabledImageList(nullptr);
    for (HIMAGELIST list : {m_normal, m_hot, m_disabled})
        if (list)
            ImageList_Destroy(list);
}

BOOL CCtrlToolBar::LoadImages(UINT bitmapId, COLORREF mask) {
    pixvane::res::Bitmap picture;
    if (!pixvane::res::LoadBitmapResource(bitmapId, picture) || picture.width <= 0 ||
        picture.height <= 0)
        return FALSE;
    CBitmapHolder hot{MakeBitmap(picture), mask};
    CBitmapHolder disabled{MakeBitmap(picture), mask};
    CBitmapHolder normal{MakeBitmap(picture), mask};
    auto drop = [](CBitmapHolder& h) {
        if (h.bitmap)
            DeleteObject(h.bitmap);
        h.bitmap = nullptr;
    };
    if (!hot.bitmap || !MakeGreyedBitmap(disabled, mask) || !MakeBrightenedBitmap(normal, mask)) {
        drop(hot);
        drop(disabled);
        drop(normal);
        return FALSE;
    }
    HIMAGELIST lists[3];
    const CBitmapHolder* sources[3] = {&normal, &hot, &disabled};
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
        // Runs even after an earlier failure, so that all three entries hold a list or null before
        // the clean-up reads them.
        lists[k] = ImageList_Create(m_imageWidth, m_imageHeight, ILC_COLOR32 | ILC_MASK, 0, 1);
        ok = ok && lists[k] && ImageList_AddMasked(lists[k], sources[k]->bitmap, mask) >= 0;
    }
    if (!ok) {
        for (HIMAGELIST list : lists)
            if (list)
                ImageList_Destroy(list);
        drop(hot);
        drop(disabled);
        drop(normal);
        return FALSE;
    }
    // The window gets the new lists before the old ones are destroyed, so it holds no dead handle
    // in between.
    SetImageList(lists[0]);
    SetHotImageList(lists[1]);
    SetDisabledImageList(lists[2]);
    for (HIMAGELIST old : {m_normal, m_hot, m_disabled})
        if (old)
            ImageList_Destroy(old);
    m_normal = lists[0];
    m_hot = lists[1];
    m_disabled = lists[2];
    // From here the members own the bitmaps, so the local holders must not drop them.
    m_bmpNormal.Attach(normal.bitmap);
    m_bmpHot.Attach(hot.bitmap);
    m_bmpDisabled.Attach(disabled.bitmap);
    SetSizes(GetButtonSize(), SIZE{m_imageWidth, m_imageHeight});
    return TRUE;
}
