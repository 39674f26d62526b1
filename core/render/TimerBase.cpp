#include "core/render/TimerBase.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Below the platform's limit on handles in one wait.
constexpr std::size_t kWaitChunk = MAXIMUM_WAIT_OBJECTS;
constexpr DWORD kWaitRoundMs = 100;
// A short wait for the layers lets a tick that fires meanwhile through soon.
constexpr DWORD kEventRoundMs = 5;

bool IsSignalled(HANDLE h) {
    return WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
}

}  // namespace

// ---- CTimerEvent -----------------------------------------------------------

CTimerBase::CTimerEvent::CTimerEvent(CTimerBase* owner)
    : m_owner(owner), m_go(CreateEvent(FALSE, FALSE)), m_done(CreateEvent(TRUE, TRUE)) {}

CTimerBase::CTimerEvent::~CTimerEvent() {
    Stop();
    if (m_go)
        CloseHandle(m_go);
    if (m_done)
        CloseHandle(m_done);
}

void CTimerBase::CTimerEvent::SetProc(ITimerEventProc* proc) {
    CSingleLock lock(&m_lock, TRUE);
    m_proc = proc;  // a running worker keeps the one it started with
}

int CTimerBase::CTimerEvent::GetPosition() {
    return m_owner->GetPosition();
}

BOOL CTimerBase::CTimerEvent::Start() {
    CSingleLock lock(&m_lock, TRUE);
    if (m_running)
        return TRUE;
    // Without a proc nobody would ever set done again after a fire, and every
    // wait of the clock would hang.
    if (!m_go || !m_done || !m_proc)
        return FALSE;
    ResetEvent(m_go);
    SetEvent(m_done);
    m_quit = CreateEvent(TRUE, FALSE);
    if (!m_quit)
        return FALSE;
    const HANDLE quit = m_quit;
    ITimerEventProc* proc = m_proc;
    m_active = proc;
    m_thread = CreateThread([this, quit, proc] { return Run(quit, proc); }, &m_threadId);
    if (!m_thread) {
        CloseHandle(m_quit);
        m_quit = nullptr;
    }
    m_running = m_thread != nullptr;
    return m_running;
}

DWORD CTimerBase::CTimerEvent::Run(HANDLE quit, ITimerEventProc* proc) {
    // COM needs no initialisation here.
    const HANDLE wake[2] = {quit, m_go};
    while (WaitForMultipleObjects(2, wake, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        proc->OnTimerEvent();
        CSingleLock lock(&m_lock, TRUE);
        if (IsSignalled(quit))
            break;
        // Fired again while drawing: one more run, done stays reset.
        if (IsSignalled(m_go))
            SetEvent(m_go);
        else
            SetEvent(m_done);
    }
    SetEvent(m_done);
    return 0;
}

void CTimerBase::CTimerEvent::Fire(BOOL quit) {
    CSingleLock lock(&m_lock, TRUE);
    if (!m_running)
        return;
    ResetEvent(m_done);
    SetEvent(quit ? m_quit : m_go);
}

BOOL CTimerBase::CTimerEvent::FireAndWait() {
    HANDLE wait[2];
    {
        CSingleLock lock(&m_lock, TRUE);
        if (!m_running || !m_quit || !m_done)
            return FALSE;
        wait[0] = m_quit;
        wait[1] = m_done;
        Fire(FALSE);
    }
    m_owner->EnterWait();
    BOOL caughtUp = FALSE;
    while (!m_owner->m_stopFlag) {
        const DWORD r = WaitForMultipleObjects(2, wait, FALSE, kWaitRoundMs);
        if (r == WAIT_TIMEOUT)
            continue;
        caughtUp = r == WAIT_OBJECT_0 + 1;
        break;
    }
    m_owner->LeaveWait();
    return caughtUp;
}

void CTimerBase::CTimerEvent::Stop() {
    HANDLE thread, quit;
    {
        // Not running from here on, so no fire reaches a worker that ends.
        CSingleLock lock(&m_lock, TRUE);
        thread = m_thread;
        quit = m_quit;
        m_thread = nullptr;
        m_threadId = 0;
        m_running = FALSE;
        m_active = nullptr;
    }
    if (thread) {
        SetEvent(quit);
        JoinThread(thread);  // fails, harmlessly, when a draw stops its own event
        CloseHandle(thread);
    }
    CSingleLock lock(&m_lock, TRUE);
    if (quit) {
        CloseHandle(quit);
        if (m_quit == quit)
            m_quit = nullptr;
    }
    // Nobody keeps waiting on this event.
    SetEvent(m_go);
    SetEvent(m_done);
}

// ---- CTimerBase ------------------------------------------------------------

CTimerBase::CTimerBase(int loop, int waitOnStep) : m_loop(loop), m_waitOnStep(waitOnStep) {}

CTimerBase::~CTimerBase() {
    // End the waits of other threads, let every worker leave its draw, then
    // wait for the workers before the events go.
    m_stopFlag = 1;
    {
        CSingleLock lock(&m_eventLock, TRUE);
        for (CTimerEvent* e : m_events)
            e->Fire(TRUE);
    }
    {
        std::unique_lock lock(m_waitersLock);
        m_waitersGone.wait(lock, [this] { return m_waiters == 0; });
    }
    m_stopFlag = 0;
    WaitAll();
    std::vector<CTimerEvent*> events;
    {
        CSingleLock lock(&m_eventLock, TRUE);
        m_waitHandles.clear();
        events.swap(m_events);
    }
    for (CTimerEvent* e : events)
        delete e;  // stops it first
}

CTimerBase::CTimerEvent* CTimerBase::AddEvent() {
    auto* event = new CTimerEvent(this);
    if (!event->m_go || !event->m_done) {
        delete event;
        return nullptr;
    }
    CSingleLock lock(&m_eventLock, TRUE);
    m_events.push_back(event);
    RebuildWaitList();
    return event;
}

void CTimerBase::DeleteEvent(CTimerEvent* event) {
    {
        CSingleLock lock(&m_eventLock, TRUE);
        auto it = std::find(m_events.begin(), m_events.end(), event);
        if (it == m_events.end())
            return;  // not ours, or already gone
        m_events.erase(it);
        RebuildWaitList();
    }
    delete event;
}

void CTimerBase::RebuildWaitList() {
    CSingleLock lock(&m_eventLock, TRUE);
    m_waitHandles.clear();
    for (CTimerEvent* e : m_events)
        m_waitHandles.push_back(e->m_done);
}

bool CTimerBase::OneProcessor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) == 1;
}

BOOL CTimerBase::DrawAllHere() {
    // A draw still running on a worker (a fire that did not wait) ends first.
    if (!WaitAll())
        return FALSE;
    EnterWait();
    {
        // Held through the draws as a fire holds it, so no event goes away
        // meanwhile; it comes before any lock a draw takes.
        CSingleLock lock(&m_eventLock, TRUE);
        // By index: a draw on this thread may add an event (the lock is its own).
        for (std::size_t i = 0; i < m_events.size(); ++i) {
            CTimerEvent* e = m_events[i];
            ITimerEventProc* proc = nullptr;
            {
                CSingleLock eventLock(&e->m_lock, TRUE);
                if (e->m_running)
                    proc = e->m_active;
            }
            if (proc && !m_stopFlag)
                proc->OnTimerEvent();
        }
    }
    LeaveWait();
    return !m_stopFlag;
}

BOOL CTimerBase::FireAll(BOOL wait) {
    if (wait && m_drawHere)
        return DrawAllHere();
    {
        CSingleLock lock(&m_eventLock, TRUE);
        for (CTimerEvent* e : m_events) {
            CSingleLock eventLock(&e->m_lock, TRUE);
            if (e->m_running) {
                ResetEvent(e->m_done);
                SetEvent(e->m_go);
            }
        }
    }
    return wait ? WaitAll() : TRUE;
}

void CTimerBase::EnterWait() {
    std::lock_guard lock(m_waitersLock);
    ++m_waiters;
}

void CTimerBase::LeaveWait() {
    {
        std::lock_guard lock(m_waitersLock);
        --m_waiters;
    }
    m_waitersGone.notify_all();
}

bool CTimerBase::WaitListSignalled(DWORD ms, std::size_t count) {
    // Done and busy events are manual-reset, so waiting on the list in
    // chunks is the same as one wait for all.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    count = std::min(count, m_waitHandles.size());
    for (std::size_t at = 0; at < count; at += kWaitChunk) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const auto n = static_cast<DWORD>(std::min(kWaitChunk, count - at));
        if (WaitForMultipleObjects(n, m_waitHandles.data() + at, TRUE,
                                   static_cast<DWORD>(std::max<long long>(0, left.count()))) ==
            WAIT_TIMEOUT)
            return false;
    }
    return true;
}

BOOL CTimerBase::WaitAll() {
    EnterWait();
    BOOL allDone = FALSE;
    while (!m_stopFlag) {
        // eventLock is held for one round at a time, so firing from another
        // thread waits at most one round.
        CSingleLock lock(&m_eventLock, TRUE);
        if (m_stopFlag)
            break;
        if (WaitListSignalled(kWaitRoundMs, m_waitHandles.size())) {
            allDone = TRUE;
            break;
        }
    }
    LeaveWait();
    return allDone;
}

BOOL CTimerBase::WaitEvents(DWORD ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    EnterWait();
    BOOL allDone = FALSE;
    while (!m_stopFlag) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const DWORD round =
            static_cast<DWORD>(std::clamp<long long>(left.count(), 0, kEventRoundMs));
        {
            // The wait list begins with the events' done, in list order.
            CSingleLock lock(&m_eventLock, TRUE);
            if (m_stopFlag)
                break;
            if (WaitListSignalled(round, m_events.size())) {
                allDone = TRUE;
                break;
            }
        }
        if (left.count() <= 0)
            break;
        std::this_thread::yield();  // a fire waiting for the lock goes first
    }
    LeaveWait();
    return allDone;
}

BOOL CTimerBase::SetPosition(int frame, BOOL wait) {
    BOOL inRange;
    {
        CSingleLock lock(&m_positionLock, TRUE);
        if (m_frameCount <= 0)
            return FALSE;
        inRange = frame >= 0 && frame < m_frameCount;
        frame = std::clamp(frame, 0, m_frameCount - 1);
        if (frame == m_position)
            return inRange;
        m_position = frame;
    }
    // positionLock is released before eventLock is taken.
    return FireAll(wait) && inRange;
}

BOOL CTimerBase::Step() {
    {
        CSingleLock lock(&m_positionLock, TRUE);
        if (m_frameCount <= 0)
            return FALSE;
        int next = m_position + 1;
        if (next >= m_frameCount) {
            if (!m_loop) {
                m_position = m_frameCount - 1;
                return FALSE;
            }
            next = 0;
        }
        m_position = next;
    }
    return FireAll(m_waitOnStep);
}

double CTimerBase::GetFrameRate() {
    CSingleLock lock(&m_positionLock, TRUE);
    return m_frameRate;
}

int CTimerBase::GetPosition() {
    CSingleLock lock(&m_positionLock, TRUE);
    return m_position;
}

int CTimerBase::GetFrameCount() {
    CSingleLock lock(&m_positionLock, TRUE);
    return m_frameCount;
}
