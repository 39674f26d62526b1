/*
 * Turns a clock position into one frame of an endless loop of two slides and the two transitions
 * between them. The setters change the slides and reload both layers; GetImage then has
 * UpdatePhase find the part of the loop the position falls in, which restarts layers and hands the
 * effect its sources when that part changes. A slide phase returns the front image of that side's
 * frame set, a transition phase returns m_output, into which the effect draws.
 */
#include "core/render/EffectDirector.h"

#include <algorithm>

#include "core/model/Album.h"
#include "core/model/Slide.h"
#include "core/render/Effect.h"
#include "core/render/RenderModelBuilder.h"
#include "core/render/TimerBase.h"

namespace {

// Bitmaps of the built-in slides: A, B, and a slide without media.
constexpr int kSampleBitmap[2] = {207, 208};
constexpr int kNoMediaBitmap = 222;

}  // namespace

CEffectDirector::CEffectDirector(const SIZE* frameSize, CTimerBase* clock)
    : m_width(std::max<int>(1, frameSize->cx)),
      m_height(std::max<int>(1, frameSize->cy)),
      m_clock(clock) {
    m_slideFrames = FramesOf(m_slideTime);
    m_transitionFrames = FramesOf(m_transitionTime);
    for (int k = 0; k < 2; ++k) {
        Side& side = m_sides[k];
        side.sample = std::make_unique<CSlide>();
        side.sample->SetPictureTime(m_slideTime + m_transitionTime);
        side.sample->SetTransitionTime(m_transitionTime);
        side.sample->AddSampleItems(1, kSampleBitmap[k]);
        ImageView* views[3];
        for (int i = 0; i < 3; ++i) {
            side.images[i].Alloc(m_width, m_height, true);
            views[i] = side.images[i].View();
        }
        side.frames.Create(&side.swap, views);
        side.source.Set(&side.frames, views[0] ? views[0]->GetSignedStride() : 0);
        side.builder = std::make_unique<CRenderModelBuilder>(&side.frames, 1.0, clock);
    }
    m_output.Alloc(m_width, m_height, true);
    m_outStride = -m_output.stride;
}

CEffectDirector::~CEffectDirector() {
    // The layers stop before their frame sets and slides go.
    for (Side& side : m_sides) {
        side.builder->Stop();
        side.builder.reset();
    }
}

// Rounds to the nearest frame: at 25 frames a second, 0.5 seconds are 12.5, plus 0.5 is 13 frames.
// A time under half a frame gives 0, which UpdatePhase refuses.
int CEffectDirector::FramesOf(double seconds) {
    return int(m_clock->GetFrameRate() * seconds + 0.5);
}

BOOL CEffectDirector::SetSlides(CAlbum* album, int first) {
    for (Side& side : m_sides) {
        // The layer is stopped and given a null slide before the copy is destroyed, so that it
        // does not go on using a slide that is gone.
        side.builder->Stop();
        side.builder->LoadSlide(nullptr, nullptr, FALSE, FALSE, TRUE);
        side.copy.reset();
    }
    if (album) {
        const int n = album->GetSlideCount();
        // A side without a slide left for it shows its sample: first = 4 in an album of 5 puts
        // slide 4 on side A and leaves the sample on side B.
        for (int k = 0, i = std::max(0, first); k < 2 && i < n; ++k, ++i) {
            auto copy = std::make_unique<CSlide>(*album->GetSlide(i));
            if (!copy->GetMainItem())
                copy->AddSampleItems(1, kNoMediaBitmap);
            m_sides[k].copy = std::move(copy);
        }
    }
    // This also loads the slides into the layers, so it has to follow the copying above.
    SetDurations(2.0, 2.0);
    return TRUE;
}

void CEffectDirector::SetDurations(double slideSeconds, double transitionSeconds) {
    m_slideTime = slideSeconds;
    m_transitionTime = transitionSeconds;
    m_slideFrames = FramesOf(slideSeconds);
    m_transitionFrames = FramesOf(transitionSeconds);
    for (Side& side : m_sides) {
        CSlide* slide = side.InUse();
        slide->SetPictureTime(slideSeconds + transitionSeconds);
        slide->SetTransitionTime(transitionSeconds);
        LoadSide(side);
    }
    if (m_effect)
        m_effect->SetFrameCount(m_transitionFrames);
}

BOOL CEffectDirector::SetPanZoom(int mode) {
    BOOL ok = FALSE;
    for (Side& side : m_sides) {
        CSlide* slide = side.InUse();
        slide->AutoPanZoom(nullptr, slide->IsVideo() ? 0 : mode);
        ok = LoadSide(side);
    }
    return ok;
}

BOOL CEffectDirector::LoadSide(Side& side) {
    const BOOL ok = side.builder->LoadSlide(side.InUse(), nullptr, FALSE, TRUE, TRUE);
    // A load leaves the layer stopped: the next frame restarts both layers
    // for its phase instead of showing what was drawn before the load.
    m_phase = 4;
    return ok;
}

BOOL CEffectDirector::SetEffect(CEffect* effect) {
    m_effect = effect;
    if (effect) {
        effect->SetSize(m_width, m_height);
        effect->SetFrameCount(m_transitionFrames);
    }
    return TRUE;
}

void CEffectDirector::GetFrameSize(SIZE* size) const {
    size->cx = m_width;
    size->cy = m_height;
}

int CEffectDirector::GetSampleCount() const {
    return int(std::count_if(std::begin(m_sides), std::end(m_sides),
                             [](const Side& side) { return !side.copy; }));
}

void CEffectDirector::Restart(Side& side, int offset) {
    side.builder->Stop();
    side.builder->Start(offset);
}

BOOL CEffectDirector::UpdatePhase(int position) {
    if (m_slideFrames <= 0 || m_transitionFrames <= 0 || position < 0)
        return FALSE;
    // Positions past both directions (a loop length rounded up by a frame
    // or two) wrap into the four phases; the layers' offsets carry the
    // loop's start so that every loop shows the same frames.
    const int period = m_slideFrames + m_transitionFrames;
    // With 60 slide and 40 transition frames, position 370 gives loopStart 200 and inLoop 170, so
    // phase 2 starting at 300; 170 % 100 = 70 is past the 60 slide frames, which makes it phase 3
    // starting at 360.
    const int loopStart = position - position % (2 * period);
    const int inLoop = position - loopStart;
    int newPhase = 2 * (inLoop / period);
    int newStart = loopStart + period * (inLoop / period);
    if (inLoop % period >= m_slideFrames) {
        ++newPhase;
        newStart += m_slideFrames;
    }
    // The start is compared as well as the phase, since a jump by a whole loop lands in the same
    // phase with another start and needs the layers restarted.
    if (newPhase == m_phase && newStart == m_phaseStart)
        return TRUE;
    m_phase = newPhase;
    m_phaseStart = newStart;
    Side& a = m_sides[0];
    Side& b = m_sides[1];
    switch (newPhase) {
        case 1:
            // Side A's offset is the frame where the B to A transition ahead of this loop begins,
            // the same value phase 3 passes: with 60 and 40 frames, 360 for the loop starting at
            // 400. Side B's offset is where A to B begins. Each side thus keeps one offset from
            // its transition in to its transition out.
            Restart(a, loopStart - m_transitionFrames);
            Restart(b, loopStart + m_slideFrames);
            if (m_effect)
                m_effect->SetSources(&a.source, &b.source);
            break;
        case 2:
            Restart(b, loopStart + m_slideFrames);
            break;
        case 3:
            Restart(b, loopStart + m_slideFrames);
            Restart(a, m_phaseStart);
            if (m_effect)
                m_effect->SetSources(&b.source, &a.source);
            break;
        default:
            Restart(a, loopStart - m_transitionFrames);
            break;
    }
    return TRUE;
}

ImageView* CEffectDirector::GetImage() {
    const int position = m_clock->GetPosition();
    const int oldPhase = m_phase;
    const int oldStart = m_phaseStart;
    if (!UpdatePhase(position))
        return nullptr;
    if (m_phase % 2 == 0) {
        FrameSet& frames = m_sides[m_phase / 2].frames;
        frames.SwapFront();
        return frames.GetFront();
    }
    ImageView* out = m_output.View();
    if (!out)
        return nullptr;
    // UpdatePhase has already set the sources of a newly entered transition, so Begin runs after
    // them and before the first Render. Frames count from the start of the phase: position 370 in
    // a phase that began at 360 is frame 10.
    if (m_effect) {
        // The wrapper clears the output before the effect draws.
        if (m_phase != oldPhase || m_phaseStart != oldStart)
            m_effect->Begin();
        m_effect->Render(position - m_phaseStart, m_output.pixels, m_outStride);
    } else {
        out->Fill(0);
    }
    return out;
}
