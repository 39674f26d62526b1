#pragma once

// Reader of MPEG-1 and MPEG-2 files ("mpg;mpeg"): bottom-up BGRA frames at
// full or half size (half when the requested size allows it).

#include <memory>
#include <string>

#include "media/picture/VidDecoder.h"
#include "platform/media/VideoFileReader.h"

class PLMpgVidDecoder : public PLVidDecoder {
public:
    PLMpgVidDecoder();
    ~PLMpgVidDecoder() override;

    void Close() override;
    void Open(PLDataSource* source) override;
    void GetImage(PLBmp& bmp) override;
    const std::uint8_t* GetFrameAtTime(double seconds, int* pitch) override;
    const std::uint8_t* GetFrame(int index, int* pitch) override;
    double GetFrameRate() override;
    double GetDuration() override;
    int HasAudio() override;
    int GetFrameCount() override;
    bool GetAspectRatio(double* x, double* y) override;

    bool IsHalfSize() const { return m_bHalf; }
    // The decoder underneath (null when closed); tests read its seek count.
    const pixvane::media::VideoFileReader* GetReader() const { return m_pDecoder.get(); }

    // Aspect code of the first sequence header in the file; -1 without one.
    static int ReadSequenceAspectCode(const std::string& path);

private:
    std::unique_ptr<pixvane::media::VideoFileReader> m_pDecoder;
    std::string m_Name;
    int m_Current = -1;
    bool m_bHalf = false;
    bool m_bMpeg2 = false;
    int m_AspectCode = -1;
};
