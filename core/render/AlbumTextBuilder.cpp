/*
 * Lays slide captions on track 0 of the layer and subtitles on track 1, giving a caption its own
 * clone of the effect it names and keeping that clone in a map keyed by the caption. A clone is
 * released only after the layer has dropped the caption or taken another effect, and clearing,
 * removing and changing an effect all keep to that order. Playback state is the running flag and
 * the last start offset, which let the subtitle switch stop and restart the layer.
 */
#include "core/render/AlbumTextBuilder.h"

#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/model/TextCaption.h"
#include "core/render/EffectMgr.h"
#include "services/AppContext.h"
#include "services/Settings.h"

CAlbumTextBuilder::CAlbumTextBuilder(FrameSet* frames, double pixelAspect, CTimerBase* clock,
                                     BOOL editing, BOOL withSubtitles, const char* effectFolder)
    : m_effects(std::make_unique<CEffectMgr>(effectFolder)),
      m_tracks(frames, pixelAspect, clock, !editing, withSubtitles ? 2 : 1),
      m_editing(editing),
      m_withSubtitles(withSubtitles) {}

// Clearing here returns the clones while the effect manager, a member destroyed later, still
// exists.
CAlbumTextBuilder::~CAlbumTextBuilder() {
    Clear();
}

// Offsets run from the frame's centre, x to the right and y upward, with 0.5 at an edge. Flags
// that match no case give centred text at the bottom.
void CAlbumTextBuilder::GetAnchor(int flags, double* x, double* y) {
    switch (flags & CStyledString::SS_HMASK) {
        case CStyledString::SS_LEFT:
            *x = -0.5;
            break;
        case CStyledString::SS_RIGHT:
            *x = 0.5;
            break;
        default:
            *x = 0;
            break;
    }
    switch (flags & CStyledString::SS_VMASK) {
        case CStyledString::SS_TOP:
            *y = 0.5;
            break;
        case CStyledString::SS_MIDDLE:
            *y = 0;
            break;
        default:
            *y = -0.5;
            break;
    }
    // With the picture fitted into the TV-safe area the frame's edge is
    // already safe; otherwise the subtitle is pulled in.
    if (GetSettingInt("TVSafeFit", 0) == 0) {
        // A percentage: at 90 the left edge moves from -0.5 to -0.45, while a centred axis stays
        // at 0.
        const double safe = GetSettingInt("TVSafe", 90) / 100.0;
        *x *= safe;
        *y *= safe;
    }
}

void CAlbumTextBuilder::AddSlideCaptions(const CSlide* slide, double t) {
    if (!slide)
        return;
    for (int i = 0; i < slide->GetCaptionCount(); ++i) {
        const CTextCaption* caption = slide->GetCaption(i);
        if (!caption)
            continue;
        double x, y, start, duration, share;
        caption->GetPosition(&x, &y);
        // The start counts from the slide's own beginning: 2 seconds into a slide placed at t = 10
        // becomes 12 on the layer.
        caption->GetTiming(&start, &duration);
        const std::string& effect = caption->GetEffect(&share);
        CStyledString text = caption->GetText();
        slide->ExpandCaptionMacros(text);
        // A caption that cannot be rendered is left out; the others go on.
        AddCaption(text, x, y, start + t, duration, share, effect);
    }
    if (m_withSubtitles)
        AddSubtitle(slide, t);
}

void CAlbumTextBuilder::AddSubtitle(const CSlide* slide, double t) {
    CStyledString text;
    slide->GetSubtitleText(text);
    // While editing, an empty subtitle is added too, so that SetSubtitleText finds a caption on
    // track 1 to change.
    if (!m_editing && text.GetText().empty())
        return;
    if (CProject* project = GetAppContext()->GetProject()) {
        text.SetTextColor(project->GetSubtitleColor());
        text.SetOutlineColor(project->GetSubtitleOutlineColor());
    }
    double picture, transition;
    // The subtitle waits for the incoming transition and lasts the picture time: with t = 10,
    // transition 2 and picture 5 it shows from 12 to 17.
    slide->GetTimes(&picture, &transition, nullptr);
    double x, y;
    GetAnchor(text.GetFlags(), &x, &y);
    m_tracks.AddCaption(text, x, y, t + transition, picture, 0, nullptr, 1, 0);
}

CEffect* CAlbumTextBuilder::CloneEffect(const std::string& name) {
    if (name.empty())
        return nullptr;
    // An unknown name ends like an empty one, in null, which callers take as a plainly drawn
    // caption.
    CEffect* effect = m_effects->FindEffect(2, name, TRUE);
    return effect ? effect->Clone() : nullptr;
}

void CAlbumTextBuilder::Release(CEffect* clone) {
    if (clone)
        clone->DeleteClone();
}

BOOL CAlbumTextBuilder::AddCaption(const CStyledString& text, double x, double y, double start,
                                   double duration, double phaseRatio,
                                   const std::string& effectName) {
    CEffect* clone = CloneEffect(effectName);
    CTxtRender* caption = m_tracks.AddCaption(text, x, y, start, duration, phaseRatio,
                                              clone ? clone->AsText() : nullptr, 0, 0);
    if (!caption) {
        // Without a caption there is no key to store the clone under, so it must be released now
        // or it would leak.
        Release(clone);
        return FALSE;
    }
    // Plain captions get no entry, which is why later lookups must allow for a miss.
    if (clone)
        m_clones[caption] = clone;
    return TRUE;
}

void CAlbumTextBuilder::Clear() {
    m_running = FALSE;
    // The captions let go of their effects before the clones are released.
    m_tracks.RemoveAll();
    for (auto& [caption, clone] : m_clones)
        Release(clone);
    m_clones.clear();
}

void CAlbumTextBuilder::Start(int offset) {
    // Kept so that SetSubtitle can restart from the same offset.
    m_startOffset = offset;
    m_running = m_tracks.Start(offset, m_showSubtitles ? 2 : 1);
}

void CAlbumTextBuilder::Stop() {
    m_tracks.Stop();
    m_running = FALSE;
}

void CAlbumTextBuilder::SetSubtitle(BOOL flag) {
    // Read before Stop, which resets the flag. An idle layer only stores the new choice for its
    // next Start.
    const BOOL wasRunning = m_running;
    Stop();
    m_showSubtitles = flag;
    if (wasRunning)
        Start(m_startOffset);
}

// The 0 passed here and by the caption setters below picks the captions' track.
BOOL CAlbumTextBuilder::SelectCaption(int n) {
    return m_tracks.Select(n, 0) != nullptr;
}

int CAlbumTextBuilder::GetSelectedCaption() {
    return m_tracks.GetCurrentIndex(0);
}

BOOL CAlbumTextBuilder::SetCaptionText(const CStyledString& text) {
    return m_tracks.SetText(text, 0);
}

BOOL CAlbumTextBuilder::SetCaptionPos(double x, double y) {
    return m_tracks.Move(x, y, 0);
}

BOOL CAlbumTextBuilder::SetCaptionTiming(double start, double duration) {
    return m_tracks.SetTiming(start, duration, 0);
}

void CAlbumTextBuilder::SetCaptionSelected(BOOL flag) {
    m_tracks.SetSelected(flag, 0);
}

// Selecting the subtitle also shows its track and deselecting hides it, so a running layer
// restarts.
void CAlbumTextBuilder::SetSubtitleSelected(BOOL flag) {
    m_tracks.SetSelected(flag, 1);
    SetSubtitle(flag);
}

BOOL CAlbumTextBuilder::ReorderCaptions(const int* indices, int count) {
    return m_tracks.Reorder(indices, count, 0);
}

BOOL CAlbumTextBuilder::SetSubtitleText(const CStyledString& text) {
    if (!m_tracks.SetText(text, 1))
        return FALSE;
    double x, y;
    // New text may carry other alignment flags, so the anchor is worked out again.
    GetAnchor(text.GetFlags(), &x, &y);
    return m_tracks.Move(x, y, 1);
}

void CAlbumTextBuilder::SetCaptionEffect(const std::string& name, double phaseRatio) {
    CTxtRender* current = m_tracks.GetCurrent(0);
    if (!current)
        return;
    // The new clone is made and handed over before the old one goes, so the caption never points
    // at a released effect.
    CEffect* clone = CloneEffect(name);
    m_tracks.SetEffect(clone ? clone->AsText() : nullptr, phaseRatio, 0);
    // The caption has let go of its old effect.
    auto it = m_clones.find(current);
    if (it != m_clones.end()) {
        Release(it->second);
        // Erased even when no new clone follows, or Clear would release the old one a second time.
        m_clones.erase(it);
    }
    if (clone)
        m_clones[current] = clone;
}

BOOL CAlbumTextBuilder::RemoveCaption() {
    // Taken before the removal; afterwards the pointer serves only as a map key and must not be
    // dereferenced.
    CTxtRender* current = m_tracks.GetCurrent(0);
    if (!m_tracks.RemoveCurrent(0))
        return FALSE;
    auto it = m_clones.find(current);
    if (it != m_clones.end()) {
        Release(it->second);
        m_clones.erase(it);
    }
    return TRUE;
}
