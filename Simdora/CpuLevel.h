#pragma once

// The instruction-set level the primitives run at. Every function with vector
// code picks its path from ActiveCpuLevel() on each call; capping the level
// runs the narrower paths (or the plain C one) on any machine, which is how
// the tests hold each path against the plain C result.

namespace simdora {

enum class CpuLevel : int {
    Scalar = 0,  // plain C
    SSE2 = 1,    // the x86-64 baseline
    AVX2 = 2,
};

// The best level this processor and operating system run.
CpuLevel DetectedCpuLevel();

// The level the functions use now: the detected one, or the cap when lower.
CpuLevel ActiveCpuLevel();

// Caps the level for every later call in the process; a cap above the
// detected level changes nothing. Returns the previous cap.
CpuLevel CapCpuLevel(CpuLevel cap);

}  // namespace simdora
