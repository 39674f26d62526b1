/*
 * Exercises window handles, message queues, timers, message loops and registered message numbers,
 * on one thread and across several. Most cases build a Recorder, whose window belongs to the
 * thread that constructs it and which logs what arrives together with the handling thread's id. A
 * test posts or sends, pumps the owning thread until a condition holds or a timeout runs out, then
 * checks the log and the returned values. Worker lambdas capture the test's locals by reference,
 * so plain results are read after the worker has been joined or waited for.
 */
#include "platform/win/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/Sync.h"

namespace {

// Upper bound in milliseconds for waits that are expected to end much sooner.
constexpr DWORD kLong = 10000;  // generous: the machine may be loaded

struct Msg {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;
};

// Records every message and answers through an optional handler.
class Recorder : public CMsgTarget {
public:
    Recorder() { CreateHandle(); }
    // Destroys the window here, while the override below, the handler and the log still exist, so
    // a message delivered during destruction can still be recorded.
    ~Recorder() override { DestroyWindow(); }

    // Runs on whichever thread handles the message, and its return value becomes the answer to a
    // send. When left empty, the answer is 0.
    std::function<LRESULT(Recorder&, UINT, WPARAM, LPARAM)> handler;

    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
        {
            // The lock ends before the handler runs. A handler may call Count(), as the timer loop
            // test does, and that takes the same non-recursive mutex again.
            std::lock_guard lock(m_mutex);
            // Logged before the handler is called, so a handler that counts messages sees the
            // current one included.
            m_got.push_back({msg, w, l, GetCurrentThreadId()});
        }
        return handler ? handler(*this, msg, w, l) : 0;
    }

    // Returns a copy taken under the lock, so callers can walk it while the window goes on
    // recording. The default argument means no filter.
    std::vector<Msg> Got(UINT only = 0xFFFFFFFF) {
        std::lock_guard lock(m_mutex);
        std::vector<Msg> out;
        for (const Msg& m : m_got)
            if (only == 0xFFFFFFFF || m.msg == only)
                out.push_back(m);
        return out;
    }
    size_t Count(UINT only = 0xFFFFFFFF) { return Got(only).size(); }

private:
    std::mutex m_mutex;
    std::vector<Msg> m_got;
};

TEST(WindowMessages, PostsFromWorkerArriveInOrderOnOwningThread) {
    Recorder wnd;
    // Message 0 and the top of the private ranges travel like any other.
    const UINT kinds[] = {WM_NULL, WM_USER, WM_USER + 300, WM_APP - 1,
                          RegisterWindowMessage("PostOrder")};
    // Message i carries its own index: i = 7 goes out as kinds[2], which is WM_USER + 300, with
    // wParam 7 and lParam -7. A lost or swapped message then shows up as a mismatch at its
    // position.
    constexpr int kCount = 500;
    HWND h = wnd.GetSafeHwnd();
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i)
            EXPECT_TRUE(PostMessage(h, kinds[i % 5], static_cast<WPARAM>(i), -i));
    });
    // The assertion also guards the loop below, which indexes the log up to kCount without a
    // bounds check.
    ASSERT_TRUE(PumpMessagesUntil([&] { return wnd.Count() == kCount; }, kLong));
    worker.join();
    auto got = wnd.Got();
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(got[i].msg, kinds[i % 5]) << i;
        ASSERT_EQ(got[i].wParam, static_cast<WPARAM>(i));
        ASSERT_EQ(got[i].lParam, -i);
        ASSERT_EQ(got[i].thread, GetCurrentThreadId());
    }
}

TEST(WindowMessages, DestroyedHandleIsInvalidAndItsQueuedMessagesAreDropped) {
    EXPECT_FALSE(PostMessage(nullptr, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(nullptr, WM_USER, 0, 0), 0);
    EXPECT_FALSE(IsWindow(nullptr));

    auto old = std::make_unique<Recorder>();
    HWND oldHandle = old->GetSafeHwnd();
    EXPECT_TRUE(IsWindow(oldHandle));
    EXPECT_TRUE(old->PostMessage(WM_USER + 1));
    old.reset();  // freed with a message still queued
    EXPECT_FALSE(IsWindow(oldHandle));
    EXPECT_FALSE(PostMessage(oldHandle, WM_USER, 0, 0));

    // A new window may take the freed memory but never the old handle.
    Recorder fresh;
    EXPECT_NE(fresh.GetSafeHwnd(), oldHandle);
    // Gives the message queued for the old window time to turn up. A count of zero shows that it
    // was not redirected to the new one.
    PumpMessages(100);
    EXPECT_EQ(fresh.Count(), 0u);

    // A window that destroys itself while handling one message gets none of
    // the rest.
    Recorder self;
    self.handler = [](Recorder& r, UINT msg, WPARAM, LPARAM) {
        // Limited to WM_USER because destroying the window sends WM_DESTROY through this same
        // handler, which must not start a second destruction.
        if (msg == WM_USER)
            r.DestroyWindow();
        return LRESULT{0};
    };
    // All three are queued before the pump starts. The first destroys the window, so the log ends
    // with one WM_USER and one WM_DESTROY.
    for (int i = 0; i < 3; ++i)
        self.PostMessage(WM_USER);
    PumpMessages(100);
    EXPECT_EQ(self.Count(WM_USER), 1u);
    EXPECT_EQ(self.Count(WM_DESTROY), 1u);
}

TEST(WindowMessages, AWindowOutlivingItsThreadsQueueGoesQuietly) {
    HWND handle = nullptr;
    std::thread([&] {
        // Made before the thread's queue, so destroyed after it at the
        // thread's end, as a static of the main thread is after exit.
        thread_local std::unique_ptr<Recorder> late;
        late = std::make_unique<Recorder>();
        handle = late->GetSafeHwnd();
        // Leaves a running timer and an unhandled message behind. The thread never pumps, so
        // teardown has to cope with both still pending.
        late->SetTimer(1, 50);
        late->PostMessage(WM_USER);
    }).join();
    // The handle was written by the thread and is read after the join. By now it has to behave
    // like any other destroyed handle, even though its queue went first.
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_FALSE(PostMessage(handle, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(handle, WM_USER, 0, 0), 0);
}

TEST(WindowMessages, SendReturnsTheWindowResult) {
    Recorder wnd;
    // The result mixes message, wParam and lParam, so a wrong value in any of them changes it. For
    // the direct call below that is WM_USER + 3 * 2 + 4 = WM_USER + 10.
    wnd.handler = [](Recorder&, UINT msg, WPARAM w, LPARAM l) {
        return static_cast<LRESULT>(msg + w * 2 + l);
    };
    // On the owning thread the call is direct.
    EXPECT_EQ(wnd.SendMessage(WM_USER, 3, 4), WM_USER + 10);

    std::atomic<bool> done{false};
    LRESULT fromNull = -1, fromUser = -1;
    DWORD mainId = GetCurrentThreadId();
    std::thread worker([&] {
        // WM_NULL is 0, so the handler returns 0 + 5 * 2 + 1 = 11. A send of message number 0 must
        // still reach the window and bring its result back.
        fromNull = SendMessage(wnd.GetSafeHwnd(), WM_NULL, 5, 1);
        fromUser = SendMessage(wnd.GetSafeHwnd(), WM_USER + 300, 0, 7);
        done = true;
    });
    // The worker's sends are answered only while this thread pumps, so joining first would block
    // both threads for good.
    EXPECT_TRUE(PumpMessagesUntil([&] { return done.load(); }, kLong));
    worker.join();
    EXPECT_EQ(fromNull, 11);
    EXPECT_EQ(fromUser, WM_USER + 307);
    for (const Msg& m : wnd.Got())
        EXPECT_EQ(m.thread, mainId);
}

TEST(WindowMessages, TwoThreadsSendingToEachOtherComplete) {
    Recorder mainWnd;
    // Answers the nested send. For i = 3 the main thread sends 3, the worker sends 3 back, this
    // returns 43, and the worker adds 2 to give 45, which is the expected 42 + 3.
    mainWnd.handler = [](Recorder&, UINT, WPARAM w, LPARAM) {
        return static_cast<LRESULT>(40 + w);
    };
    std::atomic<HWND> workerHandle{nullptr};
    HWND mainHandle = mainWnd.GetSafeHwnd();
    HANDLE thread = CreateThread([&]() -> DWORD {
        Recorder wnd;
        wnd.handler = [&](Recorder&, UINT msg, WPARAM w, LPARAM) -> LRESULT {
            // The handler runs on the worker's own thread, so the quit ends the worker's loop and
            // not the main one. Its code 5 then becomes the thread's exit code.
            if (msg == WM_USER + 9)
                PostQuitMessage(5);
            if (msg != WM_USER + 1)
                return 0;
            // The main thread is blocked in its own send to us right now.
            return SendMessage(mainHandle, WM_USER, w, 0) + 2;
        };
        workerHandle = wnd.GetSafeHwnd();
        return static_cast<DWORD>(RunMessageLoop());
    });
    ASSERT_NE(thread, nullptr);
    // The worker publishes its handle from inside the thread, so no send can be addressed before
    // it becomes non-null.
    ASSERT_TRUE(PumpMessagesUntil([&] { return workerHandle.load() != nullptr; }, kLong));
    for (WPARAM i = 0; i < 20; ++i)
        EXPECT_EQ(SendMessage(workerHandle, WM_USER + 1, i, 0), static_cast<LRESULT>(42 + i));
    // Counts the 20 nested sends, one per round, all handled while this thread was inside its own
    // SendMessage.
    EXPECT_EQ(mainWnd.Count(), 20u);
    EXPECT_TRUE(PostMessage(workerHandle, WM_USER + 9, 0, 0));
    EXPECT_EQ(WaitForSingleObject(thread, kLong), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 5u);
    CloseHandle(thread);
}

TEST(WindowMessages, SendsToGoneWindowsReturnZeroInsteadOfHanging) {
    // A handle destroyed before the send.
    auto gone = std::make_unique<Recorder>();
    // Copied out first, because the object that could supply the handle is about to be deleted.
    HWND goneHandle = gone->GetSafeHwnd();
    gone.reset();
    EXPECT_EQ(SendMessage(goneHandle, WM_USER, 0, 0), 0);

    // A handle destroyed while a send from another thread waits for it.
    {
        auto wnd = std::make_unique<Recorder>();
        wnd->handler = [](Recorder&, UINT, WPARAM, LPARAM) { return LRESULT{99}; };
        CEvent sending;
        LRESULT result = -1;
        // The handle is captured by value on this thread, so the worker never touches the Recorder
        // while it is being destroyed.
        std::thread worker([&, h = wnd->GetSafeHwnd()] {
            sending.SetEvent();
            result = SendMessage(h, WM_USER, 0, 0);
        });
        ASSERT_TRUE(sending.Lock(kLong));
        Sleep(50);  // lets the send reach the queue; either way it must not be handled
        // Destroys the window but keeps the object, so its log can still be read. The handler
        // would answer 99, so a result of 0 shows the send was released without being handled.
        wnd->DestroyWindow();
        worker.join();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(wnd->Count(WM_USER), 0u);
    }

    // A window whose thread ends while a send waits for it, and after.
    {
        CEvent created, finish;
        // Owned by the test and not by the thread, so the object outlives the thread its window
        // belongs to.
        std::unique_ptr<Recorder> orphan;
        HANDLE owner = CreateThread([&]() -> DWORD {
            orphan = std::make_unique<Recorder>();
            created.SetEvent();
            // Waits without pumping, so the send below stays unanswered until the thread ends.
            finish.Lock(kLong);
            return 0;  // ends without handling anything
        });
        ASSERT_TRUE(created.Lock(kLong));
        LRESULT result = -1;
        std::thread sender([&] { result = SendMessage(orphan->GetSafeHwnd(), WM_USER, 0, 0); });
        Sleep(50);
        finish.SetEvent();
        sender.join();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(WaitForSingleObject(owner, kLong), WAIT_OBJECT_0);
        EXPECT_FALSE(IsWindow(orphan->GetSafeHwnd()));
        EXPECT_EQ(SendMessage(orphan->GetSafeHwnd(), WM_USER, 0, 0), 0);
        EXPECT_FALSE(orphan->PostMessage(WM_USER));
        EXPECT_EQ(orphan->Count(), 0u);
        // The thread's own teardown (Qt's per-thread data) is over only once
        // it is joined; the window's object goes after that.
        EXPECT_TRUE(JoinThread(owner));
        orphan.reset();
        CloseHandle(owner);
    }
}

TEST(WindowMessages, SendToThreadBlockedInAWaitCompletesWhenItPumpsAgain) {
    Recorder wnd;
    wnd.handler = [](Recorder&, UINT, WPARAM, LPARAM) { return LRESULT{7}; };
    CEvent sending;
    std::atomic<bool> done{false};
    LRESULT result = 0;
    std::thread worker([&] {
        sending.SetEvent();
        result = wnd.SendMessage(WM_USER);
        done = true;
    });
    // Blocked in a wait, not in a send or a loop: the send has to stay queued.
    ASSERT_TRUE(sending.Lock(kLong));
    Sleep(50);
    // Proves that a plain wait and a sleep do not answer sends. The next pump does, and the worker
    // then gets its 7.
    EXPECT_FALSE(done.load());
    EXPECT_TRUE(PumpMessagesUntil([&] { return done.load(); }, kLong));
    worker.join();
    EXPECT_EQ(result, 7);
}

TEST(WindowTimers, RepeatOnOwningThreadRestartAndStopAfterKill) {
    Recorder wnd;
    EXPECT_EQ(wnd.SetTimer(7, 15), 7u);
    EXPECT_EQ(wnd.SetTimer(7, 15), 7u);  // restarts the same timer, adds none
    ASSERT_TRUE(PumpMessagesUntil([&] { return wnd.Count(WM_TIMER) >= 3; }, kLong));
    EXPECT_TRUE(wnd.KillTimer(7));
    const size_t ticks = wnd.Count(WM_TIMER);
    // Pumps for about thirteen periods of 15 ms, so a timer that survived KillTimer would add
    // ticks to the count.
    PumpMessages(200);
    EXPECT_EQ(wnd.Count(WM_TIMER), ticks);
    for (const Msg& m : wnd.Got(WM_TIMER)) {
        EXPECT_EQ(m.wParam, 7u);
        EXPECT_EQ(m.thread, GetCurrentThreadId());
    }
    EXPECT_FALSE(wnd.KillTimer(7));

    // Only the owning thread sets a window's timers.
    UINT_PTR fromOther = 1;
    // fromOther starts at 1, so the 0 checked below can only come from the refused call.
    std::thread([&] { fromOther = SetTimer(wnd.GetSafeHwnd(), 8, 10); }).join();
    EXPECT_EQ(fromOther, 0u);
}

TEST(WindowLoop, WorkerWindowRunsItsLoopUntilQuit) {
    std::atomic<HWND> handle{nullptr};
    std::vector<Msg> got;
    CThread worker;
    ASSERT_TRUE(worker.Start([&]() -> DWORD {
        Recorder wnd;
        wnd.handler = [](Recorder& r, UINT msg, WPARAM, LPARAM) {
            // The timer is started from the handler because that runs on the owning thread, where
            // SetTimer is allowed.
            if (msg == WM_USER)
                r.SetTimer(3, 10);
            // The third tick counts itself, so it stops the timer and quits with 33. The log then
            // holds one WM_USER and three WM_TIMER messages, the 4 entries expected below.
            if (msg == WM_TIMER && r.Count(WM_TIMER) == 3) {
                r.KillTimer(3);
                PostQuitMessage(33);
            }
            return LRESULT{0};
        };
        handle = wnd.GetSafeHwnd();
        int code = RunMessageLoop();
        // Copies the log out before the Recorder dies with this lambda. The test reads the copy
        // after the thread has ended.
        got = wnd.Got();
        return static_cast<DWORD>(code);
    }));
    ASSERT_TRUE(PumpMessagesUntil([&] { return handle.load() != nullptr; }, kLong));
    EXPECT_TRUE(PostMessage(handle, WM_USER, 0, 0));
    ASSERT_EQ(WaitForSingleObject(worker.GetHandle(), kLong), WAIT_OBJECT_0);
    const DWORD workerId = worker.GetThreadId();
    EXPECT_EQ(worker.Join(), 33u);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].msg, WM_USER);
    for (const Msg& m : got)
        EXPECT_EQ(m.thread, workerId);
}

TEST(WindowLoop, QuitEndsTheMainThreadLoopWithItsCode) {
    Recorder wnd;
    wnd.handler = [](Recorder&, UINT msg, WPARAM w, LPARAM) {
        if (msg == WM_USER)
            PostQuitMessage(static_cast<int>(w));
        return LRESULT{0};
    };
    wnd.PostMessage(WM_USER, 9);
    EXPECT_EQ(RunMessageLoop(), 9);

    // A quit posted inside a nested pump ends that pump and then the loop.
    wnd.handler = [](Recorder&, UINT msg, WPARAM, LPARAM) {
        // Pumps from inside a handler, so the second message is handled while the first is still
        // on the stack. Its quit must end this endless pump and still reach the outer loop, which
        // returns 4.
        if (msg == WM_USER)
            PumpMessages(INFINITE);
        if (msg == WM_USER + 1)
            PostQuitMessage(4);
        return LRESULT{0};
    };
    wnd.PostMessage(WM_USER);
    wnd.PostMessage(WM_USER + 1);
    EXPECT_EQ(RunMessageLoop(), 4);
}

TEST(RegisteredMessages, SameNameSameNumberAcrossThreadsAndCase) {
    const char* names[] = {"Pixvane_Progress", "PIXVANE_PROGRESS", "pixvane_progress",
                           "ComboSelEndOK"};
    std::vector<UINT> seen[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (const char* n : names)
                seen[t].push_back(RegisterWindowMessage(n));
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(seen[t], seen[0]);
        // Registered numbers lie between 0xC000 and 0xFFFF, above the WM_USER and WM_APP ranges.
        EXPECT_GE(seen[t][0], 0xC000u);
        EXPECT_LE(seen[t][0], 0xFFFFu);
        EXPECT_EQ(seen[t][1], seen[t][0]);
        EXPECT_EQ(seen[t][2], seen[t][0]);
        EXPECT_NE(seen[t][3], seen[t][0]);
        EXPECT_GE(seen[t][3], 0xC000u);
    }
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
}

}  // namespace
