// The pan-and-zoom slide layer drawing on the offline clock, read back and
// checked pixel by pixel against the tests' own model of the slide: the
// background colour and picture, clips moving by their key frames, clips
// out of their time, the edit modes; and the list rules of the layer base.

#include <gtest/gtest.h>

#include <vector>

#include "core/render/SlideClipsPZ.h"
#include "tests/core/render/SlideFixtures.h"
#include "tests/core/render/TextFixtures.h"

namespace {

using namespace slidetest;
using texttest::Frames;

constexpr int W = 360, H = 288;

// Loads the scene's clips and keys into a layer the way the builder does.
void Load(CSlideClipsPZ& layer, const cliptest::TempDir& dir, const Scene& s) {
    for (std::size_t i = 0; i < s.clips.size(); ++i) {
        const ClipModel& c = s.clips[i];
        const std::string path = WriteGradient(dir, "clip" + std::to_string(i) + ".png", c.picture);
        ASSERT_EQ(layer.AddPictureClip(path.c_str(), 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, FALSE), int(i));
        ASSERT_TRUE(layer.ResetKeys());
        auto put = [&](bool insert, int index, const KeyFrame& k) {
            return insert ? layer.InsertKey(index, UserKeyOf(k))
                          : layer.ReplaceKey(index, UserKeyOf(k));
        };
        ASSERT_TRUE(put(false, 0, c.keys.front()));
        ASSERT_TRUE(put(false, 1, c.keys.back()));
        for (std::size_t k = 1; k + 1 < c.keys.size(); ++k)
            ASSERT_TRUE(put(true, int(k) - 1, c.keys[k]));
    }
}

const Gradient kBackground{60, 72, 10, 3, 250, -3, 90};

// Three moving clips over a contained background picture, the colour in the
// bars beside it; the last clip enters half way through.
Scene ThreeClips() {
    Scene s{W, H, 125, 0x345678, &kBackground, 0, {}, -1, 0};
    s.clips.push_back({{120, 90, 20, 1.8, 30, 2.2, 200},
                       {Key(0, 0, -0.2, 0.15, 0.5, 0, 1), Key(1, 0, 0.2, -0.15, 1.0, 0, 0.5)}});
    s.clips.push_back({{80, 80, 240, -2.0, 30, 2.0, 40},
                       {Key(0, 1, 0.1, 0, 0.4, 0, 1), Key(0.5, 2, 0.3, 0.1, 0.6, 0.25, 0.8),
                        Key(1, 0, -0.1, -0.1, 0.3, 0.5, 1)}});
    s.clips.push_back(
        {{100, 60, 60, 1.5, 200, -2.5, 120},
         {Key(0.5, 0, 0, -0.25, 0.5, 0, 0.6), Key(1, 3, 0.25, 0.25, 0.5, -0.5, 0.6)}});
    return s;
}

void ExpectMatches(Frames& frames, const Scene& s, int f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const Compared c = Compare(frames.Show(f), s, f);
    EXPECT_LE(c.worst, 2) << "at " << c.worstX << "," << c.worstY;
    EXPECT_GT(c.checked, W * H / 2) << "most pixels lie clear of every edge";
}

TEST(SlideLayerPZ, DrawsBackgroundAndKeyFramedClipsAsTheClosedFormPlacesThem) {
    cliptest::TempDir dir("pxvn-slide");
    Frames frames(W, H);
    CSlideClipsPZ layer(&frames.set, 1.0, &frames.clock);
    Scene s = ThreeClips();
    // The keys are given for two seconds and must follow the slide to five.
    layer.SetDuration(2.0);
    layer.SetBackgroundColor(0x00345678);
    EXPECT_EQ(layer.GetBackgroundColor(), 0xFF345678u) << "always opaque";
    ASSERT_TRUE(layer.SetBackgroundPicture(WriteGradient(dir, "back.png", kBackground).c_str(), 0));
    ASSERT_NO_FATAL_FAILURE(Load(layer, dir, s));
    layer.SetDuration(5.0);
    EXPECT_EQ(layer.GetFrameCount(), 125);
    EXPECT_EQ(layer.GetKeyStore(1)->FrameOf(1.0), 124);
    layer.SelectClip(0);
    ASSERT_TRUE(layer.Start(0));
    for (int f : {0, 31, 62, 63, 100, 124})
        ExpectMatches(frames, s, f);

    // Moving the first keys moves the clips' entry: with every clip out of
    // its time the background picture shows alone.
    const double entry[2] = {0.8, 0.45};
    for (int i : {0, 1}) {
        KeyFrame& k = s.clips[i].keys.front();
        k.time = entry[i];
        const double position[2] = {k.x, k.y}, scale[2] = {k.scale, k.scale};
        ASSERT_TRUE(layer.SelectClip(i));
        ASSERT_TRUE(layer.ReplaceKey(0, k.time, k.easing, position, scale, k.rotation, k.opacity));
    }
    ExpectMatches(frames, s, 31);
    ExpectMatches(frames, s, 110);

    // Without the picture, the colour everywhere.
    layer.SetBackgroundColor(0xAA102030);
    s.background = nullptr;
    s.colour = 0x102030;
    ExpectMatches(frames, s, 40);
    ExpectMatches(frames, s, 120);
}

TEST(SlideLayerPZ, EditModesHighlightTheSelectedClipAndFadeTheOthers) {
    cliptest::TempDir dir("pxvn-slide-edit");
    Frames frames(W, H);
    CSlideClipsPZ layer(&frames.set, 1.0, &frames.clock);
    Scene s = ThreeClips();
    s.background = nullptr;
    layer.SetDuration(5.0);
    layer.SetBackgroundColor(s.colour);
    ASSERT_NO_FATAL_FAILURE(Load(layer, dir, s));
    ASSERT_TRUE(layer.SelectClip(1));
    ASSERT_TRUE(layer.Start(0));
    for (int mode : {1, 2, 0, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        ASSERT_TRUE(layer.SetEditMode(mode));
        EXPECT_EQ(layer.GetEditMode(), mode);
        s.editMode = mode;
        s.selected = 1;
        ExpectMatches(frames, s, 80);
    }
    // The band follows the selection.
    ASSERT_TRUE(layer.SelectClip(2));
    s.selected = 2;
    ExpectMatches(frames, s, 80);
    // An inactive selected clip draws no band.
    ExpectMatches(frames, s, 10);
}

TEST(SlideLayerPZ, SelectionAndRemovalFollowTheListRules) {
    cliptest::TempDir dir("pxvn-slide-list");
    Frames frames(W, H);
    CSlideClipsPZ layer(&frames.set, 1.0, &frames.clock);
    layer.SetDuration(1.0);
    const Gradient g{40, 30, 10, 5, 10, 5, 100};
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i)
        paths.push_back(WriteGradient(dir, "p" + std::to_string(i) + ".png", g));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(layer.AddPictureClip(paths[i].c_str(), 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, TRUE), i);
    const CSlideClipsBase::CIntClipPipeline* clips[3] = {layer.GetClip(0), layer.GetClip(1),
                                                         layer.GetClip(2)};
    const struct {
        int index;
        BOOL selected;
        int after;
    } selections[] = {{-1, TRUE, 2}, {-2, FALSE, -1}, {5, FALSE, -1}, {0, TRUE, 0}, {3, FALSE, -1}};
    for (const auto& c : selections) {
        EXPECT_EQ(layer.SelectClip(c.index), c.selected) << c.index;
        EXPECT_EQ(layer.GetSelectedIndex(), c.after) << c.index;
    }
    // A clip added after the selected one takes the selection; with none
    // selected it goes to the end.
    layer.SelectClip(0);
    ASSERT_EQ(layer.AddPictureClip(paths[0].c_str(), 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, FALSE), 1);
    EXPECT_EQ(layer.GetClip(2), clips[1]);
    ASSERT_TRUE(layer.RemoveSelectedClip(TRUE));
    EXPECT_EQ(layer.GetClip(1), clips[1]);

    // Removing index 1 of three: the former index 2 becomes the selected 1.
    ASSERT_TRUE(layer.SelectClip(1));
    ASSERT_TRUE(layer.RemoveSelectedClip(TRUE));
    EXPECT_EQ(layer.GetClipCount(), 2);
    EXPECT_EQ(layer.GetSelectedIndex(), 1);
    EXPECT_EQ(layer.GetClip(1), clips[2]);
    // Removing the last leaves no selection; without one nothing goes.
    ASSERT_TRUE(layer.RemoveSelectedClip(TRUE));
    EXPECT_EQ(layer.GetSelectedIndex(), -1);
    EXPECT_TRUE(layer.RemoveSelectedClip(TRUE));
    EXPECT_EQ(layer.GetClipCount(), 1);
    EXPECT_EQ(layer.GetClip(0), clips[0]);
    // Selection, key and clip edits fail without a selection.
    const double p[2] = {0, 0}, one[2] = {1, 1};
    EXPECT_FALSE(layer.ReplaceKey(0, 0, 0, p, one, 0, 1));
    EXPECT_FALSE(layer.SetClipCrop(0, 0, 0.5, 0.5));
    EXPECT_FALSE(layer.ResetKeys());
    // A picture that cannot be read is not added.
    EXPECT_EQ(layer.AddPictureClip((dir / "none.png").c_str(), 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, TRUE),
              -1);
    EXPECT_EQ(layer.GetClipCount(), 1);
    layer.Clear();
    EXPECT_EQ(layer.GetClipCount(), 0);
    EXPECT_EQ(layer.GetFrameCount(), 0);
    EXPECT_EQ(layer.GetBackgroundColor(), 0xFF000000u);
}

TEST(SlideLayerPZ, PicturesAreDecodedNoLargerThanTheirCropAndLoadFactorNeed) {
    cliptest::TempDir dir("pxvn-slide-cap");
    Frames frames(720, 576);
    CSlideClipsPZ layer(&frames.set, 1.0, &frames.clock);
    layer.SetDuration(1.0);
    pixvane::test::JpegOptions o;
    const std::string big = (dir / "big.jpg").string();
    pixvane::test::WriteFileBytes(
        big, pixvane::test::EncodeJpeg(cliptest::RasterOf(3000, 2400, cliptest::TestPattern), o));
    const struct {
        double crop, factor;
        int w, h;
    } cases[] = {{0.5, 0, 2880, 2304}, {1, 1, 720, 576}, {1, 0, 1440, 1152}, {0.25, 3, 3000, 2400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.crop) + " " + std::to_string(c.factor));
        layer.SelectClip(-2);
        const int i =
            layer.AddPictureClip(big.c_str(), 0, 0, 0, 0, 0, c.crop, c.crop, 0, 1, c.factor, FALSE);
        ASSERT_GE(i, 0);
        const ImageView& v = layer.GetClip(i)->GetSource()->GetSourceView();
        EXPECT_EQ(v.GetWidth(), c.w);
        EXPECT_EQ(v.GetHeight(), c.h);
    }
}

}  // namespace
