#pragma once

// Chooser of the video reader by file extension. The readers themselves
// (MPEG, DirectShow, QuickTime kinds) register a factory; a kind without a
// reader fails with code 6.

#include <functional>
#include <memory>

#include "media/picture/VidDecoder.h"

enum PLVidReaderKind { PL_VID_QUICKTIME = 0, PL_VID_MPEG, PL_VID_DIRECTSHOW, PL_VID_KINDS };

class PLAnyVidDecoder : public PLVidDecoder {
public:
    // A factory may give null (for instance QuickTime missing or too old).
    using Factory = std::function<std::unique_ptr<PLVidDecoder>()>;
    static void RegisterReader(PLVidReaderKind kind, Factory factory);
    // The kind that handles a path's extension.
    static PLVidReaderKind KindForPath(const char* path);

    PLAnyVidDecoder() = default;
    ~PLAnyVidDecoder() override;

    void Open(PLDataSource* source) override;
    void Close() override;
    void GetImage(PLBmp& bmp) override;
    const std::uint8_t* GetFrameAtTime(double seconds, int* pitch) override;
    const std::uint8_t* GetFrame(int index, int* pitch) override;
    double GetFrameRate() override;
    double GetDuration() override;
    int HasAudio() override;
    int GetFrameCount() override;
    bool GetAspectRatio(double* x, double* y) override;

private:
    std::unique_ptr<PLVidDecoder> m_pInner;
};
