#pragma once

#include "imagekit/PicDecoder.h"

// GIF through giflib: the first frame drawn on the logical screen, 32-bit,
// transparent pixels with alpha 0.
class PLGIFDecoder : public PLPicDecoder {
public:
    void Open(PLDataSource* source) override;
    void GetImage(PLBmp& bmp) override;
};
