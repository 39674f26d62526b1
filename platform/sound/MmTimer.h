#pragma once

// Multimedia timers: a periodic callback on a thread of its own, paced by the
// steady clock with sleep_until. The steady clock is always good to 1 ms, so
// the resolution calls only check their argument.

#include <cstdint>

#include "platform/win/Types.h"

using MMRESULT = UINT;
using DWORD_PTR = std::uintptr_t;

constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT TIMERR_NOCANDO = 97;

constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;
constexpr UINT TIME_CALLBACK_EVENT_SET = 0x0010;

struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};

using LPTIMECALLBACK = void (*)(UINT timerId, UINT msg, DWORD_PTR user, DWORD_PTR dw1,
                                DWORD_PTR dw2);

// 1 ms to 1000000 ms.
MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size);
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);

// Calls callback(id, 0, user, 0, 0) every delay ms on the timer's own thread,
// first after one delay. Periodic timers only (flags must hold TIME_PERIODIC);
// the resolution is not used. A call that runs late does not make the next
// ones come in a burst: missed periods are skipped. Returns the id, 0 on
// failure. Ids are not reused. With TIME_CALLBACK_EVENT_SET the callback is
// an event handle (platform/win/Sync.h) cast to it, set at each period.
UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);

// Stops the timer and returns once no call of its callback runs, so that the
// user data may be freed afterwards. From inside its own callback it only
// stops it (the call in progress is the last). Never kill a timer while
// holding a lock that its callback takes. MMSYSERR_INVALPARAM for an unknown
// id or one whose thread has ended.
MMRESULT timeKillEvent(UINT timerId);
