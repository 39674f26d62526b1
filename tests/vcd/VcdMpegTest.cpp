// The program-stream scan: what it learns of encoded tracks, access points
// by their kinds, packet classes, and the scan-offset rewrite.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/TempDir.h"
#include "tests/vcd/VcdFixtures.h"
#include "vcd/VcdMpeg.h"
#include "vcd/VcdUtil.h"

using namespace vcdtest;

namespace {

TEST(VcdMpegScan, LearnsTheStreamsOfEncodedTracks) {
    pixvane::test::TempDir dir("vcd-mpeg");
    const struct {
        bool svcd;
        int version, width, height, format;
    } cases[] = {{false, 1, 352, 288, 1}, {true, 2, 480, 576, 4}};
    for (const auto& c : cases) {
        const fs::path f = MakeTrack(dir.path(), c.svcd ? "s.mpg" : "v.mpg", c.svcd, 3.0);
        VcdMpegSource src(VcdMakeFileSource(f.string()));
        ASSERT_EQ(src.Scan(false, false), 0);
        const VcdMpegInfo& m = src.Info();
        EXPECT_EQ(m.packets, fs::file_size(f) / 2324);
        EXPECT_EQ(m.version, c.version);
        EXPECT_TRUE(m.video[0].seen);
        EXPECT_EQ(m.video[0].hsize, c.width);
        EXPECT_EQ(m.video[0].vsize, c.height);
        EXPECT_DOUBLE_EQ(m.video[0].frameRate, 25.0);
        EXPECT_EQ(VcdVideoFormat(m.video[0]), c.format);
        EXPECT_FALSE(m.video[1].seen || m.video[2].seen);
        EXPECT_TRUE(m.audio[0].seen);
        EXPECT_EQ(m.audio[0].layer, 2);
        EXPECT_EQ(m.audio[0].samplingFrequency, 44100);
        EXPECT_EQ(m.audio[0].bitRate, 224 * 1024);
        EXPECT_EQ(m.audio[0].mode, 1);  // stereo
        EXPECT_NEAR(m.playingTime, 3.0, 0.15);
        // One access point per GOP, rising in time, the first near the start.
        const auto& aps = m.video[0].accessPoints;
        ASSERT_GE(aps.size(), 3u);
        EXPECT_LT(aps.front().packet, 5u);
        EXPECT_NEAR(aps.front().time, 0.0, 0.2);
        for (std::size_t i = 1; i < aps.size(); ++i) {
            EXPECT_GT(aps[i].packet, aps[i - 1].packet);
            EXPECT_GE(aps[i].time, aps[i - 1].time);
        }
        // Packets come back as they are in the file.
        const std::string file = ReadAll(f);
        uint8_t buf[2324];
        for (uint32_t k : {0u, 1u, m.packets - 1, 2u}) {  // the last one, then back
            ASSERT_EQ(src.GetPacket(k, buf, nullptr, false), 0);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2324), file.substr(k * 2324, 2324));
        }
    }
}

TEST(VcdMpegScan, AccessPointsByTheirKind) {
    const std::string seq = SequenceHeader(352, 288, 3), gop = GopHeader(0), intra = Picture(1);
    const struct {
        const char* name;
        std::string payload;
        bool time;
        int kind;
        bool strict;  // kept with strict access points
    } cases[] = {
        {"sequence at start, GOP, I", seq + gop + intra, true, 4, true},
        {"sequence later, GOP, I", Picture(3) + seq + gop + intra, true, 3, true},
        {"GOP, I", gop + intra, true, 2, false},
        {"I alone", intra, true, 1, false},
        {"no time stamp", seq + gop + intra, false, 0, false},
        {"P-picture only", seq + gop + Picture(2), true, 0, false},
    };
    for (const auto& c : cases) {
        std::string stream;
        // A packet with the stream's sequence header first, then the case.
        stream += Pack({1, 0xE0, true, 0.1, seq + gop + intra});
        stream += Pack({1, 0xE0, c.time, 0.5, c.payload});
        for (bool strict : {true, false}) {
            auto src = MemoryMpeg(stream);
            ASSERT_EQ(src->Scan(strict, false), 0) << c.name;
            const auto& aps = src->Info().video[0].accessPoints;
            const bool kept = c.kind && (c.strict || !strict);
            ASSERT_EQ(aps.size(), kept ? 2u : 1u) << c.name << " strict " << strict;
            if (kept) {
                EXPECT_EQ(aps[1].packet, 1u);
                EXPECT_NEAR(aps[1].time, 0.4, 1e-4);  // from the lowest time stamp
            }
            uint8_t buf[2324];
            VcdPacketInfo pkt;
            ASSERT_EQ(src->GetPacket(1, buf, &pkt, false), 0);
            EXPECT_TRUE(pkt.video[0]);
            EXPECT_EQ(pkt.hasTime, c.time) << c.name;
        }
    }
    // A later access point earlier in time is dropped.
    std::string stream = Pack({1, 0xE0, true, 1.0, seq + gop + intra}) +
                         Pack({1, 0xE0, true, 0.5, seq + gop + intra});
    auto src = MemoryMpeg(stream);
    ASSERT_EQ(src->Scan(true, false), 0);
    EXPECT_EQ(src->Info().video[0].accessPoints.size(), 1u);
}

TEST(VcdMpegScan, PacketClasses) {
    const std::string seq = SequenceHeader(704, 576, 3);
    std::string sysHeader =
        Pack({1, 0xBB, false, 0, std::string("\x80\x1B\x91\x04\xE1\xFF\xE0\xE0\x2E", 9)});
    const struct {
        const char* name;
        std::string packet;
        int cls;
    } cases[] = {
        {"video", Pack({1, 0xE0, true, 0, seq}), VCD_PACKET_VIDEO},
        {"still", Pack({1, 0xE2, true, 0, seq}), VCD_PACKET_VIDEO},
        {"audio", Pack({1, 0xC1, true, 0, std::string("\xFF\xFD\x80\x04", 4)}), VCD_PACKET_AUDIO},
        {"subtitle", Pack({2, 0xBD, true, 0, std::string("\x00\x10\x20", 3)}), VCD_PACKET_OGT},
        {"subtitle, tagged", Pack({2, 0xBD, true, 0, std::string("\x70\x02\x20", 3)}),
         VCD_PACKET_OGT},
        {"padding only", Pack({1, 0xBE, false, 0, std::string(32, '\xFF')}), VCD_PACKET_SYSTEM},
        {"system header naming the video", sysHeader, VCD_PACKET_VIDEO},
        {"all zero", std::string(2324, '\0'), VCD_PACKET_EMPTY},
        {"private stream not a subtitle",
         Pack({2, 0xBD, false, 0, std::string("\x80\x01", 2), false}), VCD_PACKET_INVALID},
    };
    for (const auto& c : cases) {
        // Behind a first video pack, so that every case is a later packet.
        auto src = MemoryMpeg(Pack({c.packet[4] == 0x44 ? 2 : 1, 0xE0, true, 0, seq}) + c.packet);
        ASSERT_EQ(src->Scan(false, false), 0) << c.name;
        ASSERT_EQ(src->Info().packets, 2u) << c.name;
        uint8_t buf[2324];
        VcdPacketInfo pkt;
        ASSERT_EQ(src->GetPacket(1, buf, &pkt, false), 0) << c.name;
        EXPECT_EQ(pkt.Class(), c.cls) << c.name;
    }
    // The still stream's sequence header describes stream 0xE2.
    auto still = MemoryMpeg(Pack({1, 0xE2, true, 0, seq}));
    ASSERT_EQ(still->Scan(false, false), 0);
    EXPECT_TRUE(still->Info().video[2].seen);
    EXPECT_EQ(still->Info().video[2].hsize, 704);
}

TEST(VcdMpegScan, StreamsThatDoNotParse) {
    LogCapture log;
    // Only zeros: every packet is empty.
    auto zeros = MemoryMpeg(std::string(3 * 2324, '\0'));
    ASSERT_EQ(zeros->Scan(false, false), 0);
    EXPECT_EQ(zeros->Info().packets, 3u);
    uint8_t buf[2324];
    VcdPacketInfo pkt;
    ASSERT_EQ(zeros->GetPacket(2, buf, &pkt, false), 0);
    EXPECT_EQ(pkt.Class(), VCD_PACKET_EMPTY);

    // Not a program stream: no packets, logged.
    auto text = MemoryMpeg(std::string(5000, 'x'));
    EXPECT_EQ(text->Scan(false, false), -1);
    EXPECT_EQ(text->Info().packets, 0u);
    EXPECT_TRUE(log.Has(VCD_LOG_ERROR, "pack"));

    // A unit running past its packet ends the stream there.
    std::string broken = Pack({1, 0xE0, true, 0, SequenceHeader(352, 288, 3)});
    std::string cut = Pack({1, 0xE0, false, 0, "x"});
    cut[12 + 4] = char(0x0F);  // a length beyond the pack
    auto src = MemoryMpeg(broken + broken + cut + broken);
    ASSERT_EQ(src->Scan(false, false), 0);
    EXPECT_EQ(src->Info().packets, 2u);
    EXPECT_EQ(src->GetPacket(2, buf, nullptr, false), -1);
    EXPECT_TRUE(log.Has(VCD_LOG_ERROR, "packet 2"));

    // A second scan keeps the first one's results.
    auto twice = MemoryMpeg(Pack({1, 0xE0, true, 0, GopHeader(0) + Picture(1)}));
    ASSERT_EQ(twice->Scan(true, false), 0);
    EXPECT_TRUE(twice->Info().video[0].accessPoints.empty());
    ASSERT_EQ(twice->Scan(false, false), 0);
    EXPECT_TRUE(twice->Info().video[0].accessPoints.empty());
}

TEST(VcdMpegScan, ScanOffsetsAreWrittenIntoMpeg2Packets) {
    // Access points at packets 0, 4 and 8 (times 0, 2, 4 s); packet 5 carries
    // the scan-information record.
    const std::string ap = SequenceHeader(480, 576, 3) + GopHeader(0) + Picture(1);
    std::string stream;
    for (int k = 0; k < 10; ++k) {
        std::string payload = k % 4 == 0 ? ap : Picture(2);
        if (k == 5)
            payload = ScanInfoUserData() + payload;
        stream += Pack({2, 0xE0, k % 4 == 0 || k == 5, k * 0.5, payload});
    }
    auto src = MemoryMpeg(stream);
    ASSERT_EQ(src->Scan(false, false), 0);
    ASSERT_EQ(src->Info().video[0].accessPoints.size(), 3u);
    uint8_t buf[2324];
    VcdPacketInfo pkt;
    ASSERT_EQ(src->GetPacket(5, buf, &pkt, false), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2324), stream.substr(5 * 2324, 2324));
    ASSERT_EQ(src->GetPacket(5, buf, &pkt, true), 0);
    ASSERT_GE(pkt.scanInfo, 0);
    const uint8_t* r = buf + pkt.scanInfo;
    // previous 4, next 8, back the first within 10 s (0), forward the last within 10 s (8);
    // packet numbers as BCD minutes, seconds, frames with bit 7 in the last two.
    const uint8_t want[12] = {0x00, 0x80, 0x84, 0x00, 0x80, 0x88,
                              0x00, 0x80, 0x80, 0x00, 0x80, 0x88};
    EXPECT_EQ(std::vector<uint8_t>(r + 2, r + 14), std::vector<uint8_t>(want, want + 12));
}

}  // namespace
