#include "Simdora/CpuLevel.h"

#include <atomic>

namespace simdora {

namespace {

std::atomic<int> g_cap{static_cast<int>(CpuLevel::AVX2)};

}  // namespace

CpuLevel DetectedCpuLevel() {
    // The compiler's check includes the operating system's support for the
    // wide registers, not only the processor's.
    static const CpuLevel detected = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? CpuLevel::AVX2 : CpuLevel::SSE2;
    }();
    return detected;
}

CpuLevel ActiveCpuLevel() {
    const int cap = g_cap.load(std::memory_order_relaxed);
    const int det = static_cast<int>(DetectedCpuLevel());
    return static_cast<CpuLevel>(cap < det ? cap : det);
}

CpuLevel CapCpuLevel(CpuLevel cap) {
    return static_cast<CpuLevel>(g_cap.exchange(static_cast<int>(cap)));
}

}  // namespace simdora
