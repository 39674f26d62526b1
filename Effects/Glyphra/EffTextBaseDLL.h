#pragma once

// The base of every caption effect of this library: the common operations,
// the split of a caption's frames into coming in, holding and going out, and
// the default phases (a fade in, the string at rest, the fade played
// backwards). The effects place the host's glyphs; the host draws them.

#include <cstddef>

#include "Effects/EffectCommon.h"

class CEffTextBaseDLL : public TEffectCommon<IGlyphraDLL> {
public:
    // Phases that RenderFrame is in: m_phase.
    enum : int { kPhaseIn = 1, kPhaseHold = 0, kPhaseOut = -1 };

    CEffTextBaseDLL(const char* name, int displayName, int wantsGlyphs);

    int GetKind() override { return 2; }
    CEffectSetting* GetSettings(int* count) override;
    // Captions are drawn through RenderFrame only.
    int Render(int, void*, int) override { return 1; }
    const EffectBitmap* GetBitmap() override { return nullptr; }
    int Reset() override;

    int WantsGlyphs() override { return m_wantsGlyphs; }
    void SetGlyphs(IEffectGlyphSrc* whole, EffectGlyphNode* first) override;
    void SetPhaseRatio(double ratio) override { m_ratio = ratio; }
    int RenderFrame(int frame) override;
    void Release() override { delete this; }

    // Frames of the in phase (as many go out) for a caption of frames
    // frames: none when fewer than two.
    static int PhaseLength(double ratio, int frames);

protected:
    ~CEffTextBaseDLL() override = default;

    // i: frame within the phase, count: frames of the phase. Non-zero when
    // every draw succeeded.
    virtual int PhaseIn(int i, int count);
    virtual int Hold(int i, int count);
    virtual int PhaseOut(int i, int count);

    // The string glyph placed and drawn; 0 when there is none or it fails.
    int DrawWhole(double sx, double sy, double x, double y, double rotation, double opacity,
                  EffectRect* drawn = nullptr);
    // The string's home rectangle in frame pixels, or an empty one.
    EffectRect WholeRect();
    // Frame width and height as divisors (never 0).
    double FrameW() const { return m_width > 0 ? m_width : 1; }
    double FrameH() const { return m_height > 0 ? m_height : 1; }

    // Row y (from the top) of the caption image: with a negative stride the
    // first row in memory is the frame's last.
    BYTE* ImageRow(void* bits, int stride, int y) const {
        const int row = stride < 0 ? m_height - 1 - y : y;
        return static_cast<BYTE*>(bits) + std::ptrdiff_t(row) * (stride < 0 ? -stride : stride);
    }
    // r cut to the frame; whatever is left may be empty.
    EffectRect ClipToFrame(const EffectRect& r) const;

    // The character list in the phase's walking order: from the first node
    // forward in the in phase, from the last backward otherwise.
    EffectGlyphNode* WalkStart() const { return m_phase == kPhaseIn ? m_first : m_last; }
    EffectGlyphNode* WalkNext(const EffectGlyphNode* n) const {
        return m_phase == kPhaseIn ? n->next : n->prev;
    }

    IEffectGlyphSrc* m_whole = nullptr;
    EffectGlyphNode* m_first = nullptr;
    int m_count = 0;
    double m_ratio = -1;
    int m_wantsGlyphs;
    int m_phase = kPhaseHold;

private:
    EffectGlyphNode* m_last = nullptr;
};

// Character timing: k characters over a phase of count frames take one step
// of s frames each, with a step before the first and after the last; at
// phase frame i, j steps have passed and r frames of the current one.
struct CharStep {
    CharStep(int i, int count, int k)
        : s(double(count - 1) / (k + 1)), j(int(i / s)), r(i - s * j) {}
    double s;
    int j;
    double r;
};

// The library's simplified Chinese texts by number; null for a number it
// lacks.
const char* GlyphraText(int number);
// A new object of the table's entry, or null.
IEffect* CreateGlyphraEffect(int index);
// The calling thread's generator (0 .. 32767), seeded with the time the
// first time the thread asks for it unless seeded already, as a thread
// attach seeds it.
int GlyphraRand();
void GlyphraSeed(unsigned seed);
