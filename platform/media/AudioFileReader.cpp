#include "platform/media/AudioFileReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/media/MediaCommon.h"

namespace pixvane::media {

namespace {

// Outside these a header is taken as damaged rather than as sound.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 768000;
constexpr int kMaxChannels = 16;
// A run of undecodable packets this long ends the data.
constexpr int kMaxBadPackets = 200;
// Forward seeks shorter than this decode on instead of moving the file.
constexpr double kDecodeForwardSeconds = 2.0;
// Timestamps further apart from the samples counted than this are a jump in
// the stream, not a gap to fill or an overlap to drop.
constexpr double kMaxGapSeconds = 10.0;
// The length is taken by decoding the last stretch of the file.
constexpr double kTailSeconds = 3.0;
// Input frames the resampler sees before a seek target, so that its filter
// holds real history there.
constexpr int kResamplerHistory = 256;

bool IsMpegAudio(AVCodecID id) {
    return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3;
}

// Codecs whose every frame but the first and last holds the same number of
// samples, so that coarse timestamps can be put back on that grid.
bool HasFixedFrames(AVCodecID id) {
    return IsMpegAudio(id) || id == AV_CODEC_ID_WMAV1 || id == AV_CODEC_ID_WMAV2 ||
           id == AV_CODEC_ID_AAC || id == AV_CODEC_ID_AC3 || id == AV_CODEC_ID_EAC3;
}

}  // namespace

// Positions count the samples that decoding the file from its start delivers
// (the decoder's own skip of encoder delay and padding applied), at the
// file's rate: the "index" of a sample. Every decoded frame is placed on that
// count from its timestamp; a seek moves the file before its target, decodes
// from there so that the decoder's state is the one a whole decode would have
// at the target, and drops what lies before it.
struct AudioFileReader::State {
    std::string path;
    std::string error;
    bool hadOtherStreams = false;

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;

    int fileRate = 0;
    int channels = 0;
    int fileBits = 0;
    std::int64_t fileLength = 0;
    int outRate = 0;
    int outBits = 0;
    bool swrStale = true;  // swr must be set up for the next frame's format

    AVRational timeBase{1, 1};
    std::int64_t origin = AV_NOPTS_VALUE;  // timestamp of index 0
    int firstFrameSize = 0;                // samples of the file's first frame
    int grid = 0;                          // fixed frame size to snap coarse timestamps to, or 0
    bool coarse = false;                   // a timestamp tick is longer than a sample
    // Coarse stamps of frames of varying size cannot be placed by
    // arithmetic: the index of every stamp, counted once at the start.
    std::vector<std::pair<std::int64_t, std::int64_t>> stampIndex;
    bool recordStamps = false;
    std::int64_t tolerance = 0;  // timestamp error taken as exact, in samples
    std::int64_t preroll = 0;    // samples decoded before a seek target

    // Decoded output frames not handed out yet: bytes [start, size).
    std::vector<std::uint8_t> fifo;
    std::size_t fifoStart = 0;

    std::int64_t position = 0;  // output frames handed out
    bool demuxEnded = false;
    bool decoderEnded = false;
    bool swrFlushed = false;
    bool framePending = false;    // frame holds a decoded frame not taken yet
    std::int64_t nextIndex = -1;  // index of the next decoded sample; -1 unknown
    std::int64_t feedFrom = 0;    // input before this index is not converted
    std::int64_t outSkip = 0;     // converted output frames still to drop

    ~State() { Release(); }

    void Release() {
        swr_free(&swr);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        av_packet_free(&packet);
        av_frame_free(&frame);
        stream = -1;
        fileRate = channels = fileBits = 0;
        fileLength = 0;
        outRate = outBits = 0;
        origin = AV_NOPTS_VALUE;
        firstFrameSize = grid = 0;
        stampIndex.clear();
        recordStamps = false;
        ResetBuffers();
        position = 0;
    }

    void ResetBuffers() {
        fifo.clear();
        fifoStart = 0;
        demuxEnded = decoderEnded = swrFlushed = false;
        framePending = false;
        nextIndex = -1;
        feedFrom = 0;
        outSkip = 0;
        swrStale = true;
    }

    int BlockAlign() const { return channels * outBits / 8; }
    std::size_t FifoFrames() const { return (fifo.size() - fifoStart) / BlockAlign(); }
    AVSampleFormat OutFormat() const { return outBits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16; }
    bool Resampling() const { return outRate != fileRate; }

    std::int64_t StartTime() const {
        const AVStream* st = format->streams[stream];
        return st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    }

    // The index of a sample stamped ts.
    std::int64_t IndexOf(std::int64_t ts) const {
        if (!stampIndex.empty()) {
            auto it = std::lower_bound(stampIndex.begin(), stampIndex.end(),
                                       std::make_pair(ts, std::int64_t(-1)));
            if (it != stampIndex.end() && it->first == ts)
                return it->second;
        }
        std::int64_t e = av_rescale_q_rnd(ts - origin, timeBase, AVRational{1, fileRate},
                                          static_cast<AVRounding>(AV_ROUND_NEAR_INF));
        if (coarse && grid > 0) {
            // Frames after the first start at firstFrameSize + k * grid.
            if (e < firstFrameSize / 2)
                return 0;
            const std::int64_t k = (e - firstFrameSize + grid / 2) / grid;
            return firstFrameSize + std::max<std::int64_t>(k, 0) * grid;
        }
        return e;
    }

    bool SetupSwr(const AVFrame* f) {
        swr_free(&swr);
        // Zeroed first: the copy releases what the target holds, and stack
        // garbage read as a custom layout would free a wild channel map.
        AVChannelLayout inLayout{};
        if (f->ch_layout.nb_channels == channels && f->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_copy(&inLayout, &f->ch_layout);
        else
            av_channel_layout_default(&inLayout, channels);
        // The same layout on both sides: channels pass through unmixed.
        int r =
            swr_alloc_set_opts2(&swr, &inLayout, OutFormat(), outRate, &inLayout,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        if (r < 0 || swr_init(swr) < 0) {
            swr_free(&swr);
            error = MediaErrorText(path, "cannot convert the sound format");
            return false;
        }
        swrStale = false;
        return true;
    }

    // Converts inFrames (null data: silence of that length, or the flush
    // when inFrames is 0) into the fifo, dropping outSkip frames first.
    void Append(const std::uint8_t* const* data, int inFrames, bool silence = false) {
        if (silence) {
            swr_inject_silence(swr, inFrames);
            inFrames = 0;
        }
        const int maxOut = swr_get_out_samples(swr, inFrames);
        if (maxOut <= 0)
            return;
        const std::size_t old = fifo.size();
        fifo.resize(old + static_cast<std::size_t>(maxOut) * BlockAlign());
        std::uint8_t* dst = fifo.data() + old;
        int got = swr_convert(swr, &dst, maxOut, const_cast<const std::uint8_t**>(data), inFrames);
        got = std::max(got, 0);
        const int drop = static_cast<int>(std::min<std::int64_t>(outSkip, got));
        if (drop > 0) {
            std::memmove(dst, dst + static_cast<std::size_t>(drop) * BlockAlign(),
                         static_cast<std::size_t>(got - drop) * BlockAlign());
            outSkip -= drop;
        }
        fifo.resize(old + static_cast<std::size_t>(got - drop) * BlockAlign());
    }

    // Places the decoded frame on the index and converts what lies at or
    // after feedFrom. Counting only (convert false) just moves the index on.
    bool TakeFrame(bool convert) {
        const int n = frame->nb_samples;
        if (n <= 0 || frame->sample_rate != fileRate || frame->ch_layout.nb_channels != channels)
            return true;  // a frame that changes format midway is left out
        const std::int64_t ts =
            frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
        if (origin == AV_NOPTS_VALUE) {
            origin = ts != AV_NOPTS_VALUE ? ts : StartTime();
            firstFrameSize = n;
            if (coarse && grid == 0 && HasFixedFrames(codec->codec_id))
                grid = n;
        }
        std::int64_t at;  // index of the frame's first sample
        std::int64_t gap = 0;
        if (nextIndex < 0) {
            // Just after a seek: only a stamped frame can be placed.
            if (ts == AV_NOPTS_VALUE)
                return true;
            at = IndexOf(ts);
        } else {
            at = nextIndex;
            if (ts != AV_NOPTS_VALUE) {
                const std::int64_t e = IndexOf(ts);
                const std::int64_t d = e - nextIndex;
                const std::int64_t maxGap = static_cast<std::int64_t>(kMaxGapSeconds * fileRate);
                // Lost packets leave a gap of silence; a repeated stretch is
                // dropped; a larger jump is a timestamp reset and ignored.
                if (std::abs(d) > tolerance && std::abs(d) <= maxGap) {
                    at = e;
                    gap = std::max<std::int64_t>(d, 0);
                }
            }
        }
        if (recordStamps && ts != AV_NOPTS_VALUE &&
            (stampIndex.empty() || ts > stampIndex.back().first))
            stampIndex.emplace_back(ts, at);
        const std::int64_t from = std::max(at, nextIndex);
        if (convert) {
            if (swrStale || !swr) {
                if (!SetupSwr(frame))
                    return false;
            }
            if (gap > 0) {
                const std::int64_t g0 = std::max(nextIndex, feedFrom);
                if (at > g0)
                    Append(nullptr, static_cast<int>(at - g0), true);
            }
            const std::int64_t begin = std::max(from, feedFrom);
            if (begin < at + n) {
                const int skip = static_cast<int>(begin - at);
                const AVSampleFormat fmt = static_cast<AVSampleFormat>(frame->format);
                const bool planar = av_sample_fmt_is_planar(fmt);
                const int planes = planar ? channels : 1;
                const int step = av_get_bytes_per_sample(fmt) * (planar ? 1 : channels);
                const std::uint8_t* planesAt[kMaxChannels];
                for (int i = 0; i < planes; ++i)
                    planesAt[i] = frame->extended_data[i] + static_cast<std::size_t>(skip) * step;
                Append(planesAt, n - skip);
            }
        }
        nextIndex = std::max(nextIndex, at + n);
        return true;
    }

    // Decodes the next frame into `frame`. False at the end of the data.
    bool DecodeFrame() {
        if (framePending) {
            framePending = false;
            return true;
        }
        int badPackets = 0;
        while (!decoderEnded) {
            int r = avcodec_receive_frame(codec, frame);
            if (r == 0)
                return true;
            if (r == AVERROR_EOF) {
                decoderEnded = true;
                break;
            }
            if (r != AVERROR(EAGAIN)) {
                // A broken frame: the decoder goes on with the next packet.
                if (++badPackets > kMaxBadPackets)
                    decoderEnded = true;
                continue;
            }
            if (demuxEnded) {
                decoderEnded = true;
                break;
            }
            r = av_read_frame(format, packet);
            if (r < 0) {
                demuxEnded = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == stream) {
                if (avcodec_send_packet(codec, packet) < 0) {
                    if (++badPackets > kMaxBadPackets)
                        decoderEnded = true;
                } else {
                    badPackets = 0;
                }
            }
            av_packet_unref(packet);
        }
        return false;
    }

    // Decodes until the fifo holds count frames or the data ends.
    bool Fill(std::size_t count) {
        while (FifoFrames() < count && !swrFlushed) {
            if (!DecodeFrame()) {
                if (swr && !swrStale)
                    Append(nullptr, 0);
                swrFlushed = true;
                break;
            }
            bool ok = TakeFrame(true);
            av_frame_unref(frame);
            if (!ok)
                return false;
        }
        return true;
    }

    void Compact() {
        if (fifoStart == 0)
            return;
        fifo.erase(fifo.begin(), fifo.begin() + static_cast<std::ptrdiff_t>(fifoStart));
        fifoStart = 0;
    }

    // Moves the file so that decoding starts at the first sample or at an
    // index at least `preroll` before `index`; the first placed frame is left
    // pending. False when the file cannot be moved.
    bool PlaceDecoder(std::int64_t index) {
        const AVStream* st = format->streams[stream];
        std::int64_t margin = preroll;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const std::int64_t want = index - margin;
            if (want <= 0)
                break;
            const std::int64_t ts =
                origin + av_rescale_q(want, AVRational{1, fileRate}, st->time_base);
            if (av_seek_frame(format, stream, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
                av_seek_frame(format, stream, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
                break;
            avcodec_flush_buffers(codec);
            ResetBuffers();
            // The first frame that can be placed tells where the file landed.
            while (DecodeFrame()) {
                const std::int64_t ts0 =
                    frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
                if (ts0 != AV_NOPTS_VALUE && frame->nb_samples > 0)
                    break;
                av_frame_unref(frame);
            }
            if (decoderEnded) {
                // Moved past the data: try further back.
                margin *= 4;
                continue;
            }
            const std::int64_t ts0 =
                frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
            const std::int64_t at = IndexOf(ts0);
            if (at <= index - preroll / 2 || at <= 0) {
                framePending = true;
                return true;
            }
            // Landed too late for the decoder to settle: further back.
            av_frame_unref(frame);
            margin = std::max(margin * 4, at - index + preroll);
        }
        return SeekStart();
    }

    bool SeekStart() {
        // The first packet may lie before the start time (encoder priming
        // that the decoder skips): go to the first one the index knows.
        AVStream* st = format->streams[stream];
        std::int64_t ts = StartTime();
        if (avformat_index_get_entries_count(st) > 0)
            ts = std::min(ts, avformat_index_get_entry(st, 0)->timestamp);
        if (av_seek_frame(format, stream, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(format, stream, 0, AVSEEK_FLAG_BYTE) < 0)
            return false;
        // A new decoder: a flushed one may keep state (the AAC decoder's noise
        // generator) that a reading from the start does not have.
        if (OpenDecoder() < 0)
            return false;
        ResetBuffers();
        nextIndex = 0;  // the start of the data is index 0 by definition
        return true;
    }

    int OpenDecoder() {
        avcodec_free_context(&codec);
        const AVCodecParameters* par = format->streams[stream]->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, par) < 0)
            return AVERROR(EINVAL);
        codec->thread_count = 1;
        // Lets the decoder move timestamps over the encoder delay it skips.
        codec->pkt_timebase = format->streams[stream]->time_base;
        return avcodec_open2(codec, decoder, nullptr);
    }

    // Moves to an output frame.
    bool SeekFile(std::int64_t outFrame) {
        // Input index from which the converter runs, and output frames it
        // makes before outFrame. Resampling starts on a whole period of the
        // two rates, so that its phases are those of a reading from the start.
        std::int64_t start = outFrame;
        std::int64_t skip = 0;
        if (Resampling()) {
            const int g = std::gcd(fileRate, outRate);
            const std::int64_t inPeriod = fileRate / g;
            const std::int64_t outPeriod = outRate / g;
            const std::int64_t inTarget = av_rescale(outFrame, fileRate, outRate);
            const std::int64_t k =
                std::max<std::int64_t>(inTarget - kResamplerHistory, 0) / inPeriod;
            start = k * inPeriod;
            skip = outFrame - k * outPeriod;
        }
        if (!(start <= 0 ? SeekStart() : PlaceDecoder(start)))
            return false;
        feedFrom = start;
        outSkip = skip;
        position = outFrame;
        return true;
    }

    // Samples from the index the decoder is at to the end of the data.
    std::int64_t CountToEnd() {
        while (DecodeFrame()) {
            TakeFrame(false);
            av_frame_unref(frame);
        }
        return std::max<std::int64_t>(nextIndex, 0);
    }

    // What reading from the start delivers: the last stretch is decoded
    // (placed by timestamp), or all of it for short or damaged files.
    std::int64_t ComputeLength() {
        const AVStream* st = format->streams[stream];
        std::int64_t approx = 0;
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            approx = av_rescale_q(st->duration - (origin - StartTime()), st->time_base,
                                  AVRational{1, fileRate});
        else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            approx = av_rescale_q(format->duration, AVRational{1, AV_TIME_BASE},
                                  AVRational{1, fileRate});
        const std::int64_t tail = static_cast<std::int64_t>(kTailSeconds * fileRate);
        for (std::int64_t back = tail; !recordStamps && approx - back > preroll; back *= 4) {
            if (!PlaceDecoder(approx - back) || !framePending)
                break;
            const std::int64_t length = CountToEnd();
            // A length short of the stretch means the seek went wrong.
            if (length > approx - back)
                return length;
        }
        if (!SeekStart())
            return 0;
        const std::int64_t length = CountToEnd();
        recordStamps = false;
        return length;
    }
};

namespace {

// FFmpeg asks it before each read on the thread doing the read.
int Interrupt(void*) {
    return MediaCancelRequested() ? 1 : 0;
}

}  // namespace

AudioFileReader::AudioFileReader() : m(std::make_unique<State>()) {}
AudioFileReader::~AudioFileReader() = default;

bool AudioFileReader::Open(const std::string& path, bool mpegAudioOnly) {
    Close();
    m->path = path;
    m->error.clear();
    m->hadOtherStreams = false;
    if (path.empty()) {
        m->error = "no file name";
        return false;
    }
    auto fail = [this](const std::string& cause) {
        m->error = MediaErrorText(m->path, cause);
        m->Release();
        return false;
    };
    // FFmpeg needs no lock for opening; a cancel of this thread's scope
    // stops the probe at its next read.
    QuietMediaLog();
    m->format = avformat_alloc_context();
    if (!m->format)
        return fail("out of memory");
    m->format->interrupt_callback = {Interrupt, nullptr};
    int r = avformat_open_input(&m->format, path.c_str(), nullptr, nullptr);
    if (r >= 0)
        r = avformat_find_stream_info(m->format, nullptr);
    if (MediaCancelRequested())
        return fail("cancelled");
    if (r < 0)
        return fail(AvErrorText(r));
    m->hadOtherStreams = m->format->nb_streams > 0;
    int best = av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (best < 0)
        return fail("no sound stream");
    AVStream* st = m->format->streams[best];
    const AVCodecParameters* par = st->codecpar;
    if (mpegAudioOnly && !IsMpegAudio(par->codec_id))
        return fail("no MPEG audio stream");
    if (par->sample_rate < kMinRate || par->sample_rate > kMaxRate)
        return fail("unsupported sample rate " + std::to_string(par->sample_rate));
    if (par->ch_layout.nb_channels < 1 || par->ch_layout.nb_channels > kMaxChannels)
        return fail("unsupported channel count " + std::to_string(par->ch_layout.nb_channels));
    if (!avcodec_find_decoder(par->codec_id))
        return fail("no decoder for the sound stream");
    m->stream = best;
    r = m->OpenDecoder();
    if (r < 0)
        return fail(r == AVERROR(EINVAL) ? "cannot set up the decoder" : AvErrorText(r));
    m->packet = av_packet_alloc();
    m->frame = av_frame_alloc();
    if (!m->packet || !m->frame)
        return fail("out of memory");
    for (unsigned i = 0; i < m->format->nb_streams; ++i)
        if (static_cast<int>(i) != best)
            m->format->streams[i]->discard = AVDISCARD_ALL;
    m->fileRate = par->sample_rate;
    m->channels = par->ch_layout.nb_channels;
    const AVSampleFormat fmt = static_cast<AVSampleFormat>(par->format);
    m->fileBits = (fmt == AV_SAMPLE_FMT_U8 || fmt == AV_SAMPLE_FMT_U8P) ? 8 : 16;
    m->outRate = m->fileRate;
    m->outBits = m->fileBits;

    m->timeBase = st->time_base;
    const double tick = static_cast<double>(st->time_base.num) * m->fileRate / st->time_base.den;
    m->coarse = tick > 1.0;
    m->grid = m->codec->frame_size > 0 && HasFixedFrames(par->codec_id) ? m->codec->frame_size : 0;
    m->stampIndex.clear();
    m->recordStamps = m->coarse && !HasFixedFrames(par->codec_id);
    m->tolerance =
        std::max<std::int64_t>(static_cast<std::int64_t>(2 * tick) + 1, m->fileRate / 500);
    // Enough decoded ahead of a target for any decoder's state (overlap,
    // synthesis filter, an MP3 bit reservoir of several frames) to settle.
    const int frameSize = std::max({par->frame_size, m->codec->frame_size, 2048});
    m->preroll = std::max<std::int64_t>(
        {static_cast<std::int64_t>(par->seek_preroll), 8LL * frameSize, m->fileRate / 10});

    // The first frame fixes the timestamp of index 0.
    m->ResetBuffers();
    m->nextIndex = 0;
    if (m->DecodeFrame()) {
        m->TakeFrame(false);
        av_frame_unref(m->frame);
    }
    if (m->origin == AV_NOPTS_VALUE)
        return fail("no sound in the stream");
    m->fileLength = m->ComputeLength();
    if (MediaCancelRequested())
        return fail("cancelled");
    if (!m->SeekStart())
        return fail("cannot read the sound stream");
    m->position = 0;
    return true;
}

void AudioFileReader::Close() {
    m->Release();
}
bool AudioFileReader::IsOpen() const {
    return m->codec != nullptr;
}
const std::string& AudioFileReader::LastError() const {
    return m->error;
}
bool AudioFileReader::HadOtherStreams() const {
    return m->hadOtherStreams;
}
int AudioFileReader::FileRate() const {
    return m->fileRate;
}
int AudioFileReader::Channels() const {
    return m->channels;
}
int AudioFileReader::FileBits() const {
    return m->fileBits;
}
std::int64_t AudioFileReader::FileLength() const {
    return m->fileLength;
}
int AudioFileReader::OutRate() const {
    return m->outRate;
}
int AudioFileReader::OutBits() const {
    return m->outBits;
}
int AudioFileReader::BlockAlign() const {
    return m->BlockAlign();
}
std::int64_t AudioFileReader::Position() const {
    return m->position;
}

std::int64_t AudioFileReader::Length() const {
    if (!IsOpen())
        return 0;
    return av_rescale_rnd(m->fileLength, m->outRate, m->fileRate, AV_ROUND_UP);
}

bool AudioFileReader::SetOutputFormat(int rate, int bits) {
    if (!IsOpen())
        return false;
    if (rate == 0)
        rate = m->fileRate;
    if (bits == 0)
        bits = m->fileBits;
    if (rate < kMinRate || rate > kMaxRate || (bits != 8 && bits != 16))
        return false;
    if (rate == m->outRate && bits == m->outBits)
        return true;
    m->outRate = rate;
    m->outBits = bits;
    return m->SeekFile(0);
}

bool AudioFileReader::Seek(std::int64_t frame) {
    if (!IsOpen())
        return false;
    frame = std::max<std::int64_t>(frame, 0);
    if (frame == m->position)
        return true;
    const std::int64_t ahead = frame - m->position;
    if (ahead > 0 && ahead < static_cast<std::int64_t>(kDecodeForwardSeconds * m->outRate)) {
        // Close ahead: decode on and drop.
        std::int64_t left = ahead;
        while (left > 0) {
            int n = static_cast<int>(std::min<std::int64_t>(left, 65536));
            if (!Read(n) || n == 0)
                break;
            left -= n;
        }
        m->position = frame;
        return true;
    }
    return m->SeekFile(frame);
}

const std::uint8_t* AudioFileReader::Read(int& count) {
    if (!IsOpen() || count < 1) {
        count = 0;
        return nullptr;
    }
    m->Compact();
    if (!m->Fill(static_cast<std::size_t>(count))) {
        count = 0;
        return nullptr;
    }
    const std::size_t have = m->FifoFrames();
    count = static_cast<int>(std::min<std::size_t>(have, static_cast<std::size_t>(count)));
    if (count == 0)
        return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(count) * m->BlockAlign();
    // Handed out in place; the next call compacts the fifo.
    const std::uint8_t* data = m->fifo.data() + m->fifoStart;
    m->fifoStart += bytes;
    m->position += count;
    return data;
}

}  // namespace pixvane::media
