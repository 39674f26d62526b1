/*
 * Reads a DVD program stream twice: once to learn its structure, once to copy it to the VOB files
 * with corrected navigation packs. Scan builds one LDvdVobu per navigation pack, gathers stream
 * attributes from the other packs and ends in AssignCells, which maps the cells to VOBUs. CopyTo
 * rereads the same file and matches its navigation packs by position to the VOBUs from Scan, so
 * Scan has to run first with the final start sector. Every pack then goes to
 * LDvdVobOut::WritePack, which buffers it, splits the output into parts and counts VOB ids. Errors
 * travel back as nonzero DVDERR codes.
 */
#include "output/dvd/DvdTrack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "output/dvd/Dvd.h"
#include "output/dvd/DvdError.h"
#include "output/dvd/StatusUpdate.h"
#include "platform/codec/DvdTime.h"
#include "platform/codec/NavPack.h"
#include "platform/win/AtomicFile.h"

namespace nav = pixvane::codec::nav;

namespace {

constexpr int kPack = sizeof(nav::NAV_PACK);
// Stream attributes are read from the first packs only; presence is
// registered from every pack.
constexpr int kAnalysedPacks = 5000;
// Packs are read and written in runs of this many bytes.
constexpr std::size_t kIoChunk = 1u << 20;

// The 90 kHz base of a pack header's system clock reference, MPEG-2 or
// MPEG-1 form.
uint64_t PackScr(const uint8_t* p) {
    // MPEG-2 headers carry 01 in the top two bits of byte 4. The masks drop the marker bits that
    // split the 33-bit value into bits 32..30, 29..15 and 14..0; the 27 MHz extension that follows
    // is left out.
    if ((p[4] & 0xC0) == 0x40)
        return uint64_t(p[4] & 0x38) << 27 | uint64_t(p[4] & 0x03) << 28 | uint64_t(p[5]) << 20 |
               uint64_t(p[6] & 0xF8) << 12 | uint64_t(p[6] & 0x03) << 13 | uint64_t(p[7]) << 5 |
               uint64_t(p[8] >> 3);
    // MPEG-1 holds the same three groups without an extension, each ended by a marker bit, hence
    // the shifts by one.
    return uint64_t(p[4] & 0x0E) << 29 | uint64_t(p[5]) << 22 | uint64_t(p[6] >> 1) << 15 |
           uint64_t(p[7]) << 7 | uint64_t(p[8] >> 1);
}

// Reads at the fixed offsets of NAV_PACK without a length check, so the caller must hold a full
// pack. Scan and CopyTo both reject short ones first.
bool IsNavPack(const uint8_t* p) {
    static const uint8_t bb[4] = {0, 0, 1, 0xBB}, bf[4] = {0, 0, 1, 0xBF};
    const nav::NAV_PACK& n = nav::NavPackAt(p);
    // A navigation pack is known by its layout: a system header followed by two private stream 2
    // packets (0xBF), the PCI and then the DSI. An ordinary pack lacks at least one of these start
    // codes at these places.
    return std::memcmp(n.system_header, bb, 4) == 0 &&
           std::memcmp(n.pci_header.start_code, bf, 4) == 0 &&
           std::memcmp(n.dsi_header.start_code, bf, 4) == 0;
}

// Reads a track file in large runs and hands it out pack by pack.
class PackReader {
public:
    ~PackReader() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Open(const std::string& path) {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        struct stat st;
        // An unknown size stays -1, which turns off both the progress reports and the check for a
        // file that ended early.
        m_size = ::fstat(m_fd, &st) == 0 ? st.st_size : -1;
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        m_buf.reset(new uint8_t[kIoChunk]);
        return true;
    }
    // Bytes of the next pack (kPack, fewer at the end, 0 at the end of the
    // file, -1 when a read failed); *pack points to them.
    int Next(const uint8_t** pack) {
        // A full buffer holds a whole number of packs (1048576 / 2048 = 512), so no pack straddles
        // two fills and a short one can occur only at the end of the file. The pointer handed out
        // is valid until the call that refills the buffer.
        if (m_pos >= m_len) {
            if (m_eof)
                return 0;
            if (!Fill())
                return -1;
            // A file that ends exactly on a buffer boundary is noticed here: the previous fill was
            // complete, and this one finds nothing.
            if (m_len == 0)
                return 0;
        }
        std::size_t n = m_len - m_pos < std::size_t(kPack) ? m_len - m_pos : std::size_t(kPack);
        *pack = m_buf.get() + m_pos;
        m_pos += n;
        m_read += static_cast<long long>(n);
        return static_cast<int>(n);
    }
    long long Size() const { return m_size; }
    long long BytesRead() const { return m_read; }
    bool Failed() const { return m_failed; }

private:
    // Loops until the buffer is full or the file ends, because read() may return fewer bytes than
    // asked. Stopping at a partial read would break the whole-pack alignment that Next relies on.
    bool Fill() {
        m_pos = m_len = 0;
        while (m_len < kIoChunk) {
            ssize_t n = ::read(m_fd, m_buf.get() + m_len, kIoChunk - m_len);
            if (n < 0) {
                // A signal interrupted the call before any data came, so it is simply repeated.
                if (errno == EINTR)
                    continue;
                m_failed = true;
                return false;
            }
            if (n == 0) {
                m_eof = true;
                break;
            }
            m_len += static_cast<std::size_t>(n);
        }
        return true;
    }

    int m_fd = -1;
    long long m_size = -1;
    long long m_read = 0;
    std::unique_ptr<uint8_t[]> m_buf;
    std::size_t m_pos = 0, m_len = 0;
    bool m_eof = false, m_failed = false;
};

// Reports the share of the file read so far when it changed; false to stop.
class ReadProgress {
public:
    // The sink may be null; Report then lets the work go on without ever asking for a stop.
    ReadProgress(IStatusUpdate* sink, long long size) : m_sink(sink), m_size(size) {}
    bool Report(long long bytes) {
        if (!m_sink || m_size <= 0)
            return true;
        // Rounds to the nearest percent. With 1000 packs, packs 1 to 4 give 0 and pack 5 gives 0.5
        // + 0.5 = 1, so the sink is called twice in those five packs.
        int pct = static_cast<int>(bytes * 100.0 / static_cast<double>(m_size) + 0.5);
        if (pct == m_last)
            return true;
        m_last = pct;
        return m_sink->SetProgress(pct) != 0;
    }

private:
    IStatusUpdate* m_sink;
    long long m_size;
    // Starts below any real percentage so that the first result, even 0, is reported. The sink can
    // cancel only when it is called, that is when the percentage changes.
    int m_last = -1;
};

// Returns the first id of the range an id falls in, which doubles as the name of its coding type:
// 0x80 AC-3, 0x88 DTS, 0xA0 LPCM, 0xC0 MPEG audio. Anything else gives -1.
int AudioType(int id) {
    if (id >= 0x80 && id <= 0x87)
        return 0x80;
    if (id >= 0x88 && id <= 0x8F)
        return 0x88;
    if (id >= 0xA0 && id <= 0xAF)
        return 0xA0;
    if (id >= 0xC0 && id <= 0xDF)
        return 0xC0;
    return -1;
}

}  // namespace

int DvdAudioStreamNumber(int id) {
    // For example 0x8A is of type 0x88, so its number is 2. An id of no known type also yields 0,
    // the same as the first stream of a type.
    int type = AudioType(id);
    return type < 0 ? 0 : id - type;
}

// ---- LDvdTrack ----

struct LDvdTrack::Analysis {
    // Start-code search over the video bytes of the analysed packs.
    int zeros = 0;
    // Besides B3 and B5 this takes two marks: -1 for no start code pending, and -2 when 00 00 01
    // has been seen and the next byte is the code. The state outlives a call because a header may
    // be split over two packs.
    int code = -1;  // start code whose parameter bytes are being collected
    int need = 0;   // parameter bytes still wanted
    uint8_t param[4] = {};
    int got = 0;
};

LDvdTrack::LDvdTrack(const char* p) : path(p ? p : "") {
    // A track begins with one cell at time 0, so that even without further cells its VOBUs have a
    // cell to belong to.
    cells = new LDvdCell(this, 0.0, DVD_CELL_PROGRAM | DVD_CELL_CHAPTER);
}

// The vector holds plain pointers and would not delete the VOBUs; they are also chained as a list,
// which is released from its first node.
LDvdTrack::~LDvdTrack() {
    LLinkedList::FreeList(cells);
    if (!vobus.empty())
        LLinkedList::FreeList(vobus.front());
}

void LDvdTrack::AddCell(LDvdCell* cell) {
    if (!cell)
        return;
    if (cells)
        cells->Append(cell);
    else
        cells = cell;
    // The head is looked up again since a cell with an earlier start time can end up before the
    // present first one.
    cells = static_cast<LDvdCell*>(cells->Head());
}

uint32_t LDvdTrack::GetSize() const {
    return vobus.empty() ? 0 : vobus.back()->lastSector + 1;
}

// MPEG-2 codes are passed on as read. MPEG-1 codes a pixel shape instead, so its values for 16:9
// (3 and 6) and for 4:3 (8 and 12) are translated to the MPEG-2 numbers.
int LDvdTrack::GetAspect() const {
    if (mpeg2)
        return aspect;
    if (aspect == 3 || aspect == 6)
        return 3;
    if (aspect == 8 || aspect == 12)
        return 2;
    return 4;
}

// Keeps the streams in order of first appearance. A known id is accepted again without a new
// entry, so this can be called for every packet; a ninth stream is refused.
int LDvdTrack::RegisterAudio(int id) {
    if (AudioType(id) < 0)
        return DVDERR_SUBSTREAM;
    for (int i = 0; i < audioCount; ++i)
        if (audio[i].id == id)
            return 0;
    if (audioCount >= 8)
        return DVDERR_AUDIO_STREAMS;
    audio[audioCount++].id = id;
    return 0;
}

// A rate of 0 marks a stream that is registered but whose attributes have not been read yet.
bool LDvdTrack::HasAudioAttributes(int id) const {
    for (int i = 0; i < audioCount; ++i)
        if (audio[i].id == id)
            return audio[i].rate != 0;
    return false;
}

// Fills an existing entry and fails for an id that RegisterAudio has not accepted before.
int LDvdTrack::SetAudioAttributes(int id, int rate, int channels, int quant, bool surround) {
    for (int i = 0; i < audioCount; ++i) {
        if (audio[i].id == id) {
            audio[i].rate = rate;
            audio[i].channels = channels;
            audio[i].quant = quant;
            audio[i].surround = surround;
            return 0;
        }
    }
    return DVDERR_AUDIO_UNKNOWN;
}

// Compares and, on success, may change either track. A side with no audio or no subpictures counts
// as compatible with anything. Audio ids are compared position by position, so the same streams in
// another order do not match.
bool LDvdTrack::Matches(LDvdTrack& o) {
    if (mpeg2 != o.mpeg2 || aspect != o.aspect || tvSystem != o.tvSystem ||
        frameRate != o.frameRate || width != o.width || height != o.height)
        return false;
    if (audioCount && o.audioCount && audioCount != o.audioCount)
        return false;
    if (subpicMask && o.subpicMask && subpicMask != o.subpicMask)
        return false;
    const int n = audioCount < o.audioCount ? audioCount : o.audioCount;
    for (int i = 0; i < n; ++i)
        if (audio[i].id != o.audio[i].id)
            return false;
    // Reached only after every comparison has passed, so a failed match leaves both tracks as they
    // were. The subpicture mask is not carried over.
    if (!audioCount) {
        audioCount = o.audioCount;
        for (int i = 0; i < 8; ++i)
            audio[i] = o.audio[i];
    } else if (!o.audioCount) {
        o.audioCount = audioCount;
        for (int i = 0; i < 8; ++i)
            o.audio[i] = audio[i];
    }
    return true;
}

// Takes the four bytes after 00 00 01 B3: 12 bits width, 12 bits height, 4 bits aspect, 4 bits
// frame rate. For 2D 02 40 33 that is 0x2D0 = 720, 0x240 = 576, aspect 3, rate 3. Fields at -1 are
// still open; once set, every later header must repeat them.
int LDvdTrack::SequenceHeader(const uint8_t* p) {
    const int w = p[0] << 4 | p[1] >> 4, h = (p[1] & 0x0F) << 8 | p[2];
    const int asp = p[3] >> 4, fr = p[3] & 0x0F;
    if (width != -1 && (w != width || h != height))
        return DVDERR_VIDEO_CHANGE;
    static const int kSizes[8][2] = {{720, 576}, {720, 480}, {704, 576}, {704, 480},
                                     {352, 576}, {352, 480}, {352, 288}, {352, 240}};
    bool known = false;
    for (const auto& s : kSizes)
        known = known || (s[0] == w && s[1] == h);
    if (!known)
        return DVDERR_PICTURE_SIZE;
    // The height decides the television system: 576 and 288 lines are PAL (1), the remaining sizes
    // of the table NTSC (2).
    int tv = (h == 576 || h == 288) ? 1 : 2;
    if (tvSystem != -1 && tvSystem != tv)
        return DVDERR_VIDEO_CHANGE;
    width = w;
    height = h;
    tvSystem = tv;
    // Rate codes 1 and 4 (23.976 and 29.97) belong to NTSC, 3 (25) to PAL. The result must agree
    // with the system derived from the height, so 720x480 at 25 is refused.
    int frTv = (fr == 1 || fr == 4) ? 2 : fr == 3 ? 1 : 0;
    if (!frTv)
        return DVDERR_FRAME_RATE;
    if ((frameRate != -1 && frameRate != fr) || frTv != tvSystem)
        return DVDERR_VIDEO_CHANGE;
    frameRate = fr;
    if (aspect != -1 && aspect != asp)
        return DVDERR_VIDEO_CHANGE;
    aspect = asp;
    return 0;
}

// Looks for sequence headers (B3) and extensions (B5) with a state kept in the Analysis, so a code
// may begin in one payload and end in the next. If one payload ends in 00 00 and the next starts
// with 01 B3, zeros is 2 on entry, the 01 completes the prefix and B3 asks for four bytes.
int LDvdTrack::Video(const uint8_t* data, int size, Analysis& a) {
    for (int i = 0; i < size; ++i) {
        if (a.need == 0 && a.code != -2) {
            // Between start codes only the zeros before the next 01 byte
            // matter: skip to it.
            const void* hit = std::memchr(data + i, 1, std::size_t(size - i));
            const int j = hit ? int(static_cast<const uint8_t*>(hit) - data) : size;
            int k = j;
            while (k > i && data[k - 1] == 0)
                --k;
            // When everything from i up to j was zero, the run continues the one carried over and
            // is added to it; otherwise a nonzero byte broke it and only the zeros directly before
            // j count.
            a.zeros = k == i ? a.zeros + (j - i) : j - k;
            // No 01 is left in this payload; the trailing zeros stay counted for the next call.
            if (j == size)
                break;
            if (a.zeros >= 2)
                a.code = -2;
            a.zeros = 0;
            i = j;
            continue;
        }
        const uint8_t b = data[i];
        if (a.need > 0) {
            a.param[a.got++] = b;
            if (--a.need > 0)
                continue;
            int r = 0;
            if (a.code == 0xB3) {
                r = SequenceHeader(a.param);
            } else {
                // Any B5 extension marks the stream as MPEG-2, since MPEG-1 has none.
                mpeg2 = 1;
                if ((a.param[0] >> 4) == 2) {  // sequence display extension
                    // The video format sits in bits 3..1, with 1 for PAL and 2 for NTSC. A byte of
                    // 0x25 has 2 in its high nibble and gives 0x12 & 7 = 2, NTSC.
                    const int fmt = a.param[0] >> 1 & 7;
                    if (fmt != 1 && fmt != 2)
                        r = DVDERR_VIDEO_FORMAT;
                    else if (tvSystem != -1 && tvSystem != fmt)
                        r = DVDERR_VIDEO_CHANGE;
                    else
                        tvSystem = fmt;
                }
            }
            a.code = -1;
            a.zeros = 0;
            if (r)
                return r;
            continue;
        }
        if (a.code == -2) {  // the byte after 00 00 01
            a.code = -1;
            if (b == 0xB3 || b == 0xB5) {
                a.code = b;
                a.need = b == 0xB3 ? 4 : 1;
                a.got = 0;
                continue;
            }
        }
        // Only a byte that follows 00 00 01 and is neither B3 nor B5 gets this far. If it is zero,
        // it already counts towards the next prefix.
        if (b == 0) {
            ++a.zeros;
        } else {
            if (b == 1 && a.zeros >= 2)
                a.code = -2;
            a.zeros = 0;
        }
    }
    return 0;
}

// Walks the PES packets of one pack, starting after the 14-byte MPEG-2 pack header, and stops at
// the first place without a 00 00 01 prefix. With deep unset, video is skipped, but audio and
// subpicture streams are still registered.
int LDvdTrack::AnalysePack(const uint8_t* p, Analysis& a, bool deep) {
    int pos = 14;
    while (pos < 2044 && p[pos] == 0 && p[pos + 1] == 0 && p[pos + 2] == 1) {
        const int id = p[pos + 3];
        const int len = p[pos + 4] << 8 | p[pos + 5];
        // The length field counts the bytes after itself, so a packet at 14 with length 2028 ends
        // at 14 + 6 + 2028 = 2048, the end of the pack.
        const int next = pos + 6 + len;
        if (id == 0xBA || id == 0xBB) {
            pos = next;
            continue;
        }
        const bool pes2 = id == 0xBD || (id >= 0xC0 && id <= 0xEF);
        if (pes2 && pos + 9 <= kPack && len >= 3) {
            const bool pts = (p[pos + 7] & 0x80) != 0;
            const int hdr = p[pos + 8];
            // Nine fixed bytes come first, then hdr optional ones. With length 2028 and hdr 5, the
            // payload of a packet at 14 starts at 28 and has 2028 - 3 - 5 = 2020 bytes.
            const int payload = pos + 9 + hdr;
            int plen = len - 3 - hdr;
            // A length that points beyond the pack is cut there, so the payload readers stay
            // inside the buffer.
            if (payload + plen > kPack)
                plen = kPack - payload;
            if (plen > 0) {
                if (id >= 0xE0) {
                    if (deep)
                        if (int r = Video(p + payload, plen, a))
                            return r;
                } else if (id >= 0xC0 && pts) {
                    if (int r = RegisterAudio(id))
                        return r;
                    // MPEG audio headers are not parsed; every such stream is entered as 48 kHz
                    // stereo.
                    SetAudioAttributes(id, 48000, 2, 0, false);
                } else if (id == 0xBD && pts) {
                    const uint8_t* q = p + payload;
                    // The first payload byte of private stream 1 names the substream. Values 0x20
                    // to 0x3F are subpictures and set one bit each in the mask: 0x21 sets bit 1.
                    // The rest must be audio or the scan fails.
                    const int sub = q[0];
                    if (sub >= 0x20 && sub <= 0x3F) {
                        if (sub - 0x20 >= 32)
                            return DVDERR_SUBPIC_STREAM;
                        subpicMask |= 1u << (sub - 0x20);
                    } else {
                        if (int r = RegisterAudio(sub))
                            return r;
                        // Points to the first audio frame that starts in this packet, counted so
                        // that 1 means the byte right after the four-byte header (q + 3 + 1). With
                        // 0 no frame starts here, and the attributes wait for a later packet.
                        const int ptr = plen >= 4 ? (q[2] << 8 | q[3]) : 0;
                        // A stream that first appears late still gets its
                        // attributes from its first packet.
                        if ((deep || !HasAudioAttributes(sub)) && plen >= 4 && ptr != 0) {
                            const int type = AudioType(sub);
                            if (type == 0xA0 && plen >= 6) {
                                // Holds the sample size in the top two bits and the rate in the
                                // next two; only 0 for both, 16 bits at 48 kHz, is accepted. The
                                // low three bits are the channel count less one, so 0x01 is
                                // stereo.
                                const uint8_t f = q[5];
                                if (f >> 6)
                                    return DVDERR_LPCM_BITS;
                                if (f >> 4 & 3)
                                    return DVDERR_LPCM_RATE;
                                if (int r = SetAudioAttributes(sub, 48000, (f & 7) + 1, 0, false))
                                    return r;
                            } else if (type == 0x80 && 3 + ptr + 9 <= plen) {
                                // The length test before this guarantees nine bytes of the frame.
                                // A frame starting closer to the end of the packet is passed over.
                                const uint8_t* fr = q + 3 + ptr;
                                if (fr[0] != 0x0B || fr[1] != 0x77)
                                    return DVDERR_AC3_SYNC;
                                if (fr[4] >> 6)
                                    return DVDERR_AC3_RATE;
                                // The top three bits are the coding mode, which indexes the table
                                // of full-range channels.
                                const int acmod = fr[6] >> 5;
                                static const int kCh[8] = {2, 1, 2, 3, 3, 4, 4, 5};
                                // The low-frequency channel bit follows the mix
                                // levels that this coding mode carries, so its
                                // place moves with the mode; a fixed bit would
                                // read a mix level as LFE in several modes.
                                int bit = 4;
                                if ((acmod & 1) && acmod != 1)
                                    bit -= 2;
                                if (acmod & 4)
                                    bit -= 2;
                                if (acmod == 2)
                                    bit -= 2;
                                // For 0xE1 the mode is 7, bit falls from 4 to 0 and is set, giving
                                // 5 + 1 = 6 channels. For 0x40 the mode is 2, bit becomes 2 and is
                                // clear, which leaves 2.
                                const bool lfe = (fr[6] >> bit & 1) != 0;
                                if (int r = SetAudioAttributes(
                                        sub, 48000, kCh[acmod] + (lfe ? 1 : 0), 3, acmod >= 4))
                                    return r;
                            } else if (type == 0x88 && 3 + ptr + 13 <= plen) {
                                const uint8_t* fr = q + 3 + ptr;
                                if (fr[0] != 0x7F || fr[1] != 0xFE || fr[2] != 0x80 ||
                                    fr[3] != 0x01)
                                    return DVDERR_DTS_SYNC;
                                // Bits 5..2 carry the sample rate code; 13 (0x34 >> 2) is 48 kHz.
                                if ((fr[8] & 0x3C) != 0x34)
                                    return DVDERR_DTS_RATE;
                                // The six-bit channel arrangement spans two bytes. Low nibble 2
                                // and a next byte of 0x74 give 2 * 4 + 1 = 9, which the table maps
                                // to 5 channels. A low-frequency channel is not counted.
                                const int arr = (fr[7] & 0x0F) * 4 + (fr[8] >> 6);
                                static const int kDts[15] = {1, 1, 2, 2, 2, 3, 3, 4,
                                                             4, 5, 6, 6, 7, 8, 8};
                                if (int r = SetAudioAttributes(sub, 48000, arr > 14 ? 0 : kDts[arr],
                                                               3, false))
                                    return r;
                            }
                        }
                    }
                }
            }
        }
        pos = next;
    }
    return 0;
}

// Only the VOBU list starts afresh; stream attributes already in the track stay and are what new
// headers are checked against. An error or a cancel leaves the VOBUs found so far in place.
int LDvdTrack::Scan(uint32_t start, IStatusUpdate* progress) {
    PackReader in;
    if (!in.Open(path))
        return DVDERR_OPEN;
    startSector = start;
    if (!vobus.empty()) {
        LLinkedList::FreeList(vobus.front());
        vobus.clear();
    }
    ReadProgress report(progress, in.Size());
    Analysis a;
    int packNo = 0;
    for (;;) {
        const uint8_t* p = nullptr;
        const int n = in.Next(&p);
        if (n <= 0)
            break;
        if (n < kPack)
            return DVDERR_SHORT_PACK;
        if (!report.Report(in.BytesRead()))
            return DVDERR_CANCEL;
        if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xBA)
            return DVDERR_PACK_HEADER;
        if (IsNavPack(p)) {
            // A cut sequence header ends up with frame rate code 15 and is refused by
            // SequenceHeader. A cut extension reads as type 15, so it has no effect beyond marking
            // MPEG-2.
            if (a.need > 0) {
                // A start code cut by the VOBU's end: what is missing reads as 0xFF.
                static const uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
                if (int r = Video(ff, a.need, a))
                    return r;
            }
            // Each VOBU starts its search anew, so zeros at the end of one cannot join a 01 in the
            // next.
            a.zeros = 0;
            a.code = -1;
            const nav::PCI_GI& gi = nav::NavPackAt(p).pci.pci_gi;
            auto* v = new LDvdVobu;
            // The first sector is the number the navigation pack states, while lastSector below is
            // counted in packs from the start of the file. The two fit together when the pack
            // numbers start at 0 with the file.
            v->sector = v->lastSector = gi.nv_pck_lbn.Get();
            v->startPtm = gi.vobu_s_ptm.Get();
            v->endPtm = gi.vobu_e_ptm.Get();
            v->seqEndPtm = gi.vobu_se_e_ptm.Get();
            if (!vobus.empty())
                vobus.back()->Insert(v, true);
            // Each VOBU is held twice: chained for release and list walks, and in the vector for
            // access by number.
            vobus.push_back(v);
        } else if (!vobus.empty()) {
            vobus.back()->lastSector = static_cast<uint32_t>(packNo);
            if (int r = AnalysePack(p, a, packNo <= kAnalysedPacks))
                return r;
        }
        ++packNo;
    }
    // Next ends the loop in the same way for the end of the file and for a failed read, so the two
    // are told apart here.
    if (in.Failed() || (in.Size() >= 0 && in.BytesRead() < in.Size()))
        return DVDERR_READ;
    if (a.need > 0) {
        static const uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        if (int r = Video(ff, a.need, a))
            return r;
    }
    return AssignCells();
}

// Works in two passes: the first marks the VOBU at which each cell begins, the second walks the
// VOBUs and moves to the next cell at every mark. Marks are paired with cells by order alone, so
// the cell list must be sorted by start time.
int LDvdTrack::AssignCells() {
    if (vobus.empty())
        return DVDERR_NO_VOBU;
    const uint32_t base = vobus.front()->startPtm;
    for (LDvdCell* c = cells; c; c = static_cast<LDvdCell*>(c->Next())) {
        const uint64_t t = static_cast<uint64_t>(c->start * 90000.0 + 0.5);
        for (std::size_t i = 0; i < vobus.size(); ++i) {
            // The subtraction is done in 32 bits, so a clock that wraps within the track still
            // gives the right offset.
            const uint64_t s = vobus[i]->startPtm - base, e = vobus[i]->endPtm - base;
            if (t >= s && t < e) {
                // The cell begins at the nearer end of the VOBU its time falls in. In a VOBU from
                // 882000 to 927000 the middle is 904500: a start at 10.0 s (900000) takes this
                // VOBU, one at 10.2 s (918000) the following one.
                std::size_t k = (t > (s + e) / 2 && i + 1 < vobus.size()) ? i + 1 : i;
                // Cells that land on the same VOBU share one mark, and a time outside all VOBUs
                // sets none. Fewer cells than listed may therefore be filled.
                vobus[k]->SetData(1);
                break;
            }
        }
    }
    int count = 0;
    LDvdCell* cur = cells;
    LDvdVobu* firstOfCell = nullptr;
    LDvdVobu* last = nullptr;
    // Writes the sector range of a finished cell. The VOBUs keep numbers within the track; cells
    // get them with the track's start sector added.
    auto close = [&](LDvdCell* c) {
        if (!c || !firstOfCell)
            return;
        c->firstSector = firstOfCell->sector + startSector;
        c->lastVobuStart = last->sector + startSector;
        c->lastSector = last->lastSector + startSector;
    };
    for (LDvdVobu* v : vobus) {
        if (v->GetData()) {
            // The mark is cleared as it is used, so that a later run starts without old ones.
            v->SetData(0);
            ++count;
            // Cell ids must fit the single byte CopyTo writes them to, so 255 is the highest
            // accepted.
            if (count >= 256)
                return DVDERR_CELLS;
            if (count > 1) {
                close(cur);
                cur = static_cast<LDvdCell*>(cur->Next());
                firstOfCell = nullptr;
            }
        }
        if (!cur)
            break;
        if (!firstOfCell) {
            firstOfCell = v;
            cur->duration = 0;
        }
        // Ids count from 1 in the order of the cells; CopyTo finds cell boundaries by comparing
        // them between neighbours.
        v->cellId = count;
        v->userOps = cur->userOps;
        cur->duration += v->endPtm - v->startPtm;
        last = v;
    }
    close(cur);
    // Cells left over after the last VOBU received no data and are taken out of use.
    for (LDvdCell* c = cur ? static_cast<LDvdCell*>(cur->Next()) : nullptr; c;
         c = static_cast<LDvdCell*>(c->Next()))
        c->inUse = 0;
    return 0;
}

int LDvdTrack::CopyTo(LDvdVobOut& out, IStatusUpdate* progress, LDvdBtn* buttons,
                      const uint8_t* highlight) {
    PackReader in;
    if (!in.Open(path))
        return DVDERR_OPEN;
    // Must be read before the first pack is written, because that write already moves the counter
    // on to the next track's id.
    const int vobId = out.GetVobId();
    ReadProgress report(progress, in.Size());

    int groups = 1, buttonCount = 0;
    if (buttons) {
        groups = buttons->groups < 1 ? 1 : buttons->groups > 3 ? 3 : buttons->groups;
        buttonCount = buttons->Count();
        // The 36 button entries of a navigation pack are shared among the groups: 36 buttons with
        // one group, 18 with two, 12 with three. Checked before anything is written.
        if (buttonCount > 36 / groups)
            return DVDERR_BUTTONS;
    }

    alignas(8) uint8_t pack[kPack];
    std::size_t vi = 0;
    bool first = true;
    uint32_t cellStartPtm = 0;
    for (;;) {
        const uint8_t* p = nullptr;
        const int n = in.Next(&p);
        if (n <= 0)
            break;
        if (n < kPack)
            return DVDERR_SHORT_PACK;
        if (!report.Report(in.BytesRead()))
            return DVDERR_CANCEL;
        if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xBA)
            return DVDERR_PACK_HEADER;
        const uint8_t* src = p;
        // Packs of other kinds go out straight from the reader's buffer; a navigation pack is
        // edited in a copy.
        if (IsNavPack(p) && vi < vobus.size()) {
            std::memcpy(pack, p, kPack);
            src = pack;
            LDvdVobu* v = vobus[vi];
            nav::NAV_PACK& np = nav::NavPackAt(pack);
            nav::PCI_GI& pci = np.pci.pci_gi;
            nav::DSI_GI& dsi = np.dsi.dsi_gi;
            nav::VOBU_SRI& sri = np.dsi.vobu_sri;
            dsi.vobu_vob_idn = uint32_t(vobId);
            dsi.vobu_c_idn = uint8_t(v->cellId);

            // Search links stay inside the cell: an entry that lands on a
            // VOBU of another cell (or past the track) says "none".
            auto keepInCell = [&](nav::Be32& at, int direction) {
                // The offset is in sectors relative to this VOBU; the bits above the mask are
                // flags and survive when the link is kept. From sector 1200, a forward offset of
                // 300 is kept only if a VOBU of the same cell starts exactly at 1500.
                const uint32_t e = at.Get();
                if ((e & nav::kSriEndOfCell) == nav::kSriEndOfCell)
                    return;
                const long target = long(v->sector) + direction * long(e & nav::kSriEndOfCell);
                // A binary search, which needs the VOBUs in ascending order of sector.
                auto it = std::lower_bound(
                    vobus.begin(), vobus.end(), target,
                    [](const LDvdVobu* a, long sector) { return long(a->sector) < sector; });
                if (it == vobus.end() || long((*it)->sector) != target ||
                    (*it)->cellId != v->cellId)
                    at = nav::kSriEndOfCell;
            };
            for (int k = 0; k < 19; ++k) {
                keepInCell(sri.fwda[k], 1);
                keepInCell(sri.bwda[k], -1);
            }
            // A cell never runs past its track, so the track's last VOBU is
            // its cell's last and its links say so; followed as the
            // multiplexer left them, they would lead into the next track.
            if (vi + 1 == vobus.size() || vobus[vi + 1]->cellId != v->cellId) {
                sri.next_video = nav::kSriNoVideo;
                sri.next_vobu = nav::kSriEndOfCell;
            }
            if (vi == 0 || vobus[vi - 1]->cellId != v->cellId) {
                sri.prev_video = nav::kSriNoVideo;
                sri.prev_vobu = nav::kSriEndOfCell;
            }
            if (startSector) {
                // The pack's number becomes relative to the same origin as the cell table: pack
                // 1200 of a track starting at 5000 becomes 6200.
                pci.nv_pck_lbn = pci.nv_pck_lbn.Get() + startSector;
                dsi.nv_pck_lbn = dsi.nv_pck_lbn.Get() + startSector;
            }
            pci.vobu_uop_ctl = v->userOps;
            // Streams from outside encoders leave the DSI's copy of the pack's
            // clock reference at 0; players read it from there.
            dsi.nv_pck_scr = uint32_t(PackScr(pack));

            // Elapsed times count from the start of each cell, in the frames
            // the cell table counts.
            if (vi == 0 || vobus[vi - 1]->cellId != v->cellId)
                cellStartPtm = v->startPtm;
            // The first VOBU of a cell gets time 0, as cellStartPtm has just been set to its own
            // start.
            const uint32_t eltm = pixvane::codec::DvdBcdTime(v->startPtm - cellStartPtm, IsNtsc());
            pci.e_eltm = eltm;
            dsi.c_eltm = eltm;

            if (buttons) {
                nav::HLI& hli = np.pci.hli;
                nav::HL_GI& hl = hli.hl_gi;
                // Highlight information: new in the first VOBU, the same after.
                hl.hli_ss = vi == 0 ? 1 : 2;
                hl.hli_s_ptm = vobus.front()->startPtm;
                hl.hli_e_ptm = 0xFFFFFFFF;
                hl.btn_se_e_ptm = 0xFFFFFFFF;
                LDvdBtn* b1 = buttons;
                // The high nibble is the number of groups, the low one the display type of group
                // 1: two groups with type 1 give 0x21.
                hl.btngr_ns_dsp_ty[0] = uint8_t(groups * 16 + (b1->group[0].displayType & 0x0F));
                hl.btngr_ns_dsp_ty[1] =
                    groups == 3   ? uint8_t((b1->group[1].displayType & 0x0F) * 16 +
                                            (b1->group[2].displayType & 0x0F))
                    : groups == 2 ? uint8_t((b1->group[1].displayType & 0x0F) * 16)
                                  : 0;
                hl.btn_ofn = 0;
                hl.btn_ns = uint8_t(buttonCount);
                hl.nsl_btn_ns = uint8_t(buttonCount);
                // Buttons are numbered from 1, which leaves 0 to say that none is forced. If
                // several ask for it, the first in the list wins.
                int fs = 0, fa = 0, i = 1;
                for (LLinkedList* n2 = buttons; n2; n2 = n2->Next(), ++i) {
                    auto* btn = static_cast<LDvdBtn*>(n2);
                    if (!fs && btn->forcedSelect)
                        fs = i;
                    if (!fa && btn->forcedActivate)
                        fa = i;
                }
                hl.fosl_btnn = uint8_t(fs);
                hl.foac_btnn = uint8_t(fa);
                // Six colour entries (three sets, selected and activated),
                // eight nibbles each in the highlight given.
                for (int g = 0; g < 6; ++g) {
                    uint8_t* d = hli.btn_colit[g / 2][g % 2].coli;
                    if (highlight) {
                        // The caller's table must hold 6 * 8 = 48 bytes, of which the low nibbles
                        // are used. Entries 0 to 7 holding the values 0 to 7 are packed as 21 30
                        // 65 74.
                        const uint8_t* s = highlight + 8 * g;
                        d[0] = uint8_t((s[2] & 15) * 16 + (s[1] & 15));
                        d[1] = uint8_t((s[3] & 15) * 16 + (s[0] & 15));
                        d[2] = uint8_t((s[6] & 15) * 16 + (s[5] & 15));
                        d[3] = uint8_t((s[7] & 15) * 16 + (s[4] & 15));
                    } else {
                        std::memset(d, 0, 4);
                    }
                }
                // Clears what the source had, so entries without a button stay zero.
                std::memset(hli.btnit, 0, sizeof hli.btnit);
                for (int g = 0; g < groups; ++g) {
                    // Each group has its own run of entries: with two groups they start at 0 and
                    // 18, with three at 0, 12 and 24. The earlier limit on the button count keeps
                    // one run from reaching into the next.
                    int slot = 36 * g / groups;
                    for (LLinkedList* n2 = buttons; n2; n2 = n2->Next(), ++slot)
                        if (!static_cast<LDvdBtn*>(n2)->WriteInfo(hli.btnit[slot], g, width,
                                                                  height))
                            return DVDERR_UNRESOLVED;
                }
            }
            // Moves on once per navigation pack, in step with the order in which Scan stored the
            // VOBUs.
            ++vi;
        }
        if (int r = out.WritePack(src, first))
            return r;
        // Only the first pack of a track may claim a VOB id.
        first = false;
    }
    if (in.Failed() || (in.Size() >= 0 && in.BytesRead() < in.Size()))
        return DVDERR_READ;
    return 0;
}

// ---- LDvdVobOut ----

struct LDvdVobOut::Impl {
    std::string folder;
    bool menu = true;
    int vtsn = 0;
    int part = 0;
    // Counts over all parts since Open, not just the current one.
    uint32_t sectors = 0;
    pixvane::AtomicFile file;
    std::unique_ptr<uint8_t[]> buf;
    std::size_t used = 0;

    // Empties the buffer even when the write fails, so the same bytes are not written a second
    // time.
    bool Flush() {
        if (!used)
            return true;
        bool ok = file.Write(buf.get(), used);
        used = 0;
        return ok;
    }
    // Buffered packs have to reach the file before the commit. With no file open there is nothing
    // to finish, and that counts as success.
    int Finish() {
        if (!file.IsOpen())
            return 0;
        if (!Flush() || !file.Commit())
            return DVDERR_WRITE;
        return 0;
    }
};

LDvdVobOut::LDvdVobOut() : m(new Impl) {}

LDvdVobOut::~LDvdVobOut() {
    delete m;  // an unfinished part is abandoned
}

// Starts a new set of files and drops any part still being written, so Close must come first if
// that part is to be kept. VOB ids begin again at 1.
int LDvdVobOut::Open(const std::string& folder, bool menu, int vtsn) {
    m->file.Abandon();
    m->used = 0;
    if (int r = DvdMakeFolder(folder))
        return r;
    m->folder = DvdFolderPath(folder);
    m->vtsn = vtsn;
    m->menu = menu || vtsn == 0;
    // Menus use part 0 and have just that one; titles are numbered from 1.
    m->part = m->menu ? 0 : 1;
    m->sectors = 0;
    m_vobId = 1;
    if (!m->buf)
        m->buf.reset(new uint8_t[kIoChunk]);
    return 0;
}

int LDvdVobOut::WritePack(const uint8_t* pack, bool firstOfTrack) {
    // 0x7FFF0 packs of 2048 bytes are 1073709056 bytes, 32 KiB short of 1 GiB. Testing before the
    // write means that output ending exactly at the limit does not open another, empty part.
    if (m->file.IsOpen() && m->sectors > 0 && m->sectors % 0x7FFF0 == 0) {
        if (int r = m->Finish())
            return r;
        if (m->menu)
            return DVDERR_MENU_PARTS;
        ++m->part;
    }
    // The file is created with its first pack, so a set that receives none leaves no file behind.
    if (!m->file.IsOpen()) {
        if (m->part > 9)
            return DVDERR_TITLE_PARTS;
        char name[32];
        if (m->vtsn == 0)
            std::snprintf(name, sizeof name, "VIDEO_TS.VOB");
        else
            std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", m->vtsn, m->part);
        if (!m->file.Open(m->folder + name, 0644))
            return DVDERR_OPEN;
    }
    // A track takes the current id (1..65535); the next one its successor.
    if (firstOfTrack && m_vobId++ > 65535)
        return DVDERR_VOB_IDS;
    // The buffer takes 512 packs; the next one forces it out first.
    if (m->used + kPack > kIoChunk && !m->Flush())
        return DVDERR_WRITE;
    std::memcpy(m->buf.get() + m->used, pack, kPack);
    m->used += kPack;
    ++m->sectors;
    return 0;
}

// Commits the last part. The destructor does not, so output is complete only after this has
// returned 0.
int LDvdVobOut::Close() {
    return m->Finish();
}
