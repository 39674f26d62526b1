#pragma once

// The banner and the film strip that the splash and the About box stand on,
// loaded from the resource library and deleted with their dialog.

#include "platform/gdi/Bitmap.h"

struct CBannerPictures {
    CBannerPictures() = default;
    CBannerPictures(const CBannerPictures&) = delete;
    CBannerPictures& operator=(const CBannerPictures&) = delete;
    ~CBannerPictures();

    // Loads those not loaded yet (a dialog may be shown again); answers the
    // banner's size, 0 by 0 without one.
    SIZE Load();

    HBITMAP banner = nullptr;
    HBITMAP strip = nullptr;
};
