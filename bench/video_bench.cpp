// The video reader against FFmpeg's own libraries doing the same work in
// this process, in alternating rounds, each figure the median of the rounds:
//   - sequential decoding into BGRA frames (one decoder thread each; the
//     reference decodes with libavcodec and converts with sws_scale, the same
//     filter, size and pixel format);
//   - opening a one-hour clip (an H.264 MP4, and an MPEG-2 program stream:
//     the first opening lists its packets, later ones take the list kept for
//     the process) against what ffprobe does: avformat_open_input and
//     avformat_find_stream_info, plus reading every packet where we do;
//   - the time to the first frame of the long clips.
// The clips are made once and kept in $PIXVANE_BENCH_CACHE (default
// /tmp/pxvn-video-bench). Ratios are the reference's time over ours: above 1
// we are faster.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "media/video/MpgVidDecoder.h"
#include "media/video/VideoReaders.h"
#include "platform/media/MediaCommon.h"
#include "platform/media/VideoFileReader.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include "bench/BenchUtil.h"

using bench::Median;
using bench::Seconds;

namespace {

using Clock = std::chrono::steady_clock;
using pixvane::media::VideoFileReader;

constexpr int kRounds = 7;

// The mean time of n calls: short figures are timed over several calls.
std::function<double()> Repeat(int n, std::function<double()> once) {
    return [n, once] {
        double sum = 0;
        for (int i = 0; i < n; ++i)
            sum += once();
        return sum / n;
    };
}

// Runs ours and the reference in alternating order, kRounds each; medians.
void Alternate(const std::function<double()>& ours, const std::function<double()>& ref,
               double& oursMedian, double& refMedian) {
    std::vector<double> a, b;
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2 == 0) {
            a.push_back(ours());
            b.push_back(ref());
        } else {
            b.push_back(ref());
            a.push_back(ours());
        }
    }
    oursMedian = Median(a);
    refMedian = Median(b);
}

bool Make(const std::string& path, const std::string& args) {
    if (std::filesystem::exists(path))
        return true;
    std::printf("making %s (once)\n", path.c_str());
    std::fflush(stdout);
    const std::string part = path + ".part" + std::filesystem::path(path).extension().string();
    const std::string cmd =
        "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " \"" + part + "\"";
    if (std::system(cmd.c_str()) != 0)
        return false;
    std::filesystem::rename(part, path);
    return true;
}

// A new modification time: the reader's list kept for the file no longer applies.
void Touch(const std::string& path) {
    static long long tick = 0;
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_nsec = (times[0].tv_nsec + ++tick) % 1'000'000'000;
    times[1] = times[0];
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// ffprobe's work: the container opened and probed; with packets, every
// packet of the picture stream read as well.
double ReferenceOpen(const std::string& path, bool packets) {
    const auto t0 = Clock::now();
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return 0;
    avformat_find_stream_info(fmt, nullptr);
    if (packets) {
        const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        for (unsigned i = 0; i < fmt->nb_streams; ++i)
            if (static_cast<int>(i) != vs)
                fmt->streams[i]->discard = AVDISCARD_ALL;
        AVPacket* p = av_packet_alloc();
        while (av_read_frame(fmt, p) >= 0)
            av_packet_unref(p);
        av_packet_free(&p);
    }
    const double t = Seconds(t0);
    avformat_close_input(&fmt);
    return t;
}

// The reference decoder: libavcodec, one thread, every picture converted to
// BGRA with the reader's filter. With frames > 0 only the first that many;
// the time covers opening when withOpen is set.
struct RefResult {
    double seconds = 0;
    int frames = 0;
};
RefResult ReferenceDecode(const std::string& path, int frames, bool withOpen) {
    RefResult out;
    const auto t0 = Clock::now();
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return out;
    avformat_find_stream_info(fmt, nullptr);
    const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVStream* st = fmt->streams[vs];
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (static_cast<int>(i) != vs)
            fmt->streams[i]->discard = AVDISCARD_ALL;
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, st->codecpar);
    dec->thread_count = 1;
    dec->pkt_timebase = st->time_base;
    avcodec_open2(dec, codec, nullptr);
    const int w = st->codecpar->width, h = st->codecpar->height;
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(w) * h * 4);
    SwsContext* sws = nullptr;
    AVPacket* p = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    const auto t1 = Clock::now();
    bool more = true;
    auto drain = [&] {
        while (avcodec_receive_frame(dec, f) == 0) {
            sws = sws_getCachedContext(sws, f->width, f->height,
                                       static_cast<AVPixelFormat>(f->format), w, h, AV_PIX_FMT_BGRA,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
            std::uint8_t* dst[4] = {bgra.data(), nullptr, nullptr, nullptr};
            int stride[4] = {w * 4, 0, 0, 0};
            sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
            av_frame_unref(f);
            if (++out.frames == frames)
                more = false;
        }
    };
    while (more && av_read_frame(fmt, p) >= 0) {
        if (p->stream_index == vs)
            avcodec_send_packet(dec, p);
        av_packet_unref(p);
        drain();
    }
    if (more) {
        avcodec_send_packet(dec, nullptr);
        drain();
    }
    out.seconds = Seconds(withOpen ? t0 : t1);
    av_frame_free(&f);
    av_packet_free(&p);
    sws_freeContext(sws);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return out;
}

// Ours: the decoding loop of every frame in order, the open excluded.
double OursDecode(const std::string& path, int& frames) {
    VideoFileReader r;
    if (!r.Open(path)) {
        std::fprintf(stderr, "%s\n", r.LastError().c_str());
        std::exit(1);
    }
    const auto t0 = Clock::now();
    int stride = 0;
    frames = 0;
    for (int i = 0; i < r.FrameCount(); ++i)
        frames += r.GetFrame(i, stride) ? 1 : 0;
    return Seconds(t0);
}

double OursOpen(const std::string& path, bool firstFrame) {
    const auto t0 = Clock::now();
    VideoFileReader r;
    int stride = 0;
    if (!r.Open(path) || (firstFrame && !r.GetFrame(0, stride))) {
        std::fprintf(stderr, "%s\n", r.LastError().c_str());
        std::exit(1);
    }
    return Seconds(t0);
}

}  // namespace

int main() {
    pixvane::media::QuietMediaLog();
    const char* env = std::getenv("PIXVANE_BENCH_CACHE");
    const std::string dir = env && *env ? env : "/tmp/pxvn-video-bench";
    std::filesystem::create_directories(dir);
    const std::string pal = dir + "/pal.mpg", hd = dir + "/h264.mp4";
    const std::string longMp4 = dir + "/hour.mp4", longMpg = dir + "/hour.mpg";
    const bool made =
        Make(pal,
             "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 500 -c:v mpeg2video -b:v 6M "
             "-maxrate 8M -bufsize 1835k -g 12 -bf 2") &&
        Make(hd,
             "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 300 -c:v libx264 -preset fast "
             "-g 25 -bf 3 -pix_fmt yuv420p") &&
        Make(longMp4,
             "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 90000 -c:v libx264 -preset "
             "ultrafast -g 250 -pix_fmt yuv420p") &&
        Make(longMpg,
             "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 90000 -c:v mpeg2video -q:v 8 "
             "-g 12 -bf 2");
    if (!made) {
        std::fprintf(stderr, "ffmpeg could not make the clips\n");
        return 1;
    }

    // Sequential decoding.
    struct Decode {
        const char* name;
        std::string path;
        double ours = 0, ref = 0;
        int frames = 0;
    } decodes[] = {{"mpeg2", pal}, {"h264", hd}};
    for (Decode& d : decodes) {
        int refFrames = 0;
        Alternate([&] { return OursDecode(d.path, d.frames); },
                  [&] {
                      const RefResult r = ReferenceDecode(d.path, 0, false);
                      refFrames = r.frames;
                      return r.seconds;
                  },
                  d.ours, d.ref);
        if (d.frames != refFrames) {
            std::fprintf(stderr, "%s: %d frames, the reference %d\n", d.name, d.frames, refFrames);
            return 1;
        }
    }

    // Opening the long clips.
    double mp4Open, mp4Ref, mpgCold, mpgScanRef, mpgWarm, mpgRef;
    Alternate(Repeat(10, [&] { return OursOpen(longMp4, false); }),
              Repeat(10, [&] { return ReferenceOpen(longMp4, false); }), mp4Open, mp4Ref);
    Alternate(
        [&] {
            Touch(longMpg);
            return OursOpen(longMpg, false);
        },
        [&] { return ReferenceOpen(longMpg, true); }, mpgCold, mpgScanRef);
    OursOpen(longMpg, false);  // listed: later openings take the list
    Alternate(Repeat(10, [&] { return OursOpen(longMpg, false); }),
              Repeat(10, [&] { return ReferenceOpen(longMpg, false); }), mpgWarm, mpgRef);

    // The first frame of the long clips, opening included.
    double mp4First, mp4FirstRef, mpgFirst, mpgFirstRef;
    Alternate(Repeat(10, [&] { return OursOpen(longMp4, true); }),
              Repeat(10, [&] { return ReferenceDecode(longMp4, 1, true).seconds; }), mp4First,
              mp4FirstRef);
    Alternate(Repeat(10, [&] { return OursOpen(longMpg, true); }),
              Repeat(10, [&] { return ReferenceDecode(longMpg, 1, true).seconds; }), mpgFirst,
              mpgFirstRef);

    // Random seeks and the MPEG reader over it (our figures only).
    VideoFileReader r;
    r.Open(pal);
    std::mt19937 rng(1);
    std::vector<double> seeks;
    for (int k = 0; k < 60; ++k) {
        const auto t0 = Clock::now();
        r.SeekTo(static_cast<int>(rng() % r.FrameCount()));
        seeks.push_back(Seconds(t0));
    }
    RegisterVideoReaders();
    std::vector<double> mpgReader;
    for (int round = 0; round < kRounds; ++round) {
        PLMpgVidDecoder mpg;
        if (mpg.OpenFile2(pal.c_str()) != 1)
            return 1;
        const auto t0 = Clock::now();
        int stride = 0;
        for (int i = 0; i < mpg.GetFrameCount(); ++i)
            if (!mpg.GetFrame(i, &stride))
                return 1;
        mpgReader.push_back(Seconds(t0));
    }

    std::printf(
        "median of %d alternating rounds (openings: each the mean of 10); ratio = "
        "reference time / our time\n",
        kRounds);
    for (const Decode& d : decodes)
        std::printf(
            "decode %-6s %d frames 720x576 to BGRA: ours %7.1f frames/s, "
            "libavcodec+sws %7.1f frames/s, ratio %.2f\n",
            d.name, d.frames, d.frames / d.ours, d.frames / d.ref, d.ref / d.ours);
    std::printf("PLMpgVidDecoder mpeg2 sequential:   %7.1f frames/s\n",
                decodes[0].frames / Median(mpgReader));
    std::printf("random seek mpeg2 720x576:          %7.2f ms\n", Median(seeks) * 1000.0);
    std::printf(
        "open 1 h H.264 MP4 (160x120):       ours %7.1f ms, open+find_stream_info %7.1f "
        "ms, ratio %.2f\n",
        mp4Open * 1e3, mp4Ref * 1e3, mp4Ref / mp4Open);
    std::printf(
        "open 1 h MPEG-2 PS, first (lists):  ours %7.1f ms, probe+read all packets %7.1f "
        "ms, ratio %.2f\n",
        mpgCold * 1e3, mpgScanRef * 1e3, mpgScanRef / mpgCold);
    std::printf(
        "open 1 h MPEG-2 PS, listed before:  ours %7.1f ms, open+find_stream_info %7.1f "
        "ms, ratio %.2f\n",
        mpgWarm * 1e3, mpgRef * 1e3, mpgRef / mpgWarm);
    std::printf(
        "first frame 1 h H.264 MP4:          ours %7.1f ms, reference %7.1f ms, ratio "
        "%.2f\n",
        mp4First * 1e3, mp4FirstRef * 1e3, mp4FirstRef / mp4First);
    std::printf(
        "first frame 1 h MPEG-2 PS (listed): ours %7.1f ms, reference %7.1f ms, ratio "
        "%.2f\n",
        mpgFirst * 1e3, mpgFirstRef * 1e3, mpgFirstRef / mpgFirst);
    for (const Decode& d : decodes)
        std::printf("goal sequential_decode_%s: %.2f (target 1.0)\n", d.name, d.ref / d.ours);
    std::printf("goal open_hour_mp4: %.2f (target 0.9)\n", mp4Ref / mp4Open);
    std::printf("goal open_hour_mpeg_ps_first: %.2f (target 1.0)\n", mpgScanRef / mpgCold);
    std::printf("goal open_hour_mpeg_ps_listed: %.2f (target 0.9)\n", mpgRef / mpgWarm);
    std::printf("goal first_frame_hour_mp4: %.2f (target 0.9)\n", mp4FirstRef / mp4First);
    return 0;
}
