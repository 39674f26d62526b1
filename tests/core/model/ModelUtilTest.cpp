#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/model/ModelUtil.h"

using pixvane::model::NextRandom;
using pixvane::model::SeedRandom;

namespace {

std::vector<int> FirstFive() {
    std::vector<int> out;
    for (int i = 0; i < 5; ++i)
        out.push_back(NextRandom());
    return out;
}

}  // namespace

// The values the Windows C library's rand gives after srand(1): pinned here,
// not computed, so another generator cannot pass.
TEST(WindowsRand, GivesTheWindowsSequence) {
    const std::vector<int> windows = {41, 18467, 6334, 26500, 19169};
    std::vector<int> unseeded;
    std::thread([&] { unseeded = FirstFive(); }).join();
    EXPECT_EQ(windows, unseeded);  // a new thread starts as if seeded with 1

    SeedRandom(7);
    NextRandom();
    SeedRandom(1);
    EXPECT_EQ(windows, FirstFive());

    // Each thread has its own state.
    SeedRandom(1);
    NextRandom();
    std::thread([] { SeedRandom(99); }).join();
    EXPECT_EQ(18467, NextRandom());
}
