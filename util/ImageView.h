#pragma once

#include <cstdint>
#include <memory>

#include "platform/win/Types.h"

// One 32-bit B, G, R, A pixel block, or a rectangle of it. A view never owns
// the pixels; it keeps a table of row pointers, row 0 being the top row.
class ImageView {
public:
    ImageView() = default;
    ImageView(const ImageView&) = delete;
    ImageView& operator=(const ImageView&) = delete;

    // A negative (or zero) stride means bottom-up rows with bits at the bottom row.
    BOOL Attach(BYTE* bits, int width, int height, int signedStride);

    BYTE* GetBits() const { return m_bits; }
    RECT* GetRect() { return &m_rect; }
    void SetBits(BYTE* bits);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetStride() const { return m_stride; }  // always positive
    BOOL IsBottomUp() const { return m_bottomUp; }
    int GetSignedStride() const { return m_bottomUp ? -m_stride : m_stride; }
    // Row y from the top, or null when there is no row table or y is outside.
    BYTE* GetRow(int y) const;

    // The lowest-address byte of the sub-rectangle r; null when r starts outside.
    BYTE* GetPixelPtr(const RECT& r) const;
    // Fills r (clipped to the view), or the whole view, with 0xAARRGGBB.
    void Fill(DWORD colour, const RECT* r = nullptr);
    void ClipRect(const RECT* r);

private:
    BYTE* m_bits = nullptr;
    std::unique_ptr<BYTE*[]> m_rows;
    int m_rowCap = 0;
    bool m_rowsValid = false;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    int m_bottomUp = 0;
    RECT m_rect{0, 0, 0, 0};
};
