#pragma once

#include <mutex>

#include "platform/win/Types.h"

// Hands finished frames from one producer thread to one consumer without
// copying: three slot indexes (front read by the consumer, ready = newest
// finished, back written by the producer), always a permutation of 0, 1, 2.
class CFrameSwap {
public:
    CFrameSwap() = default;
    CFrameSwap(const CFrameSwap&) = delete;
    CFrameSwap& operator=(const CFrameSwap&) = delete;

    // Producer, after it finished writing the back slot.
    BOOL PublishBack() {
        std::lock_guard<std::mutex> lock(m_lock);
        std::swap(m_back, m_ready);
        m_readyFlag = TRUE;
        return TRUE;
    }

    // Consumer, before reading the front slot; TRUE also when nothing was ready.
    BOOL TakeReady() {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_readyFlag) {
            std::swap(m_front, m_ready);
            m_readyFlag = FALSE;
        }
        return TRUE;
    }

    // The front index changes only on the consumer's thread and the back index
    // only on the producer's, so each side reads its own without the lock.
    int GetFront() const { return m_front; }
    int GetBack() const { return m_back; }
    int GetReady() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_ready;
    }
    BOOL IsReady() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_readyFlag;
    }

private:
    mutable std::mutex m_lock;
    BOOL m_readyFlag = FALSE;
    int m_front = 0;
    int m_ready = 1;
    int m_back = 2;
};
