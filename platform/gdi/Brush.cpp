/*
 * Builds the brushes that drawing code reads: a solid or null one is a style and a colour, a
 * pattern one also has a shared tile of colours. CreatePatternBrush copies a live bitmap's pixels
 * into such a tile, and colourAt reads from the tile when there is one and the plain colour
 * otherwise.
 */
#include "platform/gdi/Brush.h"

#include <cstring>
#include <utility>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Raster.h"

BrushObject::BrushObject(UINT style, COLORREF colour)
    : GdiObject(GdiKind::Brush), m_style(style), m_colour(colour) {}

// The first colour is taken before the vector is moved into the tile.
BrushObject::BrushObject(int width, int height, std::vector<COLORREF> pattern)
    : GdiObject(GdiKind::Brush), m_style(BS_PATTERN), m_colour(pattern.empty() ? 0 : pattern[0]) {
    // A pattern whose count does not fit its size makes a solid brush in its first colour, or
    // black when it is empty.
    if (width > 0 && height > 0 && pattern.size() == std::size_t(width) * height) {
        auto tile = std::make_shared<RasterPattern>();
        tile->width = width;
        tile->height = height;
        tile->colours = std::move(pattern);
        m_pattern = std::move(tile);
    } else {
        m_style = BS_SOLID;
    }
}

COLORREF BrushObject::colourAt(int x, int y) const {
    return m_pattern ? m_pattern->at(x, y) : m_colour;
}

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
    // The mask keeps the three colour bytes and drops the top one.
    return static_cast<HBRUSH>(GdiObject::Register(new BrushObject(BS_SOLID, colour & 0xFFFFFF)));
}

HBRUSH CreatePatternBrush(BitmapObject* bitmap) {
    auto* live = static_cast<BitmapObject*>(GdiObject::Lookup(bitmap, GdiKind::Bitmap));
    if (!live || !live->bits() || live->width() <= 0 || live->height() <= 0)
        return nullptr;
    const int bytes = live->bitCount() / 8;
    std::vector<COLORREF> pattern;
    pattern.reserve(std::size_t(live->width()) * live->height());
    for (int y = 0; y < live->height(); ++y) {
        // row() counts from the top, so the tile comes out top down for either memory order. Bytes
        // are blue, green, red, hence the reversed indices; alpha is dropped.
        const std::uint8_t* row = live->row(y);
        for (int x = 0; x < live->width(); ++x)
            pattern.push_back(RGB(row[x * bytes + 2], row[x * bytes + 1], row[x * bytes]));
    }
    return static_cast<HBRUSH>(
        GdiObject::Register(new BrushObject(live->width(), live->height(), std::move(pattern))));
}
