/*
 * Builds the transitions' shared look-up data. SineLookup joins two tables that are filled on the
 * first call. Waves samples it, and Plasma runs FillPlasma three times on numbers from winrand;
 * both build on first use and hand out the same constant object from then on. FirePalette keeps
 * nothing and fills an array the caller owns.
 */
#include "Effects/Veilshift/TranTables.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Effects/WinRand.h"
#include "Simdora/CPU.h"

namespace veilshift {

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct SineTable {
    float coarse[1025][2];  // sin, cos of i turns / 1024
    float fine[1025][2];    // of i turns / 2^20
    SineTable() {
        for (int i = 0; i <= 1024; ++i) {
            const double c = i * kTwoPi / 1024, f = i * kTwoPi / 1048576;
            coarse[i][0] = static_cast<float>(std::sin(c));
            coarse[i][1] = static_cast<float>(std::cos(c));
            fine[i][0] = static_cast<float>(std::sin(f));
            fine[i][1] = static_cast<float>(std::cos(f));
        }
    }
};

const SineTable& Sines() {
    static const SineTable table;  // filled once, only read afterwards
    return table;
}

}  // namespace

SinCos SineLookup(double theta) {
    const SineTable& s = Sines();
    // Adding 1.5 * 2^52 leaves the step, rounded to nearest even, in the low
    // 32 bits of the double; negative steps wrap.
    const double shifted = theta * 1048576.0 / kTwoPi + 6755399441055744.0;
    std::uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    const std::uint32_t k = static_cast<std::uint32_t>(bits) & 0xFFFFFu;
    // The step's upper ten bits pick a coarse angle, the lower ten a fine one, and the angle-sum
    // formulas join them. A quarter turn is step 262144, so hi = 256 and lo = 0.
    const unsigned hi = (k >> 10) & 1023u, lo = k & 1023u;
    const float sh = s.coarse[hi][0], ch = s.coarse[hi][1];
    const float sl = s.fine[lo][0], cl = s.fine[lo][1];
    return {sh * cl + ch * sl, ch * cl - sh * sl};
}

void FillPlasma(std::int32_t (&t)[256][256], int k, int c) {
    std::memset(t, 0, sizeof t);
    auto clamp = [](int v) { return Clamp(v, 0, 255); };
    for (int d = 256; d >= 2; d /= 2) {
        const int h = d / 2, m = k * d + c;
        auto noise = [m] { return winrand::Next() * m / 32767 - m / 2; };
        for (int y = 0; y < 256; y += d) {
            for (int x = 0; x < 256; x += d) {
                // Wrapped indices make the table tile: at d = 256 all four corners are t[0][0].
                const int y1 = (y + h) & 255, y2 = (y + d) & 255;
                const int x1 = (x + h) & 255, x2 = (x + d) & 255;
                const int tl = t[y][x], tr = t[y][x2], bl = t[y2][x], br = t[y2][x2];
                t[y1][x1] = clamp((tl + tr + bl + br) / 4 + noise());
                // Other squares find their top and left midpoints already set by the neighbour
                // above or to the left.
                if (y == 0)
                    t[y1][x] = clamp((tl + bl) / 2 + noise());
                if (x == 0)
                    t[y][x1] = clamp((tl + tr) / 2 + noise());
                t[y2][x1] = clamp((bl + br) / 2 + noise());
                t[y1][x2] = clamp((tr + br) / 2 + noise());
            }
        }
    }
}

const PlasmaTables& Plasma() {
    static const std::unique_ptr<PlasmaTables> tables = [] {
        auto p = std::make_unique<PlasmaTables>();
        // The fills share one number sequence, so their order is part of the result.
        FillPlasma(p->t[0], 4, 6);
        FillPlasma(p->t[1], 4, 8);
        FillPlasma(p->t[2], 5, 6);
        return p;
    }();
    return *tables;
}

const WaveTables& Waves() {
    static const WaveTables tables = [] {
        constexpr double kPi = kTwoPi / 2;
        WaveTables w{};
        for (int i = 0; i < 2048; ++i) {
            // The periods are 512, 256 and 1024 entries, so an index masked to 2047 wraps without
            // a jump. The casts cut towards zero.
            w.cos10[i] = static_cast<std::int8_t>(10 * TableCos(i * kPi / 256));
            w.sin8[i] = static_cast<std::int8_t>(8 * TableSin(i * kPi / 128));
            w.sin12[i] = static_cast<std::int8_t>(12 * TableSin(i * kPi / 512));
        }
        return w;
    }();
    return tables;
}

void FirePalette(BYTE (&palette)[256][4]) {
    // Hue k / 3, lightness 2k, full saturation, in the 0..255 scales.
    BYTE hls[256][4] = {}, rgb[256][4] = {};
    for (int k = 0; k < 256; ++k) {
        hls[k][0] = static_cast<BYTE>(k / 3);
        // From k = 128 on the lightness is held at 255, which is white.
        hls[k][1] = static_cast<BYTE>(std::min(2 * k, 255));
        hls[k][2] = 255;
    }
    CCPU::ippiHLSToRGB_8u_AC4R(&hls[0][0], sizeof hls, &rgb[0][0], sizeof rgb, IppiSize{256, 1});
    for (int k = 0; k < 256; ++k) {
        // The conversion writes red first; the palette wants blue first.
        palette[k][0] = rgb[k][2];
        palette[k][1] = rgb[k][1];
        palette[k][2] = rgb[k][0];
        palette[k][3] = 255;
    }
}

}  // namespace veilshift
