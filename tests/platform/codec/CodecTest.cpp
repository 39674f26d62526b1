// The codec libraries driven directly: what the video and sound encoders
// write and announce, and how the multiplexer copes with streams that stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "platform/codec/MpgAudioOut.h"
#include "platform/codec/MpgMux.h"
#include "platform/codec/MpgVideoOut.h"
#include "platform/codec/Yuv420.h"
#include "Simdora/CpuLevel.h"
#include "tests/platform/codec/PsScan.h"
#include "tests/platform/codec/TestStreams.h"
#include "tests/support/Vbv.h"

using namespace pixvane::test;

namespace {

// A moving test picture, top row first, 32-bit B, G, R, A.
std::vector<std::uint8_t> Picture(int w, int h, int t) {
    // One byte for each of four channels, widened to size_t before multiplying so that large
    // pictures do not overflow int.
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
            // The narrowing cast wraps the ramp at 256: x = 100, t = 20 gives 320, stored as 64.
            // Raising t by one moves the ramp three pixels to the left, so consecutive pictures
            // differ.
            p[0] = std::uint8_t((x + 3 * t) * 2);
            p[1] = std::uint8_t(y + t);
            // A checkerboard of 16-pixel squares holding 40 or 200; t / 4 swaps the two values
            // once in four pictures, which adds sharp edges and sudden changes to the smooth
            // motion.
            p[2] = std::uint8_t(((x / 16 + y / 16 + t / 4) & 1) * 160 + 40);
            p[3] = 255;
        }
    return px;
}

// Result of one EncodeVideo run. The encoder writes through out.bs, so the object has to stay in
// place until encoding is over. frameTicks is one frame in 27 MHz ticks, the unit of the times in
// the picture records.
struct Encoded {
    Collector out;
    int frames = 0;
    std::int64_t frameTicks = 0;
};

// Runs one whole encode, from the preset's defaults to closing the handle. It returns void because
// the ASSERT macros need that; a fatal failure ends just this helper, so the caller goes on and
// its own checks meet the incomplete output.
void EncodeVideo(Encoded& e, int preset, int pal, int frames, bool bottomUp = false) {
    MpvParams p;
    MpvDefaults(&p, preset, pal);
    MpvHandle h = MpvCreate(nullptr, &p, 0, -1, 0, frames);
    ASSERT_NE(nullptr, h);
    MpvInit(h, &e.out.bs, 0);
    for (int i = 0; i < frames; ++i) {
        auto px = Picture(p.width, p.height, i);
        const int stride = p.width * 4;
        if (bottomUp) {  // the same picture stored bottom-up
            std::vector<std::uint8_t> flipped(px.size());
            for (int y = 0; y < p.height; ++y)
                std::memcpy(&flipped[std::size_t(p.height - 1 - y) * stride],
                            &px[std::size_t(y) * stride], std::size_t(stride));
            // With a negative stride the pointer names the top picture row, which lies last in the
            // buffer; each following row is stride bytes lower in memory.
            const std::uint8_t* top = flipped.data() + std::size_t(p.height - 1) * stride;
            ASSERT_EQ(0, MpvEncodeFrame(h, top, -stride, p.width, p.height, kFourccBgr4, 0));
        } else {
            ASSERT_EQ(0, MpvEncodeFrame(h, px.data(), stride, p.width, p.height, kFourccBgr4, 0));
        }
    }
    ASSERT_EQ(0, MpvDone(h, 0));
    MpvClose(h);
    e.frames = frames;
    // At 25 frames/s this is 27000000 * 1 / 25 = 1080000, at 30000/1001 it is 900900; both are
    // whole, so times can be compared exactly. The LL literal is needed because 27000000 * 1001
    // does not fit in 32 bits.
    e.frameTicks = 27000000LL * p.frameRateDen / p.frameRateNum;
}

}  // namespace

// Walks the output record by record: at is the byte where the current record should begin and
// advances by r.bytes. A wrong size in one record makes the next start-code check miss, and the
// final comparison with the output size rules out bytes that no record covers.
TEST(MpgVideoOut, AnnouncesEveryPictureWithItsBytesTypeAndTimes) {
    for (int preset : {kPresetDvd, kPresetVcd}) {
        Encoded e;
        EncodeVideo(e, preset, preset == kPresetDvd ? 1 : 0, 40);
        const auto& recs = e.out.pictures;
        ASSERT_EQ(40u, recs.size());
        EXPECT_EQ(1, e.out.ends);
        std::size_t at = 0;
        std::set<std::int64_t> shown;
        int sinceGop = 0, longest = 0, bFrames = 0;
        for (std::size_t n = 0; n < recs.size(); ++n) {
            const BsPictureRecord& r = recs[n];
            const std::string& b = e.out.bytes;
            // A sequence header comes before a GOP header and that before the picture, so the
            // flags are tested in this order: a record with both flags must begin with 0xB3.
            ASSERT_TRUE(IsStartCode(b, at,
                                    (r.flags & kPictureSequence) ? 0xB3
                                    : (r.flags & kPictureGop)    ? 0xB8
                                                                 : 0x00))
                << n;
            // The picture header the record points at has the record's type.
            const std::size_t pic = at + r.pictureOffset;
            ASSERT_TRUE(IsStartCode(b, pic, 0x00)) << n;
            // After the four start-code bytes come 10 bits of temporal reference and then 3 bits
            // of type, so the type sits in bits 5 to 3 of byte 5. A byte of 0x18 gives 3, a B
            // picture.
            EXPECT_EQ(r.codingType, (std::uint8_t(b[pic + 5]) >> 3) & 7);
            if (r.flags & kPictureGop) {
                EXPECT_EQ(1, r.codingType);  // closed GOPs open with an I picture
                EXPECT_EQ(0u, r.gopDelay);
                // Length of the GOP that just ended, 0 at the first record. The last GOP has no
                // successor to close it, which is why the check after the loop takes sinceGop into
                // account as well.
                longest = std::max(longest, sinceGop);
                sinceGop = 0;
            }
            ++sinceGop;
            bFrames += r.codingType == 3;
            EXPECT_EQ(std::int64_t(n) * e.frameTicks, r.dts);
            EXPECT_GE(r.pts, r.dts + (r.codingType == 3 ? 0 : e.frameTicks));
            EXPECT_EQ(0, r.pts % e.frameTicks);
            // Slots count from one frame after the first decoding time: at 25 frames/s a pts of
            // 1080000 is slot 0.
            shown.insert(r.pts / e.frameTicks - 1);
            at += r.bytes;
        }
        EXPECT_EQ(e.out.bytes.size(), at);
        EXPECT_EQ(40u, shown.size());  // every display slot once
        EXPECT_EQ(0, *shown.begin());
        EXPECT_LE(std::max(longest, sinceGop), preset == kPresetDvd ? 15 : 18);
        EXPECT_GT(bFrames, 0);
    }
}

// Both runs encode the same four pictures from buffers laid out in opposite row order. Comparing
// the streams byte for byte catches an ignored stride sign or a wrong first row.
TEST(MpgVideoOut, RowOrderOfTheFrameDoesNotChangeThePictures) {
    Encoded top, bottom;
    EncodeVideo(top, kPresetVcd, 1, 4, false);
    EncodeVideo(bottom, kPresetVcd, 1, 4, true);
    EXPECT_EQ(top.out.bytes, bottom.out.bytes);
}

class Yuv420Level : public testing::TestWithParam<simdora::CpuLevel> {
protected:
    // The cap outlives the test object, so without this the tests that follow in the same process
    // would run at the last level set here. TearDown also runs after a skip or a failed check.
    void TearDown() override { simdora::CapCpuLevel(simdora::CpuLevel::AVX2); }
};

TEST_P(Yuv420Level, GivesTheScalarBytesAndStudioRange) {
    using namespace pixvane::codec;
    const simdora::CpuLevel level = GetParam();
    if (simdora::DetectedCpuLevel() < level)
        GTEST_SKIP() << "this processor lacks the level";
    // Widths with and without a scalar tail; every byte value in every channel.
    for (int w : {64, 46, 720}) {
        const int h = 6;
        std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
        for (std::size_t i = 0; i < px.size(); ++i)
            px[i] = std::uint8_t(i * 97 + i / 7);
        auto convert = [&](simdora::CpuLevel cap) {
            // 4:2:0 needs w * h luma bytes and a quarter of that for each chroma plane. For w =
            // 46, h = 6 that is 276 + 69 + 69 = 414, with U at 276 and V at 345.
            std::vector<std::uint8_t> out(std::size_t(w) * h * 3 / 2);
            const Yuv420Planes planes{
                out.data(), out.data() + w * h, out.data() + w * h + w * h / 4, w, w / 2, w / 2};
            simdora::CapCpuLevel(cap);
            ToYuv420(px.data(), w * 4, w, h, 4, planes);
            return out;
        };
        // convert leaves the cap at the level it used, and the order in which the two arguments
        // are evaluated is not fixed; the cap is therefore set again before the range checks
        // below.
        EXPECT_EQ(convert(simdora::CpuLevel::Scalar), convert(level)) << w;
    }
    // Black and white land on the studio range; grey has neutral chroma.
    simdora::CapCpuLevel(level);
    // Studio luma has 219 steps above 16: 128 gives 16 + 128 * 219 / 255 = 125.9, rounded to 126.
    for (auto [value, luma] : {std::pair{0, 16}, std::pair{255, 235}, std::pair{128, 126}}) {
        std::vector<std::uint8_t> px(32 * 2 * 4, std::uint8_t(value));
        std::vector<std::uint8_t> y(64), u(16), v(16);
        // Bottom-up input: the pointer is at the second of two rows and the stride of -128 bytes
        // leads back to the first.
        ToYuv420(px.data() + 32 * 4, -32 * 4, 32, 2, 4, {y.data(), u.data(), v.data(), 32, 16, 16});
        EXPECT_EQ(std::vector<std::uint8_t>(64, std::uint8_t(luma)), y) << value;
        EXPECT_EQ(std::vector<std::uint8_t>(16, 128), u) << value;
        EXPECT_EQ(std::vector<std::uint8_t>(16, 128), v) << value;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, Yuv420Level,
                         testing::Values(simdora::CpuLevel::Scalar, simdora::CpuLevel::SSE2,
                                         simdora::CpuLevel::AVX2),
                         [](const testing::TestParamInfo<simdora::CpuLevel>& info) {
                             // GoogleTest wants these names unique. Whatever is not Scalar or SSE2
                             // is called AVX2, so a further level in the list would need its own
                             // branch here.
                             return std::string(info.param == simdora::CpuLevel::Scalar ? "Scalar"
                                                : info.param == simdora::CpuLevel::SSE2 ? "SSE2"
                                                                                        : "AVX2");
                         });

TEST(MpgVideoOut, AStillIsOneIntraPictureWithinItsBudgetAndItsDiscBuffer) {
    // The overrides the disc build makes for its stills; the buffer is the
    // disc format's, the budget half a second at the still's rate within it.
    // Noise needs a coarse quantiser to fit.
    struct Case {
        int preset;
        int width, height;
        bool endCode;
        double bitRate;  // 0: the preset's
        double buffer;   // bits
        // Upper limit in bytes. Half a second at 3000000 bits/s is 187500. At 2000000 it would be
        // 125000, more than the 47104 bytes of a 376832-bit buffer, so those rows stay below the
        // buffer with 43008. The DVD rows may fill theirs: 1835008 / 8 = 229376.
        std::size_t budget;
        bool noise;
    };
    const Case cases[] = {
        {kPresetDvd, 720, 576, true, 0, 1835008, 229376, false},
        {kPresetDvd, 720, 576, true, 0, 1835008, 229376, true},
        {kPresetVcd, 704, 576, false, 2000000, 376832, 43008, false},
        {kPresetVcd, 704, 576, true, 2000000, 376832, 43008, true},
        {kPresetVcd, 352, 288, true, 2000000, 376832, 43008, true},
        {kPresetSvcd, 704, 576, true, 3000000, 1835008, 187500, true},
    };
    for (const Case& c : cases) {
        MpvParams p;
        MpvDefaults(&p, c.preset, 1);
        p.width = c.width;
        p.height = c.height;
        p.endCode = c.endCode;
        if (c.bitRate > 0) {
            // Rows with a bit rate of their own replace the preset's rate settings and clear both
            // rate limits; the rows with 0 keep the preset's.
            p.intraOnly = 1;
            p.minRate = p.maxRate = 0;
            p.bitRate = c.bitRate;
            p.variableDelay = c.preset == kPresetVcd;
        }
        MpvHandle h = MpvCreate(nullptr, &p, 0, -1, 0, 1);
        ASSERT_NE(nullptr, h);
        Collector out;
        MpvInit(h, &out.bs, 0);
        auto px = Picture(c.width, c.height, 0);
        std::uint32_t seed = 1;
        // Unsigned arithmetic wraps modulo 2^32, so the noise is the same in each run. The top
        // byte is taken because the low bits of such a generator repeat after short periods.
        if (c.noise)
            for (std::uint8_t& b : px)
                b = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        ASSERT_EQ(0, MpvEncodeFrame(h, px.data(), c.width * 4, c.width, c.height, kFourccBgr4, 0));
        ASSERT_EQ(0, MpvDone(h, 0));
        MpvClose(h);
        ASSERT_EQ(1u, out.pictures.size());
        EXPECT_EQ(1, out.pictures[0].codingType);
        EXPECT_EQ(out.bytes.size(), out.pictures[0].bytes);
        EXPECT_LE(out.bytes.size(), c.budget) << c.preset << " " << c.width;
        // Compares both ways, so an end code that was not asked for fails too. The size is tested
        // first, as size() - 4 would wrap around on a shorter output.
        EXPECT_EQ(c.endCode,
                  out.bytes.size() >= 4 && IsStartCode(out.bytes, out.bytes.size() - 4, 0xB7));
        const auto seqs = ParseVideoSequences(out.bytes);
        ASSERT_EQ(1u, seqs.size());
        EXPECT_EQ(c.buffer, seqs[0].bufferBits) << c.preset << " " << c.width;
        for (const std::string& problem : CheckVbv(seqs[0]))
            ADD_FAILURE() << c.preset << " " << c.width << ": " << problem;
    }
}

TEST(MpgAudioOut, UnitsCarryExactTimesAndTheLastIsKept) {
    for (bool lpcm : {false, true}) {
        AudParams p;
        lpcm ? PcmDefaults(&p, kPresetDvd) : MpaDefaults(&p, kPresetDvd);
        AudHandle h =
            lpcm ? PcmCreate(nullptr, &p, 0, -1, 48000) : MpaCreate(nullptr, &p, 0, -1, 48000);
        ASSERT_NE(nullptr, h);
        Collector out;
        AudInit(h, &out.bs);
        // 10001 sample frames fed in odd slices, as per-frame feeding does.
        std::vector<std::int16_t> pcm(2 * 10001);
        for (std::size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = std::int16_t(i * 37);
        // The slices add up to 10001 and none is a multiple of 80 or 1152, so units have to be put
        // together across calls.
        int fed = 0;
        for (int slice : {1601, 1602, 1601, 1602, 3595}) {
            // The length is in bytes, four for a stereo frame of 16-bit samples, while the pointer
            // moves in samples, two a frame.
            ASSERT_EQ(0, AudEncode(h, pcm.data() + 2 * fed, slice * 4));
            fed += slice;
        }
        ASSERT_EQ(0, AudDone(h, 0));
        AudClose(h);
        std::int64_t samples = 0;
        std::size_t bytes = 0;
        for (const BsAudioRecord& r : out.audio) {
            // The expected time comes from the running sample total, not from adding up rounded
            // durations: 80 samples are 45000 ticks, 1152 are 648000.
            EXPECT_EQ(samples * 27000000 / 48000, r.pts);
            samples += r.samples;
            bytes += r.bytes;
            EXPECT_EQ(lpcm ? kAudioLpcm : kAudioMpeg, r.coding);
        }
        EXPECT_EQ(out.bytes.size(), bytes);
        if (lpcm) {
            // 10001 is 125 units of 80 and one sample over, so losing the tail would give 10000.
            EXPECT_EQ(10001, samples);  // the short last unit too
            EXPECT_EQ(80u, out.audio[0].samples);
            // Big-endian samples.
            EXPECT_EQ(std::uint8_t(pcm[1] >> 8), std::uint8_t(out.bytes[2]));
            // pcm[1] is 37, so bytes 2 and 3 must be 0 and 37; pcm[0] is 0 and could not show the
            // byte order.
            EXPECT_EQ(std::uint8_t(pcm[1]), std::uint8_t(out.bytes[3]));
        } else {
            EXPECT_EQ(9u, out.audio.size());  // 10001 / 1152, the last filled with silence
            EXPECT_EQ(1152u, out.audio[0].samples);
            // At 48000 Hz a Layer II frame of 672 bytes means 224 kbit/s: 144 * 224000 / 48000.
            EXPECT_EQ(9 * 672u, out.bytes.size());
        }
    }
}

namespace {

// Feeds the multiplexer a video stream and a sound stream that stops early
// without saying so (as a sound track shorter than the pictures does).
struct MuxRun {
    // The multiplexer and both encoders get pointers into this object, so it must outlive the
    // handles that RunMux opens.
    Collector out;
    TestPipe video, audio;
    int audioFrames = 0;
};

void RunMux(MuxRun& r, int preset, int frames, int audioSeconds) {
    MuxParams mp;
    MuxDefaults(&mp, preset);
    MuxHandle mux = MuxCreate(nullptr, &mp);
    ASSERT_NE(nullptr, mux);
    MuxInit(mux, 0, &r.out.bs);
    MuxStreamInfo vi{0, 0, kMuxVideo}, ai{0, 0, kMuxAudio};
    ASSERT_EQ(0, MuxAddStream(mux, &vi, &r.video.reader));
    ASSERT_EQ(0, MuxAddStream(mux, &ai, &r.audio.reader));
    MpvParams vp;
    MpvDefaults(&vp, preset, 1);
    MpvHandle v = MpvCreate(nullptr, &vp, 0, -1, 0, frames);
    AudParams ap;
    MpaDefaults(&ap, preset);
    const int rate = preset == kPresetDvd ? 48000 : 44100;
    AudHandle a = MpaCreate(nullptr, &ap, 0, -1, rate);
    ASSERT_TRUE(v && a);
    MpvInit(v, &r.video.writer, 0);
    AudInit(a, &r.audio.writer);
    // Whole audio frames, so that nothing waits in the encoder for the end.
    std::vector<std::int16_t> pcm(1152 * 2, 1000);
    // Rounds up to whole frames: one second takes 42 frames at 48000 Hz and 39 at 44100 Hz.
    const int audioFrames = (rate * audioSeconds + 1151) / 1152;
    for (int i = 0, fed = 0; i < frames; ++i) {
        auto px = Picture(vp.width, vp.height, i);
        ASSERT_EQ(0,
                  MpvEncodeFrame(v, px.data(), vp.width * 4, vp.width, vp.height, kFourccBgr4, 0));
        // Feeds sound frames that start before picture i ends: fed * 1152 / rate < (i + 1) / 25,
        // multiplied out to stay in integers. At 48000 Hz the first picture brings two frames and
        // the 25th brings the last of the 42; from then on pictures go in alone.
        for (; fed < audioFrames && fed * 1152LL * 25 < std::int64_t(i + 1) * rate; ++fed) {
            ASSERT_EQ(0, AudEncode(a, pcm.data(), int(pcm.size() * 2)));
        }
    }
    ASSERT_EQ(0, MpvDone(v, 0));
    // The sound encoder is finished after the last picture, so the end of the sound is not
    // announced while pictures are still being fed.
    ASSERT_EQ(0, AudDone(a, 0));
    ASSERT_EQ(0, MuxDone(mux, 0));
    MpvClose(v);
    AudClose(a);
    MuxClose(mux);
    // Everything written to the pipes went out.
    EXPECT_EQ(r.video.data.size(), r.video.read);
    EXPECT_EQ(r.audio.data.size(), r.audio.read);
}

}  // namespace

TEST(MpgMux, SoundThatStopsEarlyHoldsNothingBackAndBuffersStayInBounds) {
    for (int preset : {kPresetDvd, kPresetVcd}) {
        MuxRun r;
        RunMux(r, preset, 150, 1);  // six seconds of pictures, one of sound
        const PsScan scan = ScanProgramStream(r.out.bytes);
        EXPECT_TRUE(scan.problems.empty());
        const int pack = preset == kPresetDvd ? 2048 : 2324;
        EXPECT_EQ(0u, r.out.bytes.size() % pack);
        const PsStream& video = scan.streams.at(0xE0);
        EXPECT_EQ(r.video.data.size(), video.bytes.size());
        const auto vu = VideoUnits(video);
        EXPECT_EQ(150u, vu.size());
        // A bound may be given for this stream or, under id 0xB9, for all video streams; the
        // specific one wins. With neither, at() throws and the test fails.
        const int bound = scan.bounds.count(0xE0) ? scan.bounds.at(0xE0) : scan.bounds.at(0xB9);
        const auto check = CheckBuffer(scan, video, vu, bound, pack);
        // Streamed operands are evaluated just when the expectation fails, so front() is not
        // reached with an empty list.
        EXPECT_TRUE(check.problems.empty()) << check.problems.front();
        const PsStream& audio = scan.streams.at(0xC0);
        const auto au = AudioUnits(audio, false);
        EXPECT_EQ(r.audio.data.size(), audio.bytes.size());
        const auto ac = CheckBuffer(scan, audio, au, 4096, pack);
        EXPECT_TRUE(ac.problems.empty()) << ac.problems.front();
    }
}
