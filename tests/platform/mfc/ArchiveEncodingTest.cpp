/*
 * Pins the bytes that CArchive puts in a stream and takes from it: scalar widths, length prefixes
 * of strings and counts, raw blocks, and the exceptions for short, misdirected or closed archives.
 * Round-trip tests collect bytes with Store, compare them with bytes written out by hand, and pass
 * them to Load to get the values back. UTF-16 strings and lengths that overrun the stream are fed
 * in by hand and read only. Failure tests wrap the call in ReadCause and compare its result with a
 * CArchiveException cause.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "tests/platform/mfc/ArchiveTestUtil.h"
#include "tests/support/ArchiveCause.h"

using namespace mfctest;
using pixvane::test::ReadCause;

TEST(ArchiveEncoding, ScalarsAreLittleEndianAtTheirWidth) {
    Bytes bytes = Store([](CArchive& ar) {
        ar << static_cast<BYTE>(0xAB) << static_cast<std::int8_t>(-2);
        ar << static_cast<WORD>(0x1234) << static_cast<std::int16_t>(-2);
        // The bare literal is an int, so it picks the signed 32-bit overload and goes out as 44 33
        // 22 11.
        ar << 0x11223344 << static_cast<DWORD>(0xFFFFFFFE);
        ar << static_cast<BOOL>(TRUE);
        ar << static_cast<std::int64_t>(-2) << static_cast<ULONGLONG>(0x0102030405060708ULL);
        ar << 1.0f << -2.5;
    });
    // BOOL takes four bytes, not one. The last two rows are IEEE values, low byte first: 1.0f is
    // 0x3F800000, and -2.5 is 0xC004000000000000, so only its last two bytes are non-zero.
    Bytes expected = {0xAB, 0xFE,                                      //
                      0x34, 0x12, 0xFE, 0xFF,                          //
                      0x44, 0x33, 0x22, 0x11, 0xFE, 0xFF, 0xFF, 0xFF,  //
                      0x01, 0x00, 0x00, 0x00,                          //
                      0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  //
                      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  //
                      0x00, 0x00, 0x80, 0x3F,                          //
                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0};
    EXPECT_EQ(bytes, expected);

    Load(bytes, [](CArchive& ar) {
        BYTE b;
        std::int8_t c;
        WORD w;
        std::int16_t s;
        int i;
        DWORD d;
        BOOL flag;
        std::int64_t q;
        ULONGLONG uq;
        float f;
        double x;
        // The stream holds no type marks, so the variable types alone decide how many bytes each
        // step takes. They must follow the stored types in order, since one wrong width would
        // shift the values after it and upset the final GetRemaining check.
        ar >> b >> c >> w >> s >> i >> d >> flag >> q >> uq >> f >> x;
        EXPECT_EQ(b, 0xAB);
        EXPECT_EQ(c, -2);
        EXPECT_EQ(w, 0x1234);
        EXPECT_EQ(s, -2);
        EXPECT_EQ(i, 0x11223344);
        EXPECT_EQ(d, 0xFFFFFFFEu);
        EXPECT_EQ(flag, TRUE);
        EXPECT_EQ(q, -2);
        EXPECT_EQ(uq, 0x0102030405060708ULL);
        EXPECT_EQ(f, 1.0f);
        EXPECT_EQ(x, -2.5);
        EXPECT_EQ(ar.GetRemaining(), 0u);
    });
}

TEST(ArchiveEncoding, DoubleKeepsItsBitPattern) {
    // A NaN is unequal even to itself and -0.0 equals 0.0, so == could not show a lost payload or
    // sign. The test compares the eight raw bytes of the first value and the sign bit of the
    // second.
    double nan = std::nan("0x5");
    Bytes bytes = Store([&](CArchive& ar) { ar << nan << -0.0; });
    Load(bytes, [&](CArchive& ar) {
        double a, b;
        ar >> a >> b;
        EXPECT_EQ(std::memcmp(&a, &nan, 8), 0);
        EXPECT_TRUE(std::signbit(b));
    });
}

TEST(ArchiveEncoding, StringLengthForms) {
    struct Case {
        std::size_t length;
        Bytes header;
    };
    // Each length sits at the edge of a form. One byte reaches 254, because 0xFF announces a
    // 16-bit length. That form reaches 0xFFFD, because 0xFFFE there marks a UTF-16 string. So
    // 0xFFFE itself is written as FF, FF FF, then FE FF 00 00.
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0x10000, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        // A repeating alphabet in place of one letter makes a dropped or shifted byte show up.
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('a' + i % 26);
        Bytes bytes = Store([&](CArchive& ar) { ar << text; });
        // The slices below are cut at the header size, so a short result has to stop the test here
        // before the iterators run past the end.
        ASSERT_EQ(bytes.size(), c.header.size() + c.length);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.header.size()), c.header);
        EXPECT_EQ(Bytes(bytes.begin() + c.header.size(), bytes.end()), Text(text));
        Load(bytes, [&](CArchive& ar) {
            // Starting from other text shows that reading replaces the string, also when the
            // stored length is 0.
            std::string back = "junk";
            ar >> back;
            EXPECT_EQ(back, text);
        });
    }
}

TEST(ArchiveEncoding, Utf8BytesAreStoredAsTheyAre) {
    // The prefix counts bytes, not characters: two bytes for the first letter and three for the
    // second give 05.
    Bytes bytes = Store([](CArchive& ar) { ar << "Ä€"; });
    EXPECT_EQ(bytes, (Bytes{0x05, 0xC3, 0x84, 0xE2, 0x82, 0xAC}));
}

TEST(ArchiveEncoding, Utf16StringsAreReadAsUtf8) {
    struct Case {
        const char* name;
        Bytes stream;
        std::string expected;
    };
    // 300 is 0x012C, too long for the one-byte form, so the same text can serve both the 16-bit
    // and the 32-bit length cases. Each ASCII letter becomes a unit of the letter and a zero byte.
    std::string longText(300, 'q');
    Bytes longUnits;
    for (char ch : longText) {
        longUnits.push_back(static_cast<BYTE>(ch));
        longUnits.push_back(0);
    }
    // After the marker FF FE FF the length starts again from its one-byte form and counts 16-bit
    // units. In the second case, 04 covers 'A', 0x00E9 and the pair D83D DE00, which becomes one
    // four-byte UTF-8 sequence. A surrogate without its partner becomes EF BF BD, and the text
    // after it is kept.
    const Case cases[] = {
        {"empty", {0xFF, 0xFE, 0xFF, 0x00}, ""},
        {"short with pair",
         {0xFF, 0xFE, 0xFF, 0x04, 'A', 0x00, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE},
         "A\xC3\xA9\xF0\x9F\x98\x80"},
        {"lone surrogate",
         {0xFF, 0xFE, 0xFF, 0x02, 0x00, 0xD8, 'b', 0x00},
         "\xEF\xBF\xBD"
         "b"},
        {"16-bit length", Concat({{0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}, longUnits}), longText},
        {"32-bit length",
         Concat({{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x2C, 0x01, 0x00, 0x00}, longUnits}),
         longText},
        // 0xFFFE after the marker is not a 16-bit length: 32 bits follow.
        {"0xFFFE after the marker",
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x02, 0x00, 0x00, 0x00, 'o', 0x00, 'k', 0x00},
         "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.stream, [&](CArchive& ar) {
            std::string s;
            ar >> s;
            EXPECT_EQ(s, c.expected);
            // Nothing may be left over: a length of 2 must use up four bytes here, not two.
            EXPECT_EQ(ar.GetRemaining(), 0u);
        });
    }
}

TEST(ArchiveEncoding, StringLengthBeyondTheStreamIsEndOfFile) {
    // The claimed lengths exceed what follows: 5 against two bytes, 0xFFFFFFF0 against one, a
    // 64-bit length with no text, and three UTF-16 units, which need six bytes, against five.
    const Bytes streams[] = {
        {0x05, 'a', 'b'},
        {0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 'a'},              // ~4 GB claimed
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // 64-bit length
         0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0xFF, 0xFE, 0xFF, 0x03, 'a', 0x00, 'b', 0x00, 'c'},  // UTF-16, one byte short
    };
    for (const Bytes& stream : streams) {
        EXPECT_EQ(ReadCause([&] {
                      Load(stream, [&](CArchive& ar) {
                          std::string s;
                          ar >> s;
                      });
                  }),
                  CArchiveException::endOfFile);
    }
}

TEST(ArchiveEncoding, CountForms) {
    struct Case {
        DWORD count;
        Bytes bytes;
    };
    // Counts have no one-byte form, and only 0xFFFF is an escape. So 0xFFFE still fits in two
    // bytes, unlike a string length, while 0xFFFF takes the escape and then 32 bits.
    const Case cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x10000, {0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(Store([&](CArchive& ar) { ar.WriteCount(c.count); }), c.bytes);
        Load(c.bytes, [&](CArchive& ar) { EXPECT_EQ(ar.ReadCount(), c.count); });
    }
}

TEST(ArchiveEncoding, RawBlocksAndRemaining) {
    Bytes block(10000);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<BYTE>(i * 7);
    Bytes bytes = Store([&](CArchive& ar) {
        ar << 3;
        ar.Write(block.data(), block.size());
    });
    // Write adds no length of its own, so the total is 4 bytes for the int plus 10000, and a
    // reader must know the block size from elsewhere.
    ASSERT_EQ(bytes.size(), 4 + block.size());
    Load(bytes, [&](CArchive& ar) {
        EXPECT_EQ(ar.GetRemaining(), bytes.size());
        int n;
        ar >> n;
        EXPECT_EQ(ar.GetRemaining(), block.size());
        // Fifty bytes too many are requested on purpose: 10050 asked for, 10000 returned. The
        // spare tail is cut off before the comparison.
        Bytes back(block.size() + 50);
        // A raw read past the end returns what there is.
        EXPECT_EQ(ar.Read(back.data(), static_cast<UINT>(back.size())), block.size());
        back.resize(block.size());
        EXPECT_EQ(back, block);
        EXPECT_EQ(ar.GetRemaining(), 0u);
        // At the end of the data, Read reports 0 bytes, while ReadExact and EnsureRemaining treat
        // the same shortage as an exception.
        EXPECT_EQ(ar.Read(back.data(), 1), 0u);
        EXPECT_EQ(ReadCause([&] { ar.ReadExact(back.data(), 1); }), CArchiveException::endOfFile);
        EXPECT_EQ(ReadCause([&] { ar.EnsureRemaining(1, "table"); }), CArchiveException::endOfFile);
    });
}

TEST(ArchiveEncoding, ScalarCutShortIsEndOfFileNamingTheFile) {
    try {
        // An int needs four bytes and gets three. The path given to Load is set on the memory
        // file, and must reach both the exception's file name field and its message.
        Load(
            {0x01, 0x02, 0x03},
            [](CArchive& ar) {
                int v;
                ar >> v;
            },
            "Z:\\1.jqz");
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        EXPECT_EQ(e.m_strFileName, "Z:\\1.jqz");
        EXPECT_NE(std::string(e.what()).find("Z:\\1.jqz"), std::string::npos);
    }
}

TEST(ArchiveEncoding, WrongDirectionAndClosedArchivesThrow) {
    CMemFile file;
    CArchive store(&file, CArchive::store);
    int v = 0;
    // The refused read must leave the archive usable, because the next line stores through it.
    EXPECT_EQ(ReadCause([&] { store >> v; }), CArchiveException::writeOnly);
    store << 1;
    store.Close();
    EXPECT_EQ(ReadCause([&] { store << 2; }), CArchiveException::genericException);

    // The store left the file position behind its four bytes, so loading from there without
    // rewinding would find nothing.
    file.SeekToBegin();
    CArchive load(&file, CArchive::load);
    EXPECT_EQ(ReadCause([&] { load << 1; }), CArchiveException::readOnly);
    load >> v;
    EXPECT_EQ(v, 1);
    // A caught CArchiveException is also a CException and a std::exception.
    try {
        // The only int has been taken, so this read runs out of data and throws.
        load >> v;
    } catch (const CException& e) {
        EXPECT_NE(dynamic_cast<const CArchiveException*>(&e), nullptr);
    }
}
