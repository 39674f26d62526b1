#pragma once

// The multi-picture slide layer: the slide's pictures and clips are handed
// to a multi-picture effect plug-in as picture sources, and on every clock
// move the effect places them (SetPlacement), takes each placed picture
// back (GetImage) and composes the frame itself. The layer keeps the
// effect's picture list in the order of its own clip list.
//
// Threads and locks as in CSlideClipsBase: the effect renders on the
// layer's worker under the layer's lock, and calls the sources from inside
// its Render on that thread; attaching an effect and every list change are
// made under the same lock, so no source is deleted while the effect may
// read it.

#include "Effects/IEffect.h"
#include "core/render/ClipPipeline.h"
#include "core/render/SlideClipsBase.h"

class CSlideClipsAdj : public CSlideClipsBase {
public:
    // One picture as the effect sees it; it lives and dies with its entry.
    class CEffectSrc : public IMosaroiSrc {
    public:
        explicit CEffectSrc(CClipAdjBase* pipeline) : m_pipeline(pipeline) {}
        void SetPlacement(double scaleX, double scaleY, double x, double y, double rotation,
                          double opacity) override;
        void GetPlacement(double* scaleX, double* scaleY, double* x, double* y, double* rotation,
                          double* opacity) override;
        BOOL GetImage(int frame, void** bits, int* stride, EffectRect* rect) override;

    private:
        CClipAdjBase* m_pipeline;
    };

    // An entry of this layer: contain fit, centred, active on every frame.
    class CIntClip : public CIntClipPipeline {
    public:
        CIntClip(CFrameSrc* source, CClipAdjBase* pipeline, const int size[2], int frameCount)
            : CIntClipPipeline(source, pipeline, size, frameCount),
              m_adj(pipeline),
              m_effectSrc(pipeline) {}
        CEffectSrc* GetEffectSrc() { return &m_effectSrc; }
        CClipAdjBase* GetAdjPipeline() const { return m_adj; }

    private:
        CClipAdjBase* m_adj;
        CEffectSrc m_effectSrc;
    };

    class CIntClipImg : public CIntClip {
    public:
        CIntClipImg(int frameCount, const int size[2], int bottomUp, double pixelAspect);
        BOOL SetAdjust(int autoLevels, double brightness, double contrast) override;
        CFrameSrcImage& Source() { return m_image; }
        CClipAdjImage& Pipeline() { return m_pipe; }

    private:
        CFrameSrcImage m_image;
        CClipAdjImage m_pipe;
    };

    class CIntClipVid : public CIntClip {
    public:
        CIntClipVid(int frameCount, const int size[2], int bottomUp, double pixelAspect);
        BOOL SetVideoRange(double start, double end, double offset, double duration, int loop,
                           int extra) override;
        CFrameSrcVideo& Source() { return m_video; }
        CClipAdjVideo& Pipeline() { return m_pipe; }

    private:
        CFrameSrcVideo m_video;
        CClipAdjVideo m_pipe;
    };

    CSlideClipsAdj(FrameSet* frames, double pixelAspect, CTimerBase* clock);
    // Lets the effect forget the layer's sources.
    ~CSlideClipsAdj() override;

    void OnTimerEvent() override;

    // Not owned. The old effect is reset (its pictures forgotten); the new
    // one gets the frame count, the size and every clip in list order.
    // Nothing is redrawn.
    BOOL SetEffect(IMosaroi* effect);
    IMosaroi* GetEffect() const;
    // The picture source of clip index, or null.
    IMosaroiSrc* GetEffectSrc(int index) const;

protected:
    BOOL OnClipInserted(int previousSelectedIndex, CIntClipPipeline* entry) override;
    BOOL OnClipReplaced(CIntClipPipeline* entry) override;
    BOOL OnRemovingSelected() override;
    void OnFrameCountChanged() override;
    void OnClearing() override;
    CIntClipPipeline* CreatePictureClip(const char* path, int autoLevels, double brightness,
                                        double contrast, const int maxSize[2]) override;
    CIntClipPipeline* CreatePictureClipData(const void* data, int size, int autoLevels,
                                            double brightness, double contrast,
                                            const int maxSize[2]) override;
    CIntClipPipeline* CreateBitmapClip(int bitmapId) override;
    CIntClipPipeline* CreateVideoClip(const char* path, double start, double end, double offset,
                                      double duration, int loop, int extra) override;

private:
    template <class Entry, class Load>
    CIntClipPipeline* Make(std::unique_ptr<Entry> entry, Load load);

    IMosaroi* m_effect = nullptr;  // under the lock
};
