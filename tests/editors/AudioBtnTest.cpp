// The sound play button on Qt's offscreen platform, sound on the silent
// device (paced by the clock, as a sound card would be).
#include <gtest/gtest.h>

#include <string>

#include "core/model/MusicFile.h"
#include "editors/CtrlAudioBtn.h"
#include "tests/editors/AudioFixtures.h"
#include "tests/editors/PreviewFixtures.h"

namespace {

using namespace audiotest;
using pixvane::test::WriteFileBytes;
using previewtest::PumpUntil;
using AudioBtn = AudioTest;

TEST_F(AudioBtn, PlayButtonPlaysStopsOnTheNextClickAndTellsItsOwner) {
    Owner owner;
    CMusicFile track;
    track.SetFile(Wav("half.wav", 0.6), TRUE);
    CCtrlAudioBtn button;
    button.Create("", kChild, RECT{0, 0, 24, 24}, &owner, 1);
    button.SetNotifyMessages(kStarted, kStopped, kAsk, kPosition);
    button.SetMusicFile(&track);

    Click(button);
    ASSERT_TRUE(PumpUntil([&] { return owner.Count(kStarted) == 1; }));
    EXPECT_TRUE(button.IsPlaying());
    EXPECT_TRUE(button.ShowsStopIcon());
    EXPECT_EQ(owner.Count(kAsk), 1);
    // A click while it plays is a stop, not a new start.
    Click(button);
    ASSERT_TRUE(PumpUntil([&] { return owner.Count(kStopped) == 1; }));
    previewtest::Pump(100);
    EXPECT_FALSE(button.IsPlaying());
    EXPECT_FALSE(button.ShowsStopIcon());
    EXPECT_EQ(owner.Count(kStarted), 1);
    EXPECT_EQ(owner.Count(kAsk), 1);

    // Played to its end: the positions heard, then the stop.
    Click(button);
    ASSERT_TRUE(PumpUntil([&] { return owner.Count(kStopped) == 2; }, 5000));
    EXPECT_EQ(owner.Count(kStarted), 2);
    EXPECT_GE(owner.Count(kPosition), 1);
    EXPECT_FALSE(button.ShowsStopIcon());
}

TEST_F(AudioBtn, PlayButtonPlaysOnlyAUsableTrackTheOwnerAllows) {
    const std::string good = Wav("good.wav", 2);
    const std::string bad = (dir / "bad.wav").string();
    WriteFileBytes(bad, "not a sound");
    struct Case {
        const char* what;
        std::string path;  // "-" for no track at all
        LRESULT askAnswer;
        bool plays;
    } cases[] = {
        {"usable", good, 0, true},
        {"refused by the owner", good, 1, false},
        {"no track", "-", 0, false},
        {"no file", "", 0, false},
        {"a file that does not open", bad, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Owner owner;
        owner.askAnswer = c.askAnswer;
        // Another player that plays meanwhile: every click stops it.
        CMusicFile other;
        other.SetFile(good, TRUE);
        CCtrlAudioBtn playing;
        playing.Create("", kChild, RECT{30, 0, 54, 24}, &owner, 2);
        playing.SetMusicFile(&other);
        Click(playing);
        ASSERT_TRUE(PumpUntil([&] { return playing.IsPlaying(); }));

        CMusicFile track;
        if (c.path != "-")
            track.SetFile(c.path, TRUE);
        CCtrlAudioBtn button;
        button.Create("", kChild, RECT{0, 0, 24, 24}, &owner, 1);
        button.SetNotifyMessages(kStarted, kStopped, kAsk, kPosition);
        button.SetMusicFile(c.path == "-" ? nullptr : &track);
        Click(button);
        EXPECT_FALSE(playing.IsPlaying());
        EXPECT_EQ(button.IsPlaying(), c.plays);
        previewtest::Pump(50);
        EXPECT_EQ(owner.Count(kStarted), c.plays ? 1 : 0);
        button.Stop();
    }
}

}  // namespace
