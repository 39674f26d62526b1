/*
 * Checks DIB sections from creation to deletion: what GetObject reports about them, which headers
 * CreateDIBSection refuses, and how GetDIBits converts their pixels. Header builds the requests,
 * and tests then spoil single fields or compare raw memory against bytes worked out by hand. The
 * handles are also used after deletion, where the calls must fail by their return value.
 */
#include "platform/gdi/Bitmap.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

// A negative height asks for a top-down bitmap, a positive one for bottom-up. biSizeImage stays 0,
// so the bitmap code has to work the size out itself.
BITMAPINFO Header(LONG width, LONG height, WORD bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bits;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace

TEST(GdiBitmap, DibSectionDescribesItself) {
    BITMAPINFO info = Header(3, -2, 24);
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
    ASSERT_NE(bm, nullptr);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(static_cast<BYTE*>(bits)[0], 0);

    // The size passed in selects the structure filled. BITMAP reports the height without its sign,
    // so -2 becomes 2.
    BITMAP b{};
    EXPECT_EQ(GetObject(bm, sizeof b, &b), static_cast<int>(sizeof b));
    EXPECT_EQ(b.bmWidth, 3);
    EXPECT_EQ(b.bmHeight, 2);
    EXPECT_EQ(b.bmWidthBytes, 12);  // DWORD-aligned rows
    EXPECT_EQ(b.bmPlanes, 1);
    EXPECT_EQ(b.bmBitsPixel, 24);
    EXPECT_EQ(b.bmBits, bits);

    // The larger structure keeps the signed height and has the computed image size: 3 pixels x 3
    // bytes is 9, padded to 12, times 2 rows is 24.
    DIBSECTION ds{};
    EXPECT_EQ(GetObject(bm, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBmih.biHeight, -2);
    EXPECT_EQ(ds.dsBmih.biSizeImage, 24u);
    // Four bytes cannot hold a BITMAP, so the result is 0.
    EXPECT_EQ(GetObject(bm, 4, &b), 0);

    // Row 0 of a top-down DIB is first in memory; of a bottom-up one, last.
    EXPECT_EQ(bm->row(0), bits);
    BITMAPINFO up = Header(3, 2, 32);
    void* upBits = nullptr;
    HBITMAP bottomUp = CreateDIBSection(nullptr, &up, DIB_RGB_COLORS, &upBits);
    ASSERT_NE(bottomUp, nullptr);
    // Rows are 3 x 4 = 12 bytes, so the top row of this two-row bottom-up bitmap begins at byte
    // 12.
    EXPECT_EQ(bottomUp->row(0), static_cast<BYTE*>(upBits) + 12);
    EXPECT_EQ(bottomUp->memoryImage().format(), QImage::Format_ARGB32_Premultiplied);

    EXPECT_TRUE(DeleteObject(bm));
    EXPECT_FALSE(DeleteObject(bm));
    EXPECT_EQ(GetObject(bm, sizeof b, &b), 0);
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_TRUE(DeleteObject(bottomUp));
}

TEST(GdiBitmap, CreateRefusesFormatsItCannotHold) {
    struct Case {
        const char* what;
        BITMAPINFO info;
    };
    Case cases[] = {
        {"8 bits", Header(4, 4, 8)},           {"16 bits", Header(4, 4, 16)},
        {"zero width", Header(0, 4, 32)},      {"zero height", Header(4, 0, 32)},
        {"negative width", Header(-4, 4, 32)}, {"huge", Header(100000, 100000, 32)},
        {"bitfields", Header(4, 4, 32)},       {"planes", Header(4, 4, 32)},
    };
    // The last two cases start from a header that would be accepted, so the one field changed here
    // must be the cause of the refusal.
    cases[6].info.bmiHeader.biCompression = 3;
    cases[7].info.bmiHeader.biPlanes = 2;
    for (Case& c : cases) {
        // Starts as a non-null value, so the null found afterwards proves that the failed call
        // cleared it.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, &c.info, DIB_RGB_COLORS, &bits), nullptr) << c.what;
        EXPECT_EQ(bits, nullptr) << c.what;
    }
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr), nullptr);
}

TEST(GdiBitmap, GetDIBitsConvertsDepthAndRowOrder) {
    BITMAPINFO info = Header(2, -2, 32);
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
    ASSERT_NE(bm, nullptr);
    const BYTE pixels[16] = {1, 2,  3,  4,  5,  6,  7,  8,  // top row
                             9, 10, 11, 12, 13, 14, 15, 16};
    std::memcpy(bits, pixels, 16);

    // With no buffer and a bit count of 0, the call describes the bitmap in the header instead of
    // copying pixels.
    BITMAPINFO query{};
    EXPECT_EQ(GetDIBits(nullptr, bm, 0, 2, nullptr, &query, DIB_RGB_COLORS), 2);
    EXPECT_EQ(query.bmiHeader.biWidth, 2);
    EXPECT_EQ(query.bmiHeader.biBitCount, 32);

    // 24-bit bottom-up: the bottom row comes first, alpha dropped, rows padded.
    BITMAPINFO want = Header(2, 2, 24);
    BYTE out[16];
    // The filler shows which bytes were written. Each 6-byte row is padded to 8, and the expected
    // zeros show that the padding is written too.
    std::memset(out, 0xCC, sizeof out);
    EXPECT_EQ(GetDIBits(nullptr, bm, 0, 2, out, &want, DIB_RGB_COLORS), 2);
    const BYTE expected[16] = {9, 10, 11, 13, 14, 15, 0, 0, 1, 2, 3, 5, 6, 7, 0, 0};
    EXPECT_EQ(std::memcmp(out, expected, 16), 0);

    // One line from line 1 on, and lines past the bottom are not copied.
    std::memset(out, 0xCC, sizeof out);
    EXPECT_EQ(GetDIBits(nullptr, bm, 1, 5, out, &want, DIB_RGB_COLORS), 1);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[8], 0xCC);
    EXPECT_EQ(GetDIBits(nullptr, bm, 2, 1, out, &want, DIB_RGB_COLORS), 0);

    // Lines are not scaled or cropped to another width: 3 against the bitmap's 2 copies nothing.
    BITMAPINFO wrongWidth = Header(3, 2, 24);
    EXPECT_EQ(GetDIBits(nullptr, bm, 0, 2, out, &wrongWidth, DIB_RGB_COLORS), 0);
    DeleteObject(bm);
    EXPECT_EQ(GetDIBits(nullptr, bm, 0, 2, out, &want, DIB_RGB_COLORS), 0);
}
