#pragma once

// Bitmaps of the image kit: 32-bit B, G, R, A or 8-bit palette/greyscale
// pixels, addressed through a table of line pointers with line 0 the top row
// of the picture wherever it lies in memory.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/gdi/Bitmap.h"

// Largest picture the kit allocates: keeps hostile headers from asking for
// unbounded memory (134 megapixels, 512 MiB at 32 bits).
constexpr std::int64_t kPLMaxPixels = std::int64_t(1) << 27;
constexpr int kPLMaxSide = 65535;

struct PLBmpInfo {
    int m_Width = 0;
    int m_Height = 0;
    int m_bpp = 0;
    int m_XRes = 0;
    int m_YRes = 0;
    bool m_bAlphaChannel = false;
    bool m_bIsGreyscale = false;

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetBitsPerPixel() const { return m_bpp; }
    bool HasAlpha() const { return m_bAlphaChannel; }
    bool IsGreyscale() const { return m_bIsGreyscale; }
    void SetBmpInfo(const PLBmpInfo& info) { *static_cast<PLBmpInfo*>(this) = info; }
    const PLBmpInfo& GetBmpInfo() const { return *this; }
};

class PLBmp : public PLBmpInfo {
public:
    PLBmp() = default;
    virtual ~PLBmp() = default;
    PLBmp(const PLBmp&) = delete;
    PLBmp& operator=(const PLBmp&) = delete;

    // bpp 8 or 32; throws PLTextException (7) for other depths and sizes
    // beyond kPLMaxPixels.
    void Create(int width, int height, int bpp, bool alpha, bool greyscale = false, int xres = 0,
                int yres = 0);
    void Create(const PLBmpInfo& info);
    // A copy of src at bpp (0 = src's depth); 8 to 32 bits expands the palette,
    // 32 to 8 bits makes grey.
    void CreateCopy(const PLBmp& src, int bpp = 0);

    std::uint8_t** GetLineArray() const { return const_cast<std::uint8_t**>(m_Lines.data()); }
    std::uint8_t* GetLine(int y) const { return m_Lines[y]; }
    int GetBytesPerLine() const { return m_Stride; }
    // True when line 0 has the highest address.
    bool IsBottomUp() const { return m_Height > 1 && m_Lines[0] > m_Lines[m_Height - 1]; }
    // The row with the lowest address.
    std::uint8_t* GetLowestRow() const { return IsBottomUp() ? m_Lines[m_Height - 1] : m_Lines[0]; }

    // Palette of 8-bit pictures as B, G, R, A quads; grey by default.
    std::array<std::uint32_t, 256>& GetPalette() { return m_Palette; }
    const std::array<std::uint32_t, 256>& GetPalette() const { return m_Palette; }

    void Lock(bool /*read*/, bool /*write*/) {}
    void Unlock() {}
    void SetResolution(int x, int y) {
        m_XRes = x;
        m_YRes = y;
    }
    void SetHasAlpha(bool alpha) { m_bAlphaChannel = alpha; }

protected:
    // Allocation slot: provide width x height x bpp pixels and fill m_Lines
    // (top row first) and m_Stride. May throw.
    virtual void internalCreate(int width, int height, int bpp) = 0;
    virtual void freeMembers() {}

    std::vector<std::uint8_t*> m_Lines;
    int m_Stride = 0;
    std::array<std::uint32_t, 256> m_Palette{};
};

// Bitmap in its own memory, rows top-down (bottom-up for subclasses that ask).
class PLAnyBmp : public PLBmp {
public:
    PLAnyBmp() = default;
    ~PLAnyBmp() override;

protected:
    explicit PLAnyBmp(bool bottomUp) : m_bBottomUp(bottomUp) {}
    void internalCreate(int width, int height, int bpp) override;
    void freeMembers() override;

    struct PixelBuffer {
        std::uint8_t* data = nullptr;
        std::size_t mapped = 0;  // bytes mapped, 0 when from new[]
    };
    static void freeBuffer(PixelBuffer& buffer);

    PixelBuffer m_Bits;
    bool m_bBottomUp = false;
};

// Windows-style memory bitmap: rows bottom-up, DWORD-aligned.
class PLWinBmp : public PLAnyBmp {
public:
    PLWinBmp() : PLAnyBmp(true) {}
};

// A 32-bit DIB section of the drawing layer; the bitmap handle belongs to
// this object until Detach.
class PLDIBSection : public PLBmp {
public:
    PLDIBSection() = default;
    ~PLDIBSection() override;
    HBITMAP GetHandle() const { return m_hBitmap; }
    HBITMAP Detach();

protected:
    void internalCreate(int width, int height, int bpp) override;
    void freeMembers() override;

private:
    HBITMAP m_hBitmap = nullptr;
};

// Checks a picture size before anything is allocated for it.
bool PLIsSaneSize(std::int64_t width, std::int64_t height);
