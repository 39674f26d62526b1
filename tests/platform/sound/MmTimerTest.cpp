/*
 * Runs periodic timers against a callback that records its calls in a Counter, reached through the
 * timer's user value. The callback runs on a thread other than the test's, so the fields are
 * atomic and the tests poll with WaitFor instead of trusting a schedule. What matters is the end
 * of a timer: no call may be running or still to come once a kill from outside has returned.
 */
#include "platform/sound/MmTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct Counter {
    std::atomic<int> calls{0};
    std::atomic<bool> inCall{false};
    std::atomic<UINT> killSelfAt{0};  // call number that kills its own timer
    std::atomic<int> slowCall{0};     // call number that takes 100 ms
};

void Count(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* c = reinterpret_cast<Counter*>(user);
    c->inCall = true;
    // Calls are numbered from 1, so the default 0 in slowCall and killSelfAt matches no call.
    const int n = ++c->calls;
    if (n == c->slowCall)
        std::this_thread::sleep_for(100ms);
    if (static_cast<UINT>(n) == c->killSelfAt) {
        EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    }
    c->inCall = false;
}

template <class F>
bool WaitFor(F done, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(MmTimer, RefusesWhatItCannotRun) {
    Counter c;
    const auto user = reinterpret_cast<DWORD_PTR>(&c);
    EXPECT_EQ(timeSetEvent(0, 1, Count, user, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(10, 1, nullptr, user, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(10, 1, Count, user, TIME_ONESHOT), 0u);
    EXPECT_EQ(timeKillEvent(123456), MMSYSERR_INVALPARAM);
    TIMECAPS caps{};
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
}

TEST(MmTimer, KillReturnsOnlyAfterTheCallInProgress) {
    Counter c;
    c.slowCall = 3;
    const UINT id = timeSetEvent(5, 1, Count, reinterpret_cast<DWORD_PTR>(&c), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // The count goes up before the 100 ms sleep, so seeing 3 here means the slow call has begun
    // and inCall is still set.
    ASSERT_TRUE(WaitFor([&] { return c.calls >= 3; }));
    EXPECT_TRUE(c.inCall);  // inside the slow call
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_FALSE(c.inCall);
    const int calls = c.calls;
    // Ten periods of 5 ms fit in this wait, so a timer still alive would raise the count.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(c.calls, calls);
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(MmTimer, ACallbackCanEndItsOwnTimer) {
    Counter c;
    c.killSelfAt = 2;
    const UINT id = timeSetEvent(5, 1, Count, reinterpret_cast<DWORD_PTR>(&c), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // The count reaches 2 before the callback kills its timer, so inCall must clear as well.
    ASSERT_TRUE(WaitFor([&] { return c.calls >= 2 && !c.inCall; }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(c.calls, 2);
    timeKillEvent(id);  // whether or not its thread has ended yet
}

}  // namespace
