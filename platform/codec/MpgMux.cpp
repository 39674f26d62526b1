/*
 * Interleaves coded video, sound and sub-pictures into packs of one size, timed against a
 * simulated decoder buffer per stream. Stages write bytes into their FIFOs and announce units
 * through OnAux, which queues them and runs Pump; Pump picks the stream that can go earliest and
 * SendPack builds its pack. DVD packs are collected into a VOBU, whose leading navigation pack is
 * filled in by FlushVobu once its contents are known, while other formats are written at once. All
 * scheduling shares the clock in Muxer::now, which moves on by one pack time per pack. Callers use
 * MuxCreate, MuxInit, MuxAddStream for each stream, then MuxDone and MuxClose.
 */
#include "platform/codec/MpgMux.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

#include "platform/codec/CodecPresets.h"
#include "platform/codec/DvdTime.h"
#include "platform/codec/NavPack.h"

using pixvane::codec::DvdBcdTime;
using pixvane::codec::Messages;

namespace nav = pixvane::codec::nav;

namespace {

constexpr std::int64_t kTicks = 27000000;  // the system clock
// A quarter of the largest value, so adding a duration to it cannot overflow.
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max() / 4;
constexpr std::int64_t kAudioVobu = kTicks / 2;  // VOBUs without video span 0.5 s
// No byte may wait in a decoder buffer for a second or more; measured up to
// the unit's presentation, which is never earlier than its removal.
constexpr std::int64_t kMaxWait = kTicks - kTicks / 1000;
constexpr std::uint32_t kSeqEnd = 0x000001B7;

enum Kind { kVideo, kAudio, kSubpic };

struct Unit {
    std::uint32_t bytes = 0;
    // Non-zero means an earlier pack carried the unit's beginning; zero makes SendPack treat the
    // next bytes as a unit start.
    std::uint32_t sent = 0;         // bytes already packed
    std::uint32_t tsOffset = 0;     // where the unit starts for its time stamps
    std::int64_t dts = 0, pts = 0;  // output time, 27 MHz
    std::int64_t duration = 0;
    std::uint16_t flags = 0;
    std::uint8_t type = 0;
    bool timed = true;
    std::int64_t index = 0;  // running number within the stream
};

struct Stream {
    Muxer* mux = nullptr;
    MuxStreamInfo info{};
    Kind kind = kVideo;
    BufStream* reader = nullptr;
    std::uint8_t id = 0, sub = 0;
    bool privateStream = false;
    bool lpcm = false;
    bool still = false;
    int channels = 2, rate = 48000;
    std::deque<Unit> units;    // announced, not yet all packed
    // MuxDone compares this with what the FIFO holds to find bytes no record announced.
    std::uint64_t unsent = 0;  // announced bytes not yet packed
    bool ended = false;
    bool originSet = false;
    std::int64_t origin = 0;
    std::int64_t frameTicks = 0;       // video: from the sequence header
    std::uint32_t last4 = 0xFFFFFFFF;  // the last bytes packed, to see an end code
    int bufferSize = 0;
    // Kept in sending order; Expire and RoomAt take entries from the front.
    std::deque<std::pair<std::int64_t, std::uint32_t>> inBuffer;  // removal time, bytes
    // The sum of the byte counts in inBuffer. Whatever changes one must change the other.
    std::int64_t occupancy = 0;
    bool bufferFieldSent = false;
    std::int64_t unitCount = 0;
    std::int64_t endTime = 0;  // end of the last announced unit
    // DVD navigation
    int navIndex = -1;
    std::deque<std::pair<std::int64_t, std::int64_t>> syncPacks;    // audio: (sector, pts)
    std::deque<std::pair<std::int64_t, std::int64_t>> syncWaiting;  // VOBUs: (sector, start)
    // Sector of the latest pack in which a sub-picture unit began, or -1 before the first one and
    // after a file split.
    std::int64_t lastSpuSector = -1;
};

struct PackInfo {
    Stream* stream = nullptr;
    std::int64_t startPts = -1;  // time of the first unit starting in the pack
    bool unitStart = false;
};

// A VOBU is held in memory until it is complete, because its first pack states its length, its end
// time and where its reference pictures end. Entry i of info describes the pack at i * packSize in
// packs, and entry 0 is the navigation pack, which belongs to no stream.
struct Vobu {
    std::vector<std::uint8_t> packs;
    std::vector<PackInfo> info;
    std::int64_t scr = 0;
    bool hasVideo = false;
    std::int64_t start = kNever, end = 0;  // video presentation
    bool seqEnd = false;
    std::int64_t seqEndTime = 0;
    // Pack positions, counted from the navigation pack, where the first reference pictures end;
    // refs tells how many are set.
    int refEnd[3] = {0, 0, 0};
    int refs = 0;
    bool audioOnly = false;
    std::int64_t audioStart = 0;
};

void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

// Spreads a 33-bit time in 90 kHz units over five bytes as 3, 15 and 15 bits, each group closed by
// a marker bit. The prefix is 2 for a PTS alone, 3 for a PTS with a DTS after it and 1 for that
// DTS. One second, 27000000 ticks, becomes 90000 and with prefix 2 the bytes 21 00 05 BF 21.
void PutTimeStamp(std::uint8_t* p, int prefix, std::int64_t t27) {
    const std::uint64_t ts = std::uint64_t(t27 / 300) & 0x1FFFFFFFFull;
    p[0] = std::uint8_t((prefix << 4) | ((ts >> 29) & 0x0E) | 1);
    p[1] = std::uint8_t(ts >> 22);
    p[2] = std::uint8_t(((ts >> 14) & 0xFE) | 1);
    p[3] = std::uint8_t(ts >> 7);
    p[4] = std::uint8_t(((ts << 1) & 0xFE) | 1);
}

// Takes the MPEG frame rate code and gives the length of a frame in 27 MHz ticks, 1080000 for code
// 3 (25 a second). The mask lets callers pass the whole header byte, whose upper half is the
// aspect code. Unknown codes give 0, which callers replace by 1080000.
std::int64_t FrameTicksOfCode(int code) {
    static const std::int64_t kTable[16] = {
        0, 1126125, 1125000, 1080000, 900900, 900000, 540000, 450450, 450000, 0, 0, 0, 0, 0, 0, 0};
    return kTable[code & 15];
}

}  // namespace

struct Muxer {
    MuxParams p{};
    Messages msg{};
    BufStream* out = nullptr;
    std::vector<std::unique_ptr<Stream>> streams;
    std::int64_t now = 0;  // earliest SCR of the next pack
    std::int64_t packTicks = 0;
    // The start delay, added to every announced unit's time so that the decoder buffers can fill
    // before the first unit is due.
    std::int64_t t0 = 0;
    std::int64_t maxLead = 0;
    std::int64_t runFloor = 0;  // the send time the next pack's run was measured at
    bool failed = false;
    bool finished = false;
    std::vector<std::uint8_t> pack;
    // the file being written
    std::int64_t fileBytes = 0;
    // Sectors are counted from the start of the current file, so they return to 0 at a split.
    std::int64_t fileSector = 0;
    bool systemHeaderDue = true;
    // DVD
    Vobu vobu;
    bool vobuOpen = false;
    bool navAnnounced = false;
    std::int64_t cellStart = -1;  // presentation time the cell's elapsed time counts from
    std::int64_t videoStart = -1;
    std::int64_t partEnd = 0;
    // Frame length of the first video stream whose sequence header was seen; it selects the PAL or
    // NTSC form of the elapsed time.
    std::int64_t frameTicksHint = 0;
};

namespace {

// --- output ---

bool WriteOut(Muxer* m, const std::uint8_t* data, std::size_t n) {
    if (m->failed)
        return false;
    while (n > 0) {
        // Pieces of at most 1 MiB keep the count within the 32 bits copy_bytes takes.
        const std::uint32_t chunk = std::uint32_t(std::min<std::size_t>(n, 1 << 20));
        if (m->out->copy_bytes(m->out, const_cast<std::uint8_t*>(data), chunk) != chunk) {
            m->msg.err("MPEG multiplexer: the output cannot be written");
            m->failed = true;
            return false;
        }
        data += chunk;
        n -= chunk;
        m->fileBytes += chunk;
    }
    return true;
}

// Opens the next output file through the stream's own split function or, if it has none, through a
// record. The system header and the buffer fields fall due again so that each file describes
// itself, while the clock in now runs on without a break.
bool Split(Muxer* m) {
    const std::uint32_t r =
        m->out->split ? m->out->split(m->out) : m->out->aux_info(m->out, 0, kAuxSplit, nullptr, 0);
    if (r != 0) {
        m->msg.err("MPEG multiplexer: the next output file cannot be made");
        m->failed = true;
        return false;
    }
    m->fileBytes = 0;
    m->fileSector = 0;
    m->systemHeaderDue = true;
    for (auto& s : m->streams)
        s->bufferFieldSent = false;
    return true;
}

// --- pack and packet headers ---

int PutPackHeader(Muxer* m, std::uint8_t* p, std::int64_t scr27) {
    p[0] = 0, p[1] = 0, p[2] = 1, p[3] = 0xBA;
    const std::uint32_t mux = std::uint32_t(m->p.muxRate);
    if (m->p.mpeg2) {
        // MPEG-2 splits the clock into a 90 kHz base and a remainder of 0 to 299: 1000000 ticks
        // give base 3333 and extension 100.
        const std::uint64_t base = std::uint64_t(scr27 / 300);
        const std::uint32_t ext = std::uint32_t(scr27 % 300);
        p[4] = std::uint8_t(0x44 | ((base >> 27) & 0x38) | ((base >> 28) & 0x03));
        p[5] = std::uint8_t(base >> 20);
        p[6] = std::uint8_t(((base >> 12) & 0xF8) | 0x04 | ((base >> 13) & 0x03));
        p[7] = std::uint8_t(base >> 5);
        p[8] = std::uint8_t(((base << 3) & 0xF8) | 0x04 | ((ext >> 7) & 0x03));
        p[9] = std::uint8_t(((ext << 1) & 0xFE) | 1);
        p[10] = std::uint8_t(mux >> 14);
        p[11] = std::uint8_t(mux >> 6);
        p[12] = std::uint8_t(((mux << 2) & 0xFC) | 0x03);
        // The low three bits count pack stuffing bytes, here none.
        p[13] = 0xF8;
        return 14;
    }
    // MPEG-1 has no extension field, so the remainder below 1/90000 s is dropped.
    const std::uint64_t scr = std::uint64_t(scr27 / 300);
    p[4] = std::uint8_t(0x21 | ((scr >> 29) & 0x0E));
    p[5] = std::uint8_t(scr >> 22);
    p[6] = std::uint8_t(((scr >> 14) & 0xFE) | 1);
    p[7] = std::uint8_t(scr >> 7);
    p[8] = std::uint8_t(((scr << 1) & 0xFE) | 1);
    p[9] = std::uint8_t(0x80 | (mux >> 15));
    p[10] = std::uint8_t(mux >> 7);
    p[11] = std::uint8_t(((mux << 1) & 0xFE) | 1);
    return 12;
}

// Buffer bound as scale and size: video and private streams in KiB, audio in 128 bytes.
void BufferBound(const Stream& s, int& scale, int& size) {
    // The same pair goes into the system header and the packet headers, so both state one bound:
    // 232 KiB of video gives scale 1 and size 232, 4096 bytes of MPEG audio scale 0 and size 32.
    scale = s.kind == kAudio && !s.privateStream ? 0 : 1;
    size = scale ? s.bufferSize / 1024 : s.bufferSize / 128;
}

int PutSystemHeader(Muxer* m, std::uint8_t* p) {
    struct Entry {
        std::uint8_t id;
        int scale, size;
    };
    std::vector<Entry> entries;
    int audioBound = 0, videoBound = 0;
    // Sub-pictures add to neither bound; linear PCM counts as audio although it travels in a
    // private stream.
    for (auto& s : m->streams) {
        (s->kind == kVideo ? videoBound : audioBound) += s->kind == kSubpic ? 0 : 1;
    }
    if (m->p.dvd) {
        // The entries DVD players expect, whatever the stream holds.
        entries = {{0xB9, 1, m->p.videoBuffer / 1024},
                   {0xB8, 0, m->p.audioBuffer / 128},
                   {0xBD, 1, m->p.privateBuffer / 1024},
                   {0xBF, 1, 2}};
    } else {
        for (auto& s : m->streams) {
            // One entry per stream id. Private streams that share an id are listed once, with the
            // buffer of the first.
            bool seen = false;
            for (const Entry& e : entries)
                seen |= e.id == s->id;
            if (seen)
                continue;
            int scale, size;
            BufferBound(*s, scale, size);
            entries.push_back({s->id, scale, size});
        }
    }
    // Counts the bytes after the length field. Four entries give 6 + 12 = 18, and the whole header
    // takes 24.
    const int len = 6 + 3 * int(entries.size());
    p[0] = 0, p[1] = 0, p[2] = 1, p[3] = 0xBB;
    Put16(p + 4, std::uint32_t(len));
    const std::uint32_t rate = std::uint32_t(m->p.muxRate);
    p[6] = std::uint8_t(0x80 | (rate >> 15));
    p[7] = std::uint8_t(rate >> 7);
    p[8] = std::uint8_t(((rate << 1) & 0xFE) | 1);
    const int fixed = m->p.packRate > 0 ? 1 : 0;
    const int csps = m->p.preset == kPresetVcd ? 1 : 0;
    // The bounds are cut to what their fields hold, 6 bits for audio and 5 for video.
    p[9] = std::uint8_t((std::min(audioBound, 63) << 2) | (fixed << 1) | csps);
    p[10] = std::uint8_t(0xE0 | std::min(videoBound, 31));
    p[11] = m->p.dvd ? 0xFF : 0x7F;
    int at = 12;
    for (const Entry& e : entries) {
        p[at] = e.id;
        p[at + 1] = std::uint8_t(0xC0 | (e.scale << 5) | ((e.size >> 8) & 0x1F));
        p[at + 2] = std::uint8_t(e.size);
        at += 3;
    }
    return at;
}

// Fills exactly n bytes. n must be at least 6, the size of the start code and length; SendPack
// turns smaller gaps into header stuffing instead.
int PutPadding(std::uint8_t* p, int n) {
    p[0] = 0, p[1] = 0, p[2] = 1, p[3] = 0xBE;
    Put16(p + 4, std::uint32_t(n - 6));
    std::memset(p + 6, 0xFF, std::size_t(n - 6));
    return n;
}

// --- the decoder buffers ---

void Expire(Stream* s, std::int64_t t) {
    // Frees the bytes of units the decoder has taken out by time t. It stops at the first entry
    // still waiting, so it relies on removal times that do not run backwards.
    while (!s->inBuffer.empty() && s->inBuffer.front().first <= t) {
        s->occupancy -= s->inBuffer.front().second;
        s->inBuffer.pop_front();
    }
}

// The earliest time from `from` at which `bytes` more fit into the buffer.
std::int64_t RoomAt(const Stream* s, std::int64_t from, std::int64_t bytes) {
    // Plays the removals forward on a copy of the fill level and leaves the stream unchanged. With
    // a buffer of 4096 holding 2000 bytes until time 10 and 2000 until 20, 2048 more fit from time
    // 10, as 2000 + 2048 is 4048. If the entries run out first, the last removal time is the
    // answer.
    std::int64_t occ = s->occupancy;
    std::size_t i = 0;
    while (i < s->inBuffer.size() && s->inBuffer[i].first <= from)
        occ -= s->inBuffer[i++].second;
    std::int64_t t = from;
    while (occ + bytes > s->bufferSize && i < s->inBuffer.size()) {
        t = s->inBuffer[i].first;
        occ -= s->inBuffer[i++].second;
    }
    return t;
}

void AddToBuffer(Stream* s, std::int64_t removal, std::uint32_t bytes) {
    // Packs of one unit share a removal time, so they merge into one entry.
    if (!s->inBuffer.empty() && s->inBuffer.back().first == removal)
        s->inBuffer.back().second += bytes;
    else
        s->inBuffer.emplace_back(removal, bytes);
    s->occupancy += bytes;
}

// --- scheduling ---

bool VideoDone(const Muxer* m) {
    // Also true when there is no video stream at all, which lets sound start VOBUs of its own from
    // the beginning.
    for (const auto& s : m->streams)
        if (s->kind == kVideo && (!s->ended || !s->units.empty()))
            return false;
    return true;
}

// The earliest time the pack that carries on with this unit may go.
std::int64_t EarliestSend(const Muxer* m, const Unit& u) {
    // Two limits apply. A pack goes at most maxLead before the decoding time, and a unit not yet
    // begun at most kMaxWait before its presentation. The second one matters for reordered
    // pictures: with a lead of 0.9 s and a PTS 0.12 s after the DTS, it allows sending 0.879 s
    // before the DTS instead of 0.9 s.
    std::int64_t t = std::max(m->now, u.dts - m->maxLead);
    if (u.sent == 0)
        t = std::max(t, u.pts - kMaxWait);
    return t;
}

// Announced bytes that the next pack of s may carry: up to a pack's worth,
// stopping where a DVD GOP begins (it opens a new VOBU) and at the end of a
// sub-picture unit, and before a unit too early for a pack sent at sendAt.
// `boundary` tells that the run ended at such a place.
std::uint32_t Run(const Muxer* m, const Stream* s, std::int64_t sendAt, bool& boundary) {
    boundary = false;
    std::uint32_t run = 0;
    // The i > 0 tests exempt the front unit, so a queue that is not empty yields data even if its
    // first unit opens a GOP or is early.
    for (std::size_t i = 0; i < s->units.size(); ++i) {
        const Unit& u = s->units[i];
        if (i > 0 && s->kind == kSubpic) {
            boundary = true;
            break;
        }
        // Tiny pictures would pack many to a pack: a unit that would
        // begin there too long before its time waits for a later pack.
        if (i > 0 && u.pts - kMaxWait > sendAt) {
            boundary = true;
            break;
        }
        if (i > 0 && s->kind == kVideo && m->p.dvd &&
            (u.flags & (kPictureGop | kPictureSequence))) {
            boundary = true;
            break;
        }
        run += u.bytes - u.sent;
        // More than a pack's worth makes no difference to callers, so the walk stops here. The
        // result may exceed the pack size.
        if (run >= std::uint32_t(m->p.packSize))
            break;
    }
    // A sub-picture may go out in a pack that is not full, since the next unit can be seconds
    // away.
    if (s->kind == kSubpic && !s->units.empty())
        boundary = true;
    return run;
}

bool Backlogged(const Muxer* m) {
    // More than 512 KiB waiting in one FIFO makes Pump go on without the streams that lag, so a
    // quiet stream cannot stall the others for good.
    for (const auto& s : m->streams)
        if (s->reader->usable_bytes(s->reader) > (512u << 10))
            return true;
    return false;
}

void SendPack(Muxer* m, Stream* s);
void EmitPadding(Muxer* m);

// Sends packs as long as the choice is certain. In each turn every stream offers the earliest time
// its next pack fits; the earliest wins, and on a tie the one with the earlier decoding time. With
// final set, or a backlog, it no longer waits for full packs or for silent streams.
void Pump(Muxer* m, bool final) {
    while (!m->failed && !m->finished) {
        for (auto& s : m->streams)
            Expire(s.get(), m->now);
        const bool forced = final || Backlogged(m);
        Stream* best = nullptr;
        std::int64_t bestSend = kNever, bestDeadline = kNever, bestFloor = 0;
        bool waiting = false;
        for (auto& sp : m->streams) {
            Stream* s = sp.get();
            bool boundary = false;
            const std::int64_t floor =
                s->units.empty() ? m->now : EarliestSend(m, s->units.front());
            // Measured at the stream's own earliest time, not at the time the buffer has room.
            // SendPack repeats the measurement with the same value.
            const std::uint32_t run = s->units.empty() ? 0 : Run(m, s, floor, boundary);
            const bool sendable =
                run > 0 && (run >= std::uint32_t(m->p.packSize) || boundary || s->ended || forced);
            if (!sendable) {
                // A stream that may still bring earlier data holds the others
                // back; sparse sub-pictures never do.
                if (!s->ended && s->kind != kSubpic)
                    waiting = true;
                continue;
            }
            const Unit& u = s->units.front();
            // The payload is smaller than a pack because of the headers, so asking room for a
            // whole pack errs on the side of waiting.
            const std::int64_t t = RoomAt(s, floor, std::min<std::int64_t>(run, m->p.packSize));
            if (t < bestSend || (t == bestSend && u.dts < bestDeadline)) {
                best = s;
                bestFloor = floor;
                bestSend = t;
                bestDeadline = u.dts;
            }
        }
        // A stream without enough data might still bring a unit that has to go first, so nothing
        // is sent until it announces more or ends.
        if (waiting && !forced)
            return;
        if (!best)
            return;
        // Nothing fits yet. At a fixed pack rate each time slot must be filled, so a padding pack
        // goes out and the choice is made again; otherwise the clock jumps to the time there is
        // room.
        if (bestSend > m->now) {
            if (m->p.packRate > 0) {
                EmitPadding(m);
                continue;
            }
            m->now = bestSend;
            for (auto& s : m->streams)
                Expire(s.get(), m->now);
        }
        m->runFloor = bestFloor;  // the run the buffer was checked for
        SendPack(m, best);
    }
}

// --- DVD navigation packs ---

std::uint32_t ElapsedTime(const Muxer* m, std::int64_t t27) {
    // Without a known frame rate 25 frames a second is assumed. The limit of 1000000 lies between
    // the 1080000 ticks of a PAL frame and the 900900 of an NTSC one.
    const std::int64_t frameTicks = m->frameTicksHint ? m->frameTicksHint : 1080000;
    return DvdBcdTime(std::uint64_t(std::max<std::int64_t>(t27, 0) / 300), frameTicks < 1000000);
}

void AnnounceNavStreams(Muxer* m) {
    // Runs at the first flush, when the streams have been added, and before the first VOBU record.
    // The numbers the output returns identify the streams in the later sync records.
    if (m->navAnnounced)
        return;
    m->navAnnounced = true;
    bool still = false, subpics = false;
    for (auto& s : m->streams) {
        if (s->kind == kAudio)
            s->navIndex = int(m->out->aux_info(m->out, 0, kAuxNavAddAudio, nullptr, 0));
        else if (s->kind == kSubpic)
            s->navIndex = int(m->out->aux_info(m->out, 0, kAuxNavAddSubpic, nullptr, 0));
        still |= s->kind == kVideo && s->still;
        subpics |= s->kind == kSubpic;
    }
    if (still && subpics)  // a menu: the highlight lasts the whole stream
        m->out->aux_info(m->out, 0, kAuxNavHighlight, nullptr, 0);
    m->out->aux_info(m->out, 0, kAuxNavCellStart, nullptr, 0);
}

void SendSync(Muxer* m, Stream* s, std::int32_t value) {
    std::int32_t rec[2] = {s->navIndex, value};
    m->out->aux_info(m->out, 0, s->kind == kAudio ? kAuxNavAudioSync : kAuxNavSubpicSync, rec, 8);
}

// Audio sync of the VOBUs waiting: the first audio pack with a frame that
// starts at or after the VOBU's start.
void ResolveAudioSync(Muxer* m, Stream* s, bool flushAll) {
    // VOBUs are answered in order. Packs that start before the VOBU are dropped for good, since
    // later VOBUs start later still; the matching pack stays queued because the next VOBU may need
    // it too.
    while (!s->syncWaiting.empty()) {
        const auto [sector, start] = s->syncWaiting.front();
        while (!s->syncPacks.empty() && s->syncPacks.front().second < start)
            s->syncPacks.pop_front();
        if (s->syncPacks.empty()) {
            // The matching pack may still come, so the VOBU keeps waiting unless the file or the
            // stream ends here.
            if (!flushAll)
                return;
            SendSync(m, s, 0);
        } else {
            // A distance from the navigation pack: a VOBU at sector 100 with its sound in sector
            // 112 gets 12. It is negative when the sound was already sent in an earlier VOBU.
            SendSync(m, s, std::int32_t(s->syncPacks.front().first - sector));
        }
        s->syncWaiting.pop_front();
    }
}

void FlushVobu(Muxer* m) {
    if (!m->vobuOpen)
        return;
    Vobu& v = m->vobu;
    m->vobuOpen = false;
    // Includes the navigation pack, which info holds as entry 0.
    const int count = int(v.info.size());
    const std::int64_t bytes = std::int64_t(count) * m->p.packSize;
    AnnounceNavStreams(m);
    // DVD files are split between VOBUs, so the whole VOBU is weighed against the limit. An empty
    // file takes it whatever its size, which avoids a split without progress.
    if (m->p.splitBytes > 0 && m->fileBytes > 0 && m->fileBytes + bytes > m->p.splitBytes) {
        for (auto& s : m->streams) {
            // Sector numbers start again in the next file, so waiting VOBUs must be answered now
            // and the remembered packs forgotten.
            if (s->kind == kAudio)
                ResolveAudioSync(m, s.get(), true);
            s->syncPacks.clear();
            s->lastSpuSector = -1;
        }
        std::int32_t end = std::int32_t(m->partEnd / 300);
        m->out->aux_info(m->out, 0, kAuxNavEndTime, &end, 4);
        if (!Split(m))
            return;
    }
    // Presentation span: the GOP's pictures, or the sound a VOBU without video covers.
    std::int64_t start, end;
    if (v.hasVideo && v.start != kNever) {
        start = v.start;
        end = std::max(v.end, v.start);
    } else {
        start = v.audioStart;
        std::int64_t audioEnd = start;
        for (auto& s : m->streams)
            if (s->kind == kAudio)
                audioEnd = std::max(audioEnd, s->endTime);
        // Half a second, or less when the sound ends sooner: sound that ends 0.3 s after the start
        // gives a span of 0.3 s.
        end = std::min(start + kAudioVobu, audioEnd);
    }
    if (m->cellStart < 0)
        m->cellStart = start;
    m->partEnd = std::max(m->partEnd, end);

    nav::NAV_PACK& np = nav::NavPackAt(v.packs.data());
    const std::uint32_t sector = std::uint32_t(m->fileSector);
    // Both halves of the navigation pack carry this value, so it is computed once.
    const std::uint32_t eltm = ElapsedTime(m, start - m->cellStart);
    nav::PCI_GI& pci = np.pci.pci_gi;
    pci.nv_pck_lbn = sector;
    pci.vobu_s_ptm = std::uint32_t(start / 300);
    pci.vobu_e_ptm = std::uint32_t(end / 300);
    pci.vobu_se_e_ptm = v.seqEnd ? std::uint32_t(v.seqEndTime / 300) : 0;
    pci.e_eltm = eltm;
    nav::DSI& dsi = np.dsi;
    dsi.dsi_gi.nv_pck_scr = std::uint32_t(std::uint64_t(v.scr / 300));
    dsi.dsi_gi.nv_pck_lbn = sector;
    // Position of the last pack relative to the navigation pack: one navigation pack and nine
    // others give 9.
    dsi.dsi_gi.vobu_ea = std::uint32_t(count - 1);
    for (int i = 0; i < 3; ++i)
        dsi.dsi_gi.vobu_ref_ea[i] = i < v.refs ? std::uint32_t(v.refEnd[i]) : 0;
    // One VOB and cell; the DVD writer numbers them for their place.
    dsi.dsi_gi.vobu_vob_idn = 1;
    dsi.dsi_gi.vobu_c_idn = 1;
    dsi.dsi_gi.c_eltm = eltm;
    dsi.sml_pbi.vob_v_s_s_ptm = m->videoStart >= 0 ? std::uint32_t(m->videoStart / 300) : 0;
    dsi.sml_pbi.vob_v_e_e_ptm = std::uint32_t(m->partEnd / 300);

    // Sector, span in 90 kHz units and a flag for video. It goes out ahead of the sync records,
    // which refer to this VOBU.
    std::int32_t rec[3] = {std::int32_t(sector), std::int32_t((end - start) / 300),
                           v.hasVideo ? kNavVobuVideo : 0};
    m->out->aux_info(m->out, 0, kAuxNavVobu, rec, 12);
    for (auto& sp : m->streams) {
        Stream* s = sp.get();
        if (s->kind == kAudio) {
            // The VOBU is queued before its packs are looked through, so a matching pack inside it
            // answers it at once.
            s->syncWaiting.emplace_back(sector, start);
            for (int i = 0; i < count; ++i)
                if (v.info[i].stream == s && v.info[i].startPts >= 0)
                    s->syncPacks.emplace_back(std::int64_t(sector) + i, v.info[i].startPts);
            ResolveAudioSync(m, s, false);
        } else if (s->kind == kSubpic) {
            // Unlike audio, this is a sector number and not a distance. It names the last unit
            // begun before this VOBU, or the VOBU's own sector if there was none; packs inside
            // this VOBU are noted afterwards and count for the next one.
            SendSync(m, s,
                     s->lastSpuSector >= 0 ? std::int32_t(s->lastSpuSector) : std::int32_t(sector));
            for (int i = 0; i < count; ++i)
                if (v.info[i].stream == s && v.info[i].unitStart)
                    s->lastSpuSector = std::int64_t(sector) + i;
        }
    }
    WriteOut(m, v.packs.data(), std::size_t(bytes));
    m->fileSector += count;
}

// Closes the open VOBU, then sets the first pack aside for navigation data. That pack uses up a
// pack time like any other, so a stream pack that opens a VOBU goes one slot later.
void StartVobu(Muxer* m, bool audioOnly, std::int64_t audioStart) {
    FlushVobu(m);
    Vobu& v = m->vobu;
    v.packs.assign(std::size_t(m->p.packSize), 0);
    v.info.assign(1, PackInfo{});
    v.scr = m->now;
    v.hasVideo = false;
    v.start = kNever;
    v.end = 0;
    v.seqEnd = false;
    v.refs = 0;
    v.audioOnly = audioOnly;
    v.audioStart = audioStart;
    m->vobuOpen = true;

    nav::NAV_PACK& np = nav::NavPackAt(v.packs.data());
    PutPackHeader(m, np.pack_header, m->now);
    // Each navigation pack carries the system header, so SendPack leaves it out of DVD stream
    // packs.
    PutSystemHeader(m, np.system_header);
    // PCI packet, then DSI packet; their fields are filled when the VOBU is done.
    static const std::uint8_t kPrivate2[4] = {0, 0, 1, 0xBF};
    std::memcpy(np.pci_header.start_code, kPrivate2, 4);
    np.pci_header.length = nav::kPciLength;
    np.pci_header.substream = 0x00;
    std::memcpy(np.dsi_header.start_code, kPrivate2, 4);
    np.dsi_header.length = nav::kDsiLength;
    np.dsi_header.substream = 0x01;
    // Search entries until the patcher fills them in: nothing found.
    nav::VOBU_SRI& sri = np.dsi.vobu_sri;
    for (nav::Be32& e : sri.fwda)
        e = nav::kSriEndOfCell;
    for (nav::Be32& e : sri.bwda)
        e = nav::kSriEndOfCell;
    sri.next_vobu = sri.prev_vobu = nav::kSriEndOfCell;
    sri.next_video = sri.prev_video = nav::kSriNoVideo;
    m->now += m->packTicks;
}

// --- one pack of one stream ---

struct Layout {
    int header = 0;  // PES header bytes including start code and length
    int stuffing = 0;
    bool timed = false, withDts = false;
    std::size_t startUnit = 0;
    std::uint32_t startOffset = 0;
};

int PesHeaderSize(const Muxer* m, bool bufferField, int timeBytes) {
    // Must match byte for byte what SendPack writes. An MPEG-2 header with both stamps and the
    // buffer field takes 9 + 10 + 3 = 22 bytes; MPEG-1 needs one byte even without stamps.
    if (m->p.mpeg2)
        return 9 + timeBytes + (bufferField ? 3 : 0);
    return 6 + (bufferField ? 2 : 0) + (timeBytes ? timeBytes : 1);
}

// Builds one pack from the front of the stream's queue and moves the clock on. The stream must
// have units queued and, for DVD, a VOBU is opened first where one is due. The payload size
// depends on the header size and the header on whether a unit starts in the payload, so the layout
// is settled before a byte is written.
void SendPack(Muxer* m, Stream* s) {
    if (!m->p.dvd && m->p.splitBytes > 0 && m->fileBytes > 0 &&
        m->fileBytes + m->p.packSize > m->p.splitBytes && !Split(m))
        return;
    Unit& front = s->units.front();
    if (m->p.dvd) {
        const bool gopStart = s->kind == kVideo && front.sent == 0 &&
                              (front.flags & (kPictureGop | kPictureSequence));
        bool audioTurn = false;
        std::int64_t audioStart = 0;
        if (m->vobuOpen && s->kind == kAudio && VideoDone(m)) {
            // Sound alone goes on in VOBUs of its own, each from the pack in
            // which the first frame past the last VOBU's end begins.
            const Vobu& v = m->vobu;
            // A sound VOBU ends half a second after its start and a video VOBU with its last
            // picture. An open VOBU with neither does not end this way.
            const std::int64_t end =
                v.audioOnly ? v.audioStart + kAudioVobu : (v.hasVideo ? v.end : kNever);
            // The new VOBU needs a frame that begins in this pack: the front one if it is
            // untouched, else the one after it. If video ends at 10 s, a frame starting at 10.01 s
            // opens a VOBU counted from 10 s, and the next opens from 10.5 s.
            const bool starts = front.sent == 0 || s->units.size() > 1;
            const std::int64_t next = front.sent == 0 ? front.pts : starts ? s->units[1].pts : 0;
            if (starts && next >= end) {
                audioTurn = true;
                audioStart = end;
            }
        }
        if (!m->vobuOpen || gopStart || audioTurn) {
            const bool audioOnly = s->kind != kVideo && VideoDone(m);
            // Carries on where the open VOBU ends, so that the spans leave no gap; the very first
            // VOBU starts with the unit itself.
            if (!audioTurn)
                audioStart = m->vobuOpen ? std::max(m->vobu.end, m->vobu.audioStart) : front.pts;
            StartVobu(m, audioOnly, audioStart);
        }
    }

    const int P = m->p.packSize;
    m->pack.assign(std::size_t(P), 0);
    std::uint8_t* p = m->pack.data();
    int at = PutPackHeader(m, p, m->now);
    if (m->systemHeaderDue && !m->p.dvd) {
        at += PutSystemHeader(m, p + at);
        m->systemHeaderDue = false;
    }
    // The buffer field goes into a stream's first packet in each file.
    const bool bufferField = !s->bufferFieldSent;
    // Linear PCM has a 7-byte header of its own after the PES header, other private streams just
    // their one-byte number.
    const int subHeader = s->privateStream ? (s->lpcm ? 7 : 1) : 0;
    bool boundary = false;
    // Measured at runFloor and not at now. The clock may have moved on since, and a later time
    // could admit units whose bytes were not part of the buffer check.
    const std::uint32_t run = Run(m, s, m->runFloor, boundary);

    // The first unit whose start lies in the run gets its time stamps here.
    Layout lay;
    {
        // Walks the run with offset as the payload position of each unit's remaining bytes. If the
        // front unit has 500 bytes left and the next has its time stamp point 12 bytes in,
        // startOffset becomes 512.
        std::uint32_t offset = 0;
        for (std::size_t i = 0; i < s->units.size() && offset < run; ++i) {
            const Unit& u = s->units[i];
            const std::uint32_t startAt = u.tsOffset;
            if (u.timed && u.sent <= startAt && offset + (startAt - u.sent) < run) {
                lay.timed = true;
                lay.startUnit = i;
                lay.startOffset = offset + (startAt - u.sent);
                // A DTS is written just for video and when it differs from the PTS; without one
                // the two are taken as equal.
                lay.withDts = s->kind == kVideo && u.dts != u.pts;
                break;
            }
            offset += u.bytes - u.sent;
        }
    }
    int timeBytes = lay.timed ? (lay.withDts ? 10 : 5) : 0;
    // A DVD pack with a PTS and no buffer field leaves 2048 - 14 - 14 = 2020 bytes.
    int room = P - at - PesHeaderSize(m, bufferField, timeBytes) - subHeader;
    std::uint32_t payload = std::min<std::uint32_t>(run, std::uint32_t(room));
    // Stamps without their unit start would be attached to the wrong unit. With both stamps a DVD
    // pack holds 2015 bytes, so a start at 2020 falls outside; dropping them makes room for 2025,
    // and the packet ends at 2020. The next one can then begin with that start.
    if (lay.timed && lay.startOffset >= payload) {
        // The unit start no longer fits with its stamps: end the packet before it.
        payload = lay.startOffset;
        lay.timed = false;
        timeBytes = 0;
        room = P - at - PesHeaderSize(m, bufferField, 0) - subHeader;
        payload = std::min<std::uint32_t>(payload, std::uint32_t(room));
    }
    // Whole sample frames only, so no sample is torn between two packs; the rest stays queued.
    if (s->lpcm)
        payload -= payload % std::uint32_t(2 * s->channels);
    if (payload == 0) {
        m->msg.err("MPEG multiplexer: a stream cannot be packed");
        m->failed = true;
        return;
    }
    int used = at + PesHeaderSize(m, bufferField, timeBytes) + subHeader + int(payload);
    int left = P - used;
    // A padding packet needs at least 6 bytes. In the case of 2020 payload bytes above, 5 are
    // left, and they become stuffing in the PES header.
    if (left > 0 && left < 6) {
        lay.stuffing = left;  // too small for a padding packet
        left = 0;
    }

    // PES header
    std::uint8_t* h = p + at;
    // The length field does not count itself or the start code, hence the 6 taken off.
    const int pesLen =
        PesHeaderSize(m, bufferField, timeBytes) + lay.stuffing + subHeader + int(payload) - 6;
    h[0] = 0, h[1] = 0, h[2] = 1, h[3] = s->id;
    Put16(h + 4, std::uint32_t(pesLen));
    int k = 6;
    const Unit& tu = lay.timed ? s->units[lay.startUnit] : front;
    int scale, size;
    BufferBound(*s, scale, size);
    if (m->p.mpeg2) {
        h[k++] = 0x81;
        h[k++] =
            std::uint8_t((lay.timed ? (lay.withDts ? 0xC0 : 0x80) : 0) | (bufferField ? 1 : 0));
        // Tells the decoder how far to skip to the payload, so the stuffing has to be included.
        h[k++] = std::uint8_t(timeBytes + (bufferField ? 3 : 0) + lay.stuffing);
        if (lay.timed) {
            PutTimeStamp(h + k, lay.withDts ? 3 : 2, tu.pts);
            k += 5;
            if (lay.withDts) {
                PutTimeStamp(h + k, 1, tu.dts);
                k += 5;
            }
        }
        if (bufferField) {
            h[k++] = 0x1E;  // P-STD buffer field only
            h[k++] = std::uint8_t(0x40 | (scale << 5) | ((size >> 8) & 0x1F));
            h[k++] = std::uint8_t(size);
        }
        std::memset(h + k, 0xFF, std::size_t(lay.stuffing));
        k += lay.stuffing;
    } else {
        // MPEG-1 puts stuffing first and the stamps last, where MPEG-2 ends its header with the
        // stuffing.
        std::memset(h + k, 0xFF, std::size_t(lay.stuffing));
        k += lay.stuffing;
        if (bufferField) {
            h[k++] = std::uint8_t(0x40 | (scale << 5) | ((size >> 8) & 0x1F));
            h[k++] = std::uint8_t(size);
        }
        if (lay.timed) {
            PutTimeStamp(h + k, lay.withDts ? 3 : 2, tu.pts);
            k += 5;
            if (lay.withDts) {
                PutTimeStamp(h + k, 1, tu.dts);
                k += 5;
            }
        } else {
            // The one-byte MPEG-1 code for a header without time stamps, counted in PesHeaderSize.
            h[k++] = 0x0F;
        }
    }
    s->bufferFieldSent = true;

    // Sub-stream header of private stream 1.
    std::uint8_t* sh = h + k;
    if (s->privateStream) {
        sh[0] = s->sub;
        if (s->lpcm) {
            // Frames starting here, and where the first of them begins.
            int starts = 0;
            // Found by the final payload and not by the run, since the payload may have been cut
            // after the run was measured.
            std::uint32_t firstStart = 0;
            std::int64_t firstIndex = 0;
            std::uint32_t offset = 0;
            for (std::size_t i = 0; i < s->units.size() && offset < payload; ++i) {
                const Unit& u = s->units[i];
                if (u.sent == 0) {
                    if (starts == 0) {
                        firstStart = offset;
                        firstIndex = u.index;
                    }
                    ++starts;
                }
                offset += u.bytes - u.sent;
            }
            sh[1] = std::uint8_t(starts);
            // The pointer counts from its own last byte, and the samples begin 4 bytes after it,
            // so a unit at the very start of the payload gives 4. Zero says that no unit starts
            // here.
            Put16(sh + 2, starts ? firstStart + 4 : 0);
            // The units are numbered in groups of 20.
            sh[4] = std::uint8_t(firstIndex % 20);
            const int rateCode = s->rate == 96000   ? 1
                                 : s->rate == 44100 ? 2
                                 : s->rate == 32000 ? 3
                                                    : 0;
            sh[5] = std::uint8_t((rateCode << 4) | (s->channels - 1));
            sh[6] = 0x80;
        }
        k += subHeader;
    }

    // Payload, straight from the stage's FIFO.
    std::uint8_t* dst = h + k;
    const std::uint8_t* src = s->reader->request(s->reader, payload);
    if (!src) {
        m->msg.err("MPEG multiplexer: a stream lost its data");
        m->failed = true;
        return;
    }
    std::memcpy(dst, src, payload);
    // Confirmed after the copy, because src points into the FIFO and the space may be reused from
    // then on.
    s->reader->confirm(s->reader, payload);
    if (left > 0)
        PutPadding(dst + payload, left);

    // Account the bytes to their units.
    PackInfo info;
    info.stream = s;
    // The pack is not in info yet, so the current size is the position it will get.
    const int packIndex = m->p.dvd ? int(m->vobu.info.size()) : 0;
    std::uint32_t done = 0;
    // Gives the payload back to the units it came from. One pack can finish several units and
    // begin another, so each turn handles the part that belongs to the front unit.
    while (done < payload && !s->units.empty()) {
        Unit& u = s->units.front();
        const std::uint32_t take = std::min(payload - done, u.bytes - u.sent);
        if (u.sent == 0) {
            if (info.startPts < 0 && u.timed)
                info.startPts = u.pts;
            info.unitStart = true;
            if (s->kind == kVideo) {
                // Reads the frame rate from the first sequence header, whose start code ends in B3
                // and whose eighth byte holds the code. All eight bytes must lie in this pack.
                if (!s->frameTicks && (u.flags & kPictureSequence) && take >= 8 &&
                    dst[done + 3] == 0xB3) {
                    s->frameTicks = FrameTicksOfCode(dst[done + 7]);
                    if (!m->frameTicksHint)
                        m->frameTicksHint = s->frameTicks;
                }
                if (m->videoStart < 0)
                    m->videoStart = u.pts;
                if (m->p.dvd && u.timed) {
                    const std::int64_t d = s->frameTicks ? s->frameTicks : 1080000;
                    // Pictures arrive in coding order, so the earliest and latest presentation
                    // times are tracked separately.
                    m->vobu.start = std::min(m->vobu.start, u.pts);
                    m->vobu.end = std::max(m->vobu.end, u.pts + d);
                }
            }
        }
        if (s->kind == kVideo) {
            m->vobu.hasVideo = true;
            // Kept across packs, so an end code that is cut by a pack border is still recognised.
            for (std::uint32_t i = 0; i < take; ++i)
                s->last4 = (s->last4 << 8) | dst[done + i];
        }
        // Video leaves the decoder buffer at its decoding time, other data at presentation. This
        // entry is what later RoomAt calls wait for.
        AddToBuffer(s, s->kind == kVideo ? u.dts : u.pts, take);
        u.sent += take;
        s->unsent -= take;
        done += take;
        if (u.sent == u.bytes) {
            if (s->kind == kVideo && m->p.dvd) {
                if ((u.type == 1 || u.type == 2) && m->vobu.refs < 3)
                    m->vobu.refEnd[m->vobu.refs++] = packIndex;
                if (s->last4 == kSeqEnd) {
                    m->vobu.seqEnd = true;
                    m->vobu.seqEndTime = u.pts + (s->frameTicks ? s->frameTicks : 1080000);
                }
            }
            s->units.pop_front();
        }
    }

    // DVD packs wait in the VOBU until FlushVobu; other packs are final and go out now.
    if (m->p.dvd) {
        m->vobu.packs.insert(m->vobu.packs.end(), m->pack.begin(), m->pack.end());
        m->vobu.info.push_back(info);
    } else {
        WriteOut(m, m->pack.data(), m->pack.size());
    }
    m->now += m->packTicks;
}

// Fills a time slot no stream can use. The pack is written directly to the output and goes through
// the same split check as a stream pack.
void EmitPadding(Muxer* m) {
    if (!m->p.dvd && m->p.splitBytes > 0 && m->fileBytes > 0 &&
        m->fileBytes + m->p.packSize > m->p.splitBytes && !Split(m))
        return;
    m->pack.assign(std::size_t(m->p.packSize), 0);
    std::uint8_t* p = m->pack.data();
    int at = PutPackHeader(m, p, m->now);
    if (m->systemHeaderDue) {
        at += PutSystemHeader(m, p + at);
        m->systemHeaderDue = false;
    }
    PutPadding(p + at, m->p.packSize - at);
    WriteOut(m, p, m->pack.size());
    m->now += m->packTicks;
}

// --- records from the stages ---

std::uint32_t OnAux(BufStream* reader, std::uint32_t, std::uint32_t code, void* info,
                    std::uint32_t size) {
    // The stage that writes the FIFO calls this after each unit. Records are copied out with
    // memcpy, so their address needs no alignment, and one shorter than its type is ignored.
    auto* s = static_cast<Stream*>(reader->consumer);
    Muxer* m = s ? s->mux : nullptr;
    if (!m || m->finished)
        return 0;
    Unit u;
    switch (code) {
        case kAuxPicture: {
            if (!info || size < sizeof(BsPictureRecord))
                return 0;
            BsPictureRecord r;
            std::memcpy(&r, info, sizeof r);
            // The first picture fixes the zero point, so its presentation time becomes t0 plus its
            // reordering delay, wherever the encoder's own clock began.
            if (!s->originSet) {
                s->origin = r.pts - r.gopDelay;
                s->originSet = true;
            }
            u.bytes = r.bytes;
            u.type = std::uint8_t(r.codingType);
            u.flags = r.flags;
            u.tsOffset = r.pictureOffset;
            u.pts = r.pts - s->origin + m->t0;
            u.dts = r.dts - s->origin + m->t0;
            // A unit cannot be decoded after it is shown, and the scheduler relies on that order.
            if (u.dts > u.pts)
                u.dts = u.pts;
            s->endTime = std::max(s->endTime, u.pts);
            break;
        }
        case kAuxAudioUnit: {
            if (!info || size < sizeof(BsAudioRecord))
                return 0;
            BsAudioRecord r;
            std::memcpy(&r, info, sizeof r);
            // The sound format is taken from the first record and then holds for the whole stream.
            // Nothing has been packed at that point, so the stream id and buffer size may still
            // change.
            if (s->unitCount == 0) {
                s->lpcm = r.coding == kAudioLpcm;
                s->channels = std::max<int>(1, r.channels);
                s->rate = int(r.sampleRate);
                if (s->lpcm && !s->info.streamId) {
                    s->id = 0xBD;
                    s->sub = 0xA0;
                    s->privateStream = true;
                    s->bufferSize = m->p.privateBuffer;
                }
            }
            u.bytes = r.bytes;
            // Sound is not moved to an origin of its own: its time counts from the first sample,
            // which is due at t0.
            u.pts = u.dts = r.pts + m->t0;
            u.duration = r.sampleRate ? std::int64_t(r.samples) * kTicks / r.sampleRate : 0;
            s->endTime = std::max(s->endTime, u.pts + u.duration);
            break;
        }
        case kAuxSubpic: {
            if (!info || size < sizeof(BsSubpicRecord))
                return 0;
            BsSubpicRecord r;
            std::memcpy(&r, info, sizeof r);
            u.bytes = r.bytes;
            u.pts = u.dts = std::max<std::int64_t>(0, r.start) + m->t0;
            break;
        }
        case kAuxEndOfStream:
            s->ended = true;
            Pump(m, false);
            return 0;
        default:
            return 0;
    }
    // An empty unit would never be used up by SendPack. It is dropped before it gets a number, so
    // the numbering has no gaps.
    if (u.bytes == 0)
        return 0;
    u.index = s->unitCount++;
    s->unsent += u.bytes;
    s->units.push_back(u);
    // Each announcement may supply the data another stream was held back for.
    Pump(m, false);
    return 0;
}

}  // namespace

void MuxDefaults(MuxParams* p, int preset) {
    if (!p)
        return;
    *p = MuxParams{};
    p->preset = preset;
    p->maxLead = 0.9;
    p->audioBuffer = 4096;
    // The disc presets' pack layout and rate: 10.08 Mbit/s for DVD, 150 and
    // 75 sectors a second of 2352 bytes for SVCD and VCD.
    if (const pixvane::codec::DiscPreset* disc = pixvane::codec::FindDiscPreset(preset)) {
        // Disc presets take these values from the shared table; the custom presets get null here
        // and are filled in by the default case below.
        p->mpeg2 = disc->mpeg2;
        p->packSize = disc->packSize;
        p->muxRate = disc->muxRate;
    }
    switch (preset) {
        case kPresetDvd:
            p->dvd = 1;
            p->videoBuffer = 232 * 1024;
            p->privateBuffer = 58 * 1024;
            p->startDelay = 0.5;
            break;
        case kPresetSvcd:
            p->videoBuffer = 230 * 1024;
            p->privateBuffer = 58 * 1024;
            p->startDelay = 0.75;
            break;
        case kPresetVcd:
            // A fixed rate of 75 packs a second, which turns on padding packs and sets the pack
            // time to 360000 ticks.
            p->packRate = 75;
            p->videoBuffer = 46 * 1024;
            p->privateBuffer = 58 * 1024;
            p->startDelay = 0.5;
            break;
        default:
            p->mpeg2 = preset == kPresetCustomMpeg2 ? 1 : 0;
            p->packSize = 2048;
            p->muxRate = 100000;  // 40 Mbit/s
            p->videoBuffer = 1024 * 1024;
            p->privateBuffer = 58 * 1024;
            p->startDelay = 0.7;
            p->endCode = 1;
            break;
    }
}

MuxHandle MuxCreate(CodecResolver resolve, const MuxParams* params) {
    Messages msg = pixvane::codec::FetchMessages(resolve);
    if (!params || params->packSize < 512 || params->muxRate <= 0) {
        msg.err("MPEG multiplexer: unusable parameters");
        return nullptr;
    }
    auto m = std::make_unique<Muxer>();
    m->p = *params;
    m->msg = msg;
    const std::int64_t byteRate = std::int64_t(m->p.muxRate) * 50;
    // Rounded up so that the packs never exceed the mux rate. For DVD, 2048 bytes at 1260000
    // bytes/s take 43885.7 ticks and count as 43886.
    m->packTicks = m->p.packRate > 0
                       ? kTicks / m->p.packRate
                       : (std::int64_t(m->p.packSize) * kTicks + byteRate - 1) / byteRate;
    m->t0 = std::int64_t(m->p.startDelay * kTicks);
    m->maxLead = std::int64_t(m->p.maxLead * kTicks);
    return m.release();
}

void MuxInit(MuxHandle m, int, BufStream* out) {
    if (!m)
        return;
    m->out = out;
    // Sent before any pack, so that the output can prepare for the navigation records that follow.
    if (out && m->p.dvd)
        out->aux_info(out, 0, kAuxNavStart, nullptr, 0);
}

int MuxAddStream(MuxHandle m, const MuxStreamInfo* info, BufStream* reader) {
    if (!m || !info || !reader)
        return -1;
    auto s = std::make_unique<Stream>();
    s->info = *info;
    s->reader = reader;
    int sameKind = 0;
    switch (info->type) {
        case kMuxAudio:
            s->kind = kAudio;
            break;
        case kMuxSubpic:
            s->kind = kSubpic;
            break;
        default:
            s->kind = kVideo;
            // Any type that is not sound, sub-picture or motion video counts as a still, which
            // AnnounceNavStreams uses to recognise a menu.
            s->still = info->type != kMuxVideo;
            break;
    }
    // Numbers the streams of a kind in the order they are added, so two video streams get E0 and
    // E1 unless the caller gives ids.
    for (auto& o : m->streams)
        sameKind += o->kind == s->kind;
    if (s->kind == kVideo) {
        s->id = info->streamId ? info->streamId : std::uint8_t(0xE0 + sameKind);
        s->bufferSize = m->p.videoBuffer;
    } else if (s->kind == kAudio) {
        // MPEG audio unless its first record says linear PCM.
        s->id = info->streamId ? info->streamId : std::uint8_t(0xC0 + sameKind);
        s->bufferSize = m->p.audioBuffer;
    } else {
        s->id = info->streamId ? info->streamId : 0xBD;
        s->sub = info->subId ? info->subId : std::uint8_t(0x20 + sameKind);
        s->privateStream = s->id == 0xBD;
        s->bufferSize = m->p.privateBuffer;
    }
    s->mux = m;
    // The FIFO keeps this address. The stream is a separate heap object, so it stays put when the
    // vector grows, but it is gone after MuxClose, and no record may arrive later than that.
    reader->consumer = s.get();
    reader->aux_info = OnAux;
    m->streams.push_back(std::move(s));
    return 0;
}

int MuxDone(MuxHandle m, int abort) {
    // A repeated call does no work and returns the result of the first.
    if (!m || m->finished)
        return m && !m->failed ? 0 : -1;
    if (abort || !m->out) {
        m->finished = true;
        return m->out ? 0 : -1;
    }
    // Bytes written after the last announced unit (an end code, or a unit a
    // stage never announced) go out with what came before them.
    for (auto& s : m->streams) {
        s->ended = true;
        const std::uint32_t avail = s->reader->usable_bytes(s->reader);
        // If 1000 bytes are announced but unsent and the FIFO holds 1004, the 4 extra bytes join
        // the last queued unit. With an empty queue they form a unit without time stamps.
        if (avail > s->unsent) {
            const std::uint32_t extra = avail - std::uint32_t(s->unsent);
            if (!s->units.empty()) {
                s->units.back().bytes += extra;
            } else {
                Unit u;
                u.bytes = extra;
                u.timed = false;
                u.pts = u.dts = m->now;
                u.index = s->unitCount++;
                s->units.push_back(u);
            }
            s->unsent += extra;
        }
    }
    Pump(m, true);
    if (m->p.dvd && !m->failed) {
        // The last VOBU has no successor to close it. Its flush may leave VOBUs waiting for sound,
        // so those are answered next, and the end time follows once partEnd is final.
        FlushVobu(m);
        for (auto& s : m->streams)
            if (s->kind == kAudio)
                ResolveAudioSync(m, s.get(), true);
        std::int32_t end = std::int32_t(m->partEnd / 300);
        m->out->aux_info(m->out, 0, kAuxNavEndTime, &end, 4);
    }
    if (m->p.endCode && !m->failed) {
        static const std::uint8_t kEnd[4] = {0, 0, 1, 0xB9};
        // The end code goes behind the last pack and is no pack itself.
        WriteOut(m, kEnd, 4);
    }
    m->finished = true;
    return m->failed ? -1 : 0;
}

// Frees the streams as well. The FIFOs and the output belong to the caller.
void MuxClose(MuxHandle m) {
    delete m;
}
