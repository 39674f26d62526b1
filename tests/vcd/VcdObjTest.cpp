// CVcd and the play items: what the author's calls register, what they
// answer, and the write they lead to.
#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include "tests/vcd/VcdFixtures.h"
#include "vcd/AuthorVCDObj.h"
#include "vcd/VcdLayout.h"
#include "vcd/VcdUtil.h"

using namespace vcdtest;

namespace {

// Returning the path lets a test build the file inside a constructor call; the packet count fixes
// the length of the track, so no encoder is needed.
fs::path WriteSynth(const fs::path& dir, const std::string& name, uint32_t packets) {
    const fs::path f = dir / name;
    pixvane::test::WriteFileBytes(f, SynthTrack(packets));
    return f;
}

// Tracks of one second: each is padded to the 4 seconds a CD track needs.
TEST(VcdObj, TypesMapToImageTypes) {
    pixvane::test::TempDir dir("vcd-obj");
    // Types 0 and 1 both write version 1 and are told apart by the profile byte alone. Types 2 and
    // 7 must give the same result, and type 3 changes the system name while its version goes back
    // to 1.
    const struct {
        int type;
        const char* system;
        int version, profile;
    } cases[] = {{0, "VIDEO_CD", 1, 0},
                 {1, "VIDEO_CD", 1, 1},
                 {2, "VIDEO_CD", 2, 0},
                 {7, "VIDEO_CD", 2, 0},
                 {3, "SUPERVCD", 1, 0}};
    for (const auto& c : cases) {
        const bool svcd = c.type == 3;
        const fs::path track = MakeTrack(dir.path(), svcd ? "s.mpg" : "v.mpg", svcd, 1.0);
        CVcd vcd(c.type);
        CMediaIdMap ids;
        CAuthorVCD_Trk t(track.c_str());
        ASSERT_TRUE(t.AddMedia(&vcd, ids));
        // Guards the premise of the test: 4 seconds at 75 sectors each are 300 sectors, so a track
        // of fewer than 200 packets cannot reach that length without padding.
        ASSERT_LT(vcd.GetImage()->m_sequences[0].source->Info().packets, 200u);
        const fs::path bin = dir / "v.bin", cue = dir / "v.cue";
        ASSERT_TRUE(vcd.WriteImage(bin.c_str(), cue.c_str(), nullptr)) << c.type;
        KeepImage(bin, cue, "type" + std::to_string(c.type));
        BinImage image(bin);
        // Sector 150 holds the disc's information record: eight characters of system name, then
        // one byte of version and one of profile. Both expected names are exactly eight characters
        // long, so the prefix is compared whole.
        const std::string info = image.Data(150);
        EXPECT_EQ(info.substr(0, 8), c.system) << c.type;
        EXPECT_EQ(info[8], c.version) << c.type;
        EXPECT_EQ(info[9], c.profile) << c.type;
        // VCD 1.0 names its tracks MUSIC.
        BinImage::Entry e;
        ASSERT_TRUE(image.Find(c.type == 0   ? "MPEGAV/MUSIC01.DAT;1"
                               : c.type == 3 ? "MPEG2/AVSEQ01.MPG;1"
                                             : "MPEGAV/AVSEQ01.DAT;1",
                               &e))
            << c.type;
        // The directory counts 2048 bytes for a sector even where the sector carries more, so 4 ×
        // 75 = 300 sectors show as 614400 bytes.
        EXPECT_EQ(e.size, 300u * 2048) << c.type;
        // The padding ends the file; the lead-out pause follows.
        EXPECT_EQ(image.Sub(e.extent + 299)[2], 0xE0) << c.type;
        // The image ends 150 sectors, or 2 seconds, after the last sector of the file.
        EXPECT_EQ(image.Sectors(), e.extent + 300 + 150) << c.type;
    }
}

// Each refused call must return false and leave the image as it was, which the two counts at the
// end confirm; the log has to name the entry that was turned down.
TEST(VcdObj, RefusedFilesDirectoriesAndMediaAreReported) {
    pixvane::test::TempDir dir("vcd-obj");
    LogCapture log;
    CVcd vcd(2);
    const fs::path photo = dir / "photo.jpg";
    pixvane::test::WriteFileBytes(photo, "not really a picture");
    EXPECT_TRUE(vcd.AddDirectory("DATA"));
    EXPECT_FALSE(vcd.AddDirectory("DATA"));  // already there
    EXPECT_FALSE(vcd.AddDirectory("TOO_LONG_NAME"));
    EXPECT_TRUE(vcd.AddFile(photo.c_str(), "DATA/PHOTO.JPG"));
    EXPECT_FALSE(vcd.AddFile(photo.c_str(), "DATA/PHOTO.JPG"));
    // A space is not among the characters ISO 9660 allows in a name, so this fails although the
    // source file exists and the directory is registered.
    EXPECT_FALSE(vcd.AddFile(photo.c_str(), "DATA/MY PHOTO.JPG"));
    EXPECT_FALSE(vcd.AddFile((dir / "missing.jpg").c_str(), "DATA/MISSING.JPG"));
    EXPECT_FALSE(vcd.AddFile(nullptr, "DATA/X.JPG"));
    EXPECT_TRUE(log.Has(VCD_LOG_ERROR, "TOO_LONG_NAME"));
    EXPECT_TRUE(log.Has(VCD_LOG_ERROR, "DATA/MY PHOTO.JPG"));
    EXPECT_TRUE(log.Has(VCD_LOG_ERROR, "missing.jpg"));
    for (const auto& l : LogCapture::Lines())
        EXPECT_FALSE(l.text.empty());

    // A file that is no program stream, and a still on a disc without segments.
    CMediaIdMap ids;
    // AddFile took this same photo as plain data; as a track it is scanned, and its text holds no
    // pack to start from.
    CAuthorVCD_Trk notMpeg(photo.c_str());
    EXPECT_FALSE(notMpeg.AddMedia(&vcd, ids));
    CVcd vcd11(1);
    CAuthorVCD_Menu still(WriteSynth(dir.path(), "m.mpg", 3).c_str(), TRUE);
    EXPECT_FALSE(still.AddMedia(&vcd11, ids));
    // The end item stands for no media, so there is nothing for it to add and the answer is false.
    CAuthorVCD_End end;
    EXPECT_FALSE(end.AddMedia(&vcd, ids));
    // Out of five AddFile and three AddDirectory calls one each was accepted, and the failed media
    // calls added nothing here either.
    EXPECT_EQ(vcd.GetImage()->m_extraFiles.size(), 1u);
    EXPECT_EQ(vcd.GetImage()->m_extraDirs.size(), 1u);
}

TEST(VcdObj, ItemsOfOneFileShareItsRegistration) {
    pixvane::test::TempDir dir("vcd-obj");
    const fs::path track = WriteSynth(dir.path(), "t.mpg", 10);
    CVcd vcd(2);
    CMediaIdMap ids;
    CAuthorVCD_Trk a(track.c_str()), b(track.c_str());
    // Ids are decimal numbers in text form, handed out in order of construction; the test compares
    // them relative to the first because other tests may have used up some already.
    const int first = std::stoi(a.GetId());
    EXPECT_EQ(std::stoi(b.GetId()), first + 1);
    // The id map is what ties items of one file together: the first item to ask enters the file
    // under its own id, and the second finds that entry. Items of one disc must therefore be given
    // the same map.
    EXPECT_EQ(a.GetMediaId(ids), "PLAY" + a.GetId());
    EXPECT_EQ(b.GetMediaId(ids), "PLAY" + a.GetId());
    a.SetNext(&b);
    b.SetPrev(&a);
    ASSERT_TRUE(a.BuildPbc(&vcd, ids) && a.AddMedia(&vcd, ids));
    ASSERT_TRUE(b.BuildPbc(&vcd, ids) && b.AddMedia(&vcd, ids));
    VcdImage& image = *vcd.GetImage();
    EXPECT_EQ(image.m_sequences.size(), 1u);  // the media is on the disc once
    // There is still one list for each item, in the order of the BuildPbc calls. Both lists play
    // the same media and differ only in their links.
    ASSERT_EQ(image.m_pbc.size(), 2u);
    EXPECT_EQ(image.m_pbc[0]->itemIds, image.m_pbc[1]->itemIds);
    EXPECT_EQ(image.m_pbc[0]->nextId, b.GetId());
    EXPECT_EQ(image.m_pbc[1]->previousId, a.GetId());
    EXPECT_FALSE(image.m_pbc[1]->nextId);
}

TEST(VcdObj, MenusListTheirSelectionsAndOnlyTheLinksTheyHave) {
    pixvane::test::TempDir dir("vcd-obj");
    CVcd vcd(3);
    CMediaIdMap ids;
    const fs::path still = WriteSynth(dir.path(), "m.mpg", 2);
    CAuthorVCD_Menu bare(still.c_str(), TRUE), linked(still.c_str(), FALSE);
    CAuthorVCD_Trk t1(WriteSynth(dir.path(), "t1.mpg", 5).c_str());
    CAuthorVCD_Trk t2(WriteSynth(dir.path(), "t2.mpg", 5).c_str());
    t1.SetSelectionArea(10, 20, 30, 40);
    t2.SetSelectionArea(50, 60, 70, 80);
    bare.AddSelection(&t1);
    bare.AddSelection(&t2);
    // An area is x1, y1, x2, y2. In SetArea index 0 belongs to the previous link and index 1 to
    // the next one.
    const int nextArea[4] = {200, 200, 250, 250}, prevArea[4] = {300, 1, 2, 3};
    linked.SetArea(1, nextArea);
    linked.SetArea(0, prevArea);  // no previous link: not used
    // Links are set one direction at a time: bare gets no previous link from this call, as the
    // check of its list below shows.
    linked.SetNext(&bare);
    // The order of these two calls matters to the checks: bare becomes list 0 and enters the
    // shared file first, so the item id in both lists is made from bare's id.
    ASSERT_TRUE(bare.BuildPbc(&vcd, ids));
    ASSERT_TRUE(linked.BuildPbc(&vcd, ids));
    const VcdPbcList& b = *vcd.GetImage()->m_pbc[0];
    EXPECT_EQ(b.type, VCD_PBC_SELECTION);
    EXPECT_FALSE(b.previousId || b.nextId || b.returnId);
    EXPECT_FALSE(b.previousArea || b.nextArea || b.returnArea || b.defaultArea);
    EXPECT_EQ(b.selectionIds, (std::vector<std::string>{t1.GetId(), t2.GetId()}));
    ASSERT_EQ(b.selectionAreas.size(), 2u);
    EXPECT_EQ(b.selectionAreas[1].x1, 50);
    EXPECT_EQ(b.selectionAreas[1].y2, 80);
    EXPECT_EQ(b.timeoutWait, -1);  // a still waits for the viewer
    EXPECT_EQ(b.itemId, "PLAY" + bare.GetId());
    const VcdPbcList& l = *vcd.GetImage()->m_pbc[1];
    EXPECT_EQ(l.nextId, bare.GetId());
    ASSERT_TRUE(l.nextArea);
    EXPECT_EQ(l.nextArea->x1, 200);
    EXPECT_FALSE(l.previousArea);
    // Both menus use the same file, so the wait of -1 or 0 follows from the second constructor
    // argument and not from the media.
    EXPECT_EQ(l.timeoutWait, 0);
    EXPECT_EQ(l.itemId, b.itemId);  // the same file
}

TEST(VcdObj, CancelStopsTheWriteAndLeavesNoImage) {
    pixvane::test::TempDir dir("vcd-obj");
    const fs::path track = MakeTrack(dir.path(), "t.mpg", false, 12.0);
    const fs::path out = dir / "out";
    // The image gets a folder of its own, apart from the source track, so that an empty folder
    // proves that neither the image nor a temporary file was left.
    fs::create_directory(out);
    const fs::path bin = out / "videocd.bin", cue = out / "videocd.cue";
    {
        CVcd vcd(2);
        CMediaIdMap ids;
        CAuthorVCD_Trk t(track.c_str());
        ASSERT_TRUE(t.AddMedia(&vcd, ids));
        // The number is the percentage at which the write is told to stop, and -1 lets it run
        // through; the member last keeps the latest percentage reported.
        Answer cancel(40);
        EXPECT_FALSE(vcd.WriteImage(bin.c_str(), cue.c_str(), &cancel));
        EXPECT_GE(cancel.last, 40);
        EXPECT_LT(cancel.last, 50);  // stopped soon after the answer
        EXPECT_TRUE(fs::is_empty(out));

        // Written again to a place that cannot be created.
        Answer goOn(-1);
        // The same object is used again after a cancelled write: a failed write must not use up
        // what was registered, or the complete write below could not succeed.
        EXPECT_FALSE(vcd.WriteImage((dir / "missing" / "videocd.bin").c_str(), cue.c_str(), &goOn));
        EXPECT_TRUE(fs::is_empty(out));

        // And whole.
        ASSERT_TRUE(vcd.WriteImage(bin.c_str(), cue.c_str(), &goOn));
        EXPECT_EQ(goOn.last, 100);
        KeepImage(bin, cue);
        // With 600 packets the image has 1275 sectors, so a step of 75 is about 5.9 percent. A
        // shorter track could jump from below 40 to 50 or more and break the range checked above.
        const uint32_t packets = vcd.GetImage()->m_sequences[0].source->Info().packets;
        ASSERT_GT(packets, 600u);  // progress steps of 75 sectors stay below 10 %
        // The sum is the first track of 300 sectors, the pregap of 150, a margin of 30, the
        // packets, a margin of 45 and the lead-out pause of 150, each sector stored raw with 2352
        // bytes.
        EXPECT_EQ(fs::file_size(bin), (300u + 150 + 30 + packets + 45 + 150) * 2352);
        EXPECT_TRUE(fs::exists(cue));

        // A rebuild cancelled takes the finished image with it.
        Answer again(40);
        EXPECT_FALSE(vcd.WriteImage(bin.c_str(), cue.c_str(), &again));
        EXPECT_TRUE(fs::is_empty(out));
    }
    // So does one whose layout fails before the writer starts.
    {
        Answer goOn(-1);
        CVcd vcd(2);
        CMediaIdMap ids;
        CAuthorVCD_Trk t(track.c_str());
        ASSERT_TRUE(t.AddMedia(&vcd, ids));
        ASSERT_TRUE(vcd.WriteImage(bin.c_str(), cue.c_str(), &goOn));
        // Each directory is accepted when it is registered; their number only tells when the write
        // lays out the disc. The write just before succeeded, so the directories alone cause the
        // failure.
        for (int i = 0; i < 60; ++i)
            ASSERT_TRUE(vcd.AddDirectory(("D" + std::to_string(i)).c_str()));
        EXPECT_FALSE(vcd.WriteImage(bin.c_str(), cue.c_str(), &goOn));
        EXPECT_TRUE(fs::is_empty(out));
    }
}

}  // namespace
