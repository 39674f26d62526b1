// The DVD author's disc model, read back as the command bytes the disc gets,
// and what a write leaves in the output folder. The streams are synthetic:
// the model does not depend on what they show.
#include "output/author/AuthorDVD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/model/ProjMenu.h"
#include "core/model/Video.h"
#include "services/Progress.h"
#include "output/cache/AssetMap.h"
#include "output/dvd/Dvd.h"
#include "tests/output/author/AuthorFixtures.h"
#include "tests/output/dvd/DvdStreams.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

using namespace authortest;
using pixvane::test::TempDir;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

std::string Hex(const uint8_t* b) {
    char s[32];
    std::snprintf(s, sizeof s, "%02x %02x %02x %02x %02x %02x %02x %02x", b[0], b[1], b[2], b[3],
                  b[4], b[5], b[6], b[7]);
    return s;
}

// Each command of a list as the disc gets it.
Strings Cmds(LDvdCmd* list) {
    Strings out;
    for (LLinkedList* c = list; c; c = c->Next()) {
        uint8_t b[8];
        out.push_back(static_cast<LDvdCmd*>(c)->Resolve(b) ? Hex(b) : "unresolved");
    }
    return out;
}

Strings Tail(const Strings& s, std::size_t n) {
    return Strings(s.end() - std::ptrdiff_t(std::min(n, s.size())), s.end());
}

std::vector<LDvdPgc*> Pgcs(LDvdTitle* unit) {
    std::vector<LDvdPgc*> out;
    for (LLinkedList* p = unit ? unit->GetPgcs() : nullptr; p; p = p->Next())
        out.push_back(static_cast<LDvdPgc*>(p));
    return out;
}

// The VMG menu PGC a LinkPGCN, JumpSS or CallSS command names.
LDvdPgc* Target(LDvd& dvd, const std::string& hex) {
    unsigned b[8];
    std::sscanf(hex.c_str(), "%x %x %x %x %x %x %x %x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                &b[6], &b[7]);
    const unsigned n = b[0] == 0x20 ? (b[6] << 8 | b[7]) : (b[2] << 8 | b[3]);
    std::vector<LDvdPgc*> all = Pgcs(dvd.GetMenuUnits());
    return n >= 1 && n <= all.size() ? all[n - 1] : nullptr;
}

// The menu page PGCs, in page order: those of the VMG menus that play a cell.
std::vector<LDvdPgc*> Pages(LDvd& dvd) {
    std::vector<LDvdPgc*> out;
    for (LDvdPgc* p : Pgcs(dvd.GetMenuUnits()))
        if (p->FirstCell())
            out.push_back(p);
    return out;
}

std::string JumpTT(int title) {
    char s[32];
    std::snprintf(s, sizeof s, "30 02 00 00 00 %02x 00 00", title);
    return s;
}
// if (g15 == g13) JumpTT title
std::string JumpTTIf(int title) {
    char s[32];
    std::snprintf(s, sizeof s, "30 22 00 00 00 %02x 0f 0d", title);
    return s;
}
std::string Set(int reg, int value) {
    char s[32];
    std::snprintf(s, sizeof s, "71 00 00 %02x %02x %02x 00 00", reg, value >> 8, value & 0xFF);
    return s;
}
std::string LinkPgcn(int pgc) {
    char s[32];
    std::snprintf(s, sizeof s, "20 04 00 00 00 00 00 %02x", pgc);
    return s;
}
int Number(LDvdPgc* p) {
    return p ? p->GetNumber() : 0;
}

class AuthorDvd : public ::testing::Test {
protected:
    // Records a stream for every album with slides but those skipped, and
    // one for every menu page.
    void Record(CAssetMap& cache, const std::set<int>& skip = {}) {
        for (int i = 0; i < project.GetAlbumCount(); ++i)
            if (project.GetAlbum(i)->GetSlideCount() > 0 && !skip.count(i))
                cache.SetProgramStream(project.GetAlbum(i), title);
        CProjMenu& menu = project.GetMenu();
        for (int i = 0; i < menu.GetPageCount(3); ++i)
            cache.SetMenuStream(menu.GetPageAt(i), this->menu);
    }

    BOOL Prepare(const std::set<int>& skip = {}) {
        CAssetMap cache(&project, 1);
        Record(cache, skip);
        return author.Prepare(&project, &cache, 1);
    }

    // Synthetic streams the library accepts.
    void MakeStreams() {
        dvdtest::SynthSpec s;
        s.vobus = 6;
        ASSERT_TRUE(dvdtest::WriteBytes(title, dvdtest::MakeSynthTrack(s)));
        s.vobus = 2;
        ASSERT_TRUE(dvdtest::WriteBytes(menu, dvdtest::MakeSynthTrack(s)));
    }

    TempDir out;
    TempDir streams{"pxvn-streams"};
    std::string title = (streams / "title.mpg").string();
    std::string menu = (streams / "menu.mpg").string();
    DiscSettings settings;
    CProject project;
    // Made once the settings are applied and the project has its folder.
    CAuthorDVD author{Settings()};

private:
    DiscBuildSettings Settings() {
        ApplySettings(settings);
        project.GetBurnInfo().SetOutputPath((out / "disc").string());
        return BuildSettings(project);
    }
};

// Answers FALSE once the value reaches stopAt; records what it was told.
class Progress : public IProgress {
public:
    explicit Progress(int stopAt = 1000) : m_stopAt(stopAt) {}
    BOOL SetProgress(int percent) override {
        values.push_back(percent);
        return percent < m_stopAt;
    }
    std::vector<int> values;

private:
    int m_stopAt;
};

}  // namespace

TEST_F(AuthorDvd, TheDiscStartsWithTheFirstAlbumItHolds) {
    struct Row {
        const char* name;
        bool menu;
        std::vector<int> slides;  // one group of one album each
        Strings start;            // the first-play PGC after clearing GPRM 8..15
    } rows[] = {
        {"NoMenu", false, {2, 1}, {JumpTT(1)}},
        // Album 0 has no title: the disc starts with album 1's, title 1.
        {"NoMenuFirstAlbumEmpty", false, {0, 2, 1}, {JumpTT(1)}},
        // The first page is PGC 2 (after the play-all dispatcher).
        {"Menu", true, {0, 1}, {Set(12, 1024), "30 06 00 02 00 c0 00 00"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CProject p;
        p.GetBurnInfo().SetOutputPath(out.str());
        for (std::size_t i = 0; i < r.slides.size(); ++i)
            AddGroupAlbum(p, "G" + std::to_string(i), "A", r.slides[i]);
        if (r.menu)
            p.GetMenu().SetMenuType(CProjMenu::kMainPages);
        CAssetMap cache(&p, 1);
        for (int i = 0; i < p.GetAlbumCount(); ++i)
            if (p.GetAlbum(i)->GetSlideCount())
                cache.SetProgramStream(p.GetAlbum(i), title);
        CAuthorDVD a(BuildSettings(p));
        ASSERT_TRUE(a.Prepare(&p, &cache, 1));
        LDvd& dvd = *a.GetDisc();
        Strings fp = Cmds(dvd.GetFirstPlayPgc()->pre);
        ASSERT_EQ(fp.size(), 8 + r.start.size());
        for (int reg = 8; reg <= 15; ++reg)
            EXPECT_EQ(fp[reg - 8], Set(reg, 0));
        EXPECT_EQ(Tail(fp, r.start.size()), r.start);
        if (r.menu)
            continue;
        // The title menu and every title set's way back start the same album.
        LDvdPgc* titleMenu = nullptr;
        for (LDvdPgc* pgc : Pgcs(dvd.GetMenuUnits()))
            if (pgc->entryId == 2)
                titleMenu = pgc;
        ASSERT_TRUE(titleMenu);
        EXPECT_EQ(Cmds(titleMenu->pre), r.start);
        int set = 0;
        for (LDvdVTS* vts = dvd.GetTitleSets(); vts; vts = vts->NextSet(), ++set) {
            std::vector<LDvdPgc*> unit = Pgcs(vts->GetMenuUnits());
            ASSERT_EQ(unit.size(), 2u);
            EXPECT_EQ(unit[0]->entryId, 3);
            EXPECT_EQ(Cmds(unit[0]->pre).back(), "20 a4 00 0b 00 00 00 02");  // if g11 == 0
            const Strings back = Cmds(unit[1]->post);
            ASSERT_EQ(back.size(), 1u);
            if (set == 0) {
                EXPECT_EQ(back[0], "30 03 00 00 00 01 00 00");  // its own title
            } else {
                LDvdPgc* via = Target(dvd, back[0]);
                ASSERT_TRUE(via) << back[0];
                EXPECT_EQ(Cmds(via->pre), Strings{JumpTT(1)});
            }
        }
    }
}

// The disc goes into the folder the build gives the author, not the one the
// project names now.
TEST_F(AuthorDvd, TheDiscGoesIntoTheFolderItWasGiven) {
    MakeStreams();
    AddGroupAlbum(project, "One", "A", 1);
    DiscBuildSettings given = BuildSettings(project);
    given.outputFolder = (out / "given").string() + "/";
    CAuthorDVD writer(given);
    CAssetMap cache(&project, 1);
    Record(cache);
    ASSERT_TRUE(writer.Prepare(&project, &cache, 1));
    ASSERT_TRUE(writer.Write(nullptr)) << writer.GetError();
    EXPECT_TRUE(fs::exists(out / "given" / "VIDEO_TS" / "VIDEO_TS.IFO"));
    EXPECT_TRUE(fs::is_directory(out / "given" / "AUDIO_TS"));
    EXPECT_FALSE(fs::exists(out / "disc" / "VIDEO_TS"));
}

TEST_F(AuthorDvd, WithoutTitlesOrMenuTheLibraryHasNothingToWrite) {
    AddGroupAlbum(project, "One", "A", 1);
    AddGroupAlbum(project, "Two", "B", 0);
    CAssetMap cache(&project, 1);
    ASSERT_TRUE(author.Prepare(&project, &cache, 1));
    EXPECT_EQ(Cmds(author.GetDisc()->GetFirstPlayPgc()->pre).size(), 8u);  // the clears alone
    EXPECT_FALSE(author.Write(nullptr));
    EXPECT_NE(author.GetError().find("nothing to write"), std::string::npos) << author.GetError();
    EXPECT_FALSE(fs::exists(out / "disc" / "VIDEO_TS"));
    EXPECT_FALSE(fs::exists(out / "disc" / "AUDIO_TS"));
}

TEST_F(AuthorDvd, ATargetThatIsNotOnTheDiscFailsThePreparation) {
    AddGroupAlbum(project, "One", "A", 1);
    CAlbum* empty = AddGroupAlbum(project, "Two", "B", 0);
    AddGroupAlbum(project, "Three", "C", 2);
    // A menu button of an album that has slides but no stream.
    project.GetMenu().SetMenuType(CProjMenu::kMainPages);
    {
        CAuthorDVD a(BuildSettings(project));
        CAssetMap cache(&project, 1);
        Record(cache, {2});
        EXPECT_FALSE(a.Prepare(&project, &cache, 1));
    }
    // The menu on but without pages.
    {
        CProject lone;
        AddGroupAlbum(lone, "One", "A", 1);
        lone.GetMenu().SetMenuType(CProjMenu::kMainPages);
        lone.GetMenu().DeleteAllPages(3);
        CAssetMap cache(&lone, 1);
        cache.SetProgramStream(lone.GetAlbum(0), title);
        CAuthorDVD a(BuildSettings(lone));
        EXPECT_FALSE(a.Prepare(&lone, &cache, 1));
    }
    // An album without slides is not on the disc; its button plays nothing.
    ASSERT_TRUE(Prepare());
    CProjMenuPage* page = project.GetMenu().GetPageAt(0);
    int emptyButton = -1;
    for (int j = 0; j < page->GetButtonCount(); ++j)
        if (page->GetButton(j)->GetAlbumIndex() == project.GetAlbumIndex(empty))
            emptyButton = j;
    ASSERT_GE(emptyButton, 0);
    LDvdBtn* b = Pages(*author.GetDisc())[0]->buttons;
    for (int j = 0; j < emptyButton; ++j)
        b = static_cast<LDvdBtn*>(b->Next());
    EXPECT_EQ(Cmds(b->GetCmd()), Strings{"00 00 00 00 00 00 00 00"});
}

TEST_F(AuthorDvd, PlayAllCountsTheAlbumsOnTheDiscAndEndsOnTheFirstPage) {
    AddGroupAlbum(project, "One", "A", 1);
    AddGroupAlbum(project, "Two", "B", 0);  // not on the disc: play all goes past it
    AddGroupAlbum(project, "Three", "C", 2);
    project.GetMenu().SetMenuType(CProjMenu::kMainPages);
    ASSERT_TRUE(Prepare());
    LDvd& dvd = *author.GetDisc();
    LDvdPgc* dispatcher = Pgcs(dvd.GetMenuUnits())[0];
    const int page0 = Number(Pages(dvd)[0]);
    EXPECT_EQ(Cmds(dispatcher->pre), (Strings{
                                         Set(14, 1),
                                         "73 00 00 0f 00 01 00 00",  // g15 += 1
                                         Set(13, 1),
                                         JumpTTIf(1),
                                         Set(13, 2),
                                         JumpTTIf(2),
                                         Set(14, 0),
                                         Set(12, 1024),
                                         LinkPgcn(page0),
                                     }));

    // The play-all button resets the counter and hands over to the dispatcher.
    LDvdBtn* last = static_cast<LDvdBtn*>(Pages(dvd)[0]->buttons->Tail());
    const Strings link = Cmds(last->GetCmd());
    LDvdPgc* action = Target(dvd, link[0]);
    ASSERT_TRUE(action) << link[0];
    EXPECT_EQ(Cmds(action->pre), (Strings{Set(15, 0), LinkPgcn(1)}));

    // Each title copies the play-all flag on entry and, at its end, goes
    // back to the dispatcher while the flag is set.
    LDvdPgc* t1 = dvd.GetTitleSets()->GetTitles()->GetPgcs();
    EXPECT_EQ(Tail(Cmds(t1->pre), 3), (Strings{"61 00 00 0d 00 0e 00 00", Set(14, 0), Set(11, 0)}));
    const Strings post = Cmds(t1->post);
    ASSERT_GE(post.size(), 2u);
    EXPECT_EQ(post[0], Set(10, 0));
    EXPECT_EQ(post[1].substr(0, 6), "30 58 ");  // CallSS if (g13 > g10)
    LDvdPgc* onward = Target(dvd, post[1]);
    ASSERT_TRUE(onward) << post[1];
    EXPECT_EQ(Cmds(onward->pre), Strings{"20 a4 00 0d 00 01 00 01"});  // if (g13 == 1) LinkPGCN 1
}

TEST_F(AuthorDvd, ALongDispatcherIsSplitIntoLinkedChains) {
    for (int i = 0; i < 99; ++i)
        AddGroupAlbum(project, "G" + std::to_string(i), "A", 1);
    project.GetMenu().SetMenuType(CProjMenu::kMainPages);
    ASSERT_TRUE(Prepare());
    LDvd& dvd = *author.GetDisc();
    Strings all;
    LDvdPgc* chain = Pgcs(dvd.GetMenuUnits())[0];
    int chains = 0;
    while (chain) {
        ++chains;
        Strings cmds = Cmds(chain->pre);
        ASSERT_LE(cmds.size(), 128u);
        LDvdPgc* next = nullptr;
        if (cmds.size() == 128) {
            next = Target(dvd, cmds.back());
            ASSERT_TRUE(next) << cmds.back();
            ASSERT_EQ(next->entryId, 0);
            cmds.pop_back();
        }
        all.insert(all.end(), cmds.begin(), cmds.end());
        chain = next;
    }
    EXPECT_EQ(chains, 2);
    // 2 + 2 x 99 + 1 + 2 commands, in order, none lost at the cut.
    ASSERT_EQ(all.size(), 203u);
    for (int t = 1; t <= 99; ++t) {
        EXPECT_EQ(all[2 * t], Set(13, t));
        EXPECT_EQ(all[2 * t + 1], JumpTTIf(t));
    }
}

TEST_F(AuthorDvd, AnAlbumEndsWithTheNextOfItsGroupOrItsMenuPage) {
    CAlbum* a = AddGroupAlbum(project, "Trip", "A", 1);
    AddAlbum(a->GetGroup(), "B", 1);
    AddGroupAlbum(project, "Home", "C", 1);
    struct Row {
        const char* name;
        bool loop;
        bool menu;
        // What the last post-command of the titles of A, B and C leads to:
        // a title number, or -1 for a menu page, 0 for nothing.
        int next[3];
    } rows[] = {
        {"NoMenu", false, false, {2, 3, 0}},
        {"Menu", false, true, {2, -1, -1}},
        {"LoopingGroup", true, true, {2, 1, -1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        a->GetGroup()->SetLoop(r.loop);
        project.GetMenu().SetMenuType(r.menu ? CProjMenu::kMainPages : 0);
        CAuthorDVD author(BuildSettings(project));
        CAssetMap cache(&project, 1);
        Record(cache);
        ASSERT_TRUE(author.Prepare(&project, &cache, 1));
        LDvd& dvd = *author.GetDisc();
        int t = 0;
        for (LDvdVTS* vts = dvd.GetTitleSets(); vts; vts = vts->NextSet(), ++t) {
            const Strings post = Cmds(vts->GetTitles()->GetPgcs()->post);
            if (r.next[t] == 0) {
                EXPECT_EQ(post.size(), 2u) << t;
                continue;
            }
            // A page is told the album's button to light: B's is its group's
            // (the first), C's the second.
            const std::size_t last = r.next[t] < 0 ? 3 : 2;
            ASSERT_EQ(post.size(), last + 1) << t;
            if (r.next[t] < 0) {
                EXPECT_EQ(post[2], Set(12, t * 1024)) << t;
            }
            // Another title set is reached through a VMG menu PGC.
            EXPECT_EQ(post[last].substr(0, 6), "30 08 ") << post[last];  // CallSS, resume cell 1
            EXPECT_EQ(post[last].substr(12), "01 c0 00 00") << post[last];
            LDvdPgc* via = Target(dvd, post[last]);
            ASSERT_TRUE(via) << post[last];
            if (r.next[t] > 0)
                EXPECT_EQ(Cmds(via->pre), Strings{JumpTT(r.next[t])}) << t;
            else
                EXPECT_EQ(via, Pages(dvd)[0]) << t;
        }
    }
}

TEST_F(AuthorDvd, MenuPagesButtonsAndTheirHighlight) {
    AddGroupAlbum(project, "One", "A", 1);
    AddGroupAlbum(project, "Two", "B", 1);
    CProjMenu& menu = project.GetMenu();
    menu.SetMenuType(CProjMenu::kMainPages);
    CProjMenuPage* page = menu.GetPageAt(0);
    ASSERT_EQ(page->GetButtonCount(), 3);  // two albums and play all
    // A second page of one button that goes back to the first page with its
    // second button lit.
    CProjMenuPage* second = menu.AddPage(CProjMenuPage::kMainPage, 0);
    for (int k = 0; k < second->GetItemCount(); ++k)
        second->GetItem(k)->SetHidden(TRUE);
    second->GetItemOfKind(CProjMenuPageItem::kPreviousPage, 0)->SetHidden(FALSE);
    second->GetItemOfKind(CProjMenuPageItem::kPreviousPage, 0)
        ->SetAction(CProjMenu::kActionMainPage, 0, 1);
    second->SetDuration(0);
    ASSERT_EQ(second->GetButtonCount(), 1);
    author.SetHighlightEntry(0xF1F000, 3);
    ASSERT_TRUE(Prepare());
    LDvd& dvd = *author.GetDisc();
    std::vector<LDvdPgc*> pages = Pages(dvd);
    ASSERT_EQ(pages.size(), 2u);

    for (LDvdPgc* p : pages) {
        EXPECT_EQ(Cmds(p->pre), (Strings{Set(13, 0), "46 50 00 00 00 0c 0c 0d",
                                         Set(12, 0)}));  // keep a lit button
        EXPECT_EQ(p->userOps, 0x01FCFFE0u);
        EXPECT_EQ(p->FirstCell()->stillTime, 255);  // still pages without music
        EXPECT_EQ(p->post, nullptr);
        // Pixel kind 3: selection colour 0 and action colour 1, both opaque.
        for (int set = 0; set < 3; ++set) {
            const uint8_t* hl = p->GetHighlightColours() + 16 * set;
            EXPECT_EQ(hl[3], 0);
            EXPECT_EQ(hl[7], 15);
            EXPECT_EQ(hl[11], 1);
            EXPECT_EQ(hl[15], 15);
            EXPECT_EQ(hl[0] | hl[1] | hl[2] | hl[4] | hl[8] | hl[12], 0);
        }
    }

    // Buttons form a ring; a lone button has no neighbours.
    std::vector<LDvdBtn*> ring;
    for (LLinkedList* b = pages[0]->buttons; b; b = b->Next())
        ring.push_back(static_cast<LDvdBtn*>(b));
    ASSERT_EQ(ring.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        LDvdBtn* prev = ring[(i + 2) % 3];
        LDvdBtn* next = ring[(i + 1) % 3];
        EXPECT_EQ(ring[i]->neighbours[0], prev->name);
        EXPECT_EQ(ring[i]->neighbours[2], prev->name);
        EXPECT_EQ(ring[i]->neighbours[1], next->name);
        EXPECT_EQ(ring[i]->neighbours[3], next->name);
        EXPECT_EQ(ring[i]->colourSet, 1);
    }
    LDvdBtn* lone = pages[1]->buttons;
    ASSERT_TRUE(lone);
    EXPECT_EQ(lone->Next(), nullptr);
    for (const std::string& n : lone->neighbours)
        EXPECT_EQ(n, "");

    // An album button presets the streams and jumps to its title; the page
    // button lights the asked button on arrival.
    const std::pair<LDvdBtn*, Strings> actions[] = {
        {ring[0], {Set(8, 0), Set(9, 0), JumpTT(1)}},
        {ring[1], {Set(8, 0), Set(9, 0), JumpTT(2)}},
        {lone, {Set(12, 2048), LinkPgcn(Number(pages[0]))}},
    };
    for (const auto& [button, want] : actions) {
        const Strings cmd = Cmds(button->GetCmd());
        ASSERT_EQ(cmd.size(), 1u);
        EXPECT_EQ(cmd[0].substr(0, 6), "20 04 ");
        LDvdPgc* action = Target(dvd, cmd[0]);
        ASSERT_TRUE(action) << cmd[0];
        EXPECT_EQ(Cmds(action->pre), want);
    }
}

TEST_F(AuthorDvd, APageWithMusicLoopsAndOneOfNoTimeIsStill) {
    AddGroupAlbum(project, "One", "A", 1);
    CProjMenu& menu = project.GetMenu();
    menu.SetMenuType(CProjMenu::kMainPages);
    const fs::path song = streams / "song.wav";
    pixvane::test::FfmpegOnce("-f lavfi -i sine=frequency=440:duration=1", song);
    CProjMenuPage* looping = menu.GetPageAt(0);
    looping->GetMusic().SetFile(song.string(), TRUE);
    ASSERT_TRUE(looping->GetMusic().IsValid());
    CProjMenuPage* still = menu.AddPage(CProjMenuPage::kMainPage, 0);
    still->GetMusic().SetFile(song.string(), TRUE);
    still->SetDuration(0);  // music or not, no time means a still
    ASSERT_TRUE(Prepare());
    std::vector<LDvdPgc*> pages = Pages(*author.GetDisc());
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]->FirstCell()->stillTime, 0);
    EXPECT_EQ(Cmds(pages[0]->post), Strings{LinkPgcn(Number(pages[0]))});
    EXPECT_EQ(pages[1]->FirstCell()->stillTime, 255);
    EXPECT_EQ(pages[1]->post, nullptr);
}

TEST_F(AuthorDvd, ProgressRunsOnceThroughAndACancelOrFailureLeavesNoDisc) {
    MakeStreams();
    AddGroupAlbum(project, "One", "A", 1);
    AddGroupAlbum(project, "Two", "B", 1);
    project.GetMenu().SetMenuType(CProjMenu::kMainPages);
    const fs::path disc = out / "disc";
    auto leftovers = [&] {
        Strings names;
        for (const char* n : {"VIDEO_TS", "AUDIO_TS", "DATA"})
            if (fs::exists(disc / n))
                names.push_back(n);
        return names;
    };
    {
        Progress cancel(40);
        CAuthorDVD a(BuildSettings(project));
        CAssetMap cache(&project, 1);
        Record(cache);
        ASSERT_TRUE(a.Prepare(&project, &cache, 1));
        EXPECT_FALSE(a.Write(&cancel));
        EXPECT_GE(cancel.values.back(), 40);
        EXPECT_EQ(leftovers(), Strings{});
    }
    {
        // A menu stream that cannot be read.
        CAuthorDVD a(BuildSettings(project));
        CAssetMap cache(&project, 1);
        Record(cache);
        cache.SetMenuStream(project.GetMenu().GetPageAt(0), (streams / "gone.mpg").string());
        ASSERT_TRUE(a.Prepare(&project, &cache, 1));
        Progress p;
        EXPECT_FALSE(a.Write(&p));
        EXPECT_EQ(leftovers(), Strings{});
    }
    Progress p;
    ASSERT_TRUE(Prepare());
    ASSERT_TRUE(author.Write(&p));
    EXPECT_EQ(leftovers(), (Strings{"VIDEO_TS", "AUDIO_TS"}));
    EXPECT_TRUE(fs::is_empty(disc / "AUDIO_TS"));
    EXPECT_TRUE(fs::exists(disc / "VIDEO_TS" / "VIDEO_TS.IFO"));
    // Every value once, never going back; preparing takes the first quarter.
    ASSERT_FALSE(p.values.empty());
    for (std::size_t i = 1; i < p.values.size(); ++i)
        EXPECT_LT(p.values[i - 1], p.values[i]) << i;
    EXPECT_NE(std::find(p.values.begin(), p.values.end(), 25), p.values.end());
    // (The library keeps a share for title-set menus, which this disc has
    // none of, so the values stop short of 100.)
    EXPECT_GT(p.values.back(), 25);
    EXPECT_LE(p.values.back(), 100);
}

// A disc of fewer albums written where a larger one was leaves only its own
// title sets: a player would not see the others, but a burn takes the folder
// whole.
TEST_F(AuthorDvd, ASmallerDiscLeavesNoTitleSetOfTheEarlierOne) {
    MakeStreams();
    for (const char* name : {"A", "B", "C"})
        AddGroupAlbum(project, name, name, 1);
    ASSERT_TRUE(Prepare());
    ASSERT_TRUE(author.Write(nullptr)) << author.GetError();
    const fs::path videoTs = out / "disc" / "VIDEO_TS";
    ASSERT_TRUE(fs::exists(videoTs / "VTS_03_1.VOB"));

    CProject smaller;
    smaller.GetBurnInfo().SetOutputPath((out / "disc").string());
    AddGroupAlbum(smaller, "A", "A", 1);
    CAuthorDVD writer(BuildSettings(smaller));
    CAssetMap cache(&smaller, 1);
    cache.SetProgramStream(smaller.GetAlbum(0), title);
    ASSERT_TRUE(writer.Prepare(&smaller, &cache, 1));
    ASSERT_TRUE(writer.Write(nullptr)) << writer.GetError();
    Strings names;
    for (const auto& e : fs::directory_iterator(videoTs))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Strings{"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VTS_01_0.BUP", "VTS_01_0.IFO",
                              "VTS_01_1.VOB"}));
}

TEST_F(AuthorDvd, SourceFilesAreCopiedUnderDosNamesPerGroup) {
    MakeStreams();
    const fs::path src = streams / "src";
    fs::create_directories(src / "b");
    for (const char* f : {"Beach day.jpeg", "b/Beach day.jpeg", "clip.mpg"})
        pixvane::test::WriteFileBytes(src / f, std::string("content of ") + f);
    CAlbum* a = AddGroupAlbum(project, "Holidays 2020", "A", 0);
    a->InsertPictureFile((src / "Beach day.jpeg").string(), -1);
    a->InsertPictureFile((src / "b/Beach day.jpeg").string(), -1);
    CVideo clip((src / "clip.mpg").string());
    a->InsertItemAsSlide(&clip, -1);
    AddGroupAlbum(project, "Holidays 2021", "B", 0)
        ->InsertPictureFile((src / "Beach day.jpeg").string(), -1);
    // An unnamed group gets a folder of its own, not the data folder itself.
    AddGroupAlbum(project, "", "C", 0)->InsertPictureFile((src / "clip.mpg").string(), -1);
    const fs::path data = out / "disc" / "DATA";

    struct Row {
        int level;
        std::vector<std::pair<std::string, std::string>> files;  // copy, source
    } rows[] = {
        {1,
         {{"HOLIDAYS/BEACH_DA.JPE", "Beach day.jpeg"},
          {"HOLIDAYS/BEACH_D1.JPE", "b/Beach day.jpeg"},
          {"HOLIDAY1/BEACH_DA.JPE", "Beach day.jpeg"},
          {"_/CLIP.MPG", "clip.mpg"}}},
        {2,
         {{"HOLIDAYS/BEACH_DA.JPE", "Beach day.jpeg"},
          {"HOLIDAYS/BEACH_D1.JPE", "b/Beach day.jpeg"},
          {"HOLIDAYS/CLIP.MPG", "clip.mpg"},
          {"HOLIDAY1/BEACH_DA.JPE", "Beach day.jpeg"},
          {"_/CLIP.MPG", "clip.mpg"}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.level);
        fs::remove_all(out / "disc");
        DiscBuildSettings copies = BuildSettings(project);
        copies.sourceCopies = r.level;
        CAuthorDVD writer(copies);
        CAssetMap cache(&project, 1);
        Record(cache);
        ASSERT_TRUE(writer.Prepare(&project, &cache, 1));
        ASSERT_TRUE(writer.Write(nullptr));
        std::set<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(data))
            if (e.is_regular_file())
                found.insert(fs::relative(e.path(), data).string());
        std::set<std::string> want;
        for (const auto& [copy, source] : r.files) {
            want.insert(copy);
            EXPECT_EQ(pixvane::test::ReadFileBytes(data / copy),
                      pixvane::test::ReadFileBytes(src / source))
                << copy;
        }
        EXPECT_EQ(found, want);
    }

    // A source that is gone fails the write, and leaves no disc.
    fs::remove_all(out / "disc");
    fs::remove(src / "clip.mpg");
    DiscBuildSettings copies = BuildSettings(project);
    copies.sourceCopies = 2;
    CAuthorDVD failing(copies);
    CAssetMap cache(&project, 1);
    Record(cache);
    ASSERT_TRUE(failing.Prepare(&project, &cache, 1));
    EXPECT_FALSE(failing.Write(nullptr));
    EXPECT_FALSE(fs::exists(data));
    EXPECT_FALSE(fs::exists(out / "disc" / "VIDEO_TS" / "VIDEO_TS.IFO"));
    EXPECT_FALSE(fs::exists(out / "disc" / "AUDIO_TS"));
}
