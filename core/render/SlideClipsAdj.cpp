/*
 * Composes a slide's pictures through one effect object instead of drawing each clip itself. The
 * layer mirrors its clip list into the effect: clips that are inserted, replaced or removed are
 * passed on under the same indexes. On each timer event it puts the background into the back frame
 * and lets the effect render over it; the effect places the pictures and fetches their pixels
 * through each clip's CEffectSrc. The effect is not owned, and m_lock keeps it from being
 * exchanged while a frame is drawn.
 */
#include "core/render/SlideClipsAdj.h"

#include <memory>

#include "Simdora/CPU.h"
#include "core/render/ClipCanvas.h"
#include "core/render/ClipGeometry.h"
#include "core/render/PixelRect.h"

// ---- the effect's picture source ----

void CSlideClipsAdj::CEffectSrc::SetPlacement(double scaleX, double scaleY, double x, double y,
                                              double rotation, double opacity) {
    const double position[2] = {x, y}, scale[2] = {scaleX, scaleY};
    m_pipeline->SetPlacement(position, scale, rotation, opacity);
}

// The pipeline's internal values are converted in place to the user units SetPlacement takes.
// Opacity is scaled separately: an internal 255 is returned as 1. Outputs the caller does not want
// may be null.
void CSlideClipsAdj::CEffectSrc::GetPlacement(double* scaleX, double* scaleY, double* x,
                                              double* y, double* rotation, double* opacity) {
    double px, py, sx, sy, r, o;
    m_pipeline->GetInternalPlacement(&px, &py, &sx, &sy, &r, &o);
    m_pipeline->GetGeometry()->ToUser(&sx, &sy, &px, &py, &r);
    if (scaleX)
        *scaleX = sx;
    if (scaleY)
        *scaleY = sy;
    if (x)
        *x = px;
    if (y)
        *y = py;
    if (rotation)
        *rotation = r;
    if (opacity)
        *opacity = o / 255;
}

// TRUE does not mean there is a picture: when the clip is not active, the outputs are left
// untouched, so the caller has to clear bits beforehand to tell. Otherwise bits points at the
// dirty rectangle's own first pixel, or at the start of the buffer when the rectangle is empty.
// The stride is signed, and rect may be null.
BOOL CSlideClipsAdj::CEffectSrc::GetImage(int frame, void** bits, int* stride, EffectRect* rect) {
    ImageView* view = nullptr;
    RECT dirty{0, 0, 0, 0};
    if (!m_pipeline->Draw(frame, &view, &dirty))
        return FALSE;
    if (!view)
        return TRUE;  // not active at this frame
    *bits = RectEmpty(dirty) ? view->GetBits() : view->GetPixelPtr(dirty);
    *stride = view->GetSignedStride();
    if (rect)
        *rect = EffectRect{dirty.left, dirty.top, dirty.right, dirty.bottom};
    return TRUE;
}

// ---- entries ----

CSlideClipsAdj::CIntClipImg::CIntClipImg(int frameCount, const int size[2], int bottomUp,
                                         double pixelAspect)
    : CIntClip(&m_image, &m_pipe, size, frameCount),
      m_pipe(size, bottomUp, pixelAspect, &m_image, 1, 0, 0) {}

BOOL CSlideClipsAdj::CIntClipImg::SetAdjust(int autoLevels, double brightness, double contrast) {
    return m_image.SetAdjust(autoLevels, brightness, contrast);
}

// The base class receives the addresses of m_video and m_pipe before either is constructed, so its
// constructor may only store them.
CSlideClipsAdj::CIntClipVid::CIntClipVid(int frameCount, const int size[2], int bottomUp,
                                         double pixelAspect)
    : CIntClip(&m_video, &m_pipe, size, frameCount),
      m_pipe(size, bottomUp, pixelAspect, &m_video, 1, 0, 0) {}

BOOL CSlideClipsAdj::CIntClipVid::SetVideoRange(double start, double end, double offset,
                                                double duration, int loop, int extra) {
    return m_video.SetVideoRange(start, end, offset, duration, loop, extra);
}

// ---- the layer ----

CSlideClipsAdj::CSlideClipsAdj(FrameSet* frames, double pixelAspect, CTimerBase* clock)
    : CSlideClipsBase(frames, pixelAspect, clock) {}

// The worker stops first, so that no timer event runs during the teardown. The effect is then
// reset and detached while the clips whose sources it refers to still exist.
CSlideClipsAdj::~CSlideClipsAdj() {
    StopWorker();
    SetEffect(nullptr);
}

// Where the time goes, per frame: the copy of the background (or the
// colour fill), then the effect's own work, mostly the warps of the
// pictures it places and its composites of their rectangles. The layer
// itself allocates nothing per frame.
void CSlideClipsAdj::OnTimerEvent() {
    // Effect frames count from the slide's start: at clock position 130 with an offset of 100, the
    // effect renders frame 30.
    const int position = m_event->GetPosition();
    std::lock_guard lock(m_lock);
    const int f = position - m_frameOffset;
    ImageView* back = m_frames->GetBack();
    if (!m_background) {
        m_frames->ClearBack(m_backgroundColor);
    } else {
        // The effect composes into the frame itself: it needs the picture there.
        const PixelRect from(*m_background->View()), to(*back);
        // PixelRect describes both images from the top row down, so the copy stays upright even
        // when their row orders differ. The background must be at least as large as the frame.
        if (CCPU::ippiCopy_8u_C4R(from.p, from.step, to.p, to.step,
                                  IppiSize{m_width, m_height}) != ippStsNoErr)
            return;
    }
    if (!m_effect)
        return;
    // The frame is committed only when Render returns 0. After a failed copy, or without an
    // effect, the event ends with no commit.
    if (m_effect->Render(f, back->GetBits(), back->GetSignedStride()) == 0)
        m_frames->Commit();
}

// The old effect is reset so that it drops its picture sources; deleting it is left to its owner.
// The new one gets its frame count and size, then the existing clips in list order. Each insertion
// returns the index the next one follows: -1, 0, 1 and so on. The lock keeps the timer from
// rendering a half-filled effect.
BOOL CSlideClipsAdj::SetEffect(IMosaroi* effect) {
    std::lock_guard lock(m_lock);
    if (m_effect)
        m_effect->Reset();
    m_effect = effect;
    if (m_effect) {
        m_effect->Reset();
        OnFrameCountChanged();
        m_effect->SetSize(m_width, m_height);
        int at = -1;
        for (const auto& entry : m_clips)
            at = m_effect->InsertPicture(at, static_cast<CIntClip*>(entry.get())->GetEffectSrc());
    }
    return TRUE;
}

// The lock covers only the reading of the pointer, not its later use by the caller.
IMosaroi* CSlideClipsAdj::GetEffect() const {
    std::lock_guard lock(m_lock);
    return m_effect;
}

IMosaroiSrc* CSlideClipsAdj::GetEffectSrc(int index) const {
    auto* entry = static_cast<CIntClip*>(GetClip(index));
    return entry ? entry->GetEffectSrc() : nullptr;
}

// The effect must put the picture at the index the layer has just selected; any other result means
// the two lists disagree and is reported as FALSE. The cast holds because the entries come from
// this class's own Create functions.
BOOL CSlideClipsAdj::OnClipInserted(int previousSelectedIndex, CIntClipPipeline* entry) {
    if (!m_effect)
        return TRUE;
    return m_effect->InsertPicture(previousSelectedIndex,
                                   static_cast<CIntClip*>(entry)->GetEffectSrc()) == m_selected;
}

BOOL CSlideClipsAdj::OnClipReplaced(CIntClipPipeline* entry) {
    if (!m_effect)
        return FALSE;
    return m_effect->ReplacePicture(m_selected, static_cast<CIntClip*>(entry)->GetEffectSrc());
}

// The effect removes by index, so this has to run while m_selected still names the clip that is
// going.
BOOL CSlideClipsAdj::OnRemovingSelected() {
    return m_effect ? m_effect->RemovePicture(m_selected) : TRUE;
}

void CSlideClipsAdj::OnFrameCountChanged() {
    if (m_effect)
        m_effect->SetFrameCount(m_frameCount);
}

void CSlideClipsAdj::OnClearing() {
    // The effect would otherwise keep the sources of the clips deleted now.
    if (m_effect) {
        // The effect stays attached after clearing and takes the next clips, so it gets its size
        // again after the reset.
        m_effect->Reset();
        m_effect->SetSize(m_width, m_height);
    }
}

// Loading comes before the geometry update, because the geometry depends on the picture's size. If
// a step fails, the unique_ptr deletes the entry and the result is null; on success the caller
// takes over the raw pointer.
template <class Entry, class Load>
CSlideClipsBase::CIntClipPipeline* CSlideClipsAdj::Make(std::unique_ptr<Entry> entry, Load load) {
    entry->SetStart(0);
    entry->SetEnd(1.0);
    if (!load(entry->Source()) || !entry->Pipeline().SetFit(1, 0) ||
        !entry->Pipeline().UpdateGeometry())
        return nullptr;
    // The default placement in the units of the loaded picture: centred,
    // fitted, opaque, until the effect places it.
    const double position[2] = {0, 0}, scale[2] = {1, 1};
    entry->Pipeline().SetPlacement(position, scale, 0, 1);
    return entry.release();
}

// Two sizes are in play: size is the frame the pipeline draws into, maxSize the limit for
// decoding.
CSlideClipsBase::CIntClipPipeline* CSlideClipsAdj::CreatePictureClip(const char* path,
                                                                     int autoLevels,
                                                                     double brightness,
                                                                     double contrast,
                                                                     const int maxSize[2]) {
    const int size[2] = {m_width, m_height};
    return Make(std::make_unique<CIntClipImg>(m_frameCount, size, m_bottomUp, m_pixelAspect),
                [&](CFrameSrcImage& source) {
                    return source.LoadPicture(path, maxSize, autoLevels, brightness, contrast);
                });
}

// Here size is the number of bytes in data, so the frame's dimensions go by another name.
CSlideClipsBase::CIntClipPipeline* CSlideClipsAdj::CreatePictureClipData(
    const void* data, int size, int autoLevels, double brightness, double contrast,
    const int maxSize[2]) {
    const int frame[2] = {m_width, m_height};
    return Make(std::make_unique<CIntClipImg>(m_frameCount, frame, m_bottomUp, m_pixelAspect),
                [&](CFrameSrcImage& source) {
                    return source.LoadPictureData(data, size, maxSize, autoLevels, brightness,
                                                  contrast);
                });
}

CSlideClipsBase::CIntClipPipeline* CSlideClipsAdj::CreateBitmapClip(int bitmapId) {
    const int size[2] = {m_width, m_height};
    return Make(std::make_unique<CIntClipImg>(m_frameCount, size, m_bottomUp, m_pixelAspect),
                [&](CFrameSrcImage& source) { return source.LoadBitmapResource(bitmapId); });
}

CSlideClipsBase::CIntClipPipeline* CSlideClipsAdj::CreateVideoClip(const char* path, double start,
                                                                   double end, double offset,
                                                                   double duration, int loop,
                                                                   int extra) {
    const int size[2] = {m_width, m_height};
    auto entry = std::make_unique<CIntClipVid>(m_frameCount, size, m_bottomUp, m_pixelAspect);
    // The file is opened inside Make, so the source must know the frame rate before that call.
    entry->Source().SetFrameRate(m_fps);
    return Make(std::move(entry), [&](CFrameSrcVideo& source) {
        return source.Open(path, start, end, offset, duration, loop, extra);
    });
}
