// Navigation commands: the bytes of every kind, the refusals, and targets
// named by object that are looked up when the command is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "output/dvd/Dvd.h"

namespace {

// Formats the 8 bytes of a command as upper-case hex pairs with one space between them, the form
// the expected strings of the tables use.
std::string Hex(const uint8_t* b) {
    std::string s;
    // The longest piece is a space, two digits and the terminator, which fills the four chars
    // exactly.
    char buf[4];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
        s += buf;
    }
    return s;
}

// Turns a command into something EXPECT_EQ can compare and print. The buffer is read only when
// Resolve returned true, so it may start uninitialised; the word given for a failure can't equal
// any hex string.
std::string Resolved(const LDvdCmd& c) {
    uint8_t b[8];
    return c.Resolve(b) ? Hex(b) : "unresolved";
}

// Fills a compare in one expression. As the case names show, op 1 is ==, 3 is >= and 4 is >.
LDvdCompare Cmp(int reg, int kind, int operand, int op) {
    LDvdCompare c;
    c.reg = reg;
    c.kind = kind;
    c.operand = operand;
    c.op = op;
    return c;
}

// One row of a table test: the domain the command is built for, and a setter call whose bool says
// whether the command accepted the operands. The refusal table leaves bytes at its default, since
// all its rows share one expected result.
struct Case {
    const char* name;
    int domain;
    std::function<bool(LDvdCmd&)> set;
    const char* bytes = "";
};

// Each row runs on a fresh command, so a field left over from another kind can't hide a wrong
// byte.
TEST(DvdCmd, EveryKindEncodesToTheStandardLayout) {
    // The same compare lands in different places by command kind. For a link, registers 15 and 13
    // go to bytes 3 and 5 (0F, 0D); for a jump they go to bytes 6 and 7, because a jump keeps its
    // target in the middle bytes.
    const LDvdCompare eqReg = Cmp(15, DVD_OPND_GPRM, 13, 1);
    // 300 is 01 2C in hex and needs the two operand bytes of a link. An immediate operand also
    // sets the top bit of byte 1, which turns 24 into A4.
    const LDvdCompare eqImm = Cmp(15, DVD_OPND_IMM, 300, 1);
    // In the rows below, the high digit of byte 1 is the op plus one: 2 for ==, 4 for >= and 5 for
    // >.
    const LDvdCompare gtReg = Cmp(12, DVD_OPND_GPRM, 13, 4);
    const LDvdCompare geSprm = Cmp(1, DVD_OPND_SPRM, 2, 3);
    LDvdLink pgcn12;
    pgcn12.type = 0;
    pgcn12.number = 12;
    // The number 12 is set on purpose although a resume has no target: the expected last byte is
    // 10, not 0C, so the number must not leak into the command. Button 2 still shows up, as 08.
    LDvdLink resume;
    resume.type = 4;
    resume.number = 12;
    resume.button = 2;
    // Worked values behind the strings: a link button sits two bits up, so button 2 gives 08, and
    // part 300 with button 1 gives 04 | 01 and 2C. A highlight value carries its button in the top
    // six bits, so 2048 (2 * 1024) is button 2. SetSTN marks each stream it changes with 80, so
    // sub-picture 66 becomes C2, while -1 leaves the byte 00. From a title, JumpSS turns into
    // CallSS (08 in byte 1), and its second argument is then the resume cell instead of a title
    // set.
    const Case cases[] = {
        {"LinkPGCN", DVD_DOMAIN_VMGM, [](LDvdCmd& c) { return c.SetLinkPgcn(5, nullptr); },
         "20 04 00 00 00 00 00 05"},
        {"LinkPGCN if g15 == g13", DVD_DOMAIN_VMGM,
         [&](LDvdCmd& c) { return c.SetLinkPgcn(5, &eqReg); }, "20 24 00 0F 00 0D 00 05"},
        {"LinkPGCN if g15 == 300", DVD_DOMAIN_VMGM,
         [&](LDvdCmd& c) { return c.SetLinkPgcn(5, &eqImm); }, "20 A4 00 0F 01 2C 00 05"},
        {"LinkPGN button 2", DVD_DOMAIN_TITLE,
         [](LDvdCmd& c) { return c.SetLinkPgn(3, 2, nullptr); }, "20 06 00 00 00 00 08 03"},
        {"LinkCN", DVD_DOMAIN_VTSM, [](LDvdCmd& c) { return c.SetLinkCn(7, 0, nullptr); },
         "20 07 00 00 00 00 00 07"},
        {"LinkPTTN 300 button 1", DVD_DOMAIN_TITLE,
         [](LDvdCmd& c) { return c.SetLinkPttn(300, 1, nullptr); }, "20 05 00 00 00 00 05 2C"},
        {"JumpTT", DVD_DOMAIN_VMGM, [](LDvdCmd& c) { return c.SetJumpTitle(5, nullptr); },
         "30 02 00 00 00 05 00 00"},
        {"JumpTT if g15 == g13", DVD_DOMAIN_FP,
         [&](LDvdCmd& c) { return c.SetJumpTitle(2, &eqReg); }, "30 22 00 00 00 02 0F 0D"},
        {"JumpVTS_TT", DVD_DOMAIN_VTSM, [](LDvdCmd& c) { return c.SetJumpTitle(3, nullptr); },
         "30 03 00 00 00 03 00 00"},
        {"JumpVTS_PTT", DVD_DOMAIN_TITLE,
         [](LDvdCmd& c) { return c.SetJumpVtsPtt(2, 258, nullptr); }, "30 05 01 02 00 02 00 00"},
        {"JumpSS first play", DVD_DOMAIN_VMGM,
         [](LDvdCmd& c) { return c.SetJumpSS(DVD_SS_FIRST_PLAY, 0, 0, nullptr); },
         "30 06 00 00 00 00 00 00"},
        {"JumpSS VMG title menu", DVD_DOMAIN_FP,
         [](LDvdCmd& c) { return c.SetJumpSS(DVD_SS_VMG_TITLE_MENU, 0, 0, nullptr); },
         "30 06 00 00 00 42 00 00"},
        {"JumpSS root menu of set 2", DVD_DOMAIN_FP,
         [](LDvdCmd& c) { return c.SetJumpSS(DVD_SS_VTS_ROOT_MENU, 2, 1, nullptr); },
         "30 06 00 01 02 83 00 00"},
        {"JumpSS chapter menu", DVD_DOMAIN_VMGM,
         [](LDvdCmd& c) { return c.SetJumpSS(DVD_SS_VTS_CHAPTER_MENU, 1, 4, nullptr); },
         "30 06 00 04 01 87 00 00"},
        {"JumpSS VMG PGC", DVD_DOMAIN_VTSM,
         [](LDvdCmd& c) { return c.SetJumpSS(DVD_SS_VMG_PGC, 0, 3, nullptr); },
         "30 06 00 03 00 C0 00 00"},
        {"CallSS VMG title menu", DVD_DOMAIN_TITLE,
         [](LDvdCmd& c) { return c.SetJumpSS(DVD_SS_VMG_TITLE_MENU, 4, 0, nullptr); },
         "30 08 00 00 04 42 00 00"},
        {"CallSS VMG PGC", DVD_DOMAIN_TITLE,
         [](LDvdCmd& c) { return c.SetJumpSS(DVD_SS_VMG_PGC, 1, 3, nullptr); },
         "30 08 00 03 01 C0 00 00"},
        {"SetSTN from registers", DVD_DOMAIN_TITLE,
         [](LDvdCmd& c) { return c.SetStn(DVD_OPND_GPRM, 8, 9, -1, nullptr, nullptr); },
         "41 00 00 88 89 00 00 00"},
        {"SetSTN immediate", DVD_DOMAIN_VTSM,
         [](LDvdCmd& c) { return c.SetStn(DVD_OPND_IMM, 1, 66, 1, nullptr, nullptr); },
         "51 00 00 81 C2 81 00 00"},
        {"SetGPRM add 1", DVD_DOMAIN_TITLE,
         [](LDvdCmd& c) { return c.SetGprm(15, 2, DVD_OPND_IMM, 1, nullptr, nullptr); },
         "73 00 00 0F 00 01 00 00"},
        {"SetGPRM mov register", DVD_DOMAIN_TITLE,
         [](LDvdCmd& c) { return c.SetGprm(13, 0, DVD_OPND_GPRM, 14, nullptr, nullptr); },
         "61 00 00 0D 00 0E 00 00"},
        {"SetGPRM mov SPRM", DVD_DOMAIN_VMGM,
         [](LDvdCmd& c) { return c.SetGprm(3, 0, DVD_OPND_SPRM, 8, nullptr, nullptr); },
         "61 00 00 03 00 88 00 00"},
        {"SetGPRM and with LinkPGCN", DVD_DOMAIN_VMGM,
         [&](LDvdCmd& c) { return c.SetGprm(2, 8, DVD_OPND_IMM, 0xFF00, nullptr, &pgcn12); },
         "79 04 00 02 FF 00 00 0C"},
        {"SetGPRM if g1 >= SPRM 2", DVD_DOMAIN_VMGM,
         [&](LDvdCmd& c) { return c.SetGprm(3, 0, DVD_OPND_IMM, 7, &geSprm, nullptr); },
         "71 40 01 03 00 07 00 82"},
        {"SetGPRM with RSM button 2", DVD_DOMAIN_TITLE,
         [&](LDvdCmd& c) { return c.SetGprm(0, 0, DVD_OPND_IMM, 0, nullptr, &resume); },
         "71 01 00 00 00 00 08 10"},
        {"SetGPRM compare wins over link", DVD_DOMAIN_VMGM,
         [&](LDvdCmd& c) { return c.SetGprm(3, 0, DVD_OPND_IMM, 7, &geSprm, &pgcn12); },
         "71 40 01 03 00 07 00 82"},
        {"SetGPRM xor", DVD_DOMAIN_FP,
         [](LDvdCmd& c) { return c.SetGprm(4, 10, DVD_OPND_GPRM, 5, nullptr, nullptr); },
         "6B 00 00 04 00 05 00 00"},
        {"SetHL_BTNN immediate", DVD_DOMAIN_VMGM,
         [](LDvdCmd& c) { return c.SetHlBtn(DVD_OPND_IMM, 2048, nullptr, nullptr); },
         "56 00 00 00 08 00 00 00"},
        {"SetHL_BTNN if g12 > g13", DVD_DOMAIN_VMGM,
         [&](LDvdCmd& c) { return c.SetHlBtn(DVD_OPND_GPRM, 12, &gtReg, nullptr); },
         "46 50 00 00 00 0C 0C 0D"},
    };
    for (const Case& k : cases) {
        // The domain is fixed at construction because the setters choose the opcode by it:
        // SetJumpTitle gives 30 02 in the VMG and 30 03 inside a title set.
        LDvdCmd cmd(k.domain, DVD_CMD_PRE);
        // ASSERT ends the whole test here, as the bytes of a refused command would say nothing
        // about the encoding.
        ASSERT_TRUE(k.set(cmd)) << k.name;
        EXPECT_EQ(Resolved(cmd), k.bytes) << k.name;
    }
}

// Every refusal must be free of side effects: a setter that checks its operands only after it has
// begun to store them would fail here.
TEST(DvdCmd, RefusedOperandsAndDomainsLeaveTheCommandAsItWas) {
    // General registers run from 0 to 15, so 16 is the first bad one.
    const LDvdCompare badReg = Cmp(16, DVD_OPND_GPRM, 1, 1);
    // An immediate of 16 is refused in a jump although a link takes 300: the jump has only the
    // short compare fields in its last two bytes.
    const LDvdCompare bigJumpImm = Cmp(1, DVD_OPND_IMM, 16, 1);
    // A DVD menu has at most 36 buttons. The bad button sits in the attached link, not in the
    // highlight command itself, so the command must check its link as well.
    LDvdLink badButton;
    badButton.type = 2;
    badButton.number = 1;
    badButton.button = 37;
    // Many rows are the near miss of an accepted row above. LinkPTTN works in a title but not in
    // the VMG, a VMG PGC can be reached from a set's menu but not from the VMG, and an SPRM may be
    // moved into a register but not added. Sub-picture 66 passes while 40 does not, and angles
    // count from 1.
    const Case cases[] = {
        {"LinkPGCN in first play", DVD_DOMAIN_FP,
         [](LDvdCmd& c) { return c.SetLinkPgcn(1, nullptr); }},
        {"LinkPGCN 1000", DVD_DOMAIN_VMGM, [](LDvdCmd& c) { return c.SetLinkPgcn(1000, nullptr); }},
        {"LinkPGN button 37", DVD_DOMAIN_TITLE,
         [](LDvdCmd& c) { return c.SetLinkPgn(1, 37, nullptr); }},
        {"LinkPTTN outside titles", DVD_DOMAIN_VMGM,
         [](LDvdCmd& c) { return c.SetLinkPttn(1, 0, nullptr); }},
        {"JumpTT 100", DVD_DOMAIN_VMGM, [](LDvdCmd& c) { return c.SetJumpTitle(100, nullptr); }},
        {"JumpVTS_PTT in the VMG", DVD_DOMAIN_VMGM,
         [](LDvdCmd& c) { return c.SetJumpVtsPtt(1, 1, nullptr); }},
        {"first play from first play", DVD_DOMAIN_FP,
         [](LDvdCmd& c) { return c.SetJumpSS(DVD_SS_FIRST_PLAY, 0, 0, nullptr); }},
        {"VMG title menu from the VMG", DVD_DOMAIN_VMGM,
         [](LDvdCmd& c) { return c.SetJumpSS(DVD_SS_VMG_TITLE_MENU, 0, 0, nullptr); }},
        {"VMG PGC from the VMG", DVD_DOMAIN_VMGM,
         [](LDvdCmd& c) { return c.SetJumpSS(DVD_SS_VMG_PGC, 0, 1, nullptr); }},
        {"root menu from a set's menu", DVD_DOMAIN_VTSM,
         [](LDvdCmd& c) { return c.SetJumpSS(DVD_SS_VTS_ROOT_MENU, 1, 1, nullptr); }},
        {"SetSTN in the VMG", DVD_DOMAIN_VMGM,
         [](LDvdCmd& c) { return c.SetStn(DVD_OPND_IMM, 1, -1, -1, nullptr, nullptr); }},
        {"SetSTN from SPRMs", DVD_DOMAIN_TITLE,
         [](LDvdCmd& c) { return c.SetStn(DVD_OPND_SPRM, 1, -1, -1, nullptr, nullptr); }},
        {"SetSTN audio 8", DVD_DOMAIN_TITLE,
         [](LDvdCmd& c) { return c.SetStn(DVD_OPND_IMM, 8, -1, -1, nullptr, nullptr); }},
        {"SetSTN sub-picture 40", DVD_DOMAIN_TITLE,
         [](LDvdCmd& c) { return c.SetStn(DVD_OPND_IMM, -1, 40, -1, nullptr, nullptr); }},
        {"SetSTN angle 0", DVD_DOMAIN_TITLE,
         [](LDvdCmd& c) { return c.SetStn(DVD_OPND_IMM, -1, -1, 0, nullptr, nullptr); }},
        {"SetGPRM add SPRM", DVD_DOMAIN_VMGM,
         [](LDvdCmd& c) { return c.SetGprm(1, 2, DVD_OPND_SPRM, 3, nullptr, nullptr); }},
        {"SetGPRM swp immediate", DVD_DOMAIN_VMGM,
         [](LDvdCmd& c) { return c.SetGprm(1, 1, DVD_OPND_IMM, 3, nullptr, nullptr); }},
        {"SetGPRM into g16", DVD_DOMAIN_VMGM,
         [](LDvdCmd& c) { return c.SetGprm(16, 0, DVD_OPND_IMM, 3, nullptr, nullptr); }},
        {"SetGPRM from SPRM 24", DVD_DOMAIN_VMGM,
         [](LDvdCmd& c) { return c.SetGprm(1, 0, DVD_OPND_SPRM, 24, nullptr, nullptr); }},
        {"compare with g16", DVD_DOMAIN_VMGM,
         [&](LDvdCmd& c) { return c.SetLinkPgcn(1, &badReg); }},
        {"jump compare with 16", DVD_DOMAIN_VMGM,
         [&](LDvdCmd& c) { return c.SetJumpTitle(1, &bigJumpImm); }},
        {"link button 37", DVD_DOMAIN_VMGM,
         [&](LDvdCmd& c) { return c.SetHlBtn(DVD_OPND_IMM, 1024, nullptr, &badButton); }},
    };
    for (const Case& k : cases) {
        LDvdCmd cmd(k.domain, DVD_CMD_PRE);
        // The command first gets a valid content of its own, 1234 into register 7. An empty
        // command would not do, since a setter that clears the bytes before it refuses would then
        // go unnoticed. Moving an immediate into a register is accepted in every domain used by
        // the table.
        ASSERT_TRUE(cmd.SetGprm(7, 0, DVD_OPND_IMM, 0x1234, nullptr, nullptr));
        EXPECT_FALSE(k.set(cmd)) << k.name;
        // Still the seeded command, byte for byte, after the refusal.
        EXPECT_EQ(Resolved(cmd), "71 00 00 07 12 34 00 00") << k.name;
    }
}

// Two title sets of two and three titles, VMG and set menus, one track each.
class DvdCmdTargets : public ::testing::Test {
protected:
    // Builds the numbering the tests rely on. Titles 1 and 2 of the disc are in set 1, titles 3 to
    // 5 in set 2, so titles[1][2] is title 5 of the disc and title 3 of its set.
    void SetUp() override {
        vmgUnit = dvd.GetLanguageUnit(nullptr);
        int err;
        // Entry 0 gives the PGC no menu entry, so it can be reached by number only; the two PGCs
        // become numbers 1 and 2 of the unit.
        vmgPgc1 = vmgUnit->AddPgc(0, &err);
        vmgPgc2 = vmgUnit->AddPgc(0, &err);
        for (int s = 0; s < 2; ++s) {
            LDvdVTS* vts = dvd.AddVts();
            sets[s] = vts;
            // No file of this name is needed: the tests of this fixture resolve commands and never
            // prepare or write the disc.
            LDvdTrack* track = vts->AddTitleTrack("unused.mpg");
            // A new track already has a cell at time 0, so these two calls make three cells, at 0,
            // 5 and 9 seconds.
            track->AddCell(new LDvdCell(track, 5.0, DVD_CELL_PROGRAM));
            track->AddCell(new LDvdCell(track, 9.0, DVD_CELL_CHAPTER));
            // Two titles for the first set and three for the second. With unequal counts, a lookup
            // that mixes up the sets gives a wrong number.
            for (int t = 0; t < 2 + s; ++t) {
                LDvdTitle* title = vts->AddTitle();
                titles[s][t] = title;
                LDvdPgc* p = title->AddPgc(2, &err);
                p->AddCells(track->GetCells(), true);
                titlePgcs[s][t] = p;
            }
            // Entry 3 is the root menu.
            setMenus[s] = vts->GetLanguageUnit("en")->AddPgc(3, &err);
        }
    }

    // The pointers below lead into this disc. gtest builds a new fixture for each test, so titles
    // added by one test don't shift the numbers of another.
    LDvd dvd;
    LDvdTitle* vmgUnit = nullptr;
    LDvdPgc* vmgPgc1 = nullptr;
    LDvdPgc* vmgPgc2 = nullptr;
    LDvdVTS* sets[2] = {};
    // The first set has two titles only, so titles[0][2] and titlePgcs[0][2] stay null.
    LDvdTitle* titles[2][3] = {};
    LDvdPgc* titlePgcs[2][3] = {};
    LDvdPgc* setMenus[2] = {};
};

// One title has two numbers, and the domain of the command decides which is written: 2 + 3 = 5
// across the disc from the VMG, 3 within the set from the set's own menu.
TEST_F(DvdCmdTargets, TitlesResolveByDomain) {
    LDvdCmd fromVmg(DVD_DOMAIN_VMGM, DVD_CMD_PRE), fromSet(DVD_DOMAIN_VTSM, DVD_CMD_PRE);
    ASSERT_TRUE(fromVmg.JumpTitle(titles[1][2], nullptr));
    ASSERT_TRUE(fromSet.JumpTitle(titles[1][2], nullptr));
    EXPECT_EQ(Resolved(fromVmg), "30 02 00 00 00 05 00 00");
    EXPECT_EQ(Resolved(fromSet), "30 03 00 00 00 03 00 00");
    // Looked up at every write: a title added in front renumbers it.
    sets[1]->AddTitle();
    // The second set now has four titles, so the new one in a third set is number 2 + 4 + 1 = 7.
    LDvdTitle* extra = dvd.AddVts()->AddTitle();
    LDvdCmd toExtra(DVD_DOMAIN_FP, DVD_CMD_PRE);
    ASSERT_TRUE(toExtra.JumpTitle(extra, nullptr));
    EXPECT_EQ(Resolved(toExtra), "30 02 00 00 00 07 00 00");
}

// Covers lookups by object of PGCs, resume cells, title sets, programs and chapters, each checked
// against the position the fixture gave them.
TEST_F(DvdCmdTargets, PgcsCellsAndSetsResolveToTheirNumbers) {
    LDvdCmd link(DVD_DOMAIN_VMGM, DVD_CMD_BUTTON);
    ASSERT_TRUE(link.LinkPgc(vmgPgc2, nullptr));
    EXPECT_EQ(Resolved(link), "20 04 00 00 00 00 00 02");

    // Title PGCs are numbered across the titles of their set.
    LDvdCmd linkTitlePgc(DVD_DOMAIN_TITLE, DVD_CMD_POST);
    // Each of the three titles has one PGC, so the PGC of the third title is number 3.
    ASSERT_TRUE(linkTitlePgc.LinkPgc(titlePgcs[1][2], nullptr));
    EXPECT_EQ(Resolved(linkTitlePgc), "20 04 00 00 00 00 00 03");

    // A call from a title resumes at the named cell of the container.
    LDvdCell* second = static_cast<LDvdCell*>(sets[0]->GetTitleTracks()->GetCells()->Next());
    LDvdCmd call(DVD_DOMAIN_TITLE, DVD_CMD_POST);
    // The container says in which PGC the cell is counted. Both 02 bytes of the result are
    // lookups: byte 3 is the PGC in the VMG, byte 4 the resume cell.
    ASSERT_TRUE(call.JumpSS(DVD_SS_VMG_PGC, nullptr, titlePgcs[0][0], second, vmgPgc2, nullptr));
    EXPECT_EQ(Resolved(call), "30 08 00 02 02 C0 00 00");

    LDvdCmd root(DVD_DOMAIN_FP, DVD_CMD_PRE);
    // The set is given as an object and becomes 02 in byte 4. This call has no parameter for a
    // title number, and byte 3 comes out as 01.
    ASSERT_TRUE(root.JumpSS(DVD_SS_VTS_ROOT_MENU, sets[1], nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(Resolved(root), "30 06 00 01 02 83 00 00");

    // A set command whose link names a cell: program and chapter numbers.
    LDvdLink prog;
    // Type 1 asks for the program that starts at the item, type 3 for the chapter.
    prog.type = 1;
    prog.button = 1;
    prog.container = titlePgcs[0][0];
    prog.item = second;
    LDvdCmd setProg(DVD_DOMAIN_TITLE, DVD_CMD_PRE);
    ASSERT_TRUE(setProg.SetGprm(1, 0, DVD_OPND_IMM, 0, nullptr, &prog));
    // The first cell (time 0) and the 5 s cell start programs; 9 s is a chapter only.
    LDvdCell* third = static_cast<LDvdCell*>(second->Next());
    // The link is changed while setProg is still to be resolved. The expected bytes below hold
    // only if a command keeps its own copy of the link it was given.
    prog.item = third;
    prog.type = 3;
    LDvdCmd setChapter(DVD_DOMAIN_TITLE, DVD_CMD_PRE);
    ASSERT_TRUE(setChapter.SetGprm(1, 0, DVD_OPND_IMM, 0, nullptr, &prog));
    EXPECT_EQ(Resolved(setProg), "71 06 00 01 00 00 04 02");
    // Chapter 3 means that the 5 s cell counts as a chapter too, although it was added with the
    // program flag alone. The 04 is button 1 shifted by two bits.
    EXPECT_EQ(Resolved(setChapter), "71 05 00 01 00 00 04 03");
}

// A missing target is accepted by the setter and shows up only when the command is resolved, so a
// command can be set up before its target is known. A target that contradicts its container is
// refused at once.
TEST_F(DvdCmdTargets, TargetsThatCannotBeFoundDoNotResolve) {
    LDvdCmd noPgc(DVD_DOMAIN_TITLE, DVD_CMD_POST);
    // Both the resume cell and the PGC are null. The unresolved PGC alone must stop the command.
    ASSERT_TRUE(noPgc.JumpSS(DVD_SS_VMG_PGC, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(Resolved(noPgc), "unresolved");

    LDvdCmd noSet(DVD_DOMAIN_VMGM, DVD_CMD_PRE);
    ASSERT_TRUE(noSet.JumpSS(DVD_SS_VTS_ROOT_MENU, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(Resolved(noSet), "unresolved");

    // A menu language unit is no title.
    LDvdCmd unit(DVD_DOMAIN_VMGM, DVD_CMD_PRE);
    // The call compiles because language units and titles share the type LDvdTitle, so only the
    // lookup at resolve time can tell them apart.
    ASSERT_TRUE(unit.JumpTitle(vmgUnit, nullptr));
    EXPECT_EQ(Resolved(unit), "unresolved");

    // A cell outside the container is refused when the jump is set up.
    LDvdTrack other("other.mpg");
    LDvdCmd call(DVD_DOMAIN_TITLE, DVD_CMD_POST);
    // The PGC is valid here, which leaves the foreign cell as the only reason for the refusal.
    EXPECT_FALSE(
        call.JumpSS(DVD_SS_VMG_PGC, nullptr, titlePgcs[0][0], other.GetCells(), vmgPgc1, nullptr));
}

}  // namespace
