#include "platform/media/VideoFileReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/media/MediaCommon.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace pixvane::media {

namespace {

// Bounds on what a header may make us allocate or index.
constexpr int kMaxSide = 16384;
constexpr std::int64_t kMaxPixels = 64LL * 1024 * 1024;
constexpr std::size_t kMaxPackets = 4'000'000;  // over 18 hours at 60 frames/s
// Earlier key frames tried when a seek lands past the one wanted.
constexpr int kSeekRetries = 3;

struct KeyEntry {
    std::int64_t pts;  // presentation time of the key picture
    std::int64_t dts;  // decode time, what the demuxer seeks by
};

}  // namespace

struct VideoFileReader::State {
    std::string path;
    Options options;
    std::string error;

    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;

    int videoStream = -1;
    bool hasAudio = false;
    bool enabledAudio = false;
    int srcW = 0, srcH = 0, outW = 0, outH = 0;
    double rate = 0.0, duration = 0.0;
    int aspectNum = 0, aspectDen = 0;
    std::string codecName;

    // Presentation times of every picture, sorted: frame i has times[i].
    std::vector<std::int64_t> times;
    std::vector<KeyEntry> keys;  // sorted by pts
    bool noTimestamps = false;   // then frames are counted from the start

    std::uint8_t* pixels = nullptr;  // outH rows of outW * 4 bytes
    int current = -1;                // frame in pixels
    int decoded = -1;                // last frame out of the decoder
    bool eofSent = false;
    bool waitKey = false;  // after a seek: drop packets until a key packet
    int seekCount = 0;

    ~State() { Release(); }

    void ReleaseContainer() {
        if (fmt)
            avformat_close_input(&fmt);
    }

    void Release() {
        ReleaseContainer();
        avcodec_free_context(&dec);
        sws_freeContext(sws);
        sws = nullptr;
        av_packet_free(&pkt);
        av_frame_free(&frame);
        av_freep(&pixels);
        videoStream = -1;
        hasAudio = enabledAudio = false;
        srcW = srcH = outW = outH = 0;
        rate = duration = 0.0;
        aspectNum = aspectDen = 0;
        codecName.clear();
        times.clear();
        keys.clear();
        noTimestamps = false;
        current = decoded = -1;
        eofSent = waitKey = false;
        seekCount = 0;
    }

    bool Fail(const std::string& cause) {
        error = MediaErrorText(path, cause);
        Release();
        return false;
    }

    bool OpenContainer(std::string& cause) {
        std::lock_guard<std::mutex> lock(MediaOpenLock());
        int r = avformat_open_input(&fmt, path.c_str(), nullptr, nullptr);
        if (r < 0) {
            cause = "cannot open: " + AvErrorText(r);
            return false;
        }
        r = avformat_find_stream_info(fmt, nullptr);
        if (r < 0) {
            cause = "cannot read stream facts: " + AvErrorText(r);
            return false;
        }
        return true;
    }

    // Back to the very start: reopening is the one way that works for every
    // container, whatever its seeking support.
    bool Rewind() {
        ReleaseContainer();
        std::string cause;
        if (!OpenContainer(cause) || videoStream >= static_cast<int>(fmt->nb_streams)) {
            ReleaseContainer();
            return false;
        }
        avcodec_flush_buffers(dec);
        eofSent = false;
        waitKey = false;
        decoded = -1;
        return true;
    }

    bool BuildIndex() {
        struct Entry {
            std::int64_t pts, dts;
            bool key;
        };
        std::vector<Entry> entries;
        AVPacket* p = pkt;
        while (av_read_frame(fmt, p) >= 0) {
            if (p->stream_index == videoStream && !(p->flags & AV_PKT_FLAG_DISCARD) &&
                p->size > 0) {
                if (entries.size() >= kMaxPackets) {
                    av_packet_unref(p);
                    return false;
                }
                entries.push_back({p->pts, p->dts, (p->flags & AV_PKT_FLAG_KEY) != 0});
            }
            av_packet_unref(p);
        }
        bool allPts = true, allDts = true;
        std::int64_t minPts = INT64_MAX, minDts = INT64_MAX;
        for (const Entry& e : entries) {
            allPts = allPts && e.pts != AV_NOPTS_VALUE;
            allDts = allDts && e.dts != AV_NOPTS_VALUE;
            if (e.pts != AV_NOPTS_VALUE)
                minPts = std::min(minPts, e.pts);
            if (e.dts != AV_NOPTS_VALUE)
                minDts = std::min(minDts, e.dts);
        }
        // MPEG program streams leave the time out of some packets. Their
        // pictures then take the decode times shifted by the reorder delay:
        // at a constant rate both sets are the same grid.
        std::int64_t shift = 0;
        if (!allPts && allDts && minPts != INT64_MAX && minDts != INT64_MAX)
            shift = minPts - minDts;
        noTimestamps = !allPts && !allDts;
        for (const Entry& e : entries) {
            std::int64_t t = allPts ? e.pts : e.dts + shift;
            times.push_back(noTimestamps ? 0 : t);
            if (e.key && !noTimestamps) {
                // A missing key time is taken at its earliest; a seek that
                // lands too late steps back a key frame.
                std::int64_t kt = e.pts != AV_NOPTS_VALUE ? e.pts : e.dts + shift;
                keys.push_back({kt, e.dts != AV_NOPTS_VALUE ? e.dts : kt});
            }
        }
        if (!noTimestamps) {
            std::sort(times.begin(), times.end());
            std::sort(keys.begin(), keys.end(),
                      [](const KeyEntry& a, const KeyEntry& b) { return a.pts < b.pts; });
        }
        return true;
    }

    // Index of the picture whose time is nearest t.
    int IndexOfTime(std::int64_t t) const {
        auto it = std::lower_bound(times.begin(), times.end(), t);
        if (it == times.end())
            return times.empty() ? 0 : static_cast<int>(times.size()) - 1;
        if (it != times.begin() && t - *std::prev(it) < *it - t)
            --it;
        return static_cast<int>(it - times.begin());
    }

    // Display index of the key picture that frame i is decoded from.
    int KeyIndexFor(int i) const {
        if (noTimestamps || keys.empty())
            return 0;
        auto it = std::upper_bound(keys.begin(), keys.end(), times[i],
                                   [](std::int64_t t, const KeyEntry& k) { return t < k.pts; });
        if (it == keys.begin())
            return 0;
        return IndexOfTime(std::prev(it)->pts);
    }

    // Feeds the decoder one packet of the video stream; at the end of the
    // file it starts draining. False when nothing more can be fed.
    bool FeedOne() {
        if (eofSent || !fmt)
            return false;
        for (;;) {
            int r = av_read_frame(fmt, pkt);
            if (r < 0) {
                avcodec_send_packet(dec, nullptr);
                eofSent = true;
                return true;
            }
            if (pkt->stream_index != videoStream || (pkt->flags & AV_PKT_FLAG_DISCARD)) {
                av_packet_unref(pkt);
                continue;
            }
            if (waitKey) {
                if (!(pkt->flags & AV_PKT_FLAG_KEY)) {
                    av_packet_unref(pkt);
                    continue;
                }
                waitKey = false;
            }
            r = avcodec_send_packet(dec, pkt);
            av_packet_unref(pkt);
            // A corrupt packet is skipped; the decoder resyncs on later ones.
            if (r >= 0 || r == AVERROR(EAGAIN) || r == AVERROR_INVALIDDATA)
                return true;
            if (r == AVERROR_EOF)
                return false;
        }
    }

    // Next picture out of the decoder, with its display index; false at the end.
    bool DecodeNext(int& index) {
        for (;;) {
            int r = avcodec_receive_frame(dec, frame);
            if (r == 0) {
                // A picture without a time (the last of some MPEG files) is
                // the one after the previous picture.
                std::int64_t t = frame->best_effort_timestamp;
                if (noTimestamps || t == AV_NOPTS_VALUE)
                    index = decoded + 1;
                else
                    index = IndexOfTime(t);
                return true;
            }
            if (r == AVERROR_EOF || (r != AVERROR(EAGAIN) && eofSent))
                return false;
            // A picture that failed to decode is passed over: feed on.
            if (!FeedOne())
                return false;
        }
    }

    bool Convert() {
        if (frame->width <= 0 || frame->height <= 0 || frame->format < 0)
            return false;
        sws = sws_getCachedContext(sws, frame->width, frame->height,
                                   static_cast<AVPixelFormat>(frame->format), outW, outH,
                                   AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws)
            return false;
        const int stride = outW * 4;
        std::uint8_t* dst[4] = {pixels, nullptr, nullptr, nullptr};
        int dstStride[4] = {stride, 0, 0, 0};
        if (options.bottomUp) {
            dst[0] = pixels + static_cast<std::ptrdiff_t>(outH - 1) * stride;
            dstStride[0] = -stride;
        }
        return sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride) > 0;
    }

    // Decodes forward until a picture at or after target arrives; it becomes
    // the current frame. Pictures before it are not converted.
    // With landing set, a first picture past target sets tooLate instead.
    bool Advance(int target, bool landing = false, bool* tooLate = nullptr) {
        int index = 0;
        while (DecodeNext(index)) {
            if (landing) {
                landing = false;
                if (index > target) {
                    av_frame_unref(frame);
                    *tooLate = true;
                    return false;
                }
            }
            if (index <= decoded && !noTimestamps) {
                av_frame_unref(frame);
                continue;  // a stray earlier picture (open GOP after a seek)
            }
            decoded = index;
            if (index >= target && index < static_cast<int>(times.size())) {
                bool ok = Convert();
                av_frame_unref(frame);
                current = ok ? index : -1;
                return ok;
            }
            av_frame_unref(frame);
        }
        return false;
    }

    bool Seek(int target) {
        ++seekCount;
        current = -1;
        if (noTimestamps || keys.empty())
            return Rewind() && Advance(target) && current == target;
        auto it = std::upper_bound(keys.begin(), keys.end(), times[target],
                                   [](std::int64_t t, const KeyEntry& k) { return t < k.pts; });
        int k = static_cast<int>(it - keys.begin()) - 1;
        for (int attempt = 0; attempt <= kSeekRetries && k > 0; ++attempt, --k) {
            if (av_seek_frame(fmt, videoStream, keys[k].dts, AVSEEK_FLAG_BACKWARD) < 0)
                break;
            avcodec_flush_buffers(dec);
            eofSent = false;
            waitKey = true;  // decoding starts on a key picture
            decoded = IndexOfTime(keys[k].pts) - 1;
            bool tooLate = false;
            if (Advance(target, true, &tooLate))
                return current == target;
            if (!tooLate)
                return false;
        }
        return Rewind() && Advance(target) && current == target;
    }
};

VideoFileReader::VideoFileReader() : m(std::make_unique<State>()) {}
VideoFileReader::~VideoFileReader() = default;

bool VideoFileReader::Open(const std::string& path, const Options& options) {
    Close();
    m->path = path;
    m->options = options;
    m->error.clear();
    if (path.empty())
        return m->Fail("no file name");

    std::string cause;
    if (!m->OpenContainer(cause))
        return m->Fail(cause);

    for (unsigned i = 0; i < m->fmt->nb_streams; ++i) {
        const AVStream* st = m->fmt->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && m->videoStream < 0 &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) && par->codec_id != AV_CODEC_ID_NONE)
            m->videoStream = static_cast<int>(i);
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->codec_id != AV_CODEC_ID_NONE)
            m->hasAudio = true;
    }
    // Where the container marks its streams, a sound stream must be marked.
    // QuickTime-format files always do: there no mark means switched off,
    // even when no track at all is on.
    bool marks = std::strncmp(m->fmt->iformat->name, "mov,", 4) == 0, markedAudio = false;
    for (unsigned i = 0; i < m->fmt->nb_streams; ++i) {
        const AVStream* st = m->fmt->streams[i];
        const bool marked = (st->disposition & AV_DISPOSITION_DEFAULT) != 0;
        marks = marks || marked;
        if (marked && st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
            st->codecpar->codec_id != AV_CODEC_ID_NONE && st->duration != 0)
            markedAudio = true;
    }
    m->enabledAudio = marks ? markedAudio : m->hasAudio;
    if (m->videoStream < 0 && !m->hasAudio)
        return m->Fail("no video or sound stream");

    if (m->fmt->duration > 0)
        m->duration = static_cast<double>(m->fmt->duration) / AV_TIME_BASE;
    if (m->videoStream < 0)
        return true;

    AVStream* st = m->fmt->streams[m->videoStream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return m->Fail("no decoder for the video stream");
    m->codecName = codec->name;
    const int w = st->codecpar->width, h = st->codecpar->height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide ||
        static_cast<std::int64_t>(w) * h > kMaxPixels)
        return m->Fail("bad picture size " + std::to_string(w) + " x " + std::to_string(h));

    m->dec = avcodec_alloc_context3(codec);
    m->pkt = av_packet_alloc();
    m->frame = av_frame_alloc();
    if (!m->dec || !m->pkt || !m->frame)
        return m->Fail("out of memory");
    if (avcodec_parameters_to_context(m->dec, st->codecpar) < 0)
        return m->Fail("bad video stream parameters");
    m->dec->thread_count = std::max(0, options.threads);
    m->dec->pkt_timebase = st->time_base;
    {
        std::lock_guard<std::mutex> lock(MediaOpenLock());
        int r = avcodec_open2(m->dec, codec, nullptr);
        if (r < 0)
            return m->Fail("cannot open the video decoder: " + AvErrorText(r));
    }

    m->srcW = w;
    m->srcH = h;
    m->outW = options.halfSize ? std::max(1, w / 2) : w;
    m->outH = options.halfSize ? std::max(1, h / 2) : h;
    m->pixels = static_cast<std::uint8_t*>(
        av_mallocz(static_cast<std::size_t>(m->outW) * m->outH * 4 + 64));
    if (!m->pixels)
        return m->Fail("out of memory");

    AVRational sar = av_guess_sample_aspect_ratio(m->fmt, st, nullptr);
    if (sar.num > 0 && sar.den > 0) {
        m->aspectNum = sar.num;
        m->aspectDen = sar.den;
    }

    if (!m->BuildIndex())
        return m->Fail("too many pictures");
    if (!m->Rewind())
        return m->Fail("cannot return to the start");
    st = m->fmt->streams[m->videoStream];  // the container was reopened

    const int count = static_cast<int>(m->times.size());
    AVRational fr = st->avg_frame_rate;
    if (fr.num <= 0 || fr.den <= 0)
        fr = st->r_frame_rate;
    if (fr.num > 0 && fr.den > 0)
        m->rate = av_q2d(fr);
    if (m->duration <= 0 && st->duration > 0 && st->duration != AV_NOPTS_VALUE)
        m->duration = st->duration * av_q2d(st->time_base);
    if (m->rate <= 0 && m->duration > 0)
        m->rate = count / m->duration;
    if (m->duration <= 0 && m->rate > 0)
        m->duration = count / m->rate;
    return true;
}

void VideoFileReader::Close() {
    m->Release();
}
bool VideoFileReader::IsOpen() const {
    return m->fmt != nullptr;
}
const std::string& VideoFileReader::LastError() const {
    return m->error;
}
bool VideoFileReader::HasVideo() const {
    return m->videoStream >= 0;
}
bool VideoFileReader::HasAudio() const {
    return m->hasAudio;
}
bool VideoFileReader::HasEnabledAudio() const {
    return m->enabledAudio;
}
int VideoFileReader::SourceWidth() const {
    return m->srcW;
}
int VideoFileReader::SourceHeight() const {
    return m->srcH;
}
int VideoFileReader::Width() const {
    return m->outW;
}
int VideoFileReader::Height() const {
    return m->outH;
}
int VideoFileReader::FrameCount() const {
    return static_cast<int>(m->times.size());
}
double VideoFileReader::FrameRate() const {
    return m->rate;
}
double VideoFileReader::Duration() const {
    return m->duration;
}
std::string VideoFileReader::CodecName() const {
    return m->codecName;
}
int VideoFileReader::Current() const {
    return m->current;
}
int VideoFileReader::SeekCount() const {
    return m->seekCount;
}

bool VideoFileReader::SampleAspect(int& num, int& den) const {
    if (m->aspectNum <= 0)
        return false;
    num = m->aspectNum;
    den = m->aspectDen;
    return true;
}

const std::uint8_t* VideoFileReader::Pixels(int& stride) const {
    if (m->current < 0 || !m->pixels)
        return nullptr;
    stride = m->options.bottomUp ? -m->outW * 4 : m->outW * 4;
    return m->pixels;
}

bool VideoFileReader::Step() {
    if (!m->fmt || m->videoStream < 0)
        return false;
    return m->Advance(m->decoded + 1);
}

bool VideoFileReader::StepTo(int index) {
    if (!m->fmt || m->videoStream < 0 || index < 0 || index >= FrameCount())
        return false;
    if (index > m->decoded)
        m->Advance(index);
    return m->current == index;
}

bool VideoFileReader::SetOutput(bool halfSize, bool bottomUp) {
    if (m->videoStream < 0)
        return false;
    const int w = halfSize ? std::max(1, m->srcW / 2) : m->srcW;
    const int h = halfSize ? std::max(1, m->srcH / 2) : m->srcH;
    if (w != m->outW || h != m->outH) {
        auto* p = static_cast<std::uint8_t*>(av_mallocz(static_cast<std::size_t>(w) * h * 4 + 64));
        if (!p)
            return false;
        av_freep(&m->pixels);
        m->pixels = p;
        m->outW = w;
        m->outH = h;
    }
    m->options.halfSize = halfSize;
    m->options.bottomUp = bottomUp;
    m->current = -1;
    return true;
}

bool VideoFileReader::SeekTo(int index) {
    if (!m->fmt || m->videoStream < 0 || index < 0 || index >= FrameCount())
        return false;
    return m->Seek(index);
}

const std::uint8_t* VideoFileReader::GetFrame(int index, int& stride) {
    if (!m->fmt || m->videoStream < 0 || index < 0 || index >= FrameCount())
        return nullptr;
    if (index != m->current) {
        // Forward within reach of the pictures already decoded: step. Stepping
        // through a few key frames is still cheaper than a seek.
        const bool forward = index > m->decoded;
        const bool reach = m->KeyIndexFor(index) <= m->decoded + 1 || index - m->decoded <= 16;
        bool ok = forward && reach ? m->Advance(index) && m->current == index : m->Seek(index);
        if (!ok)
            return nullptr;
    }
    return Pixels(stride);
}

}  // namespace pixvane::media
