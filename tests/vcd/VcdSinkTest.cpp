// The bin/cue sink: cue sheets, keys, sector sizes, and files that appear
// only when the image is complete.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/TempDir.h"
#include "tests/vcd/VcdFixtures.h"
#include "vcd/VcdSector.h"
#include "vcd/VcdStream.h"

using namespace vcdtest;

namespace {

// The first 16 bytes count up from 0 and the rest is the fill, so a test can tell whether the sync
// and header were kept or cut off.
std::vector<uint8_t> RawSector(uint8_t fill) {
    std::vector<uint8_t> s(kVcdRawSector, fill);
    for (int i = 0; i < 16; ++i)
        s[i] = static_cast<uint8_t>(i);
    return s;
}

TEST(VcdSink, CueSheetOfOneSequence) {
    pixvane::test::TempDir dir("vcd-sink");
    // Positions become minutes, seconds and frames at 75 to the second: 300 is 00:04:00 and 4650
    // is 01:02:00. A pregap turns into INDEX 00 of the track after it, an entry into the next
    // index number, and the lead-out writes no line.
    const struct {
        std::string binKey;
        const char* sector;
        std::vector<VcdCue> cues;
        std::string sheet;
    } cases[] = {
        {(dir / "videocd.bin").string(),
         "2352",
         {{0, VCD_CUE_TRACK}, {300, VCD_CUE_PREGAP}, {450, VCD_CUE_TRACK}, {1675, VCD_CUE_LEADOUT}},
         "FILE \"videocd.bin\" BINARY\r\n"
         "  TRACK 01 MODE2/2352\r\n    FLAGS DCP\r\n    INDEX 01 00:00:00\r\n"
         "  TRACK 02 MODE2/2352\r\n    FLAGS DCP\r\n    INDEX 00 00:04:00\r\n"
         "    INDEX 01 00:06:00\r\n"},
        // A further entry point, 2336-byte sectors, and a bin named with backslashes.
        {(dir / "C:\\out\\disc.bin").string(),
         "2336",
         {{0, VCD_CUE_TRACK},
          {4650, VCD_CUE_PREGAP},
          {4800, VCD_CUE_TRACK},
          {9000, VCD_CUE_ENTRY},
          {9999, VCD_CUE_LEADOUT}},
         "FILE \"disc.bin\" BINARY\r\n"
         "  TRACK 01 MODE2/2336\r\n    FLAGS DCP\r\n    INDEX 01 00:00:00\r\n"
         "  TRACK 02 MODE2/2336\r\n    FLAGS DCP\r\n    INDEX 00 01:02:00\r\n"
         "    INDEX 01 01:04:00\r\n    INDEX 02 02:00:00\r\n"},
    };
    for (const auto& c : cases) {
        // The order of calls is keys, cue list, sectors, Commit. The files are read only after
        // Commit, since they do not exist under their names before it.
        auto sink = VcdMakeBinCueSink();
        const fs::path cue = dir / "videocd.cue";
        ASSERT_EQ(sink->SetKey("bin", c.binKey.c_str()), 0);
        ASSERT_EQ(sink->SetKey("cue", cue.c_str()), 0);
        ASSERT_EQ(sink->SetKey("sector", c.sector), 0);
        ASSERT_EQ(sink->SetCueList(c.cues), 0);
        const std::vector<uint8_t> s = RawSector(0xAB);
        // Two sectors are enough although the cue list puts the lead-out much further on: the
        // sheet is made from the list, not from the number of sectors written.
        ASSERT_EQ(sink->WriteSector(s.data(), 0), 0);
        ASSERT_EQ(sink->WriteSector(s.data(), 1), 0);
        ASSERT_EQ(sink->Commit(), 0);
        EXPECT_EQ(ReadAll(cue), c.sheet);
        const std::string bin = ReadAll(c.binKey);
        if (std::string(c.sector) == "2336") {
            // The caller hands over 2352 bytes in either mode; this one leaves out the first 16,
            // so the file begins with the fill byte.
            ASSERT_EQ(bin.size(), 2u * 2336);  // the bytes after the header
            EXPECT_EQ(bin.substr(0, 4), std::string(4, '\xAB'));
        } else {
            ASSERT_EQ(bin.size(), 2u * 2352);
            EXPECT_EQ(bin.compare(0, 2352, reinterpret_cast<const char*>(s.data()), 2352), 0);
        }
    }
}

TEST(VcdSink, KeysAreCheckedAndRefusalsKeepTheSetting) {
    pixvane::test::TempDir dir("vcd-sink");
    auto sink = VcdMakeBinCueSink();
    // An unknown key gives -1, while a known key with a value it cannot take gives -2.
    EXPECT_EQ(sink->SetKey("track", "1"), -1);
    EXPECT_EQ(sink->SetKey("bin", nullptr), -2);
    EXPECT_EQ(sink->SetKey("sector", "2336"), 0);
    EXPECT_EQ(sink->SetKey("sector", "2048"), -2);  // keeps 2336
    const fs::path bin = dir / "a.bin", cue = dir / "a.cue";
    ASSERT_EQ(sink->SetKey("bin", bin.c_str()), 0);
    ASSERT_EQ(sink->SetKey("cue", cue.c_str()), 0);
    // A refused cue list does not spoil the sink: the complete list on the next line is accepted
    // and used.
    EXPECT_EQ(sink->SetCueList({{0, VCD_CUE_TRACK}}), -1);  // no lead-out
    ASSERT_EQ(sink->SetCueList({{0, VCD_CUE_TRACK}, {300, VCD_CUE_LEADOUT}}), 0);
    const std::vector<uint8_t> s = RawSector(1);
    ASSERT_EQ(sink->WriteSector(s.data(), 0), 0);
    ASSERT_EQ(sink->Commit(), 0);
    // One sector of 2336 bytes shows that the refused 2048 did not replace the earlier setting.
    EXPECT_EQ(fs::file_size(bin), 2336u);
}

TEST(VcdSink, NothingLooksFinishedUntilCommitted) {
    pixvane::test::TempDir dir("vcd-sink");
    const fs::path bin = dir / "videocd.bin", cue = dir / "videocd.cue";
    {
        // The inner scope destroys the sink without a Commit, as happens when a write is given up
        // halfway. The folder must then be empty, temporary files included.
        auto sink = VcdMakeBinCueSink();
        sink->SetKey("bin", bin.c_str());
        sink->SetKey("cue", cue.c_str());
        ASSERT_EQ(sink->SetCueList({{0, VCD_CUE_TRACK}, {300, VCD_CUE_LEADOUT}}), 0);
        const std::vector<uint8_t> s = RawSector(2);
        for (uint32_t k = 0; k < 100; ++k)
            ASSERT_EQ(sink->WriteSector(s.data(), k), 0);
    }  // released unfinished
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // A bin that cannot be created fails the first sector; no cue is left.
    auto sink = VcdMakeBinCueSink();
    const fs::path missing = dir / "no-such-folder" / "videocd.bin";
    // Setting the key does not open the file, so a bad folder shows only when the first sector is
    // written.
    sink->SetKey("bin", missing.c_str());
    sink->SetKey("cue", cue.c_str());
    ASSERT_EQ(sink->SetCueList({{0, VCD_CUE_TRACK}, {300, VCD_CUE_LEADOUT}}), 0);
    const std::vector<uint8_t> s = RawSector(3);
    EXPECT_EQ(sink->WriteSector(s.data(), 0), -1);
    // Commit fails as well after a failed write, so a caller that looks only at the last result
    // still learns that there is no image.
    EXPECT_EQ(sink->Commit(), -1);
    // The sink is released before the folder is checked, because its destructor may still have
    // files to remove.
    sink.reset();
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(VcdSink, SectorsWrittenOutOfOrderLandAtTheirPlace) {
    pixvane::test::TempDir dir("vcd-sink");
    const fs::path bin = dir / "x.bin", cue = dir / "x.cue";
    auto sink = VcdMakeBinCueSink();
    sink->SetKey("bin", bin.c_str());
    sink->SetKey("cue", cue.c_str());
    ASSERT_EQ(sink->SetCueList({{0, VCD_CUE_TRACK}, {300, VCD_CUE_LEADOUT}}), 0);
    const std::vector<uint8_t> a = RawSector(0xA1), b = RawSector(0xB2), c = RawSector(0xC3);
    // A sector's place follows from its number alone: sector 2 goes to byte 2 × 2352 = 4704 while
    // the file is still empty, and the two later writes fill the space before it.
    ASSERT_EQ(sink->WriteSector(c.data(), 2), 0);  // leaves a gap of zeros
    ASSERT_EQ(sink->WriteSector(a.data(), 0), 0);
    ASSERT_EQ(sink->WriteSector(b.data(), 1), 0);
    ASSERT_EQ(sink->Commit(), 0);
    const std::string bytes = ReadAll(bin);
    ASSERT_EQ(bytes.size(), 3u * 2352);
    // Byte 100 lies behind the 16 counting bytes and so holds the fill. The cast is needed because
    // char may be signed, and 0xA1 would then compare as a negative number.
    EXPECT_EQ(uint8_t(bytes[0 * 2352 + 100]), 0xA1);
    EXPECT_EQ(uint8_t(bytes[1 * 2352 + 100]), 0xB2);
    EXPECT_EQ(uint8_t(bytes[2 * 2352 + 100]), 0xC3);
}

}  // namespace
