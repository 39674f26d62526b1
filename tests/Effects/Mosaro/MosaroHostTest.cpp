// The multi-picture plug-in in a plug-ins folder, scanned by the host's
// effect manager and drawn by the render model builder on the offline
// clock: the self-composing effects through the multi-picture layer, the
// key-frame effects through the pan-and-zoom layer. Each picture is a flat
// colour of the frame's shape, so its centre and size can be measured in
// the drawn frame and held against the placement or key frame it was given.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/model/Slide.h"
#include "core/render/Effect.h"
#include "core/render/EffectMgr.h"
#include "core/render/RenderModelBuilder.h"
#include "services/AppContext.h"
#include "tests/Effects/PluginFolder.h"
#include "tests/core/render/ClipFixtures.h"
#include "tests/core/render/TextFixtures.h"

namespace {

using pixvane::test::PluginFolder;

// The application's effect manager over a folder holding the library.
const PluginFolder& UseMosaro() {
    static PluginFolder folder("pxvn-mosaro-host");
    static const bool made = [] {
        folder.Add("Mosaro", "Mosaro.so");
        CAppContext::RegisterEffectMgr([] { return new CEffectMgr(folder.str().c_str()); },
                                       [](CEffectMgr* m) { delete m; });
        return true;
    }();
    EXPECT_TRUE(made);
    return folder;
}

// Frames of either row order on the offline clock.
struct Frames : texttest::Frames {
    Frames(int w, int h, bool bottomUp) : texttest::Frames(w, h, 25, 1000, bottomUp) {}
};

std::uint32_t Colour(int i) {  // 0xRRGGBB, far apart from each other and the background
    const std::uint32_t kColours[] = {0xE02020, 0x20C040, 0x3050F0, 0xF0D020,
                                      0xC040C0, 0x20D0D0, 0xF08020, 0x808080};
    return kColours[i % 8];
}

// A slide of n flat pictures of the frame's shape over a black background.
struct Slide {
    Slide(const cliptest::TempDir& dir, int n, int w, int h, const char* effect) {
        slide.SetPictureTime(4);
        slide.SetTransitionTime(1);
        slide.SetBackgroundColor(RGB(0, 0, 0));
        for (int i = 0; i < n; ++i) {
            const std::uint32_t c = Colour(i);
            const auto path = cliptest::WritePng(dir, "p" + std::to_string(i) + ".png", w, h,
                                                 [&](int, int) { return 0xFF000000u | c; });
            slide.InsertPictureItem(path.c_str(), -1);
        }
        slide.SetMultiEffect(effect);
    }
    CSlide slide;
};

int Nearest(const BYTE* p, int pictures) {
    int best = -1;  // the black background
    int bestDistance = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    for (int i = 0; i < pictures; ++i) {
        const std::uint32_t c = Colour(i);
        const int d0 = p[0] - int(c & 0xFF), d1 = p[1] - int(c >> 8 & 0xFF),
                  d2 = p[2] - int(c >> 16 & 0xFF);
        if (d0 * d0 + d1 * d1 + d2 * d2 < bestDistance) {
            bestDistance = d0 * d0 + d1 * d1 + d2 * d2;
            best = i;
        }
    }
    return best;
}
// The run of pixels nearer to picture i's colour than to the background or
// any other picture's, through pixel (x, y) along its row (across) or its
// column: first and last + 1. A pixel counts when the picture covers about
// half of it or more.
struct Run {
    int first, end;
};
Run RunThrough(const ImageView& v, int x, int y, bool across, int picture, int pictures) {
    auto in = [&](int k) {
        const int px = across ? k : x, py = across ? y : k;
        return Nearest(v.GetRow(py) + 4 * px, pictures) == picture;
    };
    const int size = across ? v.GetWidth() : v.GetHeight();
    int at = across ? x : y;
    if (at < 0 || at >= size || !in(at))
        return {0, 0};
    Run r{at, at + 1};
    while (r.first > 0 && in(r.first - 1))
        --r.first;
    while (r.end < size && in(r.end))
        ++r.end;
    return r;
}

// Pixels that are not the background.
int Drawn(const ImageView& v) {
    int n = 0;
    for (int y = 0; y < v.GetHeight(); ++y)
        for (int x = 0; x < v.GetWidth(); ++x) {
            const BYTE* p = v.GetRow(y) + 4 * x;
            n += p[0] + p[1] + p[2] > 0 ? 1 : 0;
        }
    return n;
}

// A picture placed at (x, y) with scale s covers s W x s H around
// (W/2 + x W, H/2 - y H): measured along its centre row and column, its
// extent is that within a pixel at each edge.
void ExpectPlaced(const ImageView& v, int picture, int pictures, double s, double x, double y,
                  const std::string& what) {
    SCOPED_TRACE(what);
    const int w = v.GetWidth(), h = v.GetHeight();
    const double cx = w / 2.0 + x * w, cy = h / 2.0 - y * h;
    const Run across = RunThrough(v, int(cx), int(cy), true, picture, pictures);
    const Run down = RunThrough(v, int(cx), int(cy), false, picture, pictures);
    ASSERT_GT(across.end, across.first) << "not at its centre";
    EXPECT_NEAR((across.first + across.end) / 2.0, cx, 1.0);
    EXPECT_NEAR((down.first + down.end) / 2.0, cy, 1.0);
    EXPECT_NEAR(across.end - across.first, s * w, 2.0);
    EXPECT_NEAR(down.end - down.first, s * h, 2.0);
}

// Draws a slide of five pictures with the effect in both row orders, through
// the multi-picture layer (composing) or the pan-and-zoom layer, and expects
// the same area covered at seven frames. One slide serves both orders: two
// builders of one slide (a preview and a disc build, say) show the same
// random layout.
void ExpectSameAreaInBothRowOrders(const cliptest::TempDir& dir, const std::string& name, int w,
                                   int h, bool composing) {
    SCOPED_TRACE(name);
    std::vector<int> drawn[2];
    Slide s(dir, 5, w, h, name.c_str());
    for (bool bottomUp : {true, false}) {
        Frames frames(w, h, bottomUp);
        CRenderModelBuilder builder(&frames.set, 1.0, &frames.clock);
        ASSERT_TRUE(builder.LoadSlide(&s.slide, nullptr, TRUE, TRUE, TRUE));
        int frameCount = 0;
        if (composing) {
            CSlideClipsAdj* layer = builder.GetMultiLayer();
            ASSERT_EQ(builder.GetActiveLayer(), layer);
            ASSERT_EQ(layer->GetEffect()->GetPictureCount(), 5);
            frameCount = layer->GetFrameCount();
        } else {
            ASSERT_EQ(builder.GetActiveLayer(), builder.GetPZLayer());
            frameCount = builder.GetPZLayer()->GetFrameCount();
        }
        ASSERT_GT(frameCount, 10);
        ASSERT_TRUE(builder.Start(0));
        for (int f = 1; f < frameCount; f += frameCount / 7)
            drawn[bottomUp].push_back(Drawn(frames.Show(f)));
        builder.Stop();
    }
    ASSERT_EQ(drawn[0].size(), drawn[1].size());
    int any = 0;
    for (std::size_t k = 0; k < drawn[0].size(); ++k) {
        any += drawn[1][k];
        // A composing effect shows a picture on every frame; a key-frame one
        // may fade them all out for a while.
        if (composing) {
            EXPECT_GT(drawn[1][k], 0) << "frame " << k;
        }
        EXPECT_NEAR(drawn[0][k], drawn[1][k], w + h) << "frame " << k;
    }
    EXPECT_GT(any, 0) << "nothing drawn";
}

}  // namespace

TEST(MosaroHost, TheManagerOffersTheLibrarysFullTable) {
    const PluginFolder& folder = UseMosaro();
    CEffectMgr mgr(folder.str().c_str());
    ASSERT_EQ(mgr.GetEffectCount(1, FALSE), 22);
    EXPECT_EQ(mgr.GetEffectCount(0, FALSE), 0);
    EXPECT_EQ(mgr.GetEffectCount(2, FALSE), 0);
    const char* kNames[22] = {"Simple Tile",
                              "Random Overlap",
                              "Random Overlap with Rotate",
                              "Card Spread",
                              "Card Spread and Tile",
                              "Card Spread with Rotate",
                              "Random Position",
                              "Row Shift",
                              "Row Shift with Fade",
                              "Row Shift by 2",
                              "Column Shift",
                              "Column Shift with Fade",
                              "Column Shift by 2",
                              "Row Zoom",
                              "Column Zoom",
                              "Float Two",
                              "Flow Zoom",
                              "Zoom Tile",
                              "Zoom Tile2",
                              "Circle Rotate",
                              "Circle with Changing Pic",
                              "Tile to Random"};
    for (int n = 0; n < 22; ++n) {
        SCOPED_TRACE(n);
        CEffect* e = mgr.GetEffect(1, n);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetIndex(), n);
        EXPECT_EQ(e->GetName(), kNames[n]);
        EXPECT_EQ(e->GetInsertIndex(), -1);
        EXPECT_EQ(e->GetPreferredPictureCount(), n == 18 ? 16 : 4);
        int count = 0;
        CEffectSetting* keys = e->GetKeyFrameSettings(3, &count);
        if (n < 17) {
            ASSERT_EQ(count, 3);
            EXPECT_EQ(keys[2].m_nType, CEffectSetting::kKeyFrames);
        } else {
            EXPECT_EQ(keys, e->GetSettings(&count)) << "its own parameters";
        }
    }
    std::string shown;
    mgr.GetEffect(1, 9)->GetDisplayName(shown);
    EXPECT_EQ(shown, "Row Shift by Two");
    EXPECT_EQ(mgr.FindEffect(1, "flow zoom", FALSE), mgr.GetEffect(1, 16));
}

TEST(MosaroHost, SelfComposingEffectsDriveTheMultiPictureLayerInBothRowOrders) {
    UseMosaro();
    cliptest::TempDir dir("pxvn-mosaro-compose");
    // Odd sizes: no row or column pairs up.
    for (const char* name :
         {"Zoom Tile", "Zoom Tile2", "Circle Rotate", "Circle with Changing Pic", "Tile to Random"})
        ExpectSameAreaInBothRowOrders(dir, name, 161, 91, true);
}

TEST(MosaroHost, ComposedPicturesLieWhereTheEffectPlacedThem) {
    UseMosaro();
    constexpr int W = 201, H = 113;
    cliptest::TempDir dir("pxvn-mosaro-places");
    Frames frames(W, H, true);  // the engine's frames are bottom-up
    CRenderModelBuilder builder(&frames.set, 1.0, &frames.clock);
    // Tile to Random starts each period at the wall: a 2 x 2 grid.
    Slide s(dir, 4, W, H, "Tile to Random");
    ASSERT_TRUE(builder.LoadSlide(&s.slide, nullptr, TRUE, TRUE, TRUE));
    CSlideClipsAdj* layer = builder.GetMultiLayer();
    ASSERT_TRUE(builder.Start(0));
    const int period = layer->GetFrameCount() / 4;
    for (int p = 0; p < 4; ++p) {
        const ImageView& v = frames.Show(p * period);
        for (int i = 0; i < 4; ++i) {
            double sx = 0, x = 0, y = 0;
            layer->GetEffectSrc(i)->GetPlacement(&sx, nullptr, &x, &y, nullptr, nullptr);
            EXPECT_NEAR(sx, 0.5, 1e-9);
            ExpectPlaced(v, i, 4, sx, x, y,
                         "period " + std::to_string(p) + ", picture " + std::to_string(i));
        }
    }
    // Mid period the current picture lies over the scatter at the centre.
    ExpectPlaced(frames.Show(period + period / 2), 1, 4, 0.75, 0, 0, "current");
    builder.Stop();

    // Circle Rotate at frame 0: the front picture, opaque and whole.
    Slide ring(dir, 4, W, H, "Circle Rotate");
    ASSERT_TRUE(builder.LoadSlide(&ring.slide, nullptr, TRUE, TRUE, TRUE));
    ASSERT_TRUE(builder.Start(0));
    ExpectPlaced(frames.Show(0), 0, 4, 0.5, 0, -0.125, "front of the ring");
    builder.Stop();
}

TEST(MosaroHost, KeyFrameEffectsMoveThePicturesOnThePanAndZoomLayerAsTheirKeysSay) {
    UseMosaro();
    constexpr int W = 181, H = 101;
    cliptest::TempDir dir("pxvn-mosaro-keys");
    Frames frames(W, H, true);
    CRenderModelBuilder builder(&frames.set, 1.0, &frames.clock);
    struct Case {
        const char* effect;
        int pictures;
        double time;                // on the slide's time line, where the keys hold still
        int key;                    // the key in force then
        std::vector<int> measured;  // pictures wholly in view then
    } cases[] = {{"Simple Tile", 4, 0.9, 3, {0, 1, 2, 3}},
                 {"Flow Zoom", 1, 0.375, 1, {0}},
                 {"Random Position", 4, 0.95, 2, {3}},
                 {"Card Spread", 1, 0.9, 2, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        Slide s(dir, c.pictures, W, H, c.effect);
        ASSERT_TRUE(builder.LoadSlide(&s.slide, nullptr, TRUE, TRUE, TRUE));
        ASSERT_EQ(builder.GetActiveLayer(), builder.GetPZLayer());
        ASSERT_TRUE(builder.Start(0));
        const int frameCount = builder.GetPZLayer()->GetFrameCount();
        const ImageView& v = frames.Show(int(std::lround(c.time * (frameCount - 1))));
        // The builder's own object keeps the records it drew with.
        CEffectSetting* keys = nullptr;
        int count = 0;
        EXPECT_EQ(builder.GetMultiEffect(&s.slide, &keys, &count), nullptr);
        ASSERT_EQ(count, c.pictures);
        for (int i : c.measured) {
            const KeyFrame& k = keys[i].GetKeyFrames()[c.key];
            ExpectPlaced(v, i, c.pictures, k.scale, k.x, k.y, "picture " + std::to_string(i));
        }
        builder.Stop();
    }
}

TEST(MosaroHost, EveryKeyFrameEffectDrawsOnThePanAndZoomLayerInBothRowOrders) {
    UseMosaro();
    cliptest::TempDir dir("pxvn-mosaro-every-key");
    CEffectMgr& mgr = *GetAppContext()->GetEffectMgr();
    for (int n = 0; n < 17; ++n)
        ExpectSameAreaInBothRowOrders(dir, mgr.GetEffect(1, n)->GetName(), 161, 91, false);
}
