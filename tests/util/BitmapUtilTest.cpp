/*
 * Checks the bitmap helpers against byte values worked out by hand: header filling, linear
 * resampling and border drawing. MakeDib builds the bitmaps for the last two through the same
 * FillBitmapInfoHeader that the first test covers, so a wrong header upsets the others as well.
 * Pixels are written and read straight through the handle's row(), bits() and stride(), and they
 * are compared in memory order, blue first.
 */
#include "util/BitmapUtil.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

// The pixel pointer from CreateDIBSection is dropped, because callers reach the memory through the
// handle itself. The caller owns the bitmap and has to pass it to DeleteObject.
HBITMAP MakeDib(int width, int height, int bits, bool bottomUp) {
    BITMAPINFO info;
    FillBitmapInfoHeader(width, height, &info, bits, bottomUp);
    void* pixels = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels);
}

}  // namespace

TEST(BitmapUtil, FillBitmapInfoHeader) {
    struct Case {
        int width, height, bits;
        BOOL bottomUp;
        LONG biHeight;
        DWORD sizeImage;
    };
    // A positive biHeight means the bottom row comes first in memory, a negative one the top row.
    // At 32 bits a row of 3 pixels is already 12 bytes and needs no rounding.
    const Case cases[] = {
        {3, 2, 24, TRUE, 2, 12 * 2},  // 9 bytes a row, rounded up to 12
        {4, 2, 24, FALSE, -2, 12 * 2},
        {3, 2, 32, FALSE, -2, 3 * 2 * 4},
    };
    for (const Case& c : cases) {
        BITMAPINFO info;
        // Filling with 0xAB first makes a field that is left unwritten show up: the zeros expected
        // below in biClrUsed and the first colour entry must have been put there by the call.
        std::memset(&info, 0xAB, sizeof info);
        FillBitmapInfoHeader(c.width, c.height, &info, c.bits, c.bottomUp);
        const BITMAPINFOHEADER& h = info.bmiHeader;
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, c.width);
        EXPECT_EQ(h.biHeight, c.biHeight);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, c.bits);
        EXPECT_EQ(h.biCompression, BI_RGB);
        EXPECT_EQ(h.biSizeImage, c.sizeImage) << c.width << "x" << c.height << "x" << c.bits;
        EXPECT_EQ(h.biClrUsed, 0u);
        EXPECT_EQ(info.bmiColors[0].rgbRed, 0);
    }
}

// Linear resampling over pixel centres: halving averages each 2 x 2 block.
TEST(BitmapUtil, ResizeHalvesA24BitDibByBlockAverages) {
    HBITMAP src = MakeDib(4, 2, 24, false);
    ASSERT_NE(src, nullptr);
    const BYTE rows[2][12] = {
        {0, 10, 200, 4, 30, 100, 100, 0, 8, 20, 0, 0},
        {8, 50, 0, 4, 30, 100, 60, 40, 0, 0, 0, 4},
    };
    // Four pixels of 3 bytes make 12, a multiple of four, so a row has no padding.
    for (int y = 0; y < 2; ++y)
        std::memcpy(src->row(y), rows[y], 12);

    HBITMAP dst = ResizeBitmap(src, 2, 1);
    ASSERT_NE(dst, nullptr);
    DIBSECTION ds{};
    // The full DIBSECTION size coming back means the result is a DIB section, so dsBmih can be
    // read below.
    ASSERT_EQ(GetObject(dst, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmWidth, 2);
    EXPECT_EQ(ds.dsBm.bmHeight, 1);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 24);
    EXPECT_EQ(ds.dsBmih.biHeight, -1);  // row order kept
    const BYTE* out = static_cast<const BYTE*>(ds.dsBm.bmBits);
    // The first blue is 16 / 4 = 4 and the first red 400 / 4 = 100. All six sums divide evenly, so
    // the test does not depend on how fractions are rounded.
    const BYTE expected[6] = {(0 + 4 + 8 + 4) / 4,       (10 + 30 + 50 + 30) / 4,
                              (200 + 100 + 0 + 100) / 4, (100 + 20 + 60 + 0) / 4,
                              (0 + 0 + 40 + 0) / 4,      (8 + 0 + 0 + 4) / 4};
    // Two 24-bit pixels take 6 bytes in an 8-byte row; the two padding bytes are not compared.
    EXPECT_EQ(std::memcmp(out, expected, 6), 0);
    EXPECT_TRUE(DeleteObject(dst));
    EXPECT_TRUE(DeleteObject(src));
}

TEST(BitmapUtil, ResizeWidensA32BitRowAndLeavesAlpha) {
    HBITMAP src = MakeDib(2, 1, 32, true);
    ASSERT_NE(src, nullptr);
    // Both source alphas are 255 while the result is expected to hold 0, so alpha is neither
    // copied nor blended. Green in the second output pixel is 200 * 3/4 + 0 * 1/4 = 150.
    const BYTE pixels[8] = {0, 200, 40, 255, 200, 0, 40, 255};
    std::memcpy(src->bits(), pixels, 8);
    HBITMAP dst = ResizeBitmap(src, 4, 1);
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(dst->bitCount(), 32);
    EXPECT_TRUE(dst->bottomUp());
    // Centres of 4 at 2 source pixels: weights (1,0) (3/4,1/4) (1/4,3/4) (0,1).
    const BYTE expected[16] = {0, 200, 40, 0, 50, 150, 40, 0, 150, 50, 40, 0, 200, 0, 40, 0};
    EXPECT_EQ(std::memcmp(dst->bits(), expected, 16), 0);
    EXPECT_EQ(ResizeBitmap(src, 0, 1), nullptr);
    EXPECT_EQ(ResizeBitmap(nullptr, 4, 1), nullptr);
    DeleteObject(dst);
    DeleteObject(src);
    EXPECT_EQ(ResizeBitmap(src, 4, 1), nullptr);  // a deleted handle is refused
}

TEST(BitmapUtil, DrawBitmapBorderFramesTheEdgeOnly) {
    for (int bits : {24, 32}) {
        HBITMAP bm = MakeDib(4, 3, bits, true);
        ASSERT_NE(bm, nullptr);
        std::memset(bm->bits(), 0xEE, static_cast<size_t>(bm->stride()) * 3);
        DrawBitmapBorder(bm, RGB(1, 2, 3));
        const int bpp = bits / 8;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                const BYTE* p = bm->row(y) + x * bpp;
                // Only pixels 1 and 2 of row 1 lie inside a 4 x 3 bitmap, so a border two pixels
                // thick would be caught.
                bool edge = x == 0 || y == 0 || x == 3 || y == 2;
                // RGB(1, 2, 3) has red 1 and blue 3, and blue is stored first, hence 3 in p[0] and
                // 1 in p[2].
                EXPECT_EQ(p[0], edge ? 3 : 0xEE) << bits << " " << x << "," << y;
                EXPECT_EQ(p[2], edge ? 1 : 0xEE) << bits << " " << x << "," << y;
            }
        DeleteObject(bm);
    }
}
