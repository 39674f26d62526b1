/*
 * Creates solid and null pens and reports them back as LOGPEN records.
 */
#include "platform/gdi/Pen.h"

#include <algorithm>
#include <cstring>

// A negative width is kept as 0, which draws one pixel wide.
PenObject::PenObject(int style, int width, COLORREF colour)
    : GdiObject(GdiKind::Pen), m_style(style), m_width(std::max(0, width)), m_colour(colour) {}

int PenObject::Describe(int size, void* out) const {
    // A null out only asks for the size a buffer needs.
    if (!out)
        return static_cast<int>(sizeof(LOGPEN));
    if (size < static_cast<int>(sizeof(LOGPEN)))
        return 0;
    LOGPEN pen{static_cast<UINT>(m_style), {m_width, 0}, m_colour};
    std::memcpy(out, &pen, sizeof pen);
    return static_cast<int>(sizeof pen);
}

HPEN CreatePen(int style, int width, COLORREF colour) {
    if (style != PS_SOLID && style != PS_NULL)
        return nullptr;
    return static_cast<HPEN>(GdiObject::Register(new PenObject(style, width, colour)));
}
