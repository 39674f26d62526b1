/*
 * Opens a clip by file name and copies one of its frames into a bitmap as the still picture. Both
 * rely on the derived reader for opening and frame access.
 */
#include "media/picture/VidDecoder.h"

#include <cstring>

int PLVidDecoder::OpenFile2(const char* path) {
    PLFakeDataSrc source;
    source.Open(path, 0);
    int result = 1;
    try {
        Open(&source);
    } catch (const PLTextException&) {
        result = 0;
    }
    // The readers have taken the name; the temporary source goes now.
    if (m_pDataSrc == &source)
        m_pDataSrc = nullptr;
    source.Close();
    return result;
}

void PLVidDecoder::getVideoImage(PLBmp& bmp) {
    const double d = GetDuration();
    if (d <= 0)
        raiseError(PL_ERRFORMAT_NOT_SUPPORTED, "NULL video");
    const double t = d > 1.0 ? 1.0 : 0.0;
    int pitch = 0;
    const std::uint8_t* frame = GetFrameAtTime(t, &pitch);
    if (!frame)
        raiseError(PL_ERRINTERNAL, "GetVideoFrameAtTime failed.");
    if (bmp.GetBitsPerPixel() != 32)
        raiseError(PL_ERRFORMAT_NOT_SUPPORTED, "wrong bit depth");
    // Locked only after the checks above, so none of their errors leaves the bitmap locked.
    bmp.Lock(false, true);
    const int h = bmp.GetHeight(), w = bmp.GetWidth();
    const int stride = pitch < 0 ? -pitch : pitch;
    for (int y = 0; y < h; ++y) {
        // Picture row y of the frame.
        const std::uint8_t* s = frame + std::ptrdiff_t(stride) * (pitch < 0 ? h - 1 - y : y);
        std::uint8_t* d8 = bmp.GetLine(y);
        for (int x = 0; x < w; ++x) {
            d8[4 * x] = s[4 * x];
            d8[4 * x + 1] = s[4 * x + 1];
            d8[4 * x + 2] = s[4 * x + 2];
        }
    }
    bmp.Unlock();
}
