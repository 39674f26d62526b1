// DrawDib into a memory DC: the formats it takes, and the pixels it draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/gdi/DrawDib.h"

namespace {

BITMAPINFOHEADER Header(int width, int height, int bits) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bits);
    h.biCompression = BI_RGB;
    return h;
}

TEST(DrawDib, BeginsOnly32BitFormatsDrawnOneToOne) {
    HDRAWDIB dd = DrawDibOpen();
    ASSERT_NE(dd, nullptr);
    struct Case {
        BITMAPINFOHEADER h;
        int dx, dy;
        BOOL ok;
    };
    const Case cases[] = {
        {Header(8, 4, 32), 8, 4, TRUE},  {Header(8, -4, 32), 8, 4, TRUE},
        {Header(8, 4, 24), 8, 4, FALSE}, {Header(0, 4, 32), 0, 4, FALSE},
        {Header(8, 0, 32), 8, 0, FALSE}, {Header(8, 4, 32), 16, 8, FALSE},  // no stretching
    };
    for (const Case& c : cases)
        EXPECT_EQ(DrawDibBegin(dd, nullptr, c.dx, c.dy, &c.h, c.h.biWidth, std::abs(c.h.biHeight),
                               DDF_SAME_DRAW),
                  c.ok);
    EXPECT_TRUE(DrawDibClose(dd));
    EXPECT_FALSE(DrawDibClose(dd));  // a closed handle is refused
    EXPECT_FALSE(DrawDibEnd(dd));
}

TEST(DrawDib, DrawsABottomUpSourceRectangleTheRightWayUp) {
    // A 4 x 4 picture, bottom-up: memory row 0 is the picture's bottom row;
    // each pixel's blue byte is its picture row, green its column.
    DWORD pixels[16];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pixels[(3 - y) * 4 + x] = 0xFF000000u | DWORD(x * 40) << 8 | DWORD(y * 40);
    BITMAPINFO info{};
    info.bmiHeader = Header(6, -6, 32);
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, target);
    HDRAWDIB dd = DrawDibOpen();
    const BITMAPINFOHEADER h = Header(4, 4, 32);
    // Picture rows 1 and 2, columns 1 and 2, to (3, 2).
    ASSERT_TRUE(DrawDibDraw(dd, dc, 3, 2, 2, 2, &h, pixels, 1, 1, 2, 2, 0));
    auto at = [&](int x, int y) { return static_cast<const DWORD*>(bits)[y * 6 + x]; };
    EXPECT_EQ(at(3, 2), 0xFF000000u | 40u << 8 | 40u);
    EXPECT_EQ(at(4, 2), 0xFF000000u | 80u << 8 | 40u);
    EXPECT_EQ(at(3, 3), 0xFF000000u | 40u << 8 | 80u);
    EXPECT_EQ(at(4, 3), 0xFF000000u | 80u << 8 | 80u);
    EXPECT_EQ(at(2, 2), 0u);
    EXPECT_EQ(at(3, 4), 0u);
    // Without a DC that has pixels nothing is drawn.
    EXPECT_FALSE(DrawDibDraw(dd, nullptr, 0, 0, 4, 4, &h, pixels, 0, 0, 4, 4, 0));
    DrawDibClose(dd);
    DeleteDC(dc);
    DeleteObject(target);
}

}  // namespace
