/*
 * Draws on small memory bitmaps and compares the pixels with pictures written as text, with exact
 * colours or with values computed separately. Canvas supplies the DC and bitmap; its Picture and
 * Pixels read physical pixels, while GetPixel goes through the DC's logical coordinates. For
 * inverting and averaging operations, Paint lays down the repeatable colours of Noise, and Changed
 * finds where two snapshots differ. Colours are COLORREF values with red in the low byte, so
 * 0x0000FF is red and 0xFF0000 blue.
 */
#include "platform/gdi/Drawing.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/Icon.h"
#include "tests/platform/gdi/Ink.h"

namespace {

// A memory DC over a white top-down 32-bit bitmap of w x h logical
// pixels, each scale x scale physical ones (a bitmap made for a paint DC
// on a screen of that device pixel ratio).
struct Canvas {
    // Canvas owns both handles and frees them in its destructor, so it must not be copied.
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    Canvas(int w, int h, double scale = 1) {
        // The scale passes from this temporary DC to dc and from there to the bitmap, so it has to
        // be set before either is made. At scale 2, a 6 x 4 canvas has 12 x 8 physical pixels.
        HDC screen = CreateCompatibleDC(nullptr);
        screen->setCompatibleScale(scale);
        dc = CreateCompatibleDC(screen);
        DeleteDC(screen);
        bitmap = CreateCompatibleBitmap(dc, w, h);
        SelectObject(dc, bitmap);
        // Tests count on a white start: untouched pixels are compared as white, and masks and
        // patterns set only the pixels that differ.
        FillSolidRect(dc, RECT{0, 0, w, h}, 0xFFFFFF);
    }
    ~Canvas() {
        // The DC goes first, because GDI does not delete a bitmap that is still selected into one.
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // The deep copy is needed for before-and-after comparisons; later drawing must not show
    // through in the snapshot.
    QImage Pixels() const { return bitmap->memoryImage().copy(); }
    // The rows of pixels as text: '#' where the pixel is c, '.' elsewhere.
    std::string Picture(COLORREF c) const {
        const QImage pixels = bitmap->memoryImage();
        // COLORREF and QRgb hold red and blue in opposite places, so the colour is rebuilt by
        // channel. The masks below leave alpha out of the comparison.
        const QRgb want = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
        std::string out;
        for (int y = 0; y < pixels.height(); ++y) {
            for (int x = 0; x < pixels.width(); ++x)
                out += (pixels.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF) ? '#' : '.';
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
    // MoveToEx hands back the old position. It is (5,3), the end of the last line, even though
    // that pixel was not drawn.
    POINT at{};
    MoveToEx(c.dc, 0, 0, &at);
    EXPECT_EQ(at.x, 5);
    EXPECT_EQ(at.y, 3);
    // A stock pen takes its place first, so that the pen is no longer selected when it is deleted.
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(GdiDrawing, FiguresExcludeTheirRightAndBottomEdge) {
    Canvas c(6, 5);
    HBRUSH brush = CreateSolidBrush(0x00FF00);
    SelectObject(c.dc, brush);
    // Covers columns 1 to 4 and rows 1 to 3. The DC's default black pen takes the border, which
    // leaves the brush only columns 2 and 3 of row 2.
    Rectangle(c.dc, 1, 1, 5, 4);
    EXPECT_EQ(c.Picture(0x000000), "......\n.####.\n.#..#.\n.####.\n......\n");
    EXPECT_EQ(c.Picture(0x00FF00), "......\n......\n..##..\n......\n......\n");
    // Without a pen the inside alone is one pixel smaller on the right and bottom.
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    // Wipes the first rectangle, whose green pixels would otherwise be counted in the next
    // picture.
    FillSolidRect(c.dc, RECT{0, 0, 6, 5}, 0xFFFFFF);
    Rectangle(c.dc, 1, 1, 5, 4);
    EXPECT_EQ(c.Picture(0x00FF00), "......\n.###..\n.###..\n......\n......\n");
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

// The outlines GDI draws for the corner ellipses the buttons and glyphs use:
// a 6 x 6 corner stands in 2, 1, 0 pixels (the bevels then set the pixels at
// the ends of the straight runs), a 10 x 10 one 3, 2, 1, 0, 0.
TEST(GdiDrawing, RoundedCornersFollowGdisOutline) {
    // The ellipse value serves as both width and height of the corner. Sizes 2 and 0 are included
    // because both must give plain square corners.
    struct Case {
        int w, h, ellipse;
        const char* outline;
    };
    const Case cases[] = {
        {8, 8, 6,
         "..####..\n"
         ".#....#.\n"
         "#......#\n"
         "#......#\n"
         "#......#\n"
         "#......#\n"
         ".#....#.\n"
         "..####..\n"},
        {12, 12, 10,
         "...######...\n"
         "..#......#..\n"
         ".#........#.\n"
         "#..........#\n"
         "#..........#\n"
         "#..........#\n"
         "#..........#\n"
         "#..........#\n"
         "#..........#\n"
         ".#........#.\n"
         "..#......#..\n"
         "...######...\n"},
        {6, 4, 2, "######\n#....#\n#....#\n######\n"},
        {5, 3, 0, "#####\n#...#\n#####\n"},
    };
    // At a device pixel ratio of 2 each logical pixel is a crisp 2 x 2 block.
    auto doubled = [](const std::string& picture) {
        // Doubles each character across, then writes the finished row twice: a row of "#." becomes
        // two rows of "##..". The newline triggers the output, so a picture must end with one.
        std::string out, row;
        for (char ch : picture) {
            if (ch != '\n') {
                row += std::string(2, ch);
                continue;
            }
            out += row + '\n' + row + '\n';
            row.clear();
        }
        return out;
    };
    for (const double scale : {1.0, 2.0})
        for (const Case& k : cases) {
            Canvas c(k.w, k.h, scale);
            // With a null brush the inside stays white, so the black picture shows the outline
            // alone.
            SelectObject(c.dc, GetStockObject(NULL_BRUSH));
            RoundRect(c.dc, 0, 0, k.w, k.h, k.ellipse, k.ellipse);
            EXPECT_EQ(c.Picture(0x000000), scale == 1 ? k.outline : doubled(k.outline))
                << k.ellipse << " at " << scale;
        }
    // The brush fills exactly the inside, nothing outside the outline.
    Canvas c(8, 8);
    SelectObject(c.dc, CreateSolidBrush(0x0000FF));
    RoundRect(c.dc, 0, 0, 8, 8, 6, 6);
    EXPECT_EQ(c.Picture(0x0000FF),
              "........\n..####..\n.######.\n.######.\n.######.\n.######.\n..####..\n........\n");
    // The inner call returns the brush it replaces, which is the red one, so it is deselected and
    // deleted in one step.
    DeleteObject(SelectObject(c.dc, GetStockObject(WHITE_BRUSH)));
}

TEST(GdiDrawing, PatternBrushTilesFromTheOrigin) {
    // A 2 x 2 checkerboard of two colours, neither of them white, so that pixels the brush missed
    // cannot pass for part of the pattern.
    Canvas pattern(2, 2);
    SetPixel(pattern.dc, 0, 0, 0x111111);
    SetPixel(pattern.dc, 1, 1, 0x111111);
    SetPixel(pattern.dc, 1, 0, 0x222222);
    SetPixel(pattern.dc, 0, 1, 0x222222);
    HBRUSH brush = CreatePatternBrush(pattern.bitmap);
    ASSERT_NE(brush, nullptr);
    Canvas c(4, 3);
    // The rectangle starts at column 1 on purpose. Tiled from the DC's origin, pixel (1,0) takes
    // pattern pixel (1,0), 0x222222; tiled from the rectangle's corner it would take 0x111111.
    RECT r{1, 0, 4, 3};
    FillRect(c.dc, &r, brush);
    EXPECT_EQ(c.Picture(0x111111), "..#.\n.#.#\n..#.\n");
    EXPECT_EQ(c.Picture(0x222222), ".#.#\n..#.\n.#.#\n");
    DeleteObject(brush);
}

TEST(GdiDrawing, PolygonRegionsHitTestAndFill) {
    // The left side runs along x = y and the right side along x = 8 - y. In row 0 the centres lie
    // at y = 0.5, where the triangle spans 0.5 to 7.5: pixel 0 has its centre on the left edge and
    // is in, pixel 7 has it on the right edge and is out.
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
    // The box follows the covered pixels, not the corner points: the last covered column is 6, so
    // the exclusive right edge is 7 and not 8.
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
    // The dots fall on every other border pixel, which on a 3 x 3 square means the corners. They
    // are inverted, so white turns black and a second call turns it back; the centre keeps the
    // copied 0x123456.
    DrawFocusRect(to.dc, &r);
    EXPECT_EQ(to.Picture(0x000000), "#.#\n...\n#.#\n");
    DrawFocusRect(to.dc, &r);
    EXPECT_EQ(to.Picture(0xFFFFFF), "###\n#.#\n###\n");
}

TEST(GdiDrawing, StretchBltReplicatesAndShrinksByPosition) {
    // The target has a fifth row that the 4 x 4 stretch must leave white.
    Canvas from(2, 2), to(4, 5);
    SetPixel(from.dc, 0, 0, 0x000000);
    SetPixel(from.dc, 1, 1, 0x000000);
    EXPECT_TRUE(StretchBlt(to.dc, 0, 0, 4, 4, from.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(to.Picture(0x000000), "##..\n##..\n..##\n..##\n....\n");
    // Halving in the default mode picks pixels and does not mix them: target 0 reads source 0 and
    // target 1 reads source 2, the black one.
    Canvas wide(4, 1), narrow(2, 1);
    SetPixel(wide.dc, 2, 0, 0x000000);
    EXPECT_TRUE(StretchBlt(narrow.dc, 0, 0, 2, 1, wide.dc, 0, 0, 4, 1, SRCCOPY));
    EXPECT_EQ(narrow.Picture(0x000000), ".#\n");
    // A negative width on the target alone would mean mirroring, which is refused.
    EXPECT_FALSE(StretchBlt(to.dc, 0, 0, -4, 4, from.dc, 0, 0, 2, 2, SRCCOPY));
}

TEST(GdiDrawing, IconsDrawThroughTheirMaskAndGiveTheirInk) {
    // Colour: red, white, black, black; mask: opaque, opaque, opaque, transparent.
    Canvas colour(4, 1), mask(4, 1), target(4, 1), ink(5, 2);
    // Pixel 1 of the colour bitmap and pixel 3 of the mask are not set, since a new canvas is
    // already white. White in the mask means transparent.
    SetPixel(colour.dc, 0, 0, 0x0000FF);
    SetPixel(colour.dc, 2, 0, 0x000000);
    SetPixel(colour.dc, 3, 0, 0x000000);
    for (int x = 0; x < 3; ++x)
        SetPixel(mask.dc, x, 0, 0x000000);
    ICONINFO info{TRUE, 0, 0, mask.bitmap, colour.bitmap};
    HICON icon = CreateIconIndirect(&info);
    ASSERT_NE(icon, nullptr);
    // Green occurs nowhere in the icon, so a green pixel afterwards can only be the old target.
    FillSolidRect(target.dc, RECT{0, 0, 4, 1}, 0x00FF00);
    EXPECT_TRUE(DrawIcon(target.dc, 0, 0, icon));
    EXPECT_EQ(GetPixel(target.dc, 0, 0), 0x0000FFu);
    EXPECT_EQ(GetPixel(target.dc, 1, 0), 0xFFFFFFu);
    EXPECT_EQ(GetPixel(target.dc, 2, 0), 0x000000u);
    EXPECT_EQ(GetPixel(target.dc, 3, 0), 0x00FF00u);  // the mask keeps the target
    // Ink: what is not white once drawn on white.
    EXPECT_TRUE(DrawImageInk(ink.dc, icon, nullptr, 1, 1, 4, 1, 0x808080));
    EXPECT_EQ(ink.Picture(0x808080), ".....\n.#.#.\n");
    // Without an icon the plain bitmap gives the ink. Only its first two pixels, red and white,
    // are taken, so one pixel is marked.
    EXPECT_TRUE(DrawImageInk(ink.dc, nullptr, colour.bitmap, 0, 0, 2, 1, 0x0000FF));
    EXPECT_EQ(ink.Picture(0x0000FF), "#....\n.....\n");

    // The hot spot was given as 0,0 but comes back as 4 / 2 = 2 and 1 / 2 = 0. Both bitmaps in the
    // result belong to the caller, hence the two deletions.
    ICONINFO back{};
    ASSERT_TRUE(GetIconInfo(icon, &back));
    EXPECT_EQ(back.xHotspot, 2u);  // an icon's hot spot is its centre
    EXPECT_EQ(back.yHotspot, 0u);
    EXPECT_EQ(back.hbmColor->width(), 4);
    DeleteObject(back.hbmColor);
    DeleteObject(back.hbmMask);
    EXPECT_TRUE(DestroyIcon(icon));
    // A destroyed handle is refused, not destroyed twice.
    EXPECT_FALSE(DestroyIcon(icon));
    // The ink canvas is 5 x 2 and the colour bitmap 4 x 1.
    ICONINFO odd{TRUE, 0, 0, ink.bitmap, colour.bitmap};
    EXPECT_EQ(CreateIconIndirect(&odd), nullptr);  // the mask's size differs
}

namespace {

// A colour per pixel that differs from its neighbours in every channel.
COLORREF Noise(int x, int y) {
    // Depends on the coordinates alone, so a test can work out a source pixel again without
    // reading it. The two products are signed ints: x must stay at 29 or below and y at 110 or
    // below to avoid overflow.
    const std::uint32_t v = std::uint32_t(x * 73856093 ^ y * 19349663) * 2654435761u;
    return v >> 8 & 0xFFFFFF;
}

// Works in logical pixels, so at scale 2 each colour fills a 2 x 2 physical block.
void Paint(HDC dc, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            FillSolidRect(dc, RECT{x, y, x + 1, y + 1}, Noise(x, y));
}

// The physical box of the pixels that differ between two pictures.
QRect Changed(const QImage& a, const QImage& b) {
    // Grows from an empty rectangle by union, so equal pictures give an empty box. Both pictures
    // must have the same size.
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

}  // namespace

// Trackers and focus rectangles erase themselves by drawing again: every
// inverting operation, at 1 and 2 physical pixels per logical one, changes
// only its own rectangle and restores the picture the second time.
TEST(GdiDrawing, InvertingFeedbackDrawnTwiceLeavesThePicture) {
    HBRUSH solid = CreateSolidBrush(0x3C5A78);
    // In an inverting fill the white pattern pixels flip the target and the black ones leave it
    // alone.
    Canvas checker(2, 2);
    SetPixel(checker.dc, 0, 0, 0x000000);
    SetPixel(checker.dc, 1, 1, 0x000000);
    HBRUSH halftone = CreatePatternBrush(checker.bitmap);
    Canvas source(12, 10);
    Paint(source.dc, 12, 10);
    const RECT focus{2, 3, 9, 8};
    struct Case {
        const char* what;
        std::function<void(HDC)> draw;
        QRect box;  // logical
    } cases[] = {
        {"XOR pen rectangle",
         [&](HDC dc) {
             // XOR with the white pen inverts the border, and XOR with the brush colour changes
             // the inside. The rectangle from (1,2) to (7,6) leaves out its far edges, which makes
             // the box 6 x 4.
             SetROP2(dc, R2_XORPEN);
             SelectObject(dc, GetStockObject(WHITE_PEN));
             SelectObject(dc, solid);
             Rectangle(dc, 1, 2, 7, 6);
         },
         QRect(1, 2, 6, 4)},
        {"NOT line",
         [](HDC dc) {
             SetROP2(dc, R2_NOT);
             // The end point (9,0) is left out, so the pixels run from (0,9) to (8,1) and the box
             // starts at row 1.
             MoveToEx(dc, 0, 9, nullptr);
             LineTo(dc, 9, 0);
         },
         QRect(0, 1, 9, 9)},
        {"pattern inverted, negative width",
         [&](HDC dc) {
             // A negative width extends to the left: from 10 with -6, columns 4 to 9 are filled.
             SelectObject(dc, halftone);
             PatBlt(dc, 10, 1, -6, 4, PATINVERT);
         },
         QRect(4, 1, 6, 4)},
        {"target inverted", [](HDC dc) { PatBlt(dc, 3, 0, 2, 10, DSTINVERT); }, QRect(3, 0, 2, 10)},
        {"focus rectangle", [&](HDC dc) { DrawFocusRect(dc, &focus); }, QRect(2, 3, 7, 5)},
        {"source XOR", [&](HDC dc) { BitBlt(dc, 5, 5, 6, 4, source.dc, 1, 2, SRCINVERT); },
         QRect(5, 5, 6, 4)},
    };
    for (const double scale : {1.0, 2.0})
        for (const Case& c : cases) {
            // A new canvas for each case and scale keeps one operation's traces out of the next
            // one's comparison.
            Canvas canvas(12, 10, scale);
            Paint(canvas.dc, 12, 10);
            const QImage before = canvas.Pixels();
            const int saved = SaveDC(canvas.dc);
            c.draw(canvas.dc);
            RestoreDC(canvas.dc, saved);
            const QRect changed = Changed(before, canvas.Pixels());
            // Boxes are written in logical pixels and snapshots are physical: at scale 2 the focus
            // box at (2,3) of 7 x 5 becomes (4,6) of 14 x 10.
            const QRect box(c.box.topLeft() * scale, c.box.size() * scale);
            // Without this check an operation that draws nothing would pass the other two.
            EXPECT_FALSE(changed.isEmpty()) << c.what << " at " << scale;
            EXPECT_TRUE(box.contains(changed)) << c.what << " at " << scale;
            c.draw(canvas.dc);
            RestoreDC(canvas.dc, saved);
            EXPECT_EQ(canvas.Pixels(), before) << c.what << " at " << scale;
        }
    // The canvases that had these brushes selected were destroyed inside the loop, so nothing
    // holds them now.
    DeleteObject(solid);
    DeleteObject(halftone);
}

// HALFTONE against an oracle that repeats every source pixel by the target's
// size and every target pixel by the source's, so that each target pixel is
// the plain mean of the equal samples it covers.
TEST(GdiDrawing, HalftoneStretchesAsABoxFilter) {
    // Source and target sizes. The cases shrink both ways, enlarge both ways, change the height
    // alone, and shrink the width while enlarging the height.
    struct Case {
        int sw, sh, tw, th;
    } cases[] = {{7, 5, 3, 2}, {3, 2, 8, 5}, {6, 4, 6, 3}, {5, 5, 4, 7}};
    for (const Case& c : cases) {
        // The source has a border of one noisy pixel, so reading beyond the requested rectangle
        // would spoil the averages. The target keeps white margins on its four sides to show
        // drawing outside.
        Canvas from(c.sw + 2, c.sh + 2), to(c.tw + 3, c.th + 3);
        Paint(from.dc, c.sw + 2, c.sh + 2);
        // The call returns the mode it replaces, here the default of a new DC.
        EXPECT_EQ(SetStretchBltMode(to.dc, HALFTONE), BLACKONWHITE);
        ASSERT_TRUE(StretchBlt(to.dc, 2, 1, c.tw, c.th, from.dc, 1, 1, c.sw, c.sh, SRCCOPY));
        const std::string size = std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " +
                                 std::to_string(c.tw) + "x" + std::to_string(c.th);
        for (int y = 0; y < c.th + 3; ++y)
            for (int x = 0; x < c.tw + 3; ++x) {
                const COLORREF got = GetPixel(to.dc, x, y);
                if (x < 2 || y < 1 || x >= 2 + c.tw || y >= 1 + c.th) {
                    EXPECT_EQ(got, 0xFFFFFFu) << size << " outside at " << x << "," << y;
                    continue;
                }
                long sum[3] = {0, 0, 0};
                const int i = x - 2, j = y - 1;
                // On the common grid a target pixel is sw x sh samples and a source pixel tw x th.
                // From 7 to 3 wide, target column 1 covers samples 7 to 13, which divided by 3
                // give source columns 2, 2, 3, 3, 3, 4, 4: weights of 2, 3 and 2.
                for (int v = j * c.sh; v < (j + 1) * c.sh; ++v)
                    for (int u = i * c.sw; u < (i + 1) * c.sw; ++u) {
                        // The 1 added to each coordinate matches the stretch's source corner at
                        // (1,1).
                        const COLORREF s = Noise(1 + u / c.tw, 1 + v / c.th);
                        for (int k = 0; k < 3; ++k)
                            sum[k] += s >> (8 * k) & 0xFF;
                    }
                const long n = long(c.sw) * c.sh;
                for (int k = 0; k < 3; ++k) {
                    // Adding half the count rounds to the nearest value; with 7 x 5 = 35 samples,
                    // 17 is added before dividing. The check allows a difference of one for other
                    // ways of rounding.
                    const long want = (sum[k] + n / 2) / n;
                    EXPECT_LE(std::abs(long(got >> (8 * k) & 0xFF) - want), 1)
                        << size << " channel " << k << " at " << x << "," << y;
                }
            }
    }
}

// Clip regions are device units, fixed when selected; origins move what is
// drawn after them. Each case fills everything red afterwards.
TEST(GdiDrawing, ClipRegionsAndOriginsPlaceTheDrawing) {
    // clipBox is what GetClipBox should report, in logical coordinates with exclusive right and
    // bottom edges, while the picture shows device pixels. The two differ once the window origin
    // moves.
    struct Case {
        const char* what;
        std::function<void(HDC)> setUp;
        const char* picture;
        RECT clipBox;
    } cases[] = {
        {"a selected rectangle",
         [](HDC dc) {
             HRGN r = CreateRectRgn(1, 1, 4, 3);
             SelectClipRgn(dc, r);
             DeleteObject(r);  // the DC keeps a copy
         },
         "......\n.###..\n.###..\n......\n",
         {1, 1, 4, 3}},
        {"intersected, then a hole cut",
         [](HDC dc) {
             IntersectClipRect(dc, 0, 0, 5, 3);
             ExcludeClipRect(dc, 1, 1, 3, 2);
         },
         "#####.\n#..##.\n#####.\n......\n",
         {0, 0, 5, 3}},
        {"two rectangles joined, their overlap taken out",
         [](HDC dc) {
             HRGN a = CreateRectRgn(0, 0, 3, 2), b = CreateRectRgn(2, 1, 6, 4);
             // CombineRgn writes into a region that must already exist, so the results start as
             // empty ones.
             HRGN both = CreateRectRgn(0, 0, 0, 0), overlap = CreateRectRgn(0, 0, 0, 0);
             CombineRgn(both, a, b, RGN_OR);
             CombineRgn(overlap, a, b, RGN_AND);
             // The destination is also a source here. The two rectangles share just pixel (2,1),
             // and that becomes the gap in the second row.
             CombineRgn(both, both, overlap, RGN_DIFF);
             SelectClipRgn(dc, both);
             for (HRGN r : {a, b, both, overlap})
                 DeleteObject(r);
         },
         "###...\n##.###\n..####\n..####\n",
         {0, 0, 6, 4}},
        {"exclusive or, moved",
         [](HDC dc) {
             HRGN a = CreateRectRgn(0, 0, 3, 3), b = CreateRectRgn(1, 1, 4, 2);
             // Row 1 keeps only columns 0 and 3, the parts not shared; the offset then moves the
             // whole shape one column to the right.
             CombineRgn(a, a, b, RGN_XOR);
             OffsetRgn(a, 1, 0);
             SelectClipRgn(dc, a);
             DeleteObject(a);
             DeleteObject(b);
         },
         ".###..\n.#..#.\n.###..\n......\n",
         {1, 0, 5, 3}},
        {"a clip cut by logical coordinates stays where it fell",
         [](HDC dc) {
             // With the origin at (2,1) the logical rectangle 0,0 to 2,2 becomes device 2,1 to
             // 4,3. Setting the origin back must not move it.
             SetViewportOrgEx(dc, 2, 1, nullptr);
             IntersectClipRect(dc, 0, 0, 2, 2);
             SetViewportOrgEx(dc, 0, 0, nullptr);
         },
         "......\n..##..\n..##..\n......\n",
         {2, 1, 4, 3}},
        {"window origin moves the clip box, not the clip",
         [](HDC dc) {
             IntersectClipRect(dc, 1, 1, 3, 3);
             // Logical is device plus window origin, so the box 1,1 to 3,3 is reported as 0,3 to
             // 2,5 while the same pixels stay open.
             SetWindowOrgEx(dc, -1, 2, nullptr);
         },
         "......\n.##...\n.##...\n......\n",
         {0, 3, 2, 5}},
        {"a null region ends the clip",
         [](HDC dc) {
             IntersectClipRect(dc, 1, 1, 3, 3);
             SelectClipRgn(dc, nullptr);
         },
         "######\n######\n######\n######\n",
         {0, 0, 6, 4}},
    };
    for (const Case& c : cases) {
        Canvas canvas(6, 4);
        c.setUp(canvas.dc);
        RECT box{};
        GetClipBox(canvas.dc, &box);
        EXPECT_EQ(box.left, c.clipBox.left) << c.what;
        EXPECT_EQ(box.top, c.clipBox.top) << c.what;
        EXPECT_EQ(box.right, c.clipBox.right) << c.what;
        EXPECT_EQ(box.bottom, c.clipBox.bottom) << c.what;
        // Large enough to cover the canvas under the origins used above, so only the clip limits
        // the red.
        FillSolidRect(canvas.dc, RECT{-20, -20, 20, 20}, 0x0000FF);
        EXPECT_EQ(canvas.Picture(0x0000FF), c.picture) << c.what;
    }

    // Both origins: a logical point lands at point - window + viewport.
    Canvas canvas(6, 4);
    POINT previous{};
    SetWindowOrgEx(canvas.dc, 3, 1, nullptr);
    SetViewportOrgEx(canvas.dc, 1, 1, nullptr);
    // Adds to the origin already there, giving (3,2), and reports the old (1,1).
    OffsetViewportOrgEx(canvas.dc, 2, 1, &previous);
    EXPECT_EQ(previous.x, 1);
    EXPECT_EQ(previous.y, 1);
    // Taking away the window origin (3,1) and adding the viewport origin (3,2) puts the rectangle
    // at columns 3 and 4 of row 2. By the same rule SetPixel at (1,0) lands on (1,1).
    FillSolidRect(canvas.dc, RECT{3, 1, 5, 2}, 0x0000FF);
    SetPixel(canvas.dc, 1, 0, 0x0000FF);
    EXPECT_EQ(GetPixel(canvas.dc, 1, 0), 0x0000FFu);
    EXPECT_EQ(canvas.Picture(0x0000FF), "......\n.#....\n...##.\n......\n");
}

// Each copy's operation on the colour channels, the source 0x00F0CC and
// the target 0x3C0FAA.
TEST(GdiDrawing, CopiesCombineBySourceAndTarget) {
    // The bits overlap in part, so the operations give different results. In the red byte, 0xCC
    // and 0xAA give 0xEE for OR, 0x88 for AND, 0x66 for XOR and 0x44 for source and not target.
    constexpr COLORREF src = 0x00F0CC, dst = 0x3C0FAA;
    struct Case {
        const char* what;
        DWORD rop;
        COLORREF want;
    } cases[] = {
        {"SRCCOPY", SRCCOPY, src},
        {"SRCPAINT", SRCPAINT, src | dst},
        {"SRCAND", SRCAND, src & dst},
        {"SRCINVERT", SRCINVERT, src ^ dst},
        {"SRCERASE", SRCERASE, src & ~dst & 0xFFFFFF},
        {"NOTSRCCOPY", NOTSRCCOPY, ~src & 0xFFFFFF},
        {"BLACKNESS", BLACKNESS, 0x000000},
        {"WHITENESS", WHITENESS, 0xFFFFFF},
    };
    Canvas from(2, 2);
    FillSolidRect(from.dc, RECT{0, 0, 2, 2}, src);
    for (const Case& c : cases) {
        Canvas to(4, 2);
        FillSolidRect(to.dc, RECT{0, 0, 4, 2}, dst);
        // The copy covers columns 1 and 2. Column 3 is checked as well, to show that the
        // operation, even a plain fill, stays inside its rectangle.
        EXPECT_TRUE(BitBlt(to.dc, 1, 0, 2, 2, from.dc, 0, 0, c.rop)) << c.what;
        EXPECT_EQ(GetPixel(to.dc, 1, 1), c.want) << c.what;
        EXPECT_EQ(GetPixel(to.dc, 3, 1), dst) << c.what;
    }

    // Keyed: the transparent colour leaves the target, stretched 2x.
    Canvas keyed(2, 1), target(4, 2);
    // The left pixel has exactly the key colour. Stretched to 4 x 2, it leaves the two left
    // columns to the target.
    SetPixel(keyed.dc, 0, 0, 0xFF00FF);
    SetPixel(keyed.dc, 1, 0, src);
    FillSolidRect(target.dc, RECT{0, 0, 4, 2}, dst);
    EXPECT_TRUE(TransparentBlt(target.dc, 0, 0, 4, 2, keyed.dc, 0, 0, 2, 1, 0xFF00FF));
    EXPECT_EQ(target.Picture(src), "..##\n..##\n");
    EXPECT_EQ(target.Picture(dst), "##..\n##..\n");

    // Blended: a constant half, then the source's own premultiplied alpha
    // (a quarter-opaque 0x400000 blue over the target).
    Canvas half(2, 1);
    // Over black the result is the source's share alone: green 240 x 128 / 255 is about 120. The
    // second pixel lies outside the blend and must stay black.
    FillSolidRect(half.dc, RECT{0, 0, 2, 1}, 0x000000);
    EXPECT_TRUE(AlphaBlend(half.dc, 0, 0, 1, 1, from.dc, 0, 0, 1, 1,
                           BLENDFUNCTION{AC_SRC_OVER, 0, 128, 0}));
    const COLORREF mixed = GetPixel(half.dc, 0, 0);
    EXPECT_NEAR(int(mixed >> 8 & 0xFF), 0xF0 / 2, 1);
    EXPECT_NEAR(int(mixed & 0xFF), 0xCC / 2, 1);
    EXPECT_EQ(GetPixel(half.dc, 1, 0), 0x000000u);
    pixvane::test::Dib alpha(1, 1);
    const std::uint32_t quarter = 0x40000040;  // A, R, G, B
    // Written straight into the row because a COLORREF, and so SetPixel, carries no alpha.
    std::memcpy(alpha.get()->row(0), &quarter, 4);
    HDC alphaDc = CreateCompatibleDC(nullptr);
    SelectObject(alphaDc, alpha.get());
    Canvas over(1, 1);
    FillSolidRect(over.dc, RECT{0, 0, 1, 1}, 0x0000FF);  // red
    EXPECT_TRUE(AlphaBlend(over.dc, 0, 0, 1, 1, alphaDc, 0, 0, 1, 1,
                           BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
    // Premultiplied colour is added as it is, and the target keeps 255 - 64 = 191 parts of 255:
    // red 255 becomes 191 and blue rises from 0 to 64.
    const COLORREF blended = GetPixel(over.dc, 0, 0);
    EXPECT_NEAR(int(blended & 0xFF), 0xFF * 3 / 4, 1) << std::hex << blended;  // red kept 3/4
    EXPECT_NEAR(int(blended >> 16 & 0xFF), 0x40, 1) << std::hex << blended;    // blue added
    DeleteDC(alphaDc);

    // A row of opaque, empty and partly covered pixels laid 1:1 at an offset:
    // the opaque one replaces, the empty one leaves the target.
    pixvane::test::Dib row(3, 1);
    const std::uint32_t pixels[3] = {0xFF00FF00, 0x00000000, 0x40000040};
    std::memcpy(row.get()->row(0), pixels, sizeof pixels);
    HDC rowDc = CreateCompatibleDC(nullptr);
    SelectObject(rowDc, row.get());
    // One column wider than the row on either side, so columns 0 and 4 show whether the blend
    // strays.
    Canvas strip(5, 1);
    FillSolidRect(strip.dc, RECT{0, 0, 5, 1}, 0x0000FF);
    EXPECT_TRUE(AlphaBlend(strip.dc, 1, 0, 3, 1, rowDc, 0, 0, 3, 1,
                           BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
    EXPECT_EQ(GetPixel(strip.dc, 0, 0), 0x0000FFu);
    EXPECT_EQ(GetPixel(strip.dc, 1, 0), 0x00FF00u);
    EXPECT_EQ(GetPixel(strip.dc, 2, 0), 0x0000FFu);
    // The same pixel over the same red must match the single-pixel blend exactly, whatever its
    // neighbours in the row are.
    EXPECT_EQ(GetPixel(strip.dc, 3, 0), blended);
    EXPECT_EQ(GetPixel(strip.dc, 4, 0), 0x0000FFu);
    DeleteDC(rowDc);
}
