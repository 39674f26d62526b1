// bench_startup: how long Pxvn takes from exec to its first paint, against
// Qt's own empty QMainWindow program started the same way, and how much
// longer its frame takes to show a project of 300 slides than a new one.
// The rounds alternate between the programs so that a change of machine
// load hits both alike.
//
// The programs run on the platform of the bench's environment (offscreen
// when there is no display) and write "PIXVANE_FIRST_PAINT" on stderr at
// their first paint (Pxvn when PIXVANE_REPORT_FIRST_PAINT is set, at its
// first window, the splash), Pxvn also "PIXVANE_FRAME_PAINT" at its
// frame's; the bench ends them there.
//
// The reference program is this file too, built alone as empty_qt_window
// (PIXVANE_EMPTY_QT_WINDOW): Qt's empty main window linked with nothing but
// Qt Widgets, so that it loads no more than an empty Qt program does.
#ifdef PIXVANE_EMPTY_QT_WINDOW
#include <QApplication>
#include <QEvent>
#include <QMainWindow>

#include <cstdio>

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            std::fputs("PIXVANE_FIRST_PAINT\n", stderr);
            std::fflush(stderr);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(960, 600);
    FirstPaint probe;
    window.installEventFilter(&probe);
    window.show();
    return app.exec();
}
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchUtil.h"
#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "services/Settings.h"

extern char** environ;

namespace {

// Milliseconds from spawning argv to the line it writes on stderr with
// marker; -1 on failure.
double TimeToLine(const std::vector<std::string>& args, const char* marker) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto t0 = bench::Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return -1;
    }
    std::string seen;
    double ms = -1;
    char buffer[512];
    for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        seen.append(buffer, std::size_t(n));
        if (seen.find(marker) != std::string::npos) {
            ms = bench::Seconds(t0) * 1000;
            break;
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(pipeFds[0]);
    if (ms < 0)
        std::fprintf(stderr, "%s did not paint:\n%s\n", args[0].c_str(), seen.c_str());
    return ms;
}

double TimeToFirstPaint(const std::vector<std::string>& args) {
    return TimeToLine(args, "PIXVANE_FIRST_PAINT");
}

// A project of 300 slides over small pictures of its own.
std::string Make300SlideProject(const std::string& folder) {
    RegisterModelClasses();
    CMainDoc doc;
    doc.OnNewDocument();
    CAlbum* album = doc.GetProject()->GetGroup(0)->GetAlbum(0);
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int k = 0; k < 300; ++k) {
        picture.fill(QColor::fromHsv(k % 360, 160, 200));
        const std::string path = folder + "/p" + std::to_string(k) + ".jpg";
        picture.save(QString::fromStdString(path), "JPG");
        album->InsertPictureFile(path, -1);
    }
    const std::string project = folder + "/300.jqz";
    return doc.OnSaveDocument(project) ? project : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = bench::PrivateProfile("pxvn-startup");
    if (folder.empty()) {
        std::fprintf(stderr, "bench_startup: no private profile folder\n");
        return 1;
    }
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication qt(argc, argv);  // for the pictures
    // No update request leaves the bench.
    WriteSettingInt("CheckUpdate", 0);
    setenv("PIXVANE_REPORT_FIRST_PAINT", "1", 1);

    const std::string bin = std::filesystem::path(argv[0]).parent_path().string();
    const std::string pxvn = bin + "/Pxvn", empty = bin + "/empty_qt_window";
    const std::string project = Make300SlideProject(folder);
    if (project.empty()) {
        std::fprintf(stderr, "bench_startup: the 300-slide project cannot be written\n");
        return 1;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    std::vector<double> emptyMs, newMs, frameNewMs, frameOpenMs;
    // One unmeasured start of each warms the file cache.
    TimeToFirstPaint({empty});
    TimeToFirstPaint({pxvn});
    for (int r = 0; r < rounds; ++r) {
        emptyMs.push_back(TimeToFirstPaint({empty}));
        newMs.push_back(TimeToFirstPaint({pxvn}));
        frameNewMs.push_back(TimeToLine({pxvn}, "PIXVANE_FRAME_PAINT"));
        frameOpenMs.push_back(TimeToLine({pxvn, project}, "PIXVANE_FRAME_PAINT"));
    }
    for (const auto* v : {&emptyMs, &newMs, &frameNewMs, &frameOpenMs})
        for (double ms : *v)
            if (ms < 0)
                return 1;
    const double e = bench::Median(emptyMs), n = bench::Median(newMs);
    const double fn = bench::Median(frameNewMs), fo = bench::Median(frameOpenMs);
    // The frame shows after the start-up splash has had its time, the same
    // with or without a project: what the 300 slides add is the difference.
    const double o = fo - fn;
    std::printf("platform: %s, %d rounds, medians\n", qPrintable(QGuiApplication::platformName()),
                rounds);
    std::printf("empty QMainWindow to first paint: %.1f ms\n", e);
    std::printf("Pxvn to its first paint (the splash): %.1f ms\n", n);
    std::printf("Pxvn to the frame's first paint, new project: %.1f ms\n", fn);
    std::printf("Pxvn to the frame's first paint, 300-slide project: %.1f ms\n", fo);
    std::printf("goal startup_vs_empty_qt: %.2f (target <= 3)\n", n / e);
    std::printf("goal open_300_slides_ms: %.1f (target <= 1000)\n", o);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
#endif
