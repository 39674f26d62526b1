// The caption-effect library scanned by the host's effect manager and
// driving real captions of the caption layer on the offline clock: the box
// of covered pixels of the whole caption per phase, and of each character.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>
#include <string>

#include "core/render/Effect.h"
#include "core/render/EffectMgr.h"
#include "core/render/TxtTracks.h"
#include "tests/core/render/TextFixtures.h"
#include "tests/support/TempDir.h"

using namespace texttest;
namespace fs = std::filesystem;

namespace {

constexpr COLORREF kFill = RGB(250, 220, 40), kOutline = RGB(20, 40, 200);

// The built library in a plug-ins folder of its own, and a manager over it.
class Library {
public:
    Library() : m_dir("pxvn-glyphra") {
        fs::copy_file(fs::path(PIXVANE_PLUGINS_DIR) / "Glyphra.so", m_dir / "Glyphra.so");
        mgr = std::make_unique<CEffectMgr>((m_dir.str() + "/").c_str());
    }
    // A fresh object of the n-th caption effect, owned by the manager.
    IGlyphra* Clone(int n) {
        CEffect* effect = mgr->GetEffect(2, n);
        CEffect* clone = effect ? effect->Clone() : nullptr;
        return clone ? clone->AsText() : nullptr;
    }

    std::unique_ptr<CEffectMgr> mgr;

private:
    pixvane::test::TempDir m_dir;
};

Library& Glyphra() {
    static Library lib;
    return lib;
}

CStyledString TwoLines(const char* text = "Glyphra\nCaptions") {
    return Text(text, 0x120, kFill, 3, kOutline);
}

// One caption of frames frames on a layer of its own, with an effect (or
// none) at that phase ratio.
class Scene {
public:
    Scene(IGlyphra* effect, int frames, double ratio = -1, const CStyledString& text = TwoLines(),
          double x = 0, double y = 0.05)
        : layer(&f.set, 1.0, &f.clock, TRUE, 1) {
        caption = layer.AddCaption(text, x, y, 0, frames / 25.0, ratio, effect, 0, 0);
        EXPECT_NE(caption, nullptr);
        layer.Start(0, 1);
    }
    const ImageView& Show(int frame) { return f.Show(frame); }
    Ink InkAt(int frame, const RECT* area = nullptr) {
        return Read(Show(frame), kFill, kOutline, area);
    }
    RECT CharRect(int n) const { return caption->GetCharGlyph(n)->GetRect(); }

    Frames f;
    CTxtTracks layer;
    CTxtRender* caption = nullptr;
};

double CentreX(const RECT& r) {
    return (r.left + r.right) / 2.0;
}
double CentreY(const RECT& r) {
    return (r.top + r.bottom) / 2.0;
}

// FNV-1a over every pixel.
std::uint64_t Hash(const ImageView& v) {
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < v.GetHeight(); ++y)
        for (int x = 0; x < v.GetWidth(); ++x)
            h = (h ^ At(v, x, y)) * 1099511628211ull;
    return h;
}

enum {
    kWipe = 0,
    kShake = 4,
    kStretch = 5,
    kScaleIn = 6,
    kType = 8,
    kScattered = 12,
    kScrollLeft = 23
};

}  // namespace

TEST(GlyphraCaptions, TheHostLoadsTheWholeTableWithItsTexts) {
    CEffectMgr& mgr = *Glyphra().mgr;
    ASSERT_EQ(mgr.GetEffectCount(2, TRUE), 27);
    std::set<std::string> shown;
    for (int n = 0; n < 27; ++n) {
        CEffect* e = mgr.GetEffect(2, n);
        ASSERT_NE(e, nullptr);
        std::string text;
        e->GetDisplayName(text);
        // Every text of the library is one the host's string map knows.
        for (char c : text)
            EXPECT_EQ(static_cast<unsigned char>(c) & 0x80, 0) << text;
        shown.insert(text);
    }
    EXPECT_EQ(shown.size(), 27u);
    EXPECT_TRUE(shown.count("Typewriter")) << "shown as the map names it";
}

TEST(GlyphraCaptions, EveryEffectAnimatesARealCaption) {
    // 30 frames, a third in each phase: 10 in, 10 held, 10 out.
    Scene plain(nullptr, 30);
    const Ink still = plain.InkAt(15);
    ASSERT_GT(still.solidText, 100);
    ASSERT_GT(still.solidOutline, 100);
    const std::uint64_t stillSum = Hash(plain.Show(15));
    for (int n = 0; n < 27; ++n) {
        IGlyphra* effect = Glyphra().Clone(n);
        ASSERT_NE(effect, nullptr);
        char name[64] = {};
        effect->GetName(name, 63);
        SCOPED_TRACE(name);
        Scene s(effect, 30);
        ASSERT_EQ(s.caption->GetCharGlyphCount(), effect->WantsGlyphs() ? 15 : 0);
        const Ink held = s.InkAt(15);
        if (n == kShake) {
            // Every character jitters by at most 0.01 of the frame.
            EXPECT_NEAR(held.box.left, still.box.left, 8);
            EXPECT_NEAR(held.box.top, still.box.top, 6);
            EXPECT_NEAR(held.covered, still.covered, still.covered / 5);
        } else {
            EXPECT_EQ(held.box.left, still.box.left);
            EXPECT_EQ(held.box.right, still.box.right);
            EXPECT_EQ(held.box.top, still.box.top);
            EXPECT_EQ(held.box.bottom, still.box.bottom);
            EXPECT_EQ(held.covered, still.covered);
        }
        // Coming in and going out the caption is not as it rests.
        for (int frame : {2, 6, 24, 28})
            EXPECT_NE(Hash(s.Show(frame)), stillSum) << frame;
    }
}

TEST(GlyphraCaptions, WipeShowsTheTextUpToItsEdge) {
    // 63 frames: 21 in, 21 held, 21 out. The rectangle the string's draw
    // covers, from the same caption drawn plainly.
    Scene plain(nullptr, 63);
    const Ink still = plain.InkAt(30);
    const RECT d = plain.caption->GetDrawn();
    Scene s(Glyphra().Clone(kWipe), 63);
    const int w = d.right - d.left;
    for (int i : {0, 5, 10, 15, 20}) {
        SCOPED_TRACE(i);
        const int x = d.left + w * i / 20;
        const Ink in = s.InkAt(i);
        if (x <= still.box.left) {
            EXPECT_TRUE(in.empty());
            continue;
        }
        EXPECT_EQ(in.box.left, still.box.left);
        EXPECT_LE(in.box.right, std::min<LONG>(x, still.box.right));
        EXPECT_GE(in.box.right, std::min<LONG>(x, still.box.right) - 0.1 * w);
        // Going out, the same share goes from the left.
        const Ink out = s.InkAt(42 + i);
        if (i == 20) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        if (i == 0) {
            EXPECT_EQ(out.covered, still.covered);
            continue;
        }
        EXPECT_EQ(out.box.right, still.box.right);
        EXPECT_GE(out.box.left, d.left + w * i / 20);
    }
}

TEST(GlyphraCaptions, ScrollAndStretchMoveAndWidenTheBox) {
    Scene plain(nullptr, 63);
    const Ink still = plain.InkAt(30);
    const RECT home = plain.caption->GetStringGlyph()->GetRect();
    Scene scroll(Glyphra().Clone(kScrollLeft), 63);
    // In from the right edge, linearly: (1 - p) of the way from W - left.
    for (int i : {14, 17, 20}) {
        const double p = i / 20.0;
        const Ink in = scroll.InkAt(i);
        EXPECT_NEAR(in.box.left, still.box.left + (1 - p) * (720 - home.left), 1.5) << i;
        EXPECT_EQ(in.box.top, still.box.top);
    }
    // Out toward the left edge, p of the way to -right.
    for (int i : {3, 6}) {
        const double p = i / 20.0;
        EXPECT_NEAR(scroll.InkAt(42 + i).box.right, still.box.right - p * home.right, 1.5) << i;
    }
    // At the end the text's box lies just outside; only the outline's outer
    // half may reach in.
    const Ink gone = scroll.InkAt(62);
    EXPECT_LE(gone.box.right, 2) << gone.box.left << ".." << gone.box.right;

    Scene stretch(Glyphra().Clone(kStretch), 63);
    EXPECT_TRUE(stretch.InkAt(0).empty()) << "clear at first";
    const Ink half = stretch.InkAt(10);  // p = 0.5: one and a half times as wide
    EXPECT_NEAR(half.width(), 1.5 * still.width(), 4);
    EXPECT_NEAR(CentreX(half.box), CentreX(still.box), 3);
    EXPECT_NEAR(half.height(), still.height(), 1);
    EXPECT_LT(half.maxAlpha, 160);
}

TEST(GlyphraCaptions, CharacterEffectsPlaceEachCharacter) {
    // "A B\nC D": 6 characters (the spaces keep the letters' cells apart);
    // 87 frames give a 29-frame in phase with steps of 4 frames.
    const CStyledString text = TwoLines("A B\nC D");
    const int letters[] = {0, 2, 3, 5};
    Scene rest(Glyphra().Clone(kScaleIn), 87, -1, text);
    ASSERT_EQ(rest.caption->GetCharGlyphCount(), 6);
    std::vector<Ink> full;
    for (int c = 0; c < 6; ++c) {
        const RECT r = rest.CharRect(c);
        full.push_back(rest.InkAt(28, &r));  // the phase's end: every character home
    }
    for (int c : letters)
        ASSERT_FALSE(full[std::size_t(c)].empty()) << c;

    // ScaleIn at frame 10 (step 2, 2 frames in): "A" home, "B" a quarter of
    // the way; at frame 14 "B" three quarters and "C" a quarter.
    Scene scale(Glyphra().Clone(kScaleIn), 87, -1, text);
    auto inCell = [&](Scene& s, int frame, int c) {
        const RECT r = s.CharRect(c);
        return s.InkAt(frame, &r);
    };
    struct Case {
        int frame, c;
        double u;
    } cases[] = {{10, 0, 1}, {10, 2, 0.25}, {14, 2, 0.75}, {14, 3, 0.25}, {28, 5, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << k.frame << ", character " << k.c);
        const Ink ink = inCell(scale, k.frame, k.c);
        const Ink& home = full[std::size_t(k.c)];
        EXPECT_NEAR(ink.width(), k.u * home.width(), 3);
        EXPECT_NEAR(ink.height(), k.u * home.height(), 3);
        EXPECT_NEAR(CentreX(ink.box), CentreX(home.box), 2);
        EXPECT_NEAR(CentreY(ink.box), CentreY(home.box), 2);
    }
    for (int c : {3, 5})
        EXPECT_TRUE(inCell(scale, 10, c).empty()) << c << " has not started";

    // Typewrite: t = 28 / 8 = 3.5, so frame 9 shows two characters and the
    // cursor, the string's width / 6, lies in the third's last two rows.
    Scene type(Glyphra().Clone(kType), 87, -1, text);
    const ImageView& v = type.Show(9);
    const RECT third = type.CharRect(2);
    const RECT whole = type.caption->GetStringGlyph()->GetRect();
    const int w = (whole.right - whole.left) / 6;
    for (int y : {third.bottom - 1, third.bottom - 2}) {
        EXPECT_TRUE(Solid(At(v, third.left, y), kFill)) << y;
        EXPECT_TRUE(Solid(At(v, third.left + w - 1, y), kFill)) << y;
        EXPECT_FALSE(Solid(At(v, third.left + w, y), kFill)) << y;
    }
    EXPECT_FALSE(Solid(At(v, third.left, third.bottom - 3), kFill));
    {
        const RECT r = type.CharRect(0);
        EXPECT_EQ(Read(v, kFill, kOutline, &r).covered, full[0].covered);
    }
    for (int c : {3, 5}) {
        const RECT r = type.CharRect(c);
        EXPECT_TRUE(Read(v, kFill, kOutline, &r).empty()) << c;
    }

    // Scattered: "B" comes from (9 / 100 - 0.5, 63 / 100 - 0.5) of the frame
    // about its centre; a quarter of the way home at frame 10.
    Scene scatter(Glyphra().Clone(kScattered), 87, -1, text);
    double ox = 0, oy = 0;
    scatter.caption->GetCharGlyph(2)->GetOrigin(&ox, &oy, nullptr);
    const double x = 360 + 720 * (ox + 0.75 * (-0.41 - ox));
    const double y = 288 - 576 * (oy + 0.75 * (0.13 - oy));
    const RECT around{LONG(x - 40), LONG(y - 40), LONG(x + 40), LONG(y + 40)};
    const Ink moving = scatter.InkAt(10, &around);
    ASSERT_FALSE(moving.empty());
    const RECT cell = rest.CharRect(2);
    EXPECT_NEAR(CentreX(moving.box), x + CentreX(full[2].box) - CentreX(cell), 2);
    EXPECT_NEAR(CentreY(moving.box), y + CentreY(full[2].box) - CentreY(cell), 2);
    EXPECT_NEAR(moving.width(), full[2].width(), 1);
    // And from the same point in a second run.
    Scene again(Glyphra().Clone(kScattered), 87, -1, text);
    EXPECT_EQ(again.InkAt(10, &around).box.left, moving.box.left);
}

TEST(GlyphraCaptions, TheStripToolDrawsEveryCaptionEffect) {
    pixvane::test::TempDir out("pxvn-caption-strips");
    const std::string cmd = std::string("'") + PIXVANE_EFFECT_STRIPS + "' '" + PIXVANE_PLUGINS_DIR +
                            "/Glyphra.so' '" + out.str() + "' 200 160 30 > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    int strips = 0;
    for (const auto& entry : fs::directory_iterator(out.path())) {
        SCOPED_TRACE(entry.path().filename().string());
        QImage strip(QString::fromStdString(entry.path().string()));
        ASSERT_EQ(strip.size(), QSize(5 * 200 + 4 * 4, 160));
        // The held frame in the middle shows the caption: its yellow text in
        // its blue outline, over the grey backdrop.
        int text = 0, outline = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 2 * 204; x < 2 * 204 + 200; ++x) {
                const QRgb c = strip.pixel(x, y);
                text += qRed(c) > 200 && qGreen(c) > 180 && qBlue(c) < 120;
                outline += qBlue(c) > qRed(c) + 60;
            }
        EXPECT_GE(text, 10);
        EXPECT_GT(outline, 100);
        ++strips;
    }
    EXPECT_EQ(strips, 27);
    EXPECT_TRUE(fs::exists(out / "8_Typewrite.png"));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(out.path(), ec))
        pixvane::test::KeepForLooking(entry.path());
}
