// The decoder buffer model of tests/support on hand-made streams: a sequence
// header, pictures of chosen sizes and delays, nothing else.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/Vbv.h"

using namespace pixvane::test;
namespace fs = std::filesystem;

namespace {

struct Pic {
    int bytes;
    int vbvDelay;
};

std::string Put(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s += char(b);
    return s;
}

// 352 x 288 at 25 frames/s; rate in 400 bit/s, buffer in 16384 bits. A
// buffer extension makes it an MPEG-2 sequence.
std::string Stream(int rate, int buffer, const std::vector<Pic>& pics, int bufferExt = -1) {
    std::string s = Put({0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13, rate >> 10, (rate >> 2) & 0xFF,
                         (rate & 3) << 6 | 0x20 | buffer >> 5, (buffer & 0x1F) << 3});
    if (bufferExt >= 0)
        s += Put({0, 0, 1, 0xB5, 0x14, 0x8A, 0x00, 0x01, bufferExt, 0x80});
    for (const Pic& p : pics) {
        const std::size_t start = s.size();
        s += Put({0, 0, 1, 0, 0, 0x08 | p.vbvDelay >> 13, (p.vbvDelay >> 5) & 0xFF,
                  (p.vbvDelay & 0x1F) << 3});
        // The first picture's bytes count its sequence header too.
        const std::size_t size = start == (bufferExt >= 0 ? 22u : 12u) ? p.bytes - start : p.bytes;
        s.append(size - (s.size() - start), char(0x55));
    }
    return s + Put({0, 0, 1, 0xB7});
}

}  // namespace

TEST(Vbv, FindsUnderflowsAndOverflowsOfHandMadeStreams) {
    // 1150 kbit/s, a 20-unit buffer: one picture per frame is 5750 bytes, and
    // its start code arrives 0.04 s after the one before.
    const int cbr = 2875, frame = 5750;
    // 0.33 s after its start code: more than the buffer has come in by then.
    std::vector<Pic> late(10, Pic{frame, 30008});
    late[0].vbvDelay = 30000;
    struct Case {
        const char* what;
        std::string stream;
        const char* problem;  // empty: the buffer holds
    };
    const Case cases[] = {
        {"a still that fits its 112-unit buffer", Stream(5000, 112, {{200000, 0xFFFF}}), ""},
        {"a still of 100 kbit in a 3-unit buffer", Stream(5000, 3, {{12500, 0xFFFF}}),
         "underflows"},
        {"an MPEG-2 still that fits only with the buffer size extension",
         Stream(20000, 0, {{1000000, 0xFFFF}}, 1), ""},
        {"a rate that cannot refill the buffer between pictures",
         Stream(1000, 10, {{20000, 0xFFFF}, {20000, 0xFFFF}, {20000, 0xFFFF}}), "underflows"},
        {"constant rate, delays that hold",
         Stream(cbr, 20, {{frame, 9000}, {frame, 9008}, {frame, 9008}, {frame, 9008}}), ""},
        {"constant rate, decoded before the picture is in",
         Stream(cbr, 20, {{frame, 900}, {frame, 908}, {frame, 908}}), "underflows"},
        {"constant rate, decoded so late that the buffer runs over", Stream(cbr, 20, late),
         "overflows"},
    };
    for (const Case& c : cases) {
        const auto seqs = ParseVideoSequences(c.stream);
        ASSERT_EQ(1u, seqs.size()) << c.what;
        std::string found;
        for (const std::string& p : CheckVbv(seqs[0]))
            found += p + "\n";
        if (*c.problem == 0)
            EXPECT_EQ("", found) << c.what;
        else
            EXPECT_NE(std::string::npos, found.find(c.problem)) << c.what << ": " << found;
    }
}

TEST(Vbv, TakesTheVideoOutOfProgramStreamPacks) {
    // Two MPEG-1 packs whose video packets split the stream, a padding packet
    // between them, and sequences in two programs: each ends with its program.
    const std::string es = Stream(5000, 112, {{300, 0xFFFF}, {300, 0xFFFF}});
    const std::string body = es.substr(0, es.size() - 4);  // the program end closes it
    auto pack = [](const std::string& payload, int id, bool stamp) {
        std::string s = Put({0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x83});
        const std::string header = stamp ? Put({0x21, 0, 1, 0, 1}) : Put({0x0F});
        const int len = int(header.size() + payload.size());
        return s + Put({0, 0, 1, id, len >> 8, len & 0xFF}) + header + payload;
    };
    const std::string half = body.substr(0, 250), rest = body.substr(250);
    std::string ps = pack(half, 0xE0, true) + pack(std::string(40, char(0xFF)), 0xBE, false) +
                     pack(rest, 0xE0, false) + Put({0, 0, 1, 0xB9});
    ps += pack(body, 0xE2, true) + Put({0, 0, 1, 0xB9});
    const auto videos = VideoStreams(ps);
    ASSERT_EQ(2u, videos.size());
    EXPECT_EQ(0xE0, videos[0].streamId);
    EXPECT_EQ(es, videos[0].bytes);
    EXPECT_EQ(0xE2, videos[1].streamId);
    EXPECT_EQ(es, videos[1].bytes);
    const auto seqs = ParseVideoSequences(videos[0].bytes + videos[1].bytes);
    ASSERT_EQ(2u, seqs.size());
    EXPECT_EQ(2u, seqs[1].pictures.size());
    EXPECT_EQ(es.size(), seqs[1].begin);
}

namespace {
fs::path g_kept;  // EXPECT_NONFATAL_FAILURE sees no locals
}

TEST(Vbv, AKeptStreamThatUnderflowsFailsTheTest) {
    TempDir dir;
    g_kept = dir / "still.m1v";
    WriteFileBytes(g_kept, Stream(5000, 3, {{12500, 0xFFFF}}));
    EXPECT_NONFATAL_FAILURE(KeepForLooking(g_kept), "buffer underflows");
    WriteFileBytes(g_kept, Stream(5000, 112, {{12500, 0xFFFF}}));
    KeepForLooking(g_kept);
}
