#pragma once

// Timing helpers every benchmark shares: figures are medians of rounds.

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Milliseconds one call of work takes.
inline double Ms(const std::function<void()>& work) {
    const auto t0 = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The CPU a one-core run is pinned to, the same for ours and the reference:
// PIXVANE_BENCH_CPU, or 0.
inline int OneCpu() {
    const char* env = std::getenv("PIXVANE_BENCH_CPU");
    return env && *env ? std::atoi(env) : 0;
}

// Pins this process (and the threads it makes later) to that CPU; false,
// with a message naming `who`, when the system refuses.
inline bool PinToOneCpu(const char* who) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(OneCpu(), &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0)
        return true;
    std::fprintf(stderr, "%s: sched_setaffinity: cannot pin to CPU %d\n", who, OneCpu());
    return false;
}

// The taskset prefix of a reference command run on that CPU, or nothing.
inline std::string PinPrefix(bool oneCore) {
    return oneCore ? "taskset -c " + std::to_string(OneCpu()) + " " : std::string();
}

inline double Median(std::vector<double> v) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A private folder under /tmp for one run, made the profile and the runtime
// folder of this process and its children, so nothing of the user's
// settings takes part. Empty when it cannot be made.
inline std::string PrivateProfile(const std::string& name) {
    std::string path = "/tmp/" + name + "-XXXXXX";
    if (!::mkdtemp(path.data()))
        return {};
    setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
    const std::string runtime = path + "/runtime";
    std::error_code ec;
    std::filesystem::create_directories(runtime, ec);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, ec);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    return ec ? std::string() : path;
}

}  // namespace bench
