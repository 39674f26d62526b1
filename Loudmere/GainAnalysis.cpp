/*
 * Measures how loud a title is and turns the result into a gain in dB. One thread-local record
 * carries the title between calls: InitGainAnalysis sets the rate, AnalyzeSamples feeds scaled,
 * interleaved blocks to a libebur128 state for their channel count, and GetTitleGain reads the
 * loudness and clears the record. Without a valid rate, AnalyzeSamples fails.
 */
#include "Loudmere/GainAnalysis.h"

#include <ebur128.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kReferenceLufs = -18.0;
constexpr long kMinRate = 8000;
constexpr long kMaxRate = 384000;
constexpr std::size_t kChunk = 16384;

struct Title {
    ebur128_state* state[2] = {nullptr, nullptr};  // one per channel count
    long rate = 0;
    int channels = 0;  // of the samples analysed so far, 0 before the first
    std::vector<double> frames;

    ~Title() { Release(); }
    // ebur128_destroy also nulls the pointer, so StateFor makes a fresh state afterwards. The rate
    // and the buffer's memory stay.
    void Release() {
        for (auto*& s : state)
            if (s)
                ebur128_destroy(&s);
        channels = 0;
    }
};

thread_local Title g_title;

// Indexes by channels - 1, so the caller must have checked for 1 or 2. A failed creation leaves
// null and is tried again at the next block.
ebur128_state* StateFor(int channels) {
    ebur128_state*& s = g_title.state[channels - 1];
    if (!s) {
        s = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(g_title.rate),
                         EBUR128_MODE_I);
        // One channel counts as the same signal on both speakers.
        if (s && channels == 1)
            ebur128_set_channel(s, 0, EBUR128_DUAL_MONO);
    }
    return s;
}

}  // namespace

int InitGainAnalysis(long sampleRate) {
    g_title.Release();
    g_title.rate = 0;
    if (sampleRate < kMinRate || sampleRate > kMaxRate)
        return INIT_GAIN_ANALYSIS_ERROR;
    g_title.rate = sampleRate;
    return INIT_GAIN_ANALYSIS_OK;
}

int AnalyzeSamples(const double* left, const double* right, std::size_t frames, int channels) {
    if (g_title.rate == 0 || (channels != 1 && channels != 2) || !left || (channels == 2 && !right))
        return GAIN_ANALYSIS_ERROR;
    if (frames == 0)
        return GAIN_ANALYSIS_OK;
    ebur128_state* s = StateFor(channels);
    if (!s)
        return GAIN_ANALYSIS_ERROR;
    g_title.channels = channels;
    std::vector<double>& buf = g_title.frames;
    // Working in chunks bounds the scratch buffer at 16384 frames, however long the caller's block
    // is.
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(kChunk, frames - done);
        buf.resize(n * channels);
        for (std::size_t i = 0; i < n; ++i) {
            // The library expects full scale at 1.0, so 16384 becomes 0.5.
            buf[i * channels] = left[done + i] / 32768.0;
            if (channels == 2)
                buf[i * 2 + 1] = right[done + i] / 32768.0;
        }
        if (ebur128_add_frames_double(s, buf.data(), n) != EBUR128_SUCCESS)
            return GAIN_ANALYSIS_ERROR;
        done += n;
    }
    return GAIN_ANALYSIS_OK;
}

double GetTitleGain() {
    // A title may mix blocks of one and two channels: both states count.
    std::vector<ebur128_state*> states;
    for (auto* s : g_title.state)
        if (s)
            states.push_back(s);
    // Stays in place when nothing was analysed and so leads to the not-enough-samples result.
    double lufs = -HUGE_VAL;
    if (states.size() == 1)
        ebur128_loudness_global(states[0], &lufs);
    else if (states.size() == 2)
        ebur128_loudness_global_multiple(states.data(), states.size(), &lufs);
    // The rate outlives the title, so another title at the same rate can follow without a new
    // InitGainAnalysis.
    const long rate = g_title.rate;
    g_title.Release();
    g_title.rate = rate;
    if (!std::isfinite(lufs))
        return GAIN_NOT_ENOUGH_SAMPLES;
    // A title at -23 LUFS gets +5 dB, one at -10 LUFS gets -8 dB.
    return kReferenceLufs - lufs;
}
