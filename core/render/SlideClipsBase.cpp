/*
 * Carries out the edits of a slide layer: starting and stopping it on the clock, changing its
 * background, and adding, replacing, removing, selecting and adjusting its clips. An edit prepares
 * what it can without the lock, changes the shared state in a short locked block, then calls
 * Redraw once the block has ended. Objects taken out of the list are moved to a local declared
 * before that block, so their destructors run without the lock. New clips pass from a derived
 * layer's Create function through SetUp to InsertClip or ReplaceSelectedClip, and a null from an
 * earlier step travels along to become the failure result. The hooks around a list change tell the
 * derived layer what moved.
 */
#include "core/render/SlideClipsBase.h"

#include <algorithm>
#include <cmath>

#include "Simdora/CPU.h"
#include "core/render/ClipPipeline.h"
#include "core/render/PixelRect.h"

// Size, row direction, stride and frame rate are read once here, so later changes to the frame set
// or clock are not followed. Without a back buffer the layer assumes bottom-up rows and a stride
// of 0. AddEvent may yield null: the layer then still keeps clips and settings, but Start fails
// and Redraw does nothing.
CSlideClipsBase::CSlideClipsBase(FrameSet* frames, double pixelAspect, CTimerBase* clock)
    : m_frames(frames),
      m_width(frames->GetWidth()),
      m_height(frames->GetHeight()),
      m_bottomUp(frames->GetBack() ? frames->GetBack()->IsBottomUp() : 1),
      m_stride(frames->GetBack() ? frames->GetBack()->GetStride() : 0),
      m_pixelAspect(pixelAspect),
      m_clock(clock),
      m_fps(clock->GetFrameRate()),
      m_event(clock->AddEvent()) {
    if (m_event)
        m_event->SetProc(this);
}

// The event is deleted before the clips, and its pointer cleared so that the StopWorker inside
// Clear does not touch it again. OnClearing, called from here, is this class's empty version,
// because the derived part is already destroyed; a derived layer must do its own letting go in its
// own destructor.
CSlideClipsBase::~CSlideClipsBase() {
    StopWorker();
    if (m_event)
        m_clock->DeleteEvent(m_event);
    m_event = nullptr;
    Clear();
}

void CSlideClipsBase::StopWorker() {
    if (m_event)
        m_event->Stop();
}

BOOL CSlideClipsBase::Start(int frameOffset) {
    if (!m_event) {
        std::lock_guard lock(m_lock);
        m_frameOffset = 0;
        return FALSE;
    }
    {
        std::lock_guard lock(m_lock);
        // Set before the event starts, so that the first frame drawn already counts from the new
        // offset. The lock is let go before Start because the worker needs it to draw.
        m_frameOffset = frameOffset;
    }
    const BOOL started = m_event->Start();
    if (started)
        Redraw();
    return started;
}

BOOL CSlideClipsBase::Stop() {
    StopWorker();
    std::lock_guard lock(m_lock);
    m_frameOffset = 0;
    return TRUE;
}

void CSlideClipsBase::Clear() {
    StopWorker();
    std::vector<std::unique_ptr<CIntClipPipeline>> gone;
    {
        // OnClearing comes first, while the clips still exist, so that a derived layer can drop
        // its references to them. The swap then empties the list under the lock, and the clips are
        // deleted when gone leaves scope, after the lock is free. No redraw follows.
        std::lock_guard lock(m_lock);
        OnClearing();
        m_frameOffset = 0;
        gone.swap(m_clips);
        m_selected = -1;
        m_backgroundColor = 0xFF000000u;
        m_background.reset();
        m_duration = 0;
        m_frameCount = 0;
    }
}

// Must not be called with m_lock held: it waits for a draw that takes the same non-recursive lock,
// so both threads would wait for ever.
void CSlideClipsBase::Redraw() {
    if (m_event)
        m_event->FireAndWait();
}

void CSlideClipsBase::SetDuration(double seconds) {
    {
        std::lock_guard lock(m_lock);
        m_duration = seconds;
        // Rounded to the nearest frame: 3 seconds at 29.97 frames per second give 89.91, plus 0.5
        // is 90.41, cut to 90. The clips get the new count before the hook runs, so a derived
        // layer finds them already up to date.
        m_frameCount = int(seconds * m_fps + 0.5);
        for (const auto& entry : m_clips)
            entry->SetFrameCount(m_frameCount);
        OnFrameCountChanged();
    }
    Redraw();
}

double CSlideClipsBase::GetDuration() const {
    std::lock_guard lock(m_lock);
    return m_duration;
}

int CSlideClipsBase::GetFrameCount() const {
    std::lock_guard lock(m_lock);
    return m_frameCount;
}

void CSlideClipsBase::SetBackgroundColor(DWORD colour) {
    {
        std::lock_guard lock(m_lock);
        // The alpha byte is forced on: 0x00FF8000 becomes 0xFFFF8000. The picture has to go as
        // well, since its block was composed over the previous colour and would go on showing it.
        m_backgroundColor = colour | 0xFF000000u;
        m_background.reset();
    }
    Redraw();
}

DWORD CSlideClipsBase::GetBackgroundColor() const {
    std::lock_guard lock(m_lock);
    return m_backgroundColor;
}

BOOL CSlideClipsBase::HasBackgroundPicture() const {
    std::lock_guard lock(m_lock);
    return m_background != nullptr;
}

BOOL CSlideClipsBase::SetBackgroundPicture(const char* path, int fit) {
    auto source = std::make_unique<CFrameSrcImage>();
    const int maxSize[2] = {m_width, m_height};
    // A failed load returns before the current background is touched. Once loaded, the picture
    // replaces it even if it then cannot be drawn, and in that case the colour shows.
    if (!source->LoadPicture(path, maxSize, 0, 0, 0))
        return FALSE;
    return SetBackgroundSource(source.release(), fit);
}

BOOL CSlideClipsBase::SetBackgroundPictureData(const void* data, int size, int fit) {
    auto source = std::make_unique<CFrameSrcImage>();
    const int maxSize[2] = {m_width, m_height};
    if (!source->LoadPictureData(data, size, maxSize, 0, 0, 0))
        return FALSE;
    return SetBackgroundSource(source.release(), fit);
}

// Only a still picture source can be drawn; any other source gives null, as does a drawing that
// leaves an empty dirty rectangle.
std::unique_ptr<PixelBlock> CSlideClipsBase::DrawBackground(CFrameSrc* source, int fit) const {
    auto* image = dynamic_cast<CFrameSrcImage*>(source);
    if (!image || m_width <= 0 || m_height <= 0)
        return nullptr;
    const int size[2] = {m_width, m_height};
    // Fit 1 is passed on as mode 2, so 1 and 2 give the same result here; other values go through
    // unchanged. The clip gets the one-frame range 0 to 1, and frame 0 is what is drawn.
    CClipAdjImage clip(size, m_bottomUp, m_pixelAspect, image, fit == 1 ? 2 : fit, 0, 0);
    clip.SetStartFrame(0);
    clip.SetEndFrame(1);
    const double position[2] = {0, 0}, scale[2] = {1, 1};
    clip.SetPlacement(position, scale, 0, 1);
    ImageView* drawn = nullptr;
    RECT dirty{0, 0, 0, 0};
    if (!clip.Draw(0, &drawn, &dirty) || !drawn || RectEmpty(dirty))
        return nullptr;
    // Laid over the colour, so that the frame stays opaque where the
    // picture does not reach (its smoothed outer pixels, a fit that does
    // not cover the frame).
    auto block = std::make_unique<PixelBlock>();
    if (!block->Alloc(m_width, m_height, m_bottomUp))
        return nullptr;
    // The colour is read without the lock, which works because only the owner's thread changes it
    // and this runs on that thread; the worker merely reads it.
    block->View()->Fill(m_backgroundColor);
    const PixelRect upper(*drawn, dirty), dst(*block->View(), dirty);
    // The picture's colours are already multiplied by its alpha, hence the premultiplied mode. An
    // upper alpha of 128 over the opaque fill gives 128 + 255 * 127 / 255 = 255, so the result
    // stays opaque. Only the dirty rectangle is composed, in place; the rest keeps the plain fill.
    if (CCPU::ippiAlphaComp_8u_AC4R(upper.p, upper.step, dst.p, dst.step, dst.p, dst.step,
                                    IppiSize{dirty.right - dirty.left, dirty.bottom - dirty.top},
                                    ippAlphaOverPremul) != ippStsNoErr)
        return nullptr;
    return block;
}

BOOL CSlideClipsBase::SetBackgroundSource(CFrameSrc* source, int fit) {
    std::unique_ptr<CFrameSrc> owned(source);
    // Drawn outside the lock: the worker keeps the old background meanwhile.
    std::unique_ptr<PixelBlock> fresh = owned ? DrawBackground(owned.get(), fit) : nullptr;
    // Noted before the swap, because afterwards fresh holds the previous background, which is
    // freed on return.
    const BOOL drawn = fresh != nullptr;
    {
        std::lock_guard lock(m_lock);
        fresh.swap(m_background);
    }
    Redraw();
    // A null source counts as success, being the way to remove the picture; a source that could
    // not be drawn returns FALSE, though the old picture is gone in both cases.
    return drawn || !owned;
}

CSlideClipsBase::CIntClipPipeline* CSlideClipsBase::SelectedLocked() const {
    return m_selected >= 0 && m_selected < int(m_clips.size()) ? m_clips[m_selected].get()
                                                                : nullptr;
}

BOOL CSlideClipsBase::SelectClip(int index) {
    BOOL selected;
    {
        std::lock_guard lock(m_lock);
        OnSelectionLeaving();
        const int count = int(m_clips.size());
        // With three clips, -1 selects index 2, while -2 and 3 both end as no selection. In an
        // empty list -1 becomes count - 1, again -1, so nothing is selected.
        if (index == -1)
            index = count - 1;
        m_selected = index >= 0 && index < count ? index : -1;
        OnSelectionEntered();
        selected = m_selected >= 0;
    }
    Redraw();
    return selected;
}

int CSlideClipsBase::GetSelectedIndex() const {
    std::lock_guard lock(m_lock);
    return m_selected;
}

int CSlideClipsBase::GetClipCount() const {
    std::lock_guard lock(m_lock);
    return int(m_clips.size());
}

CSlideClipsBase::CIntClipPipeline* CSlideClipsBase::GetClip(int index) const {
    std::lock_guard lock(m_lock);
    return index >= 0 && index < int(m_clips.size()) ? m_clips[index].get() : nullptr;
}

BOOL CSlideClipsBase::SetClipCrop(double cx, double cy, double w, double h) {
    // The capture by reference is sound because ChangeSelected runs the function before it
    // returns. The function runs under the lock, so it must not call anything that locks the layer
    // or redraws.
    return ChangeSelected([&](CIntClipPipeline* e) { return e->SetCrop(cx, cy, w, h); });
}

BOOL CSlideClipsBase::SetClipOrientation(int code) {
    return ChangeSelected([&](CIntClipPipeline* e) { return e->SetOrientation(code); });
}

BOOL CSlideClipsBase::SetClipFit(int mode) {
    return ChangeSelected([&](CIntClipPipeline* e) { return e->SetFit(mode); });
}

BOOL CSlideClipsBase::SetClipAdjust(int autoLevels, double brightness, double contrast) {
    return ChangeSelected(
        [&](CIntClipPipeline* e) { return e->SetAdjust(autoLevels, brightness, contrast); });
}

BOOL CSlideClipsBase::SetClipVideoRange(double start, double end, double offset, double duration,
                                        int loop, int extra) {
    return ChangeSelected([&](CIntClipPipeline* e) {
        return e->SetVideoRange(start, end, offset, duration, loop, extra);
    });
}

BOOL CSlideClipsBase::SetClipShadow(BOOL on) {
    return ChangeSelected([&](CIntClipPipeline* e) { return e->GetPipeline()->SetShadow(on); });
}

BOOL CSlideClipsBase::SetClipOverlayFiles(const char* frameFile, const char* maskFile) {
    return ChangeSelected([&](CIntClipPipeline* e) {
        return e->GetPipeline()->SetOverlayFiles(frameFile, maskFile);
    });
}

// Clips before the failing one keep the new setting, and the redraw shows them even when the
// result is FALSE. An empty list gives TRUE.
BOOL CSlideClipsBase::SetShadowAll(BOOL on) {
    BOOL ok = TRUE;
    {
        std::lock_guard lock(m_lock);
        for (const auto& entry : m_clips)
            if (!(ok = entry->GetPipeline()->SetShadow(on)))
                break;
    }
    Redraw();
    return ok;
}

// Works out the decoding limit so that the crop still has enough pixels when enlarged to the
// frame; the smaller crop side decides. For a crop of 0.5 by 0.25, factor 0 and a 720 by 576
// frame, t is 2 / 0.25 = 8 and the limit 5760 by 4608. The cap is applied before the conversion,
// since a double too large for an int has no defined result.
void CSlideClipsBase::MaxSize(double w, double h, double loadFactor, int out[2]) const {
    const double smaller = std::min(w, h);
    // An empty crop shows nothing: any size will do.
    const double t = (loadFactor <= 0 ? 2.0 : loadFactor) / (smaller > 0 ? smaller : 1.0);
    // Beyond any picture a decoder makes, and never past an int.
    constexpr double kLimit = 1 << 20;
    out[0] = int(std::min(t * m_width, kLimit));
    out[1] = int(std::min(t * m_height, kLimit));
}

std::unique_ptr<CSlideClipsBase::CIntClipPipeline> CSlideClipsBase::SetUp(
    CIntClipPipeline* entry, double cx, double cy, double w, double h, int orientation, int fit) {
    // Takes ownership at once, so a clip that refuses a setting is deleted here. A null entry
    // passes straight through, which lets callers nest the Create call without a check.
    std::unique_ptr<CIntClipPipeline> owned(entry);
    if (owned && (!owned->SetCrop(cx, cy, w, h) || !owned->SetOrientation(orientation) ||
                  !owned->SetFit(fit)))
        owned.reset();
    return owned;
}

int CSlideClipsBase::AddPictureClip(const char* path, int autoLevels, double brightness,
                                    double contrast, double cx, double cy, double w, double h,
                                    int orientation, int fit, double loadFactor, BOOL redraw) {
    int maxSize[2];
    MaxSize(w, h, loadFactor, maxSize);
    return InsertClip(SetUp(CreatePictureClip(path, autoLevels, brightness, contrast, maxSize), cx,
                            cy, w, h, orientation, fit),
                      redraw);
}

int CSlideClipsBase::AddPictureClipData(const void* data, int size, int autoLevels,
                                        double brightness, double contrast, double cx, double cy,
                                        double w, double h, int orientation, int fit,
                                        double loadFactor, BOOL redraw) {
    int maxSize[2];
    MaxSize(w, h, loadFactor, maxSize);
    return InsertClip(
        SetUp(CreatePictureClipData(data, size, autoLevels, brightness, contrast, maxSize), cx, cy,
              w, h, orientation, fit),
        redraw);
}

int CSlideClipsBase::AddBitmapClip(int bitmapId, double cx, double cy, double w, double h,
                                   int orientation, int fit, BOOL redraw) {
    return InsertClip(SetUp(CreateBitmapClip(bitmapId), cx, cy, w, h, orientation, fit), redraw);
}

int CSlideClipsBase::AddVideoClip(const char* path, double start, double end, double offset,
                                  double duration, int loop, int extra, double cx, double cy,
                                  double w, double h, int orientation, int fit, BOOL redraw) {
    return InsertClip(SetUp(CreateVideoClip(path, start, end, offset, duration, loop, extra), cx,
                            cy, w, h, orientation, fit),
                      redraw);
}

BOOL CSlideClipsBase::ReplaceWithPictureClip(const char* path, int autoLevels, double brightness,
                                             double contrast, double cx, double cy, double w,
                                             double h, int orientation, int fit) {
    // There is no load factor here, so no limit is computed and the creator is given null for
    // maxSize; every implementation of CreatePictureClip has to accept that.
    return ReplaceSelectedClip(SetUp(CreatePictureClip(path, autoLevels, brightness, contrast,
                                                       nullptr),
                                     cx, cy, w, h, orientation, fit));
}

BOOL CSlideClipsBase::ReplaceWithPictureClipData(const void* data, int size, int autoLevels,
                                                 double brightness, double contrast, double cx,
                                                 double cy, double w, double h, int orientation,
                                                 int fit, double loadFactor) {
    int maxSize[2];
    MaxSize(w, h, loadFactor, maxSize);
    return ReplaceSelectedClip(
        SetUp(CreatePictureClipData(data, size, autoLevels, brightness, contrast, maxSize), cx, cy,
              w, h, orientation, fit));
}

BOOL CSlideClipsBase::ReplaceWithVideoClip(const char* path, double start, double end,
                                           double offset, double duration, int loop, int extra,
                                           double cx, double cy, double w, double h,
                                           int orientation, int fit) {
    return ReplaceSelectedClip(SetUp(CreateVideoClip(path, start, end, offset, duration, loop,
                                                     extra),
                                     cx, cy, w, h, orientation, fit));
}

// Takes the finished clip and returns its index, or -1 for a null entry. The hook's result is not
// looked at: once here, the clip stays in the list.
int CSlideClipsBase::InsertClip(std::unique_ptr<CIntClipPipeline> entry, BOOL redraw) {
    if (!entry)
        return -1;
    int index;
    {
        std::lock_guard lock(m_lock);
        const int old = m_selected;
        OnSelectionLeaving();
        CIntClipPipeline* added = entry.get();
        // With index 1 selected the clip goes in at 2 and later ones move up by one; without a
        // selection it goes to the end. The old index is handed to the hook, as m_selected already
        // names the new clip by then.
        const int at = old >= 0 ? old + 1 : int(m_clips.size());
        m_clips.insert(m_clips.begin() + at, std::move(entry));
        m_selected = at;
        OnClipInserted(old, added);
        OnSelectionEntered();
        index = m_selected;
    }
    if (redraw)
        Redraw();
    return index;
}

BOOL CSlideClipsBase::ReplaceSelectedClip(std::unique_ptr<CIntClipPipeline> entry) {
    if (!entry)
        return FALSE;
    BOOL replaced = FALSE;
    std::unique_ptr<CIntClipPipeline> old;
    {
        std::lock_guard lock(m_lock);
        if (SelectedLocked()) {
            OnSelectionLeaving();
            CIntClipPipeline* added = entry.get();
            // The old clip is kept alive in a local until the function returns, so it still exists
            // while OnClipReplaced runs and a derived layer can let go of it there. Without a
            // selection the new clip is simply deleted and the list stays as it was.
            old = std::move(m_clips[m_selected]);
            m_clips[m_selected] = std::move(entry);
            OnClipReplaced(added);
            OnSelectionEntered();
            replaced = TRUE;
        }
    }
    Redraw();
    return replaced;
}

// A refusal returns at once, without a redraw. With nothing selected the hook is still asked, and
// the result is TRUE although no clip goes.
BOOL CSlideClipsBase::RemoveSelectedClip(BOOL redraw) {
    std::unique_ptr<CIntClipPipeline> gone;
    {
        std::lock_guard lock(m_lock);
        // Asked under the lock: a multi-picture effect lets the picture go
        // only while no frame is drawn with it.
        if (!OnRemovingSelected())
            return FALSE;
        if (SelectedLocked()) {
            OnSelectionLeaving();
            gone = std::move(m_clips[m_selected]);
            m_clips.erase(m_clips.begin() + m_selected);
            // The index stays and so names the clip that moved down: removing 1 of three leaves 1,
            // the former 2. Removing the last one, 2, leaves no selection rather than the clip
            // before it.
            if (m_selected >= int(m_clips.size()))
                m_selected = -1;
            OnSelectionEntered();
        }
    }
    if (redraw)
        Redraw();
    return TRUE;
}

// The default hooks accept everything and do nothing, so a derived layer overrides just those it
// needs. Of the three that return a value, only the one for OnRemovingSelected has an effect on
// the caller.
BOOL CSlideClipsBase::OnClipInserted(int, CIntClipPipeline*) {
    return TRUE;
}

BOOL CSlideClipsBase::OnClipReplaced(CIntClipPipeline*) {
    return TRUE;
}

BOOL CSlideClipsBase::OnRemovingSelected() {
    return TRUE;
}

void CSlideClipsBase::OnFrameCountChanged() {}
void CSlideClipsBase::OnSelectionLeaving() {}
void CSlideClipsBase::OnSelectionEntered() {}
void CSlideClipsBase::OnClearing() {}
