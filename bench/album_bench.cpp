// The offline render rate of an album: 720 x 576 at 25 frames per second,
// 12-megapixel JPEG pictures with pan-and-zoom, a transition between each
// pair of slides (1 s) and a caption on every third slide, each slide 3 s.
// Ours pulls every frame from CAlbumFrameSrc (slide loads, the layers on
// their workers, the transition, caption and logo composition); the
// reference is one ffmpeg filter graph of the same pictures and timings
// (scale, loop, zoompan, drawtext, xfade) writing to -f null. Both are
// timed as whole runs (start-up and decoding included) on one core
// (taskset -c 0, ffmpeg with one thread) and on all cores.
// ratio = our frames per second / ffmpeg's (above 1: ours is faster).
//
// bench_album [slides]    (default 60; PIXVANE_BENCH_SLIDES also sets it)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QGuiApplication>

#include "core/model/Album.h"
#include "core/model/AlbumItem.h"
#include "core/model/Slide.h"
#include "core/model/TextCaption.h"
#include "core/render/AlbumFrameSrc.h"
#include "core/services/Settings.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPictures = 6;  // distinct files, used in turn
constexpr double kTransition = 1.0, kPicture = 3.0, kFps = 25.0;

std::string PicturePath(const std::string& dir, int i) {
    return dir + "/pic" + std::to_string(i % kPictures) + ".jpg";
}

int Run(const std::string& cmd) {
    return std::system(cmd.c_str());
}

// Ours, in this process: prints "frames seconds".
int RenderOurs(int slides, const std::string& dir) {
    CAlbum album;
    for (int i = 0; i < slides; ++i) {
        CSlide* slide = album.InsertPictureFile(PicturePath(dir, i), -1);
        slide->SetTransition("");
        slide->SetTransitionTime(kTransition);
        slide->SetPictureTime(kPicture);
        CAlbumItem* item = slide->GetMainItem();
        item->ResetKeyFrames(TRUE);
        item->AddKeyFrame(0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0, 0);
        item->AddKeyFrame(1.0, i % 2 ? 0.1 : -0.1, 0.05, 1.5, 0.0, 1.0, 0, 0);
        if (i % 3 == 0) {
            CTextCaption caption;
            CStyledString& text = caption.GetText();
            text.SetFontKey("Arial,20,288,0,0,0,");
            text.SetText("Slide " + std::to_string(i + 1));
            text.SetFlags(0x120);
            text.SetTextColor(RGB(255, 255, 255));
            caption.SetPosition(0, -0.35);
            caption.SetTiming(0, kTransition + kPicture);
            slide->InsertCaption(&caption, -1);
        }
    }
    const double closing = kTransition;
    album.SetTransition("", &closing);
    CAlbumFrameSrc src(TRUE, PIXVANE_PLUGINS_DIR);
    const SIZE size{720, 576};
    const auto t0 = Clock::now();
    if (!src.Open(&size, 16.0 / 15, kFps, 1, nullptr) || !src.SetAlbum(&album, nullptr)) {
        std::fprintf(stderr, "bench_album: the album cannot be opened\n");
        return 1;
    }
    const int n = src.GetFrameCount();
    unsigned sum = 0;
    for (int i = 0; i < n; ++i) {
        int stride = 0;
        const BYTE* bits = src.GetFrame(i, &stride);
        if (!bits) {
            std::fprintf(stderr, "bench_album: frame %d failed\n", i);
            return 1;
        }
        sum += bits[(576 / 2) * -stride + 720 * 2];  // the frame is read, as an encoder would
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("%d %.3f %u\n", n, seconds, sum);
    return 0;
}

// The reference graph: every picture decoded and scaled once, repeated for
// its slide, zoomed, captioned on every third slide, cross-faded.
std::string WriteGraph(int slides, const std::string& dir) {
    const int clipFrames = int((kTransition + kPicture + kTransition) * kFps);
    std::string g;
    for (int i = 0; i < slides; ++i) {
        g += "[" + std::to_string(i) +
             ":v]scale=1440:1152,setsar=1,loop=loop=" + std::to_string(clipFrames - 1) +
             ":size=1:start=0,setpts=N/25/TB,zoompan=z='1+0.5*on/" + std::to_string(clipFrames) +
             "':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=1:s=720x576:fps=25";
        if (i % 3 == 0)
            g += ",drawtext=fontfile=/usr/share/fonts/truetype/liberation/"
                 "LiberationSans-Regular.ttf:"
                 "text='Slide " +
                 std::to_string(i + 1) + "':fontsize=48:fontcolor=white:x=(w-tw)/2:y=h*0.85";
        g += ",format=yuv420p[v" + std::to_string(i) + "];\n";
    }
    std::string last = "v0";
    for (int i = 1; i < slides; ++i) {
        const double offset = i * (kTransition + kPicture);
        const std::string out = "x" + std::to_string(i);
        g += "[" + last + "][v" + std::to_string(i) +
             "]xfade=transition=fade:duration=1:offset=" + std::to_string(offset) + "[" + out +
             "];\n";
        last = out;
    }
    g += "[" + last + "]null[out]\n";
    const std::string path = dir + "/graph.txt";
    std::ofstream(path) << g;
    return path;
}

double TimeFfmpeg(int slides, const std::string& dir, bool oneCore) {
    std::string cmd = std::string(oneCore ? "taskset -c 0 " : "") +
                      "ffmpeg -nostdin -hide_banner -loglevel error" +
                      (oneCore ? " -threads 1 -filter_threads 1 -filter_complex_threads 1" : "");
    for (int i = 0; i < slides; ++i)
        cmd += " -i " + PicturePath(dir, i);
    cmd += " -filter_complex_script " + WriteGraph(slides, dir) + " -map '[out]' -f null -";
    const auto t0 = Clock::now();
    if (Run(cmd) != 0) {
        std::fprintf(stderr, "bench_album: ffmpeg failed\n");
        return -1;
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

bool TimeOurs(const char* self, int slides, const std::string& dir, bool oneCore, int* frames,
              double* seconds) {
    const std::string cmd = std::string(oneCore ? "taskset -c 0 " : "") + self + " --ours " +
                            std::to_string(slides) + " " + dir;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return false;
    unsigned sum = 0;
    const bool ok = std::fscanf(p, "%d %lf %u", frames, seconds, &sum) == 3;
    return ::pclose(p) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--ours") {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QGuiApplication app(argc, argv);
        return RenderOurs(std::atoi(argv[2]), argv[3]);
    }
    int slides = 60;
    if (const char* env = std::getenv("PIXVANE_BENCH_SLIDES"))
        slides = std::atoi(env);
    if (argc > 1)
        slides = std::atoi(argv[1]);
    if (slides < 2)
        slides = 2;
    char tmpl[] = "/tmp/pxvn-album-bench-XXXXXX";
    if (!::mkdtemp(tmpl))
        return 1;
    const std::string dir = tmpl;
    // A private profile: no logo, nothing of the user's settings.
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    const std::string runtime = dir + "/runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    for (int i = 0; i < kPictures; ++i)
        if (Run("ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "
                "testsrc2=size=4000x3000:rate=1 -vf hue=h=" +
                std::to_string(i * 60) + " -frames:v 1 -q:v 3 -y " + PicturePath(dir, i)) != 0) {
            std::fprintf(stderr, "bench_album: cannot make the pictures\n");
            return 1;
        }
    const int expected = int((slides * (kTransition + kPicture) + kTransition) * kFps + 0.5);
    std::printf("album of %d slides (%d frames) at 720x576, 12-megapixel JPEGs\n\n", slides,
                expected);
    std::printf("%-10s %12s %12s %8s\n", "cores", "ours fps", "ffmpeg fps", "ratio");
    double oneCoreRatio = 0;
    for (bool oneCore : {true, false}) {
        int frames = 0;
        double ours = 0;
        if (!TimeOurs(argv[0], slides, dir, oneCore, &frames, &ours)) {
            std::fprintf(stderr, "bench_album: our render failed\n");
            return 1;
        }
        const double theirs = TimeFfmpeg(slides, dir, oneCore);
        if (theirs <= 0)
            return 1;
        const double a = frames / ours, b = expected / theirs;
        std::printf("%-10s %12.1f %12.1f %8.2f\n", oneCore ? "one" : "all", a, b, a / b);
        if (oneCore)
            oneCoreRatio = a / b;
    }
    std::printf("\ngoal album_vs_ffmpeg_one_core: %.2f (target 2.50)\n", oneCoreRatio);
    std::filesystem::remove_all(dir);
    return 0;
}
