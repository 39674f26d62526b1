#include "services/AsyncThread.h"

#include <cstdio>
#include <cstdlib>

#include "platform/media/MediaCommon.h"
#include "platform/win/Window.h"

CAsyncThread::CAsyncThread(UINT messageId) : m_messageId(messageId) {}

CAsyncThread::~CAsyncThread() {
    if (m_running.load()) {
        // The derived part is gone while Run() may still use it: nothing
        // safe is left to do.
        std::fprintf(stderr,
                     "CAsyncThread destroyed while its job runs; the owner must call "
                     "StopAndWait() first\n");
        std::abort();
    }
    JoinThread();  // a job that has posted its end and is leaving
    // An end code still queued points into this object: it must not arrive.
    if (m_endPost.owner)
        ::RemovePostedMessages(m_endPost.owner, m_endPost.id, m_endPost.code, m_endPost.text);
}

void CAsyncThread::JoinThread() {
    if (m_thread.GetHandle())
        m_thread.Join();
}

DWORD CAsyncThread::GetExitCode() const {
    return m_running.load() ? STILL_ACTIVE : m_exitCode;
}

DWORD CAsyncThread::StopAndWait() {
    if (m_running.load()) {
        m_owner = nullptr;  // the caller knows the job ends: no end code
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_abort = true;
            m_suspendCount = 0;
        }
        m_resume.notify_all();
        // The job may be inside a send to this thread: keep answering. A
        // posted quit makes the pump return at once (sends still answered).
        while (!PumpMessagesUntil([this] { return !m_running.load(); }, INFINITE))
            ::Sleep(1);
    }
    JoinThread();
    return m_exitCode;
}

BOOL CAsyncThread::Start(HWND owner) {
    if (m_running.load())
        return FALSE;
    JoinThread();  // the last run has posted its end and is leaving
    m_owner = owner;
    m_abort = false;
    m_running = true;
    if (!m_thread.Start([this] { return ThreadProc(); })) {
        m_running = false;
        m_abort = true;
        m_owner = nullptr;
        return FALSE;
    }
    return TRUE;
}

DWORD CAsyncThread::ThreadProc() {
    DWORD exitCode;
    {
        // A stop request also ends media opens and decodes the job is in.
        pixvane::media::MediaCancelScope cancel(&m_abort);
        exitCode = static_cast<DWORD>(Run());
    }
    WPARAM code = m_endState == 1   ? ASYNC_CANCELLED
                  : m_endState == 2 ? ASYNC_FAILED
                                    : ASYNC_FINISHED;
    // Every state change is made before the end is posted: the owner may
    // delete this object as soon as the message arrives.
    HWND owner = m_owner.exchange(nullptr);
    m_endState = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_abort = true;
        m_suspendCount = 0;
    }
    LPARAM text = reinterpret_cast<LPARAM>(m_endText.c_str());
    UINT id = m_messageId;
    m_exitCode = exitCode;
    m_endPost = {owner, id, code, text};
    m_running = false;
    if (owner)
        ::PostMessage(owner, id, code, text);
    return exitCode;  // also the platform thread's exit code
}

void CAsyncThread::WaitWhileSuspended() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_resume.wait(lock, [this] { return m_suspendCount == 0 || m_abort.load(); });
}

void CAsyncThread::SendText(WPARAM code, const char* text) {
    HWND owner = m_owner.load();
    if (!owner)
        return;
    WaitWhileSuspended();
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
    std::unique_lock<std::mutex> lock(m_mutex);
    m_resume.wait(lock, [this] { return m_suspendCount == 0 || m_abort.load(); });
    if (m_abort.load())
        return FALSE;
    // Posted under the lock: an Abort that has returned sees no later post.
    if (HWND owner = m_owner.load())
        ::PostMessage(owner, m_messageId, ASYNC_PERCENT, percent);
    return TRUE;
}

void CAsyncThread::Abort() {
    if (!m_running.load())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_abort = true;
    }
    m_resume.notify_all();
}

BOOL CAsyncThread::QueryCancel(std::string*) {
    return TRUE;
}

DWORD CAsyncThread::Suspend(BOOL suspend) {
    if (!m_running.load())
        return 0;
    DWORD before;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        before = m_suspendCount;
        if (suspend)
            ++m_suspendCount;
        else if (m_suspendCount > 0)
            --m_suspendCount;
    }
    m_resume.notify_all();
    return before;
}

void CAsyncThread::EnableCancel(BOOL enable) {
    if (HWND owner = m_owner.load())
        ::SendMessage(owner, m_messageId, ASYNC_ENABLE_CANCEL, enable ? 1 : 0);
}

void CAsyncThread::SetEndState(int state, const char* text) {
    m_endState = state;
    m_endText = text ? text : "";
}
