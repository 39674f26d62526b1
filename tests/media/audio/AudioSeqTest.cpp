/*
 * Drives a sequence and a mix of audio inputs with generated sources and compares the frames they
 * deliver with values worked out from the frame number. Sources are attached by pointer and
 * declared before the sequence or mix that reads them, so they outlive it. The usual path is to
 * add sources, Open, Seek, then Read or ReadAll16, and sample f * 2 + c is channel c of frame f in
 * stereo output. A and B vary from frame to frame, so a lost, repeated or shifted frame shows up
 * as a mismatch.
 */
#include <gtest/gtest.h>

#include "media/audio/AudioSeq.h"
#include "tests/media/audio/TestSources.h"

namespace {
int A(std::int64_t f, int c) {
    return Ramp(f, c);
}
// The count restarts after 100 frames, so B(200, 0) is 3000 and B(299, 1) is 3100. A stays between
// -10000 and 9999, so A + B is at most 13099 and fits 16 bits without clipping.
int B(std::int64_t f, int c) {
    return 3000 + static_cast<int>(f % 100) + c;
}
}  // namespace

TEST(AudioSeq, PlaysSourcesInTurn) {
    CGenSrc a(1000, A), b(500, B);
    CAudioSeq seq;
    seq.AddSource(&a);
    seq.AddSource(&b);
    ASSERT_TRUE(seq.Open());
    EXPECT_EQ(seq.GetLength(), 1500);

    // The first input holds frames 0 to 999, so frame 1200 is frame 200 of the second. The seek
    // has to move that input too, not just the sequence's own position.
    EXPECT_EQ(seq.Seek(1200, 0), 1200);
    EXPECT_EQ(b.GetPosition(), 200);
    int n = 1;
    EXPECT_EQ(reinterpret_cast<std::int16_t*>(seq.Read(&n))[0], B(200, 0));

    // The read takes frames 700 to 999 of the first input, then 0 to 299 of the second. The steps
    // above left the second input past frame 200, so it must be rewound when the sequence crosses
    // into it.
    ASSERT_EQ(seq.Seek(700, 0), 700);
    n = 600;
    auto* d = reinterpret_cast<std::int16_t*>(seq.Read(&n));
    ASSERT_EQ(n, 600);
    for (int f = 0; f < 600; ++f)
        ASSERT_EQ(d[f * 2 + 1], f < 300 ? A(700 + f, 1) : B(f - 300, 1)) << f;
    EXPECT_EQ(seq.GetPosition(), 1300);
    // 200 of the 1500 frames are left, so the count comes back cut to what was delivered.
    n = 600;
    seq.Read(&n);
    EXPECT_EQ(n, 200);

    // Exactly the end is no position: -1, nothing moves.
    EXPECT_EQ(seq.Seek(0, 1), -1);
    EXPECT_EQ(seq.GetPosition(), 1500);
    // Origin 1 counts from the end: 1500 - 10 is a frame that exists, while an offset of 0 was
    // refused above.
    EXPECT_EQ(seq.Seek(-10, 1), 1490);
}

TEST(AudioSeq, ShortReadsOfAnInputLoseNothing) {
    // Inputs that hand out a few frames per read: the sequence reads on
    // until the read is full, moving to the next input only at an end.
    for (int maxRead : {1, 37}) {
        SCOPED_TRACE(maxRead);
        CGenSrc a(1000, A), b(500, B);
        // At 37 frames per read, the 300 frames left in the first input take at least nine reads,
        // as 8 * 37 is 296.
        a.maxRead = b.maxRead = maxRead;
        CAudioSeq seq;
        seq.AddSource(&a);
        seq.AddSource(&b);
        ASSERT_TRUE(seq.Open());
        ASSERT_EQ(seq.Seek(700, 0), 700);
        int n = 600;
        auto* d = reinterpret_cast<std::int16_t*>(seq.Read(&n));
        ASSERT_EQ(n, 600);
        for (int f = 0; f < 600; ++f)
            ASSERT_EQ(d[f * 2], f < 300 ? A(700 + f, 0) : B(f - 300, 0)) << f;
        // The second pass needs both inputs rewound. Its third read covers frames 900 to 1349 and
        // so straddles the join at 1000.
        ASSERT_EQ(seq.Seek(0, 0), 0);
        auto all = ReadAll16(seq, 450);
        ASSERT_EQ(all.size(), 3000u);
        for (int f = 0; f < 1500; ++f)
            ASSERT_EQ(all[f * 2 + 1], f < 1000 ? A(f, 1) : B(f - 1000, 1)) << f;
    }
}

TEST(AudioSeq, AnInputThatDoesNotOpenBecomesSilenceOfItsLength) {
    CGenSrc a(1000, A), bad(400, B), b(500, B);
    // Open then returns FALSE while GetLength still reports 400, the length that the silence takes
    // over.
    bad.failOpen = true;
    CAudioSeq seq(44100, 2, 16);
    seq.AddSource(&a);
    seq.AddSource(&bad);
    seq.AddSource(&b);
    ASSERT_TRUE(seq.Open());
    EXPECT_EQ(seq.GetLength(), 1900);
    auto all = ReadAll16(seq, 333);
    ASSERT_EQ(all.size(), 3800u);
    // The failed input keeps its place at frames 1000 to 1399, so the third input starts at 1400
    // instead of moving up.
    for (int f = 1000; f < 1400; ++f)
        ASSERT_EQ(all[f * 2], 0);
    EXPECT_EQ(all[1400 * 2], B(0, 0));

    CGenSrc only(10, A);
    only.failOpen = true;
    CAudioSeq none;
    // Silence stands in for a failed input next to others that open; with no input that opens,
    // Open itself fails.
    none.AddSource(&only);
    EXPECT_FALSE(none.Open());
}

TEST(AudioMix, TimelineOfOverlappingSources) {
    CGenSrc a(88200, [](std::int64_t, int) { return 1000; });
    CGenSrc b(88200, [](std::int64_t f, int) { return static_cast<int>(f % 1000); });
    CAudioMix mix;
    mix.AddSourceAt(&a, 0.0);
    mix.AddSourceAt(&b, 1.0);
    // Each row is start, end and number of inputs sounding, with the end exclusive and equal to
    // the next start. The timeline is read before Open, so it must not depend on opened inputs.
    std::vector<std::array<std::int64_t, 3>> segs;
    for (const auto& s : mix.GetTimeline())
        segs.push_back({s.m_start, s.m_end, static_cast<std::int64_t>(s.m_entries.size())});
    const std::vector<std::array<std::int64_t, 3>> expected = {
        {0, 44100, 1}, {44100, 88200, 2}, {88200, 132300, 1}};
    EXPECT_EQ(segs, expected);
    ASSERT_TRUE(mix.Open());
    EXPECT_EQ(mix.GetLength(), 132300);

    // A read across 44100 sums both from there on.
    ASSERT_EQ(mix.Seek(44000, 0), 44000);
    auto part = ReadAll16(mix, 200, 200);
    ASSERT_EQ(part.size(), 400u);
    for (int f = 0; f < 200; ++f)
        ASSERT_EQ(part[f * 2], f < 100 ? 1000 : 1000 + (f - 100) % 1000) << f;

    ASSERT_EQ(mix.Seek(0, 0), 0);
    auto all = ReadAll16(mix, 7777);
    ASSERT_EQ(all.size(), 132300u * 2);
    for (std::int64_t f = 0; f < 132300; f += 17) {
        // The first input sounds before 88200 and the second from 44100 on: frame 44115 gives 1000
        // + 15, and frame 88213 gives 113 from the second alone.
        int e = (f < 88200 ? 1000 : 0) + (f >= 44100 ? static_cast<int>((f - 44100) % 1000) : 0);
        ASSERT_EQ(all[f * 2 + 1], e) << f;
    }
    EXPECT_EQ(mix.GetPosition(), 132300);
}

TEST(AudioMix, ShortReadsOfAnInputLoseNothing) {
    // Each input is read until the span is full, so an input that hands out
    // fewer frames than another in the same span is neither cut nor skipped.
    CGenSrc a(5000, A), b(3000, B);
    a.maxRead = 37;
    b.maxRead = 50;
    CAudioMix mix;
    mix.AddSourceAt(&a, 0.0);
    // The start in seconds has to come back as exactly frame 1000; one frame off would shift the
    // second input against the expected sum.
    mix.AddSourceAt(&b, 1000.0 / 44100);
    ASSERT_TRUE(mix.Open());
    // Reads of 1000 end on the segment borders at 1000 and 4000, while reads of 333 cross them:
    // the fourth covers frames 999 to 1331.
    for (int chunk : {1000, 333}) {
        SCOPED_TRACE(chunk);
        ASSERT_EQ(mix.Seek(0, 0), 0);
        auto all = ReadAll16(mix, chunk);
        ASSERT_EQ(all.size(), 5000u * 2);
        for (int f = 0; f < 5000; ++f)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(all[f * 2 + c], A(f, c) + (f >= 1000 && f < 4000 ? B(f - 1000, c) : 0))
                    << f;
    }
}

TEST(AudioMix, GapsAreSilentAndEarlierSourcesLeadTheTimeline) {
    CGenSrc a(44100, [](std::int64_t, int) { return 500; });
    CGenSrc b(44100, [](std::int64_t, int) { return -700; });
    CGenSrc c(22050, [](std::int64_t, int) { return 30000; });
    CAudioMix mix;
    mix.AddSourceAt(&a, 1.0);  // 1 s to 2 s
    mix.AddSourceAt(&b, 3.0);  // 3 s to 4 s
    mix.AddSourceAt(&c, 0.0);  // before all others
    // The input added last starts first, so the order of adding must not decide the order of the
    // segments.
    EXPECT_EQ(mix.GetTimeline().front().m_start, 0);
    ASSERT_TRUE(mix.Open());
    auto all = ReadAll16(mix, 10000);
    // The length runs to the end of the last input at 4 s and includes the silent stretches.
    ASSERT_EQ(all.size(), 4u * 44100 * 2);
    auto at = [&](double sec) { return all[static_cast<std::size_t>(sec * 44100) * 2]; };
    EXPECT_EQ(at(0.2), 30000);
    EXPECT_EQ(at(0.7), 0);
    EXPECT_EQ(at(1.5), 500);
    EXPECT_EQ(at(2.5), 0);
    EXPECT_EQ(at(3.5), -700);
    // Frame 100000 is about 2.27 s. A gap delivers a buffer and the full count, unlike the end of
    // the mix, where a reader would stop.
    ASSERT_EQ(mix.Seek(100000, 0), 100000);  // in the gap
    int n = 10;
    auto* d = reinterpret_cast<std::int16_t*>(mix.Read(&n));
    ASSERT_EQ(n, 10);
    EXPECT_EQ(d[0], 0);
}

TEST(AudioMix, SumsSaturateAndResampleWithoutSeams) {
    // Two loud inputs clip instead of wrapping; a 22050 Hz input joins in
    // mid-stream without resetting the 48 kHz input's filter.
    CGenSrc loud1(44100, [](std::int64_t, int) { return 30000; });
    CGenSrc loud2(44100, [](std::int64_t, int) { return 30000; });
    CAudioMix mix;
    mix.AddSourceAt(&loud1, 0.0);
    mix.AddSourceAt(&loud2, 0.5);
    ASSERT_TRUE(mix.Open());
    auto all = ReadAll16(mix, 5000);
    // The second input joins at frame 22050, so frame 1000 has one input and frame 30000 has both,
    // whose sum of 60000 is held at 32767.
    EXPECT_EQ(all[1000 * 2], 30000);
    EXPECT_EQ(all[30000 * 2], 32767);

    const int rate = 48000;
    CGenSrc tone(rate * 2, Sine(440.0, 10000.0, rate), rate, 2, 16);
    // A source has one read position, so each mix needs a tone of its own.
    CGenSrc alone(rate * 2, Sine(440.0, 10000.0, rate), rate, 2, 16);
    CGenSrc quiet(
        22050, [](std::int64_t, int) { return 0; }, 22050, 1, 16);
    CAudioMix withJoin, plain;
    // The joining input is all zeros and lasts from 0.7 to 1.7 s, inside the 2 s tone. It adds
    // segment borders but changes neither sum nor length, so a difference between the mixes can
    // only come from how the tone is carried across a border.
    withJoin.AddSourceAt(&tone, 0.0);
    withJoin.AddSourceAt(&quiet, 0.7);
    plain.AddSourceAt(&alone, 0.0);
    ASSERT_TRUE(withJoin.Open());
    ASSERT_TRUE(plain.Open());
    auto joined = ReadAll16(withJoin, 4000);
    auto single = ReadAll16(plain, 4000);
    ASSERT_EQ(joined.size(), single.size());
    EXPECT_TRUE(joined == single);
}

TEST(AudioMix, EightBitMixCentresOnTheMiddle) {
    CGenSrc a(
        100, [](std::int64_t, int) { return 128 + 50; }, 44100, 2, 8);
    CGenSrc b(
        100, [](std::int64_t, int) { return 128 + 100; }, 44100, 2, 8);
    CAudioMix mix(44100, 2, 8);
    // Unsigned 8-bit samples swing around 128, so the mix has to add offsets from there: 178
    // counts as +50 and 228 as +100. Adding the raw bytes would count the middle twice.
    mix.AddSourceAt(&a, 0.0);
    mix.AddSourceAt(&b, 50.0 / 44100);
    ASSERT_TRUE(mix.Open());
    int n = 150;
    std::uint8_t* d = mix.Read(&n);
    ASSERT_EQ(n, 150);
    EXPECT_EQ(d[10 * 2], 178);
    EXPECT_EQ(d[70 * 2], 255);  // 50 + 100 clipped to 127
    EXPECT_EQ(d[120 * 2], 228);

    CGenSrc late(
        10, [](std::int64_t, int) { return 200; }, 44100, 1, 8);
    CAudioMix gap(44100, 1, 8);
    gap.AddSourceAt(&late, 20.0 / 44100);
    ASSERT_TRUE(gap.Open());
    n = 30;
    d = gap.Read(&n);
    ASSERT_EQ(n, 30);
    EXPECT_EQ(d[5], 0x80);  // silence in the gap
    EXPECT_EQ(d[25], 200);

    // An input that does not open plays a silence, which hands out its
    // buffer again without filling it: the mix must leave that buffer alone.
    CGenSrc tone(
        1000, [](std::int64_t, int) { return 128 + 20; }, 44100, 1, 8);
    CGenSrc bad(
        1000, [](std::int64_t, int) { return 0; }, 44100, 1, 8);
    // Its own samples are 0, which is -128 from the middle, so any that leaked into the mix would
    // pull the result far below 148.
    bad.failOpen = true;
    CAudioMix withSilence(44100, 1, 8);
    withSilence.AddSourceAt(&tone, 0.0);
    withSilence.AddSourceAt(&bad, 0.0);
    ASSERT_TRUE(withSilence.Open());
    // One read could look right even if the mix had summed into the silence's buffer; the damage
    // would show when that buffer is handed out again.
    for (int read = 0; read < 4; ++read) {
        n = 200;
        d = withSilence.Read(&n);
        ASSERT_EQ(n, 200);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(d[i], 148) << read << "/" << i;
    }
}

TEST(AudioMix, WithoutAPlacedInputIsEmpty) {
    // Neither a mix that failed to open nor one whose only input has no
    // length has a current segment to read from.
    CGenSrc empty(0, A);
    CAudioMix none, nothingPlaced;
    // An input of no length must not stretch the mix to its start at 1 s.
    nothingPlaced.AddSourceAt(&empty, 1.0);
    EXPECT_FALSE(none.Open());
    for (CAudioMix* mix : {&none, &nothingPlaced}) {
        EXPECT_EQ(mix->GetLength(), 0);
        EXPECT_EQ(mix->GetPosition(), 0);
        int n = 100;
        EXPECT_EQ(mix->Read(&n), nullptr);
        EXPECT_EQ(n, 0);
    }
}
