// The disc build into VCD and SVCD images: the sound of a silent album.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/AlbumGrp.h"
#include "core/model/BurnInfo.h"
#include "core/model/Project.h"
#include "core/services/DecoratedString.h"
#include "core/services/Settings.h"
#include "output/author/AssetMap.h"
#include "output/build/DvdEngine.h"
#include "platform/win/Window.h"
#include "tests/core/render/AlbumFixtures.h"
#include "tests/core/services/AsyncOwner.h"
#include "tests/output/author/AuthorFixtures.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"
#include "tests/vcd/VcdFixtures.h"
#include "vcd/VcdMpeg.h"

using albumtest::AlbumMaker;
namespace fs = std::filesystem;

namespace {

// Builds an album that has one picture and no music into a VCD and then an SVCD, and checks that
// the stream made for it carries MPEG audio of layer 2 at 44100 Hz. The fixture fills a project,
// Build runs the engine on its worker while this thread pumps messages, and CachedStream asks the
// render cache for the stream that build left. That lookup has to follow a finished build and use
// the same settings, since the cache files a stream under them.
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
        // A full disk: every write past the limit fails (EFBIG) instead of
        // ending the process.
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        if (fileLimit) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limited = before;
            // Lowering the soft limit and leaving the hard one is what lets the process raise it
            // again after the build.
            limited.rlim_cur = fileLimit;
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        pixvane::test::AsyncOwner owner;
        CDvdEngine task;
        task.SetEffectFolder(maker.Plugins());
        task.SetProject(project.get());
        EXPECT_TRUE(task.Start(owner.GetSafeHwnd()));
        EXPECT_TRUE(PumpMessagesUntil([&] { return owner.ended != 0; }, 120000));
        setrlimit(RLIMIT_FSIZE, &before);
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
    AlbumMaker maker;
    pixvane::test::TempDir dir{"pxvn-vcd-faults"};
    // Initialised from dir, so it has to stay declared after it.
    fs::path out = dir / "disc";
    std::unique_ptr<CProject> project;
    CAlbum* album = nullptr;
    std::string endText;
};

// A Video CD track has its audio stream even when the album has no music.
TEST_F(VcdBuild, SilentAlbumsGetSilentMpegAudio) {
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        // The runner has already called SetUp once; calling it again gives the pass a new project.
        // It also puts the disc type back to 0, so the type under test has to be written after it.
        SetUp();
        WriteSettingInt("DiscType", type);
        ASSERT_EQ(Build(), ASYNC_FINISHED) << endText;
        vcdtest::KeepImage(out / "videocd.bin", out / "videocd.cue", type ? "svcd" : "vcd");
        VcdMpegSource stream(VcdMakeFileSource(CachedStream()));
        ASSERT_EQ(stream.Scan(false, false), 0);
        const VcdAudioInfo& audio = stream.Info().audio[0];
        EXPECT_TRUE(audio.seen);
        EXPECT_EQ(audio.layer, 2);
        EXPECT_EQ(audio.samplingFrequency, 44100);
        // The render cache lies below this folder, so the SVCD pass starts without the VCD pass's
        // stream.
        fs::remove_all(out);
    }
}

}  // namespace
