/*
 * Holds pictures as 24- or 32-bit DIB pixels in one zeroed buffer and answers the GDI calls that
 * create, describe and read them. CreateDIBSection checks the header, builds a BitmapObject and
 * registers it, and GetDIBits later finds it by its handle. StrideFor gives both calls and the
 * constructor their row length, with 0 as its refusal, and row() hides whether memory runs from
 * the top or the bottom. Within this code the scale changes only what Describe reports.
 */
#include "platform/gdi/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Larger pictures than this are refused rather than allocated.
constexpr std::int64_t kMaxBitmapBytes = std::int64_t(1) << 30;

}  // namespace

int BitmapObject::StrideFor(int width, int bitCount) {
    if (width <= 0 || (bitCount != 24 && bitCount != 32))
        return 0;
    // Rounds the row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, so 12 bytes. The product is taken in 64 bits because a large width would overflow an
    // int.
    std::int64_t stride = ((std::int64_t(width) * bitCount + 31) / 32) * 4;
    return stride > kMaxBitmapBytes ? 0 : static_cast<int>(stride);
}

// m_bits is sized from m_stride, so m_stride must stay declared before it in the class. A failed
// allocation leaves bits() null instead of throwing; the creator has to check.
BitmapObject::BitmapObject(int width, int height, int bitCount, bool bottomUp)
    : GdiObject(GdiKind::Bitmap),
      m_width(width),
      m_height(height),
      m_bitCount(bitCount),
      m_stride(StrideFor(width, bitCount)),
      m_bottomUp(bottomUp),
      m_bits(new (std::nothrow) std::uint8_t[static_cast<size_t>(m_stride) * height]()) {}

BitmapObject::~BitmapObject() = default;

std::uint8_t* BitmapObject::row(int y) const {
    // With height 4 and bottom-up rows, picture row 0 is memory row 3. y is not range-checked.
    int memoryRow = m_bottomUp ? m_height - 1 - y : y;
    return m_bits.get() + static_cast<size_t>(memoryRow) * m_stride;
}

QImage BitmapObject::memoryImage() const {
    // The image wraps the buffer without copying it, so drawing into the raster built on it
    // changes the bitmap itself.
    return QImage(m_bits.get(), m_width, m_height, m_stride,
                  m_bitCount == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_BGR888);
}

int BitmapObject::Describe(int size, void* out) const {
    if (!out)
        return static_cast<int>(sizeof(DIBSECTION));
    BITMAP bm{};
    bm.bmType = 0;
    bm.bmWidth = m_width;
    bm.bmHeight = m_height;
    bm.bmWidthBytes = m_stride;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(m_bitCount);
    bm.bmBits = m_bits.get();
    // 150 pixels at scale 1.5 are reported as 100, with the stride worked out anew for that width.
    // A caller asking for a DIBSECTION still gets just a BITMAP here.
    if (m_scale != 1) {
        // A device bitmap to its owner: the logical size, no pixels to reach.
        bm.bmWidth = static_cast<LONG>(std::lround(m_width / m_scale));
        bm.bmHeight = static_cast<LONG>(std::lround(m_height / m_scale));
        bm.bmWidthBytes = StrideFor(bm.bmWidth, m_bitCount);
        bm.bmBits = nullptr;
        if (size >= static_cast<int>(sizeof(BITMAP))) {
            std::memcpy(out, &bm, sizeof bm);
            return static_cast<int>(sizeof bm);
        }
        return 0;
    }
    // The larger structure is tried first; a size between the two gets the BITMAP alone.
    if (size >= static_cast<int>(sizeof(DIBSECTION))) {
        DIBSECTION ds{};
        ds.dsBm = bm;
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = m_width;
        ds.dsBmih.biHeight = m_bottomUp ? m_height : -m_height;
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = static_cast<WORD>(m_bitCount);
        ds.dsBmih.biCompression = BI_RGB;
        ds.dsBmih.biSizeImage = static_cast<DWORD>(m_stride) * static_cast<DWORD>(m_height);
        std::memcpy(out, &ds, sizeof ds);
        return static_cast<int>(sizeof ds);
    }
    if (size >= static_cast<int>(sizeof(BITMAP))) {
        std::memcpy(out, &bm, sizeof bm);
        return static_cast<int>(sizeof bm);
    }
    return 0;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
    if (bits)
        *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS)
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // INT32_MIN is refused because std::abs below cannot represent its positive counterpart.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biCompression != BI_RGB ||
        h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN)
        return nullptr;
    int stride = BitmapObject::StrideFor(h.biWidth, h.biBitCount);
    int height = std::abs(h.biHeight);
    // StrideFor limits a single row; the whole picture is checked here, in 64 bits so that the
    // product cannot wrap.
    if (stride == 0 || std::int64_t(stride) * height > kMaxBitmapBytes)
        return nullptr;
    auto* bitmap = new BitmapObject(h.biWidth, height, h.biBitCount, h.biHeight > 0);
    // Not registered yet, so a plain delete is enough.
    if (!bitmap->bits()) {
        delete bitmap;
        return nullptr;
    }
    GdiObject::Register(bitmap);
    if (bits)
        *bits = bitmap->bits();
    return bitmap;
}

int GetDIBits(HDC, HBITMAP handle, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage) {
    auto* bitmap = static_cast<BitmapObject*>(GdiObject::Lookup(handle, GdiKind::Bitmap));
    if (!bitmap || !info || usage != DIB_RGB_COLORS)
        return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    // Query form: the header is only written, so the caller need not fill it in first.
    if (!bits) {
        std::memset(&h, 0, sizeof h);
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = bitmap->width();
        h.biHeight = bitmap->height();
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(bitmap->bitCount());
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(bitmap->stride()) * bitmap->height();
        return bitmap->height();
    }
    // The width must match exactly, but of the height only the sign is used, to choose the row
    // order.
    if (h.biWidth != bitmap->width() || h.biHeight == 0 || h.biCompression != BI_RGB)
        return 0;
    int dstBpp = h.biBitCount / 8;
    int dstStride = BitmapObject::StrideFor(h.biWidth, h.biBitCount);
    if (dstStride == 0)
        return 0;
    const int height = bitmap->height();
    const bool dstBottomUp = h.biHeight > 0;
    const int srcBpp = bitmap->bitCount() / 8;
    if (start >= static_cast<UINT>(height))
        return 0;
    UINT end = std::min<UINT>(static_cast<UINT>(height), start + std::min<UINT>(lines, height));
    auto* out = static_cast<std::uint8_t*>(bits);
    for (UINT i = start; i < end; ++i) {
        int y = dstBottomUp ? height - 1 - static_cast<int>(i) : static_cast<int>(i);
        const std::uint8_t* src = bitmap->row(y);
        std::uint8_t* dst = out + static_cast<size_t>(i - start) * dstStride;
        // Clears the padding at the end of the row, which the pixel loop does not reach.
        std::memset(dst, 0, dstStride);
        for (int x = 0; x < bitmap->width(); ++x) {
            // Blue, green and red lie in the same order at both depths; only alpha needs a choice,
            // and a 24-bit source gives 0.
            std::memcpy(dst + x * dstBpp, src + x * srcBpp, 3);
            if (dstBpp == 4)
                dst[x * 4 + 3] = srcBpp == 4 ? src[x * 4 + 3] : 0;
        }
    }
    return static_cast<int>(end - start);
}
