// The album's sound track read to its end and compared sample by sample with
// what the album asks for, worked out here from the tones' own samples.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/model/Album.h"
#include "core/model/Slide.h"
#include "core/model/Video.h"
#include "core/render/AlbumAudioSrc.h"
#include "core/render/AlbumTiming.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

using pixvane::test::FfmpegOnce;
using pixvane::test::TempDir;

namespace {

constexpr int kRate = 8000;

// The samples of a 16-bit mono WAV file, read here rather than through the
// decoders under test.
std::vector<std::int16_t> WavSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = u32(at + 4);
        if (bytes.compare(at, 4, "data") == 0) {
            std::vector<std::int16_t> samples(std::min<std::size_t>(size, bytes.size() - at - 8) /
                                              2);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << path << ": no data chunk";
    return {};
}

std::vector<std::int16_t> ReadAll(IAudioSrc& src) {
    std::vector<std::int16_t> out;
    for (;;) {
        int n = 3001;  // not a divisor of anything below
        const std::uint8_t* p = src.Read(&n);
        if (!p || n <= 0)
            break;
        const auto* s = reinterpret_cast<const std::int16_t*>(p);
        out.insert(out.end(), s, s + n * src.GetChannels());
    }
    return out;
}

// A piecewise-linear gain through (seconds, gain) knots, flat outside them.
double GainAt(const std::vector<std::pair<double, double>>& knots, double t) {
    if (knots.empty())
        return 1.0;
    if (t <= knots.front().first)
        return knots.front().second;
    for (std::size_t i = 1; i < knots.size(); ++i)
        if (t < knots[i].first) {
            const auto [t0, g0] = knots[i - 1];
            const auto [t1, g1] = knots[i];
            return g0 + (g1 - g0) * (t - t0) / (t1 - t0);
        }
    return knots.back().second;
}

class AlbumSound : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        // A 4-s sawtooth of period 100 and a 5-s one of period 37: a sample
        // out of place, or a loop that restarts anywhere but its start, shows.
        FfmpegOnce("-f lavfi -i \"aevalsrc='(mod(n,100)-50)/400':s=8000:d=4\" -c:a pcm_s16le ",
                   Path("music.wav"));
        FfmpegOnce("-f lavfi -i \"aevalsrc='(mod(n,37)-18)/300':s=8000:d=5\" -c:a pcm_s16le ",
                   Path("voice.wav"));
        FfmpegOnce("-f lavfi -i \"aevalsrc='(mod(n,23)-11)/300':s=8000:d=2\" -c:a pcm_s16le ",
                   Path("short.wav"));
        // A clip whose sound starts as the 5-s tone does.
        FfmpegOnce(
            "-f lavfi -i \"testsrc=duration=1:size=32x24:rate=25\" -f lavfi -i "
            "\"aevalsrc='(mod(n,37)-18)/300':s=8000:d=1\" -c:v mpeg1video -c:a pcm_s16le ",
            Path("clip.mkv"));
    }
    static void TearDownTestSuite() { delete dir; }
    static std::string Path(const std::string& name) { return (*dir / name).string(); }
    static TempDir* dir;

    void SetUp() override {
        music = WavSamples(Path("music.wav"));
        voice = WavSamples(Path("voice.wav"));
        shortTone = WavSamples(Path("short.wav"));
        ASSERT_EQ(music.size(), 4u * kRate);
        ASSERT_EQ(voice.size(), 5u * kRate);
    }

    // Slides of the given (transition, picture) seconds, closing time 0.
    static void AddSlides(CAlbum& album, const std::vector<std::pair<double, double>>& times,
                          double closing = 0) {
        for (auto [transition, picture] : times) {
            CSlide slide;
            slide.SetTransitionTime(transition);
            slide.SetPictureTime(picture);
            album.InsertSlideCopy(&slide, -1);
        }
        album.SetTransition("", &closing);
    }
    static void SetFlags(CAlbum& album, int flags) {
        album.SetMusicFlags(0, 0xF);
        album.SetMusicFlags(flags, 0);
    }
    static CSlide& GiveSound(CAlbum& album, int slide, const std::string& file, double offset) {
        CSlide& s = *album.GetSlide(slide);
        s.GetOwnSound().SetFile(Path(file), TRUE);
        EXPECT_TRUE(s.GetOwnSound().IsValid());
        s.SetSoundOffset(offset);
        return s;
    }

    std::vector<std::int16_t> music, voice, shortTone;
};
TempDir* AlbumSound::dir = nullptr;

// Compares two tracks, allowing a step of truncation where gains apply.
void ExpectSamples(const std::vector<std::int16_t>& got, const std::vector<double>& want,
                   int tolerance) {
    ASSERT_EQ(got.size(), want.size());
    int reported = 0;
    for (std::size_t i = 0; i < got.size() && reported < 5; ++i)
        if (std::abs(got[i] - want[i]) > tolerance) {
            ADD_FAILURE() << "sample " << i << " (" << double(i) / kRate << " s): " << got[i]
                          << ", expected " << want[i];
            ++reported;
        }
}

}  // namespace

// One 10-s slide over one 4-s track: looped or cut, faded, at a volume.
TEST_F(AlbumSound, MusicLoopsOrStopsAtTheAlbumsEndWithItsFadesAndVolume) {
    struct Case {
        const char* name;
        int flags;
        int volume;
        int fadeIn, fadeOut;
        std::vector<std::pair<double, double>> gain;  // of the music, by album time
        bool loops;
    };
    const Case cases[] = {
        {"looped", ALBUM_MUSIC_LOOP, 100, 0, 0, {}, true},
        {"cut", 0, 100, 0, 0, {}, false},
        {"at half volume", ALBUM_MUSIC_LOOP, 50, 0, 0, {{0, 0.5}}, true},
        // The fade-out of 8 s is held to half the album: it starts at 5 s.
        {"faded",
         ALBUM_MUSIC_LOOP | ALBUM_MUSIC_FADE,
         100,
         3,
         8,
         {{0, 0}, {3, 1}, {5, 1}, {10, 0}},
         true},
        // The fade flag without fade times fades nothing.
        {"fade flag alone", ALBUM_MUSIC_LOOP | ALBUM_MUSIC_FADE, 100, 0, 0, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAlbum album;
        AddSlides(album, {{0, 10}});
        ASSERT_TRUE(album.InsertMusicFile(Path("music.wav"), -1));
        SetFlags(album, c.flags);
        album.SetMusicVolume(c.volume);
        album.SetMusicFade(TRUE, c.fadeIn);
        album.SetMusicFade(FALSE, c.fadeOut);

        CAlbumAudioSrc track(kRate, 1, 16);
        ASSERT_TRUE(track.SetAlbum(&album));
        EXPECT_EQ(track.GetLength(), 10 * kRate);
        ASSERT_TRUE(track.Open());
        const std::vector<std::int16_t> got = ReadAll(track);
        std::vector<double> want(10 * kRate, 0.0);
        for (std::size_t i = 0; i < want.size(); ++i)
            if (c.loops || i < music.size())
                want[i] = music[i % music.size()] * GainAt(c.gain, double(i) / kRate);
        ExpectSamples(got, want, 1);
        track.Close();
    }
}

// With loudness normalisation on, music and slide sounds play at the gains
// the level store holds for them; off, as they are.
TEST_F(AlbumSound, NormalisationAppliesTheStoredGains) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        CAlbum album;
        AddSlides(album, {{0, 4}, {0, 5}});
        ASSERT_TRUE(album.InsertMusicFile(Path("music.wav"), -1));
        SetFlags(album, on ? ALBUM_MUSIC_NORMALIZE : 0);
        GiveSound(album, 1, "voice.wav", 0);
        const double musicGain = on ? album.GetMusicList()[0].AnalyzeLoudness(nullptr) : 1.0;
        const double voiceGain =
            on ? album.GetSlide(1)->GetOwnSound().AnalyzeLoudness(nullptr) : 1.0;
        if (on) {
            ASSERT_GT(musicGain, 1.0);  // quiet tones are raised
            ASSERT_GT(voiceGain, 1.0);
        }

        CAlbumAudioSrc track(kRate, 1, 16);
        ASSERT_TRUE(track.SetAlbum(&album));
        ASSERT_TRUE(track.Open());
        const std::vector<std::int16_t> got = ReadAll(track);
        std::vector<double> want(9 * kRate, 0.0);
        for (std::size_t i = 0; i < music.size(); ++i)
            want[i] = std::trunc(music[i] * musicGain);
        for (std::size_t k = 0; k < voice.size(); ++k)
            want[4 * kRate + k] = std::trunc(voice[k] * voiceGain);
        ExpectSamples(got, want, 0);
    }
}

// A slide at 6 s with a 5-s sound 1 s in, on a 4-s slide: cut to 3 s and
// heard from 7 s, the music falling to half under it.
TEST_F(AlbumSound, SlideSoundIsCutToItsSlideAndLowersTheMusic) {
    struct Case {
        const char* name;
        double level, rampIn, rampOut;
        double soundGain, soundFadeIn, soundFadeOut;
        std::vector<std::pair<double, double>> musicGain;
        std::vector<std::pair<double, double>> soundEnvelope;  // by time from the sound's start
    };
    const Case cases[] = {
        {"no ramps given", 0.5, 0, 0, 1, 0, 0, {{7, 1}, {7.1, 0.5}, {9.9, 0.5}, {10, 1}}, {}},
        {"ramps, sound faded and quieter",
         0.25,
         1,
         0.5,
         0.5,
         0.5,
         2,
         // The sound's fade-out of 2 s is held to half its 3 s.
         {{7, 1}, {8, 0.25}, {9.5, 0.25}, {10, 1}},
         {{0, 0}, {0.5, 0.5}, {1.5, 0.5}, {3, 0}}},
        {"music left alone", 1.0, 0, 0, 1, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAlbum album;
        AddSlides(album, {{0, 6}, {0, 4}});
        ASSERT_TRUE(album.InsertMusicFile(Path("music.wav"), -1));
        SetFlags(album, ALBUM_MUSIC_LOOP);
        CSlide& slide = GiveSound(album, 1, "voice.wav", 1.0);
        slide.SetMusicLevel(c.level);
        slide.SetMusicRamp(FALSE, c.rampIn);
        slide.SetMusicRamp(TRUE, c.rampOut);
        slide.SetSoundVolume(c.soundGain);
        slide.SetSoundFade(TRUE, c.soundFadeIn);
        slide.SetSoundFade(FALSE, c.soundFadeOut);

        CAlbumAudioSrc track(kRate, 1, 16);
        ASSERT_TRUE(track.SetAlbum(&album));
        ASSERT_TRUE(track.Open());
        const std::vector<std::int16_t> got = ReadAll(track);
        std::vector<double> want(10 * kRate);
        for (std::size_t i = 0; i < want.size(); ++i) {
            const double t = double(i) / kRate;
            want[i] = std::trunc(music[i % music.size()] * GainAt(c.musicGain, t));
            if (i >= std::size_t(7 * kRate)) {
                const std::size_t k = i - 7 * kRate;
                const double g = c.soundEnvelope.empty()
                                     ? c.soundGain
                                     : GainAt(c.soundEnvelope, double(k) / kRate);
                want[i] += std::trunc(voice[k] * g);
            }
        }
        ExpectSamples(got, want, 2);
    }
}

// A video slide sounds its clip's own track.
TEST_F(AlbumSound, AVideoSlidePlaysItsClipsSound) {
    CAlbum album;
    AddSlides(album, {{0, 2}, {0.5, 3}});
    const CVideo clip(Path("clip.mkv"));
    album.GetSlide(1)->InsertItem(&clip, -1);
    ASSERT_TRUE(album.GetSlide(1)->IsVideo());
    CAlbumAudioSrc track(kRate, 1, 16);
    ASSERT_TRUE(track.SetAlbum(&album));
    ASSERT_TRUE(track.Open());
    const std::vector<std::int16_t> got = ReadAll(track);
    std::vector<double> want(std::size_t(5.5 * kRate), 0.0);
    for (std::size_t k = 0; k < std::size_t(kRate); ++k)
        want[2 * kRate + k] = voice[k];
    ExpectSamples(got, want, 0);
}

// Two lowerings that overlap: where they meet the music keeps to the lower.
TEST_F(AlbumSound, OverlappingLoweringsKeepTheLowerLevel) {
    CAlbum album;
    AddSlides(album, {{0, 5}, {0, 5}});
    ASSERT_TRUE(album.InsertMusicFile(Path("music.wav"), -1));
    SetFlags(album, ALBUM_MUSIC_LOOP);
    // 1 s to 6 s, played on past its slide, at half, with ramps of 0.5 s.
    CSlide& first = GiveSound(album, 0, "voice.wav", 1.0);
    first.SetSoundPlayThrough(TRUE);
    first.SetMusicLevel(0.5);
    first.SetMusicRamp(FALSE, 0.5);
    first.SetMusicRamp(TRUE, 0.5);
    // 5 s to 10 s at a quarter, ramps of 1 s.
    CSlide& second = GiveSound(album, 1, "voice.wav", 0.0);
    second.SetMusicLevel(0.25);
    second.SetMusicRamp(FALSE, 1);
    second.SetMusicRamp(TRUE, 1);

    CAlbumAudioSrc track(kRate, 1, 16);
    ASSERT_TRUE(track.SetAlbum(&album));
    ASSERT_TRUE(track.Open());
    const std::vector<std::int16_t> got = ReadAll(track);
    // Each lowering's own ramps, except that inside the other one: the first
    // ends at a quarter (the second's level at 6 s) and the second starts at
    // half (the first's level at 5 s).
    const std::vector<std::pair<double, double>> musicGain = {{1, 1},    {1.5, 0.5}, {5.5, 0.5},
                                                              {6, 0.25}, {9, 0.25},  {10, 1}};
    std::vector<double> want(10 * kRate);
    for (std::size_t i = 0; i < want.size(); ++i) {
        want[i] = std::trunc(music[i % music.size()] * GainAt(musicGain, double(i) / kRate));
        if (i >= std::size_t(kRate) && i < std::size_t(6 * kRate))
            want[i] += voice[i - kRate];
        if (i >= std::size_t(5 * kRate))
            want[i] += voice[i - 5 * kRate];
    }
    ExpectSamples(got, want, 2);
}

// The closing silence carries the track to the album's end; without music
// or a usable sound there is no track at all.
TEST_F(AlbumSound, TheClosingSilenceEndsTheTrackAtTheAlbumsEnd) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> slides;
        bool withMusic;
        int soundSlide;  // -1 none
        double offset;
        std::int64_t length;
        std::int64_t soundFrom, soundTo;  // samples of the short tone heard
    };
    const Case cases[] = {
        {"a short sound, then silence",
         {{0.5, 3}, {0.5, 6}},
         false,
         0,
         0.25,
         10 * kRate,
         2000,
         18000},
        {"a sound that has no time left in its slide",
         {{0, 1}, {0, 9}},
         false,
         0,
         1.5,
         10 * kRate,
         0,
         0},
        // Never before its slide: a negative offset counts as none.
        {"a negative offset", {{0.5, 3}, {0.5, 6}}, false, 0, -0.5, 10 * kRate, 0, 16000},
        {"nothing to hear", {{0, 10}}, false, -1, 0, 0, 0, 0},
        // Shorter than a second: the silence is as long as the album.
        {"an album shorter than a second", {{0.1, 0.5}}, true, -1, 0, 4800, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAlbum album;
        AddSlides(album, c.slides);
        if (c.withMusic) {
            ASSERT_TRUE(album.InsertMusicFile(Path("music.wav"), -1));
            album.SetMusicVolume(0);
        }
        if (c.soundSlide >= 0)
            GiveSound(album, c.soundSlide, "short.wav", c.offset);
        CAlbumAudioSrc track(kRate, 1, 16);
        ASSERT_TRUE(track.SetAlbum(&album));
        EXPECT_EQ(track.GetLength(), c.length);
        if (c.length == 0)
            continue;
        ASSERT_TRUE(track.Open());
        const std::vector<std::int16_t> got = ReadAll(track);
        std::vector<double> want(static_cast<std::size_t>(c.length), 0.0);
        for (std::int64_t i = c.soundFrom; i < c.soundTo; ++i)
            want[std::size_t(i)] = shortTone[std::size_t(i - c.soundFrom)];
        ExpectSamples(got, want, 0);
    }
}

// On a clock the slides' sounds start with their slides' frames and the
// track lasts exactly as long as the album's frames.
TEST_F(AlbumSound, OnAFrameClockTheTrackMatchesTheAlbumsFramesToTheSample) {
    // Times that fall between frames at both rates.
    const std::vector<std::pair<double, double>> slides = {{0.37, 2.21}, {0.5, 1.13}, {0.29, 3.07}};
    const double closing = 0.77;
    const double offset = 0.13;
    for (const double fps : {25.0, 30000.0 / 1001.0}) {
        for (const int rate : {kRate, 48000}) {
            SCOPED_TRACE(testing::Message() << fps << " fps, " << rate << " Hz");
            CAlbum album;
            AddSlides(album, slides, closing);
            ASSERT_TRUE(album.InsertMusicFile(Path("music.wav"), -1));
            album.SetMusicVolume(0);
            GiveSound(album, 1, "voice.wav", offset).SetSoundPlayThrough(TRUE);

            // The frames as the album director counts them.
            double t = 0;
            std::vector<int> slideStarts;
            for (auto [transition, picture] : slides) {
                slideStarts.push_back(static_cast<int>(t * fps + 0.5));
                t += transition;
                t += picture;
            }
            const int frames = static_cast<int>((t + closing) * fps + 0.5);
            const auto samples =
                static_cast<std::int64_t>(std::llround(frames * double(rate) / fps));

            CAlbumAudioSrc track(rate, 1, 16, fps);
            ASSERT_TRUE(track.SetAlbum(&album));
            EXPECT_EQ(track.GetLength(), samples);
            ASSERT_TRUE(track.Open());
            const std::vector<std::int16_t> got = ReadAll(track);
            ASSERT_EQ(std::int64_t(got.size()), samples);
            if (rate != kRate)
                continue;  // resampled: only the length is exact
            const auto from =
                static_cast<std::int64_t>(std::trunc(rate * (slideStarts[1] / fps + offset) + 0.5));
            for (std::int64_t i = 0; i < samples; ++i) {
                const std::int64_t k = i - from;
                const int want = k >= 0 && k < std::int64_t(voice.size()) ? voice[k] : 0;
                ASSERT_EQ(got[i], want) << "sample " << i << ", the sound starts at " << from;
            }
        }
    }
}

// Albums joined one after the other run on one timeline: the second one's
// sounds and its end fall on the frames of the joined album.
TEST_F(AlbumSound, JoinedAlbumsFollowTheFramesOfTheJoinedTimeline) {
    const double fps = 30000.0 / 1001.0;
    CAlbum albums[2];
    for (CAlbum& album : albums) {
        AddSlides(album, {{0.37, 2.21}, {0.5, 1.13}}, 0.77);
        GiveSound(album, 1, "short.wav", 0.13);
    }
    const double first = albums[0].GetDuration();
    CAlbumAudioSrc track(kRate, 1, 16, fps);
    ASSERT_TRUE(track.Build(&albums[0], 0));
    ASSERT_TRUE(track.Build(&albums[1], first));

    // The running seconds go on across the join; each time takes its frame.
    auto onFrame = [&](double t) { return static_cast<int>(t * fps + 0.5) / fps; };
    const double ends[] = {onFrame(first), onFrame(first + albums[1].GetDuration())};
    const double sounds[] = {onFrame(0.37 + 2.21), onFrame(first + 0.37 + 2.21)};
    EXPECT_EQ(track.GetLength(), std::llround(ends[1] * kRate));
    ASSERT_TRUE(track.Open());
    const std::vector<std::int16_t> got = ReadAll(track);
    std::vector<double> want(std::size_t(std::llround(ends[1] * kRate)), 0.0);
    for (const double at : sounds) {
        const auto from = static_cast<std::size_t>(std::trunc(kRate * (at + 0.13) + 0.5));
        for (std::size_t k = 0; k < shortTone.size(); ++k)
            want[from + k] = shortTone[k];
    }
    ExpectSamples(got, want, 0);
}

// Seeking gives what reading straight through gives; a track already built
// keeps its sound when the album changes, until it is built again.
TEST_F(AlbumSound, SeeksAndRebuildsGiveTheSameSound) {
    CAlbum album;
    AddSlides(album, {{0, 6}, {0, 4}});
    ASSERT_TRUE(album.InsertMusicFile(Path("music.wav"), -1));
    GiveSound(album, 1, "voice.wav", 1.0).SetMusicLevel(0.5);
    CAlbumAudioSrc track(kRate, 1, 16);
    ASSERT_TRUE(track.SetAlbum(&album));
    ASSERT_TRUE(track.Open());
    const std::vector<std::int16_t> straight = ReadAll(track);
    ASSERT_EQ(straight.size(), 10u * kRate);
    for (const std::int64_t at :
         {std::int64_t(0), std::int64_t(31999), std::int64_t(56789), std::int64_t(79990)}) {
        ASSERT_EQ(track.Seek(at, 0), at);
        const std::vector<std::int16_t> rest = ReadAll(track);
        ASSERT_EQ(rest.size(), straight.size() - std::size_t(at)) << at;
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), straight.begin() + at)) << at;
    }
    EXPECT_EQ(track.Seek(0, 1), 10 * kRate);
    EXPECT_TRUE(ReadAll(track).empty());
    track.Close();

    album.SetMusicVolume(10);
    album.GetSlide(1)->SetSoundOffset(0);
    ASSERT_TRUE(track.Open());
    EXPECT_EQ(ReadAll(track), straight);
    track.Close();
    ASSERT_TRUE(track.SetAlbum(&album));  // built again: now it changes
    ASSERT_TRUE(track.Open());
    EXPECT_NE(ReadAll(track), straight);
}

// The frames of the slides and transitions on a 25 frames/s clock.
TEST(AlbumTimingTest, SlidesAndTransitionsFallOnTheFramesOfTheTimeline) {
    CAlbum album;
    for (int i = 0; i < 3; ++i) {
        CSlide slide;
        slide.SetTransitionTime(1);
        slide.SetPictureTime(3);
        slide.SetTransition(i == 2 ? "next" : "mine");
        album.InsertSlideCopy(&slide, -1);
    }
    const double closing = 1;
    album.SetTransition("closing", &closing);
    struct Case {
        int first, count;
        BOOL withEnds;
        std::vector<std::array<int, 3>> slides;
        int closingStart, total;
        std::string closingName;
    };
    const Case cases[] = {
        {0, 2, TRUE, {{0, 25, 100}, {100, 125, 200}}, 200, 225, "next"},
        {0, 2, FALSE, {{0, 0, 100}, {100, 125, 225}}, 225, 225, "next"},
        {1, -1, TRUE, {{0, 25, 100}, {100, 125, 200}}, 200, 225, "closing"},
        {3, -1, TRUE, {}, 0, 0, ""},
        {0, 0, TRUE, {}, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.count << " ends " << c.withEnds);
        const AlbumTiming timing = MakeAlbumTiming(&album, 25, c.first, c.count, c.withEnds);
        ASSERT_EQ(timing.slides.size(), c.slides.size());
        for (std::size_t i = 0; i < c.slides.size(); ++i) {
            EXPECT_EQ(timing.slides[i].slide, album.GetSlide(c.first + int(i)));
            EXPECT_EQ(timing.slides[i].transitionStart, c.slides[i][0]) << i;
            EXPECT_EQ(timing.slides[i].pictureStart, c.slides[i][1]) << i;
            EXPECT_EQ(timing.slides[i].pictureEnd, c.slides[i][2]) << i;
        }
        EXPECT_EQ(timing.closingStart, c.closingStart);
        EXPECT_EQ(timing.totalFrames, c.total);
        EXPECT_EQ(timing.closingName, c.closingName);
    }
    EXPECT_EQ(MakeAlbumTiming(nullptr, 25).totalFrames, 0);
}
