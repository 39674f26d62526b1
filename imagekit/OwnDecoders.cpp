/*
 * BMP, PCX, PGM and TGA pictures are decoded from a file held in memory. Open checks the header
 * and sets the size and depth of the bitmap to come; GetImage has to follow it with a matching
 * bitmap, and reads the header again or uses the positions Open kept. PGM gives 8-bit grey, the
 * other formats 32-bit pixels in the order B, G, R, A. Lengths that follow from the header are
 * checked up front, while run-length data is checked as it is decoded. The helpers at the top, for
 * little-endian numbers, pixel output and channel widening, are shared between formats.
 */
#include "imagekit/OwnDecoders.h"

#include <cstring>
#include <vector>

namespace {

// Assembling the bytes one by one works at odd addresses and on hosts of either byte order.
std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t le32(const std::uint8_t* p) {
    // The casts come before the shifts so that a high top byte is not shifted into the sign bit of
    // an int.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Takes the channels as r, g, b but stores them as B, G, R, A. Values are cut to a byte, so
// callers pass 0 to 255.
void put(std::uint8_t* p, int r, int g, int b, int a = 0xFF) {
    p[0] = std::uint8_t(b);
    p[1] = std::uint8_t(g);
    p[2] = std::uint8_t(r);
    p[3] = std::uint8_t(a);
}

// The decoders pass themselves as info, so the bitmap is compared with what Open announced. The
// pixel loops rely on this for their row lengths.
void checkTarget(const PLBmp& bmp, const PLBmpInfo& info) {
    if (bmp.GetWidth() != info.m_Width || bmp.GetHeight() != info.m_Height ||
        bmp.GetBitsPerPixel() != info.m_bpp)
        PLPicDecoder::raiseError(PL_ERRINTERNAL, "bitmap does not match the picture");
}

// Position of the lowest set bit and the width of a colour mask.
void maskShift(std::uint32_t mask, int& shift, int& bits) {
    shift = 0;
    bits = 0;
    // Without this return the loop below would never end for a zero mask. Such a channel is left
    // with 0 bits, which expandBits turns into 0.
    if (!mask)
        return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    // For mask 0x07E0 the first loop gives shift 5 and this one counts 6 bits. Counting stops at
    // the first gap in the mask.
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

// Scales a channel of the given width to 0..255. Wide channels keep their top eight bits; narrow
// ones are scaled with rounding, so 5-bit 16 becomes (16 * 255 + 15) / 31 = 132 and 31 becomes
// 255.
int expandBits(std::uint32_t v, int bits) {
    if (bits <= 0)
        return 0;
    if (bits >= 8)
        return int(v >> (bits - 8)) & 0xFF;
    const std::uint32_t max = (1u << bits) - 1;
    return int((v * 255 + max / 2) / max);
}

}  // namespace

// ---------------------------------------------------------------- BMP

struct PLBmpDecoder::Header {
    std::uint32_t dataOffset = 0;
    std::uint32_t headerSize = 0;
    // 64 bits wide, so that negating the most negative 32-bit height and multiplying width by
    // depth cannot overflow.
    std::int64_t width = 0, height = 0;
    bool topDown = false;
    int bpp = 0;
    std::uint32_t compression = 0;
    // Bit masks for red, green, blue and alpha; they stay 0 unless the file brings its own.
    std::uint32_t masks[4] = {};
    std::size_t paletteOffset = 0;
    int paletteEntries = 0;
    // Palette entries are B, G, R and a spare byte, except after the 12-byte header, where the
    // spare byte is missing.
    int paletteEntrySize = 4;
    int xres = 0, yres = 0;
};

// Parses and checks everything ahead of the pixels. Open and GetImage both call it, so the fields
// need not be kept between the two, and GetImage can rely on the ranges checked here.
void PLBmpDecoder::readHeader(Header& h) const {
    const std::uint8_t* d = m_pDataSrc->GetBufferPtr();
    const std::size_t size = m_pDataSrc->GetFileSize();
    // 26 bytes are the 14-byte file header plus the shortest picture header of 12, which covers
    // the fields read in that case.
    if (size < 26 || d[0] != 'B' || d[1] != 'M')
        raiseInputError("not a BMP file");
    h.dataOffset = le32(d + 10);
    h.headerSize = le32(d + 14);
    if (h.headerSize == 12) {
        h.width = le16(d + 18);
        h.height = std::int16_t(le16(d + 20));
        h.bpp = le16(d + 24);
        h.paletteEntrySize = 3;
    } else if (h.headerSize >= 40 && h.headerSize <= 1024) {
        if (size < 14 + std::size_t(h.headerSize))
            raiseInputError("BMP header ends early");
        h.width = std::int32_t(le32(d + 18));
        h.height = std::int32_t(le32(d + 22));
        h.bpp = le16(d + 28);
        h.compression = le32(d + 30);
        // The file gives pixels per metre: 2835 * 0.0254 + 0.5 truncates to 72 dots per inch.
        h.xres = int(std::int32_t(le32(d + 38)) * 0.0254 + 0.5);
        h.yres = int(std::int32_t(le32(d + 42)) * 0.0254 + 0.5);
        // Capped while still unsigned, so a huge count cannot turn negative; 256 is also the size
        // of the palette array in GetImage.
        h.paletteEntries = int(std::min<std::uint32_t>(le32(d + 46), 256));
        if (h.compression == 3 || h.compression == 6) {
            // Masks follow a 40-byte header, or are part of a longer one.
            const bool alphaMask = h.headerSize >= 56 || h.compression == 6;
            if (size < 14 + 40 + (alphaMask ? 16u : 12u))
                raiseInputError("BMP header ends early");
            // The masks start at 14 + 40 = 54 in both layouts, so one offset serves a short header
            // followed by masks and a longer header containing them.
            for (int i = 0; i < 3; ++i)
                h.masks[i] = le32(d + 54 + 4 * i);
            if (alphaMask)
                h.masks[3] = le32(d + 66);
        }
    } else {
        raiseInputError("unknown BMP header");
    }
    // A negative height marks rows stored from the top down; the sign is dropped before the size
    // check.
    if (h.height < 0) {
        h.topDown = true;
        h.height = -h.height;
    }
    if (!PLIsSaneSize(h.width, h.height))
        raiseInputError("bad BMP picture size");
    if (h.bpp != 1 && h.bpp != 4 && h.bpp != 8 && h.bpp != 16 && h.bpp != 24 && h.bpp != 32)
        raiseInputError("unsupported BMP bit depth");
    const bool rle = h.compression == 1 || h.compression == 2;
    if (h.compression > 3 && h.compression != 6)
        raiseInputError("unsupported BMP compression");
    if ((h.compression == 1 && h.bpp != 8) || (h.compression == 2 && h.bpp != 4) ||
        ((h.compression == 3 || h.compression == 6) && h.bpp != 16 && h.bpp != 32))
        raiseInputError("bad BMP compression for its depth");
    if (rle && h.topDown)
        raiseInputError("top-down RLE bitmap");
    if (h.bpp > 8) {
        h.paletteEntries = 0;  // a colour table beside true colour is not used
    } else {
        // A count of 0 stands for the full palette of the depth, such as 16 entries for 4 bits.
        if (h.paletteEntries == 0)
            h.paletteEntries = 1 << h.bpp;
        h.paletteOffset = 14 + h.headerSize;
        if (h.paletteOffset + std::size_t(h.paletteEntries) * h.paletteEntrySize > size)
            raiseInputError("BMP palette ends early");
    }
    // Has to come before the length check, whose subtraction would wrap if the offset lay beyond
    // the file.
    if (h.dataOffset >= size)
        raiseInputError("BMP data ends early");
    if (!rle) {
        // Rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored in 16. The
        // last row is checked without its padding, so a file that stops right after its last pixel
        // is accepted.
        const std::int64_t stride = ((h.width * h.bpp + 31) / 32) * 4;
        if (std::int64_t(size - h.dataOffset) < stride * (h.height - 1) + (h.width * h.bpp + 7) / 8)
            raiseInputError("BMP data ends early");
    }
}

void PLBmpDecoder::Open(PLDataSource* source) {
    setDataSrc(source);
    Header h;
    readHeader(h);
    m_Width = int(h.width);
    m_Height = int(h.height);
    m_bpp = 32;
    // Alpha is announced for 32-bit files with an alpha mask; a plain 32-bit file has no masks
    // read, and its fourth byte is ignored.
    m_bAlphaChannel = h.bpp == 32 && h.masks[3] != 0;
    m_bIsGreyscale = false;
    m_XRes = h.xres > 0 ? h.xres : 0;
    m_YRes = h.yres > 0 ? h.yres : 0;
}

void PLBmpDecoder::GetImage(PLBmp& bmp) {
    if (!m_pDataSrc)
        raiseError(PL_ERRINTERNAL, "no BMP file open");
    checkTarget(bmp, *this);
    Header h;
    readHeader(h);
    const std::uint8_t* d = m_pDataSrc->GetBufferPtr();
    const std::size_t size = m_pDataSrc->GetFileSize();
    std::uint32_t palette[256] = {};
    for (int i = 0; i < h.paletteEntries; ++i) {
        const std::uint8_t* p = d + h.paletteOffset + std::size_t(i) * h.paletteEntrySize;
        // Built as 0xAARRGGBB, which a little-endian machine stores as B, G, R, A, so entries can
        // be copied into the bitmap as they are.
        palette[i] = 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    }
    const int w = m_Width, hgt = m_Height;
    auto line = [&](int row) {  // row counted as stored in the file
        return bmp.GetLine(h.topDown ? row : hgt - 1 - row);
    };
    if (h.compression == 1 || h.compression == 2) {
        // Pixels an RLE file skips stay black.
        for (int y = 0; y < hgt; ++y) {
            std::uint8_t* p = bmp.GetLine(y);
            for (int x = 0; x < w; ++x)
                put(p + 4 * x, 0, 0, 0);
        }
        std::size_t pos = h.dataOffset;
        int x = 0, y = 0;
        const bool four = h.compression == 2;
        // Pixels outside the picture are dropped, but x still advances, so a run that is too long
        // does not spill into the next row.
        auto setPixel = [&](int index) {
            if (x < w && y < hgt)
                std::memcpy(line(y) + 4 * x, &palette[index & 0xFF], 4);
            ++x;
        };
        bool ended = false;
        while (y < hgt) {
            // A missing command ends the loop without an error; the check after the loop decides
            // whether the picture was complete.
            if (pos + 1 >= size)
                break;
            const int count = d[pos], value = d[pos + 1];
            pos += 2;
            // A non-zero count repeats a value. With 4-bit pixels the two halves alternate, high
            // half first: count 3 with value 0x5A gives indexes 5, 10, 5.
            if (count > 0) {
                for (int i = 0; i < count; ++i)
                    setPixel(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
            } else if (value == 0) {
                x = 0;
                ++y;
            } else if (value == 1) {
                ended = true;
                break;
            } else if (value == 2) {
                if (pos + 1 >= size)
                    raiseInputError("BMP data ends early");
                // A move to the right and on by whole stored rows; the pixels passed over keep the
                // black filled in above.
                x += d[pos];
                y += d[pos + 1];
                pos += 2;
            } else {
                // Literal pixels follow, padded to an even number of bytes. Five 4-bit pixels take
                // 3 bytes and pos moves on by 4; the padding byte itself is not required to exist
                // at the end of the file.
                const int bytes = four ? (value + 1) / 2 : value;
                if (pos + bytes > size)
                    raiseInputError("BMP data ends early");
                for (int i = 0; i < value; ++i)
                    setPixel(four ? ((i & 1) ? d[pos + i / 2] & 0x0F : d[pos + i / 2] >> 4)
                                  : d[pos + i]);
                pos += (bytes + 1) & ~1;
            }
        }
        // Without its end mark the data must at least fill the last row;
        // anything less is a cut file, not pixels the file chose to skip.
        if (!ended && y < hgt && !(y == hgt - 1 && x >= w))
            raiseInputError("BMP data ends early");
        return;
    }
    const std::size_t stride = std::size_t(((h.width * h.bpp + 31) / 32) * 4);
    std::uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
    // Uncompressed 16-bit files bring no masks and use five bits per channel, with the top bit
    // unused.
    if (h.compression == 0 && h.bpp == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    int shift[4], bits[4];
    for (int i = 0; i < 4; ++i)
        maskShift(masks[i], shift[i], bits[i]);
    for (int y = 0; y < hgt; ++y) {
        const std::uint8_t* s = d + h.dataOffset + stride * y;
        std::uint8_t* p = line(y);
        for (int x = 0; x < w; ++x, p += 4) {
            switch (h.bpp) {
                case 1:
                    // The leftmost pixel is in the highest bit: x = 10 reads byte 1 shifted right
                    // by 5.
                    std::memcpy(p, &palette[(s[x >> 3] >> (7 - (x & 7))) & 1], 4);
                    break;
                case 4:
                    // Even columns are in the high half of the byte, odd ones in the low half.
                    std::memcpy(p, &palette[(s[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F], 4);
                    break;
                case 8:
                    std::memcpy(p, &palette[s[x]], 4);
                    break;
                case 24:
                    put(p, s[3 * x + 2], s[3 * x + 1], s[3 * x]);
                    break;
                default: {
                    const std::uint32_t v = h.bpp == 16 ? le16(s + 2 * x) : le32(s + 4 * x);
                    // Plain 32-bit pixels are already B, G, R bytes and have no masks to go by, so
                    // they are copied directly and made opaque.
                    if (h.bpp == 32 && h.compression == 0) {
                        put(p, s[4 * x + 2], s[4 * x + 1], s[4 * x]);
                    } else {
                        int c[4];
                        for (int i = 0; i < 4; ++i)
                            c[i] = expandBits((v & masks[i]) >> shift[i], bits[i]);
                        // Without an alpha mask c[3] is 0, which would make the picture fully
                        // transparent, so 0xFF is used instead.
                        put(p, c[0], c[1], c[2], masks[3] ? c[3] : 0xFF);
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------- PCX

namespace {

struct PcxHeader {
    int width, height, bpp, planes, bytesPerLine, xres, yres, version;
};

// Reads the fixed 128-byte header and leaves the judgement on size and depth to Open. The byte at
// offset 2 has to be 1, the mark of run-length coded data.
bool readPcx(const std::uint8_t* d, std::size_t size, PcxHeader& h) {
    if (size < 128 || d[0] != 0x0A || d[2] != 1)
        return false;
    h.version = d[1];
    h.bpp = d[3];
    const int xmin = le16(d + 4), ymin = le16(d + 6), xmax = le16(d + 8), ymax = le16(d + 10);
    h.xres = le16(d + 12);
    h.yres = le16(d + 14);
    h.planes = d[65];
    h.bytesPerLine = le16(d + 66);
    // The corners are inclusive, so xmin 0 and xmax 639 give a width of 640.
    h.width = xmax - xmin + 1;
    h.height = ymax - ymin + 1;
    return true;
}

}  // namespace

void PLPCXDecoder::Open(PLDataSource* source) {
    setDataSrc(source);
    PcxHeader h{};
    if (!readPcx(source->GetBufferPtr(), source->GetFileSize(), h))
        raiseInputError("not a PCX file");
    if (!PLIsSaneSize(h.width, h.height))
        raiseInputError("bad PCX picture size");
    // The accepted layouts are 1 bit with 1 or 4 planes, and 8 bits with 1, 3 or 4; the pixel loop
    // in GetImage handles just these.
    const bool ok = (h.bpp == 1 && (h.planes == 1 || h.planes == 4)) ||
                    (h.bpp == 8 && (h.planes == 1 || h.planes == 3 || h.planes == 4));
    if (!ok)
        raiseInputError("unsupported PCX depth");
    // bytesPerLine is the length of a row in one plane. If it were shorter than the pixels need,
    // GetImage would read past that plane's part of the row.
    if (h.bytesPerLine * 8 < h.width * h.bpp)
        raiseInputError("bad PCX line length");
    m_Width = h.width;
    m_Height = h.height;
    m_bpp = 32;
    m_bAlphaChannel = h.planes == 4 && h.bpp == 8;
    m_bIsGreyscale = false;
    m_XRes = h.xres;
    m_YRes = h.yres;
}

void PLPCXDecoder::GetImage(PLBmp& bmp) {
    if (!m_pDataSrc)
        raiseError(PL_ERRINTERNAL, "no PCX file open");
    checkTarget(bmp, *this);
    const std::uint8_t* d = m_pDataSrc->GetBufferPtr();
    const std::size_t size = m_pDataSrc->GetFileSize();
    PcxHeader h{};
    // The result can be ignored, since Open has already accepted the same bytes.
    readPcx(d, size, h);
    std::uint32_t palette[256];
    // The header holds 16 colours from byte 16 on, three bytes each in the order R, G, B.
    for (int i = 0; i < 16; ++i)
        palette[i] = 0xFF000000u | (std::uint32_t(d[16 + 3 * i]) << 16) |
                     (std::uint32_t(d[17 + 3 * i]) << 8) | d[18 + 3 * i];
    // Two-colour pictures are shown as black and white, whatever the header's palette says.
    if (h.bpp == 1 && h.planes == 1) {
        palette[0] = 0xFF000000u;
        palette[1] = 0xFFFFFFFFu;
    }
    std::size_t end = size;
    if (h.bpp == 8 && h.planes == 1) {
        // The 256-colour table sits in the last 769 bytes after a 0x0C mark;
        // without it the picture is grey.
        if (size >= 128 + 769 && d[size - 769] == 0x0C) {
            const std::uint8_t* p = d + size - 768;
            for (int i = 0; i < 256; ++i)
                palette[i] = 0xFF000000u | (std::uint32_t(p[3 * i]) << 16) |
                             (std::uint32_t(p[3 * i + 1]) << 8) | p[3 * i + 2];
            // The colour table must not be decoded as pixel data, so reading stops at its mark.
            end = size - 769;
        } else {
            for (int i = 0; i < 256; ++i)
                palette[i] = 0xFF000000u | (i << 16) | (i << 8) | i;
        }
    }
    // One decoded row holds its planes one after the other, bytesPerLine bytes apiece.
    const std::size_t lineBytes = std::size_t(h.bytesPerLine) * h.planes;
    std::vector<std::uint8_t> scan(lineBytes);
    std::size_t pos = 128;
    for (int y = 0; y < m_Height; ++y) {
        // RLE runs may cross line ends in old writers: decode per line, carrying the run.
        std::size_t n = 0;
        while (n < lineBytes) {
            if (pos >= end)
                raiseInputError("PCX data ends early");
            int v = d[pos++], count = 1;
            // A byte with both top bits set is a repeat count in its low six bits: 0xC5 0x10
            // stands for five bytes of 0x10. Other bytes stand for themselves.
            if ((v & 0xC0) == 0xC0) {
                count = v & 0x3F;
                if (pos >= end)
                    raiseInputError("PCX data ends early");
                v = d[pos++];
            }
            for (int i = 0; i < count && n < lineBytes; ++i)
                scan[n++] = std::uint8_t(v);
        }
        std::uint8_t* p = bmp.GetLine(y);
        const int bpl = h.bytesPerLine;
        for (int x = 0; x < m_Width; ++x, p += 4) {
            if (h.bpp == 8 && h.planes == 1) {
                std::memcpy(p, &palette[scan[x]], 4);
            } else if (h.bpp == 8) {
                put(p, scan[x], scan[bpl + x], scan[2 * bpl + x],
                    h.planes == 4 ? scan[3 * bpl + x] : 0xFF);
            } else {
                // Collects one bit from each plane, plane 0 being the lowest. Bits 1, 0, 1, 0 from
                // planes 0 to 3 give index 5.
                int index = 0;
                for (int plane = 0; plane < h.planes; ++plane)
                    index |= ((scan[plane * bpl + (x >> 3)] >> (7 - (x & 7))) & 1) << plane;
                std::memcpy(p, &palette[index], 4);
            }
        }
    }
}

// ---------------------------------------------------------------- PGM

namespace {

// Next header number after whitespace and comments; -1 when none.
long pgmNumber(const std::uint8_t* d, std::size_t size, std::size_t& pos) {
    while (pos < size) {
        if (d[pos] == '#') {
            while (pos < size && d[pos] != '\n' && d[pos] != '\r')
                ++pos;
        } else if (std::strchr(" \t\r\n\v\f", d[pos]) && d[pos]) {
            // strchr also finds the terminating zero of its string, so the condition tests for a
            // zero byte separately and does not take it as whitespace.
            ++pos;
        } else {
            break;
        }
    }
    // Anything but a digit here gives -1, as does the end of the data, and pos stays where it was
    // found.
    if (pos >= size || d[pos] < '0' || d[pos] > '9')
        return -1;
    long v = 0;
    while (pos < size && d[pos] >= '0' && d[pos] <= '9') {
        v = v * 10 + (d[pos++] - '0');
        // Bounds the value while digits are still coming in, so a long string of digits is refused
        // early.
        if (v > 1000000000L)
            return -1;
    }
    return v;
}

}  // namespace

void PLPGMDecoder::Open(PLDataSource* source) {
    setDataSrc(source);
    const std::uint8_t* d = source->GetBufferPtr();
    const std::size_t size = source->GetFileSize();
    if (size < 3 || d[0] != 'P' || (d[1] != '2' && d[1] != '5'))
        raiseInputError("not a PGM file");
    m_bPlain = d[1] == '2';
    std::size_t pos = 2;
    // The three calls run in this order and move pos along, so width, height and maximum must stay
    // in the order of the file.
    const long w = pgmNumber(d, size, pos), h = pgmNumber(d, size, pos),
               max = pgmNumber(d, size, pos);
    if (w < 0 || h < 0 || max < 0)
        raiseInputError("PGM header ends early");
    if (!PLIsSaneSize(w, h))
        raiseInputError("bad PGM picture size");
    if (max < 1 || max > 65535)
        raiseInputError("bad PGM maximum value");
    if (pos >= size)
        raiseInputError("PGM data ends early");
    ++pos;  // the single whitespace byte before the raster
    // A maximum above 255 takes two bytes per sample: 100 x 50 samples need 10000 bytes.
    const std::size_t need = std::size_t(w) * h * (max > 255 ? 2 : 1);
    if (!m_bPlain && size - std::min(pos, size) < need)
        raiseInputError("PGM data ends early");
    // A plain file needs at least two characters a sample.
    if (m_bPlain && (size - std::min(pos, size)) / 2 + 1 < std::size_t(w) * h)
        raiseInputError("PGM data ends early");
    // GetImage resumes from this position and does not parse the header again.
    m_DataPos = pos;
    m_MaxVal = int(max);
    m_Width = int(w);
    m_Height = int(h);
    m_bpp = 8;
    m_bIsGreyscale = true;
    m_bAlphaChannel = false;
    m_XRes = m_YRes = 0;
}

void PLPGMDecoder::GetImage(PLBmp& bmp) {
    if (!m_pDataSrc)
        raiseError(PL_ERRINTERNAL, "no PGM file open");
    checkTarget(bmp, *this);
    const std::uint8_t* d = m_pDataSrc->GetBufferPtr();
    const std::size_t size = m_pDataSrc->GetFileSize();
    std::size_t pos = m_DataPos;
    if (m_bPlain)
        pos -= 1;  // numbers may start right after the maximum
    for (int y = 0; y < m_Height; ++y) {
        std::uint8_t* p = bmp.GetLine(y);
        for (int x = 0; x < m_Width; ++x) {
            long v;
            if (m_bPlain) {
                v = pgmNumber(d, size, pos);
                if (v < 0)
                    raiseInputError("PGM data ends early");
            } else if (m_MaxVal > 255) {
                // Two-byte samples have the high byte first, unlike the other numbers in these
                // formats. Open has checked the length of a binary raster, so there is no end test
                // here.
                v = (d[pos] << 8) | d[pos + 1];
                pos += 2;
            } else {
                v = d[pos++];
            }
            // A sample above the declared maximum would scale to more than 255 and wrap when cut
            // to a byte.
            if (v > m_MaxVal)
                v = m_MaxVal;
            // Scales to 0..255 with rounding: with a maximum of 15, sample 7 becomes (7 * 255 + 7)
            // / 15 = 119.
            p[x] = std::uint8_t(m_MaxVal == 255 ? v : (v * 255 + m_MaxVal / 2) / m_MaxVal);
        }
    }
}

// ---------------------------------------------------------------- TGA

namespace {

struct TgaHeader {
    int idLength, mapType, type, mapFirst, mapLength, mapBits, width, height, bpp, desc;
};

// Reads bytes 0 to 17 without a length check, so callers must have made sure of 18 bytes.
TgaHeader readTga(const std::uint8_t* d) {
    return TgaHeader{d[0], d[1],         d[2],         le16(d + 3), le16(d + 5),
                     d[7], le16(d + 12), le16(d + 14), d[16],       d[17]};
}

// The format has no signature at its start, so a file is recognised by whether its header fields
// make sense together.
bool validTga(const TgaHeader& h) {
    // The bit of value 8 marks run-length coding, so types 9, 10 and 11 reduce to 1, 2 and 3:
    // mapped, true colour and grey.
    const int base = h.type & ~8;
    if (h.type != 1 && h.type != 2 && h.type != 3 && h.type != 9 && h.type != 10 && h.type != 11)
        return false;
    if (h.mapType > 1 || h.width == 0 || h.height == 0)
        return false;
    if (base == 1)
        return h.mapType == 1 && h.bpp == 8 &&
               (h.mapBits == 15 || h.mapBits == 16 || h.mapBits == 24 || h.mapBits == 32);
    if (base == 2)
        return h.bpp == 15 || h.bpp == 16 || h.bpp == 24 || h.bpp == 32;
    // Grey pixels of 16 bits are a grey byte followed by an alpha byte.
    return h.bpp == 8 || h.bpp == 16;
}

void tgaColour(const std::uint8_t* s, int bits, std::uint8_t* p) {
    switch (bits) {
        case 8:
            put(p, s[0], s[0], s[0]);
            break;
        case 15:
        case 16: {
            // Five bits per channel, red highest; the top bit is ignored and the pixel becomes
            // opaque.
            const int v = le16(s);
            put(p, expandBits((v >> 10) & 31, 5), expandBits((v >> 5) & 31, 5),
                expandBits(v & 31, 5));
            break;
        }
        case 24:
            put(p, s[2], s[1], s[0]);
            break;
        default:
            put(p, s[2], s[1], s[0], s[3]);
            break;
    }
}

}  // namespace

bool PLTGADecoder::LooksLikeTga(const std::uint8_t* data, std::size_t size) {
    // The size test has to come first, because readTga reads the bytes without checking.
    return size >= 18 && validTga(readTga(data));
}

void PLTGADecoder::Open(PLDataSource* source) {
    setDataSrc(source);
    if (!LooksLikeTga(source->GetBufferPtr(), source->GetFileSize()))
        raiseInputError("not a TGA file");
    const TgaHeader h = readTga(source->GetBufferPtr());
    // Compressed files have no size to check against: cap the picture here.
    if (!PLIsSaneSize(h.width, h.height))
        raiseInputError("bad TGA picture size");
    m_Width = h.width;
    m_Height = h.height;
    m_bpp = 32;
    const int base = h.type & ~8;
    // Alpha comes from 32-bit map entries, 32-bit pixels or the second byte of 16-bit grey,
    // depending on the type.
    m_bAlphaChannel = base == 1 ? h.mapBits == 32 : base == 2 ? h.bpp == 32 : h.bpp == 16;
    m_bIsGreyscale = false;
    m_XRes = m_YRes = 0;
    if ((h.type & 8) == 0) {
        // Header, id text, colour map and raster follow one another, with odd bit counts rounded
        // up to bytes: 15-bit entries take 2. Run-length data has no length known in advance, so
        // GetImage checks it packet by packet.
        const std::size_t need =
            18 + std::size_t(h.idLength) +
            (h.mapType ? std::size_t(h.mapLength) * ((h.mapBits + 7) / 8) : 0) +
            std::size_t(h.width) * h.height * ((h.bpp + 7) / 8);
        if (source->GetFileSize() < need)
            raiseInputError("TGA data ends early");
    }
}

void PLTGADecoder::GetImage(PLBmp& bmp) {
    if (!m_pDataSrc)
        raiseError(PL_ERRINTERNAL, "no TGA file open");
    checkTarget(bmp, *this);
    const std::uint8_t* d = m_pDataSrc->GetBufferPtr();
    const std::size_t size = m_pDataSrc->GetFileSize();
    const TgaHeader h = readTga(d);
    std::size_t pos = 18 + std::size_t(h.idLength);
    const bool mapped = (h.type & ~8) == 1;
    std::vector<std::uint32_t> map;
    if (h.mapType == 1) {
        const int entry = (h.mapBits + 7) / 8;
        if (pos + std::size_t(h.mapLength) * entry > size)
            raiseInputError("TGA colour map ends early");
        // Grey and true-colour files may carry a map of any entry size; it
        // is skipped, as only mapped files have entries tgaColour can read.
        if (mapped) {
            // Sized to include the entries below mapFirst, so a pixel's index can be used
            // directly; those unset entries are opaque black.
            map.resize(h.mapFirst + h.mapLength, 0xFF000000u);
            for (int i = 0; i < h.mapLength; ++i)
                tgaColour(d + pos + std::size_t(i) * entry, h.mapBits,
                          reinterpret_cast<std::uint8_t*>(&map[h.mapFirst + i]));
        }
        // The map is passed over even when it is not used, because the pixels begin behind it.
        pos += std::size_t(h.mapLength) * entry;
    }
    const int pixelBytes = (h.bpp + 7) / 8;
    const bool grey = (h.type & ~8) == 3;
    const bool rle = (h.type & 8) != 0;
    const bool topDown = (h.desc & 0x20) != 0;
    const bool rightToLeft = (h.desc & 0x10) != 0;
    auto pixelOut = [&](int index) {
        const int y = index / m_Width, x = index % m_Width;
        return bmp.GetLine(topDown ? y : m_Height - 1 - y) +
               4 * (rightToLeft ? m_Width - 1 - x : x);
    };
    auto writePixel = [&](const std::uint8_t* s, std::uint8_t* p) {
        if (mapped) {
            // An index beyond the map becomes opaque black and not a read past its end.
            const std::uint32_t c = s[0] < map.size() ? map[s[0]] : 0xFF000000u;
            std::memcpy(p, &c, 4);
        } else if (grey) {
            put(p, s[0], s[0], s[0], h.bpp == 16 ? s[1] : 0xFF);
        } else {
            tgaColour(s, h.bpp, p);
        }
    };
    const int total = m_Width * m_Height;
    int n = 0;
    // Counts pixels over the whole picture and not per row, so a packet may run across the end of
    // a row.
    while (n < total) {
        int count = 1;
        bool run = false;
        if (rle) {
            if (pos >= size)
                raiseInputError("TGA data ends early");
            const int packet = d[pos++];
            // The low seven bits hold the count less one and the top bit marks a run: 0x83 repeats
            // one pixel four times, 0x02 announces three separate ones.
            count = (packet & 0x7F) + 1;
            run = (packet & 0x80) != 0;
        }
        // A run stores a single pixel however long it is, and without run-length coding count is
        // 1. The bytes are checked before writePixel touches them.
        const std::size_t need = std::size_t(run || !rle ? 1 : count) * pixelBytes;
        if (pos + need > size)
            raiseInputError("TGA data ends early");
        // The test on n cuts off a last packet that holds more pixels than the picture has left.
        for (int i = 0; i < count && n < total; ++i, ++n) {
            writePixel(d + pos + (run ? 0 : std::size_t(i) * pixelBytes), pixelOut(n));
        }
        pos += need;
    }
}
