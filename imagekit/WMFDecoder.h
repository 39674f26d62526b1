#pragma once

// Windows metafiles, placeable or standard, rasterised through libwmf's gd
// device into a memory picture; nothing outside the process is run. A
// placeable file's size comes from its bounding box at 96 dpi, a standard
// one's from the extent of what it draws; both are capped.

#include "imagekit/PicDecoder.h"

class PLWMFDecoder : public PLPicDecoder {
public:
    // Longest side a metafile is drawn at; larger ones are scaled down.
    static constexpr int kMaxSide = 4096;

    void Open(PLDataSource* source) override;
    void GetImage(PLBmp& bmp) override;

private:
    // Scans the metafile (and plays it into bmp when given).
    void render(PLBmp* bmp);
};
