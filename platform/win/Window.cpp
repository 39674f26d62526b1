#include "platform/win/Window.h"

#include "platform/win/Sync.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr UINT kTimerMinimumMs = 10;
constexpr UINT kTimerMaximumMs = 0x7FFFFFFF;
constexpr UINT kFirstRegisteredMessage = 0xC000;
constexpr UINT kLastRegisteredMessage = 0xFFFF;

struct ThreadQueue;

// A message sent across threads, handed to the owning thread's queue.
struct SendRecord {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::shared_ptr<ThreadQueue> sender;
    LRESULT result = 0;  // guarded by sender->mutex
    bool done = false;   // guarded by sender->mutex
};

struct PostedMessage {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

class Receiver;

struct ThreadQueue {
    std::mutex mutex;
    std::condition_variable wake;  // a send arrived or one of ours completed
    std::deque<std::shared_ptr<SendRecord>> sends;
    // Posted messages live here rather than in Qt's queue: a pump nested in a
    // message handler must see messages posted before it started, which
    // Qt's glib dispatcher does not hand to a nested loop.
    std::deque<PostedMessage> posted;
    bool ended = false;

    // Touched by the thread itself only.
    bool quitPosted = false;
    int quitCode = 0;
    int depth = 0;                     // message handling in progress
    std::vector<Receiver*> graveyard;  // receivers destroyed while depth > 0
};

// Set once the thread's queue went at its end; thread-local objects destroyed
// after it (and statics of the main thread) must not touch the holder.
thread_local bool t_queueGone = false;

struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        pixvane::win::detail::EndThreadMessages();
        t_queueGone = true;
        queue.reset();
    }
};

thread_local QueueHolder t_queue;

std::shared_ptr<ThreadQueue> CurrentQueue() {
    if (t_queueGone) {
        // Nothing will be pumped here any more.
        auto late = std::make_shared<ThreadQueue>();
        late->ended = true;
        return late;
    }
    if (!t_queue.queue)
        t_queue.queue = std::make_shared<ThreadQueue>();
    return t_queue.queue;
}

void Complete(const std::shared_ptr<SendRecord>& rec, LRESULT result) {
    {
        std::lock_guard lock(rec->sender->mutex);
        rec->result = result;
        rec->done = true;
    }
    rec->sender->wake.notify_all();
}

// Tells the owning thread's Qt loop that its queue has work.
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

void PostWake(QObject* receiver, Qt::EventPriority priority = Qt::NormalEventPriority) {
#if defined(__SANITIZE_THREAD__)
    // Qt's list of posted events is guarded by Qt's own locks, which the
    // thread sanitizer cannot see: left to itself it reports every post from
    // another thread that meets one of the owning thread's own posts. Only
    // Qt's work on that list is left out; our queues keep their checks.
    __tsan_ignore_thread_begin();
#endif
    QCoreApplication::postEvent(receiver, new QEvent(kWakeEvent), priority);
#if defined(__SANITIZE_THREAD__)
    __tsan_ignore_thread_end();
#endif
}

struct Entry {
    CMsgTarget* target;
    Receiver* receiver;
    std::shared_ptr<ThreadQueue> queue;
};

// Live handles. Lock order: table mutex before a thread queue's mutex.
struct HandleTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, Entry> entries;
    std::uintptr_t next = 0x10000;
};

HandleTable& Handles() {
    static HandleTable* table = new HandleTable;  // outlives threads still running at exit
    return *table;
}

std::uintptr_t Key(HWND h) {
    return reinterpret_cast<std::uintptr_t>(h);
}

void DrainSends(const std::shared_ptr<ThreadQueue>& q);
void ProcessQueue(const std::shared_ptr<ThreadQueue>& q);

// The Qt side of one handle: lives in the owning thread and turns posted
// events and timer events into WindowProc calls.
class Receiver : public QObject {
public:
    explicit Receiver(HWND h) : hwnd(h) {}

    HWND hwnd;
    std::atomic<CMsgTarget*> target{nullptr};
    std::map<UINT_PTR, int> timers;  // window timer id -> Qt timer id

    LRESULT Call(UINT msg, WPARAM w, LPARAM l) {
        CMsgTarget* t = target.load();
        if (!t)
            return 0;
        auto q = CurrentQueue();
        ++q->depth;
        LRESULT r = t->WindowProc(msg, w, l);
        --q->depth;
        return r;
    }

    bool event(QEvent* e) override {
        if (e->type() == kWakeEvent) {
            auto q = CurrentQueue();
            ++q->depth;  // keeps this receiver alive until we return
            ProcessQueue(q);
            --q->depth;
            return true;
        }
        return QObject::event(e);
    }

    void timerEvent(QTimerEvent* e) override {
        for (const auto& [id, qtId] : timers) {
            if (qtId == e->timerId()) {
                UINT_PTR windowId = id;  // the map may change inside WindowProc
                auto q = CurrentQueue();
                ++q->depth;
                Call(WM_TIMER, windowId, 0);
                --q->depth;
                return;
            }
        }
    }
};

Receiver* FindOwnReceiver(const std::shared_ptr<ThreadQueue>& q, HWND h) {
    std::lock_guard lock(Handles().mutex);
    auto it = Handles().entries.find(Key(h));
    return it != Handles().entries.end() && it->second.queue == q ? it->second.receiver : nullptr;
}

// Handles every send queued for the calling thread's windows.
void DrainSends(const std::shared_ptr<ThreadQueue>& q) {
    for (;;) {
        std::shared_ptr<SendRecord> rec;
        {
            std::lock_guard lock(q->mutex);
            if (q->sends.empty())
                return;
            rec = std::move(q->sends.front());
            q->sends.pop_front();
        }
        // Only this thread deletes its receivers, so rx stays valid here.
        Receiver* rx = FindOwnReceiver(q, rec->hwnd);
        Complete(rec, rx ? rx->Call(rec->msg, rec->wParam, rec->lParam) : 0);
    }
}

// Takes the next posted message; sends queued meanwhile go first.
bool DeliverOnePosted(const std::shared_ptr<ThreadQueue>& q) {
    DrainSends(q);
    PostedMessage pm;
    {
        std::lock_guard lock(q->mutex);
        if (q->posted.empty())
            return false;
        pm = q->posted.front();
        q->posted.pop_front();
    }
    // Messages of a destroyed handle find no receiver and are dropped.
    if (Receiver* rx = FindOwnReceiver(q, pm.hwnd))
        rx->Call(pm.msg, pm.wParam, pm.lParam);
    return true;
}

void ProcessQueue(const std::shared_ptr<ThreadQueue>& q) {
    while (!q->quitPosted && DeliverOnePosted(q)) {
    }
    DrainSends(q);
}

void FlushGraveyard(const std::shared_ptr<ThreadQueue>& q) {
    if (q->depth != 0)
        return;
    auto dead = std::move(q->graveyard);
    q->graveyard.clear();
    for (Receiver* rx : dead)
        delete rx;
}

// Removes the handle from the table; sends still queued for it return 0.
// Returns the receiver and whether its thread has ended.
std::pair<Receiver*, bool> Unregister(HWND h) {
    Entry entry{};
    {
        std::lock_guard lock(Handles().mutex);
        auto it = Handles().entries.find(Key(h));
        if (it == Handles().entries.end())
            return {nullptr, false};
        entry = it->second;
        Handles().entries.erase(it);
    }
    entry.receiver->target.store(nullptr);
    std::vector<std::shared_ptr<SendRecord>> dropped;
    bool ended;
    {
        std::lock_guard lock(entry.queue->mutex);
        ended = entry.queue->ended;
        auto& sends = entry.queue->sends;
        for (auto it = sends.begin(); it != sends.end();) {
            if ((*it)->hwnd == h) {
                dropped.push_back(std::move(*it));
                it = sends.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& rec : dropped)
        Complete(rec, 0);
    return {entry.receiver, ended};
}

bool OnOwningThread(const Entry& e) {
    return !t_queueGone && e.queue == t_queue.queue;
}

}  // namespace

namespace pixvane::win::detail {

void EndThreadMessages() {
    if (t_queueGone)
        return;
    auto q = t_queue.queue;
    if (!q)
        return;
    std::deque<std::shared_ptr<SendRecord>> pending;
    {
        std::lock_guard lock(q->mutex);
        q->ended = true;
        pending.swap(q->sends);
        q->posted.clear();
    }
    for (auto& rec : pending)
        Complete(rec, 0);
}

}  // namespace pixvane::win::detail

CMsgTarget::~CMsgTarget() {
    DestroyWindow();
}

BOOL CMsgTarget::CreateHandle() {
    if (m_hWnd)
        return FALSE;
    auto q = CurrentQueue();
    HandleTable& t = Handles();
    std::lock_guard lock(t.mutex);
    t.next += 8;
    HWND h = reinterpret_cast<HWND>(t.next);
    auto* rx = new Receiver(h);  // affinity: the calling thread
    rx->target.store(this);
    t.entries.emplace(t.next, Entry{this, rx, q});
    m_hWnd = h;
    return TRUE;
}

BOOL CMsgTarget::DestroyWindow() {
    HWND h = m_hWnd;
    if (!h)
        return FALSE;
    bool own = false;
    {
        std::lock_guard lock(Handles().mutex);
        auto it = Handles().entries.find(Key(h));
        own = it != Handles().entries.end() && OnOwningThread(it->second);
    }
    if (own)
        WindowProc(WM_DESTROY, 0, 0);
    auto [rx, threadEnded] = Unregister(h);
    m_hWnd = nullptr;
    if (!rx)
        return FALSE;
    if (own) {
        for (const auto& [id, qtId] : rx->timers)
            rx->killTimer(qtId);
        rx->timers.clear();
        // While a message is being handled the receiver may be on the stack.
        auto q = CurrentQueue();
        q->graveyard.push_back(rx);
        FlushGraveyard(q);
    } else if (threadEnded) {
        delete rx;  // nothing else can touch it any more
    } else {
        rx->deleteLater();  // its own thread deletes it
    }
    return TRUE;
}

BOOL CMsgTarget::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hWnd, msg, wParam, lParam);
}

LRESULT CMsgTarget::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, msg, wParam, lParam);
}

UINT_PTR CMsgTarget::SetTimer(UINT_PTR id, UINT elapseMs) {
    return ::SetTimer(m_hWnd, id, elapseMs);
}

BOOL CMsgTarget::KillTimer(UINT_PTR id) {
    return ::KillTimer(m_hWnd, id);
}

LRESULT CMsgTarget::WindowProc(UINT, WPARAM, LPARAM) {
    return 0;
}

BOOL IsWindow(HWND hwnd) {
    if (!hwnd)
        return FALSE;
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard lock(Handles().mutex);
        auto it = Handles().entries.find(Key(hwnd));
        if (it == Handles().entries.end())
            return FALSE;
        q = it->second.queue;
    }
    // A window whose thread has ended is gone, as on the platform.
    std::lock_guard lock(q->mutex);
    return q->ended ? FALSE : TRUE;
}

BOOL DestroyWindow(HWND hwnd) {
    CMsgTarget* target = nullptr;
    {
        std::lock_guard lock(Handles().mutex);
        auto it = Handles().entries.find(Key(hwnd));
        if (it == Handles().entries.end())
            return FALSE;
        target = it->second.target;
    }
    return target->DestroyWindow();
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard lock(Handles().mutex);
    auto it = Handles().entries.find(Key(hwnd));
    if (it == Handles().entries.end())
        return FALSE;
    {
        std::lock_guard qlock(it->second.queue->mutex);
        if (it->second.queue->ended)
            return FALSE;
        it->second.queue->posted.push_back({hwnd, msg, wParam, lParam});
    }
    // Under the table lock, so that the receiver cannot be deleted meanwhile.
    PostWake(it->second.receiver);
    return TRUE;
}

int RemovePostedMessages(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard lock(Handles().mutex);
    auto it = Handles().entries.find(Key(hwnd));
    if (it == Handles().entries.end())
        return 0;
    std::lock_guard qlock(it->second.queue->mutex);
    auto& posted = it->second.queue->posted;
    const auto before = posted.size();
    posted.erase(std::remove_if(posted.begin(), posted.end(),
                                [&](const PostedMessage& pm) {
                                    return pm.hwnd == hwnd && pm.msg == msg &&
                                           pm.wParam == wParam && pm.lParam == lParam;
                                }),
                 posted.end());
    return static_cast<int>(before - posted.size());
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto self = CurrentQueue();
    std::shared_ptr<SendRecord> rec;
    {
        std::unique_lock lock(Handles().mutex);
        auto it = Handles().entries.find(Key(hwnd));
        if (it == Handles().entries.end())
            return 0;
        Entry e = it->second;
        if (e.queue == self) {
            lock.unlock();
            return e.receiver->Call(msg, wParam, lParam);
        }
        rec = std::make_shared<SendRecord>(SendRecord{hwnd, msg, wParam, lParam, self});
        {
            std::lock_guard qlock(e.queue->mutex);
            if (e.queue->ended)
                return 0;
            e.queue->sends.push_back(rec);
        }
        e.queue->wake.notify_all();  // the owner may itself be waiting in a send
        // Ahead of posted messages, as sends are on the platform.
        PostWake(e.receiver, Qt::HighEventPriority);
    }
    std::unique_lock lock(self->mutex);
    while (!rec->done) {
        if (!self->sends.empty()) {
            lock.unlock();
            DrainSends(self);
            lock.lock();
            continue;
        }
        self->wake.wait(lock);
    }
    return rec->result;
}

UINT RegisterWindowMessage(const char* name) {
    if (!name || !*name)
        return 0;
    static std::mutex mutex;
    static std::map<std::string, UINT> numbers;
    const std::string key = QString::fromUtf8(name).toCaseFolded().toStdString();
    std::lock_guard lock(mutex);
    auto it = numbers.find(key);
    if (it != numbers.end())
        return it->second;
    const UINT number = kFirstRegisteredMessage + static_cast<UINT>(numbers.size());
    if (number > kLastRegisteredMessage)
        return 0;
    numbers.emplace(key, number);
    return number;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) {
    std::lock_guard lock(Handles().mutex);
    auto it = Handles().entries.find(Key(hwnd));
    if (it == Handles().entries.end() || !OnOwningThread(it->second))
        return 0;
    Receiver* rx = it->second.receiver;
    auto old = rx->timers.find(id);
    if (old != rx->timers.end()) {
        rx->killTimer(old->second);
        rx->timers.erase(old);
    }
    const int ms = static_cast<int>(std::clamp(elapseMs, kTimerMinimumMs, kTimerMaximumMs));
    const int qtId = rx->startTimer(ms, Qt::PreciseTimer);
    if (qtId == 0)
        return 0;
    rx->timers[id] = qtId;
    return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    std::lock_guard lock(Handles().mutex);
    auto it = Handles().entries.find(Key(hwnd));
    if (it == Handles().entries.end() || !OnOwningThread(it->second))
        return FALSE;
    Receiver* rx = it->second.receiver;
    auto t = rx->timers.find(id);
    if (t == rx->timers.end())
        return FALSE;
    rx->killTimer(t->second);
    rx->timers.erase(t);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    auto q = CurrentQueue();
    q->quitPosted = true;
    q->quitCode = exitCode;
}

namespace {

// One pump: handles our queue directly, then lets Qt dispatch its own
// events (timers, the user interface) and waits for more.
bool Pump(const std::function<bool()>* done, DWORD ms, bool untilQuit) {
    auto q = CurrentQueue();
    auto holds = [&] { return done && *done && (*done)(); };
    const auto start = std::chrono::steady_clock::now();
    auto expired = [&] {
        return ms != INFINITE &&
               std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(ms);
    };
    QEventLoop loop;  // makes sure the thread has an event dispatcher
    QTimer wake;      // bounds each wait: conditions other threads change, the deadline
    wake.start(ms == INFINITE && !done ? 1000 : 5);
    for (;;) {
        FlushGraveyard(q);
        // Also after a quit: a thread blocked in a send to us must not hang.
        DrainSends(q);
        while (!q->quitPosted && !holds() && DeliverOnePosted(q)) {
        }
        if (q->quitPosted || holds() || (!untilQuit && expired()))
            break;
        loop.processEvents(QEventLoop::WaitForMoreEvents);
        DrainSends(q);
    }
    return holds();
}

}  // namespace

int RunMessageLoop() {
    auto q = CurrentQueue();
    Pump(nullptr, INFINITE, true);
    q->quitPosted = false;
    return q->quitCode;
}

bool PumpMessagesUntil(const std::function<bool()>& done, DWORD ms) {
    return Pump(&done, ms, false);
}

void PumpMessages(DWORD ms) {
    Pump(nullptr, ms, false);
}

BOOL DispatchWaitingMessages(int* quitCode) {
    auto q = CurrentQueue();
    FlushGraveyard(q);
    DrainSends(q);
    while (!q->quitPosted && DeliverOnePosted(q)) {
    }
    if (!q->quitPosted) {
        QEventLoop loop;  // makes sure the thread has an event dispatcher
        loop.processEvents(QEventLoop::AllEvents);
        DrainSends(q);
        while (!q->quitPosted && DeliverOnePosted(q)) {
        }
    }
    if (!q->quitPosted)
        return TRUE;
    q->quitPosted = false;
    if (quitCode)
        *quitCode = q->quitCode;
    return FALSE;
}

DWORD WaitHandlingSends(HANDLE handle, DWORD ms) {
    auto q = CurrentQueue();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        DrainSends(q);
        const DWORD r = WaitForSingleObject(handle, 0);
        if (r != WAIT_TIMEOUT)
            return r;
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        if (ms != INFINITE && spent.count() >= static_cast<long long>(ms))
            return WAIT_TIMEOUT;
        // A send arriving wakes us at once; the handle is looked at every 2 ms.
        std::unique_lock lock(q->mutex);
        if (q->sends.empty())
            q->wake.wait_for(lock, std::chrono::milliseconds(2));
    }
}
