#pragma once

// CCtrlToolBar: the program's tool bar, with separate normal, hot and
// disabled image lists made from one bitmap: the hot images as drawn, the
// disabled ones greyed and lightened, the normal ones a little lighter, so
// a button brightens under the pointer.

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/ImageList.h"
#include "platform/ui/ToolBar.h"

// A bitmap with one colour kept for its owner; the tool bars give white.
class CCtrlTbBmp {
public:
    explicit CCtrlTbBmp(COLORREF colour) : m_colour(colour) {}
    ~CCtrlTbBmp();
    CCtrlTbBmp(const CCtrlTbBmp&) = delete;
    CCtrlTbBmp& operator=(const CCtrlTbBmp&) = delete;
    // Takes the bitmap, deleting the one held.
    void Attach(HBITMAP bitmap);
    HBITMAP GetSafeHandle() const { return m_bitmap; }
    COLORREF GetColour() const { return m_colour; }

private:
    HBITMAP m_bitmap = nullptr;
    COLORREF m_colour;
};

class CCtrlToolBar : public CToolBar {
public:
    CCtrlToolBar(int imageWidth, int imageHeight);
    ~CCtrlToolBar() override;

    // Bitmap id cut into images of the bar's image size, pixels of the mask
    // colour transparent, in the three lists. FALSE when the bitmap is
    // missing or a list cannot be made; the lists held stay then.
    BOOL LoadImages(UINT bitmapId, COLORREF mask);

    SIZE GetImageSize() const { return SIZE{m_imageWidth, m_imageHeight}; }

private:
    int m_imageWidth;
    int m_imageHeight;
    HIMAGELIST m_normal = nullptr;
    HIMAGELIST m_hot = nullptr;
    HIMAGELIST m_disabled = nullptr;
    CCtrlTbBmp m_bmpNormal{0xFFFFFF};
    CCtrlTbBmp m_bmpHot{0xFFFFFF};
    CCtrlTbBmp m_bmpDisabled{0xFFFFFF};
};
