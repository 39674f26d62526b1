/*
 * Draws the clips of a slide on each timer event and edits the key frames that move them. A draw
 * walks the clip list in order, composites the active clips onto the back image of the frame set,
 * and then commits that image. The background goes in as the under-image of the first composite.
 * Key edits, mode changes and draws share the clip list and the selection, so they take turns on
 * m_lock. New clips are built as entries that are handed out only when every step of their setup
 * succeeded.
 */
#include "core/render/SlideClipsPZ.h"

#include <memory>

#include "Simdora/CPU.h"
#include "core/render/PixelRect.h"

CSlideClipsPZ::CSlideClipsPZ(FrameSet* frames, double pixelAspect, CTimerBase* clock)
    : CSlideClipsBase(frames, pixelAspect, clock) {}

CSlideClipsPZ::~CSlideClipsPZ() {
    // The worker must end here: a draw still running would use m_colourUnder, which is destroyed
    // before the base destructor runs.
    StopWorker();
}

BOOL CSlideClipsPZ::Composite(CClipPZBase* clip, ImageView* back, ImageView* under) {
    // The shadow is the lower layer, so it takes the under-image; the picture then gets none, or
    // the background would cover the shadow. If the shadow fails, the picture is not tried.
    if (CClipCanvas* shadow = clip->GetShadowCanvas()) {
        return shadow->Composite(back, under, FALSE, nullptr) &&
               clip->GetCanvas()->Composite(back, nullptr, FALSE, nullptr);
    }
    return clip->GetCanvas()->Composite(back, under, FALSE, nullptr);
}

// Where the time goes, per frame of three moving stills with shadows at
// 720 x 576 (bench_slide, one core: about 7 ms): seven tenths in the warps'
// bilinear samples (each picture and its shadow), a tenth in clearing the
// canvases, a tenth in the composites (the first over the background, which
// writes the whole frame), most of the rest in row copies. Nothing here
// allocates after the first frame: the clips' canvases, the frame set's
// images and the background blocks exist by then.
void CSlideClipsPZ::OnTimerEvent() {
    const int position = m_event->GetPosition();
    std::lock_guard lock(m_lock);
    // Clips count frames from the layer's own offset: clock position 40 with an offset of 10 is
    // frame 30 here.
    const int f = position - m_frameOffset;
    ImageView* back = m_frames->GetBack();
    ImageView* background = m_background ? m_background->View() : nullptr;
    // The background picture (or colour) is laid once, beneath the first
    // clip drawn, in that clip's composite: the frame is never copied or
    // cleared first.
    ImageView* const first = background ? background : ColourUnder();
    // Null here means ColourUnder could not allocate its block, so the composites must land on a
    // frame that is already cleared.
    if (!first)
        m_frames->ClearBack(m_backgroundColor);
    ImageView* under = first;
    BOOL ok = TRUE;
    bool drawn = false;
    const bool editing = m_editMode == 1 || m_editMode == 2;
    for (int i = 0; i < int(m_clips.size()) && ok; ++i) {
        auto* entry = static_cast<CIntKFStore*>(m_clips[i].get());
        if (!entry->IsActiveAt(f))
            continue;
        CClipPZBase* clip = entry->GetPZPipeline();
        // In mode 2 with clip 1 of three selected, clips 0 and 2 get 0.1 and clip 1 gets 1.0. An
        // m_selected that matches no index fades them all.
        const double factor = m_editMode == 2 && i != m_selected ? 0.1 : 1.0;
        ok = clip->Draw(f, factor) && Composite(clip, back, under);
        // Passing the under-image again would lay the background over the clips drawn so far.
        under = nullptr;
        drawn = true;
    }
    // With no active clip, no composite has laid the background, so it is copied whole.
    if (background && !drawn) {
        const PixelRect from(*background), to(*back);
        ok = CCPU::ippiCopy_8u_C4R(from.p, from.step, to.p, to.step, IppiSize{m_width, m_height}) ==
             ippStsNoErr;
    } else if (!drawn && first) {
        // The same case with a plain colour. When first is null, the frame was already cleared
        // before the loop.
        m_frames->ClearBack(m_backgroundColor);
    }
    CIntKFStore* selected = static_cast<CIntKFStore*>(SelectedLocked());
    // This comes after the loop so that the highlight also lies above clips later in the list.
    if (editing && selected && selected->IsActiveAt(f)) {
        // The highlight frame alone: the clip's shadow already lies beneath
        // the picture, and laying it again would darken the picture.
        CClipPZBase* clip = selected->GetPZPipeline();
        if (clip->DrawHighlight(f) && clip->GetCanvas()->Composite(back, nullptr, FALSE, nullptr))
            m_frames->Commit();
        return;
    }
    if (ok)
        m_frames->Commit();
}

ImageView* CSlideClipsPZ::ColourUnder() {
    if (!m_colourUnder.Is(m_width, m_height, m_bottomUp != 0)) {
        if (!m_colourUnder.Alloc(m_width, m_height, m_bottomUp != 0))
            return nullptr;  // the frame is cleared instead
        // A new block holds no colour yet. The complement never equals the colour itself, so the
        // test below is sure to fill: 0x00FF0000 is noted as 0xFF00FFFF.
        m_colourUnderValue = ~m_backgroundColor;
    }
    if (m_colourUnderValue != m_backgroundColor) {
        m_colourUnder.View()->Fill(m_backgroundColor);
        m_colourUnderValue = m_backgroundColor;
    }
    return m_colourUnder.View();
}

BOOL CSlideClipsPZ::SetEditMode(int mode) {
    {
        std::lock_guard lock(m_lock);
        // The order matters: the highlight is cleared, the mode changes, and OnSelectionEntered
        // reads the new mode to decide whether to set it again. The lock ends before Redraw
        // because OnTimerEvent takes it too. Modes other than 1 and 2 draw plainly.
        OnSelectionLeaving();
        m_editMode = mode;
        OnSelectionEntered();
    }
    Redraw();
    return TRUE;
}

int CSlideClipsPZ::GetEditMode() const {
    std::lock_guard lock(m_lock);
    return m_editMode;
}

void CSlideClipsPZ::OnSelectionLeaving() {
    if (CIntClipPipeline* entry = SelectedLocked())
        entry->GetSource()->SetHighlight(FALSE);
}

void CSlideClipsPZ::OnSelectionEntered() {
    if (CIntClipPipeline* entry = SelectedLocked())
        entry->GetSource()->SetHighlight(m_editMode == 1 || m_editMode == 2);
}

BOOL CSlideClipsPZ::ReplaceKey(int index, double time, int easing, const double position[2],
                               const double scale[2], double rotation, double opacity) {
    // The lambda holds the arguments by reference, so it is good only while this call runs.
    return ChangeSelected([&](CIntClipPipeline* e) {
        return static_cast<CIntKFStore*>(e)->ReplaceKey(index, time, easing, position, scale,
                                                        rotation, opacity);
    });
}

BOOL CSlideClipsPZ::InsertKey(int index, double time, int easing, const double position[2],
                              const double scale[2], double rotation, double opacity) {
    return ChangeSelected([&](CIntClipPipeline* e) {
        return static_cast<CIntKFStore*>(e)->InsertKey(index, time, easing, position, scale,
                                                       rotation, opacity);
    });
}

BOOL CSlideClipsPZ::ReplaceKey(int index, const UserKey& key) {
    return ChangeSelected(
        [&](CIntClipPipeline* e) { return static_cast<CIntKFStore*>(e)->ReplaceKey(index, key); });
}

BOOL CSlideClipsPZ::InsertKey(int index, const UserKey& key) {
    return ChangeSelected(
        [&](CIntClipPipeline* e) { return static_cast<CIntKFStore*>(e)->InsertKey(index, key); });
}

BOOL CSlideClipsPZ::RemoveKey(int index) {
    return ChangeSelected(
        [&](CIntClipPipeline* e) { return static_cast<CIntKFStore*>(e)->RemoveKey(index); });
}

BOOL CSlideClipsPZ::ResetKeys() {
    // Takes the lock and tests the selection itself, not through ChangeSelected, so no redraw
    // follows; the reset keys show at the next draw.
    std::lock_guard lock(m_lock);
    CIntClipPipeline* entry = SelectedLocked();
    return entry ? static_cast<CIntKFStore*>(entry)->ResetKeys() : FALSE;
}

CSlideClipsPZ::CIntKFStore* CSlideClipsPZ::GetKeyStore(int index) const {
    return static_cast<CIntKFStore*>(GetClip(index));
}

template <class Load>
CSlideClipsBase::CIntClipPipeline* CSlideClipsPZ::MakePicture(Load load) {
    const int size[2] = {m_width, m_height};
    auto entry = std::make_unique<CIntKFStoreImg>(m_frameCount, size, m_bottomUp, m_pixelAspect);
    // The steps stop at the first failure, and the unique_ptr then frees the half-built entry. On
    // success, release passes ownership to the caller.
    if (!load(entry->Source()) || !entry->Pipeline().SetFit(1, 0) ||
        !entry->Pipeline().UpdateGeometry() || !entry->ResetKeys())
        return nullptr;
    return entry.release();
}

CSlideClipsBase::CIntClipPipeline* CSlideClipsPZ::CreatePictureClip(
    const char* path, int autoLevels, double brightness, double contrast, const int maxSize[2]) {
    return MakePicture([&](CFrameSrcImage& source) {
        return source.LoadPicture(path, maxSize, autoLevels, brightness, contrast);
    });
}

CSlideClipsBase::CIntClipPipeline* CSlideClipsPZ::CreatePictureClipData(const void* data, int size,
                                                                        int autoLevels,
                                                                        double brightness,
                                                                        double contrast,
                                                                        const int maxSize[2]) {
    return MakePicture([&](CFrameSrcImage& source) {
        return source.LoadPictureData(data, size, maxSize, autoLevels, brightness, contrast);
    });
}

CSlideClipsBase::CIntClipPipeline* CSlideClipsPZ::CreateBitmapClip(int bitmapId) {
    return MakePicture([&](CFrameSrcImage& source) { return source.LoadBitmapResource(bitmapId); });
}

CSlideClipsBase::CIntClipPipeline* CSlideClipsPZ::CreateVideoClip(const char* path, double start,
                                                                  double end, double offset,
                                                                  double duration, int loop,
                                                                  int extra) {
    const int size[2] = {m_width, m_height};
    auto entry = std::make_unique<CIntKFStoreVid>(m_frameCount, size, m_bottomUp, m_pixelAspect);
    entry->Source().SetFrameRate(m_fps);
    // Failure at any step frees the entry, as in MakePicture.
    if (!entry->Source().Open(path, start, end, offset, duration, loop, extra) ||
        !entry->Pipeline().SetFit(1, 0) || !entry->Pipeline().UpdateGeometry() ||
        !entry->ResetKeys())
        return nullptr;
    return entry.release();
}
