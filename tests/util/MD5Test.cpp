/*
 * Checks the MD5 class against known digests and MakeFileKey against changes to a real file. The
 * digest tests feed the same bytes whole, in pieces and through the typed overloads, then look at
 * what a finalized object accepts. The file test changes one property at a time, restoring the
 * modification time where it must not count, and sees whether the key follows.
 */
#include "util/MD5.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

std::string Hex(const std::string& bytes) {
    MD5 md5;
    md5.update(bytes);
    return md5.hex_string();
}

const std::pair<const char*, const char*> kRfcSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

void SetModTime(const std::string& path, std::time_t when) {
    // Access and modification time are both set to a whole second with zero nanoseconds, so a
    // restored time matches the earlier one exactly.
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

TEST(MD5, MatchesRfc1321SuiteWholeAndInPieces) {
    for (const auto& [text, digest] : kRfcSuite) {
        EXPECT_EQ(Hex(text), digest) << '"' << text << '"';
        std::string s = text;
        // The pieces are 1, 8, 15 and so on up to 64 bytes, so they fall on both sides of MD5's
        // 64-byte block boundary. The 80-byte text in pieces of 64 arrives as 64 and 16 bytes. For
        // the empty text no update is called at all.
        for (size_t piece = 1; piece <= 65; piece += 7) {
            MD5 md5;
            for (size_t i = 0; i < s.size(); i += piece)
                md5.update(s.data() + i, static_cast<unsigned>(std::min(piece, s.size() - i)));
            EXPECT_EQ(md5.hex_string(), digest) << '"' << text << "\" in pieces of " << piece;
        }
    }
}

TEST(MD5, LongInputCrossesManyBlocks) {
    // A million 'a', the classic extra vector.
    MD5 md5;
    std::string block(1000, 'a');
    for (int i = 0; i < 1000; ++i)
        md5.update(block);
    EXPECT_EQ(md5.hex_string(), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(MD5, TypedUpdatesFeedLittleEndianBytes) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so each row can call a
        // different update overload.
        void (*typed)(MD5&);
        std::string bytes;
    };
    // Lengths are given wherever the expected bytes are binary, because a string built from a
    // literal alone would stop at the first zero byte. The number 0x01020304 must enter the digest
    // as 04 03 02 01, and a bool as a single byte.
    const Case cases[] = {
        {"int", [](MD5& m) { m.update(0x01020304); }, std::string("\x04\x03\x02\x01", 4)},
        {"negative int", [](MD5& m) { m.update(-2); }, std::string("\xfe\xff\xff\xff", 4)},
        {"true", [](MD5& m) { m.update(true); }, std::string("\x01", 1)},
        {"false", [](MD5& m) { m.update(false); }, std::string("\x00", 1)},
        {"double", [](MD5& m) { m.update(1.0); }, std::string("\0\0\0\0\0\0\xf0\x3f", 8)},
        {"text", [](MD5& m) { m.update(std::string("abc")); }, "abc"},
        {"c text", [](MD5& m) { m.update("abc"); }, "abc"},
    };
    for (const Case& c : cases) {
        MD5 typed;
        c.typed(typed);
        EXPECT_EQ(typed.hex_string(), Hex(c.bytes)) << c.what;
    }
}

TEST(MD5, FinalizedDigestIgnoresUpdatesAndAccessorsNeedFinalize) {
    MD5 md5;
    // The capture has to start before the first misuse and is collected after the last one it
    // should contain, since the messages are checked together below.
    testing::internal::CaptureStderr();
    EXPECT_EQ(md5.raw_digest(), nullptr);
    EXPECT_EQ(md5.hex_digest(), nullptr);
    md5.update("abc");
    md5.finalize();
    // This update must leave no trace: the digest compared further down is still that of "abc".
    md5.update("more");
    md5.finalize();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("MD5::raw_digest:  Can't get digest if you haven't finalized the digest!\n"),
              std::string::npos);
    EXPECT_NE(err.find("MD5::update:  Can't update a finalized digest!\n"), std::string::npos);
    EXPECT_NE(err.find("MD5::finalize:  Already finalized this digest!\n"), std::string::npos);

    auto hex = md5.hex_digest();
    ASSERT_NE(hex, nullptr);
    EXPECT_STREQ(hex.get(), "900150983cd24fb0d6963f7d28e17f72");
    auto raw = md5.raw_digest();
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw[0], 0x90);
    EXPECT_EQ(raw[15], 0x72);
    MD5::Digest d = md5.GetDigest();  // finalizes again: only a message
    EXPECT_EQ(std::memcmp(d.data(), raw.get(), 16), 0);
}

TEST(MakeFileKey, FollowsPathTimeSizeAndExtra) {
    pixvane::test::TempDir dir;
    std::string file = (dir / "clip.mpg").string();
    pixvane::test::WriteFileBytes(file, "12345");
    SetModTime(file, 1700000000);

    std::string key = "unchanged";
    // A missing file makes the call fail, and the caller's string must keep its old content.
    EXPECT_FALSE(MakeFileKey((dir / "missing").c_str(), key, nullptr));
    EXPECT_EQ(key, "unchanged");

    std::string first, again, withExtra;
    ASSERT_TRUE(MakeFileKey(file.c_str(), first, nullptr));
    ASSERT_TRUE(MakeFileKey(file.c_str(), again, nullptr));
    ASSERT_TRUE(MakeFileKey(file.c_str(), withExtra, "pal"));
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, withExtra);

    SetModTime(file, 1700000060);
    std::string touched;
    ASSERT_TRUE(MakeFileKey(file.c_str(), touched, nullptr));
    EXPECT_NE(touched, first);

    // Only the low 32 bits of the size count: 4 GiB + 5 bytes keys like 5.
    SetModTime(file, 1700000000);
    // Changing the size also updates the modification time, so the time is set back afterwards;
    // otherwise the key would differ for that reason. The low 32 bits of 4 GiB + 5 are 5, the
    // length of the original content.
    ASSERT_EQ(truncate(file.c_str(), (off_t(1) << 32) + 5), 0);
    SetModTime(file, 1700000000);
    std::string huge;
    ASSERT_TRUE(MakeFileKey(file.c_str(), huge, nullptr));
    EXPECT_EQ(huge, first);
    // With 6 bytes the low 32 bits do differ, and as the time is restored again, only the size can
    // change the key.
    ASSERT_EQ(truncate(file.c_str(), 6), 0);
    SetModTime(file, 1700000000);
    std::string resized;
    ASSERT_TRUE(MakeFileKey(file.c_str(), resized, nullptr));
    EXPECT_NE(resized, first);
}
