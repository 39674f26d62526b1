/*
 * Checks the styled text class from its stored form to its pixels, and the keyword search set on
 * its own. The string tests set a style, then compare its font key, archive bytes, line and
 * character counts or expanded text with literal values. The drawing tests first measure with
 * CalcRect, then use that box to size a bitmap or predict where ink must fall, so a wrong
 * measurement also upsets the drawing checks. Glyph sizes depend on the installed fonts, so ink
 * positions are mostly compared with measured boxes and small pixel tolerances. Fixtures are built
 * inside the tests, which can therefore run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/model/ModelClasses.h"
#include "core/model/StringSet.h"
#include "core/model/StyledString.h"
#include "ModelTestUtil.h"
#include "platform/gdi/TextLayout.h"
#include "tests/platform/gdi/Ink.h"

using namespace pixvane::test;

namespace {

// Text and outline colours and the outline width keep the constructor's values, so tests that look
// at colour or stroke set these afterwards.
CStyledString Styled(const char* text, int flags, int size = 20, const char* face = "Arial") {
    CStyledString s;
    s.SetText(text);
    s.SetFlags(flags);
    s.SetSize(size);
    s.SetFace(face);
    return s;
}

// Reads the font's attributes back through GDI, which returns the number of bytes it filled in.
// The font is deleted here, so this is for styles whose CreateFont makes a new font, not for the
// empty face, which yields a stock object.
LOGFONT FontOf(const CStyledString& s, BOOL antialiased, int size) {
    HFONT font = s.CreateFont(antialiased, size);
    LOGFONT lf{};
    EXPECT_EQ(GetObject(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
    DeleteObject(font);
    return lf;
}

// The box of covered pixels whose colour is c, or of all covered ones.
RECT InkOf(const Dib& dib, COLORREF c) {
    return dib.Box([&](std::uint32_t v) { return Dib::Solid(v, c); });
}

}  // namespace

// The key holds face, size, flags, text colour, outline width and outline colour in that order,
// with a comma after each. The text is not part of it, so applying a key must leave the text
// alone.
TEST(StyledString, FontKeyRoundTripsAndParses) {
    CStyledString s;
    EXPECT_EQ(s.GetFontKey(), "Arial,12,544,0,0,16777215,");

    s.SetText("keep me");
    ASSERT_TRUE(s.SetFontKey("Arial,20,288,16777215,0,16777215,"));
    EXPECT_EQ(s.GetFace(), "Arial");
    EXPECT_EQ(s.GetSize(), 20);
    EXPECT_EQ(s.GetFlags(), CStyledString::SS_MIDDLE | CStyledString::SS_CENTER);
    EXPECT_EQ(s.GetTextColor(), 0xFFFFFFu);
    COLORREF outline = 0;
    int width = -1;
    // The result is false because the outline width is 0, yet the colour is still written to the
    // caller's variable.
    EXPECT_FALSE(s.GetOutline(&outline, &width));
    EXPECT_EQ(outline, 0xFFFFFFu);
    EXPECT_EQ(s.GetText(), "keep me");

    // A negative width written with %d reads back as the same value.
    CStyledString t;
    t.SetOutlineWidth(-3);
    // With an empty face the key begins with a comma, so the parser has to accept an empty first
    // field rather than skip to the size.
    t.SetFace("");
    CStyledString u;
    ASSERT_TRUE(u.SetFontKey(t.GetFontKey().c_str()));
    EXPECT_EQ(u.GetFontKey(), t.GetFontKey());
    EXPECT_EQ(u.GetFace(), "");
}

// A key needs its six commas; whatever follows the sixth is ignored. Numbers take the C prefixes,
// so 0x10 is 16 and 010 is 8, and a field with no digits counts as 0 without failing the key.
TEST(StyledString, FontKeyFieldRules) {
    struct Case {
        const char* key;
        bool ok;
        int size;
    } cases[] = {
        {"Arial,20,288,16777215,0,16777215", false, 12},  // last comma missing
        {"Arial,0x10,288,0,0,0,", true, 16},              // hexadecimal
        {"Arial,010,288,0,0,0,", true, 8},                // octal
        {"Arial,abc,288,0,0,0,", true, 0},                // no digits
        {"Arial,14,288,0,0,0,tail ignored", true, 14},
        {"", false, 12},
    };
    for (const Case& c : cases) {
        CStyledString s;
        EXPECT_EQ(s.SetFontKey(c.key), c.ok ? TRUE : FALSE) << c.key;
        // A refused key must change nothing: the first case names size 20, but the size stays at
        // the default 12.
        EXPECT_EQ(s.GetSize(), c.size) << c.key;
    }
}

// A CR and an LF next to each other, in either order, make one break, while two equal characters
// make two. Breaks separate lines, so "a\n" has two lines and the empty text has one.
TEST(StyledString, LineCountAndFirstLine) {
    struct LineCase {
        const char* text;
        unsigned lines;
    } lineCases[] = {{"", 1},       {"a\r\nb", 2}, {"a\n\rb", 2},
                     {"a\n\nb", 3}, {"a\n", 2},    {"a\r\rb", 3}};
    for (const LineCase& c : lineCases) {
        CStyledString s;
        s.SetText(c.text);
        // The case number is printed instead of the text, whose line breaks would garble the
        // message. It comes from the address of c, which works because c is a reference into the
        // array.
        EXPECT_EQ(s.GetLineCount(), c.lines) << "text #" << (&c - lineCases);
    }

    struct SplitCase {
        const char* text;
        const char* line;
        int rest;  // offset of the returned position, -1 = null
    } splitCases[] = {
        {"a\nb", "a", 2}, {"a\n", "a", -1}, {"a\r\n", "a", 3}, {"\nb", "", 1}, {"abc", "abc", -1}};
    // The rest is null when no break is found and also when a lone LF ends the text. After a
    // closing CR LF it points at the terminator instead, offset 3 in "a\r\n", so callers must cope
    // with an empty rest as well as a null one.
    for (const SplitCase& c : splitCases) {
        std::string line;
        const char* rest = SplitFirstLine(c.text, line);
        EXPECT_EQ(line, c.line);
        // The subtraction is valid because the returned position points into the text passed in,
        // not into a copy.
        EXPECT_EQ(rest == nullptr ? -1 : static_cast<int>(rest - c.text), c.rest) << c.text;
    }
}

// Neither bytes nor code points give this count: "cafe", a combining acute and "!" are 7 bytes and
// 6 code points, but 5 characters. DrawCharsInBitmap makes one cell for each character counted
// this way.
TEST(StyledString, CharCountCountsWhatAReaderSeesAsOneCharacter) {
    struct Case {
        const char* text;
        int count;
    } cases[] = {
        {"caf\xC3\xA9!", 5},                        // precomposed e acute
        {"cafe\xCC\x81!", 5},                       // e and a combining acute
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},    // thumbs up, skin tone
        {"a\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7!", 3},  // a, the French flag, !
        {"\xE6\x9D\xB1\xE4\xBA\xAC", 2},
        {"\x80\x80x", 1},  // stray continuation bytes belong to no character
        {"", 0},
    };
    for (const Case& c : cases) {
        CStyledString s;
        s.SetText(c.text);
        EXPECT_EQ(s.GetCharCount(), c.count) << c.text;
    }
}

// At a given position the shortest keyword wins, and the search goes on behind the replaced text.
// In "abc" the keyword "abcd" starts to match at a but runs out of text, so the search must go
// back to b to find "bc" and give "aS".
TEST(StyledString, ExpandKeywords) {
    struct Case {
        const char* text;
        std::map<std::string, std::string> map;
        const char* expected;
    } cases[] = {
        {"xabcx", {}, "xabcx"},
        {"xabcx", {{"ab", "1"}, {"abc", "2"}}, "x1cx"},  // shortest wins
        {"%T and %T", {{"%T", "%T!"}}, "%T! and %T!"},   // replacements not searched
        {"abc", {{"abcd", "L"}, {"bc", "S"}}, "aS"},     // resumes after a failed match
        // Bytes compare whole: neither 0xE9 nor the UTF-8 'é' (C3 A9) is 'i' or "C)".
        {"caf\xE9 caf\xC3\xA9", {{"i", "I"}, {"C)", "X"}}, "caf\xE9 caf\xC3\xA9"},
        {"Zo\xC3\xAB %\xC3\xAB%", {{"%\xC3\xAB%", "1"}}, "Zo\xC3\xAB 1"},
        {"", {{"a", "b"}}, ""},
    };
    for (const Case& c : cases) {
        CStyledString s;
        s.SetText(c.text);
        EXPECT_EQ(s.ExpandKeywords(c.map), c.expected) << c.text;
        // The expansion is only returned; the stored text keeps its keywords.
        EXPECT_EQ(s.GetText(), c.text);
    }
}

// The searches return the position of the match and put the keyword's number, in order of adding,
// into index. FindNext is given no text: it continues the search begun by FindFirst.
TEST(StringSet, FindsLeftmostNonOverlappingOccurrences) {
    CStringSet set(64);
    ASSERT_TRUE(set.Add("abcd"));
    ASSERT_TRUE(set.Add("bc"));
    ASSERT_TRUE(set.Add(""));  // kept in the array, never found
    EXPECT_EQ(set.GetSize(), 3);
    int index = -1;
    // "abcd" matches three characters from position 0 and then fails at the end of the text, which
    // must not hide the "bc" at position 1.
    EXPECT_EQ(set.FindFirst("abc", &index), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(set.FindNext(&index), -1);
    EXPECT_EQ(set.FindFirst("", &index), -1);

    EXPECT_EQ(set.FindFirst("abcd bc", &index), 0);
    EXPECT_EQ(index, 0);
    // The "bc" inside "abcd" at position 1 is passed over because the search resumes behind the
    // whole match, so the next hit is at 5.
    EXPECT_EQ(set.FindNext(&index), 5);
    EXPECT_EQ(index, 1);
}

TEST(StringSet, GrowsRowsAndRefusesWhenFull) {
    // The set starts with room for one row, so these long keywords force it to grow while earlier
    // entries must stay valid.
    CStringSet set(1);
    std::string big(1000, 'a');
    for (int i = 0; i < 65; ++i) {
        // Position i changes from 'a' to another letter and stays changed, so keyword i shares its
        // first i characters with the one before and differs from there.
        big[static_cast<std::size_t>(i % 1000)] = static_cast<char>('b' + i % 20);
        ASSERT_TRUE(set.Add(big)) << i;
    }
    // 65 * 1000 characters fill the table; the next keyword is refused.
    EXPECT_FALSE(set.Add(big));
    // The refused keyword leaves no entry behind, and the last accepted one, number 64, can still
    // be found after the failure.
    EXPECT_EQ(set.GetSize(), 65);
    int index = -1;
    EXPECT_EQ(set.FindFirst("x" + big, &index), 1);
    EXPECT_EQ(index, 64);
}

// A set created with no rows has no table to look in, so a search must report no match, and the
// first Add must create the table.
TEST(StringSet, SetWithoutRowsSearchesSafely) {
    CStringSet empty(0);
    int index = -1;
    EXPECT_EQ(empty.FindFirst("abc", &index), -1);
    CStringSet grown(0);
    ASSERT_TRUE(grown.Add("bc"));
    EXPECT_EQ(grown.FindFirst("abc", &index), 1);
    EXPECT_EQ(index, 0);
}

// The archive body has no field names, so the order of writing is the format: text, face, size,
// flags, text colour, outline width, outline colour. The values here differ from one another, so
// two swapped fields would show.
TEST(StyledString, BodyLayoutAndRoundTrip) {
    CStyledString s;
    s.SetText("Hello\r\nWorld");
    s.SetFace("DejaVu Sans");
    s.SetSize(33);
    s.SetFlags(CStyledString::SS_BOLD | CStyledString::SS_ITALIC | CStyledString::SS_UNDERLINE | CStyledString::SS_RIGHT | CStyledString::SS_TOP);
    s.SetTextColor(0x123456);
    s.SetOutlineWidth(4);
    s.SetOutlineColor(0xABCDEF);
    Bytes expected = Build([](CArchive& ar) {
        ar << std::string("Hello\r\nWorld") << std::string("DejaVu Sans") << 33
           << (CStyledString::SS_BOLD | CStyledString::SS_ITALIC | CStyledString::SS_UNDERLINE | CStyledString::SS_RIGHT | CStyledString::SS_TOP) << 0x123456 << 4 << 0xABCDEF;
    });
    EXPECT_EQ(Store(s), expected);

    CStyledString back;
    ReadBody(expected, 19, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_TRUE(back == s);
}

TEST(StyledStringDrawing, FontFollowsTheStyle) {
    struct Case {
        int flags, size, asked;
        BOOL antialiased;
        LONG height, weight;
        BYTE italic, underline, quality;
    } cases[] = {
        {0, 12, 0, TRUE, 16, FW_NORMAL, 0, 0, ANTIALIASED_QUALITY},
        {CStyledString::SS_BOLD | CStyledString::SS_ITALIC, 12, 20, FALSE, 27, FW_BOLD, 1, 0, NONANTIALIASED_QUALITY},
        {CStyledString::SS_UNDERLINE, 7, 0, TRUE, 9, FW_NORMAL, 0, 1, ANTIALIASED_QUALITY},
    };
    for (const Case& c : cases) {
        const LOGFONT lf = FontOf(Styled("x", c.flags, c.size), c.antialiased, c.asked);
        EXPECT_EQ(lf.lfHeight, c.height) << c.size;
        EXPECT_EQ(lf.lfWeight, c.weight);
        EXPECT_EQ(std::make_tuple(lf.lfItalic, lf.lfUnderline, lf.lfQuality, lf.lfCharSet),
                  std::make_tuple(c.italic, c.underline, c.quality, DEFAULT_CHARSET));
        EXPECT_STREQ(lf.lfFaceName, "Arial");
    }
    // An empty face is the stock variable-pitch font.
    EXPECT_EQ(Styled("x", 0, 12, "").CreateFont(TRUE, 0), GetStockObject(ANSI_VAR_FONT));
    // A long face reaches the font cut at a character, within 31 bytes.
    std::string face;
    for (int i = 0; i < 20; ++i)
        face += "\xC3\xA9";
    const LOGFONT lf = FontOf(Styled("x", 0, 12, face.c_str()), TRUE, 0);
    // The 20 letters take 40 bytes. A cut at 31 bytes would split the sixteenth letter, so 15
    // whole letters, 30 bytes, remain.
    EXPECT_EQ(std::string(lf.lfFaceName), face.substr(0, 30));
}

// CalcRect places the box around the point (0, 0) according to the alignment flags, while DrawOnDC
// places a box of the same size inside a given rectangle. Both are checked against the width and
// height of the left and top aligned text.
TEST(StyledStringDrawing, BoxesAreAlignedAroundTheAnchorAndInTheRectangle) {
    const char* text = "Two\nlines here";
    RECT plain;
    Styled(text, CStyledString::SS_LEFT | CStyledString::SS_TOP).CalcRect(&plain, nullptr, TRUE, 0);
    const int w = plain.right, h = plain.bottom;
    ASSERT_EQ(std::make_pair(plain.left, plain.top), std::make_pair(LONG(0), LONG(0)));
    ASSERT_GT(w, 40);
    ASSERT_GT(h, 40);
    const RECT in{10, 20, 310, 220};  // where DrawOnDC places the box
    // Halves are rounded so that no pixel is lost: a width of 101 centred on the anchor runs from
    // -50 to 51. When SS_TOP and SS_MIDDLE are both set, top wins, as the last case shows.
    struct Case {
        int flags;
        RECT anchored;
        RECT placed;
    } cases[] = {
        {CStyledString::SS_LEFT | CStyledString::SS_TOP, {0, 0, w, h}, {10, 20, 10 + w, 20 + h}},
        {CStyledString::SS_CENTER | CStyledString::SS_BOTTOM,
         {-w / 2, -h, w - w / 2, 0},
         {10 + (300 - w) / 2, 220 - h, 10 + (300 - w) / 2 + w, 220}},
        {CStyledString::SS_RIGHT | CStyledString::SS_MIDDLE,
         {-w, -h / 2, 0, h - h / 2},
         {310 - w, 20 + (200 - h) / 2, 310, 20 + (200 - h) / 2 + h}},
        // No horizontal bit: the lines centre on each other, the box stays left.
        {CStyledString::SS_BOTTOM, {0, -h, w, 0}, {10, 220 - h, 10 + w, 220}},
        {CStyledString::SS_LEFT | CStyledString::SS_TOP | CStyledString::SS_MIDDLE, {0, 0, w, h}, {10, 20, 10 + w, 20 + h}},
    };
    HDC dc = CreateCompatibleDC(nullptr);
    for (const Case& c : cases) {
        const CStyledString s = Styled(text, c.flags);
        RECT got;
        // The expected size was measured without a DC; this call passes one, and both ways must
        // agree.
        s.CalcRect(&got, dc, TRUE, 0);
        EXPECT_EQ(
            std::make_tuple(got.left, got.top, got.right, got.bottom),
            std::make_tuple(c.anchored.left, c.anchored.top, c.anchored.right, c.anchored.bottom))
            << std::hex << c.flags;
        // DrawOnDC overwrites the rectangle with the box it used, so each case starts from a fresh
        // copy.
        RECT placed = in;
        s.DrawOnDC(dc, &placed, FALSE, TRUE, 0);
        EXPECT_EQ(std::make_tuple(placed.left, placed.top, placed.right, placed.bottom),
                  std::make_tuple(c.placed.left, c.placed.top, c.placed.right, c.placed.bottom))
            << std::hex << c.flags;
    }
    // Measuring leaves the DC as it was.
    EXPECT_EQ(GetTextColor(dc), 0u);
    // Black text on an opaque background is the state of a new DC, so other values would mean that
    // measuring had left its own settings selected.
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    DeleteDC(dc);

    RECT empty;
    // Empty text still has a box of one pixel. Centring does not move it, since half of 1 rounds
    // down to 0.
    Styled("", CStyledString::SS_CENTER | CStyledString::SS_MIDDLE).CalcRect(&empty, nullptr, TRUE, 0);
    EXPECT_EQ(std::make_tuple(empty.left, empty.top, empty.right, empty.bottom),
              std::make_tuple(0, 0, 1, 1));
}

TEST(StyledStringDrawing, OutlinedTextShowsItsColourOverTheOutline) {
    const COLORREF text = RGB(0x10, 0x80, 0xF0), outline = RGB(0xF0, 0xF0, 0x20);
    Dib dib(400, 120);
    const RECT rect{0, 0, 400, 120};
    CStyledString s = Styled("Boxed", CStyledString::SS_CENTER | CStyledString::SS_MIDDLE | CStyledString::SS_BOLD, 40);
    s.SetTextColor(text);
    s.SetOutlineColor(outline);
    s.DrawInRect(dib.get(), &rect, TRUE);
    const RECT plain = dib.Ink();
    // The first drawing has to go, or its pixels would count in the boxes measured next.
    dib.Clear();
    s.SetOutlineWidth(8);
    s.DrawInRect(dib.get(), &rect, TRUE);
    const RECT shape = InkOf(dib, outline), letters = InkOf(dib, text);
    // A stroke of width 8 is centred on the glyph's edge, so about 4 pixels of it stick out on
    // each side of the plain text.
    EXPECT_NEAR(plain.left - shape.left, 4, 1);
    EXPECT_NEAR(shape.right - plain.right, 4, 1);
    EXPECT_NEAR(plain.top - shape.top, 4, 1);
    EXPECT_NEAR(shape.bottom - plain.bottom, 4, 1);
    EXPECT_GE(letters.left, plain.left);
    EXPECT_LE(letters.right, plain.right);
    // DrawInRect paints the fill over the stroke, so the letters keep nearly their full width. A
    // stroke on top would eat 4 pixels into them from every edge.
    EXPECT_GT(letters.right - letters.left, (plain.right - plain.left) * 9 / 10);

    // Subtitles go to the sub-picture encoder as three colours: background,
    // text and outline, nothing in between.
    std::memset(dib.get()->bits(), 0xFF, std::size_t(dib.get()->stride()) * dib.height());
    s.SetTextColor(0x000000);
    // A COLORREF keeps red in its lowest byte, whereas the bitmap's pixels keep it in the third,
    // so this value is counted below as 0xFFFF0000.
    s.SetOutlineColor(0x0000FF);
    s.DrawInRect(dib.get(), &rect, FALSE);
    const int white = dib.Count([](std::uint32_t v) { return v == 0xFFFFFFFFu; });
    const int black = dib.Count([](std::uint32_t v) { return v == 0xFF000000u; });
    const int red = dib.Count([](std::uint32_t v) { return v == 0xFFFF0000u; });
    EXPECT_GT(black, 100);
    EXPECT_GT(red, 100);
    // The three counts must add up to the whole bitmap: one blended edge pixel, or one with a
    // changed alpha byte, breaks the sum.
    EXPECT_EQ(white + black + red, dib.width() * dib.height());
}

TEST(StyledStringDrawing, WholeTextFitsTheCaptionBitmap) {
    const COLORREF text = RGB(0x20, 0x40, 0x60), outline = RGB(0xE0, 0xD0, 0xC0);
    struct Case {
        int flags, width;
        BOOL outline;
    } cases[] = {
        {CStyledString::SS_LEFT | CStyledString::SS_BOLD, 0, FALSE},
        {CStyledString::SS_CENTER | CStyledString::SS_ITALIC | CStyledString::SS_BOLD, 2, TRUE},
        {CStyledString::SS_RIGHT | CStyledString::SS_UNDERLINE, 12, TRUE},
        {CStyledString::SS_CENTER, 6, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " outline " + std::to_string(c.width));
        CStyledString s = Styled("Caption\nof two lines", c.flags, 40);
        s.SetTextColor(text);
        s.SetOutlineColor(outline);
        s.SetOutlineWidth(c.width);
        RECT box;
        s.CalcRect(&box, nullptr, TRUE, 0);
        const int o = c.width, w0 = box.right - box.left, h0 = box.bottom - box.top;
        // Sized as the caption layer sizes it: margins of 5 and the outline.
        Dib dib(w0 + 2 * o + 10, h0 + 2 * o);
        ASSERT_TRUE(s.DrawInBitmap(dib.get(), 5, TRUE, o, c.outline));
        const RECT ink = dib.Ink();
        // Half the stroke lies outside the glyph, rounded up: 1 pixel for a width of 2 and 6 for
        // 12. Without an outline nothing is added, although the width still widens the margins.
        const int stroke = c.outline ? (o + 1) / 2 : 0;
        EXPECT_GE(ink.top, o - stroke);
        EXPECT_LE(ink.bottom, dib.height() - o + stroke);
        switch (c.flags & CStyledString::SS_HMASK) {
            case CStyledString::SS_LEFT:
                // The text starts behind the margin of 5 and the outline width, and the stroke
                // reaches back from there: with a width of 12 on the right, ink ends about 5 + 12
                // - 6 = 11 pixels before the edge.
                EXPECT_NEAR(ink.left, 5 + o - stroke, 3);
                break;
            case CStyledString::SS_RIGHT:
                EXPECT_NEAR(ink.right, dib.width() - 5 - o + stroke, 3);
                break;
            default:
                // Centred text has no fixed start, so its left and right gaps are compared with
                // each other.
                EXPECT_NEAR(ink.left, dib.width() - ink.right, 3);
        }
        // The stroke goes over the fill: a wide one hides the thin letters.
        const int solidText = dib.Count([&](std::uint32_t v) { return Dib::Solid(v, text); });
        const int solidOutline = dib.Count([&](std::uint32_t v) { return Dib::Solid(v, outline); });
        // Works both ways: the thin outline must leave more than 50 pure text pixels, and the one
        // of width 12 must leave no more than that.
        EXPECT_EQ(solidText > 50, !c.outline || o <= 2);
        EXPECT_EQ(solidOutline > 50, c.outline == TRUE);
    }
    Dib dib(50, 50);
    // Empty text and a missing bitmap are both reported as failure.
    EXPECT_FALSE(Styled("", CStyledString::SS_CENTER).DrawInBitmap(dib.get(), 5, TRUE, 0, FALSE));
    EXPECT_FALSE(Styled("x", CStyledString::SS_CENTER).DrawInBitmap(nullptr, 5, TRUE, 0, FALSE));
}

TEST(StyledStringDrawing, CharacterCellsCarryEachGlyphAndItsAdvance) {
    // Åsa, Zoë (with a combining diaeresis: one cell, the mark over its e), 東京
    const char* text = "\xC3\x85sa, Zoe\xCC\x88, \xE6\x9D\xB1\xE4\xBA\xAC";
    CStyledString s = Styled(text, CStyledString::SS_CENTER, 30);
    s.SetOutlineColor(RGB(0, 0, 255));
    const int n = s.GetCharCount();
    ASSERT_EQ(n, 12);
    RECT box;
    s.CalcRect(&box, nullptr, TRUE, 0);
    const int w0 = box.right - box.left, h0 = box.bottom - box.top;

    // Draws the text with one cell per character, each as wide as its advance plus the margin of 5
    // and the outline width on both sides. For 12 characters and a width of 3 that adds 2 * 8 * 12
    // = 192 pixels to the measured width. The outline width stays set on s afterwards.
    auto draw = [&](int o, BOOL outline, std::vector<int>& advances) {
        s.SetOutlineWidth(o);
        auto dib = std::make_unique<Dib>(w0 + (o + 5) * n * 2, h0 + 2 * o);
        // No advance is negative here, so an entry the call fails to fill shows up as -1.
        advances.assign(n, -1);
        EXPECT_TRUE(s.DrawCharsInBitmap(dib->get(), advances.data(), n, 5, TRUE, o, outline));
        return dib;
    };
    std::vector<int> advances;
    const auto plain = draw(3, FALSE, advances);
    int sum = 0;
    for (int a : advances)
        sum += a;
    EXPECT_NEAR(sum, w0, n);
    // Each character's glyph lies in its own cell, m + w in from its left edge.
    int left = 0;
    // The diaeresis is precomposed here, so that one code stands for one cell and i can index
    // both. The codes serve only to skip the spaces, which have no ink.
    const std::u32string codes = U"\u00C5sa, Zo\u00EB, \u6771\u4EAC";
    for (int i = 0; i < n; ++i) {
        const int cell = advances[i] + 2 * (5 + 3);
        // The box starts inside out, left at the bitmap's width and right at 0, so the first inked
        // pixel sets both edges.
        RECT inCell{plain->width(), 0, 0, 0};
        for (int y = 0; y < plain->height(); ++y)
            for (int x = left; x < left + cell; ++x)
                if (plain->At(x, y)) {
                    inCell.left = std::min<LONG>(inCell.left, x);
                    inCell.right = std::max<LONG>(inCell.right, x + 1);
                }
        if (codes[i] != U' ') {
            // Two pixels of slack allow for glyphs that reach slightly beyond their advance.
            EXPECT_GE(inCell.left, left + 5 + 3 - 2) << i;
            EXPECT_LE(inCell.right, left + 5 + 3 + advances[i] + 2) << i;
        }
        left += cell;
    }
    // The cells must fill the bitmap exactly, which requires the advances to add up to w0 itself,
    // closer than the tolerance of n pixels above.
    EXPECT_EQ(left, plain->width());

    // The outline stroke and the cells both take the width given.
    for (int o : {2, 12}) {
        std::vector<int> a, b;
        const auto without = draw(o, FALSE, a);
        const auto with = draw(o, TRUE, b);
        EXPECT_EQ(a, b);
        // Advances describe the glyphs alone, so they match those taken with a width of 3,
        // whatever the outline.
        EXPECT_EQ(a, advances);
        EXPECT_NEAR(without->Ink().left - with->Ink().left, o / 2.0, 1.0) << o;
        EXPECT_GT(with->Count([](std::uint32_t v) { return Dib::Solid(v, RGB(0, 0, 255)); }), 50);
    }

    // Fewer advances asked than characters: only those are written.
    std::vector<int> few(3, -1);
    // The fourth entry lies beyond the count of 3 passed below, so a write past the end of the
    // request would change the -7.
    few.push_back(-7);
    s.SetOutlineWidth(0);
    Dib dib(w0 + 5 * n * 2, h0);
    EXPECT_TRUE(s.DrawCharsInBitmap(dib.get(), few.data(), 3, 5, TRUE, 0, FALSE));
    EXPECT_EQ(std::vector<int>(few.begin(), few.begin() + 3),
              std::vector<int>(advances.begin(), advances.begin() + 3));
    EXPECT_EQ(few[3], -7);
}

// The size is chosen by the height the text really measures, not by multiplying points. At 20
// points two lines are 2 * 27 = 54 pixels, so 2.4 asks for 129.6; 48 points give 128 and 49 give
// 130, which is nearer. A result of 5 points is refused and leaves the size as it was.
TEST(StyledStringDrawing, ScaleFontSizeFollowsTheMeasuredHeight) {
    auto height = [](const CStyledString& s) {
        RECT r;
        s.CalcRect(&r, nullptr, FALSE, 0);
        return r.bottom - r.top;
    };
    struct Case {
        const char* text;
        int size;
        double factor;
        BOOL result;
        int expected;
    } cases[] = {
        {"Text", 12, 1.0, TRUE, 12},       {"Text", 5, 1.0, FALSE, 5}, {" ", 24, 0.5, TRUE, 12},
        {" ", 24, 240.0 / 576, TRUE, 10},   // an old subtitle under PAL
        {" ", 10, 0.5, FALSE, 10},          // 5 points is too small
        {"Two\nlines", 20, 2.4, TRUE, 49},  // 48 measures 128 of 129.6 pixels
        {"", 12, 2.0, TRUE, 24},            // measured as a blank, not one pixel
    };
    for (const Case& c : cases) {
        CStyledString s = Styled(c.text, CStyledString::SS_CENTER | CStyledString::SS_MIDDLE, c.size);
        // Has to be measured first, since ScaleFontSize changes the string itself.
        const int before = height(s);
        EXPECT_EQ(s.ScaleFontSize(c.factor, nullptr), c.result) << c.size << " x " << c.factor;
        EXPECT_EQ(s.GetSize(), c.expected) << c.size << " x " << c.factor;
        // The blank that is measured in place of an empty text must not stay behind in the string.
        EXPECT_EQ(s.GetText(), c.text);
        // A refused scaling changes nothing, and an empty text has a one-pixel box that tells
        // nothing about its font, so neither is compared.
        if (c.result && *c.text) {
            // One point more or less moves two lines by about 2.7 pixels, so the nearest size can
            // miss the wanted height by a little over one.
            EXPECT_NEAR(height(s), before * c.factor, 2.0);
        }
    }
}
