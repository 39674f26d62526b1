// The MPEG video file stage: access units and their times from a video
// elementary stream, and the stream multiplexed with sound.
#include "output/encode/VidMpv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "output/encode/McMpgEngine.h"
#include "tests/output/encode/StreamChecks.h"
#include "tests/support/TestSources.h"
#include "tests/platform/codec/TestStreams.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

using namespace pixvane::test;
namespace fs = std::filesystem;

namespace {

// Writes a video elementary stream from headers and stand-in slice data.
struct Es {
    std::string b;
    // The length 3 must be given, because a plain literal would end at its first NUL. Prefix and
    // code byte make 4 bytes, which the sizes in the tests count.
    void Code(int c) { b += std::string("\0\0\1", 3) + char(c); }
    // 12 bytes with the start code. 2D 02 40 packs two 12-bit sizes, 0x2D0 and 0x240, for 720x576.
    // The rate code fills the low four bits of the next byte: 3 is 25 and 4 is 30000/1001 frames a
    // second.
    void Sequence(int rateCode) {
        Code(0xB3);
        b += std::string("\x2D\x02\x40", 3) + char(0x30 | rateCode) + std::string(4, '\x10');
    }
    void SequenceExt(bool progressive) {
        Code(0xB5);
        b += char(0x14);
        // The two values differ only in bit 0x08, the progressive sequence flag.
        b += char(progressive ? 0x8A : 0x82);
        b += std::string(4, '\x01');
    }
    void Gop() {
        Code(0xB8);
        // A zero time code with its marker bit (0x08), then the closed GOP flag (0x40).
        b += std::string("\x00\x08\x00\x40", 4);
    }
    void Picture(int tr, int type) {
        Code(0x00);
        // Ten bits of temporal reference, three of picture type, and the top three of the buffer
        // delay left zero. Display index 3 as a P picture (type 2) gives 0xC0 | 0x10, so the bytes
        // 00 D0.
        const int bits = (tr << 6) | (type << 3);
        b += char(bits >> 8);
        b += char(bits & 0xFF);
        b += std::string("\xFF\xF8", 2);
    }
    void CodingExt(int structure, bool topFirst, bool repeat) {
        Code(0xB5);
        // Structure is 1 for a top field, 2 for a bottom field and 3 for a frame. A frame with
        // both flags set gives 0x8FFF0382, written high byte first.
        const unsigned bits =
            0x8FFF0000u | unsigned(structure << 8) | (topFirst ? 0x80u : 0) | (repeat ? 0x02u : 0);
        for (int i = 3; i >= 0; --i)
            b += char((bits >> (8 * i)) & 0xFF);
    }
    void Slice(int bytes) {
        Code(0x01);
        // A run of 0x55 can't contain 00 00 01, so the filler is never taken for a start code.
        b += std::string(std::size_t(bytes), '\x55');
    }
    void End() { Code(0xB7); }
};

struct Units {
    std::vector<BsPictureRecord> recs;
    std::string bytes;
    std::vector<int> percents;
};

// Runs the stage over one stream in its required order: Open, Init with the sink, EncodeNext until
// it stops answering 0, Close. The results are copied out because the sink and the folder end with
// this function.
Units Pass(const std::string& es) {
    TempDir dir;
    const fs::path file = dir / "v.m2v";
    WriteFileBytes(file, es);
    CVidMpv stage(file.c_str());
    EXPECT_TRUE(stage.Open());
    Collector out;
    stage.Init(&out.bs);
    Units u;
    int r;
    while ((r = stage.EncodeNext()) == 0)
        u.percents.push_back(stage.GetPercent());
    EXPECT_EQ(-1, r);
    // The end must be stable: asking again past the last picture still answers -1.
    EXPECT_EQ(-1, stage.EncodeNext());
    stage.Close();
    u.recs = out.pictures;
    u.bytes = out.bytes;
    return u;
}

constexpr std::int64_t kPal = 1080000;  // 27 MHz ticks of a 25 frames/s frame

}  // namespace

// Without extensions the stream is MPEG-1. Decode times count coded pictures, while display times
// follow the temporal reference plus one frame. The extra frame keeps B pictures from being due
// before they are decoded: the third coded picture has index 1, so both its times are 2 frames.
TEST(VidMpv, Mpeg1PicturesShowOneFrameAfterTheirDisplayIndex) {
    Es es;
    es.Sequence(3);
    es.Gop();
    // Temporal reference and type in coding order; each P picture comes before the two B pictures
    // shown ahead of it.
    const int order[][2] = {{0, 1}, {3, 2}, {1, 3}, {2, 3}, {6, 2}, {4, 3}, {5, 3}};
    for (auto [tr, type] : order) {
        es.Picture(tr, type);
        es.Slice(300);
    }
    es.End();
    const Units u = Pass(es.b);
    ASSERT_EQ(7u, u.recs.size());  // the last picture too, with the end code
    EXPECT_EQ(es.b, u.bytes);
    std::uint32_t total = 0;
    for (std::size_t n = 0; n < u.recs.size(); ++n) {
        EXPECT_EQ(std::int64_t(n) * kPal, u.recs[n].dts);
        EXPECT_EQ((order[n][0] + 1) * kPal, u.recs[n].pts);
        EXPECT_EQ(order[n][1], u.recs[n].codingType);
        total += u.recs[n].bytes;
    }
    // The sizes add up to the whole file, so headers and the end code are each counted in some
    // unit.
    EXPECT_EQ(es.b.size(), total);
    EXPECT_EQ(kPictureSequence | kPictureGop, u.recs[0].flags);
    // The picture header starts after the 12-byte sequence header and the 8-byte GOP header.
    EXPECT_EQ(12 + 8, u.recs[0].pictureOffset);
    EXPECT_EQ(0u, u.recs[1].flags);
    EXPECT_EQ(100, u.percents.back());
}

TEST(VidMpv, Mpeg2FieldPairsAndRepeatedSequenceHeaders) {
    Es es;
    es.Sequence(3);
    es.SequenceExt(false);
    es.Gop();
    es.Picture(0, 1);
    es.CodingExt(3, true, false);
    es.Slice(200);
    // A P picture coded as two fields: one unit.
    es.Picture(1, 2);
    es.CodingExt(1, true, false);
    es.Slice(100);
    es.Picture(1, 2);
    es.CodingExt(2, true, false);
    es.Slice(100);
    es.Picture(2, 2);
    es.CodingExt(3, true, false);
    es.Slice(100);
    // A second GOP opened by a sequence header.
    es.Sequence(3);
    es.SequenceExt(false);
    es.Gop();
    es.Picture(0, 1);
    es.CodingExt(3, true, false);
    es.Slice(200);
    const Units u = Pass(es.b);
    ASSERT_EQ(4u, u.recs.size());
    // Two frames, not three: the field pair before it advances the clock by one frame only.
    EXPECT_EQ(2 * kPal, u.recs[2].dts);              // the third picture
    EXPECT_EQ(2u * (8 + 8 + 104), u.recs[1].bytes);  // picture, extension, slice, twice
    EXPECT_EQ(kPictureSequence | kPictureGop, u.recs[3].flags);
    EXPECT_EQ(12 + 10 + 8, u.recs[3].pictureOffset);
    // The temporal reference starts again at 0 here, so the time builds on the three pictures of
    // the first GOP: 3 + 0 + 1 frames.
    EXPECT_EQ(4 * kPal, u.recs[3].pts);
}

TEST(VidMpv, RepeatedFieldsStretchTheTimesLikeTelecine) {
    for (bool progressive : {false, true}) {
        Es es;
        es.Sequence(4);
        es.SequenceExt(progressive);
        es.Gop();
        for (int i = 0; i < 8; ++i) {
            // With no B pictures, coding order is display order, so neighbouring records give
            // display durations.
            es.Picture(i, i == 0 ? 1 : 2);
            es.CodingExt(3, i % 2 == 0, i % 2 == 0);  // repeat a field every other picture
            es.Slice(50);
        }
        const Units u = Pass(es.b);
        ASSERT_EQ(8u, u.recs.size());
        // Shown in order, the pictures alternately last two and three fields
        // (interlaced) or two and three frames (progressive repetition).
        const std::int64_t D = 900900;
        const std::int64_t a = progressive ? 2 * D : D, b = progressive ? 3 * D : D * 3 / 2;
        std::int64_t lastGap = 0;
        for (std::size_t n = 0; n < u.recs.size(); ++n) {
            EXPECT_LE(u.recs[n].dts, u.recs[n].pts) << n;
            if (n == 0)
                continue;
            EXPECT_LT(u.recs[n - 1].dts, u.recs[n].dts) << n;
            const std::int64_t gap = u.recs[n].pts - u.recs[n - 1].pts;
            EXPECT_TRUE(gap == a || gap == b) << n << ": " << gap;
            // Only two gaps are allowed and no two neighbours may match, which forces strict
            // alternation. The initial 0 lets the first gap pass.
            EXPECT_NE(lastGap, gap) << n;
            lastGap = gap;
        }
    }
}

// An empty file opens and then ends at once, whereas a missing one already fails in Open.
TEST(VidMpv, AnEmptyFileHasNoPicturesAndNoProgress) {
    TempDir dir;
    const fs::path file = dir / "empty.m2v";
    WriteFileBytes(file, "");
    CVidMpv stage(file.c_str());
    ASSERT_TRUE(stage.Open());
    Collector out;
    stage.Init(&out.bs);
    EXPECT_EQ(-1, stage.EncodeNext());
    EXPECT_EQ(0, stage.GetPercent());
    EXPECT_FALSE(CVidMpv((dir / "none.m2v").c_str()).Open());
}

TEST(VidMpv, AFileFromAnotherEncoderIsMultiplexedWithEveryPicture) {
    TempDir dir;
    const fs::path m2v = dir / "outside.m2v";
    FfmpegOnce(
        "-f lavfi -i testsrc2=size=720x576:rate=25 -t 2 -c:v mpeg2video -b:v 5M -g 12 -bf 2 "
        "-flags +cgop -sc_threshold 1000000000 -aspect 4:3 -f mpeg2video",
        m2v);
    Tone tone(2.0);
    CMcMpgEngine engine;
    engine.SetFormat(kFormatDvd, 1, FALSE);
    const fs::path out = dir / "muxed.mpg";
    ASSERT_EQ(0, engine.EncodeFromFile(m2v.c_str(), &tone, nullptr, out.c_str(), nullptr))
        << engine.GetError();
    KeepForLooking(out);
    StreamExpect e;
    e.dvd = true;
    e.width = 720;
    e.height = 576;
    e.dar = "4:3";
    e.audioRate = 48000;
    // 2 seconds at 25 frames a second; a picture lost at the start, the end or a reordering shows
    // up here.
    e.frames = 50;
    CheckProgramStream(out, e);
    // A missing video has its own result, 2, distinct from the 0 of success.
    EXPECT_EQ(2, engine.EncodeFromFile((dir / "missing.m2v").c_str(), &tone, nullptr, out.c_str(),
                                       nullptr));
}
