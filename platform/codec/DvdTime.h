#pragma once

// The BCD time of DVD cells, programs and navigation packs: a count of
// frames at the TV rate, rounded to the nearest, written as hours, minutes,
// seconds and frames of 25 (PAL) or 30 (NTSC) to the second. An NTSC frame
// lasts 3003 ticks, so its time code runs 0.1 % behind the clock: players
// and other authoring tools count it so, and a real-seconds reading would
// make a long title's cell table disagree with its own navigation packs.
// The multiplexer writes it into the navigation packs and the IFO writer
// into the cell table, so both count the same frames. Header only.

#include <cstdint>

namespace pixvane::codec {

inline std::uint32_t DvdBcdTime(std::uint64_t ticks90k, bool ntsc) {
    const std::uint64_t frameTicks = ntsc ? 3003 : 3600;
    const unsigned fps = ntsc ? 30 : 25;
    const std::uint64_t frames = (ticks90k + frameTicks / 2) / frameTicks;
    const std::uint64_t secs = frames / fps;
    auto bcd = [](unsigned v) { return std::uint32_t((v / 10) << 4 | (v % 10)); };
    return bcd(unsigned(secs / 3600 % 100)) << 24 | bcd(unsigned(secs / 60 % 60)) << 16 |
           bcd(unsigned(secs % 60)) << 8 | bcd(unsigned(frames % fps)) | (ntsc ? 0xC0u : 0x40u);
}

}  // namespace pixvane::codec
