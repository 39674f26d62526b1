#pragma once

// The frames of one slide, for the multi-picture composer and the slide
// render dialogs: a render model builder on the offline clock drawing into
// three frames of its own. Used on one thread at a time.

#include <memory>

#include "core/render/FrameSrc.h"
#include "core/render/TimerGenerate.h"
#include "core/render/VideoSrc.h"
#include "util/FrameSet.h"
#include "util/FrameSwap.h"

class CRenderModelBuilder;
class CSlide;
class IAssetLoader;

class CSlideFrameSrc : public IVideoSrc {
public:
    CSlideFrameSrc();
    ~CSlideFrameSrc() override;
    CSlideFrameSrc(const CSlideFrameSrc&) = delete;
    CSlideFrameSrc& operator=(const CSlideFrameSrc&) = delete;

    // Remembered for Open; FALSE while not opened or when loading failed.
    BOOL SetSlide(CSlide* slide, IAssetLoader* loader);

    BOOL Open(const SIZE* frameSize, double pixelAspect, double frameRate, int bottomUp,
              const RECT* visible) override;
    double GetFrameRate() override { return m_frameRate; }
    void GetFrameSize(int* width, int* height) override;
    int GetBitsPerPixel() override { return 32; }
    int GetFrameCount() override { return m_frameCount; }
    // The whole frame, bottom-up; outside the visible rectangle transparent black.
    const BYTE* GetFrame(int index, int* stride) override;

private:
    void Close();

    double m_frameRate = 0;
    int m_width = 0, m_height = 0;
    int m_frameCount = 0;
    double m_pixelAspect = 1.0;
    CTimerGenerate m_clock;
    PixelBlock m_images[3];
    std::unique_ptr<CFrameSwap> m_swap;
    std::unique_ptr<FrameSet> m_frames;
    std::unique_ptr<CRenderModelBuilder> m_builder;
    CSlide* m_slide = nullptr;
};
