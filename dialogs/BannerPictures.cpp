/*
 * Loads two bitmaps on demand, keeps their handles for reuse and deletes them with the object.
 */
#include "dialogs/BannerPictures.h"

#include "controls/ResourcePictures.h"

CBannerPictures::~CBannerPictures() {
    if (banner)
        DeleteObject(banner);
    if (strip)
        DeleteObject(strip);
}

SIZE CBannerPictures::Load() {
    // A handle that is still null is tried again on the next call.
    if (!banner)
        banner = LoadResourceBitmap(196);
    if (!strip)
        strip = LoadResourceBitmap(223);
    BITMAP info{};
    if (banner)
        GetObject(banner, sizeof info, &info);
    return SIZE{info.bmWidth, info.bmHeight};
}
