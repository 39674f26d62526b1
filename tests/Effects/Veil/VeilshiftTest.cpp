// The transition library as the host loads it: its table, the common
// operations, every transition at odd sizes, the examples of its drawing and
// its random numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "Effects/Veilshift/TranTables.h"
#include "tests/Effects/Veil/VeilGolden.h"
#include "tests/Effects/Veil/VeilTest.h"
#include "tests/support/GoldenCheck.h"

using namespace veiltest;

namespace {

Library& Veilshift() {
    static Library lib(BuiltPlugin("Veilshift"));
    return lib;
}

// "key 'label' {choice|choice}=value" or "key 'label' min..max=value", "; " between.
std::string Describe(IEffect* e) {
    int n = 0;
    const CEffectSetting* s = e->GetSettings(&n);
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out += "; ";
        out += std::string(s[i].m_szKey) + " '" + s[i].m_szLabel + "' ";
        if (s[i].m_nType == CEffectSetting::kChoice) {
            out += "{";
            for (int c = 0; c < s[i].m_nCount; ++c)
                out += (c ? "|" : "") + std::string(s[i].GetChoice(c));
            out += "}";
        } else {
            int lo = 0, hi = 0;
            EXPECT_TRUE(s[i].GetRange(&lo, &hi));
            out += std::to_string(lo) + ".." + std::to_string(hi);
        }
        out += "=" + std::to_string(s[i].m_nValue);
        EXPECT_EQ(s[i].m_nValue, s[i].m_nDefault);
    }
    return out;
}

struct Entry {
    const char* name;
    const char* display;
    const char* params;
};
const Entry kTable[35] = {
    {"Fade Plugin", "Fade", "FadeMode 'Fade Mode' {Normal|Fade to Black|Fade to White}=0"},
    {"Accordion Plugin", "Accordion", "Direction 'Direction' {Left to Right|Right to Left}=1"},
    {"Blinds Plugin", "Blinds",
     "Blinds 'Number of Blinds' 4..16=8; Direction 'Direction' {Left to Right|Right to Left}=0"},
    {"Blur Plugin", "Blur", ""},
    {"Bulge Plugin", "Bulge", ""},
    {"Circle Plugin", "Circle", "Direction 'Direction' {Small to Big|Big to Small}=0"},
    {"Confetti Plugin", "Confetti", "Mode 'Mode' {Away and In|Away|In}=0"},
    {"Contrast Plugin", "Contrast", "Mode 'Mode' {Darken Picture|Brigten Picture}=0"},
    {"Cube Flip Plugin", "Cube Flip",
     "Direction 'Direction' {Bottom to Top|Top to Bottom|Left to Right|Right to Left}=0"},
    {"DiagCells Plugin", "Diagonal Cells",
     "NumCells 'Number of Cells' 8..32=16; Direction 'Direction' {Left to Right|Right to Left}=0"},
    {"Door Plugin", "Door", "Direction 'Direction' {Open Door|Close Door}=0"},
    {"Expansion Morph Plugin", "Expansion Morph",
     "Direction 'Direction' {Left to Right|Right to Left}=0"},
    {"FireRing Plugin", "Fire Ring", ""},
    {"Flip Plugin", "Flip", "Direction 'Direction' {Horizontal|Vertical}=1"},
    {"FlipCells Plugin", "Flip Cells",
     "NumCells 'Number of Cells' 4..16=8; Direction 'Direction' {Left to Right|Right to Left}=0"},
    {"FlyCell Plugin", "Fly Cell",
     "Pattern 'Pattern' 0..255=230; Columns 'Number of Columns' 2..24=8; Rows 'Number of Rows' "
     "2..18=6; Direction 'Direction' {Fly Out|Fly In}=0"},
    {"FlyIn Plugin", "Fly In", "Direction 'Direction' {Fly In|Fly Out}=1"},
    {"Image Peel Plugin", "Image Peel", "Direction 'Direction' {Left to Right|Right to Left}=0"},
    {"Old Film Plugin", "Old Film", ""},
    {"Polygon Plugin", "Polygon",
     "Direction 'Direction' {Backward|Forward}=1; Sides 'Number of Sides' 3..9=7"},
    {"Ripples Plugin", "Ripples", ""},
    {"RotateIn Plugin", "Rotate In", "Direction 'Direction' {Anti-Clockwise|Clockwise}=1"},
    {"Shutter Plugin", "Shutter",
     "BlendSize 'Blend Size' 20..80=40; Direction 'Direction' {Horizontal|Vertical}=0"},
    {"Smoke Plugin", "Smoke",
     "Brightness 'Brightness' 0..255=221; Direction 'Direction' {Right to Left|Left to Right}=0"},
    {"Speckle Plugin", "Speckle", ""},
    {"Spin Plugin", "Spin", "Direction 'Direction' {Clockwise|Anti-Clockwise}=0"},
    {"Spray Plugin", "Spray", "Direction 'Direction' {Left to Right|Right to Left}=0"},
    {"Swirl Morph Plugin", "Swirl", "Direction 'Direction' {Clockwise|Anti-Clockwise}=0"},
    {"Trampoline Plugin", "Trampoline", ""},
    {"Twist Plugin", "Twist", "Direction 'Direction' {Left to Right|Right to Left}=0"},
    {"Warp Plugin", "Warp", ""},
    {"Water Plugin", "Water", ""},
    {"Wipe Plugin", "Wipe",
     "Direction 'Direction' {Left to Right|Right to Left|Bottom to Top|Top to Bottom}=0; Push "
     "'Push' {No|Yes}=1"},
    {"Wobble Plugin", "Wobble", "Intensity 'Intensity' 10..30=20"},
    {"Zoom Plugin", "Zoom", "Direction 'Direction' {Zoom Out|Zoom In}=1"},
};

std::set<std::string> DefinedDynamicSymbols(const std::filesystem::path& lib) {
    std::set<std::string> names;
    const std::string cmd = "nm -D --defined-only '" + lib.string() + "'";
    if (std::FILE* p = ::popen(cmd.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, p)) {
            char type = 0, name[400] = {};
            if (std::sscanf(line, "%*s %c %399s", &type, name) == 2)
                names.insert(name);
        }
        ::pclose(p);
    }
    return names;
}

}  // namespace

TEST(VeilshiftTable, OffersTheThirtyFiveTransitionsWithTheirTextsAndParameters) {
    Library& lib = Veilshift();
    ASSERT_TRUE(lib.ok());
    ASSERT_EQ(lib.count(), 35);
    EXPECT_EQ(lib.create(-1), nullptr);
    EXPECT_EQ(lib.create(35), nullptr);
    std::vector<std::vector<BYTE>> thumbnails;
    for (int i = 0; i < 35; ++i) {
        SCOPED_TRACE(i);
        Transition e = MakeTransition(lib, i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(NameOf(e.get()), kTable[i].name);
        char display[64] = {};
        EXPECT_EQ(e->GetDisplayName(display, sizeof display), int(std::strlen(kTable[i].display)));
        EXPECT_STREQ(display, kTable[i].display);
        EXPECT_EQ(Describe(e.get()), kTable[i].params);
        const EffectBitmap* thumb = e->GetBitmap();
        ASSERT_NE(thumb, nullptr);
        EXPECT_EQ(thumb->width, 24);
        EXPECT_EQ(thumb->height, 18);
        EXPECT_EQ(e->GetBitmap(), thumb);
        EXPECT_EQ(MakeTransition(lib, i)->GetBitmap(), thumb) << "one shared picture per number";
        const BYTE* bits = static_cast<const BYTE*>(thumb->bits);
        thumbnails.emplace_back(bits, bits + 24 * 18 * 4);
    }
    // Each transition shows its own picture.
    EXPECT_EQ(std::set<std::vector<BYTE>>(thumbnails.begin(), thumbnails.end()).size(),
              thumbnails.size());
    // The two exports and nothing else, in both libraries.
    const std::set<std::string> exports = {"CreateEffect", "GetNumEffects"};
    EXPECT_EQ(DefinedDynamicSymbols(BuiltPlugin("Veilshift")), exports);
    EXPECT_EQ(DefinedDynamicSymbols(BuiltPlugin("Veilmask")), exports);
}

TEST(VeilshiftInterface, RenderWithoutBothPicturesDrawsNothing) {
    Transition fade = MakeTransition(Veilshift(), 0);
    ASSERT_NE(fade, nullptr);
    Picture from(8, 4, false), to(8, 4, false), dst(8, 4, false);
    PaintFrom(from);
    PaintTo(to);
    fade->SetSize(8, 4);
    fade->SetFrameCount(3);
    const std::vector<BYTE> before = dst.Block();
    EXPECT_EQ(fade->Render(1, dst.Base(), dst.Stride()), 1) << "no sources";
    Side good(&from), missing(nullptr);
    fade->SetSources(&good, &missing);
    EXPECT_EQ(fade->Render(1, dst.Base(), dst.Stride()), 1) << "a source without a picture";
    EXPECT_EQ(dst.Block(), before);
    Side to2(&to);
    fade->SetSources(&good, &to2);
    EXPECT_EQ(fade->Render(1, dst.Base(), dst.Stride()), 0);

    // Objects of one index keep their own values.
    Transition other = MakeTransition(Veilshift(), 0);
    Setting(fade.get(), "FadeMode")->m_nValue = 2;
    EXPECT_EQ(Setting(other.get(), "FadeMode")->m_nValue, 0);
}

// Frames are 0 .. count - 1: any other is refused for every transition
// without a byte of the destination drawn.
TEST(VeilshiftInterface, FramesOutsideTheRunAreRefused) {
    Picture from(8, 4, false), to(8, 4, false), dst(8, 4, false);
    PaintFrom(from);
    PaintTo(to);
    Side a(&from), b(&to);
    const Library& lib = Veilshift();
    for (int index = 0; index < lib.count(); ++index) {
        Transition e = MakeTransition(lib, index);
        ASSERT_NE(e, nullptr) << index;
        e->SetSize(8, 4);
        e->SetFrameCount(3);
        e->SetSources(&a, &b);
        e->Begin();
        const std::vector<BYTE> before = dst.Block();
        for (int frame : {3, 4, -1})
            EXPECT_EQ(e->Render(frame, dst.Base(), dst.Stride()), 1) << index << " " << frame;
        EXPECT_EQ(dst.Block(), before) << index;
        EXPECT_EQ(e->Render(2, dst.Base(), dst.Stride()), 0) << index;
    }
}

namespace {

// The record values of a run, in record order.
using Values = std::vector<int>;

// Whether the first frame shows "from" and the last "to" exactly (colour
// bytes) at 97 x 61 for every frame count; other frames may happen to.
std::pair<bool, bool> Ends(int index, const Values& v) {
    switch (index) {
        case 2:  // Blinds: the narrow last strip is still turning at the end
        case 9:  // DiagCells: the partial cells
            return {v[1] == 0, v[1] == 1};
        case 22:  // Shutter: the soft band is at the edges from the start
        case 27:  // Swirl: blend weight 255 at the start
            return {false, true};
        case 31:  // Water, Bulge, Expansion Morph, Warp and Wobble: blend weight
        case 4:   // 255 at the end
        case 11:
        case 30:
        case 33:
            return {true, false};
        case 34:  // Zoom: ends on a blend of weight 255 one way
            return {v[0] == 0, v[0] == 1};
        default:  // Fade in every mode, Accordion, Blur, Circle, Confetti, Contrast,
                  // Door, FlipCells, Fire Ring, Fly Cell, Smoke, Speckle, Flip, Cube
                  // Flip, Fly In, Image Peel, Old Film, Polygon, Ripples, Rotate In,
                  // Spray, Trampoline, Twist, Spin, Wipe
            return {true, true};
    }
}

// Rows in picture order rather than memory order.
bool FlipsToTopDown(int index) {
    return index == 9 || index == 14 || index == 16 || index == 17 || index == 26 || index == 32;
}

struct RunResult {
    std::vector<int> results;
    std::vector<BYTE> first, middle, last;  // colour bytes in the compared order
    bool firstIsFrom = false, lastIsTo = false;
    bool sourcesKept = false;
    bool guardsKept = true;
};

// A whole run on a thread of its own, so the thread's generator starts as if
// seeded with 1 and unseeded effects draw the same numbers in every run.
// memoryOrder: the pictures hold the same bytes in memory whatever their row
// order, and frames are compared in memory order.
RunResult RenderRun(int index, const Values& values, int w, int h, int n, bool bottomUp,
                    bool memoryOrder) {
    RunResult run;
    std::thread([&] {
        Transition e = MakeTransition(Veilshift(), index);
        int count = 0;
        CEffectSetting* s = e->GetSettings(&count);
        for (int i = 0; i < count; ++i)
            s[i].m_nValue = values[i];
        auto at = [&](Picture& p, int x, int y) {
            return memoryOrder && bottomUp ? p.At(x, h - 1 - y) : p.At(x, y);
        };
        auto colours = [&](Picture& p) {
            std::vector<BYTE> out;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    out.insert(out.end(), at(p, x, y), at(p, x, y) + 3);
            return out;
        };
        Picture from(w, h, bottomUp), to(w, h, bottomUp), dst(w, h, bottomUp);
        Picture from0(w, h, false), to0(w, h, false);
        PaintFrom(from0);
        PaintTo(to0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::memcpy(at(from, x, y), from0.At(x, y), 4);
                std::memcpy(at(to, x, y), to0.At(x, y), 4);
            }
        const std::vector<BYTE> fromBytes = from.Block(), toBytes = to.Block();
        Side a(&from), b(&to);
        e->SetSize(w, h);
        e->SetFrameCount(n);
        e->SetSources(&a, &b);
        e->Begin();
        for (int f = 0; f < n; ++f) {
            dst.Clear();
            run.results.push_back(e->Render(f, dst.Base(), dst.Stride()));
            run.guardsKept = run.guardsKept && dst.Untouched();
            if (f == 0)
                run.first = colours(dst);
            if (f == n / 2)
                run.middle = colours(dst);
            if (f == n - 1)
                run.last = colours(dst);
        }
        run.sourcesKept = from.Block() == fromBytes && to.Block() == toBytes;
        run.firstIsFrom = run.first == colours(from);
        run.lastIsTo = run.last == colours(to);
    }).join();
    return run;
}

class VeilshiftRender : public ::testing::TestWithParam<int> {};

}  // namespace

// Every transition, with every choice of each parameter (ranges at their
// ends), at an odd size, for 2, 3 and 100 frames, on top-down and bottom-up
// pictures in padded, guarded buffers.
TEST_P(VeilshiftRender, EveryChoiceAtAnOddSize) {
    const int index = GetParam();
    Transition probe = MakeTransition(Veilshift(), index);
    ASSERT_NE(probe, nullptr);
    const std::vector<Values> variants = Variants(probe.get());
    const bool memoryOrder = !FlipsToTopDown(index);
    for (const Values& v : variants) {
        const auto [first, last] = Ends(index, v);
        for (int n : {2, 3, 100}) {
            std::string trace = "n " + std::to_string(n) + ", values";
            for (int x : v)
                trace += " " + std::to_string(x);
            SCOPED_TRACE(trace);
            const RunResult down = RenderRun(index, v, 97, 61, n, false, memoryOrder);
            const RunResult up = RenderRun(index, v, 97, 61, n, true, memoryOrder);
            for (const RunResult* r : {&down, &up}) {
                EXPECT_EQ(r->results, std::vector<int>(n, 0));
                EXPECT_TRUE(r->sourcesKept) << "the host's pictures were changed";
                EXPECT_TRUE(r->guardsKept) << "bytes written outside the picture";
                EXPECT_TRUE(!first || r->firstIsFrom) << "first frame is \"from\"";
                EXPECT_TRUE(!last || r->lastIsTo) << "last frame is \"to\"";
            }
            // Bottom-up pictures give the same frames: in memory order for the
            // effects that work on memory rows, in picture order for the others.
            EXPECT_TRUE(down.first == up.first && down.middle == up.middle && down.last == up.last);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllTransitions, VeilshiftRender, ::testing::Range(0, 35));

namespace {

// One frame of a run of n frames between two flat colours (or the given
// pictures), the frames before it rendered in order on this thread.
Picture RenderFrameOf(int index, const Values& values, int w, int h, int n, int frame,
                      const Picture* fromPic = nullptr, const Picture* toPic = nullptr) {
    Transition e = MakeTransition(Veilshift(), index);
    SetValues(e.get(), values);
    Picture from(w, h, false), to(w, h, false);
    if (fromPic)
        from = *fromPic;
    else
        PaintFrom(from);
    if (toPic)
        to = *toPic;
    else
        PaintTo(to);
    int failed = 0;
    Picture out = RenderUpTo(e.get(), from, to, n, frame, &failed);
    EXPECT_EQ(failed, 0);
    return out;
}

Picture Flat(int w, int h, BYTE b, BYTE g, BYTE r) {
    Picture p(w, h, false);
    p.Paint([&](int, int, BYTE* c) {
        c[0] = b;
        c[1] = g;
        c[2] = r;
        c[3] = 255;
    });
    return p;
}

std::array<int, 3> ColourAt(const Picture& p, int x, int y) {
    const BYTE* c = p.At(x, y);
    return {c[0], c[1], c[2]};
}

bool AllColour(const Picture& p, std::array<int, 3> colour) {
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            if (ColourAt(p, x, y) != colour)
                return false;
    return true;
}

}  // namespace

// Middle frames that are flat: the fades to a colour, the grey of Contrast
// (no luminance above 255, none below 0), and Warp's end on the new picture
// at blend weight 255 (black to white gives 254).
TEST(VeilshiftExamples, FlatFrames) {
    const Picture black = Flat(33, 9, 0, 0, 0), white = Flat(33, 9, 255, 255, 255);
    struct Case {
        int index;
        Values values;
        int n, frame;
        const Picture* from;
        const Picture* to;
        std::array<int, 3> colour;
    } cases[] = {
        {0, {1}, 5, 2, nullptr, nullptr, {0, 0, 0}},
        {0, {1}, 101, 50, nullptr, nullptr, {0, 0, 0}},
        {0, {2}, 3, 1, nullptr, nullptr, {255, 255, 255}},
        {7, {0}, 5, 2, nullptr, nullptr, {32, 32, 32}},
        {7, {1}, 5, 2, nullptr, nullptr, {223, 223, 223}},
        {30, {}, 10, 9, &black, &white, {254, 254, 254}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const Picture out = RenderFrameOf(c.index, c.values, 33, 9, c.n, c.frame, c.from, c.to);
        EXPECT_TRUE(AllColour(out, c.colour)) << int(out.At(3, 3)[0]);
    }
}

// Old Film turns a white picture sepia at its middle (e = 0, flicker 1 on an
// even frame): (y + 1.75, y + 32.75, y + 51.25) with y = 191.25; only the
// jitter's edge line and a scratch column may stay black.
TEST(VeilshiftExamples, OldFilmTintsWhiteAtTheMiddle) {
    const Picture white = Flat(50, 20, 255, 255, 255);
    const Picture out = RenderFrameOf(18, {}, 50, 20, 4, 2, &white, &white);
    int sepia = 0, black = 0;
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            const auto c = ColourAt(out, x, y);
            sepia += c == std::array<int, 3>{193, 224, 242};
            black += c == std::array<int, 3>{0, 0, 0};
        }
    EXPECT_EQ(sepia + black, 50 * 20);
    EXPECT_GE(sepia, 49 * 19 - 20);
}

// 720 pixels in 7 blinds: strips of 102 and a last one of 6 that starts after
// the others and is still opening (black) at the last frame.
TEST(VeilshiftExamples, BlindsLastNarrowStripIsStillOpening) {
    const Picture out = RenderFrameOf(2, {7, 0}, 720, 4, 10, 9);
    Picture to(720, 4, false);
    PaintTo(to);
    for (int x = 0; x < 720; ++x)
        EXPECT_EQ(ColourAt(out, x, 1), x < 714 ? ColourAt(to, x, 1) : (std::array<int, 3>{0, 0, 0}))
            << x;
}

// At frame 0 the shutters' soft bands stand at the edges: column 0 and the
// last column blend by (1 * 255 / 80) = 3, the rest is "from".
TEST(VeilshiftExamples, ShutterStartsWithTheBandAtTheEdges) {
    Picture from(41, 3, false), to(41, 3, false);
    PaintFrom(from);
    PaintTo(to);
    const Picture out = RenderFrameOf(22, {40, 0}, 41, 3, 10, 0);
    for (int x : {0, 40}) {
        BYTE expect[4];
        veilshift::BlendPixel(expect, from.At(x, 1), to.At(x, 1), 3);
        EXPECT_EQ(ColourAt(out, x, 1), (std::array<int, 3>{expect[0], expect[1], expect[2]})) << x;
    }
    for (int x = 1; x < 40; ++x)
        EXPECT_EQ(ColourAt(out, x, 1), ColourAt(from, x, 1)) << x;
}

// Smoke of grey level 0 darkens, of 255 brightens, densest in the middle and
// absent at the ends.
TEST(VeilshiftExamples, SmokeTakesItsBrightness) {
    const Picture grey = Flat(64, 40, 128, 128, 128);
    for (int brightness : {0, 255}) {
        for (int frame : {0, 4})
            EXPECT_TRUE(
                AllColour(RenderFrameOf(23, {brightness, 0}, 64, 40, 5, frame, &grey, &grey),
                          {128, 128, 128}));
        const Picture middle = RenderFrameOf(23, {brightness, 0}, 64, 40, 5, 2, &grey, &grey);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 64; ++x)
                EXPECT_TRUE(brightness == 0 ? middle.At(x, y)[0] < 128 : middle.At(x, y)[0] > 128);
    }
}

// Wipe writes g columns (rows) of "to" and the other W - g of "from" at every
// frame: none is left black.
TEST(VeilshiftFaults, WipeLeavesNoColumnOrRowBlack) {
    for (int direction = 0; direction < 4; ++direction)
        for (int push = 0; push < 2; ++push)
            for (int n : {2, 3, 50})
                for (int frame = 0; frame < n; ++frame) {
                    const Picture out = RenderFrameOf(32, {direction, push}, 37, 23, n, frame);
                    int black = 0;
                    for (int y = 0; y < out.h; ++y)
                        for (int x = 0; x < out.w; ++x)
                            black += ColourAt(out, x, y) == std::array<int, 3>{0, 0, 0};
                    EXPECT_EQ(black, 0) << direction << push << " " << n << " " << frame;
                }
}

namespace {

// One frame of a run between bottom-up pictures, as the host hands them out.
Picture RenderBottomUp(int index, const Values& values, const Picture& fromPic,
                       const Picture& toPic, int n, int frame) {
    Transition e = MakeTransition(Veilshift(), index);
    int count = 0;
    CEffectSetting* s = e->GetSettings(&count);
    for (int i = 0; i < count; ++i)
        s[i].m_nValue = values[i];
    Picture from = fromPic, to = toPic, dst(from.w, from.h, true);
    Side a(&from), b(&to);
    e->SetSize(from.w, from.h);
    e->SetFrameCount(n);
    e->SetSources(&a, &b);
    e->Begin();
    dst.Clear();
    EXPECT_EQ(e->Render(frame, dst.Base(), dst.Stride()), 0);
    return dst;
}

}  // namespace

// Wipe's labels name the way the edge between the pictures moves on the
// picture as the host shows it (rows bottom-up in memory): "Left to Right"
// brings the new picture in from the left edge, "Right to Left" from the
// right, "Bottom to Top" from the bottom, "Top to Bottom" from the top; its
// side grows frame by frame, with or without Push. With Push the old
// picture moves on ahead of the new one; without, it stays in place.
TEST(VeilshiftFaults, WipeMovesTheWayItsLabelSays) {
    constexpr int w = 37, h = 23, n = 10;
    Picture red(w, h, true), blue(w, h, true);
    red.Paint([](int, int, BYTE* c) { c[0] = 0, c[1] = 0, c[2] = 255, c[3] = 255; });
    blue.Paint([](int, int, BYTE* c) { c[0] = 255, c[1] = 0, c[2] = 0, c[3] = 255; });
    for (int direction = 0; direction < 4; ++direction)
        for (int push = 0; push < 2; ++push) {
            const bool across = direction < 2;
            const int extent = across ? w : h;
            int last = 0;
            for (int frame = 1; frame + 1 < n; ++frame) {
                SCOPED_TRACE(std::to_string(direction) + " " + std::to_string(push) + " " +
                             std::to_string(frame));
                const Picture out = RenderBottomUp(32, {direction, push}, red, blue, n, frame);
                // Lines counted from the side the new picture enters at.
                auto isNew = [&](int k) {
                    const int line = direction == 0 || direction == 3 ? k : extent - 1 - k;
                    return (across ? out.At(line, h / 2) : out.At(w / 2, line))[0] == 255;
                };
                int g = 0;
                while (g < extent && isNew(g))
                    ++g;
                for (int k = g; k < extent; ++k)
                    EXPECT_FALSE(isNew(k)) << k;
                EXPECT_GT(g, last);
                EXPECT_LT(g, extent);
                last = g;
            }
        }
    // Left to Right at frame 5: the new picture's last g columns on the left.
    Picture from(w, h, true), to(w, h, true);
    PaintFrom(from);
    PaintTo(to);
    const int g = 5 * w / (n - 1);
    for (int push = 0; push < 2; ++push) {
        const Picture out = RenderBottomUp(32, {0, push}, from, to, n, 5);
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(ColourAt(out, x, 7),
                      x < g ? ColourAt(to, x + w - g, 7) : ColourAt(from, push ? x - g : x, 7))
                << push << " " << x;
    }
}

// Wobble draws every pixel from the pictures, sampling backwards: with no
// black in either picture, no pixel of any frame is black.
TEST(VeilshiftFaults, WobbleLeavesNoHoles) {
    Picture from(97, 61, true), to(97, 61, true);
    PaintFrom(from);
    PaintTo(to);
    for (int intensity : {10, 20, 30})
        for (int frame = 0; frame < 9; ++frame) {
            const Picture out = RenderBottomUp(33, {intensity}, from, to, 9, frame);
            int black = 0;
            for (int y = 0; y < out.h; ++y)
                for (int x = 0; x < out.w; ++x)
                    black += ColourAt(out, x, y) == std::array<int, 3>{0, 0, 0};
            EXPECT_EQ(black, 0) << intensity << " " << frame;
        }
}

// Blur works on copies: a still slide handed out again gives the same frame,
// and the host's pictures stay as they were.
TEST(VeilshiftFaults, BlurLeavesTheHostPicturesAlone) {
    Transition blur = MakeTransition(Veilshift(), 3);
    Picture from(120, 80, false), to(120, 80, false), dst(120, 80, false);
    PaintFrom(from);
    PaintTo(to);
    const std::vector<BYTE> fromBytes = from.Block(), toBytes = to.Block();
    Side a(&from), b(&to);
    blur->SetSize(120, 80);
    blur->SetFrameCount(30);
    blur->SetSources(&a, &b);
    blur->Begin();
    std::vector<std::vector<BYTE>> frames;
    for (int frame : {15, 15, 15, 3, 3, 25, 25}) {  // middle, first and last phases
        dst.Clear();
        ASSERT_EQ(blur->Render(frame, dst.Base(), dst.Stride()), 0);
        frames.push_back(dst.Colours());
    }
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(frames[1], frames[2]);
    EXPECT_EQ(frames[3], frames[4]);
    EXPECT_EQ(frames[5], frames[6]);
    EXPECT_EQ(from.Block(), fromBytes);
    EXPECT_EQ(to.Block(), toBytes);
}

// Speckle at odd sizes writes the middle row and column too.
TEST(VeilshiftFaults, SpeckleLeavesNoLineBlackAtOddSizes) {
    for (int frame : {10, 50, 90}) {  // first, middle and last phase
        const Picture out = RenderFrameOf(24, {}, 97, 61, 100, frame);
        for (int y = 0; y < 61; ++y)
            for (int x = 0; x < 97; ++x)
                ASSERT_NE(ColourAt(out, x, y), (std::array<int, 3>{0, 0, 0}))
                    << frame << ": " << x << "," << y;
    }
}

// Spray, Smoke, Water, Confetti and Fly Cell seed the generator at every
// frame and repeat exactly whatever was drawn before (Fly Cell's paths follow
// its pattern); Speckle continues the thread's own sequence, which starts as
// if seeded with 1 on every thread.
TEST(VeilshiftRandom, SeededEffectsRepeatAndEveryThreadHasItsOwnSequence) {
    EXPECT_NE(RenderFrameOf(15, {1, 8, 6, 0}, 64, 48, 10, 4).Colours(),
              RenderFrameOf(15, {2, 8, 6, 0}, 64, 48, 10, 4).Colours());
    for (int index : {26, 23, 31, 6, 15}) {
        const Picture once = RenderFrameOf(index, {}, 64, 48, 10, 4);
        RenderFrameOf(24, {}, 64, 48, 10, 2);  // draws from this thread's sequence
        EXPECT_EQ(RenderFrameOf(index, {}, 64, 48, 10, 4).Colours(), once.Colours()) << index;
    }
    auto speckleOnNewThread = [] {
        std::vector<BYTE> out;
        std::thread([&] { out = RenderFrameOf(24, {}, 64, 48, 10, 2).Colours(); }).join();
        return out;
    };
    const std::vector<BYTE> fresh = speckleOnNewThread();
    EXPECT_EQ(speckleOnNewThread(), fresh);
    std::vector<BYTE> busy;
    std::thread([&] {
        RenderFrameOf(24, {}, 64, 48, 10, 2);
        busy = RenderFrameOf(24, {}, 64, 48, 10, 2).Colours();
    }).join();
    EXPECT_NE(busy, fresh);
}

// Pinned middle frames of the transitions whose other tests check only
// properties (see VeilGolden.cpp for the sizes and settings).
TEST(VeilshiftGolden, MiddleFramesKeepTheirChecksums) {
    pixvane::golden::ExpectTable(veilgolden::kVeilshiftTable, veilgolden::VeilshiftCases());
}

// The shared numeric routines.
TEST(VeilshiftTables, SineLookupAndChannelBlend) {
    const double pi = 3.14159265358979323846;
    EXPECT_EQ(veilshift::SineLookup(0).sin, 0.0f);
    EXPECT_EQ(veilshift::SineLookup(0).cos, 1.0f);
    EXPECT_EQ(veilshift::SineLookup(pi / 2).sin, 1.0f);
    EXPECT_NEAR(veilshift::SineLookup(pi / 2).cos, 0.0, 1e-6);
    EXPECT_EQ(veilshift::SineLookup(-pi / 2).sin, -1.0f);
    EXPECT_NEAR(veilshift::SineLookup(2.5).sin, std::sin(2.5), 1e-5);
    EXPECT_NEAR(veilshift::SineLookup(-40.0).cos, std::cos(-40.0), 1e-5);
    const BYTE a[4] = {0, 200, 17, 9}, b[4] = {255, 100, 17, 99};
    BYTE d[4] = {1, 1, 1, 77};
    veilshift::BlendPixel(d, a, b, 255);
    EXPECT_EQ((std::array<int, 4>{d[0], d[1], d[2], d[3]}), (std::array<int, 4>{254, 100, 17, 77}));
    veilshift::BlendPixel(d, a, b, 0);
    EXPECT_EQ((std::array<int, 3>{d[0], d[1], d[2]}), (std::array<int, 3>{0, 200, 17}));
}

namespace {

using Colour = std::array<int, 3>;
constexpr Colour kBlack = {0, 0, 0};

// The pixels of one frame that its drawing fixes: want(x, y) gives the
// colour, or nothing where any value is right.
struct FrameCase {
    const char* what;
    int index;
    Values values;
    int w, h, n, frame;
    std::function<std::optional<Colour>(int x, int y)> want;
};

void CheckFrames(const std::vector<FrameCase>& cases) {
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture out = RenderFrameOf(c.index, c.values, c.w, c.h, c.n, c.frame);
        int wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const std::optional<Colour> want = c.want(x, y);
                if (want && ColourAt(out, x, y) != *want && ++wrong <= 3)
                    ADD_FAILURE() << x << "," << y;
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace

// Flip's second half starts with the new picture at a tenth of its height;
// Zoom Out ends on the new picture at full size blended by 255; Image Peel's
// fold starts 95 pixels before the corner: at frame 3 of 7 it has come to
// 49 (i + k <= 83 shows the new picture, beyond the curl the old one).
TEST(VeilshiftExamples, PerspectiveFrames) {
    Picture from(97, 61, false), to(97, 61, false);
    PaintFrom(from);
    PaintTo(to);
    auto F = [&](int x, int y) { return ColourAt(from, x, y); };
    auto T = [&](int x, int y) { return ColourAt(to, x, y); };
    auto blend255 = [&](int x, int y) {
        BYTE d[4];
        veilshift::BlendPixel(d, from.At(x, y), to.At(x, y), 255);
        return Colour{d[0], d[1], d[2]};
    };
    // Rows 27 .. 32 hold the six lines of "to" (line k from its row k * 61 / 6).
    const Picture flip = RenderFrameOf(13, {1}, 97, 61, 10, 5);
    auto flipRow = [&](int x, int y) -> std::optional<Colour> {
        if (y < 27 || y > 32)
            return kBlack;
        const Colour c = ColourAt(flip, x, y);
        for (int x2 = 0; x2 < 97; ++x2)
            if (T(x2, (y - 27) * 61 / 6) == c)
                return c;
        return kBlack;
    };
    CheckFrames({
        {"Flip, even count, first frame of the second half", 13, {1}, 97, 61, 10, 5, flipRow},
        {"Zoom Out, last frame", 34, {0}, 97, 61, 7, 6, blend255},
        {"Image Peel at frame 3",
         17,
         {0},
         97,
         61,
         7,
         3,
         [&](int x, int y) -> std::optional<Colour> {
             if (x + y <= 83)
                 return T(x, y);
             if (x + y > 143)
                 return F(x, y);
             return std::nullopt;
         }},
    });
}

// Polygon's wedges start at home for every side count, and a side count
// changed between two frames of one object draws as a fresh object would.
TEST(VeilshiftExamples, PolygonStartsWholeAndFollowsItsSideCount) {
    Picture from(97, 61, false), to(97, 61, false), dst(97, 61, false);
    PaintFrom(from);
    PaintTo(to);
    for (int sides = 3; sides <= 9; ++sides)
        EXPECT_TRUE(SameColours(RenderFrameOf(19, {0, sides}, 97, 61, 10, 0), from)) << sides;
    Transition polygon = MakeTransition(Veilshift(), 19);
    Side a(&from), b(&to);
    polygon->SetSize(97, 61);
    polygon->SetFrameCount(10);
    polygon->SetSources(&a, &b);
    polygon->Begin();
    for (int sides : {7, 4, 9}) {
        Setting(polygon.get(), "Sides")->m_nValue = sides;
        dst.Clear();
        ASSERT_EQ(polygon->Render(6, dst.Base(), dst.Stride()), 0);
        EXPECT_EQ(dst.Colours(), RenderFrameOf(19, {1, sides}, 97, 61, 10, 6).Colours()) << sides;
    }
}

// Wobble and Bulge are still at both ends and end on the blend of weight 255.
TEST(VeilshiftExamples, DistortionsRestAtTheEnds) {
    Picture from(97, 61, false), to(97, 61, false);
    PaintFrom(from);
    PaintTo(to);
    auto blend255 = [&](int x, int y) {
        BYTE d[4];
        veilshift::BlendPixel(d, from.At(x, y), to.At(x, y), 255);
        return Colour{d[0], d[1], d[2]};
    };
    CheckFrames({
        {"Wobble at frame 0",
         33,
         {30},
         97,
         61,
         9,
         0,
         [&](int x, int y) { return ColourAt(from, x, y); }},
        {"Wobble at the last frame", 33, {10}, 97, 61, 9, 8, blend255},
        {"Bulge at the last frame", 4, {}, 97, 61, 9, 8, blend255},
    });
}

// Spin turns 2B times, B = n / 25 (at least 1). A third of the way through
// (scale 1/9) it has turned B half turns: a picture red on the left, blue on
// the right shows the other way round for odd B. The middle frame of an odd
// count is black.
TEST(VeilshiftExamples, SpinTurnsWithTheFrameCount) {
    Picture halves(97, 61, false);
    halves.Paint([](int x, int, BYTE* c) {
        c[0] = x < 48 ? 0 : 255;
        c[1] = 0;
        c[2] = x < 48 ? 255 : 0;
        c[3] = 255;
    });
    const Colour red = {0, 0, 255}, blue = {255, 0, 0};
    const struct {
        int n, frame;
        bool turned;
    } cases[] = {{28, 9, true}, {52, 17, false}, {76, 25, true}, {100, 33, false}};
    for (const auto& c : cases) {
        const Picture out = RenderFrameOf(25, {0}, 97, 61, c.n, c.frame, &halves, &halves);
        EXPECT_EQ(ColourAt(out, 45, 30), c.turned ? blue : red) << c.n;
        EXPECT_EQ(ColourAt(out, 51, 30), c.turned ? red : blue) << c.n;
        EXPECT_EQ(ColourAt(out, 10, 30), kBlack) << c.n;
    }
    EXPECT_TRUE(AllColour(RenderFrameOf(25, {1}, 97, 61, 5, 2), kBlack));
}

// Ripples ends on the new picture, its last row and column included; Fire
// Ring's ring grows from nothing until its inner edge has passed the corners
// (58 pixels out at 97 x 61): at frame 4 of 9 the inner radius is 5 and the
// outer 52 (distances to the centre of the pixel's quadrant).
TEST(VeilshiftExamples, RipplesAndFireRingAtTheirEnds) {
    Picture from(97, 61, false), to(97, 61, false);
    PaintFrom(from);
    PaintTo(to);
    CheckFrames({
        {"Ripples at the last frame",
         20,
         {},
         97,
         61,
         9,
         8,
         [&](int x, int y) { return ColourAt(to, x, y); }},
        {"Fire Ring at frame 4",
         12,
         {},
         97,
         61,
         9,
         4,
         [&](int x, int y) -> std::optional<Colour> {
             const int dx = 48 - std::min(x, 96 - x), dy = 30 - std::min(y, 60 - y);
             if (dx * dx + dy * dy > 52 * 52)
                 return ColourAt(from, x, y);
             if (dx + dy < 5)
                 return ColourAt(to, x, y);
             return std::nullopt;
         }},
    });
}

// Trampoline starts from a tent, 1000 in the middle and 0 at the edges, on
// the still picture (frame 0 is "from"); its first wave step gives the
// field F = (the eight neighbours of the tent) / 4 inside the border, 0 on
// it, and frame 1 of a run of 9 (fully bent) shows "from" shifted by an
// eighth of F's slopes, less the slope along the row.
TEST(VeilshiftExamples, TrampolineBouncesFromItsTent) {
    constexpr int w = 41, h = 31;
    Picture from(w, h, false);
    PaintFrom(from);
    EXPECT_TRUE(SameColours(RenderFrameOf(28, {}, w, h, 9, 0, &from, &from), from));
    std::vector<int> tent(w * h, 0), field(w * h, 0);
    const int hw = w / 2 - 1, hh = h / 2 - 1;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            const float fy = 1 - static_cast<float>(std::abs(y - h / 2)) / hh;
            const float fx = 1 - static_cast<float>(std::abs(x - w / 2)) / hw;
            tent[y * w + x] = static_cast<int>(1000.0f * fx * fy);
        }
    for (int y = 2; y + 1 < h; ++y)
        for (int x = 2; x + 1 < w; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += dx || dy ? tent[(y + dy) * w + x + dx] : 0;
            field[y * w + x] = sum >> 2;
        }
    const Picture out = RenderFrameOf(28, {}, w, h, 9, 1, &from, &from);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = field[y * w + x];
            const int l = x + 1 < w ? c - field[y * w + x + 1] : 0;
            const int ly = y + 1 < h ? c - field[(y + 1) * w + x] : 0;
            const int sx = x + (l >> 3), sy = y + (ly >> 3);
            Colour want = kBlack;
            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                for (int i = 0; i < 3; ++i)
                    want[i] = std::clamp(from.At(sx, sy)[i] - l, 0, 255);
            if (ColourAt(out, x, y) != want && ++wrong <= 3)
                ADD_FAILURE() << x << "," << y;
        }
    EXPECT_EQ(wrong, 0);
}

// Fire Ring's colours: hue k / 3, lightness 2k, full saturation, as BGRA.
TEST(VeilshiftTables, FirePaletteRunsFromBlackThroughRedAndYellowToWhite) {
    BYTE palette[256][4];
    veilshift::FirePalette(palette);
    const struct {
        int k;
        std::array<int, 4> bgra;
    } cases[] = {
        {0, {0, 0, 0, 255}},         {30, {0, 28, 120, 255}},     {60, {0, 113, 240, 255}},
        {100, {145, 230, 255, 255}}, {128, {255, 255, 255, 255}}, {255, {255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        const BYTE* p = palette[c.k];
        EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), c.bgra) << c.k;
    }
}

// The stateful transitions: a second Begin on a used object gives the frames
// of a new one, and so does SetSize with the size unchanged (Trampoline's
// tent comes with Begin only). Each run is on a fresh thread, where the
// generator starts alike.
TEST(VeilshiftState, BeginAndSetSizeStartTheRunAfresh) {
    constexpr int kW = 97, kH = 61, kN = 12;
    Picture from(kW, kH, false), to(kW, kH, false);
    PaintFrom(from);
    PaintTo(to);
    Side a(&from), b(&to);
    for (int index : {12, 20, 28}) {
        SCOPED_TRACE(index);
        const RunResult fresh = RenderRun(index, {}, kW, kH, kN, false, false);
        Transition e = MakeTransition(Veilshift(), index);
        auto run = [&](auto restart) {
            std::vector<std::vector<BYTE>> frames;
            std::thread([&] {
                restart();
                Picture dst(kW, kH, false);
                for (int f = 0; f < kN; ++f) {
                    dst.Clear();
                    EXPECT_EQ(e->Render(f, dst.Base(), dst.Stride()), 0);
                    frames.push_back(dst.Colours());
                }
            }).join();
            return frames;
        };
        auto expectFresh = [&](const std::vector<std::vector<BYTE>>& frames) {
            EXPECT_EQ(frames[0], fresh.first);
            EXPECT_EQ(frames[kN / 2], fresh.middle);
            EXPECT_EQ(frames[kN - 1], fresh.last);
        };
        expectFresh(run([&] {
            e->SetSize(kW, kH);
            e->SetFrameCount(kN);
            e->SetSources(&a, &b);
            e->Begin();
        }));
        expectFresh(run([&] { e->Begin(); }));
        if (index != 28)
            expectFresh(run([&] { e->SetSize(kW, kH); }));
    }
}

// Pictures smaller than a rain drop (under 100 pixels across) still get
// their drops, inside the picture; every size renders, and by the third
// frame the waves show.
TEST(VeilshiftFaults, RipplesRainOnSmallPictures) {
    for (auto [w, h] :
         {std::pair{1, 1}, {2, 3}, {7, 5}, {20, 20}, {99, 99}, {100, 100}, {12, 150}}) {
        Picture from(w, h, false);
        PaintFrom(from);
        const Picture out = RenderFrameOf(20, {}, w, h, 6, 2, &from);
        EXPECT_TRUE(out.Untouched());
        int moved = 0;  // the last row and column are never drawn
        for (int y = 0; y + 1 < h; ++y)
            for (int x = 0; x + 1 < w; ++x)
                moved += ColourAt(out, x, y) != ColourAt(from, x, y);
        if (w >= 7 && h >= 5) {
            EXPECT_GT(moved, 0) << w << "x" << h << ": no drop shows";
        }
    }
}

// A size whose height fields would pass 4 GiB gets none: the frames fail
// without touching the destination, and a usable size afterwards draws again.
TEST(VeilshiftState, ASizeTooLargeForTheFieldsDrawsNothing) {
    Picture from(8, 4, false), to(8, 4, false), dst(8, 4, false);
    PaintFrom(from);
    PaintTo(to);
    Side a(&from), b(&to);
    for (int index : {20, 28}) {
        Transition e = MakeTransition(Veilshift(), index);
        e->SetSources(&a, &b);
        e->SetFrameCount(5);
        e->SetSize(70000, 70000);
        e->Begin();
        const std::vector<BYTE> before = dst.Block();
        EXPECT_EQ(e->Render(1, dst.Base(), dst.Stride()), 1) << index;
        EXPECT_EQ(dst.Block(), before) << index;
        e->SetSize(8, 4);
        e->Begin();
        EXPECT_EQ(e->Render(1, dst.Base(), dst.Stride()), 0) << index;
    }
}
