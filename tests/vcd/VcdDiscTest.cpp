// Whole VCD 2.0, VCD 1.1 and SVCD images, written through CVcd and its play
// items, read back by vcd-info, cd-info, iso-info and cdrdao and by our own
// reader.
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "tests/support/TempDir.h"
#include "tests/vcd/VcdFixtures.h"
#include "vcd/AuthorVCDObj.h"

using namespace vcdtest;

namespace {

// Describes one image to build and, through the same fields, what the outside tools should report
// about it, so the expected counts follow from the case rather than being written out per image.
struct DiscCase {
    const char* name;
    int type;  // CVcd type: 1 VCD 1.1, 2 VCD 2.0, 3 SVCD
    bool pbc;
    int tracks;
    bool menu;  // a still menu page selecting the tracks
};

// GoogleTest finds this function by its argument type and uses it to show the parameter; without
// it a failure would print the raw bytes of the struct.
void PrintTo(const DiscCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgressLog : public IProgress {
public:
    BOOL SetProgress(int percent) override {
        values.push_back(percent);
        return TRUE;
    }
    std::vector<int> values;
};

// Build fills this in. The source tracks and the still are kept beside the image so that the test
// can compare the streams read back with the files that went in.
struct Disc {
    fs::path bin, cue;
    std::vector<fs::path> tracks;
    fs::path still;
    uint32_t sectors = 0;
};

// The disc the author would make: tracks chained, returning to the menu or
// the end list; without PBC only the media is registered.
bool Build(const DiscCase& c, const fs::path& dir, Disc& d, ProgressLog* progress) {
    const bool svcd = c.type == 3;
    CVcd vcd(c.type);
    EXPECT_TRUE(vcd.SetInfo("PXVN", "QORVELAN", "TALVEX", "CDI/CDI_VCD.APP;1", 1, 1));
    // The tracks differ in length argument (1.6, 2.0, 2.4) and alternate between two pictures, so
    // tracks written in the wrong order would fail the byte comparison later.
    for (int i = 0; i < c.tracks; ++i)
        d.tracks.push_back(MakeTrack(dir, "t" + std::to_string(i) + ".mpg", svcd, 1.6 + 0.4 * i,
                                     i % 2 ? "smptebars" : "testsrc"));
    // One map is shared by all BuildPbc and AddMedia calls for this disc.
    CMediaIdMap ids;
    CAuthorVCD_End end;
    std::unique_ptr<CAuthorVCD_Menu> menu;
    if (c.menu) {
        d.still = MakeStill(dir, "menu.mpg", svcd);
        menu = std::make_unique<CAuthorVCD_Menu>(d.still.c_str(), TRUE);
    }
    // The tracks point at each other with raw pointers. Holding each through unique_ptr keeps its
    // address fixed when the vector grows.
    std::vector<std::unique_ptr<CAuthorVCD_Trk>> tracks;
    for (const fs::path& t : d.tracks) {
        tracks.push_back(std::make_unique<CAuthorVCD_Trk>(t.c_str()));
        CAuthorVCD_Trk* trk = tracks.back().get();
        if (tracks.size() > 1) {
            trk->SetPrev(tracks[tracks.size() - 2].get());
            tracks[tracks.size() - 2]->SetNext(trk);
        }
        // The cast gives both branches a common type, since a menu pointer and an end list pointer
        // do not convert to each other.
        trk->SetReturn(menu ? static_cast<CAuthorVCD_Obj*>(menu.get()) : &end);
        if (menu) {
            // Areas are 50 wide and start 60 apart, so they never overlap: 20 to 70, then 80 to
            // 130.
            const int x = 20 + 60 * int(tracks.size() - 1);
            trk->SetSelectionArea(x, 100, x + 50, 140);
            menu->AddSelection(trk);
        }
    }
    // Only the last track still lacks a successor; it leads on to the same place that the tracks
    // return to.
    tracks.back()->SetNext(menu ? static_cast<CAuthorVCD_Obj*>(menu.get()) : &end);
    bool ok = true;
    if (menu)
        ok = (!c.pbc || menu->BuildPbc(&vcd, ids)) && menu->AddMedia(&vcd, ids);
    // Once a step has failed, the short-circuit skips the remaining ones, and the image is not
    // written either. Without PBC the BuildPbc calls are left out but the media is still added.
    for (auto& t : tracks)
        ok = ok && (!c.pbc || t->BuildPbc(&vcd, ids)) && t->AddMedia(&vcd, ids);
    if (c.pbc)
        ok = ok && end.BuildPbc(&vcd, ids);
    EXPECT_TRUE(ok);
    d.bin = dir / "videocd.bin";
    d.cue = dir / "videocd.cue";
    ok = ok && vcd.WriteImage(d.bin.c_str(), d.cue.c_str(), progress);
    // A raw CD sector takes 2352 bytes.
    d.sectors = static_cast<uint32_t>(fs::file_size(d.bin) / 2352);
    KeepImage(d.bin, d.cue);
    return ok;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    // The search moves on by one character after each hit, so overlapping matches would count as
    // well.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// An empty fixture is enough, since each case builds its own disc in its own temporary folder.
class VcdDisc : public ::testing::TestWithParam<DiscCase> {};

TEST_P(VcdDisc, OutsideToolsReadWhatWasBuilt) {
    const DiscCase& c = GetParam();
    const bool svcd = c.type == 3;
    pixvane::test::TempDir dir("vcd-disc");
    Disc d;
    ProgressLog progress;
    ASSERT_TRUE(Build(c, dir.path(), d, &progress));

    int status = 0;
    const std::string info = RunTool("vcd-info --no-banner -c " + d.cue.string(), &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_EQ(info.find("WARN"), std::string::npos) << info;
    EXPECT_EQ(info.find("ERROR"), std::string::npos) << info;
    EXPECT_NE(info.find(c.type == 1 ? "VCD 1.1 detected"
                        : svcd      ? "SVCD detected"
                                    : "VCD 2.0 detected"),
              std::string::npos)
        << info;
    EXPECT_NE(info.find("album id: `PXVN'"), std::string::npos) << info;
    EXPECT_NE(info.find("volume id: `QORVELAN'"), std::string::npos) << info;
    EXPECT_NE(info.find("entries: " + std::to_string(c.tracks)), std::string::npos) << info;
    for (int i = 0; i < c.tracks; ++i)
        EXPECT_NE(info.find("(SEQUENCE[" + std::to_string(i) + "])"), std::string::npos) << info;
    // There is one list per track, one end list and one for the menu if there is one. Three tracks
    // without a menu give 4, and so do two tracks with a menu; without PBC there are none.
    const int lists = c.pbc ? c.tracks + 1 + (c.menu ? 1 : 0) : 0;
    if (c.type != 1) {
        EXPECT_NE(info.find("maximum lid: " + std::to_string(lists)), std::string::npos) << info;
    }
    // VCD 2.0 shows the extended PSD too.
    EXPECT_EQ(Count(info, "play list descriptor"), c.pbc ? c.tracks * (svcd ? 1 : 2) : 0) << info;
    // vcd-info shows the lists a player can reach: the end list only when a
    // track leads there.
    EXPECT_EQ(Count(info, "end list descriptor") > 0, c.pbc && !c.menu) << info;
    EXPECT_EQ(Count(info, "selection list descriptor") > 0, c.pbc && c.menu) << info;
    EXPECT_NE(info.find(c.menu ? "number of segments: 1" : "number of segments: 0"),
              std::string::npos)
        << info;

    // Track layout, the ISO 9660 tree and its XA attributes through libcdio.
    const std::string cd = RunTool(
        "cd-info --no-header --no-device-info --iso9660 --cue-file " + d.cue.string(), &status);
    EXPECT_EQ(status, 0) << cd;
    EXPECT_NE(cd.find(svcd ? "XA sectors   Super Video CD (SVCD)" : "XA sectors   Video CD"),
              std::string::npos)
        << cd;
    // The first CD track holds the file system, so the MPEG tracks start at number 2 and the total
    // is one higher than the number of streams.
    EXPECT_NE(cd.find("CD-ROM Track List (1 - " + std::to_string(c.tracks + 1) + ")"),
              std::string::npos)
        << cd;
    EXPECT_NE(cd.find(svcd ? "/MPEG2/:" : "/MPEGAV/:"), std::string::npos) << cd;
    EXPECT_EQ(Count(cd, "---2-xrxrxr"), c.tracks + (c.menu ? 1 : 0)) << cd;  // form 2 files

    // cdrdao takes the cue sheet as it is (it finds the bin beside it only
    // from the cue's own folder); its warnings failed the build's check.
    const std::string toc = RunTool("cd " + dir.str() + " && cdrdao show-toc videocd.cue", &status);
    EXPECT_EQ(status, 0) << toc;
    EXPECT_EQ(toc.find("WARNING"), std::string::npos) << toc;
    EXPECT_NE(toc.find("TOC TYPE: CD_ROM_XA"), std::string::npos) << toc;
    EXPECT_EQ(Count(toc, "Mode MODE2_RAW"), c.tracks + 1) << toc;
    // Each track except the first is preceded by two seconds of pregap, which is 150 sectors at 75
    // per second.
    EXPECT_EQ(Count(toc, "PREGAP 00:02:00(   150)"), c.tracks) << toc;

    // The MPEG streams come back byte for byte.
    BinImage image(d.bin);
    ASSERT_TRUE(image.ok());

    // iso-info opens only 2048-byte sectors: it gets each sector's user data.
    {
        std::string iso;
        // In a raw mode 2 sector the user data follows 12 sync bytes, 4 header bytes and 8
        // subheader bytes, hence the offset of 24.
        for (uint32_t s = 0; s < image.Sectors(); ++s)
            iso.append(reinterpret_cast<const char*>(image.Raw(s)) + 24, 2048);
        pixvane::test::WriteFileBytes(dir / "fs.iso", iso);
    }
    const std::string tree =
        RunTool("iso-info --no-header -l -i " + (dir / "fs.iso").string(), &status);
    EXPECT_EQ(status, 0) << tree;
    EXPECT_NE(tree.find("Preparer    : PIXVANE"), std::string::npos) << tree;
    EXPECT_NE(tree.find("Volume      : QORVELAN"), std::string::npos) << tree;
    EXPECT_NE(tree.find(svcd ? "/svcd/:" : "/vcd/:"), std::string::npos) << tree;
    EXPECT_EQ(Count(tree, "---2-xrxrxr"), c.tracks + (c.menu ? 1 : 0)) << tree;
    // On VCDs the file begins with 30 sectors that are not part of the stream, so at 2324 bytes
    // each the comparison starts at byte 69720. On SVCDs the stream starts at once.
    const uint32_t front = svcd ? 0 : 30;
    for (int i = 0; i < c.tracks; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, svcd ? "MPEG2/AVSEQ%02d.MPG;1" : "MPEGAV/AVSEQ%02d.DAT;1",
                      i + 1);
        // The file starts where the track does.
        BinImage::Entry e;
        ASSERT_TRUE(image.Find(name, &e)) << name;
        char row[64];
        // Stream i sits in track i + 2, so the first one is looked up as "  2: " in cd-info's
        // track list.
        std::snprintf(row, sizeof row, "%3d: ", i + 2);
        const std::size_t at = cd.find(row);
        ASSERT_NE(at, std::string::npos) << cd;
        // The six characters at offset 15 of the row hold the track's start sector; stoul skips
        // the padding spaces in front of it.
        EXPECT_EQ(std::stoul(cd.substr(at + 15, 6)), e.extent) << cd.substr(at, 40);
        // A form 2 file with its XA file number at that extent.
        char record[64];
        std::snprintf(record, sizeof record, "---2-xrxrxr 0 0 [fn %.2d] [LSN %6u]", e.fileNumber,
                      e.extent);
        EXPECT_NE(tree.find(record), std::string::npos) << record << "\n" << tree;
        // The source is padded before the comparison, since the payload comes back in whole
        // sectors.
        const std::string input = Padded(ReadAll(d.tracks[i]));
        const std::string payload = image.FilePayload(name);
        // The size is checked first, because compare throws when its start lies past the end. The
        // payload may be longer than the stream, so only the part that came from the source is
        // compared.
        ASSERT_GE(payload.size(), front * 2324 + input.size()) << name;
        // Testing the result of compare means that a mismatch prints the file name and not the
        // whole binary stream.
        EXPECT_TRUE(payload.compare(front * 2324, input.size(), input) == 0) << name;
    }
    if (c.menu) {
        // The still has to match in full: unlike a track file, it has no extra sectors before or
        // after the stream.
        const std::string input = Padded(ReadAll(d.still));
        EXPECT_EQ(image.FilePayload(svcd ? "SEGMENT/ITEM0001.MPG;1" : "SEGMENT/ITEM0001.DAT;1"),
                  input);
    }

    // Progress rises from 0 to 100.
    ASSERT_FALSE(progress.values.empty());
    EXPECT_EQ(progress.values.front(), 0);
    EXPECT_EQ(progress.values.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
}

INSTANTIATE_TEST_SUITE_P(Images, VcdDisc,
                         ::testing::Values(DiscCase{"Vcd11OneTrack", 1, false, 1, false},
                                           DiscCase{"Vcd20OneTrackNoPbc", 2, false, 1, false},
                                           DiscCase{"Vcd20TracksNoPbc", 2, false, 3, false},
                                           DiscCase{"Vcd20OneTrackPbc", 2, true, 1, false},
                                           DiscCase{"Vcd20TracksPbc", 2, true, 3, false},
                                           DiscCase{"Vcd20MenuStillPbc", 2, true, 2, true},
                                           DiscCase{"SvcdOneTrackNoPbc", 3, false, 1, false},
                                           DiscCase{"SvcdTracksNoPbc", 3, false, 3, false},
                                           DiscCase{"SvcdOneTrackPbc", 3, true, 1, false},
                                           DiscCase{"SvcdTracksPbc", 3, true, 3, false},
                                           DiscCase{"SvcdMenuStillPbc", 3, true, 2, true}),
                         [](const ::testing::TestParamInfo<DiscCase>& i) {
                             // GoogleTest requires these names to be unique and to use only
                             // letters, digits and, with some limits, underscores, so a new case
                             // needs a name of that form.
                             return std::string(i.param.name);
                         });

}  // namespace
