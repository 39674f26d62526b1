#pragma once

// JPEG encoder of the image kit over libjpeg: 32-bit pictures as colour,
// 8-bit greyscale ones as grey (other 8-bit pictures through their palette).

#include "imagekit/Bmp.h"
#include "imagekit/DataSink.h"

class PLJPEGEncoder {
public:
    void SetQuality(int quality) { m_Quality = quality; }
    // Throws PLTextException (7) when encoding or writing fails.
    void SaveBmp(const PLBmp& bmp, PLDataSink* sink) const;
    void MakeFileFromBmp(const char* path, const PLBmp& bmp) const;

private:
    int m_Quality = 75;
};
