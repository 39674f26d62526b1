/*
 * Turns the bytes of a program stream into a PsScan, cuts one of its elementary streams into timed
 * units and replays these against a decoder buffer of a given size. ScanProgramStream comes first;
 * VideoUnits, AudioUnits or SubpicUnits then work on a stream from that scan, and CheckBuffer
 * needs the scan, the stream and its units together, because pieces refer to packs by index. Pack
 * times are in 27 MHz ticks and time stamps in 90 kHz ticks; CheckBuffer brings both to seconds. A
 * stamp of -1 means that none is known. Malformed input is reported in problems lists or ends the
 * parsing early, with no exception thrown for it.
 */
#pragma once

// An independent reader of MPEG program streams for the tests: packs, system
// headers, PES packets and their time stamps, the elementary streams put back
// together, and a model of the decoder buffers fed at the pack times.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pixvane::test {

// One pack from its start code up to the next pack, end code or break in the data, so size covers
// the header and the packets in it.
struct PsPack {
    std::size_t offset = 0;
    int size = 0;
    std::int64_t scr = 0;  // 27 MHz
    int muxRate = 0;       // units of 50 bytes/s
    bool systemHeader = false;
    bool nav = false;  // a DVD navigation pack
};

// A run of elementary-stream bytes that came in one PES packet.
struct PsPiece {
    // Half-open range. Pieces are appended in file order without gaps: each begins where the
    // previous one of its stream ended.
    std::size_t begin = 0, end = 0;  // in the stream's bytes
    // Index into PsScan::packs, from which CheckBuffer takes the arrival time.
    std::size_t pack = 0;
    std::int64_t pts = -1, dts = -1;  // 90 kHz, -1 when absent
};

struct PsStream {
    int key = 0;  // stream id, or 0xBD00 + sub-stream id
    std::vector<std::uint8_t> bytes;
    std::vector<PsPiece> pieces;
    // Stays -1 until a linear PCM packet is seen; a later packet overwrites it.
    int lpcmHeader = -1;  // the quantisation/rate/channels byte of linear PCM
};

struct PsScan {
    bool mpeg2 = false;
    std::vector<PsPack> packs;
    std::map<int, PsStream> streams;
    // An entry in a system header replaces an earlier one, while a PES field is taken just when
    // the id has no bound yet.
    std::map<int, int> bounds;  // buffer bound in bytes by stream id (system header or PES)
    std::vector<std::string> problems;
};

// Joins the 33 bits of a stamp spread over five bytes, dropping the prefix and the marker bits.
// The bytes 21 00 01 1C 21 (hex) give (0x1C << 7) + (0x21 >> 1) = 3584 + 16 = 3600, one frame at
// 25 frames/s.
inline std::int64_t ReadTimeStamp(const std::uint8_t* p) {
    return (std::int64_t(p[0] & 0x0E) << 29) | (std::int64_t(p[1]) << 22) |
           (std::int64_t(p[2] & 0xFE) << 14) | (std::int64_t(p[3]) << 7) | (p[4] >> 1);
}

// False when fewer than four bytes remain, so callers may probe close to the end. The last byte is
// cast because char can be signed, and 0xBA would then compare as a negative number.
inline bool IsStartCode(const std::string& b, std::size_t at, std::uint8_t code) {
    return at + 3 < b.size() && b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 1 &&
           std::uint8_t(b[at + 3]) == code;
}

// The outer loop takes one pack a turn, the inner one its packets. There is no resynchronising:
// the first break in the structure is noted and ends the scan, and what was read before it is
// still returned.
inline PsScan ScanProgramStream(const std::string& b) {
    PsScan s;
    auto u8 = [&](std::size_t i) { return std::uint8_t(b[i]); };
    std::size_t at = 0;
    while (at + 4 <= b.size()) {
        if (IsStartCode(b, at, 0xB9))
            break;
        if (!IsStartCode(b, at, 0xBA)) {
            s.problems.push_back("no pack start at " + std::to_string(at));
            break;
        }
        PsPack pk;
        pk.offset = at;
        std::size_t p = at + 4;
        // The bits 01 after the start code mark an MPEG-2 pack header; anything else is read as
        // MPEG-1. The flag then decides how the PES headers are parsed.
        if ((u8(p) & 0xC0) == 0x40) {
            s.mpeg2 = true;
            // The 33-bit base is stored in runs of 3, 15 and 15 bits with marker bits between
            // them, hence the separate masks and shifts.
            const std::int64_t base =
                (std::int64_t(u8(p) & 0x38) << 27) | (std::int64_t(u8(p) & 0x03) << 28) |
                (std::int64_t(u8(p + 1)) << 20) | (std::int64_t(u8(p + 2) & 0xF8) << 12) |
                (std::int64_t(u8(p + 2) & 0x03) << 13) | (std::int64_t(u8(p + 3)) << 5) |
                (u8(p + 4) >> 3);
            const int ext = ((u8(p + 4) & 0x03) << 7) | (u8(p + 5) >> 1);
            // The base counts at 90 kHz and the extension adds 27 MHz steps: a base of 3600 with
            // extension 0 is 1080000.
            pk.scr = base * 300 + ext;
            pk.muxRate = (u8(p + 6) << 14) | (u8(p + 7) << 6) | (u8(p + 8) >> 2);
            // Ten fixed bytes, then the stuffing bytes counted in the low three bits of the tenth.
            p += 10 + (u8(p + 9) & 7);
        } else {
            // The MPEG-1 clock has the layout of a time stamp and no extension; times 300 it is on
            // the same 27 MHz scale as the MPEG-2 one.
            pk.scr = ReadTimeStamp(&reinterpret_cast<const std::uint8_t*>(b.data())[p]) * 300;
            pk.muxRate = ((u8(p + 5) & 0x7F) << 15) | (u8(p + 6) << 7) | (u8(p + 7) >> 1);
            p += 8;
        }
        // Packets until the next pack.
        while (p + 6 <= b.size() && !IsStartCode(b, p, 0xBA) && !IsStartCode(b, p, 0xB9)) {
            if (u8(p) != 0 || u8(p + 1) != 0 || u8(p + 2) != 1) {
                s.problems.push_back("no packet start at " + std::to_string(p));
                // Leaves the outer loop as well, once this pack has been recorded.
                p = b.size();
                break;
            }
            const int id = u8(p + 3);
            const std::size_t len = (std::size_t(u8(p + 4)) << 8) | u8(p + 5);
            const std::size_t body = p + 6, next = body + len;
            if (next > b.size()) {
                s.problems.push_back("packet past the end at " + std::to_string(p));
                p = b.size();
                break;
            }
            if (id == 0xBB) {
                pk.systemHeader = true;
                // Six bytes of rate and stream-count fields come first, then three bytes for each
                // stream.
                for (std::size_t e = body + 6; e + 3 <= next; e += 3) {
                    const int sid = u8(e);
                    const int scale = (u8(e + 1) >> 5) & 1;
                    const int size = ((u8(e + 1) & 0x1F) << 8) | u8(e + 2);
                    // The scale bit picks units of 1024 or 128 bytes: size 232 with the bit set is
                    // 237568, size 32 without it is 4096.
                    s.bounds[sid] = size * (scale ? 1024 : 128);
                }
            } else if (id == 0xBF) {
                pk.nav = true;
            } else if (id != 0xBE) {
                std::size_t q = body;
                std::int64_t pts = -1, dts = -1;
                if (s.mpeg2) {
                    const int flags = u8(q + 1), hlen = u8(q + 2);
                    std::size_t h = q + 3;
                    if (flags & 0x80) {
                        pts = ReadTimeStamp(&reinterpret_cast<const std::uint8_t*>(b.data())[h]);
                        h += 5;
                    }
                    if ((flags & 0xC0) == 0xC0) {
                        dts = ReadTimeStamp(&reinterpret_cast<const std::uint8_t*>(b.data())[h]);
                        h += 5;
                    }
                    // h has passed the stamps alone, so this holds for headers with no other
                    // optional field before the extension, nor between its flag byte and the
                    // buffer size.
                    if (flags & 0x01) {  // extension: P-STD buffer field
                        const int ext = u8(h++);
                        if (ext & 0x10) {
                            const int scale = (u8(h) >> 5) & 1;
                            const int size = ((u8(h) & 0x1F) << 8) | u8(h + 1);
                            // Filed under the PES id, so sub-streams of 0xBD share one bound.
                            if (!s.bounds.count(id))
                                s.bounds[id] = size * (scale ? 1024 : 128);
                        }
                    }
                    // Skips by the stored header length, so stuffing and fields not parsed above
                    // are passed over too.
                    q += 3 + hlen;
                } else {
                    // MPEG-1 headers have no length field. Stuffing bytes of 0xFF come first, then
                    // perhaps a two-byte buffer size, which is skipped, then the stamps or a
                    // single byte saying there are none.
                    while (u8(q) == 0xFF)
                        ++q;
                    if ((u8(q) & 0xC0) == 0x40)
                        q += 2;
                    if ((u8(q) & 0xF0) == 0x20) {
                        pts = ReadTimeStamp(&reinterpret_cast<const std::uint8_t*>(b.data())[q]);
                        q += 5;
                    } else if ((u8(q) & 0xF0) == 0x30) {
                        pts = ReadTimeStamp(&reinterpret_cast<const std::uint8_t*>(b.data())[q]);
                        dts =
                            ReadTimeStamp(&reinterpret_cast<const std::uint8_t*>(b.data())[q + 5]);
                        q += 10;
                    } else {
                        q += 1;
                    }
                }
                int key = id;
                int lpcm = -1;
                // 0xBD carries several streams told apart by the first payload byte. For the ids
                // 0xA0 to 0xA7 that byte and six more header bytes are removed, so that bytes
                // holds samples alone; other sub-streams lose the id byte.
                if (id == 0xBD && q < next) {
                    const int sub = u8(q);
                    key = 0xBD00 + sub;
                    if (sub >= 0xA0 && sub <= 0xA7) {
                        lpcm = u8(q + 5);
                        q += 7;
                    } else {
                        q += 1;
                    }
                }
                PsStream& st = s.streams[key];
                st.key = key;
                if (lpcm >= 0)
                    st.lpcmHeader = lpcm;
                PsPiece piece;
                piece.begin = st.bytes.size();
                st.bytes.insert(st.bytes.end(), b.begin() + std::ptrdiff_t(q),
                                b.begin() + std::ptrdiff_t(next));
                piece.end = st.bytes.size();
                // pk is appended after its packets have been read, so the present size is the
                // index it will get.
                piece.pack = s.packs.size();
                piece.pts = pts;
                piece.dts = dts;
                st.pieces.push_back(piece);
            }
            p = next;
        }
        at = p;
        pk.size = int(at - pk.offset);
        s.packs.push_back(pk);
    }
    return s;
}

// An access unit of an elementary stream: its bytes and when it leaves the
// decoder's buffer.
struct PsUnit {
    // Units are half-open ranges in PsStream::bytes. removal is the decoding time where the stream
    // gives one, otherwise the presentation time.
    std::size_t begin = 0, end = 0;
    std::int64_t removal = -1;  // 90 kHz
    std::int64_t pts = -1;
};

// Video: units from one picture's data to the next picture's headers; each
// takes the time stamps of the packet its picture start code came in.
inline std::vector<PsUnit> VideoUnits(const PsStream& st, std::int64_t* frame90 = nullptr) {
    std::vector<PsUnit> out;
    const auto& b = st.bytes;
    // Used when no valid frame rate code is found: 90000 / 25.
    std::int64_t frame = 3600;
    std::size_t pendingStart = std::string::npos;  // first header of the next unit
    std::vector<std::size_t> pictures;
    for (std::size_t i = 0; i + 3 < b.size(); ++i) {
        if (b[i] || b[i + 1] || b[i + 2] != 1)
            continue;
        const int code = b[i + 3];
        if (code == 0xB3) {
            if (i + 7 < b.size()) {
                static const int kFrame[9] = {0, 3754, 3750, 3600, 3003, 3000, 1800, 1501, 1500};
                // Three bytes of picture size follow the start code; the next byte holds the
                // aspect code above and the frame rate code in its low four bits. Code 3 gives
                // 3600.
                const int c = b[i + 7] & 15;
                if (c >= 1 && c <= 8)
                    frame = kFrame[c];
            }
        }
        // Keeps the first header since the last picture, so a sequence header followed by a GOP
        // header starts the unit at the sequence header.
        if ((code == 0xB3 || code == 0xB8) && pendingStart == std::string::npos)
            pendingStart = i;
        if (code == 0x00) {
            const std::size_t start = pendingStart != std::string::npos ? pendingStart : i;
            if (!out.empty())
                out.back().end = start;
            PsUnit u;
            u.begin = start;
            // Provisional: the next picture cuts it back to its own start, and the last unit keeps
            // the end of the stream.
            u.end = b.size();
            out.push_back(u);
            pictures.push_back(i);
            pendingStart = std::string::npos;
        }
    }
    std::size_t piece = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
        // Finds the packet holding the picture start code. Positions rise with k, so the search
        // goes on from where it stood.
        while (piece + 1 < st.pieces.size() && st.pieces[piece].end <= pictures[k])
            ++piece;
        const PsPiece& pc = st.pieces[piece];
        // The stamps belong to the first picture starting in the packet.
        const bool first = k == 0 || pictures[k - 1] < pc.begin;
        if (pc.pts >= 0 && pictures[k] >= pc.begin && pictures[k] < pc.end && first) {
            out[k].pts = pc.pts;
            // Without a DTS the picture is decoded at its display time.
            out[k].removal = pc.dts >= 0 ? pc.dts : pc.pts;
        }
    }
    // Pictures without a stamp leave one frame after the one before, which works because units are
    // in decoding order. pts stays -1 for them, and units before the first stamp stay untimed.
    for (std::size_t k = 1; k < out.size(); ++k)
        if (out[k].removal < 0 && out[k - 1].removal >= 0)
            out[k].removal = out[k - 1].removal + frame;
    if (frame90)
        *frame90 = frame;
    return out;
}

// Units of fixed duration: MPEG audio frames (from their headers), linear
// PCM in 1/600 s units, sub-picture units (by their size field).
inline std::vector<PsUnit> AudioUnits(const PsStream& st, bool lpcm,
                                      int lpcmBytesPerSecond = 192000) {
    std::vector<PsUnit> out;
    const auto& b = st.bytes;
    std::size_t at = 0;
    std::vector<std::int64_t> durations;
    while (at + 4 <= b.size()) {
        std::size_t len = 0;
        std::int64_t dur = 0;
        if (lpcm) {
            // 192000 / 600 = 320 bytes, which is 80 stereo frames of 16 bits at 48000 Hz, lasting
            // 90000 / 600 = 150 ticks.
            len = std::size_t(lpcmBytesPerSecond / 600);
            dur = 150;
        } else {
            if (b[at] != 0xFF || (b[at + 1] & 0xE0) != 0xE0)
                break;
            static const int kRates[3] = {44100, 48000, 32000};
            static const int kLayer2[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                            128, 160, 192, 224, 256, 320, 384, 0};
            const int rate = kRates[(b[at + 2] >> 2) & 3];
            const int kbps = kLayer2[b[at + 2] >> 4];
            // At 224 kbit/s this gives 672 bytes for 48000 Hz; for 44100 Hz it gives 731, or 732
            // with the padding bit set.
            len = std::size_t(144 * kbps * 1000 / rate + ((b[at + 2] >> 1) & 1));
            // 2160 ticks at 48000 Hz. At 44100 Hz the fraction is dropped, leaving 2351; a stamped
            // frame starts the count afresh.
            dur = 1152LL * 90000 / rate;
        }
        // A bit rate index of 0 or 15 yields length 0, and the loop would not advance.
        if (len == 0)
            break;
        PsUnit u;
        u.begin = at;
        u.end = std::min(b.size(), at + len);
        out.push_back(u);
        durations.push_back(dur);
        at += len;
    }
    std::size_t piece = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
        while (piece + 1 < st.pieces.size() && st.pieces[piece].end <= out[k].begin)
            ++piece;
        const PsPiece& pc = st.pieces[piece];
        const bool first = k == 0 || out[k - 1].begin < pc.begin;
        // A frame takes the packet's stamp if it is the first to begin there; others follow the
        // previous frame by its duration. Sound is not reordered, so pts and removal are equal.
        if (pc.pts >= 0 && out[k].begin >= pc.begin && out[k].begin < pc.end && first)
            out[k].pts = out[k].removal = pc.pts;
        else if (k > 0 && out[k - 1].removal >= 0)
            out[k].pts = out[k].removal = out[k - 1].removal + durations[k - 1];
    }
    return out;
}

inline std::vector<PsUnit> SubpicUnits(const PsStream& st) {
    std::vector<PsUnit> out;
    const auto& b = st.bytes;
    std::size_t at = 0;
    while (at + 2 <= b.size()) {
        const std::size_t len = (std::size_t(b[at]) << 8) | b[at + 1];
        // The size counts its own two bytes. A value of 0 would keep the loop in place, so sizes
        // too small to be real end it.
        if (len < 4)
            break;
        PsUnit u;
        u.begin = at;
        u.end = std::min(b.size(), at + len);
        // A unit is timed just when a stamped packet begins at its first byte. Others keep -1, as
        // sub-pictures have no fixed duration to count on from.
        for (const PsPiece& pc : st.pieces)
            if (pc.begin == at && pc.pts >= 0)
                u.pts = u.removal = pc.pts;
        out.push_back(u);
        at += len;
    }
    return out;
}

// problems stops growing at 20 entries, shared by the three checks; maxOccupancy is followed to
// the end regardless.
struct BufferCheck {
    std::int64_t maxOccupancy = 0;
    std::vector<std::string> problems;
};

// Bytes enter the buffer when their pack starts and must all be in by the end
// of the pack that carries a unit's last byte; a unit leaves at its removal
// time. Checks overflow, underflow and data waiting longer than maxDelay.
inline BufferCheck CheckBuffer(const PsScan& scan, const PsStream& st,
                               const std::vector<PsUnit>& units, int bound, int packSize,
                               double maxDelay = 1.0) {
    BufferCheck r;
    // Nothing to check gives an empty report, the same as success, so callers should test the
    // number of units themselves.
    if (scan.packs.empty() || units.empty())
        return r;
    // Time to deliver one pack at the first pack's rate, which stands for the whole stream: 2048
    // bytes at a muxRate of 25200 take about 1.6 ms.
    const double packSeconds = double(packSize) / (double(scan.packs[0].muxRate) * 50);
    // Arrivals per piece, removals per unit, in time order.
    struct Event {
        double t;
        std::int64_t bytes;  // + arrival, - removal
    };
    std::vector<Event> events;
    std::size_t unit = 0, first = 0;
    for (const PsPiece& pc : st.pieces) {
        const double arrive = double(scan.packs[pc.pack].scr) / 27e6;
        events.push_back({arrive, std::int64_t(pc.end - pc.begin)});
        // Units whose last byte is in this piece must be decodable in time.
        while (unit < units.size() && units[unit].end <= pc.end) {
            const PsUnit& u = units[unit];
            if (u.removal >= 0) {
                const double leave = double(u.removal) / 90000;
                // The last byte counts as arrived when its pack ends, the latest moment possible;
                // the small tolerance absorbs floating-point rounding.
                if (arrive + packSeconds > leave + 1e-6 && r.problems.size() < 20)
                    r.problems.push_back("unit " + std::to_string(unit) + " late by " +
                                         std::to_string(arrive + packSeconds - leave) + " s");
            }
            ++unit;
        }
        // Data that waits too long: the first byte of a unit against its removal.
        while (first < units.size() && units[first].begin < pc.end) {
            const PsUnit& u = units[first++];
            if (u.begin >= pc.begin && u.removal >= 0 &&
                double(u.removal) / 90000 - arrive > maxDelay + 1e-6 && r.problems.size() < 20)
                r.problems.push_back("unit at " + std::to_string(u.begin) + " waits " +
                                     std::to_string(double(u.removal) / 90000 - arrive) + " s");
        }
    }
    // A unit without a removal time stays in the modelled buffer to the end, since its arrival was
    // counted above.
    for (const PsUnit& u : units)
        if (u.removal >= 0)
            events.push_back({double(u.removal) / 90000, -std::int64_t(u.end - u.begin)});
    // Removals at a time come before arrivals at that time.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.t < b.t || (a.t == b.t && a.bytes < 0 && b.bytes > 0);
    });
    std::int64_t occ = 0;
    for (const Event& e : events) {
        // A whole piece is added at its pack's start, earlier than byte-by-byte delivery would,
        // which makes the overflow test the stricter one. Exactly bound bytes are still allowed.
        occ += e.bytes;
        r.maxOccupancy = std::max(r.maxOccupancy, occ);
        if (occ > bound && r.problems.size() < 20)
            r.problems.push_back("overflow: " + std::to_string(occ) + " bytes at " +
                                 std::to_string(e.t) + " s");
    }
    return r;
}

}  // namespace pixvane::test
