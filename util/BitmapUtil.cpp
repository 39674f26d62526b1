/*
 * Describes, resamples and frames bitmaps held in memory. ResizeBitmap takes a source with 24 or
 * 32-bit pixels in memory as it is and sends other sources through a temporary 24-bit copy, then
 * resamples into a new DIB section. The header filler describes both that copy and the new
 * section, so depth and row order agree between source and target. The border routine writes
 * straight into the pixels of the bitmap it is given.
 */
#include "util/BitmapUtil.h"

#include <cstring>
#include <vector>

#include "Simdora/CPU.h"

void FillBitmapInfoHeader(int width, int height, BITMAPINFO* out, int bitCount, BOOL bottomUp) {
    if (!out)
        return;
    std::memset(out, 0, sizeof(BITMAPINFO));
    BITMAPINFOHEADER& h = out->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    // A negative height is how a DIB header marks rows stored top-down.
    h.biHeight = bottomUp ? height : -height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitCount);
    h.biCompression = BI_RGB;
    // Rows of 24-bit pixels are padded to a multiple of four bytes: 5 pixels take 15 bytes, stored
    // as 16. Rows of 32-bit pixels need no padding.
    h.biSizeImage = bitCount == 32 ? static_cast<DWORD>(width) * height * 4
                                   : static_cast<DWORD>(((width * 3 + 3) & ~3) * height);
}

HBITMAP ResizeBitmap(HBITMAP source, int width, int height) {
    if (width <= 0 || height <= 0)
        return nullptr;
    DIBSECTION ds{};
    // GetObject fills the whole DIBSECTION for a DIB section, but just the leading BITMAP for
    // other bitmaps. Both are accepted, and the zeroed rest then reads as height 0.
    if (GetObject(source, sizeof ds, &ds) < static_cast<int>(sizeof(BITMAP)))
        return nullptr;
    const int srcWidth = ds.dsBm.bmWidth;
    const int srcHeight = ds.dsBm.bmHeight;
    if (srcWidth <= 0 || srcHeight <= 0)
        return nullptr;

    const Ipp8u* srcBits = static_cast<const Ipp8u*>(ds.dsBm.bmBits);
    int srcStride = ds.dsBm.bmWidthBytes;
    int depth = ds.dsBm.bmBitsPixel;
    bool bottomUp = ds.dsBmih.biHeight >= 0;
    std::vector<Ipp8u> converted;
    if (!srcBits || (depth != 24 && depth != 32)) {
        // Bitmaps without pixel memory of their own (device-dependent ones come
        // bottom-up) and other depths go through a 24-bit copy first.
        bottomUp = !srcBits;
        BITMAPINFO info;
        FillBitmapInfoHeader(srcWidth, srcHeight, &info, 24, bottomUp);
        srcStride = BitmapObject::StrideFor(srcWidth, 24);
        if (srcStride == 0)
            return nullptr;
        converted.resize(static_cast<size_t>(srcStride) * srcHeight);
        // The row count must match in full, as a partial copy would leave blank rows to be
        // resampled.
        if (GetDIBits(nullptr, source, 0, srcHeight, converted.data(), &info, DIB_RGB_COLORS) !=
            srcHeight)
            return nullptr;
        srcBits = converted.data();
        depth = 24;
    }

    BITMAPINFO info;
    FillBitmapInfoHeader(width, height, &info, depth, bottomUp);
    void* dstBits = nullptr;
    // The target takes the depth and row order of the pixels being read. On success the caller
    // owns the handle; after a failed resampling it is deleted here.
    HBITMAP target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &dstBits);
    if (!target)
        return nullptr;
    // Rows are resampled in memory order, so the row order carries over.
    const IppiSize srcSize{srcWidth, srcHeight};
    const IppiRect srcRoi{0, 0, srcWidth, srcHeight};
    const IppiSize dstSize{width, height};
    const double xFactor = static_cast<double>(width) / srcWidth;
    const double yFactor = static_cast<double>(height) / srcHeight;
    // The bitmap's own stride is used, so the padding of the target rows is respected.
    const int dstStride = target->stride();
    IppStatus status = depth == 24
                           ? CCPU::ippiResize_8u_C3R(srcBits, srcSize, srcStride, srcRoi,
                                                     static_cast<Ipp8u*>(dstBits), dstStride,
                                                     dstSize, xFactor, yFactor, IPPI_INTER_LINEAR)
                           : CCPU::ippiResize_8u_AC4R(srcBits, srcSize, srcStride, srcRoi,
                                                      static_cast<Ipp8u*>(dstBits), dstStride,
                                                      dstSize, xFactor, yFactor, IPPI_INTER_LINEAR);
    if (status != ippStsNoErr) {
        DeleteObject(target);
        return nullptr;
    }
    return target;
}

void DrawBitmapBorder(HBITMAP bitmap, COLORREF colour) {
    auto* bm = static_cast<BitmapObject*>(GdiObject::Lookup(bitmap, GdiKind::Bitmap));
    if (!bm || bm->width() <= 0 || bm->height() <= 0)
        return;
    const int bpp = bm->bitCount() / 8;
    // GDI drawing leaves 0 in the fourth byte of a 32-bit pixel.
    const std::uint8_t pixel[4] = {GetBValue(colour), GetGValue(colour), GetRValue(colour), 0};
    // Copies the first bpp bytes of the pixel: three for a 24-bit bitmap, four for a 32-bit one.
    // The corners are written twice with the same value.
    auto put = [&](int x, int y) { std::memcpy(bm->row(y) + x * bpp, pixel, bpp); };
    for (int x = 0; x < bm->width(); ++x) {
        put(x, 0);
        put(x, bm->height() - 1);
    }
    for (int y = 0; y < bm->height(); ++y) {
        put(0, y);
        put(bm->width() - 1, y);
    }
}
