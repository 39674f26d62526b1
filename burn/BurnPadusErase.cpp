/*
 * Runs an erase on a worker thread and lets the caller wait for it in slices. Both constructors
 * hand a job to Start; the thread stores the result and the done flag under the mutex and signals,
 * and Wait reads them there. The objects the job points to are used until it ends, so they must
 * outlive it.
 */
#include "burn/BurnPadusErase.h"

#include <chrono>

CBurnPadusErase::CBurnPadusErase(CCdxDeviceMgr* mgr, CCdxLog* log, CCdxCDWriter* writer,
                                 BOOL eraseModeFlag, BOOL quick, int highWord) {
    Start([=] {
        CCdxDeviceInfo cluster;
        writer->ClusterInfo(cluster, 0);
        const int units = writer->UnitTot();
        for (int i = 0; i < units; ++i)
            if (writer->UnitInfo(i, cluster, 0))
                mgr->FilterDrive(cluster.m_unit, 1, log);
        // eraseModeFlag outranks quick. The mode sits below highWord: a quick erase with highWord
        // 2 passes 0x20001.
        const int mode = eraseModeFlag ? 4 : quick ? 1 : 0;
        CCdxActiveCluster active;
        const int result = writer->Erase((highWord << 16) | mode, &active);
        for (int i = 0; i < units; ++i)
            if (writer->UnitInfo(i, cluster, 0))
                mgr->FilterDrive(cluster.m_unit, 0, log);
        return result;
    });
}

CBurnPadusErase::CBurnPadusErase(std::function<int()> work) {
    Start(std::move(work));
}

void CBurnPadusErase::Start(std::function<int()> work) {
    m_thread = std::thread([this, work = std::move(work)] {
        // The job runs without the lock, so a timed Wait can return meanwhile.
        const int result = work();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_result = result;
        m_done = true;
        m_cv.notify_all();
    });
}

CBurnPadusErase::~CBurnPadusErase() {
    if (m_thread.joinable())
        m_thread.join();
}

void CBurnPadusErase::Wait(DWORD ms, BOOL& ended, BOOL& failed) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (ms == INFINITE)
        m_cv.wait(lock, [this] { return m_done; });
    else
        m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; });
    ended = m_done ? TRUE : FALSE;
    // A timeout leaves both flags FALSE; only a finished job with result 0 has failed.
    failed = m_done && m_result == 0 ? TRUE : FALSE;
    if (m_done) {
        lock.unlock();
        if (m_thread.joinable())
            m_thread.join();
    }
}
