#pragma once

#include "imagekit/PicDecoder.h"

// TIFF through libtiff's RGBA interface (first directory), 32-bit output.
class PLTIFFDecoder : public PLPicDecoder {
public:
    void Open(PLDataSource* source) override;
    void GetImage(PLBmp& bmp) override;
};
