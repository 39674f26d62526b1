#include "platform/codec/MpgVideoOut.h"
#include "platform/codec/Yuv420.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/codec/CodecPresets.h"

using pixvane::codec::Messages;

namespace {

// 27 MHz ticks per frame.
std::int64_t FrameTicks(int num, int den) {
    return 27000000LL * den / num;
}

// The sample aspect that makes libavcodec write the wanted aspect code.
AVRational SampleAspect(const MpvParams& p) {
    if (!p.mpeg2) {
        switch (p.aspectCode) {  // pel aspect ratios (height / width of a pel)
            case 3:
                return {64, 45};  // 0.7031, 16:9 625 lines
            case 6:
                return {32, 27};  // 0.8437, 16:9 525 lines
            case 8:
                return {16, 15};  // 0.9375, 4:3 625 lines
            case 12:
                return {8, 9};  // 1.1250, 4:3 525 lines
            default:
                return {1, 1};
        }
    }
    int dw = 0, dh = 0;
    switch (p.aspectCode) {
        case 2:
            dw = 4, dh = 3;
            break;
        case 3:
            dw = 16, dh = 9;
            break;
        default:
            return {1, 1};
    }
    AVRational sar;
    av_reduce(&sar.num, &sar.den, std::int64_t(dw) * p.height, std::int64_t(dh) * p.width, 1 << 20);
    return sar;
}

// Where the picture header starts and what opened the unit.
struct UnitInfo {
    int pictureOffset = -1;
    bool sequence = false, gop = false;
    int temporalReference = 0, codingType = 0;
};

UnitInfo ParseUnit(const std::uint8_t* p, int n) {
    UnitInfo u;
    for (int i = 0; i + 3 < n; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1)
            continue;
        const std::uint8_t code = p[i + 3];
        if (code == 0xB3 && i == 0)
            u.sequence = true;
        else if (code == 0xB8)
            u.gop = true;
        else if (code == 0x00) {
            u.pictureOffset = i;
            if (i + 5 < n) {
                u.temporalReference = (p[i + 4] << 2) | (p[i + 5] >> 6);
                u.codingType = (p[i + 5] >> 3) & 7;
            }
            break;
        }
        i += 3;
    }
    return u;
}

}  // namespace

// Motion video is coded on a worker thread (when the process may use more
// than one CPU): while libavcodec codes frame n, the caller's thread renders
// and converts frame n+1, feeds the sound and multiplexes. Coded pictures
// are written to the output on the caller's thread only, at its next call,
// so the byte streams stay single-threaded.
struct MpvEncoder {
    MpvParams params{};
    Messages msg{};
    BufStream* out = nullptr;
    bool still = false;
    std::int64_t frameTicks = 0;
    AVCodecContext* ctx = nullptr;
    SwsContext* sws = nullptr;
    int swsW = 0, swsH = 0;
    AVPixelFormat swsFormat = AV_PIX_FMT_NONE;
    std::vector<AVFrame*> frames;  // 4:2:0 pictures, reused once the encoder lets go
    AVFrame* source = nullptr;     // describes the caller's pixels, owns nothing
    AVPacket* packet = nullptr;
    std::int64_t nextPts = 0;
    std::int64_t decoded = 0;  // pictures written, in coding order
    // The last picture's record waits for the next one, so that an end code
    // can still be counted into it.
    BsPictureRecord pending{};
    bool hasPending = false;
    bool failed = false;
    bool inlineCoding = false;  // on the caller's thread: the process has one CPU

    // The worker and what it hands back.
    std::thread worker;
    std::mutex lock;
    std::condition_variable wake, idle;
    bool jobPosted = false, flushJob = false, stop = false;
    AVFrame* job = nullptr;
    int jobError = 0;
    std::vector<AVPacket*> coded;  // waiting to be written, in coding order
    std::vector<AVPacket*> spare;

    ~MpvEncoder() {
        if (worker.joinable()) {
            {
                std::lock_guard<std::mutex> g(lock);
                stop = true;
            }
            wake.notify_one();
            worker.join();
        }
        avcodec_free_context(&ctx);
        sws_freeContext(sws);
        for (AVFrame* f : frames)
            av_frame_free(&f);
        av_frame_free(&source);
        av_packet_free(&packet);
        for (AVPacket* p : coded)
            av_packet_free(&p);
        for (AVPacket* p : spare)
            av_packet_free(&p);
    }
};

namespace {

AVCodecContext* OpenContext(MpvEncoder* e, int fixedQuant) {
    const MpvParams& p = e->params;
    const AVCodec* codec =
        avcodec_find_encoder(p.mpeg2 ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MPEG1VIDEO);
    if (!codec)
        return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c)
        return nullptr;
    c->width = p.width;
    c->height = p.height;
    c->time_base = {p.frameRateDen, p.frameRateNum};
    c->framerate = {p.frameRateNum, p.frameRateDen};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->sample_aspect_ratio = SampleAspect(p);
    c->color_range = AVCOL_RANGE_MPEG;
    const bool intra = p.intraOnly || e->still;
    c->gop_size = intra ? 0 : std::max(1, p.gopSize);
    c->max_b_frames = intra ? 0 : std::clamp(p.bFrames, 0, 4);
    if (p.closedGops) {
        c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
        av_opt_set_int(c->priv_data, "sc_threshold", 1000000000, 0);  // closed GOPs need it off
    }
    if (p.strictGops)
        av_opt_set(c->priv_data, "mpv_flags", "+strict_gop", 0);
    if (fixedQuant > 0) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * fixedQuant;
        if (e->still) {
            // The sequence header announces the buffer and rate the still is
            // made for; a decoder fills it to the top before it decodes.
            c->rc_buffer_size = int(p.vbvBits);
            c->rc_initial_buffer_occupancy = c->rc_buffer_size;
            c->rc_max_rate = std::int64_t(std::max(p.bitRate, p.maxRate));
        }
    } else {
        c->bit_rate = std::int64_t(p.bitRate);
        c->rc_max_rate = std::int64_t(p.constantRate ? p.bitRate : p.maxRate);
        c->rc_min_rate = std::int64_t(p.constantRate ? p.bitRate : p.minRate);
        c->rc_buffer_size = int(p.vbvBits);
        if (p.constantRate)
            c->bit_rate_tolerance = int(p.bitRate / 25);
    }
    if (p.quickDecisions) {
        // Each macroblock's mode by the transformed difference rather than the
        // plain one, and B-picture vectors from the two one-way searches without
        // refining the pair: at a quarter of the cost of the full search below,
        // as good a picture at the same rate.
        c->mb_cmp = FF_CMP_SATD;
        av_opt_set_int(c, "bidir_refine", 0, AV_OPT_SEARCH_CHILDREN);
    } else if (p.rdDecisions) {
        c->mb_decision = FF_MB_DECISION_RD;
        av_opt_set_int(c->priv_data, "trellis", 1, 0);
    }
    if (p.mpeg2) {
        if (p.intraVlc)
            av_opt_set_int(c->priv_data, "intra_vlc", 1, 0);
        if (p.scanOffset)
            av_opt_set_int(c->priv_data, "scan_offset", 1, 0);
        if (p.videoFormat > 0) {
            av_opt_set_int(c->priv_data, "video_format", p.videoFormat, 0);
            av_opt_set_int(c->priv_data, "seq_disp_ext", 1, 0);
        }
    }
    // Slice threads: as many as the cores the process may run on.
    c->thread_count = 0;
    c->thread_type = FF_THREAD_SLICE;
    if (avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return nullptr;
    }
    return c;
}

AVFrame* FreePicture(MpvEncoder* e) {
    for (AVFrame* f : e->frames)
        if (av_frame_is_writable(f))
            return f;
    AVFrame* f = av_frame_alloc();
    if (!f)
        return nullptr;
    f->format = AV_PIX_FMT_YUV420P;
    // Rows as long as the encoder's own pictures (the width with its 16-pel
    // margins, aligned): it then codes from our frame instead of copying it.
    f->width = (e->params.width + 32 + 63) & ~63;
    f->height = e->params.height;
    if (av_frame_get_buffer(f, 64) < 0) {
        av_frame_free(&f);
        return nullptr;
    }
    f->width = e->params.width;
    e->frames.push_back(f);
    return f;
}

bool Convert(MpvEncoder* e, AVFrame* dst, const void* pixels, int stride, int width, int height,
             std::uint32_t fourcc) {
    const AVPixelFormat fmt = fourcc == kFourccBgr3 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA;
    if (width == e->params.width && height == e->params.height && width % 2 == 0 &&
        height % 2 == 0) {
        const pixvane::codec::Yuv420Planes planes{dst->data[0],     dst->data[1],
                                                  dst->data[2],     dst->linesize[0],
                                                  dst->linesize[1], dst->linesize[2]};
        pixvane::codec::ToYuv420(static_cast<const std::uint8_t*>(pixels), stride, width, height,
                                 fmt == AV_PIX_FMT_BGRA ? 4 : 3, planes);
        return true;
    }
    // Frames of another size are scaled by libswscale.
    if (!e->sws || e->swsW != width || e->swsH != height || e->swsFormat != fmt) {
        sws_freeContext(e->sws);
        e->sws = sws_alloc_context();
        if (!e->sws)
            return false;
        av_opt_set_int(e->sws, "srcw", width, 0);
        av_opt_set_int(e->sws, "srch", height, 0);
        av_opt_set_int(e->sws, "src_format", fmt, 0);
        av_opt_set_int(e->sws, "dstw", e->params.width, 0);
        av_opt_set_int(e->sws, "dsth", e->params.height, 0);
        av_opt_set_int(e->sws, "dst_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(e->sws, "sws_flags", SWS_BICUBIC, 0);
        if (sws_init_context(e->sws, nullptr, nullptr) < 0) {
            sws_freeContext(e->sws);
            e->sws = nullptr;
            return false;
        }
        e->swsW = width;
        e->swsH = height;
        e->swsFormat = fmt;
    }
    AVFrame* src = e->source;
    src->format = fmt;
    src->width = width;
    src->height = height;
    src->data[0] = static_cast<std::uint8_t*>(const_cast<void*>(pixels));
    src->linesize[0] = stride;
    return sws_scale_frame(e->sws, dst, src) >= 0;
}

bool SendRecord(MpvEncoder* e, const BsPictureRecord& rec) {
    e->out->aux_info(e->out, 0, kAuxPicture, const_cast<BsPictureRecord*>(&rec), sizeof rec);
    return true;
}

bool WriteBytes(MpvEncoder* e, const std::uint8_t* data, std::uint32_t n) {
    if (!e->out || e->out->copy_bytes(e->out, const_cast<std::uint8_t*>(data), n) != n) {
        e->msg.err("MPEG video: the output stream refused %u bytes", n);
        e->failed = true;
        return false;
    }
    return true;
}

bool WritePacket(MpvEncoder* e, const AVPacket* pkt) {
    if (!WriteBytes(e, pkt->data, std::uint32_t(pkt->size)))
        return false;
    if (e->hasPending)
        SendRecord(e, e->pending);
    const UnitInfo u = ParseUnit(pkt->data, pkt->size);
    BsPictureRecord& r = e->pending;
    r = BsPictureRecord{};
    r.bytes = std::uint32_t(pkt->size);
    r.codingType = std::uint16_t(u.codingType);
    r.flags = std::uint16_t((u.sequence ? kPictureSequence : 0) | (u.gop ? kPictureGop : 0));
    r.pictureOffset =
        std::uint16_t((u.sequence || u.gop) && u.pictureOffset > 0 ? u.pictureOffset : 0);
    if (u.gop)
        r.gopDelay = std::uint32_t(e->frameTicks * u.temporalReference);
    r.dts = e->decoded * e->frameTicks;
    r.pts = (pkt->pts + 1) * e->frameTicks;
    ++e->decoded;
    e->hasPending = true;
    return true;
}

// Codes a frame (or flushes), taking packets from spare and adding what
// comes out to coded; the libavcodec error or 0.
int CodeJob(MpvEncoder* e, AVFrame* frame, bool flush, std::vector<AVPacket*>& spare,
            std::vector<AVPacket*>& coded) {
    int error = avcodec_send_frame(e->ctx, flush ? nullptr : frame);
    while (error >= 0) {
        AVPacket* p;
        if (!spare.empty()) {
            p = spare.back();
            spare.pop_back();
        } else {
            p = av_packet_alloc();
        }
        if (!p) {
            error = AVERROR(ENOMEM);
            break;
        }
        const int r = avcodec_receive_packet(e->ctx, p);
        if (r < 0) {
            spare.push_back(p);
            if (r != AVERROR(EAGAIN) && r != AVERROR_EOF)
                error = r;
            break;
        }
        coded.push_back(p);
    }
    return error < 0 ? error : 0;
}

// Worker side: code the posted frame (or flush) and keep the packets.
void WorkerLoop(MpvEncoder* e) {
    std::unique_lock<std::mutex> g(e->lock);
    for (;;) {
        e->wake.wait(g, [e] { return e->jobPosted || e->stop; });
        if (!e->jobPosted)
            return;
        AVFrame* frame = e->job;
        const bool flush = e->flushJob;
        std::vector<AVPacket*> spare, coded;
        spare.swap(e->spare);
        g.unlock();
        const int error = CodeJob(e, frame, flush, spare, coded);
        g.lock();
        for (AVPacket* p : spare)
            e->spare.push_back(p);
        for (AVPacket* p : coded)
            e->coded.push_back(p);
        e->jobError = error;
        e->jobPosted = false;
        e->idle.notify_one();
    }
}

// Caller side: wait for the worker, then write what it coded.
bool Collect(MpvEncoder* e) {
    std::vector<AVPacket*> coded;
    int error;
    {
        std::unique_lock<std::mutex> g(e->lock);
        e->idle.wait(g, [e] { return !e->jobPosted; });
        coded.swap(e->coded);
        error = e->jobError;
        e->jobError = 0;
    }
    bool ok = !e->failed;
    for (AVPacket* p : coded) {
        if (ok)
            ok = WritePacket(e, p);
        av_packet_unref(p);
    }
    {
        std::lock_guard<std::mutex> g(e->lock);
        for (AVPacket* p : coded)
            e->spare.push_back(p);
    }
    if (error < 0) {
        e->msg.err("MPEG video: encoding failed (%d)", error);
        e->failed = true;
        return false;
    }
    return ok;
}

void Post(MpvEncoder* e, AVFrame* frame, bool flush) {
    if (e->inlineCoding) {
        // One CPU: a worker would only add two thread switches per frame.
        e->jobError = CodeJob(e, frame, flush, e->spare, e->coded);
        return;
    }
    if (!e->worker.joinable())
        e->worker = std::thread(WorkerLoop, e);
    {
        std::lock_guard<std::mutex> g(e->lock);
        e->job = frame;
        e->flushJob = flush;
        e->jobPosted = true;
    }
    e->wake.notify_one();
}

// The decoder buffer of a still and the largest picture the disc format lets
// into it, in bits. A Video CD still has the 46 KB buffer that the Video CD
// multiplexer gives every video stream (and that its 75 sectors a second fill
// within the start delay), with pictures of at most 42 KB; Super Video CD
// stills have the MPEG-2 main level's 1,835,008-bit buffer with pictures of at
// most 220 KB; DVD menus the DVD buffer.
struct StillBuffer {
    double vbvBits, pictureBits;
};

StillBuffer StillBufferFor(const MpvParams& p) {
    if (p.preset == kPresetVcd)
        return {46 * 8192.0, 42 * 8192.0};
    if (p.preset == kPresetSvcd)
        return {1835008, 220 * 8192.0};
    const double bits = p.vbvBits > 0 ? p.vbvBits : 1835008;
    return {bits, bits};
}

// A still is one intra picture at the finest quantiser that fits its budget:
// half a second at its bit rate, and no more than its buffer takes (at the
// coarsest quantiser it goes as it is; disc-sized noise fits well before).
bool EncodeStill(MpvEncoder* e, AVFrame* picture) {
    const MpvParams& p = e->params;
    double budget = StillBufferFor(p).pictureBits / 8;
    if (p.bitRate > 0 && p.bitRate / 16 < budget)
        budget = p.bitRate / 16;
    static const int kQuants[] = {2, 3, 4, 5, 6, 8, 10, 12, 15, 19, 24, 31};
    for (int q : kQuants) {
        avcodec_free_context(&e->ctx);
        e->ctx = OpenContext(e, q);
        if (!e->ctx) {
            e->msg.err("MPEG video: the encoder cannot be opened");
            return false;
        }
        picture->pts = 0;
        picture->quality = FF_QP2LAMBDA * q;
        picture->pict_type = AV_PICTURE_TYPE_I;
        if (avcodec_send_frame(e->ctx, picture) < 0 || avcodec_send_frame(e->ctx, nullptr) < 0)
            return false;
        AVPacket* best = nullptr;
        while (avcodec_receive_packet(e->ctx, e->packet) == 0) {
            if (!best)
                best = av_packet_clone(e->packet);
            av_packet_unref(e->packet);
        }
        if (!best)
            return false;
        if (best->size <= budget || q == 31) {
            const bool ok = WritePacket(e, best);
            av_packet_free(&best);
            return ok;
        }
        av_packet_free(&best);
    }
    return false;
}

}  // namespace

void MpvDefaults(MpvParams* p, int preset, int pal) {
    if (!p)
        return;
    *p = MpvParams{};
    p->preset = preset;
    p->pal = pal ? 1 : 0;
    pixvane::codec::FrameRate(p->pal, p->frameRateNum, p->frameRateDen);
    p->gopSize = p->pal ? 15 : 18;
    p->bFrames = 2;
    p->seqHeaderEveryGop = 1;
    p->closedGops = 1;
    p->strictGops = 1;
    p->rdDecisions = 1;
    p->endCode = 1;  // a video sequence ends with its end code
    p->aspectCode = 1;
    p->mpeg2 = preset == kPresetCustomMpeg1 ? 0 : 1;
    // The disc presets' motion video size, 4:3 aspect and rates (the DVD's
    // maximum leaves room for linear PCM sound, 1.536 Mbit/s, within the
    // 10.08 Mbit/s multiplex).
    if (const pixvane::codec::DiscPreset* disc = pixvane::codec::FindDiscPreset(preset)) {
        p->mpeg2 = disc->mpeg2;
        pixvane::codec::PresetFrameSize(*disc, p->pal != 0, false, p->width, p->height);
        p->aspectCode = pixvane::codec::PresetAspectCode(*disc, p->pal != 0, false);
        p->bitRate = disc->videoBitRate;
        p->maxRate = disc->videoMaxRate;
    }
    p->intraVlc = p->mpeg2;
    switch (preset) {
        case kPresetDvd:
            p->vbvBits = 1835008;
            p->videoFormat = p->pal ? 1 : 2;
            break;
        case kPresetSvcd:
            p->vbvBits = 1835008;
            p->videoFormat = p->pal ? 1 : 2;
            p->scanOffset = 1;
            break;
        case kPresetVcd:
            p->minRate = p->maxRate;
            p->constantRate = 1;
            p->vbvBits = 327680;
            p->constrainedParams = 1;
            break;
        default:  // custom sizes: rates for a DVD-sized picture, scaled at creation
            p->bitRate = 6000000;
            p->maxRate = 9800000;
            p->vbvBits = 1835008;
            break;
    }
}

void MpvSetQuality(MpvParams* p, int, int quality, int) {
    if (!p || quality < 0)
        return;
    quality = std::min(quality, 31);
    if (p->preset == kPresetCustomMpeg1 || p->preset == kPresetCustomMpeg2) {
        p->quantiser = 2 + (31 - quality) * 29 / 31;
        return;
    }
    if (p->constantRate || p->maxRate <= p->bitRate)
        return;
    p->bitRate += (p->maxRate - p->bitRate) * quality / 31;
}

MpvHandle MpvCreate(CodecResolver resolve, const MpvParams* params, int, int, int, int frameCount) {
    Messages msg = pixvane::codec::FetchMessages(resolve);
    if (!params || params->width <= 0 || params->height <= 0 || params->width > 4095 ||
        params->height > 4095 || params->frameRateNum <= 0 || params->frameRateDen <= 0) {
        msg.err("MPEG video: unusable picture size or rate");
        return nullptr;
    }
    auto e = std::make_unique<MpvEncoder>();
    e->params = *params;
    e->msg = msg;
    e->still = frameCount == 1;
    MpvParams& p = e->params;
    if (p.preset == kPresetCustomMpeg1 || p.preset == kPresetCustomMpeg2) {
        const double scale = std::max(1.0, double(p.width) * p.height / (720.0 * 576.0));
        p.bitRate *= scale;
        p.maxRate *= scale;
        p.vbvBits = std::ceil(p.vbvBits * scale / 16384) * 16384;
    }
    if (p.variableDelay)
        p.minRate = p.maxRate = 0;
    if (e->still)
        p.vbvBits = StillBufferFor(p).vbvBits;
    e->frameTicks = FrameTicks(p.frameRateNum, p.frameRateDen);
    e->inlineCoding = av_cpu_count() <= 1;
    e->packet = av_packet_alloc();
    e->source = av_frame_alloc();
    if (!e->packet || !e->source)
        return nullptr;
    if (!e->still) {
        e->ctx = OpenContext(e.get(), p.quantiser);
        if (!e->ctx) {
            msg.err("MPEG video: the encoder cannot be opened for %dx%d", p.width, p.height);
            return nullptr;
        }
    }
    return e.release();
}

void MpvInit(MpvHandle h, BufStream* out, int) {
    if (h)
        h->out = out;
}

int MpvEncodeFrame(MpvHandle h, const void* pixels, int stride, int width, int height,
                   std::uint32_t fourcc, int) {
    if (!h || h->failed || !pixels || width <= 0 || height <= 0)
        return -1;
    // Where the time goes: libavcodec's motion search and macroblock
    // decisions (on the worker, sliced over the cores), and the colour
    // conversion here, while the worker codes the frame before.
    if (!h->still && !Collect(h))
        return -1;
    AVFrame* pic = FreePicture(h);
    if (!pic || !Convert(h, pic, pixels, stride, width, height, fourcc)) {
        h->msg.err("MPEG video: the frame cannot be converted");
        h->failed = true;
        return -1;
    }
    if (h->still) {
        if (h->nextPts++ > 0)
            return 0;  // a still keeps its one picture
        return EncodeStill(h, pic) ? 0 : (h->failed = true, -1);
    }
    pic->pts = h->nextPts++;
    pic->pict_type = AV_PICTURE_TYPE_NONE;
    if (h->params.quantiser > 0)
        pic->quality = FF_QP2LAMBDA * h->params.quantiser;
    Post(h, pic, false);
    return 0;
}

int MpvDone(MpvHandle h, int abort) {
    if (!h)
        return -1;
    if (h->ctx && !h->still) {
        Collect(h);  // the frame in hand is coded even when aborting: the worker must stop
        if (!abort && !h->failed) {
            Post(h, nullptr, true);
            Collect(h);
        }
    }
    if (!abort && !h->failed && h->params.endCode && h->hasPending) {
        static const std::uint8_t kEnd[4] = {0, 0, 1, 0xB7};
        if (WriteBytes(h, kEnd, 4))
            h->pending.bytes += 4;
    }
    if (h->hasPending && !abort && !h->failed)
        SendRecord(h, h->pending);
    h->hasPending = false;
    if (h->out && !abort)
        h->out->aux_info(h->out, 0, kAuxEndOfStream, nullptr, 0);
    return h->failed ? -1 : 0;
}

void MpvClose(MpvHandle h) {
    delete h;
}
