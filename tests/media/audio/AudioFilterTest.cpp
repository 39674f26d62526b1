/*
 * Checks the stages that reshape sound from a source: cropping, looping, fading and converting. A
 * generated source computes its samples from the frame number and channel, so expected output can
 * be worked out without any files. A test links the source with AddSource, sets the stage's
 * parameters, and normally calls Open before reading or seeking. The stage is handed the source's
 * address, so the source is declared first and outlives it.
 */
#include <gtest/gtest.h>

#include <array>

#include "media/audio/AudioConvert.h"
#include "media/audio/AudioCrop.h"
#include "media/audio/AudioFade.h"
#include "tests/media/audio/TestSources.h"

TEST(AudioCrop, WindowsOfTheSource) {
    struct Case {
        std::int64_t srcLen, start, length;
        std::int64_t expectedLen;
    };
    // The last row asks for 50000 frames from 100000 on, but 132300 - 100000 leaves 32300.
    const Case cases[] = {
        {132300, 44100, 44100, 44100},   // inside
        {132300, 44100, 0, 88200},       // 0: to the end
        {132300, 100000, 50000, 32300},  // beyond the end: ends with the source
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        CGenSrc src(c.srcLen, Ramp);
        CAudioCrop crop;
        crop.AddSource(&src);
        crop.m_start = c.start;
        crop.m_length = c.length;
        ASSERT_TRUE(crop.Open());
        EXPECT_EQ(crop.GetLength(), c.expectedLen);
        auto all = ReadAll16(crop, 30000);
        // Samples come back interleaved, two to a frame.
        ASSERT_EQ(static_cast<std::int64_t>(all.size()), c.expectedLen * 2);
        // Checks a spread of frames instead of the whole window. Frame f of the crop must be frame
        // start + f of the source, here on the second channel.
        for (std::int64_t f = 0; f < c.expectedLen; f += 997)
            ASSERT_EQ(all[f * 2 + 1], Ramp(c.start + f, 1));
        EXPECT_EQ(crop.GetPosition(), c.expectedLen);
    }
}

TEST(AudioCrop, ReadsAndSeeksInsideTheWindow) {
    CGenSrc src(132300, Ramp);
    CAudioCrop crop;
    crop.AddSource(&src);
    // Given in seconds: at 44100 Hz the window starts at frame 44100 and is 44100 frames long.
    crop.SetRange(1.0, 1.0);
    ASSERT_TRUE(crop.Open());
    int n = 30000;
    crop.Read(&n);
    EXPECT_EQ(n, 30000);
    n = 30000;
    crop.Read(&n);
    // The window has 44100 - 30000 = 14100 frames left, although the source goes on behind it.
    EXPECT_EQ(n, 14100);
    EXPECT_EQ(crop.GetPosition(), 44100);
    n = 10;
    EXPECT_EQ(crop.Read(&n), nullptr);

    // Positions count from the window's start, and origin 1 from its end: 44100 - 100 = 44000.
    EXPECT_EQ(crop.Seek(-100, 1), 44000);
    EXPECT_EQ(crop.Seek(-50000, 2), 0);  // clamped to the window's start
    // The crop reports 0 while its source stands at frame 44100, so a seek has to move both.
    EXPECT_EQ(src.GetPosition(), 44100);
    n = 1;
    auto* d = reinterpret_cast<std::int16_t*>(crop.Read(&n));
    EXPECT_EQ(d[0], Ramp(44100, 0));
}

TEST(AudioLoop, RepeatsToItsCountOrMaximum) {
    struct Case {
        int count;
        std::int64_t maximum;
        std::int64_t length;
    };
    // Whichever limit comes first ends the loop, and -1 lifts a limit. Three passes of 100 frames
    // give 300, a maximum of 250 cuts the third pass short, and two passes end at 200 before a
    // maximum of 500.
    for (Case c : {Case{3, -1, 300}, Case{3, 250, 250}, Case{-1, 250, 250}, Case{2, 500, 200}}) {
        SCOPED_TRACE(c.maximum);
        CGenSrc src(100, Ramp);
        CAudioLoop loop;
        loop.AddSource(&src);
        loop.m_count = c.count;
        loop.m_maxLength = c.maximum;
        ASSERT_TRUE(loop.Open());
        EXPECT_EQ(loop.GetLength(), c.length);
        // 64 does not divide 100, so single reads cross the seam between two passes.
        auto all = ReadAll16(loop, 64);
        ASSERT_EQ(static_cast<std::int64_t>(all.size()), c.length * 2);
        for (std::int64_t f = 0; f < c.length; ++f)
            ASSERT_EQ(all[f * 2], Ramp(f % 100, 0)) << f;
    }
}

TEST(AudioLoop, EndlessLoopWrapsAndSeeks) {
    CGenSrc src(100, Ramp);
    CAudioLoop loop;
    loop.AddSource(&src);
    ASSERT_TRUE(loop.Open());
    // With neither limit set the loop has no end, which -1 stands for.
    EXPECT_EQ(loop.GetLength(), -1);
    // The third argument ends the reading after 1000 frames; the loop itself would go on.
    auto all = ReadAll16(loop, 70, 1000);
    ASSERT_EQ(all.size(), 2000u);
    for (int f = 0; f < 1000; ++f)
        ASSERT_EQ(all[f * 2], Ramp(f % 100, 0)) << f;
    // The position is reported within one pass: 1234 modulo 100 is 34.
    EXPECT_EQ(loop.Seek(1234, 0), 34);
    int n = 1;
    EXPECT_EQ(reinterpret_cast<std::int16_t*>(loop.Read(&n))[0], Ramp(34, 0));
}

// With no frames to repeat, the loop still delivers as many as are asked for, as zeros, and a seek
// lands on 0.
TEST(AudioLoop, EndlessLoopOverAnEmptySourceIsSilence) {
    CGenSrc src(0, Ramp);
    CAudioLoop loop;
    loop.AddSource(&src);
    ASSERT_TRUE(loop.Open());
    EXPECT_EQ(loop.Seek(500, 0), 0);
    auto all = ReadAll16(loop, 100, 300);
    ASSERT_EQ(all.size(), 600u);
    for (auto s : all)
        ASSERT_EQ(s, 0);
}

TEST(AudioFade, GainEnvelopeSampleBySample) {
    struct Case {
        double startGain, endGain;
        std::vector<std::pair<double, double>> points;  // (frame / 1000 s, gain)
        std::function<double(std::int64_t)> gain;
    };
    // At the source's rate of 1000 Hz this is one second, so a point at 0.2 falls on frame 200.
    const std::int64_t len = 1000;
    // The gain runs in straight lines from the start gain through the points to the end gain,
    // which is reached at the sound's length.
    const Case cases[] = {
        {0.0, 1.0, {}, [](std::int64_t f) { return f / 1000.0; }},
        {1.0, 1.0, {}, [](std::int64_t) { return 1.0; }},
        {1.5, 1.5, {}, [](std::int64_t) { return 1.0; }},  // above 1 is left alone
        {0.0,
         0.0,
         {{0.2, 1.0}, {0.8, 1.0}},
         [](std::int64_t f) { return f < 200 ? f / 200.0 : (f < 800 ? 1.0 : (1000 - f) / 200.0); }},
        // Two points at one place: the later one counts from there on.
        {1.0,
         1.0,
         {{0.5, 0.2}, {0.5, 0.6}},
         [](std::int64_t f) {
             // Falls from 1.0 towards 0.2, jumps to 0.6 at frame 500 and climbs back to 1.0: frame
             // 250 has 0.6 and frame 750 has 0.8.
             return f < 500 ? 1.0 - f * 0.8 / 500 : 0.6 + (f - 500) * 0.4 / 500;
         }},
    };
    for (const Case& c : cases) {
        CGenSrc src(len, Ramp, 1000, 2, 16);
        CAudioFade fade(c.startGain, c.endGain);
        fade.AddSource(&src);
        for (auto [t, g] : c.points)
            fade.AddPoint(t, g);
        ASSERT_TRUE(fade.Open());
        // 137 does not divide 1000, so reads begin at uneven places in the envelope and the gain
        // must carry on across them.
        auto all = ReadAll16(fade, 137);
        ASSERT_EQ(all.size(), 2000u);
        for (std::int64_t f = 0; f < len; ++f)
            for (int ch = 0; ch < 2; ++ch) {
                int s = Ramp(f, ch);
                int expected = static_cast<int>(s * c.gain(f));
                // The cast above truncates, so a difference of one step from the stage's own
                // rounding is allowed.
                ASSERT_NEAR(all[f * 2 + ch], expected, 1) << "frame " << f;
            }
    }
}

TEST(AudioFade, EightBitSamplesScaleAroundTheMiddle) {
    CGenSrc src(
        100, [](std::int64_t f, int) { return f % 2 ? 255 : 0; }, 100, 1, 8);
    // Equal gains at both ends and no points hold 0.5 throughout.
    CAudioFade fade(0.5, 0.5);
    fade.AddSource(&src);
    ASSERT_TRUE(fade.Open());
    int n = 4;
    std::uint8_t* d = fade.Read(&n);
    EXPECT_EQ(d[0], 64);   // trunc(-128 * 0.5) + 128
    EXPECT_EQ(d[1], 191);  // trunc(127 * 0.5) + 128
}

// Lengths whose frames a floating-point rate ratio would round one short.
TEST(AudioConvert, LengthsConvertInWholeFrames) {
    struct Case {
        std::int64_t frames;
        int from, to;
        std::int64_t converted;
    };
    // Equal rates must keep the count exactly, 3381 * 48000 / 44100 is exactly 3680, and an
    // unknown length of -1 passes through unconverted.
    for (const Case& c : {Case{1001, 8000, 8000, 1001}, Case{15, 44100, 44100, 15},
                          Case{3381, 44100, 48000, 3680}, Case{-1, 44100, 48000, -1}}) {
        SCOPED_TRACE(c.frames);
        CGenSrc src(c.frames, Ramp, c.from, 1, 16);
        CAudioConvert conv(c.to, 1, 16);
        conv.AddSource(&src);
        // Asked without Open, so the length must be available once the source is added.
        EXPECT_EQ(conv.GetLength(), c.converted);
    }
}

TEST(AudioConvert, ChannelsAndDepthWithoutFiltering) {
    struct Case {
        int srcCh, srcBits, ch, bits;
        std::function<int(std::int64_t, int)> expected;  // 16-bit value of the output
    };
    auto in8 = [](std::int64_t f, int c) { return static_cast<int>((f * 3 + c * 50) % 256); };
    // Going to mono keeps the first channel and does not mix; going to stereo copies the one
    // channel to both. From 8 to 16 bits, 0 becomes -32768 and 255 becomes 32512.
    const Case cases[] = {
        {2, 16, 1, 16, [](std::int64_t f, int) { return Ramp(f, 0); }},
        {1, 16, 2, 16, [](std::int64_t f, int) { return Ramp(f, 0); }},
        {2, 8, 2, 16, [&](std::int64_t f, int c) { return (in8(f, c) - 128) * 256; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.srcCh * 100 + c.srcBits);
        // Both choices are wrapped in Fn because a lambda and a plain function have no common type
        // for the conditional.
        CGenSrc src(5000, c.srcBits == 8 ? CGenSrc::Fn(in8) : CGenSrc::Fn(Ramp), 44100, c.srcCh,
                    c.srcBits);
        // The rate stays at 44100, so no resampling blurs the samples and they can be compared
        // exactly.
        CAudioConvert conv(44100, c.ch, c.bits);
        conv.AddSource(&src);
        ASSERT_TRUE(conv.Open());
        EXPECT_EQ(conv.GetLength(), 5000);
        auto all = ReadAll16(conv, 999);
        ASSERT_EQ(all.size(), 5000u * c.ch);
        for (std::int64_t f = 0; f < 5000; ++f)
            for (int ch = 0; ch < c.ch; ++ch)
                ASSERT_EQ(all[f * c.ch + ch], c.expected(f, ch)) << f;
    }
    // 16 to 8 bits: rounded to the nearest step, silence at 0x80.
    CGenSrc src(
        4,
        [](std::int64_t f, int) {
            return std::array{0, 32767, -32768, 200}[f];
        },
        44100, 1, 16);
    CAudioConvert conv(44100, 1, 8);
    conv.AddSource(&src);
    ASSERT_TRUE(conv.Open());
    int n = 4;
    std::uint8_t* d = conv.Read(&n);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(d[0], 128);
    // 32767 / 256 rounds to 128, and 128 + 128 would be 256, so the result has to be held at 255.
    EXPECT_EQ(d[1], 255);
    EXPECT_EQ(d[2], 0);
    // 200 / 256 is 0.78, which rounds to one step above the middle; truncating would give 128.
    EXPECT_EQ(d[3], 129);
}
