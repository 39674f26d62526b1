/*
 * Checks the Windows-style events, threads, locks and clocks that Sync.h offers. Events are tested
 * for what a wait takes: a manual event stays set, an automatic one is used up by the wait it
 * satisfies. Threads are waited on through the same handles and keep their exit code. Tests with a
 * second thread hold it back with an event or a lock, so that the state before and after its
 * release can be seen.
 */
#include "platform/win/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// An upper bound in milliseconds for waits that should end much sooner; only a failing test uses
// it up.
constexpr DWORD kLong = 10000;

TEST(Events, ManualAndAutoReset) {
    // The two results expected from waits right after creation, before the event is set by hand.
    struct Case {
        BOOL manual;
        BOOL initial;
        DWORD firstWait;
        DWORD secondWait;
    };
    const Case cases[] = {
        {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},  // stays set
        {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},  // taken by the first wait
        {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "manual " << c.manual << " initial " << c.initial);
        HANDLE e = CreateEvent(c.manual, c.initial);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(WaitForSingleObject(e, 0), c.firstWait);
        EXPECT_EQ(WaitForSingleObject(e, 10), c.secondWait);
        EXPECT_TRUE(SetEvent(e));
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(e, 0), c.manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
        EXPECT_TRUE(SetEvent(e));
        EXPECT_TRUE(ResetEvent(e));
        // Without the reset, the set just before would satisfy this wait for both kinds.
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
        EXPECT_TRUE(CloseHandle(e));
    }
}

TEST(Events, OneSetOfAnAutoEventReleasesOneWaiter) {
    CEvent e;  // auto-reset, not set
    std::atomic<int> released{0}, timedOut{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            // An automatic event stays set until a wait takes it, so it does not matter whether
            // SetEvent runs before or after the threads get here. The one that misses it gives up
            // after 500 ms.
            DWORD r = WaitForSingleObject(e, 500);
            (r == WAIT_OBJECT_0 ? released : timedOut)++;
        });
    e.SetEvent();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 1);
    EXPECT_EQ(timedOut.load(), 1);
}

TEST(Events, WaitAnyAndWaitAll) {
    HANDLE manual = CreateEvent(TRUE, FALSE);
    HANDLE autoA = CreateEvent(FALSE, FALSE);
    HANDLE autoB = CreateEvent(FALSE, FALSE);
    HANDLE all[] = {manual, autoA, autoB};

    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 20), WAIT_TIMEOUT);
    // Set in reverse order, so that index 1 coming back first shows that position decides and not
    // the time of setting.
    SetEvent(autoB);
    SetEvent(autoA);
    // Lowest signalled index first; each auto event is taken once.
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_TIMEOUT);

    // A wait-all that times out takes nothing.
    SetEvent(autoA);
    SetEvent(manual);
    // autoB is not set, so the wait fails. Had it taken autoA on the way, the next check would
    // time out.
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 20), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(autoA, 0), WAIT_OBJECT_0);

    // The last one set from another thread completes the wait-all, which
    // takes the auto events and leaves the manual one set.
    SetEvent(autoA);
    std::thread setter([&] {
        Sleep(20);
        SetEvent(autoB);
    });
    // manual is still set from above and autoA was set again, so autoB is the only one missing
    // until the other thread sets it.
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, kLong), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(WaitForSingleObject(autoA, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(autoB, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);

    for (HANDLE h : all)
        CloseHandle(h);
}

TEST(Events, BadHandlesFail) {
    HANDLE e = CreateEvent(TRUE, TRUE);
    ASSERT_TRUE(CloseHandle(e));
    EXPECT_FALSE(CloseHandle(e));
    EXPECT_FALSE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    HANDLE live = CreateEvent(TRUE, TRUE);
    HANDLE mixed[] = {live, e};
    // One closed handle fails the whole call, although the live event beside it is set.
    EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(0, mixed, FALSE, 0), WAIT_FAILED);
    // One entry over the limit. Each entry is a valid, set event, so the count alone is the reason
    // to fail.
    std::vector<HANDLE> tooMany(MAXIMUM_WAIT_OBJECTS + 1, live);
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(tooMany.size()), tooMany.data(), FALSE, 0),
              WAIT_FAILED);
    CloseHandle(live);
}

TEST(Threads, HandleIsSignalledAtTheEndAndKeepsTheExitCode) {
    CEvent go;
    DWORD idInside = 0;
    DWORD id = 0;
    HANDLE t = CreateThread(
        [&]() -> DWORD {
            idInside = GetCurrentThreadId();
            // Keeps the thread running until the test has seen it as not signalled and still
            // active.
            go.Lock(kLong);
            return 17;
        },
        &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    go.SetEvent();
    EXPECT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_TRUE(JoinThread(t));
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 17u);
    // Read only after the join, when the thread can no longer be writing it.
    EXPECT_EQ(idInside, id);
    EXPECT_TRUE(CloseHandle(t));

    CThread owned;
    EXPECT_EQ(owned.Join(), STILL_ACTIVE);  // nothing started
    ASSERT_TRUE(owned.Start([] { return DWORD{3}; }));
    // A second start is refused while the first thread is owned, so Join below returns 3 and not
    // 4.
    EXPECT_FALSE(owned.Start([] { return DWORD{4}; }));
    EXPECT_EQ(owned.Join(), 3u);
}

TEST(CriticalSection, RecursiveAndExclusive) {
    CCriticalSection cs;
    std::atomic<bool> entered{false};
    cs.Lock();
    {
        // The section is now held twice by this thread, and it takes two unlocks before another
        // thread can enter.
        CSingleLock again(&cs, TRUE);  // the owner may lock again
        EXPECT_TRUE(again.IsLocked());
        std::thread other([&] {
            CSingleLock lock(&cs, TRUE);
            entered = true;
        });
        Sleep(30);
        EXPECT_FALSE(entered.load());
        again.Unlock();
        Sleep(30);
        EXPECT_FALSE(entered.load());  // still held once
        // The last release has to come before the join, since the other thread cannot finish until
        // it gets the lock.
        cs.Unlock();
        other.join();
    }
    EXPECT_TRUE(entered.load());

    // Released when the scoped lock goes.
    { CSingleLock scoped(&cs, TRUE); }
    // Tried from another thread, because this one could enter again even if the lock had been left
    // held.
    std::thread([&] {
        CSingleLock lock(&cs, TRUE);
        EXPECT_TRUE(lock.IsLocked());
    }).join();
}

TEST(Clocks, CountMilliseconds) {
    // Against an independent clock read around them, so a clock that runs
    // fast (or counts another unit) fails however busy the machine is.
    using namespace std::chrono;
    const auto outerStart = steady_clock::now();
    const DWORD tick = GetTickCount();
    const DWORD mm = timeGetTime();
    const auto innerStart = steady_clock::now();
    Sleep(30);
    const auto innerEnd = steady_clock::now();
    // Unsigned subtraction gives the right span even if the counter wraps to 0 in between.
    const DWORD tickSpan = GetTickCount() - tick;
    const DWORD mmSpan = timeGetTime() - mm;
    const auto outerEnd = steady_clock::now();
    // Millisecond counters may each lose up to 1 ms to truncation.
    const auto least = duration_cast<milliseconds>(innerEnd - innerStart).count() - 1;
    const auto most = duration_cast<milliseconds>(outerEnd - outerStart).count() + 1;
    EXPECT_GE(least, 29);  // Sleep waited
    for (DWORD span : {tickSpan, mmSpan}) {
        EXPECT_GE(static_cast<long long>(span), least);
        EXPECT_LE(static_cast<long long>(span), most);
    }
}

}  // namespace
