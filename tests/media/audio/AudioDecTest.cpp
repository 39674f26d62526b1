/*
 * Exercises a front end that picks one of three audio readers for a file, and a generator of
 * silence. The suite's set-up has ffmpeg encode short tones into one temporary directory, which
 * the fixture's tests then share. One of these files holds bare samples and serves as the
 * reference for decoded WAV data. Read takes the wanted number of frames through a pointer and
 * overwrites it with the number delivered, and a null return means nothing is left. The silence
 * test needs neither files nor fixture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "media/audio/AudioDec.h"
#include "media/audio/AudioSilence.h"
#include "tests/media/audio/TestSources.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

using pixvane::test::FfmpegOnce;
using pixvane::test::ReadFileBytes;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

namespace {

// Two seconds at 44100 Hz make the 88200 frames expected below. The trailing space lets codec
// options be appended directly.
const char* kTone = "-f lavfi -i \"sine=frequency=440:duration=2:sample_rate=44100\" -ac 2 ";

class AudioDecTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, so a test must not change these files: later
    // ones read them too.
    static void SetUpTestSuite() {
        dir = new TempDir;
        const std::string tone = kTone;
        FfmpegOnce(tone + "-c:a pcm_s16le", *dir / "tone.wav");
        // The upper-case extension shows that the choice by extension ignores case.
        FfmpegOnce(tone + "-c:a mp2 -b:a 192k -f mp2", *dir / "tone.MP2");
        FfmpegOnce(tone + "-c:a aac -b:a 128k", *dir / "tone.3gp");
        FfmpegOnce(tone + "-c:a ac3 -f mpeg", *dir / "ac3.mpg");
        FfmpegOnce("-f lavfi -i \"testsrc=duration=1:size=64x48:rate=25\" -c:v mpeg1video",
                   *dir / "video.mpg");
        // The PCM of tone.wav.
        FfmpegOnce(tone + "-f s16le", *dir / "tone.raw");
        // Differs from tone.wav in rate, channels and length, so values left over from the other
        // file would show.
        FfmpegOnce("-f lavfi -i \"sine=frequency=300:duration=1:sample_rate=22050\" -ac 1",
                   *dir / "short.wav");
    }
    static void TearDownTestSuite() { delete dir; }
    // Returns a temporary, so a c_str() taken from it is valid only to the end of the calling
    // expression.
    static std::string P(const std::string& name) { return (*dir / name).string(); }
    // Static because the suite's set-up runs before any fixture object exists.
    static TempDir* dir;
};
TempDir* AudioDecTest::dir = nullptr;

}  // namespace

TEST_F(AudioDecTest, ChoosesTheReaderByExtensionAndFallsBack) {
    // These bytes contain no 0xFF, the byte an MPEG audio frame header starts with, so no frame
    // can be found.
    WriteFileBytes(*dir / "noise.mp3", std::string(3000, '\x11'));
    struct Case {
        const char* file;
        int reader;  // 0 conversion library, 1 MPEG, 2 movie
        bool opens;
    };
    const Case cases[] = {
        {"tone.wav", 0, true},   {"tone.MP2", 1, true},
        {"tone.3gp", 2, true},   {"ac3.mpg", 0, true},  // no MPEG audio, but streams: handed on
        {"video.mpg", 0, false},                        // handed on, and no sound there either
        {"noise.mp3", 0, false}, {"missing.mpa", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CAnyAudioDec dec;
        // Before anything is opened, the conversion library's reader is already the chosen one.
        EXPECT_EQ(dec.GetChosen(), dec.GetMclReader());
        EXPECT_EQ(dec.OpenFile(P(c.file).c_str()) != FALSE, c.opens);
        // The order must match the numbers in Case::reader, which index this array.
        CAudioDec* expected[] = {dec.GetMclReader(), dec.GetMcReader(), dec.GetQtReader()};
        // Checked after failures too: noise.mp3 ends at reader 0, while the absent missing.mpa
        // stays with reader 1.
        EXPECT_EQ(dec.GetChosen(), expected[c.reader]);
        if (c.opens) {
            EXPECT_EQ(dec.GetSampleRate(), 44100);
            EXPECT_EQ(dec.GetChannels(), 2);
            // Lossy encoders pad the sound, so about 50 ms (2200 frames) either way is accepted.
            EXPECT_NEAR(static_cast<double>(dec.GetLength()), 88200.0, 2200.0);
            // The length is what reading delivers.
            EXPECT_EQ(static_cast<std::int64_t>(ReadAll16(dec, 3000).size() / 2), dec.GetLength());
        } else {
            EXPECT_NE(dec.GetLastError().find(c.file), std::string::npos) << dec.GetLastError();
        }
    }
    CAnyAudioDec dec;
    EXPECT_FALSE(dec.OpenFile(""));
}

TEST_F(AudioDecTest, WavReadsExactlyAndSeeksClampToTheLastFrame) {
    const std::string ref = ReadFileBytes(*dir / "tone.raw");
    CAnyAudioDec dec;
    ASSERT_TRUE(dec.OpenFile(P("tone.wav").c_str()));
    ASSERT_EQ(dec.GetLength(), 88200);
    std::string all;
    for (;;) {
        // Set anew on each pass because Read overwrites it. Here 88200 frames arrive as eight
        // reads of 10000 and one of 8200.
        int n = 10000;
        std::uint8_t* d = dec.Read(&n);
        if (!d)
            break;
        all.append(reinterpret_cast<char*>(d), static_cast<std::size_t>(n) * 4);
    }
    EXPECT_TRUE(all == ref);

    struct SeekCase {
        std::int64_t pos;
        int origin;
        std::int64_t expected;
    };
    // The rows run in order on one decoder. Origin 0 counts from the start, 1 from the last frame
    // and 2 from the current position: -100 from the end gives 88199 - 100 = 88099, and -200 after
    // the seek to 1000 gives 800.
    for (SeekCase s : {SeekCase{0, 1, 88199}, SeekCase{500000, 0, 88199}, SeekCase{-5, 0, 0},
                       SeekCase{-100, 1, 88099}, SeekCase{1000, 0, 1000}, SeekCase{-200, 2, 800}}) {
        EXPECT_EQ(dec.Seek(s.pos, s.origin), s.expected) << s.pos << "/" << s.origin;
    }
    int n = 300;
    std::uint8_t* d = dec.Read(&n);
    ASSERT_NE(d, nullptr);
    // The last seek left the decoder at frame 800, and a stereo 16-bit frame takes 4 bytes.
    EXPECT_EQ(std::memcmp(d, ref.data() + 800 * 4, 300 * 4), 0);
    // Across the end: only what is left, then nothing.
    dec.Seek(88100, 0);
    n = 300;
    EXPECT_NE(dec.Read(&n), nullptr);
    EXPECT_EQ(n, 100);
    n = 300;
    EXPECT_EQ(dec.Read(&n), nullptr);
    EXPECT_EQ(n, 0);

    EXPECT_DOUBLE_EQ(dec.SeekTime(1.5), 1.5);
    // 1.5 s * 44100 = 66150 frames.
    EXPECT_EQ(dec.GetPosition(), 66150);
}

TEST_F(AudioDecTest, OnlyTheMovieReaderFollowsSetFormat) {
    CAnyAudioDec wav;
    ASSERT_TRUE(wav.OpenFile(P("tone.wav").c_str()));
    wav.SetFormat(22050, 1, 8);
    EXPECT_EQ(wav.GetSampleRate(), 44100);
    EXPECT_EQ(wav.GetChannels(), 2);
    EXPECT_EQ(wav.GetBitsPerSample(), 16);

    CAnyAudioDec movie;
    ASSERT_TRUE(movie.OpenFile(P("tone.3gp").c_str()));
    movie.SetFormat(22050, 1, 8);
    EXPECT_EQ(movie.GetSampleRate(), 22050);
    EXPECT_EQ(movie.GetChannels(), 2);  // the track's channels
    EXPECT_EQ(movie.GetBitsPerSample(), 8);
    // Half the rate gives half the frames for the same two seconds, and half the tolerance.
    EXPECT_NEAR(static_cast<double>(movie.GetLength()), 44100.0, 1100.0);
    int total = 0;
    for (int k = 5000; movie.Read(&k); k = 5000)
        total += k;
    EXPECT_EQ(total, movie.GetLength());
    // Starts half a second in and reads one second, which keeps the start and end of the track out
    // of the measurement.
    ASSERT_EQ(movie.Seek(11025, 0), 11025);
    int n = 22050;
    std::uint8_t* d = movie.Read(&n);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(n, 22050);
    // An unsigned tone centred on 128 (the AAC encoder lowers it a little).
    int hi = 0, lo = 255;
    for (int i = 0; i < n * 2; ++i) {
        hi = std::max(hi, static_cast<int>(d[i]));
        lo = std::min(lo, static_cast<int>(d[i]));
    }
    // The peak must lie 9 to 17 steps above the middle. Signed bytes read as unsigned would reach
    // 255 and fail.
    EXPECT_GT(hi, 128 + 8);
    EXPECT_LE(hi, 128 + 17);
    EXPECT_NEAR(hi - 128, 128 - lo, 2);
}

TEST_F(AudioDecTest, OpeningAnotherFileReadsThatFile) {
    // The conversion library's reader keeps its handle only for the same file.
    CMclAudioDec mcl;
    ASSERT_TRUE(mcl.OpenFile(P("tone.wav").c_str()));
    mcl.Seek(500, 0);
    // Opening the same file again rewinds it: the seek to 500 does not survive.
    ASSERT_TRUE(mcl.Open());
    EXPECT_EQ(mcl.GetPosition(), 0);
    ASSERT_TRUE(mcl.OpenFile(P("short.wav").c_str()));
    EXPECT_EQ(mcl.GetSampleRate(), 22050);
    EXPECT_EQ(mcl.GetChannels(), 1);
    EXPECT_EQ(mcl.GetLength(), 22050);

    // The chooser closes the reader it leaves, so coming back to it opens anew.
    CAnyAudioDec dec;
    ASSERT_TRUE(dec.OpenFile(P("tone.wav").c_str()));
    ASSERT_TRUE(dec.OpenFile(P("tone.MP2").c_str()));
    // A length of 0 is how a closed reader shows here.
    EXPECT_EQ(dec.GetMclReader()->GetLength(), 0);
    ASSERT_TRUE(dec.OpenFile(P("short.wav").c_str()));
    EXPECT_EQ(dec.GetChosen(), dec.GetMclReader());
    EXPECT_EQ(dec.GetMcReader()->GetLength(), 0);
    EXPECT_EQ(dec.GetSampleRate(), 22050);
    EXPECT_EQ(dec.GetLength(), 22050);
}

TEST(AudioSilence, DeliversSilenceOfItsFormatAndLength) {
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        CAudioSilence s(1000);
        s.SetFormat(22050, 2, bits);
        ASSERT_TRUE(s.Open());
        int n = 600;
        std::uint8_t* d = s.Read(&n);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(n, 600);
        // 8-bit samples are unsigned with their middle at 0x80, while 16-bit samples are signed
        // around 0.
        const std::uint8_t fill = bits == 8 ? 0x80 : 0;
        for (int i = 0; i < n * s.GetBlockAlign(); ++i)
            ASSERT_EQ(d[i], fill);
        n = 600;
        EXPECT_NE(s.Read(&n), nullptr);
        // 1000 frames less the 600 already read.
        EXPECT_EQ(n, 400);
        n = 1;
        EXPECT_EQ(s.Read(&n), nullptr);
        // Unlike the WAV reader above, which stops at its last frame, silence can be positioned
        // just behind its end.
        EXPECT_EQ(s.Seek(5000, 0), 1000);  // the length itself
        EXPECT_EQ(s.Seek(0, 1), 1000);
        EXPECT_EQ(s.Seek(-3000, 2), 0);
    }
    {
        // More channels after a read: the whole wider frames are silence.
        CAudioSilence s(10000);
        s.SetFormat(44100, 1, 8);
        int n = 4096;
        ASSERT_NE(s.Read(&n), nullptr);
        // The frame grows from one byte to two, so 4096 frames now need 8192 bytes. A buffer still
        // sized or filled for the first read would fail.
        s.SetFormat(44100, 2, 8);
        n = 4096;
        std::uint8_t* d = s.Read(&n);
        ASSERT_NE(d, nullptr);
        for (int i = 0; i < n * 2; ++i)
            ASSERT_EQ(d[i], 0x80) << i;
    }
    CAudioSilence s(44100 * 3);
    // No format is set, so 2.5 s landing on 110250 depends on a default rate of 44100.
    EXPECT_DOUBLE_EQ(s.SeekTime(2.5), 2.5);
    EXPECT_EQ(s.GetPosition(), 110250);
}
