// Mask files: JPEG through libjpeg, GIF through giflib, BMP read here. Every
// size and offset a file gives is checked against its length before use.

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "Effects/Veilmask/MaskPicture.h"

extern "C" {
#include <gif_lib.h>
#include <jpeglib.h>
}

namespace veilmask {

namespace {

// Pictures larger than this are refused rather than allocated.
constexpr long long kMaxPixels = 64LL << 20;
// Applied to each side as well as the area, so a long thin picture within the pixel limit is still
// refused, and width and height fit an int when the decoders narrow them.
constexpr int kMaxSide = 32768;

// The grey closest to a colour is the mean of its channels. Adding 1 before dividing rounds to the
// nearest: pure red gives (255 + 0 + 0 + 1) / 3 = 85, and white gives 766 / 3 = 255, so the result
// fits a byte.
inline std::uint8_t NearestGrey(int r, int g, int b) {
    return static_cast<std::uint8_t>((r + g + b + 1) / 3);
}

// Takes long long so that the product cannot overflow for any 32-bit sizes a header holds. 32768 x
// 2048 is exactly the limit and passes; one more row fails.
bool SizeOk(long long w, long long h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

// ---- JPEG ----

struct JpegError {
    // Must stay the first member: libjpeg hands back a pointer to this part, and JpegExit casts it
    // to the whole struct.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg expects error_exit not to return. This keeps the message for DecodeJpeg and jumps back
// to its setjmp, where the cleanup is done.
void JpegExit(j_common_ptr info) {
    JpegError* e = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, e->message);
    std::longjmp(e->jump, 1);
}

// Drops warnings and trace messages, which libjpeg would otherwise print to stderr. Decoding goes
// on after them; only fatal errors reach JpegExit.
void JpegSilent(j_common_ptr, int) {}

// No object with a destructor lives in this frame: libjpeg leaves by longjmp.
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, GreyPicture& out, char* reason,
                std::size_t reasonSize) {
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegExit;
    err.mgr.emit_message = JpegSilent;
    err.message[0] = '\0';
    std::uint8_t* volatile row = nullptr;  // read again after a longjmp
    // Set before the first libjpeg call that can fail. It is 0 on the way in; after JpegExit jumps
    // here it is 1, and the decoder and the row buffer, if there is one yet, are released.
    if (setjmp(err.jump)) {
        std::snprintf(reason, reasonSize, "JPEG: %s", err.message);
        jpeg_destroy_decompress(&info);
        delete[] row;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Has to come between reading the header, which sets the defaults, and starting the
    // decompression, which fixes the output format. A colour space libjpeg cannot turn into RGB
    // ends in the setjmp branch.
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    const int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
    const int comps = info.output_components;
    // Checked before our own buffers are sized from these numbers. This path leaves by a plain
    // return, so it destroys the decoder itself; row is still null.
    if (!SizeOk(w, h)) {
        std::snprintf(reason, reasonSize, "JPEG: %d x %d is too large", w, h);
        jpeg_destroy_decompress(&info);
        return false;
    }
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<std::size_t>(w) * h);
    row = new std::uint8_t[static_cast<std::size_t>(w) * comps];
    while (info.output_scanline < info.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&info, rows, 1);
        std::uint8_t* d = &out.pixels[static_cast<std::size_t>(y) * w];
        for (int x = 0; x < w; ++x)
            d[x] = comps == 1 ? row[x] : NearestGrey(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    }
    // Finishing can still raise an error and jump back to the setjmp branch, which frees row.
    // Freeing it before this call could therefore free it twice.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    delete[] row;
    return true;
}

// ---- GIF ----

struct GifReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

// Serves giflib from memory. Near the end it hands over fewer bytes than asked, which giflib takes
// as a read error, and pos never passes size, so the subtraction cannot wrap.
int GifRead(GifFileType* gif, GifByteType* buf, int n) {
    auto* r = static_cast<GifReader*>(gif->UserData);
    const std::size_t left = r->size - r->pos;
    const std::size_t k = n > 0 ? std::min(left, static_cast<std::size_t>(n)) : 0;
    std::memcpy(buf, r->data + r->pos, k);
    r->pos += k;
    return static_cast<int>(k);
}

// The first image on the logical screen; transparent and uncovered pixels
// stay black.
bool DecodeGif(const std::uint8_t* data, std::size_t size, GreyPicture& out, std::string& reason) {
    GifReader reader{data, size, 0};
    int error = 0;
    // Reads the header and the logical screen only, so the size can be checked before DGifSlurp
    // unpacks any image. On failure there is no handle to close.
    GifFileType* gif = DGifOpen(&reader, GifRead, &error);
    if (gif == nullptr) {
        reason = std::string("GIF: ") + GifErrorString(error);
        return false;
    }
    bool ok = false;
    if (!SizeOk(gif->SWidth, gif->SHeight)) {
        reason = "GIF: bad screen size";
    } else if (DGifSlurp(gif) != GIF_OK && gif->ImageCount < 2) {
        // Only a later image may be damaged: the first one is then whole.
        reason = std::string("GIF: ") + GifErrorString(gif->Error);
    } else if (gif->ImageCount < 1 || gif->SavedImages[0].RasterBits == nullptr) {
        reason = "GIF: no image";
    } else {
        const SavedImage& image = gif->SavedImages[0];
        // An image's own colour map takes precedence over the one shared by the whole file.
        const ColorMapObject* map =
            image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
        GraphicsControlBlock gcb{};
        // No pixel index equals this value, so if the file has no graphics control block for the
        // image and the call below fails, every pixel counts as opaque.
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, 0, &gcb);
        if (map == nullptr) {
            reason = "GIF: no colour map";
        } else {
            // Covers every index a byte can hold; indices beyond a short colour map come out
            // black.
            std::uint8_t greys[256] = {};
            for (int i = 0; i < map->ColorCount && i < 256; ++i)
                greys[i] =
                    NearestGrey(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
            out.width = gif->SWidth;
            out.height = gif->SHeight;
            out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0);
            const GifImageDesc& d = image.ImageDesc;
            // The image may lie partly outside the logical screen, so each row and pixel is placed
            // by its offset and skipped when it falls outside.
            for (int y = 0; y < d.Height; ++y) {
                const int sy = d.Top + y;
                if (sy < 0 || sy >= out.height)
                    continue;
                for (int x = 0; x < d.Width; ++x) {
                    const int sx = d.Left + x;
                    const int index = image.RasterBits[static_cast<std::size_t>(y) * d.Width + x];
                    if (sx < 0 || sx >= out.width || index == gcb.TransparentColor)
                        continue;
                    out.pixels[static_cast<std::size_t>(sy) * out.width + sx] = greys[index];
                }
            }
            ok = true;
        }
    }
    // Frees the saved image and the colour maps too, so the pixels and the error text have to be
    // taken before this.
    DGifCloseFile(gif, &error);
    return ok;
}

// ---- BMP ----

inline unsigned Le16(const std::uint8_t* p) {
    return p[0] | p[1] << 8;
}
inline std::uint32_t Le32(const std::uint8_t* p) {
    // The top byte is widened before the shift, since 0x80 << 24 would not fit a signed int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A channel of a bit-field pixel scaled to 0..255.
int MaskedChannel(std::uint32_t pixel, std::uint32_t mask) {
    // An absent channel reads as 0; without this test the search for the lowest set bit would
    // never find one.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    // The largest value the channel can hold. With mask 0x7C00 the shift is 10 and max is 31, so a
    // stored 16 becomes 16 * 255 / 31 = 131 and 31 becomes 255.
    const std::uint32_t max = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

// Uncompressed and bit-field bitmaps of 1, 4, 8, 16, 24 and 32 bits.
bool DecodeBmp(const std::uint8_t* data, std::size_t size, GreyPicture& out, std::string& reason) {
    // 26 bytes are the 14-byte file header plus the shortest info header of 12, so the fixed reads
    // of both stay inside the data.
    if (size < 26) {
        reason = "BMP: too short";
        return false;
    }
    const std::uint32_t offBits = Le32(data + 10), headerSize = Le32(data + 14);
    if (headerSize < 12 || 14 + static_cast<std::size_t>(headerSize) > size) {
        reason = "BMP: bad header";
        return false;
    }
    const std::uint8_t* hdr = data + 14;
    long long w, h;
    unsigned bits;
    std::uint32_t compression = 0, colours = 0;
    std::size_t paletteEntry = 4;
    // The old 12-byte header has 16-bit sizes and three-byte palette entries, and no compression
    // or colour count.
    if (headerSize == 12) {
        w = Le16(hdr + 4);
        h = static_cast<std::int16_t>(Le16(hdr + 6));
        bits = Le16(hdr + 10);
        paletteEntry = 3;
    } else {
        // The fields below reach up to byte 36 of the header, so lengths between 12 and 40 are
        // refused.
        if (headerSize < 40) {
            reason = "BMP: bad header";
            return false;
        }
        w = static_cast<std::int32_t>(Le32(hdr + 4));
        h = static_cast<std::int32_t>(Le32(hdr + 8));
        bits = Le16(hdr + 14);
        compression = Le32(hdr + 16);
        colours = Le32(hdr + 32);
    }
    // A negative height marks rows stored from the top down. It is negated as long long, so even
    // the lowest 32-bit value has a positive counterpart, which SizeOk then refuses.
    const bool topDown = h < 0;
    if (topDown)
        h = -h;
    if (!SizeOk(w, h)) {
        reason = "BMP: bad size";
        return false;
    }
    std::uint32_t masks[3] = {0, 0, 0};  // red, green, blue
    // Defaults for files without bit fields: five bits per channel at 16 bits, eight at 32.
    if (bits == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bits == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }
    if (compression == 3 && (bits == 16 || bits == 32)) {
        // The masks follow a 40-byte header, or sit inside a longer one.
        const std::size_t at = 14 + 40;
        if (at + 12 > size) {
            reason = "BMP: missing bit fields";
            return false;
        }
        for (int i = 0; i < 3; ++i)
            masks[i] = Le32(data + at + 4 * i);
    } else if (compression != 0) {
        reason = "BMP: compression " + std::to_string(compression) + " is not read";
        return false;
    }
    // Must precede the palette and pixel code: the shift by bits and the switch's default branch
    // rely on only these depths getting through.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        reason = "BMP: " + std::to_string(bits) + " bits per pixel";
        return false;
    }
    std::uint8_t greys[256] = {};
    if (bits <= 8) {
        const std::size_t maxColours = std::size_t(1) << bits;
        // A count of 0 means the full palette. A larger count than the depth allows is cut, so
        // greys cannot be overrun.
        const std::size_t count = colours == 0 || colours > maxColours ? maxColours : colours;
        std::size_t at = 14 + headerSize + (compression == 3 && headerSize == 40 ? 12 : 0);
        // Entries are stored blue, green, red. A palette cut off by the end of the file leaves the
        // remaining greys black.
        for (std::size_t i = 0; i < count && at + paletteEntry <= size; ++i, at += paletteEntry)
            greys[i] = NearestGrey(data[at + 2], data[at + 1], data[at]);
    }
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32
    // * 4 = 16 bytes.
    const std::size_t rowBytes = ((static_cast<std::size_t>(w) * bits + 31) / 32) * 4;
    // The offset is tested first so that size - offBits cannot wrap; after that every row read
    // below lies within the data.
    if (offBits > size || rowBytes * static_cast<std::size_t>(h) > size - offBits) {
        reason = "BMP: pixel data cut short";
        return false;
    }
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.pixels.resize(static_cast<std::size_t>(w) * h);
    for (long long y = 0; y < h; ++y) {
        // Output rows run top-down, so a bottom-up file is read from its last row: with h = 3, y =
        // 0 takes stored row 2.
        const std::uint8_t* row = data + offBits + rowBytes * (topDown ? y : h - 1 - y);
        std::uint8_t* d = &out.pixels[static_cast<std::size_t>(y) * w];
        for (long long x = 0; x < w; ++x) {
            switch (bits) {
                case 1:
                    // The leftmost pixel is the highest bit: x = 9 is bit 6 of byte 1.
                    d[x] = greys[(row[x / 8] >> (7 - x % 8)) & 1];
                    break;
                case 4:
                    // The high half of the byte is the left pixel.
                    d[x] = greys[(row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15];
                    break;
                case 8:
                    d[x] = greys[row[x]];
                    break;
                case 24:
                    d[x] = NearestGrey(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                    break;
                default: {
                    const std::uint32_t p = bits == 16 ? Le16(row + 2 * x) : Le32(row + 4 * x);
                    d[x] = NearestGrey(MaskedChannel(p, masks[0]), MaskedChannel(p, masks[1]),
                                       MaskedChannel(p, masks[2]));
                }
            }
        }
    }
    return true;
}

}  // namespace

bool DecodeMaskPicture(const std::vector<std::uint8_t>& data, GreyPicture& out,
                       std::string& reason) {
    out = GreyPicture{};
    bool ok = false;
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8) {
        // A plain array, because DecodeJpeg may not own a string. The extra 8 bytes leave room for
        // its "JPEG: " prefix.
        char message[JMSG_LENGTH_MAX + 8] = {};
        ok = DecodeJpeg(data.data(), data.size(), out, message, sizeof message);
        if (!ok)
            reason = message;
    } else if (data.size() >= 6 && std::memcmp(data.data(), "GIF8", 4) == 0) {
        ok = DecodeGif(data.data(), data.size(), out, reason);
    } else if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') {
        ok = DecodeBmp(data.data(), data.size(), out, reason);
    } else {
        reason = "not a JPEG, GIF or BMP picture";
    }
    // A decoder may fail after filling part of the picture; the caller then gets an empty one.
    if (!ok)
        out = GreyPicture{};
    return ok;
}

}  // namespace veilmask
