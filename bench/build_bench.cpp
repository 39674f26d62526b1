// The whole disc build of a small project: two albums of six slides each
// (720 x 576 JPEG pictures, 3 s per slide, 1 s transitions, pan-and-zoom on
// every slide) and a main menu page, into a VIDEO_TS folder. Each round
// times, one after the other:
//   - ours: CDvdEngine on its worker, from Start to its end message, in a
//     child process of this program (so every thread it makes shares the
//     one CPU when pinned with sched_setaffinity), into a fresh output
//     folder, so the render cache is empty and every album is encoded;
//   - the pipeline: a shell running ffmpeg once per album (the same
//     pictures and timings through zoompan and xfade, -target pal-dvd), once
//     for a menu from one still, then dvdauthor with a small XML of the menu
//     and the two titles; on one core under taskset with -threads 1.
// Both are whole runs, start-up included, on one core and on all cores; the
// figures are medians of the rounds. ratio = pipeline time / our time
// (above 1: ours is faster). The pipeline's menu has no buttons or mask;
// ours draws the page, its buttons and the button mask.
//
// The pictures are made once in $PIXVANE_BENCH_CACHE (default
// /tmp/pxvn-build-bench). The one core is CPU 0, or $PIXVANE_BENCH_CPU (a
// machine shared with other pinned work), the same for both sides.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "bench/BenchUtil.h"
#include "bench/DvdPipeline.h"
#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/AlbumItem.h"
#include "core/model/BurnInfo.h"
#include "core/model/ProjMenu.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/render/EffectMgr.h"
#include "services/AsyncThread.h"
#include "services/Settings.h"
#include "output/disc/DvdEngine.h"
#include "platform/win/Window.h"
#include "tests/services/AsyncOwner.h"

using bench::Median;
using bench::Seconds;
namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 3;
constexpr int kAlbums = 2, kSlides = 6;
constexpr double kTransition = 1.0, kPicture = 3.0;

std::string CacheDir() {
    const char* env = std::getenv("PIXVANE_BENCH_CACHE");
    std::string dir = env && *env ? env : "/tmp/pxvn-build-bench";
    fs::create_directories(dir);
    return dir;
}

std::string PicturePath(const std::string& cache, int album, int slide) {
    return cache + "/pic" + std::to_string(album * kSlides + slide) + ".jpg";
}

bool MakePictures(const std::string& cache) {
    for (int a = 0; a < kAlbums; ++a)
        for (int s = 0; s < kSlides; ++s) {
            const std::string path = PicturePath(cache, a, s);
            if (fs::exists(path))
                continue;
            const std::string cmd =
                "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                "testsrc2=size=720x576:rate=1 -vf hue=h=" +
                std::to_string((a * kSlides + s) * 30) + " -frames:v 1 -q:v 2 \"" + path + "\"";
            if (std::system(cmd.c_str()) != 0)
                return false;
        }
    return true;
}

using Owner = pixvane::test::AsyncOwner;

// Ours, in the child: prints the build's seconds.
int BuildOurs(const std::string& cache, const std::string& out, bool oneCore) {
    if (oneCore && !bench::PinToOneCpu("bench_build"))
        return 1;
    bench::UsePipelineDiscSettings();

    CProject project;
    for (int a = 0; a < kAlbums; ++a) {
        auto* group = new CAlbumGrp;
        const std::string name = "Album " + std::to_string(a + 1);
        group->SetName(name);
        CAlbum* album = group->NewAlbum(name.c_str());
        project.AddGroup(group);
        for (int s = 0; s < kSlides; ++s) {
            CSlide* slide = album->InsertPictureFile(PicturePath(cache, a, s), -1);
            slide->SetTransition("");
            slide->SetTransitionTime(kTransition);
            slide->SetPictureTime(kPicture);
            CAlbumItem* item = slide->GetMainItem();
            item->ResetKeyFrames(TRUE);
            item->AddKeyFrame(0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0, 0);
            item->AddKeyFrame(1.0, s % 2 ? 0.1 : -0.1, 0.05, 1.5, 0.0, 1.0, 0, 0);
        }
        const double closing = kTransition;
        album->SetTransition("", &closing);
    }
    project.GetMenu().SetMenuType(CProjMenu::kMainPages);
    project.GetBurnInfo().SetOutputPath(out);
    project.GetBurnInfo().SetFlags(BUILD_PROGRAM | BUILD_DISC);

    Owner owner;
    CDvdEngine task;
    task.SetEffectFolder(PIXVANE_PLUGINS_DIR);
    task.SetProject(&project);
    const auto start = bench::Clock::now();
    if (!task.Start(owner.GetSafeHwnd())) {
        std::fprintf(stderr, "bench_build: the build does not start\n");
        return 1;
    }
    if (!PumpMessagesUntil([&] { return owner.ended != 0; }, 600000)) {
        std::fprintf(stderr, "bench_build: the build did not end\n");
        task.StopAndWait();
        return 1;
    }
    const double seconds = Seconds(start);
    if (owner.ended != ASYNC_FINISHED || !fs::exists(fs::path(out) / "VIDEO_TS" / "VIDEO_TS.IFO")) {
        std::fprintf(stderr, "bench_build: the build failed: %s\n", task.GetEndText().c_str());
        return 1;
    }
    task.Reset();
    std::printf("%.3f\n", seconds);
    return 0;
}

double TimeOurs(const char* self, const std::string& cache, const std::string& work, bool oneCore) {
    const std::string out = work + "/ours";
    fs::remove_all(out);  // a fresh folder: an empty render cache
    const std::string cmd =
        std::string(self) + " --ours " + (oneCore ? "1 " : "0 ") + cache + " " + out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    double seconds = -1;
    const bool read = std::fscanf(p, "%lf", &seconds) == 1;
    const bool ok = ::pclose(p) == 0 && read;
    fs::remove_all(out);
    return ok ? seconds : -1;
}

// The same project for the ffmpeg and dvdauthor pipeline.
bench::PipelineProject PipelineOf(const std::string& cache) {
    bench::PipelineProject p;
    p.transition = kTransition;
    p.picture = kPicture;
    p.menuPicture = PicturePath(cache, 0, 0);
    for (int a = 0; a < kAlbums; ++a) {
        p.albums.emplace_back();
        for (int s = 0; s < kSlides; ++s)
            p.albums.back().items.push_back({PicturePath(cache, a, s)});
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAppEffectMgr();
    if (argc == 5 && std::string(argv[1]) == "--ours") {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QGuiApplication app(argc, argv);
        return BuildOurs(argv[3], argv[4], std::string(argv[2]) == "1");
    }
    // Missing transitions would be drawn black: less work than the pipeline's.
    if (!fs::exists(fs::path(PIXVANE_PLUGINS_DIR) / "Veilmask.so")) {
        std::fprintf(stderr, "bench_build: no transition plug-ins in %s\n", PIXVANE_PLUGINS_DIR);
        return 1;
    }
    const std::string cache = CacheDir();
    if (!MakePictures(cache)) {
        std::fprintf(stderr, "bench_build: cannot make the pictures in %s\n", cache.c_str());
        return 1;
    }
    const std::string work = bench::PrivateProfile("pxvn-build-bench");
    if (work.empty())
        return 1;

    const double albumSeconds = kSlides * (kTransition + kPicture) + kTransition;
    std::printf(
        "DVD of %d albums x %d slides (%.0f s each at 720x576, 25 fps) and a menu, "
        "median of %d rounds\n\n",
        kAlbums, kSlides, albumSeconds, kRounds);
    std::printf("%-6s %12s %14s %8s\n", "cores", "ours s", "pipeline s", "ratio");
    double ratios[2] = {0, 0};
    for (bool oneCore : {true, false}) {
        std::vector<double> ours, theirs;
        for (int r = 0; r < kRounds; ++r) {
            const double a = TimeOurs(argv[0], cache, work, oneCore);
            const double b = bench::TimePipeline(PipelineOf(cache), work, oneCore);
            if (a <= 0 || b <= 0) {
                std::fprintf(stderr, "bench_build: %s failed\n",
                             a <= 0 ? "our build" : "the pipeline");
                fs::remove_all(work);
                return 1;
            }
            std::fprintf(stderr, "  round %d (%s core%s): ours %.2f s, pipeline %.2f s\n", r + 1,
                         oneCore ? "one" : "all", oneCore ? "" : "s", a, b);
            ours.push_back(a);
            theirs.push_back(b);
        }
        const double a = Median(ours), b = Median(theirs);
        ratios[oneCore ? 0 : 1] = b / a;
        std::printf("%-6s %12.2f %14.2f %8.2f\n", oneCore ? "one" : "all", a, b, b / a);
    }
    std::printf("\ngoal build_vs_pipeline_one_core: %.2f (target > 1.0)\n", ratios[0]);
    std::printf("goal build_vs_pipeline_all_cores: %.2f (target > 1.0)\n", ratios[1]);
    fs::remove_all(work);
    return 0;
}
