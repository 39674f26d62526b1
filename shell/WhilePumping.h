#pragma once
// Device calls that may wait (a drive waits up to 30 s for a medium) run on
// a helper thread while the user-interface thread handles its messages, so
// the windows stay live meanwhile.

#include <atomic>
#include <thread>

#include "platform/win/Window.h"

template <class Call>
auto WhilePumping(Call call) {
    decltype(call()) result{};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = call();
        done = true;
    });
    const auto finished = [&] { return done.load(); };
    // A quit ends the pump early; the call is still waited for.
    PumpMessagesUntil(finished, INFINITE);
    worker.join();
    return result;
}
