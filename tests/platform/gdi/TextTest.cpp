/*
 * Draws text through GDI calls into an in-memory bitmap and judges the result by its pixels, by
 * the measured rectangles and by the values the calls return. Small helpers reduce a bitmap to one
 * number or verdict: coverage, slant, the longest solid run, whether the ink stays in a box. Most
 * tests select a font into a canvas first, take its metrics, and derive the expected positions
 * from those metrics instead of fixed pixel values. The device context test works on raw handles,
 * since it is about selection, saved state and the order in which objects may be deleted.
 */
#include "platform/gdi/TextLayout.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/gdi/Ink.h"

using pixvane::test::Dib;

namespace {

// A positive height asks for the whole cell, a negative one for the character height without
// internal leading; FontHeightsAndWidths relies on both. The quality is set to antialiased so that
// edge pixels carry partial coverage, which the shade and slant checks read.
LOGFONT Font(LONG height, LONG weight = FW_NORMAL, bool italic = false, bool underline = false,
             const char* face = "Arial") {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfQuality = ANTIALIASED_QUALITY;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
    return lf;
}

// A memory DC over a zeroed DIB, transparent background.
struct Canvas {
    // Destroyed after the destructor body has run, so the bitmap outlives the DC it is selected
    // into.
    Dib dib;
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = nullptr;

    Canvas(int w, int h, bool bottomUp = false) : dib(w, h, bottomUp) {
        SelectObject(dc, dib.get());
        SetBkMode(dc, TRANSPARENT);
    }
    ~Canvas() {
        // The DC has to go first: DeleteObject refuses a font that is still selected.
        DeleteDC(dc);
        DeleteObject(font);
    }
    void Use(const LOGFONT& lf) {
        HFONT f = CreateFontIndirect(&lf);
        // Selecting the new font releases the old one, which could not be deleted while the DC
        // still held it.
        SelectObject(dc, f);
        if (font)
            DeleteObject(font);
        font = f;
    }
    // Measures the bytes as a single run: an ampersand counts as a character here, unlike in
    // DrawText without DT_NOPREFIX.
    int Extent(const std::string& s) const {
        SIZE size{};
        GetTextExtentPoint32(dc, s.c_str(), int(s.size()), &size);
        return size.cx;
    }
    TEXTMETRIC Metrics() const {
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        return tm;
    }
    // The rectangle is taken by value, so the caller's area stays as it was; DT_CALCRECT measures
    // and draws nothing.
    RECT Calc(const char* text, RECT r, UINT format) const {
        DrawText(dc, text, -1, &r, format | DT_CALCRECT);
        return r;
    }
};

::testing::AssertionResult Inside(const RECT& ink, const RECT& box, int slack) {
    // The slack applies sideways only, where glyphs may overhang their advance. Top and bottom
    // must hold exactly.
    if (ink.left >= box.left - slack && ink.right <= box.right + slack && ink.top >= box.top &&
        ink.bottom <= box.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "ink (" << ink.left << "," << ink.top << "," << ink.right << "," << ink.bottom
           << ") outside (" << box.left << "," << box.top << "," << box.right << "," << box.bottom
           << ") by more than " << slack;
}

// Every drawn pixel is the text colour at some coverage (premultiplied).
bool OnlyShadesOf(const Dib& dib, COLORREF c) {
    // Counts the offending pixels and wants none; zero pixels are background. For kInk at alpha
    // 128, red should be 204 * 128 / 255 = 102, and 101 to 103 pass because of rounding. An
    // untouched bitmap passes too, so callers must check separately that something was drawn.
    return dib.Count([&](std::uint32_t v) {
        const int a = int(v >> 24);
        auto near = [&](int channel, int full) { return std::abs(channel - full * a / 255) <= 1; };
        return v != 0 &&
               !(near(int(v >> 16 & 0xFF), GetRValue(c)) &&
                 near(int(v >> 8 & 0xFF), GetGValue(c)) && near(int(v & 0xFF), GetBValue(c)));
    }) == 0;
}

// Mean x of the covered pixels in rows [top, bottom).
double MeanX(const Dib& dib, int top, int bottom) {
    // A pixel counts once it is more than half covered, so faint edges don't pull the mean.
    // Without such pixels the result is 0.
    double sum = 0;
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < dib.width(); ++x)
            if (dib.At(x, y) >> 24 > 128) {
                sum += x;
                ++n;
            }
    return n ? sum / n : 0;
}

// How far the top third of the ink lies right of its bottom third.
double Slant(const Dib& dib) {
    const RECT ink = dib.Ink();
    // Rows in the middle are left out. Ink 23 rows high compares its first 7 rows with its last 7;
    // ink under 3 rows gives third = 0 and thus a slant of 0.
    const int third = (ink.bottom - ink.top) / 3;
    return MeanX(dib, ink.top, ink.top + third) - MeanX(dib, ink.bottom - third, ink.bottom);
}

// The widest run of fully covered pixels in row y.
int SolidRun(const Dib& dib, int y) {
    int best = 0, run = 0;
    for (int x = 0; x < dib.width(); ++x) {
        // A pixel short of full coverage ends the run: alphas FF FF 80 FF give 2.
        run = dib.At(x, y) >> 24 == 0xFF ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// The three channels differ, so a red and blue swap between COLORREF, with red in its low byte,
// and the pixels, with red in bits 16 to 23, would fail the colour checks.
constexpr COLORREF kInk = RGB(0xCC, 0x66, 0x33);

}  // namespace

// Each case is measured with DT_CALCRECT, drawn on its own canvas, put through the common checks
// on box and colour, and then handed to its own check.
TEST(GdiText, StylesDrawInTheTextColourInsideTheMeasuredBox) {
    const RECT area{20, 10, 380, 190};
    // Covered pixels of the plain face, which the bold one must exceed.
    int regularCover = 0;
    struct Case {
        const char* name;
        LOGFONT font;
        UINT format;
        const char* text;
        bool bottomUp;
        std::function<void(const Canvas&, const RECT& box, const TEXTMETRIC&)> check;
    } cases[] = {
        {"regular", Font(32), DT_LEFT, "HHH", false,
         [&](const Canvas& c, const RECT&, const TEXTMETRIC&) {
             // The bold case reads this count, so the regular case must stay ahead of it in the
             // table. With the count still 0, the bold check would pass on nearly any ink.
             regularCover = c.dib.Count([](std::uint32_t v) { return v >> 24 > 128; });
             // Upright: the top and the bottom of the letters line up.
             EXPECT_NEAR(Slant(c.dib), 0, 0.5);
         }},
        {"bold", Font(32, FW_BOLD), DT_LEFT, "HHH", false,
         [&](const Canvas& c, const RECT&, const TEXTMETRIC&) {
             // Bold needs more than a quarter extra: 1000 regular pixels ask for at least 1251.
             EXPECT_GT(c.dib.Count([](std::uint32_t v) { return v >> 24 > 128; }),
                       regularCover * 5 / 4);
         }},
        {"italic", Font(32, FW_NORMAL, true), DT_LEFT, "HHH", false,
         [](const Canvas& c, const RECT&, const TEXTMETRIC&) { EXPECT_GT(Slant(c.dib), 2); }},
        {"underline", Font(32, FW_NORMAL, false, true), DT_LEFT, "HHH", true,
         [](const Canvas& c, const RECT& box, const TEXTMETRIC& tm) {
             // A solid band across the whole text below the baseline.
             int band = 0;
             // The letters of "HHH" have no descenders, so a long solid run below the baseline can
             // only be the underline. One pixel may be missing from its length.
             for (int y = box.top + tm.tmAscent + 1; y < box.bottom; ++y)
                 band = std::max(band, SolidRun(c.dib, y));
             EXPECT_GE(band, (box.right - box.left) - 1);
         }},
        {"aliased",
         [] {
             // Built in a lambda called on the spot because Font() has no parameter for the
             // quality.
             LOGFONT lf = Font(32);
             lf.lfQuality = NONANTIALIASED_QUALITY;
             return lf;
         }(),
         DT_LEFT, "HHH", false,
         [](const Canvas& c, const RECT&, const TEXTMETRIC&) {
             // Without antialiasing a pixel is either untouched or fully opaque.
             EXPECT_EQ(c.dib.Count([](std::uint32_t v) { return v != 0 && v >> 24 != 0xFF; }), 0);
         }},
        {"centred lines", Font(24), DT_CENTER, "HH\nHHHHHH\r\nH", false,
         [&](const Canvas& c, const RECT&, const TEXTMETRIC& tm) {
             // "\r\n" is one break, so the text has three lines. Each is checked by itself, since
             // a block centred as a whole would leave the short lines off centre.
             for (int line = 0; line < 3; ++line) {
                 const int top = area.top + line * tm.tmHeight;
                 // Start values outside the bitmap: a line without ink leaves right at -1, and the
                 // assertion below catches it before the margins are compared.
                 double left = 1e9, right = -1;
                 for (int y = top; y < top + tm.tmHeight; ++y)
                     for (int x = 0; x < c.dib.width(); ++x)
                         if (c.dib.At(x, y)) {
                             left = std::min<double>(left, x);
                             right = std::max<double>(right, x + 1);
                         }
                 ASSERT_GE(right, 0) << "line " << line;
                 // Equal margins left and right, with 3 pixels allowed for side bearings and
                 // rounding.
                 EXPECT_NEAR(left - area.left, area.right - right, 3) << "line " << line;
             }
         }},
        {"right lines", Font(24), DT_RIGHT, "HHHHHH\nHH", true,
         [&](const Canvas& c, const RECT&, const TEXTMETRIC& tm) {
             for (int line = 0; line < 2; ++line) {
                 const int top = area.top + line * tm.tmHeight;
                 // Stays -1 if the line has no ink, which then fails the comparison with the
                 // area's right edge.
                 int right = -1;
                 for (int y = top; y < top + tm.tmHeight; ++y)
                     for (int x = 0; x < c.dib.width(); ++x)
                         if (c.dib.At(x, y))
                             right = std::max(right, x + 1);
                 EXPECT_NEAR(right, area.right, 3) << "line " << line;
             }
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(400, 200, k.bottomUp);
        c.Use(k.font);
        SetTextColor(c.dc, kInk);
        const TEXTMETRIC tm = c.Metrics();
        const RECT calc = c.Calc(k.text, area, k.format);
        const int w = calc.right - calc.left;
        // The measured rectangle starts at the area's left edge whatever the alignment, so the box
        // is moved to where the text should land. In the 360-pixel area, a text 100 wide moves by
        // 130 when centred and by 260 when right-aligned.
        int dx = 0;
        if (k.format & DT_CENTER)
            dx = (area.right - area.left - w) / 2;
        else if (k.format & DT_RIGHT)
            dx = area.right - area.left - w;
        const RECT box{calc.left + dx, calc.top, calc.right + dx, calc.bottom};
        RECT r = area;
        // The value returned by a real draw must equal the height measured beforehand.
        EXPECT_EQ(DrawText(c.dc, k.text, -1, &r, k.format), calc.bottom - calc.top);
        const RECT ink = c.dib.Ink();
        // Stops here if nothing was drawn, as the distances below would mean nothing.
        ASSERT_GT(ink.right, ink.left);
        // Slanted letters lean out past their advance, hence the larger slack for italic.
        EXPECT_TRUE(Inside(ink, box, k.font.lfItalic ? 5 : 1));
        // The box hugs the letters: no more than side bearings left over.
        EXPECT_LE(ink.left - box.left, 4);
        EXPECT_LE(box.right - ink.right, 4);
        // Makes sure there is solid ink at all, because the shade check after it would accept an
        // empty bitmap.
        EXPECT_GT(c.dib.Count([](std::uint32_t v) { return Dib::Solid(v, kInk); }), 50);
        EXPECT_TRUE(OnlyShadesOf(c.dib, kInk));
        k.check(c, box, tm);
    }
}

// Works with DT_CALCRECT alone, so a 10 by 10 bitmap is enough. Widths in the table come from the
// font itself, one pixel either side of where a break should happen.
TEST(GdiText, LinesBreakAndMeasureByTheFormat) {
    Canvas c(10, 10);
    c.Use(Font(20));
    const int h = c.Metrics().tmHeight;
    const int oneTwo = c.Extent("one two");
    // With room for "one two" plus a pixel, "three" wraps and two lines result; a pixel too few
    // puts each word on its own line, and "three" is the widest. A word wider than the rectangle
    // is not split, so its width may exceed the limit. A trailing newline opens one more, empty
    // line.
    struct Case {
        const char* text;
        int width;  // of the rectangle
        UINT format;
        int lines;
        // Null for the ellipsis case, where the shortened text is not spelled out and only the
        // upper bound on the width is checked.
        const char* widest;  // the line that sets the measured width
    } cases[] = {
        {"one two three", 1000, 0, 1, "one two three"},
        {"one two three", oneTwo + 1, DT_WORDBREAK, 2, "one two"},
        {"one two three", oneTwo - 1, DT_WORDBREAK, 3, "three"},
        {"one  two", c.Extent("one") + 2, DT_WORDBREAK, 2, "one"},  // spaces at a break go
        {"Supercalifragilistic", 20, DT_WORDBREAK, 1, "Supercalifragilistic"},
        {"a\r\nb", 1000, 0, 2, "a"},
        {"a\n\rbb", 1000, 0, 2, "bb"},
        {"a\n\nb", 1000, 0, 3, "a"},
        {"a\n", 1000, 0, 2, "a"},
        {"a\nb", 1000, DT_SINGLELINE, 1, "ab"},
        {"&File", 1000, 0, 1, "File"},
        {"&File", 1000, DT_NOPREFIX, 1, "&File"},
        {"a&&b", 1000, 0, 1, "a&b"},
        {"one two three", oneTwo, DT_SINGLELINE | DT_END_ELLIPSIS, 1, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text + std::string(" format ") + std::to_string(k.format));
        // An origin other than zero shows whether measuring keeps left and top and moves just the
        // right and bottom edges.
        RECT r{5, 7, 5 + k.width, 500};
        EXPECT_EQ(DrawText(c.dc, k.text, -1, &r, k.format | DT_CALCRECT), k.lines * h);
        EXPECT_EQ(std::make_pair(r.left, r.top), std::make_pair(LONG(5), LONG(7)));
        EXPECT_EQ(r.bottom - r.top, k.lines * h);
        if (k.widest)
            EXPECT_EQ(r.right - r.left, c.Extent(k.widest));
        else
            EXPECT_LE(r.right - r.left, k.width);
    }
    // Empty text has no lines: the height is 0 and the rectangle collapses onto its top left
    // corner.
    RECT empty{1, 2, 50, 60};
    EXPECT_EQ(DrawText(c.dc, "", -1, &empty, DT_CALCRECT), 0);
    EXPECT_EQ(std::make_pair(empty.right, empty.bottom), std::make_pair(LONG(1), LONG(2)));
}

// Checks vertical placement, clipping, the mnemonic underline and the ellipsis by looking at where
// the ink ends up.
TEST(GdiText, DrawnLinesLandWhereTheFormatPutsThem) {
    Canvas c(300, 120);
    c.Use(Font(20));
    SetTextColor(c.dc, kInk);
    const TEXTMETRIC tm = c.Metrics();
    const RECT area{10, 10, 290, 110};
    // The result is the distance from the rectangle's top to the bottom of the text, not the text
    // height. In this area of height 100, a cell 20 high is centred with its top at 50 and returns
    // 60; aligned to the bottom, it has its top at 90 and returns 100.
    struct Case {
        const char* text;
        UINT format;
        int top;  // of the cell the ink must lie in
        int result;
    } cases[] = {
        {"Hy", DT_SINGLELINE | DT_VCENTER, 10 + (100 - tm.tmHeight) / 2,
         (100 - tm.tmHeight) / 2 + tm.tmHeight},
        {"Hy", DT_SINGLELINE | DT_BOTTOM, 110 - tm.tmHeight, 100},
        {"Hy", DT_VCENTER, 10, tm.tmHeight},  // placing needs a single line
    };
    for (const Case& k : cases) {
        c.dib.Clear();
        RECT r = area;
        EXPECT_EQ(DrawText(c.dc, k.text, -1, &r, k.format), k.result) << k.format;
        EXPECT_TRUE(Inside(c.dib.Ink(), RECT{10, k.top, 290, k.top + tm.tmHeight}, 0)) << k.format;
    }

    // A clipped draw stays in its rectangle; DT_NOCLIP lets it spill.
    for (UINT clip : {0u, DT_NOCLIP}) {
        c.dib.Clear();
        // At 30 by 10 the rectangle is too small for a 20-pixel cell, so the text has to overflow
        // it.
        RECT r{10, 10, 40, 20};
        DrawText(c.dc, "Wide text", -1, &r, clip);
        const RECT ink = c.dib.Ink();
        // The comparison works both ways: the ink must stay inside when clip is 0 and must leave
        // the rectangle with DT_NOCLIP.
        EXPECT_EQ(ink.right <= 40 && ink.bottom <= 20, clip == 0) << clip;
    }

    // The prefix underline marks one letter; an ellipsis keeps the line inside.
    c.dib.Clear();
    RECT r = area;
    DrawText(c.dc, "&Wide", -1, &r, DT_SINGLELINE);
    int band = 0;
    // "Wide" has no descenders, so a solid run in these rows belongs to the underline. It should
    // be about as wide as the W, far from the whole word.
    for (int y = 10 + tm.tmAscent + 1; y < 10 + tm.tmHeight; ++y)
        band = std::max(band, SolidRun(c.dib, y));
    EXPECT_NEAR(band, c.Extent("W"), 2);
    EXPECT_LT(band, c.Extent("Wide") / 2);
    c.dib.Clear();
    // Clipping is turned off on purpose: with it, text that ran too far would be cut at the edge
    // and the check on the right side could not fail.
    r = RECT{10, 10, 10 + c.Extent("Wide t"), 60};
    DrawText(c.dc, "Wide text that does not fit", -1, &r,
             DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    EXPECT_LE(c.dib.Ink().right, r.right);
}

TEST(GdiText, OutlinedPathIsHalfThePenWiderOnEverySide) {
    const COLORREF fill = RGB(0xFF, 0xEE, 0x00), stroke = RGB(0x00, 0x22, 0xDD);
    // Text drawn between BeginPath and EndPath is recorded as outlines and paints nothing; the
    // pixels come from StrokeAndFillPath. A pen width of 0 selects the null pen, which gives the
    // bare fill as a reference.
    auto draw = [&](Canvas& c, int penWidth) {
        c.dib.Clear();
        BeginPath(c.dc);
        RECT r{40, 30, 360, 170};
        DrawText(c.dc, "Oxo", -1, &r, DT_NOPREFIX);
        EndPath(c.dc);
        HBRUSH brush = CreateSolidBrush(fill);
        HPEN pen = penWidth ? CreatePen(PS_SOLID, penWidth, stroke) : nullptr;
        SelectObject(c.dc, brush);
        SelectObject(c.dc, pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(NULL_PEN));
        EXPECT_TRUE(StrokeAndFillPath(c.dc));
        EXPECT_FALSE(StrokeAndFillPath(c.dc));  // the path is used up
        // Stock objects are selected again so that the DC lets go of the brush and pen; while
        // selected, they could not be deleted.
        SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
        SelectObject(c.dc, GetStockObject(BLACK_PEN));
        DeleteObject(brush);
        DeleteObject(pen);
        return c.dib.Ink();
    };
    Canvas c(400, 200);
    c.Use(Font(64, FW_BOLD));
    const RECT plain = draw(c, 0);
    EXPECT_GT(c.dib.Count([&](std::uint32_t v) { return Dib::Solid(v, fill); }), 500);
    for (int w : {2, 6, 12}) {
        SCOPED_TRACE(w);
        const RECT outlined = draw(c, w);
        // The pen is centred on the outline, so half of it falls outside: a width of 6 moves each
        // edge out by 3.
        const double half = w / 2.0;
        EXPECT_NEAR(plain.left - outlined.left, half, 1.0);
        EXPECT_NEAR(outlined.right - plain.right, half, 1.0);
        EXPECT_NEAR(plain.top - outlined.top, half, 1.0);
        EXPECT_NEAR(outlined.bottom - plain.bottom, half, 1.0);
        EXPECT_GT(c.dib.Count([&](std::uint32_t v) { return Dib::Solid(v, stroke); }), 100);
        // The other half of the pen covers the fill from inside. At width 12 it reaches 6 pixels
        // in from both sides of a letter's strokes, and no pixel of pure fill may remain.
        EXPECT_EQ(c.dib.Count([&](std::uint32_t v) { return Dib::Solid(v, fill); }) > 0, w < 12);
    }
}

// Looks up the glyphs by code first, then compares the drawn pixels, so a glyph that is found but
// drawn as the placeholder box would still be noticed.
TEST(GdiText, AccentedAndCjkTextHasAGlyphForEveryCharacter) {
    const char* text = "\xC3\x85sa, Zo\xC3\xAB, \xE6\x9D\xB1\xE4\xBA\xAC";  // Åsa, Zoë, 東京
    Canvas c(400, 80);
    c.Use(Font(40));
    const auto font = c.font->realized();
    ASSERT_NE(font, nullptr);
    // Decoding turns the 18 bytes of UTF-8 into 12 characters, so a lookup is made per character
    // and not per byte.
    for (const TextLayout::Char& ch : TextLayout::Decode(text, int(std::strlen(text))))
        EXPECT_FALSE(font->glyph(ch.code).missing) << std::hex << unsigned(ch.code);
    // A character no installed face has is the box.
    EXPECT_TRUE(font->glyph(0x10FFFD).missing);

    // Drawn one by one: each covered, none the box, the ring above the A.
    auto image = [&](const char* s) {
        // Each string is drawn at the same place on a cleared bitmap, which makes the pixel lists
        // directly comparable.
        c.dib.Clear();
        RECT r{10, 10, 390, 70};
        DrawText(c.dc, s, -1, &r, DT_NOPREFIX);
        std::vector<std::uint32_t> px;
        for (int y = 0; y < c.dib.height(); ++y)
            for (int x = 0; x < c.dib.width(); ++x)
                px.push_back(c.dib.At(x, y));
        return std::make_pair(px, c.dib.Ink());
    };
    // These four bytes are the UTF-8 form of 0x10FFFD, the code found missing above, so this
    // picture is the box the others must differ from.
    const auto box = image("\xF4\x8F\xBF\xBD");
    const auto east = image("\xE6\x9D\xB1"), capital = image("\xE4\xBA\xAC");
    EXPECT_NE(east.first, box.first);
    EXPECT_NE(capital.first, box.first);
    EXPECT_NE(east.first, capital.first);
    EXPECT_GT(east.second.right - east.second.left, 20);
    // Smaller y is higher: the ring must lift the top of the ink by at least 4 pixels over a plain
    // A.
    EXPECT_LT(image("\xC3\x85").second.top, image("A").second.top - 3);
    EXPECT_GT(image(text).second.right, east.second.right + 100);
}

TEST(GdiText, ExtentsAdvancesAndTextAlignment) {
    const char* text = "Zo\xC3\xAB \xE6\x9D\xB1!";  // Zoë 東!
    const int n = int(std::strlen(text));
    Canvas c(400, 120);
    c.Use(Font(30));
    // One entry per byte, not per character: the text has 9 bytes but 6 characters, with "ë" at
    // bytes 2 and 3 and the CJK character at 5 to 7.
    std::vector<int> dx(n);
    SIZE size{};
    int fit = -1;
    // The limit affects the fit count alone; the size and the extents still cover the whole
    // string.
    ASSERT_TRUE(GetTextExtentExPoint(c.dc, text, n, c.Extent("Zo") + 1, &fit, dx.data(), &size));
    EXPECT_EQ(fit, 2);  // "ë" would pass the limit
    EXPECT_EQ(size.cx, c.Extent(text));
    EXPECT_EQ(size.cy, c.Metrics().tmHeight);
    EXPECT_EQ(dx[n - 1], size.cx);
    // Every byte of a character carries the extent up to its end.
    EXPECT_EQ(dx[2], dx[3]);
    EXPECT_EQ(dx[5], dx[7]);
    EXPECT_EQ(dx[3], c.Extent("Zo\xC3\xAB"));
    // A count of -1 does not mean null-terminated here, as it does for DrawText; it is refused.
    EXPECT_FALSE(GetTextExtentPoint32(c.dc, text, -1, &size));

    // Advances given per byte: each letter starts its own 60-pixel cell.
    SetTextColor(c.dc, kInk);
    const int cells[] = {60, 60, 60};
    ASSERT_TRUE(ExtTextOut(c.dc, 20, 10, 0, nullptr, "III", 3, cells));
    // The cells run from 20 to 80, 80 to 140 and 140 to 200. Each must hold some ink, and together
    // the letters must stay within them.
    for (int i = 0; i < 3; ++i) {
        const int left = 20 + 60 * i;
        bool any = false;
        for (int y = 0; y < c.dib.height(); ++y)
            for (int x = left; x < left + 60; ++x)
                any = any || c.dib.At(x, y) != 0;
        EXPECT_TRUE(any) << i;
        EXPECT_TRUE(Inside(c.dib.Box([&](std::uint32_t v) { return v != 0; }),
                           RECT{20, 10, 20 + 180, 10 + c.Metrics().tmHeight}, 0));
    }

    // The reference point is the top, the baseline or the bottom of the cell,
    // and the left, middle or right of the text.
    const TEXTMETRIC tm = c.Metrics();
    const int w = c.Extent("HH");
    // The expected cell is worked back from the point (200, 60). With a width of 40, an ascent of
    // 24 and a height of 30, right and baseline put its corner at (160, 36), centre and bottom at
    // (180, 30).
    struct Case {
        UINT align;
        int left, top;  // of the cell drawn from (200, 60)
    } cases[] = {
        {TA_LEFT | TA_TOP, 200, 60},
        {TA_RIGHT | TA_BASELINE, 200 - w, 60 - tm.tmAscent},
        {TA_CENTER | TA_BOTTOM, 200 - w / 2, 60 - tm.tmHeight},
    };
    for (const Case& k : cases) {
        c.dib.Clear();
        SetTextAlign(c.dc, k.align);
        ASSERT_TRUE(ExtTextOut(c.dc, 200, 60, 0, nullptr, "HH", 2, nullptr));
        const RECT cell{k.left, k.top, k.left + w, k.top + tm.tmHeight};
        EXPECT_TRUE(Inside(c.dib.Ink(), cell, 1)) << k.align;
        // H stands on the baseline.
        EXPECT_EQ(c.dib.Ink().bottom, k.top + tm.tmAscent) << k.align;
    }
}

TEST(GdiText, FontHeightsAndWidths) {
    Canvas c(10, 10);
    // Positive heights set the cell, negative ones the character height, and 0 falls back to a
    // 16-pixel cell. The cell must match exactly; the character height may be off by one.
    struct Case {
        LONG height;
        LONG cell;       // tmHeight, 0: not checked
        LONG character;  // tmHeight - tmInternalLeading, 0: not checked
    } cases[] = {{32, 32, 0}, {16, 16, 0}, {-32, 0, 32}, {-11, 0, 11}, {0, 16, 0}};
    for (const Case& k : cases) {
        c.Use(Font(k.height));
        const TEXTMETRIC tm = c.Metrics();
        if (k.cell) {
            EXPECT_EQ(tm.tmHeight, k.cell) << k.height;
        } else {
            EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, k.character, 1) << k.height;
        }
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
        RECT r{0, 0, 100, 100};
        // The line is taller than the bitmap in some cases, yet the full cell height is returned.
        EXPECT_EQ(DrawText(c.dc, "x", 1, &r, DT_SINGLELINE), tm.tmHeight);
    }
    c.Use(Font(32));
    const int normal = c.Extent("abcdefgh");
    LOGFONT wide = Font(32);
    // lfWidth asks for an average character width, so twice the font's own average should double
    // the extent and leave the height alone.
    wide.lfWidth = 2 * c.Metrics().tmAveCharWidth;
    c.Use(wide);
    EXPECT_NEAR(c.Extent("abcdefgh"), 2 * normal, 3);
    EXPECT_EQ(c.Metrics().tmHeight, 32);

    // A glyph far larger than the picture, too large to keep as coverage,
    // still draws: the stem of an I six thousand pixels high covers it all.
    c.Use(Font(-6000));
    SetTextColor(c.dc, kInk);
    SetTextAlign(c.dc, TA_BASELINE);
    // With the baseline at y = 3000, the ten rows lie 2991 to 3000 pixels above it, and the
    // columns 700 to 709 pixels right of the start, inside the stem. All 10 * 10 pixels must come
    // out solid.
    ASSERT_TRUE(ExtTextOut(c.dc, -700, 3000, 0, nullptr, "I", 1, nullptr));
    EXPECT_EQ(c.dib.Count([](std::uint32_t v) { return Dib::Solid(v, kInk); }), 100);
}

// Follows a DC from creation to deletion. The steps build on each other: what may be deleted
// depends on what is selected or saved at that moment.
TEST(GdiDeviceContext, SelectionSavingAndDeletion) {
    Dib dib(8, 4, true);
    HDC dc = CreateCompatibleDC(nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    LOGFONT lf = Font(20);
    HFONT font = CreateFontIndirect(&lf);
    // SelectObject returns the object it replaces. The default bitmap is kept so it can be put
    // back before the DC is deleted.
    HGDIOBJ defaultBitmap = SelectObject(dc, dib.get());
    ASSERT_NE(defaultBitmap, nullptr);
    EXPECT_EQ(SelectObject(dc, font), GetStockObject(SYSTEM_FONT));

    const int level = SaveDC(dc);
    EXPECT_EQ(level, 1);
    // Changed after the save, so that RestoreDC has something to undo: the text colour returns to
    // 0 and the background mode to OPAQUE.
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkMode(dc, TRANSPARENT);
    EXPECT_EQ(SelectObject(dc, red), GetStockObject(WHITE_BRUSH));
    // Selected objects, here or in a saved state, are not deleted.
    EXPECT_FALSE(DeleteObject(red));
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(dib.get()));
    EXPECT_FALSE(DeleteObject(dc));
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_FALSE(RestoreDC(dc, -1));  // nothing saved any more
    EXPECT_EQ(GetTextColor(dc), 0u);
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    // The restore put the white brush back, so red is free and its deletion succeeds once. The
    // second attempt finds it already gone.
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_FALSE(DeleteObject(red));

    // A rectangle fills up to, not including, its right and bottom edge, on a
    // bottom-up bitmap too.
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    // Two pixels wide and one high: just (1, 1) and (2, 1) may change.
    RECT r{1, 1, 3, 2};
    EXPECT_TRUE(FillRect(dc, &r, blue));
    EXPECT_EQ(dib.Count([](std::uint32_t v) { return v != 0; }), 2);
    EXPECT_EQ(dib.At(1, 1), 0xFF0000FFu);
    EXPECT_EQ(dib.At(2, 1), 0xFF0000FFu);
    // A bottom-up bitmap stores its last row first, so row 1 of 4 sits at stored row 4 - 1 - 1 =
    // 2.
    EXPECT_EQ(dib.get()->row(1), dib.get()->bits() + 2 * dib.get()->stride());

    // Stock objects survive deletion; a deleted DC and foreign handles are refused.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_NE(GetStockObject(WHITE_BRUSH), nullptr);
    EXPECT_EQ(SelectObject(dc, reinterpret_cast<HGDIOBJ>(&r)), nullptr);
    EXPECT_EQ(SelectObject(dc, defaultBitmap), dib.get());
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
    EXPECT_EQ(DrawText(dc, "x", 1, &r, 0), 0);
    // The font was selected until the DC was deleted and can go only now. The blue brush was
    // passed to FillRect and never selected.
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_TRUE(DeleteObject(blue));

    // The screen measures but has nothing to draw into.
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    EXPECT_EQ(SelectObject(screen, dib.get()), nullptr);
    RECT box{0, 0, 0, 0};
    EXPECT_GT(DrawText(screen, "x", 1, &box, DT_CALCRECT), 0);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

// A mnemonic's underline lies under its letter's ink: it starts where the
// letter starts and ends with it, at dialog sizes and twice them.
TEST(GdiText, PrefixUnderlineStartsUnderItsLetter) {
    // Negative heights are character heights; -26 is twice -13.
    for (LONG height : {-11, -13, -26}) {
        for (const char* letter : {"K", "T", "W", "l", "A"}) {
            Canvas c(120, 60);
            c.Use(Font(height));
            const TEXTMETRIC tm = c.Metrics();
            RECT r{10, 10, 110, 50};
            // The letter is drawn without its mnemonic first, to get the extent of its ink with no
            // underline in it.
            DrawText(c.dc, letter, -1, &r, DT_SINGLELINE);
            const RECT ink = c.dib.Ink();
            c.dib.Clear();
            const std::string marked = std::string("&") + letter;
            r = RECT{10, 10, 110, 50};
            DrawText(c.dc, marked.c_str(), -1, &r, DT_SINGLELINE);
            // The band: the fullest row below the baseline.
            int row = -1, most = 0;
            for (int y = 10 + tm.tmAscent; y < 10 + tm.tmHeight + 1; ++y) {
                int n = 0;
                for (int x = 0; x < 120; ++x)
                    n += (c.dib.At(x, y) >> 24) > 128;
                // Strictly greater, so of several equally full rows the topmost is kept. If no row
                // has ink, row stays -1 and the assertion below stops the test.
                if (n > most)
                    most = n, row = y;
            }
            ASSERT_GE(row, 0) << letter;
            int from = 120, to = 0;
            for (int x = 0; x < 120; ++x)
                if ((c.dib.At(x, row) >> 24) > 128)
                    from = std::min(from, x), to = std::max(to, x + 1);
            // Each end may fall short of the ink by one pixel but not pass it: for ink from 12 to
            // 20, the line starts at 12 or 13 and ends at 19 or 20, right edges being exclusive.
            EXPECT_GE(from, ink.left) << letter << " at " << height;
            EXPECT_LE(from, ink.left + 1) << letter << " at " << height;
            EXPECT_LE(to, ink.right) << letter << " at " << height;
            EXPECT_GE(to, ink.right - 1) << letter << " at " << height;
        }
    }
}
