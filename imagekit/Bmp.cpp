/*
 * Allocates bitmaps and fills the line table through which callers reach their pixels. Create
 * checks depth and size, frees the old pixels and asks the subclass's internalCreate for new ones,
 * from plain or mapped memory or from a DIB section; then it stores the picture's properties and a
 * grey palette. CreateCopy builds on Create and converts between 8 and 32 bits.
 */
#include "imagekit/Bmp.h"

#include <cstring>
#include <new>

#include <sys/mman.h>

#include "imagekit/TextException.h"

// The side limits come first and bound the product: 65535 x 65535 fits easily in 64 bits but
// exceeds the 134217728 pixels allowed.
bool PLIsSaneSize(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kPLMaxSide && height <= kPLMaxSide &&
           width * height <= kPLMaxPixels;
}

void PLBmp::Create(int width, int height, int bpp, bool alpha, bool greyscale, int xres, int yres) {
    if (bpp != 8 && bpp != 32)
        throw PLTextException(PL_ERRFORMAT_NOT_SUPPORTED, "Unsupported bit depth.\n");
    if (!PLIsSaneSize(width, height))
        throw PLTextException(PL_ERRDIB_TOO_LARGE, "Picture too large or empty.\n");
    // Both checks above run before this, so a refused depth or size leaves the old picture
    // untouched; from here on its pixels are gone even if the allocation throws.
    freeMembers();
    m_Lines.clear();
    internalCreate(width, height, bpp);
    m_Width = width;
    m_Height = height;
    m_bpp = bpp;
    m_bAlphaChannel = bpp == 32 && alpha;
    m_bIsGreyscale = bpp == 8 && greyscale;
    m_XRes = xres;
    m_YRes = yres;
    for (int i = 0; i < 256; ++i)
        m_Palette[i] = 0xFF000000u | (std::uint32_t(i) << 16) | (std::uint32_t(i) << 8) | i;
}

void PLBmp::Create(const PLBmpInfo& info) {
    Create(info.m_Width, info.m_Height, info.m_bpp, info.m_bAlphaChannel, info.m_bIsGreyscale,
           info.m_XRes, info.m_YRes);
}

void PLBmp::CreateCopy(const PLBmp& src, int bpp) {
    if (bpp == 0)
        bpp = src.m_bpp;
    Create(src.m_Width, src.m_Height, bpp, src.m_bAlphaChannel, bpp == 8 && src.m_bIsGreyscale,
           src.m_XRes, src.m_YRes);
    if (bpp == 8)
        m_Palette = src.m_Palette;
    for (int y = 0; y < m_Height; ++y) {
        const std::uint8_t* s = src.GetLine(y);
        std::uint8_t* d = GetLine(y);
        if (src.m_bpp == bpp) {
            std::memcpy(d, s, std::size_t(m_Width) * (bpp / 8));
        } else if (src.m_bpp == 8) {
            for (int x = 0; x < m_Width; ++x)
                std::memcpy(d + 4 * x, &src.m_Palette[s[x]], 4);
        } else {
            m_bIsGreyscale = true;
            // The weights for blue, green and red add up to 1000, so white stays 255, while pure
            // blue gives 255 * 114 / 1000 = 29; alpha is ignored.
            for (int x = 0; x < m_Width; ++x)
                d[x] =
                    std::uint8_t((s[4 * x] * 114 + s[4 * x + 1] * 587 + s[4 * x + 2] * 299) / 1000);
        }
    }
}

namespace {

// Large pictures are mapped in huge pages where the system offers them:
// filling a 24-megapixel bitmap otherwise costs more in page faults than
// the decoding itself.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

}  // namespace

PLAnyBmp::~PLAnyBmp() {
    freeBuffer(m_Bits);
}

void PLAnyBmp::freeBuffer(PixelBuffer& buffer) {
    if (buffer.mapped)
        munmap(buffer.data, buffer.mapped);
    else
        delete[] buffer.data;
    // Resetting makes a second call harmless, which matters because Create frees the buffer before
    // internalCreate does so again.
    buffer = PixelBuffer{};
}

void PLAnyBmp::internalCreate(int width, int height, int bpp) {
    // Rows are padded to a multiple of four bytes: an 8-bit row of 5 pixels takes 8.
    const int stride = ((width * bpp / 8) + 3) & ~3;
    const std::size_t bytes = std::size_t(stride) * height;
    PixelBuffer buffer;
    if (bytes >= 2 * kHugePage) {
        // From 4 MiB up, the length is rounded to whole 2 MiB pages, so 5 MiB becomes 6. If
        // mapping fails, the code below falls back to new[], whose bytes are not cleared.
        const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            madvise(p, length, MADV_HUGEPAGE);
            buffer.data = static_cast<std::uint8_t*>(p);
            buffer.mapped = length;
        }
    }
    if (!buffer.data) {
        buffer.data = new (std::nothrow) std::uint8_t[bytes];
        if (!buffer.data)
            throw PLTextException(PL_ERRNO_MEMORY, "Out of memory.\n");
    }
    freeBuffer(m_Bits);
    m_Bits = buffer;
    m_Stride = stride;
    m_Lines.resize(height);
    for (int y = 0; y < height; ++y)
        m_Lines[y] = m_Bits.data + std::size_t(stride) * (m_bBottomUp ? height - 1 - y : y);
}

void PLAnyBmp::freeMembers() {
    freeBuffer(m_Bits);
}

PLDIBSection::~PLDIBSection() {
    PLDIBSection::freeMembers();
}

// The caller owns the handle afterwards and has to delete it; clearing m_hBitmap keeps the
// destructor from doing so.
HBITMAP PLDIBSection::Detach() {
    HBITMAP handle = m_hBitmap;
    m_hBitmap = nullptr;
    m_Lines.clear();
    m_Width = m_Height = 0;
    return handle;
}

void PLDIBSection::internalCreate(int width, int height, int bpp) {
    if (bpp != 32)
        throw PLTextException(PL_ERRFORMAT_NOT_SUPPORTED, "DIB sections are 32-bit.\n");
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as Windows makes them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
    if (!handle)
        throw PLTextException(PL_ERRNO_MEMORY, "Cannot create DIB section.\n");
    m_hBitmap = handle;
    m_Stride = handle->stride();
    m_Lines.resize(height);
    for (int y = 0; y < height; ++y)
        m_Lines[y] = handle->row(y);
}

void PLDIBSection::freeMembers() {
    if (m_hBitmap)
        DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
}
