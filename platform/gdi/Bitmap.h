#pragma once

// Device-independent bitmaps: the Windows structures with their field layout,
// DIB sections (24 or 32 bits, bottom-up or top-down) and GetDIBits.

#include <cstdint>
#include <memory>

#include <QImage>

#include "platform/gdi/GdiObject.h"

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // negative for top-down rows
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBQUAD) == 4);
static_assert(sizeof(BITMAPINFO) == 44);

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

// A bitmap object. Its pixels lie in memory as the DIB describes them:
// B, G, R (and A for 32 bits) per pixel, rows DWORD-aligned, the first row in
// memory the bottom one unless the bitmap is top-down.
class BitmapObject : public GdiObject {
public:
    BitmapObject(int width, int height, int bitCount, bool bottomUp);
    ~BitmapObject() override;

    int Describe(int size, void* out) const override;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bitCount() const { return m_bitCount; }
    int stride() const { return m_stride; }
    bool bottomUp() const { return m_bottomUp; }
    std::uint8_t* bits() const { return m_bits.get(); }
    // The picture row y (0 = top).
    std::uint8_t* row(int y) const;
    // A QImage over the pixels in memory row order (so upside down for a
    // bottom-up bitmap); valid while the bitmap lives.
    QImage memoryImage() const;
    // Pixels per logical pixel: above 1 for a bitmap made compatible with a
    // window DC at a high device pixel ratio. Its size (width, height) is in
    // pixels; GetObject gives the logical size.
    double scale() const { return m_scale; }
    void setScale(double scale) { m_scale = scale; }

    // Row stride of a DIB of that width and depth; 0 when it does not fit.
    static int StrideFor(int width, int bitCount);

private:
    int m_width;
    int m_height;
    int m_bitCount;
    int m_stride;
    bool m_bottomUp;
    double m_scale = 1;
    std::unique_ptr<std::uint8_t[]> m_bits;
};

using HBITMAP = BitmapObject*;

// 24- or 32-bit BI_RGB DIB section, zeroed; *bits receives the pixel memory.
// Null (and *bits null) for any other format, a zero size or one too large.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                         HANDLE section = nullptr, DWORD offset = 0);

// Copies lines [start, start + lines) of the bitmap, counted in the order of
// the requested DIB (from the bottom for a positive height), into bits as
// 24- or 32-bit rows. With bits null, fills the header with the bitmap's own
// format. The number of lines copied, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage);
