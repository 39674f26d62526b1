/*
 * Cuts an MPEG video elementary stream into access units by its start codes and works out a DTS
 * and PTS for each from picture counts. Open resets the state and must come before EncodeNext,
 * which is then called until it answers non-zero. Bytes go from ReadByte through Stage into
 * m_stage, and Flush moves them on to the multiplexer's FIFO. A unit is known to be over only when
 * the start code of the next has been read, so that code is taken back out of m_stage and carried
 * to the next call in m_pending.
 */
#include "output/encode/VidMpv.h"

#include <sys/stat.h>

namespace {

constexpr std::size_t kReadBuffer = 1 << 16;
constexpr std::size_t kStageFlush = 1 << 14;

// 27 MHz ticks of one frame for the sequence header's frame rate code; code 3, 25 frames a second,
// gives 27000000 / 25 = 1080000. Codes without a rate give 0, which makes EncodeNext look again at
// the next sequence header.
std::int64_t FrameTicksOfCode(int code) {
    static const std::int64_t kTable[16] = {
        0, 1126125, 1125000, 1080000, 900900, 900000, 540000, 450450, 450000, 0, 0, 0, 0, 0, 0, 0};
    return kTable[code & 15];
}

}  // namespace

CVidMpv::CVidMpv(const char* path) : m_path(path ? path : "") {}

CVidMpv::~CVidMpv() {
    Close();
}

void CVidMpv::Close() {
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

BOOL CVidMpv::Open() {
    Close();
    m_size = m_read = 0;
    m_sinceGop = m_count = 0;
    m_progressive = FALSE;
    m_pulldown = 3;
    m_mpeg2 = FALSE;
    m_pending = 0;
    m_frame = m_half = m_oneHalf = 0;
    m_eof = false;
    m_failed = false;
    m_stage.clear();
    m_unitBytes = 0;
    m_inPos = m_inEnd = 0;
    if (m_path.empty())
        return FALSE;
    struct stat st;
    if (::stat(m_path.c_str(), &st) != 0)
        return FALSE;
    m_size = st.st_size;
    m_file = std::fopen(m_path.c_str(), "rb");
    if (m_file)
        m_in.resize(kReadBuffer);
    return m_file != nullptr;
}

int CVidMpv::GetPercent() {
    return m_size > 0 ? int(m_read * 100 / m_size) : 0;
}

int CVidMpv::ReadByte() {
    if (m_inPos == m_inEnd) {
        if (!m_file)
            return -1;
        m_inEnd = std::fread(m_in.data(), 1, m_in.size(), m_file);
        m_inPos = 0;
        if (m_inEnd == 0)
            return -1;  // the end, or a read error: the end of the video either way
    }
    ++m_read;
    return m_in[m_inPos++];
}

void CVidMpv::Stage(std::uint8_t b) {
    m_stage.push_back(b);
    ++m_unitBytes;
    // Four bytes stay behind: EncodeNext may find that the last start code opens the next unit and
    // must still be able to drop it from m_stage.
    if (m_stage.size() >= kStageFlush)
        Flush(4);
}

bool CVidMpv::Flush(std::size_t keep) {
    if (m_stage.size() <= keep)
        return true;
    const std::size_t n = m_stage.size() - keep;
    if (!m_writer || m_writer->copy_bytes(m_writer, m_stage.data(), std::uint32_t(n)) != n) {
        SetCodecErrorText("The video stream cannot be passed to the multiplexer.");
        m_failed = true;
        // The bytes are dropped on failure too, so m_stage cannot pile up while the rest of the
        // unit is read.
        m_stage.erase(m_stage.begin(), m_stage.begin() + std::ptrdiff_t(n));
        return false;
    }
    m_stage.erase(m_stage.begin(), m_stage.begin() + std::ptrdiff_t(n));
    return true;
}

bool CVidMpv::ReadInto(std::uint8_t* p, int n) {
    for (int i = 0; i < n; ++i) {
        const int b = ReadByte();
        if (b < 0)
            return false;
        p[i] = std::uint8_t(b);
        Stage(p[i]);
    }
    return true;
}

int CVidMpv::NextStartCode() {
    // All ones, so that a match needs 00 00 01 and the code byte to have been read in this call.
    std::uint32_t last = 0xFFFFFFFF;
    for (;;) {
        const int b = ReadByte();
        if (b < 0)
            return -1;
        Stage(std::uint8_t(b));
        last = (last << 8) | std::uint32_t(b);
        if ((last & 0xFFFFFF00u) == 0x00000100u)
            return int(last & 0xFF);
    }
}

int CVidMpv::EncodeNext() {
    if (!m_file || m_eof || m_failed)
        return -1;
    m_unitBytes = 0;
    bool sequence = false, gop = false;
    std::uint32_t pictureOffset = 0;
    int temporalReference = 0, codingType = 0;
    bool picture = false;

    // Steps until the picture header: the start codes before it.
    for (;;) {
        int code;
        if (m_pending) {
            code = int(m_pending & 0xFF);
            for (int i = 0; i < 4; ++i)
                Stage(std::uint8_t(m_pending >> (24 - 8 * i)));
            m_pending = 0;
        } else {
            code = NextStartCode();
            if (code < 0)
                break;
        }
        const std::uint32_t at = m_unitBytes - 4;
        if (code == 0xB3) {
            sequence = true;
            if (m_frame == 0) {
                std::uint8_t h[4];
                if (!ReadInto(h, 4))
                    break;
                m_frame = FrameTicksOfCode(h[3]);
                m_half = m_frame / 2;
                m_oneHalf = m_frame + m_half;
            }
        } else if (code == 0xB5) {
            m_mpeg2 = TRUE;
            std::uint8_t e[2];
            if (!ReadInto(e, 2))
                break;
            const int bits = (e[0] << 8) | e[1];
            // Extension id 1 is the sequence extension, and bit 3 is its progressive flag: bytes
            // 14 8A give 0x148A, id 1, flag set.
            if ((bits >> 12) == 1 && (bits & 0x08))
                m_progressive = TRUE;
        } else if (code == 0xB8) {
            m_sinceGop = 0;
            gop = true;
        } else if (code == 0x00) {
            pictureOffset = at;
            std::uint8_t h[2];
            if (!ReadInto(h, 2))
                break;
            const int bits = (h[0] << 8) | h[1];
            // Ten bits of temporal reference, then three of coding type: bytes 00 50 give
            // reference 1 and type 2, a P picture.
            temporalReference = bits >> 6;
            codingType = (bits >> 3) & 7;
            picture = true;
            break;
        }
    }
    if (!picture) {
        // The end of the file with no further picture: what was read (an end
        // code, say) goes into the FIFO and the multiplexer adds it to the
        // last unit.
        m_eof = true;
        Flush(0);
        return -1;
    }

    int structure = 3;
    bool ended = false;
    // m_count - m_sinceGop is the number of pictures before this GOP, so with 14 counted, 2 of
    // them in the GOP, and reference 5 the display position is 17.
    const int display = m_count - m_sinceGop + temporalReference;
    if (m_mpeg2) {
        int code;
        while ((code = NextStartCode()) >= 0 && code != 0xB5) {
        }
        std::uint8_t x[4];
        if (code < 0 || !ReadInto(x, 4)) {
            ended = true;
        } else {
            const std::uint32_t bits = (std::uint32_t(x[0]) << 24) | (std::uint32_t(x[1]) << 16) |
                                       (std::uint32_t(x[2]) << 8) | x[3];
            structure = int((bits >> 8) & 3);
            const int topFirst = int((bits >> 7) & 1);
            const int repeatFirst = int((bits >> 1) & 1);
            // Chosen once, at the first picture with the repeat bit, and then kept, since 3 stands
            // for no pulldown seen so far.
            if (repeatFirst && m_pulldown == 3)
                m_pulldown = m_progressive ? 4 + topFirst : (display % 2 == 0 ? 2 : 1);
        }
    }
    // A field picture: the second field's header belongs to the same unit and must be passed
    // before the search for the next unit begins.
    if (!ended && structure != 3) {
        int code;
        while ((code = NextStartCode()) >= 0 && code != 0x00) {
        }
        ended = code < 0;
    }
    if (!ended) {
        for (;;) {
            const int code = NextStartCode();
            if (code < 0) {
                ended = true;
                break;
            }
            if (code == 0xB3 || code == 0xB8 || code == 0x00) {
                // It opens the next unit: its four bytes stay out of this one.
                m_pending = 0x00000100u | std::uint32_t(code);
                m_stage.resize(m_stage.size() - 4);
                m_unitBytes -= 4;
                break;
            }
        }
    }
    // At the end of the file the unit is complete all the same: it is
    // announced, so that the multiplexer keeps the last picture.
    if (ended)
        m_eof = true;

    BsPictureRecord rec{};
    rec.bytes = m_unitBytes;
    rec.codingType = std::uint16_t(codingType);
    rec.flags = std::uint16_t((sequence ? kPictureSequence : 0) | (gop ? kPictureGop : 0));
    rec.pictureOffset = std::uint16_t(sequence || gop ? pictureOffset : 0);
    const std::int64_t n = m_count, d = display, D = m_frame;
    // While the pattern stays the same, the DTS of picture n + 1 equals the PTS of display
    // position n in both branches.
    if (m_pulldown == 3) {
        rec.dts = n * D;
        rec.pts = (d + 1) * D;
        if (gop)
            rec.gopDelay = std::uint32_t(D * temporalReference);
    } else {
        const bool f = m_pulldown == 2 || m_pulldown == 5;
        const std::int64_t A = m_progressive ? 2 * D : D;
        const std::int64_t B = m_progressive ? 3 * D : m_oneHalf;
        const std::int64_t H = m_progressive ? D : m_half;
        const std::int64_t P = A + B;
        // With D = 900900, pulldown 2 and no progressive flag, A is 900900, B 1351350 and P
        // 2252250: n = 3 gives DTS P + A = 3153150, and d = 3 gives PTS P + A + B = 4504500.
        rec.dts = (n / 2) * P + (n % 2 ? (f ? A : B) : 0) - (!f && n > 0 ? H : 0);
        rec.pts = (d / 2) * P + A + (d % 2 ? (f ? B : A) : 0);
        if (gop) {
            const std::int64_t tr = temporalReference;
            rec.gopDelay = std::uint32_t((tr / 2) * P + (tr % 2 ? (f ? B : A) : 0));
        }
    }
    ++m_count;
    ++m_sinceGop;
    if (!Flush(0))
        return 1;
    m_writer->aux_info(m_writer, 0, kAuxPicture, &rec, sizeof rec);
    return 0;
}
