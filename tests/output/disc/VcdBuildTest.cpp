// The disc build into VCD and SVCD images: the sound of a silent album, and
// failures whose end text names the writer's own reason, leaving no image.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/AlbumGrp.h"
#include "core/model/BurnInfo.h"
#include "core/model/Project.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "output/cache/AssetMap.h"
#include "output/disc/DvdEngine.h"
#include "platform/win/Window.h"
#include "tests/core/render/AlbumFixtures.h"
#include "tests/services/AsyncOwner.h"
#include "tests/output/author/AuthorFixtures.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"
#include "tests/vcd/VcdFixtures.h"
#include "vcd/VcdMpeg.h"

using albumtest::AlbumMaker;
namespace fs = std::filesystem;

namespace {

class VcdBuild : public ::testing::Test {
public:
    void SetUp() override {
        authortest::DiscSettings s;
        s.type = 0;  // VCD
        authortest::ApplySettings(s);
        project = std::make_unique<CProject>();
        project->GetBurnInfo().SetOutputPath(out.string());
        auto* g = new CAlbumGrp;
        g->SetName("Spring");
        album = g->NewAlbum("Spring");
        project->AddGroup(g);
        AlbumMaker::Add(*album, maker.Solid(0xFF20A040), 0.0, 0.6);
    }
    WPARAM Build(rlim_t fileLimit = 0) {
        project->GetBurnInfo().SetFlags(BUILD_PROGRAM | BUILD_DISC);
        std::optional<pixvane::test::FileSizeLimit> full(std::in_place, fileLimit);
        pixvane::test::AsyncOwner owner;
        CDvdEngine task;
        task.SetEffectFolder(maker.Plugins());
        task.SetProject(project.get());
        EXPECT_TRUE(task.Start(owner.GetSafeHwnd()));
        EXPECT_TRUE(PumpMessagesUntil([&] { return owner.ended != 0; }, 120000));
        full.reset();
        endText = task.GetEndText();
        return owner.ended;
    }
    // The album's stream as the render cache holds it after a first build.
    std::string CachedStream() {
        std::string path;
        BOOL found = FALSE;
        CAssetMap(project.get(), 1).GetAssetPath(album, ASSET_PROGRAM, &path, &found);
        EXPECT_TRUE(found);
        return path;
    }
    // Tells the cache that the changed stream is still the album's.
    void Recache(const std::string& path) {
        CAssetMap(project.get(), 1).SetProgramStream(album, path);
    }

    AlbumMaker maker;
    pixvane::test::TempDir dir{"pxvn-vcd-faults"};
    fs::path out = dir / "disc";
    std::unique_ptr<CProject> project;
    CAlbum* album = nullptr;
    std::string endText;
};

// Each Video CD and Super Video CD format streams at the standard's size and
// rate, read back from the image by ffprobe, and a track has its audio stream (MPEG layer 2
// at 44.1 kHz) even when the album has no music. A wide build draws its
// frames for 16:9, so its stream says 16:9 too.
TEST_F(VcdBuild, AlbumsStreamAtTheStandardsSizeAndRateWithSilentMpegAudio) {
    struct Row {
        int type;
        bool pal, wide;
        const char* codec;
        const char* width;
        const char* height;
        const char* rate;
    };
    const Row rows[] = {
        {0, true, false, "mpeg1video", "352", "288", "25/1"},
        {0, false, false, "mpeg1video", "352", "240", "30000/1001"},
        {1, true, false, "mpeg2video", "480", "576", "25/1"},
        {1, false, false, "mpeg2video", "480", "480", "30000/1001"},
        {0, true, true, "mpeg1video", "352", "288", "25/1"},
        {0, false, true, "mpeg1video", "352", "240", "30000/1001"},
        {1, true, true, "mpeg2video", "480", "576", "25/1"},
    };
    for (const Row& r : rows) {
        const std::string name = std::string(r.type ? "svcd" : "vcd") + (r.pal ? "-pal" : "-ntsc") +
                                 (r.wide ? "-wide" : "");
        SCOPED_TRACE(name);
        SetUp();
        WriteSettingInt("DiscType", r.type);
        WriteSettingInt("PAL", r.pal ? 1 : 0);
        WriteSettingInt("AspRatio", r.wide ? 1 : 0);
        ASSERT_EQ(Build(), ASYNC_FINISHED) << endText;
        vcdtest::KeepImage(out / "videocd.bin", out / "videocd.cue", name);
        const std::string path = CachedStream();
        // The MPEG packs of the image: the form-2 payloads of its raw sectors.
        const std::string image = vcdtest::ReadAll(out / "videocd.bin");
        std::string packs;
        for (std::size_t at = 0; at + 2352 <= image.size(); at += 2352)
            if (image.compare(at + 24, 4, std::string("\0\0\1\xBA", 4)) == 0)
                packs.append(image, at + 24, 2324);
        const fs::path mpg = dir / "track.mpg";
        std::ofstream(mpg, std::ios::binary) << packs;
        auto p = pixvane::test::ProbeStreams(mpg);
        EXPECT_EQ(p["video.codec_name"], r.codec);
        EXPECT_EQ(p["video.width"], r.width);
        EXPECT_EQ(p["video.height"], r.height);
        EXPECT_EQ(p["video.r_frame_rate"], r.rate);
        // MPEG-1 codes a pixel shape of the TV standard, so the ratio comes
        // out near the display's: 1.335 and 1.738 for 4:3 and 16:9.
        EXPECT_NEAR(pixvane::test::Ratio(p["video.display_aspect_ratio"]),
                    r.wide ? 16.0 / 9 : 4.0 / 3, r.type == 0 && r.wide ? 0.05 : 0.01);
        EXPECT_EQ(p["audio.codec_name"], "mp2");
        EXPECT_EQ(p["audio.sample_rate"], "44100");
        VcdMpegSource stream(VcdMakeFileSource(path));
        ASSERT_EQ(stream.Scan(false, false), 0);
        const VcdAudioInfo& audio = stream.Info().audio[0];
        EXPECT_TRUE(audio.seen);
        fs::remove_all(out);
    }
}

TEST_F(VcdBuild, FailuresEndWithTheWritersReasonAndLeaveNoImage) {
    const std::string prepare = LoadDecoratedString(10138, 0);
    const std::string write = LoadDecoratedString(10140, 0).substr(0, 32);
    struct Case {
        const char* name;
        // Changes the cached stream of a finished build; the file-size limit
        // of the second build, or 0.
        std::function<rlim_t(VcdBuild&, const std::string& stream)> arrange;
        std::vector<std::string> inText;
    };
    const Case cases[] = {
        {"disk full",
         [](VcdBuild&, const std::string&) { return rlim_t(200 * 2352); },
         {write, "videocd.bin", "File too large."}},
        {"too long for any disc",
         [](VcdBuild& t, const std::string& stream) {
             // Zero packets after the real ones, as a sparse file: 480,000
             // sectors of stream.
             fs::resize_file(stream, 480000ull * 2324);
             t.Recache(stream);
             return rlim_t(0);
         },
         {write, "more than a disc holds (449850)."}},
        {"stream of another disc type",
         [](VcdBuild& t, const std::string& stream) {
             pixvane::test::Ffmpeg(
                 "-f lavfi -i testsrc=size=480x576:rate=25 -t 0.5 -target pal-svcd \"" + stream +
                 "\"");
             t.Recache(stream);
             return rlim_t(0);
         },
         {prepare, "MPEG-2 stream on a VCD 2.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_EQ(Build(), ASYNC_FINISHED) << endText;
        fs::remove(out / "videocd.bin");
        fs::remove(out / "videocd.cue");
        const rlim_t limit = c.arrange(*this, CachedStream());
        EXPECT_EQ(Build(limit), ASYNC_FAILED);
        for (const std::string& part : c.inText)
            EXPECT_NE(endText.find(part), std::string::npos) << endText;
        EXPECT_FALSE(fs::exists(out / "videocd.bin"));
        EXPECT_FALSE(fs::exists(out / "videocd.cue"));
        fs::remove_all(out);
    }
}

}  // namespace
