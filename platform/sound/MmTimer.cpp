/*
 * Runs each periodic timer on a detached thread and lists it by id in a shared table. timeSetEvent
 * creates the entry and starts RunTimer, which calls back until cancelled and then removes the
 * entry. timeKillEvent sets cancelled and waits for finished, both guarded by the timer's own
 * mutex. The table lock and a timer's lock are not held together, which rules out a deadlock
 * between them.
 */
#include "platform/sound/MmTimer.h"

#include "platform/win/Sync.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace {

constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

struct Timer {
    std::mutex mutex;
    // Serves both directions: it wakes the timer thread on cancelling and the killers on
    // finishing.
    std::condition_variable changed;
    bool cancelled = false;
    bool finished = false;
    std::thread::id thread;
};

// A timer stays listed until its thread has ended, so that a kill from
// another thread can still wait for a timer that stopped itself.
struct TimerTable {
    std::mutex mutex;
    std::unordered_map<UINT, std::shared_ptr<Timer>> timers;
    UINT lastId = 0;
};

TimerTable& Table() {
    static TimerTable* table = new TimerTable;  // timer threads may outlive static destruction
    return *table;
}

void RunTimer(std::shared_ptr<Timer> timer, UINT id, UINT delay, LPTIMECALLBACK callback,
              DWORD_PTR user) {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(delay);
    auto next = Clock::now() + period;
    std::unique_lock lock(timer->mutex);
    // Stored before the first callback, so that timeKillEvent can tell when it is called from
    // inside one.
    timer->thread = std::this_thread::get_id();
    while (!timer->cancelled) {
        // True means cancelled; false means the deadline came and the callback is due.
        if (timer->changed.wait_until(lock, next, [&] { return timer->cancelled; }))
            break;
        // The callback runs unlocked, otherwise killing the timer from inside it would lock the
        // same mutex twice.
        lock.unlock();
        callback(id, 0, user, 0, 0);
        lock.lock();
        next += period;
        const auto now = Clock::now();
        // Deadlines advance from the previous deadline, not from now, so small delays do not add
        // up. When late, jump to the first one still ahead: with a period of 10, next at 110 and
        // now at 135, add (25 / 10 + 1) * 10 = 30 and continue at 140.
        if (next <= now)
            next += ((now - next) / period + 1) * period;
    }
    timer->finished = true;
    timer->changed.notify_all();
    lock.unlock();
    TimerTable& t = Table();
    std::lock_guard tableLock(t.mutex);
    t.timers.erase(id);
}

}  // namespace

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size) {
    if (!caps || size < sizeof(TIMECAPS))
        return TIMERR_NOCANDO;
    caps->wPeriodMin = kPeriodMin;
    caps->wPeriodMax = kPeriodMax;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) {
    return period >= kPeriodMin && period <= kPeriodMax ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

MMRESULT timeEndPeriod(UINT period) {
    // No resolution state is kept, so ending a period merely repeats the range check.
    return timeBeginPeriod(period);
}

namespace {

void SetEventProc(UINT, UINT, DWORD_PTR event, DWORD_PTR, DWORD_PTR) {
    SetEvent(reinterpret_cast<HANDLE>(event));
}

}  // namespace

UINT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
    if (callback && (flags & TIME_CALLBACK_EVENT_SET)) {
        // The handle came in the callback's place.
        user = reinterpret_cast<DWORD_PTR>(callback);
        callback = SetEventProc;
    }
    // A zero delay would also make RunTimer divide by a zero period.
    if (!callback || delay == 0 || !(flags & TIME_PERIODIC))
        return 0;
    auto timer = std::make_shared<Timer>();
    TimerTable& t = Table();
    std::lock_guard lock(t.mutex);
    UINT id;
    // After the counter wraps, skips 0, which means failure, and ids still listed.
    do
        id = ++t.lastId;
    while (id == 0 || t.timers.count(id));
    try {
        std::thread(RunTimer, timer, id, delay, callback, user).detach();
    } catch (const std::system_error&) {
        return 0;
    }
    // Still under the table lock: the thread cannot end and unlist itself first.
    t.timers.emplace(id, std::move(timer));
    return id;
}

MMRESULT timeKillEvent(UINT timerId) {
    std::shared_ptr<Timer> timer;
    {
        TimerTable& t = Table();
        std::lock_guard lock(t.mutex);
        auto it = t.timers.find(timerId);
        if (it == t.timers.end())
            return MMSYSERR_INVALPARAM;
        // This shared copy keeps the Timer alive after its thread has erased the table entry.
        timer = it->second;
    }
    std::unique_lock lock(timer->mutex);
    timer->cancelled = true;
    timer->changed.notify_all();
    // The timer's own thread must not wait here, because it can set finished only after the
    // callback returns.
    if (timer->thread != std::this_thread::get_id())
        timer->changed.wait(lock, [&] { return timer->finished; });
    return TIMERR_NOERROR;
}
