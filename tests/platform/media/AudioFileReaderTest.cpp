#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/media/AudioFileReader.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

using pixvane::media::AudioFileReader;
using pixvane::test::Ffmpeg;
using pixvane::test::ReadFileBytes;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

namespace {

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

class AudioFileReaderTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string Path(const std::string& name) { return (dir / name).string(); }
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Ffmpeg("-f lavfi -i \"sine=frequency=440:duration=1.5:sample_rate=44100\" " +
               std::string(c.make) + " " + Path(c.file));
        Ffmpeg("-i " + Path(c.file) + " -f " + c.raw + " " + Path("ref.raw"));
        std::string ref = ReadFileBytes(dir / "ref.raw");

        AudioFileReader r;
        ASSERT_TRUE(r.Open(Path(c.file))) << r.LastError();
        EXPECT_EQ(r.FileRate(), 44100);
        EXPECT_EQ(r.FileBits(), c.bits);
        std::string got = ReadAll(r, 777);
        if (c.exact) {
            EXPECT_EQ(r.FileLength() * r.BlockAlign(), static_cast<std::int64_t>(ref.size()));
            EXPECT_TRUE(got == ref);
        } else {
            // Same decoder underneath; the float-to-16-bit step may round apart.
            ASSERT_EQ(got.size(), ref.size());
            const auto* a = reinterpret_cast<const std::int16_t*>(got.data());
            const auto* b = reinterpret_cast<const std::int16_t*>(ref.data());
            int worst = 0;
            for (std::size_t i = 0; i < got.size() / 2; ++i)
                worst = std::max(worst, std::abs(a[i] - b[i]));
            EXPECT_LE(worst, 1);
            EXPECT_NEAR(static_cast<double>(r.FileLength()), ref.size() / 4.0, 1152.0);
        }
    }
}

TEST_F(AudioFileReaderTest, SeeksToTheExactFrameOfPcm) {
    Ffmpeg("-f lavfi -i \"sine=frequency=997:duration=6\" -ac 2 -c:a pcm_s16le " + Path("a.wav"));
    Ffmpeg("-i " + Path("a.wav") + " -f s16le " + Path("a.raw"));
    const std::string ref = ReadFileBytes(dir / "a.raw");
    AudioFileReader r;
    ASSERT_TRUE(r.Open(Path("a.wav")));
    // Far back, far ahead, near ahead (decoded on), and the start.
    for (std::int64_t frame : {200000, 12345, 12345 + 3000, 250000, 0}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(r.Seek(frame));
        int n = 500;
        const std::uint8_t* d = r.Read(n);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(n, 500);
        EXPECT_EQ(std::memcmp(d, ref.data() + frame * 4, 2000), 0);
        EXPECT_EQ(r.Position(), frame + 500);
    }
}

TEST_F(AudioFileReaderTest, DeliversARequestedRateAndDepth) {
    Ffmpeg("-f lavfi -i \"sine=frequency=440:duration=2:sample_rate=22050\" -ac 1 " +
           Path("m.wav"));
    AudioFileReader r;
    ASSERT_TRUE(r.Open(Path("m.wav")));
    ASSERT_TRUE(r.SetOutputFormat(44100, 8));
    EXPECT_EQ(r.Length(), 88200);
    std::string all = ReadAll(r, 4096);
    EXPECT_NEAR(static_cast<double>(all.size()), 88200.0, 64.0);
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

TEST_F(AudioFileReaderTest, RefusesFilesWithoutUsableSound) {
    Ffmpeg("-f lavfi -i \"sine=duration=1\" -ac 2 " + Path("good.wav"));
    const std::string wav = ReadFileBytes(dir / "good.wav");
    auto withRate = [&](std::uint32_t rate) {
        std::string w = wav;
        std::memcpy(&w[24], &rate, 4);
        return w;
    };
    WriteFileBytes(dir / "garbage.wav", std::string(5000, '\x5a'));
    WriteFileBytes(dir / "empty.wav", "");
    WriteFileBytes(dir / "rate0.wav", withRate(0));
    WriteFileBytes(dir / "rate2g.wav", withRate(2000000000u));
    Ffmpeg("-f lavfi -i \"testsrc=duration=1:size=64x48:rate=25\" -c:v mpeg1video " +
           Path("video.mpg"));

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
    EXPECT_FALSE(r.Open(Path("good.wav"), true));  // PCM is not MPEG audio
    EXPECT_TRUE(r.HadOtherStreams());
}

TEST_F(AudioFileReaderTest, TruncatedAndCorruptDataEndTheReadsEarly) {
    Ffmpeg("-f lavfi -i \"sine=duration=4\" -ac 2 -c:a libmp3lame -b:a 128k " + Path("a.mp3"));
    Ffmpeg("-f lavfi -i \"sine=duration=4\" -ac 2 " + Path("a.wav"));
    const std::string mp3 = ReadFileBytes(dir / "a.mp3");
    const std::string wav = ReadFileBytes(dir / "a.wav");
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
