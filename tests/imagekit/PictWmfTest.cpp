#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagekit/AnyPicDecoder.h"
#include "imagekit/WMFDecoder.h"

namespace {

std::string be16(int v) {
    return {char(v >> 8), char(v)};
}
std::string be32(std::uint32_t v) {
    return be16(int(v >> 16)) + be16(int(v & 0xFFFF));
}
std::string le16(int v) {
    return {char(v), char(v >> 8)};
}
std::string le32(std::uint32_t v) {
    return le16(int(v & 0xFFFF)) + le16(int(v >> 16));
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

struct Decoded {
    std::string error;  // empty on success
    int code = 0;
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, top row first
};

Decoded Decode(const std::string& bytes, const char* name) {
    Decoded out;
    PLMemSource src;
    src.Open(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), name);
    PLAnyPicDecoder dec;
    PLAnyBmp bmp;
    try {
        dec.Open(&src);
        dec.MakeBmp(&bmp, 32);
    } catch (const PLTextException& e) {
        out.error = e.what();
        out.code = e.GetCode();
        return out;
    }
    out.width = bmp.GetWidth();
    out.height = bmp.GetHeight();
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            std::uint32_t v;
            std::memcpy(&v, bmp.GetLine(y) + 4 * x, 4);
            out.pixels.push_back(v);
        }
    return out;
}

void ExpectKitError(const Decoded& d, const char* name) {
    EXPECT_EQ(d.error.rfind("Decoder error: ", 0), 0u) << d.error;
    EXPECT_NE(d.error.find(name), std::string::npos) << d.error;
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
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Decoded d = Decode(whole.substr(0, cut), "cut.pct");
        ASSERT_NE(d.error, "");
        ExpectKitError(d, "cut.pct");
    }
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

    const std::string whole = placeable(1440, 720, 1440) + wmfBody();
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Decoded d = Decode(whole.substr(0, cut), "cut.wmf");
        if (!d.error.empty())
            ExpectKitError(d, "cut.wmf");
    }
    const Decoded empty = Decode(placeable(0, 720, 1440) + wmfBody(), "empty.wmf");
    EXPECT_EQ(empty.code, PL_ERRFORMAT_NOT_SUPPORTED);
    ExpectKitError(empty, "empty.wmf");
}
