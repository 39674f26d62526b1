// Small valid pictures of every format the kit reads, made in code: the
// seeds of the picture harnesses.

#include "tests/fuzz/PictureSeeds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include <unistd.h>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace {

using pixvane::fuzz::Bytes;

// The cast wraps modulo 256: x 5, y 7, c 1 gives 185 + 77 + 80 = 342, stored as 86.
std::uint8_t pixel(int x, int y, int c) {
    return std::uint8_t(x * 37 + y * 11 + c * 80);
}

// Neither 19 nor 11 is a multiple of the 8-pixel block, so the picture has partly filled blocks at
// its right and bottom edges.
Bytes jpeg(int comps, bool progressive) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The library allocates the buffer and sets out and size; both are final only after
    // jpeg_finish_compress, and the buffer is the caller's to free.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = 19;
    cinfo.image_height = 11;
    cinfo.input_components = comps;
    cinfo.in_color_space = comps == 1 ? JCS_GRAYSCALE : comps == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // A tiny EXIF block so the EXIF reader gets fuzzed too.
    static const char exif[] = "Exif\0\0II*\0\x08\0\0\0\x01\0\x0f\x01\x02\0\x04\0\0\0abc\0\0\0\0\0";
    // libjpeg takes extra markers only between jpeg_start_compress and the first scanline. The
    // length leaves out the literal's closing zero.
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif),
                      sizeof exif - 1);
    std::vector<std::uint8_t> row(19 * comps);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < 19; ++x)
            for (int c = 0; c < comps; ++c)
                row[x * comps + c] = pixel(x, int(cinfo.next_scanline), c);
        JSAMPROW p = row.data();
        // Advances next_scanline, which is what ends the loop.
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// libpng calls this many times per picture, so it appends to the Bytes passed as the I/O pointer.
void pngWrite(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Has to exist although memory needs no flushing: given null, libpng would use its default, which
// treats the I/O pointer as a FILE.
void pngFlush(png_structp) {}

Bytes png(int colourType, bool interlace) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    const int w = 9, h = 7;
    png_set_IHDR(png, info, w, h, 8, colourType,
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, 4);
        // One entry covers palette index 0 only, making it fully transparent; the other three
        // colours stay opaque.
        png_byte trans[1] = {0};
        png_set_tRNS(png, info, trans, 1, nullptr);
    }
    png_write_info(png, info);
    const int comps = colourType == PNG_COLOR_TYPE_RGBA  ? 4
                      : colourType == PNG_COLOR_TYPE_RGB ? 3
                                                         : 1;
    std::vector<png_byte> rows(std::size_t(w) * h * comps);
    // Palette pixels are taken modulo 4 to stay within the four colours set above.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * comps; ++x)
            rows[y * w * comps + x] =
                colourType == PNG_COLOR_TYPE_PALETTE ? (x + y) % 4 : pixel(x, y, 0);
    std::vector<png_bytep> lines(h);
    for (int y = 0; y < h; ++y)
        lines[y] = &rows[std::size_t(y) * w * comps];
    // Takes all row pointers at once and runs the Adam7 passes itself, so the caller need not loop
    // over them.
    png_write_image(png, lines.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// giflib treats a return value other than n as a failed write.
int gifWrite(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

Bytes gif() {
    Bytes out;
    int err = 0;
    GifFileType* g = EGifOpen(&out, gifWrite, &err);
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // The colour count must be a power of two, or giflib returns no map.
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifPutScreenDesc(g, 10, 6, 2, 0, map);
    // The 8 by 4 frame sits at offset 1, 1 inside the 10 by 6 screen and is flagged as interlaced.
    // The lines are written in file order, and a reader spreads them out.
    EGifPutImageDesc(g, 1, 1, 8, 4, true, nullptr);
    GifPixelType line[8];
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x)
            line[x] = GifPixelType((x + y) % 4);
        EGifPutLine(g, line, 8);
    }
    EGifCloseFile(g, &err);
    GifFreeMapObject(map);
    return out;
}

// Goes through a real file because TIFFOpen wants a path. The file is removed again so that the
// caller's rmdir finds the folder empty.
Bytes tiffFile(const char* folder) {
    const std::string path = std::string(folder) + "/seed.tif";
    TIFF* t = TIFFOpen(path.c_str(), "w");
    const int w = 7, h = 5;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Five rows at two per strip make three strips, the last with a single row.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
    std::uint8_t row[w * 3];
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w * 3; ++x)
            row[x] = pixel(x, y, 1);
        TIFFWriteScanline(t, row, y, 0);
    }
    // Writes out the pending strip and the directory, so it must come before the file is read
    // back.
    TIFFClose(t);
    Bytes out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            out.push_back(std::uint8_t(c));
        std::fclose(f);
    }
    std::remove(path.c_str());
    return out;
}

void le16(Bytes& b, int v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void le32(Bytes& b, std::uint32_t v) {
    le16(b, int(v & 0xFFFF));
    le16(b, int(v >> 16));
}

Bytes bmp(int bpp, int compression) {
    const int w = 5, h = 3;
    Bytes pixels;
    if (compression == 1) {
        pixels = {3, 1, 0, 0, 0, 3, 1, 2, 0, 0, 2, 1, 1, 0, 0, 1};
    } else {
        // Rows are padded to four bytes: 5 pixels at 24 bits give (120 + 31) / 32 = 4 words, 16
        // bytes; at 1 bit they give 4 bytes.
        const int stride = ((w * bpp + 31) / 32) * 4;
        for (int i = 0; i < stride * h; ++i)
            pixels.push_back(pixel(i, i / stride, 0));
    }
    // Only depths up to 8 bits carry a palette. At 4 bits it has 16 entries of 4 bytes, which
    // moves the pixel data from offset 54 to 118.
    const int colours = bpp <= 8 ? 1 << bpp : 0;
    Bytes b = {'B', 'M'};
    le32(b, std::uint32_t(54 + colours * 4 + pixels.size()));
    le32(b, 0);
    le32(b, std::uint32_t(54 + colours * 4));
    le32(b, 40);
    le32(b, w);
    le32(b, h);
    le16(b, 1);
    le16(b, bpp);
    le32(b, std::uint32_t(compression));
    // Five zero fields complete the 40-byte info header.
    for (int i = 0; i < 5; ++i)
        le32(b, 0);
    for (int i = 0; i < colours; ++i)
        le32(b, std::uint32_t(i * 0x010203));
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

Bytes pcx(int bpp, int planes) {
    // bpl is one byte more than the pixels need, so a reader must skip padding: 7 bytes for 6
    // pixels at 8 bits, 2 at 1 bit.
    const int w = 6, h = 3, bpl = (w * bpp + 7) / 8 + 1;
    Bytes b(128, 0);
    b[0] = 0x0A;
    b[1] = 5;
    b[2] = 1;
    b[3] = std::uint8_t(bpp);
    // The header holds the last column and row, not the size. The values fit the low byte, and the
    // high byte stays zero.
    b[8] = w - 1;
    b[10] = h - 1;
    b[65] = std::uint8_t(planes);
    b[66] = std::uint8_t(bpl);
    for (int y = 0; y < h; ++y)
        for (int p = 0; p < planes; ++p) {
            // Each plane line is a single run. The count has six bits, so bpl must stay below 64;
            // 7 becomes 0xC7.
            b.push_back(0xC0 | std::uint8_t(bpl));
            b.push_back(pixel(p, y, 2));
        }
    // Only the 8-bit single-plane form has the 768-byte palette at the end, announced by 0x0C.
    if (bpp == 8 && planes == 1) {
        b.push_back(0x0C);
        for (int i = 0; i < 768; ++i)
            b.push_back(std::uint8_t(i));
    }
    return b;
}

Bytes tga(bool rle) {
    Bytes b = {0, 0, std::uint8_t(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 3, 0, 32, 0x28};
    // Twelve pixels match the 4 by 3 size in the header. In the packed form each is its own run
    // packet, 0x80 meaning a run of one.
    for (int i = 0; i < 12; ++i) {
        if (rle)
            b.push_back(0x80);
        for (int c = 0; c < 4; ++c)
            b.push_back(pixel(i, c, 0));
    }
    return b;
}

Bytes text(const char* s) {
    return Bytes(s, s + std::strlen(s));
}

// Wraps a TIFF preview in the binary EPS header. The header is 30 bytes, so the 4 bytes of
// PostScript start at 30 and the TIFF at 34. A checksum of 0xFFFF means there is none to check.
Bytes eps(const Bytes& tiffBytes) {
    Bytes b;
    le32(b, 0xC6D3D0C5u);
    le32(b, 30);
    le32(b, 4);
    le32(b, 0);
    le32(b, 0);
    le32(b, 34);
    le32(b, std::uint32_t(tiffBytes.size()));
    le16(b, 0xFFFF);
    const Bytes ps = text("%!PS");
    b.insert(b.end(), ps.begin(), ps.end());
    b.insert(b.end(), tiffBytes.begin(), tiffBytes.end());
    return b;
}

void be16(Bytes& b, int v) {
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}
void be32(Bytes& b, std::uint32_t v) {
    be16(b, int(v >> 16));
    be16(b, int(v & 0xFFFF));
}
void beRect(Bytes& b, int top, int left, int bottom, int right) {
    for (int v : {top, left, bottom, right})
        be16(b, v);
}
// The pixel map fields that follow the bounds, 36 bytes in all. The resolutions are 16.16 fixed
// point, and depths above 8 bits are marked as direct colour with pixel type 16.
void pixMapTail(Bytes& b, int packType, int pixelSize, int cmpCount) {
    be16(b, 0);
    be16(b, packType);
    be32(b, 0);
    be32(b, 72u << 16);
    be32(b, 72u << 16);
    be16(b, pixelSize > 8 ? 16 : 0);
    be16(b, pixelSize);
    be16(b, cmpCount);
    be16(b, pixelSize > 8 ? 8 : pixelSize);
    for (int i = 0; i < 3; ++i)
        be32(b, 0);
}

// Version 2 PICT without the application header: an 8-bit packed raster
// with a colour table, then 32-bit planar and 16-bit packed direct rasters.
Bytes pict() {
    const int w = 10;
    Bytes b;
    be16(b, 0);
    // The frame is 10 by 6; the three rasters below fill rows 0 to 2, 2 to 4 and 4 to 6.
    beRect(b, 0, 0, 6, w);
    for (int v : {0x0011, 0x02FF, 0x0C00, 0xFFFF, 0xFFFF})
        be16(b, v);
    // With the two 0xFFFF words before them, these make the 24 data bytes of opcode 0x0C00.
    b.insert(b.end(), 20, 0);
    be16(b, 0x00A1);  // a comment of odd length, then the pad byte
    be16(b, 1);
    be16(b, 3);
    b.insert(b.end(), {'a', 'b', 'c', 0});
    be16(b, 0x0098);
    // The high bit marks a pixel map rather than a bitmap; the rest is the bytes per row.
    be16(b, 0x8000 | w);
    beRect(b, 0, 0, 2, w);
    pixMapTail(b, 0, 8, 1);
    be32(b, 0);
    be16(b, 0);
    // The colour table stores its last index, so 3 means four entries.
    be16(b, 3);
    for (int i = 0; i < 4; ++i)
        for (int v : {i, i * 0x4000, 0xFFFF - i * 0x4000, i * 0x1111})
            be16(b, v);
    beRect(b, 0, 0, 2, w);
    beRect(b, 0, 0, 2, w);
    be16(b, 0);
    // Each row is 7 packed bytes: 3 announces four literals, and 0xFB, which is -5, repeats y six
    // times. That gives the 10 pixels of the row.
    for (int y = 0; y < 2; ++y)
        b.insert(b.end(), {7, 3, 0, 1, 2, 3, std::uint8_t(0xFB), std::uint8_t(y)});
    be16(b, 0x009A);
    be32(b, 0xFF);
    // Bytes per row count four per pixel, although pack type 4 stores only three planes, 30 bytes
    // a row here.
    be16(b, 0x8000 | (w * 4));
    beRect(b, 0, 0, 2, w);
    pixMapTail(b, 4, 32, 3);
    beRect(b, 0, 0, 2, w);
    beRect(b, 2, 0, 4, w);
    be16(b, 0);
    for (int y = 0; y < 2; ++y) {
        // The packed row is 31 bytes: the flag 29 and its 30 literals, the three planes one after
        // the other.
        b.push_back(std::uint8_t(1 + 3 * w));
        b.push_back(std::uint8_t(3 * w - 1));
        for (int i = 0; i < 3 * w; ++i)
            b.push_back(pixel(i, y, 0));
    }
    // Version 2 opcodes start at even offsets.
    if (b.size() & 1)
        b.push_back(0);
    be16(b, 0x009A);
    be32(b, 0xFF);
    be16(b, 0x8000 | (w * 2));
    beRect(b, 0, 0, 2, w);
    pixMapTail(b, 3, 16, 3);
    beRect(b, 0, 0, 2, w);
    beRect(b, 4, 0, 6, w);
    be16(b, 0);
    for (int y = 0; y < 2; ++y) {
        // Pack type 3 works on 16-bit units: flag 1 gives two literal pixels, and 0xF9, which is
        // -7, repeats 0x03E0 eight times, again 10 pixels.
        b.push_back(8);
        b.insert(b.end(),
                 {1, 0x7C, 0x00, 0x00, 0x1F, std::uint8_t(0xF9), 0x03, std::uint8_t(0xE0)});
    }
    if (b.size() & 1)
        b.push_back(0);
    be16(b, 0x00FF);
    return b;
}

void wmfRecord(Bytes& b, int function, std::initializer_list<int> params) {
    // Record sizes count 16-bit words: two for the size, one for the function, then the
    // parameters.
    le32(b, std::uint32_t(3 + params.size()));
    le16(b, function);
    for (int p : params)
        le16(b, p);
}

// Placeable metafile with pens, brushes, shapes and text.
Bytes wmf() {
    Bytes r;
    wmfRecord(r, 0x020B, {0, 0});
    // Parameters run in reverse of the drawing call's order, so the height 400 comes before the
    // width 600.
    wmfRecord(r, 0x020C, {400, 600});
    wmfRecord(r, 0x02FA, {0, 3, 0, 0x00FF, 0});
    // Objects are selected by creation order: the pen is 0 and the brush 1.
    wmfRecord(r, 0x012D, {0});
    wmfRecord(r, 0x02FC, {0, 0xFF00, 0x0000, 0});
    wmfRecord(r, 0x012D, {1});
    wmfRecord(r, 0x041B, {200, 300, 20, 20});
    wmfRecord(r, 0x0418, {380, 580, 100, 250});
    wmfRecord(r, 0x0324, {3, 10, 390, 300, 250, 590, 390});
    wmfRecord(r, 0x0325, {3, 0, 0, 600, 400, 0, 400});
    // Text is packed two characters to a word, low byte first; the odd fifth one is padded with
    // zero.
    wmfRecord(r, 0x0521, {5, 'H' | ('e' << 8), 'l' | ('l' << 8), 'o', 300, 50});
    wmfRecord(r, 0x0000, {});
    Bytes b;
    le32(b, 0x9AC6CDD7u);
    for (int v : {0, 0, 0, 600, 400, 1440})
        le16(b, v);
    le32(b, 0);
    int sum = 0;
    // The checksum is the XOR of the ten words written so far, so it must be computed before
    // anything else is added.
    for (int i = 0; i < 10; ++i)
        sum ^= b[2 * i] | (b[2 * i + 1] << 8);
    le16(b, sum);
    for (int v : {1, 9, 0x0300})
        le16(b, v);
    // Total size in words, without the placeable header in front.
    le32(b, std::uint32_t(9 + r.size() / 2));
    le16(b, 2);
    // The largest record in words: three plus the seven parameters of the polygon.
    le32(b, 10);
    le16(b, 0);
    b.insert(b.end(), r.begin(), r.end());
    return b;
}

}  // namespace

namespace pixvane::fuzz {

std::vector<PictureSeed> PictureSeeds() {
    char folder[] = "/tmp/pxvn-fuzz-XXXXXX";
    Bytes tiffSeed;
    // If no folder can be made, tiffSeed stays empty, and the tiff and eps entries are built from
    // that.
    if (mkdtemp(folder)) {
        tiffSeed = tiffFile(folder);
        rmdir(folder);
    }
    return {
        {"jpeg", jpeg(3, false)},
        {"jpeg", jpeg(1, false)},
        {"jpeg", jpeg(4, false)},
        {"jpeg", jpeg(3, true)},
        {"png", png(PNG_COLOR_TYPE_RGB, false)},
        {"png", png(PNG_COLOR_TYPE_RGBA, true)},
        {"png", png(PNG_COLOR_TYPE_PALETTE, false)},
        {"gif", gif()},
        {"tiff", tiffSeed},
        {"eps", eps(tiffSeed)},
        {"bmp", bmp(24, 0)},
        {"bmp", bmp(8, 0)},
        {"bmp", bmp(4, 0)},
        {"bmp", bmp(1, 0)},
        {"bmp", bmp(8, 1)},
        {"bmp", bmp(16, 0)},
        {"bmp", bmp(32, 0)},
        {"pcx", pcx(8, 1)},
        {"pcx", pcx(8, 3)},
        {"pcx", pcx(1, 4)},
        {"tga", tga(false)},
        {"tga", tga(true)},
        {"pgm", text("P5 3 2 255\n\x01\x02\x03\x04\x05\x06")},
        {"pgm", text("P2 2 2 65535 1 2 3 65535\n")},
        {"pict", pict()},
        {"wmf", wmf()},
    };
}

// Builds every picture on each call and keeps those of one format. Moving the bytes is fine
// because the list is a temporary, alive until the loop ends. An unknown format gives an empty
// list.
std::vector<Bytes> PictureSeeds(const std::string& format) {
    std::vector<Bytes> out;
    for (PictureSeed& s : PictureSeeds())
        if (s.format == format)
            out.push_back(std::move(s.bytes));
    return out;
}

}  // namespace pixvane::fuzz
