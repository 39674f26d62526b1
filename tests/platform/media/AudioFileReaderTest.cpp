#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/media/AudioFileReader.h"
#include "platform/media/MediaCommon.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

using pixvane::media::AudioFileReader;
using pixvane::test::FfmpegOnce;
using pixvane::test::MakeOnce;
using pixvane::test::ReadFileBytes;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

namespace {

// Five seconds of two chirps, so that a sample out of place shows.
const std::string kChirps =
    "-f lavfi -i \"aevalsrc=0.4*sin(2*PI*(200+300*t)*t)|0.3*sin(2*PI*(150+500*t)*t+1):"
    "s=44100:d=5\" ";

// Everything the reader delivers, in reads of an awkward size.
std::string ReadAll(AudioFileReader& r, int chunk = 1000) {
    std::string all;
    for (;;) {
        int n = chunk;
        const std::uint8_t* d = r.Read(n);
        if (!d)
            break;
        all.append(reinterpret_cast<const char*>(d), static_cast<std::size_t>(n) * r.BlockAlign());
    }
    return all;
}

// Largest difference between two runs of 16-bit samples.
int WorstDiff(const std::uint8_t* a, const char* b, std::size_t samples) {
    int worst = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        std::int16_t x, y;
        std::memcpy(&x, a + 2 * i, 2);
        std::memcpy(&y, b + 2 * i, 2);
        worst = std::max(worst, std::abs(x - y));
    }
    return worst;
}

// Fills the stack below the caller with words that an uninitialised channel
// layout reads as a custom order with a wild channel map. A read after it
// then aborts at once when the reader hands such a layout to FFmpeg, instead
// of only when an earlier call happened to leave a matching value there.
[[gnu::noinline]] void SoilStack() {
    volatile std::uint64_t words[16384];
    for (auto& w : words)
        w = (std::uint64_t{2} << 32) | AV_CHANNEL_ORDER_CUSTOM;
}

class AudioFileReaderTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string Path(const std::string& name) { return (dir / name).string(); }

    // The fixture made from `args`, once per run.
    std::string Make(const std::string& args, const std::string& name) {
        FfmpegOnce(args, dir / name);
        return Path(name);
    }
    // ffmpeg's decode of a fixture (`output` its options), once per run;
    // `key` names the fixture's own making.
    std::string Decode(const std::string& key, const std::string& in, const std::string& output,
                       const std::string& name) {
        const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + output;
        std::string keyed = output;
        keyed.replace(keyed.find(in), in.size(), "<in>");
        MakeOnce(
            "decode " + key + " | " + keyed, dir / name,
            [](const std::string& path, const void* c) {
                const std::string line = *static_cast<const std::string*>(c) + " \"" + path + "\"";
                return std::system(line.c_str()) == 0;
            },
            &cmd);
        return ReadFileBytes(dir / name);
    }
};

}  // namespace

TEST_F(AudioFileReaderTest, DecodesLikeFfmpeg) {
    struct Case {
        const char* file;
        const char* make;  // encoder options
        const char* raw;   // ffmpeg raw format of the reference
        int bits;
        bool exact;
    };
    const Case cases[] = {
        {"tone.wav", "-c:a pcm_s16le -ac 2", "s16le", 16, true},
        {"tone8.wav", "-c:a pcm_u8 -ac 1", "u8", 8, true},
        {"tone.mp3", "-c:a libmp3lame -b:a 128k -ac 2", "s16le", 16, false},
        {"tone.mp2", "-c:a mp2 -b:a 192k -ac 2", "s16le", 16, false},
        // Priming before the first timestamp, which the decoder skips.
        {"tone.m4a", "-c:a aac -b:a 128k -ac 2", "s16le", 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string args =
            "-f lavfi -i \"sine=frequency=440:duration=1.5:sample_rate=44100\" " +
            std::string(c.make);
        const std::string file = Make(args, c.file);
        const std::string ref =
            Decode(args, file, "-i \"" + file + "\" -f " + c.raw, std::string(c.file) + ".raw");

        AudioFileReader r;
        ASSERT_TRUE(r.Open(file)) << r.LastError();
        EXPECT_EQ(r.FileRate(), 44100);
        EXPECT_EQ(r.FileBits(), c.bits);
        std::string got = ReadAll(r, 777);
        // The length is what reading delivers, encoder delay and padding removed.
        EXPECT_EQ(r.FileLength() * r.BlockAlign(), static_cast<std::int64_t>(got.size()));
        ASSERT_EQ(got.size(), ref.size());
        if (c.exact)
            EXPECT_TRUE(got == ref);
        else  // same decoder underneath; the float-to-16-bit step may round apart
            EXPECT_LE(WorstDiff(reinterpret_cast<const std::uint8_t*>(got.data()), ref.data(),
                                got.size() / 2),
                      1);
    }
}

TEST_F(AudioFileReaderTest, SeeksLandOnTheSampleAWholeDecodeHasThere) {
    struct Case {
        const char* file;
        const char* make;
        int noise;  // the MPEG layer 2 synthesis dithers from its own state
    };
    const Case cases[] = {
        {"a.wav", "-c:a pcm_s16le", 0},
        {"cbr.mp3", "-c:a libmp3lame -b:a 128k", 0},
        {"vbr.mp3", "-c:a libmp3lame -q:a 4", 0},
        {"a.wma", "-c:a wmav2 -b:a 128k", 0},
        {"a.mp2", "-c:a mp2 -b:a 192k", 1},
        {"a.mpg", "-f lavfi -i testsrc=d=5:s=64x48:r=25 -c:v mpeg1video -c:a mp2 -b:a 192k -f mpeg",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string args = kChirps + c.make;
        const std::string file = Make(args, c.file);
        const std::string whole =
            Decode(args, file, "-i \"" + file + "\" -f s16le", std::string(c.file) + ".raw");
        const std::int64_t frames = static_cast<std::int64_t>(whole.size() / 4);

        AudioFileReader r;
        ASSERT_TRUE(r.Open(file)) << r.LastError();
        EXPECT_EQ(r.FileLength(), frames);
        // Back, far ahead, close ahead (decoded on), inside the decoder's
        // run-up from the start, near the end, the start.
        for (std::int64_t at :
             {std::int64_t{110250}, std::int64_t{20000}, std::int64_t{150000}, std::int64_t{160000},
              std::int64_t{3000}, frames - 1500, std::int64_t{1}, std::int64_t{0}}) {
            SCOPED_TRACE(at);
            ASSERT_TRUE(r.Seek(at));
            SoilStack();
            int n = 4000;
            const std::uint8_t* d = r.Read(n);
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(n, static_cast<int>(std::min<std::int64_t>(4000, frames - at)));
            EXPECT_LE(WorstDiff(d, whole.data() + at * 4, static_cast<std::size_t>(n) * 2),
                      c.noise);
            EXPECT_EQ(r.Position(), at + n);
        }
        // Past the end: nothing.
        ASSERT_TRUE(r.Seek(frames - 10));
        int n = 100;
        ASSERT_NE(r.Read(n), nullptr);
        EXPECT_EQ(n, 10);
        n = 100;
        EXPECT_EQ(r.Read(n), nullptr);
    }
}

TEST_F(AudioFileReaderTest, SeeksAgreeWithFfmpegSeeking) {
    // ffmpeg -ss seeks to the packet before the target and trims by
    // timestamp. It is left out for MP3, whose first frames after its seek
    // lack their bit reservoir, and for WMA, whose ASF timestamps run one
    // frame ahead of the decoded samples.
    for (const char* make : {"-c:a pcm_s16le -f wav", "-c:a mp2 -b:a 192k -f mpeg"}) {
        SCOPED_TRACE(make);
        const std::string args = kChirps + make;
        const std::string file = Make(args, "a.bin");
        const std::string cut =
            Decode(args, file, "-ss 2.5 -i \"" + file + "\" -t 0.2 -f s16le", "cut.raw");
        ASSERT_EQ(cut.size(), 8820u * 4);
        AudioFileReader r;
        ASSERT_TRUE(r.Open(file));
        ASSERT_TRUE(r.Seek(110250));
        int n = 8820;
        const std::uint8_t* d = r.Read(n);
        ASSERT_EQ(n, 8820);
        // ffmpeg's decoder starts closer to the target: its first frame differs.
        EXPECT_LE(WorstDiff(d + 1152 * 4, cut.data() + 1152 * 4, (8820 - 1152) * 2), 1);
    }
}

TEST_F(AudioFileReaderTest, DeliversARequestedRateAndDepth) {
    const std::string file = Make(
        "-f lavfi -i \"sine=frequency=440:duration=2:sample_rate=22050\" -ac 1 -f wav", "m.wav");
    AudioFileReader r;
    ASSERT_TRUE(r.Open(file));
    ASSERT_TRUE(r.SetOutputFormat(44100, 8));
    EXPECT_EQ(r.Length(), 88200);
    std::string all = ReadAll(r, 4096);
    EXPECT_EQ(static_cast<std::int64_t>(all.size()), r.Length());
    // A 440 Hz tone at 1/8 of full scale, now unsigned 8-bit around 128.
    int lo = 255, hi = 0;
    for (unsigned char b : all) {
        lo = std::min<int>(lo, b);
        hi = std::max<int>(hi, b);
    }
    EXPECT_NEAR(hi - 128, 16, 2);
    EXPECT_NEAR(128 - lo, 16, 2);
    EXPECT_FALSE(r.SetOutputFormat(44100, 12));
}

TEST_F(AudioFileReaderTest, ResampledSeeksMatchAResampledRead) {
    // The resampler starts on a whole period of the two rates, with history
    // before the target, so a seek delivers what reading through delivers.
    const std::string args = kChirps + "-c:a libmp3lame -b:a 128k";
    const std::string file = Make(args, "a.mp3");
    for (int rate : {48000, 32000}) {
        SCOPED_TRACE(rate);
        AudioFileReader r;
        ASSERT_TRUE(r.Open(file));
        ASSERT_TRUE(r.SetOutputFormat(rate, 16));
        const std::string all = ReadAll(r, 999);
        EXPECT_EQ(static_cast<std::int64_t>(all.size() / 4), r.Length());
        for (std::int64_t at : {std::int64_t{rate} * 3, std::int64_t{777}, std::int64_t{rate}}) {
            SCOPED_TRACE(at);
            ASSERT_TRUE(r.Seek(at));
            SoilStack();
            int n = 3000;
            const std::uint8_t* d = r.Read(n);
            ASSERT_EQ(n, 3000);
            EXPECT_EQ(std::memcmp(d, all.data() + at * 4, 3000 * 4), 0);
        }
    }
}

TEST_F(AudioFileReaderTest, RefusesFilesWithoutUsableSound) {
    const std::string good = Make("-f lavfi -i \"sine=duration=1\" -ac 2 -f wav", "good.wav");
    const std::string wav = ReadFileBytes(good);
    auto withRate = [&](std::uint32_t rate) {
        std::string w = wav;
        std::memcpy(&w[24], &rate, 4);
        return w;
    };
    WriteFileBytes(dir / "garbage.wav", std::string(5000, '\x5a'));
    WriteFileBytes(dir / "empty.wav", "");
    WriteFileBytes(dir / "rate0.wav", withRate(0));
    WriteFileBytes(dir / "rate2g.wav", withRate(2000000000u));
    Make("-f lavfi -i \"testsrc=duration=1:size=64x48:rate=25\" -c:v mpeg1video", "video.mpg");

    for (const char* name :
         {"missing.wav", "garbage.wav", "empty.wav", "rate0.wav", "rate2g.wav", "video.mpg"}) {
        SCOPED_TRACE(name);
        AudioFileReader r;
        EXPECT_FALSE(r.Open(Path(name)));
        EXPECT_FALSE(r.IsOpen());
        EXPECT_NE(r.LastError().find(name), std::string::npos) << r.LastError();
        int n = 100;
        EXPECT_EQ(r.Read(n), nullptr);
    }
    AudioFileReader r;
    EXPECT_FALSE(r.Open(Path("video.mpg"), true));
    EXPECT_TRUE(r.HadOtherStreams());
    EXPECT_FALSE(r.Open(good, true));  // PCM is not MPEG audio
    EXPECT_TRUE(r.HadOtherStreams());
}

// A set flag of the thread's cancel scope stops an open, with its cause.
TEST_F(AudioFileReaderTest, CancelledScopeStopsOpening) {
    const std::string file = Make("-f lavfi -i \"sine=duration=1\" -ac 2 -f wav", "good.wav");
    std::atomic<bool> stop{true};
    AudioFileReader r;
    {
        pixvane::media::MediaCancelScope scope(&stop);
        EXPECT_FALSE(r.Open(file));
        EXPECT_EQ(r.LastError(), file + ": cancelled");
        EXPECT_FALSE(r.IsOpen());
    }
    EXPECT_TRUE(r.Open(file)) << r.LastError();  // the scope is gone
}

TEST_F(AudioFileReaderTest, TruncatedAndCorruptDataEndTheReadsEarly) {
    const std::string mp3 =
        ReadFileBytes(Make("-f lavfi -i \"sine=duration=4\" -ac 2 -c:a libmp3lame -b:a 128k "
                           "-f mp3",
                           "a.mp3"));
    const std::string wav =
        ReadFileBytes(Make("-f lavfi -i \"sine=duration=4\" -ac 2 -f wav", "a.wav"));
    std::string damaged = mp3;
    for (std::size_t i = damaged.size() / 3; i < damaged.size() / 3 + 4000; ++i)
        damaged[i] = static_cast<char>(i * 31);
    WriteFileBytes(dir / "half.mp3", mp3.substr(0, mp3.size() / 2));
    WriteFileBytes(dir / "half.wav", wav.substr(0, wav.size() / 2));
    WriteFileBytes(dir / "damaged.mp3", damaged);

    for (const char* name : {"half.mp3", "half.wav", "damaged.mp3"}) {
        SCOPED_TRACE(name);
        AudioFileReader r;
        ASSERT_TRUE(r.Open(Path(name))) << r.LastError();
        std::string all = ReadAll(r, 4096);
        // The header's length is not taken on trust.
        EXPECT_EQ(r.FileLength(), static_cast<std::int64_t>(all.size() / 4));
        const double seconds = all.size() / 4.0 / 44100;
        if (std::string(name).rfind("half", 0) == 0)
            EXPECT_NEAR(seconds, 2.0, 0.1);
        else
            EXPECT_GT(seconds, 3.0);
        int n = 10;
        EXPECT_EQ(r.Read(n), nullptr);
        EXPECT_EQ(n, 0);
    }
}
