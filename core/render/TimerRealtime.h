#pragma once

// The real-time clock: one step per timer interval, told to a listener.

#include <atomic>
#include <mutex>
#include <thread>

#include "core/render/TimerBase.h"
#include "platform/sound/MmTimer.h"

// Told on the timer's thread. Results are ignored.
class ITimerNotify {
public:
    virtual ~ITimerNotify() = default;
    // A clock that does not loop reached its end; once per run.
    virtual BOOL OnFinished() = 0;
    // The clock moved.
    virtual BOOL OnFrame(int position, int count) = 0;
};

class CTimerRealtime : public CTimerBase {
public:
    explicit CTimerRealtime(BOOL loop);
    // Stops the timer and waits for a tick in progress. A class derived from
    // this one calls KillTimer in its own destructor first.
    ~CTimerRealtime() override;

    void SetNotify(ITimerNotify* notify) { m_notify = notify; }

    // FALSE without a timer.
    virtual BOOL SetInterval(UINT ms);
    virtual BOOL SetFrameCount(int count);
    // TRUE also when already running; FALSE without a timer or an interval.
    virtual BOOL Start();
    // Stops the timer and waits for every layer (and a running tick, unless
    // called from it).
    virtual BOOL Stop();
    // One timer period: Step and tell the listener.
    virtual BOOL Tick();

    void RebuildWaitList() override;

protected:
    // Ends the timer; returns once no tick runs, unless called from a tick.
    void KillTimer();
    bool InTick() const { return m_tickThread.load() == std::this_thread::get_id(); }
    void TellFrame();
    void TellFinishedOnce();

    std::atomic<ITimerNotify*> m_notify{nullptr};
    UINT m_period = 0;  // timer resolution in ms, 0 = no timer available
    UINT m_interval = 0;
    std::mutex m_timerLock;  // the timer id
    UINT m_timerId = 0;
    HANDLE m_busy = nullptr;  // reset while a tick runs
    std::atomic<int> m_finishedTold{0};

private:
    static void TimerProc(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
    std::atomic<std::thread::id> m_tickThread{};
};
