#pragma once

#include "imagekit/PicDecoder.h"

// PNG through libpng; always 32-bit output, alpha flag set for pictures with
// an alpha channel or a transparent colour.
class PLPNGDecoder : public PLPicDecoder {
public:
    void Open(PLDataSource* source) override;
    void GetImage(PLBmp& bmp) override;
};
