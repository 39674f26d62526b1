/*
 * Cuts an MPEG program stream into packets that each fit the data of one form 2 sector, and finds
 * out what the stream holds. Both Scan and GetPacket go through ReadNext, which keeps a look-ahead
 * of one packet's size and has PacketParser say how many of those bytes belong to the next packet.
 * Scan has to come first: it walks the stream to count packets and collect formats, times and
 * access points, and GetPacket checks and adjusts its packets by those results. The cursor only
 * runs forward, so going back means starting over.
 */
#include "vcd/VcdMpeg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vcd/VcdUtil.h"

int VcdPacketInfo::Class() const {
    if (video[0] || video[1] || video[2])
        return VCD_PACKET_VIDEO;
    if (audio[0] || audio[1] || audio[2])
        return VCD_PACKET_AUDIO;
    if (zero)
        return VCD_PACKET_EMPTY;
    if (ogt[0] || ogt[1] || ogt[2] || ogt[3])
        return VCD_PACKET_OGT;
    if (systemHeader || padding)
        return VCD_PACKET_SYSTEM;
    return VCD_PACKET_INVALID;
}

int VcdVideoFormat(const VcdVideoInfo& v) {
    // The tolerance of 0.01 keeps neighbouring rates apart: 30 differs from 30000/1001 by about
    // 0.03, so 352x240 at exactly 30 gives 0.
    auto rate = [&](double r) { return std::fabs(v.frameRate - r) < 0.01; };
    if (v.hsize == 352 && v.vsize == 288 && rate(25))
        return 1;
    if (v.hsize == 352 && v.vsize == 240 && rate(30000.0 / 1001))
        return 2;
    if (v.hsize == 352 && v.vsize == 240 && rate(24000.0 / 1001))
        return 3;
    if (v.hsize == 480 && v.vsize == 576 && rate(25))
        return 4;
    if (v.hsize == 480 && v.vsize == 480 && rate(30000.0 / 1001))
        return 5;
    return 0;
}

namespace {

uint32_t BE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

double TimeStamp(const uint8_t* b) {
    // The 33 bits are spread over five bytes as 3, 8, 7, 8 and 7 bits, with marker bits between
    // them. The bytes 21 00 05 BF 21 give 65536 + 24448 + 16 = 90000, which is 1 second.
    const uint64_t t = uint64_t((b[0] >> 1) & 7) << 30 | uint64_t(b[1]) << 22 |
                       uint64_t(b[2] >> 1) << 15 | uint64_t(b[3]) << 7 | (b[4] >> 1);
    return double(t) / 90000.0;
}

// The next 00 00 01 at or after `from`, or `end`.
std::size_t FindStartCode(const uint8_t* p, std::size_t from, std::size_t end) {
    // The search looks for the 01 byte and then checks the two bytes before it. It begins two
    // bytes in, so zeros that lie before from cannot become part of a match.
    std::size_t i = from + 2;
    while (i < end) {
        const void* hit = std::memchr(p + i, 1, end - i);
        if (!hit)
            return end;
        i = static_cast<std::size_t>(static_cast<const uint8_t*>(hit) - p);
        if (p[i - 1] == 0 && p[i - 2] == 0)
            return i - 2;
        ++i;
    }
    return end;
}

const double kPelAspect[16] = {0.0,    1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                               0.9375, 0.9815, 1.0255, 1.0695, 1.125,  1.1575, 1.2015, 0.0};
const double kFrameRate[16] = {
    0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60, 0, 0, 0, 0, 0, 0, 0};
const int kAudioKbit[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
};

// One pass over a chunk. `info` collects what the scan learns of the stream
// (null when packets are only handed out); `analyse` walks video payloads.
class PacketParser {
public:
    PacketParser(VcdPacketInfo& pkt, VcdMpegInfo* info, int& version, bool analyse)
        : m_pkt(pkt), m_info(info), m_version(version), m_analyse(analyse) {}

    // Bytes consumed; 0 with pkt.invalid for a packet that does not parse.
    std::size_t Parse(const uint8_t* p, std::size_t n) {
        m_pkt = VcdPacketInfo();
        if (std::all_of(p, p + n, [](uint8_t b) { return b == 0; })) {
            m_pkt.zero = true;
            return n;
        }
        if (n < 4 || BE32(p) != 0x1BA)
            return Invalid();
        std::size_t pos = 0;
        while (pos + 4 <= n) {
            const uint32_t code = BE32(p + pos);
            if ((code >> 8) != 1) {
                // After four zero bytes a start code cannot begin at the next position, but it may
                // begin with the last two of them, hence a step of 2 and no more.
                pos += code == 0 ? 2 : 1;
                continue;
            }
            const int id = code & 0xFF;
            if (id == 0xBA) {
                // A packet runs from one pack header up to the next, and that next header stays in
                // the look-ahead for the following call.
                if (pos > 0)
                    return pos;  // the next pack
                const std::size_t size = PackHeader(p + pos, n - pos);
                if (size == 0)
                    return Invalid();
                pos += size;
            } else if (id == 0xB9) {
                m_pkt.programEnd = true;
                pos += 4;
            } else if (id == 0xBB || id == 0xBD || id == 0xBE || (id >= 0xC0 && id <= 0xC2) ||
                       (id >= 0xE0 && id <= 0xE2)) {
                if (pos + 6 > n)
                    return Invalid();
                const std::size_t end = pos + 6 + (std::size_t(p[pos + 4]) << 8 | p[pos + 5]);
                if (end > n)
                    return Invalid();
                Unit(p, pos, end, id);
                pos = end;
            } else if (id == 0x00) {
                // The zero after the 01 may itself open the next start code, as in 00 00 01 00 00
                // 01 BA, so only three bytes are passed.
                pos += 3;
            } else {
                pos += 4;
            }
        }
        return n;
    }

private:
    std::size_t Invalid() {
        m_pkt.invalid = true;
        return 0;
    }

    std::size_t PackHeader(const uint8_t* p, std::size_t n) {
        if (n < 5)
            return 0;
        // An MPEG-2 pack header begins with bits 01 and takes 14 bytes plus up to 7 of stuffing;
        // an MPEG-1 header begins with 0010 and takes 12. A chunk too short for its header gives
        // 0, which Parse turns into an invalid packet.
        if ((p[4] & 0xC0) == 0x40) {
            if (n < 14 || n < 14u + (p[13] & 7))
                return 0;
            SetVersion(2, (int64_t(p[10]) << 14 | int64_t(p[11]) << 6 | p[12] >> 2));
            return 14 + (p[13] & 7);
        }
        if ((p[4] & 0xF0) == 0x20) {
            if (n < 12)
                return 0;
            SetVersion(1, (int64_t(p[9] & 0x7F) << 15 | int64_t(p[10]) << 7 | p[11] >> 1));
            return 12;
        }
        return 4;
    }

    void SetVersion(int version, int64_t rate) {
        // The first pack header settles the version, while the mux rate is that of the latest one.
        // The field counts 50 bytes per second, so 3528 becomes 3528 * 400 = 1411200 bits per
        // second.
        if (m_version == 0)
            m_version = version;
        if (m_info) {
            if (m_info->version == 0)
                m_info->version = version;
            m_info->muxRate = rate * 400;
        }
    }

    void Unit(const uint8_t* p, std::size_t pos, std::size_t end, int id) {
        if (id == 0xBB) {
            m_pkt.systemHeader = true;
            for (std::size_t e = pos + 12; e + 3 <= end && (p[e] & 0x80); e += 3)
                MarkStream(p[e]);
            return;
        }
        if (id == 0xBE) {
            m_pkt.padding = true;
            return;
        }
        const std::size_t payload = Header(p, pos + 6, end);
        if (id == 0xBD) {
            if (payload < end) {
                int sub = p[payload];
                if (sub == 0x70 && payload + 1 < end)
                    sub = p[payload + 1];
                if (sub >= 0 && sub <= 3) {
                    m_pkt.ogt[sub] = true;
                    if (m_info)
                        m_info->ogt[sub] = true;
                }
            }
            return;
        }
        if (id >= 0xC0 && id <= 0xC2) {
            m_pkt.audio[id - 0xC0] = true;
            if (m_info) {
                VcdAudioInfo& a = m_info->audio[id - 0xC0];
                a.seen = true;
                if (a.layer == 0 && payload < end)
                    AudioHeader(p + payload, end - payload, a);
            }
            return;
        }
        m_pkt.video[id - 0xE0] = true;
        if (m_analyse && payload < end)
            Video(p, payload, end, id - 0xE0);
    }

    void MarkStream(int id) {
        if (id >= 0xE0 && id <= 0xE2)
            m_pkt.video[id - 0xE0] = true;
        else if (id >= 0xC0 && id <= 0xC2)
            m_pkt.audio[id - 0xC0] = true;
        else if (id == 0xBE)
            m_pkt.padding = true;
    }

    // The packet header of an audio, video or private unit; gives the
    // payload start and notes the time stamp.
    std::size_t Header(const uint8_t* p, std::size_t q, std::size_t end) {
        // Top bits of 10 mark the MPEG-2 form. Its third byte gives the length of the optional
        // fields that follow, and these begin with the time stamp when the two flag bits are 2 or
        // 3.
        if (q < end && (p[q] & 0xC0) == 0x80) {
            if (q + 3 > end)
                return end;
            const std::size_t payload = q + 3 + p[q + 2];
            if ((p[q + 1] >> 6) >= 2 && q + 8 <= end)
                Time(TimeStamp(p + q + 3));
            return std::min(payload, end);
        }
        // The MPEG-1 form is read in stream order: stuffing bytes of FF, an optional two-byte
        // buffer field that begins with bits 01, then 2x for one time stamp, 3x for two, or 0F for
        // none. Of two stamps only the first is used.
        while (q < end && p[q] == 0xFF)
            ++q;
        if (q < end && (p[q] & 0xC0) == 0x40)
            q += 2;
        if (q >= end)
            return end;
        if ((p[q] & 0xF0) == 0x20 && q + 5 <= end) {
            Time(TimeStamp(p + q));
            return q + 5;
        }
        if ((p[q] & 0xF0) == 0x30 && q + 10 <= end) {
            Time(TimeStamp(p + q));
            return q + 10;
        }
        if (p[q] == 0x0F)
            return q + 1;
        VcdLog(VCD_LOG_ERROR, "packet header of unknown form (byte 0x%02x)", p[q]);
        return end;
    }

    void Time(double t) {
        if (!m_pkt.hasTime) {
            m_pkt.hasTime = true;
            m_pkt.time = t;
        }
        // Both the smallest and the largest time are tracked, because time stamps belong to the
        // order of display and need not rise through the stream.
        if (m_info) {
            if (!m_info->hasTime) {
                m_info->hasTime = true;
                m_info->minTime = m_info->maxTime = t;
            }
            m_info->minTime = std::min(m_info->minTime, t);
            m_info->maxTime = std::max(m_info->maxTime, t);
        }
    }

    static void AudioHeader(const uint8_t* p, std::size_t n, VcdAudioInfo& a) {
        for (std::size_t i = 0; i + 4 <= n; ++i) {
            if (p[i] != 0xFF || (p[i + 1] & 0xF0) != 0xF0)
                continue;
            if (!(p[i + 1] & 0x08))
                return;  // not MPEG-1 audio
            // Codes 3, 2 and 1 stand for layers 1, 2 and 3. For layer 2 the bit rate index 11
            // gives 224 and a bitRate of 224 * 1024 = 229376, so a limit compared with it has to
            // count in 1024s too.
            const int code = (p[i + 1] >> 1) & 3;
            if (code == 0)
                return;
            a.layer = 4 - code;
            a.bitRate = kAudioKbit[a.layer - 1][p[i + 2] >> 4] * 1024;
            static const int kRate[4] = {44100, 48000, 32000, 0};
            a.samplingFrequency = kRate[(p[i + 2] >> 2) & 3];
            a.mode = (p[i + 3] >> 6) + 1;
            return;
        }
    }

    void Video(const uint8_t* p, std::size_t payload, std::size_t end, int stream) {
        std::size_t seqAt = 0, gopAt = 0, iAt = 0;
        bool seq = false, gop = false, intra = false, seqAtStart = false;
        for (std::size_t j = FindStartCode(p, payload, end); j + 4 <= end;
             j = FindStartCode(p, j + 3, end)) {
            const int code = p[j + 3];
            if (code == 0x00) {
                if (!intra && j + 6 <= end && ((p[j + 5] >> 3) & 7) == 1) {
                    intra = true;
                    iAt = j;
                }
            } else if (code == 0xB2) {
                UserData(p, j + 4, FindStartCode(p, j + 4, end));
            } else if (code == 0xB3) {
                if (!seq) {
                    seq = true;
                    seqAt = j;
                    seqAtStart = j == payload;
                }
                // The first sequence header that lies complete within a payload sets the format of
                // the stream. One cut off by the end of the payload is passed over, and a later
                // packet can supply it.
                if (m_info && !m_info->video[stream].seen && j + 12 <= end)
                    SequenceHeader(p + j, m_info->video[stream]);
            } else if (code == 0xB8) {
                if (!gop) {
                    gop = true;
                    gopAt = j;
                }
                if (j + 8 <= end) {
                    const uint32_t tc = uint32_t(p[j + 4]) << 17 | uint32_t(p[j + 5]) << 9 |
                                        uint32_t(p[j + 6]) << 1 | p[j + 7] >> 7;
                    m_pkt.hasGop = true;
                    m_pkt.gop[0] = (tc >> 19) & 0x1F;
                    m_pkt.gop[1] = (tc >> 13) & 0x3F;
                    m_pkt.gop[2] = (tc >> 6) & 0x3F;
                    m_pkt.gop[3] = tc & 0x3F;
                }
            }
        }
        if (!m_pkt.hasTime || !intra || (m_version != 1 && m_version != 2) || m_pkt.accessKind)
            return;
        if (seq && gop && seqAt < gopAt && gopAt < iAt)
            m_pkt.accessKind = seqAtStart ? 4 : 3;
        else if (gop && gopAt < iAt)
            m_pkt.accessKind = 2;
        else
            m_pkt.accessKind = 1;
        m_pkt.accessStream = stream;
    }

    void UserData(const uint8_t* p, std::size_t from, std::size_t end) {
        if (from + 4 > end)
            return;
        for (std::size_t r = from; r + 2 <= end;) {
            const int tag = p[r], len = p[r + 1];
            // The length counts the tag and length bytes themselves, so a value below 2 is
            // refused; with 0 the loop would not move forward.
            if (tag == 0 || len < 2 || r + len > end)
                return;
            if (tag == 0x10 && len == 14) {
                m_pkt.scanInfo = static_cast<int>(r);
                return;
            }
            if (tag != 0x11)
                return;
            r += len;
        }
    }

    static void SequenceHeader(const uint8_t* p, VcdVideoInfo& v) {
        v.seen = true;
        v.hsize = p[4] << 4 | p[5] >> 4;
        v.vsize = (p[5] & 0x0F) << 8 | p[6];
        v.pelAspect = kPelAspect[p[7] >> 4];
        v.frameRate = kFrameRate[p[7] & 0x0F];
        v.bitRate = int64_t(uint32_t(p[8]) << 10 | uint32_t(p[9]) << 2 | p[10] >> 6) * 400;
        v.vbvSize = ((p[10] & 0x1F) << 5 | p[11] >> 3) * 16384;
        v.constrained = (p[11] >> 2) & 1;
    }

    VcdPacketInfo& m_pkt;
    VcdMpegInfo* m_info;
    int& m_version;
    bool m_analyse;
};

}  // namespace

VcdMpegSource::VcdMpegSource(std::unique_ptr<VcdSourceStream> stream)
    : m_stream(std::move(stream)) {}

VcdMpegSource::~VcdMpegSource() = default;

void VcdMpegSource::Close() {
    if (m_stream)
        m_stream->Close();
    m_aheadSize = 0;
    m_atEnd = false;
    m_next = 0;
}

// Parses the packet at the cursor into `packet` (zero-padded); -1 at the end
// of the stream or when it fails to read, -2 for a packet that does not parse.
int VcdMpegSource::ReadNext(uint8_t* packet, VcdPacketInfo& info, VcdMpegInfo* accumulate,
                            bool analyse) {
    if (!m_atEnd && m_aheadSize < kVcdForm2Data) {
        const long long n = m_stream->Read(m_ahead + m_aheadSize, 1, kVcdForm2Data - m_aheadSize);
        if (n < 0)
            return -1;
        m_aheadSize += static_cast<std::size_t>(n);
        // A short read is taken as the end of the stream, so Read has to fill the request whenever
        // it can. What is left in m_ahead is still handed out by later calls.
        m_atEnd = m_aheadSize < kVcdForm2Data;
    }
    if (m_aheadSize == 0)
        return -1;
    PacketParser parser(info, accumulate, m_version, analyse);
    const std::size_t used = parser.Parse(m_ahead, m_aheadSize);
    if (info.invalid)
        return -2;
    std::memcpy(packet, m_ahead, used);
    // A pack shorter than the packet is filled up with zeros. After a pack of 2048 bytes, the
    // bytes read beyond it move to the front and the next call tops them up.
    std::memset(packet + used, 0, kVcdForm2Data - used);
    std::memmove(m_ahead, m_ahead + used, m_aheadSize - used);
    m_aheadSize -= used;
    ++m_next;
    return 0;
}

int VcdMpegSource::Scan(bool strict, bool /*updateScanOffsets*/) {
    if (m_scanned)
        return m_info.packets ? 0 : -1;
    if (!m_stream)
        return -1;
    Close();
    if (m_stream->Seek(0) != 0)
        return -1;
    VcdMpegInfo info;
    uint8_t packet[kVcdForm2Data];
    for (;;) {
        VcdPacketInfo pkt;
        const int r = ReadNext(packet, pkt, &info, true);
        if (r == -2) {
            if (info.packets == 0)
                VcdLog(VCD_LOG_ERROR, "the stream does not begin with a pack");
            else
                VcdLog(VCD_LOG_WARN, "the stream ends in a packet that does not parse (packet %u)",
                       info.packets);
            break;
        }
        if (r != 0)
            break;
        if (pkt.accessKind >= 3 || (pkt.accessKind && !strict)) {
            VcdVideoInfo& v = info.video[pkt.accessStream];
            // Points whose time falls back are left out, so the list is in order of packet and of
            // time. UpdateScanOffsets relies on both when it searches the list and stops early.
            if (v.accessPoints.empty() || pkt.time >= v.lastAccessTime) {
                v.accessPoints.push_back({info.packets, pkt.time});
                v.lastAccessTime = pkt.time;
            }
        }
        ++info.packets;
    }
    Close();
    info.playingTime = info.hasTime ? info.maxTime - info.minTime : 0;
    // The smallest time is known only after the loop, so the points are shifted here. GetPacket
    // subtracts the same amount from its packets, which keeps the two comparable.
    for (VcdVideoInfo& v : info.video) {
        for (VcdAccessPoint& a : v.accessPoints)
            a.time -= info.minTime;
        v.lastAccessTime -= info.minTime;
    }
    m_info = std::move(info);
    m_scanned = true;
    return m_info.packets ? 0 : -1;
}

int VcdMpegSource::GetPacket(uint32_t n, uint8_t* buffer, VcdPacketInfo* info,
                             bool updateScanOffsets) {
    if (n >= m_info.packets) {
        VcdLog(VCD_LOG_ERROR, "packet %u requested of a stream of %u packets", n, m_info.packets);
        return -1;
    }
    // Repeating the last packet also counts as going back: after packet 500 m_next is 501, and
    // asking for 500 again reads 501 packets from the start. Callers should ask in rising order.
    if (n < m_next)
        Close();  // restart at the beginning
    VcdPacketInfo local;
    VcdPacketInfo& pkt = info ? *info : local;
    // Video payloads are analysed only when offsets are to be rewritten, so in other calls the
    // scanInfo, GOP and access fields of info stay unset.
    const bool scanOffsets = updateScanOffsets && m_info.version == 2;
    while (m_next <= n) {
        if (ReadNext(buffer, pkt, nullptr, scanOffsets) != 0) {
            VcdLog(VCD_LOG_ERROR, "packet %u of the stream cannot be read", m_next);
            return -1;
        }
    }
    if (pkt.hasTime)
        pkt.time -= m_info.minTime;
    if (scanOffsets && pkt.scanInfo >= 0)
        UpdateScanOffsets(n, buffer, pkt);
    return 0;
}

void VcdMpegSource::UpdateScanOffsets(uint32_t n, uint8_t* packet, const VcdPacketInfo& pkt) {
    const int stream = pkt.video[2] ? 2 : pkt.video[1] ? 1 : 0;
    const std::vector<VcdAccessPoint>& aps = m_info.video[stream].accessPoints;
    // Access points around the packet: [before, after).
    const auto after =
        std::upper_bound(aps.begin(), aps.end(), n,
                         [](uint32_t v, const VcdAccessPoint& a) { return v < a.packet; });
    // A packet that is itself an access point belongs to neither side: with points at packets 0,
    // 20 and 40 and n = 20, the neighbours are 0 and 40.
    auto before = after;
    while (before != aps.begin() && (before - 1)->packet >= n)
        --before;
    double t = 0;
    if (pkt.hasTime) {
        t = pkt.time;
    } else if (before != aps.begin() && after != aps.end()) {
        const VcdAccessPoint& a = *(before - 1);
        const VcdAccessPoint& b = *after;
        // With a at packet 100 and 2.0 seconds and b at packet 140 and 2.4 seconds, packet 110
        // gets 2.1. a lies before n and b after it, so the divisor cannot be 0.
        t = a.time + (b.time - a.time) * double(n - a.packet) / double(b.packet - a.packet);
    } else if (before != aps.begin()) {
        t = (before - 1)->time;
    } else if (after != aps.end()) {
        t = after->time;  // before the first access point: take its time
    }
    // Positions are packet numbers within the stream, not sectors of the disc. A missing neighbour
    // is written as FF FF FF, a missing jump as the packet's own position. Code that reads a
    // position back has to mask the top bits set in the last two bytes.
    auto put = [&](int at, const VcdAccessPoint* a, bool orSelf) {
        uint8_t* f = packet + pkt.scanInfo + at;
        if (!a && !orSelf) {
            f[0] = f[1] = f[2] = 0xFF;
            return;
        }
        VcdMsf(a ? a->packet : n, f);
        f[1] |= 0x80;
        f[2] |= 0x80;
    };
    put(2, before != aps.begin() ? &*(before - 1) : nullptr, false);
    put(5, after != aps.end() ? &*after : nullptr, false);
    // Finds the farthest point less than 10 seconds back: with t = 25 and points at 12, 16 and 20
    // seconds, it is the one at 16.
    const VcdAccessPoint* back = nullptr;
    for (auto it = aps.begin(); it != before; ++it)
        if (it->time > t - 10) {
            back = &*it;
            break;
        }
    // Finds the last point less than 10 seconds ahead: with t = 25 and points at 30, 34 and 36
    // seconds, it is the one at 34.
    const VcdAccessPoint* forward = nullptr;
    for (auto it = after; it != aps.end() && it->time < t + 10; ++it)
        forward = &*it;
    put(8, back, true);
    put(11, forward, true);
}
