/*
 * Moves frame clocks by hand and by their own ticks, then compares what the attached layers drew
 * and what the listeners were told. In the CTimerGenerate cases a move fires the running events,
 * their draws normally run on worker threads, and the call returns once these are done. Where two
 * things must overlap, a layer is held inside its draw, WaitEntered confirms that it got there,
 * and only then is the competing call started through std::async. The CTimerRealtime cases mostly
 * let ticks move the position, and check how stopping, finishing and destruction behave while a
 * tick is running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

#include "core/render/TimerGenerate.h"
#include "core/render/TimerRealtime.h"
#include "tests/core/render/ClockFixtures.h"

namespace {

using namespace clocktest;

TEST(Clock, MovesClampsAndFiresOnlyOnChange) {
    // Locals go in reverse order, so the clock is destroyed before the layers its workers draw
    // into.
    Layer a, b;
    CTimerGenerate clock;
    a.Attach(clock);
    b.Attach(clock);
    clock.SetFrameRate(25);
    EXPECT_FALSE(clock.SetPosition(0, TRUE));  // no frames yet
    EXPECT_FALSE(clock.Step());
    // Until this call both moves fail and draw nothing, which the running total below confirms by
    // starting from 0.
    clock.SetFrameCount(10);

    struct Case {
        const char* what;
        int frame;  // -100: Step
        BOOL result;
        int position;
        bool draws;
    };
    // The order matters, as each case starts from the position the last one left. Result and draw
    // are independent: with 10 frames, 15 is clamped to 9 and returns FALSE, yet draws because the
    // position changed from 3. Asking for 3 twice returns TRUE but draws once.
    const Case cases[] = {
        {"first frame always fires", 0, TRUE, 0, true},
        {"move", 3, TRUE, 3, true},
        {"same frame again", 3, TRUE, 3, false},
        {"past the end", 15, FALSE, 9, true},
        {"past the end again", 15, FALSE, 9, false},
        {"before the start", -2, FALSE, 0, true},
        {"step", -100, TRUE, 1, true},
        {"to the last frame", 9, TRUE, 9, true},
        {"step at the end", -100, FALSE, 9, false},
    };
    std::size_t draws = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both wait for every layer, so the draws are in when they return.
        const BOOL r = c.frame == -100 ? clock.Step() : clock.SetPosition(c.frame, TRUE);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(clock.GetPosition(), c.position);
        draws += c.draws;
        for (Layer* layer : {&a, &b}) {
            const std::vector<int> drawn = layer->Drawn();
            // Fatal on purpose: it stops both a missing and a surplus draw, and keeps back() from
            // being called on an empty vector.
            ASSERT_EQ(drawn.size(), draws);
            if (c.draws) {
                EXPECT_EQ(drawn.back(), c.position);
            }
        }
    }
    clock.DeleteEvent(a.event);
    clock.DeleteEvent(b.event);
}

TEST(Clock, ALoopingClockStepsFromTheLastFrameToTheFirst) {
    Layer layer;
    CTimerRealtime clock(TRUE);
    layer.Attach(clock);
    ASSERT_TRUE(clock.SetFrameCount(3));
    ASSERT_TRUE(clock.SetPosition(2, TRUE));
    EXPECT_TRUE(clock.Step());  // does not wait by itself
    // Step only fires the draw on a looping realtime clock, so reading the layer before this wait
    // could miss frame 0.
    EXPECT_TRUE(clock.WaitAll());
    EXPECT_EQ(clock.GetPosition(), 0);
    EXPECT_EQ(layer.Drawn(), (std::vector<int>{2, 0}));
    clock.DeleteEvent(layer.event);
}

// Each layer's draw waits until all of them are drawing at once, which only
// parallel workers can do. More layers than one platform wait takes.
TEST(Clock, LayersDrawInParallelAndTheClockWaitsForAll) {
    // MAXIMUM_WAIT_OBJECTS is 64 on Windows, which gives 70 layers, so a single
    // WaitForMultipleObjects call cannot cover them.
    constexpr int kLayers = MAXIMUM_WAIT_OBJECTS + 6;
    std::mutex mutex;
    std::condition_variable cv;
    int arrived = 0;
    std::atomic<int> apart{0};
    std::vector<std::atomic<int>> finished(kLayers);
    std::vector<Layer> layers(kLayers);
    CTimerGenerate clock;
    clock.SetFrameCount(20);
    for (int i = 0; i < kLayers; ++i) {
        // Starts below the first frame, so that a layer which never drew cannot pass for one that
        // finished frame 0.
        finished[i] = -1;
        layers[i].onDraw = [&, i](int position) {
            std::unique_lock lock(mutex);
            ++arrived;
            cv.notify_all();
            // The counter is never reset, so the threshold grows with the frame: 70 layers need 70
            // arrivals at frame 0 and 140 at frame 1. The timeout turns draws that run one after
            // another into a count in apart instead of a hang.
            if (!cv.wait_for(lock, 5s, [&] { return arrived >= kLayers * (position + 1); }))
                ++apart;
            // Written last in the draw, so the check after SetPosition fails if the clock returns
            // before a draw has ended.
            finished[i] = position;
        };
        layers[i].Attach(clock);
    }
    for (int f = 0; f < 20; ++f) {
        ASSERT_TRUE(clock.SetPosition(f, TRUE));
        for (int i = 0; i < kLayers; ++i)
            ASSERT_EQ(finished[i], f) << "layer " << i;
    }
    EXPECT_EQ(apart, 0);
    for (Layer& l : layers)
        clock.DeleteEvent(l.event);
}

// Drawing on the calling thread: every running layer once per waited fire,
// a stopped one not at all, and a draw a fire without wait left running on
// its worker ends before the caller's own draws begin.
TEST(Clock, DrawsHereOnTheCallersThreadWhenAsked) {
    Layer a, b, stopped;
    CTimerGenerate clock;
    clock.SetFrameCount(10);
    a.Attach(clock);
    b.Attach(clock);
    stopped.Attach(clock, false);
    std::vector<std::thread::id> threads;
    std::mutex mutex;
    for (Layer* l : {&a, &b})
        l->onDraw = [&](int) {
            std::lock_guard lock(mutex);
            threads.push_back(std::this_thread::get_id());
        };
    a.Hold();
    clock.FireAll(FALSE);  // a's worker draws frame -1 and is held
    // Both first draws must have begun on their workers before drawing is switched to the caller,
    // or the thread ids below would not tell the two ways apart.
    ASSERT_TRUE(a.WaitEntered(1));
    ASSERT_TRUE(b.WaitEntered(1));
    clock.SetDrawHere(true);
    // Runs on a thread of its own because the call has to block while a is held. It hands back its
    // thread id for comparison with the drawing threads.
    auto moved = std::async(std::launch::async, [&] {
        const BOOL ok = clock.SetPosition(3, TRUE);
        return std::make_pair(ok, std::this_thread::get_id());
    });
    EXPECT_EQ(moved.wait_for(50ms), std::future_status::timeout);  // waits for a's worker
    // Two passes: one for the held frame -1, one for frame 3, which the caller draws itself.
    a.Release(2);
    const auto [ok, caller] = moved.get();
    EXPECT_TRUE(ok);
    EXPECT_EQ(a.Drawn(), (std::vector<int>{-1, 3}));
    EXPECT_EQ(b.Drawn(), (std::vector<int>{-1, 3}));
    EXPECT_TRUE(stopped.Drawn().empty());
    // Two layers times two fires. The workers' ids come first because the caller's draws begin
    // only after the workers' have ended; a and b may come in either order within each pair.
    ASSERT_EQ(threads.size(), 4u);
    EXPECT_EQ(threads[2], caller);
    EXPECT_EQ(threads[3], caller);
    EXPECT_NE(threads[0], caller);
    EXPECT_NE(threads[1], caller);
    for (Layer* l : {&a, &b, &stopped})
        clock.DeleteEvent(l->event);
}

TEST(TimerEvent, RequestsWhileDrawingMergeIntoOneMoreDraw) {
    Layer layer;
    CTimerGenerate clock;
    clock.SetFrameCount(10);
    // Held before the event starts, so the first draw cannot slip through.
    layer.Hold();
    layer.Attach(clock);
    layer.event->Fire(FALSE);
    ASSERT_TRUE(layer.WaitEntered(1));
    for (int i = 0; i < 5; ++i)
        clock.FireAll(FALSE);
    // Starts waiting before the first release, so it has to outlast the further draw as well.
    auto waited = std::async(std::launch::async, [&] { return clock.WaitAll(); });
    layer.Release(1);
    ASSERT_TRUE(layer.WaitEntered(2));
    // Done stays reset while the further draw runs.
    EXPECT_EQ(waited.wait_for(50ms), std::future_status::timeout);
    layer.Release(1);
    EXPECT_TRUE(waited.get());
    std::this_thread::sleep_for(30ms);
    // Six fires in all: the first one draws, and the five that arrive during that draw collapse
    // into one.
    EXPECT_EQ(layer.Drawn().size(), 2u);
    clock.DeleteEvent(layer.event);
}

TEST(TimerEvent, OnlyRunningEventsAreFiredOrWaitedFor) {
    CTimerGenerate clock;
    clock.SetFrameCount(10);
    EXPECT_TRUE(clock.WaitAll());  // no events

    Layer idle, without, live;
    idle.Attach(clock, false);
    without.event = clock.AddEvent();
    EXPECT_FALSE(without.event->Start());  // nothing to call
    live.Attach(clock);
    // Succeeds although idle and without never draw. A wait that included them would have nothing
    // to end it.
    EXPECT_TRUE(clock.SetPosition(4, TRUE));
    EXPECT_FALSE(idle.event->FireAndWait());
    EXPECT_TRUE(live.event->FireAndWait());
    // One 4 from the move and one from FireAndWait, which draws again without a change of
    // position.
    EXPECT_EQ(live.Drawn(), (std::vector<int>{4, 4}));
    EXPECT_TRUE(idle.Drawn().empty());

    live.event->Stop();
    EXPECT_FALSE(live.event->FireAndWait());
    // The stopped event misses this move, but after the restart it draws the clock's current
    // position, 5.
    EXPECT_TRUE(clock.SetPosition(5, TRUE));
    EXPECT_TRUE(live.event->Start());  // again
    EXPECT_TRUE(live.event->FireAndWait());
    EXPECT_EQ(live.Drawn(), (std::vector<int>{4, 4, 5}));

    clock.DeleteEvent(idle.event);
    clock.DeleteEvent(idle.event);  // gone already: nothing happens
    clock.DeleteEvent(without.event);
    clock.DeleteEvent(live.event);
    EXPECT_TRUE(clock.SetPosition(6, TRUE));
}

// A layer stuck in its draw holds every wait until the clock goes.
TEST(Clock, WaitsEndWhenTheClockShutsDown) {
    Layer stuck, other;
    auto clock = std::make_unique<CTimerGenerate>();
    clock->SetFrameCount(10);
    stuck.Hold();
    stuck.Attach(*clock);
    other.Attach(*clock);
    auto moved = std::async(std::launch::async, [&] { return clock->SetPosition(5, TRUE); });
    ASSERT_TRUE(stuck.WaitEntered(1));
    ASSERT_TRUE(other.WaitEntered(1));
    // A second kind of waiter on the same stuck draw: one thread waits in the clock's move, this
    // one in the event itself.
    auto redrawn = std::async(std::launch::async, [&] { return stuck.event->FireAndWait(); });
    EXPECT_EQ(moved.wait_for(250ms), std::future_status::timeout);
    EXPECT_EQ(redrawn.wait_for(0ms), std::future_status::timeout);

    // The delete needs its own thread because it blocks until the stuck draw ends. The raw pointer
    // lets the unique_ptr give up ownership, so the clock is not deleted twice.
    CTimerGenerate* dying = clock.get();
    auto gone = std::async(std::launch::async, [&] { delete dying; });
    clock.release();
    ASSERT_EQ(moved.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(moved.get());
    ASSERT_EQ(redrawn.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(redrawn.get());
    // The clock waits for the stuck draw before its events go.
    EXPECT_EQ(gone.wait_for(100ms), std::future_status::timeout);
    // Needed for the delete to finish, and it must come before the layer itself goes out of scope.
    stuck.Release(1);
    ASSERT_EQ(gone.wait_for(10s), std::future_status::ready);
}

TEST(RealtimeClock, TellsFinishedOncePerRunAndLoopsWithoutFinishing) {
    Listener once;
    CTimerRealtime clock(FALSE);
    EXPECT_FALSE(clock.Start());  // no interval
    EXPECT_FALSE(clock.SetInterval(0));
    ASSERT_TRUE(clock.SetInterval(2));
    // An interval of 2 ms gives 1000 / 2 = 500 frames a second.
    EXPECT_DOUBLE_EQ(clock.GetFrameRate(), 500.0);
    ASSERT_TRUE(clock.SetFrameCount(5));
    clock.SetNotify(&once);
    // Moved by hand with the listener already set, yet the list of told frames below starts at 1:
    // only ticks are reported.
    ASSERT_TRUE(clock.SetPosition(0, TRUE));
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(clock.Start());
        EXPECT_TRUE(clock.Start());  // already running
        ASSERT_TRUE(Eventually([&] { return once.finished >= run; }));
        // The clock is still running on its last frame here. The finish must be told once, not
        // again at each failing tick.
        std::this_thread::sleep_for(30ms);  // more ticks, each failing
        EXPECT_EQ(once.finished, run);
        EXPECT_TRUE(clock.Stop());
        EXPECT_EQ(clock.GetPosition(), 4);
        ASSERT_TRUE(clock.SetPosition(0, TRUE));
    }
    EXPECT_EQ(once.Frames(), (std::vector<int>{1, 2, 3, 4, 1, 2, 3, 4}));
    // Four ticks in each of two runs, and each notification carries the frame count of 5.
    EXPECT_EQ(once.Counts(), std::vector<int>(8, 5));

    Listener looping;
    CTimerRealtime loop(TRUE);
    loop.SetInterval(2);
    loop.SetFrameCount(3);
    loop.SetNotify(&looping);
    ASSERT_TRUE(loop.Start());
    // Ten steps through three frames pass the end at least twice, wherever they started.
    ASSERT_TRUE(Eventually([&] { return looping.FrameCalls() >= 10; }));
    EXPECT_TRUE(loop.Stop());
    EXPECT_EQ(looping.finished, 0);
    EXPECT_GE(Wraps(looping.Frames()), 2);
}

TEST(RealtimeClock, CanBeStoppedFromItsOwnNotification) {
    Listener listener;
    CTimerRealtime clock(FALSE);
    clock.SetInterval(2);
    clock.SetFrameCount(3);
    clock.SetNotify(&listener);
    // Stop is called from inside the tick, so it must not wait for that tick to end: it would wait
    // for itself.
    listener.onFinished = [&] { EXPECT_TRUE(clock.Stop()); };
    ASSERT_TRUE(clock.Start());
    ASSERT_TRUE(Eventually([&] { return listener.finished == 1; }));
    const int calls = listener.FrameCalls();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(listener.FrameCalls(), calls);
    EXPECT_TRUE(clock.Start());  // and started again
    EXPECT_TRUE(Eventually([&] { return listener.finished == 2; }));
}

// Destroyed while the tick that stopped it still runs: the tick is waited for.
TEST(RealtimeClock, DestructionWaitsForATickThatStoppedItsClock) {
    Listener listener;
    auto clock = std::make_unique<CTimerRealtime>(FALSE);
    clock->SetInterval(2);
    clock->SetFrameCount(3);
    clock->SetNotify(&listener);
    std::atomic<bool> done{false};
    // The callback uses a raw pointer because unique_ptr::reset clears its own pointer before it
    // deletes, so going through clock could meet null during the destruction.
    CTimerRealtime* running = clock.get();
    listener.onFinished = [&done, running] {
        running->Stop();
        // Keeps the tick alive after Stop has returned. Only a destructor that waits for the tick
        // leaves done set at the end.
        std::this_thread::sleep_for(30ms);
        done = true;
    };
    ASSERT_TRUE(clock->Start());
    ASSERT_TRUE(Eventually([&] { return listener.finished == 1; }));
    clock.reset();
    EXPECT_TRUE(done);
}

// Destroyed without Stop while a tick is telling its listener: the tick is
// waited for and none follows.
TEST(RealtimeClock, DestructionWaitsForARunningTick) {
    Listener listener;
    // A notification takes 30 ms against an interval of 1 ms, so the destruction falls inside a
    // running one.
    listener.frameDelay = 30ms;
    auto clock = std::make_unique<CTimerRealtime>(TRUE);
    clock->SetInterval(1);
    clock->SetFrameCount(100);
    clock->SetNotify(&listener);
    ASSERT_TRUE(clock->Start());
    ASSERT_TRUE(Eventually([&] { return listener.inFrame.load(); }));
    clock.reset();
    EXPECT_FALSE(listener.inFrame);
    const int calls = listener.FrameCalls();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(listener.FrameCalls(), calls);
}

}  // namespace
