#pragma once

// What the four codec libraries (MPEG video, MPEG audio, PCM audio and the
// program-stream multiplexer) share: the resolver through which each library
// fetches the program's allocator and message functions at creation.
//
// Presets, handed to every library: 0 custom size MPEG-1, 1 VCD, 2 custom
// size MPEG-2, 3 SVCD, 4 DVD.

#include <cstdint>

using CodecFunction = void (*)();
// "malloc", "free", "err_printf", "wrn_printf", "inf_printf"; null for others.
using CodecResolver = CodecFunction (*)(const char* name);
using CodecPrintf = void (*)(const char* format, ...);

enum : int {
    kPresetCustomMpeg1 = 0,
    kPresetVcd = 1,
    kPresetCustomMpeg2 = 2,
    kPresetSvcd = 3,
    kPresetDvd = 4,
};

// Frame layouts handed to the video library: B, G, R and an ignored fourth
// byte, or B, G, R.
constexpr std::uint32_t kFourccBgr4 = 0x34524742;
constexpr std::uint32_t kFourccBgr3 = 0x33524742;

namespace pixvane::codec {

// The message functions a library fetched; never null (missing ones are
// replaced by a function that drops the text).
struct Messages {
    CodecPrintf err;
    CodecPrintf wrn;
    CodecPrintf inf;
};
Messages FetchMessages(CodecResolver resolve);

// The frame rate of a preset's TV standard as a fraction.
inline void FrameRate(int pal, int& num, int& den) {
    num = pal ? 25 : 30000;
    den = pal ? 1 : 1001;
}

}  // namespace pixvane::codec
