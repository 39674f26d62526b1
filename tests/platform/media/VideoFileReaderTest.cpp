#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/media/VideoFileReader.h"
#include "tests/platform/media/VideoClips.h"
#include "tests/support/TempDir.h"

using pixvane::media::VideoFileReader;
using namespace pixvane::test;

namespace {

class VideoFileReaderTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string Path(const std::string& name) { return (dir / name).string(); }
};

// Frame i must look like ffmpeg's frame i, and unlike its neighbours.
void ExpectFrame(VideoFileReader& r, const std::vector<std::string>& ref, int i) {
    int stride = 0;
    const std::uint8_t* p = r.GetFrame(i, stride);
    ASSERT_NE(p, nullptr) << "frame " << i;
    const int w = r.Width(), h = r.Height();
    double own = FrameDiff(ref[i], p, stride, w, h);
    EXPECT_LT(own, 1.0) << "frame " << i;
    if (i + 1 < static_cast<int>(ref.size())) {
        EXPECT_GT(FrameDiff(ref[i + 1], p, stride, w, h), own + 2.0) << "frame " << i;
    }
}

}  // namespace

TEST_F(VideoFileReaderTest, FactsAndFramesMatchFfmpeg) {
    for (const ClipKind& kind : ClipKinds()) {
        SCOPED_TRACE(kind.file);
        const std::string clip = Path(kind.file);
        ASSERT_TRUE(MakeClip(clip, kind.encode, 40));

        VideoFileReader r;
        ASSERT_TRUE(r.Open(clip)) << r.LastError();
        EXPECT_EQ(Probe(clip, "width,height,avg_frame_rate,nb_read_frames"),
                  std::to_string(r.Width()) + "," + std::to_string(r.Height()) + ",25/1," +
                      std::to_string(r.FrameCount()));
        EXPECT_EQ(r.FrameCount(), 40);
        EXPECT_DOUBLE_EQ(r.FrameRate(), 25.0);
        EXPECT_FALSE(r.HasAudio());

        const auto ref = ReferenceFrames(clip, r.Width(), r.Height());
        ASSERT_EQ(static_cast<int>(ref.size()), r.FrameCount());

        // Sequential: every frame, never a seek.
        for (int i = 0; i < r.FrameCount(); ++i)
            ExpectFrame(r, ref, i);
        EXPECT_EQ(r.SeekCount(), 0);
        int stride = 0;
        EXPECT_EQ(r.GetFrame(r.FrameCount(), stride), nullptr);
        EXPECT_EQ(r.GetFrame(-1, stride), nullptr);

        // Jumps in both directions, landing inside GOPs and on their edges.
        std::vector<int> order(r.FrameCount());
        for (int i = 0; i < r.FrameCount(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        for (int i : order)
            ExpectFrame(r, ref, i);
        EXPECT_GT(r.SeekCount(), 0);

        // Forward steps after a seek.
        ASSERT_TRUE(r.SeekTo(5));
        const int seeks = r.SeekCount();
        for (int i = 7; i < r.FrameCount(); i += 3)
            ExpectFrame(r, ref, i);
        EXPECT_EQ(r.SeekCount(), seeks);
    }
}

TEST_F(VideoFileReaderTest, HalfSizeAndBottomUpRows) {
    const std::string clip = Path("big.mpg");
    ASSERT_TRUE(MakeClip(clip, "-c:v mpeg2video -g 6 -bf 2 -q:v 3", 12, "25", "320x240"));
    VideoFileReader::Options opt;
    opt.halfSize = true;
    opt.bottomUp = true;
    VideoFileReader r;
    ASSERT_TRUE(r.Open(clip, opt)) << r.LastError();
    EXPECT_EQ(r.SourceWidth(), 320);
    EXPECT_EQ(r.Width(), 160);
    EXPECT_EQ(r.Height(), 120);
    const auto ref = ReferenceFrames(clip, 160, 120);
    ASSERT_EQ(ref.size(), 12u);
    int stride = 0;
    const std::uint8_t* p = r.GetFrame(9, stride);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(stride, -160 * 4);
    // Scaling filters differ slightly from ffmpeg's default.
    const double own = FrameDiff(ref[9], p, stride, 160, 120);
    EXPECT_LT(own, 1.0);
    EXPECT_GT(FrameDiff(ref[3], p, stride, 160, 120), own + 2.0);
    EXPECT_EQ(p[3], 255);
}

TEST_F(VideoFileReaderTest, AspectRateAndSoundFromTheStream) {
    const std::string mpg = Path("wide.mpg");
    ASSERT_TRUE(MakeClip(mpg, "-c:v mpeg2video -aspect 16:9", 30, "30000/1001", "160x120", true));
    VideoFileReader r;
    ASSERT_TRUE(r.Open(mpg)) << r.LastError();
    EXPECT_TRUE(r.HasAudio());
    int num = 0, den = 0;
    ASSERT_TRUE(r.SampleAspect(num, den));
    EXPECT_EQ(Probe(mpg, "sample_aspect_ratio"), std::to_string(num) + ":" + std::to_string(den));
    EXPECT_NEAR(r.FrameRate(), 29.97, 0.01);
    EXPECT_EQ(r.FrameCount(), 30);
    EXPECT_NEAR(r.Duration(), 1.0, 0.1);
}

TEST_F(VideoFileReaderTest, BadInputGivesErrorsOrTheFramesThatExist) {
    const std::string good = Path("good.mpg");
    ASSERT_TRUE(MakeClip(good, "-c:v mpeg2video -g 12", 40));
    const std::string bytes = ReadFileBytes(good);

    WriteFileBytes(dir / "empty.mpg", "");
    WriteFileBytes(dir / "noise.avi", std::string(5000, '\x47'));
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                         "\"sine=duration=1\" -c:a mp2 " +
                         Path("sound.mpg")),
              0);
    for (const char* name : {"empty.mpg", "noise.avi", "missing.mpg"}) {
        VideoFileReader r;
        EXPECT_FALSE(r.Open(Path(name))) << name;
        EXPECT_NE(r.LastError().find(Path(name)), std::string::npos) << r.LastError();
    }

    // Sound only: opens, has no pictures.
    VideoFileReader sound;
    ASSERT_TRUE(sound.Open(Path("sound.mpg"))) << sound.LastError();
    EXPECT_FALSE(sound.HasVideo());
    EXPECT_TRUE(sound.HasAudio());
    int stride = 0;
    EXPECT_EQ(sound.GetFrame(0, stride), nullptr);

    // Truncated: what is left is indexed and read, in any order.
    WriteFileBytes(dir / "cut.mpg", bytes.substr(0, bytes.size() / 2));
    VideoFileReader cut;
    ASSERT_TRUE(cut.Open(Path("cut.mpg"))) << cut.LastError();
    EXPECT_GT(cut.FrameCount(), 5);
    EXPECT_LT(cut.FrameCount(), 40);
    for (int i : {cut.FrameCount() - 1, 0, cut.FrameCount() / 2, cut.FrameCount() - 2})
        (void)cut.GetFrame(i, stride);
    EXPECT_NE(cut.GetFrame(1, stride), nullptr);
}

// An AVI whose headers claim 100000 frames and another picture size: the
// count is what the file holds, frames come at the claimed size.
TEST_F(VideoFileReaderTest, HeadersThatLieAboutCountAndSize) {
    const std::string good = Path("good.avi");
    ASSERT_TRUE(MakeClip(good, "-c:v mjpeg", 20));
    std::string bytes = ReadFileBytes(good);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>(v >> (8 * i));
    };
    const std::size_t avih = bytes.find("avih");
    const std::size_t strh = bytes.find("strh");
    const std::size_t strf = bytes.find("strf");
    ASSERT_NE(avih, std::string::npos);
    ASSERT_NE(strh, std::string::npos);
    ASSERT_NE(strf, std::string::npos);
    put32(avih + 8 + 16, 100000);  // dwTotalFrames
    put32(strh + 8 + 32, 100000);  // dwLength
    put32(strf + 8 + 4, 48);       // biWidth
    put32(strf + 8 + 8, 20);       // biHeight
    WriteFileBytes(dir / "lies.avi", bytes);

    VideoFileReader r;
    ASSERT_TRUE(r.Open(Path("lies.avi"))) << r.LastError();
    EXPECT_EQ(r.FrameCount(), 20);
    int stride = 0;
    const std::uint8_t* p = r.GetFrame(19, stride);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(stride, r.Width() * 4);
    EXPECT_EQ(r.GetFrame(20, stride), nullptr);
    EXPECT_NE(r.GetFrame(3, stride), nullptr);
}
