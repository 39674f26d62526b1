#pragma once

// Pull sources of PCM sound and the base of the filters fed by them.
// Interleaved frames, 16-bit signed little-endian or 8-bit unsigned (silence
// 0x80); positions and lengths in sample frames, a negative length = endless.

#include <cstdint>
#include <vector>

#include "platform/win/Types.h"

class IAudioSrc {
public:
    IAudioSrc(int rate = 44100, int channels = 2, int bits = 16)
        : m_rate(rate), m_channels(channels), m_bits(bits) {}
    virtual ~IAudioSrc() = default;

    virtual BOOL Open() = 0;
    virtual void Close() = 0;
    virtual void SetFormat(int rate, int channels, int bits);
    virtual int GetSampleRate() { return m_rate; }
    virtual int GetChannels() { return m_channels; }
    virtual int GetBitsPerSample() { return m_bits; }
    virtual std::int64_t GetLength() = 0;
    // origin 0 from the start, 1 from the end, 2 from the current position;
    // the position reached, or -1.
    virtual std::int64_t Seek(std::int64_t pos, int origin) = 0;
    virtual double SeekTime(double seconds);
    virtual std::int64_t GetPosition() = 0;
    // *count in: frames wanted; out: frames delivered. The buffer belongs to
    // the source and stays valid until its next Read, Seek or Close.
    virtual std::uint8_t* Read(int* count) = 0;

    int GetBlockAlign() { return GetBitsPerSample() * GetChannels() / 8; }

protected:
    int m_rate;
    int m_channels;
    int m_bits;
};

// A source fed by other sources, which it never owns.
class IAudioFilter : public IAudioSrc {
public:
    IAudioFilter(int rate = 44100, int channels = 2, int bits = 16)
        : IAudioSrc(rate, channels, bits) {}
    ~IAudioFilter() override;

    BOOL Open() override;
    void Close() override;
    void SetFormat(int rate, int channels, int bits) override;

    virtual void AddSource(IAudioSrc* source);
    virtual void RemoveAllSources();
    virtual void OnRateChanged(int oldRate, int newRate);

    IAudioSrc* GetSource() const { return m_source; }

protected:
    std::vector<IAudioSrc*> m_sources;
    IAudioSrc* m_source = nullptr;
};

// Saturating 64-bit to 16-bit sample.
inline std::int16_t ClampSample16(std::int64_t v) {
    return static_cast<std::int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}
