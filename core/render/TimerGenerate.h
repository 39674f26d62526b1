#pragma once

// The offline clock of the video sources: it never runs by itself; the
// source sets its position for each frame it wants and waits for all layers.

#include "core/render/TimerBase.h"

class CTimerGenerate : public CTimerBase {
public:
    CTimerGenerate() : CTimerBase(0, 1) {}
    ~CTimerGenerate() override = default;

    void SetFrameRate(double fps) {
        CSingleLock lock(&m_positionLock, TRUE);
        m_frameRate = fps;
    }
    void SetFrameCount(int count) {
        CSingleLock lock(&m_positionLock, TRUE);
        m_frameCount = count;
    }
};
