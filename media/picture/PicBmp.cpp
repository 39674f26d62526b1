/*
 * Builds bitmaps that own no pixels: their line tables point into a parent bitmap or an outside
 * buffer. That memory must outlive the view, and writing through a view changes it.
 */
#include "media/picture/PicBmp.h"

#include <algorithm>

#include "imagekit/TextException.h"

PLSubBmp::PLSubBmp(PLBmp& parent, int x, int y, int width, int height) {
    Create(parent, x, y, width, height);
}

void PLSubBmp::Create(PLBmp& parent, int x, int y, int width, int height) {
    x = std::clamp(x, 0, parent.GetWidth());
    y = std::clamp(y, 0, parent.GetHeight());
    // Limited to what remains right of x: in a parent 100 wide, x 90 and width 20 leave 10.
    width = std::clamp(width, 0, parent.GetWidth() - x);
    height = std::clamp(height, 0, parent.GetHeight() - y);
    SetBmpInfo(parent.GetBmpInfo());
    m_Width = width;
    m_Height = height;
    // Rows keep the parent's distance, not one computed from the narrower width.
    m_Stride = parent.GetBytesPerLine();
    m_Palette = parent.GetPalette();
    m_Lines.resize(height);
    const int bytesPerPixel = parent.GetBitsPerPixel() / 8;
    for (int i = 0; i < height; ++i)
        m_Lines[i] = parent.GetLine(y + i) + x * bytesPerPixel;
}

void PLSubBmp::internalCreate(int, int, int) {
    throw PLTextException(PL_ERRINTERNAL, "PLSubBmp can only wrap existing buffer.\n");
}

PLWrapBmp::PLWrapBmp(std::uint8_t* pixels, int bpp, int width, int height, int stride)
    : m_pPixels(pixels),
      m_WrapBpp(bpp),
      m_WrapWidth(width),
      m_WrapHeight(height),
      m_WrapStride(stride) {
    wrap();
}

void PLWrapBmp::wrap() {
    m_Width = m_WrapWidth;
    m_Height = m_WrapHeight;
    m_bpp = m_WrapBpp;
    m_bAlphaChannel = m_WrapBpp == 32;
    m_bIsGreyscale = false;
    m_Stride = m_WrapStride < 0 ? -m_WrapStride : m_WrapStride;
    m_Lines.resize(m_WrapHeight > 0 ? m_WrapHeight : 0);
    for (int y = 0; y < m_WrapHeight; ++y)
        m_Lines[y] =
            m_pPixels + std::ptrdiff_t(m_Stride) * (m_WrapStride < 0 ? m_WrapHeight - 1 - y : y);
}

void PLWrapBmp::internalCreate(int width, int height, int bpp) {
    // Create may only repeat the wrapped geometry, since the buffer cannot grow.
    if (width != m_WrapWidth || height != m_WrapHeight || bpp != m_WrapBpp)
        throw PLTextException(PL_ERRINTERNAL, "Wrapper bitmaps cannot be created.\n");
    wrap();
}
