// The VCD/SVCD author: the play items and links it gives the writer for a
// project, its names and areas, the source files, and whole discs.
#include "output/author/AuthorVCD.h"

#include <gtest/gtest.h>

#include <map>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/ProjMenu.h"
#include "core/model/Project.h"
#include "services/Progress.h"
#include "services/Settings.h"
#include "tests/output/author/AuthorFixtures.h"
#include "output/cache/AssetMap.h"
#include "tests/support/TempDir.h"
#include "tests/vcd/VcdFixtures.h"

using pixvane::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Adds a group holding one album named "A" and returns the album. Callers that need the group
// itself, to add more albums or to set its loop, get it through `made`; with the default null
// nothing is stored. Passing 0 slides gives an album that Record supplies no stream for.
CAlbum* AddGroupAlbum(CProject& project, const std::string& group, int slides,
                      CAlbumGrp** made = nullptr) {
    auto* g = new CAlbumGrp;
    g->SetName(group);
    CAlbum* a = g->NewAlbum("A");
    project.AddGroup(g);
    for (int i = 0; i < slides; ++i)
        a->InsertPictureFile("/pictures/" + group + std::to_string(i) + ".jpg", -1);
    if (made)
        *made = g;
    return a;
}

// Appends a further album to an existing group, so that one group can span several tracks. The
// slide paths are built from the album name here, not from the group name.
CAlbum* AddAlbum(CAlbumGrp* group, const std::string& name, int slides) {
    CAlbum* a = group->NewAlbum(name.c_str());
    for (int i = 0; i < slides; ++i)
        a->InsertPictureFile("/pictures/" + name + std::to_string(i) + ".jpg", -1);
    return a;
}

// Records what the author reports and cancels on demand: SetProgress returns false from the first
// percentage that reaches the stop value. With 30, a report of 29 goes on and one of 30 stops. The
// default of 1000 lies above any percentage, so it never cancels.
class Progress : public IProgress {
public:
    explicit Progress(int stopAt = 1000) : m_stopAt(stopAt) {}
    BOOL SetProgress(int percent) override {
        values.push_back(percent);
        return percent < m_stopAt;
    }
    void Message(int kind, const char* text) override { messages.push_back({kind, text}); }
    std::vector<int> values;
    std::vector<std::pair<int, std::string>> messages;

private:
    int m_stopAt;
};

// Each test fills the project first, then takes Settings(), builds an author from them and calls
// Prepare. Settings() reads the stored values at the moment of the call, so a setting changed
// later does not reach an author that already exists.
class AuthorVcd : public ::testing::Test {
protected:
    void SetUp() override {
        // Stored settings are written anew for each test. The disc kind under test does not come
        // from here but from the first argument of the CAuthorVCD constructor, 2 for VCD and 3 for
        // SVCD.
        WriteSettingInt("DiscType", 0);
        WriteSettingInt("PAL", 1);
        WriteSettingInt("SaveOrigPic", 0);
        // Has to be in place before Settings() is called, since the build settings are read from
        // this burn info.
        project.GetBurnInfo().SetOutputPath(out.str());
        // Record copies these two files for each album and page at the time of Prepare. A test
        // that needs other content overwrites them before that call.
        pixvane::test::WriteFileBytes(track, vcdtest::SynthTrack(20));
        pixvane::test::WriteFileBytes(still, vcdtest::SynthTrack(2));
    }

    // Streams for every album with slides and every menu page; distinct
    // files, so that each album is a sequence of its own.
    void Record(CAssetMap& cache) {
        for (int i = 0; i < project.GetAlbumCount(); ++i) {
            if (project.GetAlbum(i)->GetSlideCount() == 0)
                continue;
            // The name carries the project-wide album index, so skipped albums leave gaps: with
            // albums 0, 1 and 2 and the middle one empty, the files are a0.mpg and a2.mpg.
            const std::string path = (streams / ("a" + std::to_string(i) + ".mpg")).string();
            // A test may prepare several authors in turn, which records the same names again;
            // without overwriting, copy_file would throw on the second round.
            fs::copy_file(track, path, fs::copy_options::overwrite_existing);
            cache.SetProgramStream(project.GetAlbum(i), path);
        }
        CProjMenu& menu = project.GetMenu();
        for (int i = 0; i < menu.GetPageCount(3); ++i) {
            const std::string path = (streams / ("m" + std::to_string(i) + ".mpg")).string();
            fs::copy_file(still, path, fs::copy_options::overwrite_existing);
            cache.SetMenuStream(menu.GetPageAt(i), path);
        }
    }

    // What the disc build would give an author now.
    DiscBuildSettings Settings() { return authortest::BuildSettings(project); }

    // The asset map lives only as long as this call. A Write that follows has to manage with what
    // the author took over during Prepare.
    BOOL Prepare(CAuthorVCD& author) {
        CAssetMap cache(&project, 1);
        Record(cache);
        return author.Prepare(&project, &cache, 1);
    }

    // The lists the author registered, by id, and the play item each plays.
    struct Lists {
        // The pointers here lead into the image owned by the author's writer, so a Lists must not
        // be used after its author is gone.
        std::map<std::string, const VcdPbcList*> byId;
        std::vector<const VcdPbcList*> tracks, menus;
        const VcdPbcList* end = nullptr;
        std::string Item(const VcdPbcList* l) const {
            return l->itemIds.empty() ? "" : l->itemIds[0];
        }
    };
    // Sorts the registered lists by type and keeps their order within each type. The tests rely on
    // that order when they index tracks and menus. Whatever is neither a play list nor a selection
    // list counts as the end list.
    static Lists Read(CAuthorVCD& author) {
        Lists r;
        for (const auto& l : author.GetWriter()->GetImage()->m_pbc) {
            r.byId[l->id] = l.get();
            if (l->type == VCD_PBC_PLAY)
                r.tracks.push_back(l.get());
            else if (l->type == VCD_PBC_SELECTION)
                r.menus.push_back(l.get());
            else
                r.end = l.get();
        }
        return r;
    }

    TempDir out{"vcd-author-out"};
    TempDir streams{"vcd-author-streams"};
    // Initialised from `streams`, so it has to stay declared after that member.
    fs::path track = streams / "track.mpg";
    fs::path still = streams / "still.mpg";
    CProject project;
};

// Five albums but only three with slides: the one in G0, then the first and the last of the
// looping group. The empty ones must leave no gap in the chain, neither between groups nor inside
// the loop.
TEST_F(AuthorVcd, WithoutMenuTracksChainToTheEnd) {
    CAlbumGrp* loop = nullptr;
    AddGroupAlbum(project, "G0", 2);
    AddGroupAlbum(project, "Empty", 0);  // no slides, no track
    AddGroupAlbum(project, "G2", 1, &loop);
    AddAlbum(loop, "B", 0);
    AddAlbum(loop, "C", 3);
    loop->SetLoop(TRUE);
    CAuthorVCD author(2, Settings());
    ASSERT_TRUE(Prepare(author));
    const Lists l = Read(author);
    ASSERT_EQ(l.tracks.size(), 3u);
    ASSERT_TRUE(l.end);
    EXPECT_TRUE(l.end->rejected);
    const VcdPbcList *a = l.tracks[0], *g2 = l.tracks[1], *c = l.tracks[2];
    EXPECT_FALSE(a->previousId);
    EXPECT_EQ(a->nextId, g2->id);
    EXPECT_EQ(g2->nextId, c->id);
    // The looping group: its last album leads back to its first, and back.
    EXPECT_EQ(c->nextId, g2->id);
    // The first track leads forward into the group, yet going back from the group's first album
    // reaches the group's last one. The loop takes precedence over the link to the track before
    // it.
    EXPECT_EQ(g2->previousId, c->id);
    EXPECT_EQ(c->previousId, g2->id);
    // There is no menu page to return to, so the end list takes that place for each track.
    for (const VcdPbcList* t : l.tracks)
        EXPECT_EQ(t->returnId, l.end->id);
    EXPECT_EQ(author.GetWriter()->GetImage()->m_sequences.size(), 3u);
    EXPECT_EQ(author.GetWriter()->GetImage()->m_albumId, "PXVN");
}

// With no track in front of the group, the two albums form a closed ring: back from the first
// gives the second, and forward from the second gives the first.
TEST_F(AuthorVcd, ALoopingGroupClosesItsChain) {
    CAlbumGrp* g = nullptr;
    AddGroupAlbum(project, "G", 1, &g);
    AddAlbum(g, "B", 1);
    g->SetLoop(TRUE);
    CAuthorVCD author(2, Settings());
    ASSERT_TRUE(Prepare(author));
    const Lists l = Read(author);
    ASSERT_EQ(l.tracks.size(), 2u);
    EXPECT_EQ(l.tracks[0]->previousId, l.tracks[1]->id);
    EXPECT_EQ(l.tracks[1]->nextId, l.tracks[0]->id);
}

// Checks two static helpers without preparing a disc: the label is put in upper case, spaces
// become underscores and the result is cut to 8 characters, so "Summer Holidays" ends as SUMMER_H.
TEST_F(AuthorVcd, VolumeLabelAndMenuAreas) {
    const struct {
        const char* setting;
        const char* label;
    } labels[] = {{nullptr, "QORVELAN"}, {"my disc", "MY_DISC"}, {"Summer Holidays", "SUMMER_H"}};
    for (const auto& c : labels) {
        // The null row writes nothing and expects the label that applies without a change. It must
        // stay first, because the later rows overwrite the setting.
        if (c.setting)
            WriteSettingString("VolLabel", c.setting);
        EXPECT_EQ(CAuthorVCD::VolumeLabel(Settings().volumeLabel), c.label);
    }
    // Puts the label back, since the whole-disc test expects this volume id from vcd-info.
    WriteSettingString("VolLabel", "QORVELAN");
    // Pages measure 800 by 600 and areas run from 0 to 255 on both axes. For the second row, 100 *
    // 255 / 800 = 31.9 gives 32 and 450 * 255 / 600 = 191.25 gives 191. Edges outside the page are
    // clamped, so -20 becomes 0 and 900 becomes 255.
    const struct {
        RECT rect;
        int area[4];
    } areas[] = {{{0, 0, 800, 600}, {0, 0, 255, 255}},
                 {{100, 150, 300, 450}, {32, 64, 96, 191}},
                 {{-20, -5, 900, 700}, {0, 0, 255, 255}}};
    for (const auto& c : areas) {
        int a[4];
        CAuthorVCD::MenuArea(c.rect, a);
        // Compared as vectors because plain arrays would be compared by address.
        EXPECT_EQ(std::vector<int>(a, a + 4), std::vector<int>(c.area, c.area + 4));
    }
}

TEST_F(AuthorVcd, MenusSelectTracksAndPlayAll) {
    for (int g = 0; g < 3; ++g)
        AddGroupAlbum(project, "G" + std::to_string(g), 1);
    project.GetMenu().SetMenuType(CProjMenu::kMainPages);
    ASSERT_EQ(project.GetMenu().GetPageCount(3), 1);
    // An SVCD takes MPEG-2 streams.
    pixvane::test::WriteFileBytes(track, vcdtest::SynthTrack(20, 2));
    pixvane::test::WriteFileBytes(still, vcdtest::SynthTrack(2, 2));
    CAuthorVCD author(3, Settings());
    ASSERT_TRUE(Prepare(author));
    const Lists l = Read(author);
    ASSERT_EQ(l.menus.size(), 1u);
    const VcdPbcList* page = l.menus[0];
    EXPECT_EQ(page->timeoutWait, -1);
    // Three album buttons, then play all.
    ASSERT_EQ(page->selectionIds.size(), 4u);
    ASSERT_EQ(l.tracks.size(), 6u);  // album tracks, then the play-all chain
    // Each album has two play lists, as a list holds only one next link: the album's own list
    // comes back to the page, while its play-all twin goes on to the next album. Both play the
    // same sequence, so six lists need only three sequences.
    std::vector<const VcdPbcList*> albums(l.tracks.begin(), l.tracks.begin() + 3);
    std::vector<const VcdPbcList*> all(l.tracks.begin() + 3, l.tracks.end());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(page->selectionIds[i], albums[i]->id);
        EXPECT_EQ(albums[i]->returnId, page->id);
        EXPECT_EQ(l.Item(all[i]), l.Item(albums[i]));  // the same sequence
    }
    EXPECT_EQ(page->selectionIds[3], all[0]->id);
    for (const VcdPbcList* p : all)
        EXPECT_EQ(p->returnId, page->id);
    EXPECT_EQ(all[0]->nextId, all[1]->id);
    EXPECT_EQ(all[2]->nextId, page->id);  // play all ends on the first page
    // Areas of the buttons, in 0..255, inside the page.
    ASSERT_EQ(page->selectionAreas.size(), 4u);
    for (const VcdArea& a : page->selectionAreas) {
        // Strict comparison, so that a button shrunk to nothing by the scaling would fail.
        EXPECT_LT(a.x1, a.x2);
        EXPECT_LT(a.y1, a.y2);
    }
    // Three sequences; one segment per page.
    EXPECT_EQ(author.GetWriter()->GetImage()->m_sequences.size(), 3u);
    EXPECT_EQ(author.GetWriter()->GetImage()->m_segments.size(), 1u);
}

TEST_F(AuthorVcd, ATrackSeveralPagesLeadToReturnsToTheLastOfThem) {
    for (int g = 0; g < 6; ++g)
        AddGroupAlbum(project, "G" + std::to_string(g), 1);
    CProjMenu& menu = project.GetMenu();
    menu.SetMenuType(CProjMenu::kMainPages);
    // Six albums have to spill over to a second page, otherwise first and last page would be the
    // same and the test would prove nothing.
    ASSERT_GE(menu.GetPageCount(3), 2);
    // A button of the last page also plays album 0, which the first page's does.
    CProjMenuPage* last = menu.GetPageAt(menu.GetPageCount(3) - 1);
    CProjMenuPageItem* button = last->GetItemOfKind(CProjMenuPageItem::kAlbumButton, 0);
    ASSERT_TRUE(button);
    button->SetAction(CProjMenu::kActionPlayAlbum, 0, 0);
    CAuthorVCD author(2, Settings());
    ASSERT_TRUE(Prepare(author));
    const Lists l = Read(author);
    ASSERT_GE(l.menus.size(), 2u);
    const VcdPbcList* first = l.tracks[0];
    // A play list has a single return link, so when two pages lead to it one of them has to win,
    // and that is the later page.
    EXPECT_EQ(first->returnId, l.menus.back()->id);
    // Both pages select it.
    EXPECT_EQ(l.menus.front()->selectionIds[0], first->id);
    EXPECT_EQ(l.menus.back()->selectionIds[0], first->id);
    // Navigation between the pages.
    EXPECT_EQ(l.menus.front()->nextId, l.menus[1]->id);
    EXPECT_TRUE(l.menus.front()->nextArea);
    // The first page has a next link with an area to click, but no page before it.
    EXPECT_FALSE(l.menus.front()->previousId);
}

TEST_F(AuthorVcd, MissingOrUnreadableStreamsFailThePreparation) {
    AddGroupAlbum(project, "G", 1);
    project.GetMenu().SetMenuType(CProjMenu::kMainPages);
    {
        CAssetMap cache(&project, 1);
        // Everything is recorded first and then one entry is replaced, so that entry is the only
        // reason for Prepare to fail.
        Record(cache);
        cache.SetMenuStream(project.GetMenu().GetPageAt(0), "");
        CAuthorVCD author(2, Settings());
        EXPECT_FALSE(author.Prepare(&project, &cache, 1));
    }
    {
        CAssetMap cache(&project, 1);
        Record(cache);
        cache.SetProgramStream(project.GetAlbum(0), (streams / "gone.mpg").string());
        // Two authors, so that the second attempt does not start from what the failed first one
        // left behind.
        CAuthorVCD checked(2, Settings()), unchecked(2, Settings());
        EXPECT_FALSE(checked.Prepare(&project, &cache, 1));
        // Without the check the writer finds it missing.
        EXPECT_FALSE(unchecked.Prepare(&project, &cache, 0));
    }
    CAuthorVCD author(2, Settings());
    EXPECT_FALSE(author.Prepare(nullptr, nullptr, 1));
    // Write after a failed Prepare has to report failure too, and it gets no progress object here.
    EXPECT_FALSE(author.Write(nullptr));
}

TEST_F(AuthorVcd, SourceFilesGoToDataFolders) {
    TempDir pictures("vcd-author-pics");
    CAlbumGrp* g = nullptr;
    // Starts without slides because this test needs pictures that really exist; they are inserted
    // below from the temporary folder.
    CAlbum* a = AddGroupAlbum(project, "Summer trip", 0, &g);
    for (const char* name : {"Beach day.jpg", "beach-day.jpg", "noext"})
        pixvane::test::WriteFileBytes(pictures / name, std::string(3000, 'j'));
    for (const char* name : {"Beach day.jpg", "beach-day.jpg", "noext"})
        a->InsertPictureFile((pictures / name).string(), -1);
    AddGroupAlbum(project, "Summer trap", 0);  // the same short name
    DiscBuildSettings copies = Settings();
    copies.sourceCopies = 1;
    CAuthorVCD author(2, copies);
    CAssetMap cache(&project, 1);
    cache.SetProgramStream(a, track.string());
    ASSERT_TRUE(author.Prepare(&project, &cache, 1));
    const VcdImage& image = *author.GetWriter()->GetImage();
    // DATA itself and one folder for each of the two groups, even though the second group has no
    // pictures.
    EXPECT_EQ(image.m_extraDirs.size(), 3u);
    std::vector<std::string> files;
    for (const VcdExtraFile& f : image.m_extraFiles)
        files.push_back(f.path);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[2], "DATA/SUMMER_T/NOEXT.");
    // The two beach names differ only in case and in a space against a hyphen, so shortening them
    // for the disc must still keep them apart.
    EXPECT_NE(files[0], files[1]);
    for (const std::string& f : files)
        EXPECT_TRUE(VcdIsValidFilePath(f)) << f;
    ASSERT_TRUE(author.Write(nullptr));
    vcdtest::BinImage bin(out / "videocd.bin");
    // Read back from the written image: "Summer trip" and "Summer trap" would both shorten to
    // SUMMER_T, so two entries show that the second got another name. The three pictures stay in
    // the first.
    ASSERT_EQ(bin.List("DATA").size(), 2u);
    EXPECT_EQ(bin.List("DATA/SUMMER_T").size(), 3u);
}

// The image goes into the folder the build gives the author, not the one
// the project names now.
TEST_F(AuthorVcd, TheImageGoesIntoTheFolderItWasGiven) {
    AddGroupAlbum(project, "G", 1);
    const fs::path folder = streams / "given";
    fs::create_directories(folder);
    DiscBuildSettings given = Settings();
    // Only this copy of the settings changes; the project still names `out`, which is why the last
    // check expects no image there.
    given.outputFolder = folder.string() + "/";
    CAuthorVCD author(2, given);
    ASSERT_TRUE(Prepare(author));
    ASSERT_TRUE(author.Write(nullptr)) << author.GetError();
    EXPECT_TRUE(fs::exists(folder / "videocd.bin"));
    EXPECT_TRUE(fs::exists(folder / "videocd.cue"));
    EXPECT_FALSE(fs::exists(out / "videocd.bin"));
}

TEST_F(AuthorVcd, ACancelledWriteLeavesNoImage) {
    // Replaces the short track before Prepare copies it, so that the write is long enough to be
    // stopped partway.
    pixvane::test::WriteFileBytes(track, vcdtest::SynthTrack(2000));
    AddGroupAlbum(project, "G", 1);
    CAuthorVCD author(2, Settings());
    ASSERT_TRUE(Prepare(author));
    Progress cancel(30);
    EXPECT_FALSE(author.Write(&cancel));
    // The last value recorded is the one that was refused. Being below 40, it shows that the write
    // reported in small steps and stopped asking once it was told to end.
    EXPECT_LT(cancel.values.back(), 40);
    EXPECT_FALSE(fs::exists(out / "videocd.bin"));
    EXPECT_FALSE(fs::exists(out / "videocd.cue"));
    Progress goOn;
    // The same author writes again without a new Prepare, so a cancelled write must leave the
    // prepared image usable.
    ASSERT_TRUE(author.Write(&goOn));
    EXPECT_EQ(goOn.values.back(), 100);
    EXPECT_TRUE(fs::exists(out / "videocd.cue"));
}

// An image larger than its medium is still written, with a warning that
// names its size; one that fits has none.
TEST_F(AuthorVcd, AnImageTooLargeForItsMediumIsWrittenWithAWarning) {
    AddGroupAlbum(project, "G", 1);
    // 300 + 150 + 30 + 20 packets padded to 270 + 150 = 900 sectors.
    const struct {
        long medium;
        bool warned;
    } cases[] = {{360000, false}, {900, false}, {899, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.medium);
        CAuthorVCD author(2, Settings());
        ASSERT_TRUE(Prepare(author));
        author.SetMediumSectors(c.medium);
        Progress progress;
        ASSERT_TRUE(author.Write(&progress));
        EXPECT_TRUE(fs::exists(out / "videocd.bin"));
        EXPECT_EQ(!author.GetWarning().empty(), c.warned);
        // The warning arrives once as a message of kind 0, with the same text that GetWarning
        // returns afterwards.
        ASSERT_EQ(progress.messages.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(progress.messages[0].first, 0);
            EXPECT_EQ(progress.messages[0].second, author.GetWarning());
            EXPECT_NE(author.GetWarning().find("900 sectors"), std::string::npos)
                << author.GetWarning();
        }
    }
}

// Whole discs from encoded streams, read by vcd-info.
TEST_F(AuthorVcd, DiscsWithMenusReadBackWithoutWarnings) {
    for (int kind : {2, 3}) {
        SCOPED_TRACE(kind);
        const bool svcd = kind == 3;
        // Folder and project are made anew for each kind, so the SVCD pass cannot read anything
        // left by the VCD pass.
        TempDir disc("vcd-author-disc");
        CProject p;
        p.GetBurnInfo().SetOutputPath(disc.str());
        for (int g = 0; g < 2; ++g)
            AddGroupAlbum(p, "G" + std::to_string(g), 1);
        p.GetMenu().SetMenuType(CProjMenu::kMainPages);
        CAssetMap cache(&p, 1);
        for (int i = 0; i < p.GetAlbumCount(); ++i)
            cache.SetProgramStream(
                p.GetAlbum(i), vcdtest::MakeTrack(streams.path(), "e" + std::to_string(i) + ".mpg",
                                                  svcd, 1.5, i ? "smptebars" : "testsrc")
                                   .string());
        cache.SetMenuStream(p.GetMenu().GetPageAt(0),
                            vcdtest::MakeStill(streams.path(), "menu.mpg", svcd).string());
        // The kind passed here has to match the streams made above, since an SVCD takes MPEG-2.
        CAuthorVCD author(kind, authortest::BuildSettings(p));
        ASSERT_TRUE(author.Prepare(&p, &cache, 1));
        Progress progress;
        ASSERT_TRUE(author.Write(&progress));
        const fs::path bin = disc / "videocd.bin", cue = disc / "videocd.cue";
        // One folder per disc, so that the second does not replace the first.
        vcdtest::KeepImage(bin, cue, svcd ? "svcd" : "vcd20");
        int status = 0;
        const std::string info =
            vcdtest::RunTool("vcd-info --no-banner -c " + cue.string(), &status);
        EXPECT_NE(info.find(svcd ? "SVCD detected" : "VCD 2.0 detected"), std::string::npos);
        EXPECT_NE(info.find("selection list descriptor"), std::string::npos) << info;
        EXPECT_NE(info.find("NOS: 3"), std::string::npos) << info;  // two albums and play all
        EXPECT_NE(info.find("number of segments: 1"), std::string::npos) << info;
        // Play all reuses the sequences of the two albums, so it adds a selection but no entries.
        EXPECT_NE(info.find("entries: 2"), std::string::npos) << info;
        EXPECT_NE(info.find("volume id: `QORVELAN'"), std::string::npos) << info;
    }
}

}  // namespace
