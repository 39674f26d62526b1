/*
 * Checks the estimates of how much room a project takes on disc, in bytes for the menu and in
 * 2048-byte sectors for the whole. Disc type, TV standard and audio format are read from the
 * settings, so each test writes those before it asks for an estimate. Album estimates are first
 * held against streams encoded by ffmpeg. The later tests then use EstimateStreamByteRate as their
 * yardstick and check how lengths, rounding, menu pages, source files and the prelude are added
 * up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/DiscSize.h"
#include "core/model/ModelClasses.h"
#include "core/model/ProjMenu.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/model/Video.h"
#include "services/Settings.h"
#include "platform/codec/CodecPresets.h"
#include "ModelMedia.h"
#include "SoundFixtures.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

using namespace pixvane::test;
using pixvane::model::EstimateStreamByteRate;

namespace {

class DiscSize : public ::testing::Test {
protected:
    void SetUp() override { RegisterModelClasses(); }
};

// A group of one album of one slide (a picture that need not exist) that
// plays for `seconds`, with or without a music track.
CAlbum* AddAlbum(CProject& project, double seconds, bool music) {
    // A new group already contains the album at index 0.
    CAlbum* album = project.NewGroup(nullptr)->GetAlbum(0);
    CSlide* slide = album->InsertPictureFile("/pics/a.jpg", -1);
    slide->SetPictureTime(seconds);
    // Both the slide's and the album's transitions are set to zero so that the album lasts exactly
    // as long as the picture.
    slide->SetTransitionTime(0);
    const double none = 0;
    album->SetTransition(nullptr, &none);
    if (music)
        album->InsertMusic(CMusicFile(), -1);
    // The callers compute their expected sizes from `seconds`, so a different album length would
    // make those sizes meaningless.
    EXPECT_NEAR(album->GetDuration(), seconds, 1e-9);
    return album;
}

// discType is 0 for VCD, 1 for SVCD and 2 for DVD. The audio setting has the opposite sense to
// `pcm`, hence the swap. The values stay in force until the next call, so call this before each
// estimate that needs another disc.
void UseDisc(int discType, int pal, int pcm) {
    WriteSettingInt("DiscType", discType);
    WriteSettingInt("PAL", pal);
    WriteSettingInt("DVDAudioMp2", pcm ? 0 : 1);
}

}  // namespace

// Real streams of the presets, encoded by ffmpeg with the presets' rates
// from busy pictures (so the rate control spends its budget), scaled from
// the clip's length to the album's.
TEST_F(DiscSize, AlbumEstimatesMatchRealStreamsOfThePresets) {
    enum { kSilent, kMpegAudio, kPcm };
    const struct {
        const char* what;
        int discType, pal;
        const char* target;
        int audio;
    } cases[] = {
        {"VCD PAL", 0, 1, "pal-vcd", kMpegAudio},
        {"SVCD PAL", 1, 1, "pal-svcd", kMpegAudio},
        {"DVD PAL", 2, 1, "pal-dvd", kMpegAudio},
        {"DVD PAL linear PCM", 2, 1, "pal-dvd", kPcm},
        {"DVD NTSC silent", 2, 0, "ntsc-dvd", kSilent},
    };
    // kClipSeconds must match the "-t 6" in the ffmpeg arguments. The scale from clip to album is
    // 2700 / 6 = 450.
    constexpr double kClipSeconds = 6, kAlbumSeconds = 45 * 60;
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Indexed by discType, so the order must stay VCD, SVCD, DVD.
        static const int kPresets[] = {kPresetVcd, kPresetSvcd, kPresetDvd};
        const pixvane::codec::DiscPreset* preset =
            pixvane::codec::FindDiscPreset(kPresets[c.discType]);
        ASSERT_NE(preset, nullptr);
        const std::string size = std::to_string(preset->width) + "x" +
                                 std::to_string(c.pal ? preset->heightPal : preset->heightNtsc);
        const std::string kbits = std::to_string(int(preset->videoBitRate / 1000)) + "k";
        const std::string maxKbits = std::to_string(int(preset->videoMaxRate / 1000)) + "k";
        // The noise changes from frame to frame, which makes the picture hard to compress. A plain
        // test pattern could stay below the target rate and make the real stream too small.
        std::string args = "-f lavfi -i testsrc2=size=" + size +
                           ":rate=" + (c.pal ? "25" : "30000/1001") + ",noise=alls=30:allf=t ";
        if (c.audio != kSilent)
            args += "-f lavfi -i sine=frequency=440:sample_rate=" +
                    std::to_string(preset->audioSampleRate) + " ";
        // -target comes first so that the rates and audio codec given after it replace the ones it
        // sets.
        args += "-t 6 -target " + std::string(c.target) + " -b:v " + kbits + " -maxrate " +
                maxKbits + " ";
        if (c.audio == kMpegAudio)
            args += "-c:a mp2 -ac 2 -b:a " +
                    std::to_string(pixvane::codec::MpegAudioKbps(preset->audioLayer,
                                                                 preset->audioBitRateIndex)) +
                    "k";
        else if (c.audio == kPcm)
            args += "-c:a pcm_dvd -ac 2";
        else
            args += "-an";
        // The audio kind is part of the name because two rows share the target pal-dvd; they
        // become pal-dvd1.mpg and pal-dvd2.mpg.
        const auto stream = dir / (std::string(c.target) + std::to_string(c.audio) + ".mpg");
        FfmpegOnce(args, stream);
        ASSERT_TRUE(std::filesystem::exists(stream));
        // For example, a clip of 6,000,000 bytes is 1,000,000 bytes a second, or about 1,318,359
        // sectors for 45 minutes.
        const double real =
            double(std::filesystem::file_size(stream)) / kClipSeconds * kAlbumSeconds / 2048;

        UseDisc(c.discType, c.pal, c.audio == kPcm);
        CProject project;
        AddAlbum(project, kAlbumSeconds, c.audio != kSilent);
        const double estimate = project.EstimateDiscSectors(0);
        // Comparing the ratio with 1 makes the tolerance 10 percent of the real size, whatever the
        // disc type.
        EXPECT_NEAR(estimate / real, 1.0, 0.10)
            << estimate << " sectors estimated, " << real << " from the real stream";
    }
}

TEST_F(DiscSize, MenuBytesFollowDiscTypeStillnessAndSound) {
    ASSERT_TRUE(Media().ok) << "ffmpeg could not make the test clips";
    TempDir dir;
    const std::string song = (dir / "song.wav").string();
    WriteFileBytes(song, TinyWav(8000));
    // On DVD a moving background counts as video and music as audio, so a still, silent page costs
    // nothing. The SVCD and VCD rows count a page only when it has music; SVCD then counts sound
    // alone, VCD also its still. A page of zero length counts nothing.
    const struct {
        const char* what;
        int discType, pcm;
        bool moving, music;
        double seconds;
        // The stream the page is counted as: video, audio; or none.
        bool counted;
        int video, audio;
    } cases[] = {
        {"DVD still and silent", 2, 0, false, false, 10, false, 0, 0},
        {"DVD still with music", 2, 0, false, true, 10, true, 0, 1},
        {"DVD moving and silent", 2, 0, true, false, 10, true, 1, 0},
        {"DVD moving with PCM music", 2, 1, true, true, 12.25, true, 1, 1},
        {"DVD page of no length", 2, 0, true, true, 0, false, 0, 0},
        {"SVCD moving but silent", 1, 0, true, false, 10, false, 0, 0},
        {"SVCD with music: sound only", 1, 1, true, true, 10, true, 0, 1},
        {"VCD with music: a still and sound", 0, 0, false, true, 10, true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseDisc(c.discType, 1, c.pcm);
        CProject project;
        // The album is silent, which is why albumRate below is taken without audio.
        AddAlbum(project, 30, false);
        CProjMenu& menu = project.GetMenu();
        menu.Reset();
        // With a single page, the menu's total is that page's size.
        ASSERT_EQ(menu.GetPageCount(3), 1);
        CProjMenuPage* page = menu.GetPage(1, 0);
        // What makes the page moving is a real clip as its background, so Media() must have
        // succeeded.
        page->SetBackground(c.moving ? Media().clip : "/pics/still.jpg");
        if (c.music)
            page->GetMusic().SetFile(song, TRUE);
        page->SetDuration(c.seconds);
        unsigned int want = 0;
        if (c.counted) {
            const int rate = EstimateStreamByteRate(c.discType, c.video, 1, c.audio, c.pcm);
            ASSERT_GT(rate, 0);
            // Adding 0.5 before the cast rounds to the nearest byte.
            want = static_cast<unsigned int>(c.seconds * rate + 0.5);
        }
        EXPECT_EQ(project.EstimateMenuBytes(), want);
        // On the disc the menu takes whole sectors beside the album.
        const int albumRate = EstimateStreamByteRate(c.discType, 1, 1, 0, c.pcm);
        // The two parts round differently: album bytes are cut down to whole sectors, menu bytes
        // are rounded up. A menu of 2049 bytes takes 2 sectors, while an album of 2049 bytes would
        // count as 1.
        EXPECT_EQ(
            project.EstimateDiscSectors(0),
            static_cast<unsigned int>((30.0 * albumRate + 0.5) / 2048) + (want + 2047) / 2048);
    }

    // The menu alone must stay below 1,000,000,000 bytes.
    UseDisc(2, 1, 0);
    CProject project;
    AddAlbum(project, 30, false);
    project.GetMenu().Reset();
    CProjMenuPage* page = project.GetMenu().GetPage(1, 0);
    page->SetBackground(Media().clip);
    const int rate = EstimateStreamByteRate(2, 1, 1, 0, 0);
    // Duration times rate gives exactly the limit, which must already be refused; one byte less,
    // further down, must fit.
    page->SetDuration(1e9 / rate);
    EXPECT_EQ(project.EstimateMenuBytes(), 1000000000u);
    EXPECT_FALSE(project.MenuFitsDisc());
    page->SetDuration((1e9 - 1) / rate);
    EXPECT_EQ(project.EstimateMenuBytes(), 999999999u);
    EXPECT_TRUE(project.MenuFitsDisc());
    // Far beyond 32 bits the size stays at its largest instead of wrapping.
    page->SetDuration(1e7);
    // At 10,000,000 seconds, a rate of 430 bytes a second is already enough to pass 4,294,967,295.
    EXPECT_EQ(project.EstimateMenuBytes(), 0xFFFFFFFFu);
    EXPECT_FALSE(project.MenuFitsDisc());
}

TEST_F(DiscSize, DiscSectorsAddAlbumsMenuPreludeAndSourceFiles) {
    ASSERT_TRUE(Media().ok) << "ffmpeg could not make the test clips";
    UseDisc(2, 1, 0);
    const int silent = EstimateStreamByteRate(2, 1, 1, 0, 0);
    const int withSound = EstimateStreamByteRate(2, 1, 1, 1, 0);
    // Mirrors the estimate for one album: bytes for whole seconds, cut down to full sectors.
    // Albums and prelude must go through it separately, because cutting their sum could give one
    // sector more.
    auto sectors = [](int rate, int seconds) {
        return static_cast<unsigned int>((double(rate) * seconds + 0.5) / 2048);
    };

    // Lengths are counted in whole seconds, rounded.
    for (const auto& [length, whole] : {std::pair{9.6, 10}, std::pair{9.4, 9}}) {
        CProject project;
        AddAlbum(project, length, true);
        EXPECT_EQ(project.EstimateDiscSectors(0), sectors(withSound, whole)) << length;
    }

    TempDir dir;
    const std::string picture = (dir / "pic.jpg").string();
    WriteFileBytes(picture, std::string(5000, 'x'));  // 3 sectors
    CProject project;
    CAlbum* album = AddAlbum(project, 20, false);
    // These slides take no time, so the album stays at 20 seconds and its stream size is
    // unchanged. Differences between the estimates below then come from the source files alone.
    auto addSlide = [&](const std::string& path) {
        CSlide* slide = album->InsertPictureFile(path, -1);
        slide->SetPictureTime(0);
        slide->SetTransitionTime(0);
        return slide;
    };
    addSlide(picture);
    // This file does not exist, and it must add nothing rather than make the estimate fail.
    addSlide((dir / "gone.jpg").string());
    CSlide* clipSlide = addSlide(picture);
    CVideo clip(Media().clip.c_str());
    clipSlide->InsertItem(&clip, -1);
    ASSERT_NEAR(album->GetDuration(), 20, 1e-9);
    // Source files are rounded up to whole sectors, as the 5000-byte picture is: (5000 + 2047) /
    // 2048 = 3.
    const unsigned int clipSectors =
        static_cast<unsigned int>((std::filesystem::file_size(Media().clip) + 2047) / 2048);
    const unsigned int albumOnly = sectors(silent, 20);
    EXPECT_EQ(project.EstimateDiscSectors(0), albumOnly);
    // The argument selects the source files to add: 0 none, 1 pictures, 2 pictures and video
    // clips. The picture is used by two slides and counts twice, hence 3 + 3.
    EXPECT_EQ(project.EstimateDiscSectors(1), albumOnly + 3 + 3);
    EXPECT_EQ(project.EstimateDiscSectors(2), albumOnly + 3 + 3 + clipSectors);

    // A clip prelude carries sound; switched off it adds nothing.
    WriteSettingString("Prelude", Media().clip.c_str());
    // The caller owns the returned album, and the result may be null.
    std::unique_ptr<CAlbum> prelude(CProject::CreatePreludeAlbum());
    ASSERT_NE(prelude, nullptr);
    EXPECT_EQ(prelude->GetName(FALSE), "Prelude");
    // The prelude's length is rounded to whole seconds just like an album's.
    const int preludeSeconds = static_cast<int>(prelude->GetDuration() + 0.5);
    // The project itself was not touched; the estimate picks the prelude up from the settings.
    EXPECT_EQ(project.EstimateDiscSectors(0), albumOnly + sectors(withSound, preludeSeconds));
    // The clip's path stays in the settings, so this switch alone must be enough to leave the
    // prelude out.
    WriteSettingInt("HasPrelude", 0);
    EXPECT_EQ(CProject::CreatePreludeAlbum(), nullptr);
    EXPECT_EQ(project.EstimateDiscSectors(0), albumOnly);
}
