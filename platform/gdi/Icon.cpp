/*
 * Turns bitmaps into icons, icons back into bitmaps, and draws both. An icon is a pair of RGB32
 * images, colour and mask, which CreateIconIndirect copies out of its bitmaps and registers as a
 * GDI object. DrawIcon combines the pair with the target in two raster passes, while DrawImageInk
 * works out the same combination in memory against white and draws the result as a one-colour
 * stencil.
 */
#include "platform/gdi/Icon.h"

#include <algorithm>

#include "platform/gdi/Drawing.h"

namespace {

// The picture of a 24- or 32-bit bitmap, top row first, opaque.
QImage PictureOf(HBITMAP handle) {
    auto* bitmap = static_cast<BitmapObject*>(GdiObject::Lookup(handle, GdiKind::Bitmap));
    if (!bitmap || !bitmap->bits())
        return {};
    QImage image(bitmap->width(), bitmap->height(), QImage::Format_RGB32);
    // The step between pixels: 3 for 24 bits, 4 for 32. Bytes lie blue, green, red; a fourth byte
    // is stepped over, so source alpha is lost.
    const int bytes = bitmap->bitCount() / 8;
    for (int y = 0; y < bitmap->height(); ++y) {
        const std::uint8_t* px = bitmap->row(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bitmap->width(); ++x, px += bytes)
            out[x] = qRgb(px[2], px[1], px[0]);
    }
    return image;
}

HBITMAP BitmapOf(const QImage& image) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image.width();
    // A negative height asks for a top-down DIB, with the top row first in memory.
    info.bmiHeader.biHeight = -image.height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
    if (!bitmap)
        return nullptr;
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* px = bitmap->row(y);
        for (int x = 0; x < image.width(); ++x, px += 4) {
            const QRgb c = image.pixel(x, y);
            px[0] = std::uint8_t(qBlue(c));
            px[1] = std::uint8_t(qGreen(c));
            px[2] = std::uint8_t(qRed(c));
            px[3] = 255;
        }
    }
    return bitmap;
}

IconObject* LiveIcon(HICON icon) {
    return static_cast<IconObject*>(GdiObject::Lookup(icon, GdiKind::Icon));
}

// The icon's pixel as drawn over under: (under AND mask) XOR colour.
COLORREF Composed(const IconObject& icon, int x, int y, COLORREF under) {
    // Per channel, with under 0xFF: mask 0xFF and colour 0 give 0xFF, so the target shows; mask 0
    // and colour 0x40 give 0x40; mask 0xFF and colour 0xFF give 0, so the target is inverted.
    const QRgb c = icon.colour().pixel(x, y), m = icon.mask().pixel(x, y);
    return RGB((GetRValue(under) & qRed(m)) ^ qRed(c), (GetGValue(under) & qGreen(m)) ^ qGreen(c),
               (GetBValue(under) & qBlue(m)) ^ qBlue(c));
}

}  // namespace

HICON CreateIconIndirect(const ICONINFO* info) {
    if (!info)
        return nullptr;
    QImage colour = PictureOf(info->hbmColor);
    if (colour.isNull())
        return nullptr;
    QImage mask;
    if (info->hbmMask) {
        mask = PictureOf(info->hbmMask);
        // A mask bitmap that could not be read gives an empty image, whose size differs from the
        // colour's, so it is refused here too.
        if (mask.size() != colour.size())
            return nullptr;
    } else {
        mask = QImage(colour.size(), QImage::Format_RGB32);
        // Black clears the target in the AND step, so the XOR then leaves exactly the colour.
        mask.fill(Qt::black);
    }
    // An icon ignores the given hot spot: 32 x 32 gives (16, 16). This must be worked out before
    // colour is moved from below.
    const POINT hotspot = info->fIcon ? POINT{colour.width() / 2, colour.height() / 2}
                                      : POINT{LONG(info->xHotspot), LONG(info->yHotspot)};
    return static_cast<HICON>(
        GdiObject::Register(new IconObject(std::move(colour), std::move(mask), hotspot)));
}

BOOL DestroyIcon(HICON icon) {
    // The kind is checked first because DeleteObject alone would also delete a brush, a bitmap or
    // another object passed here.
    return LiveIcon(icon) ? DeleteObject(icon) : FALSE;
}

BOOL GetIconInfo(HICON handle, ICONINFO* info) {
    IconObject* icon = LiveIcon(handle);
    if (!icon || !info)
        return FALSE;
    info->fIcon = TRUE;
    info->xHotspot = DWORD(icon->hotspot().x);
    info->yHotspot = DWORD(icon->hotspot().y);
    info->hbmColor = BitmapOf(icon->colour());
    info->hbmMask = BitmapOf(icon->mask());
    return info->hbmColor && info->hbmMask;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON handle) {
    IconObject* icon = LiveIcon(handle);
    auto* live = static_cast<DeviceContext*>(GdiObject::Lookup(dc, GdiKind::DeviceContext));
    if (!icon || !live)
        return FALSE;
    const QRect to(x, y, icon->width(), icon->height());
    // The mask pass must come first. With target 0xC0, mask 0 and colour 0x40, AND gives 0 and XOR
    // gives 0x40; the other way round the AND would wipe out the colour just drawn.
    RasterCopy how;
    how.rop = 0x008800C6;  // SRCAND: the target where the mask is white
    live->Draw(icon->mask(), icon->mask().rect(), to, how);
    how.rop = 0x00660046;  // SRCINVERT: the colour XORed in
    live->Draw(icon->colour(), icon->colour().rect(), to, how);
    return TRUE;
}

BOOL DrawImageInk(HDC dc, HICON handle, HBITMAP bitmap, int x, int y, int cx, int cy,
                  COLORREF colour) {
    constexpr COLORREF white = 0xFFFFFF;
    QImage picture;
    // A non-null handle decides the source: if it is not a live icon the call fails and does not
    // fall back to the bitmap.
    IconObject* icon = handle ? LiveIcon(handle) : nullptr;
    if (handle && !icon)
        return FALSE;
    if (!icon) {
        picture = PictureOf(bitmap);
        if (picture.isNull())
            return FALSE;
    }
    // The image is cropped, not scaled: a 16-pixel-wide image with cx 32 draws 16 columns, with cx
    // 10 the left 10.
    const int w = std::min(cx, icon ? icon->width() : picture.width());
    const int h = std::min(cy, icon ? icon->height() : picture.height());
    auto* live = static_cast<DeviceContext*>(GdiObject::Lookup(dc, GdiKind::DeviceContext));
    // An empty area on a live device context counts as success with nothing drawn.
    if (!live || w <= 0 || h <= 0)
        return live != nullptr;
    // The ink in the colour over a key of another colour, copied without
    // the key.
    const QRgb ink = qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
    // Flipping the lowest blue bit makes the key differ from any ink: blue 0 becomes 1, blue 255
    // becomes 254. An equal key would make the ink itself vanish.
    const QRgb key = ink ^ 0x000001;
    QImage stencil(w, h, QImage::Format_RGB32);
    for (int j = 0; j < h; ++j) {
        auto* out = reinterpret_cast<QRgb*>(stencil.scanLine(j));
        for (int i = 0; i < w; ++i) {
            const COLORREF c =
                icon ? Composed(*icon, i, j, white) : COLORREF(picture.pixel(i, j) & 0xFFFFFF);
            // QRgb is 0xRRGGBB, COLORREF 0xBBGGRR: white is the same in both.
            out[i] = c != white ? ink : key;
        }
    }
    RasterCopy how;
    how.kind = RasterCopy::Keyed;
    // The key goes back from QRgb to COLORREF order, red in the low byte.
    how.key = RGB(qRed(key), qGreen(key), qBlue(key));
    live->Draw(stencil, stencil.rect(), QRect(x, y, w, h), how);
    return TRUE;
}
