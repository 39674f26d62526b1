// Whole disc builds of albums as a user makes them, against the ffmpeg and
// dvdauthor pipeline on the same project (bench/DvdPipeline.h):
//   40:   40 real photographs of mixed sizes (some made portrait or
//         12-megapixel) from the wallpaper package, pan-and-zoom on each,
//         the default transition, captions with placeholders, two music
//         tracks, a main menu page;
//   40+4: the same with four clips (MPEG-2, H.264, MJPEG AVI, variable
//         frame rate) between the pictures;
//   300:  300 slides of those photographs, to show how the cost grows.
// Each slide shows its picture 1.5 s after a 0.5 s transition, PAL 4:3.
// Ours runs CDvdEngine in a child process (pinned to one CPU for the one-core
// figure) into a fresh folder, so every album is encoded; it reports its wall
// time and its peak resident memory. The pipeline runs pinned to the same CPU
// with -threads 1 on one core. fps = the album frames over the wall time;
// ratio = pipeline time / ours (above 1: ours is faster). The pipeline's
// music is the first track looped; ours fits both to the slides.
//
// PIXVANE_BENCH_ROUNDS sets the rounds (default 1: these are long runs);
// PIXVANE_BENCH_PROFILE=1 also records the 40-slide build with perf and
// prints its top functions. Fixtures are made once in $PIXVANE_BENCH_CACHE
// (default /tmp/pxvn-mainroad-bench).

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
#include "core/model/TextCaption.h"
#include "core/model/Video.h"
#include "core/render/EffectMgr.h"
#include "services/AsyncThread.h"
#include "services/Settings.h"
#include "output/disc/DvdEngine.h"
#include "platform/win/Window.h"
#include "tests/services/AsyncOwner.h"
#include "tests/mainroad/Captions.h"
#include "tests/support/Wallpapers.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTransition = 0.5, kPicture = 1.5;

std::string CacheDir() {
    const char* env = std::getenv("PIXVANE_BENCH_CACHE");
    std::string dir = env && *env ? env : "/tmp/pxvn-mainroad-bench";
    fs::create_directories(dir);
    return dir;
}

bool Ffmpeg(const std::string& args, const std::string& out) {
    if (fs::exists(out))
        return true;
    const std::string part = out + ".part" + fs::path(out).extension().string();
    const std::string cmd =
        "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " \"" + part + "\"";
    if (std::system(cmd.c_str()) != 0)
        return false;
    fs::rename(part, out);
    return true;
}

// 40 photographs, every n-th of the package in a fixed order; every tenth
// from the fourth made portrait, from the ninth 12-megapixel.
std::vector<std::string> Photos(const std::string& cache) {
    const std::vector<fs::path> all = pixvane::test::Wallpapers();
    std::vector<std::string> out;
    if (all.size() < 40)
        return out;
    for (std::size_t i = 0; i < 40; ++i) {
        const std::string source = all[i * all.size() / 40].string();
        const std::string made = cache + "/photo" + std::to_string(i) + ".jpg";
        bool ok = true;
        if (i % 10 == 3)
            ok = Ffmpeg("-i \"" + source + "\" -vf \"crop='min(iw,trunc(ih*2/3/2)*2)':ih\" -q:v 3",
                        made);
        else if (i % 10 == 8)
            ok = Ffmpeg("-i \"" + source + "\" -vf scale=4000:3000 -q:v 4", made);
        else
            out.push_back(source);
        if (!ok)
            return {};
        if (i % 10 == 3 || i % 10 == 8)
            out.push_back(made);
    }
    return out;
}

struct Fixtures {
    std::vector<std::string> photos, clips, music;
};

bool MakeFixtures(const std::string& cache, Fixtures* f) {
    f->photos = Photos(cache);
    if (f->photos.size() != 40)
        return false;
    const std::string src =
        "-f lavfi -i testsrc2=s=640x480:r=25:d=2 -f lavfi -i "
        "\"sine=frequency=550:sample_rate=48000:duration=2\" ";
    f->clips = {cache + "/mpeg2.mpg", cache + "/h264.mp4", cache + "/mjpeg.avi",
                cache + "/vfr.mp4"};
    f->music = {cache + "/tone440.wav", cache + "/tone660.wav"};
    return Ffmpeg(src + "-c:v mpeg2video -q:v 3 -c:a mp2", f->clips[0]) &&
           Ffmpeg(src + "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac", f->clips[1]) &&
           Ffmpeg("-f lavfi -i testsrc2=s=480x360:r=15:d=2 -c:v mjpeg -q:v 4", f->clips[2]) &&
           Ffmpeg(src +
                      "-vf \"setpts='if(lt(N,25),N/25,1+(N-25)/12.5)/TB'\" -vsync vfr "
                      "-c:v libx264 -preset veryfast -c:a aac",
                  f->clips[3]) &&
           Ffmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=60\" -ac 2",
                  f->music[0]) &&
           Ffmpeg("-f lavfi -i \"sine=frequency=660:sample_rate=44100:duration=60\" -ac 2",
                  f->music[1]);
}

double ClipLength(const std::string& path) {
    CVideo video(path);
    const double length = video.GetPlayLength(TRUE);
    return length > 0 ? length : video.GetMediaDuration();
}

// The slides of a project kind: 40, 40 with clips, or 300.
std::vector<bench::PipelineItem> Items(const Fixtures& f, const std::string& kind) {
    std::vector<bench::PipelineItem> items;
    const int slides = kind == "300" ? 300 : 40;
    std::size_t clip = 0;
    for (int i = 0; i < slides; ++i) {
        items.push_back({f.photos[std::size_t(i) % f.photos.size()]});
        if (kind == "40+4" && i % 10 == 4 && clip < f.clips.size()) {
            const std::string& c = f.clips[clip++];
            items.push_back({c, true, ClipLength(c)});
        }
    }
    return items;
}

double AlbumSeconds(const std::vector<bench::PipelineItem>& items) {
    double t = kTransition;  // the closing one
    for (const auto& item : items)
        t += item.clip ? item.seconds - kTransition : kTransition + kPicture;
    return t;
}

using Owner = pixvane::test::AsyncOwner;

// Ours, in the child: prints the build's seconds and peak memory in kB.
int BuildOurs(const std::string& cache, const std::string& kind, const std::string& out,
              bool oneCore) {
    if (oneCore && !bench::PinToOneCpu("bench_mainroad"))
        return 1;
    Fixtures f;
    if (!MakeFixtures(cache, &f))
        return 1;
    bench::UsePipelineDiscSettings();

    CProject project;
    auto* group = new CAlbumGrp;
    group->SetName("Wallpapers");
    CAlbum* album = group->NewAlbum("Wallpapers");
    project.AddGroup(group);
    int n = 0;
    for (const bench::PipelineItem& item : Items(f, kind)) {
        CSlide* slide = nullptr;
        if (item.clip) {
            CVideo video(item.path);
            slide = album->InsertItemAsSlide(&video, -1);
            slide->SetTransitionTime(kTransition);
            slide->SetPictureTime(std::max(0.1, item.seconds - 2 * kTransition));
            continue;
        }
        slide = album->InsertPictureFile(item.path, -1);
        slide->SetTransitionTime(kTransition);
        slide->SetPictureTime(kPicture);
        CAlbumItem* picture = slide->GetMainItem();
        picture->ResetKeyFrames(TRUE);
        picture->AddKeyFrame(0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0, 0);
        picture->AddKeyFrame(1.0, n % 2 ? 0.1 : -0.1, 0.05, 1.5, 0.0, 1.0, 0, 0);
        if (n % 4 == 2)
            pixvane::test::AddPlaceholderCaption(slide, kTransition + kPicture);
        ++n;
    }
    const double closing = kTransition;
    album->SetTransition(album->GetSlide(0)->GetTransition().c_str(), &closing);
    for (const std::string& m : f.music)
        album->InsertMusicFile(m, -1);
    album->SetMusicFlags(ALBUM_MUSIC_FADE, 0);
    project.GetMenu().SetMenuType(CProjMenu::kMainPages);
    project.GetBurnInfo().SetOutputPath(out);
    project.GetBurnInfo().SetFlags(BUILD_PROGRAM | BUILD_DISC);

    Owner owner;
    CDvdEngine task;
    task.SetEffectFolder(PIXVANE_PLUGINS_DIR);
    task.SetProject(&project);
    const auto start = bench::Clock::now();
    if (!task.Start(owner.GetSafeHwnd()))
        return 1;
    if (!PumpMessagesUntil([&] { return owner.ended != 0; }, 3600000)) {
        task.StopAndWait();
        return 1;
    }
    const double seconds = bench::Seconds(start);
    if (owner.ended != ASYNC_FINISHED) {
        std::fprintf(stderr, "bench_mainroad: the build failed: %s\n", task.GetEndText().c_str());
        return 1;
    }
    task.Reset();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %ld\n", seconds, usage.ru_maxrss);
    return 0;
}

struct Ours {
    double seconds = -1;
    long peakKb = 0;
};

Ours TimeOurs(const std::string& self, const std::string& cache, const std::string& kind,
              const std::string& work, bool oneCore, const std::string& wrapper = "") {
    const std::string out = work + "/ours";
    fs::remove_all(out);
    const std::string cmd =
        wrapper + self + " --ours " + (oneCore ? "1 " : "0 ") + cache + " " + kind + " " + out;
    Ours r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return r;
    const bool read = std::fscanf(p, "%lf %ld", &r.seconds, &r.peakKb) == 2;
    if (::pclose(p) != 0 || !read)
        r.seconds = -1;
    fs::remove_all(out);
    return r;
}

int Rounds() {
    const char* env = std::getenv("PIXVANE_BENCH_ROUNDS");
    return env && std::atoi(env) > 0 ? std::atoi(env) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAppEffectMgr();
    if (argc == 6 && std::string(argv[1]) == "--ours") {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QGuiApplication app(argc, argv);
        return BuildOurs(argv[3], argv[4], argv[5], std::string(argv[2]) == "1");
    }
    const std::string cache = CacheDir();
    Fixtures f;
    if (!MakeFixtures(cache, &f)) {
        std::fprintf(stderr,
                     "bench_mainroad: cannot make the fixtures in %s (is "
                     "plasma-workspace-wallpapers installed?)\n",
                     cache.c_str());
        return 1;
    }
    const std::string work = bench::PrivateProfile("pxvn-mainroad-bench");
    if (work.empty())
        return 1;

    const int rounds = Rounds();
    std::printf(
        "DVD builds, PAL 4:3, slides of %.1f s + %.1f s transitions, median of %d "
        "round(s)\n\n",
        kPicture, kTransition, rounds);
    std::printf("%-6s %-5s %7s %9s %8s %11s %7s %9s\n", "album", "cores", "frames", "ours s",
                "ours fps", "pipeline s", "ratio", "peak MB");
    struct Row {
        std::string kind;
        bool oneCore;
    };
    const Row rows[] = {
        {"40", true}, {"40", false}, {"40+4", true}, {"40+4", false}, {"300", false}};
    double ratio40One = 0, ratio40All = 0, peak40 = 0, peak300 = 0;
    for (const Row& row : rows) {
        const std::vector<bench::PipelineItem> items = Items(f, row.kind);
        const int frames = int(AlbumSeconds(items) * 25 + 0.5);
        bench::PipelineProject pipeline;
        pipeline.transition = kTransition;
        pipeline.picture = kPicture;
        pipeline.menuPicture = f.photos[0];
        pipeline.albums.push_back({items, f.music[0]});
        std::vector<double> ours, theirs;
        long peak = 0;
        for (int r = 0; r < rounds; ++r) {
            const Ours a = TimeOurs(argv[0], cache, row.kind, work, row.oneCore);
            const double b = bench::TimePipeline(pipeline, work, row.oneCore);
            if (a.seconds <= 0 || b <= 0) {
                std::fprintf(stderr, "bench_mainroad: %s failed (%s)\n",
                             a.seconds <= 0 ? "our build" : "the pipeline", row.kind.c_str());
                fs::remove_all(work);
                return 1;
            }
            ours.push_back(a.seconds);
            theirs.push_back(b);
            peak = std::max(peak, a.peakKb);
        }
        const double a = bench::Median(ours), b = bench::Median(theirs);
        std::printf("%-6s %-5s %7d %9.2f %8.1f %11.2f %7.2f %9.1f\n", row.kind.c_str(),
                    row.oneCore ? "one" : "all", frames, a, frames / a, b, b / a, peak / 1024.0);
        std::fflush(stdout);
        if (row.kind == "40") {
            (row.oneCore ? ratio40One : ratio40All) = b / a;
            if (!row.oneCore)
                peak40 = double(peak);  // as the 300-slide build runs
        }
        if (row.kind == "300")
            peak300 = double(peak);
    }

    const char* profile = std::getenv("PIXVANE_BENCH_PROFILE");
    if (profile && std::string(profile) == "1") {
        const std::string data = work + "/perf.data";
        const Ours a =
            TimeOurs(argv[0], cache, "40", work, false, "perf record -q -g -o '" + data + "' -- ");
        if (a.seconds > 0) {
            std::printf("\nwhere the time goes (40 slides, all cores, perf, self time):\n");
            std::fflush(stdout);
            const std::string cmd = "perf report -q --stdio --no-children -g none -i '" + data +
                                    "' --sort dso,symbol --percent-limit 1.5 2>/dev/null | "
                                    "head -25";
            if (std::system(cmd.c_str()) != 0)
                std::fprintf(stderr, "bench_mainroad: perf report failed\n");
        }
    }

    std::printf("\ngoal mainroad_40_one_core: %.2f (target >= 0.4)\n", ratio40One);
    std::printf("goal mainroad_40_all_cores: %.2f (target >= 0.4)\n", ratio40All);
    std::printf("goal mainroad_peak_300_over_40: %.2f (target <= 2.0)\n",
                peak40 > 0 ? peak300 / peak40 : 0.0);
    fs::remove_all(work);
    return 0;
}
