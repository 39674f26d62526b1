/*
 * Gives events and threads as waitable objects behind handles, along with sleep and clock calls.
 * One table maps handles to shared objects, and its mutex guards their states and their lists of
 * waiting threads. A wait looks up its objects, tests them under that lock and, if it must sleep,
 * links itself into each object's list; setting an event or ending a thread signals the object and
 * wakes the threads on its list. Shared pointers keep an object alive for those still using it
 * after its handle is closed. CEvent and CThread tie handles to C++ lifetimes.
 */
#include "platform/win/Sync.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/win/Window.h"

namespace {

// One waiting thread's place in the list of an object it waits for.
struct WaitNode {
    std::condition_variable* wake;
    WaitNode* next;
    WaitNode* prev;
};

// Thread objects keep the manualReset default, so an ended thread stays signalled for later waits.
struct WaitObject {
    WaitNode* waiters = nullptr;  // under the table's lock
    bool isThread = false;
    bool manualReset = true;
    bool signalled = false;
    // Threads only.
    std::thread thread;
    DWORD threadId = 0;
    DWORD exitCode = STILL_ACTIVE;
};

// One lock for every waitable object: a wait-all must see and take all its
// objects in one step. A change wakes only the threads waiting for that
// object (each on a condition of its own), not every waiter in the process.
struct WaitTable {
    std::mutex mutex;
    std::condition_variable changed;  // a new thread's id is known
    std::unordered_map<std::uintptr_t, std::shared_ptr<WaitObject>> objects;
    std::uintptr_t next = 0x20000;
};

WaitTable& Table() {
    static WaitTable* table = new WaitTable;  // outlives threads still running at exit
    return *table;
}

HANDLE AddLocked(WaitTable& t, std::shared_ptr<WaitObject> obj) {
    // The first handle is 0x20004, the next 0x20008; closing one does not free its number for
    // reuse.
    t.next += 4;
    t.objects.emplace(t.next, std::move(obj));
    return reinterpret_cast<HANDLE>(t.next);
}

std::shared_ptr<WaitObject> FindLocked(WaitTable& t, HANDLE h) {
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(h));
    return it == t.objects.end() ? nullptr : it->second;
}

void WakeLocked(const WaitObject& obj) {
    // Wakes the whole list even for an auto-reset event: the first thread to get the lock takes
    // the signal, and the others find it gone and sleep again.
    for (WaitNode* n = obj.waiters; n; n = n->next)
        n->wake->notify_one();
}

BOOL SetState(HANDLE h, bool signalled) {
    WaitTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto obj = FindLocked(t, h);
    if (!obj || obj->isThread)
        return FALSE;
    obj->signalled = signalled;
    if (signalled)
        WakeLocked(*obj);
    return TRUE;
}

// The nodes of one wait, linked into its objects' lists while it waits.
class WaitLinks {
public:
    WaitLinks(std::shared_ptr<WaitObject>* objs, DWORD count, std::condition_variable* wake)
        : m_objs(objs), m_count(count) {
        for (DWORD i = 0; i < count; ++i) {
            WaitNode& n = m_nodes[i];
            n = WaitNode{wake, objs[i]->waiters, nullptr};
            if (n.next)
                n.next->prev = &n;
            objs[i]->waiters = &n;
        }
    }
    // Must run with the table's lock held, as must the constructor: the lists have no lock of
    // their own.
    ~WaitLinks() {
        for (DWORD i = 0; i < m_count; ++i) {
            WaitNode& n = m_nodes[i];
            if (n.prev)
                n.prev->next = n.next;
            else
                m_objs[i]->waiters = n.next;
            if (n.next)
                n.next->prev = n.prev;
        }
    }
    WaitLinks(const WaitLinks&) = delete;
    WaitLinks& operator=(const WaitLinks&) = delete;

private:
    std::shared_ptr<WaitObject>* m_objs;
    DWORD m_count;
    std::array<WaitNode, MAXIMUM_WAIT_OBJECTS> m_nodes;
};

}  // namespace

HANDLE CreateEvent(BOOL manualReset, BOOL initialState) {
    auto obj = std::make_shared<WaitObject>();
    obj->manualReset = manualReset != FALSE;
    obj->signalled = initialState != FALSE;
    WaitTable& t = Table();
    std::lock_guard lock(t.mutex);
    return AddLocked(t, std::move(obj));
}

BOOL SetEvent(HANDLE event) {
    return SetState(event, true);
}
BOOL ResetEvent(HANDLE event) {
    return SetState(event, false);
}

HANDLE CreateThread(std::function<DWORD()> proc, DWORD* threadId) {
    if (!proc)
        return nullptr;
    WaitTable& t = Table();
    auto obj = std::make_shared<WaitObject>();
    obj->isThread = true;
    HANDLE h;
    {
        std::lock_guard lock(t.mutex);
        h = AddLocked(t, obj);
    }
    try {
        // The lambda holds its own reference, so the object outlives a CloseHandle while the
        // thread runs. An exception that leaves proc ends the program.
        std::thread th([obj, proc = std::move(proc)] {
            {
                std::lock_guard lock(Table().mutex);
                obj->threadId = GetCurrentThreadId();
            }
            Table().changed.notify_all();
            DWORD code = proc();
            // Before the handle is signalled, so that whoever waited for the
            // thread finds its windows already dead.
            pixvane::win::detail::EndThreadMessages();
            std::lock_guard lock(Table().mutex);
            obj->exitCode = code;
            obj->signalled = true;
            WakeLocked(*obj);
        });
        std::unique_lock lock(t.mutex);
        obj->thread = std::move(th);
        // The id is needed by the caller and by JoinThread's check for a self-join; 0 means not
        // yet stored. Waiting releases the lock, which the new thread needs to store it.
        t.changed.wait(lock, [&] { return obj->threadId != 0; });
        if (threadId)
            *threadId = obj->threadId;
    } catch (const std::system_error&) {
        std::lock_guard lock(t.mutex);
        t.objects.erase(reinterpret_cast<std::uintptr_t>(h));
        return nullptr;
    }
    return h;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    WaitTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto obj = FindLocked(t, thread);
    if (!obj || !obj->isThread || !exitCode)
        return FALSE;
    *exitCode = obj->exitCode;
    return TRUE;
}

BOOL JoinThread(HANDLE thread) {
    WaitTable& t = Table();
    std::thread th;
    {
        std::lock_guard lock(t.mutex);
        auto obj = FindLocked(t, thread);
        if (!obj || !obj->isThread || obj->threadId == GetCurrentThreadId())
            return FALSE;
        // Moving the std::thread out under the lock lets just one caller join it; a second finds
        // it empty and waits for the object to be signalled instead.
        th = std::move(obj->thread);
    }
    if (th.joinable())
        th.join();
    else
        WaitForSingleObject(thread, INFINITE);  // another caller is joining it
    return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles)
        return WAIT_FAILED;
    WaitTable& t = Table();
    std::unique_lock lock(t.mutex);
    // On the stack: the renderer's clocks wait here for every frame, and a
    // wait must not allocate.
    std::array<std::shared_ptr<WaitObject>, MAXIMUM_WAIT_OBJECTS> held;
    std::shared_ptr<WaitObject>* objs = held.data();
    // One unknown handle fails the whole wait before any signal is taken.
    for (DWORD i = 0; i < count; ++i) {
        auto obj = FindLocked(t, handles[i]);
        if (!obj)
            return WAIT_FAILED;
        objs[i] = std::move(obj);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    thread_local std::condition_variable wake;
    // Declared after the lock and the held objects, so on return it unlinks first, while the lock
    // is held and the objects are alive.
    std::optional<WaitLinks> links;  // only once the wait must sleep
    for (;;) {
        if (waitAll) {
            bool all = true;
            for (DWORD i = 0; i < count; ++i)
                all = all && objs[i]->signalled;
            // Auto-reset signals are taken only once all objects are signalled, so a wait-all that
            // times out has taken none.
            if (all) {
                for (DWORD i = 0; i < count; ++i)
                    if (!objs[i]->manualReset)
                        objs[i]->signalled = false;
                return WAIT_OBJECT_0;
            }
        } else {
            // The lowest signalled index wins and only its signal is taken: with objects 1 and 2
            // signalled, the result is WAIT_OBJECT_0 + 1 and object 2 stays signalled.
            for (DWORD i = 0; i < count; ++i) {
                if (objs[i]->signalled) {
                    if (!objs[i]->manualReset)
                        objs[i]->signalled = false;
                    return WAIT_OBJECT_0 + i;
                }
            }
        }
        if (ms == 0)
            return WAIT_TIMEOUT;
        // Linking happens under the same lock as the test above, so no signal can slip in between
        // the test and the sleep.
        if (!links)
            links.emplace(objs, count, &wake);
        if (ms == INFINITE) {
            wake.wait(lock);
        } else if (wake.wait_until(lock, deadline) == std::cv_status::timeout) {
            ms = 0;  // one last look at the objects, then time out
        }
    }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) {
    return WaitForMultipleObjects(1, &handle, FALSE, ms);
}

BOOL CloseHandle(HANDLE handle) {
    WaitTable& t = Table();
    std::shared_ptr<WaitObject> obj;
    std::thread th;
    {
        std::lock_guard lock(t.mutex);
        auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == t.objects.end())
            return FALSE;
        // A wait in progress keeps its own reference, but an event can no longer be set through
        // this handle, so signal its waiters before closing it.
        obj = std::move(it->second);
        t.objects.erase(it);
        th = std::move(obj->thread);
    }
    if (th.joinable()) {
        // An ended thread is only finishing its cleanup; a running one goes on
        // without its handle, as on the platform.
        bool ended;
        {
            std::lock_guard lock(t.mutex);
            ended = obj->signalled;
        }
        // Joining only an ended thread keeps this call short. Any other must be detached, since
        // destroying a joinable std::thread terminates the program.
        if (ended && th.get_id() != std::this_thread::get_id())
            th.join();
        else
            th.detach();
    }
    return TRUE;
}

DWORD GetCurrentThreadId() {
    static thread_local DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
    return id;
}

void Sleep(DWORD ms) {
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

DWORD GetTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    auto msec = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // Keeps the low 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days. Unsigned
    // subtraction of two readings still gives the time between them across one wrap.
    return static_cast<DWORD>(msec);
}

DWORD timeGetTime() {
    return GetTickCount();
}

// The two flags come in the opposite order to CreateEvent's.
CEvent::CEvent(BOOL initiallySet, BOOL manualReset)
    : m_hObject(::CreateEvent(manualReset, initiallySet)) {}

CEvent::~CEvent() {
    ::CloseHandle(m_hObject);
}

// The owner blocks here until proc returns, so whatever makes proc end must be arranged before
// destruction.
CThread::~CThread() {
    Join();
}

BOOL CThread::Start(std::function<DWORD()> proc) {
    if (m_handle)
        return FALSE;
    m_handle = ::CreateThread(std::move(proc), &m_threadId);
    return m_handle != nullptr;
}

DWORD CThread::Join() {
    if (!m_handle)
        return STILL_ACTIVE;
    if (!::JoinThread(m_handle))
        return STILL_ACTIVE;  // called from the thread itself
    // The code has to be read before CloseHandle, which takes the object out of the table.
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeThread(m_handle, &code);
    ::CloseHandle(m_handle);
    // Clearing the handle lets Start be used again and makes a second Join return STILL_ACTIVE.
    m_handle = nullptr;
    m_threadId = 0;
    return code;
}
