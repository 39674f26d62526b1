#pragma once

// Band-limited interpolation of 16-bit PCM from one rate to another over a
// windowed-sinc table (one wing of 1536 entries, 256 per input sample), in
// 32-bit fixed point. The converter streams: it keeps the filter's history
// between calls, so blocks join without a seam, and it filters every channel
// count (mono as one channel). Unity gain at zero frequency.

#include <cstdint>
#include <vector>

class CSampleRateConv {
public:
    // False when the ratio is out of the filter's reach (a fall below about
    // 1/291) or a rate or the channel count is not positive.
    bool Init(int channels, int inRate, int outRate);
    // Back to the start of a stream: silence before the next input.
    void Reset();

    // Appends to out the output frames that the input so far allows.
    void Process(const std::int16_t* in, int frames, std::vector<std::int16_t>& out);
    // Ends the stream against silence: appends the frames still owed, up to
    // trunc(input frames x factor + 0.5) in all.
    void Flush(std::vector<std::int16_t>& out);

    int Channels() const { return m_channels; }

    // Whole-block conversion: out holds the frames, false on failure.
    static bool ConvertBlock(const std::int16_t* in, int frames, int channels, int inRate,
                             int outRate, std::vector<std::int16_t>& out);

private:
    template <int kChannels>
    void Produce(std::vector<std::int16_t>& out, std::int64_t limit);
    void ProduceAny(std::vector<std::int16_t>& out, std::int64_t limit);
    void Trim();

    int m_channels = 0;
    int m_inRate = 0;  // reduced by their common divisor
    int m_outRate = 0;
    bool m_decimate = false;
    int m_dh = 0;  // table step per input sample, 7 fraction bits
    int m_scale = 0;
    int m_reach = 0;  // input samples either side of the centre

    std::vector<std::int16_t> m_hist;  // interleaved input from frame m_histStart
    std::int64_t m_histStart = 0;
    std::int64_t m_inFrames = 0;   // input frames given since Reset
    std::int64_t m_outFrames = 0;  // output frames produced since Reset
    std::int64_t m_x = 0;          // input frame under the next output
    std::int64_t m_frac = 0;       // its phase, in 1/m_outRate steps
    bool m_flushed = false;
};
