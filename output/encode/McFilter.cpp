/*
 * Wraps the video, audio and multiplexer codecs and the DVD sub-picture encoder in filter objects.
 * CFilter::Connect gives a filter a FIFO, starts the filter on the writing end and hands the
 * reading end to the multiplexer. Video frames are pulled from a source one by one, while sound
 * and sub-pictures are pushed in by the caller. The codecs get their memory and message functions
 * by name from ResolveCodecFunction, and their error messages land in one text shared by the whole
 * process, guarded by a lock.
 */
#include "output/encode/McFilter.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "output/dvd/DvdSubpic.h"
#include "platform/codec/CodecPresets.h"

namespace {

std::mutex g_errorLock;
std::string g_error;

// Keeps the latest message and replaces the one before. Text beyond 4095 characters is cut off;
// formatting happens outside the lock, which covers just the assignment.
void ErrPrintf(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_errorLock);
    g_error = text;
}

// Takes warnings and information messages, so that they cannot overwrite a kept error.
void Discard(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
}

void* Malloc(std::size_t n) {
    return std::malloc(n);
}

void Free(void* p) {
    std::free(p);
}

}  // namespace

// Looks up a host function for the codecs; null for a null or unknown name. CodecFunction is a
// generic pointer type, so the receiver has to cast the result back to the function's real
// signature before calling it.
CodecFunction ResolveCodecFunction(const char* name) {
    if (!name)
        return nullptr;
    if (std::strcmp(name, "malloc") == 0)
        return reinterpret_cast<CodecFunction>(&Malloc);
    if (std::strcmp(name, "free") == 0)
        return reinterpret_cast<CodecFunction>(&Free);
    if (std::strcmp(name, "err_printf") == 0)
        return reinterpret_cast<CodecFunction>(&ErrPrintf);
    if (std::strcmp(name, "wrn_printf") == 0 || std::strcmp(name, "inf_printf") == 0)
        return reinterpret_cast<CodecFunction>(&Discard);
    return nullptr;
}

const char* GetCodecErrorText() {
    // Valid until the next encode changes it; one built-in encode runs at a time.
    std::lock_guard<std::mutex> lock(g_errorLock);
    return g_error.c_str();
}

// Lets failures found outside the codecs, such as a missing frame in CVidEnc::EncodeNext, be
// reported through the same text.
void SetCodecErrorText(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_errorLock);
    g_error = text;
}

// --- CFilter ---

CFilter::~CFilter() {
    FreeFifo(m_fifo);
}

// A new FIFO replaces the old one, so pointers to the old writer and reader are invalid
// afterwards. Init runs before the stream is added, and a filter whose codec needs opening must be
// open by now. Without a multiplexer the result is FALSE, although the filter has been started.
BOOL CFilter::Connect(CMuxer* mux) {
    FreeFifo(m_fifo);
    m_fifo = CreateFifo(std::uint32_t(GetFifoSize()), std::uint32_t(GetFifoMargin()));
    if (!m_fifo)
        return FALSE;
    m_running = Init(&m_fifo->writer);
    if (!m_running || !mux)
        return FALSE;
    return mux->AddStream(GetStreamKind(), &m_fifo->reader);
}

// --- CVidEnc ---

CVidEnc::CVidEnc(IVideoSrc* source, int preset, int pal, BOOL wide, int quality, int customWidth,
                 int customHeight)
    : m_source(source) {
    // No source counts as no frames, so EncodeNext reports the end before it would touch m_source.
    m_frameCount = source ? source->GetFrameCount() : 0;
    m_still = m_frameCount == 1;
    // The disc presets take their sizes and aspect from the one table of
    // disc formats; the custom ones are given a size.
    int w = customWidth, h = customHeight, aspect = 1;
    if (const pixvane::codec::DiscPreset* disc = pixvane::codec::FindDiscPreset(preset)) {
        pixvane::codec::PresetFrameSize(*disc, pal == 1, m_still != FALSE, w, h);
        aspect = pixvane::codec::PresetAspectCode(*disc, pal == 1, wide != FALSE);
    }
    // These numbers match the still cases 1 to 3 of CMuxer::AddStream; 0 falls to its default,
    // plain video.
    if (m_still)
        m_stillKind = preset == kPresetVcd    ? 1
                      : preset == kPresetSvcd ? 2
                      : preset == kPresetDvd  ? 3
                                              : 0;
    // The defaults go in first, since the assignments below override some of them.
    MpvDefaults(&m_params, preset, pal == 1 ? 1 : 0);
    m_params.width = w;
    m_params.height = h;
    // Moving video gets the aspect code and GOP settings; a negative quality keeps the default.
    // Among stills, DVD alone takes the aspect code, and a still of a preset not named below keeps
    // the defaults apart from its size.
    if (!m_still) {
        m_params.aspectCode = aspect;
        m_params.quickDecisions = 1;
        m_params.seqHeaderEveryGop = m_params.closedGops = m_params.strictGops = 1;
        if (quality >= 0)
            MpvSetQuality(&m_params, 0, quality, 0);
    } else if (preset == kPresetVcd) {
        m_params.intraOnly = 1;
        m_params.minRate = m_params.maxRate = 0.0;
        m_params.constrainedParams = 0;
        m_params.variableDelay = 1;
        m_params.bitRate = 2000000.0;
        m_params.constantRate = 0;
    } else if (preset == kPresetSvcd) {
        m_params.intraOnly = 1;
        m_params.minRate = m_params.maxRate = 0.0;
        m_params.bitRate = 3000000.0;
    } else if (preset == kPresetDvd) {
        m_params.aspectCode = aspect;
        m_params.endCode = 1;
    }
}

CVidEnc::~CVidEnc() {
    Close();
}

BOOL CVidEnc::Open() {
    // Opening again starts over with a new encoder at frame 0.
    Close();
    m_handle = MpvCreate(ResolveCodecFunction, &m_params, 0, -1, 0, m_frameCount);
    m_next = 0;
    return m_handle != nullptr;
}

void CVidEnc::Close() {
    if (m_handle)
        MpvClose(m_handle);
    m_handle = nullptr;
}

BOOL CVidEnc::Init(BufStream* out) {
    MpvInit(m_handle, out, 0);
    return TRUE;
}

int CVidEnc::Done(BOOL abort) {
    return MpvDone(m_handle, abort ? 1 : 0);
}

// Encodes one frame. Returns 0 when it was encoded, -1 when no frames are left, 1 when the encoder
// failed and 2 when the source could not deliver the frame.
int CVidEnc::EncodeNext() {
    if (m_next >= m_frameCount)
        return -1;
    int w = 0, h = 0, stride = 0;
    m_source->GetFrameSize(&w, &h);
    const int bits = m_source->GetBitsPerPixel();
    // The position moves on before the frame is fetched, so a failed frame is not tried again by
    // the next call.
    const int index = m_next++;
    const BYTE* block = m_source->GetFrame(index, &stride);
    if (!block) {
        // Not the end of the video: a frame that cannot be made fails the encode.
        // The source's cause names the file it could not read.
        const char* cause = m_source->GetError();
        char text[1200];
        // The cause is limited to 1000 characters, which leaves room in text for the words around
        // it. Frames are counted from 1 in the message.
        if (cause && *cause)
            std::snprintf(text, sizeof text, "Frame %d of the video cannot be made: %.1000s.",
                          index + 1, cause);
        else
            std::snprintf(text, sizeof text, "Frame %d of the video cannot be made.", index + 1);
        SetCodecErrorText(text);
        return 2;
    }
    // With a negative stride the top row lies at the high end of the block. For h = 480 and stride
    // = -2160 it starts 479 * 2160 = 1034640 bytes in, and the encoder walks back from there. The
    // cast makes the product pointer-sized.
    const BYTE* top = stride < 0 ? block - std::ptrdiff_t(h - 1) * stride : block;
    // A depth other than 32 bits is passed on as kFourccBgr3.
    return MpvEncodeFrame(m_handle, top, stride, w, h, bits == 32 ? kFourccBgr4 : kFourccBgr3, 0) ==
                   0
               ? 0
               : 1;
}

int CVidEnc::GetPercent() {
    // Widened before multiplying, because m_next * 100 would overflow an int above 21474836
    // frames. 250 of 1000 frames give 25; an empty video gives 0.
    return m_frameCount > 0 ? int(std::int64_t(m_next) * 100 / m_frameCount) : 0;
}

// --- sound ---

CAudEnc::~CAudEnc() {
    if (m_handle)
        AudClose(m_handle);
}

// A disc preset dictates its own sample rate; the caller's rate counts only for presets outside
// the disc table.
int CAudEnc::RateFor(int preset, int rate) {
    const pixvane::codec::DiscPreset* disc = pixvane::codec::FindDiscPreset(preset);
    return disc ? disc->audioSampleRate : rate;
}

BOOL CAudEnc::Init(BufStream* out) {
    AudInit(m_handle, out);
    return TRUE;
}

int CAudEnc::Done(BOOL abort) {
    return AudDone(m_handle, abort ? 1 : 0);
}

BOOL CAudEnc::EncodeSamples(const void* pcm, int bytes) {
    // Turns the encoder's 0 for success into TRUE.
    return AudEncode(m_handle, pcm, bytes) == 0;
}

CAudEncMPA::CAudEncMPA(int preset, int sampleRate) {
    AudParams params;
    MpaDefaults(&params, preset);
    // The handle made here is closed by ~CAudEnc.
    m_handle = MpaCreate(ResolveCodecFunction, &params, 0, -1, RateFor(preset, sampleRate));
}

CAudEncPCM::CAudEncPCM(int preset, int sampleRate) {
    AudParams params;
    PcmDefaults(&params, preset);
    m_handle = PcmCreate(ResolveCodecFunction, &params, 0, -1, RateFor(preset, sampleRate));
}

// --- sub-pictures ---

BOOL CSubEnc::Init(BufStream* out) {
    // There is no codec handle here: EncodeSubpic writes finished units straight into this stream,
    // which the filter's FIFO owns.
    m_writer = out;
    return TRUE;
}

int CSubEnc::Done(BOOL abort) {
    // Marks the end of the sub-picture stream in the FIFO; after an abort no such mark is sent.
    if (m_writer && !abort)
        m_writer->aux_info(m_writer, 0, kAuxEndOfStream, nullptr, 0);
    return 0;
}

BOOL CSubEnc::EncodeSubpic(const void* pixels, int stride, int width, int height,
                           int colourContrast, double start, double duration) {
    if (!m_writer)
        return FALSE;
    LDvdSubpic* unit = LDvdSubpic::Create(pixels, m_pal ? 1 : 0, width, height, 0xFFFFFF, 0x0000FF,
                                          0xFF0000, 0, -1, -1, start, stride);
    if (!unit)
        return FALSE;
    unit->SetDuration(duration);
    // Four bytes, highest first, each with a contrast in the upper four bits and a colour in the
    // lower four. 0xF1E2D3C4 gives colours 1, 2, 3, 4 and contrasts 15, 14, 13, 12. The unsigned
    // type keeps the shifts free of sign bits.
    const std::uint32_t cc = std::uint32_t(colourContrast);
    const int b[4] = {int(cc >> 24 & 0xFF), int(cc >> 16 & 0xFF), int(cc >> 8 & 0xFF),
                      int(cc & 0xFF)};
    unit->SetColours(b[0] & 15, b[1] & 15, b[2] & 15, b[3] & 15);
    unit->SetContrasts(b[0] >> 4, b[1] >> 4, b[2] >> 4, b[3] >> 4);
    BYTE* block = nullptr;
    int length = 0;
    const int r = LDvdSubpic::Encode(unit, &block, &length, FALSE);
    BOOL ok = FALSE;
    if (r == 0 && block && length > 0) {
        // The unit's bytes go in first, then a record with their count and start time. If nothing
        // was taken, no record is sent, so a record does not stand without data.
        const std::uint32_t taken = m_writer->copy_bytes(m_writer, block, std::uint32_t(length));
        ok = taken > 0;
        if (ok) {
            BsSubpicRecord rec{};
            rec.bytes = taken;
            const double s = unit->GetStart() < 0 ? 0.0 : unit->GetStart();
            // Seconds become ticks of the 27 MHz MPEG system clock: 1.5 s gives 40500000. A
            // negative start was raised to 0 above.
            rec.start = std::llround(s * 27000000.0);
            m_writer->aux_info(m_writer, 0, kAuxSubpic, &rec, sizeof rec);
        }
    }
    // Reached on success and failure alike; free accepts the null left when no block was made.
    std::free(block);
    delete unit;
    return ok;
}

// --- the multiplexer ---

CMuxer::CMuxer(int preset) {
    MuxParams params;
    MuxDefaults(&params, preset);
    m_handle = MuxCreate(ResolveCodecFunction, &params);
}

CMuxer::~CMuxer() {
    if (m_handle)
        MuxClose(m_handle);
}

BOOL CMuxer::Init(BufStream* out) {
    MuxInit(m_handle, 0, out);
    return TRUE;
}

int CMuxer::Done(BOOL abort) {
    return MuxDone(m_handle, abort ? 1 : 0);
}

// Translates a filter's stream kind into the multiplexer's description. info starts zeroed, so
// kinds that set no streamId pass 0, and an unknown kind is added as video. The reader still
// belongs to the filter's FIFO.
BOOL CMuxer::AddStream(int kind, BufStream* reader) {
    MuxStreamInfo info{};
    switch (kind) {
        case 1:
            info.streamId = 0xE2;
            info.type = kMuxVcdStill;
            break;
        case 2:
            info.streamId = 0xE1;
            info.type = kMuxSvcdStill;
            break;
        case 3:
            info.type = kMuxDvdStill;
            break;
        case 4:
            info.type = kMuxAudio;
            break;
        case 5:
            // DVD sub-pictures travel in private stream 1 (0xBD), where 0x20 is the first
            // sub-picture stream.
            info.streamId = 0xBD;
            info.subId = 0x20;
            info.type = kMuxSubpic;
            break;
        default:
            info.type = kMuxVideo;
            break;
    }
    return MuxAddStream(m_handle, &info, reader) == 0;
}
