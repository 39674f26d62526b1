#pragma once

// Band-limited interpolation of 16-bit PCM from one rate to another: a
// polyphase Kaiser-windowed-sinc filter in 32-bit integer arithmetic. The
// table has one row of taps for every phase at which the two rates meet (at
// most kMaxRows; beyond that the phase is rounded to the nearest row), each
// row summing exactly to unity gain, each coefficient a 16-bit tap plus up to
// 8 bits below it. The converter streams: it keeps the filter's history
// between calls, so blocks join without a seam, and it filters every channel
// count (mono as one channel). Its vector path follows simdora::ActiveCpuLevel().

#include <cstdint>
#include <memory>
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
    // Taps of one row, and rows of the table.
    int Taps() const { return m_taps; }
    int Rows() const { return m_rows; }

    // Whole-block conversion: out holds the frames, false on failure.
    static bool ConvertBlock(const std::int16_t* in, int frames, int channels, int inRate,
                             int outRate, std::vector<std::int16_t>& out);

    static constexpr int kMaxRows = 4096;

private:
    struct Table {
        int rows = 0;
        int width = 0;                   // taps per row, a multiple of 16
        int left = 0;                    // taps before the input frame an output falls on
        int shift = 0;                   // the hi taps of a row sum to 1 << shift
        int low = 0;                     // bits of the lo taps
        std::vector<std::int16_t> coef;  // per row: width hi parts, then width lo parts
    };
    // Shared by every converter of the same pair of (reduced) rates.
    static std::shared_ptr<const Table> BuildTable(int inRate, int outRate);
    void Produce(std::vector<std::int16_t>& out, std::int64_t limit);
    void Trim();

    int m_channels = 0;
    int m_inRate = 0;  // reduced by their common divisor
    int m_outRate = 0;
    std::shared_ptr<const Table> m_table;
    int m_taps = 0;
    int m_rows = 0;
    int m_left = 0;

    std::vector<std::vector<std::int16_t>> m_hist;  // per channel, from frame m_histStart
    std::int64_t m_histStart = 0;
    std::int64_t m_inFrames = 0;   // input frames given since Reset
    std::int64_t m_outFrames = 0;  // output frames produced since Reset
    std::int64_t m_x = 0;          // input frame under the next output
    std::int64_t m_frac = 0;       // its phase, in 1/m_outRate steps
    bool m_flushed = false;
};
