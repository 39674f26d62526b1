#include "core/render/SlideFrameSrc.h"

#include <algorithm>

#include "core/model/Slide.h"
#include "core/render/RenderModelBuilder.h"

CSlideFrameSrc::CSlideFrameSrc() = default;

CSlideFrameSrc::~CSlideFrameSrc() {
    Close();
}

void CSlideFrameSrc::Close() {
    m_frameRate = 0;
    m_width = m_height = 0;
    m_pixelAspect = 1.0;
    m_frameCount = 0;
    m_clock.SetFrameRate(0);
    m_clock.SetFrameCount(0);
    // The builder's layers draw into the frame set: they go first.
    m_builder.reset();
    m_frames.reset();
    m_swap.reset();
    for (PixelBlock& b : m_images)
        b.Free();
}

BOOL CSlideFrameSrc::Open(const SIZE* frameSize, double pixelAspect, double frameRate, int,
                          const RECT* visible) {
    Close();
    if (!frameSize || frameSize->cx <= 0 || frameSize->cy <= 0 || !(frameRate > 0))
        return FALSE;
    m_width = frameSize->cx;
    m_height = frameSize->cy;
    m_frameRate = frameRate;
    m_pixelAspect = pixelAspect;
    m_clock.SetFrameRate(frameRate);
    ImageView* views[3];
    for (int i = 0; i < 3; ++i) {
        if (!m_images[i].Alloc(m_width, m_height, true)) {
            Close();
            return FALSE;
        }
        views[i] = m_images[i].View();
    }
    RECT sub{0, 0, m_width, m_height};
    if (visible) {
        sub.left = std::clamp<LONG>(visible->left, 0, m_width);
        sub.top = std::clamp<LONG>(visible->top, 0, m_height);
        sub.right = std::clamp<LONG>(visible->right, sub.left, m_width);
        sub.bottom = std::clamp<LONG>(visible->bottom, sub.top, m_height);
        if (sub.right <= sub.left || sub.bottom <= sub.top)
            sub = RECT{0, 0, m_width, m_height};
    }
    m_swap = std::make_unique<CFrameSwap>();
    m_frames = std::make_unique<FrameSet>();
    m_frames->Create(m_swap.get(), views, &sub);
    m_builder = std::make_unique<CRenderModelBuilder>(m_frames.get(), pixelAspect, &m_clock);
    if (m_slide)
        return SetSlide(m_slide, nullptr);
    return TRUE;
}

BOOL CSlideFrameSrc::SetSlide(CSlide* slide, IAssetLoader* loader) {
    m_slide = slide;
    if (!m_builder)
        return FALSE;
    m_frameCount = slide ? static_cast<int>(slide->GetDuration() * m_frameRate + 0.5) : 0;
    m_clock.SetFrameCount(m_frameCount);
    m_clock.SetPosition(0, TRUE);
    const BOOL loaded = m_builder->LoadSlide(slide, loader, TRUE, TRUE, TRUE);
    return loaded && m_builder->Start(0);
}

void CSlideFrameSrc::GetFrameSize(int* width, int* height) {
    *width = m_width;
    *height = m_height;
}

const BYTE* CSlideFrameSrc::GetFrame(int index, int* stride) {
    if (stride)
        *stride = 0;
    if (!m_frames)
        return nullptr;
    if (m_clock.SetPosition(index, TRUE))
        m_frames->SwapFront();
    // The whole image behind the front view, not only its visible part.
    const PixelBlock& front = m_images[m_swap->GetFront()];
    if (stride)
        *stride = -front.stride;
    return front.pixels;
}
