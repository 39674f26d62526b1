#pragma once

#include "imagekit/PicDecoder.h"

// The kit's JPEG decoder over libjpeg: full size; greyscale files give 8-bit
// greyscale bitmaps, colour files 32-bit ones (alpha clear). No EXIF record.
class PLJPEGDecoderRef : public PLPicDecoder {
public:
    PLJPEGDecoderRef() = default;
    ~PLJPEGDecoderRef() override;

    void Open(PLDataSource* source) override;
    void GetImage(PLBmp& bmp) override;
    void Close() override;
    void SetFast(bool fast) { m_bFast = fast; }

private:
    bool m_bFast = true;
};
