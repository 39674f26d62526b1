// The program's main window at 1920 x 1080 with a project of 300 slides
// open, built as the program builds it (the application object, its frame
// and view): the time of a full repaint of the window, and of a selection
// change (a click on another slide in the album page's thumbnail view, from
// the click to the repaint done), against Qt's empty QMainWindow of the
// same size repainting in the same process. Rounds alternate which side
// goes first; figures are medians.
//
// The photos (small JPEGs) are made once into
// $XDG_CACHE_HOME/pixvane-bench/mainwindow (or ~/.cache/...) and reused;
// making them, writing the project and loading every thumbnail are not
// timed. It runs on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise.

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include "bench/BenchUtil.h"
#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "core/render/EffectMgr.h"
#include "dialogs/DocumentDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/win/Window.h"
#include "resources/RawResource.h"
#include "services/Settings.h"
#include "services/Startup.h"
#include "shell/LumicastApp.h"
#include "shell/MainFrm.h"
#include "shell/MainFrmResources.h"
#include "shell/PanelMainThumb.h"

namespace fs = std::filesystem;
using bench::Median;

namespace {

constexpr int kSlides = 300, kPhotoW = 640, kPhotoH = 480;
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kRounds = 31;

fs::path PhotoFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const fs::path root = cache && *cache ? fs::path(cache)
                          : home && *home ? fs::path(home) / ".cache"
                                          : fs::temp_directory_path();
    return root / "pixvane-bench" / "mainwindow";
}

std::string PhotoPath(const fs::path& dir, int i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
    return (dir / name).string();
}

// Photos of their own per index (a hue and a gradient), made only when a
// run before did not leave them all; false on a write error.
bool MakePhotos(const fs::path& dir) {
    if (fs::exists(dir / "complete"))
        return true;
    std::error_code ec;
    fs::create_directories(dir, ec);
    QImage picture(kPhotoW, kPhotoH, QImage::Format_RGB32);
    for (int i = 0; i < kSlides; ++i) {
        QPainter painter(&picture);
        QLinearGradient ramp(0, 0, kPhotoW, kPhotoH);
        ramp.setColorAt(0, QColor::fromHsv(i * 7 % 360, 180, 230));
        ramp.setColorAt(1, QColor::fromHsv((i * 7 + 120) % 360, 200, 60));
        painter.fillRect(picture.rect(), ramp);
        painter.end();
        if (!picture.save(QString::fromStdString(PhotoPath(dir, i)), "JPG", 85))
            return false;
    }
    std::FILE* done = std::fopen((dir / "complete").c_str(), "w");
    return done && std::fclose(done) == 0;
}

// A project of one album over the photos.
std::string WriteProject(const fs::path& photos, const std::string& folder) {
    CMainDoc doc;
    doc.OnNewDocument();
    CAlbum* album = doc.GetProject()->GetGroup(0)->GetAlbum(0);
    for (int i = 0; i < kSlides; ++i)
        album->InsertPictureFile(PhotoPath(photos, i), -1);
    const std::string project = folder + "/300.jqz";
    return doc.OnSaveDocument(project) ? project : std::string();
}

// Counts the paints of one widget.
class PaintCount : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The visible thumbnail view inside the frame, wherever the view places it.
CPanelMainThumb* FindThumbView(QWidget* top) {
    for (QWidget* w : top->findChildren<QWidget*>())
        if (auto* thumb = dynamic_cast<CPanelMainThumb*>(CWnd::FromWidget(w)))
            if (w->isVisible() && w == thumb->GetWidget())
                return thumb;
    return nullptr;
}

// All of the window painted anew, as when it comes back on screen: Qt's
// repaint of a window leaves out the opaque children covering it, so each
// widget is marked and one repaint paints them all.
double RepaintMs(QWidget* window) {
    return bench::Ms([&] {
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->isVisible())
                w->update();
        window->repaint();
    });
}

QPoint ItemCentre(CPanelMainThumb& view, int index) {
    RECT r{};
    view.GetItemRect(index, &r, LVIR_BOUNDS);
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const fs::path photos = PhotoFolder();  // before the private profile moves the cache
    const std::string scratch = bench::PrivateProfile("pxvn-mainwindow-bench");
    if (scratch.empty()) {
        std::fprintf(stderr, "bench_mainwindow: no private profile folder\n");
        return 1;
    }
    setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    if (!MakePhotos(photos)) {
        std::fprintf(stderr, "bench_mainwindow: cannot write the photos into %s\n", photos.c_str());
        return 1;
    }
    SetDialogFrameSource([](UINT id, std::string& text) {
        return pixvane::res::LoadRawResource("DIALOG", id, text);
    });
    WriteSettingInt("CheckUpdate", 0);  // no update request leaves the bench
    RegisterModelClasses();
    RegisterAppEffectMgr();
    InitStartupState();
    RegisterMainFrameResources();
    const std::string project = WriteProject(photos, scratch);
    if (project.empty()) {
        std::fprintf(stderr, "bench_mainwindow: the project cannot be written into %s\n",
                     scratch.c_str());
        return 1;
    }

    CLumicastApp app;
    InstallDocumentDialogs();
    std::string arg1 = project;
    char* args[] = {argv[0], arg1.data()};
    app.SetArguments(2, args);
    if (!app.InitInstance() || !app.GetMainFrame()) {
        std::fprintf(stderr, "bench_mainwindow: the program did not start\n");
        return 1;
    }
    CMainFrame& frame = *app.GetMainFrame();
    QWidget* ours = frame.GetWidget()->window();
    ours->showNormal();
    ours->resize(kWidth, kHeight);
    PumpMessages(200);
    CPanelMainThumb* thumbs = FindThumbView(ours);
    if (!thumbs || thumbs->GetCount() != kSlides) {
        std::fprintf(stderr, "bench_mainwindow: the album page shows %d slides, not %d\n",
                     thumbs ? thumbs->GetCount() : -1, kSlides);
        return 1;
    }
    const auto loaded = [&] {
        for (int i = 0; i < thumbs->GetCount(); ++i)
            if (thumbs->GetSlide(i, TRUE) != nullptr)
                return false;
        return true;
    };
    if (!PumpMessagesUntil(loaded, 120000)) {
        std::fprintf(stderr, "bench_mainwindow: the thumbnails did not all load\n");
        return 1;
    }
    PumpMessages(100);

    QMainWindow empty;
    empty.resize(kWidth, kHeight);
    empty.show();
    PumpMessages(100);

    // The slides clicked: two on the first screen, in turn.
    QWidget* list = thumbs->GetWidget();
    const QPoint at[2] = {ItemCentre(*thumbs, 1), ItemCentre(*thumbs, 6)};
    PaintCount listPaints;
    list->installEventFilter(&listPaints);
    const auto selectMs = [&](int round) {
        const int target = round % 2 ? 1 : 6;
        const int before = listPaints.paints;
        const auto t0 = bench::Clock::now();
        QTest::mouseClick(list, Qt::LeftButton, {}, at[round % 2 ? 0 : 1]);
        while (listPaints.paints == before && bench::Seconds(t0) < 5)
            QApplication::processEvents();
        QApplication::processEvents();  // whatever else the change repaints
        const double ms = bench::Seconds(t0) * 1000;
        return thumbs->IsSelected(target) && listPaints.paints > before ? ms : -1.0;
    };

    std::printf("platform %s, window %dx%d, %d slides, %d rounds\n",
                qPrintable(QGuiApplication::platformName()), ours->width(), ours->height(), kSlides,
                kRounds);
    std::vector<double> oursRepaint, emptyRepaint, ratios, select;
    RepaintMs(ours);
    RepaintMs(&empty);
    for (int round = 0; round < kRounds; ++round) {
        double o = 0, e = 0;
        const int listBefore = listPaints.paints;
        if (round % 2 == 0) {
            o = RepaintMs(ours);
            e = RepaintMs(&empty);
        } else {
            e = RepaintMs(&empty);
            o = RepaintMs(ours);
        }
        if (listPaints.paints == listBefore) {
            std::fprintf(stderr, "round %d: the repaint left the slides out\n", round);
            return 1;
        }
        oursRepaint.push_back(o);
        emptyRepaint.push_back(e);
        ratios.push_back(o / e);
        const double s = selectMs(round);
        if (s < 0) {
            std::fprintf(stderr, "round %d: the click did not select and repaint the slide\n",
                         round);
            return 1;
        }
        select.push_back(s);
    }
    list->removeEventFilter(&listPaints);
    std::printf("median full repaint: ours %.2f ms, empty QMainWindow %.3f ms, ratio %.1f\n",
                Median(oursRepaint), Median(emptyRepaint), Median(ratios));
    std::printf("median selection change, click to repaint: %.2f ms (empty repaint %.3f ms)\n",
                Median(select), Median(emptyRepaint));
    std::printf("\ngoal repaint_1080p_ms: %.2f (target <= 16)\n", Median(oursRepaint));
    std::printf("goal select_ms: %.2f (target <= 50)\n", Median(select));
    empty.close();
    frame.DestroyWindow();
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}
