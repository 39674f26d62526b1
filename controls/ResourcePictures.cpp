/*
 * Copies library pictures into 32-bit DIB sections, and for icons splits the alpha channel into
 * the mask and colour bitmaps that GDI wants.
 */
#include "controls/ResourcePictures.h"

#include <cstring>

#include "resources/Bitmaps.h"
#include "resources/StartupPictures.h"

namespace {

HBITMAP ToBitmap(const pixvane::res::Bitmap& picture) {
    if (picture.width <= 0 || picture.height <= 0)
        return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = picture.height;  // bottom row first, as the library keeps it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
    // At 32 bits a row needs no padding, so the pixels go over in one block; the memory belongs to
    // the bitmap.
    if (bitmap)
        std::memcpy(bits, picture.pixels.data(), picture.pixels.size() * 4);
    return bitmap;
}

}  // namespace

HBITMAP LoadResourceBitmap(unsigned id) {
    pixvane::res::Bitmap picture;
    if (!pixvane::res::LoadBitmap(id, picture))
        return nullptr;
    return ToBitmap(picture);
}

HICON LoadResourceIcon(unsigned id) {
    pixvane::res::Bitmap picture;
    if (!pixvane::res::LoadIconPicture(id, picture))
        return nullptr;
    // The mask is white where the icon is transparent, its colour black there.
    pixvane::res::Bitmap mask = picture;
    // Only an alpha of 0 counts as transparent: 0x00FFFFFF gives a white mask and black colour,
    // which leaves the screen unchanged, while 0x80FFFFFF is drawn.
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const bool clear = (picture.pixels[i] >> 24) == 0;
        mask.pixels[i] = clear ? 0xFFFFFFFFu : 0xFF000000u;
        if (clear)
            picture.pixels[i] = 0xFF000000u;
    }
    ICONINFO info{TRUE, 0, 0, ToBitmap(mask), ToBitmap(picture)};
    HICON icon = CreateIconIndirect(&info);
    // The icon holds its own copies of both bitmaps, so these are deleted whether or not it was
    // made.
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    return icon;
}
