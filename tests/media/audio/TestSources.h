/*
 * Supplies audio inputs whose samples are computed on demand from frame number and channel, so a
 * test can work out each expected sample independently. CGenSrc turns such a function into a
 * source with a position of its own, Ramp and Sine are functions to feed it, and ReadAll16 drains
 * a 16-bit source into one vector.
 */
#pragma once

// Generated sources whose every sample is known.

#include <cmath>
#include <functional>
#include <vector>

#include "media/audio/AudioSrc.h"

// 16-bit (or 8-bit) frames from a function of (frame, channel).
class CGenSrc : public IAudioSrc {
public:
    using Fn = std::function<int(std::int64_t, int)>;
    CGenSrc(std::int64_t length, Fn fn, int rate = 44100, int channels = 2, int bits = 16)
        : IAudioSrc(rate, channels, bits), m_length(length), m_fn(std::move(fn)) {}

    BOOL Open() override {
        // Failed attempts count too. A source that fails to open keeps its length and would still
        // deliver samples, so the caller has to heed the result.
        ++opens;
        m_position = 0;
        return failOpen ? FALSE : TRUE;
    }
    void Close() override {}
    void SetFormat(int, int, int) override {}  // delivers its own format
    std::int64_t GetLength() override { return m_length; }
    std::int64_t Seek(std::int64_t pos, int origin) override {
        // Origin 0 counts from the start, 1 from the end, others from the current position.
        // Targets out of range are clamped: with 1000 frames, Seek(2000, 0) gives 1000.
        std::int64_t t = origin == 0 ? pos : (origin == 1 ? m_length + pos : m_position + pos);
        m_position = std::max<std::int64_t>(0, std::min(t, m_length));
        return m_position;
    }
    std::int64_t GetPosition() override { return m_position; }
    std::uint8_t* Read(int* count) override {
        std::int64_t n = std::min<std::int64_t>(*count, m_length - m_position);
        if (maxRead > 0)
            n = std::min<std::int64_t>(n, maxRead);
        if (n <= 0) {
            *count = 0;
            return nullptr;
        }
        // The buffer is reused, so a block must be copied or finished with before the next Read.
        m_buf.resize(static_cast<std::size_t>(n) * GetBlockAlign());
        for (std::int64_t f = 0; f < n; ++f)
            for (int c = 0; c < m_channels; ++c) {
                int v = m_fn(m_position + f, c);
                if (m_bits == 16)
                    reinterpret_cast<std::int16_t*>(m_buf.data())[f * m_channels + c] =
                        static_cast<std::int16_t>(v);
                else
                    m_buf[f * m_channels + c] = static_cast<std::uint8_t>(v);
            }
        m_position += n;
        *count = static_cast<int>(n);
        return m_buf.data();
    }

    bool failOpen = false;
    int opens = 0;
    int maxRead = 0;  // short reads when positive

private:
    std::int64_t m_length;
    Fn m_fn;
    std::int64_t m_position = 0;
    std::vector<std::uint8_t> m_buf;
};

// A sample value that identifies its frame and channel.
inline int Ramp(std::int64_t f, int c) {
    // Ramp(700, 1) is 9900 - 10000 = -100. As 7 and 20000 share no factor, a channel repeats only
    // after 20000 frames.
    return static_cast<int>((f * 7 + c * 5000) % 20000) - 10000;
}

inline CGenSrc::Fn Sine(double hz, double amp, int rate) {
    return [=](std::int64_t f, int) {
        // The phase comes from the absolute frame, so seeks and read sizes do not change the
        // samples.
        return static_cast<int>(std::lround(amp * std::sin(2 * M_PI * hz * f / rate)));
    };
}

// Reads a source to its end (or limit frames) in reads of the given size.
inline std::vector<std::int16_t> ReadAll16(IAudioSrc& src, int chunk,
                                           std::int64_t limit = INT64_MAX) {
    std::vector<std::int16_t> out;
    const int ch = src.GetChannels();
    std::int64_t total = 0;
    while (total < limit) {
        // The last request shrinks to what the limit leaves; a short read just leads to another
        // round.
        int n = static_cast<int>(std::min<std::int64_t>(chunk, limit - total));
        std::uint8_t* d = src.Read(&n);
        if (!d || n < 1)
            break;
        auto* s = reinterpret_cast<std::int16_t*>(d);
        out.insert(out.end(), s, s + static_cast<std::size_t>(n) * ch);
        total += n;
    }
    return out;
}
