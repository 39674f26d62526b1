#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <malloc.h>

#include "imagekit/AnyPicDecoder.h"
#include "imagekit/WMFDecoder.h"
#include "platform/gdi/FontFace.h"
#include "tests/support/TempDir.h"
#include "tests/support/Pictures.h"

using namespace pixvane::test;

namespace {

std::string be16(int v) {
    return {char(v >> 8), char(v)};
}
std::string be32(std::uint32_t v) {
    return be16(int(v >> 16)) + be16(int(v & 0xFFFF));
}
std::string rect(int top, int left, int bottom, int right) {
    return be16(top) + be16(left) + be16(bottom) + be16(right);
}

// The rest of a pixel map after rowBytes and bounds.
std::string pixMapTail(int packType, int pixelSize, int cmpCount) {
    return be16(0) + be16(packType) + be32(0) + be32(72u << 16) + be32(72u << 16) +
           be16(pixelSize > 8 ? 16 : 0) + be16(pixelSize) + be16(cmpCount) +
           be16(pixelSize > 8 ? 8 : pixelSize) + be32(0) + be32(0) + be32(0);
}

// A version 2 picture: size word, frame, version and header opcodes, the
// given opcodes, end.
std::string pictV2(const std::string& frame, const std::string& header, const std::string& ops) {
    // Opcodes start at even offsets.
    const std::string pad(ops.size() & 1, '\0');
    return be16(0) + frame + be16(0x0011) + be16(0x02FF) + be16(0x0C00) + header + ops + pad +
           be16(0x00FF);
}
std::string plainHeader() {
    return be16(0xFFFF) + be16(0xFFFF) + std::string(16, '\0') + be32(0);
}

constexpr std::uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF,
                        K = 0xFF000000;

// 6 x 4 frame: a packed 8-bit raster with a colour table indexed by value
// fills rows 0-1; a 3 x 1 planar 32-bit raster scaled by two fills rows
// 2-3. Opcodes with data of their own (an odd-length comment among them)
// lie between.
std::string sampleOps() {
    std::string ops = be16(0x001E) + be16(0x0001) + be16(10) + rect(0, 0, 4, 6);
    ops += be16(0x00A1) + be16(100) + be16(3) + "abc" + std::string(1, '\0');
    ops += be16(0x001A) + be16(0x1234) + be16(0) + be16(0) + be16(0x0030) + rect(0, 0, 1, 1);
    ops += be16(0x0098) + be16(0x8000 | 8) + rect(0, 0, 2, 6) + pixMapTail(0, 8, 1);
    ops += be32(0) + be16(0) + be16(2);  // colour table of three entries
    ops += be16(0) + be16(0xFFFF) + be16(0) + be16(0);
    ops += be16(1) + be16(0) + be16(0xFFFF) + be16(0);
    ops += be16(5) + be16(0) + be16(0) + be16(0xFFFF);
    ops += rect(0, 0, 2, 6) + rect(0, 0, 2, 6) + be16(0);
    ops += std::string("\x08\x02\x00\x01\x05\xFE\x05\xFF\x00", 9);  // 0 1 5 | 5 5 5 | 0 0
    ops += std::string("\x02\xF9\x01", 3);                          // eight times 1
    ops += be16(0x009A) + be32(0xFF) + be16(0x8000 | 12) + rect(0, 0, 1, 3) + pixMapTail(4, 32, 3);
    ops += rect(0, 0, 1, 3) + rect(2, 0, 4, 6) + be16(0);
    ops += std::string("\x0A\x08\x0A\x14\x1E\x28\x32\x3C\x46\x50\x5A", 11);
    return ops;
}

const std::vector<std::uint32_t> kSamplePixels = {
    R,
    G,
    B,
    B,
    B,
    B,  // packed indices 0 1 5 5 5 5
        // (the last two of the row are
        // padding)
    G,
    G,
    G,
    G,
    G,
    G,  //
    0xFF0A2846,
    0xFF0A2846,
    0xFF143250,
    0xFF143250,
    0xFF1E3C5A,
    0xFF1E3C5A,
    0xFF0A2846,
    0xFF0A2846,
    0xFF143250,
    0xFF143250,
    0xFF1E3C5A,
    0xFF1E3C5A,
};

}  // namespace

TEST(PictTest, RastersArePlacedIntoTheFramePixelByPixel) {
    // The same picture behind an application header, and without one but
    // with an extended header whose 144 dpi frame replaces the 72 dpi one.
    const std::string extended =
        be16(0xFFFE) + be16(0) + be32(144u << 16) + be32(144u << 16) + rect(0, 0, 4, 6) + be32(0);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"header.pct",
         std::string(512, '\0') + pictV2(rect(0, 0, 4, 6), plainHeader(), sampleOps())},
        {"bare.bin", pictV2(rect(0, 0, 2, 3), extended, sampleOps())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = Decode(c.bytes, c.name);
        ASSERT_EQ(d.error, "");
        ASSERT_EQ(d.width, 6);
        ASSERT_EQ(d.height, 4);
        for (std::size_t i = 0; i < kSamplePixels.size(); ++i)
            EXPECT_EQ(d.pixels[i], kSamplePixels[i]) << "pixel " << i;
    }
}

TEST(PictTest, PixelKindsAndPackings) {
    // Each picture has a 4 x 1 frame and one raster; expected pixels left to right.
    const std::string frame = rect(0, 0, 1, 4);
    auto direct = [&](int op, int packType, int rowBytes, const std::string& data,
                      const std::string& region = "") {
        return pictV2(frame, plainHeader(),
                      be16(op) + be32(0xFF) + be16(0x8000 | rowBytes) + rect(0, 0, 1, 4) +
                          pixMapTail(packType, packType == 3 ? 16 : 32, packType == 3 ? 3 : 4) +
                          frame + frame + be16(0) + region + data);
    };
    // Version 1: one-byte opcodes, a 1-bit bit map (set bits black).
    const std::string v1 = be16(0) + frame + "\x11\x01" + "\xA0" + be16(7) + "\x90" + be16(2) +
                           rect(0, 0, 1, 4) + frame + frame + be16(0) + std::string("\x20\x00", 2) +
                           "\xFF";
    // 4-bit indices through a device colour table (positions, not values).
    std::string indexed4 = be16(0x0090) + be16(0x8000 | 2) + rect(0, 0, 1, 4) + pixMapTail(0, 4, 1);
    indexed4 += be32(0) + be16(0x8000) + be16(1) + be16(9) + be16(0) + be16(0) + be16(0xFFFF) +
                be16(9) + be16(0xFFFF) + be16(0xFFFF) + be16(0);
    indexed4 += frame + frame + be16(0) + "\x01\x10";
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::uint32_t> want;
    } cases[] = {
        {"v1 bits", v1, {W, W, K, W}},
        {"indexed 4", pictV2(frame, plainHeader(), indexed4), {B, 0xFFFFFF00, 0xFFFFFF00, B}},
        // 5-5-5 in 16-bit units: a run of two 0x7C00 then 0x03E0 0x001F.
        {"direct 16 packed",
         direct(0x009A, 3, 8, std::string("\x08\xFF\x7C\x00\x01\x03\xE0\x00\x1F", 9)),
         {R, R, G, B}},
        {"direct 32 unpacked",
         direct(0x009A, 1, 16,
                std::string("\0\x01\x02\x03\0\x04\x05\x06\0\x07\x08\x09\0\x0A\x0B\x0C", 16)),
         {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C}},
        {"direct 32 no pad byte",
         direct(0x009A, 2, 16, std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12)),
         {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C}},
        // Four planes (alpha first); a region clips to the middle two pixels.
        {"direct 32 region",
         direct(0x009B, 4, 16,
                std::string("\x11\x0F", 2) + std::string(4, '\x7F') + "\x01\x02\x03\x04" +
                    "\x05\x06\x07\x08" + "\x09\x0A\x0B\x0C",
                be16(10) + rect(0, 1, 1, 3)),
         {W, 0xFF02060A, 0xFF03070B, W}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = Decode(c.bytes, "p.pict");
        ASSERT_EQ(d.error, "");
        ASSERT_EQ(d.width, 4);
        ASSERT_EQ(d.height, 1);
        EXPECT_EQ(d.pixels, c.want);
    }
}

TEST(PictTest, UnreadablePicturesFailWithTheKitError) {
    const std::string whole =
        std::string(512, '\0') + pictV2(rect(0, 0, 4, 6), plainHeader(), sampleOps());
    // Every cut: never a picture, always the kit's error naming the file.
    ExpectCutsHandled(whole, "cut.pct", whole.size());
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"vector.pct", pictV2(rect(0, 0, 4, 6), plainHeader(), be16(0x0030) + rect(0, 0, 2, 2))},
        {"huge-frame.pct", pictV2(rect(0, 0, 30000, 30000), plainHeader(), sampleOps())},
        {"huge-bounds.pct", pictV2(rect(0, 0, 4, 6), plainHeader(),
                                   be16(0x0098) + be16(0x8000 | 0x3FFF) + rect(0, 0, 32000, 32000) +
                                       pixMapTail(0, 8, 1) + std::string(200, '\0'))},
        {"long-comment.pct",
         pictV2(rect(0, 0, 4, 6), plainHeader(), be16(0x00A1) + be16(1) + be16(0xFFF0))},
        {"overlong-run.pct", pictV2(rect(0, 0, 1, 4), plainHeader(),
                                    be16(0x009A) + be32(0xFF) + be16(0x8000 | 16) +
                                        rect(0, 0, 1, 4) + pixMapTail(4, 32, 3) + rect(0, 0, 1, 4) +
                                        rect(0, 0, 1, 4) + be16(0) + "\x03\x20\x01\x02")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = Decode(c.bytes, c.name);
        EXPECT_EQ(d.code, PL_ERRFORMAT_NOT_SUPPORTED);
        ExpectKitError(d, c.name);
    }
}

namespace {

std::string wmfRecord(int function, const std::vector<int>& params) {
    std::string r = le32(std::uint32_t(3 + params.size())) + le16(function);
    for (int p : params)
        r += le16(p);
    return r;
}

// A metafile with a window of 1440 x 720 units whose left half is filled red
// by a rectangle without outline.
std::string wmfBody(int penStyle = 5, int penWidth = 0) {
    std::string records = wmfRecord(0x020B, {0, 0}) + wmfRecord(0x020C, {720, 1440}) +
                          wmfRecord(0x02FA, {penStyle, penWidth, 0, 0, 0}) +
                          wmfRecord(0x012D, {0}) + wmfRecord(0x02FC, {0, 0x00FF, 0x0000, 0}) +
                          wmfRecord(0x012D, {1}) + wmfRecord(0x041B, {720, 720, 0, 0}) +
                          wmfRecord(0x0000, {});
    const std::string header = le16(1) + le16(9) + le16(0x0300) +
                               le32(std::uint32_t(9 + records.size() / 2)) + le16(2) + le32(8) +
                               le16(0);
    return header + records;
}

std::string placeable(int right, int bottom, int inch) {
    std::string h = le32(0x9AC6CDD7u) + le16(0) + le16(0) + le16(0) + le16(right) + le16(bottom) +
                    le16(inch) + le32(0);
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= (std::uint8_t(h[2 * i]) | (std::uint8_t(h[2 * i + 1]) << 8));
    return h + le16(sum);
}

}  // namespace

TEST(WmfTest, PlaceableMetafileDrawsAtItsSizeInInches) {
    const Decoded d = Decode(placeable(1440, 720, 1440) + wmfBody(), "a.wmf");
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.width, 96);
    ASSERT_EQ(d.height, 48);
    auto at = [&](int x, int y) { return d.pixels[std::size_t(y) * d.width + x]; };
    EXPECT_EQ(at(2, 2), R);
    EXPECT_EQ(at(40, 45), R);
    EXPECT_EQ(at(55, 2), W);
    EXPECT_EQ(at(93, 45), W);

    // Without the placeable header the size is the extent of the drawing.
    const Decoded bare = Decode(wmfBody(), "bare.wmf");
    ASSERT_EQ(bare.error, "");
    EXPECT_GT(bare.width, 0);
    EXPECT_EQ(bare.width, bare.height);
    EXPECT_EQ(bare.pixels[std::size_t(bare.height / 2) * bare.width + bare.width / 2], R);
}

TEST(WmfTest, SizesAreCappedAndBrokenFilesFailWithTheKitError) {
    // 32000 x 16000 inches' worth of units is drawn at the cap, aspect kept.
    const Decoded big = Decode(placeable(32000, 16000, 1) + wmfBody(), "big.wmf");
    ASSERT_EQ(big.error, "");
    EXPECT_EQ(big.width, PLWMFDecoder::kMaxSide);
    EXPECT_EQ(big.height, PLWMFDecoder::kMaxSide / 2);

    // A pen 65535 units wide is stroked narrower instead of for minutes.
    const Decoded wide = Decode(placeable(1440, 720, 1440) + wmfBody(0, 0xFFFF), "wide.wmf");
    ASSERT_EQ(wide.error, "");
    EXPECT_EQ(wide.width, 96);

    // Every cut: never a picture, always the kit's error naming the file.
    const std::string whole = placeable(1440, 720, 1440) + wmfBody();
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Decoded d = Decode(whole.substr(0, cut), "cut.wmf");
        ASSERT_NE(d.error, "");
        ExpectKitError(d, "cut.wmf");
    }
    const Decoded empty = Decode(placeable(0, 720, 1440) + wmfBody(), "empty.wmf");
    EXPECT_EQ(empty.code, PL_ERRFORMAT_NOT_SUPPORTED);
    ExpectKitError(empty, "empty.wmf");
}

namespace {

// A standard metafile of the given records, with room for objects.
std::string wmfFile(const std::string& records, std::uint32_t maxRecord = 8) {
    const std::string body = records + wmfRecord(0x0000, {});
    return le16(1) + le16(9) + le16(0x0300) + le32(std::uint32_t(9 + body.size() / 2)) + le16(4) +
           le32(maxRecord) + le16(0) + body;
}

// "Hi" in Arial, 40 units to the em, black on a window of 144 x 72 units.
std::string wmfText() {
    std::string font = le16(-40) + le16(0) + le16(0) + le16(0) + le16(400) + std::string(8, '\0') +
                       std::string("Arial\0", 6);
    std::string r = wmfRecord(0x020B, {0, 0}) + wmfRecord(0x020C, {72, 144}) +
                    le32(std::uint32_t(3 + font.size() / 2)) + le16(0x02FB) + font +
                    wmfRecord(0x012D, {0}) + wmfRecord(0x0521, {2, 'H' | ('i' << 8), 10, 10});
    return placeable(1440, 720, 1440) + wmfFile(r);
}

std::size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

}  // namespace

TEST(WmfTest, HostileFilesAreRefusedOrBounded) {
    // 24 bytes whose largest-record field asks for 4 GB, drawing nothing;
    // and 24 bytes whose only record claims to be 4 GB long.
    const std::string hugeField = wmfFile("", 0xFFFFFFFFu);
    std::string hugeRecord = wmfFile("");
    hugeRecord.replace(18, 4, le32(0xFFFFFFFFu));
    for (const std::string* bytes : {&hugeField, static_cast<const std::string*>(&hugeRecord)}) {
        ASSERT_EQ(bytes->size(), 24u);
        const Decoded d = Decode(*bytes, "tiny.wmf");
        EXPECT_EQ(d.code, PL_ERRFORMAT_NOT_SUPPORTED);
        ExpectKitError(d, "tiny.wmf");
    }

    // 120 bytes: two seven-point polygons spanning the whole 16-bit range,
    // magnified 32767 times by an anisotropic mapping. Drawn at the size cap,
    // clipped to the picture.
    std::vector<int> poly = {2, 7, 7};
    for (int i = 0; i < 14; ++i)
        poly.insert(poly.end(), {(i * 9973) % 2 ? 32767 : -32767, (i % 3 - 1) * 32767});
    const std::string anisotropic =
        wmfFile(wmfRecord(0x0103, {8}) + wmfRecord(0x020C, {1, 1}) +
                wmfRecord(0x020E, {32767, 32767}) + wmfRecord(0x0538, poly));
    ASSERT_EQ(anisotropic.size(), 120u);
    const Decoded d = Decode(anisotropic, "spiky.wmf");
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(std::max(d.width, d.height), PLWMFDecoder::kMaxSide);
}

TEST(WmfTest, RepeatedDecodesDoNotGrowMemory) {
    // 960 x 960 pixels with shapes, text and a bitmap.
    std::string font = le16(-60) + le16(0) + le16(0) + le16(0) + le16(700) + std::string(8, '\0') +
                       std::string("Times New Roman", 16);
    std::string dib = le32(40) + le32(2) + le32(2) + le16(1) + le16(24) + std::string(24, '\0') +
                      std::string(16, '\x7F');
    std::string records =
        wmfRecord(0x02FC, {0, 0x00FF, 0, 0}) + wmfRecord(0x012D, {0}) +
        wmfRecord(0x041B, {480, 480, 0, 0}) + wmfRecord(0x0418, {960, 960, 300, 300}) +
        le32(std::uint32_t(3 + font.size() / 2)) + le16(0x02FB) + font + wmfRecord(0x012D, {1}) +
        wmfRecord(0x0521, {4, 'W' | ('M' << 8), 'F' | ('!' << 8), 500, 100});
    records += le32(std::uint32_t(3 + 11 + dib.size() / 2)) + le16(0x0F43) + le32(0x00CC0020) +
               le16(0) + le16(2) + le16(2) + le16(0) + le16(0) + le16(200) + le16(200) + le16(700) +
               le16(700) + dib;
    const std::string bytes = placeable(960, 960, 96) + wmfFile(records);
    const Decoded first = Decode(bytes, "big.wmf");
    ASSERT_EQ(first.error, "");
    ASSERT_EQ(first.width, 960);
    EXPECT_EQ(first.pixels[100 * 960 + 100], R);
    EXPECT_EQ(first.pixels[750 * 960 + 750], 0xFF7F7F7F);
    const std::size_t before = HeapInUse();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(Decode(bytes, "big.wmf").error, "");
    // One picture is 3.7 MB: a leak of one per decode would show a hundredfold.
    EXPECT_LT(HeapInUse(), before + (std::size_t(1) << 20));
}

TEST(WmfTest, AMissingFontIsNotABrokenPicture) {
    const Decoded drawn = Decode(wmfText(), "text.wmf");
    ASSERT_EQ(drawn.error, "");
    EXPECT_NE(std::count(drawn.pixels.begin(), drawn.pixels.end(), K), 0);

    TempDir dir("pxvn-nofont");
    std::filesystem::create_directories(dir.path() / "none");
    const std::filesystem::path conf = dir.path() / "fonts.conf";
    WriteFileBytes(conf, "<?xml version=\"1.0\"?><fontconfig><dir>" +
                             (dir.path() / "none").string() + "</dir><cachedir>" +
                             dir.path().string() + "</cachedir></fontconfig>");
    FontFace::UseConfigFile(conf.string());
    const Decoded d = Decode(wmfText(), "text.wmf");
    FontFace::UseConfigFile("");
    EXPECT_EQ(d.code, PL_ERRINTERNAL);
    ExpectKitError(d, "text.wmf");
    EXPECT_NE(d.error.find("no font"), std::string::npos) << d.error;
}
