#pragma once

// Reading drawn text back from 32-bit DIB sections: the box of the pixels a
// drawing covered and the colours it left. Header only; shared by the suites
// that draw text.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/GdiObject.h"

namespace pixvane::test {

// A zeroed 32-bit DIB section, deleted with the fixture.
class Dib {
public:
    Dib(int width, int height, bool bottomUp = false) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = bottomUp ? height : -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
    }
    ~Dib() { DeleteObject(m_bitmap); }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;

    HBITMAP get() const { return m_bitmap; }
    int width() const { return m_bitmap->width(); }
    int height() const { return m_bitmap->height(); }
    void Clear() { std::memset(m_bitmap->bits(), 0, std::size_t(m_bitmap->stride()) * height()); }

    // B, G, R, A of picture pixel (x, y), packed as 0xAARRGGBB.
    std::uint32_t At(int x, int y) const {
        std::uint32_t v;
        std::memcpy(&v, m_bitmap->row(y) + 4 * x, 4);
        return v;
    }
    static COLORREF Colour(std::uint32_t v) { return RGB(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF); }

    // The box of pixels for which keep is true (right and bottom exclusive);
    // empty (all 0) when none is.
    RECT Box(const std::function<bool(std::uint32_t)>& keep) const {
        RECT box{width(), height(), 0, 0};
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                if (keep(At(x, y))) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box.right == 0 ? RECT{0, 0, 0, 0} : box;
    }
    // The box of every pixel that differs from transparent black.
    RECT Ink() const {
        return Box([](std::uint32_t v) { return v != 0; });
    }
    int Count(const std::function<bool(std::uint32_t)>& keep) const {
        int n = 0;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                n += keep(At(x, y)) ? 1 : 0;
        return n;
    }
    // A fully covered pixel of exactly that colour.
    static bool Solid(std::uint32_t v, COLORREF c) { return v >> 24 == 0xFF && Colour(v) == c; }

private:
    HBITMAP m_bitmap = nullptr;
};

}  // namespace pixvane::test
