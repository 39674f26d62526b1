// Thumbnails of an album of 300 slides of 12-megapixel JPEGs: the files
// added to an album in the program's thumbnail view (CPanelMainThumb, as a
// drop or paste adds them), whose loader thread fills the view's 96 x 96
// image list and posts each thumbnail to the view, against the same files
// read and decoded by libjpeg-turbo's scaled decode alone (1/8, the smallest
// scale that keeps 96 pixels) on one thread, as the loader has one. The
// thumbnail cache is cold in every round (new file times). Rounds alternate
// which side goes first; figures are medians.
//
// While the thumbnails load, a 5 ms timer on the user-interface thread notes
// the longest gap between its ticks: how long the view is ever unresponsive.
// Adding the 300 files is timed on its own.
//
// The photos are made once (gradients with noise, so they compress like
// camera pictures) into $XDG_CACHE_HOME/pixvane-bench/albumview (or
// ~/.cache/...) and reused by later runs; making them is not timed.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <jpeglib.h>

#include "bench/BenchUtil.h"
#include "core/model/ExtThumbCache.h"
#include "core/model/ExtThumbMgr.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "core/model/AlbumGrp.h"
#include "shell/PanelMainList.h"
#include "shell/PanelMainThumb.h"

namespace fs = std::filesystem;
using bench::Median;

namespace {

constexpr int kPhotos = 300, kPhotoW = 4000, kPhotoH = 3000;
constexpr int kFirstScreen = 20;  // the thumbnails a 1280 x 720 icon view shows first
constexpr int kRounds = 5;
constexpr int kFallback = 1;

// A photo of its own per index: gradients that differ by index, a pattern
// and noise.
std::string MakeJpeg(int index) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = kPhotoW;
    cinfo.image_height = kPhotoH;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(std::size_t(kPhotoW) * 3);
    unsigned seed = 977u * unsigned(index) + 1u;
    const int shift = index * 37;
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < kPhotoW; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int((seed >> 16) & 15) - 8;
            row[3 * x] = static_cast<unsigned char>(
                std::clamp((x + shift) % kPhotoW * 255 / kPhotoW + noise, 0, 255));
            row[3 * x + 1] =
                static_cast<unsigned char>(std::clamp(y * 255 / kPhotoH + noise, 0, 255));
            row[3 * x + 2] = static_cast<unsigned char>(
                std::clamp((((x + shift) ^ y) & 255) / 2 + 64 + noise, 0, 255));
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<char*>(out), size);
    std::free(out);
    return bytes;
}

fs::path PhotoFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const fs::path root = cache && *cache ? fs::path(cache)
                          : home && *home ? fs::path(home) / ".cache"
                                          : fs::temp_directory_path();
    return root / "pixvane-bench" / "albumview";
}

std::string PhotoName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
    return name;
}

// Makes what a run before did not leave, on all cores; false on a write
// error.
bool MakePhotos(const fs::path& dir) {
    const fs::path done = dir / "complete";
    if (fs::exists(done))
        return true;
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::fprintf(stderr, "making %d photos of %dx%d in %s\n", kPhotos, kPhotoW, kPhotoH,
                 dir.c_str());
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> workers;
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < n; ++t)
        workers.emplace_back([&] {
            for (int i = next++; i < kPhotos; i = next++) {
                const fs::path file = dir / PhotoName(i);
                if (fs::exists(file))
                    continue;
                const std::string bytes = MakeJpeg(i);
                const fs::path part = file.string() + ".part";
                std::ofstream out(part, std::ios::binary);
                out.write(bytes.data(), std::streamsize(bytes.size()));
                out.close();
                std::error_code rc;
                fs::rename(part, file, rc);
                if (!out || rc)
                    ok = false;
            }
        });
    for (auto& w : workers)
        w.join();
    if (!ok)
        return false;
    std::ofstream(done) << "ok\n";
    return true;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

// The reference: the file read and decoded by libjpeg-turbo at the
// smallest scale that keeps 96 pixels both ways, into B, G, R, A rows.
int ReferenceThumbnail(const std::string& path, std::vector<std::uint8_t>& pixels) {
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    while (cinfo.scale_denom > 1 &&
           std::min(cinfo.image_width, cinfo.image_height) / cinfo.scale_denom < 96)
        cinfo.scale_denom /= 2;
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = std::size_t(cinfo.output_width) * 4;
    pixels.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION n = std::min<JDIMENSION>(16, cinfo.output_height - first);
        for (JDIMENSION r = 0; r < n; ++r)
            rows[r] = pixels.data() + stride * (first + r);
        jpeg_read_scanlines(&cinfo, rows, n);
    }
    const int width = int(cinfo.output_width);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return width;
}

// The album's thumbnail view as the program shows it; notes each thumbnail
// the view takes (messages of an earlier or stopped run it drops are not
// counted).
class BenchView : public CPanelMainThumb {
public:
    std::vector<char> shown;
    int shownCount = 0, firstScreen = 0, fallbacks = 0;
    std::function<void()> onFirstScreen, onAll;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        const LRESULT result = CPanelMainThumb::WindowProc(msg, wParam, lParam);
        if (msg != WM_THUMBNAIL)
            return result;
        const int index = CExtThumbMgr::GetThumbIndex(wParam);
        if (index < 0 || index >= int(shown.size()) || shown[std::size_t(index)])
            return result;
        LVITEM item{};
        item.mask = LVIF_IMAGE;
        item.iItem = index;
        if (!GetItem(&item) || item.iImage != int(lParam))
            return result;
        shown[std::size_t(index)] = 1;
        fallbacks += lParam == kFallback;
        ++shownCount;
        if (index < kFirstScreen && ++firstScreen == kFirstScreen && onFirstScreen)
            onFirstScreen();
        if (shownCount == int(shown.size()) && onAll)
            onAll();
        return result;
    }
};

struct OursRound {
    double addMs = 0, firstMs = 0, allMs = 0, maxGapMs = 0;
    int fallbacks = 0;
    bool complete = false;
};

// The 300 files added to an album of a new project in the thumbnail view,
// as a drop or paste adds them, then every thumbnail loaded.
OursRound RunOurs(const std::vector<std::string>& paths, int round) {
    // A cold cache: the program's cache keys a file by its name and time, so
    // new times make every photo new to it.
    const auto stamp = fs::file_time_type::clock::now() + std::chrono::seconds(round + 1);
    for (const std::string& path : paths)
        fs::last_write_time(path, stamp);

    CMainDoc doc(TRUE);
    doc.OnNewDocument();
    CProject* project = doc.GetProject();
    project->SetCurrentAlbum(project->GetGroup(0)->GetAlbum(0));
    CWnd top;
    BenchView view;
    OursRound r;
    if (!top.Create("Album", WS_VISIBLE, RECT{0, 0, 1280, 720}, nullptr, 0) ||
        !view.CreateView(&top, RECT{0, 0, 1280, 720})) {
        std::fprintf(stderr, "bench_albumview: the album view cannot be made\n");
        return r;
    }
    view.OnUpdate(kHintProject, nullptr);
    view.shown.assign(paths.size(), 0);
    QApplication::processEvents();  // the empty view as it stands before adding

    QEventLoop loop;
    QElapsedTimer clock;
    qint64 lastTick = 0, maxGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        maxGap = std::max(maxGap, now - lastTick);
        lastTick = now;
    });
    view.onFirstScreen = [&] { r.firstMs = double(clock.nsecsElapsed()) / 1e6; };
    view.onAll = [&] {
        r.allMs = double(clock.nsecsElapsed()) / 1e6;
        r.complete = true;
        loop.quit();
    };
    QTimer::singleShot(180000, &loop, &QEventLoop::quit);  // a loader that hangs ends the round
    clock.start();
    ticker.start();
    view.AddFiles(paths);
    r.addMs = double(clock.nsecsElapsed()) / 1e6;
    // The add itself runs on the interface thread; the gap measured is what
    // the view is unresponsive for after it, while the thumbnails load.
    lastTick = clock.nsecsElapsed();
    if (!r.complete)
        loop.exec();
    ticker.stop();
    view.StopThumbnails(1000);
    QApplication::processEvents();
    r.maxGapMs = double(maxGap) / 1e6;
    r.fallbacks = view.fallbacks;
    view.onFirstScreen = view.onAll = nullptr;
    view.DestroyWindow();
    top.DestroyWindow();
    return r;
}

// Time to the first screenful and to all, as ours is measured.
std::pair<double, double> RunReference(const std::map<int, std::string>& paths, bool& ok) {
    std::vector<std::uint8_t> pixels;
    const auto t0 = bench::Clock::now();
    double first = 0;
    for (const auto& [index, path] : paths) {
        if (ReferenceThumbnail(path, pixels) <= 0)
            ok = false;
        if (index == kFirstScreen - 1)
            first = bench::Seconds(t0) * 1000;
    }
    return {first, bench::Seconds(t0) * 1000};
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path photos = PhotoFolder();  // before the private profile moves the cache
    if (!MakePhotos(photos)) {
        std::fprintf(stderr, "bench_albumview: cannot write the photos into %s\n", photos.c_str());
        return 1;
    }
    const std::string scratch = bench::PrivateProfile("pxvn-albumview-bench");
    if (scratch.empty()) {
        std::fprintf(stderr, "bench_albumview: no private profile folder\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    std::map<int, std::string> paths;
    std::uintmax_t bytes = 0;
    for (int i = 0; i < kPhotos; ++i) {
        paths[i] = (photos / PhotoName(i)).string();
        bytes += fs::file_size(paths[i]);
    }
    std::printf(
        "%d photos of %dx%d, %.1f MB on average; ours: the loader on 1 thread, "
        "reference: libjpeg-turbo 1/8 decode on 1 thread\n",
        kPhotos, kPhotoW, kPhotoH, double(bytes) / kPhotos / 1e6);

    RegisterModelClasses();
    std::vector<std::string> files;
    for (const auto& [index, path] : paths)
        files.push_back(path);

    std::vector<double> oursAdd, oursFirst, oursAll, refFirst, refAll, ratios, gaps;
    bool ok = true;
    int fallbacks = 0;
    std::printf("%-6s %10s %12s %12s %12s %12s %8s %10s\n", "round", "add ms", "ours 20 ms",
                "ours 300 ms", "ref 20 ms", "ref 300 ms", "ratio", "UI gap ms");
    for (int round = 0; round < kRounds; ++round) {
        OursRound o;
        std::pair<double, double> ref;
        if (round % 2 == 0) {
            o = RunOurs(files, round);
            ref = RunReference(paths, ok);
        } else {
            ref = RunReference(paths, ok);
            o = RunOurs(files, round);
        }
        if (!o.complete) {
            std::fprintf(stderr, "round %d: the loader did not deliver every thumbnail\n", round);
            ok = false;
            continue;
        }
        fallbacks += o.fallbacks;
        oursAdd.push_back(o.addMs);
        oursFirst.push_back(o.firstMs);
        oursAll.push_back(o.allMs);
        refFirst.push_back(ref.first);
        refAll.push_back(ref.second);
        ratios.push_back(ref.second / o.allMs);
        gaps.push_back(o.maxGapMs);
        std::printf("%-6d %10.1f %12.1f %12.1f %12.1f %12.1f %8.2f %10.1f\n", round, o.addMs,
                    o.firstMs, o.allMs, ref.first, ref.second, ref.second / o.allMs, o.maxGapMs);
    }
    fs::remove_all(scratch);
    if (fallbacks)
        std::fprintf(stderr, "%d thumbnails came as the fallback image\n", fallbacks);
    if (!ok || ratios.empty())
        return 1;
    std::printf(
        "median: adding %d files %.1f ms; first %d thumbnails %.1f ms (reference %.1f ms), "
        "all %d %.1f ms (reference %.1f ms)\n",
        kPhotos, Median(oursAdd), kFirstScreen, Median(oursFirst), Median(refFirst), kPhotos,
        Median(oursAll), Median(refAll));
    std::printf("\ngoal thumbs_300_vs_decode: %.2f (target >= 0.8)\n", Median(ratios));
    std::printf("goal ui_max_block_ms: %.1f (target <= 50)\n",
                *std::max_element(gaps.begin(), gaps.end()));
    return fallbacks ? 1 : 0;
}
