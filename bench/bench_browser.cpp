// A folder of 5,000 pictures in the media browser's item list, shown as
// thumbnails in a 1280 x 720 list: the time until the list holds every item
// (listed, named, sized, typed and sorted), and the time until the
// thumbnails of the items the list shows first have arrived from its loader
// thread. The reference lists the same folder with QDir (names, sizes,
// sorted) and decodes the same visible pictures with QImageReader's scaled
// decode to fit 96 x 96, on one thread as the loader has one. The
// thumbnail cache is cold in every round (new file times). Rounds alternate
// which side goes first; figures are medians.
//
// The visible pictures are 1600 x 1200 photos, the rest small ones; they are
// made once into $XDG_CACHE_HOME/pixvane-bench/browser (or ~/.cache/...) and
// reused by later runs; making them is not timed.

#include <sys/time.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchUtil.h"
#include "editors/CtrlShell.h"
#include "platform/win/Window.h"

namespace fs = std::filesystem;
using bench::Median;
using bench::Ms;

namespace {

constexpr int kFiles = 5000, kLarge = 80, kRounds = 5;

fs::path Folder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const fs::path root = cache && *cache ? fs::path(cache)
                          : home && *home ? fs::path(home) / ".cache"
                                          : fs::temp_directory_path();
    return root / "pixvane-bench" / "browser-80";
}

std::string Name(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "DSC_%04d.jpg", i);
    return name;
}

bool MakeFiles(const fs::path& dir) {
    if (fs::exists(dir / "complete"))
        return true;
    fs::create_directories(dir / "photos");
    std::fprintf(stderr, "making %d pictures in %s\n", kFiles, dir.c_str());
    for (int i = 0; i < kFiles; ++i) {
        const bool large = i < kLarge;
        QImage image(large ? 1600 : 160, large ? 1200 : 120, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, image.width(), image.height());
        g.setColorAt(0, QColor::fromHsv(i * 37 % 360, 120, 230));
        g.setColorAt(1, QColor::fromHsv(i * 53 % 360, 200, 90));
        p.fillRect(image.rect(), g);
        p.end();
        if (!image.save(QString::fromStdString((dir / "photos" / Name(i)).string()), "JPEG", 90))
            return false;
    }
    std::FILE* done = std::fopen((dir / "complete").c_str(), "w");
    return done != nullptr && std::fclose(done) == 0;
}

// New modification times for the visible pictures: the cache misses them.
void Touch(const fs::path& dir, int visible, int round) {
    for (int i = 0; i < visible; ++i) {
        struct timeval times[2] = {{1600000000 + round * 10 + 1, 0},
                                   {1600000000 + round * 10 + 1, 0}};
        ::utimes((dir / Name(i)).c_str(), times);
    }
}

class TimedList : public CCtrlShellList {
public:
    int visible = 0;
    int arrived = 0;

protected:
    void OnThumbnailSet(int index, int) override {
        if (index < visible)
            ++arrived;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = Folder();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!MakeFiles(dir)) {
        std::fprintf(stderr, "bench_browser: cannot write the pictures into %s\n", dir.c_str());
        return 1;
    }
    const fs::path photos = dir / "photos";
    bench::PrivateProfile("pixvane-bench-browser");

    CWnd top;
    top.Create("", WS_VISIBLE, RECT{0, 0, 1280, 720}, nullptr, 0);
    TimedList list;
    list.Create(WS_CHILD | WS_VISIBLE | LVS_ICON, RECT{0, 0, 1280, 720}, &top, kShellListId);
    list.ToggleView();  // details -> thumbnails
    // The items the list shows at the top, as laid out.
    list.FillFolder(photos.string(), "");
    RECT client{};
    list.GetClientRect(&client);
    int visible = 0;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        RECT r{};
        if (list.GetItemRect(i, &r, LVIR_BOUNDS) && r.top < client.bottom)
            ++visible;
    }
    list.GetLoader().Stop(1000);
    const int shown = visible;
    visible = std::min(visible, kLarge);
    list.visible = visible;
    std::printf("folder of %d pictures, %d shown in a 1280 x 720 list, the first %d timed\n",
                list.GetItemCount(), shown, visible);

    std::vector<double> oursList, oursThumbs, refList, refThumbs;
    for (int round = 0; round < kRounds; ++round) {
        const auto ours = [&] {
            Touch(photos, visible, round * 2);
            list.arrived = 0;
            const auto t0 = bench::Clock::now();
            list.FillFolder(photos.string(), "");
            oursList.push_back(bench::Seconds(t0) * 1000);
            PumpMessagesUntil([&] { return list.arrived >= visible; }, 60000);
            oursThumbs.push_back(bench::Seconds(t0) * 1000);
            list.GetLoader().Stop(1000);
        };
        const auto reference = [&] {
            Touch(photos, visible, round * 2 + 1);
            const auto t0 = bench::Clock::now();
            QDir folder(QString::fromStdString(photos.string()));
            const QFileInfoList entries =
                folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
            qint64 bytes = 0;
            for (const QFileInfo& e : entries)
                bytes += e.size();
            refList.push_back(bench::Seconds(t0) * 1000);
            int decoded = 0;
            for (int i = 0; i < entries.size() && decoded < visible; ++i) {
                QImageReader reader(entries[i].absoluteFilePath());
                const QSize size = reader.size().scaled(96, 96, Qt::KeepAspectRatio);
                reader.setScaledSize(size);
                if (!reader.read().isNull())
                    ++decoded;
            }
            refThumbs.push_back(bench::Seconds(t0) * 1000);
            (void)bytes;
        };
        if (round % 2) {
            reference();
            ours();
        } else {
            ours();
            reference();
        }
    }
    std::printf("list:            ours %.1f ms, QDir %.1f ms\n", Median(oursList), Median(refList));
    std::printf("visible thumbs:  ours %.1f ms, QDir + QImageReader %.1f ms\n", Median(oursThumbs),
                Median(refThumbs));
    std::printf("\ngoal list_5000_ms: %.1f (target <= 300)\n", Median(oursList));
    std::printf("goal visible_thumbs_ms: %.1f (target <= 1000)\n", Median(oursThumbs));
    list.DestroyWindow();
    top.DestroyWindow();
    return 0;
}
