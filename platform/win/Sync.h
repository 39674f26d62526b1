#pragma once

// Events, threads, waits, critical sections and clocks.
//
// Event and thread handles are values from a table and are never reused; a
// closed or unknown handle makes a wait return WAIT_FAILED.

#include <functional>
#include <mutex>

#include "platform/win/Types.h"

constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
constexpr DWORD STILL_ACTIVE = 259;

HANDLE CreateEvent(BOOL manualReset, BOOL initialState);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Starts proc on a new thread. The handle is signalled when the thread has
// ended; the thread id is stored before the call returns. nullptr when no
// thread can be made.
HANDLE CreateThread(std::function<DWORD()> proc, DWORD* threadId = nullptr);
// STILL_ACTIVE while the thread runs, then proc's result.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
// Waits for the thread to end and releases it; FALSE for the calling thread
// itself or a handle that is not a thread.
BOOL JoinThread(HANDLE thread);

// An auto-reset event is consumed by the wait it satisfies; wait-all takes
// all objects at once or none.
DWORD WaitForSingleObject(HANDLE handle, DWORD ms);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms);

// Closing a running thread's handle leaves the thread running.
BOOL CloseHandle(HANDLE handle);

DWORD GetCurrentThreadId();
void Sleep(DWORD ms);
// Milliseconds of a monotonic clock, wrapping at 2^32.
DWORD GetTickCount();
DWORD timeGetTime();

// Owns an event handle. Arguments in the class library's order: initial
// state first.
class CEvent {
public:
    explicit CEvent(BOOL initiallySet = FALSE, BOOL manualReset = FALSE);
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    BOOL SetEvent() { return ::SetEvent(m_hObject); }
    BOOL ResetEvent() { return ::ResetEvent(m_hObject); }
    // TRUE when the event was signalled within ms.
    BOOL Lock(DWORD ms = INFINITE) { return ::WaitForSingleObject(m_hObject, ms) == WAIT_OBJECT_0; }
    operator HANDLE() const { return m_hObject; }

    HANDLE m_hObject = nullptr;
};

// Owns a thread; the destructor waits for a running thread to end.
class CThread {
public:
    CThread() = default;
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // FALSE when a thread is still held or none can be made.
    BOOL Start(std::function<DWORD()> proc);
    // Waits for the thread, releases it and returns its exit code
    // (STILL_ACTIVE when there is none).
    DWORD Join();
    HANDLE GetHandle() const { return m_handle; }
    DWORD GetThreadId() const { return m_threadId; }

private:
    HANDLE m_handle = nullptr;
    DWORD m_threadId = 0;
};

// Re-entrant like the platform's critical sections.
class CCriticalSection {
public:
    BOOL Lock() {
        m_mutex.lock();
        return TRUE;
    }
    BOOL Unlock() {
        m_mutex.unlock();
        return TRUE;
    }

private:
    std::recursive_mutex m_mutex;
};

// Scoped lock of a critical section; unlocks on destruction if still held.
class CSingleLock {
public:
    explicit CSingleLock(CCriticalSection* section, BOOL initialLock = FALSE) : m_section(section) {
        if (initialLock)
            Lock();
    }
    ~CSingleLock() { Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    BOOL Lock() {
        if (!m_locked && m_section)
            m_locked = m_section->Lock();
        return m_locked;
    }
    BOOL Unlock() {
        if (m_locked) {
            m_section->Unlock();
            m_locked = FALSE;
        }
        return TRUE;
    }
    BOOL IsLocked() const { return m_locked; }

private:
    CCriticalSection* m_section;
    BOOL m_locked = FALSE;
};
