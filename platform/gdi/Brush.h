#pragma once

// Brushes: solid, null and pattern (a small bitmap tiled from the DC's
// origin).

#include <memory>
#include <vector>

#include "platform/gdi/GdiObject.h"

struct RasterPattern;

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    std::uintptr_t lbHatch;
};

constexpr UINT BS_SOLID = 0, BS_NULL = 1, BS_PATTERN = 3;

class BrushObject : public GdiObject {
public:
    BrushObject(UINT style, COLORREF colour);
    // A pattern brush of width x height colours, rows top down.
    BrushObject(int width, int height, std::vector<COLORREF> pattern);
    int Describe(int size, void* out) const override;
    UINT style() const { return m_style; }
    COLORREF colour() const { return m_colour; }
    // The colour the brush paints at (x, y).
    COLORREF colourAt(int x, int y) const;
    // A solid brush in another colour: the system colour brushes follow
    // their colour. The user-interface thread's brushes only.
    void Recolour(COLORREF colour) { m_colour = colour & 0xFFFFFF; }
    // A pattern brush's tile; null for others.
    const std::shared_ptr<const RasterPattern>& pattern() const { return m_pattern; }

private:
    UINT m_style;
    COLORREF m_colour;
    std::shared_ptr<const RasterPattern> m_pattern;
};

using HBRUSH = BrushObject*;

HBRUSH CreateSolidBrush(COLORREF colour);
class BitmapObject;
// A brush tiling the bitmap's pixels (copied: the bitmap may be deleted at
// once); null for a bitmap that is not a live 24- or 32-bit one.
HBRUSH CreatePatternBrush(BitmapObject* bitmap);
