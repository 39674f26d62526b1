// Sequential decoding of a 720x576 MPEG-2 clip into BGRA frames against
// `ffmpeg -i clip -f null -` in the same run, both on one decoder thread,
// and the time of a random seek. Prints frames per second and the ratio.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "media/picture/AnyDecoder.h"
#include "media/video/MpgVidDecoder.h"
#include "media/video/VideoReaders.h"
#include "platform/media/VideoFileReader.h"

namespace {

double Seconds(const std::chrono::steady_clock::time_point& since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
    const int frames = 1500;
    char tmpl[] = "/tmp/pxvn-video-bench-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    const std::string dir = tmpl;
    const std::string clip = dir + "/pal.mpg";
    const std::string make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v " +
        std::to_string(frames) +
        " -c:v mpeg2video -b:v 6M -maxrate 8M -bufsize 1835k -g 12 -bf 2 " + clip;
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the test clip\n");
        return 1;
    }

    // Best of three runs each, interleaved, so both see the same machine load.
    double ffmpegBest = 1e9, ownBest = 1e9, openBest = 1e9, mpgBest = 1e9;
    for (int run = 0; run < 3; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        const std::string ref =
            "ffmpeg -nostdin -loglevel error -threads 1 -i " + clip + " -f null -";
        if (std::system(ref.c_str()) != 0)
            return 1;
        ffmpegBest = std::min(ffmpegBest, Seconds(t0));

        t0 = std::chrono::steady_clock::now();
        pixvane::media::VideoFileReader r;
        if (!r.Open(clip)) {
            std::fprintf(stderr, "%s\n", r.LastError().c_str());
            return 1;
        }
        openBest = std::min(openBest, Seconds(t0));
        int stride = 0;
        for (int i = 0; i < r.FrameCount(); ++i)
            if (!r.GetFrame(i, stride))
                return 1;
        ownBest = std::min(ownBest, Seconds(t0));

        RegisterVideoReaders();
        t0 = std::chrono::steady_clock::now();
        PLMpgVidDecoder mpg;
        if (mpg.OpenFile2(clip.c_str()) != 1)
            return 1;
        for (int i = 0; i < mpg.GetFrameCount(); ++i)
            if (!mpg.GetFrame(i, &stride))
                return 1;
        mpgBest = std::min(mpgBest, Seconds(t0));
    }

    pixvane::media::VideoFileReader r;
    r.Open(clip);
    std::mt19937 rng(1);
    const int seeks = 60;
    int stride = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < seeks; ++k)
        r.SeekTo(static_cast<int>(rng() % r.FrameCount()));
    const double seekTime = Seconds(t0) / seeks;
    (void)stride;

    std::printf("clip: %d frames 720x576 MPEG-2, one decoder thread each\n", frames);
    std::printf("ffmpeg -f null:            %8.1f frames/s\n", frames / ffmpegBest);
    std::printf("VideoFileReader (BGRA):    %8.1f frames/s (open and index %.3f s included)\n",
                frames / ownBest, openBest);
    std::printf("PLMpgVidDecoder (BGRA):    %8.1f frames/s\n", frames / mpgBest);
    std::printf("ratio reader / ffmpeg:     %8.2f\n", ffmpegBest / ownBest);
    std::printf("random seek:               %8.2f ms\n", seekTime * 1000.0);
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
