/*
 * Builds and alters MPEG program streams in memory, so that tests have DVD tracks of known
 * content. A stream is a run of packs of kPack bytes, and a pack's index serves as its sector
 * number. MakeSynthTrack lays out a stream from nothing, while InsertSubpicPack adds a pack to an
 * existing one. FillNavPacks then reads the whole stream and writes times and distances into its
 * navigation packs; it has to run after the last insertion, since every added pack moves those
 * behind it.
 */
#include "tests/output/dvd/DvdStreams.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace dvdtest {
namespace {

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Looks for the start codes of a system header at 14 and of private stream 2 packets at 38 and
// 1024. It reads up to byte 1027, so p must point at a whole pack.
bool IsNav(const uint8_t* p) {
    return p[14] == 0 && p[15] == 0 && p[16] == 1 && p[17] == 0xBB && p[38] == 0 && p[39] == 0 &&
           p[40] == 1 && p[41] == 0xBF && p[1024] == 0 && p[1025] == 0 && p[1026] == 1 &&
           p[1027] == 0xBF;
}

// Spreads the 33-bit stamp over five bytes as 3, 15 and 15 bits, each group followed by a marker
// bit of 1. 45000 becomes 21 00 03 5F 91.
void PutPts(uint8_t* p, uint64_t pts) {
    p[0] = uint8_t(0x21 | ((pts >> 29) & 0x0E));
    p[1] = uint8_t(pts >> 22);
    p[2] = uint8_t(((pts >> 14) & 0xFE) | 1);
    p[3] = uint8_t(pts >> 7);
    p[4] = uint8_t(((pts << 1) & 0xFE) | 1);
}
// Undoes PutPts: the shifts by one drop the marker bits, and the mask of 7 drops the prefix in the
// first byte. 03 5F 91 gives 32768 + 12160 + 72 = 45000.
uint64_t GetPts(const uint8_t* p) {
    return (uint64_t(p[0] >> 1) & 7) << 30 | uint64_t(p[1]) << 22 | uint64_t(p[2] >> 1) << 15 |
           uint64_t(p[3]) << 7 | uint64_t(p[4] >> 1);
}

// Writes the 14 bytes that open a pack, which is why the first packet is looked for at offset 14.
// The clock is split into 3, 15 and 15 bits with marker bits between, and its extension is left at
// 0.
void PackHeader(uint8_t* p, uint64_t scr) {
    p[0] = 0;
    p[1] = 0;
    p[2] = 1;
    p[3] = 0xBA;
    p[4] = uint8_t(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03));
    p[5] = uint8_t(scr >> 20);
    p[6] = uint8_t(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03));
    p[7] = uint8_t(scr >> 5);
    p[8] = uint8_t(((scr << 3) & 0xF8) | 0x04);
    p[9] = 0x01;
    p[10] = 0x01;
    p[11] = 0x89;
    p[12] = 0xC3;
    p[13] = 0xF8;
}

// A PES packet header at p with a time stamp; returns the payload offset.
int PesHeader(uint8_t* p, int id, int length, uint64_t pts) {
    p[0] = 0;
    p[1] = 0;
    p[2] = 1;
    p[3] = uint8_t(id);
    // The length counts what follows these two bytes: 3 bytes of flags and header size, 5 of time
    // stamp, then the payload. Callers therefore pass 8 more than their payload.
    p[4] = uint8_t(length >> 8);
    p[5] = uint8_t(length);
    p[6] = 0x81;
    p[7] = 0x80;
    p[8] = 5;
    PutPts(p + 9, pts);
    return 14;
}

// total must be at least 6, or the size given to memset would go below zero.
void Padding(uint8_t* p, int total) {
    // total includes the 6 header bytes
    p[0] = 0;
    p[1] = 0;
    p[2] = 1;
    p[3] = 0xBE;
    p[4] = uint8_t((total - 6) >> 8);
    p[5] = uint8_t(total - 6);
    std::memset(p + 6, 0xFF, total - 6);
}

// Makes only the skeleton that IsNav recognises; sector numbers, times and search entries stay 0
// until FillNavPacks runs.
void NavPack(uint8_t* p, uint64_t scr) {
    std::memset(p, 0, kPack);
    PackHeader(p, scr);
    static const uint8_t sys[24] = {0,    0,    1,    0xBB, 0x00, 0x12, 0x80, 0xC4,
                                    0xE1, 0x04, 0xE1, 0x7F, 0xB9, 0xE0, 0xE6, 0xB8,
                                    0xC0, 0x20, 0xBD, 0xC0, 0x00, 0xBF, 0xE0, 0x02};
    std::memcpy(p + 14, sys, 24);
    static const uint8_t pci[7] = {0, 0, 1, 0xBF, 0x03, 0xD4, 0x00};
    static const uint8_t dsi[7] = {0, 0, 1, 0xBF, 0x03, 0xFA, 0x01};
    std::memcpy(p + 38, pci, 7);
    std::memcpy(p + 1024, dsi, 7);
}

// One pack holding one private-stream packet with `payload`, padded.
void PrivatePack(uint8_t* p, uint64_t scr, uint64_t pts, const uint8_t* payload, int size) {
    std::memset(p, 0, kPack);
    PackHeader(p, scr);
    // What is left after the pack header and the packet header, 14 bytes each.
    const int room = kPack - 14 - 14;
    // A longer payload is cut, not carried on into a second pack, so callers have to keep it to
    // one pack.
    if (size > room)
        size = room;
    const int left = room - size;
    // Padding packets need at least 6 bytes; short rests go into the packet.
    const int pesPayload = left < 6 ? size + left : size;
    // With 4 bytes left, the packet's length takes in 4 of the zeros set above; with 6 or more, it
    // ends at the payload and a padding packet fills the pack.
    int off = 14 + PesHeader(p + 14, 0xBD, 8 + pesPayload, pts);
    std::memcpy(p + off, payload, size);
    if (left >= 6)
        Padding(p + off + size, left);
}

// A count of frames, 30 to the second on NTSC.
uint32_t TimeCode(uint64_t ticks, int fps) {
    // A frame lasts 3600 ticks of the 90 kHz clock on PAL and 3003 on NTSC. Sixty seconds of NTSC
    // are 5400000 / 3003 = 1798 whole frames, counted as 59 seconds and 28 frames: 0x000059E8 with
    // the rate bits.
    const uint64_t frames = ticks / (fps == 25 ? 3600 : 3003);
    // Two decimal digits in one byte, so v has to stay below 100.
    auto bcd = [](uint64_t v) { return uint32_t((v / 10) << 4 | (v % 10)); };
    const uint64_t s = frames / fps;
    return bcd(s / 3600) << 24 | bcd(s / 60 % 60) << 16 | bcd(s % 60) << 8 | bcd(frames % fps) |
           (fps == 25 ? 0x40u : 0xC0u);
}

}  // namespace

// Finds the navigation packs, gathers each VOBU's video time stamps, and only then writes, because
// an entry may refer to any VOBU before or after its own. Without a navigation pack it returns
// false and leaves ps as it was. An fps other than 25 is timed as NTSC.
bool FillNavPacks(Bytes& ps, int fps) {
    const std::size_t packs = ps.size() / kPack;
    std::vector<std::size_t> navs;
    for (std::size_t i = 0; i < packs; ++i)
        if (IsNav(&ps[i * kPack]))
            navs.push_back(i);
    if (navs.empty())
        return false;
    const std::size_t n = navs.size();
    // UINT64_MAX stands for a VOBU in which no video time stamp was found.
    std::vector<uint64_t> minPts(n, UINT64_MAX), maxPts(n, 0);
    // Pictures begun in each VOBU: a packet's time stamp is its first
    // picture's, so the last VOBU's end needs the pictures after it.
    std::vector<uint64_t> pictures(n, 0);
    // The last four payload bytes, kept from packet to packet so that a start code split between
    // two is still found. All ones at the start can't produce a false match.
    uint32_t window = 0xFFFFFFFF;
    for (std::size_t k = 0; k < n; ++k) {
        // A VOBU reaches to the next navigation pack, the last one to the end of the stream.
        const std::size_t end = k + 1 < n ? navs[k + 1] : packs;
        for (std::size_t i = navs[k] + 1; i < end; ++i) {
            const uint8_t* p = &ps[i * kPack];
            int pos = 14;
            while (pos < 2044 && p[pos] == 0 && p[pos + 1] == 0 && p[pos + 2] == 1) {
                const int id = p[pos + 3], len = p[pos + 4] << 8 | p[pos + 5];
                // Only video packets count, and only those whose flag bit 0x80 says that a time
                // stamp is present.
                if (id >= 0xE0 && id <= 0xEF && (p[pos + 7] & 0x80)) {
                    const uint64_t t = GetPts(p + pos + 9);
                    minPts[k] = std::min(minPts[k], t);
                    maxPts[k] = std::max(maxPts[k], t);
                }
                if (id >= 0xE0 && id <= 0xEF && len >= 3) {
                    // The payload begins after 9 fixed bytes and as many more as the header size
                    // byte states.
                    const int from = pos + 9 + p[pos + 8];
                    const int to = std::min(pos + 6 + len, kPack);
                    for (int j = from; j < to; ++j) {
                        window = window << 8 | p[j];
                        // 00 00 01 00 is the picture start code; the comparison adds 1 or 0.
                        pictures[k] += window == 0x00000100;
                    }
                }
                pos += 6 + len;
            }
        }
    }
    const uint64_t frame = fps == 25 ? 3600 : 3003;
    for (std::size_t k = 0; k < n; ++k)
        if (minPts[k] == UINT64_MAX) {
            // A VOBU without video starts one frame after the latest stamp of the one before.
            // Going upwards means that entry has already been filled in if it was empty too.
            minPts[k] = k ? maxPts[k - 1] + frame : 0;
            maxPts[k] = minPts[k];
        }
    std::vector<uint64_t> start(n), stop(n);
    for (std::size_t k = 0; k < n; ++k) {
        start[k] = minPts[k];
        // A VOBU ends where the next begins. The last is measured by its pictures: on PAL, 12
        // pictures from 45000 end at 45000 + 12 * 3600 = 88200. Without any picture counted, it
        // ends one frame after its latest stamp.
        stop[k] = k + 1 < n     ? minPts[k + 1]
                  : pictures[k] ? std::max(start[k] + pictures[k] * frame, maxPts[k] + frame)
                                : maxPts[k] + frame;
    }
    // Search distances in seconds, from the farthest to the nearest.
    static const double kFwd[19] = {120, 60, 30,  10, 7.5, 7, 6.5, 6, 5.5, 5,
                                    4.5, 4,  3.5, 3,  2.5, 2, 1.5, 1, 0.5};
    for (std::size_t k = 0; k < n; ++k) {
        uint8_t* p = &ps[navs[k] * kPack];
        const uint32_t lbn = uint32_t(navs[k]);
        const uint32_t last = uint32_t((k + 1 < n ? navs[k + 1] : packs) - 1);
        Put32(p + 0x2D, lbn);
        Put32(p + 0x39, uint32_t(start[k]));
        Put32(p + 0x3D, uint32_t(stop[k]));
        Put32(p + 0x41, 0);
        // Measured from the first VOBU, so the code starts at zero even when the stream's stamps
        // start at 45000. The same code goes into both packets of the pack, here and at 0x423.
        const uint32_t tc = TimeCode(start[k] - start[0], fps);
        Put32(p + 0x45, tc);
        Put32(p + 0x40B, lbn);
        // The VOBU's end, counted from its own navigation pack. The three reference picture ends
        // behind it get the same value, so they reach to the last pack of the VOBU.
        Put32(p + 0x40F, last - lbn);
        Put32(p + 0x413, last - lbn);
        Put32(p + 0x417, last - lbn);
        Put32(p + 0x41B, last - lbn);
        p[0x41F] = 0;
        p[0x420] = 1;
        p[0x422] = 1;
        Put32(p + 0x423, tc);
        // Start and end of the whole stream, the same in each navigation pack.
        Put32(p + 0x433, uint32_t(start[0]));
        Put32(p + 0x437, uint32_t(stop[n - 1]));
        // Distances are in packs with the top bit set as a valid mark; 0x3FFFFFFF means there is
        // no such VOBU. A neighbour 120 packs on gives 0x80000078.
        const uint32_t next =
            k + 1 < n ? uint32_t(navs[k + 1] - navs[k]) | 0x80000000u : 0x3FFFFFFF;
        const uint32_t prev = k > 0 ? uint32_t(navs[k] - navs[k - 1]) | 0x80000000u : 0x3FFFFFFF;
        Put32(p + 0x4F1, next);
        Put32(p + 0x541, next);
        Put32(p + 0x545, prev);
        Put32(p + 0x595, prev);
        for (int i = 0; i < 19; ++i) {
            // The step in 90 kHz ticks. The start times must not fall from one VOBU to the next,
            // since the differences below are unsigned.
            const uint64_t span = uint64_t(kFwd[i] * 90000);
            uint32_t fwd = 0x3FFFFFFF, bwd = 0x3FFFFFFF;
            // Takes the nearest VOBU that is at least the span away. With VOBUs 0.48 s apart, the
            // half-second entry skips the next one and points at the second.
            for (std::size_t j = k + 1; j < n; ++j)
                if (start[j] - start[k] >= span) {
                    fwd = uint32_t(navs[j] - navs[k]) | 0x80000000u;
                    break;
                }
            // Counts from k - 1 down to 0; testing before the decrement keeps the unsigned index
            // from wrapping.
            for (std::size_t j = k; j-- > 0;)
                if (start[k] - start[j] >= span) {
                    bwd = uint32_t(navs[k] - navs[j]) | 0x80000000u;
                    break;
                }
            // The two tables mirror each other: forward entries run from the farthest at 0x4F5 to
            // the nearest at 0x53D, backward ones from the nearest at 0x549 to the farthest at
            // 0x591.
            Put32(p + 0x4F5 + 4 * i, fwd);
            Put32(p + 0x591 - 4 * i, bwd);
        }
    }
    return true;
}

// Makes a filled box of w by h pixels as one sub-picture unit. A forced one has a single control
// sequence and never stops; otherwise a second sequence takes it off the screen.
Bytes MakeSpu(int x, int y, int w, int h, bool forced) {
    Bytes u(4, 0);
    // Each line is one fill-to-end code of pixel value 3.
    const int topLines = (h + 1) / 2;
    // Pixel data follows the 4 leading bytes, even lines first and then odd ones, at 2 bytes a
    // line. A height of 5 has 3 even lines, so the odd ones start at 10.
    const int top = 4, bottom = 4 + 2 * topLines;
    for (int line = 0; line < h; line += 2)
        u.insert(u.end(), {0x00, 0x03});
    for (int line = 1; line < h; line += 2)
        u.insert(u.end(), {0x00, 0x03});
    const int ctrl = int(u.size());
    const int x2 = x + w - 1, y2 = y + h - 1;
    // Where the second control sequence begins, added up from the sizes of the commands below. The
    // first takes 24 bytes either way, since a unit has either the forced start or the normal one.
    // A change to the commands has to be repeated in this sum.
    const int second = ctrl + 4 + (forced ? 1 : 0) + 3 + 3 + 7 + 5 + (forced ? 0 : 1) + 1;
    auto put16 = [&](int v) {
        u.push_back(uint8_t(v >> 8));
        u.push_back(uint8_t(v));
    };
    put16(0);
    // The last sequence links to itself, so a forced unit, which has just one, points back to its
    // own start.
    put16(forced ? ctrl : second);
    if (forced)
        u.push_back(0x00);
    u.insert(u.end(), {0x03, 0x32, 0x10, 0x04, 0xFF, 0xF0});
    // The display area, with two 12-bit numbers packed into each three bytes. For x 100 and w 300
    // the columns are 0x064 and 0x18F, stored as 06 41 8F.
    u.push_back(0x05);
    u.push_back(uint8_t(x >> 4));
    u.push_back(uint8_t((x & 15) << 4 | x2 >> 8));
    u.push_back(uint8_t(x2));
    u.push_back(uint8_t(y >> 4));
    u.push_back(uint8_t((y & 15) << 4 | y2 >> 8));
    u.push_back(uint8_t(y2));
    u.push_back(0x06);
    put16(top);
    put16(bottom);
    if (!forced)
        u.push_back(0x01);
    u.push_back(0xFF);
    if (!forced) {
        // Delays count in units of 1024 ticks of the 90 kHz clock: 175 * 1024 / 90000 is 1.99.
        put16(175);  // about two seconds
        put16(second);
        u.push_back(0x02);
        u.push_back(0xFF);
    }
    u[0] = uint8_t(u.size() >> 8);
    u[1] = uint8_t(u.size());
    return u;
}

// vobu counts from 0 in stream order. If there is no such VOBU, the result is false and ps is
// unchanged.
bool InsertSubpicPack(Bytes& ps, int vobu, int stream, const Bytes& spu) {
    const std::size_t packs = ps.size() / kPack;
    int seen = -1;
    for (std::size_t i = 0; i < packs; ++i) {
        const uint8_t* p = &ps[i * kPack];
        // seen goes up on navigation packs only, because the second test isn't reached for others.
        if (!IsNav(p) || ++seen != vobu)
            continue;
        // The time stamp of the next video packet, or the VOBU's start.
        uint64_t pts = Be32(p + 0x39);
        // Looks at the next seven packs at most, and only at the first packet in each, whose stamp
        // would be at offset 23.
        for (std::size_t j = i + 1; j < packs && j < i + 8; ++j) {
            const uint8_t* q = &ps[j * kPack];
            if (q[17] >= 0xE0 && q[17] <= 0xEF && (q[21] & 0x80)) {
                pts = GetPts(q + 23);
                break;
            }
        }
        // The navigation pack's own clock, put together from the bytes as PackHeader splits them;
        // the new pack repeats it.
        uint64_t scr = (uint64_t(p[4] & 0x38) << 27) | (uint64_t(p[4] & 3) << 28) |
                       uint64_t(p[5]) << 20 | (uint64_t(p[6] & 0xF8) << 12) |
                       (uint64_t(p[6] & 3) << 13) | uint64_t(p[7]) << 5 | (p[8] >> 3);
        Bytes payload;
        // Sub-picture streams are numbered from 0x20 inside private stream 1.
        payload.push_back(uint8_t(0x20 + stream));
        payload.insert(payload.end(), spu.begin(), spu.end());
        uint8_t pack[kPack];
        PrivatePack(pack, scr, pts, payload.data(), int(payload.size()));
        // The insertion may move the buffer, which ends the use of p. The pack was made in a local
        // array beforehand, and the function returns at once.
        ps.insert(ps.begin() + std::ptrdiff_t((i + 1) * kPack), pack, pack + kPack);
        return true;
    }
    return false;
}

// Each VOBU is a navigation pack, one video pack, then audio, sub-picture and padding packs, all
// stamped with the VOBU's start time. Only headers are real; there is no picture data to decode.
Bytes MakeSynthTrack(const SynthSpec& s) {
    Bytes ps;
    const uint64_t vobuTicks = uint64_t(s.vobuSeconds * 90000);
    uint64_t scr = 0;
    // Also moves the clock on, so the next pack must have its header written after this call, not
    // before.
    auto add = [&](const uint8_t* pack) {
        ps.insert(ps.end(), pack, pack + kPack);
        scr += 300;
    };
    uint8_t p[kPack];
    for (int k = 0; k < s.vobus; ++k) {
        // Computed from k each time, so nothing adds up: with half-second VOBUs, number 2 starts
        // at 45000 + 2 * 45000 = 135000.
        const uint64_t pts = 45000 + k * vobuTicks;
        NavPack(p, scr);
        add(p);

        // Video: a sequence header (with its extensions) and a GOP start.
        std::memset(p, 0, kPack);
        PackHeader(p, scr);
        int off = 14 + PesHeader(p + 14, 0xE0, kPack - 14 - 6, pts);
        // Bytes of 0xFF can't form a start code, so a parser finds only the headers copied in
        // below.
        std::memset(p + off, 0xFF, kPack - off);
        // 0 means that the width never changes; otherwise it is 704 from that VOBU to the end.
        const int w = (s.changeSizeAtVobu && k >= s.changeSizeAtVobu) ? 704 : s.width;
        // Width and height take 12 bits each: 720 by 576 is 0x2D0 and 0x240, stored as 2D 02 40.
        uint8_t seq[12] = {0,
                           0,
                           1,
                           0xB3,
                           uint8_t(w >> 4),
                           uint8_t((w & 15) << 4 | s.height >> 8),
                           uint8_t(s.height),
                           uint8_t(s.aspectCode << 4 | s.frameRateCode),
                           0x12,
                           0x34,
                           0x5F,
                           0xFF};
        std::memcpy(p + off, seq, 12);
        off += 12;
        // Without the sequence extension the stream reads as MPEG-1.
        if (s.mpeg2) {
            const uint8_t ext[10] = {0, 0, 1, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00};
            std::memcpy(p + off, ext, 10);
            off += 10;
        }
        if (s.displayFormat) {
            const uint8_t disp[8] = {0,    0,    1,   0xB5, uint8_t(0x20 | s.displayFormat << 1),
                                     0x00, 0x00, 0x00};
            std::memcpy(p + off, disp, 8);
            off += 8;
        }
        // No picture start code follows, so FillNavPacks counts no pictures and ends the last VOBU
        // one frame after its stamp.
        const uint8_t gop[8] = {0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x40};
        std::memcpy(p + off, gop, 8);
        add(p);

        for (const SynthAudio& a : s.audio) {
            if (k < a.firstVobu)
                continue;
            uint8_t payload[64] = {};
            int size = 0;
            // MPEG audio travels under its own packet id and not in a private stream, so it is
            // finished here and skips the code below.
            if (a.id >= 0xC0) {
                std::memset(p, 0, kPack);
                PackHeader(p, scr);
                int o = 14 + PesHeader(p + 14, a.id, kPack - 14 - 6, pts);
                p[o] = 0xFF;
                p[o + 1] = 0xFD;
                p[o + 2] = 0xA4;
                add(p);
                continue;
            }
            payload[0] = uint8_t(a.id);
            payload[1] = 1;
            payload[2] = 0;
            // The id ranges are tested from the top down: an LPCM id such as 0xA0 would also
            // satisfy the DTS test for 0x88.
            if (a.id >= 0xA0) {
                payload[3] = 4;
                payload[4] = 0x0C;
                payload[5] = a.param;
                payload[6] = 0x80;
                size = 64;
            } else if (a.id >= 0x88) {
                payload[3] = 1;
                const uint8_t sync[4] = {0x7F, 0xFE, 0x80, 0x01};
                std::memcpy(payload + 4, sync, 4);
                // Spoiling the first sync byte leaves a stream with the right id but no frame
                // header to find.
                if (a.badSync)
                    payload[4] = 0;
                payload[4 + 7] = a.param;
                payload[4 + 8] = a.param2;
                size = 64;
            } else {
                payload[3] = 1;
                payload[4] = a.badSync ? 0 : 0x0B;
                payload[5] = 0x77;
                // The AC-3 frame starts at payload[4], behind the 4-byte audio header, so these
                // offsets are written as 4 plus the place in the frame.
                payload[4 + 4] = a.rateByte;
                payload[4 + 5] = 0x40;
                payload[4 + 6] = a.param;
                size = 64;
            }
            PrivatePack(p, scr, pts, payload, size);
            add(p);
        }
        for (const auto& sp : s.subpics) {
            if (sp.vobu != k)
                continue;
            Bytes payload{uint8_t(0x20 + sp.stream)};
            Bytes spu = MakeSpu(100, 100, 64, 32, false);
            payload.insert(payload.end(), spu.begin(), spu.end());
            PrivatePack(p, scr, pts, payload.data(), int(payload.size()));
            add(p);
        }
        for (int i = 0; i < s.padPacks; ++i) {
            std::memset(p, 0, kPack);
            PackHeader(p, scr);
            Padding(p + 14, kPack - 14);
            add(p);
        }
    }
    // Comes last because the packs' numbers are final only now. Frame rate code 3 is 25 frames a
    // second; any other is timed as NTSC.
    FillNavPacks(ps, s.frameRateCode == 3 ? 25 : 30);
    return ps;
}

// Replaces a file that is already there. The folder has to exist: a failed open leaves the stream
// in its error state, and the result is false.
bool WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// A file that can't be opened gives no bytes, just as an empty one does.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace dvdtest
