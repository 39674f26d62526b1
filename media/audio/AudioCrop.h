#pragma once

#include "media/audio/AudioSrc.h"

// A window of its source: from start for length frames (0 or less: to the end).
class CAudioCrop : public IAudioFilter {
public:
    CAudioCrop(int rate = 44100, int channels = 2, int bits = 16)
        : IAudioFilter(rate, channels, bits) {}

    // Seconds, at the rate of the source, which must already be added.
    void SetRange(double start, double length);

    BOOL Open() override;
    int GetSampleRate() override { return m_source ? m_source->GetSampleRate() : m_rate; }
    int GetChannels() override { return m_source ? m_source->GetChannels() : m_channels; }
    int GetBitsPerSample() override { return m_source ? m_source->GetBitsPerSample() : m_bits; }
    std::int64_t GetLength() override;
    std::int64_t Seek(std::int64_t pos, int origin) override;
    std::int64_t GetPosition() override { return m_position - m_start; }
    std::uint8_t* Read(int* count) override;
    void OnRateChanged(int oldRate, int newRate) override;

    std::int64_t m_start = 0;
    std::int64_t m_length = 0;

private:
    std::int64_t m_position = 0;
};

// Repeats its source: m_count times (-1 endlessly), at most m_maxLength frames
// (-1 no limit).
class CAudioLoop : public IAudioFilter {
public:
    CAudioLoop(int rate = 44100, int channels = 2, int bits = 16)
        : IAudioFilter(rate, channels, bits) {}

    int GetSampleRate() override { return m_source ? m_source->GetSampleRate() : m_rate; }
    int GetChannels() override { return m_source ? m_source->GetChannels() : m_channels; }
    int GetBitsPerSample() override { return m_source ? m_source->GetBitsPerSample() : m_bits; }
    std::int64_t GetLength() override;
    std::int64_t Seek(std::int64_t pos, int origin) override;
    std::int64_t GetPosition() override { return m_position; }
    std::uint8_t* Read(int* count) override;
    void OnRateChanged(int oldRate, int newRate) override;

    int m_count = -1;
    std::int64_t m_maxLength = -1;

private:
    std::uint8_t* Silence(int* count);

    std::int64_t m_position = 0;
    std::vector<std::uint8_t> m_silence;
};
