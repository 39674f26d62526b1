/*
 * Feeds synthetic sines to the gain analysis and compares the reported title gain with what the
 * tone's level implies. One helper makes the samples, another runs a whole title: start at a
 * sample rate, pass blocks until the samples run out, then ask for the gain. The analyzer keeps
 * its state between these free functions, so the order of calls matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Loudmere/GainAnalysis.h"

namespace {

// A sine of a peak level in dBFS on the 16-bit scale.
std::vector<double> Sine(double hz, double dbfs, int rate, double seconds) {
    std::vector<double> s(static_cast<std::size_t>(rate * seconds));
    const double amp = 32767.0 * std::pow(10.0, dbfs / 20.0);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = amp * std::sin(2 * M_PI * hz * i / rate);
    return s;
}

double TitleGain(const std::vector<double>& l, const std::vector<double>* r, int rate,
                 std::size_t block) {
    EXPECT_EQ(InitGainAnalysis(rate), INIT_GAIN_ANALYSIS_OK);
    for (std::size_t at = 0; at < l.size(); at += block) {
        // The last block may be short: 264600 samples in blocks of 1000 end with one of 600. A
        // right channel must be at least as long as l, whose size alone bounds the loop.
        std::size_t n = std::min(block, l.size() - at);
        EXPECT_EQ(AnalyzeSamples(l.data() + at, r ? r->data() + at : nullptr, n, r ? 2 : 1),
                  GAIN_ANALYSIS_OK);
    }
    return GetTitleGain();
}

}  // namespace

// The reference: -18 LUFS. A 1 kHz sine at -20 dBFS peak on both channels
// measures -20 LUFS, so its gain is +2 dB; mono counts as both channels.
TEST(GainAnalysis, TitleGainOfTonesAgainstTheReference) {
    struct Case {
        double dbfs;
        int rate;
        bool stereo;
        double gain;
    };
    const Case cases[] = {
        {-20.0, 44100, true, 2.0},
        {-20.0, 48000, false, 2.0},
        {-26.0, 44100, true, 8.0},
        {-6.0, 32000, true, -12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dbfs);
        auto tone = Sine(1000.0, c.dbfs, c.rate, 10.0);
        double g = TitleGain(tone, c.stereo ? &tone : nullptr, c.rate, 4 * c.rate);
        EXPECT_NEAR(g, c.gain, 0.1);
    }
}

TEST(GainAnalysis, TitlesAreIndependentAndBlocksDoNotMatter) {
    auto loud = Sine(1000.0, -10.0, 44100, 6.0);
    auto quiet = Sine(1000.0, -30.0, 44100, 6.0);
    double a = TitleGain(loud, &loud, 44100, 44100 * 4);
    double b = TitleGain(quiet, &quiet, 44100, 1000);
    double a2 = TitleGain(loud, &loud, 44100, 333);
    // Both titles share the same reference, so it cancels out and only the 20 dB between the tones
    // remains.
    EXPECT_NEAR(b - a, 20.0, 0.05);
    EXPECT_NEAR(a, a2, 0.01);
}

TEST(GainAnalysis, RefusesWhatItCannotMeasure) {
    EXPECT_EQ(InitGainAnalysis(0), INIT_GAIN_ANALYSIS_ERROR);
    EXPECT_EQ(InitGainAnalysis(1000000), INIT_GAIN_ANALYSIS_ERROR);
    double x = 0;
    // Needs the refused rates above, and any earlier test's title, to leave no title open.
    EXPECT_EQ(AnalyzeSamples(&x, nullptr, 1, 1), GAIN_ANALYSIS_ERROR);  // no title started

    ASSERT_EQ(InitGainAnalysis(44100), INIT_GAIN_ANALYSIS_OK);
    EXPECT_EQ(AnalyzeSamples(&x, &x, 1, 3), GAIN_ANALYSIS_ERROR);
    EXPECT_EQ(AnalyzeSamples(&x, nullptr, 1, 2), GAIN_ANALYSIS_ERROR);
    std::vector<double> silence(44100 * 3, 0.0);
    // Accepting samples and having a gain are separate: three seconds of zeros go in without
    // error, yet the title yields the special value instead of a gain.
    EXPECT_EQ(AnalyzeSamples(silence.data(), nullptr, silence.size(), 1), GAIN_ANALYSIS_OK);
    EXPECT_EQ(GetTitleGain(), GAIN_NOT_ENOUGH_SAMPLES);
}
