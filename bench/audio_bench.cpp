// The audio chain against FFmpeg and sox.
//
// Speed: ours and FFmpeg's libraries in alternating rounds in this process,
// one thread each, on the same 180 s stereo MP3 at 44.1 kHz converted to
// 48 kHz 16-bit: decoding alone, decoding and converting, converting alone
// (in blocks of 4096 frames), and the album chain (music faded over a crop,
// two slide sounds mixed in). Every figure is the median of the rounds.
//
// Quality of the rate converter at 44.1 to 48 kHz: THD+N of a 1 kHz tone at
// -1 dBFS (the residual after the best-fitting sine) and the response up to
// 21 kHz, for ours, libswresample with its defaults (FFmpeg's aresample) and
// sox's rate effect with its defaults (run as a command: quality only; it
// dithers its 16-bit output). Our filter spends 2 x 48 multiply-adds per
// sample where libswresample's default spends 32, hence the speed ratio.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "media/audio/AudioConvert.h"
#include "media/audio/AudioCrop.h"
#include "media/audio/AudioDec.h"
#include "media/audio/AudioFade.h"
#include "media/audio/AudioSeq.h"
#include "media/audio/SampleRateConv.h"
#include "platform/media/MediaCommon.h"
#include "bench/BenchUtil.h"

using bench::Median;

namespace {

// Must equal the duration=180 written out in the ffmpeg command in main: every speed figure
// divides this length by a median run time, and the album chain's crop and last fade point are set
// from it.
constexpr double kTrackSeconds = 180.0;
constexpr int kRounds = 5;
// Frames asked for per read and fed per conversion step, the same for both sides. At 44.1 kHz a
// block is about 93 ms and becomes roughly 4458 frames at 48 kHz.
constexpr int kBlock = 4096;

// Wall-clock seconds for one call of work. The steady clock never steps back, so a change of the
// system time cannot distort a round.
double Time(const std::function<void()>& work) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Pulls a source to its end and returns the frames delivered, discarding the samples. The count n
// goes in as the request and comes back as what was read, so it is set anew on each pass; a read
// that succeeds with no frames also ends the loop, which would otherwise spin forever.
std::int64_t Drain(IAudioSrc& src) {
    std::int64_t frames = 0;
    for (;;) {
        int n = kBlock;
        if (!src.Read(&n) || n < 1)
            break;
        frames += n;
    }
    return frames;
}

// ---- FFmpeg in this process

// Decodes the first sound stream; with outRate, converts to s16 at that rate
// through libswresample (its defaults), else to s16 at the file's rate.
// Calls sink for every block of interleaved frames. False on failure.
bool FfmpegDecode(const std::string& path, int outRate,
                  const std::function<void(const std::int16_t*, int)>& sink) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return false;
    // Stays false through every early break and turns true only after the decoder and converter
    // have been drained.
    bool ok = false;
    AVCodecContext* dec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<std::int16_t> out;
    // A block that runs once: each failed step breaks out to the single cleanup below instead of
    // freeing by hand.
    do {
        if (avformat_find_stream_info(fmt, nullptr) < 0)
            break;
        const int s = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (s < 0)
            break;
        const AVCodecParameters* par = fmt->streams[s]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        dec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec, par);
        // Keeps libavcodec from spreading the decode over several threads, so the comparison stays
        // one thread against one.
        dec->thread_count = 1;
        dec->pkt_timebase = fmt->streams[s]->time_base;
        if (avcodec_open2(dec, codec, nullptr) < 0)
            break;
        // With outRate 0 the input and output rates are equal, and libswresample only changes the
        // sample format, for example from planar float to interleaved 16-bit.
        const int rate = outRate > 0 ? outRate : par->sample_rate;
        AVChannelLayout layout{};
        av_channel_layout_copy(&layout, &par->ch_layout);
        // The same layout is given for both ends, so channels are neither mixed nor dropped; the
        // sink therefore gets as many channels per frame as the file has.
        const int r = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, rate, &layout,
                                          dec->sample_fmt, par->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (r < 0 || swr_init(swr) < 0)
            break;
        const int ch = par->ch_layout.nb_channels;
        // Converts one decoded frame, or with null the samples libswresample still holds. The
        // sink's pointer is into out, which the next call overwrites, so a sink must copy what it
        // wants to keep.
        auto take = [&](const AVFrame* f) {
            // An upper bound that includes samples buffered from earlier calls; the real number is
            // what swr_convert returns. A 1152-sample MP3 frame going from 44.1 to 48 kHz yields
            // about 1254 frames on average, varying from call to call.
            const int max = swr_get_out_samples(swr, f ? f->nb_samples : 0);
            out.resize(static_cast<std::size_t>(std::max(max, 0)) * ch);
            std::uint8_t* dst = reinterpret_cast<std::uint8_t*>(out.data());
            const int got = swr_convert(
                swr, &dst, max, f ? const_cast<const std::uint8_t**>(f->extended_data) : nullptr,
                f ? f->nb_samples : 0);
            if (got > 0)
                sink(out.data(), got);
        };
        while (av_read_frame(fmt, pkt) >= 0) {
            // One packet may give no frame yet or several, so the decoder is emptied after each
            // packet before the next is sent.
            if (pkt->stream_index == s && avcodec_send_packet(dec, pkt) >= 0)
                while (avcodec_receive_frame(dec, frame) == 0)
                    take(frame);
            // Runs for packets of other streams too, since av_read_frame hands out a new reference
            // each time.
            av_packet_unref(pkt);
        }
        // A null packet puts the decoder into draining mode, which releases the frames it was
        // holding back.
        avcodec_send_packet(dec, nullptr);
        while (avcodec_receive_frame(dec, frame) == 0)
            take(frame);
        // Must come after the decoder's last frame: it flushes the tail still delayed in the
        // resampler.
        take(nullptr);
        ok = true;
    } while (false);
    // These calls accept pointers that are still null, so the cleanup holds whichever step broke
    // out.
    av_frame_free(&frame);
    av_packet_free(&pkt);
    swr_free(&swr);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return ok;
}

// Converts interleaved stereo s16 with libswresample's defaults; with keep
// false only the frames made are counted (the output block is reused).
std::vector<std::int16_t> SwrConvert(const std::vector<std::int16_t>& in, int inRate, int outRate,
                                     int block, bool keep = true, std::int64_t* made = nullptr) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, outRate, &stereo, AV_SAMPLE_FMT_S16,
                        inRate, 0, nullptr);
    swr_init(swr);
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> buf;
    const int frames = static_cast<int>(in.size() / 2);
    for (int at = 0; at <= frames; at += block) {
        const int n = std::min(block, frames - at);
        // The bound covers this block's input plus what the resampler kept from earlier blocks;
        // only the first got frames of buf are valid afterwards.
        const int max = swr_get_out_samples(swr, n);
        buf.resize(static_cast<std::size_t>(max) * 2);
        // Interleaved stereo has a single data plane, so the address of one pointer serves as the
        // plane array swr_convert expects.
        std::uint8_t* dst = reinterpret_cast<std::uint8_t*>(buf.data());
        const std::uint8_t* src = reinterpret_cast<const std::uint8_t*>(in.data() + at * 2);
        const int got = swr_convert(swr, &dst, max, n > 0 ? &src : nullptr, n);
        if (got > 0 && made)
            *made += got;
        if (got > 0 && keep)
            out.insert(out.end(), buf.begin(), buf.begin() + got * 2);
    }
    swr_free(&swr);
    return out;
}

// Our converter run over the same blocks as SwrConvert. With keep the result accumulates in out
// and is returned whole; without it out holds one block at a time, counted before it is cleared.
std::vector<std::int16_t> OurConvert(const std::vector<std::int16_t>& in, int inRate, int outRate,
                                     int block, bool keep = true, std::int64_t* made = nullptr) {
    CSampleRateConv conv;
    conv.Init(2, inRate, outRate);
    std::vector<std::int16_t> out;
    const int frames = static_cast<int>(in.size() / 2);
    for (int at = 0; at < frames; at += block) {
        if (!keep) {
            *made += static_cast<std::int64_t>(out.size() / 2);
            // Clearing keeps the vector's capacity, so later blocks need no new allocation unless
            // one is larger than those before.
            out.clear();
        }
        conv.Process(in.data() + at * 2, std::min(block, frames - at), out);
    }
    // The filter's tail comes out only here; without it the end of the signal would be missing.
    conv.Flush(out);
    // The loop counts a block at the start of the next pass, so the last block and the flushed
    // tail are still uncounted here.
    if (made && !keep)
        *made += static_cast<std::int64_t>(out.size() / 2);
    return out;
}

// ---- sox as a command

void WriteWav(const std::string& path, const std::vector<std::int16_t>& stereo, int rate) {
    // Writes a plain 44-byte header and then the samples. Integers go out in the machine's own
    // byte order, which has to be little-endian for a RIFF file.
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t bytes = static_cast<std::uint32_t>(stereo.size() * 2);
    f.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data. One second at
    // 44.1 kHz has 176400 data bytes, so 176436 is written.
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    // Bytes per second: two channels of two bytes make 4 per frame, the same 4 written next as the
    // frame size.
    u32(rate * 4);
    u16(4);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    f.write(reinterpret_cast<const char*>(stereo.data()), bytes);
}

// Round trip through two files that each call overwrites. Returns an empty vector if the command
// exits with an error.
std::vector<std::int16_t> SoxConvert(const std::string& dir, const std::vector<std::int16_t>& in,
                                     int inRate, int outRate) {
    const std::string src = dir + "/sox-in.wav", dst = dir + "/sox-out.wav";
    WriteWav(src, in, inRate);
    const std::string cmd = "sox -q " + src + " -r " + std::to_string(outRate) + " " + dst;
    if (std::system(cmd.c_str()) != 0)
        return {};
    std::vector<std::int16_t> out;
    // Rate 0 reads the result at the rate sox wrote, so libswresample does no rate conversion on
    // sox's output. The n * 2 relies on the file being stereo.
    FfmpegDecode(dst, 0,
                 [&](const std::int16_t* d, int n) { out.insert(out.end(), d, d + n * 2); });
    return out;
}

// ---- measures

std::vector<std::int16_t> Tone(double hz, double amp, int rate, double seconds) {
    // Frames, not values: two seconds at 44.1 kHz are 88200 frames and 176400 interleaved values,
    // with both channels equal.
    const int n = static_cast<int>(rate * seconds);
    std::vector<std::int16_t> v(static_cast<std::size_t>(n) * 2);
    for (int i = 0; i < n; ++i)
        v[2 * i] = v[2 * i + 1] =
            static_cast<std::int16_t>(std::lround(amp * std::sin(2 * M_PI * hz * i / rate)));
    return v;
}

// Fits a sine of `cycles` per sample and an offset to the left channel's
// middle half: the fitted amplitude and the residual's power against the sine's.
void FitSine(const std::vector<std::int16_t>& stereo, double cycles, double* amp,
             double* residualDb) {
    const std::size_t frames = stereo.size() / 2;
    // Normal equations of a least-squares fit: three unknowns (sine, cosine, offset) and the
    // right-hand side in column 3. Fitting sine and cosine together absorbs any phase, so
    // converters with different delays compare fairly.
    double m[3][4] = {};
    const double w = 2 * M_PI * cycles;
    // The outer quarters are left out because the filter starts and ends there. Of 96000 output
    // frames, 24000 to 71999 are used: 1000 whole cycles of a 1 kHz tone.
    for (std::size_t i = frames / 4; i < frames * 3 / 4; ++i) {
        const double b[3] = {std::sin(w * i), std::cos(w * i), 1.0};
        for (int p = 0; p < 3; ++p) {
            m[p][3] += b[p] * stereo[2 * i];
            for (int q = 0; q < 3; ++q)
                m[p][q] += b[p] * b[q];
        }
    }
    // Gauss-Jordan elimination: each pass clears column p from the other two rows, leaving a
    // diagonal matrix, so each unknown is then a single division.
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q)
            if (q != p) {
                const double f = m[q][p] / m[p][p];
                for (int k = 0; k < 4; ++k)
                    m[q][k] -= f * m[p][k];
            }
    const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], c = m[2][3] / m[2][2];
    double residual = 0, power = 0;
    for (std::size_t i = frames / 4; i < frames * 3 / 4; ++i) {
        const double s = a * std::sin(w * i) + b * std::cos(w * i);
        // The fitted offset is taken off as well, so a constant shift does not count as
        // distortion. A residual power of one billionth of the sine's gives -90 dB.
        const double e = stereo[2 * i] - s - c;
        residual += e * e;
        power += s * s;
    }
    *amp = std::sqrt(a * a + b * b);
    *residualDb = 10 * std::log10(residual / power);
}

using Converter = std::function<std::vector<std::int16_t>(const std::vector<std::int16_t>&)>;

struct Quality {
    double thdn = 0;     // dB
    double flatDev = 0;  // largest deviation up to 18 kHz, dB
    double at195 = 0;    // gain at 19.5 kHz, dB
    double at21 = 0;     // gain at 21 kHz, dB
};

// Sends test tones through a converter and fits the results. The converter must take 44.1 kHz
// stereo and return 48 kHz, as both rates are fixed here.
Quality Measure(const Converter& convert) {
    Quality q;
    // One dB below full scale is an amplitude of about 29204. Rounding such a tone to 16 bits
    // leaves noise near -97 dB, which limits how low the THD+N can read.
    const double fullScale = 32767 * std::pow(10.0, -1.0 / 20);
    double amp = 0, res = 0;
    FitSine(convert(Tone(1000, fullScale, 44100, 2.0)), 1000.0 / 48000, &amp, &res);
    // Copied out now because gainDb writes into the same res.
    q.thdn = res;
    // Gain at one frequency, where 0 dB means the amplitude came through unchanged: a fitted 15000
    // gives 20 log10(15000 / 16000), about -0.56 dB.
    auto gainDb = [&](double hz) {
        FitSine(convert(Tone(hz, 16000, 44100, 1.0)), hz / 48000, &amp, &res);
        return 20 * std::log10(amp / 16000);
    };
    for (double hz : {100.0, 1000.0, 5000.0, 10000.0, 15000.0, 17000.0, 18000.0})
        q.flatDev = std::max(q.flatDev, std::abs(gainDb(hz)));
    // This tone and the next lie between the flat range and 22.05 kHz, half the input rate, where
    // a converter's filter rolls off.
    q.at195 = gainDb(19500);
    q.at21 = gainDb(21000);
    return q;
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/pxvn-audio-bench-XXXXXX";
    // Replaces the X characters in tmpl itself, so the folder's name is read from tmpl afterwards.
    if (!mkdtemp(tmpl))
        return 1;
    const std::string dir = tmpl;
    const std::string mp3 = dir + "/track.mp3";
    const std::string make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"sine=frequency=440:"
        "duration=180,aformat=channel_layouts=stereo\" -f lavfi -i "
        "\"anoisesrc=duration=180:amplitude=0.1\" -filter_complex amix=inputs=2 "
        "-ac 2 -ar 44100 -c:a libmp3lame -b:a 192k " +
        mp3;
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the test file\n");
        return 1;
    }

    // The track's PCM, for converting alone.
    std::vector<std::int16_t> pcm;
    // Decoded once, outside the timing, and left at 44.1 kHz, the input rate the converters are
    // given below.
    FfmpegDecode(mp3, 0,
                 [&](const std::int16_t* d, int n) { pcm.insert(pcm.end(), d, d + n * 2); });

    std::vector<double> oursDecode, refDecode, oursDecConv, refDecConv, oursConv, refConv, chain;
    // Sums the frames of all timed runs. The exit code depends on it, so the results of the work
    // are used.
    std::int64_t sink = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Opening the file is inside the timed part, as it is on FFmpeg's side.
        oursDecode.push_back(Time([&] {
            CAnyAudioDec dec;
            dec.OpenFile(mp3.c_str());
            sink += Drain(dec);
        }));
        refDecode.push_back(
            Time([&] { FfmpegDecode(mp3, 0, [&](const std::int16_t*, int n) { sink += n; }); }));
        oursDecConv.push_back(Time([&] {
            CAnyAudioDec dec;
            dec.OpenFile(mp3.c_str());
            // The decoder is declared before the converter that reads it, so it is destroyed after
            // it; the album chain below keeps the same order.
            CAudioConvert conv(48000, 2, 16);
            conv.AddSource(&dec);
            conv.Open();
            sink += Drain(conv);
        }));
        refDecConv.push_back(Time(
            [&] { FfmpegDecode(mp3, 48000, [&](const std::int16_t*, int n) { sink += n; }); }));
        oursConv.push_back(Time([&] { OurConvert(pcm, 44100, 48000, kBlock, false, &sink); }));
        refConv.push_back(Time([&] { SwrConvert(pcm, 44100, 48000, kBlock, false, &sink); }));
        chain.push_back(Time([&] {
            // An album track: the music faded over a crop, with two slide
            // sounds placed on it, converted and mixed at 48 kHz.
            CAnyAudioDec music, slide1, slide2;
            // Three decoders on one file, because each needs a read position of its own; the
            // chain's time therefore includes decoding the slide sounds.
            music.OpenFile(mp3.c_str());
            slide1.OpenFile(mp3.c_str());
            slide2.OpenFile(mp3.c_str());
            CAudioSeq seq(48000, 2, 16);
            seq.AddSource(&music);
            CAudioCrop crop(48000, 2, 16);
            crop.AddSource(&seq);
            crop.SetRange(0, kTrackSeconds);
            CAudioFade fade(0.0, 0.0, 48000, 2, 16);
            fade.AddSource(&crop);
            fade.AddPoint(3.0, 1.0);
            fade.AddPoint(kTrackSeconds - 5.0, 1.0);
            CAudioCrop s1, s2;
            s1.AddSource(&slide1);
            s1.SetRange(10.0, 20.0);
            s2.AddSource(&slide2);
            s2.SetRange(50.0, 30.0);
            CAudioMix mix(48000, 2, 16);
            mix.AddSourceAt(&fade, 0.0);
            mix.AddSourceAt(&s1, 30.0);
            mix.AddSourceAt(&s2, 100.0);
            if (mix.Open())
                sink += Drain(mix);
            mix.Close();
        }));
    }
    // Turns run times into multiples of real time: a median of 0.6 s gives 300, the album chain's
    // target.
    auto rt = [](const std::vector<double>& t) { return kTrackSeconds / Median(t); };

    std::printf("track: %.0f s of 44.1 kHz stereo MP3 at 192 kbit/s, %d rounds, medians\n",
                kTrackSeconds, kRounds);
    std::printf("%-34s %9s %9s %7s\n", "x real time, one thread", "ours", "ffmpeg", "ratio");
    // The last column divides FFmpeg's time by ours, so above 1 ours is faster: 0.5 s against 0.4
    // s prints 360 and 450 times real time and a ratio of 0.80.
    auto row = [&](const char* what, const std::vector<double>& ours,
                   const std::vector<double>& ref) {
        std::printf("%-34s %9.1f %9.1f %7.2f\n", what, rt(ours), rt(ref),
                    Median(ref) / Median(ours));
    };
    row("decode", oursDecode, refDecode);
    row("decode + convert to 48 kHz", oursDecConv, refDecConv);
    row("convert 44.1 to 48 kHz (PCM)", oursConv, refConv);
    std::printf("%-34s %9.1f\n", "album chain to 48 kHz", rt(chain));

    // Here keep stays at its default, so each converter returns the whole signal for the fit, made
    // in the same block size as the speed runs.
    const Quality ours = Measure(
        [](const std::vector<std::int16_t>& in) { return OurConvert(in, 44100, 48000, kBlock); });
    const Quality swr = Measure(
        [](const std::vector<std::int16_t>& in) { return SwrConvert(in, 44100, 48000, kBlock); });
    const Quality sox = Measure(
        [&](const std::vector<std::int16_t>& in) { return SoxConvert(dir, in, 44100, 48000); });
    std::printf("\nrate converter 44.1 to 48 kHz       ours  swresample   sox\n");
    std::printf("THD+N, 1 kHz at -1 dBFS (dB)     %7.1f %9.1f %7.1f\n", ours.thdn, swr.thdn,
                sox.thdn);
    std::printf("largest deviation to 18 kHz (dB) %7.3f %9.3f %7.3f\n", ours.flatDev, swr.flatDev,
                sox.flatDev);
    std::printf("gain at 19.5 kHz (dB)            %7.2f %9.2f %7.2f\n", ours.at195, swr.at195,
                sox.at195);
    std::printf("gain at 21 kHz (dB)              %7.2f %9.2f %7.2f\n", ours.at21, swr.at21,
                sox.at21);
    // Set up only to report the table's dimensions for this pair of rates; it converts nothing.
    CSampleRateConv conv;
    conv.Init(2, 44100, 48000);
    std::printf("our table: %d rows of %d taps\n\n", conv.Rows(), conv.Taps());

    std::printf("goal src_thdn_db: %.1f (target <= -85; swresample %.1f, sox %.1f)\n", ours.thdn,
                swr.thdn, sox.thdn);
    std::printf("goal src_flat_to_18k_db: %.3f (target <= 0.2; swresample %.3f, sox %.3f)\n",
                ours.flatDev, swr.flatDev, sox.flatDev);
    std::printf("goal album_chain_x_realtime: %.0f (target >= 300)\n", rt(chain));
    // Comes after the last Measure, since SoxConvert writes its files into this folder.
    std::filesystem::remove_all(dir);
    // The goal lines are only printed: a missed target does not change the exit code, which fails
    // when no frames were produced at all.
    return sink > 0 ? 0 : 1;
}
