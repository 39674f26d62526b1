#pragma once

// Sources one after the other (CAudioSeq) and sources placed on a timeline
// and summed (CAudioMix). Both wrap every source in a converter to their own
// format; they own those converters and the silences they put in place of
// inputs that do not open, never the sources given to them.

#include <list>
#include <memory>
#include <vector>

#include "media/audio/AudioConvert.h"
#include "media/audio/AudioSilence.h"

class CAudioSeq : public CAudioConvert {
public:
    CAudioSeq(int rate = 44100, int channels = 2, int bits = 16)
        : CAudioConvert(rate, channels, bits) {}
    ~CAudioSeq() override;

    void AddSource(IAudioSrc* source) override;
    virtual void Clear();

    BOOL Open() override;
    void Close() override;
    void SetFormat(int rate, int channels, int bits) override;
    int GetSampleRate() override { return m_rate; }
    int GetChannels() override { return m_channels; }
    int GetBitsPerSample() override { return m_bits; }
    std::int64_t GetLength() override;
    std::int64_t Seek(std::int64_t pos, int origin) override;
    std::int64_t GetPosition() override { return m_seqPosition; }
    std::uint8_t* Read(int* count) override;

private:
    std::vector<std::unique_ptr<CAudioConvert>> m_converters;
    std::vector<std::unique_ptr<CAudioSilence>> m_silences;
    std::size_t m_current = 0;  // index into m_converters
    std::int64_t m_seqPosition = 0;
    std::vector<std::uint8_t> m_buffer;
};

// One span of the mix's timeline; not a source.
class CAudioMixInt {
public:
    struct Entry {
        CAudioConvert* input;
        std::int64_t position;  // the input's position at the segment's start
    };
    std::int64_t m_start = 0;
    std::int64_t m_end = 0;  // exclusive
    std::vector<Entry> m_entries;
};

class CAudioMix : public CAudioConvert {
public:
    CAudioMix(int rate = 44100, int channels = 2, int bits = 16)
        : CAudioConvert(rate, channels, bits), m_segment(m_timeline.end()) {}
    ~CAudioMix() override;

    void AddSource(IAudioSrc* source) override { AddSourceAt(source, 0.0); }
    void AddSourceAt(IAudioSrc* source, double startSeconds);
    virtual void Clear();

    BOOL Open() override;
    void Close() override;
    void SetFormat(int rate, int channels, int bits) override;
    int GetSampleRate() override { return m_rate; }
    int GetChannels() override { return m_channels; }
    int GetBitsPerSample() override { return m_bits; }
    std::int64_t GetLength() override;
    std::int64_t Seek(std::int64_t pos, int origin) override;
    std::int64_t GetPosition() override;
    std::uint8_t* Read(int* count) override;

    const std::list<CAudioMixInt>& GetTimeline() const { return m_timeline; }

private:
    using Segment = std::list<CAudioMixInt>::iterator;
    void SplitAt(std::int64_t point);

    std::vector<std::unique_ptr<CAudioConvert>> m_converters;
    std::vector<std::unique_ptr<CAudioSilence>> m_silences;
    std::list<CAudioMixInt> m_timeline;
    Segment m_segment;  // current, or m_timeline.end()
    std::int64_t m_offset = 0;
    std::vector<std::uint8_t> m_buffer;
    std::vector<std::uint8_t> m_signed;  // an 8-bit input block made signed
};
