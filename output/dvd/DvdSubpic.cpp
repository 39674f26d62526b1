/*
 * Turns a 32-bit picture into a DVD sub-picture unit. Create crops the picture and maps each pixel
 * to the nearest of four reference colours, leaving a bitmap of values 0 to 3. Encode run-length
 * codes that bitmap, even lines first and then odd, and appends display-control sequences. If the
 * unit has no sequences of its own, Encode builds a temporary list from the stored colours,
 * position and duration, so those setters must be called before it. Offsets inside the unit count
 * from the unit's first byte, not from the optional time prefix.
 */
#include "output/dvd/DvdSubpic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// EncodeLine refuses a longer line. Detail decides this, not width alone: 720 pixels that change
// value at each step take 4 bits apiece, 360 bytes, and fail.
constexpr int kMaxLineBytes = 180;

// Writes bits most significant first.
class BitWriter {
public:
    BitWriter(BYTE* out, int capacity) : m_out(out), m_capacity(capacity) {}
    // Bits are only ORed in, so the target bytes must be zero beforehand; EncodeLine clears them
    // for each line. At the capacity the rest is dropped and the overflow flag stays set.
    void Put(std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if ((m_bit >> 3) >= m_capacity) {
                m_overflow = true;
                return;
            }
            if ((value >> i) & 1)
                m_out[m_bit >> 3] |= BYTE(0x80 >> (m_bit & 7));
            ++m_bit;
        }
    }
    void Align() { m_bit = (m_bit + 7) & ~7; }
    int Bytes() const { return m_bit >> 3; }
    bool Overflow() const { return m_overflow; }

private:
    BYTE* m_out;
    int m_capacity;
    int m_bit = 0;
    bool m_overflow = false;
};

// The code is the run length followed by the 2-bit value, and its leading zeros tell a decoder how
// long it is. A run of 5 pixels of value 2 is 22, written as 0x16 in 8 bits. n must lie between 1
// and 255, as longer runs are split by the caller.
void PutRun(BitWriter& w, int n, int c) {
    if (n < 4)
        w.Put(std::uint32_t(n << 2 | c), 4);
    else if (n < 16)
        w.Put(std::uint32_t(n << 2 | c), 8);
    else if (n < 64)
        w.Put(std::uint32_t(n << 2 | c), 12);
    else
        w.Put(std::uint32_t(n << 2 | c), 16);
}

// One line; the number of bytes written, -1 when it is too long.
int EncodeLine(const BYTE* line, int width, BYTE* out, int room) {
    std::memset(out, 0, std::size_t(std::min(room, kMaxLineBytes + 8)));
    BitWriter w(out, std::min(room, kMaxLineBytes + 8));
    int x = 0;
    while (x < width) {
        const int c = line[x];
        int n = 1;
        while (x + n < width && line[x + n] == c)
            ++n;
        const bool last = x + n == width;
        if (n >= 256 && last) {
            w.Put(std::uint32_t(c), 16);  // fourteen 0 bits: to the end of the line
        } else {
            // A long run that stops before the line's end is cut into pieces of 255: 600 pixels
            // become 255, 255 and 90. A run of 510 leaves no rest, and none may be written, since
            // a zero count in 4 bits would read as the start of a longer code.
            int rest = n;
            if (n >= 256) {
                for (int k = 0; k < n / 255; ++k)
                    PutRun(w, 255, c);
                rest = n % 255;
            }
            if (rest > 0)
                PutRun(w, rest, c);
        }
        x += n;
    }
    // Each line starts on a byte boundary, which lets Encode place lines by byte offset.
    w.Align();
    if (w.Overflow() || w.Bytes() > kMaxLineBytes)
        return -1;
    return w.Bytes();
}

// Compares squared RGB distances. On a tie the lower index wins, so if two reference colours are
// equal the later one is not chosen.
int Nearest(int r, int g, int b, const COLORREF* ref) {
    int best = 0;
    long bestD = -1;
    for (int i = 0; i < 4; ++i) {
        const int dr = r - int(ref[i] & 0xFF), dg = g - int((ref[i] >> 8) & 0xFF),
                  db = b - int((ref[i] >> 16) & 0xFF);
        const long d = long(dr) * dr + long(dg) * dg + long(db) * db;
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

void Put16(BYTE* p, int v) {
    p[0] = BYTE(v >> 8);
    p[1] = BYTE(v);
}

}  // namespace

// --- commands ---

LSubpicCmd::~LSubpicCmd() {
    if (m_param)
        LLinkedList::FreeList(m_param);
}

LSubpicCmd::LParam* LSubpicCmd::Param() {
    if (!m_param)
        m_param = new LParam;
    return m_param;
}

int LSubpicCmd::Write(BYTE* out) const {
    out[0] = m_code;
    const LParam* p = m_param;
    static const LParam kNone;
    if (!p)
        p = &kNone;
    // Packs the low nibble of each byte, pixel value 3 first: 0x03020100 becomes 0x32, 0x10.
    auto nibbles = [](std::uint32_t word, BYTE* o) {
        o[0] = BYTE(((word >> 24) & 15) << 4 | ((word >> 16) & 15));
        o[1] = BYTE(((word >> 8) & 15) << 4 | (word & 15));
    };
    switch (m_code) {
        case SET_COLOR:
            nibbles(p->colour[0], out + 1);
            return 3;
        case SET_CONTR:
            nibbles(p->contrast[0], out + 1);
            return 3;
        case SET_DAREA: {
            // Each pair of coordinates is packed as two 12-bit numbers in three bytes: columns 0
            // and 719 (0x2CF) give 00 02 CF.
            const int x1 = p->columnStart[0], x2 = p->columnStart[1];
            const int y1 = p->first, y2 = p->second;
            out[1] = BYTE(x1 >> 4);
            out[2] = BYTE((x1 & 15) << 4 | (x2 >> 8 & 15));
            out[3] = BYTE(x2);
            out[4] = BYTE(y1 >> 4);
            out[5] = BYTE((y1 & 15) << 4 | (y2 >> 8 & 15));
            out[6] = BYTE(y2);
            return 7;
        }
        case SET_DSPXA:
            Put16(out + 1, p->first);
            Put16(out + 3, p->second);
            return 5;
        case CHG_COLCON: {
            // Bytes 1 and 2 are left for the size, known only once the parameter blocks are out.
            // The walk starts from m_param rather than the default block, so without parameters
            // just the end mark follows.
            int at = 3;
            for (const LParam* q = m_param; q;
                 q = static_cast<const LParam*>(const_cast<LParam*>(q)->Next())) {
                out[at] = BYTE(q->first >> 8 & 15);
                out[at + 1] = BYTE(q->first);
                out[at + 2] = BYTE((q->columns & 15) << 4 | (q->second >> 8 & 15));
                out[at + 3] = BYTE(q->second);
                at += 4;
                for (int c = 0; c < q->columns && c < 15; ++c) {
                    Put16(out + at, q->columnStart[c]);
                    nibbles(q->colour[c], out + at + 2);
                    nibbles(q->contrast[c], out + at + 4);
                    at += 6;
                }
            }
            out[at] = 0x0F, out[at + 1] = 0xFF, out[at + 2] = 0xFF, out[at + 3] = 0xFF;
            at += 4;
            // The size leaves out the command code byte: with no parameter blocks, 7 bytes are
            // written and the size is 6.
            Put16(out + 1, at - 1);
            return at;
        }
        default:  // FSTA_DSP, STA_DSP, STP_DSP
            return 1;
    }
}

LSubpicCmds::~LSubpicCmds() {
    if (m_cmds)
        LLinkedList::FreeList(m_cmds);
}

LSubpicCmd* LSubpicCmds::Add(BYTE code) {
    auto* cmd = new LSubpicCmd(code);
    if (m_cmds)
        m_cmds->Append(cmd);
    else
        m_cmds = cmd;
    return cmd;
}

int LSubpicCmds::Write(BYTE* unit, int at, int limit) const {
    for (const LSubpicCmds* seq = this; seq;
         seq = static_cast<const LSubpicCmds*>(const_cast<LSubpicCmds*>(seq)->Next())) {
        // Worst case of one command: CHG_COLCON is sized by its parameters.
        int size = 5;
        // The initial 5 covers the delay, the offset of the next sequence and the end byte; 7 is
        // the length of SET_DAREA, the longest of the fixed-size commands. Because this is an
        // estimate, a sequence of shorter commands close to the limit can be refused although it
        // would fit.
        for (LSubpicCmd* c = seq->m_cmds; c; c = static_cast<LSubpicCmd*>(c->Next()))
            size += c->GetCode() == LSubpicCmd::CHG_COLCON ? 8 + 4 * 15 * 7 : 7;
        if (at + size > limit)
            return -1;
        const int begin = at;
        Put16(unit + at, seq->delay);
        at += 4;
        for (LSubpicCmd* c = seq->m_cmds; c; c = static_cast<LSubpicCmd*>(c->Next()))
            at += c->Write(unit + at);
        unit[at++] = 0xFF;
        // The next sequence follows directly; the last points at itself.
        const bool last = const_cast<LSubpicCmds*>(seq)->Next() == nullptr;
        Put16(unit + begin + 2, last ? begin : at);
    }
    return at;
}

// --- units ---

LDvdSubpic::~LDvdSubpic() {
    if (m_cmds)
        LLinkedList::FreeList(m_cmds);
    delete[] m_bitmap;
}

LDvdSubpic* LDvdSubpic::Create(const void* pixels, BYTE pal, int rowLength, int height,
                               COLORREF ref0, COLORREF ref1, COLORREF ref2, COLORREF ref3, int x,
                               int y, double start, int stride) {
    if (!pixels || rowLength <= 0 || height <= 0)
        return nullptr;
    auto* u = new (std::nothrow) LDvdSubpic;
    if (!u)
        return nullptr;
    u->m_pal = pal;
    u->m_ref[0] = ref0, u->m_ref[1] = ref1, u->m_ref[2] = ref2, u->m_ref[3] = ref3;
    u->m_x = x < 0 ? 0 : x;
    int h = height;
    if (y < 0) {
        u->m_y = 2;
        h -= 2;
    } else {
        u->m_y = y;
    }
    u->m_width = std::min(rowLength, 720);
    // Lines past the limit are dropped from the bottom of the picture.
    u->m_height = std::min(h, pal ? 572 : 478);
    u->m_start = start;
    u->m_unknownStart = start < 0 ? 1 : 0;
    if (u->m_height <= 0) {
        delete u;
        return nullptr;
    }
    u->m_bitmap = new (std::nothrow) BYTE[std::size_t(u->m_width) * u->m_height];
    if (!u->m_bitmap) {
        delete u;
        return nullptr;
    }
    // Row r from the top of the picture: rows are bottom line first unless a
    // top-down stride says otherwise.
    const auto* base = static_cast<const BYTE*>(pixels);
    // The row step uses the full source width even when the stored width is cropped to 720;
    // otherwise later rows would be read from the wrong place.
    const long rowBytes = stride ? std::labs(stride) : long(rowLength) * 4;
    const bool topDown = stride > 0;
    for (int r = 0; r < u->m_height; ++r) {
        // Bottom-up rows are counted from the original height, not the cropped one. With 480
        // source rows and 478 kept, row 0 reads source row 479, and source rows 0 and 1, the
        // bottom of the picture, are left out.
        const BYTE* row = base + (topDown ? long(r) : long(height - 1 - r)) * rowBytes;
        BYTE* dst = u->m_bitmap + std::size_t(r) * u->m_width;
        for (int c = 0; c < u->m_width; ++c)
            dst[c] = BYTE(Nearest(row[4 * c + 2], row[4 * c + 1], row[4 * c], u->m_ref));
    }
    return u;
}

// A value of 255, or -1 once cut to a byte, selects the default that Encode holds for that pixel
// value; others are reduced to their low four bits there.
void LDvdSubpic::SetColours(int v0, int v2, int v3, int v1) {
    m_colour[0] = BYTE(v0), m_colour[1] = BYTE(v1), m_colour[2] = BYTE(v2), m_colour[3] = BYTE(v3);
}

void LDvdSubpic::SetContrasts(int v0, int v2, int v3, int v1) {
    m_contrast[0] = BYTE(v0), m_contrast[1] = BYTE(v1), m_contrast[2] = BYTE(v2),
    m_contrast[3] = BYTE(v3);
}

int LDvdSubpic::Encode(LDvdSubpic* u, BYTE** buffer, int* count, BOOL timePrefix) {
    if (buffer)
        *buffer = nullptr;
    if (count)
        *count = 0;
    if (!u || !buffer || !count)
        return -108;
    BYTE* buf = static_cast<BYTE*>(std::calloc(kBufferSize, 1));
    if (!buf)
        return -108;
    *buffer = buf;
    // One second is 27000000 ticks, stored as 00 00 00 00 01 9B FC C0. kBufferSize exceeds
    // kUnitLimit by these 8 bytes. A unit without a known start gets no prefix even when one is
    // asked for.
    int prefix = 0;
    if (timePrefix && !u->m_unknownStart) {
        const std::int64_t ticks = std::llround(u->m_start * 27000000.0);
        Put16(buf, int(ticks >> 48 & 0xFFFF));
        Put16(buf + 2, int(ticks >> 32 & 0xFFFF));
        Put16(buf + 4, int(ticks >> 16 & 0xFFFF));
        Put16(buf + 6, int(ticks & 0xFFFF));
        prefix = 8;
    }
    BYTE* unit = buf + prefix;
    // The first four bytes are reserved for the unit size and the offset of the control sequences,
    // filled in below once both are known.
    int at = 4;
    int fieldOffset[2] = {0, 0};
    for (int field = 0; field < 2; ++field) {
        fieldOffset[field] = at;
        for (int line = field; line < u->m_height; line += 2) {
            // Requires room for a line of the greatest length before coding it, so a nearly full
            // unit fails here even if the next line would have been short.
            if (at + kMaxLineBytes + 8 > kUnitLimit)
                return -221;
            const int n = EncodeLine(u->m_bitmap + std::size_t(line) * u->m_width, u->m_width,
                                     unit + at, kUnitLimit - at);
            if (n < 0)
                return -222;
            at += n;
        }
    }

    // A unit's own sequences replace the defaults entirely, in which case the stored colours,
    // contrasts and duration are not used.
    LSubpicCmds* own = u->m_cmds;
    LSubpicCmds* made = nullptr;
    if (!own) {
        auto colourWord = [](const BYTE* v, const BYTE* defaults) {
            std::uint32_t w = 0;
            for (int i = 3; i >= 0; --i)
                w = w << 8 | (v[i] == 255 ? defaults[i] : (v[i] & 15));
            return w;
        };
        static const BYTE kColours[4] = {0, 1, 2, 3};
        static const BYTE kContrasts[4] = {0, 5, 5, 5};
        made = new LSubpicCmds;
        made->delay = 0;
        // With an unknown start the display is forced on and no stop sequence is made, so the
        // picture has no end time here. Otherwise a normal start is paired with a stop in a second
        // sequence.
        if (u->m_unknownStart)
            made->Add(LSubpicCmd::FSTA_DSP);
        made->Add(LSubpicCmd::SET_COLOR)->Param()->colour[0] = colourWord(u->m_colour, kColours);
        made->Add(LSubpicCmd::SET_CONTR)->Param()->contrast[0] =
            colourWord(u->m_contrast, kContrasts);
        LSubpicCmd::LParam* area = made->Add(LSubpicCmd::SET_DAREA)->Param();
        area->columnStart[0] = u->m_x;
        // Both ends are inclusive: x 0 and width 720 give columns 0 to 719. The clamps keep the
        // area on the picture when the position pushes it past the edge.
        area->columnStart[1] = std::min(u->m_x + u->m_width - 1, 719);
        area->first = u->m_y;
        area->second = std::min(u->m_y + u->m_height - 1, u->m_pal ? 573 : 479);
        LSubpicCmd::LParam* fields = made->Add(LSubpicCmd::SET_DSPXA)->Param();
        fields->first = fieldOffset[0];
        fields->second = fieldOffset[1];
        if (!u->m_unknownStart) {
            made->Add(LSubpicCmd::STA_DSP);
            auto* stop = new LSubpicCmds;
            // An unset duration counts as 2 seconds, which gives 2 * 90000 / 1024 = 175 delay
            // units after truncation.
            const double duration = u->m_duration < 0 ? 2.0 : u->m_duration;
            // The delay field is 16 bits of 1024/90000 s: a longer subtitle
            // stays up for the longest it can say (about 745 s).
            stop->delay = int(std::min(duration * 90000 / 1024, 65535.0));
            stop->Add(LSubpicCmd::STP_DSP);
            made->Append(stop);
        }
        own = made;
    }
    Put16(unit + 2, at);
    const int end = own->Write(unit, at, kUnitLimit);
    // The temporary list is freed before the result is tested, so the error return does not leak
    // it. An own list stays with the unit.
    if (made)
        LLinkedList::FreeList(made);
    if (end < 0)
        return -221;
    Put16(unit, end);
    *count = prefix + end;
    return 0;
}
