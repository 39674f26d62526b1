// The offline render rate of an album: 720 x 576 at 25 frames per second,
// 12-megapixel JPEG pictures with pan-and-zoom, a transition between each
// pair of slides (1 s) and a caption on every third slide, each slide 3 s.
// Ours pulls every frame from CAlbumFrameSrc (slide loads, the layers on
// their workers, the transition, caption and logo composition); the
// reference is one ffmpeg filter graph of the same pictures and timings
// (scale, loop, zoompan, drawtext, xfade) writing to -f null. Both are
// timed as whole runs (start-up and decoding included) on one core
// (pinned to bench::OneCpu, ffmpeg with one thread) and on all cores.
// ratio = our frames per second / ffmpeg's (above 1: ours is faster), the
// median over rounds that alternate the two (PIXVANE_BENCH_ROUNDS, 3).
// The album has music (an MP3 tone made once into the bench's folder, looped
// to the album's length): ours reads the album's sound track for each frame
// as an encoder would, ffmpeg decodes, loops and resamples the same file.
//
// Then a real-time preview: a 30-second album on the audio clock with its
// sound track playing through the silent device; a frame is late when it is
// drawn more than one frame after its time on the sound's clock.
//
// bench_album [slides]    (default 60; PIXVANE_BENCH_SLIDES also sets it)
// PIXVANE_BENCH_TRACE=1 tells on stderr which preview frames were off or missed.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "bench/BenchAlbum.h"
#include "bench/BenchUtil.h"
#include "core/model/Album.h"
#include "core/model/AlbumItem.h"
#include "core/model/Slide.h"
#include "core/model/TextCaption.h"
#include "core/render/AlbumAudioSrc.h"
#include "core/render/AlbumFrameSrc.h"
#include "core/render/EffectMgr.h"
#include "core/render/TimerAudio.h"
#include "media/audio/AudioPlay.h"
#include "media/audio/DirectSound.h"
#include "platform/win/Window.h"
#include "services/Settings.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Seconds;
constexpr int kPictures = 6;  // distinct files, used in turn
constexpr double kTransition = 1.0, kPicture = 3.0, kFps = 25.0;
constexpr int kSampleRate = 48000;
// 7 slides of 1 + 3 s, the last held 1 s longer, and the closing 1 s: 30 s.
constexpr int kPreviewSlides = 7;
constexpr double kMusicSeconds = 60.0;  // shorter than the album: it loops

std::string PicturePath(const std::string& dir, int i) {
    return dir + "/pic" + std::to_string(i % kPictures) + ".jpg";
}

std::string MusicPath(const std::string& dir) {
    return dir + "/music.mp3";
}

int Run(const std::string& cmd) {
    return std::system(cmd.c_str());
}

void BuildAlbum(CAlbum& album, int slides, const std::string& dir, double lastPicture) {
    for (int i = 0; i < slides; ++i) {
        bench::AddZoomSlide(album, PicturePath(dir, i), kTransition,
                            i == slides - 1 ? lastPicture : kPicture, i % 2 ? 0.1 : -0.1, 1.5,
                            i % 3 == 0 ? "Slide " + std::to_string(i + 1) : "");
    }
    const double closing = kTransition;
    album.SetTransition("", &closing);
    album.InsertMusicFile(MusicPath(dir), -1);
}

// Ours, in this process: prints "frames seconds".
int RenderOurs(int slides, const std::string& dir) {
    CAlbum album;
    BuildAlbum(album, slides, dir, kPicture);
    CAlbumFrameSrc src(TRUE, PIXVANE_PLUGINS_DIR);
    const SIZE size{720, 576};
    const auto t0 = Clock::now();
    if (!src.Open(&size, 16.0 / 15, kFps, 1, nullptr) || !src.SetAlbum(&album, nullptr)) {
        std::fprintf(stderr, "bench_album: the album cannot be opened\n");
        return 1;
    }
    // The sound track on the frames' clock, read frame by frame alongside.
    CAlbumAudioSrc track(kSampleRate, 2, 16, kFps);
    if (!track.SetAlbum(&album) || !track.Open()) {
        std::fprintf(stderr, "bench_album: the album's sound track cannot be opened\n");
        return 1;
    }
    const int n = src.GetFrameCount();
    unsigned sum = 0;
    std::int64_t samples = 0;
    for (int i = 0; i < n; ++i) {
        const std::int64_t until = std::int64_t(i + 1) * kSampleRate / int(kFps);
        while (samples < until) {
            int count = int(until - samples);
            const std::uint8_t* pcm = track.Read(&count);
            if (!pcm || count <= 0)
                break;
            sum += pcm[0];
            samples += count;
        }
        int stride = 0;
        const BYTE* bits = src.GetFrame(i, &stride);
        if (!bits) {
            std::fprintf(stderr, "bench_album: frame %d failed\n", i);
            return 1;
        }
        sum += bits[(576 / 2) * -stride + 720 * 2];  // the frame is read, as an encoder would
    }
    const double seconds = Seconds(t0);
    if (samples != track.GetLength()) {
        std::fprintf(stderr, "bench_album: the sound track gave %lld of %lld samples\n",
                     static_cast<long long>(samples), static_cast<long long>(track.GetLength()));
        return 1;
    }
    track.Close();
    std::printf("%d %.3f %u\n", n, seconds, sum);
    return 0;
}

// The preview's display side: woken by every tick of the clock.
class Ticks : public ITimerNotify {
public:
    BOOL OnFinished() override {
        std::lock_guard lock(mutex);
        finished = true;
        changed.notify_all();
        return TRUE;
    }
    BOOL OnFrame(int, int) override {
        std::lock_guard lock(mutex);
        ++ticks;
        changed.notify_all();
        return TRUE;
    }
    std::mutex mutex;
    std::condition_variable changed;
    long ticks = 0;
    bool finished = false;
};

// The real-time preview: prints "frames drawn skipped late maxOffset".
int Preview(const std::string& dir) {
    setenv("PIXVANE_SOUND", "silent", 1);
    CMsgTarget owner;
    owner.CreateHandle();
    CDirectSound sound;
    if (!sound.Open(owner.GetSafeHwnd(), 0)) {
        std::fprintf(stderr, "bench_album: no sound device\n");
        return 1;
    }
    CAlbum album;
    BuildAlbum(album, kPreviewSlides, dir, kPicture + 1.0);
    CAlbumAudioSrc track(kSampleRate, 2, 16, kFps);
    if (!track.SetAlbum(&album)) {
        std::fprintf(stderr, "bench_album: the album's sound track cannot be built\n");
        return 1;
    }
    CAudioPlay2 player;
    if (!player.Open(&track, &sound)) {
        std::fprintf(stderr, "bench_album: the sound track cannot be played\n");
        return 1;
    }
    Ticks ticks;
    CTimerAudio clock(FALSE);
    const SIZE size{720, 576};
    const int n = [&] {
        CAlbumDirector director(&size, 16.0 / 15, &clock, TRUE, FALSE, nullptr,
                                PIXVANE_PLUGINS_DIR);
        if (!clock.SetInterval(UINT(1000 / kFps)) ||
            !director.SetAlbum(&album, nullptr, 0, -1, TRUE))
            return -1;
        const int frames = director.GetTotalFrames();
        clock.SetFrameCount(frames);
        clock.SetNotify(&ticks);
        clock.SetAudioPlayer(&player);
        // The first frame is ready before the sound starts, as a player's would be.
        if (!clock.SetPosition(0, TRUE) || !director.GetImage(TRUE))
            return -1;
        std::vector<BYTE> screen(std::size_t(size.cx) * size.cy * 4);
        std::vector<char> drawn(frames, 0);
        drawn[0] = 1;  // shown before the sound starts
        int late = 0, count = 1;
        double maxOffset = 0;
        long seen = 0;
        if (!clock.Start())
            return -1;
        for (;;) {
            {
                std::unique_lock lock(ticks.mutex);
                ticks.changed.wait(lock, [&] { return ticks.ticks != seen || ticks.finished; });
                if (ticks.ticks == seen && ticks.finished)
                    break;
                seen = ticks.ticks;
            }
            // Every layer has drawn the clock's frame; then it is composed
            // and painted.
            const int position = clock.GetPosition();
            clock.WaitAll();
            ImageView* view = director.GetImage(FALSE);
            if (!view)
                continue;
            for (int y = 0; y < size.cy; ++y)
                std::copy_n(view->GetBits() + std::size_t(y) * view->GetStride(), size.cx * 4,
                            screen.data() + std::size_t(y) * size.cx * 4);
            double heard = 0;
            if (player.GetTime(&heard)) {
                const double offset = heard * kFps - position;
                late += offset > 1.0;
                if (std::getenv("PIXVANE_BENCH_TRACE") && std::fabs(offset) > 0.8)
                    std::fprintf(stderr, "frame %d drawn at %.2f\n", position, heard * kFps);
                maxOffset = std::max(maxOffset, std::fabs(offset));
            }
            if (position >= 0 && position < frames && !drawn[position]) {
                drawn[position] = 1;
                ++count;
            }
        }
        clock.Stop();
        clock.SetNotify(nullptr);
        if (std::getenv("PIXVANE_BENCH_TRACE"))
            for (int i = 0; i < frames; ++i)
                if (!drawn[i])
                    std::fprintf(stderr, "frame %d never drawn\n", i);
        std::printf("%d %d %d %d %.2f\n", frames, count, frames - count, late, maxOffset);
        return frames;
    }();
    player.Close();
    return n > 0 ? 0 : 1;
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
    g += "[" + last + "]null[out];\n";
    // The music, looped on its input, resampled as ours is, cut at the album's end.
    g += "[" + std::to_string(slides) + ":a]aresample=" + std::to_string(kSampleRate) +
         ",atrim=duration=" + std::to_string(slides * (kTransition + kPicture) + kTransition) +
         "[aout]\n";
    const std::string path = dir + "/graph.txt";
    std::ofstream(path) << g;
    return path;
}

double TimeFfmpeg(int slides, const std::string& dir, bool oneCore) {
    std::string cmd = bench::PinPrefix(oneCore) + "ffmpeg -nostdin -hide_banner -loglevel error" +
                      (oneCore ? " -threads 1 -filter_threads 1 -filter_complex_threads 1" : "");
    for (int i = 0; i < slides; ++i)
        cmd += " -i " + PicturePath(dir, i);
    cmd += " -stream_loop -1 -i " + MusicPath(dir);
    cmd += " -filter_complex_script " + WriteGraph(slides, dir) +
           " -map '[out]' -map '[aout]' -shortest -f null -";
    const auto t0 = Clock::now();
    if (Run(cmd) != 0) {
        std::fprintf(stderr, "bench_album: ffmpeg failed\n");
        return -1;
    }
    return Seconds(t0);
}

bool TimeOurs(const char* self, int slides, const std::string& dir, bool oneCore, int* frames,
              double* seconds) {
    const std::string cmd =
        bench::PinPrefix(oneCore) + self + " --ours " + std::to_string(slides) + " " + dir;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return false;
    unsigned sum = 0;
    const bool ok = std::fscanf(p, "%d %lf %u", frames, seconds, &sum) == 3;
    return ::pclose(p) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAppEffectMgr();
    if (argc == 4 && std::string(argv[1]) == "--ours") {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QGuiApplication app(argc, argv);
        return RenderOurs(std::atoi(argv[2]), argv[3]);
    }
    if (argc == 3 && std::string(argv[1]) == "--preview") {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QGuiApplication app(argc, argv);
        return Preview(argv[2]);
    }
    int slides = 60;
    if (const char* env = std::getenv("PIXVANE_BENCH_SLIDES"))
        slides = std::atoi(env);
    if (argc > 1)
        slides = std::atoi(argv[1]);
    if (slides < 2)
        slides = 2;
    const std::string dir = bench::PrivateProfile("pxvn-album-bench");
    if (dir.empty())
        return 1;
    for (int i = 0; i < kPictures; ++i)
        if (Run("ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "
                "testsrc2=size=4000x3000:rate=1 -vf hue=h=" +
                std::to_string(i * 60) + " -frames:v 1 -q:v 3 -y " + PicturePath(dir, i)) != 0) {
            std::fprintf(stderr, "bench_album: cannot make the pictures\n");
            return 1;
        }
    if (Run("ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "
            "sine=frequency=440:sample_rate=44100:duration=" +
            std::to_string(kMusicSeconds) + " -ac 2 -b:a 192k -y " + MusicPath(dir)) != 0) {
        std::fprintf(stderr, "bench_album: cannot make the music\n");
        return 1;
    }
    const int expected = int((slides * (kTransition + kPicture) + kTransition) * kFps + 0.5);
    std::printf("album of %d slides (%d frames) at 720x576, 12-megapixel JPEGs, music\n\n", slides,
                expected);
    // Rounds alternate ours and the reference, so that a load from elsewhere
    // falls on both; the median of each column is shown.
    int rounds = 3;
    if (const char* env = std::getenv("PIXVANE_BENCH_ROUNDS"))
        rounds = std::max(1, std::atoi(env));
    std::printf("%-10s %12s %12s %8s   (median of %d rounds)\n", "cores", "ours fps", "ffmpeg fps",
                "ratio", rounds);
    double oneCoreRatio = 0;
    for (bool oneCore : {true, false}) {
        std::vector<double> ourRates, theirRates, ratios;
        for (int r = 0; r < rounds; ++r) {
            int frames = 0;
            double ours = 0;
            if (!TimeOurs(argv[0], slides, dir, oneCore, &frames, &ours)) {
                std::fprintf(stderr, "bench_album: our render failed\n");
                return 1;
            }
            const double theirs = TimeFfmpeg(slides, dir, oneCore);
            if (theirs <= 0)
                return 1;
            ourRates.push_back(frames / ours);
            theirRates.push_back(expected / theirs);
            ratios.push_back(ourRates.back() / theirRates.back());
        }
        const double ratio = Median(ratios);
        std::printf("%-10s %12.1f %12.1f %8.2f\n", oneCore ? "one" : "all", Median(ourRates),
                    Median(theirRates), ratio);
        if (oneCore)
            oneCoreRatio = ratio;
    }
    // The preview, on all cores.
    int frames = 0, drawn = 0, skipped = 0, late = -1;
    double maxOffset = -1;
    {
        const std::string cmd = std::string(argv[0]) + " --preview " + dir;
        FILE* p = ::popen(cmd.c_str(), "r");
        const bool ok = p && std::fscanf(p, "%d %d %d %d %lf", &frames, &drawn, &skipped, &late,
                                         &maxOffset) == 5;
        if (!p || ::pclose(p) != 0 || !ok) {
            std::fprintf(stderr, "bench_album: the preview failed\n");
            return 1;
        }
    }
    std::printf("\npreview of %d frames (%.0f s) on the audio clock, silent device:\n", frames,
                frames / kFps);
    std::printf("  frames drawn %d, never drawn %d, drawn late %d, largest offset %.2f frames\n",
                drawn, skipped, late, maxOffset);
    std::printf("\ngoal album_vs_ffmpeg_one_core: %.2f (target 2.50)\n", oneCoreRatio);
    std::printf("goal preview_frames_late: %d (target 0)\n", late);
    std::printf("goal preview_max_offset_frames: %.2f (target <= 1)\n", maxOffset);
    std::filesystem::remove_all(dir);
    return 0;
}
