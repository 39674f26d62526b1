// The audio clock against a real player on the silent device.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "core/model/Album.h"
#include "core/model/Slide.h"
#include "core/render/AlbumAudioSrc.h"
#include "core/render/AlbumTiming.h"
#include "core/render/TimerAudio.h"
#include "media/audio/AudioPlay.h"
#include "platform/win/Window.h"
#include "tests/core/model/SoundFixtures.h"
#include "tests/core/render/ClockFixtures.h"
#include "tests/media/audio/TestSources.h"
#include "tests/support/TempDir.h"

namespace {

using namespace clocktest;

constexpr UINT kStarted = WM_USER + 10;
constexpr UINT kStopped = WM_USER + 12;

class Owner : public CMsgTarget {
public:
    Owner() { CreateHandle(); }
    ~Owner() override { DestroyWindow(); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == kStarted)
            ++started;
        else if (msg == kStopped)
            stops.push_back(static_cast<int>(wParam));
        return CMsgTarget::WindowProc(msg, wParam, lParam);
    }
    int started = 0;
    std::vector<int> stops;
};

class AudioClock : public testing::Test {
protected:
    void SetUp() override {
        setenv("PIXVANE_SOUND", "silent", 1);
        ASSERT_TRUE(sound.Open(owner.GetSafeHwnd(), 0));
    }

    // A 25 frames/s clock over the player.
    void Prepare(CTimerAudio& clock, int frames, CAudioPlay2* p) {
        ASSERT_TRUE(clock.SetInterval(40));
        ASSERT_TRUE(clock.SetFrameCount(frames));
        clock.SetNotify(&listener);
        EXPECT_TRUE(clock.SetAudioPlayer(p));
        ASSERT_TRUE(clock.SetPosition(0, TRUE));
    }

    Owner owner;
    CDirectSound sound;
    Listener listener;
};

TEST_F(AudioClock, FollowsThePlayersTimeAndSeeksIt) {
    CGenSrc src(3 * 8000, Ramp, 8000, 2, 16);
    CAudioPlay2 player(0, kStarted, kStopped);
    ASSERT_TRUE(player.Open(&src, &sound));
    CTimerAudio clock(FALSE);
    Prepare(clock, 100, &player);  // longer than the sound
    // Each tick takes the sound's time: after two more ticks the clock stands
    // between the sound's times before and after them, however late the
    // ticks came.
    const auto followsTheSound = [&] {
        double before = 0, after = 0;
        ASSERT_TRUE(player.GetTime(&before));
        const int ticks = listener.FrameCalls();
        ASSERT_TRUE(PumpMessagesUntil([&] { return listener.FrameCalls() >= ticks + 2; }, 10000));
        const int position = clock.GetPosition();
        ASSERT_TRUE(player.GetTime(&after));
        EXPECT_GE(position, static_cast<int>(before * 25 + 0.5)) << "from " << before;
        EXPECT_LE(position, static_cast<int>(after * 25 + 0.5)) << "to " << after;
    };
    ASSERT_TRUE(clock.Start());
    EXPECT_TRUE(player.IsPlaying());
    for (int i = 0; i < 4; ++i) {
        PumpMessages(100);
        followsTheSound();
    }
    const auto seeked = std::chrono::steady_clock::now();
    ASSERT_TRUE(clock.SetPosition(50, TRUE));
    double t;
    ASSERT_TRUE(player.GetTime(&t));
    const double since =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - seeked).count();
    EXPECT_GE(t, 2.0);
    EXPECT_LT(t, 2.0 + since + 0.05);  // no more heard than the time since
    followsTheSound();
    EXPECT_GE(clock.GetPosition(), 50);

    // The sound ends first; the clock then steps to its own end.
    ASSERT_TRUE(Eventually([&] { return listener.finished == 1; }, 5000ms));
    EXPECT_EQ(clock.GetPosition(), 99);
    EXPECT_TRUE(clock.Stop());
    PumpMessages(50);
    EXPECT_EQ(owner.stops, (std::vector<int>{CAudioPlay2::kStopEnd}));
    EXPECT_EQ(listener.finished, 1);
}

// The sound is shorter, or longer, than the clock's frames: either way the
// clock and the sound go back to the start together, and it never finishes.
TEST_F(AudioClock, LoopingRestartsTheSoundAtTheEnd) {
    struct Case {
        double soundSeconds;
        bool soundEndsFirst;
    };
    for (Case c : {Case{0.6, true}, Case{2.0, false}}) {
        SCOPED_TRACE(c.soundSeconds);
        owner.started = 0;
        owner.stops.clear();
        CGenSrc src(static_cast<std::int64_t>(c.soundSeconds * 8000), Ramp, 8000, 2, 16);
        CAudioPlay2 player(0, kStarted, kStopped);
        ASSERT_TRUE(player.Open(&src, &sound));
        Listener fresh;
        CTimerAudio clock(TRUE);
        Prepare(clock, 15, &player);  // 0.6 s
        clock.SetNotify(&fresh);
        ASSERT_TRUE(clock.Start());
        ASSERT_TRUE(PumpMessagesUntil([&] { return Wraps(fresh.Frames()) >= 2; }, 15000));
        EXPECT_EQ(fresh.finished, 0);
        double t;
        if (c.soundEndsFirst) {
            EXPECT_GE(owner.started, 2);  // played again after an end
        } else {
            EXPECT_EQ(owner.started, 1);  // seeked back while playing
            ASSERT_TRUE(player.GetTime(&t));
            EXPECT_LT(t, 0.7);
        }
        EXPECT_TRUE(clock.Stop());
        EXPECT_FALSE(player.IsPlaying());
        PumpMessages(50);
        if (!c.soundEndsFirst) {
            EXPECT_EQ(owner.stops, (std::vector<int>{CAudioPlay2::kStopProgram}));
        }
    }
}

// No player, or one that cannot play: the clock steps by itself.
TEST_F(AudioClock, WithoutSoundItStepsLikeARealTimeClock) {
    CAudioPlay2 unopened;
    for (CAudioPlay2* p : {static_cast<CAudioPlay2*>(nullptr), &unopened}) {
        SCOPED_TRACE(p ? "unopened player" : "no player");
        Listener fresh;
        CTimerAudio clock(FALSE);
        ASSERT_TRUE(clock.SetInterval(2));
        ASSERT_TRUE(clock.SetFrameCount(5));
        clock.SetAudioPlayer(p);
        clock.SetNotify(&fresh);
        ASSERT_TRUE(clock.SetPosition(0, TRUE));
        ASSERT_TRUE(clock.Start());
        ASSERT_TRUE(Eventually([&] { return fresh.finished == 1; }));
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(clock.Stop());
        EXPECT_EQ(fresh.finished, 1);
        EXPECT_EQ(fresh.Frames(), (std::vector<int>{1, 2, 3, 4}));
    }
}

// Between ticks the clock is brought forward to the sound heard, its layer
// drawing that frame before it returns; it never runs past the end, which
// stays the ticks' to tell, never goes back, and waits for a slow layer only
// as long as it is given.
TEST_F(AudioClock, CatchesUpWithTheSoundBetweenTicks) {
    CGenSrc src(3 * 8000, Ramp, 8000, 2, 16);
    CAudioPlay2 player(0, kStarted, kStopped);
    ASSERT_TRUE(player.Open(&src, &sound));
    CTimerAudio clock(FALSE);
    Layer layer;
    layer.Attach(clock);
    EXPECT_FALSE(clock.CatchUp(1000));  // no player
    for (int frames : {100, 5}) {
        SCOPED_TRACE(frames);
        Prepare(clock, frames, &player);
        EXPECT_FALSE(clock.CatchUp(1000));  // not playing
        ASSERT_TRUE(player.Play());         // the sound alone: the clock does not tick
        PumpMessages(300);
        // The first draw is slow: the sound passes two frames meanwhile.
        std::atomic<int> slow{1};
        layer.onDraw = [&](int) {
            if (slow.exchange(0))
                std::this_thread::sleep_for(100ms);
        };
        double before = 0, after = 0;
        ASSERT_TRUE(player.GetTime(&before));
        EXPECT_TRUE(clock.CatchUp(1000));
        ASSERT_TRUE(player.GetTime(&after));
        layer.onDraw = nullptr;
        const int position = clock.GetPosition();
        if (frames == 100) {
            EXPECT_GE(position, static_cast<int>(before * 25 + 0.5) + 2);
            EXPECT_LE(position, static_cast<int>(after * 25 + 0.5));
            EXPECT_EQ(layer.Drawn().back(), position);
        } else {
            EXPECT_EQ(position, 0);
        }
        player.Pause();
    }
    EXPECT_TRUE(listener.Frames().empty());
    EXPECT_EQ(listener.finished, 0);

    // Ahead of the sound it stays; a layer that does not finish is waited for
    // no longer than asked.
    Prepare(clock, 100, &player);
    ASSERT_TRUE(player.Play());
    ASSERT_TRUE(clock.CTimerBase::SetPosition(60, TRUE));  // the player not seeked
    EXPECT_TRUE(clock.CatchUp(1000));
    EXPECT_EQ(clock.GetPosition(), 60);
    const int drawn = static_cast<int>(layer.Drawn().size());
    layer.Hold();
    ASSERT_TRUE(clock.CTimerBase::SetPosition(10, FALSE));
    ASSERT_TRUE(layer.WaitEntered(drawn + 1));
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(clock.CatchUp(30));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    layer.Release(100);
    player.Pause();
}

// An album's sound track played under its frames: the clock keeps to the
// sound, which is heard whole and in order.
TEST_F(AudioClock, PlaysAnAlbumsSoundTrackUnderItsFrames) {
    pixvane::test::TempDir dir;
    std::vector<std::int16_t> saw(8000);  // 1 s, looped by the album
    for (std::size_t i = 0; i < saw.size(); ++i)
        saw[i] = static_cast<std::int16_t>(100 + (i * 37) % 5000);
    pixvane::test::WriteFileBytes(dir / "saw.wav", pixvane::test::PcmWav(saw));
    CAlbum album;
    for (int i = 0; i < 2; ++i) {
        CSlide slide;
        slide.SetTransitionTime(0.23);
        slide.SetPictureTime(0.61);
        album.InsertSlideCopy(&slide, -1);
    }
    const double closing = 0.31;
    album.SetTransition("", &closing);
    ASSERT_TRUE(album.InsertMusicFile((dir / "saw.wav").string(), -1));
    const int frames = MakeAlbumTiming(&album, 25).totalFrames;
    ASSERT_EQ(frames, 50);

    CAlbumAudioSrc track(8000, 1, 16, 25);
    ASSERT_TRUE(track.SetAlbum(&album));
    ASSERT_EQ(track.GetLength(), frames * 8000 / 25);
    ASSERT_TRUE(track.Open());
    const std::vector<std::int16_t> whole = ReadAll16(track, 4000);
    track.Close();

    std::mutex mutex;
    std::vector<std::int16_t> heard;
    sound.GetDevice()->SetMonitor(
        [&](IDirectSoundBuffer*, const std::uint8_t* data, std::size_t n) {
            std::lock_guard lock(mutex);
            const auto* s = reinterpret_cast<const std::int16_t*>(data);
            heard.insert(heard.end(), s, s + n / 2);
        });
    CAudioPlay2 player(0, kStarted, kStopped);
    ASSERT_TRUE(player.Open(&track, &sound));
    CTimerAudio clock(FALSE);
    Prepare(clock, frames, &player);
    ASSERT_TRUE(clock.Start());
    // The clock never runs ahead of the sound; it may lag a timer tick, and
    // on a loaded machine a tick now and then comes late, so the typical
    // lag is what is held to a few frames.
    double t;
    std::vector<double> lags;
    while (player.GetTime(&t) && t < 1.5) {
        PumpMessages(60);
        const double before = t * 25;
        const double position = clock.GetPosition();
        player.GetTime(&t);
        EXPECT_LE(position, t * 25 + 5.0) << "at " << t;
        lags.push_back(before - position);
    }
    ASSERT_FALSE(lags.empty());
    std::nth_element(lags.begin(), lags.begin() + lags.size() / 2, lags.end());
    EXPECT_LE(lags[lags.size() / 2], 5.0);
    ASSERT_TRUE(Eventually([&] { return listener.finished == 1; }, 5000ms));
    EXPECT_EQ(clock.GetPosition(), frames - 1);
    EXPECT_TRUE(clock.Stop());
    player.Close();

    // All but the last quarter second, which may go unheard, then silence.
    std::lock_guard lock(mutex);
    ASSERT_GE(heard.size(), whole.size() - 2000);
    for (std::size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], i < whole.size() ? whole[i] : 0) << "sample " << i;
}

}  // namespace
