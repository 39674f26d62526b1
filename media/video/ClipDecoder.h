#pragma once

// A video clip played as a layer: output frame numbers of the timeline are
// mapped onto source frames by a start and end time, an offset, a speed (or a
// fill duration) and an optional loop; before and after it plays the clip
// holds its first and last frames.

#include <memory>
#include <string>

#include "util/ImageView.h"
#include "media/picture/AnyDecoder.h"

class PLClipDecoder : public PLAnyDecoder {
public:
    PLClipDecoder();
    ~PLClipDecoder() override;

    // The timeline's frame rate; 0 = the clip's own. Set before Open.
    void SetOutputRate(double fps) { m_OutRate = fps; }
    // Times in seconds; end < 0 means the clip's end, fill <= 0 plays at the
    // clip's own speed, else the range is stretched to last fill seconds.
    BOOL Open(const char* path, double start, double end, double offset, double fill, int loop,
              double sixth);
    int SetRange(double start, double end, double offset, double fill, int loop, double sixth);
    int GetInfo(int* width, int* height, double* pixelAspect);
    // The view of output frame *n; when a frame was decoded, *n becomes the
    // source frame used. Null when that frame cannot be decoded.
    ImageView* GetFrameImage(int* n);
    void Release();

    int GetStartFrame() const { return m_StartFrame; }
    int GetLength() const { return m_Length; }
    int GetOffsetFrames() const { return m_OffsetFrames; }
    double GetSpeed() const { return m_Speed; }
    int GetHoldStart() const { return m_HoldStart; }
    int GetHoldEnd() const { return m_HoldEnd; }
    const BYTE* GetFirstCopy() const { return m_pFirst; }
    const BYTE* GetLastCopy() const { return m_pLast; }

private:
    void freeCopies();

    BYTE* m_pFirst = nullptr;
    BYTE* m_pLast = nullptr;
    std::unique_ptr<ImageView> m_pView;
    std::string m_Path;
    double m_OutRate = 0.0;
    double m_SrcRate = 0.0;
    int m_Width = 0;
    int m_Height = 0;
    double m_PixelAspect = 1.0;
    int m_FrameCount = 1;
    int m_bLoop = 0;
    double m_Sixth = 0.0;
    int m_StartFrame = 0;
    int m_Length = 1;
    int m_OffsetFrames = 0;
    double m_Speed = 0.0;
    int m_HoldStart = 0;
    int m_HoldEnd = 0;
    int m_Pitch = 0;  // signed row distance of the decoded frames
};
