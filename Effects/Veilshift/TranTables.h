#pragma once

// Numeric routines shared by the transitions: the channel blend, the sine
// table, pixel addressing and the process-wide tables (plasma, waves).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Effects/IEffect.h"

namespace veilshift {

// a + t * (b - a) / 256 per colour byte, flooring; t = 0 gives a. The fourth
// byte of d is not written.
inline void BlendPixel(BYTE* d, const BYTE* a, const BYTE* b, int t) {
    d[0] = static_cast<BYTE>(a[0] + ((t * (b[0] - a[0])) >> 8));
    d[1] = static_cast<BYTE>(a[1] + ((t * (b[1] - a[1])) >> 8));
    d[2] = static_cast<BYTE>(a[2] + ((t * (b[2] - a[2])) >> 8));
}

inline BYTE* RowAt(BYTE* base, int stride, int y) {
    return base + static_cast<std::ptrdiff_t>(y) * stride;
}
inline const BYTE* RowAt(const BYTE* base, int stride, int y) {
    return base + static_cast<std::ptrdiff_t>(y) * stride;
}
// Whole 32-bit pixels.
inline void CopyPixel(BYTE* d, const BYTE* s) {
    std::memcpy(d, s, 4);
}
inline void ZeroPixel(BYTE* d) {
    std::memset(d, 0, 4);
}

template <class T>
inline T Clamp(T v, T lo, T hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Sine and cosine of an angle in radians from a coarse and a fine table of
// 1024 steps each (2^20 steps a turn), rounded to the nearest step.
struct SinCos {
    float sin;
    float cos;
};
SinCos SineLookup(double theta);
inline float TableSin(double theta) {
    return SineLookup(theta).sin;
}
inline float TableCos(double theta) {
    return SineLookup(theta).cos;
}

// Three 256 x 256 tables of 0..255 by square subdivision, drawn from the
// generator of the thread that first asks for them (Smoke, Water).
struct PlasmaTables {
    std::int32_t t[3][256][256];
};
const PlasmaTables& Plasma();

// 2048-entry wave tables of Warp.
struct WaveTables {
    std::int8_t cos10[2048];
    std::int8_t sin8[2048];
    std::int8_t sin12[2048];
};
const WaveTables& Waves();

// Fills one plasma table with roughness m = k * d + c, for tests too.
void FillPlasma(std::int32_t (&t)[256][256], int k, int c);

// Fire Ring's colours, BGRA: black through red and yellow to white.
void FirePalette(BYTE (&palette)[256][4]);

}  // namespace veilshift
