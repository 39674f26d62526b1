#pragma once

// The pan-and-zoom slide layer: every clip moves by its key frames over the
// slide. Every picture slide of a video is drawn through it, and so are the
// multi-picture effects that describe their motion by key frames. In edit
// mode 1 the selected clip carries a highlight frame; in mode 2 every other
// clip is drawn at a tenth of its opacity as well.
//
// Threads and locks as in CSlideClipsBase: key edits, like every change,
// are made under the layer's lock and followed by a redraw.

#include "core/render/ClipEntry.h"
#include "core/render/SlideClipsBase.h"

class CSlideClipsPZ : public CSlideClipsBase {
public:
    using CIntKFStore = ::CIntKFStore;
    using CIntKFStoreImg = ::CIntKFStoreImg;
    using CIntKFStoreVid = ::CIntKFStoreVid;

    CSlideClipsPZ(FrameSet* frames, double pixelAspect, CTimerBase* clock);
    ~CSlideClipsPZ() override;

    void OnTimerEvent() override;

    // 0 plain, 1 highlight the selected clip, 2 also fade the others.
    BOOL SetEditMode(int mode);
    int GetEditMode() const;

    // The selected clip's keys (CIntKFStore); FALSE without selection.
    // ResetKeys does not redraw.
    BOOL ReplaceKey(int index, double time, int easing, const double position[2],
                    const double scale[2], double rotation, double opacity);
    BOOL InsertKey(int index, double time, int easing, const double position[2],
                   const double scale[2], double rotation, double opacity);
    BOOL ReplaceKey(int index, const UserKey& key);
    BOOL InsertKey(int index, const UserKey& key);
    BOOL RemoveKey(int index);
    BOOL ResetKeys();

    // Valid until the list changes; the owner's thread only.
    CIntKFStore* GetKeyStore(int index) const;

protected:
    void OnSelectionLeaving() override;
    void OnSelectionEntered() override;
    CIntClipPipeline* CreatePictureClip(const char* path, int autoLevels, double brightness,
                                        double contrast, const int maxSize[2]) override;
    CIntClipPipeline* CreatePictureClipData(const void* data, int size, int autoLevels,
                                            double brightness, double contrast,
                                            const int maxSize[2]) override;
    CIntClipPipeline* CreateBitmapClip(int bitmapId) override;
    CIntClipPipeline* CreateVideoClip(const char* path, double start, double end, double offset,
                                      double duration, int loop, int extra) override;

private:
    template <class Load>
    CIntClipPipeline* MakePicture(Load load);
    // The clip's shadow canvas (with under as its under-image) and its
    // canvas over back.
    static BOOL Composite(CClipPZBase* clip, ImageView* back, ImageView* under);

    // The background colour under the first clip drawn: composing the clip
    // over it writes the whole frame, so the frame is never cleared first.
    ImageView* ColourUnder();

    int m_editMode = 0;        // under the lock
    PixelBlock m_colourUnder;  // the worker's
    DWORD m_colourUnderValue = 0;
};
