#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/media/MediaCommon.h"
#include "platform/media/VideoFileReader.h"
#include "tests/platform/media/VideoClips.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavutil/log.h>
}

using pixvane::media::VideoFileReader;
using namespace pixvane::test;

namespace {

class VideoFileReaderTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string Path(const std::string& name) { return (dir / name).string(); }
};

class ClipKindTest : public VideoFileReaderTest, public ::testing::WithParamInterface<ClipKind> {};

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

// Bytes this process has read from files so far.
long long BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

// Sets a flag when a decoder first logs (it does on its first picture):
// a hook inside FFmpeg's opening and decoding.
std::atomic<bool> g_flag{false};
std::atomic<bool> g_armed{false};
void SetFlagOnDecoderLog(void* avcl, int, const char*, va_list) {
    const AVClass* cls = avcl ? *static_cast<const AVClass**>(avcl) : nullptr;
    if (g_armed && cls && std::strcmp(cls->class_name, "AVCodecContext") == 0)
        g_flag = true;
}

}  // namespace

TEST_P(ClipKindTest, FactsAndFramesMatchFfmpeg) {
    const ClipKind& kind = GetParam();
    const std::string clip = Path(kind.file);
    ASSERT_TRUE(MakeClip(clip, kind));

    VideoFileReader r;
    ASSERT_TRUE(r.Open(clip)) << r.LastError();
    EXPECT_EQ(Probe(clip, "width,height,nb_read_frames"), std::to_string(r.Width()) + "," +
                                                              std::to_string(r.Height()) + "," +
                                                              std::to_string(r.FrameCount()));
    EXPECT_NEAR(r.FrameRate(), ProbeRatio(Probe(clip, "avg_frame_rate")), 0.01);
    EXPECT_FALSE(r.HasAudio());
    // The irregular times end near 2.93 s; the others are 40 frame times at
    // 25/s (Xvid leaves out two pictures, not their times).
    EXPECT_NEAR(r.Duration(), kind.times ? 2.94 : 40 / 25.0, 0.05);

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

    // Forward steps after a seek, in a fresh reader that has learnt nothing
    // from decoding the clip before.
    VideoFileReader fresh;
    ASSERT_TRUE(fresh.Open(clip));
    ASSERT_TRUE(fresh.SeekTo(13));
    const int seeks = fresh.SeekCount();
    for (int i = 15; i < fresh.FrameCount(); i += 3)
        ExpectFrame(fresh, ref, i);
    EXPECT_EQ(fresh.SeekCount(), seeks);
    for (int i : {35, 24, 12, 11, 0, 30})
        ExpectFrame(fresh, ref, std::min(i, fresh.FrameCount() - 1));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ClipKindTest, ::testing::ValuesIn(ClipKinds()), ClipKindName);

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
    FfmpegOnce("-f lavfi -i \"sine=duration=1\" -c:a mp2", dir / "sound.mpg");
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
// count and the duration are what the file holds, frames come at the
// claimed size.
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
    EXPECT_NEAR(r.Duration(), 20 / 25.0, 1e-6);
    int stride = 0;
    const std::uint8_t* p = r.GetFrame(19, stride);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(stride, r.Width() * 4);
    EXPECT_EQ(r.GetFrame(20, stride), nullptr);
    EXPECT_NE(r.GetFrame(3, stride), nullptr);
}

// Headers whose timing no clip has: an AVI of 1 frame per 10^9 s (found by
// the video fuzz harness), the same file at 10^9 frames/s, and an MP4 whose
// movie header claims 100000 s. Each is refused, naming the file.
TEST_F(VideoFileReaderTest, RefusesTimingNoClipHas) {
    const std::string slow = ReadFileBytes(PIXVANE_TEST_DATA "/video/slow-rate.avi");
    ASSERT_FALSE(slow.empty());
    std::string fast = slow;
    const std::size_t strh = fast.find("strh");
    ASSERT_NE(strh, std::string::npos);
    const std::uint32_t scaleRate[2] = {1, 1000000000};  // dwScale, dwRate
    std::memcpy(&fast[strh + 8 + 20], scaleRate, sizeof scaleRate);
    ASSERT_TRUE(MakeClip(Path("short.mp4"), "-c:v mpeg4 -movflags +faststart", 5));
    std::string mp4 = ReadFileBytes(Path("short.mp4"));
    const std::size_t mvhd = mp4.find("mvhd");
    ASSERT_NE(mvhd, std::string::npos);
    // Version 0: the duration follows the times and the time scale.
    const unsigned char* scale = reinterpret_cast<const unsigned char*>(&mp4[mvhd + 16]);
    const std::uint32_t ticks =
        (std::uint32_t(scale[0]) << 24 | scale[1] << 16 | scale[2] << 8 | scale[3]) * 100000;
    for (int i = 0; i < 4; ++i)
        mp4[mvhd + 20 + i] = static_cast<char>(ticks >> (24 - 8 * i));

    const struct {
        const char* name;
        const std::string& bytes;
        const char* cause;
    } cases[] = {
        {"slow.avi", slow, "frame rate 1e-09 per second"},
        {"fast.avi", fast, "frame rate 1e+09 per second"},
        {"long.mp4", mp4, "duration 100000 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir / c.name, c.bytes);
        VideoFileReader r;
        EXPECT_FALSE(r.Open(Path(c.name)));
        EXPECT_EQ(r.LastError().rfind(Path(c.name) + ": " + c.cause, 0), 0u) << r.LastError();
        EXPECT_FALSE(r.IsOpen());
    }
}

// Files cut short: an MP4 whose sample table (at the front) lists pictures
// whose data is gone, an AVI that lost its index. The count is what ffmpeg
// decodes, the duration agrees with it, and the frames are ffmpeg's.
TEST_F(VideoFileReaderTest, CutShortFilesCountWhatTheyHold) {
    const struct {
        const char* file;
        const char* encode;
    } cases[] = {
        {"front.mp4",
         "-c:v libx264 -preset veryfast -g 12 -bf 2 -pix_fmt yuv420p "
         "-movflags +faststart"},
        {"lost.avi", "-c:v mpeg4 -g 12 -bf 2 -q:v 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string whole = Path(std::string("whole-") + c.file);
        ASSERT_TRUE(MakeClip(whole, c.encode, 100));
        const std::string bytes = ReadFileBytes(whole);
        const std::string cut = Path(c.file);
        WriteFileBytes(cut, bytes.substr(0, bytes.size() / 2));

        VideoFileReader r;
        ASSERT_TRUE(r.Open(cut)) << r.LastError();
        const auto ref = ReferenceFrames(cut, r.Width(), r.Height());
        EXPECT_EQ(r.FrameCount(), static_cast<int>(ref.size()));
        EXPECT_GT(r.FrameCount(), 30);
        EXPECT_LT(r.FrameCount(), 70);
        EXPECT_NEAR(r.FrameRate(), 25.0, 1e-6);
        EXPECT_NEAR(r.Duration() * r.FrameRate(), r.FrameCount(), 1.0);
        for (int i : {r.FrameCount() - 1, 0, r.FrameCount() / 2, r.FrameCount() - 2})
            ExpectFrame(r, ref, i);
    }
}

// An MP4 cut with an edit list in the middle of a GOP: the pictures before
// the cut are hidden but the kept ones are decoded from them.
TEST_F(VideoFileReaderTest, EditListHidesPicturesItDecodesFrom) {
    const std::string clip = Path("cut.mp4");
    const std::string whole =
        ClipSource("25", "160x120") +
        " -frames:v 40 -c:v libx264 -preset veryfast -g 12 -bf 2 -pix_fmt yuv420p";
    ASSERT_TRUE(MakeOnce(
        "edit list 0.3 s into " + whole, clip,
        [](const std::string& out, const void* ctx) {
            const std::string first = out + ".whole.mp4";
            const std::string ff = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
            const bool ok =
                std::system(
                    (ff + *static_cast<const std::string*>(ctx) + " \"" + first + "\"").c_str()) ==
                    0 &&
                std::system(
                    (ff + "-ss 0.3 -i \"" + first + "\" -c copy \"" + out + "\"").c_str()) == 0;
            std::remove(first.c_str());
            return ok;
        },
        &whole));
    VideoFileReader r;
    ASSERT_TRUE(r.Open(clip)) << r.LastError();
    EXPECT_EQ(std::to_string(r.FrameCount()), Probe(clip, "nb_read_frames"));
    EXPECT_LT(r.FrameCount(), 40);
    const auto ref = ReferenceFrames(clip, r.Width(), r.Height());
    ASSERT_EQ(static_cast<int>(ref.size()), r.FrameCount());
    for (int i = 0; i < r.FrameCount(); ++i)
        ExpectFrame(r, ref, i);
    for (int i : {3, r.FrameCount() - 1, 0, 10})
        ExpectFrame(r, ref, i);
}

// Opening reads the container's index, not the pictures: an MP4 with its
// sample table at the end and an AVI with idx1 are opened reading a small
// part of the file. An MPEG program stream has no index: its first opening
// reads it all, later ones (a list kept for the process) do not, until the
// file changes. A jump to the last frame seeks, in all of them.
TEST_F(VideoFileReaderTest, OpeningReadsTheIndexNotTheWholeFile) {
    const std::string source = "-f lavfi -i testsrc2=size=320x240:rate=5 -frames:v 300 ";
    const struct {
        const char* file;
        const char* encode;
        bool listed;
    } cases[] = {
        {"long.mp4", "-c:v mpeg4 -q:v 4 -bf 2", true},
        {"long.avi", "-c:v mpeg4 -q:v 4 -bf 2", true},
        {"long.mpg", "-c:v mpeg2video -q:v 4 -bf 2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string clip = Path(c.file);
        FfmpegOnce(source + c.encode, clip);
        const long long size = static_cast<long long>(std::filesystem::file_size(clip));
        for (int pass = 0; pass < 2; ++pass) {
            const long long before = BytesRead();
            VideoFileReader r;
            ASSERT_TRUE(r.Open(clip)) << r.LastError();
            const long long read = BytesRead() - before;
            EXPECT_EQ(r.FrameCount(), 300);
            if (c.listed || pass == 1)
                EXPECT_LT(read, size / 2) << "pass " << pass;
            else
                EXPECT_GE(read, size) << "pass " << pass;
            // A jump to the end reads about a GOP, not the file up to there.
            const long long beforeJump = BytesRead();
            int stride = 0;
            EXPECT_NE(r.GetFrame(299, stride), nullptr);
            EXPECT_LT(BytesRead() - beforeJump, size / 2) << "pass " << pass;
        }
    }
    // Rewritten with fewer pictures: listed again, not taken from before.
    const std::string clip = Path("long.mpg");
    FfmpegOnce("-f lavfi -i testsrc2=size=320x240:rate=5 -frames:v 120 -c:v mpeg2video -q:v 4",
               dir / "short.mpg");
    std::filesystem::copy_file(dir / "short.mpg", clip,
                               std::filesystem::copy_options::overwrite_existing);
    VideoFileReader r;
    ASSERT_TRUE(r.Open(clip)) << r.LastError();
    EXPECT_EQ(r.FrameCount(), 120);
}

// The cancel flag, set before opening, through the thread's scope, inside
// FFmpeg's probing and while decoding, stops the reader with "cancelled";
// cleared, the reader goes on.
TEST_F(VideoFileReaderTest, CancelFlagStopsOpeningAndDecoding) {
    const std::string mpg = Path("clip.mpg"), mp4 = Path("clip.mp4");
    ASSERT_TRUE(MakeClip(mpg, "-c:v mpeg2video -g 12 -bf 2 -q:v 4"));
    ASSERT_TRUE(MakeClip(mp4, "-c:v libx264 -preset veryfast -g 10 -bf 2 -pix_fmt yuv420p"));
    const std::string cancelled = ": cancelled";
    auto endsCancelled = [&](const VideoFileReader& r) {
        const std::string& e = r.LastError();
        return e.size() >= cancelled.size() &&
               e.compare(e.size() - cancelled.size(), cancelled.size(), cancelled) == 0;
    };

    std::atomic<bool> stop{true};
    for (const std::string& clip : {mpg, mp4}) {
        SCOPED_TRACE(clip);
        VideoFileReader::Options own;
        own.cancel = &stop;
        VideoFileReader a;
        EXPECT_FALSE(a.Open(clip, own));
        EXPECT_TRUE(endsCancelled(a)) << a.LastError();
        VideoFileReader b;
        {
            pixvane::media::MediaCancelScope scope(&stop);
            EXPECT_FALSE(b.Open(clip));
            EXPECT_TRUE(endsCancelled(b)) << b.LastError();
        }
        EXPECT_TRUE(b.Open(clip)) << b.LastError();  // the scope is gone
    }

    av_log_set_callback(SetFlagOnDecoderLog);
    VideoFileReader::Options opt;
    opt.cancel = &g_flag;
    // Inside the probe, which decodes a picture.
    g_armed = true;
    VideoFileReader r;
    EXPECT_FALSE(r.Open(mpg, opt));
    EXPECT_TRUE(g_flag);
    EXPECT_TRUE(endsCancelled(r)) << r.LastError();

    // While decoding towards a frame.
    g_armed = false;
    g_flag = false;
    ASSERT_TRUE(r.Open(mpg, opt)) << r.LastError();
    g_armed = true;
    int stride = 0;
    EXPECT_EQ(r.GetFrame(39, stride), nullptr);
    EXPECT_TRUE(g_flag);
    g_armed = false;
    g_flag = false;
    av_log_set_callback(av_log_default_callback);
    const auto ref = ReferenceFrames(mpg, r.Width(), r.Height());
    ASSERT_EQ(ref.size(), 40u);
    ExpectFrame(r, ref, 39);
    ExpectFrame(r, ref, 5);
}
