#include <gtest/gtest.h>

#include <cmath>

#include "media/audio/AudioConvert.h"
#include "media/audio/SampleRateConv.h"
#include "Simdora/CpuLevel.h"
#include "tests/media/audio/TestSources.h"

namespace {

// Gain in dB of a tone through the converter, measured away from the edges.
double ToneGainDb(double hz, int inRate, int outRate, int inCh = 2, int outCh = 2) {
    const double amp = 16000.0;
    CGenSrc src(inRate * 2, Sine(hz, amp, inRate), inRate, inCh, 16);
    CAudioConvert conv(outRate, outCh, 16);
    conv.AddSource(&src);
    EXPECT_TRUE(conv.Open());
    auto out = ReadAll16(conv, 4096);
    const std::size_t frames = out.size() / outCh;
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t f = frames / 4; f < frames * 3 / 4; ++f, ++n)
        sum += static_cast<double>(out[f * outCh]) * out[f * outCh];
    const double rms = std::sqrt(sum / n);
    return 20 * std::log10(rms / (amp / std::sqrt(2.0)));
}

// Residual after a least-squares fit of a sine of the given frequency (in
// cycles per sample) and an offset, in dB against the fitted sine.
double ThdPlusNoiseDb(const std::vector<std::int16_t>& y, double cycles) {
    double m[3][4] = {};
    const double w = 2 * M_PI * cycles;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double b[3] = {std::sin(w * i), std::cos(w * i), 1.0};
        for (int p = 0; p < 3; ++p) {
            m[p][3] += b[p] * y[i];
            for (int q = 0; q < 3; ++q)
                m[p][q] += b[p] * b[q];
        }
    }
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q)
            if (q != p) {
                const double f = m[q][p] / m[p][p];
                for (int k = 0; k < 4; ++k)
                    m[q][k] -= f * m[p][k];
            }
    const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], c = m[2][3] / m[2][2];
    double residual = 0, power = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double s = a * std::sin(w * i) + b * std::cos(w * i);
        residual += (y[i] - s - c) * (y[i] - s - c);
        power += s * s;
    }
    return 10 * std::log10(residual / power);
}

// A logarithmic sweep from 20 Hz to 20 kHz.
CGenSrc::Fn Sweep(int rate, double seconds) {
    return [=](std::int64_t f, int c) {
        const double t = static_cast<double>(f) / rate;
        const double k = std::log(1000.0) / seconds;
        const double phase = 2 * M_PI * 20.0 * (std::exp(k * t) - 1) / k;
        return static_cast<int>(std::lround((c ? -12000.0 : 12000.0) * std::sin(phase)));
    };
}

}  // namespace

TEST(SampleRateConv, UnityGainInThePassBand) {
    struct Case {
        int inRate, outRate, inCh, outCh;
    };
    for (Case c : {Case{44100, 48000, 2, 2}, Case{48000, 44100, 2, 2}, Case{22050, 44100, 1, 2},
                   Case{44100, 22050, 2, 1}, Case{32000, 48000, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.inRate) + " to " + std::to_string(c.outRate));
        EXPECT_NEAR(ToneGainDb(1000.0, c.inRate, c.outRate, c.inCh, c.outCh), 0.0, 0.01);
    }
    // Every phase of the filter has the same gain: a constant stays exactly
    // constant, full scale too (the long rows of a steep fall do not overflow).
    struct Level {
        int inRate, outRate;
        std::int16_t value;
    };
    for (Level c :
         {Level{44100, 48000, -23456}, Level{44100, 44101, 12345}, Level{44100, 22050, -23456},
          Level{48000, 1000, 32767}, Level{48000, 1000, -32768}}) {
        SCOPED_TRACE(std::to_string(c.outRate) + " " + std::to_string(c.value));
        std::vector<std::int16_t> in(48000, c.value), out;
        ASSERT_TRUE(CSampleRateConv::ConvertBlock(in.data(), 48000, 1, c.inRate, c.outRate, out));
        for (std::size_t i = out.size() / 5; i < out.size() * 4 / 5; ++i)
            ASSERT_EQ(out[i], c.value) << i;
    }
}

class SampleRateConvLevel : public testing::TestWithParam<simdora::CpuLevel> {
protected:
    void TearDown() override { simdora::CapCpuLevel(simdora::CpuLevel::AVX2); }
};

TEST_P(SampleRateConvLevel, VectorPathAgreesWithTheScalarOne) {
    const simdora::CpuLevel level = GetParam();
    if (simdora::DetectedCpuLevel() < level)
        GTEST_SKIP() << "this processor lacks the level";
    std::vector<std::int16_t> in(3 * 20000);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<std::int16_t>((i * 7919 + i * i * 31) % 65536 - 32768);
    for (auto [inRate, outRate] :
         {std::pair{44100, 48000}, std::pair{48000, 22050}, std::pair{44056, 48000}}) {
        SCOPED_TRACE(outRate);
        std::vector<std::int16_t> ref, out;
        simdora::CapCpuLevel(simdora::CpuLevel::Scalar);
        ASSERT_TRUE(CSampleRateConv::ConvertBlock(in.data(), 20000, 3, inRate, outRate, ref));
        simdora::CapCpuLevel(level);
        ASSERT_EQ(simdora::ActiveCpuLevel(), level);
        ASSERT_TRUE(CSampleRateConv::ConvertBlock(in.data(), 20000, 3, inRate, outRate, out));
        EXPECT_TRUE(out == ref);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, SampleRateConvLevel,
                         testing::Values(simdora::CpuLevel::SSE2, simdora::CpuLevel::AVX2),
                         [](const testing::TestParamInfo<simdora::CpuLevel>& info) {
                             return info.param == simdora::CpuLevel::SSE2 ? std::string("SSE2")
                                                                          : std::string("AVX2");
                         });

TEST(SampleRateConv, FrequencyResponse) {
    struct Case {
        double hz;
        int inRate, outRate;
        double lo, hi;  // dB
    };
    const Case cases[] = {
        {50.0, 44100, 48000, -0.01, 0.01},
        {10000.0, 44100, 48000, -0.05, 0.05},
        {18000.0, 44100, 48000, -0.2, 0.2},
        {18000.0, 48000, 44100, -0.2, 0.2},
        {8000.0, 48000, 22050, -0.2, 0.2},
        // Above the new Nyquist rate: removed, not folded back.
        {15000.0, 48000, 22050, -INFINITY, -80.0},
        {20000.0, 48000, 32000, -INFINITY, -80.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        double g = ToneGainDb(c.hz, c.inRate, c.outRate);
        EXPECT_GE(g, c.lo);
        EXPECT_LE(g, c.hi);
    }
}

TEST(SampleRateConv, ToneStaysClean) {
    // THD+N of a 1 kHz tone at -1 dBFS: what is left after the best-fitting
    // sine is taken out, against that sine. 16-bit rounding alone leaves
    // about -95 dB. The last pair meets at more phases than the table holds.
    for (auto [inRate, outRate] : {std::pair{44100, 48000}, std::pair{48000, 44100},
                                   std::pair{22050, 48000}, std::pair{44056, 48000}}) {
        SCOPED_TRACE(std::to_string(inRate) + " to " + std::to_string(outRate));
        const double amp = 32767 * std::pow(10.0, -1.0 / 20);
        std::vector<std::int16_t> in(static_cast<std::size_t>(inRate)), out;
        for (int i = 0; i < inRate; ++i)
            in[i] = static_cast<std::int16_t>(
                std::lround(amp * std::sin(2 * M_PI * 1000 * i / inRate)));
        ASSERT_TRUE(CSampleRateConv::ConvertBlock(in.data(), inRate, 1, inRate, outRate, out));
        const std::vector<std::int16_t> mid(out.begin() + outRate / 4,
                                            out.begin() + outRate * 3 / 4);
        EXPECT_LT(ThdPlusNoiseDb(mid, 1000.0 / outRate), -85.0);
    }
}

TEST(SampleRateConv, ReadsJoinWithoutASeam) {
    const int inRate = 44100;
    const std::int64_t len = inRate * 3;
    std::vector<std::int16_t> in(static_cast<std::size_t>(len) * 2);
    auto sweep = Sweep(inRate, 3.0);
    for (std::int64_t f = 0; f < len; ++f)
        for (int c = 0; c < 2; ++c)
            in[f * 2 + c] = static_cast<std::int16_t>(sweep(f, c));
    std::vector<std::int16_t> whole;
    ASSERT_TRUE(
        CSampleRateConv::ConvertBlock(in.data(), static_cast<int>(len), 2, inRate, 48000, whole));
    EXPECT_EQ(whole.size() / 2, static_cast<std::size_t>(len * 48000 / inRate));

    // Through the filter, in reads of any size, and with a source that
    // delivers short blocks: the same samples as one block.
    for (int chunk : {1, 7, 441, 4096, 1 << 20}) {
        for (int maxRead : {0, 113}) {
            SCOPED_TRACE(chunk * 1000 + maxRead);
            CGenSrc src(len, sweep, inRate, 2, 16);
            src.maxRead = maxRead;
            CAudioConvert conv(48000, 2, 16);
            conv.AddSource(&src);
            ASSERT_TRUE(conv.Open());
            EXPECT_EQ(conv.GetLength(), 144000);
            auto out = ReadAll16(conv, chunk);
            ASSERT_EQ(out.size(), whole.size());
            EXPECT_TRUE(out == whole);
            EXPECT_EQ(conv.GetPosition(), 144000);
        }
    }
    // No step between neighbouring samples beyond what the sweep itself makes.
    int worst = 0;
    for (std::size_t i = 2; i < whole.size(); i += 2)
        worst = std::max(worst, std::abs(whole[i] - whole[i - 2]));
    EXPECT_LT(worst, 12000 * 2 * M_PI * 20000 / 48000 * 1.05);
}

TEST(SampleRateConv, BlockSizesAndLimits) {
    std::vector<std::int16_t> in(2000, 1000), out;
    ASSERT_TRUE(CSampleRateConv::ConvertBlock(in.data(), 1000, 2, 22050, 44100, out));
    EXPECT_EQ(out.size(), 4000u);
    // Mono is one channel: a single sample is one frame.
    ASSERT_TRUE(CSampleRateConv::ConvertBlock(in.data(), 1, 1, 22050, 44100, out));
    EXPECT_EQ(out.size(), 2u);
    ASSERT_TRUE(CSampleRateConv::ConvertBlock(in.data(), 1001, 1, 44100, 44100, out));
    EXPECT_EQ(out.size(), 1001u);
    // A fall beyond the filter's reach fails, and the filter then delivers nothing.
    EXPECT_FALSE(CSampleRateConv::ConvertBlock(in.data(), 1000, 2, 44100, 100, out));
    CGenSrc src(1000, Ramp);
    CAudioConvert conv(100, 2, 16);
    conv.AddSource(&src);
    ASSERT_TRUE(conv.Open());
    int n = 10;
    EXPECT_EQ(conv.Read(&n), nullptr);
    EXPECT_EQ(n, 0);
}
