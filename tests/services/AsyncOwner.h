#pragma once

// The owner window of a worker job in tests: records every worker message on
// the main thread, in order, with its text copied while it is handled.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "services/AsyncThread.h"
#include "platform/win/Window.h"

namespace pixvane::test {

class AsyncOwner : public CMsgTarget {
public:
    struct Received {
        WPARAM code;
        std::string text;
        LPARAM value;
    };

    AsyncOwner() { CreateHandle(); }
    ~AsyncOwner() override { DestroyWindow(); }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == kMarker) {
            markerAt = got.size();
            return 0;
        }
        if (msg != WM_ASYNC_PROGRESS)
            return CMsgTarget::WindowProc(msg, wParam, lParam);
        Received r{wParam, "", lParam};
        if (wParam != ASYNC_PERCENT && wParam != ASYNC_ENABLE_CANCEL)
            r.text = reinterpret_cast<const char*>(lParam);
        got.push_back(r);
        if (wParam >= ASYNC_FINISHED && wParam <= ASYNC_FAILED)
            ended = wParam;
        if (wParam == ASYNC_PERCENT && onPercent)
            onPercent();
        return 0;
    }

    bool WaitEnd(DWORD ms = 20000) {
        return PumpMessagesUntil([this] { return ended != 0; }, ms);
    }
    // The texts of every message with that code.
    std::vector<std::string> Texts(WPARAM code) const {
        std::vector<std::string> out;
        for (const Received& r : got)
            if (r.code == code)
                out.push_back(r.text);
        return out;
    }
    // -1 when no percent came.
    LPARAM MaxPercent() const {
        LPARAM m = -1;
        for (const Received& r : got)
            if (r.code == ASYNC_PERCENT)
                m = std::max(m, r.value);
        return m;
    }

    // Posted by a test to mark a point in the stream of messages.
    static constexpr UINT kMarker = WM_USER + 1;
    std::vector<Received> got;
    std::size_t markerAt = SIZE_MAX;  // messages that arrived before the marker
    WPARAM ended = 0;                 // the end code, 0 while the job runs
    std::function<void()> onPercent;  // called on the main thread at each percent
};

}  // namespace pixvane::test
