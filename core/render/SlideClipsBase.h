#pragma once

// The common base of the slide layers: one slide drawn into the frames of a
// frame set whenever its clock moves, a background (a colour, or a picture
// laid over the colour) and over it the slide's clips in list order. It
// keeps the clip list with a selection, the background, the slide's length
// and the layer's event on the clock, and offers what the render model
// builder and the slide editor load and change a slide with. The
// pan-and-zoom layer (CSlideClipsPZ) and the multi-picture layer
// (CSlideClipsAdj) draw.
//
// Threads and locks: the event's worker draws under the layer's lock. Every
// other operation runs on the owner's thread (the user-interface thread, or
// a slide loader between its request and the owner's wait), makes its change
// under the same lock and then redraws the current frame after letting it
// go, so nothing the worker reads is changed or freed during a draw. New
// clips are built and loaded outside the lock, before the worker can see
// them. Lock order: the layer's lock, then a key track's lock (inside a
// draw or a key edit); the layer's lock is never held while the clock or the
// event is called.

#include <memory>
#include <mutex>
#include <vector>

#include "core/render/ClipEntry.h"
#include "core/render/FrameSrc.h"
#include "core/render/TimerBase.h"
#include "platform/win/Types.h"
#include "util/FrameSet.h"

class CSlideClipsBase : public ITimerEventProc {
public:
    using CIntClipPipeline = ::CIntClipPipeline;

    // The frame set and the clock are not owned and outlive the layer.
    CSlideClipsBase(FrameSet* frames, double pixelAspect, CTimerBase* clock);
    ~CSlideClipsBase() override;
    CSlideClipsBase(const CSlideClipsBase&) = delete;
    CSlideClipsBase& operator=(const CSlideClipsBase&) = delete;

    // The layer's frame 0 is the clock's frame frameOffset; the current
    // frame is drawn before it returns. FALSE when the worker cannot run.
    BOOL Start(int frameOffset);
    BOOL Stop();
    // Stops; deletes every clip; black background, no duration.
    void Clear();

    // The slide's length; every clip's times follow it.
    void SetDuration(double seconds);
    double GetDuration() const;
    int GetFrameCount() const;

    // 0xAARRGGBB, always made opaque; the background picture goes.
    void SetBackgroundColor(DWORD colour);
    // Fit 1 covers the frame, another value is that fit mode. A picture
    // that cannot be read leaves the old background.
    BOOL SetBackgroundPicture(const char* path, int fit);
    BOOL SetBackgroundPictureData(const void* data, int size, int fit);
    // Takes the source; null (or a picture that cannot be drawn) leaves
    // the colour.
    BOOL SetBackgroundSource(CFrameSrc* source, int fit);
    DWORD GetBackgroundColor() const;
    BOOL HasBackgroundPicture() const;

    // index -1 the last clip, -2 (or beyond the list) none; TRUE when a
    // clip is selected.
    BOOL SelectClip(int index);
    int GetSelectedIndex() const;
    int GetClipCount() const;
    // Valid until the list changes; the owner's thread only.
    CIntClipPipeline* GetClip(int index) const;

    // The selected clip's settings; FALSE without selection.
    BOOL SetClipCrop(double cx, double cy, double w, double h);
    BOOL SetClipOrientation(int code);
    BOOL SetClipFit(int mode);
    BOOL SetClipAdjust(int autoLevels, double brightness, double contrast);
    BOOL SetClipVideoRange(double start, double end, double offset, double duration, int loop,
                           int extra);
    BOOL SetClipShadow(BOOL on);
    BOOL SetClipOverlayFiles(const char* frameFile, const char* maskFile);
    // Every clip from the first, stopping at the first failure.
    BOOL SetShadowAll(BOOL on);

    // The new clip goes after the selected one (or last) and is selected;
    // its index, or -1 when it cannot be loaded or set up. Pictures are
    // decoded no larger than loadFactor (2 when <= 0) times the frame
    // relative to their crop.
    int AddPictureClip(const char* path, int autoLevels, double brightness, double contrast,
                       double cx, double cy, double w, double h, int orientation, int fit,
                       double loadFactor, BOOL redraw);
    int AddPictureClipData(const void* data, int size, int autoLevels, double brightness,
                           double contrast, double cx, double cy, double w, double h,
                           int orientation, int fit, double loadFactor, BOOL redraw);
    int AddBitmapClip(int bitmapId, double cx, double cy, double w, double h, int orientation,
                      int fit, BOOL redraw);
    int AddVideoClip(const char* path, double start, double end, double offset, double duration,
                     int loop, int extra, double cx, double cy, double w, double h,
                     int orientation, int fit, BOOL redraw);
    // The selected clip is replaced; FALSE (list unchanged) when the new
    // one cannot be loaded or nothing is selected.
    BOOL ReplaceWithPictureClip(const char* path, int autoLevels, double brightness,
                                double contrast, double cx, double cy, double w, double h,
                                int orientation, int fit);
    BOOL ReplaceWithPictureClipData(const void* data, int size, int autoLevels, double brightness,
                                    double contrast, double cx, double cy, double w, double h,
                                    int orientation, int fit, double loadFactor);
    BOOL ReplaceWithVideoClip(const char* path, double start, double end, double offset,
                              double duration, int loop, int extra, double cx, double cy,
                              double w, double h, int orientation, int fit);
    // The next clip takes the selection; FALSE only when the layer refuses.
    BOOL RemoveSelectedClip(BOOL redraw);

    // Draws the current frame again before it returns; nothing when stopped.
    void Redraw();
    CTimerBase::CTimerEvent* GetEvent() const { return m_event; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

protected:
    // Hooks of the derived layers; all but the creators run under the lock.
    virtual BOOL OnClipInserted(int previousSelectedIndex, CIntClipPipeline* entry);
    virtual BOOL OnClipReplaced(CIntClipPipeline* entry);
    // FALSE keeps the selected clip.
    virtual BOOL OnRemovingSelected();
    virtual void OnFrameCountChanged();
    virtual void OnSelectionLeaving();
    virtual void OnSelectionEntered();
    // Before Clear deletes the clips.
    virtual void OnClearing();
    // A new loaded clip, or null; called outside the lock.
    virtual CIntClipPipeline* CreatePictureClip(const char* path, int autoLevels,
                                                double brightness, double contrast,
                                                const int maxSize[2]) = 0;
    virtual CIntClipPipeline* CreatePictureClipData(const void* data, int size, int autoLevels,
                                                    double brightness, double contrast,
                                                    const int maxSize[2]) = 0;
    virtual CIntClipPipeline* CreateBitmapClip(int bitmapId) = 0;
    virtual CIntClipPipeline* CreateVideoClip(const char* path, double start, double end,
                                              double offset, double duration, int loop,
                                              int extra) = 0;

    int InsertClip(std::unique_ptr<CIntClipPipeline> entry, BOOL redraw);
    BOOL ReplaceSelectedClip(std::unique_ptr<CIntClipPipeline> entry);

    // The derived destructors end the worker before their own members go.
    void StopWorker();
    // Under the lock.
    CIntClipPipeline* SelectedLocked() const;
    // Applies change to the selected clip under the lock, then redraws.
    template <class F>
    BOOL ChangeSelected(F change);

    FrameSet* m_frames;
    int m_width;
    int m_height;
    int m_bottomUp;
    int m_stride;
    double m_pixelAspect;
    CTimerBase* m_clock;
    double m_fps;
    CTimerBase::CTimerEvent* m_event;

    // Under m_lock from here on; changed only on the owner's thread.
    mutable std::mutex m_lock;  // before any key track's lock
    double m_duration = 0;
    int m_frameCount = 0;
    DWORD m_backgroundColor = 0xFF000000u;
    // The background picture laid over the colour once, when it was set;
    // null while the colour applies.
    std::unique_ptr<PixelBlock> m_background;
    std::vector<std::unique_ptr<CIntClipPipeline>> m_clips;
    int m_selected = -1;
    int m_frameOffset = 0;

private:
    // Crop, orientation and fit of a new clip; null when one fails.
    static std::unique_ptr<CIntClipPipeline> SetUp(CIntClipPipeline* entry, double cx, double cy,
                                                   double w, double h, int orientation, int fit);
    void MaxSize(double w, double h, double loadFactor, int out[2]) const;
    // The picture drawn once over the colour, into a block of the frame's size.
    std::unique_ptr<PixelBlock> DrawBackground(CFrameSrc* source, int fit) const;
};

template <class F>
BOOL CSlideClipsBase::ChangeSelected(F change) {
    BOOL ok;
    {
        std::lock_guard lock(m_lock);
        CIntClipPipeline* entry = SelectedLocked();
        ok = entry ? change(entry) : FALSE;
    }
    Redraw();
    return ok;
}
