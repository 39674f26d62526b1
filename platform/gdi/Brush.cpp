#include "platform/gdi/Brush.h"

#include <cstring>

BrushObject::BrushObject(UINT style, COLORREF colour)
    : GdiObject(GdiKind::Brush), m_style(style), m_colour(colour) {}

int BrushObject::Describe(int size, void* out) const {
    if (!out)
        return static_cast<int>(sizeof(LOGBRUSH));
    if (size < static_cast<int>(sizeof(LOGBRUSH)))
        return 0;
    LOGBRUSH brush{m_style, m_colour, 0};
    std::memcpy(out, &brush, sizeof brush);
    return static_cast<int>(sizeof brush);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    return static_cast<HBRUSH>(GdiObject::Register(new BrushObject(BS_SOLID, colour & 0xFFFFFF)));
}
