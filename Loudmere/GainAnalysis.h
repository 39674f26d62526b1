#pragma once

// Loudness analysis with the ReplayGain interface. A title is analysed from
// InitGainAnalysis to GetTitleGain; the gain brings it to the ReplayGain
// reference loudness (-18 LUFS, the loudness of the 89 dB SPL reference).
// State is per thread, so analyses on different threads do not mix.

#include <cstddef>

constexpr int INIT_GAIN_ANALYSIS_ERROR = 0;
constexpr int INIT_GAIN_ANALYSIS_OK = 1;
constexpr int GAIN_ANALYSIS_ERROR = 0;
constexpr int GAIN_ANALYSIS_OK = 1;
// The title gain when too little (or only silent) sound was analysed.
constexpr double GAIN_NOT_ENOUGH_SAMPLES = -24601.0;

// Starts a new title at a sample rate (8000 to 384000 Hz); INIT_GAIN_ANALYSIS_OK
// when the rate is supported.
int InitGainAnalysis(long sampleRate);

// Samples on the 16-bit scale (-32767..32767); right is ignored (may be null)
// for one channel. GAIN_ANALYSIS_OK on success.
int AnalyzeSamples(const double* left, const double* right, std::size_t frames, int channels);

// The gain in dB that brings the title to the reference loudness.
double GetTitleGain();
