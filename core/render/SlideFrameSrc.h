#pragma once

// The frames of one slide, for the multi-picture composer and the slide
// render dialogs: a render model builder on the offline clock drawing into
// three frames of its own. Used on one thread at a time.

#include <memory>

#include "core/render/ClockVideoSrc.h"
#include "core/render/FrameSrc.h"
#include "util/FrameSet.h"
#include "util/FrameSwap.h"

class CRenderModelBuilder;
class CSlide;
class IAssetLoader;

class CSlideFrameSrc : public CClockVideoSrc {
public:
    CSlideFrameSrc();
    ~CSlideFrameSrc() override;
    CSlideFrameSrc(const CSlideFrameSrc&) = delete;
    CSlideFrameSrc& operator=(const CSlideFrameSrc&) = delete;

    // Remembered for Open; FALSE while not opened or when loading failed.
    BOOL SetSlide(CSlide* slide, IAssetLoader* loader);

    BOOL Open(const SIZE* frameSize, double pixelAspect, double frameRate, int bottomUp,
              const RECT* visible) override;
    // The whole frame, bottom-up; outside the visible rectangle transparent black.
    const BYTE* GetFrame(int index, int* stride) override;

private:
    void Close();

    PixelBlock m_images[3];
    std::unique_ptr<CFrameSwap> m_swap;
    std::unique_ptr<FrameSet> m_frames;
    std::unique_ptr<CRenderModelBuilder> m_builder;
    CSlide* m_slide = nullptr;
};
