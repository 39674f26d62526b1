#pragma once
// Small sound files written directly, for tests that only need a file that
// opens as sound.

#include <cstdint>
#include <string>

namespace pixvane::test {

// A 16-bit mono PCM WAV file of the given frames of silence.
inline std::string TinyWav(std::uint32_t frames, std::uint32_t rate = 8000) {
    auto u32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    auto u16 = [](std::uint16_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    const std::uint32_t data = frames * 2;
    return "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
           u32(rate * 2) + u16(2) + u16(16) + "data" + u32(data) + std::string(data, '\0');
}

}  // namespace pixvane::test
