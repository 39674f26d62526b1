// The waveform view of the sound trim dialog.
//
// Peak file: building the ".mpk" of a 60-minute stereo MP3 at 44.1 kHz
// (decoding through the program's audio reader and reducing 128:1 to the
// file) against FFmpeg's own command decoding the same file to 16-bit PCM
// and throwing it away (`ffmpeg -i f -f s16le -` to /dev/null), in
// alternating rounds in this run. The ratio is FFmpeg's time over ours:
// 1.0 means building the peaks costs no more than decoding alone.
//
// Painting: the view at the dialog's size over the same file, at every zoom
// from the coarsest to 128 frames a column. Per zoom: the first paint after
// the zoom changed (the points read from the peak file and the waveform
// drawn), a scroll by a page (the waveform drawn again), and a drag update
// (the marked range only). Each is an invalidation and a synchronous paint
// of the window; figures are medians of the rounds. Runs on the display it
// is given (offscreen without one).
//
// The MP3 is made once per run in a temporary folder: five minutes encoded,
// then joined twelve times without encoding again.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>

#include "bench/BenchUtil.h"
#include "editors/CtrlAudio.h"

using bench::Median;
using bench::Ms;

namespace {

constexpr int kRounds = 3;
constexpr int kPaints = 15;
constexpr int kViewW = 556, kViewH = 234;  // the trim dialog's waveform

bool Run(const std::string& cmd) {
    const int rc = std::system(cmd.c_str());
    return rc != -1 && WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

class Window : public CWnd {};

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = bench::PrivateProfile("pxvn-bench-wave");
    if (dir.empty()) {
        std::fprintf(stderr, "cannot make a private folder\n");
        return 1;
    }
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    const std::string part = dir + "/part.mp3", list = dir + "/list.txt", tune = dir + "/tune.mp3";
    // A chord that moves, so that the encoder has real work and the wave
    // has a shape: two tones beating, a third one gated.
    const bool made =
        Run("ffmpeg -nostdin -loglevel error -y -f lavfi -i "
            "\"aevalsrc=0.3*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.25*t))+0.2*sin(2*PI*331*t)|"
            "0.3*sin(2*PI*277*t)+0.25*sin(2*PI*440*t)*gt(sin(2*PI*0.5*t)\\,0):s=44100:d=300\" "
            "-c:a libmp3lame -b:a 192k " +
            part);
    {
        std::ofstream l(list);
        for (int i = 0; i < 12; ++i)
            l << "file '" << part << "'\n";
    }
    if (!made || !Run("ffmpeg -nostdin -loglevel error -y -f concat -safe 0 -i " + list +
                      " -c copy " + tune)) {
        std::fprintf(stderr, "ffmpeg could not make the test file\n");
        return 1;
    }
    const std::string peaks = PeakFilePath(tune);
    const std::string reference =
        "ffmpeg -nostdin -loglevel error -i " + tune + " -f s16le - > /dev/null";

    // ---- peak file against decoding alone
    std::vector<double> ours, theirs;
    double minutes = 0;
    for (int r = 0; r < kRounds; ++r) {
        std::filesystem::remove(peaks);
        CCtrlAudio::CWave wave;
        bool ok = false;
        ours.push_back(Ms([&] { ok = wave.Load(tune, nullptr); }));
        if (!ok || !std::filesystem::exists(peaks)) {
            std::fprintf(stderr, "%s\n", wave.m_error.c_str());
            return 1;
        }
        minutes = wave.m_duration / 60;
        bool refOk = false;
        theirs.push_back(Ms([&] { refOk = Run(reference); }));
        if (!refOk) {
            std::fprintf(stderr, "ffmpeg could not decode the test file\n");
            return 1;
        }
    }
    double reuse = 0;
    {
        CCtrlAudio::CWave wave;
        reuse = Ms([&] { wave.Load(tune, nullptr); });
    }
    const double oursMs = Median(ours), theirsMs = Median(theirs);
    std::printf(
        "sound: %.1f min of 44.1 kHz stereo MP3 at 192 kbit/s, peak file %.1f MB, "
        "%d rounds, medians\n",
        minutes, std::filesystem::file_size(peaks) / 1e6, kRounds);
    std::printf("%-40s %9.0f ms\n", "peak file built (decode + reduce)", oursMs);
    std::printf("%-40s %9.0f ms\n", "ffmpeg -i f -f s16le - (decode alone)", theirsMs);
    std::printf("%-40s %9.0f ms\n", "load reusing the peak file", reuse);

    // ---- painting at every zoom
    Window parent;
    parent.Create("waveform", WS_VISIBLE, RECT{0, 0, kViewW + 40, kViewH + 40}, nullptr, 0);
    CCtrlAudio view;
    view.Create(&parent, RECT{20, 20, 20 + kViewW, 20 + kViewH}, WS_VISIBLE, 4096);
    if (!view.Open(tune.c_str(), nullptr)) {
        std::fprintf(stderr, "%s\n", view.GetLastError().c_str());
        return 1;
    }
    app.processEvents();
    auto paint = [&] {
        view.Invalidate(FALSE);
        view.UpdateWindow();
    };
    std::printf("\nview %d x %d; ms per paint, median of %d\n", kViewW, kViewH, kPaints);
    std::printf("%14s %8s %12s %10s %8s %8s\n", "frames/column", "columns", "zoom change",
                "to middle", "page", "drag");
    std::vector<int> zooms;
    for (;;) {
        zooms.push_back(view.GetFramesPerColumn());
        if (view.GetFramesPerColumn() == 128)
            break;
        view.ZoomIn();
    }
    const int coarsest = zooms.front();
    auto zoomTo = [&](int zoom) {
        while (view.GetFramesPerColumn() < zoom)
            view.ZoomOut();
        while (view.GetFramesPerColumn() > zoom)
            view.ZoomIn();
    };
    double worst = 0;
    for (int zoom : zooms) {
        std::vector<double> change, middle, page, drag;
        int hi = 0;
        for (int i = 0; i < kPaints; ++i) {
            // From a neighbouring zoom, as the zoom buttons go: the owner
            // puts the view back to its first column with it.
            zoomTo(zoom == coarsest ? (zoom > 128 ? zoom / 2 : zoom) : zoom * 2);
            view.SetFirstColumn(0);
            change.push_back(Ms([&] {
                zoomTo(zoom);
                view.SetFirstColumn(0);
            }));
            int lo = 0;
            view.GetScrollRange(&lo, &hi);
            const int mid = std::max(0, hi / 2 - i * 7);
            middle.push_back(Ms([&] { view.SetFirstColumn(mid); }));
            page.push_back(Ms([&] { view.SetFirstColumn(std::min(hi, mid + kViewW)); }));
            view.SetSelection(double(mid) * zoom / 44100, (i + 1) * 0.01 * zoom);
            drag.push_back(Ms(paint));
        }
        const double c = Median(change), m = Median(middle), p = Median(page), d = Median(drag);
        worst = std::max({worst, c, m, p, d});
        std::printf("%14d %8d %12.2f %10.2f %8.2f %8.2f\n", zoom, hi, c, m, p, d);
    }
    std::printf(
        "\ngoal mpk_vs_decode: %.2f (target >= 0.8; ffmpeg's decode time over our "
        "peak-file build, higher is better)\n",
        theirsMs / oursMs);
    std::printf(
        "goal waveform_paint_ms: %.2f (target <= 16; worst median paint over every "
        "zoom: zoom change, scroll or drag)\n",
        worst);
    std::filesystem::remove_all(dir);
    return 0;
}
