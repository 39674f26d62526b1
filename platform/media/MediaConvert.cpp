/*
 * Drives one AVI conversion by pulling pictures and sound out of callbacks, encoding them and
 * muxing them into a seekable output file. MclConvert creates a Run, points the converter at it
 * and calls the sources; they answer through the MclSource functions, which fill the reused video
 * frame or the audio queue of that Run. Encode and DrainAudio then pass the data on to the
 * encoders and the muxer. Settings must be in place before MclConvert, and answers have an effect
 * only while it runs. Failures are recorded in the Run, and Finish turns them into the reported
 * text.
 */
#include "platform/media/MediaConvert.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/AtomicFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// MclGetErrorStr hands out a pointer into this string, so a caller must copy the text before the
// next MclConvert clears it.
std::string g_error;

std::string AvText(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

const AVCodec* VideoEncoderFor(std::uint32_t fourcc) {
    if (fourcc == MclFourCC("XVID")) {
        // libxvid is optional in an FFmpeg build; without it the built-in MPEG-4 encoder takes
        // over, and the stream still carries the XVID tag.
        if (const AVCodec* x = avcodec_find_encoder_by_name("libxvid"))
            return x;
        return avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    }
    if (fourcc == MclFourCC("DIVX") || fourcc == MclFourCC("FMP4"))
        return avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    return nullptr;
}

const AVCodec* AudioEncoderFor(int tag) {
    switch (tag) {
        case 0x50:
            return avcodec_find_encoder(AV_CODEC_ID_MP2);
        case 0x55:
            // Found by name only, so a build without libmp3lame gives null here and the codec list
            // leaves MP3 out.
            return avcodec_find_encoder_by_name("libmp3lame");
        case 0x01:
            return avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        default:
            return nullptr;
    }
}

// The state of one running conversion.
struct Run {
    pixvane::AtomicFile file;
    // The muxer's write position and the bytes written so far; WritePacket and SeekPacket keep
    // them, and a write needs pos <= size.
    std::int64_t pos = 0, size = 0;

    AVFormatContext* fmt = nullptr;
    AVCodecContext* venc = nullptr;
    AVCodecContext* aenc = nullptr;
    AVStream* vs = nullptr;
    AVStream* as = nullptr;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    // The input format swr was built for; a change in any of the three makes MclSourceSetSamples
    // build it anew.
    int swrRate = 0, swrChannels = 0, swrBits = 0;
    AVFrame* vframe = nullptr;
    AVFrame* aframe = nullptr;
    AVPacket* pkt = nullptr;
    // Converted samples waiting until a whole encoder frame is there; sources may deliver blocks
    // of any length.
    AVAudioFifo* fifo = nullptr;
    // Plane pointers into one block from av_samples_alloc: freeing the first entry frees them all.
    // convCapacity is its size in samples per channel.
    std::vector<std::uint8_t*> convPlanes;
    int convCapacity = 0;
    // The next audio frame's time stamp, counted in output samples because the encoder's time base
    // is 1/rate.
    std::int64_t audioPts = 0;
    double audioSeconds = 0;  // of sound taken from the source

    bool inVideo = false;  // inside the video callback
    bool haveFrame = false, videoDone = false, audioDone = false, aborted = false;
    bool failed = false;
    std::string failText;

    // The first failure wins, so a follow-up error cannot hide the cause.
    void Fail(const std::string& text) {
        if (!failed) {
            failed = true;
            failText = text;
        }
    }

    ~Run() {
        if (fmt) {
            if (fmt->pb) {
                // The buffer goes first, through the context's own pointer, since libavio may have
                // replaced the one it was given. Freeing the format context afterwards also frees
                // the streams vs and as.
                av_freep(&fmt->pb->buffer);
                avio_context_free(&fmt->pb);
            }
            avformat_free_context(fmt);
        }
        avcodec_free_context(&venc);
        avcodec_free_context(&aenc);
        sws_freeContext(sws);
        swr_free(&swr);
        av_frame_free(&vframe);
        av_frame_free(&aframe);
        av_packet_free(&pkt);
        if (fifo)
            av_audio_fifo_free(fifo);
        if (!convPlanes.empty())
            av_freep(&convPlanes[0]);
    }
};

// The muxer seeks back to patch its headers: rewrites within what is
// written, appends at the end.
int WritePacket(void* opaque, std::uint8_t* buf, int n) {
    Run* r = static_cast<Run*>(opaque);
    if (r->pos > r->size)
        return AVERROR(EINVAL);
    // Splits the block at the current end. With size 1000, pos 990 and n 30, the first 10 bytes
    // overwrite 990 to 999 and the other 20 are appended, leaving pos and size at 1020. At pos ==
    // size everything is appended.
    const std::int64_t over = std::min<std::int64_t>(n, r->size - r->pos);
    if (over > 0 && !r->file.WriteAt(r->pos, buf, std::size_t(over)))
        return AVERROR(r->file.Error() ? r->file.Error() : EIO);
    if (n > over && !r->file.Write(buf + over, std::size_t(n - over)))
        return AVERROR(r->file.Error() ? r->file.Error() : EIO);
    r->pos += n;
    r->size = std::max(r->size, r->pos);
    return n;
}

std::int64_t SeekPacket(void* opaque, std::int64_t offset, int whence) {
    Run* r = static_cast<Run*>(opaque);
    // AVSEEK_FORCE is only a hint bit and is masked off. A size query answers without moving; the
    // other cases just set pos, and the file is touched by the next WritePacket.
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return r->size;
        case SEEK_SET:
            r->pos = offset;
            break;
        case SEEK_CUR:
            r->pos += offset;
            break;
        case SEEK_END:
            r->pos = r->size + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    return r->pos;
}

}  // namespace

struct MclConverter {
    int videoFormat = kMclFormatAvi, audioFormat = kMclFormatAvi;
    int width = 0, height = 0, bpp = 24;
    double fps = 25.0;
    int rate = 44100, channels = 2, bits = 16;
    std::uint32_t fourcc = 0;
    int audioTag = 0x50;
    MclVideoSourceProc video = nullptr;
    MclAudioSourceProc audio = nullptr;
    MclProgressProc progress = nullptr;
    MclErrorProc error = nullptr;
    int keepDuration = 0;
    std::string videoPath, audioPath;
    // Set only while MclConvert runs; the MclSource functions and MclAbort do nothing when it is
    // null.
    Run* run = nullptr;
};

struct MclCodecList {
    std::vector<MclCodecInfo> items;
};

MclConverter* MclCreate() {
    MclConverter* c = new MclConverter;
    c->fourcc = MclFourCC("XVID");
    return c;
}
void MclFree(MclConverter* c) {
    delete c;
}
void MclVideoSetFileFormat(MclConverter* c, int format) {
    c->videoFormat = format;
}
void MclAudioSetFileFormat(MclConverter* c, int format) {
    c->audioFormat = format;
}
void MclVideoSetFormat(MclConverter* c, int width, int height, int bitsPerPixel) {
    c->width = width;
    c->height = height;
    c->bpp = bitsPerPixel;
}
void MclVideoSetFrameRate(MclConverter* c, double fps) {
    c->fps = fps;
}
double MclVideoGetFrameRate(MclConverter* c) {
    return c->fps;
}
void MclAudioSetFormat(MclConverter* c, int rate, int channels, int bits) {
    c->rate = rate;
    c->channels = channels;
    c->bits = bits;
}

std::uint32_t MclFourCC(const char* text) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        // The first character lands in the lowest byte, so "XVID" becomes 0x44495658. Short text
        // is padded with spaces ("AB" gives 0x20204241), and null gives four spaces.
        const unsigned char ch = text && std::strlen(text) > std::size_t(i) ? text[i] : ' ';
        v |= std::uint32_t(ch) << (8 * i);
    }
    return v;
}
void MclVideoSetCodec(MclConverter* c, std::uint32_t fourcc) {
    c->fourcc = fourcc;
}
void MclAudioSetCodec(MclConverter* c, int formatTag) {
    c->audioTag = formatTag;
}
int MclVideoHasCodecDlg(MclConverter*) {
    return 0;
}
int MclVideoShowCodecDlg(MclConverter*) {
    return 0;
}
int MclAudioHasCodecDlg(MclConverter*) {
    return 0;
}
int MclAudioShowCodecDlg(MclConverter*) {
    return 0;
}

void MclAssignVideoSource(MclConverter* c, MclVideoSourceProc proc) {
    c->video = proc;
}
void MclAssignAudioSource(MclConverter* c, MclAudioSourceProc proc) {
    c->audio = proc;
}
void MclAssignProgress(MclConverter* c, MclProgressProc proc) {
    c->progress = proc;
}
void MclAssignError(MclConverter* c, MclErrorProc proc) {
    c->error = proc;
}
void MclVideoSetKeepDuration(MclConverter* c, int keep) {
    c->keepDuration = keep;
}
void MclVideoSetFileName(MclConverter* c, const char* path) {
    c->videoPath = path ? path : "";
}
void MclAudioSetFileName(MclConverter* c, const char* path) {
    c->audioPath = path ? path : "";
}
const char* MclGetErrorStr() {
    return g_error.c_str();
}

namespace {

// Moves every packet the encoder has ready to the muxer. EAGAIN means it wants more input and EOF
// that it is drained; both are normal ends.
bool WritePackets(Run* r, AVCodecContext* enc, AVStream* st) {
    for (;;) {
        const int rc = avcodec_receive_packet(enc, r->pkt);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0) {
            r->Fail(std::string("encoding failed: ") + AvText(rc));
            return false;
        }
        // The encoder counts in its own time base, while the muxer may have chosen another for the
        // stream when the header was written.
        av_packet_rescale_ts(r->pkt, enc->time_base, st->time_base);
        r->pkt->stream_index = st->index;
        // Takes over the packet's data and leaves pkt blank, so the same packet can serve the next
        // round.
        const int wr = av_interleaved_write_frame(r->fmt, r->pkt);
        if (wr < 0) {
            r->Fail(std::string("cannot write the file: ") + AvText(wr));
            return false;
        }
    }
}

// A null frame puts the encoder into draining, and WritePackets then collects what it still held
// back.
bool Encode(Run* r, AVCodecContext* enc, AVStream* st, AVFrame* frame) {
    const int rc = avcodec_send_frame(enc, frame);
    if (rc < 0 && rc != AVERROR_EOF) {
        r->Fail(std::string("encoding failed: ") + AvText(rc));
        return false;
    }
    return WritePackets(r, enc, st);
}

// Encodes every whole audio frame in the queue; with flush also the rest,
// padded with silence to a whole frame.
bool DrainAudio(Run* r, bool flush) {
    const int n = r->aenc->frame_size;
    // With 3000 samples queued and n = 1152, two frames are encoded and 696 samples stay for the
    // next call; with flush they go out as a third frame with 456 samples of silence.
    while (av_audio_fifo_size(r->fifo) >= n || (flush && av_audio_fifo_size(r->fifo) > 0)) {
        // The encoder may still hold a reference to the last frame's buffer; writing into it would
        // change sound already handed over.
        if (av_frame_make_writable(r->aframe) < 0) {
            r->Fail("out of memory");
            return false;
        }
        const int got = av_audio_fifo_read(r->fifo, reinterpret_cast<void**>(r->aframe->data), n);
        if (got < n)
            av_samples_set_silence(r->aframe->data, got, n - got, r->aenc->ch_layout.nb_channels,
                                   r->aenc->sample_fmt);
        r->aframe->pts = r->audioPts;
        r->audioPts += n;
        if (!Encode(r, r->aenc, r->as, r->aframe))
            return false;
    }
    return true;
}

bool OpenVideo(MclConverter* c, Run* r) {
    const AVCodec* codec = VideoEncoderFor(c->fourcc);
    if (!codec) {
        r->Fail("no video encoder for this codec is installed");
        return false;
    }
    if (c->width <= 0 || c->height <= 0 || c->fps <= 0) {
        r->Fail("the video format is not set");
        return false;
    }
    // 29.97 means the NTSC rate 30000/1001, not 2997/100.
    AVRational rate = av_d2q(c->fps, 100000);
    // The NTSC rates are whole thousands over 1001: 29.97 * 1001 rounds to 30000, and 30000/1001
    // is well within 0.005 of 29.97. For 25 the product is 25025, so the test fails.
    const long ntsc = std::lround(c->fps * 1001.0);
    if (ntsc % 1000 == 0 && std::fabs(c->fps - ntsc / 1001.0) < 0.005)
        rate = AVRational{int(ntsc), 1001};
    // Whole rates come last and override the others, so 25 is exactly 25/1. Other rates keep the
    // fraction from av_d2q, such as 25/2 for 12.5.
    if (std::fabs(c->fps - std::lround(c->fps)) < 1e-9)
        rate = AVRational{int(std::lround(c->fps)), 1};
    r->venc = avcodec_alloc_context3(codec);
    r->venc->width = c->width;
    r->venc->height = c->height;
    // One tick lasts one frame, which lets MclConvert use the frame number as the time stamp.
    r->venc->time_base = av_inv_q(rate);
    r->venc->framerate = rate;
    r->venc->pix_fmt = AV_PIX_FMT_YUV420P;
    r->venc->gop_size = 250;
    // Without B-frames, packets leave the encoder in display order, which suits AVI, as it stores
    // no presentation times.
    r->venc->max_b_frames = 0;
    // Constant quantiser 4 instead of a target bit rate: the size follows the content. Quality is
    // given in lambda units, hence the factor.
    r->venc->flags |= AV_CODEC_FLAG_QSCALE;
    r->venc->global_quality = FF_QP2LAMBDA * 4;
    // DIVX and FMP4 share one encoder; this tag is what tells them apart in the file.
    r->venc->codec_tag = c->fourcc;
    const int rc = avcodec_open2(r->venc, codec, nullptr);
    if (rc < 0) {
        r->Fail(std::string("cannot open the video encoder: ") + AvText(rc));
        return false;
    }
    r->vs = avformat_new_stream(r->fmt, nullptr);
    if (!r->vs || avcodec_parameters_from_context(r->vs->codecpar, r->venc) < 0) {
        r->Fail("out of memory");
        return false;
    }
    r->vs->codecpar->codec_tag = c->fourcc;
    r->vs->time_base = r->venc->time_base;
    r->vs->avg_frame_rate = rate;
    r->vframe = av_frame_alloc();
    r->vframe->format = AV_PIX_FMT_YUV420P;
    r->vframe->width = c->width;
    r->vframe->height = c->height;
    if (av_frame_get_buffer(r->vframe, 0) < 0) {
        r->Fail("out of memory");
        return false;
    }
    return true;
}

bool OpenAudio(MclConverter* c, Run* r) {
    const AVCodec* codec = AudioEncoderFor(c->audioTag);
    if (!codec) {
        r->Fail("no audio encoder for this format tag is installed");
        return false;
    }
    // The output is mono or stereo; sources may have up to 8 channels, which the resampler mixes
    // down.
    if (c->rate <= 0 || c->channels < 1 || c->channels > 2) {
        r->Fail("the audio format is not set");
        return false;
    }
    r->aenc = avcodec_alloc_context3(codec);
    r->aenc->sample_rate = c->rate;
    av_channel_layout_default(&r->aenc->ch_layout, c->channels);
    // Takes the encoder's first listed sample format; the resampler, queue and frame all follow
    // aenc->sample_fmt, so they agree.
    r->aenc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    // PCM gets no bit rate, since its rate follows from the sample format.
    if (c->audioTag != 0x01)
        r->aenc->bit_rate = c->audioTag == 0x50 ? 192000 : 160000;
    r->aenc->time_base = AVRational{1, c->rate};
    const int rc = avcodec_open2(r->aenc, codec, nullptr);
    if (rc < 0) {
        r->Fail(std::string("cannot open the audio encoder: ") + AvText(rc));
        return false;
    }
    if (r->aenc->frame_size <= 0)
        r->aenc->frame_size = 1152;  // PCM takes any size
    r->as = avformat_new_stream(r->fmt, nullptr);
    if (!r->as || avcodec_parameters_from_context(r->as->codecpar, r->aenc) < 0) {
        r->Fail("out of memory");
        return false;
    }
    r->as->time_base = r->aenc->time_base;
    r->aframe = av_frame_alloc();
    r->aframe->format = r->aenc->sample_fmt;
    r->aframe->nb_samples = r->aenc->frame_size;
    av_channel_layout_copy(&r->aframe->ch_layout, &r->aenc->ch_layout);
    // Room for four frames to begin with; av_audio_fifo_write enlarges the queue when a source
    // delivers more.
    r->fifo = av_audio_fifo_alloc(r->aenc->sample_fmt, c->channels, r->aenc->frame_size * 4);
    if (av_frame_get_buffer(r->aframe, 0) < 0 || !r->fifo) {
        r->Fail("out of memory");
        return false;
    }
    return true;
}

// Every return of MclConvert goes through here, so the Run is released and c->run cleared on each
// path. The error callback comes before that, and its answer does not change the result.
int Finish(MclConverter* c, Run* r, int result) {
    if (result == 2) {
        g_error = c->videoPath + ": " + r->failText;
        if (c->error) {
            int answer = 0;
            c->error(c, g_error.c_str(), &answer);
        }
    }
    c->run = nullptr;
    delete r;  // an uncommitted file is abandoned here
    return result;
}

}  // namespace

int MclConvert(MclConverter* c) {
    g_error.clear();
    Run* r = new Run;
    c->run = r;
    // Settings are checked before the target is opened, so a wrong set-up never touches the file.
    if (c->videoFormat != kMclFormatAvi) {
        r->Fail("file format " + std::to_string(c->videoFormat) + " is not supported");
        return Finish(c, r, 2);
    }
    if (!c->video || c->videoPath.empty()) {
        r->Fail("no video source or no file name");
        return Finish(c, r, 2);
    }
    // The audio name serves only as a switch: both streams go into the file at videoPath.
    const bool withAudio = c->audio && !c->audioPath.empty();
    const std::string& path = c->videoPath;
    if (!r->file.Open(path)) {
        r->Fail(std::string("cannot write the file: ") + std::strerror(r->file.Error()));
        return Finish(c, r, 2);
    }
    if (avformat_alloc_output_context2(&r->fmt, nullptr, "avi", nullptr) < 0 || !r->fmt) {
        r->Fail("the AVI writer is missing");
        return Finish(c, r, 2);
    }
    const int ioSize = 1 << 16;
    auto* ioBuf = static_cast<unsigned char*>(av_malloc(ioSize));
    // Write-only I/O through 64 KB blocks, with the Run passed to both callbacks. The seek
    // callback lets the muxer return to its headers when the sizes are known.
    r->fmt->pb = avio_alloc_context(ioBuf, ioSize, 1, r, nullptr, WritePacket, SeekPacket);
    // Marks pb as ours, so libavformat leaves closing it to the Run.
    r->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    r->pkt = av_packet_alloc();
    if (!r->fmt->pb || !r->pkt || !OpenVideo(c, r) || (withAudio && !OpenAudio(c, r)))
        return Finish(c, r, 2);
    int rc = avformat_write_header(r->fmt, nullptr);
    if (rc < 0) {
        r->Fail("cannot write the file: " + AvText(rc));
        return Finish(c, r, 2);
    }

    // Per frame the time goes in the encoder and the colour conversion; the
    // frame, packet and converters are made once and reused.
    for (std::int64_t k = 0;; ++k) {
        // Cleared for every frame, so a callback that gives no answer is noticed instead of the
        // last picture being encoded again.
        r->haveFrame = false;
        // Tells MclSourceFinished which stream a call ends.
        r->inVideo = true;
        c->video(c, k);
        r->inVideo = false;
        // An end at frame 0 would leave an empty video. If the source reported its own failure,
        // that text stays, because Fail keeps the first one.
        if (r->videoDone && k == 0)
            r->Fail("the video source has no frames");
        if (r->aborted || r->failed || r->videoDone)
            break;
        if (!r->haveFrame) {
            r->Fail("the video source gave no picture for frame " + std::to_string(k));
            break;
        }
        r->vframe->pts = k;
        if (!Encode(r, r->venc, r->vs, r->vframe))
            break;
        if (withAudio) {
            // Sound up to the end of this frame, so the streams interleave.
            const double until = double(k + 1) / c->fps;
            // Sound is pulled by source time. At 25 fps frame 0 needs 0.04 s; blocks of 1152
            // samples at 44100 Hz last about 0.026 s, so two calls are made. Nothing is asked for
            // after the last picture, so the sound ends with the video.
            while (!r->audioDone && !r->failed && !r->aborted && r->audioSeconds < until) {
                const double before = r->audioSeconds;
                c->audio(c);
                if (r->audioSeconds == before)
                    r->audioDone = true;  // neither samples nor an end: take it as the end
            }
            // Only whole frames are encoded here; the remainder waits for the next picture or the
            // final flush.
            if (r->failed || r->aborted || !DrainAudio(r, false))
                break;
        }
        if (c->progress)
            c->progress(c, 3, k);
        if (r->aborted)
            break;
    }
    // Tested before failed: an abort returns 1 without an error text even if a failure was
    // recorded too.
    if (r->aborted)
        return Finish(c, r, 1);
    if (r->failed)
        return Finish(c, r, 2);

    // Both encoders must be emptied before the trailer, which completes the file's index and
    // sizes. The queue's rest goes to the audio encoder before that encoder is drained.
    if (!Encode(r, r->venc, r->vs, nullptr) ||
        (withAudio && (!DrainAudio(r, true) || !Encode(r, r->aenc, r->as, nullptr))))
        return Finish(c, r, 2);
    rc = av_write_trailer(r->fmt);
    avio_flush(r->fmt->pb);
    // pb->error keeps a failure from a buffered write that the trailer's own result may not show.
    if (rc < 0 || r->fmt->pb->error < 0) {
        r->Fail("cannot write the file: " + AvText(rc < 0 ? rc : r->fmt->pb->error));
        return Finish(c, r, 2);
    }
    // Until this succeeds the target is unchanged, so it comes after the last byte and before
    // success is reported.
    if (!r->file.Commit()) {
        r->Fail(std::string("cannot write the file: ") + std::strerror(r->file.Error()));
        return Finish(c, r, 2);
    }
    // The file is already in place, so an abort from this callback comes too late to matter.
    if (c->progress)
        c->progress(c, 0, 0);
    return Finish(c, r, 0);
}

void MclSourceSetPixels(MclConverter* c, const void* pixels, int, int width, int height,
                        int bitsPerPixel) {
    Run* r = c->run;
    if (!r || r->failed)
        return;
    // The sign of height only gives the row order; the scaler works with the count.
    const int h = std::abs(height);
    if (!pixels || width <= 0 || h == 0 || (bitsPerPixel != 24 && bitsPerPixel != 32)) {
        r->Fail("the video source gave a picture in a form that cannot be written");
        return;
    }
    const AVPixelFormat in = bitsPerPixel == 24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGR0;
    // The context is reused while size and format stay the same and rebuilt when they change, so a
    // source may vary its picture size; each picture is scaled to the output size.
    r->sws = sws_getCachedContext(r->sws, width, h, in, c->width, c->height, AV_PIX_FMT_YUV420P,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
    // The encoder may still refer to the previous picture's buffer, so the frame gets its own copy
    // before it is overwritten.
    if (!r->sws || av_frame_make_writable(r->vframe) < 0) {
        r->Fail("out of memory");
        return;
    }
    const int rowBytes = width * bitsPerPixel / 8;
    const std::uint8_t* base = static_cast<const std::uint8_t*>(pixels);
    // For a negative height, reading starts at the last row in memory and steps back. A 320 x -240
    // picture of 24 bits has 960-byte rows, so it starts at 239 * 960 = 229440 with stride -960.
    const std::uint8_t* src[1] = {height < 0 ? base + std::size_t(h - 1) * rowBytes : base};
    const int stride[1] = {height < 0 ? -rowBytes : rowBytes};
    sws_scale(r->sws, src, stride, 0, h, r->vframe->data, r->vframe->linesize);
    r->haveFrame = true;
}

void MclSourceSetSamples(MclConverter* c, const void* samples, int count, int rate, int channels,
                         int bits) {
    Run* r = c->run;
    // aenc is null when the conversion has no sound; samples are then ignored.
    if (!r || r->failed || !r->aenc)
        return;
    // No samples means the end of the sound, the same as MclSourceFinished from the audio
    // callback.
    if (!samples || count <= 0) {
        r->audioDone = true;
        return;
    }
    if (rate <= 0 || channels < 1 || channels > 8 || (bits != 8 && bits != 16)) {
        r->Fail("the sound source gave samples in a form that cannot be written");
        return;
    }
    if (!r->swr || rate != r->swrRate || channels != r->swrChannels || bits != r->swrBits) {
        swr_free(&r->swr);
        AVChannelLayout inLayout{};
        av_channel_layout_default(&inLayout, channels);
        const int rc = swr_alloc_set_opts2(
            &r->swr, &r->aenc->ch_layout, r->aenc->sample_fmt, r->aenc->sample_rate, &inLayout,
            bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16, rate, 0, nullptr);
        if (rc < 0 || swr_init(r->swr) < 0) {
            r->Fail("cannot convert the sound");
            return;
        }
        r->swrRate = rate, r->swrChannels = channels, r->swrBits = bits;
    }
    // An upper bound that includes samples the resampler still holds from earlier calls. The
    // buffer only grows, so equal blocks settle on one allocation.
    const int outMax = swr_get_out_samples(r->swr, count);
    if (outMax > r->convCapacity) {
        if (!r->convPlanes.empty())
            av_freep(&r->convPlanes[0]);
        r->convPlanes.assign(8, nullptr);
        int lines = 0;
        if (av_samples_alloc(r->convPlanes.data(), &lines, r->aenc->ch_layout.nb_channels, outMax,
                             r->aenc->sample_fmt, 0) < 0) {
            r->convPlanes.clear();
            r->convCapacity = 0;
            r->Fail("out of memory");
            return;
        }
        r->convCapacity = outMax;
    }
    const std::uint8_t* in[1] = {static_cast<const std::uint8_t*>(samples)};
    const int got = swr_convert(r->swr, r->convPlanes.data(), r->convCapacity, in, count);
    if (got < 0 ||
        av_audio_fifo_write(r->fifo, reinterpret_cast<void**>(r->convPlanes.data()), got) < got) {
        r->Fail("cannot convert the sound");
        return;
    }
    // Counts source time, not converted samples: the resampler may hold some back, and MclConvert
    // would take a call without progress for the end of the sound.
    r->audioSeconds += double(count) / rate;
}

void MclSourceFinished(MclConverter* c) {
    Run* r = c->run;
    if (!r)
        return;
    // From the video callback it ends the video, from the audio one the sound.
    if (r->inVideo)
        r->videoDone = true;
    else
        r->audioDone = true;
}

void MclSourceFailed(MclConverter* c, const char* text) {
    Run* r = c->run;
    if (!r)
        return;
    // Ending the stream first also stops the loop that asked; with the failure recorded,
    // MclConvert returns 2 rather than a shortened file.
    MclSourceFinished(c);
    r->Fail(text && *text ? text : "the source failed");
}

// Only sets a flag. MclConvert looks at it after the callbacks return, so the conversion ends
// there and not inside this call.
void MclAbort(MclConverter* c) {
    if (c->run)
        c->run->aborted = true;
}

// Lists only codecs whose encoder is found in this FFmpeg build; each code can be passed to
// MclVideoSetCodec. The caller owns the list and releases it with MclCodecsFree. Another file
// format gives null.
MclCodecList* MclCodecsVideoCreate(int format, int, int, int) {
    if (format != kMclFormatAvi)
        return nullptr;
    auto* list = new MclCodecList;
    for (const char* cc : {"XVID", "DIVX", "FMP4"})
        if (VideoEncoderFor(MclFourCC(cc))) {
            MclCodecInfo info{};
            std::snprintf(info.name, sizeof info.name, "%s", cc);
            info.code = MclFourCC(cc);
            list->items.push_back(info);
        }
    return list;
}

MclCodecList* MclCodecsAudioCreate(int format, int, int, int) {
    if (format != kMclFormatAvi)
        return nullptr;
    auto* list = new MclCodecList;
    // The same lookup as OpenAudio uses, so a listed tag is one it can find an encoder for.
    for (int tag : {0x50, 0x55, 0x01})
        if (const AVCodec* codec = AudioEncoderFor(tag)) {
            MclCodecInfo info{};
            std::snprintf(info.name, sizeof info.name, "%s", codec->name);
            info.code = std::uint32_t(tag);
            list->items.push_back(info);
        }
    return list;
}

int MclCodecsGetCount(MclCodecList* list) {
    return list ? int(list->items.size()) : 0;
}

int MclCodecsGetInfo(MclCodecList* list, MclCodecInfo* info, int index) {
    // Valid indexes run from 0 to count - 1; otherwise the answer is 0 and *info stays untouched.
    if (!list || !info || index < 0 || index >= int(list->items.size()))
        return 0;
    *info = list->items[std::size_t(index)];
    return 1;
}

void MclCodecsFree(MclCodecList* list) {
    delete list;
}
