#pragma once

// The BCD time of DVD cells, programs and navigation packs: hours, minutes
// and seconds of real time, then the frame within that second at the TV
// rate (25 or 30000/1001), rounded. The multiplexer writes it into the
// navigation packs and the IFO writer into the cell table, so a VOBU's
// elapsed time and its cell's playback time count the same seconds.
// Header only.

#include <cstdint>

namespace pixvane::codec {

inline std::uint32_t DvdBcdTime(std::uint64_t ticks90k, bool ntsc) {
    std::uint64_t secs = ticks90k / 90000;
    const std::uint64_t rest = ticks90k % 90000;
    const std::uint64_t num = rest * (ntsc ? 30000 : 25), den = 90000ull * (ntsc ? 1001 : 1);
    unsigned frame = unsigned((2 * num + den) / (2 * den));
    // A fraction that rounds up to a whole second is the next second, frame 0:
    // the frame field only counts 0..24 (or 0..29).
    if (frame >= (ntsc ? 30u : 25u)) {
        frame = 0;
        ++secs;
    }
    auto bcd = [](unsigned v) { return std::uint32_t((v / 10) << 4 | (v % 10)); };
    return bcd(unsigned(secs / 3600 % 100)) << 24 | bcd(unsigned(secs / 60 % 60)) << 16 |
           bcd(unsigned(secs % 60)) << 8 | bcd(frame) | (ntsc ? 0xC0u : 0x40u);
}

}  // namespace pixvane::codec
