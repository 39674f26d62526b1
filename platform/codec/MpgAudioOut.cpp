/*
 * Gathers interleaved 16-bit samples into fixed-size units, codes each unit and hands it to a byte
 * stream, followed by a record that describes it. Create sets up one of two paths: the MP2 encoder
 * of libavcodec, or linear PCM, which needs no more than a byte swap. A caller creates a handle,
 * attaches the output with AudInit, feeds AudEncode blocks of any length, then calls AudDone and
 * AudClose. The running sample count in the handle gives the units their times, and once the
 * failed flag is set AudEncode returns -1.
 */
#include "platform/codec/MpgAudioOut.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

using pixvane::codec::Messages;

struct AudEncoder {
    bool lpcm = false;
    int rate = 0, channels = 2;
    Messages msg{};
    BufStream* out = nullptr;
    bool failed = false;
    // Emit computes each unit's time from this total, so rounding does not add up from unit to
    // unit.
    std::int64_t unitsWritten = 0;  // sample frames coded so far
    // MPEG audio
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int frameFill = 0;  // sample frames in the frame being filled
    // Linear PCM: one 1/600 s unit at a time, big-endian.
    std::vector<std::uint8_t> unit;
    // Counted per channel: 48000 Hz gives units of 80 samples, 44100 Hz units of 73, as the
    // division by 600 drops the half.
    int unitSamples = 0, unitFill = 0;

    // The libavcodec free functions accept null pointers, so this also serves PCM handles and
    // those Create gives up halfway.
    ~AudEncoder() {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

namespace {

// Writes the bytes before the record, because the receiver may fetch them as soon as it hears of
// the unit. The time is that of the unit's first sample in 27 MHz ticks: at 48000 Hz the second
// 1152-sample frame gets 1152 * 27000000 / 48000 = 648000.
bool Emit(AudEncoder* e, const std::uint8_t* data, std::uint32_t bytes, std::uint32_t samples) {
    if (!e->out || e->out->copy_bytes(e->out, const_cast<std::uint8_t*>(data), bytes) != bytes) {
        e->msg.err("MPEG audio: the output stream refused %u bytes", bytes);
        e->failed = true;
        return false;
    }
    BsAudioRecord rec{};
    rec.bytes = bytes;
    rec.coding = e->lpcm ? kAudioLpcm : kAudioMpeg;
    rec.channels = std::uint16_t(e->channels);
    rec.sampleRate = std::uint32_t(e->rate);
    rec.samples = samples;
    rec.pts = e->unitsWritten * 27000000 / e->rate;
    e->unitsWritten += samples;
    e->out->aux_info(e->out, 0, kAuxAudioUnit, &rec, sizeof rec);
    return true;
}

// Collects all packets the encoder has ready. EAGAIN means it wants more input and EOF that a
// flush is complete; both are normal ends here.
bool DrainMpeg(AudEncoder* e) {
    for (;;) {
        const int r = avcodec_receive_packet(e->ctx, e->packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0) {
            e->msg.err("MPEG audio: encoding failed (%d)", r);
            e->failed = true;
            return false;
        }
        const int samples = e->ctx->frame_size;
        const bool ok =
            Emit(e, e->packet->data, std::uint32_t(e->packet->size), std::uint32_t(samples));
        // Released before the result is looked at, so a refused write does not keep the packet's
        // data.
        av_packet_unref(e->packet);
        if (!ok)
            return false;
    }
}

// Expects a full frame and starts the next one by resetting frameFill. The encoder may still hold
// a reference to the buffer, hence the call that makes it writable.
bool SendMpegFrame(AudEncoder* e) {
    if (av_frame_make_writable(e->frame) < 0)
        return false;
    e->frame->nb_samples = e->ctx->frame_size;
    if (avcodec_send_frame(e->ctx, e->frame) < 0) {
        e->msg.err("MPEG audio: the encoder refused a frame");
        e->failed = true;
        return false;
    }
    e->frameFill = 0;
    return DrainMpeg(e);
}

AudHandle Create(CodecResolver resolve, const AudParams* params, int sampleRate, bool lpcm) {
    Messages msg = pixvane::codec::FetchMessages(resolve);
    if (!params || sampleRate <= 0 || params->channels < 1 || params->channels > 2) {
        msg.err("MPEG audio: unusable sound format");
        return nullptr;
    }
    auto e = std::make_unique<AudEncoder>();
    e->lpcm = lpcm;
    e->rate = sampleRate;
    e->channels = params->channels;
    e->msg = msg;
    if (lpcm) {
        // The PCM path returns before any libavcodec object is made, so ctx, frame and packet stay
        // null there.
        e->unitSamples = std::max(1, sampleRate / 600);
        e->unit.resize(std::size_t(e->unitSamples) * 2 * e->channels);
        return e.release();
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    e->ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    e->frame = av_frame_alloc();
    e->packet = av_packet_alloc();
    if (!e->ctx || !e->frame || !e->packet)
        return nullptr;
    // Interleaved like the input, so AudEncode can copy samples straight into the first data
    // plane.
    e->ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    e->ctx->sample_rate = sampleRate;
    av_channel_layout_default(&e->ctx->ch_layout, e->channels);
    e->ctx->bit_rate = params->bitRate;
    e->ctx->time_base = {1, sampleRate};
    if (avcodec_open2(e->ctx, codec, nullptr) < 0) {
        msg.err("MPEG audio: %d Hz at %d bit/s cannot be coded", sampleRate, params->bitRate);
        return nullptr;
    }
    e->frame->format = AV_SAMPLE_FMT_S16;
    e->frame->sample_rate = sampleRate;
    av_channel_layout_copy(&e->frame->ch_layout, &e->ctx->ch_layout);
    // The frame size is known once the codec is open, and av_frame_get_buffer sizes the buffer
    // from format, layout and sample count, so these steps keep this order.
    e->frame->nb_samples = e->ctx->frame_size;
    if (av_frame_get_buffer(e->frame, 0) < 0)
        return nullptr;
    return e.release();
}

}  // namespace

void MpaDefaults(AudParams* p, int preset) {
    if (!p)
        return;
    *p = AudParams{preset, 224000, 2};
}

void PcmDefaults(AudParams* p, int preset) {
    // The bit rate stays 0 because the PCM path does not read it.
    if (!p)
        return;
    *p = AudParams{preset, 0, 2};
}

AudHandle MpaCreate(CodecResolver resolve, const AudParams* params, int, int, int sampleRate) {
    return Create(resolve, params, sampleRate, false);
}

AudHandle PcmCreate(CodecResolver resolve, const AudParams* params, int, int, int sampleRate) {
    return Create(resolve, params, sampleRate, true);
}

// The stream is borrowed, not owned. Without it the first finished unit fails in Emit.
void AudInit(AudHandle h, BufStream* out) {
    if (h)
        h->out = out;
}

int AudEncode(AudHandle h, const void* pcm, int bytes) {
    if (!h || h->failed || bytes < 0 || (bytes > 0 && !pcm))
        return -1;
    const int frameBytes = 2 * h->channels;
    const auto* in = static_cast<const std::uint8_t*>(pcm);
    // A trailing part of a sample frame is dropped: 7 bytes of stereo count as one frame of 4
    // bytes.
    int frames = bytes / frameBytes;
    if (h->lpcm) {
        while (frames > 0) {
            // Takes no more than the open unit still holds. With units of 80, 50 already filled
            // and 100 coming in, it takes 30, emits the unit, then keeps 70 for the next call.
            const int take = std::min(frames, h->unitSamples - h->unitFill);
            std::uint8_t* dst = h->unit.data() + std::size_t(h->unitFill) * frameBytes;
            for (int i = 0; i < take * h->channels; ++i) {  // to big-endian
                dst[2 * i] = in[2 * i + 1];
                dst[2 * i + 1] = in[2 * i];
            }
            in += take * frameBytes;
            frames -= take;
            h->unitFill += take;
            if (h->unitFill == h->unitSamples) {
                if (!Emit(h, h->unit.data(), std::uint32_t(h->unit.size()),
                          std::uint32_t(h->unitSamples)))
                    return -1;
                h->unitFill = 0;
            }
        }
        return 0;
    }
    while (frames > 0) {
        const int take = std::min(frames, h->ctx->frame_size - h->frameFill);
        // Needed at the start of each frame, since the encoder may still refer to the samples sent
        // last time.
        if (h->frameFill == 0 && av_frame_make_writable(h->frame) < 0)
            return -1;
        std::memcpy(h->frame->data[0] + std::size_t(h->frameFill) * frameBytes, in,
                    std::size_t(take) * frameBytes);
        in += take * frameBytes;
        frames -= take;
        h->frameFill += take;
        if (h->frameFill == h->ctx->frame_size && !SendMpegFrame(h))
            return -1;
    }
    return 0;
}

// Flushes what is pending and then reports the end of the stream. An abort, or an earlier failure,
// skips both.
int AudDone(AudHandle h, int abort) {
    if (!h)
        return -1;
    if (!abort && !h->failed) {
        if (h->lpcm) {
            // The last PCM unit goes out short, with its true sample count, where MPEG audio needs
            // a full frame.
            if (h->unitFill > 0)
                Emit(h, h->unit.data(), std::uint32_t(h->unitFill * 2 * h->channels),
                     std::uint32_t(h->unitFill));
            h->unitFill = 0;
        } else {
            if (h->frameFill > 0) {
                const int frameBytes = 2 * h->channels;
                std::memset(h->frame->data[0] + std::size_t(h->frameFill) * frameBytes, 0,
                            std::size_t(h->ctx->frame_size - h->frameFill) * frameBytes);
                SendMpegFrame(h);
            }
            // A null frame puts the encoder into draining, after which DrainMpeg reads until EOF.
            if (!h->failed && avcodec_send_frame(h->ctx, nullptr) >= 0)
                DrainMpeg(h);
        }
        if (h->out)
            h->out->aux_info(h->out, 0, kAuxEndOfStream, nullptr, 0);
    }
    return h->failed ? -1 : 0;
}

void AudClose(AudHandle h) {
    delete h;
}
