/*
 * Checks a three-slot exchange in which a producer fills the back slot and publishes it while a
 * consumer takes the newest published slot to the front. The first test follows the slot numbers
 * on one thread. The second runs a producer thread against the test's own thread and looks for
 * frames that mix two writes or step backwards.
 */
#include "util/FrameSwap.h"

#include <array>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

TEST(FrameSwap, PublishAndTakeSwapOnce) {
    CFrameSwap swap;
    EXPECT_EQ(swap.GetFront(), 0);
    EXPECT_EQ(swap.GetReady(), 1);
    EXPECT_EQ(swap.GetBack(), 2);
    EXPECT_TRUE(swap.TakeReady());  // nothing ready: front stays
    EXPECT_EQ(swap.GetFront(), 0);

    EXPECT_TRUE(swap.PublishBack());
    EXPECT_EQ(swap.GetBack(), 1);
    EXPECT_TRUE(swap.TakeReady());
    EXPECT_EQ(swap.GetFront(), 2);
    EXPECT_TRUE(swap.TakeReady());  // a second take swaps nothing
    EXPECT_EQ(swap.GetFront(), 2);

    // Two publishes before a take: the newer slot reaches the front.
    swap.PublishBack();  // writes slot 1, back becomes 0
    // Before the first of these publishes front is 2, ready 0 and back 1. It leaves ready 1 and
    // back 0; the second leaves ready 0 and back 1, so the take brings slot 0 forward.
    int newest = swap.GetBack();
    swap.PublishBack();
    swap.TakeReady();
    EXPECT_EQ(swap.GetFront(), newest);
}

TEST(FrameSwap, ProducerAndConsumerNeverShareASlot) {
    constexpr int kFrames = 20000;
    constexpr int kWords = 64;
    CFrameSwap swap;
    std::array<std::array<std::atomic<int>, kWords>, 3> slots{};
    for (auto& slot : slots)
        for (auto& word : slot)
            word.store(-1);
    std::atomic<bool> done{false};

    std::thread producer([&] {
        for (int frame = 0; frame < kFrames; ++frame) {
            auto& slot = slots[swap.GetBack()];
            // Relaxed stores order nothing by themselves, so the reader sees whole frames only
            // through the swap's own synchronisation.
            for (auto& word : slot)
                word.store(frame, std::memory_order_relaxed);
            swap.PublishBack();
        }
        done = true;
    });

    int last = -1;
    int torn = 0, backwards = 0;
    // The flag is set after the last publish, so a frame may still be waiting when it turns true;
    // stopping on it alone could miss frame 19999.
    while (!done || swap.IsReady()) {
        swap.TakeReady();
        auto& slot = slots[swap.GetFront()];
        int first = slot[0].load(std::memory_order_relaxed);
        for (auto& word : slot)
            if (word.load(std::memory_order_relaxed) != first)
                ++torn;  // the producer was writing the slot we read
        if (first < last)
            ++backwards;
        last = first;
    }
    producer.join();

    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(last, kFrames - 1);
    std::array<bool, 3> used{};
    used[swap.GetFront()] = used[swap.GetReady()] = used[swap.GetBack()] = true;
    EXPECT_TRUE(used[0] && used[1] && used[2]);
}
