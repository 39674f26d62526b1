/*
 * Decodes pictures of many formats and compares them with the pixels they were made from, with
 * what the netpbm and JPEG command-line tools read, or with values written out by hand. Decode
 * returns size, pixels, an opened flag and any error text and code in one value, so most tests
 * check a failure like any other result. Files that decoded correctly are then cut and altered by
 * ExpectNoCrash, where an error is fine if it is the kit's own. The remaining tests cover the
 * bitmap classes and the JPEG encoder. Tests that run tools work in a temporary folder and need
 * those tools installed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imagekit/AnyPicDecoder.h"
#include "imagekit/JPEGDecoderRef.h"
#include "imagekit/JPEGEncoder.h"
#include "tests/support/Pictures.h"

using namespace pixvane::test;

namespace {

// Hands over only the bare file name with the bytes, so the temporary folder's path plays no part
// in the result.
Decoded DecodeFile(const std::filesystem::path& file) {
    return Decode(ReadFileBytes(file), file.filename().c_str());
}

// Compares colour only. Alpha is masked off, so tests that care about it check it themselves. A
// failed ASSERT leaves this helper, not the test that called it.
void ExpectSame(const Raster& want, const Decoded& got) {
    ASSERT_EQ(got.error, "");
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            // A grey raster has one sample a pixel, which is repeated for all three channels: 0x40
            // is expected as 0x404040.
            const std::uint8_t* w = want.at(x, y);
            const std::uint32_t g = got.pixels[std::size_t(y) * got.width + x];
            const std::uint32_t r = w[0], gg = want.comps == 3 ? w[1] : w[0],
                                b = want.comps == 3 ? w[2] : w[0];
            ASSERT_EQ(g & 0xFFFFFF, (r << 16) | (gg << 8) | b) << "pixel " << x << "," << y;
        }
}

// The command runs in the shell inside the temporary folder, and file must name what it writes
// there.
struct ToolCase {
    const char* name;
    const char* command;  // src.ppm -> out file
    const char* file;
};

// An entry belongs here only if its format keeps every source pixel exactly. The source therefore
// has to fit the smallest palette in the list, the 16 colours of the 4-bit bitmap. Entries may
// share an output name, as each command overwrites it.
const ToolCase kLossless[] = {
    {"png", "pnmtopng src.ppm > out.png", "out.png"},
    {"png-interlaced", "pnmtopng -interlace src.ppm > out.png", "out.png"},
    {"tiff", "pnmtotiff -truecolor src.ppm > out.tif", "out.tif"},
    {"tiff-palette-lzw", "pnmtotiff -lzw src.ppm > out.tif", "out.tif"},
    {"bmp24", "ppmtobmp -bpp 24 src.ppm > out.bmp", "out.bmp"},
    {"bmp8", "ppmtobmp -bpp 8 src.ppm > out.bmp", "out.bmp"},
    {"bmp4", "ppmtobmp -bpp 4 src.ppm > out.bmp", "out.bmp"},
    {"bmp-os2", "ppmtobmp -os2 -bpp 24 src.ppm > out.bmp", "out.bmp"},
    {"pcx-planes", "ppmtopcx src.ppm > out.pcx", "out.pcx"},
    {"pcx8", "ppmtopcx -8bit src.ppm > out.pcx", "out.pcx"},
    {"pcx24", "ppmtopcx -24bit src.ppm > out.pcx", "out.pcx"},
    {"tga", "ppmtotga -rgb -norle src.ppm > out.tga", "out.tga"},
    {"tga-rle", "ppmtotga -rgb src.ppm > out.tga", "out.tga"},
    {"tga-mapped", "ppmtotga -cmap src.ppm > out.tga", "out.tga"},
    {"gif", "pamtogif src.ppm > out.gif", "out.gif"},
    {"gif-interlaced", "pamtogif -interlace src.ppm > out.gif", "out.gif"},
};

// Every byte string a cut or a flip can make of bytes: decoding either
// works or fails with the kit's exception. Cuts shorter than mustFailBelow
// must fail.
void ExpectNoCrash(const std::string& name, const std::string& bytes,
                   std::size_t mustFailBelow = 0) {
    // A known shortest length makes every position count, so the step is 1. Otherwise about 60
    // positions are sampled: 6000 bytes give a step of 100, and files under 120 bytes are still
    // tried byte by byte.
    const std::size_t step = mustFailBelow ? 1 : std::max<std::size_t>(1, bytes.size() / 60);
    ExpectCutsHandled(bytes, name.c_str(), mustFailBelow, step);
    for (std::size_t pos = 0; pos < bytes.size(); pos += step) {
        for (unsigned char v : {0x00, 0xFF, 0x80}) {
            // Each try starts from a fresh copy, so only one byte differs from the good file at a
            // time.
            std::string broken = bytes;
            broken[pos] = char(v);
            // A changed byte may still give a valid picture, with another palette colour for
            // instance, so success is accepted without looking at the pixels.
            const Decoded d = Decode(broken, name.c_str());
            if (!d.error.empty())
                ExpectKitError(d, name.c_str());
        }
    }
}

}  // namespace

TEST(DecoderTest, LosslessFilesFromNetpbmDecodeToTheSourcePixels) {
    TempDir dir;
    const Raster src = PalettePattern(13, 7);  // odd width: row padding
    WritePnm(dir / "src.ppm", src);
    for (const ToolCase& c : kLossless) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RunTool("cd " + dir.str() + " && " + c.command), 0);
        const Decoded d = DecodeFile(dir / c.file);
        ExpectSame(src, d);
        // Row 3, column 5 of the 13-pixel-wide picture. ExpectSame has not looked at alpha, so one
        // pixel is sampled for it.
        EXPECT_EQ(d.pixels[3 * 13 + 5] >> 24, 0xFFu) << "opaque pictures have alpha 255";
        // Keeps only the extension, so out.png is tried again as f.png.
        ExpectNoCrash(std::string("f.") + (std::strrchr(c.file, '.') + 1),
                      ReadFileBytes(dir / c.file));
    }
}

// JPEG loses detail, so the reference is djpeg's output and not the source raster. The match has
// to be exact, which ties the decoder to the same inverse transform, upsampling and colour
// conversion as djpeg.
TEST(DecoderTest, JpegMatchesDjpegInColourAndGrey) {
    TempDir dir;
    for (int comps : {3, 1}) {
        SCOPED_TRACE(comps);
        const Raster src = SmoothPattern(61, 37, comps);
        WriteFileBytes(dir / "a.jpg", EncodeJpeg(src));
        ASSERT_EQ(RunTool("djpeg -pnm -outfile " + (dir / "ref.pnm").string() + " " +
                          (dir / "a.jpg").string()),
                  0);
        const Raster ref = ReadPnm(dir / "ref.pnm");
        PLJPEGDecoderRef dec;
        dec.OpenFile((dir / "a.jpg").c_str());
        // Grey files stay at 8 bits a pixel, while colour is widened to 32.
        EXPECT_EQ(dec.GetBitsPerPixel(), comps == 1 ? 8 : 32);
        EXPECT_EQ(dec.IsGreyscale(), comps == 1);
        ExpectSame(ref, DecodeFile(dir / "a.jpg"));
        ExpectNoCrash("f.jpg", ReadFileBytes(dir / "a.jpg"));
    }
}

TEST(DecoderTest, JpegResolutionFromJfifDensity) {
    // Unit 2 counts dots per centimetre, so 300 becomes 300 * 2.54 = 762 per inch. Unit 1 is per
    // inch already and 72 by 96 passes unchanged. Unit 0 gives only an aspect ratio and yields 0.
    // A density of 1 by 300 per inch also yields 0 on both axes.
    struct {
        int unit, x, y, wantX, wantY;
    } cases[] = {{2, 300, 300, 762, 762}, {1, 72, 96, 72, 96}, {0, 1, 1, 0, 0}, {1, 1, 300, 0, 0}};
    for (const auto& c : cases) {
        JpegOptions o;
        o.densityUnit = c.unit;
        o.xDensity = c.x;
        o.yDensity = c.y;
        const std::string bytes = EncodeJpeg(SmoothPattern(8, 8), o);
        // The bytes and the source are declared before the decoder, so they outlive it.
        PLMemSource src;
        src.Open(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        PLJPEGDecoderRef dec;
        dec.Open(&src);
        EXPECT_EQ(dec.m_XRes, c.wantX) << c.unit << " " << c.x;
        EXPECT_EQ(dec.m_YRes, c.wantY);
    }
}

TEST(DecoderTest, HandMadeFilesOfOwnFormats) {
    // The pixels are compared whole, alpha included, unlike in ExpectSame.
    struct Case {
        const char* file;
        std::string bytes;
        int w, h;
        std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, top row first
        std::size_t mustFailBelow;          // shorter cuts lose pixels
    };
    // 4 x 2 RLE8 bitmap, bottom row stored first: run of 3 of index 1, end of
    // line (the fourth pixel is skipped: black), absolute run 1 0 1 1
    // (padded), end of bitmap. Its pixels end 2 bytes before the file.
    std::string rle = "BM" + le32(0) + le32(0) + le32(14 + 40 + 8) + le32(40) + le32(4) + le32(2) +
                      std::string("\1\0\x08\0", 4) + le32(1) + le32(0) + le32(0) + le32(0) +
                      le32(2) + le32(0) + le32(0x000000FF) + le32(0x0000FF00);
    // Palette entry 0 is blue and entry 1 green, so the top row comes out green, blue, green,
    // green. The entries' fourth byte is 0, yet the expected pixels are opaque.
    rle += std::string("\x03\x01\x00\x00\x00\x04\x01\x00\x01\x01\x00\x01", 12);
    // 2 x 2 top-left 32-bit TGA with alpha.
    std::string tga("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\x20\x28", 18);
    // Bytes are stored blue, green, red, alpha: 01 02 03 40 is expected as 0x40030201.
    tga += std::string("\x01\x02\x03\x40\x04\x05\x06\x80\x07\x08\x09\xC0\x0A\x0B\x0C\xFF", 16);
    // 1 x 1 true-colour TGA carrying a colour map of three 12-bit entries,
    // which it does not use.
    std::string mapTga("\0\1\2\0\0\3\0\x0C\0\0\0\0\1\0\1\0\x18\x20", 18);
    // A 12-bit entry takes 2 whole bytes, so 6 bytes must be skipped to reach the pixel 01 02 03.
    // A wrong entry size would take map bytes for colour.
    mapTga += std::string("\xAA\xBB\xCC\xDD\xEE\xFF", 6) + "\x01\x02\x03";
    // 2 x 1 bitmap with colour and alpha masks after a 40-byte header.
    std::string masked = "BM" + le32(0) + le32(0) + le32(14 + 40 + 16) + le32(40) + le32(2) +
                         le32(1) + std::string("\1\0\x20\0", 4) + le32(6) + le32(8) +
                         std::string(16, '\0') + le32(0x00FF0000) + le32(0x0000FF00) +
                         le32(0x000000FF) + le32(0xFF000000) + le32(0x80112233) + le32(0xFF445566);
    // The explicit length, 18 bytes of header and 4 of pixels, is needed because the first pixel
    // is a zero byte that would end a C string.
    const std::string p5("P5\n# note\n2 2\n255\n\x00\x40\x80\xFF", 22);
    // Samples with a maximum above 255 take two bytes each, so four bytes make two pixels.
    const std::string p5Deep("P5 2 1 65535\n\xFF\xFF\x00\x00", 17);
    // In p2.pgm samples are scaled from 15 to 255, so 5 becomes 85, or 0x55. Its first 18 bytes
    // end in "10 1", which still holds four numbers, while 17 bytes hold only three. That is why
    // its limit is 18 and not the full 20.
    const Case cases[] = {
        {"masked.bmp", masked, 2, 1, {0x80112233, 0xFF445566}, masked.size()},
        {"rle.bmp",
         rle,
         4,
         2,
         {0xFF00FF00, 0xFF0000FF, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00,
          0xFF000000},
         rle.size() - 2},
        {"tl.tga", tga, 2, 2, {0x40030201, 0x80060504, 0xC0090807, 0xFF0C0B0A}, tga.size()},
        {"map.tga", mapTga, 1, 1, {0xFF030201}, mapTga.size()},
        {"p5.pgm", p5, 2, 2, {0xFF000000, 0xFF404040, 0xFF808080, 0xFFFFFFFF}, p5.size()},
        // A plain file cut inside its last number still reads as numbers.
        {"p2.pgm",
         "P2 2 2 15 0 5\n10 15\n",
         2,
         2,
         {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF},
         18},
        {"p5-16.pgm", p5Deep, 2, 1, {0xFFFFFFFF, 0xFF000000}, p5Deep.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Decoded d = Decode(c.bytes, c.file);
        ASSERT_EQ(d.error, "");
        ASSERT_EQ(d.width, c.w);
        ASSERT_EQ(d.height, c.h);
        EXPECT_EQ(d.pixels, c.pixels);
        ExpectNoCrash(c.file, c.bytes, c.mustFailBelow);
    }
}

TEST(DecoderTest, TgaColourMapsOfAnyEntrySizeStayInsideTheFile) {
    // 19 bytes: a header announcing 16384 map entries of 0 to 31 bits, then
    // one 8-bit pixel. Only colour-mapped files read their map's entries.
    for (int type : {2, 3, 10, 11})
        for (int bits = 0; bits < 32; ++bits) {
            SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(bits) + " bits");
            // Even at one byte an entry the announced map would run thousands of bytes past the
            // end, so its size cannot be taken on trust from the header.
            std::string bytes = std::string("\0\1", 2) + char(type) + le16(0) + le16(0x4000) +
                                char(bits) + le16(0) + le16(0) + le16(1) + le16(1) + "\x08\x20";
            // Bit 3 of the type marks run-length data. There 0x80 opens a run of one pixel whose
            // value is missing; in the other types the byte is the pixel itself.
            bytes += (type & 8) ? "\x80" : "\x7F";
            const Decoded d = Decode(bytes, "odd.tga");
            if (!d.error.empty())
                ExpectKitError(d, "odd.tga");
        }
}

TEST(DecoderTest, EpsShowsItsTiffPreviewAndUnreadableFormatsFailWithTheKitError) {
    TempDir dir;
    WritePnm(dir / "src.ppm", PalettePattern(5, 4));
    ASSERT_EQ(RunTool("cd " + dir.str() + " && pnmtotiff -truecolor src.ppm > p.tif"), 0);
    const std::string tiff = ReadFileBytes(dir / "p.tif");
    const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n";
    // The header takes 7 * 4 + 2 = 30 bytes, so the PostScript part starts at 30. That part is 24
    // bytes long, which puts the TIFF preview at 54. The zero pair says there is no metafile
    // preview.
    std::string eps = le32(0xC6D3D0C5u) + le32(30) + le32(ps.size()) + le32(0) + le32(0) +
                      le32(30 + ps.size()) + le32(tiff.size()) + std::string(2, '\xFF');
    eps += ps + tiff;
    ExpectSame(PalettePattern(5, 4), Decode(eps, "a.eps"));

    struct {
        const char* file;
        std::string bytes;
        int code;
    } failing[] = {
        {"plain.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n", 6},
        {"a.wmf", std::string("\xD7\xCD\xC6\x9A", 4) + std::string(40, '\0'), 6},
        {"a.pct", std::string(600, '\0'), 6},
        {"a.jpg", "this is no picture", 8},
        {"missing.png", "", 4},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.file);
        Decoded d;
        // A missing file has no bytes to pass to Decode, so it is opened by path. The exception is
        // copied into the same kind of result, and both branches share the checks below.
        if (c.code == PL_ERRFILE_NOT_FOUND) {
            PLAnyPicDecoder dec;
            try {
                dec.OpenFile((dir / c.file).c_str());
            } catch (const PLTextException& e) {
                d.error = e.what();
                d.code = e.GetCode();
            }
        } else {
            d = Decode(c.bytes, c.file);
        }
        EXPECT_EQ(d.code, c.code);
        ExpectKitError(d, c.file);
    }
}

TEST(DecoderTest, HugeDeclaredSizesFailBeforeAllocating) {
    // The sizes are chosen to strain the arithmetic as well as memory: 0x7FFFFFFF pixels of 4
    // bytes overflow 32 bits, and 60000 x 60000 pixels exceed a signed int. The run-length file is
    // a case of its own because a few bytes can stand for many pixels: its one packet covers 128.
    struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"huge.bmp", "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(60000) + le32(60000) +
                         le16(1) + le16(24) + std::string(24, '\0')},
        {"wide.bmp", "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(0x7FFFFFFF) + le32(1) +
                         le16(1) + le16(32) + std::string(24, '\0') + std::string(64, '\0')},
        {"huge.pgm", "P5 60000 60000 255\n\1\2\3"},
        {"huge.tga", std::string("\0\0\2\0\0\0\0\0\0\0\0\0", 12) + le16(65535) + le16(65535) +
                         std::string("\x20\0", 2) + "abcd"},
        {"huge-rle.tga", std::string("\0\0\x0A\0\0\0\0\0\0\0\0\0", 12) + le16(65535) + le16(65535) +
                             std::string("\x20\0", 2) + "\xFF\1\2\3\4"},
        {"huge.pcx", std::string("\x0A\x05\x01\x08", 4) + le16(0) + le16(0) + le16(65000) +
                         le16(65000) + std::string(54, '\0') + std::string("\x03", 1) +
                         le16(65002) + std::string(60, '\0') + "\xC1\x01"},
        // Within the kit's size cap, but a few kilobytes cannot hold 120
        // megapixels (libjpeg would decode them grey).
        {"lie.jpg", WithJpegSize(EncodeJpeg(SmoothPattern(64, 48)), 30000, 4000)},
        {"lie-grey.jpg", WithJpegSize(EncodeJpeg(SmoothPattern(64, 48, 1)), 12000, 9000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = Decode(c.bytes, c.name);
        // The refusal has to come while opening, before any pixels are decoded.
        EXPECT_FALSE(d.opened) << "decoded " << d.width << "x" << d.height;
        ExpectKitError(d, c.name);
    }
}

// A 512 x 256 photo in 4:2:0 (512 MCUs) with a restart marker every 4 MCUs,
// and where its restart markers are.
struct RestartJpeg {
    std::string bytes;
    // Ascending byte offsets of the 0xFF that starts each marker.
    std::vector<std::size_t> markers;
    RestartJpeg() {
        JpegOptions o;
        o.restartInterval = 4;
        bytes = EncodeJpeg(SmoothPattern(512, 256), o);
        // Restart markers are FF D0 to FF D7, which the mask F8 matches in one test. Inside coded
        // data a plain FF byte is followed by 00, so it is not mistaken for one.
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
            if (std::uint8_t(bytes[i]) == 0xFF && (std::uint8_t(bytes[i + 1]) & 0xF8) == 0xD0)
                markers.push_back(i);
    }
    // Without the restart intervals first .. first + count - 1 after marker 10.
    std::string without(int count) const {
        // Resumes at a later marker, so without(1) drops marker 10 and its interval and goes on
        // with marker 11. The list must reach past 10 + count.
        return bytes.substr(0, markers[10]) + bytes.substr(markers[10 + count]);
    }
};

TEST(DecoderTest, DamagedJpegDataFailsUnlessRestartMarkersConfineIt) {
    const std::string photo = EncodeJpeg(SmoothPattern(256, 128));
    const std::string eoi("\xFF\xD9", 2);
    const RestartJpeg restart;
    // The 512 MCUs form 128 intervals. Checking the count first keeps without(12), which reads
    // marker 22, inside the list.
    ASSERT_GT(restart.markers.size(), 40u);
    struct {
        const char* name;
        std::string bytes;
        bool decodes;
    } cases[] = {
        {"whole.jpg", photo, true},
        // Bytes before the end marker: the picture is whole.
        {"padded.jpg", photo.substr(0, photo.size() - 2) + std::string(7, '\0') + eoi, true},
        {"cut.jpg", photo.substr(0, photo.size() * 3 / 5), false},
        // Cut and closed: libjpeg warns once and paints the rest grey.
        {"cut-closed.jpg", photo.substr(0, photo.size() * 3 / 5) + eoi, false},
        // Enough bytes for one bit a block, but the data of a quarter of the size.
        {"lie.jpg", WithJpegSize(photo, 512, 256), false},
        // One lost interval of 128: a strip of 4 MCUs grey.
        {"one-lost.jpg", restart.without(1), true},
        {"many-lost.jpg", restart.without(12), false},
        {"restart-lie.jpg", WithJpegSize(restart.bytes, 1024, 512), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = Decode(c.bytes, c.name);
        // The headers are intact or plausible, so even the damaged files must open. Their failure
        // has to come from reading the pixel data.
        EXPECT_TRUE(d.opened) << d.error;
        if (c.decodes) {
            EXPECT_EQ(d.error, "");
        } else {
            EXPECT_EQ(d.code, PL_ERRFORMAT_NOT_SUPPORTED);
            ExpectKitError(d, c.name);
        }
    }
}

TEST(BmpTest, SizesAreBoundedAndCopiesConvertDepth) {
    PLAnyBmp bmp;
    // Only 700,000 pixels, so it is the side of 70000 that is refused. The next call has shorter
    // sides but asks for 400 million pixels, 1.6 GB. The third is tiny and fails on its depth of
    // 24.
    EXPECT_THROW(bmp.Create(70000, 10, 32, false), PLTextException);
    EXPECT_THROW(bmp.Create(20000, 20000, 32, false), PLTextException);
    EXPECT_THROW(bmp.Create(10, 10, 24, false), PLTextException);

    PLAnyBmp grey;
    grey.Create(3, 1, 8, false, true);
    // Only entry 7 is changed. That pixel shows the copy looks colours up in the palette, while
    // 200 turning into 0xC8C8C8 shows the other entries are a grey ramp.
    grey.GetPalette()[7] = 0xFF112233;
    grey.GetLine(0)[0] = 7;
    grey.GetLine(0)[1] = 200;
    grey.GetLine(0)[2] = 0;
    PLAnyBmp wide;
    wide.CreateCopy(grey, 32);
    std::uint32_t px[3];
    // Copies the three 4-byte pixels out, since the row is a byte buffer and not an array of
    // 32-bit integers.
    std::memcpy(px, wide.GetLine(0), 12);
    EXPECT_EQ(px[0], 0xFF112233u);
    EXPECT_EQ(px[1], 0xFFC8C8C8u);
    EXPECT_EQ(px[2], 0xFF000000u);

    PLWinBmp win;
    win.Create(2, 3, 32, true);
    EXPECT_TRUE(win.IsBottomUp());
    // GetLine counts from the top of the picture, so in bottom-up storage the last of the three
    // lines has the lowest address.
    EXPECT_EQ(win.GetLowestRow(), win.GetLine(2));
    PLDIBSection dib;
    dib.Create(4, 3, 32, false);
    // Must stop the test on failure, as the handle is dereferenced below.
    ASSERT_NE(dib.GetHandle(), nullptr);
    EXPECT_TRUE(dib.IsBottomUp());
    EXPECT_EQ(dib.GetLine(0), dib.GetHandle()->row(0));
}

TEST(DecoderTest, PngAlphaAgreesWithPngtopnm) {
    TempDir dir;
    const Raster colour = PalettePattern(7, 5);
    // The alphas run from 0 to 34 * 7 = 238. They fit a byte and are all different, so a shifted
    // or swapped pixel shows.
    Raster alpha{7, 5, 1, {}};
    for (int i = 0; i < 35; ++i)
        alpha.data.push_back(std::uint8_t(i * 7));
    WritePnm(dir / "c.ppm", colour);
    WritePnm(dir / "a.pgm", alpha);
    ASSERT_EQ(RunTool("cd " + dir.str() + " && pnmtopng -alpha=a.pgm c.ppm > out.png"), 0);
    ASSERT_EQ(RunTool("cd " + dir.str() + " && pngtopnm -alpha out.png > ref.pgm"), 0);
    const Raster ref = ReadPnm(dir / "ref.pgm");
    PLAnyPicDecoder dec;
    dec.OpenFile((dir / "out.png").c_str());
    EXPECT_TRUE(dec.HasAlpha());
    const Decoded d = DecodeFile(dir / "out.png");
    // The first pixel has alpha 0 and must still carry its source colour, so the decoder may not
    // multiply colour by alpha.
    ExpectSame(colour, d);
    for (int i = 0; i < 35; ++i)
        EXPECT_EQ(d.pixels[i] >> 24, ref.data[i]) << i;
}

TEST(EncoderTest, JpegEncoderOutputDecodesWithDjpeg) {
    TempDir dir;
    const Raster src = SmoothPattern(40, 24);
    PLWinBmp bmp;  // bottom-up rows: the encoder must follow the line table
    bmp.Create(40, 24, 32, false);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) {
            // Bitmap pixels are stored blue, green, red, alpha, while the raster holds red, green,
            // blue, so samples 0 and 2 change places.
            std::uint8_t* p = bmp.GetLine(y) + 4 * x;
            p[0] = src.at(x, y)[2];
            p[1] = src.at(x, y)[1];
            p[2] = src.at(x, y)[0];
            p[3] = 0xFF;
        }
    PLJPEGEncoder().MakeFileFromBmp((dir / "e.jpg").c_str(), bmp);
    ASSERT_EQ(
        RunTool("djpeg -pnm -outfile " + (dir / "e.ppm").string() + " " + (dir / "e.jpg").string()),
        0);
    const Raster got = ReadPnm(dir / "e.ppm");
    ASSERT_EQ(got.width, 40);
    ASSERT_EQ(got.height, 24);
    // Encoding loses detail, so the largest error of any single sample is held to a bound instead
    // of asking for equality.
    int worst = 0;
    for (std::size_t i = 0; i < got.data.size(); ++i)
        worst = std::max(worst, std::abs(int(got.data[i]) - int(src.data[i])));
    EXPECT_LE(worst, 12) << "quality 75 on smooth content";

    // A target whose folder does not exist must raise the kit's exception and not pass silently
    // without a file.
    EXPECT_THROW(PLJPEGEncoder().MakeFileFromBmp((dir / "no/such/dir.jpg").c_str(), bmp),
                 PLTextException);
}
