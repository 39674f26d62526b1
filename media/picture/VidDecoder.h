#pragma once

// Decoder base of pictures and video clips: the kit decoder extended with
// 32-bit frames by time or index (pointer to the lowest-address row, signed
// pitch: negative = rows bottom-up) and clip facts.

#include <cstdint>

#include "imagekit/PicDecoder.h"

struct PLVidInfo : PLBmpInfo {
    int m_FrameCount = 0;
    double m_Duration = 0.0;
    int m_bHasAudio = 0;
    double m_PixelAspect = 1.0;  // width of a pixel over its height
};

class PLVidDecoder : public PLPicDecoder {
public:
    ~PLVidDecoder() override = default;

    virtual const std::uint8_t* GetFrameAtTime(double seconds, int* pitch) = 0;
    virtual const std::uint8_t* GetFrame(int index, int* pitch) = 0;
    virtual double GetFrameRate() { return 0.0; }
    virtual double GetDuration() { return 0.0; }
    virtual int HasAudio() { return 0; }
    virtual int GetFrameCount() { return 0; }
    virtual bool GetAspectRatio(double* /*x*/, double* /*y*/) { return false; }
    // 1 on success, 0 on failure; never throws. The name travels in a
    // PLFakeDataSrc: readers of this kind open the file themselves.
    virtual int OpenFile2(const char* path);

protected:
    // GetImage of the video readers: the frame at 1 s (0 s for clips of a
    // second or less) copied into bmp, alpha bytes left alone.
    void getVideoImage(PLBmp& bmp);
};
