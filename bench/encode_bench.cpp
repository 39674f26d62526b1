// The built-in MPEG pipeline (colour conversion, MPEG-2 encoding, MPEG audio,
// our multiplexer and the file sink) against libavcodec's mpeg2video alone
// with the same settings on the same frames (already in 4:2:0, so the
// reference does nothing else), and against the ffmpeg program with
// -target pal-dvd reading the raw frames. 60 s of a panned, detailed
// picture at 720x576, 25 frames/s; on one core (the process pinned to one
// CPU, ffmpeg under taskset) and on all cores; alternating rounds, medians.
// Also the PSNR of our DVD video and ffmpeg's at the same rate against the
// source frames. The frames live in $PIXVANE_BENCH_CACHE (default
// /tmp/pxvn-encode-bench), the streams written in /dev/shm when there is one
// (so that no run waits for a disk); $PIXVANE_BENCH_ROUNDS sets the rounds (3).

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "output/encode/McMpgEngine.h"
#include "platform/codec/MpgVideoOut.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "bench/BenchUtil.h"

using bench::Median;
using bench::Seconds;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The 100 distinct frames are played 15 times to fill 1500 frames, 60 s at 25 frames/s. kFrames
// has to stay a multiple of kRing: the ffmpeg commands repeat the raw file a whole number of
// times, while the other two runs take the index modulo kRing.
constexpr int kW = 720, kH = 576, kFrames = 1500, kRing = 100;

// A large detailed picture the frames pan and zoom across, like a slide.
std::vector<BYTE> Photo(int w, int h) {
    std::vector<BYTE> p(std::size_t(w) * h * 4);
    // A fixed seed gives the same picture in every run, so that figures from different runs
    // compare.
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so the noise lies between -8 and 7. It is one value
            // for all three channels of a pixel, a grain in brightness.
            const int noise = int(seed >> 28) - 8;
            const double fx = x / double(w), fy = y / double(h);
            const int r = int(120 + 90 * std::sin(fx * 9 + fy * 3) + noise);
            // The checkerboard of 24-pixel squares adds 30 to green on every other square: x = 24,
            // y = 0 gives (1 + 0) & 1 = 1. It puts hard edges into the otherwise smooth waves.
            const int g =
                int(110 + 70 * std::sin(fy * 13 - fx * 2) + ((x / 24 + y / 24) & 1) * 30 + noise);
            const int b = int(100 + 80 * std::cos((fx - fy) * 17) + noise);
            BYTE* q = &p[(std::size_t(y) * w + x) * 4];
            q[0] = BYTE(std::clamp(b, 0, 255));
            q[1] = BYTE(std::clamp(g, 0, 255));
            q[2] = BYTE(std::clamp(r, 0, 255));
            q[3] = 255;
        }
    return p;
}

// The rendered frames: bottom-up BGRA as the album source hands them out.
struct Ring {
    std::vector<std::vector<BYTE>> frames;
    // Owned through plain pointers: the struct frees nothing, and a copy of it would share them.
    // main releases them at its end.
    std::vector<AVFrame*> yuv;  // the same frames in 4:2:0 for the reference
};

Ring MakeRing() {
    Ring ring;
    const int pw = 1600, ph = 1200;
    const std::vector<BYTE> photo = Photo(pw, ph);
    SwsContext* sws = sws_getContext(kW, kH, AV_PIX_FMT_BGRA, kW, kH, AV_PIX_FMT_YUV420P,
                                     SWS_BICUBIC, nullptr, nullptr, nullptr);
    for (int i = 0; i < kRing; ++i) {
        std::vector<BYTE> f(std::size_t(kW) * kH * 4);
        // The zoom grows from 1.0 to 1.297 at frame 99, where x = 719 reads photo column 337 + 554
        // = 891, well inside the 1600. Going from frame 99 back to frame 0 is a jump in the
        // picture, once every 4 s.
        const double zoom = 1.0 + 0.3 * i / kRing;  // a slow zoom and pan
        const int ox = 40 + i * 3, oy = 30 + i * 2;
        for (int y = 0; y < kH; ++y) {
            // Row y of the view goes to memory row kH - 1 - y, so the top row is the last one in
            // the buffer.
            BYTE* row = &f[std::size_t(kH - 1 - y) * kW * 4];
            const int sy = std::min(ph - 1, oy + int(y / zoom));
            for (int x = 0; x < kW; ++x) {
                const int sx = std::min(pw - 1, ox + int(x / zoom));
                std::copy_n(&photo[(std::size_t(sy) * pw + sx) * 4], 4, row + 4 * x);
            }
        }
        AVFrame* y = av_frame_alloc();
        y->format = AV_PIX_FMT_YUV420P;
        y->width = kW;
        y->height = kH;
        av_frame_get_buffer(y, 0);
        // libswscale wants the address of the top row, which is the last in memory, and a negative
        // stride to walk from there towards the start. Without the pair the 4:2:0 frames would be
        // upside down.
        const std::uint8_t* src[1] = {f.data() + std::size_t(kH - 1) * kW * 4};
        const int stride[1] = {-kW * 4};
        sws_scale(sws, src, stride, 0, kH, y->data, y->linesize);
        ring.yuv.push_back(y);
        ring.frames.push_back(std::move(f));
    }
    sws_freeContext(sws);
    return ring;
}

// Hands out the ring's frames without copying or drawing anything, so the source costs the timed
// run next to nothing. It keeps only a reference: the ring must outlive it.
class RingSource : public IVideoSrc {
public:
    explicit RingSource(const Ring& ring) : m_ring(ring) {}
    double GetFrameRate() override { return 25.0; }
    void GetFrameSize(int* w, int* h) override {
        *w = kW;
        *h = kH;
    }
    int GetBitsPerPixel() override { return 32; }
    int GetFrameCount() override { return kFrames; }
    const BYTE* GetFrame(int index, int* stride) override {
        *stride = -kW * 4;
        // Here the pointer is the start of the buffer, which holds the bottom row, together with a
        // negative stride; the libswscale call in MakeRing passes the address of the top row
        // instead.
        return m_ring.frames[std::size_t(index % kRing)].data();
    }

private:
    const Ring& m_ring;
};

class Tone : public IAudioSrc {
public:
    BOOL Open() override { return TRUE; }
    void Close() override {}
    void SetFormat(int rate, int channels, int bits) override {
        m_rate = rate, m_channels = channels, m_bits = bits, m_pos = 0;
    }
    // In sample positions, not bytes: at 48000 Hz it is 48000 * 1500 / 25 = 2880000, exactly as
    // long as the video.
    std::int64_t GetLength() override { return std::int64_t(m_rate) * kFrames / 25; }
    std::int64_t Seek(std::int64_t pos, int) override { return m_pos = pos; }
    std::int64_t GetPosition() override { return m_pos; }
    std::uint8_t* Read(int* count) override {
        // A request that runs past the end is cut to what is left; at the end or beyond it the
        // count becomes 0 and the result null.
        const int n = int(std::min<std::int64_t>(*count, GetLength() - m_pos));
        *count = std::max(n, 0);
        if (n <= 0)
            return nullptr;
        // Each position takes two 16-bit values, left and right alike. The buffer is reused, so a
        // returned pointer holds only until the next Read.
        m_buf.resize(std::size_t(n) * 2);
        // The phase comes from the absolute position, not from i alone, so the wave runs on
        // without a click from one block to the next and after a Seek.
        for (int i = 0; i < n; ++i)
            m_buf[2 * i] = m_buf[2 * i + 1] =
                std::int16_t(9000 * std::sin(2 * M_PI * 440.0 * double(m_pos + i) / m_rate));
        m_pos += n;
        return reinterpret_cast<std::uint8_t*>(m_buf.data());
    }

private:
    std::int64_t m_pos = 0;
    std::vector<std::int16_t> m_buf;
};

double RunOurs(const Ring& ring, const fs::path& out) {
    RingSource video(ring);
    Tone sound;
    CMcMpgEngine engine;
    engine.SetAudioMode(0);
    engine.SetFormat(kFormatDvd, 1, FALSE);
    // The clock covers the whole Encode call, with the sound, the multiplexing and the writing of
    // the file, but not the set-up of the engine.
    const auto t0 = Clock::now();
    if (engine.Encode(&video, &sound, nullptr, out.c_str(), nullptr) != 0) {
        std::fprintf(stderr, "encode failed: %s\n", engine.GetError());
        std::exit(1);
    }
    return kFrames / Seconds(t0);
}

// libavcodec alone with our DVD preset's settings, on 4:2:0 frames.
double RunLibavcodec(const Ring& ring) {
    MpvParams p;
    MpvDefaults(&p, kPresetDvd, 1);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = kW;
    c->height = kH;
    c->time_base = {1, 25};
    c->framerate = {25, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // Pixels of 16:15 make 720 columns as wide as 768 square ones, and 768:576 is 4:3.
    c->sample_aspect_ratio = {16, 15};
    c->gop_size = p.gopSize;
    c->max_b_frames = p.bFrames;
    // Closed groups go together with the huge scene-change threshold below: libavcodec's MPEG-2
    // encoder refuses closed groups while scene-change detection is on. The jump at the ring's end
    // therefore starts no group of its own.
    c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
    av_opt_set_int(c->priv_data, "sc_threshold", 1000000000, 0);
    av_opt_set(c->priv_data, "mpv_flags", "+strict_gop", 0);
    c->bit_rate = std::int64_t(p.bitRate);
    c->rc_max_rate = std::int64_t(p.maxRate);
    c->rc_buffer_size = int(p.vbvBits);
    c->mb_decision = FF_MB_DECISION_RD;
    av_opt_set_int(c->priv_data, "trellis", 1, 0);
    av_opt_set_int(c->priv_data, "intra_vlc", 1, 0);
    av_opt_set_int(c->priv_data, "video_format", 1, 0);
    av_opt_set_int(c->priv_data, "seq_disp_ext", 1, 0);
    // Zero lets libavcodec choose the thread count from the CPUs it may run on, so the affinity
    // main has set decides between the one-core and the all-cores figure.
    c->thread_count = 0;
    c->thread_type = FF_THREAD_SLICE;
    if (avcodec_open2(c, codec, nullptr) < 0)
        std::exit(1);
    AVFrame* f = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    std::size_t bytes = 0;
    const auto t0 = Clock::now();
    // One pass more than there are frames: the last one sends null, which makes the encoder give
    // out the frames it still holds back for B-frame reordering.
    for (int i = 0; i <= kFrames; ++i) {
        if (i < kFrames) {
            // Takes a reference to the ring's picture instead of copying it. The time stamp is set
            // on f alone, so the ring's frame can serve again 100 frames later; f must be emptied
            // before the next av_frame_ref.
            av_frame_ref(f, ring.yuv[std::size_t(i % kRing)]);
            f->pts = i;
            avcodec_send_frame(c, f);
            av_frame_unref(f);
        } else {
            avcodec_send_frame(c, nullptr);
        }
        // Take every packet that is ready before sending the next frame, or the encoder would in
        // time refuse input.
        while (avcodec_receive_packet(c, pkt) == 0) {
            bytes += std::size_t(pkt->size);
            av_packet_unref(pkt);
        }
    }
    const double fps = kFrames / Seconds(t0);
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return bytes > 0 ? fps : 0.0;
}

double RunFfmpeg(const fs::path& raw, const fs::path& out, int cpu) {
    const std::string pin = cpu >= 0 ? "taskset -c " + std::to_string(cpu) + " " : "";
    // -stream_loop counts the repeats after the first reading: 1500 / 100 - 1 = 14, so the file is
    // read 15 times. The time taken includes ffmpeg's start-up and its reading of the raw file.
    const std::string cmd =
        pin +
        "ffmpeg -nostdin -hide_banner -v error -y -f rawvideo -pix_fmt bgra -s 720x576 -r 25"
        " -stream_loop " +
        std::to_string(kFrames / kRing - 1) + " -i '" + raw.string() +
        "' -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60"
        " -target pal-dvd -shortest '" +
        out.string() + "'";
    const auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 0.0;
    }
    return kFrames / Seconds(t0);
}

double Psnr(const fs::path& raw, const fs::path& mpg) {
    // Both streams are shifted to start at time zero, since the psnr filter pairs frames by time
    // stamp and an MPEG program stream need not start at zero. The result is printed in the log on
    // stderr, hence 2>&1 and no lowered log level.
    const std::string cmd =
        "ffmpeg -nostdin -hide_banner -f rawvideo -pix_fmt bgra -s 720x576 -r 25 -stream_loop " +
        std::to_string(kFrames / kRing - 1) + " -i '" + raw.string() + "' -i '" + mpg.string() +
        "' -lavfi '[1:v]setpts=PTS-STARTPTS[b];[0:v]format=yuv420p,setpts=PTS-STARTPTS[a];"
        "[b][a]psnr' -f null - 2>&1";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    std::string log;
    char buf[4096];
    for (std::size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        log.append(buf, n);
    if (p)
        ::pclose(p);
    const std::size_t at = log.find("average:");
    // Skips the 8 characters of "average:"; atof stops at the blank after the number. With no such
    // text, as when ffmpeg fails, the result is 0.
    return at == std::string::npos ? 0.0 : std::atof(log.c_str() + at + 8);
}

}  // namespace

int main() {
    const char* cacheEnv = std::getenv("PIXVANE_BENCH_CACHE");
    const fs::path cache = cacheEnv && *cacheEnv ? cacheEnv : "/tmp/pxvn-encode-bench";
    fs::create_directories(cache);
    const fs::path streams =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm/pxvn-encode-bench") : cache;
    fs::create_directories(streams);
    const char* roundsEnv = std::getenv("PIXVANE_BENCH_ROUNDS");
    // A value below 1 or one that is no number gives one round, because Median and back() need at
    // least one figure.
    const int rounds = roundsEnv ? std::max(1, std::atoi(roundsEnv)) : 3;

    std::printf("rendering %d distinct frames for %d s of 720x576 video\n", kRing, kFrames / 25);
    std::fflush(stdout);
    const Ring ring = MakeRing();
    const fs::path raw = cache / "frames.bgra";
    // Rewritten in every run, about 166 MB, and closed before ffmpeg reads it.
    if (std::FILE* f = std::fopen(raw.c_str(), "wb")) {  // top row first, for ffmpeg
        for (const auto& frame : ring.frames)
            for (int y = 0; y < kH; ++y)
                std::fwrite(&frame[std::size_t(kH - 1 - y) * kW * 4], 1, kW * 4, f);
        std::fclose(f);
    }

    // The CPUs this process was allowed at its start. The pinned CPU is picked from this set,
    // since CPU 0 may not be in it, and the set is put back afterwards.
    cpu_set_t all;
    sched_getaffinity(0, sizeof all, &all);
    int firstCpu = 0;
    while (firstCpu < CPU_SETSIZE && !CPU_ISSET(firstCpu, &all))
        ++firstCpu;
    struct Mode {
        const char* name;
        bool oneCore;
        double ours, lavc, ffmpeg;
    };
    // The goal lines at the end use these by index: 0 must stay the one-core mode and 1 the
    // all-cores mode.
    Mode modes[2] = {{"one core", true, 0, 0, 0}, {"all cores", false, 0, 0, 0}};
    for (Mode& mode : modes) {
        if (mode.oneCore) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(firstCpu, &one);
            // This binds the calling thread; threads and child processes started later inherit it,
            // so it has to come before the encoders start theirs.
            sched_setaffinity(0, sizeof one, &one);
        } else {
            sched_setaffinity(0, sizeof all, &all);
        }
        std::vector<double> ours, lavc, ffmpeg;
        const std::function<void()> runs[3] = {
            [&] { ours.push_back(RunOurs(ring, streams / "ours.mpg")); },
            [&] { lavc.push_back(RunLibavcodec(ring)); },
            [&] {
                ffmpeg.push_back(
                    RunFfmpeg(raw, streams / "ffmpeg.mpg", mode.oneCore ? firstCpu : -1));
            },
        };
        for (int r = 0; r < rounds; ++r) {
            // Even rounds run ours, libavcodec, ffmpeg and odd ones the reverse, so that a machine
            // growing warmer or busier does not always burden the same one.
            for (int k = 0; k < 3; ++k)
                runs[r % 2 ? 2 - k : k]();
            std::printf("  %s round %d: ours %.1f, libavcodec %.1f, ffmpeg %.1f frames/s\n",
                        mode.name, r + 1, ours.back(), lavc.back(), ffmpeg.back());
            std::fflush(stdout);
        }
        mode.ours = Median(ours);
        mode.lavc = Median(lavc);
        mode.ffmpeg = Median(ffmpeg);
    }
    sched_setaffinity(0, sizeof all, &all);

    std::printf("\n%-10s %12s %14s %20s %10s %10s\n", "", "pipeline", "libavcodec",
                "ffmpeg pal-dvd", "/lavc", "/ffmpeg");
    for (const Mode& m : modes)
        std::printf("%-10s %8.1f f/s %10.1f f/s %16.1f f/s %10.2f %10.2f\n", m.name, m.ours, m.lavc,
                    m.ffmpeg, m.ours / m.lavc, m.ours / m.ffmpeg);
    // Each round writes to the same two names, so these are the streams of the last all-cores
    // round.
    const double psnrOurs = Psnr(raw, streams / "ours.mpg");
    const double psnrRef = Psnr(raw, streams / "ffmpeg.mpg");
    std::printf(
        "\nPSNR against the source frames: ours %.2f dB (%.1f MB), ffmpeg -target pal-dvd %.2f dB "
        "(%.1f MB)\n",
        psnrOurs, fs::file_size(streams / "ours.mpg") / 1e6, psnrRef,
        fs::file_size(streams / "ffmpeg.mpg") / 1e6);
    std::printf("\ngoal pipeline_vs_libavcodec_one_core: %.2f (target 0.85)\n",
                modes[0].ours / modes[0].lavc);
    std::printf("goal pipeline_vs_libavcodec_all_cores: %.2f (target 0.85)\n",
                modes[1].ours / modes[1].lavc);
    std::printf("goal psnr_minus_ffmpeg_pal_dvd_db: %+.2f (target 0)\n", psnrOurs - psnrRef);
    for (AVFrame* f : ring.yuv) {
        // av_frame_free takes the address of a pointer and nulls it, here a local copy. The ring's
        // own pointers are left dangling, so nothing may use its 4:2:0 frames after this loop.
        AVFrame* g = f;
        av_frame_free(&g);
    }
    return 0;
}
