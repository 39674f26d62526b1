/*
 * Turns a short description into a complete disc: title sets, menus and the navigation commands
 * that tie them together. BuildDisc makes one title set per track, then the optional menu page,
 * then the ways back, and last the first-play commands; each step points at PGCs made by the ones
 * before, so the order can't be changed freely. The commands pass state through general registers:
 * 8 and 9 carry the stream choice from a menu action to the title, 12 the button to highlight. Any
 * refused PGC or command ends the build with false and leaves the disc partly filled.
 */
#include "tests/output/dvd/DvdDiscs.h"

#include "output/dvd/Dvd.h"

namespace dvdtest {
namespace {

LDvdCompare Cmp(int reg, int kind, int operand, int op) {
    LDvdCompare c;
    c.reg = reg;
    c.kind = kind;
    c.operand = operand;
    c.op = op;
    return c;
}

// Audio and sub-picture streams picked from GPRM 8 and 9, then cleared.
bool StreamRestore(LDvdPgc* p) {
    // Values out of range are replaced first: register 8 above 7 becomes 15, register 9 above 95
    // becomes 62. With 0 and 64, as a menu action sets them, neither compare holds and SetSTN
    // selects audio 0 and sub-picture 64. The registers may be cleared only after SetSTN has read
    // them, and the && chain adds the commands in exactly this order.
    LDvdCompare gt7 = Cmp(8, DVD_OPND_IMM, 7, 4), gt95 = Cmp(9, DVD_OPND_IMM, 95, 4);
    return p->AddPreCmd()->SetGprm(8, 0, DVD_OPND_IMM, 15, &gt7, nullptr) &&
           p->AddPreCmd()->SetGprm(9, 0, DVD_OPND_IMM, 62, &gt95, nullptr) &&
           p->AddPreCmd()->SetStn(DVD_OPND_GPRM, 8, 9, -1, nullptr, nullptr) &&
           p->AddPreCmd()->SetGprm(8, 0, DVD_OPND_IMM, 0, nullptr, nullptr) &&
           p->AddPreCmd()->SetGprm(9, 0, DVD_OPND_IMM, 0, nullptr, nullptr);
}

}  // namespace

bool BuildDisc(LDvd& dvd, const DiscSpec& shape, BuiltDisc* built) {
    const bool menu = !shape.menuTrack.empty();
    // Needed without a menu as well: the PGCs that lead from one album to the next are put into
    // this unit.
    LDvdTitle* vmgUnit = dvd.GetLanguageUnit(nullptr);
    dvd.SetDisplayMode(shape.wide ? DVD_DISPLAY_LETTERBOX : DVD_DISPLAY_4_3);
    int err = 0;

    // These four vectors run in parallel, with index i for album i. The later loops depend on
    // that.
    std::vector<LDvdTitle*> titles;
    std::vector<LDvdPgc*> titlePgcs;
    std::vector<LDvdPgc*> roots;
    std::vector<LDvdTitle*> units;
    for (const std::string& path : shape.titleTracks) {
        LDvdVTS* vts = dvd.AddVts();
        if (shape.wide)
            vts->SetDisplayMode(DVD_DISPLAY_LETTERBOX);
        // The qualified name picks the version of the base class. A plain call would be looked up
        // in LDvdVTS like the one above and would replace the letterbox mode of the titles.
        vts->LDvdMenuMgr::SetDisplayMode(DVD_DISPLAY_4_3);
        LDvdTitle* unit = vts->GetLanguageUnit(nullptr);
        units.push_back(unit);
        // Entry 3 makes this the root menu of the set. Its link to the return PGC is added in a
        // later loop, once that PGC exists.
        LDvdPgc* root = unit->AddPgc(3, &err);
        if (!root || !StreamRestore(root))
            return false;
        LDvdTrack* track = vts->AddTitleTrack(path.c_str());
        // The track starts with a cell of its own, so these are chapters 2 and up.
        for (double start : shape.chapterStarts)
            track->AddCell(new LDvdCell(track, start, DVD_CELL_PROGRAM | DVD_CELL_CHAPTER));
        LDvdTitle* title = vts->AddTitle();
        LDvdPgc* pgc = title->AddPgc(2, &err);
        if (!pgc)
            return false;
        pgc->AddCells(track->GetCells(), true);
        // Register 14 is copied to 13 before it is cleared; the other way round, 13 would always
        // be zero.
        if (!StreamRestore(pgc) ||
            !pgc->AddPreCmd()->SetGprm(13, 0, DVD_OPND_GPRM, 14, nullptr, nullptr) ||
            !pgc->AddPreCmd()->SetGprm(14, 0, DVD_OPND_IMM, 0, nullptr, nullptr) ||
            !pgc->AddPreCmd()->SetGprm(11, 0, DVD_OPND_IMM, 0, nullptr, nullptr))
            return false;
        roots.push_back(root);
        titles.push_back(title);
        titlePgcs.push_back(pgc);
    }

    // Stays null on a disc without a menu and is handed out that way in BuiltDisc.
    LDvdPgc* page = nullptr;
    if (menu) {
        LDvdTrack* track = dvd.AddMenuTrack(shape.menuTrack.c_str());
        page = vmgUnit->AddPgc(0, &err);
        if (!page)
            return false;
        // Register 13 is cleared first, so the compare comes down to "12 is not zero". With 1024
        // in register 12 button 1 is highlighted; with 0 the highlight stays as it was. Clearing
        // 12 afterwards makes the request count once.
        LDvdCompare gt = Cmp(12, DVD_OPND_GPRM, 13, 4);
        if (!page->AddPreCmd()->SetGprm(13, 0, DVD_OPND_IMM, 0, nullptr, nullptr) ||
            !page->AddPreCmd()->SetHlBtn(DVD_OPND_GPRM, 12, &gt, nullptr) ||
            !page->AddPreCmd()->SetGprm(12, 0, DVD_OPND_IMM, 0, nullptr, nullptr))
            return false;
        page->AddCells(track->GetCells(), false);
        // On a DVD a still time of 255 has no end, so the page waits for a button.
        track->GetCells()->SetStillTime(255);
        page->SetUserOps(0x01FCFFE0);
        page->SetSubpicControl(0, 0, 0, 0, 0);
        uint8_t* hl = page->GetHighlightColours();
        // A set takes 16 bytes, 8 for the selected and 8 for the activated state, each with four
        // colours followed by four opacities. For set 1 the loop writes offsets 19, 23, 27 and 31.
        for (int set = 0; set < 3; ++set) {
            // Pixel value 3 of the mask: colour 0/1, opaque, when selected/activated.
            hl[16 * set + 3] = 0;
            hl[16 * set + 7] = 15;
            hl[16 * set + 8 + 3] = 1;
            hl[16 * set + 8 + 7] = 15;
        }
        const int n = int(titles.size());
        std::vector<LDvdBtn*> buttons;
        for (int i = 0; i < n; ++i) {
            LDvdBtn* b = page->AddButton(nullptr);
            b->SetGroupDisplayType(0, shape.wide ? 1 : 0);
            // Four buttons to a row: for i = 5 the column is 1 and the row is 1, so the button
            // starts at x 200, y 220.
            b->SetRect(80 + 120 * (i % 4), 120 + 100 * (i / 4), 100, 60, 0);
            // One action chain per album: its stream presets, then the title.
            LDvdPgc* action = vmgUnit->AddPgc(0, &err);
            // A button holds a single command, so it links to a PGC whose pre-commands do the
            // work. The presets must come before the jump, as nothing after a jump is run; the
            // title's own pre-commands then pick them up.
            if (!action || !action->AddPreCmd()->SetGprm(8, 0, DVD_OPND_IMM, 0, nullptr, nullptr) ||
                !action->AddPreCmd()->SetGprm(9, 0, DVD_OPND_IMM, shape.subpics ? 64 : 0, nullptr,
                                              nullptr) ||
                !action->AddPreCmd()->JumpTitle(titles[i], nullptr) ||
                !b->GetCmd()->LinkPgc(action, nullptr))
                return false;
            buttons.push_back(b);
        }
        // Needs all buttons, hence a second loop: the one before the first is the last, for n = 3
        // index (0 + 2) % 3 = 2. Directions 0 and 2 lead back, 1 and 3 forward, and both ends of
        // each pair are set together. A single button gets no neighbours, as it would be its own.
        for (int i = 0; i < n && n > 1; ++i) {
            LDvdBtn* prev = buttons[(i + n - 1) % n];
            buttons[i]->SetNeighbour(0, prev->name.c_str());
            buttons[i]->SetNeighbour(2, prev->name.c_str());
            prev->SetNeighbour(1, buttons[i]->name.c_str());
            prev->SetNeighbour(3, buttons[i]->name.c_str());
        }
        // Entry 2 is the title menu. It has no cells of its own: it asks for button 1 (1024) and
        // links to the page.
        LDvdPgc* titleMenu = vmgUnit->AddPgc(2, &err);
        if (!titleMenu ||
            !titleMenu->AddPreCmd()->SetGprm(12, 0, DVD_OPND_IMM, 1024, nullptr, nullptr) ||
            !titleMenu->AddPreCmd()->LinkPgc(page, nullptr))
            return false;
    }

    // The end of every album goes back to the page, or on to the next album.
    for (std::size_t i = 0; i < titlePgcs.size(); ++i) {
        LDvdPgc* pgc = titlePgcs[i];
        if (!pgc->AddPostCmd()->SetGprm(10, 0, DVD_OPND_IMM, 0, nullptr, nullptr))
            return false;
        if (menu) {
            if (!pgc->AddPostCmd()->JumpSS(DVD_SS_VMG_PGC, nullptr, nullptr, nullptr, page,
                                           nullptr))
                return false;
        } else if (i + 1 < titlePgcs.size()) {
            // A title can't jump straight to a title of another set, so the way goes through a VMG
            // PGC whose only task is the jump. The last album gets no such step and simply ends.
            LDvdPgc* next = vmgUnit->AddPgc(0, &err);
            if (!next || !next->AddPreCmd()->JumpTitle(titles[i + 1], nullptr) ||
                !pgc->AddPostCmd()->JumpSS(DVD_SS_VMG_PGC, nullptr, nullptr, nullptr, next,
                                           nullptr))
                return false;
        }
        // The root menu of the set returns to the page (or restarts album 1).
        LDvdPgc* back = units[i]->AddPgc(0, &err);
        if (!back)
            return false;
        if (menu) {
            if (!back->AddPostCmd()->JumpSS(DVD_SS_VMG_PGC, nullptr, nullptr, nullptr, page,
                                            nullptr))
                return false;
        } else {
            // Without a page each set gets its own VMG PGC that starts the first album again.
            LDvdPgc* first = vmgUnit->AddPgc(0, &err);
            if (!first || !first->AddPreCmd()->JumpTitle(titles[0], nullptr) ||
                !back->AddPostCmd()->JumpSS(DVD_SS_VMG_PGC, nullptr, nullptr, nullptr, first,
                                            nullptr))
                return false;
        }
        // First play and the titles set register 11 to 0, and no command built here gives it
        // another value, so the root menu goes on to the return PGC.
        LDvdCompare zero = Cmp(11, DVD_OPND_IMM, 0, 1);
        if (!roots[i]->AddPreCmd()->LinkPgc(back, &zero))
            return false;
    }

    LDvdPgc* fp = dvd.GetFirstPlayPgc();
    // Players give no useful start values to rely on here, so the registers the commands use, 8 to
    // 15, are all cleared before anything else.
    for (int r = 8; r <= 15; ++r)
        if (!fp->AddPreCmd()->SetGprm(r, 0, DVD_OPND_IMM, 0, nullptr, nullptr))
            return false;
    if (menu) {
        // Has to follow the loop, which would otherwise clear register 12 again and lose the
        // request for button 1.
        if (!fp->AddPreCmd()->SetGprm(12, 0, DVD_OPND_IMM, 1024, nullptr, nullptr) ||
            !fp->AddPreCmd()->JumpSS(DVD_SS_VMG_PGC, nullptr, nullptr, nullptr, page, nullptr))
            return false;
    } else if (!titles.empty() && !fp->AddPreCmd()->JumpTitle(titles[0], nullptr)) {
        return false;
    }
    // Filled only when the whole build succeeded; after a false result the caller's struct is
    // unchanged.
    if (built) {
        built->page = page;
        built->titlePgcs = titlePgcs;
    }
    return true;
}

}  // namespace dvdtest
