#pragma once

// The transition classes of the library's table. Parameters are read from
// the records at every frame, in the order the table lists them.

#include <cstdint>
#include <vector>

#include "Effects/Veilshift/VeilshiftDLL.h"

#define VEILSHIFT_TRANSITION(Class)                                                            \
    class Class : public CVeilshiftDLL {                                                       \
    public:                                                                                    \
        using CVeilshiftDLL::CVeilshiftDLL;                                                    \
        int RenderFrame(int frame, BYTE* dst, int dstStride, const BYTE* from, int fromStride, \
                        const BYTE* to, int toStride, int bottomUp) override;                  \
    };

// Blends and noise.
VEILSHIFT_TRANSITION(CEffTranFade)
VEILSHIFT_TRANSITION(CEffTranContrast)
VEILSHIFT_TRANSITION(CEffTranSpeckle)
VEILSHIFT_TRANSITION(CEffTranOldFilm)

// Wipes and reveals.
VEILSHIFT_TRANSITION(CEffTranWipe)
VEILSHIFT_TRANSITION(CEffTranBlinds)
VEILSHIFT_TRANSITION(CEffTranShutter)
VEILSHIFT_TRANSITION(CEffTranCircle)
VEILSHIFT_TRANSITION(CEffTranSpray)

// Perspective and motion.
VEILSHIFT_TRANSITION(CEffTranFlip)
VEILSHIFT_TRANSITION(CEffTranCubeFlip)
VEILSHIFT_TRANSITION(CEffTranFlyIn)
VEILSHIFT_TRANSITION(CEffTranRotateIn)
VEILSHIFT_TRANSITION(CEffTranImagePeel)
VEILSHIFT_TRANSITION(CEffTranAccordion)

// Flying fragments.
VEILSHIFT_TRANSITION(CEffTranConfetti)
VEILSHIFT_TRANSITION(CEffTranFlyCell)

// Distortions.
VEILSHIFT_TRANSITION(CEffTranTwist)
VEILSHIFT_TRANSITION(CEffTranSpin)
VEILSHIFT_TRANSITION(CEffTranBulge)

#undef VEILSHIFT_TRANSITION

// Transitions that keep per-column look-ups, sized with the picture.
#define VEILSHIFT_TABLED_TRANSITION(Class)                                                     \
    class Class : public CVeilshiftDLL {                                                       \
    public:                                                                                    \
        using CVeilshiftDLL::CVeilshiftDLL;                                                    \
        int RenderFrame(int frame, BYTE* dst, int dstStride, const BYTE* from, int fromStride, \
                        const BYTE* to, int toStride, int bottomUp) override;                  \
                                                                                               \
    private:                                                                                   \
        std::vector<int> m_table;                                                              \
    };

VEILSHIFT_TABLED_TRANSITION(CEffTranDoor)
VEILSHIFT_TABLED_TRANSITION(CEffTranDiagCells)
VEILSHIFT_TABLED_TRANSITION(CEffTranFlipCells)
VEILSHIFT_TABLED_TRANSITION(CEffTranZoom)
VEILSHIFT_TABLED_TRANSITION(CEffTranWobble)

#undef VEILSHIFT_TABLED_TRANSITION

// Smoke and Water draw on the plasma tables, made with the first of them.
class CEffTranSmoke : public CVeilshiftDLL {
public:
    CEffTranSmoke(int index, const char* name, int displayName, int bitmap);
    int RenderFrame(int frame, BYTE* dst, int dstStride, const BYTE* from, int fromStride,
                    const BYTE* to, int toStride, int bottomUp) override;
};

class CEffTranWater : public CVeilshiftDLL {
public:
    CEffTranWater(int index, const char* name, int displayName, int bitmap);
    int RenderFrame(int frame, BYTE* dst, int dstStride, const BYTE* from, int fromStride,
                    const BYTE* to, int toStride, int bottomUp) override;
};

class CEffTranWarp : public CVeilshiftDLL {
public:
    CEffTranWarp(int index, const char* name, int displayName, int bitmap);
    int RenderFrame(int frame, BYTE* dst, int dstStride, const BYTE* from, int fromStride,
                    const BYTE* to, int toStride, int bottomUp) override;
};

// Wedges around the centre; sines and cosines of the wedge edges and middles
// kept for the side count they were made for.
class CEffTranPolygon : public CVeilshiftDLL {
public:
    using CVeilshiftDLL::CVeilshiftDLL;
    int RenderFrame(int frame, BYTE* dst, int dstStride, const BYTE* from, int fromStride,
                    const BYTE* to, int toStride, int bottomUp) override;

private:
    static constexpr int kMaxSides = 9;
    int m_sides = 0;
    float m_sin[2 * kMaxSides] = {};
    float m_cos[2 * kMaxSides] = {};
    // The wedge each pixel starts in: the same at every frame of a size.
    std::vector<std::uint8_t> m_wedges;
    int m_wedgesWidth = 0, m_wedgesHeight = 0, m_wedgesSides = 0;
};

// Swirl keeps the rotations of one frame by squared distance from the
// centre, at the largest size drawn so far.
class CEffTranSwirl : public CVeilshiftDLL {
public:
    using CVeilshiftDLL::CVeilshiftDLL;
    int RenderFrame(int frame, BYTE* dst, int dstStride, const BYTE* from, int fromStride,
                    const BYTE* to, int toStride, int bottomUp) override;

private:
    std::vector<float> m_turns;  // cos, sin for "from", then for "to"
};

// Expand weighs columns by 1 / sqrt(distance), a table made for the width.
class CEffTranExpand : public CVeilshiftDLL {
public:
    using CVeilshiftDLL::CVeilshiftDLL;
    int RenderFrame(int frame, BYTE* dst, int dstStride, const BYTE* from, int fromStride,
                    const BYTE* to, int toStride, int bottomUp) override;

private:
    std::vector<float> m_weights;
    int m_weightsWidth = -1;
    std::vector<int> m_columns;  // per column: the "from" and the "to" column's byte offsets
};

// The transitions that carry state from frame to frame in buffers made for
// the picture's size: SetSize makes (or keeps) and clears them, Begin clears
// them for a new run. Without them (a size too large) nothing is drawn.
// Ripples and Trampoline: two height fields, current and previous.
class CEffTranSurface : public CVeilshiftDLL {
public:
    using CVeilshiftDLL::CVeilshiftDLL;
    void SetSize(int width, int height) override;

protected:
    std::int32_t* Current() { return m_fields[m_current].data(); }
    std::int32_t* Previous() { return m_fields[1 - m_current].data(); }
    void Swap() { m_current = 1 - m_current; }

    bool m_ready = false;

private:
    std::vector<std::int32_t> m_fields[2];
    int m_current = 0;
};

class CEffTranRipples : public CEffTranSurface {
public:
    using CEffTranSurface::CEffTranSurface;
    void SetSize(int width, int height) override;
    void Begin() override { SetSize(m_width, m_height); }
    int RenderFrame(int frame, BYTE* dst, int dstStride, const BYTE* from, int fromStride,
                    const BYTE* to, int toStride, int bottomUp) override;

private:
    std::vector<BYTE> m_touched;  // pixels a wave has passed
};

class CEffTranTrampoline : public CEffTranSurface {
public:
    using CEffTranSurface::CEffTranSurface;
    // Clears the fields, then raises the middle.
    void Begin() override;
    int RenderFrame(int frame, BYTE* dst, int dstStride, const BYTE* from, int fromStride,
                    const BYTE* to, int toStride, int bottomUp) override;
};

class CEffTranFireRing : public CVeilshiftDLL {
public:
    CEffTranFireRing(int index, const char* name, int displayName, int bitmap);
    void SetSize(int width, int height) override;
    void Begin() override;
    int RenderFrame(int frame, BYTE* dst, int dstStride, const BYTE* from, int fromStride,
                    const BYTE* to, int toStride, int bottomUp) override;

private:
    static constexpr int kFireRows = 12;
    BYTE m_palette[256][4];
    std::vector<BYTE> m_fire;  // kFireRows rows of the picture's width
    bool m_ready = false;
};

// Blurs copies of the pictures in buffers of its own: the host's pictures are
// shared and must stay as they are.
class CEffTranBlur : public CVeilshiftDLL {
public:
    using CVeilshiftDLL::CVeilshiftDLL;
    int RenderFrame(int frame, BYTE* dst, int dstStride, const BYTE* from, int fromStride,
                    const BYTE* to, int toStride, int bottomUp) override;

private:
    // Box blur of amount k (0..20) of the picture p, in place, edges repeated.
    void Distort(BYTE* p, int stride, int k) const;
    static constexpr int kStrength = 20;
    std::vector<BYTE> m_scratch;
};
