// The render model builder turning slides of the project model into running
// layers, read back on the offline clock: items with their key frames and
// the key editor's edits of them, the background, decode sizes from the
// zoom range, a multi-picture slide driven by the test plug-in's Grid
// effect, a key-frame effect, and the slide loader's worker replacing a
// request it had not taken.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/model/AssetLoader.h"
#include "core/model/Image.h"
#include "core/model/Slide.h"
#include "core/model/Video.h"
#include "core/render/AsyncSlideLoader.h"
#include "core/render/RenderModelBuilder.h"
#include "services/AppContext.h"
#include "tests/core/render/SlideFixtures.h"
#include "tests/core/render/TextFixtures.h"
#include "tests/support/Ffmpeg.h"

namespace {

using namespace slidetest;
using texttest::Frames;

constexpr int W = 360, H = 288;

// The application's effect manager over a plug-ins folder holding the test
// library, made before anything asks for it.
void UseTestEffects() {
    static pixvane::test::PluginFolder folder("pxvn-builder-fx");
    static const bool made = [] {
        folder.Add("TestPlugin", "TestPlugin.so");
        CAppContext::RegisterEffectMgr([] { return new CEffectMgr(folder.str().c_str()); },
                                       [](CEffectMgr* m) { delete m; });
        return true;
    }();
    ASSERT_TRUE(made);
    ASSERT_NE(GetAppContext()->GetEffectMgr()->FindEffect(1, "Grid", FALSE), nullptr);
}

// A slide of five seconds with one picture item per model clip, their key
// frames as the model has them.
struct SlideOf {
    SlideOf(const cliptest::TempDir& dir, const std::vector<ClipModel>& clips) {
        slide.SetPictureTime(4);
        slide.SetTransitionTime(1);
        for (std::size_t i = 0; i < clips.size(); ++i) {
            const std::string path =
                WriteGradient(dir, "item" + std::to_string(i) + ".png", clips[i].picture);
            CAlbumItem* item = slide.GetItem(slide.InsertPictureItem(path.c_str(), -1));
            item->ResetKeyFrames(TRUE);
            for (const KeyFrame& k : clips[i].keys)
                item->AddKeyFrameCopy(k);
            paths.push_back(path);
        }
    }
    CSlide slide;
    std::vector<std::string> paths;
};

const Gradient kBack{72, 48, 30, 2, 240, -4, 70};
const Gradient kPictures[4] = {{120, 90, 20, 1.8, 30, 2.2, 200},
                               {80, 80, 240, -2.0, 30, 2.0, 40},
                               {100, 60, 60, 1.5, 200, -2.5, 120},
                               {90, 90, 100, 1.0, 20, 2.0, 250}};

void ExpectMatches(Frames& frames, const Scene& s, int f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const Compared c = Compare(frames.Show(f), s, f);
    EXPECT_LE(c.worst, 2) << "at " << c.worstX << "," << c.worstY;
    EXPECT_GT(c.checked, W * H / 3);
}

TEST(RenderModelBuilder, ASlideOfKeyFramedItemsOverAStretchedBackgroundDrawsAsModelled) {
    cliptest::TempDir dir("pxvn-builder");
    Frames frames(W, H);
    CRenderModelBuilder builder(&frames.set, 1.0, &frames.clock);
    Scene s{W, H, 125, 0, &kBack, 3, {}, -1, 0};
    // Without key frames the fitted picture for the whole slide; one key
    // holds its placement for the whole slide.
    s.clips.push_back({kPictures[3], {Key(0, 0, 0, 0, 1, 0, 1), Key(1, 0, 0, 0, 1, 0, 1)}});
    s.clips.push_back(
        {kPictures[0], {Key(0, 1, -0.2, 0.1, 0.6, 0, 1), Key(1, 0, 0.2, -0.1, 0.9, 0.2, 0.7)}});
    s.clips.push_back({kPictures[1],
                       {Key(0.2, 0, 0.1, 0, 0.4, 0, 1), Key(0.6, 3, 0.3, 0.1, 0.7, -0.3, 0.8),
                        Key(0.9, 0, 0, -0.1, 0.3, 0, 1)}});
    s.clips.push_back(
        {kPictures[2], {Key(0, 0, 0.25, 0.2, 0.5, 0, 0.9), Key(1, 0, 0.25, 0.2, 0.5, 0, 0.9)}});
    SlideOf slide(dir, s.clips);
    slide.slide.GetItem(0)->ResetKeyFrames(TRUE);
    slide.slide.GetItem(3)->ResetKeyFrames(TRUE);
    slide.slide.GetItem(3)->AddKeyFrame(0.4, 0.25, 0.2, 0.5, 0, 0.9, 0, 0);
    CSlide& ordered = slide.slide;
    ordered.SetBackgroundKind(1);
    ordered.SetBackgroundPicture(WriteGradient(dir, "back.png", kBack));

    ASSERT_TRUE(builder.LoadSlide(&ordered, nullptr, TRUE, TRUE, TRUE));
    EXPECT_EQ(builder.GetActiveLayer(), builder.GetPZLayer());
    EXPECT_EQ(builder.GetPZLayer()->GetClipCount(), 4);
    EXPECT_EQ(builder.GetPZLayer()->GetSelectedIndex(), 0);
    EXPECT_TRUE(builder.GetPZLayer()->HasBackgroundPicture());
    ASSERT_TRUE(builder.Start(0));
    for (int f : {0, 20, 45, 74, 100, 124})
        ExpectMatches(frames, s, f);

    // A colour background from the slide, made opaque from its COLORREF.
    ordered.SetBackgroundKind(0);
    ordered.SetBackgroundColor(RGB(0x12, 0x34, 0x56));
    ASSERT_TRUE(builder.LoadSlide(&ordered, nullptr, TRUE, TRUE, TRUE));
    ASSERT_TRUE(builder.Start(0));
    EXPECT_EQ(builder.GetPZLayer()->GetBackgroundColor(), 0xFF123456u);
    s.background = nullptr;
    s.colour = 0x123456;
    ExpectMatches(frames, s, 60);
}

// Records of every easing kind, turning both ways, given to the model's
// items, then edited through the builder as the slide preview's key editor
// gives them: the frames show each picture where its records put it.
TEST(RenderModelBuilder, KeyFrameRecordsFromTheItemsAndTheKeyEditorPlaceThePictures) {
    cliptest::TempDir dir("pxvn-builder-keys");
    Frames frames(W, H);
    CRenderModelBuilder builder(&frames.set, 1.0, &frames.clock);
    Scene s{W, H, 125, 0x203040, nullptr, 0, {}, -1, 0};
    // A small picture in each quarter of the frame, moving a fifth of the
    // width and growing; a quarter of the way each eased picture lies seven
    // pixels or more from where a linear stretch would put it.
    const struct {
        int easing;
        double turn;  // half turns at the last key
        double x, y;  // the quarter's centre
    } rows[] = {{0, 0.2, -0.25, 0.25},
                {1, -0.2, 0.25, 0.25},
                {2, 0.15, -0.25, -0.25},
                {3, -0.15, 0.25, -0.25}};
    for (int i = 0; i < 4; ++i) {
        const auto& r = rows[i];
        s.clips.push_back({kPictures[i],
                           {Key(0, r.easing, r.x - 0.1, r.y, 0.3, 0, 1),
                            Key(1, 0, r.x + 0.1, r.y - 0.05, 0.4, r.turn, 0.6)}});
    }
    SlideOf slide(dir, s.clips);
    slide.slide.SetBackgroundColor(RGB(0x20, 0x30, 0x40));
    ASSERT_TRUE(builder.LoadSlide(&slide.slide, nullptr, TRUE, TRUE, TRUE));
    ASSERT_TRUE(builder.Start(0));
    for (int f : {31, 62, 93})
        ExpectMatches(frames, s, f);

    // The editor moves clip 2's last key earlier with the other turn, puts
    // an ease-out key between, and takes it out again.
    ASSERT_TRUE(builder.SelectClip(2));
    std::vector<KeyFrame>& keys = s.clips[2].keys;
    keys.back() = Key(0.8, 0, -0.2, -0.3, 0.35, -0.15, 0.8);
    ASSERT_TRUE(builder.ReplaceKey(1, keys.back()));
    keys.insert(keys.begin() + 1, Key(0.4, 3, -0.35, -0.2, 0.25, 0.1, 1));
    ASSERT_TRUE(builder.InsertKey(0, keys[1]));
    for (int f : {25, 62, 90, 110})
        ExpectMatches(frames, s, f);
    ASSERT_TRUE(builder.RemoveKey(1));
    keys.erase(keys.begin() + 1);
    ExpectMatches(frames, s, 62);
}

TEST(RenderModelBuilder, ItemsBecomeClipsWithTheirOrientationFitAndDecodeSize) {
    const struct {
        int r;
        BOOL h, v;
        int code;
    } codes[] = {{0, 0, 0, 0},  {0, 1, 0, 16}, {0, 0, 1, 18}, {0, 1, 1, 2},
                 {1, 0, 0, 1},  {1, 1, 0, 17}, {1, 0, 1, 19}, {1, 1, 1, 3},
                 {2, 0, 1, 16}, {3, 1, 0, 19}, {3, 0, 1, 17}, {2, 1, 1, 0}};
    for (const auto& c : codes)
        EXPECT_EQ(CRenderModelBuilder::OrientationCode(c.r, c.h, c.v), c.code) << c.r << c.h << c.v;
    EXPECT_EQ(CRenderModelBuilder::FitModeOf(1), 3);
    EXPECT_EQ(CRenderModelBuilder::FitModeOf(0), 1);
    EXPECT_EQ(CRenderModelBuilder::FitModeOf(2), 1);

    cliptest::TempDir dir("pxvn-builder-items");
    Frames frames(W, H);
    CRenderModelBuilder builder(&frames.set, 1.0, &frames.clock);
    const std::string big = (dir / "big.jpg").string();
    pixvane::test::WriteFileBytes(
        big, pixvane::test::EncodeJpeg(cliptest::RasterOf(2000, 1600, cliptest::TestPattern)));
    // The zoom range decides the decode size: beyond two to one, a point
    // three quarters of the way (geometrically) from smallest to largest.
    const struct {
        double from, to;
        int w;
    } zooms[] = {{1.0, 8.0, int(4.7568 * W)}, {1.0, 1.8, int(1.8 * W)}, {3.0, 3.0, int(3.0 * W)}};
    for (const auto& z : zooms) {
        SCOPED_TRACE(std::to_string(z.to));
        CSlide slide;
        slide.SetPictureTime(2);
        CAlbumItem* item = slide.GetItem(slide.InsertPictureItem(big.c_str(), -1));
        item->ResetKeyFrames(TRUE);
        item->AddKeyFrame(0, 0, 0, z.from, 0, 1, 0, 0);
        item->AddKeyFrame(1, 0, 0, z.to, 0, 1, 0, 0);
        item->SetRotation(1);
        item->SetFlip(FALSE, TRUE);
        item->SetFitMode(1);
        ASSERT_TRUE(builder.LoadSlide(&slide, nullptr, FALSE, TRUE, TRUE));
        const auto* clip = builder.GetPZLayer()->GetClip(0);
        ASSERT_NE(clip, nullptr);
        EXPECT_NEAR(clip->GetSource()->GetSourceView().GetWidth(), z.w, 2);
        EXPECT_EQ(clip->GetSource()->GetOrientation(), 19);
    }
    // A sample picture without its own bitmap shows bitmap 194.
    CSlide sample;
    sample.SetPictureTime(2);
    CImageSamp samp(1, -1);
    sample.InsertItem(&samp, -1);
    ASSERT_TRUE(builder.LoadSlide(&sample, nullptr, FALSE, TRUE, TRUE));
    CFrameSrcImage expected;
    ASSERT_TRUE(expected.LoadBitmapResource(194));
    const auto* clip = builder.GetPZLayer()->GetClip(0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetSource()->GetSourceView().GetWidth(), expected.GetSourceView().GetWidth());
    // A video trimmed to the end (length -1) plays to the clip's end; a
    // trimmed length stops there.
    const auto clipPath = dir / "clip.mp4";
    pixvane::test::FfmpegOnce("-f lavfi -i testsrc2=s=160x120:r=25:d=3 -pix_fmt yuv420p", clipPath);
    const struct {
        double length;
        int frames;
    } trims[] = {{-1, 63}, {1.0, 25}};
    for (const auto& t : trims) {
        SCOPED_TRACE(t.length);
        CSlide video;
        video.SetPictureTime(2);
        CVideo item(clipPath.string());
        ASSERT_TRUE(item.SetTrim(0.5, t.length));
        video.InsertItem(&item, -1);
        ASSERT_TRUE(builder.LoadSlide(&video, nullptr, FALSE, TRUE, TRUE));
        ASSERT_NE(builder.GetPZLayer()->GetClip(0), nullptr);
        auto* source = dynamic_cast<CFrameSrcVideo*>(builder.GetPZLayer()->GetClip(0)->GetSource());
        ASSERT_NE(source, nullptr);
        EXPECT_NEAR(source->GetReader().GetStartFrame(), 12.5, 0.5);
        EXPECT_NEAR(source->GetReader().GetLength(), t.frames, 1);
    }
    // A picture that cannot be read fails the load.
    CSlide missing;
    missing.SetPictureTime(2);
    missing.InsertPictureItem((dir / "none.jpg").c_str(), -1);
    EXPECT_FALSE(builder.LoadSlide(&missing, nullptr, FALSE, TRUE, TRUE));
    EXPECT_TRUE(builder.LoadSlide(nullptr, nullptr, FALSE, TRUE, TRUE));
    EXPECT_EQ(builder.GetPZLayer()->GetClipCount(), 0);
}

// Where the Grid effect puts picture j of n: a cell of a d x d grid.
ClipModel GridCell(const Gradient& g, int j, int n) {
    int d = 1;
    while (d * d < n)
        ++d;
    const int rows = (n + d - 1) / d;
    const double x = (1.0 / d) * (j % d) + (0.5 / d - 0.5);
    const double y = (0.5 - 0.5 / rows) - (1.0 / rows) * (j / d);
    return {g, {Key(0, 0, x, y, 1.0 / d, 0, 1), Key(1, 0, x, y, 1.0 / d, 0, 1)}};
}

// A builder and a slide of three pictures in the Grid's cells, carrying
// that multi-picture effect.
struct ThreePictures {
    explicit ThreePictures(const char* effect) { slide.slide.SetMultiEffect(effect); }
    cliptest::TempDir dir{"pxvn-builder-multi"};
    Frames frames{W, H};
    CRenderModelBuilder builder{&frames.set, 1.0, &frames.clock};
    std::vector<ClipModel> items{GridCell(kPictures[0], 0, 3), GridCell(kPictures[1], 1, 3),
                                 GridCell(kPictures[2], 2, 3)};
    SlideOf slide{dir, items};
};

TEST(RenderModelBuilder, AMultiPictureSlideIsDrawnByItsEffectThroughThePictureSources) {
    ASSERT_NO_FATAL_FAILURE(UseTestEffects());
    ThreePictures t("Grid");
    auto& [dir, frames, builder, items, slide] = t;
    slide.slide.SetBackgroundColor(RGB(0x20, 0x40, 0x60));
    ASSERT_TRUE(builder.LoadSlide(&slide.slide, nullptr, TRUE, TRUE, TRUE));
    CSlideClipsAdj* layer = builder.GetMultiLayer();
    ASSERT_EQ(builder.GetActiveLayer(), layer);
    ASSERT_NE(layer->GetEffect(), nullptr);
    EXPECT_EQ(layer->GetEffect()->GetPictureCount(), 3) << "handed over in list order";
    ASSERT_TRUE(builder.Start(0));
    Scene s{W, H, 125, 0x204060, nullptr, 0, items, -1, 0};
    ExpectMatches(frames, s, 30);

    // A picture added while picture 1 is selected becomes picture 2 in the
    // layer and in the effect.
    CImage extra(WriteGradient(dir, "extra.png", kPictures[3]));
    ASSERT_TRUE(builder.SelectClip(1));
    ASSERT_EQ(builder.AddItemClip(&extra, nullptr, TRUE, 1, 1), 2);
    s.clips = {GridCell(kPictures[0], 0, 4), GridCell(kPictures[1], 1, 4),
               GridCell(kPictures[3], 2, 4), GridCell(kPictures[2], 3, 4)};
    ExpectMatches(frames, s, 40);

    // The effect decides what goes: without a selection it refuses.
    ASSERT_FALSE(builder.SelectClip(-2));
    EXPECT_FALSE(builder.RemoveClip(TRUE));
    EXPECT_EQ(layer->GetClipCount(), 4);
    ASSERT_TRUE(builder.SelectClip(0));
    EXPECT_TRUE(builder.RemoveClip(TRUE));
    EXPECT_EQ(layer->GetEffect()->GetPictureCount(), 3);
    s.clips = {GridCell(kPictures[1], 0, 3), GridCell(kPictures[3], 1, 3),
               GridCell(kPictures[2], 2, 3)};
    ExpectMatches(frames, s, 50);

    // A source keeps the placement given in user units.
    IMosaroiSrc* source = layer->GetEffectSrc(0);
    ASSERT_NE(source, nullptr);
    source->SetPlacement(2, 2, 0.25, -0.25, 0.5, 0.5);
    double got[6] = {};
    source->GetPlacement(&got[0], &got[1], &got[2], &got[3], &got[4], &got[5]);
    const double want[6] = {2, 2, 0.25, -0.25, 0.5, 0.5};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9) << i;
    source->GetPlacement(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The frames are bottom-up, so the picture's rows come with a negative
    // stride; the rectangle holds the drawn picture.
    void* bits = nullptr;
    int stride = 0;
    EffectRect rect{0, 0, 0, 0};
    ASSERT_TRUE(source->GetImage(10, &bits, &stride, &rect));
    EXPECT_LT(stride, 0);
    EXPECT_NE(bits, nullptr);
    EXPECT_GT(rect.right - rect.left, 0);
    builder.Reset(TRUE);
    EXPECT_EQ(layer->GetEffect(), nullptr);
}

TEST(RenderModelBuilder, AKeyFrameEffectMovesTheItemsOnThePanAndZoomLayer) {
    ASSERT_NO_FATAL_FAILURE(UseTestEffects());
    ThreePictures t("Simple Tile");
    auto& [dir, frames, builder, items, slide] = t;
    ASSERT_TRUE(builder.LoadSlide(&slide.slide, nullptr, TRUE, TRUE, TRUE));
    ASSERT_EQ(builder.GetActiveLayer(), builder.GetPZLayer());
    for (int i = 0; i < 3; ++i) {
        const UserKey first = builder.GetPZLayer()->GetKeyStore(i)->GetKey(0);
        const UserKey last = builder.GetPZLayer()->GetKeyStore(i)->GetKey(1);
        EXPECT_EQ(first.position.x, i);
        EXPECT_EQ(last.scale.x, 1.0 / 3);
    }
    // A name the manager does not know leaves the items' own key frames,
    // and a slide naming a library outside the plug-ins folder, by path or
    // by a name that folder lacks, never makes it load.
    const pixvane::test::PluginFolder outside("pxvn-builder-planted");
    const auto planted = outside.Add("MarkerPlugin", "Planted.so");
    const std::string names[] = {"TestPlugin.so:Removed", planted.string() + ":Grid",
                                 "Planted.so:Grid", "../" + planted.filename().string() + ":Grid"};
    Scene s{W, H, 125, 0, nullptr, 0, items, -1, 0};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        slide.slide.SetMultiEffect(name.c_str());
        ASSERT_TRUE(builder.LoadSlide(&slide.slide, nullptr, TRUE, TRUE, TRUE));
        ASSERT_EQ(builder.GetActiveLayer(), builder.GetPZLayer());
        EXPECT_FALSE(pixvane::test::IsLoaded(planted));
    }
    ASSERT_TRUE(builder.Start(0));
    ExpectMatches(frames, s, 70);
}

// Hands nothing over, but holds the loader's worker inside the first load
// until released, and notes every name asked for.
class HeldAssets : public IAssetLoader {
public:
    BOOL LoadAsset(const char* name, void**, int*) override {
        std::unique_lock lock(m_mutex);
        asked.push_back(name);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released; });
        return FALSE;
    }
    void WaitAsked(std::size_t n) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return asked.size() >= n; });
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    std::vector<std::string> Asked() {
        std::lock_guard lock(m_mutex);
        return asked;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> asked;
    bool m_released = false;
};

TEST(AsyncSlideLoader, ANewerRequestReplacesOneNotYetTaken) {
    cliptest::TempDir dir("pxvn-loader");
    Frames frames(W, H);
    CRenderModelBuilder builder(&frames.set, 1.0, &frames.clock);
    CSlide slides[3];
    std::string paths[3];
    const std::uint32_t colours[3] = {0xFFC01010u, 0xFF10C010u, 0xFF1010C0u};
    for (int i = 0; i < 3; ++i) {
        paths[i] = cliptest::WritePng(dir, "s" + std::to_string(i) + ".png", 40, 30, [&](int, int) {
                       return colours[i];
                   }).string();
        slides[i].SetPictureTime(2);
        slides[i].InsertPictureItem(paths[i].c_str(), -1);
    }
    HeldAssets assets;
    frames.clock.SetPosition(5, TRUE);
    builder.LoadSlideAsync(&slides[0], &assets, FALSE, 0);
    assets.WaitAsked(1);
    // Both arrive while the first load runs; only the newer is taken.
    builder.LoadSlideAsync(&slides[1], &assets, FALSE, 0);
    builder.LoadSlideAsync(&slides[2], &assets, FALSE, 0);
    assets.Release();
    ASSERT_TRUE(builder.GetLoader()->WaitAll());
    EXPECT_EQ(assets.Asked(), (std::vector<std::string>{paths[0], paths[2]}));
    EXPECT_EQ(builder.GetSlide(), &slides[2]);
    // The loaded slide runs on the clock from the frame it was asked for.
    EXPECT_EQ(cliptest::PixelAt(frames.Front(), W / 2, H / 2), colours[2]);
    EXPECT_EQ(cliptest::PixelAt(frames.Show(9), W / 2, H / 2), colours[2]);

    // A slide that cannot be loaded leaves transparent black.
    CSlide broken;
    broken.SetPictureTime(2);
    broken.InsertPictureItem((dir / "none.png").c_str(), -1);
    builder.LoadSlideAsync(&broken, nullptr, FALSE, 0);
    ASSERT_TRUE(builder.GetLoader()->WaitAll());
    EXPECT_EQ(cliptest::PixelAt(frames.Front(), W / 2, H / 2), 0u);
    builder.Reset(TRUE);
}

}  // namespace
