/*
 * Test doubles that let a test steer and watch a clock's worker without guessing at timing. A
 * layer can block inside its draw until the test hands out permits, and a listener logs the frame
 * and finish calls it gets; both guard their logs with a mutex and hand out copies. To stop a
 * clock in a known draw, call Hold before it starts, then WaitEntered, then Release.
 */
#pragma once

// Layers and listeners that record what a clock made them do.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/render/TimerRealtime.h"

namespace clocktest {

using namespace std::chrono_literals;

// Polls done until it holds or the limit passes.
template <class F>
bool Eventually(F done, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the time, so it gets at least one poll even with a limit of
    // 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A layer: records the position of every draw. While held, each draw waits
// for a permit.
class Layer : public ITimerEventProc {
public:
    void Attach(CTimerBase& clock, bool start = true) {
        event = clock.AddEvent();
        event->SetProc(this);
        if (start)
            event->Start();
    }

    void OnTimerEvent() override {
        const int position = event->GetPosition();
        std::unique_lock lock(m_mutex);
        drawn.push_back(position);
        // Counted and announced before the wait, so WaitEntered(1) returns while the first draw is
        // still held.
        ++entered;
        m_changed.notify_all();
        // The wait gives up the mutex, so Release and Drawn work meanwhile. Permits add up: after
        // Release(2) two draws pass and the third waits.
        if (hold)
            m_changed.wait(lock, [this] { return m_permits > 0; });
        if (hold)
            --m_permits;
        if (onDraw)
            onDraw(position);
    }

    void Hold() {
        std::lock_guard lock(m_mutex);
        hold = true;
    }
    void Release(int permits) {
        {
            std::lock_guard lock(m_mutex);
            m_permits += permits;
        }
        m_changed.notify_all();
    }
    bool WaitEntered(int n) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [&] { return entered >= n; });
    }
    std::vector<int> Drawn() {
        std::lock_guard lock(m_mutex);
        return drawn;
    }

    CTimerBase::CTimerEvent* event = nullptr;
    std::function<void(int)> onDraw;  // runs on the worker, outside the layer's lock

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> drawn;
    int entered = 0;
    bool hold = false;
    int m_permits = 0;
};

// A listener of a real-time clock.
class Listener : public ITimerNotify {
public:
    BOOL OnFinished() override {
        // Counted first, so the callback sees a total that includes this call.
        ++finished;
        if (onFinished)
            onFinished();
        return TRUE;
    }
    BOOL OnFrame(int position, int count) override {
        inFrame = true;
        {
            // One lock for both pushes keeps entry i of frames and of counts from the same call.
            std::lock_guard lock(m_mutex);
            frames.push_back(position);
            counts.push_back(count);
        }
        if (frameDelay.count())
            std::this_thread::sleep_for(frameDelay);
        inFrame = false;
        return TRUE;
    }
    std::vector<int> Frames() {
        std::lock_guard lock(m_mutex);
        return frames;
    }
    std::vector<int> Counts() {
        std::lock_guard lock(m_mutex);
        return counts;
    }
    int FrameCalls() {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(frames.size());
    }

    std::atomic<int> finished{0};
    std::atomic<bool> inFrame{false};
    std::chrono::milliseconds frameDelay{0};
    std::function<void()> onFinished;

private:
    std::mutex m_mutex;
    std::vector<int> frames;
    std::vector<int> counts;
};

// How often the positions fell back towards 0.
inline int Wraps(const std::vector<int>& frames) {
    int wraps = 0;
    // {0, 1, 2, 0, 1} gives 1. Equal neighbours do not count, and an empty list gives 0.
    for (std::size_t i = 1; i < frames.size(); ++i)
        wraps += frames[i] < frames[i - 1];
    return wraps;
}

}  // namespace clocktest
