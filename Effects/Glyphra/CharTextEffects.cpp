// Effects that animate the caption one character after another.

#include <algorithm>

#include "Effects/Glyphra/TextEffects.h"

namespace {

int DrawAt(IEffectGlyphSrc* glyph, double sx, double sy, double x, double y, double rotation,
           double opacity) {
    glyph->SetPlacement(sx, sy, x, y, rotation, opacity);
    return glyph->Render(nullptr) ? 1 : 0;
}

int DrawHome(IEffectGlyphSrc* glyph) {
    return DrawAt(glyph, 1, 1, 0, 0, 0, 1);
}

}  // namespace

// ---- two-step overlap ----

int CEffTextOverlap::PhaseIn(int i, int count) {
    // With 4 characters over 11 frames, s is 2. Frame 5 gives j = 2 and r = 1: the first character
    // stands at home, the second is at u = (2 + 1) / 4 = 0.75 and the third at u = 0.25. On the
    // last frame j is 5, so the loop brings the whole list home.
    const CharStep step(i, count, m_count);
    StartWalk();
    EffectGlyphNode* n = WalkStart();
    int position = 0;
    for (; n != nullptr && position < step.j - 1; n = WalkNext(n), ++position)
        if (!DrawHome(n->glyph))
            return 0;
    // The character finishing its animation, then the one starting it.
    if (step.j >= 1 && n != nullptr) {
        Place(n->glyph, (step.s + step.r) / (2 * step.s), true, step.r, step.s, position);
        if (!n->glyph->Render(nullptr))
            return 0;
        n = WalkNext(n);
        ++position;
    }
    if (n != nullptr) {
        Place(n->glyph, step.r / (2 * step.s), false, step.r, step.s, position);
        if (!n->glyph->Render(nullptr))
            return 0;
    }
    return 1;
}

// Scale and opacity share g: at 0.25 the character is 3.25 times its size and a quarter opaque, at
// 1 it is in place. Clearing m_in runs the same path from the other end.
void CEffTextPop::Place(IEffectGlyphSrc* glyph, double u, bool, double, double, int) {
    const double g = m_in ? u : 1 - u;
    glyph->SetPlacement(4 - 3 * g, 4 - 3 * g, 0, 0, 0, g);
}

void CEffTextScaleIn::Place(IEffectGlyphSrc* glyph, double u, bool, double, double, int) {
    glyph->SetPlacement(u, u, 0, 0, 0, u);
}

// The out phase hands in u falling over time, so 1 - u keeps the angle growing from frame to frame
// in both phases.
void CEffTextRot::Place(IEffectGlyphSrc* glyph, double u, bool, double, double, int) {
    glyph->SetPlacement(1, 1, 0, 0, m_phase == kPhaseOut ? 1 - u : u, 1);
}

void CEffTextElastic::Place(IEffectGlyphSrc* glyph, double, bool second, double r, double s, int) {
    const bool in = m_phase == kPhaseIn;
    const double q = r / s;
    // Works from the position within one step, not from u. Coming in, the factor climbs from 0.5
    // to 4 in the first step and falls from 4 to 1 in the second, so the two halves meet at 4 and
    // end at normal size.
    const double v = second ? (in ? 4 - 3 * q : 1 + 3 * q) : (in ? 0.5 + 3.5 * q : 4 - 3.5 * q);
    if (m_horizontal)
        glyph->SetPlacement(v, 1, 0, 0, 0, 1);
    else
        glyph->SetPlacement(1, v, 0, 0, 0, 1);
}

// Place only moves m_position forward, so it has to be rewound before each walk. The seed belongs
// to the thread: later GlyphraRand calls on it continue from here.
void CEffTextScattered::StartWalk() {
    // The same points on every frame and in every run.
    GlyphraSeed(234);
    m_v = GlyphraRand() % 101;
    m_position = 0;
}

void CEffTextScattered::Place(IEffectGlyphSrc* glyph, double u, bool, double, double,
                              int position) {
    // The walk's values advance once per character, drawn or not.
    for (; m_position < position; ++m_position)
        m_v = 7 * m_v % 101;
    // The current value gives the horizontal point and its successor the vertical one: 50 is
    // followed by 350 % 101 = 47, which is the point (0, -0.03). The glyph's origin is taken off,
    // and 1 - u shrinks the offset to nothing as the character arrives. In the out phase position
    // counts from the last character.
    const int next = 7 * m_v % 101;
    double ox = 0, oy = 0;
    glyph->GetOrigin(&ox, &oy, nullptr);
    glyph->SetPlacement(1, 1, (1 - u) * (m_v / 100.0 - 0.5 - ox),
                        (1 - u) * (next / 100.0 - 0.5 - oy), 0, u);
}

// ---- shake ----

int CEffTextShake::Jitter(int from, int to) {
    // One random number per call starts the chain, so the jitter changes between frames; each
    // character then takes three links. From 3 come y = 1, z = 7 and 9 for the next character,
    // giving offsets -0.007 and -0.009 and rotation -0.003. A start of 0 stays 0 and shifts the
    // whole range alike.
    int a = GlyphraRand() % 20;
    int position = 0;
    for (EffectGlyphNode* n = m_first; n != nullptr && position < to; n = n->next, ++position) {
        if (position < from)
            continue;
        const int y = 7 * a % 20, z = 7 * y % 20;
        if (!DrawAt(n->glyph, 1, 1, a / 1000.0 - 0.01, y / 1000.0 - 0.01, z / 1000.0 - 0.01, 1))
            return 0;
        a = 7 * z % 20;
    }
    return 1;
}

int CEffTextShake::PhaseIn(int i, int count) {
    const CharStep step(i, count, m_count);
    // One character more than the steps passed, so the first shows on frame 0; the cap matters at
    // the end, where j exceeds the count.
    return Jitter(0, std::min(m_count, step.j + 1));
}

int CEffTextShake::Hold(int, int) {
    return Jitter(0, m_count);
}

int CEffTextShake::PhaseOut(int i, int count) {
    const CharStep step(i, count, m_count);
    // Counts the steps still to come, and the characters leave from the front. With 4 characters
    // and 11 frames, frame 5 has m = 2 and draws from index 1; the last frame has m = 0 and draws
    // the fourth character alone.
    const int m = int((count - i - 1) / step.s);
    return Jitter(std::max(0, m_count - 1 - m), m_count);
}

// ---- typewriter ----

int CEffTextType::PhaseIn(int i, int count) {
    // Two steps more than there are characters leave the finished text standing at the end without
    // a cursor. With 4 characters and 13 frames t is 2: frame 5 shows two characters and puts the
    // cursor under the third, and from frame 8 on n is null.
    const double t = double(count - 1) / (m_count + 2);
    const int shown = int(i / t);
    EffectGlyphNode* n = m_first;
    for (int k = 0; n != nullptr && k < shown; n = n->next, ++k)
        if (!DrawHome(n->glyph))
            return 0;
    return n != nullptr ? Cursor(n->glyph) : 1;
}

int CEffTextType::Cursor(IEffectGlyphSrc* glyph) {
    EffectRect r{0, 0, 0, 0};
    glyph->GetOrigin(nullptr, nullptr, &r);
    r = ClipToFrame(r);
    if (r.right <= r.left || r.bottom <= r.top)
        return 1;
    const EffectRect whole = WholeRect();
    // The average character width, not this character's own: 200 pixels over 8 characters give 25.
    // RenderFrame turns an empty list away, so m_count is at least 1 here.
    const int w = (whole.right - whole.left) / m_count;
    // The bar starts at the character; what would lie beyond the frame's
    // right edge is not drawn.
    const int right = std::min(r.left + w, m_width);
    if (right <= r.left)
        return 1;
    void* bits = nullptr;
    int stride = 0;
    if (!glyph->GetImage(&bits, &stride) || bits == nullptr)
        return 0;
    const int colour = glyph->GetColor();
    // Opaque: the caption image is premultiplied, and a colour over a zero
    // fourth byte would add light to whatever lies under the caption.
    const BYTE pixel[4] = {BYTE(colour >> 16), BYTE(colour >> 8), BYTE(colour), 0xFF};
    // A rectangle clipped to a single row gets one row of bar, which keeps the bar from rising
    // above r.top.
    const int rows = r.bottom - r.top >= 2 ? 2 : 1;
    for (int k = 1; k <= rows; ++k) {
        BYTE* p = ImageRow(bits, stride, r.bottom - k) + 4 * r.left;
        for (int x = r.left; x < right; ++x, p += 4)
            std::copy(pixel, pixel + 4, p);
    }
    return 1;
}

// Replaces the base's backward in phase, which would untype the text: the whole string fades from
// 1 to 0 instead.
int CEffTextType::PhaseOut(int i, int count) {
    return DrawWhole(1, 1, 0, 0, 0, double(count - i - 1) / (count - 1));
}

// ---- split ----

int CEffTextSplit::PhaseIn(int i, int count) {
    const CharStep step(i, count, m_count);
    // Starts at the first character in both phases, so the reversed out phase removes characters
    // from the end of the text.
    EffectGlyphNode* n = m_first;
    for (int k = 0; n != nullptr && k < step.j; n = n->next, ++k)
        if (!DrawHome(n->glyph))
            return 0;
    if (n == nullptr)
        return 1;
    // Runs from 0 towards 1 within the step. A character 40 high in a frame of 400, at e = 0.5, is
    // drawn at half opacity in place and again 0.05 to either side.
    const double e = step.r / step.s;
    if (!DrawAt(n->glyph, 1, 1, 0, 0, 0, e))
        return 0;
    EffectRect r{0, 0, 0, 0};
    n->glyph->GetOrigin(nullptr, nullptr, &r);
    // Two copies part upwards and downwards while the character fades in.
    const double dy = double(r.bottom - r.top) / FrameH() * e;
    if (!DrawAt(n->glyph, 1, 1, 0, dy, 0, 1 - e))
        return 0;
    return DrawAt(n->glyph, 1, 1, 0, -dy, 0, 1 - e);
}
