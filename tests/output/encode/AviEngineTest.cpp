// AVI files end to end: what ffprobe and ffmpeg read back from the engine's
// files, and how failures and cancels leave the target.
#include "output/encode/AviEngine.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestSources.h"
#include "tests/support/Tools.h"
#include "tests/support/TempDir.h"

using namespace pixvane::test;
namespace fs = std::filesystem;

namespace {

// Top half red, bottom half blue, 24 or 32 bits, rows either way round.
class Halves : public IVideoSrc {
public:
    // The pattern is symmetric about the middle row, so a wrong row order shows up as swapped
    // colours. Rows are packed without padding: 160 pixels at 24 bits take 480 bytes, which is
    // already a multiple of four.
    Halves(int w, int h, int bpp, bool bottomUp, int count, double rate = 25.0)
        : m_w(w), m_h(h), m_bpp(bpp), m_bottomUp(bottomUp), m_count(count), m_rate(rate) {
        const int step = w * bpp / 8;
        m_pixels.assign(std::size_t(step) * h, 0);
        for (int y = 0; y < h; ++y) {  // y from the top
            // With h = 120 and bottomUp set, the top row y = 0 lands in memory row 119 and y = 119
            // in row 0.
            BYTE* row = m_pixels.data() + std::size_t(bottomUp ? h - 1 - y : y) * step;
            for (int x = 0; x < w; ++x) {
                // Bytes run blue, green, red, so p[0] is blue and p[2] is red. Green, and the
                // fourth byte at 32 bits, keep the zero from assign.
                BYTE* p = row + x * bpp / 8;
                p[0] = y < h / 2 ? 0 : 255;
                p[2] = y < h / 2 ? 255 : 0;
            }
        }
    }
    double GetFrameRate() override { return m_rate; }
    void GetFrameSize(int* w, int* h) override { *w = m_w, *h = m_h; }
    int GetBitsPerPixel() override { return m_bpp; }
    int GetFrameCount() override { return m_count; }
    // Hands out the one prebuilt picture for any index in range. An index outside gives null and
    // leaves *stride alone.
    const BYTE* GetFrame(int index, int* stride) override {
        if (index < 0 || index >= m_count)
            return nullptr;
        *stride = (m_bottomUp ? -1 : 1) * m_w * m_bpp / 8;
        // The pointer is the lowest address of the buffer in both layouts. Bottom-up data is
        // marked only by the negative stride (-480 for 160 pixels at 24 bits), so the first row in
        // memory is then the bottom one.
        return m_pixels.data();
    }

private:
    int m_w, m_h, m_bpp;
    bool m_bottomUp;
    int m_count;
    double m_rate;
    std::vector<BYTE> m_pixels;
};

// Keeps the reported percents in order and asks for a stop once one reaches stopAt. The default of
// -1 lets the encode run to its end.
class Percents : public IProgress {
public:
    explicit Percents(int stopAt = -1) : m_stopAt(stopAt) {}
    BOOL SetProgress(int percent) override {
        values.push_back(percent);
        return m_stopAt < 0 || percent < m_stopAt;
    }
    std::vector<int> values;

private:
    int m_stopAt;
};

// Gives one bare value of one stream, as nw=1:nk=1 drops the section wrapper and the key name. The
// path sits in single quotes, so it must not hold one itself. When the selector matches no stream
// the answer is empty, which the video-only case relies on.
std::string Entry(const std::string& file, const std::string& stream, const std::string& entry) {
    std::string out =
        RunCapture("ffprobe -v error -count_frames -select_streams " + stream +
                   " -show_entries stream=" + entry + " -of default=nw=1:nk=1 '" + file + "'");
    // ffprobe ends its line with a newline, which would defeat the exact comparisons.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Decodes the whole file; empty when ffmpeg found nothing wrong.
std::string DecodeErrors(const std::string& file) {
    int status = 0;
    std::string out = RunCapture("ffmpeg -v error -nostdin -i '" + file + "' -f null -", &status);
    // A failing exit status goes into the text, so a run that failed without printing anything
    // cannot pass for a good file.
    return status == 0 ? out : "exit " + std::to_string(status) + ": " + out;
}

// One row of the end-to-end test. The name serves as test name and as file name.
struct AviCase {
    const char* name;
    const char* fourcc;
    int audioTag;  // 0: no sound
    double outRate;
    // Written as ffprobe prints it, a fraction, so 29.97 is expected as 30000/1001.
    const char* probeRate;
    int sourceFrames;
    int outFrames;  // frames written: source frames repeated by truncated index
    // Compared only when audioTag is not 0.
    const char* audioCodec;
};

// GoogleTest finds this through argument-dependent lookup and prints the case's name in place of
// its raw bytes.
void PrintTo(const AviCase& c, std::ostream* os) {
    *os << c.name;
}

class AviFiles : public ::testing::TestWithParam<AviCase> {};

// Encodes generated frames, and a tone where the case has one, then checks the result from outside
// with ffprobe and ffmpeg, so the engine's own view of its output is not taken as proof.
TEST_P(AviFiles, ProbeAndDecode) {
    const AviCase& tc = GetParam();
    TempDir dir;
    const std::string file = (dir / (std::string(tc.name) + ".avi")).string();
    MovingFrames video(320, 240, 25.0, tc.sourceFrames);
    // The tone lasts as long as the picture: 50 frames at 25 per second make 2 seconds.
    Tone tone(tc.sourceFrames / 25.0);
    Percents progress;

    CAviEngine engine;
    engine.SetVideoFormat(320, 240, 24, tc.outRate);
    engine.SetAudioFormat(44100, 2, 16);
    ASSERT_TRUE(engine.SetVideoCodec(tc.fourcc));
    // A case without sound still sets a valid codec. What keeps the sound out is the null source
    // handed to Encode, and that is what the case tests.
    ASSERT_TRUE(engine.SetAudioCodec(tc.audioTag ? tc.audioTag : 0x50));
    ASSERT_EQ(
        engine.Encode(&video, tc.audioTag ? &tone : nullptr, nullptr, file.c_str(), &progress), 0)
        << engine.GetError();
    KeepForLooking(file);

    EXPECT_EQ(Entry(file, "v:0", "codec_name"), "mpeg4");
    EXPECT_EQ(Entry(file, "v:0", "codec_tag_string"), tc.fourcc);
    EXPECT_EQ(Entry(file, "v:0", "r_frame_rate"), tc.probeRate);
    EXPECT_EQ(Entry(file, "v:0", "nb_read_frames"), std::to_string(tc.outFrames));
    EXPECT_EQ(Entry(file, "v:0", "width") + "x" + Entry(file, "v:0", "height"), "320x240");
    if (tc.audioTag) {
        EXPECT_EQ(Entry(file, "a:0", "codec_name"), tc.audioCodec);
        EXPECT_EQ(Entry(file, "a:0", "sample_rate"), "44100");
        EXPECT_EQ(Entry(file, "a:0", "channels"), "2");
    } else {
        // The selector "a" matches audio streams of any index, so an empty answer means that there
        // is none.
        EXPECT_EQ(Entry(file, "a", "codec_name"), "");
    }
    EXPECT_EQ(DecodeErrors(file), "");

    ASSERT_FALSE(progress.values.empty());
    // Neighbouring values may repeat but must not fall. The last one has to be 100.
    for (std::size_t i = 1; i < progress.values.size(); ++i)
        EXPECT_LE(progress.values[i - 1], progress.values[i]);
    EXPECT_EQ(progress.values.back(), 100);
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique.
// For the 29.97 case, output frame 59 falls on source index 49.2, cut to 49, the last one; frame
// 60 would fall on 50.05, past the end, hence 60 frames.
INSTANTIATE_TEST_SUITE_P(
    Engine, AviFiles,
    ::testing::Values(AviCase{"xvid_mp2_pal", "XVID", 0x50, 25.0, "25/1", 50, 50, "mp2"},
                      // 25 frames/s at 29.97: 50 source frames become 60.
                      AviCase{"xvid_ntsc_video_only", "XVID", 0, 29.97, "30000/1001", 50, 60, ""},
                      AviCase{"divx_mp3", "DIVX", 0x55, 25.0, "25/1", 30, 30, "mp3"}),
    [](const auto& info) { return std::string(info.param.name); });

// The colour of one pixel of the first decoded frame, as "r,g,b".
std::string PixelAt(const std::string& file, int w, int x, int y) {
    const std::string raw = RunCapture("ffmpeg -v error -nostdin -i '" + file +
                                       "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    // Three bytes per pixel in top-down rows: x = 80, y = 10 at width 160 starts at byte (10 * 160
    // + 80) * 3 = 5040.
    const std::size_t at = (std::size_t(y) * w + x) * 3;
    // Short or empty output becomes "none", which matches no expected colour and keeps the reads
    // below inside the string.
    if (raw.size() < at + 3)
        return "none";
    // The codec is lossy, so values are sorted into bands and not compared exactly. The unsigned
    // parameter matters: where char is signed, a byte of 255 would otherwise be -1 and count as
    // low.
    auto band = [](unsigned char v) { return v > 200 ? "hi" : (v < 60 ? "lo" : "mid"); };
    return std::string(band(raw[at])) + "," + band(raw[at + 1]) + "," + band(raw[at + 2]);
}

// Runs the four mixes of depth and row order through the same file name, so later rounds also
// write over a finished file.
TEST(AviEngine, RowOrderAndPixelDepthKeepThePictureUpright) {
    TempDir dir;
    for (int bpp : {24, 32})
        for (bool bottomUp : {false, true}) {
            SCOPED_TRACE(std::to_string(bpp) + (bottomUp ? " bottom-up" : " top-down"));
            const std::string file = (dir / "halves.avi").string();
            Halves video(160, 120, bpp, bottomUp, 3);
            CAviEngine engine;
            // The output depth stays 24 while the source reports 24 or 32, so the engine has to go
            // by what the source says.
            engine.SetVideoFormat(160, 120, 24, 25.0);
            engine.SetVideoCodec("XVID");
            ASSERT_EQ(engine.Encode(&video, nullptr, nullptr, file.c_str(), nullptr), 0)
                << engine.GetError();
            // Rows 10 and 110 lie far from the colour change at row 60, where compression may blur
            // the edge.
            EXPECT_EQ(PixelAt(file, 160, 80, 10), "hi,lo,lo");   // red on top
            EXPECT_EQ(PixelAt(file, 160, 80, 110), "lo,lo,hi");  // blue below
        }
}

// A single frame leaves nothing between start and end, so the first report must already be 100,
// not just the last.
TEST(AviEngine, OneFrameSourceReportsFullProgress) {
    TempDir dir;
    const std::string file = (dir / "one.avi").string();
    MovingFrames video(160, 120, 25.0, 1);
    Percents progress;
    CAviEngine engine;
    engine.SetVideoFormat(160, 120, 24, 25.0);
    engine.SetVideoCodec("XVID");
    ASSERT_EQ(engine.Encode(&video, nullptr, nullptr, file.c_str(), &progress), 0);
    ASSERT_FALSE(progress.values.empty());
    for (int p : progress.values)
        EXPECT_EQ(p, 100);
    EXPECT_EQ(Entry(file, "v:0", "nb_read_frames"), "1");
}

// A frame the source cannot make, a cancel, a missing codec, an empty source,
// a full disk and an unwritable folder: each leaves the earlier file
// untouched and nothing finished-looking.
TEST(AviEngine, FailuresAndCancelKeepTheEarlierFile) {
    TempDir dir;
    const std::string file = (dir / "out.avi").string();
    // The content and the folder listing are checked once, after the five blocks that aim at this
    // file, so damage done by an earlier block still shows there.
    WriteFileBytes(file, "earlier");

    {
        MovingFrames video(160, 120, 25.0, 40);
        video.FailAt(10);
        Tone tone(2.0);
        CAviEngine engine;
        engine.SetVideoFormat(160, 120, 24, 25.0);
        engine.SetVideoCodec("XVID");
        engine.SetAudioCodec(0x50);
        // Encode answers 0 for success, 1 for a cancel and 2 for a failure; GetLastResult must
        // repeat the answer.
        EXPECT_EQ(engine.Encode(&video, &tone, nullptr, file.c_str(), nullptr), 2);
        EXPECT_EQ(engine.GetLastResult(), 2);
        const std::string error = engine.GetError();
        EXPECT_NE(error.find("frame 10"), std::string::npos) << error;
        EXPECT_NE(error.find(file), std::string::npos) << error;
        EXPECT_EQ(video.Served(), 10);  // nothing asked for past the hole
    }
    {
        MovingFrames video(160, 120, 25.0, 100);
        // The sink refuses from 50 percent on, about frame 50 of 100. The limit of 60 below leaves
        // some room for frames already asked for.
        Percents progress(50);
        CAviEngine engine;
        engine.SetVideoFormat(160, 120, 24, 25.0);
        engine.SetVideoCodec("XVID");
        EXPECT_EQ(engine.Encode(&video, nullptr, nullptr, file.c_str(), &progress), 1);
        EXPECT_LT(video.Served(), 60);
    }
    {
        MovingFrames video(160, 120, 25.0, 5);
        CAviEngine engine;
        engine.SetVideoFormat(160, 120, 24, 25.0);
        engine.SetVideoCodec("ABCD");  // not installed
        // The result of SetVideoCodec is left unchecked here, because the point is that Encode
        // itself fails and names the target.
        EXPECT_EQ(engine.Encode(&video, nullptr, nullptr, file.c_str(), nullptr), 2);
        EXPECT_NE(std::string(engine.GetError()).find(file), std::string::npos);
    }
    {
        MovingFrames video(160, 120, 25.0, 0);
        CAviEngine engine;
        engine.SetVideoFormat(160, 120, 24, 25.0);
        engine.SetVideoCodec("XVID");
        EXPECT_EQ(engine.Encode(&video, nullptr, nullptr, file.c_str(), nullptr), 2);
        EXPECT_NE(std::string(engine.GetError()).find("no frames"), std::string::npos);
    }
    {
        // A full disk: writes past the limit fail (EFBIG) instead of ending
        // the process.
        MovingFrames video(160, 120, 25.0, 100);
        CAviEngine engine;
        engine.SetVideoFormat(160, 120, 24, 25.0);
        engine.SetVideoCodec("XVID");
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit limited = before;
        // Only the soft limit is lowered, so the process may raise it again without special
        // rights. 16384 bytes is meant to run out in the middle of the 100 frames.
        limited.rlim_cur = 16384;
        setrlimit(RLIMIT_FSIZE, &limited);
        const int result = engine.Encode(&video, nullptr, nullptr, file.c_str(), nullptr);
        // The limit covers any file the process writes, so it is put back before the checks, whose
        // own output could otherwise be cut off.
        setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_EQ(result, 2);
        EXPECT_NE(std::string(engine.GetError()).find(file), std::string::npos)
            << engine.GetError();
    }
    EXPECT_EQ(ReadFileBytes(file), "earlier");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary left beside it

    // Neither "no" nor "such" exists. The engine must report the path, not create the folders.
    const std::string missing = (dir / "no" / "such" / "out.avi").string();
    MovingFrames video(160, 120, 25.0, 5);
    CAviEngine engine;
    engine.SetVideoFormat(160, 120, 24, 25.0);
    engine.SetVideoCodec("XVID");
    EXPECT_EQ(engine.Encode(&video, nullptr, nullptr, missing.c_str(), nullptr), 2);
    EXPECT_NE(std::string(engine.GetError()).find(missing), std::string::npos);
    EXPECT_FALSE(fs::exists(missing));
}

// The answer is an index into the caller's list, in the caller's order of preference: "ABCD" is
// passed over, so "XVID" at 1 wins over "DIVX" at 2. With no match it is -1.
TEST(AviEngine, FindsTheFirstInstalledCodec) {
    const char* videos[] = {"ABCD", "XVID", "DIVX"};
    EXPECT_EQ(FindInstalledVideoCodec(videos, 3, 0, 0, 0), 1);
    const char* none[] = {"ABCD", "WXYZ"};
    EXPECT_EQ(FindInstalledVideoCodec(none, 2, 0, 0, 0), -1);
    const int tags[] = {0x1234, 0x50, 0x55};
    EXPECT_EQ(FindInstalledAudioCodec(tags, 3, 0, 0, 0), 1);

    CAviEngine engine;  // no codec dialogs on this system
    EXPECT_FALSE(engine.SetVideoCodec(nullptr));
    EXPECT_FALSE(engine.SetAudioCodec(-1));
    // A refused choice must not stop a valid one made after it.
    EXPECT_TRUE(engine.SetAudioCodec(0x55));
}

}  // namespace
