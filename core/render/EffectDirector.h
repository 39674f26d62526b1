#pragma once

// Shows one transition effect in a loop for the effect preview: slide A, the
// transition A to B, slide B, the transition B to A, again and again. The
// slides are two built-in sample pictures unless the preview hands in
// copies of two slides of an album. One layer per slide draws on its clock
// event's worker; the transition renders on the caller's thread.
//
// Threads: the setters and GetImage run on the preview's thread; the
// effect reads both frame sets through its sources during Render.

#include <memory>

#include "Effects/IEffect.h"
#include "core/render/FrameSrc.h"
#include "core/render/TransitionSide.h"
#include "platform/win/Types.h"
#include "util/FrameSet.h"

class CAlbum;
class CEffect;
class CRenderModelBuilder;
class CSlide;
class CTimerBase;

class CEffectDirector {
public:
    // The clock is not owned and outlives the director. Nothing is loaded yet.
    CEffectDirector(const SIZE* frameSize, CTimerBase* clock);
    virtual ~CEffectDirector();
    CEffectDirector(const CEffectDirector&) = delete;
    CEffectDirector& operator=(const CEffectDirector&) = delete;

    // Copies of up to two slides of the album from slide `first` on (null:
    // back to the samples), then the default durations.
    BOOL SetSlides(CAlbum* album, int first = 0);
    void SetDurations(double slideSeconds, double transitionSeconds);
    // The automatic pan-and-zoom mode for both slides (none for a video);
    // the result of the second load.
    BOOL SetPanZoom(int mode);
    // Not owned: the preview releases it. Its sources follow at the next
    // transition phase.
    BOOL SetEffect(CEffect* effect);
    CEffect* GetEffect() const { return m_effect; }
    void GetFrameSize(SIZE* size) const;
    // Slides shown as built-in samples (0, 1 or 2).
    int GetSampleCount() const;

    // The frame at the clock's position; null when the times give no frames.
    // Owned by the director, valid until the next call.
    ImageView* GetImage();

    // 0 slide A, 1 A to B, 2 slide B, 3 B to A; 4 before the first frame.
    int GetPhase() const { return m_phase; }
    int GetPhaseStart() const { return m_phaseStart; }
    int GetSlideFrames() const { return m_slideFrames; }
    int GetTransitionFrames() const { return m_transitionFrames; }

private:
    struct Side {
        std::unique_ptr<CSlide> sample;
        std::unique_ptr<CSlide> copy;  // of an album slide, or none
        CFrameSwap swap;
        PixelBlock images[3];
        FrameSet frames;
        CTransitionSide source;
        std::unique_ptr<CRenderModelBuilder> builder;
        CSlide* InUse() const { return copy ? copy.get() : sample.get(); }
    };

    int FramesOf(double seconds);
    BOOL LoadSide(Side& side);
    void Restart(Side& side, int offset);
    BOOL UpdatePhase(int position);

    int m_width;
    int m_height;
    int m_outStride = 0;
    CTimerBase* m_clock;
    double m_slideTime = 2.0;
    double m_transitionTime = 2.0;
    int m_slideFrames = 0;
    int m_transitionFrames = 0;
    Side m_sides[2];
    CEffect* m_effect = nullptr;
    PixelBlock m_output;
    int m_phase = 4;
    int m_phaseStart = 0;
};
