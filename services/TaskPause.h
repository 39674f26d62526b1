#pragma once

// Base of background tasks that hold still while something else needs the
// machine (a modal dialog, a playing preview). Every task is registered from
// construction to destruction, in order of construction. User-interface
// thread only.

class CTaskPause {
public:
    CTaskPause();
    virtual ~CTaskPause();
    CTaskPause(const CTaskPause&) = delete;
    CTaskPause& operator=(const CTaskPause&) = delete;

    virtual void Pause() = 0;
    virtual void Resume() = 0;

    // Pauses every task but except, in list order.
    static void PauseAll(CTaskPause* except);
    // Resumes every task, the one excepted before included.
    static void ResumeAll();
};
