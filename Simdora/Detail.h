#pragma once

// Helpers shared by the primitive implementations; not part of the interface.

#include "Simdora/IppTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace simdora {

// Unaligned, aliasing-safe views of pixel memory.
typedef std::uint32_t u32u __attribute__((may_alias, aligned(1)));
typedef std::int16_t s16u __attribute__((may_alias, aligned(1)));

template <class T>
inline T* Row(T* base, int step, int y) {
    return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(base) +
                                static_cast<std::ptrdiff_t>(step) * y);
}
template <class T>
inline const T* Row(const T* base, int step, int y) {
    return reinterpret_cast<const T*>(reinterpret_cast<std::uintptr_t>(base) +
                                      static_cast<std::ptrdiff_t>(step) * y);
}

// Checks of an image argument: pointer, ROI size, row step.
inline IppStatus CheckSize(IppiSize s) {
    return (s.width <= 0 || s.height <= 0) ? ippStsSizeErr : ippStsNoErr;
}
inline IppStatus CheckStep(int step, int width, int bytesPerPixel) {
    long long need = static_cast<long long>(width) * bytesPerPixel;
    long long have = step < 0 ? -static_cast<long long>(step) : step;
    return have < need ? ippStsStepErr : ippStsNoErr;
}

// round(t / 255) for t in 0 .. 255 * 255.
inline unsigned Div255(unsigned t) {
    t += 128;
    return (t + (t >> 8)) >> 8;
}

inline Ipp8u Sat8(int v) {
    return static_cast<Ipp8u>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Working memory of the calling thread, at least `bytes` long and 64-byte
// aligned, kept for its next call: frames are worked at the same sizes again
// and again, and fresh pages would cost more than some of the work. Valid
// until the same thread asks again; null when memory runs out.
void* ThreadScratch(std::size_t bytes);

// Bilinear resize of an image with ch (1, 3 or 4) channels of 8 bits; the
// arguments are already checked and roi lies inside the source image. With
// keepAlpha the fourth channel of the destination is left as it is.
void ResizeLinear8u(const Ipp8u* pSrc, int srcStep, IppiRect roi, Ipp8u* pDst, int dstStep,
                    IppiSize dst, double xFactor, double yFactor, int ch, bool keepAlpha);

// Cubic (Catmull-Rom) resize, with the same arguments; ippStsNoMemErr when its
// working rows cannot be had.
IppStatus ResizeCubic8u(const Ipp8u* pSrc, int srcStep, IppiRect roi, Ipp8u* pDst, int dstStep,
                        IppiSize dst, double xFactor, double yFactor, int ch, bool keepAlpha);

}  // namespace simdora

#define SIMDORA_CHECK(expr)             \
    do {                                \
        IppStatus simdora_st_ = (expr); \
        if (simdora_st_ != ippStsNoErr) \
            return simdora_st_;         \
    } while (0)
