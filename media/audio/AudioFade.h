#pragma once

#include <memory>

#include "media/audio/AudioSrc.h"

// A gain envelope over its source: from the start gain at frame 0 through the
// added points to the end gain at the source's end, linear between them.
class CAudioFade : public IAudioFilter {
public:
    // Gain points ordered by position; an equal position goes right.
    class CTree {
    public:
        CTree(std::int64_t pos, double gain) : m_pos(pos), m_gain(gain) {}
        std::int64_t m_pos;
        double m_gain;
        std::unique_ptr<CTree> m_left;
        std::unique_ptr<CTree> m_right;
    };

    CAudioFade(double startGain = 1.0, double endGain = 1.0, int rate = 44100, int channels = 2,
               int bits = 16)
        : IAudioFilter(rate, channels, bits), m_startGain(startGain), m_endGain(endGain) {}
    ~CAudioFade() override;

    void SetGains(double startGain, double endGain) {
        m_startGain = startGain;
        m_endGain = endGain;
    }
    // At trunc(source rate x seconds + 0.5); the source must already be added.
    void AddPoint(double seconds, double gain);

    int GetSampleRate() override { return m_source ? m_source->GetSampleRate() : m_rate; }
    int GetChannels() override { return m_source ? m_source->GetChannels() : m_channels; }
    int GetBitsPerSample() override { return m_source ? m_source->GetBitsPerSample() : m_bits; }
    std::int64_t GetLength() override { return m_source ? m_source->GetLength() : 0; }
    std::int64_t Seek(std::int64_t pos, int origin) override;
    std::int64_t GetPosition() override { return m_position; }
    std::uint8_t* Read(int* count) override;
    void OnRateChanged(int oldRate, int newRate) override;

private:
    struct Point {
        std::int64_t pos;
        double gain;
    };
    void Lookup(std::int64_t p, Point& prev, Point& next);

    double m_startGain;
    double m_endGain;
    std::unique_ptr<CTree> m_root;
    std::int64_t m_position = 0;
};
