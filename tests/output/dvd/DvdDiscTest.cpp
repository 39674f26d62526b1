// The disc object: what it refuses, progress and cancel, and what a failed
// or repeated write leaves in the output folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "output/dvd/Dvd.h"
#include "tests/output/dvd/DvdChecks.h"
#include "tests/output/dvd/DvdDiscs.h"
#include "tests/output/dvd/DvdStreams.h"
#include "tests/support/TempDir.h"

using namespace dvdtest;
namespace fs = std::filesystem;

namespace {

// Records every value; answers zero from the given call on.
class Sink : public IStatusUpdate {
public:
    explicit Sink(int stopAt = -1) : m_stopAt(stopAt) {}
    BOOL SetProgress(int v) override {
        values.push_back(v);
        m_last = v;
        // The value is recorded before the count is compared, so stopAt 1 refuses the very first
        // call. With stopAt 3, calls 1 and 2 answer true and all later ones false. The default of
        // -1 never stops.
        return m_stopAt < 0 || int(values.size()) < m_stopAt;
    }
    double GetValue() override { return m_last; }
    std::vector<int> values;

private:
    int m_stopAt;
    int m_last = 0;
};

// A sub-status maps 0 to 100 onto its share of the parent, starting where the parent stands. The
// first ends at 25; the second adds 0 and then 75 to that, which gives 25 and 100. The two objects
// have only the parent in common, so the start must come from its GetValue. Negative values pass
// through unscaled.
TEST(DvdSubStatus, MapsSubRangesOntoTheParent) {
    Sink parent;
    CSubStatus first(&parent, 0.25);
    first.SetProgress(100);
    CSubStatus second(&parent, 0.75);
    second.SetProgress(0);
    second.SetProgress(100);
    second.SetProgress(-5);
    EXPECT_EQ(parent.values, (std::vector<int>{25, 25, 100, -5}));
    // Without a parent the answer is 1, "go on", so code that reports progress need not test for a
    // missing receiver.
    CSubStatus orphan(nullptr, 0.5);
    EXPECT_EQ(orphan.SetProgress(50), 1);
}

class DvdDisc : public ::testing::Test {
protected:
    void SetUp() override {
        SynthSpec s;
        s.vobus = 8;
        s.audio.push_back({0x80, 0, 0x40});
        WriteBytes(dir / "t.mpg", MakeSynthTrack(s));
        SynthSpec m;
        m.vobus = 2;
        m.subpics.push_back({0, 0});
        WriteBytes(dir / "m.mpg", MakeSynthTrack(m));
    }
    // All titles use the same file, yet each one gets a title set of its own. Without a menu,
    // menuTrack stays empty, which BuildDisc reads as "no menu".
    DiscSpec DiscShape(int titles, bool menu) {
        DiscSpec shape;
        for (int i = 0; i < titles; ++i)
            shape.titleTracks.push_back((dir / "t.mpg").string());
        if (menu)
            shape.menuTrack = (dir / "m.mpg").string();
        return shape;
    }
    // Names in the output's parent other than the output itself.
    std::vector<std::string> Leftovers() {
        std::vector<std::string> names;
        // The iterator throws when the parent folder is missing, so call this only after a write
        // has made it.
        for (const auto& e : fs::directory_iterator(out.parent_path()))
            if (e.path() != out)
                names.push_back(e.path().filename().string());
        return names;
    }
    // Must stay declared before out, whose initialiser uses it.
    pixvane::test::TempDir dir;
    // The extra level "disc" gives the output a parent that holds nothing else, so whatever
    // Leftovers finds there came from the writer.
    fs::path out = dir / "disc" / "VIDEO_TS";
};

// The limits are 99 title sets and 99 titles on the whole disc, with both sides of the title limit
// tested.
TEST_F(DvdDisc, RefusesEmptyAndOversizedDiscs) {
    LDvd empty;
    EXPECT_EQ(empty.Prepare(nullptr), DVDERR_NOTHING);

    LDvd sets;
    for (int i = 0; i < 100; ++i)
        sets.AddVts();
    EXPECT_EQ(sets.WriteVmgIfo(out.string(), false), DVDERR_TITLE_SETS);

    LDvd titles;
    LDvdVTS* a = titles.AddVts();
    LDvdVTS* b = titles.AddVts();
    // 50 titles in each set are fine for the sets, but the sum of 100 is one too many for the
    // disc.
    for (int i = 0; i < 50; ++i) {
        a->AddTitle();
        b->AddTitle();
    }
    EXPECT_EQ(titles.Validate(), DVDERR_TITLES);
    b->AddTitle();
    LDvd oneSet;
    LDvdVTS* c = oneSet.AddVts();
    for (int i = 0; i < 99; ++i)
        c->AddTitle();
    EXPECT_EQ(oneSet.Validate(), 0);

    // GetLanguageUnit is not called on this disc, so its menu track has no unit to belong to.
    LDvd noUnit;
    noUnit.AddVts();
    noUnit.AddMenuTrack((dir / "m.mpg").c_str());
    EXPECT_EQ(noUnit.WriteVmgIfo(out.string(), false), DVDERR_NO_MENU_UNIT);
}

TEST_F(DvdDisc, ProgressOnlyGrowsAndAZeroAnswerCancels) {
    LDvd dvd;
    ASSERT_TRUE(BuildDisc(dvd, DiscShape(2, true)));
    // The number of values in write also serves further down, to find the middle of a write of the
    // same shape.
    Sink prepare, write;
    ASSERT_EQ(dvd.Prepare(&prepare), 0);
    ASSERT_EQ(dvd.WriteAll(out.string(), &write), 0);
    for (const Sink* s : {&prepare, &write}) {
        ASSERT_FALSE(s->values.empty());
        EXPECT_LE(s->values.back(), 100);
        // Equal neighbours are allowed, and the last value may stay below 100; only a step back is
        // an error.
        for (std::size_t i = 1; i < s->values.size(); ++i)
            EXPECT_GE(s->values[i], s->values[i - 1]);
    }

    LDvd cancelScan;
    ASSERT_TRUE(BuildDisc(cancelScan, DiscShape(2, true)));
    Sink stop(1);
    EXPECT_EQ(cancelScan.Prepare(&stop), DVDERR_CANCEL);

    // A write cancelled half-way leaves the folder as it was.
    fs::remove_all(out);
    LDvd cancelWrite;
    ASSERT_TRUE(BuildDisc(cancelWrite, DiscShape(2, true)));
    ASSERT_EQ(cancelWrite.Prepare(nullptr), 0);
    // With 40 reports in the full write, the 20th is answered with zero, when part of the output
    // has already been produced.
    Sink half(int(write.values.size() / 2));
    EXPECT_EQ(cancelWrite.WriteAll(out.string(), &half), DVDERR_CANCEL);
    // is_empty throws for a missing path, so this also requires that the folder exists again after
    // remove_all.
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(DvdDisc, AFailedMenuVobLeavesNoDiscBehind) {
    LDvd dvd;
    ASSERT_TRUE(BuildDisc(dvd, DiscShape(1, true)));
    ASSERT_EQ(dvd.Prepare(nullptr), 0);
    // The file goes away after Prepare has read it, so the failure comes in the middle of WriteAll
    // and not in the scan.
    fs::remove(dir / "m.mpg");
    EXPECT_EQ(dvd.WriteAll(out.string(), nullptr), DVDERR_OPEN);
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(DvdDisc, ASecondDiscReplacesTheFilesItWrites) {
    {
        // The scope ends the first disc object before the second one writes to the same folder.
        LDvd larger;
        ASSERT_TRUE(BuildDisc(larger, DiscShape(3, true)));
        ASSERT_EQ(larger.Prepare(nullptr), 0);
        ASSERT_EQ(larger.WriteAll(out.string(), nullptr), 0);
    }
    // Another writer's disc file in lower case, and a file that is no disc file.
    WriteBytes(out / "vts_04_1.vob", Bytes{'x'});
    // Only this file has to survive, because its name is not one of a DVD.
    WriteBytes(out / "notes.txt", Bytes{'x'});
    // Taken before the second write. The smaller disc has no menu and fewer titles, so an
    // unchanged size would mean the old VMG was left in place.
    const auto oldVmg = fs::file_size(out / "VIDEO_TS.IFO");
    LDvd smaller;
    ASSERT_TRUE(BuildDisc(smaller, DiscShape(1, false)));
    ASSERT_EQ(smaller.Prepare(nullptr), 0);
    // The trailing slash checks that the output's name and parent are still worked out correctly
    // from such a path.
    ASSERT_EQ(smaller.WriteAll((out.string() + "/").c_str(), nullptr), 0);
    EXPECT_NE(fs::file_size(out / "VIDEO_TS.IFO"), oldVmg);
    EXPECT_EQ(ReadBytes(out / "VIDEO_TS.IFO"), ReadBytes(out / "VIDEO_TS.BUP"));
    KeepForInspection(out.string());
    // The older title sets and its menu VOB are gone; the user's file stays.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified. In byte order capitals come first, which puts notes.txt
    // last.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VTS_01_0.BUP",
                                               "VTS_01_0.IFO", "VTS_01_1.VOB", "notes.txt"}));
    EXPECT_TRUE(Leftovers().empty());
}

}  // namespace
