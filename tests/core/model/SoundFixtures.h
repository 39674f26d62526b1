#pragma once
// Small sound files written directly, for tests that need a file that opens
// as sound, with samples they know.

#include <cstdint>
#include <string>
#include <vector>

namespace pixvane::test {

// A 16-bit mono PCM WAV file of the given samples.
inline std::string PcmWav(const std::vector<std::int16_t>& samples, std::uint32_t rate = 8000) {
    auto u32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    auto u16 = [](std::uint16_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    std::string pcm(data, '\0');
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto v = static_cast<std::uint16_t>(samples[i]);
        pcm[2 * i] = static_cast<char>(v);
        pcm[2 * i + 1] = static_cast<char>(v >> 8);
    }
    return "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
           u32(rate * 2) + u16(2) + u16(16) + "data" + u32(data) + pcm;
}

// The same of the given frames of silence.
inline std::string TinyWav(std::uint32_t frames, std::uint32_t rate = 8000) {
    return PcmWav(std::vector<std::int16_t>(frames, 0), rate);
}

}  // namespace pixvane::test
