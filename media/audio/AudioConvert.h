#pragma once

// Converts whatever its source delivers to the filter's own rate, channel
// count and depth (8 or 16 bits).

#include <vector>

#include "media/audio/AudioSrc.h"
#include "media/audio/SampleRateConv.h"

class CAudioConvert : public IAudioFilter {
public:
    CAudioConvert(int rate = 44100, int channels = 2, int bits = 16)
        : IAudioFilter(rate, channels, bits) {}

    BOOL Open() override;
    void Close() override;
    std::int64_t GetLength() override;
    std::int64_t Seek(std::int64_t pos, int origin) override;
    std::int64_t GetPosition() override;
    std::uint8_t* Read(int* count) override;
    void AddSource(IAudioSrc* source) override;
    void RemoveAllSources() override;
    void SetFormat(int rate, int channels, int bits) override;

private:
    void ResetStream();
    bool PrepareConverter(int srcRate, int channels);
    // Source frames as 16-bit samples of min(source, own) channels.
    void ToWork(const std::uint8_t* data, int frames, int srcChannels, int srcBits, int workCh);
    std::uint8_t* Deliver(int* count, int workCh);

    CSampleRateConv m_conv;
    bool m_convReady = false;
    int m_convRate = 0;                   // source rate the converter was set up for
    std::vector<std::int16_t> m_work;     // source frames being converted
    std::vector<std::int16_t> m_pending;  // converted frames not yet handed out
    std::size_t m_pendingStart = 0;       // in samples
    std::vector<std::uint8_t> m_out;
    std::int64_t m_position = 0;
    bool m_ended = false;
};
