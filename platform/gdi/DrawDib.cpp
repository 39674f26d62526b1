/*
 * Draws 32-bit DIB frames into a device context through handles kept in one locked set. Opening a
 * handle adds it to the set and closing removes and frees it; begin, end and draw check it there
 * first. A draw begins the format itself unless the caller asks to reuse the one already begun,
 * then passes the pixels to the device context.
 */
#include "platform/gdi/DrawDib.h"

#include <cstdlib>
#include <mutex>
#include <set>

struct DrawDibObject {
    // The format below means something only while this is true.
    bool begun = false;
    BITMAPINFOHEADER format{};
};

namespace {

// Live handles, so that a stale one is refused.
std::mutex g_lock;
// Touch the set only with g_lock held.
std::set<DrawDibObject*>& Handles() {
    static std::set<DrawDibObject*> handles;
    return handles;
}

bool Live(HDRAWDIB dd) {
    std::lock_guard lock(g_lock);
    // Only the pointer's value is compared, so a handle already freed can be asked about.
    return dd && Handles().count(dd) != 0;
}

bool Drawable(const BITMAPINFOHEADER* bi) {
    return bi && bi->biBitCount == 32 && bi->biCompression == BI_RGB && bi->biWidth > 0 &&
           bi->biHeight != 0 && bi->biPlanes == 1;
}

}  // namespace

HDRAWDIB DrawDibOpen() {
    auto* dd = new DrawDibObject;
    std::lock_guard lock(g_lock);
    Handles().insert(dd);
    return dd;
}

BOOL DrawDibClose(HDRAWDIB dd) {
    {
        std::lock_guard lock(g_lock);
        // The erase is both test and removal under one lock, so of two closes of one handle only
        // one reaches the delete.
        if (!dd || Handles().erase(dd) == 0)
            return FALSE;
    }
    delete dd;
    return TRUE;
}

BOOL DrawDibBegin(HDRAWDIB dd, HDC, int dxDst, int dyDst, const BITMAPINFOHEADER* bi, int dxSrc,
                  int dySrc, UINT) {
    if (!Live(dd))
        return FALSE;
    // Cleared before the checks, so a refused format does not leave the previous one begun.
    dd->begun = false;
    if (!Drawable(bi) || dxDst != dxSrc || dyDst != dySrc)
        return FALSE;
    dd->format = *bi;
    dd->begun = true;
    return TRUE;
}

BOOL DrawDibEnd(HDRAWDIB dd) {
    if (!Live(dd))
        return FALSE;
    dd->begun = false;
    return TRUE;
}

BOOL DrawDibDraw(HDRAWDIB dd, HDC dc, int xDst, int yDst, int dxDst, int dyDst,
                 const BITMAPINFOHEADER* bi, const void* bits, int xSrc, int ySrc, int dxSrc,
                 int dySrc, UINT flags) {
    if (!Live(dd) || !bits)
        return FALSE;
    // When the begun format is reused, bi is not read and may be null.
    if (!(flags & DDF_SAME_DRAW) || !dd->begun) {
        if (!DrawDibBegin(dd, dc, dxDst, dyDst, bi, dxSrc, dySrc, flags))
            return FALSE;
    }
    auto* live = static_cast<DeviceContext*>(GdiObject::Lookup(dc, GdiKind::DeviceContext));
    if (!live || !live->raster())
        return FALSE;
    const BITMAPINFOHEADER& f = dd->format;
    const int width = f.biWidth;
    const int height = std::abs(f.biHeight);
    // The pixels as they lie in memory; a bottom-up picture's source
    // rectangle counts from its top row all the same.
    const QImage image(static_cast<const uchar*>(bits), width, height, qsizetype(width) * 4,
                       QImage::Format_RGB32);
    RasterCopy how;
    how.sourceBottomUp = f.biHeight > 0;
    live->Draw(image, QRect(xSrc, ySrc, dxSrc, dySrc), QRect(xDst, yDst, dxDst, dyDst), how);
    return TRUE;
}

UINT DrawDibRealize(HDRAWDIB dd, HDC, BOOL) {
    (void)dd;
    return 0;
}
