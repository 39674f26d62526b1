#pragma once

// The clocks of the rendering engine: a clock owns the current frame and one
// timer event per layer. Moving the clock wakes the worker thread of every
// layer, which draws the new frame; the caller may wait for all of them.
//
// Lock order: positionLock is never held while eventLock is taken; eventLock
// comes before an event's own lock; a worker takes only its own event's lock,
// and never while it draws. Every wait of a clock runs in rounds of at most
// 100 ms and ends when the clock shuts down.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/win/Sync.h"

// What a layer does on its worker thread when its clock moves.
class ITimerEventProc {
public:
    virtual ~ITimerEventProc() = default;
    // Draw this layer for the clock's position (CTimerEvent::GetPosition).
    virtual void OnTimerEvent() = 0;
};

class CTimerBase {
public:
    // One layer's wake-up: "go" (auto-reset) starts a draw, "done"
    // (manual-reset) is set when the worker has caught up, "quit" ends it.
    // Requests that arrive while the layer draws merge into one further draw.
    class CTimerEvent {
    public:
        CTimerEvent(const CTimerEvent&) = delete;
        CTimerEvent& operator=(const CTimerEvent&) = delete;

        // Starts the worker; TRUE when it runs (also when it already ran).
        BOOL Start();
        // Ends the worker after its draw in progress; nobody keeps waiting
        // on this event afterwards.
        void Stop();
        // Wakes the worker to draw, or (quit) to end; nothing when not running.
        void Fire(BOOL quit);
        // Fires and waits until the worker has caught up: TRUE when it did,
        // FALSE when the event is not running, stops or its clock shuts down.
        BOOL FireAndWait();
        void SetProc(ITimerEventProc* proc);
        // The owning clock's position.
        int GetPosition();

    private:
        friend class CTimerBase;
        explicit CTimerEvent(CTimerBase* owner);
        ~CTimerEvent();
        DWORD Run(HANDLE quit, ITimerEventProc* proc);

        CCriticalSection m_lock;
        CTimerBase* m_owner;
        HANDLE m_go = nullptr;
        HANDLE m_done = nullptr;
        HANDLE m_quit = nullptr;
        HANDLE m_thread = nullptr;
        DWORD m_threadId = 0;
        BOOL m_running = FALSE;
        ITimerEventProc* m_proc = nullptr;
        ITimerEventProc* m_active = nullptr;  // the running worker's proc
    };

    CTimerBase(const CTimerBase&) = delete;
    CTimerBase& operator=(const CTimerBase&) = delete;
    virtual ~CTimerBase() = 0;

    // Moves to frame, clamped to the frames; fires (and with wait, waits for)
    // every layer when the frame changed. FALSE with no frames, out of range,
    // or when a wait was ended by shutdown.
    virtual BOOL SetPosition(int frame, BOOL wait);
    // One frame on, wrapping when looping; FALSE (nothing fires) at the end
    // of a clock that does not loop.
    virtual BOOL Step();
    virtual double GetFrameRate();
    virtual int GetPosition();
    virtual void RebuildWaitList();

    // A new event at the end of the list; null when it cannot be made.
    CTimerEvent* AddEvent();
    // Unregisters, stops and deletes the event.
    void DeleteEvent(CTimerEvent* event);
    // Fires every running event; with wait, the result of WaitAll.
    BOOL FireAll(BOOL wait);
    // With here, a fire that waits draws every running event's proc on the
    // calling thread instead (the workers stay idle): on one processor the
    // workers only hand each frame over and back.
    void SetDrawHere(bool here) { m_drawHere = here; }
    // This process may run on one processor only.
    static bool OneProcessor();
    // Waits until every event has caught up: TRUE, or FALSE when shutdown
    // ended the wait.
    BOOL WaitAll();
    // Waits at most ms for the events alone, not for what a clock adds to
    // them (a running tick): TRUE when every event has caught up.
    BOOL WaitEvents(DWORD ms);

protected:
    CTimerBase(int loop, int waitOnStep);

    // Safe from any thread.
    int GetFrameCount();

    int m_loop;
    int m_waitOnStep;
    // Under m_positionLock: frame rate, position and frame count.
    double m_frameRate = 15.0;
    int m_position = -1;
    int m_frameCount = 0;
    CCriticalSection m_positionLock;
    // Guards the event list, the wait list, firing and waiting.
    CCriticalSection m_eventLock;
    std::vector<CTimerEvent*> m_events;
    std::vector<HANDLE> m_waitHandles;  // done of every event in list order, then extras

private:
    // Counts the threads inside a wait, so that shutdown outlives them.
    void EnterWait();
    void LeaveWait();
    BOOL DrawAllHere();
    // The first count handles of the wait list.
    bool WaitListSignalled(DWORD ms, std::size_t count);

    std::atomic<int> m_stopFlag{0};  // set only while the clock shuts down
    std::atomic<bool> m_drawHere{false};
    std::mutex m_waitersLock;
    std::condition_variable m_waitersGone;
    int m_waiters = 0;
};
