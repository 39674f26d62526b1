/*
 * Builds Windows metafiles in memory, plays them onto a white QImage and compares single pixels,
 * the box of the ink or the returned status with expected values. Wmf collects records in call
 * order and wraps them in a standard or placeable header; Play then opens, frames and draws the
 * bytes. Most drawing tests start from Canvas, whose pen and brush take object slots 0 and 1, so
 * the first object a case creates is number 2. Record parameters stand in file order, which for
 * coordinates is often y before x, so check a record's layout before changing its numbers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <QImage>

#include "platform/gdi/FontFace.h"
#include "platform/gdi/MetaFile.h"
#include "tests/support/TempDir.h"

namespace {

// Keeps only the low 16 bits, so negative values come out in two's complement: -20 becomes the
// bytes EC FF.
std::string le16(int v) {
    return {char(v), char(v >> 8)};
}
// The low word goes first, which matches the little-endian byte order of 32-bit fields.
std::string le32(std::uint32_t v) {
    return le16(int(v & 0xFFFF)) + le16(int(v >> 16));
}

// Opaque colours in Qt's 0xAARRGGBB order. They can be compared directly with image pixels but
// must pass through lo() and hi() before going into a record.
constexpr QRgb W = 0xFFFFFFFF, K = 0xFF000000, R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF;

// COLORREF words: red in the low byte.
int lo(QRgb c) {
    // A record stores red in the lowest byte, the reverse of QRgb. Red gives lo 0x00FF and hi 0;
    // blue gives lo 0 and hi 0x00FF.
    return qRed(c) | (qGreen(c) << 8);
}
int hi(QRgb c) {
    return qBlue(c);
}

// A metafile written record by record.
struct Wmf {
    // Finished records only; the header and the end record are added by standard(), so one Wmf can
    // be wrapped more than once, with different boxes.
    std::string records;
    // The object count written to the header, which sets how many slots the player's object table
    // has. Raise it if a case needs more than 8 live objects.
    int objects = 8;

    // Writes each parameter as one 16-bit word in the order given and returns the object, so that
    // records can be chained in one expression.
    Wmf& operator()(int function, std::initializer_list<int> params) {
        std::string p;
        for (int v : params)
            p += le16(v);
        return raw(function, p);
    }
    // For records that carry bytes as well as words, such as strings, fonts and bitmaps.
    Wmf& raw(int function, std::string params) {
        if (params.size() & 1)
            params += '\0';
        // The size field counts 16-bit words including itself (2) and the function number (1). A
        // rectangle with four parameters is therefore 7 words. This is why odd parameter bytes are
        // padded first.
        records += le32(std::uint32_t(3 + params.size() / 2)) + le16(function) + params;
        return *this;
    }
    // The width is stored as a point, hence the unused 0 after it. Styles used here are 0 solid, 5
    // none and 6 inside frame; 0x0200 adds flat end caps.
    Wmf& pen(int style, int width, QRgb c) {
        return (*this)(0x02FA, {style, width, 0, lo(c), hi(c)});
    }
    // Styles used here are 0 solid, 1 null and 2 hatched; the hatch value matters only for the
    // last.
    Wmf& brush(int style, QRgb c, int hatch = 0) {
        return (*this)(0x02FC, {style, lo(c), hi(c), hatch});
    }
    // The number is a slot in the object table, given out in order of creation, not a handle
    // returned by the create record.
    Wmf& select(int i) { return (*this)(0x012D, {i}); }
    // Rectangle and the like take bottom, right, top, left.
    Wmf& rect(int left, int top, int right, int bottom, int function = 0x041B) {
        // The function can be replaced because other box shapes share this layout; the ellipse
        // case passes 0x0418.
        return (*this)(function, {bottom, right, top, left});
    }

    std::string standard() const {
        // The end record is three words long with function 0 and no parameters.
        const std::string body = records + le32(3) + le16(0);
        // The file size is in words and covers the 9-word header as well as the body with its end
        // record. BrokenFilesAreRefusedWithTheReason patches this field at byte offset 6 and the
        // first record at offset 18, so the layout must stay as it is.
        return le16(1) + le16(9) + le16(0x0300) + le32(std::uint32_t(9 + body.size() / 2)) +
               le16(objects) + le32(0) + le16(0) + body;
    }
    std::string placeable(int left, int top, int right, int bottom, int inch) const {
        // Twenty bytes of key, box, units per inch and reserved fields; with the checksum the
        // placeable header is 22 bytes, placed before a complete standard file.
        std::string h = le32(0x9AC6CDD7u) + le16(0) + le16(left) + le16(top) + le16(right) +
                        le16(bottom) + le16(inch) + le32(0);
        // The checksum is the XOR of the ten words before it. The casts to uint8_t stop bytes of
        // 0x80 and above from being sign-extended into the upper bits.
        int sum = 0;
        for (int i = 0; i < 10; ++i)
            sum ^= std::uint8_t(h[2 * i]) | (std::uint8_t(h[2 * i + 1]) << 8);
        return h + le16(sum) + standard();
    }
};

// The result of one Play. The image stays null when opening or framing fails, so check status
// before calling at().
struct Played {
    MetaFileStatus status;
    MetaFileFrame frame;
    QImage image;
    QRgb at(int x, int y) const { return image.pixel(x, y); }
    // Bounding box of the pixels that are not white.
    QRect ink() const {
        // Starts as a null rectangle, which a union ignores, so the first inked pixel sets the
        // box. With QRect, right() and bottom() are the last inked column and row, not one past
        // them.
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != W)
                    box |= QRect(x, y, 1, 1);
        return box;
    }
};

// Opens, frames and plays onto a white w x h picture (the frame's own size
// when w is 0).
Played Play(const std::string& bytes, int w = 0, int h = 0, const MetaFileLimits& limits = {}) {
    Played out;
    MetaFile file;
    out.status = file.Open(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // A status converts to true on success, and each stage runs only if the one before it
    // succeeded; the first failure is the one returned.
    if (out.status)
        out.status = file.Frame(out.frame, limits);
    if (!out.status)
        return out;
    out.image = QImage(w ? w : int(out.frame.width), h ? h : int(out.frame.height),
                       QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and both ink() and the raster operation cases rely on a
    // white start.
    out.image.fill(W);
    out.status = PlayMetaFile(out.image, file, out.frame, limits);
    return out;
}

// A 20 x 20 unit placeable picture at one unit a pixel, with no outline and
// a red brush selected (objects 0 and 1).
Wmf Canvas() {
    // The null pen keeps outlines out of the expected pixels; cases that want an outline create a
    // pen in slot 2 and select it.
    Wmf m;
    m.pen(5, 0, K).select(0).brush(0, R).select(1);
    return m;
}

struct PixelCase {
    const char* name;
    std::function<void(Wmf&)> draw;
    // Expected pixels as x, y and colour, with x first, unlike many records.
    std::vector<std::tuple<int, int, QRgb>> want;
};

// Plays each case on a fresh Canvas, so no state passes from one case to the next.
void CheckPixels(const std::vector<PixelCase>& cases) {
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        Wmf m = Canvas();
        c.draw(m);
        const Played p = Play(m.placeable(0, 0, 20, 20, 96), 20, 20);
        // A fatal failure returns from CheckPixels, so the cases after it in the table are not
        // run.
        ASSERT_TRUE(p.status) << p.status.text;
        for (const auto& [x, y, colour] : c.want)
            EXPECT_EQ(p.at(x, y), colour) << "at " << x << "," << y;
    }
}

}  // namespace

// The expected pixels often come in pairs, one just inside an edge and one just outside, so that
// an error of a single pixel shows up.
TEST(MetaFileTest, ShapesKeepTheWin32PixelRules) {
    CheckPixels({
        {"rectangle leaves out its right and bottom edge",
         [](Wmf& m) { m.rect(2, 3, 8, 7); },
         {{2, 3, R}, {7, 6, R}, {8, 6, W}, {7, 7, W}, {1, 3, W}, {2, 2, W}}},
        {"a one-pixel outline lies inside the box",
         [](Wmf& m) { m.pen(0, 1, K).select(2).rect(2, 3, 8, 7); },
         {{2, 3, K}, {7, 6, K}, {7, 4, K}, {4, 6, K}, {4, 4, R}, {8, 4, W}, {4, 7, W}}},
        {"a line leaves out its end point",
         [](Wmf& m) {
             // Move and line records take y before x: from (2,2) to (8,2), then down to (8,9).
             // Pixel (8,2) is painted only because the second line starts there, while the final
             // end (8,9) stays white.
             m.pen(0, 1, K).select(2)(0x0214, {2, 2})(0x0213, {2, 8})(0x0213, {9, 8});
         },
         {{2, 2, K}, {7, 2, K}, {8, 2, K}, {8, 8, K}, {8, 9, W}, {9, 2, W}, {1, 2, W}}},
        {"polyline",
         [](Wmf& m) {
             // A point count followed by x, y pairs, here (1,1), (10,1) and (10,5); points in
             // lists have x first, unlike the move and line records.
             m.pen(0, 1, B).select(2)(0x0325, {3, 1, 1, 10, 1, 10, 5});
         },
         {{1, 1, B}, {9, 1, B}, {10, 1, B}, {10, 4, B}, {10, 5, W}, {5, 2, W}}},
        {"nested polygons, alternate fill",
         [](Wmf& m) {
             // Two polygons of four points each, both running in the same direction. The centre
             // lies inside both, an even number of crossings, so alternate fill leaves it empty.
             m(0x0538, {2, 4, 4, 2, 2, 18, 2, 18, 18, 2, 18, 6, 6, 14, 6, 14, 14, 6, 14});
         },
         {{4, 4, R}, {10, 10, W}, {17, 17, R}, {18, 18, W}}},
        {"nested polygons, winding fill",
         [](Wmf& m) {
             // Mode 2 selects winding fill. As both outlines run the same way, their windings add
             // up to 2 at the centre, which is not zero, so it is filled.
             m(0x0106, {2})(0x0538,
                            {2, 4, 4, 2, 2, 18, 2, 18, 18, 2, 18, 6, 6, 14, 6, 14, 14, 6, 14});
         },
         {{4, 4, R}, {10, 10, R}}},
        {"triangle with an outline",
         [](Wmf& m) {
             // The third edge, from (2,18) back to (2,2), is not in the point list; the black
             // pixel at (2,10) shows that the polygon is closed.
             m.pen(0, 1, K).select(2)(0x0324, {3, 2, 2, 18, 2, 2, 18});
         },
         {{2, 2, K}, {10, 2, K}, {2, 10, K}, {5, 5, R}, {15, 15, W}}},
        {"ellipse",
         [](Wmf& m) { m.rect(4, 4, 16, 16, 0x0418); },
         {{10, 10, R}, {5, 10, R}, {15, 10, R}, {16, 10, W}, {4, 4, W}, {15, 15, W}}},
        {"round rectangle keeps its corners empty",
         [](Wmf& m) {
             // The first two values are the height and width of the corner ellipse, giving a
             // corner radius of 4; the box from (2,2) to (18,18) follows.
             m(0x061C, {8, 8, 18, 18, 2, 2});
         },
         {{2, 2, W}, {17, 17, W}, {10, 10, R}, {10, 2, R}, {2, 10, R}}},
        {"pie from the right counterclockwise to the top",
         [](Wmf& m) {
             // In file order: the end point (10,4), the start point (16,10), then the box 4 to 16,
             // each pair y first. Round the centre (10,10) this leaves the upper right quarter.
             m(0x081A, {4, 10, 10, 16, 16, 16, 4, 4});
         },
         {{13, 7, R}, {7, 13, W}, {7, 7, W}, {13, 13, W}}},
        {"chord over the same arc",
         [](Wmf& m) {
             // The same numbers as the pie, but closed by the straight line from (16,10) to
             // (10,4), where x - y = 6. Pixel (11,9) is in the pie's quarter yet on the inner side
             // of that line, so it stays white.
             m(0x0830, {4, 10, 10, 16, 16, 16, 4, 4});
         },
         {{14, 6, R}, {11, 9, W}, {7, 13, W}}},
        {"xor twice gives back the background, not inverts it",
         [](Wmf& m) {
             // Mode 7 XORs the pen or brush with the picture and mode 6 inverts the picture. Red
             // over white gives cyan and red again gives white, while the single inverted box
             // turns black.
             m(0x0104, {7}).rect(2, 2, 10, 10).rect(2, 2, 10, 10)(0x0104, {6}).rect(12, 12, 16, 16);
         },
         {{4, 4, W}, {13, 13, K}, {16, 16, W}}},
        {"black and white raster operations, and no operation",
         [](Wmf& m) {
             // Mode 1 paints black, 11 leaves the picture alone and 16 paints white, all
             // regardless of the selected red brush.
             m(0x0104, {1})
                 .rect(0, 0, 4, 4)(0x0104, {11})
                 .rect(4, 0, 8, 4)(0x0104, {16})
                 .rect(0, 4, 4, 8);
         },
         {{1, 1, K}, {5, 1, W}, {1, 5, W}}},
        {"set pixel",
         [](Wmf& m) {
             // The colour comes first, then y and x, so the pixel set is (6,5).
             m(0x041F, {lo(B), hi(B), 5, 6});
         },
         {{6, 5, B}, {7, 5, W}, {6, 6, W}}},
        {"pattern blits: copy, invert, blackness",
         [](Wmf& m) {
             // Each blit is the operation as low and high word, then height, width, y and x. The
             // three 4 x 4 squares lie side by side at x = 0, 4 and 8.
             m(0x061D, {0x0021, 0x00F0, 4, 4, 0, 0})(0x061D, {0x0009, 0x0055, 4, 4, 0, 4})(
                 0x061D, {0x0042, 0x0000, 4, 4, 0, 8});
         },
         {{1, 1, R}, {5, 1, K}, {9, 1, K}, {13, 1, W}}},
        {"pattern invert xors the brush into the picture",
         [](Wmf& m) {
             // The blit is 8 wide over a red square 4 wide: red XOR red gives black on the left,
             // and white XOR red gives cyan on the right.
             m.rect(0, 0, 4, 4)(0x061D, {0x0049, 0x005A, 4, 8, 0, 0});
         },
         {{1, 1, K}, {5, 1, 0xFF00FFFF}}},
        {"clip rectangles: intersect, exclude, and a restore that drops them",
         [](Wmf& m) {
             // After saving, the clip becomes 5 to 10 on both axes with the square 6 to 8 cut out,
             // so a fill of the whole canvas reaches only the ring between them.
             m(0x001E, {})(0x0416, {10, 10, 5, 5})(0x0415, {8, 8, 6, 6}).rect(0, 0, 20, 20);
             // -1 restores the most recent save. The last rectangle lies wholly outside the
             // earlier clip, so it shows only if the restore removed that clip.
             m(0x0127, {-1}).rect(15, 15, 20, 20);
         },
         {{5, 5, R},
          {9, 9, R},
          {6, 6, W},
          {7, 7, W},
          {8, 8, R},
          {10, 9, W},
          {4, 5, W},
          {17, 17, R}}},
        {"hatched brush over an opaque and a transparent background",
         [](Wmf& m) {
             // Hatch 0 draws horizontal lines, expected on row 0 of the pattern. The background is
             // opaque until told otherwise, so the gaps take the blue background colour.
             m.brush(2, R, 0).select(2)(0x0201, {lo(B), hi(B)}).rect(0, 0, 8, 8);
             // Background mode 1 is transparent: the gaps now leave the white picture as it was.
             m(0x0102, {1}).rect(8, 0, 16, 8);
         },
         {{3, 0, R}, {3, 1, B}, {3, 7, B}, {3, 8, W}, {10, 0, R}, {10, 1, W}}},
        {"a null brush fills nothing",
         [](Wmf& m) { m.brush(1, R).select(2).rect(0, 0, 10, 10); },
         {{5, 5, W}}},
    });
}

// The five-pixel pen on row 10 covers rows 8 to 12, two on each side. The inside-frame pen of
// width 3 on the box 4 to 16 takes columns 4 to 6 and leaves red from 7 on.
TEST(MetaFileTest, WidePensAreCentredAndInsideFramePensStayInside) {
    CheckPixels({
        {"a five-pixel pen on a horizontal line",
         [](Wmf& m) {
             // The flat end cap keeps the line from reaching back past its start at x = 2, hence
             // the white pixel at (1,10).
             m.pen(0x0200, 5, B).select(2)(0x0214, {10, 2})(0x0213, {10, 18});
         },
         {{5, 8, B}, {5, 12, B}, {5, 7, W}, {5, 13, W}, {1, 10, W}}},
        {"inside frame",
         [](Wmf& m) { m.pen(6, 3, B).select(2).rect(4, 4, 16, 16); },
         {{4, 10, B}, {6, 10, B}, {7, 10, R}, {3, 10, W}, {15, 10, B}, {16, 10, W}}},
    });
}

TEST(MetaFileTest, MappingModesPlaceTheDrawing) {
    // A 100 x 100 picture of a 100-unit placeable box; the red ink's box.
    const struct {
        const char* name;
        std::function<void(Wmf&)> draw;
        QRect want;
        // Units per inch of the placeable header. The two metric cases use 100, making the
        // 100-unit box one inch: 50 hundredths of an inch are then 50 pixels, and 254 tenths of a
        // millimetre are 100.
        int inch = 96;
    } cases[] = {
        {"window scaled onto the box",
         [](Wmf& m) {
             // Window extents are given y first. 200 units over 100 pixels halve everything, so
             // 100 x 50 units become 50 x 25 pixels.
             m(0x020C, {200, 200}).rect(0, 0, 100, 50);
         },
         QRect(0, 0, 50, 25)},
        {"window origin",
         [](Wmf& m) {
             m(0x020B, {100, 100})(0x020C, {100, 100}).rect(100, 100, 150, 150);
         },
         QRect(0, 0, 50, 50)},
        {"y axis up through a negative extent",
         [](Wmf& m) {
             // The origin is x = 0, y = 100 and the y extent -100, so y = 0 maps to row 100 and y
             // = 50 to row 50; the box fills the lower left quarter.
             m(0x020B, {100, 0})(0x020C, {-100, 100}).rect(0, 0, 50, 50);
         },
         QRect(0, 50, 50, 50)},
        {"isotropic keeps the smaller scale on both axes",
         [](Wmf& m) {
             // The window is 200 wide and 100 high on a 100 x 100 viewport, giving scales of 0.5
             // and 1. Isotropic mode uses 0.5 for both, so 200 x 100 units become 100 x 50 pixels.
             m(0x0103, {7})(0x020C, {100, 200})(0x020E, {100, 100}).rect(0, 0, 200, 100);
         },
         QRect(0, 0, 100, 50)},
        {"text mode with a viewport origin",
         [](Wmf& m) {
             m(0x0103, {1})(0x020D, {10, 10}).rect(0, 0, 20, 20);
         },
         QRect(10, 10, 20, 20)},
        {"hundredths of an inch, y up", [](Wmf& m) { m(0x0103, {4}).rect(0, 0, 50, -50); },
         QRect(0, 0, 50, 50), 100},
        {"tenths of a millimetre", [](Wmf& m) { m(0x0103, {2}).rect(0, 0, 254, -127); },
         QRect(0, 0, 100, 50), 100},
        {"scaled window extent",
         [](Wmf& m) {
             // Each axis is given as divisor then multiplier, y first: 100 * 2 / 1 = 200 units, so
             // 100 units cover 50 pixels.
             m(0x020C, {100, 100})(0x0410, {1, 2, 1, 2}).rect(0, 0, 100, 100);
         },
         QRect(0, 0, 50, 50)},
        {"offset window origin",
         [](Wmf& m) {
             m(0x020C, {100, 100})(0x020F, {0, 50}).rect(50, 0, 100, 50);
         },
         QRect(0, 0, 50, 50)},
        {"viewport set by the file",
         [](Wmf& m) {
             // Ten units span a 50-pixel viewport, which is then moved by 50 on both axes.
             m(0x020C, {10, 10})(0x020E, {50, 50})(0x0211, {50, 50}).rect(0, 0, 10, 10);
         },
         QRect(50, 50, 50, 50)},
        {"saved and restored mapping",
         [](Wmf& m) {
             m(0x001E, {})(0x020C, {1000, 1000})(0x0127, {-1})(0x020C, {200, 200})
                 .rect(0, 0, 200, 100);
         },
         QRect(0, 0, 100, 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Wmf m = Canvas();
        c.draw(m);
        const Played p = Play(m.placeable(0, 0, 100, 100, c.inch), 100, 100);
        ASSERT_TRUE(p.status) << p.status.text;
        EXPECT_EQ(p.ink(), c.want);
    }
}

TEST(MetaFileTest, AStandardFileIsFramedByWhatItDraws) {
    // No placeable box: logical units are pixels and the frame is the
    // drawing's extent, even through a window the file never maps.
    Wmf m = Canvas();
    // With the window applied, 1000 units would have to fit some picture size; the expected frame
    // uses the rectangle's own numbers instead.
    m(0x020B, {0, 0})(0x020C, {1000, 1000}).rect(10, 10, 60, 40);
    // The line runs along y = 5 from x = 30 to 40, above the rectangle, so it alone sets the
    // frame's top: height 40 - 5 = 35. Frame pixel (20,0) is the line's start at (30,5).
    m.pen(0, 1, K).select(2)(0x0214, {5, 30})(0x0213, {5, 40});
    const Played p = Play(m.standard());
    ASSERT_TRUE(p.status) << p.status.text;
    EXPECT_EQ(p.frame.left, 10);
    EXPECT_EQ(p.frame.top, 5);
    EXPECT_EQ(p.frame.width, 50);
    EXPECT_EQ(p.frame.height, 35);
    EXPECT_EQ(p.at(0, 5), R);
    EXPECT_EQ(p.at(49, 34), R);
    EXPECT_EQ(p.at(20, 0), K);

    // Nothing drawn: no size.
    Wmf empty;
    empty(0x020C, {100, 100});
    EXPECT_EQ(Play(empty.standard()).status.error, MetaFileError::Corrupt);
}

TEST(MetaFileTest, ObjectTableFollowsTheHeaderAndReusesFreedSlots) {
    Wmf m;
    m.objects = 2;
    m.pen(5, 0, K).brush(0, R).brush(0, B);  // slots 0 and 1; the blue one has no room
    // Slot 2 does not exist in a table of two, so selecting it must not make playback fail.
    m.select(0).select(2).select(1).rect(0, 0, 5, 5);
    // Slot 0 held the null pen, which is still the selected pen when its slot is freed.
    m(0x01F0, {0}).brush(0, G).select(0).rect(5, 0, 10, 5);  // green takes slot 0
    m(0x01F0, {1}).select(1).rect(10, 0, 15, 5);             // deleted: still selected green
    const Played p = Play(m.placeable(0, 0, 20, 20, 96), 20, 20);
    ASSERT_TRUE(p.status) << p.status.text;
    EXPECT_EQ(p.at(2, 2), R);
    EXPECT_EQ(p.at(7, 2), G);
    EXPECT_EQ(p.at(12, 2), G);
}

namespace {

// A DIB: header, colour table, rows bottom-up unless top-down.
std::string Dib(int w, int h, int bits, const std::vector<std::uint32_t>& table,
                const std::vector<std::string>& rowsTopFirst, bool topDown = false,
                int compression = 0) {
    // The 40-byte header. A negative height marks rows stored top-down, and the table size goes in
    // the used-colours field at offset 32.
    std::string d = le32(40) + le32(std::uint32_t(w)) + le32(std::uint32_t(topDown ? -h : h)) +
                    le16(1) + le16(bits) + le32(std::uint32_t(compression)) + le32(0) + le32(0) +
                    le32(0) + le32(std::uint32_t(table.size())) + le32(0);
    // Entries are 0x00RRGGBB; written low byte first they become the blue, green, red, zero order
    // of a colour table.
    for (std::uint32_t c : table)
        d += le32(c);
    for (int i = 0; i < h; ++i) {
        std::string row = rowsTopFirst[topDown ? i : h - 1 - i];
        // Stored rows are padded to a multiple of 4 bytes: the 6 bytes of two 24-bit pixels become
        // 8.
        row.resize((row.size() + 3) / 4 * 4, '\0');
        d += row;
    }
    return d;
}

// StretchDIB of the whole bitmap onto the 20 x 20 canvas.
void StretchDib(Wmf& m, const std::string& dib, int w, int h, int usage = 0) {
    // After the operation and colour usage come the source height, width, y and x, then the same
    // four for the destination, and last the bitmap. Usage 0 means a table of colours, 1 a table
    // of palette indices.
    m.raw(0x0F43, le32(0x00CC0020) + le16(usage) + le16(h) + le16(w) + le16(0) + le16(0) +
                      le16(20) + le16(20) + le16(0) + le16(0) + dib);
}

}  // namespace

// Each bitmap pixel grows to 10 x 10, so samples at 5 and 15 read the middle of a quadrant, away
// from the seams. Lengths are given to the string constructors because the pixel bytes contain
// zeros.
TEST(MetaFileTest, BitmapsOfEveryDepthLandInTheirQuadrants) {
    // 2 x 2 bitmaps: red green over blue white (1 bit: red blue over blue red).
    const std::string rgb24[2] = {std::string("\x00\x00\xFF\x00\xFF\x00", 6),
                                  std::string("\xFF\x00\x00\xFF\xFF\xFF", 6)};
    // The fourth byte is zero in each pixel, yet opaque colours are expected: it is padding, not
    // alpha.
    const std::string rgb32[2] = {std::string("\x00\x00\xFF\x00\x00\xFF\x00\x00", 8),
                                  std::string("\xFF\x00\x00\x00\xFF\xFF\xFF\x00", 8)};
    const std::vector<std::uint32_t> four = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    // Four 16-bit indices into the palette (3 2 1 0) instead of colours.
    std::string paletteDib =
        Dib(2, 2, 8, {}, {std::string("\x00\x01", 2), std::string("\x02\x03", 2)});
    // Dib() was given no table, so the used-colours count is set to 4 here and the indices are
    // inserted straight after the header, where a table belongs.
    paletteDib.replace(32, 4, le32(4));
    paletteDib.insert(40, std::string("\x03\x00\x02\x00\x01\x00\x00\x00", 8));
    const struct {
        const char* name;
        std::string dib;
        QRgb want[4];
        // Extra records played before the bitmap; empty for the cases that need none, so it is
        // tested before the call.
        std::function<void(Wmf&)> before = nullptr;
        int usage = 0;
    } cases[] = {
        {"24 bits", Dib(2, 2, 24, {}, {rgb24[0], rgb24[1]}), {R, G, B, W}},
        {"24 bits top-down", Dib(2, 2, 24, {}, {rgb24[0], rgb24[1]}, true), {R, G, B, W}},
        {"32 bits", Dib(2, 2, 32, {}, {rgb32[0], rgb32[1]}), {R, G, B, W}},
        {"16 bits 5-5-5",
         Dib(2, 2, 16, {},
             {std::string("\x00\x7C\xE0\x03", 4), std::string("\x1F\x00\xFF\x7F", 4)}),
         {R, G, B, W}},
        {"8 bits",
         Dib(2, 2, 8, four, {std::string("\x00\x01", 2), std::string("\x02\x03", 2)}),
         {R, G, B, W}},
        {"4 bits",
         Dib(2, 2, 4, four, {std::string("\x01", 1), std::string("\x23", 1)}),
         {R, G, B, W}},
        {"1 bit",
         Dib(2, 2, 1, {0xFF0000, 0x0000FF}, {std::string("\x40", 1), std::string("\x80", 1)}),
         {R, B, B, R}},
        {"8 bits through the selected palette",
         paletteDib,
         {W, B, G, R},
         [](Wmf& m) {
             // Palette entries are red, green, blue, flags, not the blue-first order of a colour
             // table. With the indices 3 2 1 0, pixel value 0 finds entry 3 and becomes white.
             m.raw(0x00F7, le16(0x0300) + le16(4) + std::string("\xFF\x00\x00\x00", 4) +
                               std::string("\x00\xFF\x00\x00", 4) +
                               std::string("\x00\x00\xFF\x00", 4) +
                               std::string("\xFF\xFF\xFF\x00", 4));
             m(0x0234, {2});
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Wmf m = Canvas();
        if (c.before)
            c.before(m);
        StretchDib(m, c.dib, 2, 2, c.usage);
        const Played p = Play(m.placeable(0, 0, 20, 20, 96), 20, 20);
        ASSERT_TRUE(p.status) << p.status.text;
        EXPECT_EQ(p.at(5, 5), c.want[0]);
        EXPECT_EQ(p.at(15, 5), c.want[1]);
        EXPECT_EQ(p.at(5, 15), c.want[2]);
        EXPECT_EQ(p.at(15, 15), c.want[3]);
    }
}

TEST(MetaFileTest, BitmapRecordsPlaceSourceAndDestination) {
    const std::string dib = Dib(2, 2, 24, {},
                                {std::string("\x00\x00\xFF\x00\xFF\x00", 6),
                                 std::string("\xFF\x00\x00\xFF\xFF\xFF", 6)});  // R G / B W
    CheckPixels({
        {"bit blit at its own size",
         [&](Wmf& m) {
             // After the operation: source y and x, height and width, then destination y = 3 and x
             // = 4.
             m.raw(0x0940, le32(0x00CC0020) + le16(0) + le16(0) + le16(2) + le16(2) + le16(3) +
                               le16(4) + dib);
         },
         {{4, 3, R}, {5, 3, G}, {4, 4, B}, {5, 4, W}, {6, 3, W}, {4, 5, W}}},
        {"set bits to device",
         [&](Wmf& m) {
             // After the usage word come the number of rows supplied, the first row and the source
             // corner, then the size and the destination, y first.
             m.raw(0x0D33, le16(0) + le16(2) + le16(0) + le16(0) + le16(0) + le16(2) + le16(2) +
                               le16(3) + le16(4) + dib);
         },
         {{4, 3, R}, {5, 3, G}, {4, 4, B}, {5, 4, W}}},
        {"stretch blit of the top-right pixel only",
         [&](Wmf& m) {
             // A 1 x 1 source at x = 1, y = 0 blown up to 10 x 10. In this record y = 0 is the top
             // row, so green is expected.
             m.raw(0x0B41, le32(0x00CC0020) + le16(1) + le16(1) + le16(0) + le16(1) + le16(10) +
                               le16(10) + le16(0) + le16(0) + dib);
         },
         {{0, 0, G}, {9, 9, G}, {10, 10, W}}},
        {"bottom-up source rows count from the bottom",
         [&](Wmf& m) {
             // The same y = 0 in this record means the bottom row of a bottom-up bitmap, so the
             // pixel is the lower left one, blue.
             m.raw(0x0F43, le32(0x00CC0020) + le16(0) + le16(1) + le16(1) + le16(0) + le16(0) +
                               le16(10) + le16(10) + le16(0) + le16(0) + dib);
         },
         {{5, 5, B}}},
        {"mirrored by a negative width",
         [&](Wmf& m) {
             // The destination starts at x = 20 with a width of -20, so it still covers columns 0
             // to 19 but with left and right exchanged.
             m.raw(0x0F43, le32(0x00CC0020) + le16(0) + le16(2) + le16(2) + le16(0) + le16(0) +
                               le16(20) + le16(-20) + le16(0) + le16(20) + dib);
         },
         {{5, 5, G}, {15, 5, R}, {5, 15, W}, {15, 15, B}}},
        {"source invert over red",
         [&](Wmf& m) {
             m.rect(0, 0, 20, 20);
             // XOR with red: red gives black, green yellow, blue magenta and white cyan.
             m.raw(0x0F43, le32(0x00660046) + le16(0) + le16(2) + le16(2) + le16(0) + le16(0) +
                               le16(20) + le16(20) + le16(0) + le16(0) + dib);
         },
         {{5, 5, K}, {15, 5, 0xFFFFFF00}, {5, 15, 0xFFFF00FF}, {15, 15, 0xFF00FFFF}}},
        {"pattern brush from a bitmap, tiled from the picture's origin",
         [](Wmf& m) {
             m.raw(0x0142, le16(5) + le16(0) +
                               Dib(2, 1, 1, {0x0000FF, 0x00FF00},
                                   {std::string("\x40", 1)}));  // pixels: blue, green
             // The rectangle starts at the odd column 1, yet blue is expected on even columns;
             // tiling from the rectangle's own corner would swap the two colours.
             m.select(2).rect(1, 1, 6, 3);
         },
         {{2, 1, B}, {3, 1, G}, {4, 2, B}, {5, 2, G}, {6, 2, W}}},
    });
}

TEST(MetaFileTest, HugeCoordinatesAreClippedWithoutBendingEdges) {
    // A triangle reaching 32767 units beyond a 20-pixel picture at 1000x: its
    // long edge x + y = 0 must still cross the picture where it should.
    Wmf m = Canvas();
    // One unit becomes 1000 pixels, so the corners land about 32.8 million pixels away. The long
    // edge passes through the origin, so the scale does not move it, but clamping the corners one
    // coordinate at a time could.
    m(0x020B, {0, 0})(0x020D, {0, 0})(0x020C, {1, 1})(0x020E, {1000, 1000});
    m(0x0324, {3, -32767, -32767, 32767, -32767, -32767, 32767});
    const Played p = Play(m.placeable(-10, -10, 10, 10, 96), 20, 20);
    ASSERT_TRUE(p.status) << p.status.text;
    // Picture pixel (x, y) is unit (x - 10, y - 10): inside where x + y < 19.
    EXPECT_EQ(p.at(5, 3), R);
    EXPECT_EQ(p.at(0, 0), R);
    EXPECT_EQ(p.at(8, 9), R);
    EXPECT_EQ(p.at(14, 7), W);
    EXPECT_EQ(p.at(2, 19), W);
}

TEST(MetaFileTest, BrokenFilesAreRefusedWithTheReason) {
    Wmf good = Canvas();
    good.rect(0, 0, 5, 5);
    const std::string placeable = good.placeable(0, 0, 20, 20, 96);
    std::string noEnd = good.standard();
    noEnd.resize(noEnd.size() - 6);  // drop the end record, keep the header's size
    std::string exactSize = noEnd;
    // Makes the header's size agree with the shortened file, the one condition under which a
    // missing end record is accepted.
    exactSize.replace(6, 4, le32(std::uint32_t(exactSize.size() / 2)));
    std::string shortRecord = good.standard();
    // Three words is the smallest possible record, since the size and function alone take that
    // many.
    shortRecord.replace(18, 4, le32(2));
    std::string longRecord = good.standard();
    // Doubled into bytes, this count no longer fits a signed 32-bit integer, so it also exercises
    // the arithmetic of the bounds check.
    longRecord.replace(18, 4, le32(0x7FFFFFFF));
    const struct {
        const char* name;
        std::string bytes;
        MetaFileError want;
    } cases[] = {
        {"no header", "GIF89a and some more bytes", MetaFileError::NotMetaFile},
        {"placeable key only", placeable.substr(0, 30), MetaFileError::Corrupt},
        {"placeable box without size", good.placeable(0, 0, 0, 20, 96), MetaFileError::Corrupt},
        {"placeable without units", good.placeable(0, 0, 20, 20, 0), MetaFileError::Corrupt},
        {"record shorter than its own header", shortRecord, MetaFileError::Corrupt},
        {"record past the end of the file", longRecord, MetaFileError::Corrupt},
        {"no end record, header size not reached", noEnd, MetaFileError::Corrupt},
        {"no end record, header size reached", exactSize, MetaFileError::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MetaFile f;
        const MetaFileStatus st =
            f.Open(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(st.error, c.want) << st.text;
        // The text must be filled exactly when there is an error.
        EXPECT_EQ(st.text.empty(), c.want == MetaFileError::None);
    }
    // Every proper prefix, from no bytes to one byte short, must fail; the reason is left open
    // because it depends on where the cut falls.
    for (std::size_t cut = 0; cut < placeable.size(); ++cut) {
        MetaFile f;
        EXPECT_FALSE(f.Open(reinterpret_cast<const std::uint8_t*>(placeable.data()), cut)) << cut;
    }
}

TEST(MetaFileTest, DrawingWorkIsBudgeted) {
    MetaFileLimits limits;
    // The fills cost 400 * 20 * 20 = 160000 pixels, above this budget and below the 200000 set at
    // the end, where the same picture must play.
    limits.minPixels = limits.maxPixels = 100000;
    limits.maxVertices = 20000;
    Wmf fills = Canvas();
    for (int i = 0; i < 400; ++i)
        fills.rect(0, 0, 20, 20);  // 400 x 400 pixels
    Wmf lines = Canvas();
    lines.pen(0, 1, K).select(2);
    std::vector<int> points = {2000};
    for (int i = 0; i < 2000; ++i)
        points.insert(points.end(), {i % 20, i % 7});
    // Built by hand because operator() takes only a fixed list of values. The count comes first,
    // then the x, y pairs, which all lie inside the picture.
    std::string params;
    for (int v : points)
        params += le16(v);
    // 12 * 2000 vertices exceed the 20000 allowed, so this picture tests the vertex limit while
    // the fills test the pixel limit.
    for (int i = 0; i < 12; ++i)
        lines.raw(0x0325, params);  // 24000 vertices, few pixels
    for (const Wmf* m : {&fills, &lines}) {
        const Played p = Play(m->placeable(0, 0, 20, 20, 96), 20, 20, limits);
        EXPECT_EQ(p.status.error, MetaFileError::TooMuchWork) << p.status.text;
    }
    // Within the budget the same picture plays.
    limits.maxPixels = limits.minPixels = 200000;
    EXPECT_TRUE(Play(fills.placeable(0, 0, 20, 20, 96), 20, 20, limits).status);
}

namespace {

// Text in Liberation Sans (for Arial), 20 pixels to the em, on a 200 x 60
// picture; the ink's box.
Played Text(const std::function<void(Wmf&)>& draw) {
    // The font takes slot 0 here, not 2 as on Canvas, so an object created by draw gets slot 1.
    Wmf m;
    // Height, width, escapement, orientation and weight, then eight single-byte fields and the
    // face name. A negative height asks for the em size rather than the cell height. The 23 bytes
    // are odd, so raw() adds the zero that ends the name.
    std::string font =
        le16(-20) + le16(0) + le16(0) + le16(0) + le16(400) + std::string(8, '\0') + "Arial";
    m.raw(0x02FB, font).select(0);
    m(0x0209, {lo(K), hi(K)})(0x0102, {1});
    draw(m);
    return Play(m.placeable(0, 0, 200, 60, 96), 200, 60);
}

std::string TextOut(const std::string& s, int x, int y) {
    // The count is the real length; the padding byte is not included, otherwise it would be drawn
    // as a character.
    std::string p = le16(int(s.size())) + s;
    if (p.size() & 1)
        p += '\0';
    return p + le16(y) + le16(x);
}

}  // namespace

TEST(MetaFileTest, TextIsPlacedByItsAlignment) {
    const struct {
        const char* name;
        // Bits 2 and 6 choose right and centre, 8 and 24 bottom and baseline; 0 means left and
        // top.
        int align;
        std::function<void(const QRect&)> check;
    } cases[] = {
        {"top left", 0,
         [](const QRect& ink) {
             EXPECT_NEAR(ink.left(), 101, 2);
             // Cap height of Liberation Sans is 0.73 em under a 0.905 em ascent.
             EXPECT_NEAR(ink.top(), 20 + 4, 2);
             EXPECT_NEAR(ink.bottom(), 20 + 18, 2);
         }},
        {"baseline", 24, [](const QRect& ink) { EXPECT_NEAR(ink.bottom(), 29, 1); }},
        {"bottom", 8, [](const QRect& ink) { EXPECT_NEAR(ink.bottom(), 30 - 4 - 1, 2); }},
        {"right", 2, [](const QRect& ink) { EXPECT_NEAR(ink.right(), 98, 2); }},
        {"centre", 6,
         [](const QRect& ink) { EXPECT_NEAR((ink.left() + ink.right()) / 2.0, 100, 2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Played p = Text([&](Wmf& m) {
            // The reference point is x = 100 with y = 20 for top alignment and y = 30 for the
            // others. H has no descender, so on the baseline its last inked row is 29.
            m(0x012E, {c.align}).raw(0x0521, TextOut("HHHH", 100, 30 - (c.align ? 0 : 10)));
        });
        ASSERT_TRUE(p.status) << p.status.text;
        const QRect ink = p.ink();
        ASSERT_FALSE(ink.isEmpty());
        // Four H of 0.72 em advance each.
        EXPECT_NEAR(ink.width(), 4 * 14.4 - 2, 4);
        c.check(ink);
    }
}

TEST(MetaFileTest, ExtendedTextTakesAdvancesOpaqueAndClipRectangles) {
    // Advances of 40 pixels spread two letters apart.
    Played spread = Text([](Wmf& m) {
        // y, x, count and options, then the string and one advance per character. With options 0
        // no rectangle is stored. Only the first advance parts the letters; the second adds no
        // ink.
        m.raw(0x0A32, le16(10) + le16(10) + le16(2) + le16(0) + "II" + le16(40) + le16(40));
    });
    ASSERT_TRUE(spread.status) << spread.status.text;
    EXPECT_NEAR(spread.ink().width(), 40 + 3, 3);

    // An opaque rectangle in the background colour, and text cut at its edge.
    Played boxed = Text([](Wmf& m) {
        m(0x0201, {lo(B), hi(B)});
        // Options 2 and 4 ask for an opaque and a clipping rectangle, stored as left, top, right,
        // bottom. Four letters from x = 10 would run well past column 30, so the ink box shows
        // that they are cut.
        m.raw(0x0A32, le16(10) + le16(10) + le16(4) + le16(2 | 4) + le16(0) + le16(0) + le16(30) +
                          le16(40) + "HHHH");
    });
    ASSERT_TRUE(boxed.status) << boxed.status.text;
    EXPECT_EQ(boxed.ink(), QRect(0, 0, 30, 40));
    EXPECT_EQ(boxed.at(0, 0), B);
    EXPECT_EQ(boxed.at(29, 39), B);

    // Rotated a quarter turn, the line runs upwards.
    Played up = Text([](Wmf& m) {
        // Escapement and orientation are in tenths of a degree, so 900 is 90. The text starts near
        // the bottom at y = 59 to leave room for its length of about 58 pixels.
        std::string font = le16(-20) + le16(0) + le16(900) + le16(900) + le16(400) +
                           std::string(8, '\0') + "Arial";
        m.raw(0x02FB, font).select(1).raw(0x0521, TextOut("HHHH", 100, 59));
    });
    ASSERT_TRUE(up.status) << up.status.text;
    EXPECT_GT(up.ink().height(), 50);
    EXPECT_LT(up.ink().width(), 20);
    EXPECT_LE(up.ink().right(), 120);
}

// These results depend on the fonts installed where the tests run: the Liberation families and
// DejaVu Sans must be present.
TEST(MetaFileTest, WindowsFacesMapToMetricCompatibleOnes) {
    const struct {
        const char* face;
        const char* family;
    } cases[] = {
        {"Arial", "Liberation Sans"},
        {"times new roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Some Face Nobody Has", "DejaVu Sans"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        EXPECT_EQ(FontFace::StandIn(c.face), c.family);
        const auto face = FontFace::Find(c.face, 700, false);
        // Must be fatal, as the next lines dereference the face.
        ASSERT_TRUE(face);
        EXPECT_EQ(face->family(), c.family);
        EXPECT_FALSE(face->needsBolder());  // the bold face is installed
    }
}

TEST(MetaFileTest, NoFontAtAllIsReportedAsSuch) {
    pixvane::test::TempDir dir("pxvn-nofont");
    const std::string conf = (dir.path() / "fonts.conf").string();
    // An existing but empty font directory, so the configuration is valid and yet offers no font.
    std::filesystem::create_directories(dir.path() / "none");
    pixvane::test::WriteFileBytes(conf, "<?xml version=\"1.0\"?><fontconfig><dir>" +
                                            (dir.path() / "none").string() + "</dir><cachedir>" +
                                            dir.path().string() + "</cachedir></fontconfig>");
    FontFace::UseConfigFile(conf);
    const Played text = Text([](Wmf& m) { m.raw(0x0521, TextOut("Hi", 10, 10)); });
    // Played under the same configuration, to show that a picture without text does not need a
    // font.
    const Played shapes = Play(Canvas().rect(0, 0, 5, 5).placeable(0, 0, 20, 20, 96), 20, 20);
    // The setting belongs to no object and would outlast this test, so it is changed again before
    // the checks; keep fatal assertions out of the lines between the two calls.
    FontFace::UseConfigFile("");
    EXPECT_EQ(text.status.error, MetaFileError::NoFont);
    EXPECT_NE(text.status.text.find("no font"), std::string::npos) << text.status.text;
    EXPECT_TRUE(shapes.status) << shapes.status.text;
}

TEST(MetaFileTest, FuzzEntryTakesAnyBytes) {
    Wmf m = Canvas();
    m.rect(0, 0, 5, 5).raw(0x0521, TextOut("Hi", 1, 1));
    const std::string good = m.placeable(0, 0, 20, 20, 96);
    // A complete picture with a shape and text must play, which shows that the failures below come
    // from the cuts and not from the picture.
    EXPECT_TRUE(FuzzPlayMetaFile(reinterpret_cast<const std::uint8_t*>(good.data()), good.size()));
    for (std::size_t cut = 0; cut < good.size(); cut += 7)
        EXPECT_FALSE(FuzzPlayMetaFile(reinterpret_cast<const std::uint8_t*>(good.data()), cut));
}
