// The audio clock against a real player on the silent device.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/render/TimerAudio.h"
#include "media/audio/AudioPlay.h"
#include "platform/win/Window.h"
#include "tests/core/render/ClockFixtures.h"
#include "tests/media/audio/TestSources.h"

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
    ASSERT_TRUE(clock.Start());
    EXPECT_TRUE(player.IsPlaying());
    double t;
    for (int i = 0; i < 4; ++i) {
        PumpMessages(100);
        ASSERT_TRUE(player.GetTime(&t));
        // A tick is an interval or so behind the sound.
        EXPECT_NEAR(clock.GetPosition(), t * 25, 5.0) << "at " << t;
    }
    ASSERT_TRUE(clock.SetPosition(50, TRUE));
    ASSERT_TRUE(player.GetTime(&t));
    EXPECT_GE(t, 2.0);
    EXPECT_LT(t, 2.3);
    PumpMessages(200);
    ASSERT_TRUE(player.GetTime(&t));
    EXPECT_GE(clock.GetPosition(), 50);
    EXPECT_NEAR(clock.GetPosition(), t * 25, 5.0);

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

}  // namespace
