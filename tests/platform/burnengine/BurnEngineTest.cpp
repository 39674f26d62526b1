// The burning engine over libburn's file-backed drives, the bridge image and
// the cdrdao path.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/burnengine/BridgeImage.h"
#include "platform/burnengine/BurnEngine.h"
#include "platform/burnengine/Cdrdao.h"
#include "platform/win/ChildProcess.h"
#include "tests/platform/burnengine/DvdFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using pixvane::test::TempDir;
using pixvane::test::WriteFileBytes;

namespace {

// The log owns each record it is given and deletes it, so a sender must allocate it with new and
// not use it afterwards.
class Messages : public CCdxLog {
public:
    void Message(Record* r) override {
        texts += r->text + "\n";
        delete r;
    }
    std::string texts;
};

}  // namespace

TEST(BurnEngine, ListsTheFileDrivesAndTheImageReader) {
    TempDir dir;
    const std::string a = (dir / "a.img").string(), b = (dir / "b.img").string();
    ::setenv("PIXVANE_BURN_DRIVES", (a + ";;" + b).c_str(), 1);
    BOOL ok = FALSE;
    CCdxDeviceMgr mgr(ok, -1, nullptr, 0, 0);
    ASSERT_TRUE(ok);
    // The empty entry between the two semicolons is skipped: two file drives and the image reader
    // make three devices.
    ASSERT_EQ(mgr.DeviceTot(0, nullptr), 3);
    CCdxDeviceInfo info;
    ASSERT_TRUE(mgr.DeviceGet(1, info, 0, nullptr));
    // The unit equals the index in the list, and the skipped entry uses up no number.
    EXPECT_EQ(info.m_unit, 1);
    EXPECT_EQ(info.m_group, -1);
    // libburn addresses a file-backed drive by its path with "stdio:" in front.
    EXPECT_EQ(info.m_address, "stdio:" + b);
    EXPECT_TRUE(info.Writer(kCapRecorder) && info.Writer(kCapDvd));
    EXPECT_FALSE(info.Writer(kCapCd));
    // The image reader follows the drives, so its index is the number of drives, here 2.
    ASSERT_TRUE(mgr.DeviceGet(2, info, 0, nullptr));
    EXPECT_EQ(info.m_type, kImageReaderType);
    EXPECT_FALSE(info.Writer(kCapRecorder));
    EXPECT_FALSE(mgr.DeviceGet(3, info, 0, nullptr));
    // Only the image reader opens as a reader, and it never opens as a writer.
    EXPECT_EQ(mgr.CDReaderOpen(0, 16, nullptr, nullptr), nullptr);
    EXPECT_EQ(mgr.CDWriterOpen({2}, 1, 1, 16, nullptr, nullptr), nullptr);
}

TEST(BurnEngine, AFileMediumIsBlankUntilItHoldsDataAndCannotBeErased) {
    TempDir dir;
    const fs::path file = dir / "disc.img";
    ::setenv("PIXVANE_BURN_DRIVES", file.c_str(), 1);
    BOOL ok = FALSE;
    CCdxDeviceMgr mgr(ok, -1, nullptr, 0, 0);
    // The file does not exist yet, and the drive must still open as a writer.
    CCdxCDWriter* writer = mgr.CDWriterOpen({0}, 1, 1, 16, nullptr, nullptr);
    ASSERT_NE(writer, nullptr);
    CCdxMedium medium;
    ASSERT_TRUE(writer->DescribeMedium(medium));
    EXPECT_EQ(medium.m_state, 0);
    EXPECT_EQ(medium.m_type, 0x380000u);
    EXPECT_EQ(medium.m_flags & kMediumFlagCd, 0u);
    EXPECT_FALSE(medium.m_rewritable);
    CCdxTOC toc;
    // A blank medium is described by one open session, a size of 0 and some free space. Writers
    // depend on that session, since they put their tracks into it.
    ASSERT_TRUE(writer->ReadTOC(toc));
    ASSERT_EQ(toc.SessionTot(), 1);
    EXPECT_EQ(toc.m_sessions[0].m_state, kSessionOpen);
    LONGLONG free = 0;
    EXPECT_EQ(toc.TOCSize(&free), 0);
    EXPECT_GT(free, 0);
    EXPECT_NE(toc.m_flags & kTocFlagDvd, 0u);
    // A result of 0 means that nothing was erased, in keeping with the medium not being
    // rewritable.
    EXPECT_EQ(writer->Erase(1, nullptr), 0);

    // 4096 bytes are two sectors of 2048, which is the size the table of contents must give below.
    // The writer stays open, so it has to look at the file again instead of repeating its first
    // answer.
    WriteFileBytes(file, std::string(4096, 'x'));
    ASSERT_TRUE(writer->DescribeMedium(medium));
    EXPECT_EQ(medium.m_state, 1);
    ASSERT_TRUE(writer->ReadTOC(toc));
    EXPECT_EQ(toc.TOCSize(), 2);
    // The manager opened the writer, so the manager closes it; the test does not delete it.
    mgr.CDWriterClose(writer, nullptr);
}

TEST(BurnEngine, WritesAnImageToAFileDriveAndReportsEngineErrors) {
    TempDir dir;
    const fs::path file = dir / "disc.img";
    const fs::path image = dir / "source.iso";
    std::string bytes(2048 * 300, '\0');
    // The pattern repeats every 251 bytes, which does not divide 2048, so neighbouring sectors
    // differ: the first starts with 0, the second with 29. Sectors that are swapped or repeated
    // would show in the comparison.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 251);
    WriteFileBytes(image, bytes);
    ::setenv("PIXVANE_BURN_DRIVES", file.c_str(), 1);
    BOOL ok = FALSE;
    Messages log;
    CCdxDeviceMgr mgr(ok, -1, &log, 0, 0);
    CCdxCDWriter* writer = mgr.CDWriterOpen({0}, 1, 1, 16, &log, nullptr);
    ASSERT_NE(writer, nullptr);
    CCdxTOC toc;
    // Reading the table first supplies the open session to which the track is added.
    ASSERT_TRUE(writer->ReadTOC(toc));
    CCdxTrack track;
    // Counted in sectors, and so equal to the 300 blocks of 2048 bytes in the source.
    track.m_length = 300;
    track.m_source = image.string();
    track.m_process = TRUE;
    toc.m_sessions[0].m_tracks.push_back(track);
    CCdxQueue queue{856, 0x9900};
    CCdxActiveCluster cluster;
    ASSERT_TRUE(writer->WriteBegin(toc, 3, &queue, 0, cluster));
    LONGLONG done = 0, total = 0;
    // Polls until the writer reports that it is no longer running. WriteEnd comes only then and
    // gives the outcome, which the progress calls do not tell.
    while (writer->WriteProgress(&done, &total)) {
    }
    EXPECT_TRUE(writer->WriteEnd(cluster));
    EXPECT_TRUE(cluster.IsAnyUnitActive());
    EXPECT_EQ(pixvane::test::ReadFileBytes(file), bytes);

    // A write stopped on its way leaves a blank medium, not a part of a disc.
    ::truncate(file.c_str(), 0);
    const fs::path big = dir / "big.iso";
    ::truncate(big.c_str(), 0);
    {
        // truncate does not create a file, so an empty one is made here before it is stretched to
        // its size.
        std::FILE* f = std::fopen(big.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    ASSERT_EQ(::truncate(big.c_str(), 2048LL * 200000), 0);  // 400 MB, sparse
    toc.m_sessions[0].m_tracks[0].m_source = big.string();
    toc.m_sessions[0].m_tracks[0].m_length = 200000;
    ASSERT_TRUE(writer->WriteBegin(toc, 3, &queue, 0, cluster));
    done = 0;
    // Leaves the loop once at least 2000 sectors are done, so the cancel arrives when the file
    // already holds data.
    while (writer->WriteProgress(&done, &total) && done < 2000) {
    }
    // If the write had already finished, the cancel would have nothing to stop and the checks
    // below would prove nothing.
    ASSERT_LT(done, 200000) << "the write ended before it could be stopped";
    // Cancelling only asks; the write is over when the progress call returns false. The request is
    // repeated on each round, so it has to be harmless when made more than once.
    while (writer->WriteProgress(&done, &total))
        writer->WriteCancel();
    EXPECT_FALSE(writer->WriteEnd(cluster));
    EXPECT_FALSE(cluster.IsAnyUnitActive());
    EXPECT_EQ(fs::file_size(file), 0u);

    // A source that is gone: the write does not start and says why.
    toc.m_sessions[0].m_tracks[0].m_source = (dir / "missing.iso").string();
    // A write that did not begin is not followed by WriteEnd; its reason is read from the writer.
    EXPECT_FALSE(writer->WriteBegin(toc, 3, &queue, 0, cluster));
    EXPECT_NE(writer->LastError().find("missing.iso"), std::string::npos) << writer->LastError();
    mgr.CDWriterClose(writer, nullptr);
}

TEST(BridgeImage, LaysOutTheTreeAsUdfAndIso9660ThatLibdvdreadOpens) {
    TempDir dir;
    const fs::path src = dir / "disc";
    // A fatal check inside the helper returns only from the helper, so this wrapper is needed to
    // stop the test too.
    ASSERT_NO_FATAL_FAILURE(burntest::MakeDvdFolder(src));
    WriteFileBytes(src / "DATA" / "sub" / "photo.jpg", "jpeg");
    // A node without a source path is a directory; one with a path takes its content from that
    // file. The root lives in the test body because all three file systems below are built from
    // the same tree.
    CCdpFileSysNode root("\\", nullptr);
    auto* video = new CCdpFileSysNode("VIDEO_TS", nullptr);
    video->Add(&root, 0);
    // The order in which the directory is listed is not specified, so the order of files checked
    // in the image must come from the layout and not from this loop.
    for (const auto& e : fs::directory_iterator(src / "VIDEO_TS"))
        (new CCdpFileSysNode(e.path().filename().c_str(), e.path().c_str()))->Add(video, 0);
    (new CCdpFileSysNode("AUDIO_TS", nullptr))->Add(&root, 0);
    auto* data = new CCdpFileSysNode("DATA", nullptr);
    data->Add(&root, 0);
    auto* sub = new CCdpFileSysNode("sub", nullptr);
    sub->Add(data, 0);
    (new CCdpFileSysNode("photo.jpg", (src / "DATA" / "sub" / "photo.jpg").c_str()))->Add(sub, 0);
    // Commas, spaces, parentheses and lower case do not fit plain ISO 9660 names. The name
    // survives only in the Rock Ridge entries, which is why it is looked up with isoinfo -R.
    const std::string longName = "Album 2026, the long walk by the sea (1).jpg";
    WriteFileBytes(src / "DATA" / longName, "jpeg");
    (new CCdpFileSysNode(longName.c_str(), (src / "DATA" / longName).c_str()))->Add(data, 0);

    CCdpImageData layout;
    layout.m_kind = 33;
    // The ISO volume id is expected in upper case with an underscore in place of the space.
    layout.SetVolumeName("Qorvelan disc");
    CCdxTOC toc;
    BOOL ok = TRUE;
    std::string image;
    {
        // The constructor builds the image and reports through ok, since it returns nothing. The
        // inner block matters: the image file is removed when this object ends, so every reading
        // of it has to happen before the closing brace.
        CCdpDvdFileSysInterface fileSystem(ok, toc, nullptr, nullptr, &root, layout, nullptr);
        ASSERT_TRUE(ok) << fileSystem.Error();
        image = fileSystem.ImagePath();
        burntest::KeepImage(image);
        const burntest::ImageReport r = burntest::ReadImage(image);
        EXPECT_EQ(r.lsdvdStatus, 0) << r.lsdvd;
        EXPECT_NE(r.lsdvd.find("Title: 01"), std::string::npos) << r.lsdvd;
        EXPECT_NE(r.udf.find("udfrev=1.02"), std::string::npos) << r.udf;
        EXPECT_NE(r.isoVolume.find("Volume id: QORVELAN_DISC"), std::string::npos) << r.isoVolume;
        EXPECT_NE(r.isoListing.find("VTS_01_1.VOB"), std::string::npos) << r.isoListing;
        EXPECT_NE(r.isoListing.find("/DATA/SUB/"), std::string::npos) << r.isoListing;
        EXPECT_NE(burntest::Capture("isoinfo -R -l -i '" + image + "'").find(longName),
                  std::string::npos);
        // Players look for VIDEO_TS.IFO before the title set it leads to.
        EXPECT_LT(r.isoListing.find("VIDEO_TS.IFO"), r.isoListing.find("VTS_01_0.IFO"));
    }
    EXPECT_FALSE(fs::exists(image)) << "the image outlived its file system";

    // A limit the image does not fit in, and a file that went away.
    layout.m_endLimit = 10;
    CCdpDvdFileSysInterface tooLarge(ok, toc, nullptr, nullptr, &root, layout, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_NE(tooLarge.Error().find("sectors"), std::string::npos) << tooLarge.Error();
    // The limit is lifted and ok set back to TRUE, so that the removed file is the only thing left
    // that can make the last build fail.
    layout.m_endLimit = 0;
    ok = TRUE;
    // The tree still names this file, so its absence has to be noticed while the image is built.
    fs::remove(src / "DATA" / "sub" / "photo.jpg");
    CCdpDvdFileSysInterface missing(ok, toc, nullptr, nullptr, &root, layout, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_NE(missing.Error().find("photo.jpg"), std::string::npos) << missing.Error();
}

TEST(Cdrdao, WriteArgumentsAndProgressLines) {
    using pixvane::burnengine::CdrdaoWriteArgs;
    using V = std::vector<std::string>;
    // A speed of 0 and no simulation add no options at all. The path with a space stays one
    // argument and needs no quotes.
    EXPECT_EQ(CdrdaoWriteArgs("/dev/sr0", "/d/a b.cue", 0, false),
              (V{"cdrdao", "write", "--device", "/dev/sr0", "-n", "/d/a b.cue"}));
    // The speed goes in as two arguments, and the cue sheet remains last, after every option.
    EXPECT_EQ(CdrdaoWriteArgs("/dev/sr1", "x.cue", 8, true),
              (V{"cdrdao", "write", "--device", "/dev/sr1", "-n", "--speed", "8", "--simulate",
                 "x.cue"}));
    // 325 of 650 is 50 percent, and a count beyond the total gives no more than 100. Lines that
    // are not progress give -1, and so does a total of 0, which cannot be divided by.
    const struct {
        const char* line;
        int percent;
    } cases[] = {
        {"Wrote 0 of 650 MB (Buffers 100%  99%).", 0},
        {"Wrote 325 of 650 MB (Buffers 100%  99%).", 50},
        {"Wrote 651 of 650 MB", 100},
        {"Writing track 01 (mode MODE2_RAW/MODE2_RAW)...", -1},
        {"Wrote 1 of 0 MB", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pixvane::burnengine::CdrdaoPercent(c.line), c.percent) << c.line;
}

TEST(Cdrdao, AcceptsTheCueSheetOfAMode2Image) {
    // Without a recorder cdrdao can still read the sheet and its image, from
    // the sheet's folder.
    TempDir dir;
    // 300 raw sectors of 2352 bytes, the sector size named in the sheet. The 300 looked for in the
    // output at the end is this length.
    WriteFileBytes(dir / "disc.bin", std::string(2352 * 300, '\0'));
    WriteFileBytes(
        dir / "disc.cue",
        "FILE \"disc.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n");
    std::string output;
    // The sheet names its image without a folder, so the child has to run where both lie. The
    // callback returns true for each line so that the run goes on to its end.
    const auto run =
        pixvane::win::RunChild({.args = {"cdrdao", "toc-size", (dir / "disc.cue").string()},
                                .workDir = dir.str(),
                                .onLine = [&](const std::string& line) {
                                    output += line + "\n";
                                    return true;
                                }});
    // Kept apart from the exit code: a tool that could not be started has no exit code worth
    // comparing.
    ASSERT_TRUE(run.started) << run.lastLines;
    EXPECT_EQ(run.exitCode, 0) << output;
    EXPECT_NE(output.find("300"), std::string::npos) << output;
}
