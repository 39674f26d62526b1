#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/render/ClipEntry.h"
#include "core/render/KeyTrack.h"
#include "tests/core/render/KeyFixtures.h"

namespace {

using Key = TrackKey<double>;

// The value of a chain of keys at frame: the stretch takes the earlier key's
// easing; outside the keys the nearest key's value.
double Expected(const std::vector<Key>& keys, int frame) {
    if (frame <= keys.front().frame)
        return keys.front().value;
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (frame <= keys[i].frame) {
            const Key &a = keys[i - 1], &b = keys[i];
            const double g = double(frame - a.frame) / (b.frame - a.frame);
            return a.value + (b.value - a.value) * keytest::Eased(a.easing, g);
        }
    return keys.back().value;
}

TEST(KeyTrack, EasingCurvesOnOneSegment) {
    const struct {
        int kind;
        int frame;  // of a segment from frame 0 (value 0) to 8 (value 1)
        double value;
    } cases[] = {
        {0, 4, 0.5},       {1, 4, 0.5},       {2, 4, 0.25},   {3, 4, 0.75},   {7, 4, 0.5},
        {0, 2, 0.25},      {1, 2, 0.1464466}, {2, 2, 0.0625}, {3, 2, 0.4375}, {-1, 6, 0.75},
        {1, 6, 0.8535534}, {2, 6, 0.5625},    {3, 6, 0.9375}, {2, 0, 0.0},    {3, 8, 1.0},
        {1, -5, 0.0},      {2, 12, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " frame " << c.frame);
        CKeyTrack<double>::Segment s{0.0, 1.0, 0, 8, 0.0, c.kind};
        EXPECT_NEAR(CKeyTrack<double>::Evaluate(s, c.frame), c.value, 1e-7);
        EXPECT_NEAR(s.current, c.value, 1e-7);
    }
}

TEST(KeyTrack, LookupsInAnyOrderFollowTheKeys) {
    CKeyTrack<double> track(255.0);
    EXPECT_EQ(track.Lookup(3), 255.0);  // a fresh track gives its default
    const std::vector<Key> keys = {{5, 2, 0.0}, {15, 0, 100.0}, {35, 1, 40.0}, {36, 3, 50.0}};
    ASSERT_TRUE(track.Build(keys));
    EXPECT_EQ(track.SegmentCount(), 3);
    int first = 0, end = 0;
    track.GetFrames(&first, &end);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(end, 37);
    // Forward, backward, jumps, and every key exactly (from either side).
    const int frames[] = {5,  6, 10, 14, 15, 16, 34, 35, 36, 35, 15, 14, 5,
                          30, 7, 36, 20, 16, 15, 35, 12, 33, 9,  36, 6};
    for (int f : frames) {
        SCOPED_TRACE(f);
        EXPECT_NEAR(track.Lookup(f), Expected(keys, f), 1e-9);
    }
    // Outside the keys nothing changes: the previous result comes back.
    EXPECT_NEAR(track.Lookup(20), Expected(keys, 20), 1e-9);
    EXPECT_NEAR(track.Lookup(4), Expected(keys, 20), 1e-9);
    EXPECT_NEAR(track.Lookup(37), Expected(keys, 20), 1e-9);
    EXPECT_NEAR(track.Lookup(-100), Expected(keys, 20), 1e-9);

    // Pairs ease per component.
    CKeyTrack<KeyPair> pair(KeyPair{1, 1});
    EXPECT_EQ(pair.Lookup(0), (KeyPair{1, 1}));
    pair.Build({{0, 3, KeyPair{0, 10}}, {4, 0, KeyPair{8, -10}}});
    const KeyPair mid = pair.Lookup(2);
    EXPECT_NEAR(mid.x, 6.0, 1e-12);
    EXPECT_NEAR(mid.y, -5.0, 1e-12);

    // One key builds no segment: lookups keep the previous value.
    track.Build({{0, 0, 7.0}});
    EXPECT_EQ(track.SegmentCount(), 0);
    EXPECT_NEAR(track.Lookup(0), Expected(keys, 20), 1e-9);
}

TEST(KeyTrack, EditsThatWouldCrossANeighbourFailAndChangeNothing) {
    // Keys at frames 0, 10, 20 with values 0, 100, 50; easings 2, 0, 0.
    const std::vector<Key> base = {{0, 2, 0.0}, {10, 0, 100.0}, {20, 0, 50.0}};
    enum Op { kReplace, kInsert, kRemove };
    const struct {
        const char* what;
        Op op;
        int index;
        int frame;
        bool ok;
        std::vector<Key> after;  // the chain afterwards when ok
    } cases[] = {
        {"replace onto the earlier key", kReplace, 1, 0, false, {}},
        {"replace onto the later key", kReplace, 1, 20, false, {}},
        {"replace beyond the later key", kReplace, 1, 25, false, {}},
        {"replace the first onto the second", kReplace, 0, 10, false, {}},
        {"replace the last onto the second", kReplace, 2, 10, false, {}},
        {"replace a key that does not exist", kReplace, 3, 30, false, {}},
        {"replace a negative index", kReplace, -1, 5, false, {}},
        {"replace inside", kReplace, 1, 4, true, {{0, 2, 0.0}, {4, 3, 70.0}, {20, 0, 50.0}}},
        {"replace the first", kReplace, 0, 3, true, {{3, 3, 70.0}, {10, 0, 100.0}, {20, 0, 50.0}}},
        {"replace the last further out",
         kReplace,
         2,
         30,
         true,
         {{0, 2, 0.0}, {10, 0, 100.0}, {30, 3, 70.0}}},
        {"insert at an existing key", kInsert, 0, 10, false, {}},
        {"insert at the segment's start", kInsert, 0, 0, false, {}},
        {"insert after the last key", kInsert, 2, 25, false, {}},
        {"insert outside its segment", kInsert, 0, 15, false, {}},
        {"insert inside",
         kInsert,
         1,
         15,
         true,
         {{0, 2, 0.0}, {10, 0, 100.0}, {15, 3, 70.0}, {20, 0, 50.0}}},
        {"remove the first", kRemove, 0, 0, false, {}},
        {"remove the last", kRemove, 2, 0, false, {}},
        {"remove beyond", kRemove, 5, 0, false, {}},
        {"remove inner joins with the earlier easing",
         kRemove,
         1,
         0,
         true,
         {{0, 2, 0.0}, {20, 0, 50.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CKeyTrack<double> track(0.0);
        track.Build(base);
        const Key k{c.frame, 3, 70.0};
        const BOOL ok = c.op == kReplace  ? track.ReplaceKey(c.index, k)
                        : c.op == kInsert ? track.InsertKey(c.index, k)
                                          : track.RemoveKey(c.index);
        EXPECT_EQ(bool(ok), c.ok);
        const std::vector<Key>& want = c.ok ? c.after : base;
        EXPECT_EQ(track.SegmentCount(), int(want.size()) - 1);
        int first = 0, end = 0;
        track.GetFrames(&first, &end);
        EXPECT_EQ(first, want.front().frame);
        EXPECT_EQ(end, want.back().frame + 1);
        for (int f = want.front().frame; f <= want.back().frame; ++f)
            ASSERT_NEAR(track.Lookup(f), Expected(want, f), 1e-9) << "frame " << f;
    }
}

// The key store of a picture clip on a 720 x 576 slide: a 640 x 480 bitmap
// fits at 1.125.
class KeyStoreTest : public ::testing::Test {
protected:
    void Make(int frames) {
        const int size[2] = {720, 576};
        store = std::make_unique<CIntKFStoreImg>(frames, size, 1, 1.0);
        ASSERT_TRUE(store->Source().LoadBitmapResource(207));
        store->Pipeline().SetFit(1, 0);
        store->Pipeline().UpdateGeometry();
        ASSERT_TRUE(store->ResetKeys());
    }
    BOOL Replace(int i, double t, int easing, double x, double y, double sx, double sy, double r,
                 double o) {
        const double p[2] = {x, y}, s[2] = {sx, sy};
        return store->ReplaceKey(i, t, easing, p, s, r, o);
    }
    BOOL Insert(int i, double t, double x) {
        const double p[2] = {x, 0}, s[2] = {1, 1};
        return store->InsertKey(i, t, 0, p, s, 0, 1);
    }
    std::vector<double> Times() const {
        std::vector<double> t;
        for (int i = 0; i < store->KeyCount(); ++i)
            t.push_back(store->GetKey(i).time);
        return t;
    }
    std::unique_ptr<CIntKFStoreImg> store;
};

TEST_F(KeyStoreTest, FreshKeysCoverTheSlideCentredAndFitted) {
    Make(100);
    CClipPZImage& pz = store->Pipeline();
    EXPECT_EQ(pz.GetStartFrame(), 0);
    EXPECT_EQ(pz.GetEndFrame(), 100);
    EXPECT_TRUE(pz.IsActiveAt(99));
    EXPECT_FALSE(pz.IsActiveAt(100));
    for (int f : {0, 50, 99}) {
        EXPECT_EQ(pz.PositionTrack().Lookup(f), (KeyPair{0, 0}));
        EXPECT_EQ(pz.ScaleTrack().Lookup(f), (KeyPair{1.125, 1.125}));
        EXPECT_EQ(pz.RotationTrack().Lookup(f), 0.0);
        EXPECT_EQ(pz.OpacityTrack().Lookup(f), 255.0);
    }
    EXPECT_EQ(Times(), (std::vector<double>{0, 1}));
}

TEST_F(KeyStoreTest, KeysTurnIntoInternalUnitsAndOpacityStaysLinear) {
    Make(100);
    ASSERT_TRUE(Replace(0, 0, 2, 0, 0, 1, 1, 0, 1));
    ASSERT_TRUE(Replace(1, 1, 0, 0.25, -0.5, 2, 1.5, 0.5, 0.5));
    CClipPZImage& pz = store->Pipeline();
    const KeyPair p = pz.PositionTrack().Lookup(99), s = pz.ScaleTrack().Lookup(99);
    EXPECT_NEAR(p.x, 0.25 * 720, 1e-9);
    EXPECT_NEAR(p.y, -0.5 * 576, 1e-9);
    EXPECT_NEAR(s.x, 2 * 1.125, 1e-9);
    EXPECT_NEAR(s.y, 1.5 * 1.125, 1e-9);
    EXPECT_NEAR(pz.RotationTrack().Lookup(99), M_PI / 2, 1e-12);
    EXPECT_NEAR(pz.OpacityTrack().Lookup(99), 127.5, 1e-9);
    // Halfway the eased tracks lag (quadratic ease-in), the opacity does not.
    const double g = 49.0 / 99;
    EXPECT_NEAR(pz.PositionTrack().Lookup(49).x, 180 * g * g, 1e-9);
    EXPECT_NEAR(pz.ScaleTrack().Lookup(49).y, 1.125 + 0.5 * 1.125 * g * g, 1e-9);
    EXPECT_NEAR(pz.RotationTrack().Lookup(49), M_PI / 2 * g * g, 1e-9);
    EXPECT_NEAR(pz.OpacityTrack().Lookup(49), 255 - 127.5 * g, 1e-9);

    // Turned a quarter the keys convert again: the crop's height lies along
    // the frame's width (480 x 640 fits 576 high at 0.9), a user scale
    // (2, 1.5) becomes (0.9 x 1.5, 2 x 0.9), and the base angle cancels the
    // half turn's quarter.
    ASSERT_TRUE(store->SetOrientation(1));
    const KeyPair turned = pz.ScaleTrack().Lookup(99);
    EXPECT_NEAR(turned.x, 0.9 * 1.5, 1e-9);
    EXPECT_NEAR(turned.y, 2 * 0.9, 1e-9);
    EXPECT_NEAR(pz.RotationTrack().Lookup(99), 0.0, 1e-12);
    // A new fit converts again too: stretch fills the frame.
    ASSERT_TRUE(store->SetFit(3));
    EXPECT_NEAR(pz.ScaleTrack().Lookup(99).x, 576.0 / 640 * 1.5, 1e-9);
    EXPECT_NEAR(pz.ScaleTrack().Lookup(99).y, 2 * 720.0 / 480, 1e-9);
}

TEST_F(KeyStoreTest, FrameCountGrowsAndShrinks) {
    Make(51);
    ASSERT_TRUE(Insert(0, 0.5, 0.5));
    EXPECT_EQ(Times(), (std::vector<double>{0, 0.5, 1}));
    CClipPZImage& pz = store->Pipeline();
    EXPECT_NEAR(pz.PositionTrack().Lookup(25).x, 360, 1e-9);
    EXPECT_NEAR(pz.PositionTrack().Lookup(24).x, 360 * 24 / 25.0, 1e-9);

    // 0, 25, 50 move to 0, 50, 100.
    EXPECT_TRUE(store->SetFrameCount(101));
    EXPECT_EQ(pz.GetEndFrame(), 101);
    int first = 0, end = 0;
    pz.PositionTrack().GetFrames(&first, &end);
    EXPECT_EQ(end, 101);
    EXPECT_NEAR(pz.PositionTrack().Lookup(50).x, 360, 1e-9);
    EXPECT_NEAR(pz.PositionTrack().Lookup(25).x, 180, 1e-9);
    EXPECT_NEAR(pz.PositionTrack().Lookup(75).x, 180, 1e-9);

    // Back to 51 in order, then down to 2 frames, where the keys at 0.5
    // and 1 fall on one frame: the conversion stops there and says so.
    EXPECT_TRUE(store->SetFrameCount(51));
    EXPECT_NEAR(pz.PositionTrack().Lookup(25).x, 360, 1e-9);
    EXPECT_FALSE(store->SetFrameCount(2));
    EXPECT_EQ(store->KeyCount(), 3);
}

TEST_F(KeyStoreTest, TheBuildersCallingOrderAndFailedEdits) {
    Make(100);
    // First record to key 0, last to key 1, then each one between after
    // the key before it.
    ASSERT_TRUE(Replace(0, 0.1, 0, -0.1, 0, 1, 1, 0, 1));
    ASSERT_TRUE(Replace(1, 0.9, 0, 0.3, 0, 1, 1, 0, 1));
    ASSERT_TRUE(Insert(0, 0.4, 0.1));
    ASSERT_TRUE(Insert(1, 0.6, 0.2));
    EXPECT_EQ(Times(), (std::vector<double>{0.1, 0.4, 0.6, 0.9}));
    // The clip is drawn from the first key's frame to the last's.
    EXPECT_EQ(store->Pipeline().GetStartFrame(), 10);
    EXPECT_EQ(store->Pipeline().GetEndFrame(), 90);
    EXPECT_NEAR(store->GetStartTime(), 0.1, 1e-12);
    EXPECT_NEAR(store->GetEndTime(), 0.9, 1e-12);

    // Refused edits leave the lists as they were.
    EXPECT_FALSE(Replace(2, 0.3, 0, 0, 0, 1, 1, 0, 1));  // before key 1
    EXPECT_FALSE(Insert(1, 0.6, 0));                     // on key 2
    EXPECT_FALSE(store->RemoveKey(0));
    EXPECT_FALSE(store->RemoveKey(3));
    EXPECT_EQ(Times(), (std::vector<double>{0.1, 0.4, 0.6, 0.9}));
    ASSERT_TRUE(store->RemoveKey(1));
    EXPECT_EQ(Times(), (std::vector<double>{0.1, 0.6, 0.9}));
    EXPECT_NEAR(store->GetKey(1).position.x, 0.2, 1e-12);
    // Frames from the times of the slide's 100 frames: 10, 59, 89.
    EXPECT_NEAR(store->Pipeline().PositionTrack().Lookup(59).x, 0.2 * 720, 1e-9);
}

}  // namespace
