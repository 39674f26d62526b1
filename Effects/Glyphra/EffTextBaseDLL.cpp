/*
 * Runs a caption effect frame by frame. SetGlyphs, the size and the frame count must be set before
 * RenderFrame, which picks the phase, records it in m_phase and calls the matching virtual method.
 * Effects override those methods and draw through DrawWhole or the character list, and the walking
 * order depends on m_phase. The random generator here is per thread and shared by the effects
 * running on it.
 */
#include "Effects/Glyphra/EffTextBaseDLL.h"

#include <algorithm>
#include <ctime>

#include "Effects/WinRand.h"

namespace {

thread_local bool t_seeded = false;

// The loading thread is seeded when the library is loaded.
__attribute__((constructor)) void SeedOnLoad() {
    GlyphraSeed(static_cast<unsigned>(std::time(nullptr)));
}

}  // namespace

// Setting the flag keeps the first GlyphraRand on a thread from replacing an explicit seed with
// the time.
void GlyphraSeed(unsigned seed) {
    winrand::Seed(seed);
    t_seeded = true;
}

int GlyphraRand() {
    if (!t_seeded)
        GlyphraSeed(static_cast<unsigned>(std::time(nullptr)));
    return winrand::Next();
}

CEffTextBaseDLL::CEffTextBaseDLL(const char* name, int displayName, int wantsGlyphs)
    : TEffectCommon(name, displayName, GlyphraText), m_wantsGlyphs(wantsGlyphs) {}

CEffectSetting* CEffTextBaseDLL::GetSettings(int* count) {
    if (count != nullptr)
        *count = 0;
    return nullptr;
}

int CEffTextBaseDLL::Reset() {
    // The character count stays: only the references go.
    m_width = m_height = m_frames = 0;
    m_whole = nullptr;
    m_first = m_last = nullptr;
    return 0;
}

// Keeps pointers into the caller's list without copying the nodes, so they must outlive the
// drawing. A null list leaves a count of 0.
void CEffTextBaseDLL::SetGlyphs(IEffectGlyphSrc* whole, EffectGlyphNode* first) {
    m_whole = whole;
    m_first = m_last = first;
    m_count = 0;
    for (EffectGlyphNode* n = first; n != nullptr; n = n->next) {
        m_last = n;
        ++m_count;
    }
}

int CEffTextBaseDLL::PhaseLength(double ratio, int frames) {
    if (frames < 1)
        return 0;
    // A share of one or more takes every frame; clamping first keeps a huge
    // ratio from overflowing the conversion.
    const int c = ratio < 0                  ? int(unsigned(frames) / 3u)
                  : ratio * frames >= frames ? frames
                                             : int(ratio * frames);
    // The phases divide by count - 1, so a single frame is dropped to none. 100 frames at the
    // default ratio of -1 give 33; 10 frames at 0.1 give 1, hence 0.
    return c < 2 ? 0 : c;
}

int CEffTextBaseDLL::RenderFrame(int frame) {
    // Reset leaves m_count as it was, so the list pointer has to be tested as well.
    if (m_wantsGlyphs && (m_first == nullptr || m_count == 0))
        return 1;
    // Outside the caption there is nothing to draw (and the phases would
    // count backwards).
    if (frame < 0 || frame >= m_frames)
        return 1;
    const int c = PhaseLength(m_ratio, m_frames);
    if (frame < c) {
        m_phase = kPhaseIn;
        return PhaseIn(frame, c);
    }
    // Goes negative for ratios above one half. With 8 frames at 0.75, c is 6 and hold is -4:
    // frames 6 and 7 become out frames 4 and 5, so the caption still ends on the last out frame.
    const int hold = m_frames - 2 * c;
    if (frame - c < hold) {
        m_phase = kPhaseHold;
        return Hold(frame - c, hold);
    }
    m_phase = kPhaseOut;
    return PhaseOut(frame - c - hold, c);
}

int CEffTextBaseDLL::PhaseIn(int i, int count) {
    return DrawWhole(1, 1, 0, 0, 0, double(i) / (count - 1));
}

int CEffTextBaseDLL::Hold(int, int) {
    return DrawWhole(1, 1, 0, 0, 0, 1);
}

int CEffTextBaseDLL::PhaseOut(int i, int count) {
    // m_phase stays kPhaseOut during this call, so an overridden PhaseIn can tell the directions
    // apart and walks from the last character.
    return PhaseIn(count - i - 1, count);
}

int CEffTextBaseDLL::DrawWhole(double sx, double sy, double x, double y, double rotation,
                               double opacity, EffectRect* drawn) {
    if (m_whole == nullptr)
        return 0;
    m_whole->SetPlacement(sx, sy, x, y, rotation, opacity);
    return m_whole->Render(drawn) ? 1 : 0;
}

EffectRect CEffTextBaseDLL::WholeRect() {
    EffectRect r{0, 0, 0, 0};
    if (m_whole != nullptr)
        m_whole->GetOrigin(nullptr, nullptr, &r);
    return r;
}

// A rectangle outside the frame comes back inverted: 700 to 720 in a width of 640 gives left 700
// and right 640. Callers therefore test with <=, not for equality.
EffectRect CEffTextBaseDLL::ClipToFrame(const EffectRect& r) const {
    EffectRect c = r;
    c.left = std::max(c.left, 0);
    c.top = std::max(c.top, 0);
    c.right = std::min(c.right, m_width);
    c.bottom = std::min(c.bottom, m_height);
    return c;
}
