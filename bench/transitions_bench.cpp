// The transitions of Veilshift (and the mask transitions of Veilmask) at
// 720 x 576 on one core, against two references doing the same kind of
// transition in this process: FFmpeg's xfade filter (libavfilter: no start-up
// or decoding timed; the graph is built before the clock runs), scalar code,
// and OpenCV's vectorised primitives, where the work is one: a cross-fade
// (addWeighted), a fade through black (a scaled convertTo) and the covers,
// reveals and pushes of the wipe (copies of two rectangles).
// All make a run of kFrames frames between the same two pictures: ours in
// BGRA, stored bottom-up and handed over from the lowest address with a
// negative stride as the program hands them to the plug-ins, with the host's
// clearing of each frame; xfade in planar 8-bit RGB, its own best path, with
// one filter thread; OpenCV on the same BGRA buffers with one thread.
// Pairs are like with like: our wipe without push is a cover (the new
// picture travels in over the old one), run backwards a reveal (the old one
// travels out), with push a slide. This FFmpeg's xfade (5.1) has no cover or
// reveal, only wipes whose pictures stand still, so those two are measured
// against OpenCV alone. Rounds alternate the order of ours and the
// references; every figure is the median of kRounds rounds.
// ratio = our frames per second / the reference's (above 1: ours is faster).

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "Effects/IEffect.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include "bench/BenchUtil.h"

using bench::Median;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 720, kH = 576, kFrames = 50, kRounds = 7;
constexpr double kRealTime = 25;  // PAL frames per second

// The two pictures, BGRA; stored bottom-up, so row y of the painting is the
// (kH - 1 - y)-th in memory.
void Paint(std::vector<BYTE>& p, bool coming) {
    p.resize(std::size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            BYTE* c = &p[(std::size_t(kH - 1 - y) * kW + x) * 4];
            if (!coming) {
                c[0] = BYTE(x * 255 / kW);
                c[1] = BYTE(y * 255 / kH);
                c[2] = BYTE((x + y) % 256);
            } else {
                c[0] = BYTE(((x / 16 + y / 16) % 2) * 200 + 20);
                c[1] = BYTE(255 - y * 200 / kH);
                c[2] = BYTE(128 + (x * y) % 100);
            }
            c[3] = 255;
        }
}

class Still : public IVeilshiftSrc {
public:
    explicit Still(const std::vector<BYTE>& p) : m_p(p) {}
    // The lowest address and a negative stride: bottom-up, as the host's.
    BOOL GetFrame(void** bits, int* stride) override {
        *bits = const_cast<BYTE*>(m_p.data());
        *stride = -kW * 4;
        return 1;
    }

private:
    const std::vector<BYTE>& m_p;
};

struct Plugin {
    GetNumEffectsProc count = nullptr;
    CreateEffectProc create = nullptr;
};

// Frames per second of a whole run of one transition.
double OursFps(const Plugin& lib, int index, const std::vector<int>& values,
               const std::vector<BYTE>& a, const std::vector<BYTE>& b, std::vector<BYTE>& dst) {
    auto* e = static_cast<IVeilshiftDLL*>(lib.create(index));
    int n = 0;
    CEffectSetting* s = e->GetSettings(&n);
    for (int i = 0; i < n && i < int(values.size()); ++i)
        s[i].m_nValue = values[i];
    Still from(a), to(b);
    e->SetSize(kW, kH);
    e->SetFrameCount(kFrames);
    e->SetSources(&from, &to);
    e->Begin();
    const auto t0 = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
        std::memset(dst.data(), 0, dst.size());
        e->Render(f, dst.data(), -kW * 4);
    }
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    e->Release();
    return kFrames / secs;
}

// The same run through xfade: two buffer sources, the filter, a sink.
struct XfadeRun {
    AVFilterGraph* graph = nullptr;
    AVFilterContext* src[2] = {};
    AVFilterContext* sink = nullptr;

    bool Build(const char* transition) {
        graph = avfilter_graph_alloc();
        graph->nb_threads = 1;
        char args[256];
        std::snprintf(args, sizeof args,
                      "video_size=%dx%d:pix_fmt=%d:time_base=1/25:frame_rate=25/1:pixel_aspect=1/1",
                      kW, kH, AV_PIX_FMT_GBRP);
        for (int i = 0; i < 2; ++i)
            if (avfilter_graph_create_filter(&src[i], avfilter_get_by_name("buffer"), i ? "b" : "a",
                                             args, nullptr, graph) < 0)
                return false;
        AVFilterContext* xfade = nullptr;
        std::snprintf(args, sizeof args, "transition=%s:duration=%g:offset=0", transition,
                      kFrames / kRealTime);
        if (avfilter_graph_create_filter(&xfade, avfilter_get_by_name("xfade"), "x", args, nullptr,
                                         graph) < 0 ||
            avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                         nullptr, graph) < 0)
            return false;
        return avfilter_link(src[0], 0, xfade, 0) == 0 && avfilter_link(src[1], 0, xfade, 1) == 0 &&
               avfilter_link(xfade, 0, sink, 0) == 0 && avfilter_graph_config(graph, nullptr) >= 0;
    }
    ~XfadeRun() { avfilter_graph_free(&graph); }
};

// xfade's frames are top-down: painting row y is memory row kH - 1 - y.
AVFrame* PlanarFrame(const std::vector<BYTE>& bgra) {
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_GBRP;
    f->width = kW;
    f->height = kH;
    av_frame_get_buffer(f, 32);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const BYTE* c = &bgra[(std::size_t(kH - 1 - y) * kW + x) * 4];
            f->data[0][y * f->linesize[0] + x] = c[1];  // G
            f->data[1][y * f->linesize[1] + x] = c[0];  // B
            f->data[2][y * f->linesize[2] + x] = c[2];  // R
        }
    return f;
}

double XfadeFps(const char* transition, AVFrame* a, AVFrame* b) {
    XfadeRun run;
    if (!run.Build(transition))
        return 0;
    AVFrame* out = av_frame_alloc();
    int got = 0;
    const auto t0 = Clock::now();
    bool fed = true;
    for (int f = 0; f < kFrames && fed; ++f) {
        a->pts = b->pts = f;
        fed = av_buffersrc_add_frame_flags(run.src[0], a, AV_BUFFERSRC_FLAG_KEEP_REF) >= 0 &&
              av_buffersrc_add_frame_flags(run.src[1], b, AV_BUFFERSRC_FLAG_KEEP_REF) >= 0;
        while (av_buffersink_get_frame(run.sink, out) >= 0) {
            ++got;
            av_frame_unref(out);
        }
    }
    fed = av_buffersrc_add_frame(run.src[0], nullptr) >= 0 &&
          av_buffersrc_add_frame(run.src[1], nullptr) >= 0 && fed;
    while (av_buffersink_get_frame(run.sink, out) >= 0) {
        ++got;
        av_frame_unref(out);
    }
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    av_frame_free(&out);
    if (!fed || got != kFrames)
        std::fprintf(stderr, "xfade %s: %d frames out of %d\n", transition, got, kFrames);
    return got / secs;
}

// What OpenCV does in place of a transition.
enum class Cv { kNone, kFade, kFadeBlack, kCoverLeft, kRevealRight, kPushLeft, kCoverRows };

// Frame a of the run into dst, as ours draws it: the same pixels written,
// OpenCV's best path for them.
void CvFrame(Cv kind, int a, const cv::Mat& from, const cv::Mat& to, cv::Mat& dst) {
    const int n = kFrames;
    switch (kind) {
        case Cv::kFade: {
            const int t = a * 255 / (n - 1);
            cv::addWeighted(from, (255 - t) / 255.0, to, t / 255.0, 0, dst);
            break;
        }
        case Cv::kFadeBlack: {
            const double x = 2.0 * a / (n - 1) - 1;
            (x < 0 ? from : to).convertTo(dst, CV_8U, int(x * x * 255) / 255.0);
            break;
        }
        case Cv::kCoverLeft:
        case Cv::kRevealRight:
        case Cv::kPushLeft: {
            // The staying part and the travelling part: columns 0 .. W - g - 2
            // and W - g .. W - 1.
            const bool reveal = kind == Cv::kRevealRight;
            const int g = (reveal ? n - 1 - a : a) * (kW - 1) / (n - 1);
            const cv::Mat& stays = reveal ? to : from;
            const cv::Mat& travels = reveal ? from : to;
            const int first = kind == Cv::kPushLeft ? g : 0;
            if (kW - g - 1 > 0)
                stays.colRange(first, first + kW - g - 1).copyTo(dst.colRange(0, kW - g - 1));
            if (g > 0)
                travels.colRange(0, g).copyTo(dst.colRange(kW - g, kW));
            break;
        }
        case Cv::kCoverRows: {
            const int g = a * (kH - 1) / (n - 1);
            if (kH - g - 1 > 0)
                from.rowRange(0, kH - g - 1).copyTo(dst.rowRange(0, kH - g - 1));
            if (g > 0)
                to.rowRange(0, g).copyTo(dst.rowRange(kH - g, kH));
            break;
        }
        case Cv::kNone:
            break;
    }
}

double OpenCvFps(Cv kind, const std::vector<BYTE>& a, const std::vector<BYTE>& b,
                 std::vector<BYTE>& out) {
    // Over memory rows: the copies and blends are the same either way up.
    const cv::Mat from(kH, kW, CV_8UC4, const_cast<BYTE*>(a.data()));
    const cv::Mat to(kH, kW, CV_8UC4, const_cast<BYTE*>(b.data()));
    cv::Mat dst(kH, kW, CV_8UC4, out.data());
    const auto t0 = Clock::now();
    for (int f = 0; f < kFrames; ++f)
        CvFrame(kind, f, from, to, dst);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    if (dst.data != out.data())
        std::fprintf(stderr, "opencv: the frame was reallocated\n");
    return kFrames / secs;
}

struct Pair {
    const char* label;
    const char* goal;
    int index;
    std::vector<int> values;
    const char* xfade;  // null: xfade has no such transition
    Cv opencv;
};

Plugin Load(const char* name) {
    const std::string path = std::string(PIXVANE_PLUGINS_DIR) + "/" + name + ".so";
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        std::exit(1);
    }
    return {reinterpret_cast<GetNumEffectsProc>(::dlsym(handle, "GetNumEffects")),
            reinterpret_cast<CreateEffectProc>(::dlsym(handle, "CreateEffect"))};
}

std::string NameOf(const Plugin& lib, int index) {
    IEffect* e = lib.create(index);
    char name[257] = {};
    e->GetName(name, 256);
    static_cast<IVeilshiftDLL*>(e)->Release();
    return name;
}

}  // namespace

int main() {
    const Plugin lib = Load("Veilshift"), masks = Load("Veilmask");
    av_log_set_level(AV_LOG_ERROR);

    std::vector<BYTE> a, b, dst(std::size_t(kW) * kH * 4);
    Paint(a, false);
    Paint(b, true);
    AVFrame* pa = PlanarFrame(a);
    AVFrame* pb = PlanarFrame(b);

    const Pair pairs[] = {
        {"Fade", "fade", 0, {0}, "fade", Cv::kFade},
        {"Fade to Black", "fade_to_black", 0, {1}, "fadeblack", Cv::kFadeBlack},
        {"Wipe, cover", "wipe_cover", 32, {0, 0}, nullptr, Cv::kCoverLeft},
        {"Wipe, reveal", "wipe_reveal", 32, {1, 0}, nullptr, Cv::kRevealRight},
        {"Wipe, push", "wipe_push", 32, {0, 1}, "slideleft", Cv::kPushLeft},
        {"Wipe, cover by rows", "wipe_cover_rows", 32, {2, 0}, nullptr, Cv::kCoverRows},
        {"Circle", "circle", 5, {0}, "circleopen", Cv::kNone},
        {"Zoom In", "zoom_in", 34, {1}, "zoomin", Cv::kNone},
    };
    cv::setNumThreads(1);
    const int maskCount = masks.count();
    std::vector<std::vector<double>> maskFps(maskCount);
    std::vector<std::vector<double>> ours(35), oursPaired(std::size(pairs)), ref(std::size(pairs)),
        simd(std::size(pairs));
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t p = 0; p < std::size(pairs); ++p) {
            const Pair& pair = pairs[p];
            std::function<void()> runs[3] = {
                [&] { oursPaired[p].push_back(OursFps(lib, pair.index, pair.values, a, b, dst)); },
                [&] {
                    if (pair.xfade)
                        ref[p].push_back(XfadeFps(pair.xfade, pa, pb));
                },
                [&] {
                    if (pair.opencv != Cv::kNone)
                        simd[p].push_back(OpenCvFps(pair.opencv, a, b, dst));
                },
            };
            // Each takes each place in turn.
            for (int k = 0; k < 3; ++k)
                runs[(round + k) % 3]();
        }
        for (int i = 0; i < 35; ++i)
            ours[i].push_back(OursFps(lib, i, {}, a, b, dst));
        for (int i = 0; i < maskCount; ++i)
            maskFps[i].push_back(OursFps(masks, i, {}, a, b, dst));
    }

    std::printf(
        "Veilshift transitions at %dx%d, one thread, runs of %d frames, median of %d rounds,\n"
        "pictures bottom-up as the program passes them\n\n",
        kW, kH, kFrames, kRounds);
    std::printf("%-28s %9s %9s\n", "transition", "frames/s", "ms/frame");
    double slowest = 1e30;
    std::string slowestName;
    auto row = [&](const std::string& label, const std::vector<double>& rounds) {
        const double fps = Median(rounds);
        std::printf("%-28s %9.0f %9.2f\n", label.c_str(), fps, 1000 / fps);
        if (fps < slowest) {
            slowest = fps;
            slowestName = label;
        }
    };
    for (int i = 0; i < 35; ++i)
        row(std::to_string(i) + " " + NameOf(lib, i), ours[i]);
    for (int i = 0; i < maskCount; ++i)
        row("Veilmask " + std::to_string(i), maskFps[i]);
    std::printf("\nagainst xfade and OpenCV (ratio = ours / the reference; - where it has none)\n");
    std::printf("%-20s %9s   %-11s %9s %7s   %9s %7s\n", "ours", "frames/s", "xfade", "frames/s",
                "ratio", "OpenCV", "ratio");
    std::vector<std::string> goals;
    auto goal = [&](const char* name, const char* against, double ratio) {
        char line[160];
        std::snprintf(line, sizeof line, "goal %s_vs_%s: %.2f (target 1.00)", name, against, ratio);
        goals.push_back(line);
    };
    for (std::size_t p = 0; p < std::size(pairs); ++p) {
        const Pair& pair = pairs[p];
        const double mine = Median(oursPaired[p]), theirs = Median(ref[p]), cvFps = Median(simd[p]);
        const double xr = theirs > 0 ? mine / theirs : 0, cr = cvFps > 0 ? mine / cvFps : 0;
        std::printf("%-20s %9.0f   %-11s ", pair.label, mine, pair.xfade ? pair.xfade : "-");
        if (pair.xfade)
            std::printf("%9.0f %7.2f", theirs, xr);
        else
            std::printf("%9s %7s", "-", "-");
        if (pair.opencv != Cv::kNone)
            std::printf("   %9.0f %7.2f\n", cvFps, cr);
        else
            std::printf("   %9s %7s\n", "-", "-");
        if (pair.xfade)
            goal(pair.goal, "xfade", xr);
        if (pair.opencv != Cv::kNone)
            goal(pair.goal, "opencv", cr);
    }
    std::printf("\n");
    // Well inside the real-time budget: four times the PAL rate for the slowest.
    std::printf("goal slowest_transition_fps: %.0f (target %.0f) [%s]\n", slowest, 4 * kRealTime,
                slowestName.c_str());
    for (const std::string& g : goals)
        std::printf("%s\n", g.c_str());
    av_frame_free(&pa);
    av_frame_free(&pb);
    return 0;
}
