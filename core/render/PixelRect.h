#pragma once

// A rectangle of a view as the image primitives take it: the address of its
// top row and the signed distance to the next row down. Blocks of either row
// order then line up row for row as the picture is seen.

#include <cstddef>

#include "util/ImageView.h"

struct PixelRect {
    BYTE* p = nullptr;
    int step = 0;

    PixelRect() = default;
    // r is top-down and must lie inside the view.
    PixelRect(const ImageView& v, const RECT& r) {
        const int stride = v.GetStride();
        const std::ptrdiff_t memoryRow = v.IsBottomUp() ? v.GetHeight() - 1 - r.top : r.top;
        p = v.GetBits() ? v.GetBits() + memoryRow * stride + 4 * std::ptrdiff_t(r.left) : nullptr;
        step = v.IsBottomUp() ? -stride : stride;
    }
    explicit PixelRect(const ImageView& v)
        : PixelRect(v, RECT{0, 0, v.GetWidth(), v.GetHeight()}) {}
};
