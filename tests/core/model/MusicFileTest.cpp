/*
 * Checks a music track and the audio source it hands out, by playing short generated files whose
 * samples are known in advance. The suite makes its files once in a shared temporary folder, and
 * the tests that use them build their own tracks on top. A typical test sets the range, fades or
 * gain on the track, takes its source, opens it, drains it and compares frames with values worked
 * out by hand. Settings are made before the source is opened, and the source belongs to the track,
 * so the track has to outlive it. The last tests feed hand-built bodies to the track's Serialize
 * instead.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/model/MusicFile.h"
#include "core/model/MusicNorm.h"
#include "services/DecoratedString.h"
#include "media/audio/AudioDec.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"
#include "ModelTestUtil.h"

using pixvane::test::FfmpegOnce;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

namespace {

// Everything the source delivers from its current position to its end.
std::vector<std::uint8_t> ReadAll(IAudioSrc& src) {
    // Read takes the wanted number of frames in n and writes back how many it delivered, so n is
    // set again on each pass. A null pointer ends the loop. The count is in frames, hence the
    // factor GetBlockAlign when bytes are copied.
    std::vector<std::uint8_t> all;
    for (;;) {
        int n = 5000;
        std::uint8_t* p = src.Read(&n);
        if (p == nullptr)
            break;
        all.insert(all.end(), p, p + static_cast<std::size_t>(n) * src.GetBlockAlign());
    }
    return all;
}

// The index counts samples, not frames: in stereo data, sample 2 is the left channel of frame 1.
// Copying the two bytes avoids a misaligned read from the byte buffer.
std::int16_t S16(const std::vector<std::uint8_t>& b, std::size_t sample) {
    std::int16_t v;
    std::memcpy(&v, b.data() + 2 * sample, 2);
    return v;
}

class MusicFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder has to exist before the first P call, because P dereferences dir.
        dir = new TempDir;
        // 100 s of noise: every window has its own content.
        FfmpegOnce("-f lavfi -i \"anoisesrc=d=100:r=8000:a=0.5:seed=7\" -c:a pcm_s16le ",
                   P("noise.wav"));
        // 6 s at the constant sample 16384.
        FfmpegOnce("-f lavfi -i \"aevalsrc=0.5:s=8000:d=6\" -c:a pcm_s16le ", P("level.wav"));
        // Left 30000, right -1000; the 8-bit one 250 and 60.
        FfmpegOnce("-f lavfi -i \"aevalsrc=30000/32768|-1000/32768:s=8000:d=1\" -c:a pcm_s16le ",
                   P("pair16.wav"));
        // Unsigned 8-bit samples have their zero at 128, so 122/128 is stored as 128 + 122 = 250
        // and -68/128 as 128 - 68 = 60.
        FfmpegOnce("-f lavfi -i \"aevalsrc=122/128|-68/128:s=8000:d=1\" -c:a pcm_u8 ",
                   P("pair8.wav"));
        // 2 s silence, 3 s of sound, a quiet 2 s tail.
        FfmpegOnce(
            "-f lavfi -i \"aevalsrc='if(lt(t,2),0,if(lt(t,5),0.5,0.01))*sin(2*PI*440*t)'"
            ":s=8000:d=7\" -c:a pcm_s16le ",
            P("quiet.wav"));
        // The silence source has no end of its own; -t 3 stops it.
        FfmpegOnce("-f lavfi -i \"anullsrc=r=8000:cl=mono\" -t 3 -c:a pcm_s16le ", P("silent.wav"));
        WriteFileBytes(*dir / "bad.mp3", std::string(4000, '\x5a'));
    }
    static void TearDownTestSuite() { delete dir; }
    static std::string P(const std::string& name) { return (*dir / name).string(); }
    static TempDir* dir;
};
TempDir* MusicFileTest::dir = nullptr;

}  // namespace

TEST_F(MusicFileTest, EmptyTrackIsSixtySecondsOfSilenceInTheRequestedFormat) {
    struct Case {
        int bits;
        int channels;
        std::uint8_t silent;
    };
    // Silence is 0 in signed 16-bit samples but 128, the middle of the range, in unsigned 8-bit
    // ones.
    for (const Case& c : {Case{16, 2, 0}, Case{8, 1, 128}}) {
        SCOPED_TRACE(c.bits);
        CMusicFile track;
        track.SetFile("", TRUE);
        EXPECT_TRUE(track.IsValid());
        EXPECT_DOUBLE_EQ(track.GetLength(), 60.0);
        auto& src = track.GetAudioSrc();
        src.SetFormat(22050, c.channels, c.bits);
        ASSERT_TRUE(src.Open());
        EXPECT_EQ(src.GetSampleRate(), 22050);
        EXPECT_EQ(src.GetLength(), 60 * 22050);
        // Origin 1 counts from the last frame, not from one past it: 1323000 - 1 - 500 = 1322499.
        // That leaves 501 frames to read, the last one included.
        EXPECT_EQ(src.Seek(-500, 1), 60 * 22050 - 501);
        std::vector<std::uint8_t> all = ReadAll(src);
        ASSERT_EQ(all.size(), 501u * src.GetBlockAlign());
        EXPECT_EQ(all, std::vector<std::uint8_t>(all.size(), c.silent));
        // Reading to the end leaves the position one past the last frame, a place the seeks in
        // these tests do not reach.
        EXPECT_EQ(src.GetPosition(), 60 * 22050);
        src.Close();
    }
}

TEST_F(MusicFileTest, SourcePlaysExactlyTheChosenWindow) {
    struct Case {
        double start, length;
        double playSeconds;  // CMusicFile::GetLength
    };
    // A length of -1 means up to the end of the file, so a start of 10 s leaves 90 of the 100 s.
    const Case cases[] = {{0, -1, 100}, {10, -1, 90}, {20, 30, 30}};
    CAnyAudioDec whole;
    ASSERT_TRUE(whole.OpenFile(P("noise.wav").c_str()));
    // 100 s at 8000 Hz. The frame arithmetic below relies on this rate.
    ASSERT_EQ(whole.GetLength(), 800000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        CMusicFile track(P("noise.wav").c_str());
        ASSERT_TRUE(track.IsValid());
        EXPECT_DOUBLE_EQ(track.GetDuration(), 100.0);
        track.SetRange(c.start, c.length);
        EXPECT_DOUBLE_EQ(track.GetLength(), c.playSeconds);
        auto& src = track.GetAudioSrc();
        const std::int64_t frames = static_cast<std::int64_t>(c.playSeconds * 8000);
        // Measured closed too: a mix places its inputs before it opens them.
        EXPECT_EQ(src.GetLength(), frames);
        ASSERT_TRUE(src.Open());
        EXPECT_EQ(src.GetLength(), frames);
        EXPECT_EQ(src.GetPosition(), 0);
        std::vector<std::uint8_t> got = ReadAll(src);
        // The file is mono with 16-bit samples, so a frame is 2 bytes.
        ASSERT_EQ(static_cast<std::int64_t>(got.size()), frames * 2);
        EXPECT_EQ(src.GetPosition(), frames);

        // The same bytes as the file from the start of the window.
        whole.Seek(static_cast<std::int64_t>(c.start * 8000), 0);
        // A short block would make the comparison of 8000 bytes run past the data, so the count is
        // asserted first. The 4000 frames are half a second, enough to tell one window of the
        // noise from another.
        int n = 4000;
        const std::uint8_t* ref = whole.Read(&n);
        ASSERT_EQ(n, 4000);
        EXPECT_EQ(std::memcmp(got.data(), ref, 8000), 0);

        // Seeks are relative to the window and stay inside it.
        EXPECT_EQ(src.Seek(-1, 1), frames - 2);
        // A target beyond the window is held to its last frame, and the target before it, further
        // down, to frame 0.
        EXPECT_EQ(src.Seek(frames + 5, 0), frames - 1);
        EXPECT_EQ(src.Seek(-10, 2), frames - 11);
        EXPECT_EQ(src.Seek(-99, 0), 0);
        src.Close();
    }
    CMusicFile track(P("noise.wav").c_str());
    // 100 s are asked for but only 80 remain after the start at 20 s, and GetTrim reports the
    // shortened length.
    track.SetRange(20, 100);
    double start, length;
    track.GetTrim(&start, &length);
    EXPECT_DOUBLE_EQ(length, 80.0);
    EXPECT_TRUE(track.IsTrimmed());
}

TEST_F(MusicFileTest, FadesRampOverAtMostHalfTheWindowAndEndAtItsEnd) {
    struct Case {
        double start, fadeIn, fadeOut;
        std::vector<std::pair<std::size_t, int>> samples;  // window frame, value
    };
    // A fade is linear, and the product is cut to a whole number. In the first case frame 12000
    // gives 16384 * 12000 / 24000 = 8192. The fade-out covers the last 8000 frames and counts
    // those remaining: 4000 are left at frame 44000, which gives 8192, and 1 at frame 47999, which
    // gives 2.048, stored as 2. In the second case both fades take 16000 frames and meet at frame
    // 16000, where the gain is 1.
    const Case cases[] = {
        // 6 s window: a 4 s fade-in is held to 3 s (24000 frames).
        {0,
         4,
         1,
         {{0, 0}, {12000, 8192}, {23999, 16383}, {24000, 16384}, {44000, 8192}, {47999, 2}}},
        // From 2 s to the file's end (4 s): fade-in held to 2 s, fade-out ends at the end.
        {2, 4, 2, {{0, 0}, {8000, 8192}, {16000, 16384}, {24000, 8192}, {31999, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        CMusicFile track(P("level.wav").c_str());
        track.SetRange(c.start, -1);
        track.SetFade(TRUE, c.fadeIn);
        track.SetFade(FALSE, c.fadeOut);
        auto& src = track.GetAudioSrc();
        ASSERT_TRUE(src.Open());
        std::vector<std::uint8_t> all = ReadAll(src);
        src.Close();
        ASSERT_EQ(all.size(), static_cast<std::size_t>((6 - c.start) * 8000 * 2));
        for (auto [frame, value] : c.samples)
            EXPECT_EQ(S16(all, frame), value) << "frame " << frame;
    }
}

TEST_F(MusicFileTest, NormalisationScalesByTheStoredGainAndSaturates) {
    struct Case {
        const char* file;
        BOOL normalise;
        double gain;
        int left, right;
    };
    // Worked results: 30000 * 1.5 = 45000 is held to 32767, while -1000 * 1.5 = -1500 fits. The
    // 8-bit samples are scaled around 128: 128 + 122 * 1.5 = 311 is held to 255, and 128 - 68 *
    // 1.5 = 26 fits.
    const Case cases[] = {
        {"pair16.wav", TRUE, 1.5, 32767, -1500},  {"pair16.wav", TRUE, 0.5, 15000, -500},
        {"pair16.wav", TRUE, 0.0, 30000, -1000},  // cannot be normalised: left alone
        {"pair16.wav", FALSE, 1.5, 30000, -1000}, {"pair8.wav", TRUE, 1.5, 255, 26},
    };
    CMusicNorm& store = CMusicNorm::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " gain " + std::to_string(c.gain));
        CMusicFile track(P(c.file).c_str());
        track.SetNormalize(c.normalise);
        std::string key;
        ASSERT_TRUE(CMusicNorm::MakeKey(track, key));
        // The gain is planted under the track's own key before the source opens, so playback uses
        // this number and not a measured one. The store is the one shared by the whole process,
        // and a later case may replace the gain of an earlier one.
        store.SetGain(key, c.gain);
        auto& src = track.GetAudioSrc();
        ASSERT_TRUE(src.Open());
        int n = 100;
        const std::uint8_t* p = src.Read(&n);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(n, 100);
        int left, right;
        if (src.GetBitsPerSample() == 16) {
            // Eight bytes are two stereo frames; samples 2 and 3 are the channels of frame 1. The
            // 8-bit branch looks at the same frame through bytes 2 and 3.
            std::vector<std::uint8_t> b(p, p + 8);
            left = S16(b, 2);
            right = S16(b, 3);
        } else {
            left = p[2];
            right = p[3];
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
        src.Close();
    }
    // Written now, into this process's private data folder.
    EXPECT_TRUE(store.Save());
}

TEST_F(MusicFileTest, UnreadableFileLeavesTheTrackInvalidWithTheCause) {
    CMusicFile track(P("noise.wav").c_str());
    ASSERT_TRUE(track.IsValid());
    for (const char* name : {"bad.mp3", "missing.wav"}) {
        SCOPED_TRACE(name);
        track.SetFile(P(name), FALSE);
        EXPECT_FALSE(track.IsValid());
        const std::string& error = track.GetErrorText();
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(error.rfind(LoadDecoratedString(10111, 0), 0), 0u) << error;
        EXPECT_NE(error.find(name), std::string::npos) << error;
        // The duration of the last file that opened.
        EXPECT_DOUBLE_EQ(track.GetDuration(), 100.0);
        auto& src = track.GetAudioSrc();
        EXPECT_FALSE(src.Open());
        // Starts at 100 to show that a failed Read sets the count to 0 as well as returning null.
        int n = 100;
        EXPECT_EQ(src.Read(&n), nullptr);
        EXPECT_EQ(n, 0);
    }
}

TEST_F(MusicFileTest, CopyAndRelinkKeepWhatTheFileTold) {
    CMusicFile track(P("noise.wav").c_str());
    track.SetRange(1, 30);
    CMusicFile copy(track);
    EXPECT_DOUBLE_EQ(copy.GetDuration(), 100.0);
    EXPECT_TRUE(copy.IsValid());

    // The new file is 6 s long: the range is fitted to it.
    copy.RelinkPath({{P("other.wav"), P("level.wav")}});
    EXPECT_EQ(copy.GetPath(), P("noise.wav"));
    copy.RelinkPath({{P("noise.wav"), P("level.wav")}});
    EXPECT_EQ(copy.GetPath(), P("level.wav"));
    double start, length;
    copy.GetTrim(&start, &length);
    EXPECT_DOUBLE_EQ(start, 1.0);
    EXPECT_DOUBLE_EQ(length, 5.0);
    EXPECT_DOUBLE_EQ(copy.GetDuration(), 6.0);
}

TEST_F(MusicFileTest, TrimSilenceFindsTheAudiblePart) {
    struct Case {
        const char* file;
        BOOL trimmed;
        double start, length;  // expected range when trimmed
    };
    // The tail of quiet.wav has an amplitude of 0.01 and counts as silence, so the audible part is
    // 2 s to 5 s.
    const Case cases[] = {
        {"quiet.wav", TRUE, 2.0, 3.0},
        {"silent.wav", FALSE, 0, 0},
        {"level.wav", FALSE, 0, 0},  // audible from the first frame to the last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CMusicFile track(P(c.file).c_str());
        // This range lies inside the silence of quiet.wav. Finding sound at 2 s shows that the
        // search covers the whole file, and the other two files show that the range stays as it
        // was when nothing is trimmed.
        track.SetRange(0.5, 1.0);
        EXPECT_EQ(track.TrimSilence(), c.trimmed);
        double start, length;
        track.GetTrim(&start, &length);
        if (c.trimmed) {
            // The tolerance of 0.002 s is 16 frames. A sine starts from zero, so its first audible
            // sample comes a little after the sound begins.
            EXPECT_NEAR(start, c.start, 0.002);
            EXPECT_NEAR(length, c.length, 0.002);
        } else {
            EXPECT_DOUBLE_EQ(start, 0.5);
            EXPECT_DOUBLE_EQ(length, 1.0);
        }
    }
    CMusicFile bad(P("bad.mp3").c_str());
    EXPECT_FALSE(bad.TrimSilence());
}

TEST_F(MusicFileTest, OldTrackBodiesFillWhatTheyLack) {
    // The range came with version 15 (a zero length meant "to the end" until
    // 19), the fades with 18.
    struct Case {
        double v;
        double start, length, fadeIn, fadeOut;
    } cases[] = {
        {14, 0, -1, 0, 0},      {16, 1, -1, 0, 0},     {17, 1, -1, 0, 0},
        {18, 1, -1, 0.5, 0.25}, {19, 1, 0, 0.5, 0.25},
    };
    for (const Case& c : cases) {
        pixvane::test::Bytes body = pixvane::test::Build([&](CArchive& ar) {
            ar << P("level.wav");
            // The body holds just the fields its version knew. Writing more would leave bytes
            // unread, which ReadBody reports by throwing.
            if (c.v >= 15)
                ar << 1.0 << 0.0;
            if (c.v >= 18)
                ar << 0.5 << 0.25;
        });
        CMusicFile track;
        // Fades that no case expects: a body older than 18 must set them back to 0, not leave them
        // alone.
        track.SetFade(TRUE, 9);
        track.SetFade(FALSE, 9);
        pixvane::test::ReadBody(body, c.v, [&](CArchive& ar) { track.Serialize(ar); });
        double start = -5, length = -5;
        track.GetTrim(&start, &length);
        EXPECT_EQ(track.GetPath(), P("level.wav"));
        EXPECT_TRUE(track.IsValid());
        EXPECT_DOUBLE_EQ(start, c.start) << c.v;
        EXPECT_DOUBLE_EQ(length, c.length) << c.v;
        EXPECT_DOUBLE_EQ(track.GetFade(TRUE), c.fadeIn) << c.v;
        EXPECT_DOUBLE_EQ(track.GetFade(FALSE), c.fadeOut) << c.v;
    }
}

TEST_F(MusicFileTest, HugeStoredTimesAreCappedByTheFile) {
    // A damaged body may hold any double: the window and the fades are still
    // bounded by the file (6 s at 8000 Hz of the sample 16384).
    pixvane::test::Bytes body = pixvane::test::Build(
        [&](CArchive& ar) { ar << P("level.wav") << 1.0 << 1e300 << 1e300 << 1e300; });
    CMusicFile track;
    pixvane::test::ReadBody(body, 19, [&](CArchive& ar) { track.Serialize(ar); });
    auto& src = track.GetAudioSrc();
    ASSERT_TRUE(src.Open());
    EXPECT_EQ(src.GetLength(), 48000) << "a length beyond the file is the file's length";
    std::vector<std::uint8_t> got = ReadAll(src);
    src.Close();
    // Playback starts at 1 s and yields the remaining 5 s, 40000 frames. The fade below is still
    // measured against the 48000 frames of GetLength, half of which is 24000, so sample 100 is
    // 1638400 / 24000, cut to 68.
    ASSERT_EQ(got.size(), 40000u * 2);
    // The fade-in takes half the window: 100 frames in, the gain is 100 / 24000.
    EXPECT_EQ(S16(got, 100), 16384 * 100 / 24000);
}
