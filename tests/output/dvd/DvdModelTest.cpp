// Model objects: entry PGCs, language units, cells in time order, buttons.
#include <gtest/gtest.h>

#include <string>

#include "output/dvd/Dvd.h"

namespace {

// Each row gets a fresh LDvdTitle, so the second AddPgc is judged against the first id alone. In
// kind 2, id 3 twice is refused, while 3 then 7 passes. An id of 0 beside an entry passes in kinds
// 1 and 2 but gives DVDERR_TITLE_ENTRY in kind 3.
TEST(DvdModel, EntryPgcsAreRefusedTwiceAndTitlesOnlyTakeId2) {
    struct Case {
        const char* name;
        int kind;
        int first, second;
        int error;
    } cases[] = {
        {"two root menus in a set", 2, 3, 3, DVDERR_ENTRY_TWICE},
        {"root and chapter menu in a set", 2, 3, 7, 0},
        {"plain PGCs in a set", 2, 0, 2, 0},
        {"title menu and another entry in the VMG", 1, 2, 3, DVDERR_ENTRY_TWICE},
        {"title menu and a plain PGC in the VMG", 1, 2, 0, 0},
        {"a title PGC with id 0", 3, 2, 0, DVDERR_TITLE_ENTRY},
        {"two title PGCs", 3, 2, 2, 0},
    };
    for (const Case& c : cases) {
        LDvdTitle unit(c.kind, nullptr, nullptr);
        // Starting at 1 shows that AddPgc itself writes the 0 on success.
        int err = 1;
        ASSERT_NE(unit.AddPgc(c.first, &err), nullptr) << c.name;
        EXPECT_EQ(err, 0);
        LDvdPgc* p = unit.AddPgc(c.second, &err);
        EXPECT_EQ(err, c.error) << c.name;
        EXPECT_EQ(p == nullptr, c.error != 0) << c.name;
        // A refused PGC must leave no trace in the list, so the count stays at 1.
        EXPECT_EQ(unit.pgcs->Count(), c.error ? 1 : 2) << c.name;
        if (p) {
            EXPECT_EQ(p->domain, c.kind);
        }
    }
}

TEST(DvdModel, LanguageUnitsAreFoundByTheirExactCode) {
    LDvd dvd;
    LDvdTitle* en = dvd.GetLanguageUnit(nullptr);
    EXPECT_STREQ(en->lang, "en");
    EXPECT_EQ(dvd.GetLanguageUnit("en"), en);
    // No case folding on lookup, but a new unit's code is lower-cased.
    LDvdTitle* de = dvd.GetLanguageUnit("DE");
    EXPECT_NE(de, en);
    EXPECT_STREQ(de->lang, "de");
    // The unit made for "DE" is stored as "de", so asking for "DE" again misses it and adds
    // another.
    EXPECT_NE(dvd.GetLanguageUnit("DE"), de);
    // Without a code, a unit is made every time unless one has the blank code.
    EXPECT_NE(dvd.GetLanguageUnit(nullptr), en);
    // The four are "en", the two made for "DE", and the one from the last call without a code.
    EXPECT_EQ(dvd.GetMenuUnits()->Count(), 4);
}

TEST(DvdModel, CellsStayInTimeOrderAndPgcsTakeEachOnce) {
    LDvdTrack track("t.mpg");
    // The track already has a cell at 0.0. This pointer keeps naming that cell after an earlier
    // one takes the head of the list.
    LDvdCell* first = track.GetCells();
    track.AddCell(new LDvdCell(&track, 20.0, DVD_CELL_CHAPTER));
    track.AddCell(new LDvdCell(&track, 10.0, DVD_CELL_PROGRAM));
    // A start before 0.0 has to become the new head, not just land somewhere behind it.
    LDvdCell* earliest = new LDvdCell(&track, -1.0, 0);
    track.AddCell(earliest);
    ASSERT_EQ(track.GetCells(), earliest);
    double starts[4];
    int i = 0;
    for (LDvdCell* c = track.GetCells(); c; c = static_cast<LDvdCell*>(c->Next()))
        starts[i++] = c->start;
    EXPECT_EQ(i, 4);
    EXPECT_EQ(starts[0], -1.0);
    EXPECT_EQ(starts[1], 0.0);
    EXPECT_EQ(starts[2], 10.0);
    EXPECT_EQ(starts[3], 20.0);

    LDvdPgc pgc(2, nullptr, DVD_DOMAIN_TITLE);
    // The cell after 0.0 is the one at 10.0, although 20.0 was added first.
    LDvdCell* ten = static_cast<LDvdCell*>(first->Next());
    pgc.AddCells(ten, false);
    // With following cells: stops at the first cell already played.
    pgc.AddCells(first, true);
    // Only the 0.0 cell was added by the second call: the 10.0 cell was already in, which also
    // kept 20.0 out. Numbers follow the order of adding, not of time.
    EXPECT_EQ(pgc.GetCellCount(), 2);
    EXPECT_EQ(pgc.GetCellNumber(ten), 1);
    EXPECT_EQ(pgc.GetCellNumber(first), 2);
    pgc.AddCells(ten, true);
    EXPECT_EQ(pgc.GetCellCount(), 2);
    // A cell command is made once per cell.
    EXPECT_EQ(pgc.AddCellCmd(ten), pgc.AddCellCmd(ten));
    EXPECT_EQ(pgc.GetCmdCount(), 1);
}

TEST(DvdModel, ButtonsPalettesAndColourSets) {
    LDvdPgc page(0, nullptr, DVD_DOMAIN_VMGM);
    LDvdBtn* a = page.AddButton(nullptr);
    LDvdBtn* named = page.AddButton("play");
    LDvdBtn* b = page.AddButton("");
    LDvdBtn* c = page.AddButton(nullptr);
    // One counter for the process, so numbers follow on from the first.
    ASSERT_EQ(a->name.rfind("__BTN_", 0), 0u);
    // The number starts after the six characters of "__BTN_". Reading it keeps the test
    // independent of buttons made earlier in the process.
    const int n = std::stoi(a->name.substr(6));
    EXPECT_EQ(named->name, "play");
    // An empty name counts as no name, and "play" used up no number, so this button follows
    // directly on the first.
    EXPECT_EQ(b->name, "__BTN_" + std::to_string(n + 1));
    EXPECT_EQ(c->name, "__BTN_" + std::to_string(n + 2));
    EXPECT_EQ(a->GetCmd()->GetDomain(), DVD_DOMAIN_VMGM);
    EXPECT_EQ(a->GetCmd()->GetListKind(), DVD_CMD_BUTTON);

    EXPECT_FALSE(a->SetColourSet(0));
    EXPECT_FALSE(a->SetColourSet(4));
    EXPECT_EQ(a->colourSet, 1);
    EXPECT_TRUE(a->SetColourSet(3));

    uint32_t colours[20];
    for (int i = 0; i < 20; ++i)
        colours[i] = 0x010101u * i;
    // Twenty colours are offered and sixteen taken; the last one kept is 15 * 0x010101 = 0x0F0F0F.
    EXPECT_EQ(page.SetPalette(colours, 20), 16);
    EXPECT_EQ(page.palette[15], 0x0F0F0Fu);
}

TEST(DvdModel, MenuPgcsAreNumberedAcrossLanguageUnits) {
    LDvd dvd;
    int err;
    LDvdTitle* en = dvd.GetLanguageUnit("en");
    LDvdTitle* fr = dvd.GetLanguageUnit("fr");
    LDvdPgc* e1 = en->AddPgc(0, &err);
    LDvdPgc* f1 = fr->AddPgc(0, &err);
    LDvdPgc* e2 = en->AddPgc(2, &err);
    EXPECT_EQ(e1->GetNumber(), 1);
    EXPECT_EQ(e2->GetNumber(), 2);
    // The French PGC was made second but is numbered third, because all of the English unit's PGCs
    // are counted before the next unit's.
    EXPECT_EQ(f1->GetNumber(), 3);
    // Asking twice must give the same object, not a new one for each call.
    EXPECT_EQ(dvd.GetFirstPlayPgc(), dvd.GetFirstPlayPgc());
    EXPECT_EQ(dvd.GetFirstPlayPgc()->domain, DVD_DOMAIN_FP);
}

}  // namespace
