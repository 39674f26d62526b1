#include "platform/media/AudioFileReader.h"

#include <algorithm>
#include <cstring>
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

bool IsMpegAudio(AVCodecID id) {
    return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3;
}

}  // namespace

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

    // Decoded output frames not handed out yet: bytes [start, size).
    std::vector<std::uint8_t> fifo;
    std::size_t fifoStart = 0;

    std::int64_t position = 0;  // output frames handed out
    bool demuxEnded = false;
    bool decoderEnded = false;
    bool swrFlushed = false;
    // After a file seek: input frames to drop until this one (-1 = none).
    std::int64_t dropUntil = -1;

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
        ResetBuffers();
        position = 0;
    }

    void ResetBuffers() {
        fifo.clear();
        fifoStart = 0;
        demuxEnded = decoderEnded = swrFlushed = false;
        dropUntil = -1;
        swrStale = true;
    }

    int BlockAlign() const { return channels * outBits / 8; }
    std::size_t FifoFrames() const { return (fifo.size() - fifoStart) / BlockAlign(); }
    AVSampleFormat OutFormat() const { return outBits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16; }

    std::int64_t StartTime() const {
        const AVStream* st = format->streams[stream];
        return st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    }

    // Sums packet durations of the stream when the container only guesses
    // the length from the bit rate.
    std::int64_t ScanLength() {
        const AVStream* st = format->streams[stream];
        std::int64_t total = 0;
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream && packet->duration > 0)
                total += packet->duration;
            av_packet_unref(packet);
        }
        av_seek_frame(format, stream, StartTime(), AVSEEK_FLAG_BACKWARD);
        return av_rescale_q(total, st->time_base, AVRational{1, fileRate});
    }

    std::int64_t ComputeLength() {
        const AVStream* st = format->streams[stream];
        const bool guessed = format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
        if (!guessed && st->duration != AV_NOPTS_VALUE && st->duration > 0) {
            std::int64_t d = st->duration;
            // The MP3 reader counts the encoder delay it skips at the start.
            if (std::strcmp(format->iformat->name, "mp3") == 0 && st->start_time > 0 &&
                st->start_time != AV_NOPTS_VALUE && st->start_time < d)
                d -= st->start_time;
            return av_rescale_q(d, st->time_base, AVRational{1, fileRate});
        }
        if (!guessed && format->duration != AV_NOPTS_VALUE && format->duration > 0)
            return av_rescale_q(format->duration, AVRational{1, AV_TIME_BASE},
                                AVRational{1, fileRate});
        std::int64_t scanned = ScanLength();
        if (scanned > 0)
            return scanned;
        if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            return av_rescale_q(format->duration, AVRational{1, AV_TIME_BASE},
                                AVRational{1, fileRate});
        return 0;
    }

    bool SetupSwr(const AVFrame* f) {
        swr_free(&swr);
        AVChannelLayout inLayout;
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

    void Append(const std::uint8_t* const* data, int inFrames) {
        const int maxOut = swr_get_out_samples(swr, inFrames);
        if (maxOut <= 0)
            return;
        const std::size_t old = fifo.size();
        fifo.resize(old + static_cast<std::size_t>(maxOut) * BlockAlign());
        std::uint8_t* dst = fifo.data() + old;
        int got = swr_convert(swr, &dst, maxOut, const_cast<const std::uint8_t**>(data), inFrames);
        fifo.resize(old + static_cast<std::size_t>(std::max(got, 0)) * BlockAlign());
    }

    // Converts a decoded frame, dropping what lies before a seek target.
    bool TakeFrame() {
        if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels != channels)
            return true;  // a frame that changes format midway is left out
        int skip = 0;
        if (dropUntil >= 0) {
            std::int64_t ts = frame->best_effort_timestamp;
            if (ts != AV_NOPTS_VALUE) {
                const AVStream* st = format->streams[stream];
                std::int64_t at = av_rescale_q(ts - StartTime(), st->time_base,
                                               AVRational{1, frame->sample_rate});
                if (at + frame->nb_samples <= dropUntil)
                    return true;
                skip = static_cast<int>(std::max<std::int64_t>(0, dropUntil - at));
            }
            dropUntil = -1;
        }
        if (swrStale || !swr) {
            if (!SetupSwr(frame))
                return false;
        }
        const int planes =
            av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format)) ? channels : 1;
        const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format));
        const int step = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format))
                             ? bytes
                             : bytes * channels;
        std::vector<const std::uint8_t*> planesAt(planes);
        for (int i = 0; i < planes; ++i)
            planesAt[i] = frame->extended_data[i] + static_cast<std::size_t>(skip) * step;
        Append(planesAt.data(), frame->nb_samples - skip);
        return true;
    }

    // Decodes until the fifo holds count frames or the data ends.
    bool Fill(std::size_t count) {
        int badPackets = 0;
        while (FifoFrames() < count && !swrFlushed) {
            if (decoderEnded) {
                if (swr && !swrStale)
                    Append(nullptr, 0);
                swrFlushed = true;
                break;
            }
            int r = avcodec_receive_frame(codec, frame);
            if (r == 0) {
                bool ok = TakeFrame();
                av_frame_unref(frame);
                if (!ok)
                    return false;
                continue;
            }
            if (r == AVERROR_EOF) {
                decoderEnded = true;
                continue;
            }
            if (r != AVERROR(EAGAIN)) {
                // A broken frame: the decoder goes on with the next packet.
                if (++badPackets > kMaxBadPackets)
                    decoderEnded = true;
                continue;
            }
            if (demuxEnded) {
                decoderEnded = true;
                continue;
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
        return true;
    }

    void Compact() {
        if (fifoStart == 0)
            return;
        fifo.erase(fifo.begin(), fifo.begin() + static_cast<std::ptrdiff_t>(fifoStart));
        fifoStart = 0;
    }

    bool SeekFile(std::int64_t outFrame) {
        std::int64_t inFrame = av_rescale(outFrame, fileRate, outRate);
        const AVStream* st = format->streams[stream];
        std::int64_t ts =
            StartTime() + av_rescale_q(inFrame, AVRational{1, fileRate}, st->time_base);
        if (av_seek_frame(format, stream, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(format, stream, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
            return false;
        avcodec_flush_buffers(codec);
        ResetBuffers();
        dropUntil = inFrame;
        position = outFrame;
        return true;
    }
};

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
    {
        std::lock_guard<std::mutex> lock(MediaOpenLock());
        int r = avformat_open_input(&m->format, path.c_str(), nullptr, nullptr);
        if (r < 0)
            return fail(AvErrorText(r));
        r = avformat_find_stream_info(m->format, nullptr);
        if (r < 0)
            return fail(AvErrorText(r));
    }
    m->hadOtherStreams = m->format->nb_streams > 0;
    int best = av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (best < 0)
        return fail("no sound stream");
    const AVCodecParameters* par = m->format->streams[best]->codecpar;
    if (mpegAudioOnly && !IsMpegAudio(par->codec_id))
        return fail("no MPEG audio stream");
    if (par->sample_rate < kMinRate || par->sample_rate > kMaxRate)
        return fail("unsupported sample rate " + std::to_string(par->sample_rate));
    if (par->ch_layout.nb_channels < 1 || par->ch_layout.nb_channels > kMaxChannels)
        return fail("unsupported channel count " + std::to_string(par->ch_layout.nb_channels));
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder)
        return fail("no decoder for the sound stream");
    m->codec = avcodec_alloc_context3(decoder);
    if (!m->codec || avcodec_parameters_to_context(m->codec, par) < 0)
        return fail("cannot set up the decoder");
    m->codec->thread_count = 1;
    int r = avcodec_open2(m->codec, decoder, nullptr);
    if (r < 0)
        return fail(AvErrorText(r));
    m->packet = av_packet_alloc();
    m->frame = av_frame_alloc();
    if (!m->packet || !m->frame)
        return fail("out of memory");
    m->stream = best;
    for (unsigned i = 0; i < m->format->nb_streams; ++i)
        if (static_cast<int>(i) != best)
            m->format->streams[i]->discard = AVDISCARD_ALL;
    m->fileRate = par->sample_rate;
    m->channels = par->ch_layout.nb_channels;
    const AVSampleFormat fmt = static_cast<AVSampleFormat>(par->format);
    m->fileBits = (fmt == AV_SAMPLE_FMT_U8 || fmt == AV_SAMPLE_FMT_U8P) ? 8 : 16;
    m->fileLength = m->ComputeLength();
    m->outRate = m->fileRate;
    m->outBits = m->fileBits;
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
    return av_rescale(m->fileLength, m->outRate, m->fileRate);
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
