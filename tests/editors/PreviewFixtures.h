#pragma once

// An owner window that records the messages a preview sends it, and the
// event pumping the preview tests share.

#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/ui/Wnd.h"

namespace previewtest {

constexpr UINT kFrameMsg = 0x401;
constexpr UINT kPlayStateMsg = 0x402;

struct Heard {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Records the two messages it is given (the album preview's by default).
class Owner : public CWnd {
public:
    explicit Owner(UINT first = kFrameMsg, UINT second = kPlayStateMsg, SIZE size = {400, 300})
        : m_first(first), m_second(second) {
        Create("owner", WS_VISIBLE, RECT{0, 0, size.cx, size.cy}, nullptr, 0);
    }
    ~Owner() override { DestroyWindow(); }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == m_first || msg == m_second) {
            heard.push_back({msg, wParam, lParam});
            return 0;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
    std::vector<Heard> Of(UINT msg) const {
        std::vector<Heard> out;
        for (const Heard& h : heard)
            if (h.msg == msg)
                out.push_back(h);
        return out;
    }

    std::vector<Heard> heard;

private:
    UINT m_first, m_second;
};

inline void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
}

// Pumps until done holds; false after the limit.
template <class F>
bool PumpUntil(F done, int limitMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Pump(2);
    }
    return true;
}

}  // namespace previewtest
