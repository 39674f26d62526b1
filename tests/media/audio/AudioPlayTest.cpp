// Playback through the silent device: what is heard, when, and what the
// owner's window is told.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "media/audio/AudioPlay.h"
#include "media/audio/DirectSound.h"
#include "platform/win/Window.h"
#include "tests/media/audio/TestSources.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT kPosition = WM_USER + 11;
constexpr UINT kStarted = WM_USER + 10;
constexpr UINT kStopped = WM_USER + 12;
constexpr int kRate = 8000;

struct Message {
    UINT msg;
    WPARAM wParam;
    double at;  // seconds since the window was made
};

float AsFloat(WPARAM w) {
    const auto bits = static_cast<std::uint32_t>(w);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

class Owner : public CMsgTarget {
public:
    Owner() { CreateHandle(); }
    ~Owner() override { DestroyWindow(); }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg < WM_USER)
            return CMsgTarget::WindowProc(msg, wParam, lParam);
        got.push_back({msg, wParam, Seconds()});
        return 0;
    }
    double Seconds() const { return std::chrono::duration<double>(Clock::now() - m_made).count(); }
    int Count(UINT msg) const {
        int n = 0;
        for (const Message& m : got)
            n += m.msg == msg;
        return n;
    }
    bool WaitFor(UINT msg, int count, DWORD ms) {
        return PumpMessagesUntil([&] { return Count(msg) >= count; }, ms);
    }

    std::vector<Message> got;

private:
    Clock::time_point m_made = Clock::now();
};

// Stereo frames that say which frame and which source they are: left is
// the frame modulo 20000, right the source's tag * 1000 plus the frame / 20000.
std::unique_ptr<CGenSrc> Tagged(double seconds, int tag) {
    return std::make_unique<CGenSrc>(
        static_cast<std::int64_t>(seconds * kRate),
        [tag](std::int64_t f, int c) {
            return c == 0 ? static_cast<int>(f % 20000) : tag * 1000 + static_cast<int>(f / 20000);
        },
        kRate, 2, 16);
}

struct Heard {
    int tag;     // 0 for silence
    long frame;  // -1 for silence
};

class Playback : public testing::Test {
protected:
    void SetUp() override {
        setenv("PIXVANE_SOUND", "silent", 1);
        ASSERT_TRUE(sound.Open(owner.GetSafeHwnd(), 0));
        sound.GetDevice()->SetMonitor(
            [this](IDirectSoundBuffer*, const std::uint8_t* data, std::size_t bytes) {
                std::lock_guard lock(m_mutex);
                const auto* s = reinterpret_cast<const std::int16_t*>(data);
                for (std::size_t i = 0; i + 1 < bytes / 2; i += 2) {
                    if (s[i] == 0 && s[i + 1] == 0)
                        m_heard.push_back({0, -1});
                    else
                        m_heard.push_back({s[i + 1] / 1000, (s[i + 1] % 1000) * 20000L + s[i]});
                }
            });
    }

    // The frames of one source in the order they were heard, silence left out.
    std::vector<long> HeardOf(int tag) {
        std::lock_guard lock(m_mutex);
        std::vector<long> frames;
        for (const Heard& h : m_heard)
            if (h.tag == tag)
                frames.push_back(h.frame);
        return frames;
    }

    Owner owner;
    CDirectSound sound;

private:
    std::mutex m_mutex;
    std::vector<Heard> m_heard;
};

TEST_F(Playback, TheBufferHoldsTwoSecondsAndOpenFailsOnWhatCannotPlay) {
    struct Case {
        int rate, channels, bits;
        std::int64_t frames;
        bool failOpen;
        BOOL opens;
        DWORD bufferBytes;
    };
    const Case cases[] = {
        {44100, 2, 16, 44100, false, TRUE, 352800}, {22050, 1, 8, 100, false, TRUE, 44100},
        {8000, 2, 16, 100, true, FALSE, 0},     // the source does not open
        {8000, 2, 16, 0, false, FALSE, 64000},  // nothing to fill with
        {8000, 2, 24, 100, false, FALSE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << "/" << c.channels << "/" << c.bits);
        CGenSrc src(c.frames, Ramp, c.rate, c.channels, c.bits);
        src.failOpen = c.failOpen;
        CAudioPlay2 player;
        EXPECT_EQ(player.Open(&src, &sound), c.opens);
        EXPECT_EQ(player.GetBufferSize(), c.bufferBytes);
    }
    CDirectSound closed;
    CGenSrc src(100, Ramp);
    CAudioPlay2 player;
    EXPECT_FALSE(player.Open(&src, &closed));
    EXPECT_FALSE(player.Play());
}

// Longer than the buffer, so the refills wrap around it.
TEST_F(Playback, PlaysTheWholeSoundInOrderAtTheRealRateAndEndsWithReasonZero) {
    auto src = Tagged(2.5, 1);
    CAudioPlay2 player(kPosition, kStarted, kStopped);
    ASSERT_TRUE(player.Open(src.get(), &sound));
    const double beforePlay = owner.Seconds();
    ASSERT_TRUE(player.Play());
    double t = -1;
    ASSERT_TRUE(player.GetTime(&t));
    // A full buffer is two seconds ahead of what is heard.
    EXPECT_LT(t, owner.Seconds() - beforePlay + 0.05);

    // The time heard is the sound the device has taken, never runs ahead of
    // the wall clock from when the device got going, and never jumps back. A
    // loaded machine may hear it late, so it is not held to the wall clock
    // from below.
    double base = -1;  // wall clock minus time heard at the first sound, or less
    double last = 0;
    while (player.IsPlaying() && owner.Seconds() - beforePlay < 30) {
        PumpMessages(100);
        const double wallBefore = owner.Seconds();
        const std::size_t heardBefore = HeardOf(1).size();
        if (!player.GetTime(&t))
            break;
        const std::size_t heardAfter = HeardOf(1).size();
        const double wallAfter = owner.Seconds();
        EXPECT_GE(t, last);
        EXPECT_GE(t, double(heardBefore) / kRate - 0.05) << "at " << t;
        EXPECT_LE(t, double(heardAfter) / kRate + 0.05) << "at " << t;
        if (base < 0 && t > 0)
            base = wallBefore - t;
        if (base >= 0) {
            EXPECT_LT(t, (wallAfter - base) + 0.1) << "at " << wallAfter - base;
        }
        last = t;
    }
    ASSERT_GE(base, 0);
    ASSERT_TRUE(owner.WaitFor(kStopped, 1, 3000));
    EXPECT_FALSE(player.GetTime(&t));

    ASSERT_GE(owner.got.size(), 3u);
    EXPECT_EQ(owner.got.front().msg, kStarted);
    EXPECT_EQ(owner.got.back().msg, kStopped);
    EXPECT_EQ(owner.got.back().wParam, WPARAM(CAudioPlay2::kStopEnd));
    // Less than a quarter second was left to hear when it stopped.
    EXPECT_GT(owner.got.back().at - base, 2.5 - 0.25 - 0.05);
    float heard = 0;
    for (const Message& m : owner.got)
        if (m.msg == kPosition) {
            EXPECT_GE(AsFloat(m.wParam), heard);
            heard = AsFloat(m.wParam);
        }
    EXPECT_GE(owner.Count(kPosition), 5);  // four a second
    EXPECT_LE(heard, 2.5f);

    // In order and never again: nothing loops. The last quarter second may
    // go unheard.
    const std::vector<long> frames = HeardOf(1);
    ASSERT_GE(frames.size(), 18000u);
    ASSERT_LE(frames.size(), 20000u);
    for (std::size_t f = 0; f < frames.size(); ++f)
        ASSERT_EQ(frames[f], long(f));

    const std::size_t messages = owner.got.size();
    PumpMessages(400);
    EXPECT_EQ(owner.got.size(), messages);
}

// Refills that run late once the sound has been read to its end (here one
// that stalls over the end) leave silence behind it, never what the buffer
// held before.
TEST_F(Playback, ALateRefillAfterTheEndPlaysSilenceNotOldSound) {
    class StallsAtTheEnd : public CGenSrc {
    public:
        using CGenSrc::CGenSrc;
        std::int64_t GetLength() override {
            if (GetPosition() >= CGenSrc::GetLength() && ++m_atEnd == 6)
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
            return CGenSrc::GetLength();
        }

    private:
        int m_atEnd = 0;
    };
    // Read to its end by whole refills, so no short read silences anything.
    StallsAtTheEnd src(
        20000, [](std::int64_t f, int c) { return c == 0 ? int(f % 20000) : 1000; }, kRate, 2, 16);
    CAudioPlay2 player(kPosition, kStarted, kStopped);
    ASSERT_TRUE(player.Open(&src, &sound));
    ASSERT_TRUE(player.Play());
    ASSERT_TRUE(owner.WaitFor(kStopped, 1, 8000));
    const std::vector<long> frames = HeardOf(1);
    ASSERT_GE(frames.size(), 18000u);
    for (std::size_t f = 0; f < frames.size(); ++f)
        ASSERT_EQ(frames[f], long(f));
}

TEST_F(Playback, SeekMovesTheTimeAndWhatIsHeard) {
    auto src = Tagged(5, 1);
    CAudioPlay2 player(kPosition, kStarted, kStopped);
    ASSERT_TRUE(player.Open(src.get(), &sound));
    ASSERT_TRUE(player.SeekTime(1.0));  // before playing
    double since = owner.Seconds();
    ASSERT_TRUE(player.Play());
    double t = 0;
    ASSERT_TRUE(player.GetTime(&t));
    EXPECT_GE(t, 1.0);
    EXPECT_LT(t, 1.0 + owner.Seconds() - since + 0.05);
    PumpMessages(300);
    since = owner.Seconds();
    ASSERT_TRUE(player.SeekTime(3.0));  // while playing
    ASSERT_TRUE(player.GetTime(&t));
    EXPECT_GE(t, 3.0);
    EXPECT_LT(t, 3.0 + owner.Seconds() - since + 0.05);
    PumpMessages(300);
    ASSERT_TRUE(player.GetTime(&t));
    const double played = owner.Seconds() - since;
    EXPECT_GT(t, 3.0 + played * 0.8 - 0.1);
    // The device may catch up in one step after a stall of the test's own
    // thread (seen under ThreadSanitizer on a loaded machine): allow a refill.
    EXPECT_LT(t, 3.0 + played + 0.25);
    player.Stop(CAudioPlay2::kStopProgram);

    // 1.0 s on, then from 3.0 s on, each stretch in order.
    const std::vector<long> frames = HeardOf(1);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), 8000);
    std::size_t jump = 1;
    while (jump < frames.size() && frames[jump] == frames[jump - 1] + 1)
        ++jump;
    ASSERT_LT(jump, frames.size());
    EXPECT_EQ(frames[jump], 24000);
    for (std::size_t i = jump + 1; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], frames[i - 1] + 1) << i;

    EXPECT_FALSE(player.SeekTime(9.0));  // past the end: nothing to fill with
}

TEST_F(Playback, APauseStopsWithReasonOneUntilPlayedAgain) {
    auto src = Tagged(5, 1);
    CAudioPlay2 player(kPosition, kStarted, kStopped);
    ASSERT_TRUE(player.Open(src.get(), &sound));
    ASSERT_TRUE(player.Play());
    ASSERT_TRUE(owner.WaitFor(kPosition, 1, 2000));
    CTaskPause::PauseAll(nullptr);
    CTaskPause::ResumeAll();
    double t;
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.GetTime(&t));
    CTaskPause::PauseAll(nullptr);  // already stopped: nothing more told
    PumpMessages(600);
    ASSERT_EQ(owner.Count(kStopped), 1);
    EXPECT_EQ(owner.got.back().msg, kStopped);
    EXPECT_EQ(owner.got.back().wParam, WPARAM(CAudioPlay2::kStopProgram));
    EXPECT_EQ(owner.Count(kStarted), 1);
}

// Stopping one player leaves the other refilling until its own end.
TEST_F(Playback, PlayersOnOneDeviceStopIndependently) {
    auto srcA = Tagged(5, 1);
    auto srcB = Tagged(2.5, 2);
    CAudioPlay2 a(kPosition, kStarted, kStopped);
    CAudioPlay2 b(kPosition + 100, kStarted + 100, kStopped + 100);
    ASSERT_TRUE(a.Open(srcA.get(), &sound));
    ASSERT_TRUE(b.Open(srcB.get(), &sound));
    ASSERT_TRUE(a.Play());
    ASSERT_TRUE(b.Play());
    a.Stop(CAudioPlay2::kStopProgram);
    // Only a refill that still runs finds the end of the sound.
    ASSERT_TRUE(owner.WaitFor(kStopped + 100, 1, 8000));
    EXPECT_EQ(owner.got.back().wParam, WPARAM(CAudioPlay2::kStopEnd));
    EXPECT_EQ(owner.Count(kStopped), 1);
    EXPECT_GE(owner.Count(kPosition + 100), 5);

    const std::vector<long> heardB = HeardOf(2);
    ASSERT_GE(heardB.size(), 18000u);
    for (std::size_t f = 0; f < heardB.size(); ++f)
        ASSERT_EQ(heardB[f], long(f));
}

}  // namespace
