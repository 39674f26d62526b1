/*
 * Plays a QuickDraw picture as a stream of opcodes and paints its raster images into a 32-bit
 * bitmap, stepping over the other opcodes by their data length. Open finds the picture, settles
 * the frame and plays the stream once without a bitmap, which checks its structure and counts the
 * rasters. GetImage then paints the bitmap white and plays the stream again to draw. Both passes
 * depend on m_Start, m_Version and m_Frame from Open. Reads go through a bounds-checked Reader, so
 * short data ends in an exception.
 */
#include "imagekit/PictDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// Edges in the order the picture stores them; right and bottom lie just outside the area.
struct Rect {
    int top = 0, left = 0, bottom = 0, right = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
};

// Rectangles that do not overlap give a result with right <= left or bottom <= top, which empty()
// reports.
Rect intersect(const Rect& a, const Rect& b) {
    return {std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
            std::min(a.right, b.right)};
}

// What a bit or pixel map header says about its rows.
struct PixMap {
    bool isPixMap = false;
    int rowBytes = 0;
    Rect bounds;
    int packType = 0;
    int pixelSize = 1;
    int cmpCount = 1;
    // Entries the colour table leaves out stay 0 and are drawn as black, since drawRaster sets the
    // alpha byte itself.
    std::array<std::uint32_t, 256> colours{};  // 0xFFRRGGBB by index
};

}  // namespace

// Bounds-checked big-endian reading over the picture's bytes.
class PLPictDecoder::Reader {
public:
    // start must not lie beyond size: need() subtracts the position from the size without a sign.
    Reader(const PLPictDecoder& dec, const std::uint8_t* data, std::size_t size, std::size_t start)
        : m_Dec(dec), m_Data(data), m_Size(size), m_Start(start), m_Pos(start) {}

    void need(std::size_t n) const {
        // m_Pos moves only after this check, so it stays within m_Size and the subtraction cannot
        // wrap, even for a 32-bit length taken from the file.
        if (n > m_Size - m_Pos)
            m_Dec.raiseInputError("PICT data ends early");
    }
    int u8() {
        need(1);
        return m_Data[m_Pos++];
    }
    int u16() {
        need(2);
        const int v = (m_Data[m_Pos] << 8) | m_Data[m_Pos + 1];
        m_Pos += 2;
        return v;
    }
    int s16() { return std::int16_t(u16()); }
    std::uint32_t u32() {
        // The high half is read in a statement of its own because the operands of | have no fixed
        // order of evaluation.
        const std::uint32_t hi = std::uint32_t(u16());
        return (hi << 16) | std::uint32_t(u16());
    }
    Rect rect() {
        Rect r;
        r.top = s16();
        r.left = s16();
        r.bottom = s16();
        r.right = s16();
        return r;
    }
    // Returns a pointer into the source's own buffer, not a copy, and moves past the n bytes.
    const std::uint8_t* bytes(std::size_t n) {
        need(n);
        const std::uint8_t* p = m_Data + m_Pos;
        m_Pos += n;
        return p;
    }
    void skip(std::size_t n) { bytes(n); }
    // Version 2 opcodes start at even offsets from the picture's start.
    void align() {
        if ((m_Pos - m_Start) & 1)
            skip(1);
    }
    [[noreturn]] void fail(const char* what) const { m_Dec.raiseInputError(what); }

private:
    const PLPictDecoder& m_Dec;
    const std::uint8_t* m_Data;
    std::size_t m_Size;
    std::size_t m_Start;
    std::size_t m_Pos;
};

namespace {

using Reader = PLPictDecoder::Reader;

// Steps over a region or polygon, handing out its bounding box on request. The size word counts
// itself and the 8-byte box, so 10 is the smallest valid value and size - 10 bytes of shape data
// follow.
void skipRegion(Reader& r, Rect* box = nullptr) {
    const int size = r.u16();
    if (size < 10)
        r.fail("bad PICT region");
    const Rect b = r.rect();
    if (box)
        *box = b;
    r.skip(std::size_t(size - 10));
}

// Reads rowBytes, bounds and, for a pixel map, the rest of its header.
void readMapHeader(Reader& r, PixMap& pm, bool direct) {
    const int rowBytes = r.u16();
    // The top bit of rowBytes marks a pixel map; direct-pixel opcodes imply one whatever the bit
    // says. The two top bits are masked off the length.
    pm.isPixMap = direct || (rowBytes & 0x8000);
    pm.rowBytes = rowBytes & 0x3FFF;
    pm.bounds = r.rect();
    if (!PLIsSaneSize(pm.bounds.width(), pm.bounds.height()))
        r.fail("bad PICT pixel map size");
    if (!pm.isPixMap) {
        pm.pixelSize = 1;
        // A plain bitmap has no colour table: a 0 bit is white paper and a 1 bit black ink.
        pm.colours[0] = 0xFFFFFFFF;
        pm.colours[1] = 0xFF000000;
    } else {
        r.u16();  // version
        pm.packType = r.u16();
        r.skip(4 + 4 + 4 + 2);  // packSize, hRes, vRes, pixelType
        pm.pixelSize = r.u16();
        pm.cmpCount = r.u16();
        r.skip(2 + 4 + 4 + 4);  // cmpSize, planeBytes, pmTable, pmReserved
        const bool ok = direct ? (pm.pixelSize == 16 || pm.pixelSize == 32)
                               : (pm.pixelSize == 1 || pm.pixelSize == 2 || pm.pixelSize == 4 ||
                                  pm.pixelSize == 8);
        if (!ok)
            r.fail("unsupported PICT pixel size");
        // Packing type 0 means the default for the depth: 16-bit pixels are packed as 2-byte units
        // (3), 32-bit ones as separate component planes (4).
        if (pm.packType == 0)
            pm.packType = pm.pixelSize == 16 ? 3 : pm.pixelSize == 32 ? 4 : 0;
        if (direct && pm.packType > 4)
            r.fail("unsupported PICT packing");
        if (pm.pixelSize == 32 && pm.packType == 4 && pm.cmpCount != 3 && pm.cmpCount != 4)
            r.fail("unsupported PICT component count");
    }
    // pixelAt indexes the row without checks of its own, so the row must hold the full width: 10
    // pixels at 32 bits need at least 40 bytes. The 64-bit product rules out overflow.
    if (std::int64_t(pm.rowBytes) * 8 < std::int64_t(pm.bounds.width()) * pm.pixelSize)
        r.fail("bad PICT row length");
}

void readColourTable(Reader& r, PixMap& pm) {
    r.u32();  // seed
    const bool device = r.u16() & 0x8000;
    // The file stores the number of entries less one, so 255 stands for a full table of 256.
    const int count = r.u16() + 1;
    if (count > 256)
        r.fail("bad PICT colour table");
    for (int i = 0; i < count; ++i) {
        const int value = r.u16();
        // Components are 16 bits wide and the high byte is kept. Separate declarators are
        // evaluated in order, which keeps red, green and blue in file order.
        const std::uint32_t red = std::uint32_t(r.u16()) >> 8, green = std::uint32_t(r.u16()) >> 8,
                            blue = std::uint32_t(r.u16()) >> 8;
        // Device tables are numbered by position; in others the entry's value is its index. Values
        // above 255 are dropped, but their bytes have been consumed by then.
        const int index = device ? i : value;
        if (index < 256)
            pm.colours[index] = 0xFF000000u | (red << 16) | (green << 8) | blue;
    }
}

// PackBits with units of 1 or 2 bytes; output beyond out's size is dropped.
void unpackBits(const std::uint8_t* in, std::size_t n, int unit, std::vector<std::uint8_t>& out,
                Reader& r) {
    std::size_t o = 0, i = 0;
    // o goes on counting past the end of out, so that the check at the bottom of the loop can see
    // how much surplus there is.
    auto putUnit = [&](const std::uint8_t* p) {
        for (int k = 0; k < unit; ++k, ++o)
            if (o < out.size())
                out[o] = p[k];
    };
    while (i < n) {
        const int flag = in[i++];
        // A flag below 128 is followed by flag + 1 literal units: flag 2 with 2-byte units copies
        // 6 bytes.
        if (flag < 128) {
            const std::size_t len = std::size_t(flag + 1) * unit;
            if (len > n - i)
                r.fail("bad PICT packed row");
            for (int k = 0; k <= flag; ++k)
                putUnit(in + i + std::size_t(k) * unit);
            // A flag above 128 repeats the next unit 257 - flag times, so 254 writes it three
            // times. Flag 128 falls through both branches and does nothing.
            i += len;
        } else if (flag > 128) {
            if (std::size_t(unit) > n - i)
                r.fail("bad PICT packed row");
            for (int k = 0; k < 257 - flag; ++k)
                putUnit(in + i);
            i += unit;
        }
        if (o >= out.size() + 256 * 2)
            break;  // more than a row's worth: the rest is ignored
    }
}

// One row of a map, unpacked.
void readRow(Reader& r, const PixMap& pm, bool packedOp, std::vector<std::uint8_t>& row) {
    const int w = pm.bounds.width();
    std::size_t length = std::size_t(pm.rowBytes);
    // 32-bit rows can unpack to fewer bytes than rowBytes: type 2 leaves out the pad byte, and
    // type 4 stores cmpCount planes of one byte per pixel. At width 100 and three components both
    // give 300 bytes, where rowBytes is at least 400.
    if (pm.pixelSize == 32 && pm.packType == 2)
        length = std::size_t(w) * 3;
    else if (pm.pixelSize == 32 && pm.packType == 4)
        length = std::size_t(w) * pm.cmpCount;
    if (pm.rowBytes < 8) {
        // Narrow rows are never packed and keep their pad bytes.
        row.assign(std::size_t(pm.rowBytes), 0);
        std::memcpy(row.data(), r.bytes(row.size()), row.size());
        return;
    }
    // Zero filling matters for packed rows: if the packed data yields too little, the remainder of
    // the row is 0.
    row.assign(length, 0);
    if (!packedOp || pm.packType == 1 || pm.packType == 2) {
        std::memcpy(row.data(), r.bytes(length), length);
        return;
    }
    // The packed length is a word when rowBytes exceeds 250 and a byte otherwise. Taking the
    // packed bytes in one piece leaves the reader at the next row, wherever unpacking stops.
    const std::size_t count = pm.rowBytes > 250 ? std::size_t(r.u16()) : std::size_t(r.u8());
    const std::uint8_t* in = r.bytes(count);
    unpackBits(in, count, pm.packType == 3 ? 2 : 1, row, r);
}

// Byte order of 32-bit pixels in an unpacked row: four bytes with the first unused, three bytes,
// or one run of bytes per component.
enum class Layout { XRGB, RGB, Planes };

// x counts from the left edge of the map and must lie within its width. The result is 0xFFRRGGBB
// for direct pixels and the table entry for indexed ones.
std::uint32_t pixelAt(const PixMap& pm, const std::vector<std::uint8_t>& row, int x,
                      Layout layout) {
    const std::uint8_t* s = row.data();
    switch (pm.pixelSize) {
        case 1:
        case 2:
        case 4:
        case 8: {
            // The leftmost pixel sits in the highest bits. At 4 bits, x = 5 gives bitPos 20: byte
            // 2, shift 8 - 4 - 4 = 0, so the low nibble.
            const int bitPos = x * pm.pixelSize;
            const int index =
                (s[bitPos >> 3] >> (8 - pm.pixelSize - (bitPos & 7))) & ((1 << pm.pixelSize) - 1);
            return pm.colours[index];
        }
        case 16: {
            const int v = (s[2 * x] << 8) | s[2 * x + 1];
            // Repeating the top bits at the bottom stretches 5 bits over the full range: 31
            // becomes 255 and 16 becomes 132, while 0 stays 0.
            auto five = [](int c) { return std::uint32_t((c << 3) | (c >> 2)); };
            return 0xFF000000u | (five((v >> 10) & 31) << 16) | (five((v >> 5) & 31) << 8) |
                   five(v & 31);
        }
        default: {
            const std::size_t w = std::size_t(pm.bounds.width());
            std::uint32_t red, green, blue;
            if (layout == Layout::Planes) {
                // With four components the first plane is skipped. At width 10, x = 3 takes red
                // from byte 13, green from 23 and blue from 33.
                const std::size_t first = pm.cmpCount == 4 ? w : 0;
                red = s[first + x];
                green = s[first + w + x];
                blue = s[first + 2 * w + x];
            } else if (layout == Layout::RGB) {
                red = s[3 * x];
                green = s[3 * x + 1];
                blue = s[3 * x + 2];
            } else {
                red = s[4 * x + 1];
                green = s[4 * x + 2];
                blue = s[4 * x + 3];
            }
            return 0xFF000000u | (red << 16) | (green << 8) | blue;
        }
    }
}

// Moves past the data of an opcode that is not drawn. The lengths must be exact, since the next
// opcode is read from wherever this stops.
void skipOpcode(Reader& r, int op) {
    // Text opcodes have a fixed number of position bytes, then a length byte and that many
    // characters.
    auto text = [&](std::size_t before) {
        r.skip(before);
        r.skip(std::size_t(r.u8()));
    };
    // Here the length follows from the opcode: up to 0x7FFF the high byte counts words, so 0x0C00
    // has 24 bytes. From 0x8100 on a 32-bit length comes first, and 0x8000 to 0x80FF have no data.
    if (op >= 0x0100) {
        if (op <= 0x7FFF)
            r.skip(std::size_t(op >> 8) * 2);
        else if (op >= 0x8100)
            r.skip(r.u32());
        return;
    }
    switch (op) {
        case 0x00:
        case 0x17:
        case 0x18:
        case 0x19:
        case 0x1C:
        case 0x1E:
            return;
        case 0x01:
            skipRegion(r);
            return;
        case 0x04:
            r.skip(1);
            return;
        case 0x03:
        case 0x05:
        case 0x08:
        case 0x0D:
        case 0x15:
        case 0x16:
        case 0x23:
        case 0xA0:
            r.skip(2);
            return;
        case 0x06:
        case 0x07:
        case 0x0B:
        case 0x0C:
        case 0x0E:
        case 0x0F:
        case 0x21:
            r.skip(4);
            return;
        case 0x1A:
        case 0x1B:
        case 0x1D:
        case 0x1F:
        case 0x22:
            r.skip(6);
            return;
        case 0x02:
        case 0x09:
        case 0x0A:
        case 0x10:
        case 0x20:
            r.skip(8);
            return;
        case 0x28:
            text(4);
            return;
        case 0x29:
        case 0x2A:
            text(1);
            return;
        case 0x2B:
            text(2);
            return;
        case 0xA1:
            r.skip(2);
            r.skip(std::size_t(r.u16()));
            return;
        case 0x12:
        case 0x13:
        case 0x14: {
            const int type = r.u16();
            r.skip(8);
            // A pattern of type 1 contains a full pixel map. Its packed rows carry their own
            // lengths, so they have to be read one by one to find the end.
            if (type == 1) {
                PixMap pm;
                readMapHeader(r, pm, false);
                readColourTable(r, pm);
                std::vector<std::uint8_t> row;
                for (int y = 0; y < pm.bounds.height(); ++y)
                    readRow(r, pm, true, row);
            } else if (type == 2) {
                r.skip(6);
            }
            return;
        }
        default:
            break;
    }
    if ((op >= 0x30 && op <= 0x37) || (op >= 0x40 && op <= 0x47) || (op >= 0x50 && op <= 0x57))
        r.skip(8);
    else if (op >= 0x60 && op <= 0x67)
        r.skip(12);
    else if (op >= 0x68 && op <= 0x6F)
        r.skip(4);
    else if ((op >= 0x70 && op <= 0x77) || (op >= 0x80 && op <= 0x87))
        skipRegion(r);  // polygons and regions both start with their size
    else if ((op >= 0x24 && op <= 0x27) || (op >= 0x2C && op <= 0x2F) ||
             (op >= 0x92 && op <= 0x97) || (op >= 0x9C && op <= 0x9F) || (op >= 0xA2 && op <= 0xAF))
        r.skip(std::size_t(r.u16()));
    else if (op >= 0xD0 && op <= 0xFE)
        r.skip(r.u32());
    // Everything else left carries no data: same-shape drawing, reserved.
}

}  // namespace

// Accepts a picture behind a 512-byte file header or at the very start, trying the header first.
// The version opcode follows the 2-byte size and 8-byte frame, hence offset 10: 00 11 02 FF for
// version 2, 11 01 for version 1. start and version are left alone when neither fits.
bool PLPictDecoder::FindPicture(const std::uint8_t* d, std::size_t size, std::size_t& start,
                                int& version) {
    for (std::size_t s : {std::size_t(512), std::size_t(0)}) {
        if (size >= s + 14 && d[s + 10] == 0x00 && d[s + 11] == 0x11 && d[s + 12] == 0x02 &&
            d[s + 13] == 0xFF) {
            start = s;
            version = 2;
            return true;
        }
        if (size >= s + 12 && d[s + 10] == 0x11 && d[s + 11] == 0x01) {
            start = s;
            version = 1;
            return true;
        }
    }
    return false;
}

void PLPictDecoder::Open(PLDataSource* source) {
    setDataSrc(source);
    const std::uint8_t* d = source->GetBufferPtr();
    const std::size_t size = source->GetFileSize();
    if (!FindPicture(d, size, m_Start, m_Version))
        raiseInputError("not a PICT picture");
    Reader r(*this, d, size, m_Start + 2);
    Rect frame = r.rect();
    // An extended version 2 header gives the frame at the picture's own
    // resolution; the one in front is then at 72 dpi.
    int xres = 72, yres = 72;
    // The header opcode 0x0C00 follows the 4-byte version opcode at offset 14; with its 24 bytes
    // of data it ends at 40.
    if (m_Version == 2 && size >= m_Start + 40 && d[m_Start + 14] == 0x0C &&
        d[m_Start + 15] == 0x00) {
        Reader h(*this, d, size, m_Start + 16);
        if (h.s16() == -2) {
            h.skip(2);
            // Resolutions are 16.16 fixed point and the whole part is kept: 0x00480000 is 72.
            xres = int(h.u32() >> 16);
            yres = int(h.u32() >> 16);
            const Rect native = h.rect();
            if (!native.empty())
                frame = native;
        }
    }
    if (!PLIsSaneSize(std::int64_t(frame.right) - frame.left,
                      std::int64_t(frame.bottom) - frame.top))
        raiseInputError("bad PICT picture frame");
    // play takes its pixel budget from m_Frame, so the frame has to be set, and its size checked,
    // before the trial run.
    m_Frame = {frame.top, frame.left, frame.bottom, frame.right};
    if (play(nullptr) == 0)
        raiseInputError("PICT picture holds no raster image");
    m_Width = frame.width();
    m_Height = frame.height();
    m_bpp = 32;
    m_bAlphaChannel = false;
    m_bIsGreyscale = false;
    // A resolution whose whole part is 0 falls back to 72 dpi.
    m_XRes = xres > 0 && xres < 65536 ? xres : 72;
    m_YRes = yres > 0 && yres < 65536 ? yres : 72;
}

void PLPictDecoder::GetImage(PLBmp& bmp) {
    if (!m_pDataSrc)
        raiseError(PL_ERRINTERNAL, "no PICT picture open");
    // drawRaster clips to the frame and not to the bitmap, so the two must have the same size.
    if (bmp.GetWidth() != m_Width || bmp.GetHeight() != m_Height || bmp.GetBitsPerPixel() != 32)
        raiseError(PL_ERRINTERNAL, "bitmap does not match the picture");
    // QuickDraw draws on white paper.
    for (int y = 0; y < m_Height; ++y)
        std::memset(bmp.GetLine(y), 0xFF, std::size_t(m_Width) * 4);
    play(&bmp);
}

// Runs the opcodes up to the end marker and returns the number of rasters met; a null bmp parses
// without drawing. Each turn consumes at least one byte or throws, so a picture without an end
// marker ends in an error and not in an endless loop.
int PLPictDecoder::play(PLBmp* bmp) {
    Reader r(*this, m_pDataSrc->GetBufferPtr(), m_pDataSrc->GetFileSize(), m_Start);
    r.skip(10);  // size and frame
    int rasters = 0;
    // Limits the painted pixels to eight times the frame area, so that a small file with many
    // large rasters cannot keep the decoder busy for long. A 100 x 50 frame allows 40000 pixels:
    // eight full-frame rasters pass and a ninth throws.
    m_Budget = std::int64_t(m_Frame.right - m_Frame.left) * (m_Frame.bottom - m_Frame.top) * 8;
    for (;;) {
        if (m_Version == 2)
            r.align();
        // Version 2 opcodes are words at even offsets; version 1 opcodes are single bytes without
        // alignment.
        const int op = m_Version == 2 ? r.u16() : r.u8();
        switch (op) {
            case 0x00FF:
                return rasters;
            case 0x0011:
                if (m_Version == 2)
                    r.u16();
                else
                    r.u8();
                break;
            case 0x0090:
            case 0x0091:
            case 0x0098:
            case 0x0099:
                drawRaster(r, op, bmp);
                ++rasters;
                break;
            case 0x009A:
            case 0x009B:
                if (m_Version == 1)
                    raiseInputError("direct pixels in a version 1 PICT");
                drawRaster(r, op, bmp);
                ++rasters;
                break;
            default:
                if (m_Version == 1 && op > 0xA1 && op != 0xFF)
                    raiseInputError("unknown opcode in a version 1 PICT");
                skipOpcode(r, op);
        }
    }
}

// Reads one raster opcode to its last byte and, with a bitmap, scales the source rectangle into
// the destination by picking nearby pixels. The reader must end up after the last row even when
// nothing is drawn, or the following opcodes would be misread.
void PLPictDecoder::drawRaster(Reader& r, int op, PLBmp* bmp) {
    const bool direct = op == 0x9A || op == 0x9B;
    // Odd opcodes carry a mask region after the transfer mode, and those from 0x98 on have packed
    // rows.
    const bool withRegion = op & 1;
    const bool packed = op >= 0x98;
    PixMap pm;
    if (direct)
        r.u32();  // base address
    readMapHeader(r, pm, direct);
    if (pm.isPixMap && !direct)
        readColourTable(r, pm);
    const Rect src = r.rect(), dst = r.rect();
    r.u16();  // transfer mode
    const Rect frame{m_Frame.top, m_Frame.left, m_Frame.bottom, m_Frame.right};
    // Keeping the clip inside the frame is what keeps the writes below inside the bitmap.
    Rect clip = intersect(dst, frame);
    if (withRegion) {
        Rect box;
        skipRegion(r, &box);
        clip = intersect(clip, box);
    }
    const bool narrow = pm.rowBytes < 8;
    // Rows under 8 bytes are stored unpacked whatever the packing type says, so their 32-bit
    // pixels keep all four bytes.
    const Layout layout = narrow || pm.packType == 1 || pm.packType == 3 ? Layout::XRGB
                          : pm.packType == 2                             ? Layout::RGB
                                                                         : Layout::Planes;
    // A non-empty clip implies a non-empty dst, so the divisions by dstW and dstH below never meet
    // a zero.
    const bool draw = bmp && !clip.empty() && !src.empty() && !dst.empty();
    if (draw) {
        m_Budget -= std::int64_t(clip.width()) * clip.height();
        if (m_Budget < 0)
            raiseInputError("PICT picture draws too much");
    }
    // Destination rows map onto source rows in order, so each source row is
    // drawn into its destination rows as it is unpacked.
    const std::int64_t srcW = src.width(), srcH = src.height(), dstW = dst.width(),
                       dstH = dst.height();
    // With 50 source rows on 100 destination rows, offset 7 maps to source offset 3. The product
    // is 64-bit because two 16-bit extents multiplied can exceed an int.
    auto srcRowOf = [&](int y) { return src.top + int((y - dst.top) * srcH / dstH); };
    int nextY = clip.top;
    std::vector<std::uint8_t> row;
    std::vector<int> columns;
    if (draw) {
        // The column mapping is the same for all rows, so it is worked out once, relative to the
        // map's left edge. With src.left and bounds.left both 10, dst.left 0 and widths 100 onto
        // 200, x = 51 gives column 25.
        for (int x = clip.left; x < clip.right; ++x)
            columns.push_back(src.left + int((x - dst.left) * srcW / dstW) - pm.bounds.left);
    }
    for (int y = pm.bounds.top; y < pm.bounds.bottom; ++y) {
        readRow(r, pm, packed, row);
        if (!draw)
            continue;
        // Passes over destination rows whose source row lies above the map; they keep what was
        // there before.
        while (nextY < clip.bottom && srcRowOf(nextY) < y)
            ++nextY;
        // When enlarging, one source row fills several destination rows; when shrinking, a source
        // row that no destination row maps to is read and not drawn.
        for (; nextY < clip.bottom && srcRowOf(nextY) == y; ++nextY) {
            // Bitmap row 0 is the frame's top edge, and the frame need not start at 0, so both
            // offsets are taken from the frame.
            std::uint8_t* out = bmp->GetLine(nextY - frame.top) + 4 * (clip.left - frame.left);
            for (std::size_t i = 0; i < columns.size(); ++i, out += 4) {
                const int c = columns[i];
                // src may reach beyond the map's bounds; such columns leave the pixel below as it
                // is.
                if (c < 0 || c >= pm.bounds.width())
                    continue;
                const std::uint32_t v = pixelAt(pm, row, c, layout);
                // Stored as blue, green, red, alpha: 0xFF112233 becomes 33 22 11 FF.
                out[0] = std::uint8_t(v);
                out[1] = std::uint8_t(v >> 8);
                out[2] = std::uint8_t(v >> 16);
                out[3] = 0xFF;
            }
        }
    }
}
