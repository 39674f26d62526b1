#pragma once

// Window handles and the message core: posting and sending window messages
// within and across threads, timers and the message loop.
//
// A handle belongs to the thread that created it. Messages, timers and sends
// addressed to it run on that thread while it pumps (RunMessageLoop,
// PumpMessages, or the Qt event loop the user interface runs). Handle values
// are never reused, so a stale handle is simply invalid.
//
// Every thread that owns handles needs a QCoreApplication in the process;
// threads may be std::threads.

#include <functional>

#include "platform/win/Types.h"

// Base of every object that receives window messages.
class CMsgTarget {
public:
    CMsgTarget() = default;
    virtual ~CMsgTarget();
    CMsgTarget(const CMsgTarget&) = delete;
    CMsgTarget& operator=(const CMsgTarget&) = delete;

    // Creates the handle, bound to the calling thread. FALSE when one exists.
    BOOL CreateHandle();
    // Sends WM_DESTROY (on the owning thread) and invalidates the handle;
    // messages still queued for it are dropped. Call it in a derived
    // destructor to see WM_DESTROY in the derived WindowProc.
    virtual BOOL DestroyWindow();

    HWND GetSafeHwnd() const { return m_hWnd; }

    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    BOOL KillTimer(UINT_PTR id);

    // Called on the owning thread for every posted, sent and timer message.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;
};

BOOL IsWindow(HWND hwnd);
BOOL DestroyWindow(HWND hwnd);

// Queues the message for the window's thread; safe from any thread. FALSE
// when the handle is invalid or its thread has ended.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Drops the posted messages still queued for hwnd that equal (msg, wParam,
// lParam); returns how many. Safe from any thread. For an object that goes
// while a message it posted, pointing into it, may still wait.
int RemovePostedMessages(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// On the owning thread, calls WindowProc directly. From another thread,
// blocks until the owning thread has handled it; while waiting, the caller
// handles sends addressed to its own windows, so two threads sending to each
// other do not deadlock. 0 when the handle is invalid, is destroyed before
// the message is handled, or its thread ends.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Same name (compared without case) gives the same number, 0xC000..0xFFFF,
// for the life of the process. 0 for an empty name or when the range is full.
UINT RegisterWindowMessage(const char* name);

// WM_TIMER with wParam = id every elapseMs (at least 10) on the owning
// thread; setting an id again restarts it. Only the owning thread may set or
// kill a window's timers. Returns id, or 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Ends the calling thread's message loop with the given code; nested pumps
// return early too.
void PostQuitMessage(int exitCode);

// Handles messages on the calling thread until PostQuitMessage; returns its
// code.
int RunMessageLoop();

// Handles messages on the calling thread for ms milliseconds (INFINITE:
// until a quit is posted); returns early when a quit is posted, answering the
// sends already waiting first.
void PumpMessages(DWORD ms);

// Handles messages until done() holds, ms elapse or a quit is posted;
// returns done(). done is checked after every message and every few ms.
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD ms);

// As a PeekMessage (PM_REMOVE) and DispatchMessage loop: handles what waits
// on the calling thread (sends, posted messages, Qt's pending events) and
// returns without waiting for more. TRUE when the queue is empty. A posted
// quit ends it with FALSE: the quit is taken, as PeekMessage takes WM_QUIT,
// and its code given in quitCode; a caller that is not the loop the quit is
// meant for posts it again.
BOOL DispatchWaitingMessages(int* quitCode);

// WaitForSingleObject that answers, meanwhile, the sends addressed to the
// calling thread's windows (and nothing else: no posted message, no input),
// so a thread that sends to us while we wait for it cannot deadlock us.
DWORD WaitHandlingSends(HANDLE handle, DWORD ms);

namespace pixvane::win::detail {
// Called when a thread ends: sends still queued for its windows return 0,
// and later posts and sends to them fail.
void EndThreadMessages();
}  // namespace pixvane::win::detail
