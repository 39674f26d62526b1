// The caption layer drawing into frames, read back: where a caption's
// pixels lie against the box the styled text measures, their colours, the
// font's scale, character glyphs against the whole string, the interval
// index at boundary frames, the editing operations and concurrent edits.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "TextFixtures.h"
#include "core/render/TxtTracks.h"

namespace {

using namespace texttest;

// One caption drawn at frame 0 of its own layer, and what the frame holds.
struct Drawn {
    Ink ink;
    // The box the styled text measures for itself, without looking at the drawn pixels.
    RECT expected;
    // Set by ExpectedBox. The tolerances of the tests are given in shares of it, so they follow
    // the size of the font.
    int line = 0;
    // Positive when the top leans to the right.
    double slant = 0;    // centroid x of the top third minus that of the bottom third
    double fullRow = 0;  // the widest row's share of the ink's width
};

// Each call builds frames and a layer of its own, so drawings of two variants cannot influence
// each other. The caption starts at 0 s and lasts 10 s, which makes frame 0 one of its frames; the
// ink is read back in the text's own fill and outline colours.
Drawn DrawOne(const CStyledString& s, double x, double y, int W = 720, int H = 576,
              double aspect = 1.0) {
    Frames f(W, H);
    CTxtTracks layer(&f.set, aspect, &f.clock, TRUE, 1);
    EXPECT_NE(layer.AddCaption(s, x, y, 0, 10, -1, nullptr, 0, 0), nullptr);
    layer.Start(0, 1);
    const ImageView& v = f.Show(0);
    COLORREF outline = 0;
    s.GetOutline(&outline, nullptr);
    Drawn d;
    d.ink = Read(v, s.GetTextColor(), outline);
    d.expected = ExpectedBox(s, x, y, W, H, aspect, &d.line);
    const RECT& b = d.ink.box;
    // Mean x of the pixels that are at least half opaque, so faint antialiased edges carry no
    // weight. Rows without such pixels give 0 instead of a division by zero.
    auto centroid = [&](int y0, int y1) {
        double sum = 0, n = 0;
        for (int yy = y0; yy < y1; ++yy)
            for (int xx = b.left; xx < b.right; ++xx)
                if (AlphaOf(At(v, xx, yy)) >= 128) {
                    sum += xx;
                    ++n;
                }
        return n ? sum / n : 0.0;
    };
    const int third = d.ink.height() / 3;
    d.slant = centroid(b.top, b.top + third) - centroid(b.bottom - third, b.bottom);
    for (int yy = b.top; yy < b.bottom; ++yy) {
        int n = 0;
        for (int xx = b.left; xx < b.right; ++xx)
            n += AlphaOf(At(v, xx, yy)) >= 128;
        // The lower limit of 1 avoids a division by zero when nothing was drawn.
        d.fullRow = std::max(d.fullRow, double(n) / std::max(1, d.ink.width()));
    }
    return d;
}

TEST(CaptionLayer, StylesDrawInTheirBoxWithTheirColours) {
    // Chooses which comparison with the unstyled text is made at the end of each case; kPlain has
    // none.
    enum Check { kPlain, kBold, kItalic, kUnderline, kLines };
    struct Case {
        const char* name;
        // In UTF-8. A literal is split after a hex escape when the next letter is itself a hex
        // digit, because b after \x9C would otherwise be read as part of the escape.
        const char* text;
        int flags;
        int outline;
        double x, y;
        Check check;
    } cases[] = {
        {"centre bottom", "Hg", 0x220, 0, 0, -0.3, kPlain},
        {"left top, outlined", "Hg", 0x090, 4, -0.4, 0.4, kPlain},
        {"right middle, wide outline", "Hg", 0x140, 10, 0.4, 0, kPlain},
        {"bold", "Hg", 0x122, 0, 0, 0, kBold},
        {"italic", "Hg", 0x124, 3, 0, 0, kItalic},
        {"underlined", "Hg", 0x128, 0, 0, 0.2, kUnderline},
        {"two lines, outlined", "HH\nHgHH", 0x220, 3, 0, -0.2, kLines},
        {"accents and CJK",
         "\xC3\x9C"
         "ber\xC3\xA7 \xE6\x97\xA5\xE6\x9C\xAC",
         0x120, 3, 0.1, 0.1, kPlain},
    };
    const COLORREF fill = RGB(250, 200, 20), outline = RGB(10, 30, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CStyledString s = Text(c.text, c.flags, fill, c.outline, outline);
        const Drawn d = DrawOne(s, c.x, c.y);
        ASSERT_FALSE(d.ink.empty());
        const RECT& ink = d.ink.box;
        const RECT& box = d.expected;
        const int L = d.line;
        EXPECT_GT(d.ink.solidText, 20) << "the letters in the text colour";
        // Compares two truth values, so a stray outline on a text without one fails just like a
        // missing outline.
        EXPECT_EQ(d.ink.solidOutline > 20, c.outline > 0) << "the outline colour around them";

        // Inside the measured box, grown by the stroke outside the letters
        // (and the slant's overhang).
        const double grow = c.outline / 2.0 + 2 + (c.check == kItalic ? 0.2 * L : 0);
        EXPECT_GE(ink.left, box.left - grow);
        EXPECT_LE(ink.right, box.right + grow);
        EXPECT_GE(ink.top, box.top - grow);
        EXPECT_LE(ink.bottom, box.bottom + grow);
        // The aligned side lies where the flags put it.
        const double side = 0.15 * L + c.outline / 2.0 + 1;
        switch (c.flags & CStyledString::SS_HMASK) {
            case CStyledString::SS_LEFT:
                EXPECT_LE(ink.left - box.left, side);
                break;
            case CStyledString::SS_RIGHT:
                EXPECT_LE(box.right - ink.right, side);
                break;
            default:
                // The centre of slanted ink is not the centre of its box, so italic text gets a
                // wider tolerance.
                EXPECT_NEAR((ink.left + ink.right) / 2.0, (box.left + box.right) / 2.0,
                            0.1 * L + (c.check == kItalic ? 0.1 * L : 1));
        }
        switch (c.flags & CStyledString::SS_VMASK) {
            case CStyledString::SS_TOP:
                EXPECT_LE(ink.top - box.top, 0.3 * L + 1);
                break;
            case CStyledString::SS_BOTTOM:
                EXPECT_LE(box.bottom - ink.bottom, 0.12 * L + 1) << "the descender of g";
                break;
            default:
                EXPECT_NEAR((ink.top + ink.bottom) / 2.0, (box.top + box.bottom) / 2.0,
                            0.15 * L + 1);
        }

        if (c.outline > 0) {
            // The stroke is centred on the letters' edge: half its width out.
            CStyledString bare = s;
            // Draws the same text without a stroke and compares the ink edge by edge. A width of 4
            // must add 2 pixels on each side, and a width of 10 must add 5.
            bare.SetOutlineWidth(0);
            const RECT b = DrawOne(bare, c.x, c.y).ink.box;
            const double half = c.outline / 2.0;
            EXPECT_NEAR(b.left - ink.left, half, 1.5);
            EXPECT_NEAR(ink.right - b.right, half, 1.5);
            EXPECT_NEAR(b.top - ink.top, half, 1.5);
            EXPECT_NEAR(ink.bottom - b.bottom, half, 1.5);
        }
        // Against the same text without the style.
        CStyledString plain = s;
        // Clears only the three style bits. Alignment, colours and outline stay, so a difference
        // between the two drawings comes from the style alone.
        plain.SetFlags(c.flags & ~(CStyledString::SS_BOLD | CStyledString::SS_ITALIC | CStyledString::SS_UNDERLINE));
        const Drawn p = DrawOne(plain, c.x, c.y);
        switch (c.check) {
            case kBold:
                EXPECT_GT(d.ink.covered, p.ink.covered * 1.15);
                break;
            case kItalic:
                // The slant of the upright text is subtracted because H over the tail of g is not
                // symmetric and gives a value of its own.
                EXPECT_GT(d.slant - p.slant, 0.05 * L) << "the top leans right";
                break;
            case kUnderline:
                // An underline fills one row almost from side to side, while the gaps between the
                // letters keep rows of plain text below that share.
                EXPECT_GT(d.fullRow, 0.9);
                EXPECT_LT(p.fullRow, 0.9);
                break;
            case kLines:
                EXPECT_GT(d.ink.height(), 1.5 * L);
                // The second line has four letters against the two drawn here, so it must decide
                // the width of the whole.
                EXPECT_GT(d.ink.width(), 1.5 * DrawOne(Text("HH", c.flags), c.x, c.y).ink.width())
                    << "the wider second line";
                break;
            case kPlain:
                break;
        }
    }
}

TEST(CaptionLayer, FontFollowsTheFrameHeightAndPixelAspect) {
    const CStyledString s = Text("HHHH", 0x120);
    // The reference for the ratios below: 240 lines, at which the scale is 1.
    const Ink ref = DrawOne(s, 0, 0, 320, 240).ink;
    ASSERT_FALSE(ref.empty());
    struct Case {
        int W, H;
        double aspect;
    } cases[] = {{720, 576, 1.0}, {720, 480, 1.0}, {720, 576, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.H << " lines, aspect " << c.aspect);
        const Ink ink = DrawOne(s, 0, 0, c.W, c.H, c.aspect).ink;
        const double scale = c.H / 240.0;  // 2.4 at 576 lines, not 2
        EXPECT_NEAR(double(ink.height()) / ref.height(), scale, 0.06 * scale);
        // Wider pixels need fewer columns: at 576 lines with aspect 2 the height grows 2.4 times
        // but the width only 1.2 times.
        EXPECT_NEAR(double(ink.width()) / ref.width(), scale / c.aspect, 0.06 * scale);
    }
}

TEST(CharacterGlyphs, AdvancesAndPlacesFollowTheWholeString) {
    CaptionEffects effects;
    struct Case {
        const char* text;
        int flags;
        // The characters expected in drawing order. The index restarts at 0 on each line, and line
        // breaks get no glyph.
        std::vector<std::pair<int, int>> glyphs;  // (line, index)
    } cases[] = {
        {"AB\nC", 0x220, {{0, 0}, {0, 1}, {1, 0}}},
        {"Wave\nto", 0x090, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}}},
        {"Gr\xC3\xB6\xC3\x9F"
         "e",
         0x140,
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 0x120, {{0, 0}, {0, 1}, {0, 2}}},
        // A combining acute is drawn over its e, in the e's glyph.
        {"Cafe\xCC\x81", 0x120, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
        {"\n\r\n", 0x120, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CStyledString s = Text(c.text, c.flags);
        // Left-aligned text grows to the right of its anchor, so it starts further left to stay
        // inside the frame.
        const double x = (c.flags & CStyledString::SS_HMASK) == CStyledString::SS_LEFT ? -0.3 : 0.1, y = 0.05;
        Frames f;
        CTxtTracks layer(&f.set, 1.0, &f.clock, TRUE, 1);
        // This effect works on characters, which is what makes the layer build a glyph for each of
        // them.
        IGlyphra* lift = effects.Clone("Lift");
        ASSERT_NE(lift, nullptr);
        CTxtRender* caption = layer.AddCaption(s, x, y, 0, 1, -1, lift, 0, 0);
        ASSERT_NE(caption, nullptr);
        ASSERT_EQ(caption->GetCharGlyphCount(), int(c.glyphs.size()));
        std::vector<std::pair<int, int>> got;
        for (int k = 0; k < caption->GetCharGlyphCount(); ++k)
            got.emplace_back(caption->GetCharGlyph(k)->GetLine(),
                             caption->GetCharGlyph(k)->GetIndex());
        EXPECT_EQ(got, c.glyphs);
        if (c.glyphs.empty()) {
            // A text of nothing but line breaks is still accepted as a caption, but it gives the
            // effect no list to walk.
            EXPECT_EQ(caption->GetFirstNode(), nullptr);
            continue;
        }
        // Per line: the advances add up to the line's measured width, and
        // the glyphs' boxes lie side by side.
        std::string line;
        const char* rest = c.text;
        for (int j = 0; j < caption->GetLineSourceCount(); ++j) {
            // Cut off before the test for an empty line, so that the text and the line sources
            // stay in step.
            rest = SplitFirstLine(rest, line);
            const CTxtSrcChar& source = *caption->GetLineSource(j);
            if (source.GetCharCount() == 0)
                continue;
            // A copy of the caption's own text keeps its font and flags, so the single line is
            // measured in the same style the glyphs were built with.
            CStyledString one = caption->GetText();
            one.SetText(line);
            RECT r;
            one.CalcRect(&r, nullptr, TRUE, 0);
            int sum = 0;
            for (int i = 0; i < source.GetCharCount(); ++i)
                sum += source.GetCharWidth(i);
            // Whole-pixel advances may each be rounded, so one pixel is allowed for each
            // character.
            EXPECT_NEAR(sum, r.right - r.left, source.GetCharCount()) << "line " << j;
        }
        for (int k = 0; k + 1 < caption->GetCharGlyphCount(); ++k) {
            const auto* a = caption->GetCharGlyph(k);
            const auto* b = caption->GetCharGlyph(k + 1);
            // Neighbours are compared only within a line. At a line break the next glyph starts
            // again at the side, and only its height can be checked.
            if (a->GetLine() == b->GetLine())
                EXPECT_NEAR(a->GetRect().right, b->GetRect().left, 1) << k;
            else
                EXPECT_GT(b->GetRect().top, a->GetRect().top) << "the next line lies lower";
        }
        // Drawn character by character (the effect's hold frames), the
        // caption covers what the whole string covers.
        layer.Start(0, 1);
        // The caption lasts 25 frames, so frame 12 lies in the middle, where the effect holds its
        // characters at home.
        const Ink chars = Read(f.Show(12));
        const Ink whole = DrawOne(s, x, y).ink;
        ASSERT_FALSE(chars.empty());
        EXPECT_NEAR(chars.box.left, whole.box.left, 2);
        EXPECT_NEAR(chars.box.right, whole.box.right, 2);
        EXPECT_NEAR(chars.box.top, whole.box.top, 2);
        EXPECT_NEAR(chars.box.bottom, whole.box.bottom, 2);
        layer.RemoveAll();
    }
}

TEST(CharacterGlyphs, OutlineIsTheWholeStringsAtThePhaseBoundary) {
    // An effect that leaves its characters for the whole string at the hold
    // must not make the outline jump: the characters at home at the last
    // frame coming in (frame 7 of 25) show what the whole string shows.
    CaptionEffects effects;
    const COLORREF fill = RGB(250, 200, 20), outline = RGB(10, 30, 200);
    // A narrow stroke and a wide one. At 12 the stroke reaches 6 pixels beyond its letter and
    // towards the neighbours, where characters drawn one by one are most likely to differ from the
    // whole string.
    for (int width : {2, 12}) {
        SCOPED_TRACE(testing::Message() << "outline " << width);
        const CStyledString s = Text("Wave Hg", 0x120, fill, width, outline);
        Frames f;
        CTxtTracks layer(&f.set, 1.0, &f.clock, TRUE, 1);
        ASSERT_NE(layer.AddCaption(s, 0, 0, 0, 1, -1, effects.Clone("Lift"), 0, 0), nullptr);
        layer.Start(0, 1);
        const Ink chars = Read(f.Show(7), fill, outline);
        const Ink whole = DrawOne(s, 0, 0).ink;
        // Enough outline pixels for the relative tolerances below to mean something.
        ASSERT_GT(whole.solidOutline, 100);
        EXPECT_NEAR(chars.solidOutline, whole.solidOutline, whole.solidOutline * 0.05);
        EXPECT_NEAR(chars.solidText, whole.solidText, whole.solidText * 0.05 + 5);
        EXPECT_NEAR(chars.covered, whole.covered, whole.covered * 0.03);
        EXPECT_NEAR(chars.box.left, whole.box.left, 2);
        EXPECT_NEAR(chars.box.right, whole.box.right, 2);
        layer.RemoveAll();
    }
}

// A caption effect of the test's own whose draws can be made to fail.
class Failing : public IGlyphra {
public:
    int GetKind() override { return 2; }
    char* GetName(char* buf, int) override { return buf; }
    int GetDisplayName(char*, int) override { return 0; }
    CEffectSetting* GetSettings(int* count) override {
        *count = 0;
        return nullptr;
    }
    int Render(int, void*, int) override { return 1; }
    const EffectBitmap* GetBitmap() override { return nullptr; }
    void GetSize(int* w, int* h) override { *w = *h = 0; }
    int GetFrameCount() override { return 0; }
    void SetSize(int, int) override {}
    void SetFrameCount(int) override {}
    // Drops the borrowed glyph. The test looks at this pointer after RemoveAll to see that the
    // layer detached the effect.
    int Reset() override {
        whole = nullptr;
        return 0;
    }
    // Zero asks for the whole string only, so the character list handed to SetGlyphs can be
    // ignored.
    int WantsGlyphs() override { return 0; }
    void SetGlyphs(IEffectGlyphSrc* w, EffectGlyphNode*) override { whole = w; }
    void SetPhaseRatio(double) override {}
    // Returns 0 when told to fail, and also when no glyph is set, so whole is not used before
    // SetGlyphs or after Reset.
    int RenderFrame(int) override {
        if (fail || !whole)
            return 0;
        whole->SetPlacement(1, 1, 0, 0, 0, 1);
        return whole->Render(nullptr);
    }
    ~Failing() override = default;

    // Borrowed from the layer and not deleted here; null whenever no glyph is set.
    IEffectGlyphSrc* whole = nullptr;
    // Atomic because the test changes it while draws may run on the clock's worker.
    std::atomic<bool> fail{false};
};

TEST(CaptionLayer, AFailedDrawKeepsThePreviousFrame) {
    Failing effect;  // outlives the layer that holds it
    Frames f;
    CTxtTracks layer(&f.set, 1.0, &f.clock, TRUE, 1);
    ASSERT_NE(layer.AddCaption(Text("Hold", 0x120), 0, 0, 0, 4, -1, &effect, 0, 0), nullptr);
    layer.Start(0, 1);
    const Ink before = Read(f.Show(1));
    ASSERT_FALSE(before.empty());
    effect.fail = true;
    layer.Move(0.3, 0, 0);  // redraws: not published
    // Neither the redraw after the move nor the draw of frame 2 succeeded, so what is read here is
    // still the picture of frame 1.
    const Ink after = Read(f.Show(2));
    EXPECT_EQ(after.box.left, before.box.left) << "the frame of before stays";
    EXPECT_EQ(after.covered, before.covered);
    effect.fail = false;
    // The move was kept although its draws failed: 0.3 of 720 is 216 pixels, well over the 100
    // asked for.
    EXPECT_GT(Read(f.Show(3)).box.left, before.box.left + 100) << "moved";
    layer.RemoveAll();
    EXPECT_EQ(effect.whole, nullptr) << "the effect let go of the glyph before it went";
}

// Small marks at six places, each caption at one of them, to tell from a
// frame which captions it shows.
constexpr double kSpotX[] = {-0.3, 0, 0.3};
constexpr double kSpotY[] = {0.25, -0.25};
// Turns a spot number into an area around its centre: n % 3 picks the column, n / 3 the row, and y
// is subtracted because it points up. Spot 4 has its centre at 360, 432. Centres lie 216 apart
// across and 288 down, so areas of 120 by 80 do not overlap.
RECT Spot(int n) {
    const int cx = int(360 + kSpotX[n % 3] * 720), cy = int(288 - kSpotY[n / 3] * 576);
    return RECT{cx - 60, cy - 40, cx + 60, cy + 40};
}

TEST(CaptionIndex, BoundaryFramesShowTheCaptionsOfTheirIntervals) {
    Frames f;
    CTxtTracks layer(&f.set, 1.0, &f.clock, TRUE, 1);
    struct Cap {
        // In frames, with the end not shown: 10 to 11 is a single frame, and 7 to 7 is a caption
        // that never appears.
        int spot, start, end;
        COLORREF colour;
    } caps[] = {
        {0, 0, 10, RGB(255, 0, 0)}, {1, 5, 15, RGB(0, 0, 255)},  {2, 20, 25, RGB(0, 0, 255)},
        {3, 3, 30, RGB(0, 0, 255)}, {4, 10, 11, RGB(0, 0, 255)}, {5, 7, 7, RGB(0, 0, 255)},
        {0, 8, 12, RGB(0, 255, 0)},  // over the first where both show
    };
    for (const Cap& c : caps)
        ASSERT_NE(
            layer.AddCaption(Text("X", 0x120, c.colour), kSpotX[c.spot % 3], kSpotY[c.spot / 3],
                             c.start / 25.0, (c.end - c.start) / 25.0, -1, nullptr, 0, 0),
            nullptr);
    layer.Start(0, 1);
    // Forwards across every boundary, then back and forth.
    const int frames[] = {0,  2,  3,  4,  5,  7, 8,  9, 10, 11, 12, 14, 15, 19, 20,
                          24, 25, 29, 30, 31, 3, 11, 0, 24, 9,  10, 8,  40, 14};
    for (int frame : frames) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        const ImageView& v = f.Show(frame);
        // Built by a plain scan over the table, independent of the layer's index. Later captions
        // overwrite earlier ones, so at frames 8 and 9 spot 0 expects green and not red.
        std::map<int, COLORREF> top;  // spot -> colour of the last caption there
        for (const Cap& c : caps)
            if (c.start <= frame && frame < c.end)
                top[c.spot] = c.colour;
        for (int spot = 0; spot < 6; ++spot) {
            const RECT area = Spot(spot);
            const Ink ink = Read(v, top.count(spot) ? top[spot] : 0, 0, &area);
            // Checks both ways: a caption that is missing and one that stays too long.
            EXPECT_EQ(!ink.empty(), top.count(spot) == 1) << "spot " << spot;
            if (top.count(spot)) {
                EXPECT_GT(ink.solidText, 10) << "spot " << spot << " in insertion order";
            }
        }
    }
}

TEST(CaptionEditing, TimingOrderAndRemovalOnlyWhileEditing) {
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0);
    for (BOOL editing : {TRUE, FALSE}) {
        SCOPED_TRACE(editing ? "editing" : "timeline");
        Frames f;
        // The fourth argument is the opposite of editing: with TRUE the layer keeps its captions'
        // times and order as they were added.
        CTxtTracks layer(&f.set, 1.0, &f.clock, !editing, 1);
        // Two captions in one place: the later lies on top.
        CTxtRender* a = layer.AddCaption(Text("MM", 0x120, red), 0, 0, 0, 0.4, -1, nullptr, 0, 0);
        CTxtRender* b = layer.AddCaption(Text("MM", 0x120, green), 0, 0, 0, 0.4, -1, nullptr, 0, 0);
        ASSERT_TRUE(a && b);
        layer.Start(0, 1);
        EXPECT_GT(Read(f.Show(1), green).solidText, 50);
        // The caption added last becomes the current one.
        EXPECT_EQ(layer.GetCurrentIndex(0), 1);

        ASSERT_EQ(layer.Select(0, 0), a);
        // Moves the first caption to frames 25 to 34. Frame 30 is empty unless the new time was
        // taken, as both captions end at frame 10 otherwise.
        EXPECT_EQ(layer.SetTiming(1.0, 0.4, 0), editing);
        EXPECT_EQ(Read(f.Show(30), red).solidText > 50, bool(editing)) << "retimed";

        // Holds the old index for each new place. While editing, a list is accepted only if it
        // names every caption exactly once, so wrong lists leave the order as it was.
        const int swap[] = {1, 0};
        EXPECT_EQ(layer.Reorder(swap, 2, 0), editing);
        const int twice[] = {0, 0}, outside[] = {0, 2};
        EXPECT_FALSE(layer.Reorder(twice, 2, 0)) << "a repeated index loses a caption";
        EXPECT_FALSE(layer.Reorder(outside, 2, 0));
        EXPECT_FALSE(layer.Reorder(swap, 1, 0));
        if (!editing) {
            EXPECT_EQ(layer.GetCaption(0, 0), a) << "nothing changed";
            EXPECT_FALSE(layer.RemoveCurrent(0));
            EXPECT_EQ(layer.GetCaptionCount(0), 2);
            continue;
        }
        ASSERT_EQ(layer.GetCaption(0, 0), b);
        EXPECT_EQ(layer.GetCurrentIndex(0), -1) << "the reorder clears the current caption";
        EXPECT_FALSE(layer.SetTiming(0, 0.4, 0)) << "no current caption";
        ASSERT_EQ(layer.Select(1, 0), a);
        // Brings a back to the time of b, so that the two overlap again and the new order shows in
        // the colour on top.
        EXPECT_TRUE(layer.SetTiming(0, 0.4, 0));
        EXPECT_GT(Read(f.Show(2), red).solidText, 50) << "b first, a on top";

        // Selected: drawn outside its range, on top, over the grey highlight.
        layer.Select(0, 0);
        layer.SetSelected(TRUE, 0);
        // Frame 80 is far behind the end of both captions, so only the selection can make one
        // appear.
        const ImageView& v = f.Show(80);
        const Ink shown = Read(v, green);
        EXPECT_GT(shown.solidText, 50);
        const Ink grey = Read(v, 0, 0, nullptr, 100);
        EXPECT_GT(grey.covered, shown.solidText * 2) << "the highlight around the text";
        // Two pixels inside the corner of the highlight, away from the letters, where its own half
        // opacity can be read.
        EXPECT_EQ(AlphaOf(At(v, grey.box.left + 2, grey.box.top + 2)), 0x80);

        EXPECT_TRUE(layer.RemoveCurrent(0));
        EXPECT_EQ(layer.GetCurrent(0), a) << "the next caption becomes current";
        EXPECT_EQ(layer.GetCaptionCount(0), 1);
        EXPECT_TRUE(layer.RemoveCurrent(0));
        // With no caption left there is no current one, and the removal reports that instead of
        // failing hard.
        EXPECT_FALSE(layer.RemoveCurrent(0));
        EXPECT_TRUE(Read(f.Show(2)).empty());
    }
}

TEST(CaptionLayerThreads, EditsWhileTheClockMoves) {
    // Declared before the layer, so the effect clones made from it outlive the layer that uses
    // them.
    CaptionEffects effects;
    Frames f;
    CTxtTracks layer(&f.set, 1.0, &f.clock, FALSE, 1);
    // Lasts 100 s, so all frames the clock visits, 0 to 49 and later 60, lie inside it.
    ASSERT_NE(layer.AddCaption(Text("Moving", 0x120), 0, 0, 0, 100, -1, nullptr, 0, 0), nullptr);
    layer.Start(0, 1);
    std::atomic<bool> done{false};
    std::thread clock([&] {
        // Each move waits for its draw, so drawing goes on without a pause while the loop below
        // edits the same caption.
        for (int i = 0; !done; ++i)
            f.clock.SetPosition(i % 50, TRUE);
    });
    // Only two clones, handed in again and again, so the layer must be able to let go of an effect
    // and take it back while frames are being drawn.
    IGlyphra* lift = effects.Clone("Lift");
    IGlyphra* slide = effects.Clone("Slide");
    for (int i = 0; i < 40; ++i) {
        layer.Move(-0.2 + 0.01 * i, 0, 0);
        layer.SetEffect(i % 3 == 0 ? lift : i % 3 == 1 ? slide : nullptr, 0.2, 0);
        layer.SetText(Text(i % 2 ? "Moving" : "Still", 0x120), 0);
        layer.SetSelected(i % 4 == 0, 0);
    }
    done = true;
    // The clock thread must be gone before the final check, or it could move the position away
    // from frame 60.
    clock.join();
    // Effect and highlight would change the pixels; without them the caption must equal a plain
    // one.
    layer.SetEffect(nullptr, -1, 0);
    layer.SetSelected(FALSE, 0);
    // Frame 60 was not visited by the thread, so this is a new draw and not a picture left over
    // from the edits.
    const Ink last = Read(f.Show(60));
    // The state after the last pass, i = 39: the text is Moving because 39 is odd, and the place
    // is -0.2 + 0.01 * 39 = 0.19.
    const Ink alone = DrawOne(Text("Moving", 0x120), -0.2 + 0.39, 0).ink;
    EXPECT_EQ(last.box.left, alone.box.left);
    EXPECT_EQ(last.covered, alone.covered);
}

}  // namespace
