#include "core/render/TimerRealtime.h"

#include <algorithm>

CTimerRealtime::CTimerRealtime(BOOL loop) : CTimerBase(loop, 0) {
    TIMECAPS caps{};
    if (timeGetDevCaps(&caps, sizeof(caps)) == TIMERR_NOERROR)
        m_period = std::min(std::max<UINT>(caps.wPeriodMin, 1), caps.wPeriodMax);
    if (m_period)
        timeBeginPeriod(m_period);
    m_busy = CreateEvent(TRUE, TRUE);
}

CTimerRealtime::~CTimerRealtime() {
    // A tick must not run on a clock that is going away.
    KillTimer();
    // A tick that stopped its own clock left no timer to kill: it may still
    // be running, and is waited for too.
    if (m_busy && !InTick())
        WaitForSingleObject(m_busy, INFINITE);
    if (m_busy) {
        {
            CSingleLock lock(&m_eventLock, TRUE);
            if (!m_waitHandles.empty() && m_waitHandles.back() == m_busy)
                m_waitHandles.pop_back();
        }
        SetEvent(m_busy);
        CloseHandle(m_busy);
    }
    if (m_period)
        timeEndPeriod(m_period);
}

void CTimerRealtime::RebuildWaitList() {
    CSingleLock lock(&m_eventLock, TRUE);
    CTimerBase::RebuildWaitList();
    if (m_busy)
        m_waitHandles.push_back(m_busy);
}

BOOL CTimerRealtime::SetInterval(UINT ms) {
    if (!m_period || ms == 0)
        return FALSE;
    std::lock_guard lock(m_timerLock);
    m_interval = ms;
    CSingleLock position(&m_positionLock, TRUE);
    m_frameRate = 1000.0 / ms;
    return TRUE;
}

BOOL CTimerRealtime::SetFrameCount(int count) {
    if (!m_period)
        return FALSE;
    CSingleLock lock(&m_positionLock, TRUE);
    m_frameCount = count;
    return TRUE;
}

void CTimerRealtime::TimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* clock = reinterpret_cast<CTimerRealtime*>(user);
    ResetEvent(clock->m_busy);
    clock->m_tickThread = std::this_thread::get_id();
    clock->Tick();
    clock->m_tickThread = std::thread::id();
    SetEvent(clock->m_busy);
}

BOOL CTimerRealtime::Start() {
    std::lock_guard lock(m_timerLock);
    // A second Start of a running clock is no new run: its end is told once.
    if (m_timerId)
        return TRUE;
    m_finishedTold = 0;
    if (!m_period || !m_interval)
        return FALSE;
    m_timerId = timeSetEvent(m_interval, m_period, TimerProc, reinterpret_cast<DWORD_PTR>(this),
                             TIME_PERIODIC);
    return m_timerId != 0;
}

void CTimerRealtime::KillTimer() {
    UINT id;
    {
        std::lock_guard lock(m_timerLock);
        id = m_timerId;
        m_timerId = 0;
    }
    if (id)
        timeKillEvent(id);
}

BOOL CTimerRealtime::Stop() {
    UINT id;
    {
        std::lock_guard lock(m_timerLock);
        id = m_timerId;
    }
    KillTimer();
    // After the last tick, which would otherwise tell the end once more.
    m_finishedTold = 0;
    if (!id)
        return TRUE;
    // A tick that stops its own clock cannot wait for its own busy event.
    return InTick() ? TRUE : WaitAll();
}

void CTimerRealtime::TellFrame() {
    m_finishedTold = 0;
    ITimerNotify* notify = m_notify;
    if (!notify)
        return;
    int position, count;
    {
        CSingleLock lock(&m_positionLock, TRUE);
        position = m_position;
        count = m_frameCount;
    }
    notify->OnFrame(position, count);
}

void CTimerRealtime::TellFinishedOnce() {
    ITimerNotify* notify = m_notify;
    if (notify && m_finishedTold.exchange(1) == 0)
        notify->OnFinished();
}

BOOL CTimerRealtime::Tick() {
    const BOOL ok = Step();
    if (ok)
        TellFrame();
    else
        TellFinishedOnce();
    return ok;
}
