#pragma once

// One erase job: the engine's erase blocks until it ends, so it runs on a
// thread of its own while the caller reports progress by elapsed time. The
// job owns its thread and joins it when it goes, so nothing the thread uses
// can go away under it.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/burnengine/BurnEngine.h"

class CBurnPadusErase {
public:
    CBurnPadusErase(CCdxDeviceMgr* mgr, CCdxLog* log, CCdxCDWriter* writer, BOOL eraseModeFlag,
                    BOOL quick, int highWord);
    // Runs work on the job's thread; its non-zero result is a success.
    explicit CBurnPadusErase(std::function<int()> work);
    ~CBurnPadusErase();
    CBurnPadusErase(const CBurnPadusErase&) = delete;
    CBurnPadusErase& operator=(const CBurnPadusErase&) = delete;

    // Waits up to ms (INFINITE: to the end); ended false while it runs.
    void Wait(DWORD ms, BOOL& ended, BOOL& failed);

private:
    void Start(std::function<int()> work);

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    int m_result = 0;
    std::thread m_thread;
};
