#pragma once

// Brushes: solid and null.

#include "platform/gdi/GdiObject.h"

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    std::uintptr_t lbHatch;
};

constexpr UINT BS_SOLID = 0, BS_NULL = 1;

class BrushObject : public GdiObject {
public:
    BrushObject(UINT style, COLORREF colour);
    int Describe(int size, void* out) const override;
    UINT style() const { return m_style; }
    COLORREF colour() const { return m_colour; }

private:
    UINT m_style;
    COLORREF m_colour;
};

using HBRUSH = BrushObject*;

HBRUSH CreateSolidBrush(COLORREF colour);
