/*
 * Renders frames of one slide on request by moving an offline clock and returning the image that
 * is then in front. Open makes the images and the swap, the frame set over them, and last the
 * builder that draws into it. SetSlide loads the slide and starts the builder, after which
 * GetFrame can move the clock.
 */
#include "core/render/SlideFrameSrc.h"

#include "core/model/Slide.h"
#include "core/render/RenderModelBuilder.h"

CSlideFrameSrc::CSlideFrameSrc() = default;

CSlideFrameSrc::~CSlideFrameSrc() {
    Close();
}

void CSlideFrameSrc::Close() {
    // The builder's layers draw into the frame set: they go first.
    m_builder.reset();
    m_frames.reset();
    m_swap.reset();
    for (PixelBlock& b : m_images)
        b.Free();
    CloseFormat();
}

BOOL CSlideFrameSrc::Open(const SIZE* frameSize, double pixelAspect, double frameRate, int,
                          const RECT* visible) {
    Close();
    if (!OpenFormat(frameSize, pixelAspect, frameRate))
        return FALSE;
    ImageView* views[3];
    for (int i = 0; i < 3; ++i) {
        if (!m_images[i].Alloc(m_width, m_height, true)) {
            Close();
            return FALSE;
        }
        views[i] = m_images[i].View();
    }
    const RECT sub = VisibleRect(visible, m_width, m_height);
    m_swap = std::make_unique<CFrameSwap>();
    m_frames = std::make_unique<FrameSet>();
    m_frames->Create(m_swap.get(), views, &sub);
    m_builder = std::make_unique<CRenderModelBuilder>(m_frames.get(), pixelAspect, &m_clock);
    if (m_slide)
        return SetSlide(m_slide, nullptr);
    return TRUE;
}

BOOL CSlideFrameSrc::SetSlide(CSlide* slide, IAssetLoader* loader) {
    // Kept even when there is no builder yet, so that a later Open loads it.
    m_slide = slide;
    if (!m_builder)
        return FALSE;
    // Rounds to the nearest frame: 2.5 seconds at 15 frames a second is 37.5, which gives 38.
    SetFrameCount(slide ? static_cast<int>(slide->GetDuration() * m_frameRate + 0.5) : 0);
    m_clock.SetPosition(0, TRUE);
    const BOOL loaded = m_builder->LoadSlide(slide, loader, TRUE, TRUE, TRUE);
    return loaded && m_builder->Start(0);
}

const BYTE* CSlideFrameSrc::GetFrame(int index, int* stride) {
    if (stride)
        *stride = 0;
    if (!m_frames)
        return nullptr;
    // When the clock reports failure nothing is swapped, and the caller gets the image already in
    // front.
    if (m_clock.SetPosition(index, TRUE))
        m_frames->SwapFront();
    // The whole image behind the front view, not only its visible part.
    const PixelBlock& front = m_images[m_swap->GetFront()];
    if (stride)
        *stride = -front.stride;
    return front.pixels;
}
