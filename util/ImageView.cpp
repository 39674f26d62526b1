/*
 * Maps top-down coordinates onto pixel memory that may run in either direction. Attach records the
 * geometry, then SetBits builds the row table from it, so the size and stride must be set before
 * the pixels. GetPixelPtr turns a rectangle into a start address, which Fill hands to the IPP
 * call.
 */
#include "util/ImageView.h"

#include <algorithm>
#include <cstdlib>

#include "Simdora/CPU.h"

BOOL ImageView::Attach(BYTE* bits, int width, int height, int signedStride) {
    m_width = width;
    m_height = height;
    m_stride = std::abs(signedStride);
    m_bottomUp = signedStride <= 0 ? 1 : 0;
    m_rect = RECT{0, 0, width, height};
    SetBits(bits);
    return TRUE;
}

void ImageView::SetBits(BYTE* bits) {
    m_bits = bits;
    m_rowsValid = false;
    if (!bits || m_height <= 0)
        return;
    // Readers re-attach a view for every frame they hand out: the row table
    // is kept and only grows.
    if (m_height > m_rowCap) {
        m_rows.reset(new BYTE*[m_height]);
        m_rowCap = m_height;
    }
    for (int y = 0; y < m_height; ++y) {
        // Row 0 is the top of the picture, which lies last in bottom-up memory: with height 3, y =
        // 0 gives memory row 2.
        std::ptrdiff_t memoryRow = m_bottomUp ? m_height - 1 - y : y;
        m_rows[y] = bits + memoryRow * m_stride;
    }
    m_rowsValid = true;
}

BYTE* ImageView::GetRow(int y) const {
    if (!m_rowsValid || y < 0 || y >= m_height)
        return nullptr;
    return m_rows[y];
}

BYTE* ImageView::GetPixelPtr(const RECT& r) const {
    if (r.left == 0 && r.top == 0 && r.right == m_width && r.bottom == m_height)
        return m_bits;
    // The lowest address belongs to the rectangle's bottom row when memory is bottom-up: top 2,
    // bottom 5 starts at row 4, not 2.
    int row = m_bottomUp ? r.bottom - 1 : r.top;
    if (row < 0 || row >= m_height || r.left < 0 || r.left >= m_width)
        return nullptr;
    if (m_rowsValid)
        return m_rows[row] + 4 * r.left;
    std::ptrdiff_t memoryRow = m_bottomUp ? m_height - 1 - row : row;
    return m_bits + memoryRow * m_stride + 4 * r.left;
}

void ImageView::Fill(DWORD colour, const RECT* r) {
    RECT area{0, 0, m_width, m_height};
    if (r) {
        // Writing outside the block would corrupt its neighbours.
        area.left = std::max<LONG>(r->left, 0);
        area.top = std::max<LONG>(r->top, 0);
        area.right = std::min<LONG>(r->right, m_width);
        area.bottom = std::min<LONG>(r->bottom, m_height);
    }
    if (area.right <= area.left || area.bottom <= area.top || !m_bits)
        return;
    BYTE* start = GetPixelPtr(area);
    if (!start)
        return;
    // Lowest byte first gives B, G, R, A: 0xFF102030 is written as 30 20 10 FF.
    const Ipp8u value[4] = {static_cast<Ipp8u>(colour), static_cast<Ipp8u>(colour >> 8),
                            static_cast<Ipp8u>(colour >> 16), static_cast<Ipp8u>(colour >> 24)};
    CCPU::ippiSet_8u_C4R(value, start, m_stride,
                         IppiSize{area.right - area.left, area.bottom - area.top});
}

// Changes m_rect alone; Fill clips to the full view and does not consult it.
void ImageView::ClipRect(const RECT* r) {
    m_rect = RECT{0, 0, m_width, m_height};
    if (r) {
        m_rect.left = std::max(m_rect.left, r->left);
        m_rect.top = std::max(m_rect.top, r->top);
        m_rect.right = std::min(m_rect.right, r->right);
        m_rect.bottom = std::min(m_rect.bottom, r->bottom);
        // No overlap gives the empty rectangle, never an inverted one.
        if (m_rect.right <= m_rect.left || m_rect.bottom <= m_rect.top)
            m_rect = RECT{0, 0, 0, 0};
    }
}
