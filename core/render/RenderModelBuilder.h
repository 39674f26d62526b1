#pragma once

// Turns one slide into a running layer. The builder owns a pan-and-zoom
// layer and a multi-picture layer drawing into the same frame set on the
// same clock, and makes one of them active for the slide it loads: one clip
// per media item with its crop, orientation, fit, adjustments, border
// overlays and shadow, pictures decoded no larger than their largest zoom
// needs, the pan-and-zoom key frames fed in, and the layer started at the
// slide's first frame. CAsyncSlideLoader does the same load on a thread of
// its own. The album director keeps one builder per ring slot; the slide
// preview drives one through the forwarding operations.
//
// A multi-picture slide gets its own instance of the effect (a clone from
// the application's effect manager), held while the slide is loaded, so that
// builders loading the same effect never share one object.
//
// Threads: a builder is used by one thread at a time: its owner, or its
// loader's worker from a LoadSlideAsync until the owner's Reset with wait.

#include <memory>
#include <vector>

#include "Effects/IEffect.h"
#include "core/render/SlideClipsAdj.h"
#include "core/render/SlideClipsPZ.h"
#include "platform/win/Types.h"

class CAlbumItem;
class CAsyncSlideLoader;
class CEffect;
class CSlide;
class IAssetLoader;

class CRenderModelBuilder {
public:
    // The frame set and the clock are not owned and outlive the builder.
    CRenderModelBuilder(FrameSet* frames, double pixelAspect, CTimerBase* clock);
    virtual ~CRenderModelBuilder();
    CRenderModelBuilder(const CRenderModelBuilder&) = delete;
    CRenderModelBuilder& operator=(const CRenderModelBuilder&) = delete;

    // itemList: every item of the slide (a multi-picture slide), else its
    // main item. fitScale: pictures decoded for their key frames' zoom.
    // waitLoader: waits for the loader's worker first. A null slide leaves
    // the layers empty and succeeds.
    BOOL LoadSlide(CSlide* slide, IAssetLoader* loader, BOOL itemList, BOOL fitScale,
                   BOOL waitLoader);
    // The same on the loader's worker, which then starts the layer at
    // slideStart; a newer request replaces one not yet taken.
    void LoadSlideAsync(CSlide* slide, IAssetLoader* loader, BOOL itemList, int slideStart);
    BOOL Start(int frameOffset);
    void Stop();
    // Empties both layers; with wait, after the loader's worker is idle.
    void Reset(BOOL wait);

    // The clip of one item after the selected one; its index or -1.
    // maxScale and minScale: the item's zoom range (-1: unknown).
    int AddItemClip(CAlbumItem* item, IAssetLoader* loader, BOOL applyKeys, double maxScale,
                    double minScale);
    BOOL ReplaceItemClip(CAlbumItem* item, IAssetLoader* loader);
    BOOL RemoveClip(BOOL reapplyKeys);

    // Feeds the key frames of every clip (from the effect's key-frame
    // settings or the items' own) and redraws.
    BOOL ApplyKeyFrames();
    // The selected clip's keys; pan-and-zoom layer only. Fewer than two
    // records give the two default key frames (the whole slide, centred and
    // fitted), one record holds its placement for the whole slide.
    BOOL SetKeyFrames(const KeyFrame* records, int count);
    // The item's key frames, as SetKeyFrames takes them.
    BOOL SetItemKeyFrames(const CAlbumItem* item);

    // The slide's multi-picture effect object when it composes the pictures
    // itself, with its settings; null when there is none, or when it draws
    // by key frames (then settings are its key-frame settings, one per item).
    IMosaroi* GetMultiEffect(CSlide* slide, CEffectSetting** settings, int* count);

    // Forwarding to the active layer (the pan-and-zoom layer for edit mode
    // and keys), for the slide preview's editing.
    void SetDuration(double seconds);
    BOOL SetBackgroundPicture(const char* path, int mode, IAssetLoader* loader);
    void SetBackgroundColor(COLORREF colour);
    BOOL SelectClip(int index);
    BOOL SetEditMode(int mode);
    BOOL SetClipCrop(double cx, double cy, double w, double h);
    BOOL SetClipOrientation(int rotation, BOOL horizontal, BOOL vertical);
    BOOL SetClipFit(int fitSetting);
    BOOL SetShadowAll(BOOL on);
    BOOL SetClipShadow(BOOL on);
    BOOL SetClipOverlayFiles(const char* frameFile, const char* maskFile);
    BOOL SetClipAdjust(int autoLevels, double brightness, double contrast);
    BOOL SetClipVideoRange(double start, double end, double offset, double duration, int loop,
                           int extra);
    BOOL ReplaceKey(int index, const KeyFrame& record);
    BOOL InsertKey(int index, const KeyFrame& record);
    BOOL RemoveKey(int index);

    // Quarter turns r and flips: ((r + 2v) mod 4) + 16 (h xor v).
    static int OrientationCode(int rotation, BOOL horizontal, BOOL vertical);
    // Item fit setting 1 stretches (3), any other contains (1).
    static int FitModeOf(int fitSetting);

    CSlideClipsBase* GetActiveLayer() const { return m_active; }
    CSlideClipsPZ* GetPZLayer() const { return m_pz.get(); }
    CSlideClipsAdj* GetMultiLayer() const { return m_multi.get(); }
    CSlide* GetSlide() const { return m_slide; }
    CAsyncSlideLoader* GetLoader() const { return m_loader.get(); }

private:
    BOOL PZActive() const { return m_active == m_pz.get(); }
    void ReleaseEffect();
    // The picture's load scale from its zoom range.
    static double LoadScale(double maxScale, double minScale);

    CSlideClipsBase* m_active;
    std::unique_ptr<CSlideClipsAdj> m_multi;
    std::unique_ptr<CSlideClipsPZ> m_pz;
    std::unique_ptr<CAsyncSlideLoader> m_loader;
    CSlide* m_slide = nullptr;
    BOOL m_itemList = FALSE;
    // The slide's instance of its multi-picture effect and the effect it
    // was made from.
    CEffect* m_effect = nullptr;
    const CEffect* m_effectOrigin = nullptr;
    std::vector<CEffectSetting> m_keyRecords;  // the key-frame family's, copied
};
