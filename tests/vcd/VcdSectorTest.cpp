// Raw Mode 2 sectors against a bitwise CRC and a direct Reed-Solomon check
// over GF(2^8), computed here without the writer's tables.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "vcd/VcdSector.h"

namespace {

// CD-ROM EDC one bit at a time.
uint32_t BitwiseEdc(const uint8_t* p, std::size_t n) {
    // The register starts at zero and is not inverted at the end, unlike the common CRC-32, so an
    // empty range gives 0. Bits are taken lowest first, hence the right shift and the reversed
    // polynomial.
    uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? (crc >> 1) ^ 0xD8018001u : crc >> 1;
    }
    return crc;
}

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1, shift and add.
uint8_t GfMul(uint8_t a, uint8_t b) {
    // Wider than a byte so that the bit shifted out stays visible for the reduction: 0x80 times 2
    // gives 0x100, which becomes 0x1D.
    unsigned r = 0, x = a;
    for (; b; b >>= 1) {
        if (b & 1)
            r ^= x;
        x <<= 1;
        if (x & 0x100)
            x ^= 0x11D;
    }
    return static_cast<uint8_t>(r);
}

uint8_t AlphaPow(int k) {
    // The empty product is 1, so an exponent of 0 gives the weight of the last symbol in a
    // codeword.
    uint8_t v = 1;
    while (k-- > 0)
        v = GfMul(v, 2);
    return v;
}

// Both syndromes of one codeword (its symbols in order, parity last) are zero.
bool Checks(const std::vector<uint8_t>& v) {
    // One sum weighs all symbols alike, the other gives symbol i the weight 2^(n-1-i). In a P word
    // of 26 symbols the first has exponent 25 and the last 0. An all-zero word passes too, so the
    // data must not be all zero.
    uint8_t s0 = 0, s1 = 0;
    const int n = static_cast<int>(v.size());
    for (int i = 0; i < n; ++i) {
        s0 ^= v[i];
        s1 ^= GfMul(AlphaPow(n - 1 - i), v[i]);
    }
    return s0 == 0 && s1 == 0;
}

// The P and Q codewords of a form 1 sector, header taken as zero.
void ExpectParity(const uint8_t* sector) {
    // Dropping the 12 sync bytes puts the header first. It is then cleared because form 1 parity
    // is computed as if it were zero, which keeps the parity independent of the sector's address.
    std::vector<uint8_t> s(sector + 12, sector + 2352);
    std::fill(s.begin(), s.begin() + 4, 0);
    // The sector is read as 16-bit words whose low and high bytes form two separate planes, each
    // with its own codewords.
    auto word = [&](int w, int plane) { return s[2 * w + plane]; };
    for (int plane = 0; plane < 2; ++plane) {
        // Rows 0 to 23 hold 1032 words, from the header to the EDC, and rows 24 and 25 the P
        // parity.
        for (int col = 0; col < 43; ++col) {
            std::vector<uint8_t> v;
            for (int row = 0; row < 26; ++row)
                v.push_back(word(43 * row + col, plane));
            EXPECT_TRUE(Checks(v)) << "P column " << col << " plane " << plane;
        }
        // Each diagonal steps 44 words and wraps at 1118, so for d = 25 and k = 1 the index 1119
        // becomes 1. The range includes the P parity, so P must be complete before Q is computed.
        for (int d = 0; d < 26; ++d) {
            std::vector<uint8_t> v;
            for (int k = 0; k < 43; ++k)
                v.push_back(word((44 * k + 43 * d) % 1118, plane));
            v.push_back(word(1118 + d, plane));
            v.push_back(word(1144 + d, plane));
            EXPECT_TRUE(Checks(v)) << "Q diagonal " << d << " plane " << plane;
        }
    }
}

uint32_t LE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::vector<uint8_t> Noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

TEST(VcdSector, HeaderCarriesBcdAddressAndMode2) {
    // Addresses count from 150 sectors before sector 0: 300 + 150 = 450 frames are 6 seconds. The
    // last case reaches 449999 frames, or 99:59:74, the highest address the BCD fields can hold.
    const struct {
        uint32_t sector;
        uint8_t m, s, f;
    } cases[] = {{0, 0x00, 0x02, 0x00}, {300, 0x00, 0x06, 0x00}, {449849, 0x99, 0x59, 0x74}};
    const std::vector<uint8_t> data(2324, 0);
    for (const auto& c : cases) {
        uint8_t raw[kVcdRawSector];
        VcdBuildSector(raw, data.data(), c.sector, 1, 1, 0x62, 0x0F);
        EXPECT_EQ(raw[0], 0x00);
        for (int i = 1; i <= 10; ++i)
            EXPECT_EQ(raw[i], 0xFF);
        EXPECT_EQ(raw[11], 0x00);
        EXPECT_EQ(raw[12], c.m) << c.sector;
        EXPECT_EQ(raw[13], c.s) << c.sector;
        EXPECT_EQ(raw[14], c.f) << c.sector;
        EXPECT_EQ(raw[15], 2);
        const uint8_t sub[4] = {1, 1, 0x62, 0x0F};
        EXPECT_EQ(std::memcmp(raw + 16, sub, 4), 0);
        EXPECT_EQ(std::memcmp(raw + 20, sub, 4), 0);
    }
}

TEST(VcdSector, Form1EdcAndEccMatchAnIndependentComputation) {
    for (unsigned seed : {1u, 2u, 3u}) {
        const std::vector<uint8_t> data = Noise(2048, seed);
        uint8_t raw[kVcdRawSector];
        VcdBuildSector(raw, data.data(), 16 + seed * 1000, 0, 0, 0x09, 0);
        EXPECT_EQ(std::memcmp(raw + 24, data.data(), 2048), 0);
        // The EDC covers the 8 subheader bytes and 2048 data bytes, not sync or header, and
        // follows at 16 + 2056 = 2072 with its low byte first.
        EXPECT_EQ(LE32(raw + 2072), BitwiseEdc(raw + 16, 2056));
        ExpectParity(raw);
    }
    // An all-zero payload still carries a subheader, so the parity is not zero.
    const std::vector<uint8_t> zeros(2048, 0);
    uint8_t raw[kVcdRawSector];
    VcdBuildSector(raw, zeros.data(), 0, 0, 0, 0x08, 0);
    ExpectParity(raw);
}

TEST(VcdSector, Form2KeepsItsTailAsDataWithEdcOnly) {
    const std::vector<uint8_t> data = Noise(2324, 7);
    uint8_t raw[kVcdRawSector];
    VcdBuildSector(raw, data.data(), 450, 1, 1, 0x62, 0x0F);
    EXPECT_EQ(std::memcmp(raw + 24, data.data(), 2324), 0);  // bytes 2072..2347 are data too
    EXPECT_EQ(LE32(raw + 2348), BitwiseEdc(raw + 16, 2332));
}

TEST(VcdSector, EdcOfAnyLengthMatchesTheBitwiseOne) {
    const std::vector<uint8_t> data = Noise(67, 11);
    // The lengths lie on both sides of multiples of 8 and include 0, so a computation that takes
    // several bytes at a time is tested on its remainder too.
    for (std::size_t n : {0, 1, 7, 8, 9, 63, 67})
        EXPECT_EQ(VcdEdc(data.data(), n), BitwiseEdc(data.data(), n)) << n;
}

TEST(VcdSector, FormlessCopiesTheCallersBytesBehindTheHeader) {
    const std::vector<uint8_t> data = Noise(2336, 5);
    uint8_t raw[kVcdRawSector];
    // The caller supplies everything after the 16 header bytes, and 16 + 2336 fills the sector.
    // Sector 75 has the address 75 + 150 = 225 frames, which is 3 seconds.
    VcdBuildFormlessSector(raw, data.data(), 75);
    EXPECT_EQ(std::memcmp(raw + 16, data.data(), 2336), 0);
    EXPECT_EQ(raw[12], 0x00);
    EXPECT_EQ(raw[13], 0x03);
    EXPECT_EQ(raw[14], 0x00);
    EXPECT_EQ(raw[15], 2);
}

}  // namespace
