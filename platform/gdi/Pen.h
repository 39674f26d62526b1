#pragma once

// Pens. A solid pen wider than one pixel is geometric: centred on the line,
// with round ends and round joins, as GDI makes CreatePen's wide pens.

#include "platform/gdi/GdiObject.h"

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;  // x is the width
    COLORREF lopnColor;
};

constexpr int PS_SOLID = 0, PS_NULL = 5;

class PenObject : public GdiObject {
public:
    PenObject(int style, int width, COLORREF colour);
    int Describe(int size, void* out) const override;
    int style() const { return m_style; }
    int width() const { return m_width; }  // 0 and 1: one pixel
    COLORREF colour() const { return m_colour; }

private:
    int m_style, m_width;
    COLORREF m_colour;
};

using HPEN = PenObject*;

// Solid and null pens; null for any other style.
HPEN CreatePen(int style, int width, COLORREF colour);
