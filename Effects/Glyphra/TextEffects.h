#pragma once

// The caption effects: those that move the whole string and those that
// place each character. Phases not named here are the base's.

#include "Effects/Glyphra/EffTextBaseDLL.h"

// ---- the whole string ----

// The text shows from the left in, and goes from the left out: the drawn
// string's pixels are cleared beyond the wipe's edge.
class CEffTextWipe : public CEffTextBaseDLL {
public:
    using CEffTextBaseDLL::CEffTextBaseDLL;

protected:
    int PhaseIn(int i, int count) override;
    int PhaseOut(int i, int count) override;
    // Clears columns [x0, x1) of the drawn rectangle's rows in the caption
    // image; the draw's result when nothing is cleared.
    int Clear(const EffectRect& drawn, int x0, int x1);
};

class CEffTextFade : public CEffTextBaseDLL {
public:
    using CEffTextBaseDLL::CEffTextBaseDLL;
};

class CEffTextStretch : public CEffTextBaseDLL {
public:
    using CEffTextBaseDLL::CEffTextBaseDLL;

protected:
    int PhaseIn(int i, int count) override;
};

class CEffTextSpin : public CEffTextBaseDLL {
public:
    using CEffTextBaseDLL::CEffTextBaseDLL;

protected:
    int PhaseIn(int i, int count) override;
};

class CEffTextCross : public CEffTextBaseDLL {
public:
    using CEffTextBaseDLL::CEffTextBaseDLL;

protected:
    int PhaseIn(int i, int count) override;
};

// Moves in from the far side of its direction and out toward it: eased
// (the square of the progress) or linear.
class CEffTextShift : public CEffTextBaseDLL {
public:
    enum : int { kLeft = 0, kRight = 1, kDown = 2, kUp = 3 };

    CEffTextShift(const char* name, int displayName, int direction, bool eased);

protected:
    int PhaseIn(int i, int count) override;
    int PhaseOut(int i, int count) override;
    // The offset that puts the string just outside the frame, coming in or
    // going out.
    void Offset(bool entering, double* ox, double* oy);

    int m_direction;
    bool m_eased;
};

// Six fading copies trail each other in and out along the shift's path.
class CEffTextShadow : public CEffTextShift {
public:
    CEffTextShadow(const char* name, int displayName, int direction)
        : CEffTextShift(name, displayName, direction, true) {}

protected:
    int PhaseIn(int i, int count) override;
    int PhaseOut(int i, int count) override;
    int Trail(int i, int count, bool in);
};

// ---- character by character ----

// Characters animated over two steps each, one starting per step; the
// placement of a character at progress u of its animation.
class CEffTextOverlap : public CEffTextBaseDLL {
public:
    CEffTextOverlap(const char* name, int displayName) : CEffTextBaseDLL(name, displayName, 1) {}

protected:
    int PhaseIn(int i, int count) override;
    // second: the second of the character's two steps; r: the step's frames
    // so far, s the step length; position: the character's place in the walk.
    virtual void Place(IEffectGlyphSrc* glyph, double u, bool second, double r, double s,
                       int position) = 0;
    // Called before the walk of every frame.
    virtual void StartWalk() {}
};

class CEffTextPop : public CEffTextOverlap {
public:
    CEffTextPop(const char* name, int displayName, bool in)
        : CEffTextOverlap(name, displayName), m_in(in) {}

protected:
    void Place(IEffectGlyphSrc* glyph, double u, bool, double, double, int) override;
    bool m_in;
};

class CEffTextScaleIn : public CEffTextOverlap {
public:
    using CEffTextOverlap::CEffTextOverlap;

protected:
    void Place(IEffectGlyphSrc* glyph, double u, bool, double, double, int) override;
};

class CEffTextRot : public CEffTextOverlap {
public:
    using CEffTextOverlap::CEffTextOverlap;

protected:
    void Place(IEffectGlyphSrc* glyph, double u, bool, double, double, int) override;
};

class CEffTextElastic : public CEffTextOverlap {
public:
    CEffTextElastic(const char* name, int displayName, bool horizontal)
        : CEffTextOverlap(name, displayName), m_horizontal(horizontal) {}

protected:
    void Place(IEffectGlyphSrc* glyph, double u, bool second, double r, double s, int) override;
    bool m_horizontal;
};

// Characters gather from fixed scattered points: the points come from the
// generator seeded with a constant on every frame.
class CEffTextScattered : public CEffTextOverlap {
public:
    using CEffTextOverlap::CEffTextOverlap;

protected:
    void StartWalk() override;
    void Place(IEffectGlyphSrc* glyph, double u, bool, double, double, int position) override;

private:
    int m_v = 0;         // the walk's current value, 0 .. 100
    int m_position = 0;  // the walk position m_v belongs to
};

class CEffTextShake : public CEffTextBaseDLL {
public:
    CEffTextShake(const char* name, int displayName) : CEffTextBaseDLL(name, displayName, 1) {}

protected:
    int PhaseIn(int i, int count) override;
    int Hold(int i, int count) override;
    int PhaseOut(int i, int count) override;
    // Jitters characters [from, to) of the list in reading order.
    int Jitter(int from, int to);
};

class CEffTextType : public CEffTextBaseDLL {
public:
    CEffTextType(const char* name, int displayName) : CEffTextBaseDLL(name, displayName, 1) {}

protected:
    int PhaseIn(int i, int count) override;
    int PhaseOut(int i, int count) override;
    // A two-row bar in the text colour under the character's rectangle.
    int Cursor(IEffectGlyphSrc* glyph);
};

class CEffTextSplit : public CEffTextBaseDLL {
public:
    CEffTextSplit(const char* name, int displayName) : CEffTextBaseDLL(name, displayName, 1) {}

protected:
    int PhaseIn(int i, int count) override;
};
