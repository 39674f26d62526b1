#pragma once

// The pseudo-random generator of the Windows C library: state = state *
// 214013 + 2531011, result bits 16..30. One state per thread, starting as if
// seeded with 1, so effects and shuffles that seed it (or count on the
// unseeded sequence) give the results they gave there. Header only, shared by
// the host and the effect plug-ins; each library that includes it keeps its
// own states.

#include <cstdint>

namespace winrand {

inline thread_local std::uint32_t t_state = 1;

inline void Seed(std::uint32_t seed) {
    t_state = seed;
}

// 0 .. 32767.
inline int Next() {
    t_state = t_state * 214013u + 2531011u;
    return static_cast<int>((t_state >> 16) & 0x7FFF);
}

// The calling thread's state; Seed(State()) puts it back.
inline std::uint32_t State() {
    return t_state;
}

}  // namespace winrand
