/*
 * Builds the input streams of the VCD tests, reads written images back and captures log lines.
 * Inputs come either from ffmpeg or from packs assembled byte by byte, where one header writer and
 * one padding writer serve both the still muxer and the synthetic tracks. Images are loaded whole
 * into memory, and files in them are found by walking the ISO 9660 directories from the volume
 * descriptor. Log capture swaps the process-wide handler and shares one static list of lines, so
 * only one capture may be alive at a time.
 */
#include "tests/vcd/VcdFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tools.h"
#include "vcd/VcdUtil.h"

namespace vcdtest {

// A file that cannot be opened gives an empty string, just as an empty file does; MakeStillFile
// and BinImage treat both as failure.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The size and rate options are glued onto the pattern, so it must be the bare name of a lavfi
// source that takes them. The duration is rounded to hundredths of a second.
fs::path MakeTrack(const fs::path& dir, const std::string& name, bool svcd, double seconds,
                   const std::string& pattern) {
    const fs::path out = dir / name;
    char t[32];
    std::snprintf(t, sizeof t, "%.2f", seconds);
    pixvane::test::FfmpegOnce(std::string("-f lavfi -i ") + pattern +
                                  "=size=" + (svcd ? "480x576" : "352x288") +
                                  ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t " +
                                  t + " -ac 2 -target " + (svcd ? "pal-svcd" : "pal-vcd"),
                              out);
    return out;
}

namespace {

constexpr std::size_t kPack = 2324;

// Appends 14 bytes for MPEG-2 and 12 for MPEG-1. The rate is split around marker bits that must
// stay 1: 3528 becomes 00 37 23 in the first form and 80 1B 91 in the second.
void PackHeader(std::string& p, bool mpeg2) {
    // System clock reference 0; a multiplex rate of 3528 x 50 bytes/s.
    const unsigned rate = 3528;
    if (mpeg2) {
        const uint8_t h[] = {0,
                             0,
                             1,
                             0xBA,
                             0x44,
                             0x00,
                             0x04,
                             0x00,
                             0x04,
                             0x01,
                             uint8_t(rate >> 14),
                             uint8_t(rate >> 6),
                             uint8_t((rate & 0x3F) << 2 | 3),
                             0xF8};
        p.append(reinterpret_cast<const char*>(h), sizeof h);
    } else {
        const uint8_t h[] = {0,
                             0,
                             1,
                             0xBA,
                             0x21,
                             0x00,
                             0x01,
                             0x00,
                             0x01,
                             uint8_t(0x80 | rate >> 15),
                             uint8_t(rate >> 7),
                             uint8_t((rate & 0x7F) << 1 | 1)};
        p.append(reinterpret_cast<const char*>(h), sizeof h);
    }
}

// Fills p up to exactly one pack; the 6 is the start code plus the length field. p must hold a
// single pack of at most 2318 bytes, or the unsigned subtraction wraps. With 27 bytes in p, n is
// 2291, written as 08 F3.
void Padding(std::string& p) {
    const std::size_t n = kPack - p.size() - 6;
    p += std::string("\0\0\1\xBE", 4);
    p += char(n >> 8);
    p += char(n & 0xFF);
    p.append(n, '\xFF');
}

// Packs an elementary still stream as stream 0xE2 behind a system-header pack.
std::string MuxStill(const std::string& es, bool mpeg2) {
    std::string out;
    std::string p;
    PackHeader(p, mpeg2);
    // The length field, 9, counts the bytes after it. The 80 1B 91 that follow repeat the rate
    // bytes of the MPEG-1 pack header, so a new rate must be changed in both places.
    const uint8_t sys[] = {0,    0,    1,    0xBB, 0,    9,    0x80, 0x1B,
                           0x91, 0x04, 0xE1, 0xFF, 0xE2, 0xE0, 0x2E};
    p.append(reinterpret_cast<const char*>(sys), sizeof sys);
    Padding(p);
    out += p;
    std::size_t at = 0;
    bool first = true;
    while (at < es.size()) {
        p.clear();
        PackHeader(p, mpeg2);
        std::string h;
        if (mpeg2) {
            // PTS 0.25 s on the first packet.
            h = first ? std::string("\x81\x80\x05\x21\x00\x01\xAF\xC9", 8)
                      : std::string("\x81\x00\x00", 3);
        } else {
            h = first ? std::string("\x60\x2E\x21\x00\x01\xAF\xC9", 7) : std::string("\x0F", 1);
        }
        // What the pack header, the 6 bytes of start code and length, and the packet header leave
        // over: in MPEG-1, 2299 bytes in the first packet and 2305 in later ones.
        std::size_t room = kPack - p.size() - 6 - h.size();
        std::size_t n = std::min(room, es.size() - at);
        const std::size_t left = room - n;
        if (left > 0 && left < 6) {
            // Too little room for a padding packet: stuff the header instead.
            if (mpeg2) {
                // In MPEG-2 the third header byte counts the header bytes after it, so it must
                // grow with the stuffing or a reader would take the 0xFF bytes for video.
                h[2] = char(h[2] + left);
                h.insert(h.end(), left, '\xFF');
            } else {
                // MPEG-1 stuffing goes in front of the other header fields. With 2302 bytes left
                // for a later packet, 3 stuffing bytes bring the pack to 12 + 6 + 4 + 2302 = 2324.
                h.insert(h.begin(), left, '\xFF');
            }
        }
        // Taken after the stuffing, because the packet length covers it too.
        const std::size_t len = h.size() + n;
        p += std::string("\0\0\1\xE2", 4);
        p += char(len >> 8);
        p += char(len & 0xFF);
        p += h;
        p.append(es, at, n);
        at += n;
        if (p.size() < kPack)
            Padding(p);
        out += p;
        first = false;
    }
    return out;
}

struct StillArgs {
    bool svcd;
};

// Callback for MakeOnce; ctx must point to a StillArgs. The bare video goes through a neighbouring
// .es file, which is removed once read.
bool MakeStillFile(const std::string& path, const void* ctx) {
    const bool svcd = static_cast<const StillArgs*>(ctx)->svcd;
    const std::string es = path + ".es";
    const std::string cmd = std::string(
                                "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                                "testsrc=size=704x576:rate=25 -frames:v 1 -q:v 3 -maxrate 2M "
                                "-bufsize 1835008 -c:v ") +
                            (svcd ? "mpeg2video -f mpeg2video \"" : "mpeg1video -f mpeg1video \"") +
                            es + "\"";
    if (std::system(cmd.c_str()) != 0)
        return false;
    std::string stream = ReadAll(es);
    std::remove(es.c_str());
    if (stream.empty())
        return false;
    // The sequence end code is added before muxing so that it travels inside a video packet.
    stream += std::string("\0\0\1\xB7", 4);
    std::ofstream(path, std::ios::binary) << MuxStill(stream, svcd);
    return true;
}

}  // namespace

fs::path MakeStill(const fs::path& dir, const std::string& name, bool svcd) {
    const fs::path out = dir / name;
    const StillArgs args{svcd};
    pixvane::test::MakeOnce(std::string("vcd still 704x576 v3 ") + (svcd ? "mpeg2" : "mpeg1"), out,
                            &MakeStillFile, &args);
    return out;
}

// A length that is not a whole number of 2352-byte sectors empties the image, so ok() turns false
// and Sectors() gives 0.
BinImage::BinImage(const fs::path& bin) : m_bytes(ReadAll(bin)) {
    if (m_bytes.size() % 2352)
        m_bytes.clear();
}

// User data starts after 12 sync, 4 header and 8 subheader bytes. The sector is not range-checked,
// so it must be below Sectors().
std::string BinImage::Data(uint32_t sector) const {
    return std::string(reinterpret_cast<const char*>(Raw(sector)) + 24,
                       Form2(sector) ? 2324 : 2048);
}

namespace {

// Reads the low-byte-first half of a both-endian field. The casts come before the shifts because a
// byte of 0x80 or more shifted by 24 would overflow an int.
uint32_t LE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::vector<BinImage::Entry> BinImage::List(const std::string& dir) const {
    std::vector<Entry> out;
    if (Sectors() < 17)
        return out;
    const std::string pvdData = Data(16);
    // The root directory's own record is embedded in the volume descriptor at byte 156; its extent
    // and size start the walk.
    const uint8_t* root = reinterpret_cast<const uint8_t*>(pvdData.data()) + 156;
    uint32_t extent = LE32(root + 2), size = LE32(root + 10);
    std::vector<std::string> parts;
    std::stringstream ss(dir);
    for (std::string part; std::getline(ss, part, '/');)
        if (!part.empty())
            parts.push_back(part);
    // One pass more than there are parts: for DATA/GROUP, pass 0 finds DATA in the root, pass 1
    // finds GROUP, and pass 2 returns the entries of GROUP.
    for (std::size_t level = 0; level <= parts.size(); ++level) {
        std::vector<Entry> entries;
        for (uint32_t s = 0; s < (size + 2047) / 2048 && extent + s < Sectors(); ++s) {
            const std::string d = Data(extent + s);
            const uint8_t* b = reinterpret_cast<const uint8_t*>(d.data());
            // Records do not cross sectors. A zero length byte means the rest of this sector is
            // fill, and reading goes on in the next one.
            for (std::size_t at = 0; at < 2048 && b[at];) {
                const uint8_t* r = b + at;
                Entry e;
                e.extent = LE32(r + 2);
                e.size = LE32(r + 10);
                e.directory = r[25] & 2;
                e.recordLength = r[0];
                e.name.assign(reinterpret_cast<const char*>(r + 33), r[32]);
                // The XA attributes are the last 14 bytes of a record. Without the XA signature
                // the entry keeps zero attributes and file number.
                const uint8_t* xa = r + r[0] - 14;
                if (xa[6] == 'X' && xa[7] == 'A') {
                    e.attributes = uint16_t(xa[4] << 8 | xa[5]);
                    e.fileNumber = xa[8];
                }
                // One-byte names 0 and 1 are the directory itself and its parent.
                if (!(e.name.size() == 1 && (e.name[0] == 0 || e.name[0] == 1)))
                    entries.push_back(e);
                at += r[0];
            }
        }
        if (level == parts.size())
            return entries;
        bool found = false;
        for (const Entry& e : entries)
            if (e.directory && e.name == parts[level]) {
                extent = e.extent;
                size = e.size;
                found = true;
            }
        if (!found)
            return {};
    }
    return out;
}

// The name must match exactly, version suffix included. out may be null for a plain existence
// test, and it is left alone when nothing is found.
bool BinImage::Find(const std::string& path, Entry* out) const {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const Entry& e : List(dir))
        if (e.name == name) {
            if (out)
                *out = e;
            return true;
        }
    return false;
}

std::string BinImage::FilePayload(const std::string& path) const {
    Entry e;
    if (!Find(path, &e))
        return {};
    std::string out;
    // Directory sizes count 2048 bytes per sector even for form 2, so a size of 20480 means 10
    // sectors and 23240 bytes of payload. A remainder below 2048 is not read.
    for (uint32_t k = 0; k < e.size / 2048; ++k)
        out += Data(e.extent + k);
    return out;
}

std::string RunTool(const std::string& command, int* status) {
    return pixvane::test::RunCapture(command, status);
}

// The text is searched as well as the status, since a warning need not change the exit code.
// EXPECT lets the second tool run after the first has failed.
void CheckImage(const fs::path& cue) {
    int status = 0;
    const std::string info = RunTool("vcd-info --no-banner -c \"" + cue.string() + "\"", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_EQ(info.find("WARN"), std::string::npos) << info;
    EXPECT_EQ(info.find("ERROR"), std::string::npos) << info;
    const std::string toc = RunTool("cd \"" + cue.parent_path().string() +
                                        "\" && cdrdao toc-info \"" + cue.filename().string() + "\"",
                                    &status);
    EXPECT_EQ(status, 0) << toc;
    EXPECT_EQ(toc.find("WARNING"), std::string::npos) << toc;
    EXPECT_EQ(toc.find("ERROR"), std::string::npos) << toc;
}

void KeepImage(const fs::path& bin, const fs::path& cue, const std::string& sub) {
    CheckImage(cue);
    pixvane::test::KeepForLooking(bin, sub);
    pixvane::test::KeepForLooking(cue, sub);
}

// Rounds up to whole packs: 2325 bytes become 4648, while 4648 or 0 stay as they are.
std::string Padded(const std::string& stream) {
    std::string s = stream;
    s.resize((s.size() + kPack - 1) / kPack * kPack, '\0');
    return s;
}

namespace {

// Spreads a 33-bit count of 90 kHz ticks over five bytes as 3, 15 and 15 bits, each group closed
// by a marker bit. With prefix 2, 0.25 s is 22500 ticks and gives 21 00 01 AF C9, the stamp
// MuxStill writes by hand.
void PutTime(std::string& out, int prefix, double seconds) {
    const uint64_t t = static_cast<uint64_t>(seconds * 90000 + 0.5);
    out += char(prefix << 4 | ((t >> 29) & 0x0E) | 1);
    out += char((t >> 22) & 0xFF);
    out += char(((t >> 14) & 0xFE) | 1);
    out += char((t >> 7) & 0xFF);
    out += char(((t << 1) & 0xFE) | 1);
}

}  // namespace

std::string Pack(const PackSpec& pack) {
    std::string p;
    PackHeader(p, pack.version == 2);
    std::string h;
    // System headers and padding packets have no packet header fields, so their payload follows
    // the length directly.
    if (pack.stream != 0xBB && pack.stream != 0xBE) {
        if (pack.version == 2) {
            h = std::string("\x81", 1);
            h += char(pack.hasTime ? 0x80 : 0x00);
            h += char(pack.hasTime ? 5 : 0);
            if (pack.hasTime)
                PutTime(h, 2, pack.time);
        } else if (pack.hasTime) {
            PutTime(h, 2, pack.time);
        } else {
            h = "\x0F";
        }
    }
    const std::size_t len = h.size() + pack.payload.size();
    p += std::string("\0\0\1", 3);
    p += char(pack.stream);
    p += char(len >> 8);
    p += char(len & 0xFF);
    p += h;
    p += pack.payload;
    // Padding needs 6 bytes for its own header; a smaller gap is filled with zeros by the resize.
    // The resize also cuts an oversized payload, though the length field keeps the full count.
    if (pack.padding && p.size() + 6 <= kPack)
        Padding(p);
    p.resize(kPack, '\0');
    return p;
}

std::string SequenceHeader(int width, int height, int rateCode) {
    std::string s("\0\0\1\xB3", 4);
    // Width and height are 12 bits each and share the middle byte: 352x288 gives 16 01 20.
    s += char(width >> 4);
    s += char((width & 0x0F) << 4 | height >> 8);
    s += char(height & 0xFF);
    s += char(0x10 | rateCode);  // square pels
    // 1150 kbit/s (2875 x 400), marker, VBV 20 x 16 kbit, not constrained, no matrices.
    const unsigned rate = 2875, vbv = 20;
    s += char(rate >> 10);
    s += char((rate >> 2) & 0xFF);
    s += char((rate & 3) << 6 | 0x20 | vbv >> 5);
    s += char((vbv & 0x1F) << 3);
    return s;
}

std::string GopHeader(int seconds) {
    // Minutes start at bit 13, the marker is bit 12 and seconds start at bit 6. Hours stay zero as
    // long as the time is below 3600 s. 61 s gives 0x3040, written as 00 18 20 40 with the
    // closed-GOP bit.
    const uint32_t tc = uint32_t(seconds / 60) << 13 | 1u << 12 | uint32_t(seconds % 60) << 6;
    std::string s("\0\0\1\xB8", 4);
    s += char(tc >> 17);
    s += char(tc >> 9);
    s += char(tc >> 1);
    s += char((tc & 1) << 7 | 0x40);
    return s;
}

std::string Picture(int codingType) {
    std::string s("\0\0\1\0", 4);
    s += char(0);
    // The type sits below the last two bits of the temporal reference, which is 0 here; 1 is an
    // I-picture and 2 a P-picture.
    s += char(codingType << 3);
    s += std::string("\xFF\xF8", 2);
    return s;
}

std::string ScanInfoUserData() {
    std::string s("\0\0\1\xB2", 4);
    s += char(0x10);
    // 14 covers the two leading bytes and the twelve zeros, so they change together.
    s += char(14);
    s += std::string(12, '\0');
    return s;
}

std::string SynthTrack(uint32_t packets, int version, double seconds, bool audioLast, int width,
                       int height) {
    std::string s;
    for (uint32_t k = 0; k < packets; ++k) {
        // A lone pack counts as first, not last: it stays video with time 0, and seconds and
        // audioLast have no effect. Packs in between carry no time stamp.
        const bool last = k + 1 == packets && packets > 1;
        if (k == 0)
            s += Pack({version, 0xE0, true, 0.0,
                       SequenceHeader(width, height, height % 288 == 0 ? 3 : 4) + GopHeader(0) +
                           Picture(1)});
        else if (last && audioLast)
            s += Pack({version, 0xC0, true, seconds, std::string("\xFF\xFD\x80\x04", 4)});
        else
            s += Pack({version, 0xE0, last, seconds, Picture(2)});
    }
    return s;
}

long long MemorySource::DoRead(void* buffer, std::size_t bytes) {
    // DoSeek accepts any position, so the end is tested before the subtraction, which would
    // otherwise wrap. Reads at or past the end return 0, and those near it come up short.
    const std::size_t n =
        m_at >= m_bytes.size() ? 0 : std::min<std::size_t>(bytes, m_bytes.size() - m_at);
    std::memcpy(buffer, m_bytes.data() + m_at, n);
    m_at += n;
    return static_cast<long long>(n);
}

std::unique_ptr<VcdMpegSource> MemoryMpeg(const std::string& bytes) {
    return std::make_unique<VcdMpegSource>(std::make_unique<MemorySource>(bytes));
}

namespace {

VcdLogHandler g_previous = nullptr;

// The handler carries no context pointer, which is why the lines live in a static list and not in
// the LogCapture object.
void Capture(int level, const char* text) {
    LogCapture::Lines().push_back({level, text});
}

}  // namespace

// Old lines are dropped before the handler goes in, so each capture starts empty. They stay
// readable after the destructor.
LogCapture::LogCapture() {
    Lines().clear();
    g_previous = VcdSetLogHandler(&Capture);
}

LogCapture::~LogCapture() {
    VcdSetLogHandler(g_previous);
}

std::vector<LogCapture::Line>& LogCapture::Lines() {
    static std::vector<Line> lines;
    return lines;
}

// The level must match exactly, while part may stand anywhere in the text. Empty lines never
// match, even for an empty part.
bool LogCapture::Has(int level, const std::string& part) const {
    for (const Line& l : Lines())
        if (l.level == level && !l.text.empty() && l.text.find(part) != std::string::npos)
            return true;
    return false;
}

}  // namespace vcdtest
