/*
 * Runs a job's Run on its own thread and reports to an owner window through one message id, with
 * the kind of report in wParam. Texts are sent and wait for the owner, while percentages and the
 * end code are posted. Suspension takes effect only where the job calls SendText or SetProgress,
 * and an abort is a flag the job has to notice.
 */
#include "core/services/AsyncThread.h"

#include "platform/win/Window.h"

CAsyncThread::CAsyncThread(UINT messageId) : m_messageId(messageId) {}

CAsyncThread::~CAsyncThread() {
    StopAndWait();
}

void CAsyncThread::StopAndWait() {
    if (m_running.load()) {
        m_owner = nullptr;  // no end code for an object that is going away
        m_abort = true;
        {
            std::lock_guard<std::mutex> lock(m_suspendMutex);
            m_suspendCount = 0;
        }
        m_suspendCv.notify_all();
        // The job may be inside a send to this thread: keep answering.
        PumpMessagesUntil([this] { return !m_running.load(); }, INFINITE);
    }
    // m_running turns false shortly before the thread returns, so the join is needed even after
    // the pump.
    if (m_thread.joinable())
        m_thread.join();
}

BOOL CAsyncThread::Start(HWND owner) {
    if (m_running.load())
        return FALSE;
    if (m_thread.joinable())
        m_thread.join();  // the last run has posted its end and is leaving
    m_owner = owner;
    m_abort = false;
    // Set before the thread exists; set afterwards, it could overwrite the false of a job that has
    // already finished.
    m_running = true;
    try {
        m_thread = std::thread([this] { ThreadProc(); });
    } catch (const std::system_error&) {
        m_running = false;
        m_abort = true;
        m_owner = nullptr;
        return FALSE;
    }
    return TRUE;
}

void CAsyncThread::ThreadProc() {
    Run();
    WPARAM code = m_endState == 1   ? ASYNC_CANCELLED
                  : m_endState == 2 ? ASYNC_FAILED
                                    : ASYNC_FINISHED;
    // Every state change is made before the end is posted: the owner may
    // delete this object as soon as the message arrives.
    HWND owner = m_owner.exchange(nullptr);
    m_endState = 0;
    m_abort = true;
    {
        std::lock_guard<std::mutex> lock(m_suspendMutex);
        m_suspendCount = 0;
    }
    // The message carries a pointer into m_endText, not a copy, so the owner must read it while
    // this object lives and the text is unchanged.
    LPARAM text = reinterpret_cast<LPARAM>(m_endText.c_str());
    // Copied to a local because no member is touched once m_running is false.
    UINT id = m_messageId;
    m_running = false;
    if (owner)
        ::PostMessage(owner, id, code, text);
}

void CAsyncThread::WaitWhileSuspended() {
    std::unique_lock<std::mutex> lock(m_suspendMutex);
    m_suspendCv.wait(lock, [this] { return m_suspendCount == 0 || m_abort.load(); });
}

void CAsyncThread::SendText(WPARAM code, const char* text) {
    HWND owner = m_owner.load();
    if (!owner)
        return;
    WaitWhileSuspended();
    // The text is kept in a member, and SendMessage returns only after the owner has handled it,
    // so the pointer holds throughout.
    m_text = text ? text : "";
    ::SendMessage(owner, m_messageId, code, reinterpret_cast<LPARAM>(m_text.c_str()));
}

void CAsyncThread::SetStatus(const char* text) {
    SendText(ASYNC_STATUS, text);
}

void CAsyncThread::SetDetail(const char* text) {
    SendText(ASYNC_DETAIL, text);
}

void CAsyncThread::Message(int kind, const char* text) {
    SendText(kind ? ASYNC_MESSAGE_KIND : ASYNC_MESSAGE, text);
}

BOOL CAsyncThread::SetProgress(int percent) {
    if (m_abort.load())
        return FALSE;
    WaitWhileSuspended();
    // Checked again because an abort also ends the wait above. FALSE tells the job to stop.
    if (m_abort.load())
        return FALSE;
    if (HWND owner = m_owner.load())
        ::PostMessage(owner, m_messageId, ASYNC_PERCENT, percent);
    return TRUE;
}

void CAsyncThread::Abort() {
    if (!m_running.load())
        return;
    {
        // Setting the flag under the mutex keeps a waiter from testing it just before and then
        // sleeping through the notify.
        std::lock_guard<std::mutex> lock(m_suspendMutex);
        m_abort = true;
    }
    m_suspendCv.notify_all();
}

BOOL CAsyncThread::QueryCancel(std::string*) {
    return TRUE;
}

// Suspensions nest: after two calls with TRUE the job resumes only after two with FALSE. The
// result is the count before the call, and the count never drops below zero.
DWORD CAsyncThread::Suspend(BOOL suspend) {
    if (!m_running.load())
        return 0;
    DWORD before;
    {
        std::lock_guard<std::mutex> lock(m_suspendMutex);
        before = m_suspendCount;
        if (suspend)
            ++m_suspendCount;
        else if (m_suspendCount > 0)
            --m_suspendCount;
    }
    m_suspendCv.notify_all();
    return before;
}

void CAsyncThread::EnableCancel(BOOL enable) {
    if (HWND owner = m_owner.load())
        ::SendMessage(owner, m_messageId, ASYNC_ENABLE_CANCEL, enable ? 1 : 0);
}

// Only stored here; ThreadProc turns 1 into cancelled, 2 into failed and other values into
// finished once Run returns.
void CAsyncThread::SetEndState(int state, const char* text) {
    m_endState = state;
    m_endText = text ? text : "";
}
