#pragma once

// Base of the program's worker jobs: runs Run() on its own thread and reports
// to the owner window with one window message (WM_ASYNC_PROGRESS) whose wParam
// is a code:
//   0 status, 2 detail, 3 message of kind 0, 4 message of another kind:
//     sent, lParam = the text (valid while the message is handled);
//   1 percent: posted, lParam = the percent as given;
//   5 finished, 6 cancelled, 7 failed: posted, lParam = the end text, valid
//     until the job sets a new end state or is destroyed (a job destroyed
//     while its end code still waits in the owner's queue takes it back);
//   8 enable (1) or disable (0) Cancel: sent.
// The end code arrives after every text the job sent; the job's own state is
// final by then, so the owner may delete the job when it arrives. Run()'s
// result is the thread's exit code (GetExitCode).

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "services/Progress.h"
#include "platform/win/Sync.h"
#include "platform/win/Types.h"

constexpr UINT WM_ASYNC_PROGRESS = WM_USER + 300;  // 1324

enum AsyncCode : WPARAM {
    ASYNC_STATUS = 0,
    ASYNC_PERCENT = 1,
    ASYNC_DETAIL = 2,
    ASYNC_MESSAGE = 3,
    ASYNC_MESSAGE_KIND = 4,
    ASYNC_FINISHED = 5,
    ASYNC_CANCELLED = 6,
    ASYNC_FAILED = 7,
    ASYNC_ENABLE_CANCEL = 8,
};

class CAsyncThread : public IProgress {
public:
    explicit CAsyncThread(UINT messageId);
    // A job must have ended before its object goes: the owner waits for the
    // end code or calls StopAndWait() first (so must the destructor of a job
    // class that may be destroyed while it runs, since Run() uses the derived
    // part). Destroying a running job is a programming error: it ends the
    // program with a message instead of letting Run() go on in a dead object.
    ~CAsyncThread() override;

    void SetStatus(const char* text) override;
    BOOL SetProgress(int percent) override;
    void SetDetail(const char* text) override;
    void Message(int kind, const char* text) override;

    // Starts Run() on a new thread reporting to owner; FALSE while a job of
    // this object still runs or no thread can be made.
    virtual BOOL Start(HWND owner);
    // Asks a running job to stop; it notices at its next SetProgress. Once
    // this returns, SetProgress posts nothing more.
    virtual void Abort();
    // TRUE: the owner asks its own question. FALSE: it asks *question.
    virtual BOOL QueryCancel(std::string* question);

    // Holds the job at its next progress report while the count is above 0
    // (TRUE adds one, FALSE takes one away); returns the count before. 0 and
    // nothing done when no job runs. A stop request releases a held job.
    DWORD Suspend(BOOL suspend);
    void EnableCancel(BOOL enable);
    // The message the job reports with; an owner may change it before Start.
    void SetMessageId(UINT id) {
        if (!m_running.load())
            m_messageId = id;
    }
    UINT GetMessageId() const { return m_messageId; }
    void SetEndState(int state, const char* text);

    // Asks a running job to stop and waits until its thread has ended,
    // answering the job's sends to this thread meanwhile. No end code is
    // posted for a job stopped this way (one posted before the call still
    // arrives). Returns the exit code, as GetExitCode.
    DWORD StopAndWait();
    // The thread's exit code: Run()'s result of the last job that ended,
    // STILL_ACTIVE while one runs or when none has run.
    DWORD GetExitCode() const;

    bool IsRunning() const { return m_running.load(); }
    const std::string& GetText() const { return m_text; }
    int GetEndState() const { return m_endState; }
    const std::string& GetEndText() const { return m_endText; }

protected:
    // For jobs that check between steps, not only at SetProgress.
    bool IsAborted() const { return m_abort.load(); }
    // The job: sets its end state (0 done, 1 cancelled, 2 failed) before it
    // returns; the result becomes the thread's exit code.
    virtual int Run() = 0;

private:
    DWORD ThreadProc();
    void SendText(WPARAM code, const char* text);
    void WaitWhileSuspended();
    void JoinThread();

    std::atomic<HWND> m_owner{nullptr};
    CThread m_thread;
    DWORD m_exitCode = STILL_ACTIVE;  // of the last job that ended
    UINT m_messageId;
    std::atomic<bool> m_abort{true};
    std::atomic<bool> m_running{false};
    std::string m_text;
    int m_endState = 0;
    std::string m_endText;
    // The last end code posted, taken back from the queue on destruction.
    struct EndPost {
        HWND owner = nullptr;
        UINT id = 0;
        WPARAM code = 0;
        LPARAM text = 0;
    } m_endPost;

    // Guards the suspend count and the abort flag's changes; SetProgress
    // posts under it, so nothing is posted once Abort has returned. Taken
    // before the message core's locks, never after.
    std::mutex m_mutex;
    std::condition_variable m_resume;
    DWORD m_suspendCount = 0;
};
