#include "platform/gdi/Drawing.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/gdi/Icon.h"

namespace {

// A memory DC over a white top-down 32-bit bitmap of w x h.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    Canvas(int w, int h) {
        bitmap = CreateCompatibleBitmap(nullptr, w, h);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
        FillSolidRect(dc, RECT{0, 0, w, h}, 0xFFFFFF);
    }
    ~Canvas() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // The rows as text: '#' where the pixel is c, '.' elsewhere.
    std::string Picture(COLORREF c) const {
        std::string out;
        for (int y = 0; y < bitmap->height(); ++y) {
            for (int x = 0; x < bitmap->width(); ++x)
                out += GetPixel(dc, x, y) == c ? '#' : '.';
            out += '\n';
        }
        return out;
    }
};

}  // namespace

TEST(GdiDrawing, LinesLeaveOutTheirEndPoint) {
    Canvas c(6, 4);
    HPEN pen = CreatePen(PS_SOLID, 1, 0x0000FF);
    SelectObject(c.dc, pen);
    MoveToEx(c.dc, 0, 0, nullptr);
    LineTo(c.dc, 3, 3);  // diagonal: (0,0) (1,1) (2,2)
    LineTo(c.dc, 5, 3);  // then (3,3) (4,3)
    EXPECT_EQ(c.Picture(0x0000FF), "#.....\n.#....\n..#...\n...##.\n");
    POINT at{};
    MoveToEx(c.dc, 0, 0, &at);
    EXPECT_EQ(at.x, 5);
    EXPECT_EQ(at.y, 3);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(GdiDrawing, FiguresExcludeTheirRightAndBottomEdge) {
    Canvas c(6, 5);
    HBRUSH brush = CreateSolidBrush(0x00FF00);
    SelectObject(c.dc, brush);
    Rectangle(c.dc, 1, 1, 5, 4);
    EXPECT_EQ(c.Picture(0x000000), "......\n.####.\n.#..#.\n.####.\n......\n");
    EXPECT_EQ(c.Picture(0x00FF00), "......\n......\n..##..\n......\n......\n");
    // Without a pen the inside alone is one pixel smaller on the right and bottom.
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    FillSolidRect(c.dc, RECT{0, 0, 6, 5}, 0xFFFFFF);
    Rectangle(c.dc, 1, 1, 5, 4);
    EXPECT_EQ(c.Picture(0x00FF00), "......\n.###..\n.###..\n......\n......\n");
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

TEST(GdiDrawing, RoundedCornersCutTheRectangle) {
    Canvas c(8, 8);
    SelectObject(c.dc, GetStockObject(NULL_BRUSH));
    RoundRect(c.dc, 0, 0, 8, 8, 6, 6);
    const std::string p = c.Picture(0x000000);
    EXPECT_EQ(p[0], '.') << p;          // the corner pixel is cut off
    EXPECT_EQ(p[3 + 9 * 0], '#') << p;  // the top edge runs
    EXPECT_EQ(p[0 + 9 * 3], '#') << p;  // the left edge runs
    EXPECT_EQ(p[3 + 9 * 3], '.') << p;  // the inside is not filled
}

TEST(GdiDrawing, PatternBrushTilesFromTheOrigin) {
    Canvas pattern(2, 2);
    SetPixel(pattern.dc, 0, 0, 0x111111);
    SetPixel(pattern.dc, 1, 1, 0x111111);
    SetPixel(pattern.dc, 1, 0, 0x222222);
    SetPixel(pattern.dc, 0, 1, 0x222222);
    HBRUSH brush = CreatePatternBrush(pattern.bitmap);
    ASSERT_NE(brush, nullptr);
    Canvas c(4, 3);
    RECT r{1, 0, 4, 3};
    FillRect(c.dc, &r, brush);
    EXPECT_EQ(c.Picture(0x111111), "..#.\n.#.#\n..#.\n");
    EXPECT_EQ(c.Picture(0x222222), ".#.#\n..#.\n.#.#\n");
    DeleteObject(brush);
}

TEST(GdiDrawing, PolygonRegionsHitTestAndFill) {
    const POINT triangle[] = {{0, 0}, {8, 0}, {4, 4}};
    HRGN rgn = CreatePolygonRgn(triangle, 3, WINDING);
    EXPECT_TRUE(PtInRegion(rgn, 4, 0));
    EXPECT_TRUE(PtInRegion(rgn, 3, 2));
    EXPECT_FALSE(PtInRegion(rgn, 0, 3));
    EXPECT_FALSE(PtInRegion(rgn, 8, 0));
    Canvas c(8, 4);
    HBRUSH brush = CreateSolidBrush(0xFF0000);
    FillRgn(c.dc, rgn, brush);
    // Pixels whose centres lie inside: the right slant's edge stays out.
    EXPECT_EQ(c.Picture(0xFF0000), "#######.\n.#####..\n..###...\n...#....\n");
    RECT box{};
    EXPECT_EQ(GetRgnBox(rgn, &box), COMPLEXREGION);
    EXPECT_EQ(box.right, 7);
    EXPECT_EQ(box.bottom, 4);
    DeleteObject(brush);
    DeleteObject(rgn);
}

TEST(GdiDrawing, BitBltCopiesAndFocusRectTogglesBack) {
    Canvas from(3, 3), to(3, 3);
    SetPixel(from.dc, 1, 1, 0x123456);
    EXPECT_TRUE(BitBlt(to.dc, 0, 0, 3, 3, from.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(to.dc, 1, 1), 0x123456u);
    RECT r{0, 0, 3, 3};
    DrawFocusRect(to.dc, &r);
    EXPECT_EQ(to.Picture(0x000000), "#.#\n...\n#.#\n");
    DrawFocusRect(to.dc, &r);
    EXPECT_EQ(to.Picture(0xFFFFFF), "###\n#.#\n###\n");
}

TEST(GdiDrawing, StretchBltReplicatesAndShrinksByPosition) {
    Canvas from(2, 2), to(4, 5);
    SetPixel(from.dc, 0, 0, 0x000000);
    SetPixel(from.dc, 1, 1, 0x000000);
    EXPECT_TRUE(StretchBlt(to.dc, 0, 0, 4, 4, from.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(to.Picture(0x000000), "##..\n##..\n..##\n..##\n....\n");
    Canvas wide(4, 1), narrow(2, 1);
    SetPixel(wide.dc, 2, 0, 0x000000);
    EXPECT_TRUE(StretchBlt(narrow.dc, 0, 0, 2, 1, wide.dc, 0, 0, 4, 1, SRCCOPY));
    EXPECT_EQ(narrow.Picture(0x000000), ".#\n");
    EXPECT_FALSE(StretchBlt(to.dc, 0, 0, -4, 4, from.dc, 0, 0, 2, 2, SRCCOPY));
}

TEST(GdiDrawing, IconsDrawThroughTheirMaskAndGiveTheirInk) {
    // Colour: red, white, black, black; mask: opaque, opaque, opaque, transparent.
    Canvas colour(4, 1), mask(4, 1), target(4, 1), ink(5, 2);
    SetPixel(colour.dc, 0, 0, 0x0000FF);
    SetPixel(colour.dc, 2, 0, 0x000000);
    SetPixel(colour.dc, 3, 0, 0x000000);
    for (int x = 0; x < 3; ++x)
        SetPixel(mask.dc, x, 0, 0x000000);
    ICONINFO info{TRUE, 0, 0, mask.bitmap, colour.bitmap};
    HICON icon = CreateIconIndirect(&info);
    ASSERT_NE(icon, nullptr);
    FillSolidRect(target.dc, RECT{0, 0, 4, 1}, 0x00FF00);
    EXPECT_TRUE(DrawIcon(target.dc, 0, 0, icon));
    EXPECT_EQ(GetPixel(target.dc, 0, 0), 0x0000FFu);
    EXPECT_EQ(GetPixel(target.dc, 1, 0), 0xFFFFFFu);
    EXPECT_EQ(GetPixel(target.dc, 2, 0), 0x000000u);
    EXPECT_EQ(GetPixel(target.dc, 3, 0), 0x00FF00u);  // the mask keeps the target
    // Ink: what is not white once drawn on white.
    EXPECT_TRUE(DrawImageInk(ink.dc, icon, nullptr, 1, 1, 4, 1, 0x808080));
    EXPECT_EQ(ink.Picture(0x808080), ".....\n.#.#.\n");
    EXPECT_TRUE(DrawImageInk(ink.dc, nullptr, colour.bitmap, 0, 0, 2, 1, 0x0000FF));
    EXPECT_EQ(ink.Picture(0x0000FF), "#....\n.....\n");

    ICONINFO back{};
    ASSERT_TRUE(GetIconInfo(icon, &back));
    EXPECT_EQ(back.xHotspot, 2u);  // an icon's hot spot is its centre
    EXPECT_EQ(back.yHotspot, 0u);
    EXPECT_EQ(back.hbmColor->width(), 4);
    DeleteObject(back.hbmColor);
    DeleteObject(back.hbmMask);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
    ICONINFO odd{TRUE, 0, 0, ink.bitmap, colour.bitmap};
    EXPECT_EQ(CreateIconIndirect(&odd), nullptr);  // the mask's size differs
}
