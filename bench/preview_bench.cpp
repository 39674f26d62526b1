// The album preview in real time: a 60-slide album of small generated
// pictures (pan-and-zoom, a transition between every two slides, a caption
// on every fourth) with generated music, played by CCtrlPreviewAlbum in a
// window on Qt's offscreen platform, the sound through the silent device
// (PIXVANE_SOUND=portaudio for the sound card), on the real clocks for 30 s.
//
// Figures, taken each time the preview hands a frame to its window:
// - frames late: shown more than one refresher period (80 ms) after their
//   time on the sound's clock;
// - the worst offset between the picture and the sound heard then, in ms;
//   the worst offset at the audio clock's own moves is printed beside it;
// - the process's CPU time over the play time: the preview's share of one
//   core (the sound output, the clocks, the layers and the paint included).
// No other player plays our albums, so there is no reference to alternate
// with; rounds (PIXVANE_BENCH_ROUNDS, 1) give the worst of each figure.
//
// bench_preview [--seconds S]

#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchAlbum.h"
#include "bench/BenchUtil.h"
#include "core/model/Album.h"
#include "core/model/AlbumItem.h"
#include "core/model/Slide.h"
#include "core/model/TextCaption.h"
#include "editors/CtrlPreview.h"
#include "media/audio/AudioPlay.h"
#include "platform/ui/Wnd.h"
#include "services/Settings.h"

namespace {

using bench::Clock;

constexpr int kSlides = 60;
constexpr double kTransition = 0.2, kPicture = 0.3;  // 60 x 0.5 s: the whole album in 30 s
constexpr int kRate = 44100;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void WriteMusic(const std::string& path, double seconds) {
    const std::uint32_t frames = std::uint32_t(seconds * kRate);
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + frames * 4);
    out.write("WAVEfmt ", 8);
    u32(16), u16(1), u16(2), u32(kRate), u32(kRate * 4), u16(4), u16(16);
    out.write("data", 4);
    u32(frames * 4);
    std::vector<std::int16_t> block(2 * 4410);
    for (std::uint32_t i = 0; i < frames; i += 4410) {
        const std::uint32_t n = std::min<std::uint32_t>(4410, frames - i);
        for (std::uint32_t k = 0; k < n; ++k) {
            const double t = double(i + k) / kRate;
            const auto v =
                std::int16_t(6000 * std::sin(2 * M_PI * (220 + 110 * ((i / 22050) % 4)) * t));
            block[2 * k] = block[2 * k + 1] = v;
        }
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(n * 4));
    }
}

std::string WritePicture(const std::string& dir, int i) {
    QImage image(480, 360, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 480, 360);
    g.setColorAt(0, QColor::fromHsv((i * 37) % 360, 200, 230));
    g.setColorAt(1, QColor::fromHsv((i * 37 + 140) % 360, 160, 90));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    p.setFont(QFont("Liberation Sans", 96));
    p.drawText(image.rect(), Qt::AlignCenter, QString::number(i + 1));
    p.end();
    const std::string path = dir + "/pic" + std::to_string(i) + ".jpg";
    image.save(QString::fromStdString(path), "JPEG", 85);
    return path;
}

void BuildAlbum(CAlbum& album, const std::string& dir) {
    for (int i = 0; i < kSlides; ++i) {
        bench::AddZoomSlide(album, WritePicture(dir, i), kTransition, kPicture, i % 2 ? 0.1 : -0.1,
                            1.4, i % 4 == 0 ? "Slide " + std::to_string(i + 1) : "");
    }
    const double closing = kTransition;
    album.SetTransition("", &closing);
    album.InsertMusicFile(dir + "/music.wav", -1);
}

// The album preview, watched where it hands frames to its window and where
// its audio clock moves.
class WatchedPreview : public CCtrlPreviewAlbum {
public:
    WatchedPreview() : CCtrlPreviewAlbum(0, 0, PIXVANE_PLUGINS_DIR) {}

    ImageView* GetImage(BOOL wait) override {
        if (!wait && IsPlaying()) {
            const int position = m_audioClock.GetPosition();
            double heard = 0;
            if (m_player->GetTime(&heard)) {
                const double behind = heard - position / 20.0;
                late += behind > 0.080;
                worstShown = std::max(worstShown, std::fabs(behind));
                ++shown;
            }
        }
        return CCtrlPreviewAlbum::GetImage(wait);
    }
    BOOL OnFrame(int position, int count) override {
        double heard = 0;
        if (m_player->GetTime(&heard)) {
            const double off = std::fabs(heard - position / 20.0);
            double was = worstTick.load();
            while (off > was && !worstTick.compare_exchange_weak(was, off)) {
            }
        }
        return CCtrlPreviewAlbum::OnFrame(position, count);
    }

    int late = 0;
    int shown = 0;
    double worstShown = 0;
    std::atomic<double> worstTick{0};
};

class Frame : public CWnd {
public:
    Frame() { Create("bench_preview", WS_VISIBLE, RECT{0, 0, 640, 480}, nullptr, 0); }
    ~Frame() override { DestroyWindow(); }
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = 30;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--seconds")
            seconds = std::atof(argv[i + 1]);
    setenv("PIXVANE_SOUND", std::getenv("PIXVANE_SOUND") ? std::getenv("PIXVANE_SOUND") : "silent",
           1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    WriteSettingString("WmStd", "");
    WriteSettingString("WmWide", "");

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "pxvn-bench-preview";
    std::filesystem::create_directories(dir);
    WriteMusic((dir / "music.wav").string(), 40);
    CAlbum album;
    BuildAlbum(album, dir.string());

    const char* roundsEnv = std::getenv("PIXVANE_BENCH_ROUNDS");
    const int rounds = std::max(1, roundsEnv ? std::atoi(roundsEnv) : 1);
    int late = 0, shown = 0;
    double worstShown = 0, worstTick = 0, share = 0;
    for (int r = 0; r < rounds; ++r) {
        Frame frame;
        WatchedPreview preview;
        preview.Create(&frame, RECT{0, 0, 640, 480}, WS_CHILD | WS_VISIBLE, 1, 0, 0);
        preview.SetAlbum(&album, nullptr);
        if (preview.GetFrameCount() <= 0) {
            std::fprintf(stderr, "bench_preview: the album gives no frames\n");
            return 1;
        }
        const auto t0 = Clock::now();
        const double cpu0 = CpuSeconds();
        if (!preview.Play()) {
            std::fprintf(stderr, "bench_preview: the preview does not play\n");
            return 1;
        }
        // The event loop sleeps between messages, as the program's does.
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        const double wall = bench::Seconds(t0);
        const double cpu = CpuSeconds() - cpu0;
        preview.Stop(FALSE, 0);
        late = std::max(late, preview.late);
        shown += preview.shown;
        worstShown = std::max(worstShown, preview.worstShown);
        worstTick = std::max(worstTick, preview.worstTick.load());
        share = std::max(share, cpu / wall);
        std::printf(
            "round %d: %.1f s, %d frames shown, %d late, worst offset %.1f ms shown, %.1f ms "
            "at the clock, CPU %.3f of one core\n",
            r + 1, wall, preview.shown, preview.late, preview.worstShown * 1000,
            preview.worstTick.load() * 1000, cpu / wall);
    }
    std::filesystem::remove_all(dir);
    if (shown == 0) {
        std::fprintf(stderr, "bench_preview: no frame was shown while the sound played\n");
        return 1;
    }
    std::printf("\ngoal preview_frames_late: %d (target 0)\n", late);
    std::printf("goal preview_av_offset_ms: %.1f (target <= 40)\n", worstShown * 1000);
    std::printf("goal preview_cpu_share: %.3f (target <= 0.5)\n", share);
    return 0;
}
