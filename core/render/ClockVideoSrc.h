#pragma once

// What the engine's video sources share: the opened format, an offline clock
// that the source moves to each frame asked for, and the frame count on it.

#include <algorithm>

#include "core/render/TimerGenerate.h"
#include "core/render/VideoSrc.h"

class CClockVideoSrc : public IVideoSrc {
public:
    double GetFrameRate() override { return m_frameRate; }
    void GetFrameSize(int* width, int* height) override {
        *width = m_width;
        *height = m_height;
    }
    int GetBitsPerPixel() override { return 32; }
    int GetFrameCount() override { return m_frameCount; }

    // The visible rectangle an Open was given, clipped to the frame; the
    // whole frame for none or an empty one.
    static RECT VisibleRect(const RECT* visible, int width, int height) {
        RECT r{0, 0, width, height};
        if (!visible)
            return r;
        r.left = std::clamp<LONG>(visible->left, 0, width);
        r.top = std::clamp<LONG>(visible->top, 0, height);
        r.right = std::clamp<LONG>(visible->right, r.left, width);
        r.bottom = std::clamp<LONG>(visible->bottom, r.top, height);
        if (r.right <= r.left || r.bottom <= r.top)
            r = RECT{0, 0, width, height};
        return r;
    }

protected:
    // FALSE (and nothing kept) unless the size and rate are positive.
    BOOL OpenFormat(const SIZE* frameSize, double pixelAspect, double frameRate) {
        CloseFormat();
        if (!frameSize || frameSize->cx <= 0 || frameSize->cy <= 0 || !(frameRate > 0))
            return FALSE;
        m_width = frameSize->cx;
        m_height = frameSize->cy;
        m_frameRate = frameRate;
        m_pixelAspect = pixelAspect;
        m_clock.SetFrameRate(frameRate);
        m_clock.SetDrawHere(CTimerBase::OneProcessor());
        return TRUE;
    }
    void CloseFormat() {
        m_frameRate = 0;
        m_width = m_height = 0;
        m_pixelAspect = 1.0;
        SetFrameCount(0);
        m_clock.SetFrameRate(0);
    }
    void SetFrameCount(int count) {
        m_frameCount = count;
        m_clock.SetFrameCount(count);
    }

    double m_frameRate = 0;
    int m_width = 0, m_height = 0;
    double m_pixelAspect = 1.0;
    int m_frameCount = 0;
    // Declared before whatever draws on it, so that it goes last.
    CTimerGenerate m_clock;
};
