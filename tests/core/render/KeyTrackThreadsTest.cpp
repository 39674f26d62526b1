#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/render/ClipEntry.h"

namespace {

// The layer's worker looks the tracks up for every frame while the
// user-interface thread moves, inserts and removes keys: every value seen
// lies between the values the keys ever had, and nothing tears.
TEST(KeyTrackThreads, LookupsDuringEditsSeeWholeValues) {
    const int size[2] = {720, 576};
    CIntKFStoreImg store(101, size, 1, 1.0);
    ASSERT_TRUE(store.Source().LoadBitmapResource(207));
    CClipPZImage& pz = store.Pipeline();
    pz.SetFit(1, 0);
    pz.UpdateGeometry();
    ASSERT_TRUE(store.ResetKeys());

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, seen{0};
    std::thread worker([&] {
        for (int f = 0; !stop.load(); f = (f + 7) % 101) {
            const KeyPair p = pz.PositionTrack().Lookup(f);
            const KeyPair s = pz.ScaleTrack().Lookup(f);
            const double o = pz.OpacityTrack().Lookup(f);
            // Positions 0..0.5 of the width, x and y moved together.
            if (p.x < -1e-9 || p.x > 360 + 1e-9 || std::abs(p.y - p.x * 576 / 720) > 1e-6 ||
                s.x < 1.125 - 1e-9 || s.x > 2 * 1.125 + 1e-9 || o < 127.5 - 1e-9 || o > 255)
                ++bad;
            ++seen;
        }
    });
    for (int round = 0; round < 2000; ++round) {
        const double p[2] = {(round % 5) * 0.1, (round % 5) * 0.1}, s[2] = {1.5, 1.5};
        store.ReplaceKey(1, 1.0, round % 4, p, s, 0, 0.5 + (round % 2) * 0.5);
        if (round % 3 == 0) {
            const double q[2] = {0.25, 0.25}, t[2] = {2, 2};
            store.InsertKey(0, 0.5, 1, q, t, 0, 1);
            store.SetFrameCount(round % 2 ? 101 : 61);
            store.RemoveKey(1);
        }
    }
    while (seen.load() < 1000)
        std::this_thread::yield();
    stop = true;
    worker.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
