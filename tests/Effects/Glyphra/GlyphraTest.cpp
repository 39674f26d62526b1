// The caption-effect library as the host loads it, driving glyphs that
// record every placement and draw: its table, the phase split, character
// timing and the placements of the effects at the frames where they are
// easy to tell apart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/Effects/Veil/VeilTest.h"

using namespace veiltest;

namespace {

Library& Glyphra() {
    static Library lib(BuiltPlugin("Glyphra"));
    return lib;
}

struct ReleaseText {
    void operator()(IGlyphraDLL* e) const { e->Release(); }
};
using Caption = std::unique_ptr<IGlyphraDLL, ReleaseText>;

Caption Make(int index) {
    IEffect* e = Glyphra().create(index);
    if (e == nullptr)
        return nullptr;
    EXPECT_EQ(e->GetKind(), 2);
    return Caption(static_cast<IGlyphraDLL*>(e));
}

// One draw: which glyph (-1 the string, else the character's index) and
// with what placement.
struct Draw {
    int glyph;
    double sx, sy, x, y, rotation, opacity;
};

// A glyph at a fixed home rectangle that logs its draws; draws fail once
// the log holds failAt entries. The image, when given, is the caption image.
class Glyph : public IEffectGlyphSrc {
public:
    Glyph(int id, EffectRect rect, std::vector<Draw>* log) : id(id), rect(rect), m_log(log) {}
    void SetPlacement(double sx, double sy, double x, double y, double rotation,
                      double opacity) override {
        m_next = Draw{id, sx, sy, x, y, rotation, opacity};
    }
    void GetOrigin(double* x, double* y, EffectRect* r) override {
        if (x)
            *x = ox;
        if (y)
            *y = oy;
        if (r)
            *r = rect;
    }
    int GetColor() override { return 0x00302010; }
    BOOL GetImage(void** bits, int* stride) override {
        if (image == nullptr)
            return 0;
        *bits = image->Base();
        *stride = image->Stride();
        return 1;
    }
    BOOL Render(EffectRect* drawn) override {
        if (failAt >= 0 && int(m_log->size()) >= failAt)
            return 0;
        m_log->push_back(m_next);
        if (drawn)
            *drawn = rect;
        if (image != nullptr)  // the drawn text: opaque white
            for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, image->h); ++y)
                for (int x = std::max(rect.left, 0); x < std::min(rect.right, image->w); ++x)
                    std::memset(image->At(x, y), 0xFF, 4);
        return 1;
    }

    int id;
    EffectRect rect;
    double ox = 0, oy = 0;
    Picture* image = nullptr;
    int failAt = -1;

private:
    std::vector<Draw>* m_log;
    Draw m_next{};
};

// A caption of k characters 20 pixels wide in a row from column 100, row
// 200..240 of a 720 x 576 frame, and its string glyph around them.
class Glyphs {
public:
    explicit Glyphs(int k, Picture* image = nullptr)
        : whole(-1, EffectRect{100, 200, 100 + 20 * k, 240}, &log) {
        whole.image = image;
        for (int i = 0; i < k; ++i) {
            chars.push_back(
                std::make_unique<Glyph>(i, EffectRect{100 + 20 * i, 200, 120 + 20 * i, 240}, &log));
            chars.back()->ox = -0.3 + 0.02 * i;
            chars.back()->oy = -0.1;
            chars.back()->image = image;
        }
        nodes.resize(chars.size());
        for (std::size_t i = 0; i < nodes.size(); ++i)
            nodes[i] = EffectGlyphNode{chars[i].get(), i ? &nodes[i - 1] : nullptr,
                                       i + 1 < nodes.size() ? &nodes[i + 1] : nullptr};
    }
    // The host's order of calls for one caption of frames frames.
    void Attach(IGlyphraDLL* e, int frames, double ratio, int w = 720, int h = 576) {
        e->Reset();
        e->SetSize(w, h);
        e->SetPhaseRatio(ratio);
        e->SetFrameCount(frames);
        e->SetGlyphs(&whole, e->WantsGlyphs() && !nodes.empty() ? &nodes[0] : nullptr);
    }
    // The draws of one frame.
    std::vector<Draw> Frame(IGlyphraDLL* e, int frame, int* result = nullptr) {
        log.clear();
        const int r = e->RenderFrame(frame);
        if (result)
            *result = r;
        return log;
    }

    std::vector<Draw> log;
    Glyph whole;
    std::vector<std::unique_ptr<Glyph>> chars;
    std::vector<EffectGlyphNode> nodes;
};

enum {
    kWipe = 0,
    kFade = 1,
    kPopin = 2,
    kPopout = 3,
    kShake = 4,
    kStretch = 5,
    kScaleIn = 6,
    kRotate = 7,
    kType = 8,
    kSpin = 9,
    kElasticH = 10,
    kElasticV = 11,
    kScattered = 12,
    kShiftLeft = 13,
    kShiftUp = 16,
    kCross = 17,
    kSplit = 18,
    kShadowLeft = 19,
    kScrollUp = 26,
};

}  // namespace

TEST(Glyphra, OffersItsTwentySevenCaptionEffects) {
    ASSERT_TRUE(Glyphra().ok());
    ASSERT_EQ(Glyphra().count(), 27);
    EXPECT_EQ(Glyphra().create(-1), nullptr);
    EXPECT_EQ(Glyphra().create(27), nullptr);
    struct Entry {
        const char* name;
        const char* text;
        int wants;
    } table[27] = {
        {"Wipe", "擦除", 0},          {"Fade", "淡变", 0},           {"Popin", "突进", 1},
        {"Popout", "突出", 1},        {"Shake", "震动", 1},          {"Stretch", "伸展", 0},
        {"ScaleIn", "扩大", 1},       {"Rotate", "旋转", 1},         {"Typewrite", "打字", 1},
        {"Spin", "纺缍", 0},          {"ElasticH", "弹性水平线", 1}, {"ElasticV", "弹性垂直线", 1},
        {"Scattered", "分散", 1},     {"Shift Left", "左移", 0},     {"Shift Right", "右移", 0},
        {"Shift Down", "下移", 0},    {"Shift Up", "上移", 0},       {"Cross", "交叉", 0},
        {"Split", "分割", 1},         {"Shadow Left", "左渐变", 0},  {"Shadow Right", "右渐变", 0},
        {"Shadow Down", "下渐变", 0}, {"Shadow Up", "上渐变", 0},    {"Scroll Left", "左卷", 0},
        {"Scroll Right", "右卷", 0},  {"Scroll Down", "下卷", 0},    {"Scroll Up", "上卷", 0},
    };
    for (int i = 0; i < 27; ++i) {
        SCOPED_TRACE(i);
        Caption e = Make(i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(NameOf(e.get()), table[i].name);
        char text[64] = {};
        EXPECT_EQ(e->GetDisplayName(text, sizeof text), int(std::strlen(table[i].text)));
        EXPECT_STREQ(text, table[i].text);
        EXPECT_EQ(e->WantsGlyphs(), table[i].wants);
        int n = -1;
        EXPECT_EQ(e->GetSettings(&n), nullptr);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(e->GetBitmap(), nullptr);
        EXPECT_EQ(e->Render(0, nullptr, 0), 1) << "captions draw through RenderFrame only";
    }
    // A short buffer: the name without a terminator, the text cut and ended.
    Caption e = Make(kScattered);
    char name[4] = {'x', 'x', 'x', 'x'};
    e->GetName(name, 4);
    EXPECT_EQ(std::string(name, 4), "Scat");
    // "弹性水平线" is five 3-byte characters: 8 bytes hold two whole ones.
    char cut[8];
    EXPECT_EQ(Make(10)->GetDisplayName(cut, sizeof cut), 6);
    EXPECT_STREQ(cut, "弹性");
}

TEST(Glyphra, SplitsTheFramesIntoComingInHoldingAndGoingOut) {
    struct Case {
        double ratio;
        int frames;
        int in, hold, out;
    } cases[] = {
        {0.25, 100, 25, 50, 25}, {-1, 100, 33, 34, 33},
        {-0.5, 7, 2, 3, 2},      {-1, 3, 0, 3, 0},  // a third of 3 is below 2: no in or out phase
        {0.01, 100, 0, 100, 0},  {0, 10, 0, 10, 0},
        {1e12, 10, 10, 0, 0},  // a share beyond the caption: never reaches the hold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ratio << " of " << c.frames);
        Glyphs g(0);
        Caption e = Make(kFade);
        g.Attach(e.get(), c.frames, c.ratio);
        std::vector<double> want;
        for (int i = 0; i < c.in; ++i)
            want.push_back(double(i) / (c.in - 1));
        want.insert(want.end(), std::size_t(c.hold), 1.0);
        for (int i = 0; i < c.out; ++i)
            want.push_back(double(c.out - 1 - i) / (c.out - 1));
        std::vector<double> got;
        for (int f = 0; f < c.frames; ++f) {
            int result = 0;
            const std::vector<Draw> d = g.Frame(e.get(), f, &result);
            EXPECT_EQ(result, 1);
            ASSERT_EQ(d.size(), 1u);
            EXPECT_EQ(d[0].glyph, -1);
            got.push_back(d[0].opacity);
        }
        EXPECT_EQ(got, want);
    }
}

TEST(Glyphra, CharacterEffectsWithoutCharactersDrawNothing) {
    for (int index : {kPopin, kShake, kType, kScattered, kSplit}) {
        SCOPED_TRACE(index);
        Caption e = Make(index);
        Glyphs g(0);
        g.Attach(e.get(), 30, -1);
        for (int f : {0, 12, 29}) {
            int result = 0;
            EXPECT_TRUE(g.Frame(e.get(), f, &result).empty());
            EXPECT_EQ(result, 1);
        }
        // Reset drops the list given before.
        Glyphs three(3);
        three.Attach(e.get(), 30, -1);
        EXPECT_FALSE(three.Frame(e.get(), 12).empty());
        e->Reset();
        EXPECT_TRUE(three.Frame(e.get(), 12).empty());
    }
}

TEST(Glyphra, AFailedDrawEndsTheFrame) {
    struct Case {
        int index;
        int frame;  // of a 30-frame caption, a third in each phase
    } cases[] = {{kCross, 3}, {kShadowLeft, 8}, {kPopin, 5}, {kShake, 15}, {kSplit, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Caption e = Make(c.index);
        Glyphs g(4);
        g.Attach(e.get(), 30, -1);
        const std::size_t all = g.Frame(e.get(), c.frame).size();
        ASSERT_GE(all, 2u);
        for (auto& glyph : g.chars)
            glyph->failAt = 1;
        g.whole.failAt = 1;
        int result = 1;
        EXPECT_EQ(g.Frame(e.get(), c.frame, &result).size(), 1u);
        EXPECT_EQ(result, 0);
    }
}

TEST(Glyphra, WholeCaptionPlacements) {
    Glyphs g(0);
    auto frame = [&](int index, int frames, double ratio, int f) {
        Caption e = Make(index);
        g.Attach(e.get(), frames, ratio);
        return g.Frame(e.get(), f);
    };
    // Spin over a 21-frame phase: half way it is upside down at 0.625 of its
    // size; a frame later the angle is counted from -1.
    std::vector<Draw> d = frame(kSpin, 63, -1, 10);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_DOUBLE_EQ(d[0].rotation, 1);
    EXPECT_DOUBLE_EQ(d[0].sx, 0.625);
    EXPECT_DOUBLE_EQ(d[0].opacity, 0.625);
    d = frame(kSpin, 63, -1, 11);
    EXPECT_NEAR(d[0].rotation, 2 * 0.55 - 2, 1e-12);

    // Shift Left of a caption from column 100 to 300 of 720.
    g.whole.rect = EffectRect{100, 200, 300, 240};
    d = frame(kShiftLeft, 60, -1, 0);
    EXPECT_DOUBLE_EQ(d[0].x, 620.0 / 720);
    EXPECT_EQ(d[0].y, 0);
    d = frame(kShiftLeft, 60, -1, 59);
    EXPECT_DOUBLE_EQ(d[0].x, -300.0 / 720);
    // Up over a 20-frame phase out: Scroll linear, Shift squared; toward b / H.
    for (int i : {0, 5, 19}) {
        const double p = i / 19.0;
        EXPECT_NEAR(frame(kScrollUp, 100, 0.2, 80 + i)[0].y, p * 240 / 576, 1e-12);
        EXPECT_NEAR(frame(kShiftUp, 100, 0.2, 80 + i)[0].y, p * p * 240 / 576, 1e-12);
    }
    // ... and in from below: the top's distance to the bottom edge.
    EXPECT_NEAR(frame(kScrollUp, 100, 0.2, 0)[0].y, (200.0 - 576) / 576, 1e-12);

    // Stretch: twice as wide and clear at the start, fading in as it narrows.
    d = frame(kStretch, 30, -1, 5);
    EXPECT_DOUBLE_EQ(d[0].sx, 2 - 5 / 9.0);
    EXPECT_EQ(d[0].sy, 1);
    EXPECT_DOUBLE_EQ(d[0].opacity, 5 / 9.0);

    // Cross: two copies from either edge.
    d = frame(kCross, 30, -1, 0);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_DOUBLE_EQ(d[0].x, 620.0 / 720);
    EXPECT_DOUBLE_EQ(d[1].x, -300.0 / 720);
    EXPECT_DOUBLE_EQ(d[0].opacity, 0.25);

    // Shadow Left over a 40-frame phase in: six copies with falling
    // opacities; the text lands once i / (n - 1) reaches 0.75.
    d = frame(kShadowLeft, 120, -1, 10);
    ASSERT_EQ(d.size(), 6u);
    for (int m = 0; m < 6; ++m)
        EXPECT_DOUBLE_EQ(d[std::size_t(m)].opacity, 0.5 + 0.5 * (6 - m) / 6);
    const int landing = int(std::ceil(0.75 * 39));
    EXPECT_GT(frame(kShadowLeft, 120, -1, landing - 1).back().x, 0);
    d = frame(kShadowLeft, 120, -1, landing);
    EXPECT_EQ(d.back().x, 0);
    EXPECT_EQ(d.back().opacity, 1);
    d = frame(kShadowLeft, 120, -1, 39);
    EXPECT_GT(d[d.size() - 2].x, 0) << "copy 5 is still on its way at the end of the phase";
}

TEST(Glyphra, CharacterTiming) {
    struct Want {
        int glyph;
        double scale, opacity;
    };
    struct Case {
        const char* what;
        int index, k, frames;
        double ratio;
        int frame;
        std::vector<Want> draws;
    } cases[] = {
        {"step 1, 2 frames in", kPopin, 3, 63, -1, 7, {{0, 1.9, 0.7}, {1, 3.4, 0.2}}},
        {"the first frame", kPopin, 3, 63, -1, 0, {{0, 4, 0}}},
        {"the end of the phase", kPopin, 3, 63, -1, 20, {{0, 1, 1}, {1, 1, 1}, {2, 1, 1}}},
        {"step 2 of 5 characters",
         kScaleIn,
         5,
         75,
         -1,
         10,
         {{0, 1, 1}, {1, 0.75, 0.75}, {2, 0.25, 0.25}}},
        {"going out walks back from the last",
         kPopout,
         3,
         63,
         -1,
         63 - 8,
         {{2, 1 + 3 * 0.7, 0.3}, {1, 1 + 3 * 0.2, 0.8}}},
        {"one character", kScaleIn, 1, 30, -1, 7, {{0, 7 / 9.0, 7 / 9.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Caption e = Make(c.index);
        Glyphs g(c.k);
        g.Attach(e.get(), c.frames, c.ratio);
        const std::vector<Draw> d = g.Frame(e.get(), c.frame);
        ASSERT_EQ(d.size(), c.draws.size());
        for (std::size_t i = 0; i < d.size(); ++i) {
            EXPECT_EQ(d[i].glyph, c.draws[i].glyph);
            EXPECT_NEAR(d[i].sx, c.draws[i].scale, 1e-9);
            EXPECT_NEAR(d[i].sy, c.draws[i].scale, 1e-9);
            EXPECT_NEAR(d[i].opacity, c.draws[i].opacity, 1e-9);
        }
    }
}

TEST(Glyphra, RotateElasticAndSplitPlacements) {
    // 2 characters over a 31-frame phase: steps of 10 frames; frame 14 is
    // 4 frames into step 1.
    Glyphs g(2);
    auto frame = [&](int index, int f) {
        Caption e = Make(index);
        g.Attach(e.get(), 93, -1);
        return g.Frame(e.get(), f);
    };
    std::vector<Draw> d = frame(kRotate, 14);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_NEAR(d[0].rotation, 0.7, 1e-12);
    EXPECT_NEAR(d[1].rotation, 0.2, 1e-12);
    d = frame(kRotate, 92 - 14);  // the same frame going out: last first, turning back
    EXPECT_EQ(d[0].glyph, 1);
    EXPECT_NEAR(d[0].rotation, 0.3, 1e-12);

    d = frame(kElasticH, 14);
    EXPECT_NEAR(d[0].sx, 4 - 3 * 0.4, 1e-12);
    EXPECT_NEAR(d[1].sx, 0.5 + 3.5 * 0.4, 1e-12);
    EXPECT_EQ(d[0].sy, 1);
    d = frame(kElasticV, 92 - 14);
    EXPECT_NEAR(d[0].sy, 1 + 3 * 0.4, 1e-12);
    EXPECT_NEAR(d[1].sy, 4 - 3.5 * 0.4, 1e-12);
    EXPECT_EQ(d[0].sx, 1);

    // Split: one step per character, the next one fading in between two
    // copies that part by its height.
    d = frame(kSplit, 14);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].opacity, 1);
    EXPECT_NEAR(d[1].opacity, 0.4, 1e-12);
    EXPECT_NEAR(d[2].y, 40.0 / 576 * 0.4, 1e-12);
    EXPECT_NEAR(d[3].y, -40.0 / 576 * 0.4, 1e-12);
    EXPECT_NEAR(d[2].opacity, 0.6, 1e-12);
    // One character at r = 0: invisible, its copies opaque in place.
    Glyphs one(1);
    Caption split = Make(kSplit);
    one.Attach(split.get(), 30, -1);
    d = one.Frame(split.get(), 0);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].opacity, 0);
    EXPECT_EQ(d[1].opacity, 1);
    EXPECT_EQ(d[1].y, 0);
}

TEST(Glyphra, ScatteredPointsRepeatAndShakeStaysSmall) {
    // The start points of every character, (x, y) / (1 - u) plus its home.
    auto points = [](IGlyphraDLL* e, Glyphs& g) {
        std::vector<std::vector<double>> out(g.chars.size());
        for (int f = 0; f < 20; ++f)
            for (const Draw& d : g.Frame(e, f))
                if (d.opacity < 1) {
                    const Glyph& c = *g.chars[std::size_t(d.glyph)];
                    out[std::size_t(d.glyph)].push_back(d.x / (1 - d.opacity) + c.ox);
                    out[std::size_t(d.glyph)].push_back(d.y / (1 - d.opacity) + c.oy);
                }
        return out;
    };
    Glyphs g(4);
    Caption a = Make(kScattered);
    g.Attach(a.get(), 60, -1);
    const auto first = points(a.get(), g);
    for (const auto& p : first) {
        ASSERT_GE(p.size(), 4u);
        for (std::size_t i = 2; i < p.size(); ++i)
            EXPECT_NEAR(p[i], p[i % 2], 1e-9) << "the same point on every frame";
        EXPECT_GE(p[0], -0.5);
        EXPECT_LE(p[0], 0.5);
    }
    // srand(234) gives 95, then 7 * 95 mod 101 = 59, then 9.
    EXPECT_NEAR(first[0][0], 0.45, 1e-9);
    EXPECT_NEAR(first[0][1], 0.09, 1e-9);
    EXPECT_NEAR(first[1][0], 0.09, 1e-9);
    EXPECT_NEAR(first[1][1], -0.41, 1e-9);
    // Another object, after other effects drew random numbers.
    Caption shake = Make(kShake);
    g.Attach(shake.get(), 60, -1);
    std::vector<double> jitter;
    for (int f = 20; f < 40; ++f)
        for (const Draw& d : g.Frame(shake.get(), f)) {
            for (double v : {d.x, d.y, d.rotation}) {
                EXPECT_GE(v, -0.01);
                EXPECT_LE(v, 0.01);
            }
            jitter.push_back(d.x);
        }
    EXPECT_EQ(jitter.size(), 80u) << "the hold shakes every character";
    EXPECT_NE(*std::min_element(jitter.begin(), jitter.end()),
              *std::max_element(jitter.begin(), jitter.end()));
    Caption b = Make(kScattered);
    g.Attach(b.get(), 60, -1);
    EXPECT_EQ(points(b.get(), g), first);

    // Shake in: the characters shown so far (one more each step); out: the
    // characters still there.
    g.Attach(shake.get(), 60, -1);
    EXPECT_EQ(g.Frame(shake.get(), 0).size(), 1u);
    EXPECT_EQ(g.Frame(shake.get(), 8).size(), 3u);  // steps of 3.8 frames
    const std::vector<Draw> out = g.Frame(shake.get(), 40 + 8);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].glyph, 1);
}

TEST(Glyphra, TypewriteDrawsACursorUnderTheNextCharacter) {
    for (bool bottomUp : {true, false}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        Picture image(720, 576, bottomUp);
        image.Clear();
        Glyphs g(4, &image);
        Caption e = Make(kType);
        g.Attach(e.get(), 75, -1);
        // A 25-frame phase: t = 4, so frame 9 shows two characters.
        const std::vector<Draw> d = g.Frame(e.get(), 9);
        ASSERT_EQ(d.size(), 2u);
        EXPECT_EQ(d[1].glyph, 1);
        // The cursor: the string's width / 4 = 20 pixels under the third
        // character (columns 140..159), in its last two rows.
        auto isCursor = [&](int x, int y) {
            const BYTE* p = image.At(x, y);
            return p[0] == 0x30 && p[1] == 0x20 && p[2] == 0x10 && p[3] == 0xFF;
        };
        int cursor = 0;
        for (int y = 0; y < 576; ++y)
            for (int x = 0; x < 720; ++x)
                if (isCursor(x, y)) {
                    EXPECT_TRUE(x >= 140 && x < 160 && y >= 238 && y < 240) << x << "," << y;
                    ++cursor;
                }
        EXPECT_EQ(cursor, 40);
        EXPECT_TRUE(image.Untouched());
        // Going out: the whole string fades.
        const std::vector<Draw> out = g.Frame(e.get(), 50 + 6);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].glyph, -1);
        EXPECT_DOUBLE_EQ(out[0].opacity, 18.0 / 24);
    }
    // A cursor past the frame's right edge is cut there.
    Picture image(130, 576, false);
    image.Clear();
    Glyphs g(4, &image);
    Caption e = Make(kType);
    g.Attach(e.get(), 75, -1, 130, 576);
    g.Frame(e.get(), 5);  // one character, the cursor under the second (120..139)
    EXPECT_EQ(image.At(129, 239)[0], 0x30);
    EXPECT_EQ(image.At(129, 238)[3], 0xFF);
    EXPECT_TRUE(image.Untouched());
}

TEST(Glyphra, WipeClearsTheDrawnTextBeyondItsEdge) {
    // The drawn rectangle of the string: columns 100..299, rows 200..239.
    struct Case {
        int frame;      // of a 63-frame caption: 21 in, 21 hold, 21 out
        int clearFrom;  // the cleared columns [clearFrom, clearTo)
        int clearTo;
    } cases[] = {
        {0, 100, 300},  {10, 200, 300}, {20, 300, 300}, {30, 300, 300},
        {42, 300, 300}, {52, 100, 200}, {62, 100, 300},
    };
    for (bool bottomUp : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.frame << (bottomUp ? " bottom-up" : ""));
            Picture image(360, 300, bottomUp);
            image.Clear();
            Glyphs g(0, &image);
            g.whole.rect = EffectRect{100, 200, 300, 240};
            Caption e = Make(kWipe);
            g.Attach(e.get(), 63, -1, 360, 300);
            int result = 0;
            g.Frame(e.get(), c.frame, &result);
            EXPECT_EQ(result, 1);
            int lit = 0, litFrom = 360, litTo = 0;
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 360; ++x)
                    if (image.At(x, y)[3] != 0) {
                        EXPECT_TRUE(y >= 200 && y < 240) << y;
                        ++lit;
                        litFrom = std::min(litFrom, x);
                        litTo = std::max(litTo, x + 1);
                    }
            const int cleared = c.clearTo - c.clearFrom;
            EXPECT_EQ(lit, (200 - cleared) * 40);
            if (lit > 0 && cleared > 0) {
                EXPECT_EQ(c.clearFrom == 100 ? litFrom : litTo,
                          c.clearFrom == 100 ? c.clearTo : c.clearFrom);
            }
            EXPECT_TRUE(image.Untouched());
        }
}
