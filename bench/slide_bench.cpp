// A pan-and-zoom slide of three picture clips with drop shadows at 720 x 576
// on the offline clock, against FFmpeg drawing three zooming, moving
// pictures over a colour, in alternating rounds, one thread each, every
// figure the median of the rounds:
//   - ours: the pan-and-zoom layer with the three clips loaded once, then
//     the clock moved frame by frame through a ten-second slide, each frame
//     drawn by the layer's worker (the caller waits for it);
//   - the reference: ffmpeg with each picture through zoompan and laid on a
//     colour by overlay at a moving place, -threads 1 -filter_threads 1; its
//     start-up and decoding (the same command for one frame) is measured in
//     the same round and subtracted. It draws no shadows.
//
// The pictures are made once with ffmpeg's test sources and kept in
// $PIXVANE_BENCH_CACHE (default /tmp/pxvn-slide-bench).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/render/SlideClipsPZ.h"
#include "core/render/TimerGenerate.h"
#include "util/FrameSet.h"
#include "bench/BenchUtil.h"

using bench::Median;
using bench::Seconds;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;
constexpr int kW = 720, kH = 576;
constexpr int kFrames = 250;  // ten seconds at 25 frames/s

std::string CacheDir() {
    const char* env = std::getenv("PIXVANE_BENCH_CACHE");
    std::string dir = env && *env ? env : "/tmp/pxvn-slide-bench";
    std::filesystem::create_directories(dir);
    return dir;
}

// Three 2400 x 1800 photographs' worth of detail.
std::vector<std::string> Pictures() {
    const char* sources[3] = {"testsrc2", "mandelbrot", "smptehdbars"};
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        const std::string path = CacheDir() + "/pic" + std::to_string(i) + ".jpg";
        if (!std::filesystem::exists(path)) {
            const std::string cmd = std::string(
                                        "ffmpeg -nostdin -hide_banner -loglevel error -y "
                                        "-f lavfi -i ") +
                                    sources[i] + "=s=2400x1800 -frames:v 1 -q:v 2 \"" + path + "\"";
            if (std::system(cmd.c_str()) != 0)
                return {};
        }
        paths.push_back(path);
    }
    return paths;
}

// The three clips' motion: from (x, y, scale) to (x, y, scale).
struct Motion {
    double x0, y0, s0, x1, y1, s1;
};
const Motion kMotion[3] = {{-0.25, 0.2, 0.5, -0.15, 0.15, 0.6},
                           {0.2, 0.15, 0.45, 0.25, -0.1, 0.55},
                           {0.0, -0.2, 0.4, -0.1, -0.15, 0.5}};

class Ours {
public:
    explicit Ours(const std::vector<std::string>& pictures) {
        clock.SetFrameRate(25);
        clock.SetFrameCount(kFrames);
        ImageView* views[3];
        for (int i = 0; i < 3; ++i) {
            images[i].Alloc(kW, kH, true);
            views[i] = images[i].View();
        }
        frames.Create(&swap, views);
        layer = std::make_unique<CSlideClipsPZ>(&frames, 1.0, &clock);
        layer->SetDuration(kFrames / 25.0);
        layer->SetBackgroundColor(0x345678);
        for (int i = 0; i < 3; ++i) {
            ok = ok && layer->AddPictureClip(pictures[i].c_str(), 0, 0, 0, 0, 0, 1, 1, 0, 1, 0,
                                             FALSE) == i;
            const Motion& m = kMotion[i];
            const double p0[2] = {m.x0, m.y0}, s0[2] = {m.s0, m.s0};
            const double p1[2] = {m.x1, m.y1}, s1[2] = {m.s1, m.s1};
            ok = ok && layer->ReplaceKey(0, 0, 0, p0, s0, 0, 1) &&
                 layer->ReplaceKey(1, 1, 0, p1, s1, 0, 1);
        }
        ok = ok && layer->SetShadowAll(TRUE) && layer->Start(0);
    }
    // Frames per second over the whole slide.
    double Run() {
        const auto start = Clock::now();
        for (int f = 0; f < kFrames; ++f)
            clock.SetPosition(f, TRUE);
        return kFrames / Seconds(start);
    }
    bool ok = true;

private:
    CTimerGenerate clock;
    PixelBlock images[3];
    CFrameSwap swap;
    FrameSet frames;
    std::unique_ptr<CSlideClipsPZ> layer;
};

// The same three motions: zoompan's window shrinks as the clip grows, and
// overlay moves each picture's top-left corner with its centre.
std::string Reference(const std::vector<std::string>& pictures, int frames) {
    std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -filter_threads 1";
    for (const auto& p : pictures)
        cmd += " -loop 1 -framerate 25 -i \"" + p + "\"";
    char graph[2048];
    std::string chain = "color=c=0x345678:s=720x576:r=25[bg0];";
    for (int i = 0; i < 3; ++i) {
        const Motion& m = kMotion[i];
        // The clip's size on the frame at its largest, fitted like ours; the
        // window narrows as our clip grows.
        const int w = int(kW * m.s1) & ~1, h = int(kH * m.s1) & ~1;
        std::snprintf(graph, sizeof graph,
                      "[%d:v]zoompan=z='%f+%f*on/%d':d=1:s=%dx%d:fps=25[c%d];"
                      "[bg%d][c%d]overlay=x='%f+%f*n/%d-w/2':y='%f-%f*n/%d-h/2':eval=frame[bg%d];",
                      i, 1.0, m.s1 / m.s0 - 1, kFrames, w, h, i, i, i, kW * (0.5 + m.x0),
                      kW * (m.x1 - m.x0), kFrames, kH * (0.5 - m.y0), kH * (m.y1 - m.y0), kFrames,
                      i + 1);
        chain += graph;
    }
    chain.pop_back();
    chain.erase(chain.rfind('['));
    cmd += " -filter_complex \"" + chain + "\" -frames:v " + std::to_string(frames) +
           " -f null - 2>/dev/null";
    return cmd;
}

double RunSeconds(const std::string& cmd) {
    const auto start = Clock::now();
    if (std::system(cmd.c_str()) != 0)
        return -1;
    return Seconds(start);
}

}  // namespace

int main() {
    const std::vector<std::string> pictures = Pictures();
    if (pictures.size() != 3) {
        std::printf("cannot make the pictures with ffmpeg\n");
        return 1;
    }
    Ours ours(pictures);
    if (!ours.ok) {
        std::printf("the slide cannot be set up\n");
        return 1;
    }
    const std::string full = Reference(pictures, kFrames), one = Reference(pictures, 1);
    std::vector<double> oursFps, refFps, startup;
    for (int r = 0; r < kRounds; ++r) {
        oursFps.push_back(ours.Run());
        const double all = RunSeconds(full), first = RunSeconds(one);
        if (all < 0 || first < 0) {
            std::printf("ffmpeg failed\n");
            return 1;
        }
        startup.push_back(first);
        refFps.push_back((kFrames - 1) / std::max(1e-6, all - first));
    }
    const double o = Median(oursFps), f = Median(refFps);
    std::printf(
        "720x576, three picture clips: ours %.0f frames/s with shadows (%.2f ms a frame); "
        "ffmpeg zoompan + overlay %.0f frames/s without (start-up and decoding %.0f ms, "
        "subtracted); ours / ffmpeg %.2f\n",
        o, 1000 / o, f, 1000 * Median(startup), o / f);
    std::printf("goal slide_720x576_fps: %.0f (target >= 25)\n", o);
    std::printf("goal slide_720x576_vs_ffmpeg: %.2f (target >= 1.0)\n", o / f);
    return 0;
}
