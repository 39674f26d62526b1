/*
 * Collects the program chains (PGCs) of DVD titles and turns them into the byte layout of the IFO
 * structures. A title owns a list of PGCs; a PGC owns its commands and buttons, but refers to its
 * cells through plain nodes, since the cells sit in the lists of their tracks. Links between items
 * are kept as pointers or names and become 1-based numbers, counted from list positions, when
 * LDvdBtn::WriteInfo and LDvdPgc::Write run. The lists therefore have to be complete and in their
 * final order before anything is written.
 */
#include "output/dvd/DvdPgc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "output/dvd/Dvd.h"
#include "output/dvd/DvdSectOut.h"
#include "output/dvd/DvdTrack.h"
#include "output/dvd/IfoLayout.h"

namespace {

// Names unnamed buttons; shared by every disc of the process (one disc is
// built at a time).
int g_unnamedButtons = 0;

// Re-sorting calls Insert itself; the sort must not start again from there.
thread_local bool t_sortingCells = false;

const uint32_t kDefaultPalette[16] = {0xFFFFFF, 0x000000, 0x0000FF, 0xFF0000, 0x0808C7, 0x24E624,
                                      0xD41212, 0xF7F738, 0xD91AD9, 0x2EEBEB, 0x009900, 0x990099,
                                      0x999900, 0x990000, 0x000099, 0x009999};

// A PGC's cell nodes carry the address of the cell as their data, put there by AddCells. Use this
// on those nodes and not on a cell itself.
LDvdCell* CellOf(LLinkedList* node) {
    return reinterpret_cast<LDvdCell*>(node->GetData());
}

}  // namespace

// ---- LDvdCell ----

LDvdCell::LDvdCell(LDvdTrack* t, double s, int f) : flags(f), start(s), track(t) {}

// The given position is only provisional: the whole list is sorted by start time afterwards. That
// order matters, because a cell's index in its track becomes the cell number in the position
// table.
void LDvdCell::Insert(LLinkedList* node, bool after) {
    LLinkedList::Insert(node, after);
    if (!t_sortingCells) {
        t_sortingCells = true;
        LLinkedList::Sort(this, true);
        t_sortingCells = false;
    }
}

// Goes through Insert on the last node, so a cell added at the end is sorted into place as well.
void LDvdCell::Append(LLinkedList* node) {
    Tail()->Insert(node, true);
}

// Orders by start time: 1 when this cell starts later than the other, -1 when it starts earlier.
// Equal starts and a null argument both give 0.
int LDvdCell::Compare(LLinkedList* other) {
    if (!other)
        return 0;
    double theirs = static_cast<LDvdCell*>(other)->start;
    return theirs < start ? 1 : (theirs > start ? -1 : 0);
}

// ---- LDvdBtn ----

LDvdBtn::LDvdBtn(const char* n, int domain) : cmd(new LDvdCmd(domain, DVD_CMD_BUTTON)) {
    // Neighbours are found by name, so a button without one gets a generated name that differs
    // from the other generated ones.
    if (n && *n) {
        name = n;
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "__BTN_%d", g_unnamedButtons++);
        name = buf;
    }
}

LDvdBtn::~LDvdBtn() {
    delete cmd;
}

void LDvdBtn::SetRect(int x, int y, int width, int height, int g) {
    if (g < 0 || g > 2)
        return;
    group[g].x = x;
    group[g].y = y;
    group[g].width = width;
    group[g].height = height;
}

void LDvdBtn::SetGroupDisplayType(int g, int type) {
    if (g >= 0 && g <= 2)
        group[g].displayType = type;
}

// Accepts 1 to 3 and leaves the old set in place otherwise. WriteInfo multiplies the value by 64,
// so it has to fit the top two bits of a byte.
bool LDvdBtn::SetColourSet(int set) {
    if (set < 1 || set > 3)
        return false;
    colourSet = set;
    return true;
}

// Directions 0 to 3 are up, down, left and right, in the order WriteInfo uses. Only the name is
// stored, so the neighbour may be added later; null clears the link.
void LDvdBtn::SetNeighbour(int direction, const char* n) {
    if (direction >= 0 && direction <= 3)
        neighbours[direction] = n ? n : "";
}

// Fills one button entry for group g, which must be 0 to 2 because it indexes the array directly.
// The result is that of resolving the command; position and neighbours are already filled in when
// that fails.
bool LDvdBtn::WriteInfo(pixvane::codec::nav::BTNI& out, int g, int pictureWidth,
                        int pictureHeight) {
    const Group& r = group[g];
    // The end coordinates are the last pixel inside, on the picture.
    const int maxX = (pictureWidth > 0 ? pictureWidth : 720) - 1;
    const int maxY = (pictureHeight > 0 ? pictureHeight : 576) - 1;
    const int x1 = std::clamp(r.x, 0, maxX), y1 = std::clamp(r.y, 0, maxY);
    // The lower bound is the start, so a rectangle of zero width still covers one pixel and the
    // end never lies before the start. With x 700, width 100 and a picture 720 wide, the end 799
    // is cut to 719.
    const int x2 = std::clamp(r.x + r.width - 1, x1, maxX);
    const int y2 = std::clamp(r.y + r.height - 1, y1, maxY);
    // Colour set (2 bits), x start and end (10 bits each, 2 bits apart);
    // auto action (2 bits), y start and end.
    uint8_t* pos = out.position;
    // Example: colour set 1 with x from 100 to 299 gives 64 + 6 = 70, then 4 * 16 + 1 = 65, then
    // 299 - 256 = 43.
    pos[0] = static_cast<uint8_t>(colourSet * 64 + ((x1 >> 4) & 0x3F));
    pos[1] = static_cast<uint8_t>((x1 & 0x0F) * 16 + ((x2 >> 8) & 3));
    pos[2] = static_cast<uint8_t>(x2 & 0xFF);
    pos[3] = static_cast<uint8_t>((autoAction ? 0x40 : 0) + ((y1 >> 4) & 0x3F));
    pos[4] = static_cast<uint8_t>((y1 & 0x0F) * 16 + ((y2 >> 8) & 3));
    pos[5] = static_cast<uint8_t>(y2 & 0xFF);
    uint8_t* const neighbour[4] = {&out.up, &out.down, &out.left, &out.right};
    for (int d = 0; d < 4; ++d) {
        // Stays 0 when no neighbour is set or no button has that name. Otherwise it is the 1-based
        // place in the button list, and the first match wins if names repeat.
        int number = 0;
        if (!neighbours[d].empty()) {
            int i = 1;
            for (LLinkedList* b = Head(); b; b = b->Next(), ++i) {
                if (static_cast<LDvdBtn*>(b)->name == neighbours[d]) {
                    number = i;
                    break;
                }
            }
        }
        *neighbour[d] = static_cast<uint8_t>(number);
    }
    return cmd->Resolve(out.cmd);
}

// ---- LDvdPgc ----

LDvdPgc::LDvdPgc(int id, LDvdTitle* o, int d) : domain(d), entryId(id), owner(o) {
    std::memcpy(palette, kDefaultPalette, sizeof palette);
}

LDvdPgc::~LDvdPgc() {
    LLinkedList::FreeList(pre);
    LLinkedList::FreeList(post);
    LLinkedList::FreeList(cellCmds);
    LLinkedList::FreeList(cells);  // plain nodes; the cells belong to their tracks
    LLinkedList::FreeList(buttons);
}

namespace {
// The list pointer is taken by reference, so the first node becomes the head and the owner's field
// changes with it. Later nodes go behind it and the head stays put.
template <class T>
T* AppendTo(T*& list, T* node) {
    if (list)
        list->Append(node);
    else
        list = node;
    return node;
}
}  // namespace

LDvdCmd* LDvdPgc::AddPreCmd() {
    return AppendTo(pre, new LDvdCmd(domain, DVD_CMD_PRE));
}

LDvdCmd* LDvdPgc::AddPostCmd() {
    return AppendTo(post, new LDvdCmd(domain, DVD_CMD_POST));
}

LDvdCmd* LDvdPgc::GetCellCmdFor(LDvdCell* cell) {
    for (LLinkedList* c = cellCmds; c; c = c->Next())
        if (c->GetData() == reinterpret_cast<std::uintptr_t>(cell))
            return static_cast<LDvdCmd*>(c);
    return nullptr;
}

// Keeps one command per cell: a second call for the same cell returns the command already there.
// The cell's address, stored as the command's data, is the key that GetCellCmdFor looks for.
LDvdCmd* LDvdPgc::AddCellCmd(LDvdCell* cell) {
    if (LDvdCmd* existing = GetCellCmdFor(cell))
        return existing;
    LDvdCmd* cmd = new LDvdCmd(domain, DVD_CMD_CELL);
    cmd->SetData(reinterpret_cast<std::uintptr_t>(cell));
    return AppendTo(cellCmds, cmd);
}

// Takes over the new list and frees the one it replaces, except when both are the same list. Slots
// 0, 1 and 2 are pre, post and cell commands; for another number nothing is taken over and the
// caller keeps the list.
void LDvdPgc::SetCmdList(int list, LDvdCmd* cmds) {
    LDvdCmd** slot = list == 0 ? &pre : list == 1 ? &post : list == 2 ? &cellCmds : nullptr;
    if (!slot)
        return;
    if (*slot != cmds)
        LLinkedList::FreeList(*slot);
    *slot = cmds;
}

int LDvdPgc::GetCmdCount() {
    return (pre ? pre->Count() : 0) + (post ? post->Count() : 0) +
           (cellCmds ? cellCmds->Count() : 0);
}

// Walks the cell's own list, in start order, when following is set; otherwise just the one cell is
// handled. Each gets a fresh node, so its links in the track's list are not disturbed and several
// PGCs can refer to the same cell.
void LDvdPgc::AddCells(LDvdCell* cell, bool following) {
    for (; cell; cell = static_cast<LDvdCell*>(cell->Next())) {
        const std::uintptr_t data = reinterpret_cast<std::uintptr_t>(cell);
        if (cells && cells->Find(data) == 0)
            return;
        AppendTo(cells, LLinkedList::CreateNode(data));
        if (!following)
            return;
    }
}

LDvdBtn* LDvdPgc::AddButton(const char* name) {
    return AppendTo(buttons, new LDvdBtn(name, domain));
}

// Copies at most 16 colours and returns how many. Entries beyond the count keep their former
// value; a negative count or null array changes nothing.
int LDvdPgc::SetPalette(const uint32_t* colours, int count) {
    int n = count < 16 ? count : 16;
    if (n < 0 || !colours)
        n = 0;
    for (int i = 0; i < n; ++i)
        palette[i] = colours[i];
    return n;
}

void LDvdPgc::SetSubpicControl(int stream, int s43, int wide, int letterbox, int panscan) {
    if (stream < 0 || stream > 31)
        return;
    // Packed with the 4:3 number in the lowest byte: 1, 2, 3, 4 becomes 0x04030201. Write reverses
    // the bytes, so the 4:3 number ends up highest.
    subpControl[stream] = (s43 & 0xFF) | (wide & 0xFF) << 8 | (letterbox & 0xFF) << 16 |
                          static_cast<uint32_t>(panscan & 0xFF) << 24;
}

// Numbers run on through the titles in the owner's list: if the first title has two PGCs, the
// first PGC of the second title is 3. Without an owner the place in the PGC's own list counts. 0
// means not found, the same value Write uses for no link.
int LDvdPgc::GetNumber() {
    if (!owner)
        return Index() + 1;
    int n = 0;
    for (LLinkedList* t = owner->Head(); t; t = t->Next()) {
        for (LLinkedList* p = static_cast<LDvdTitle*>(t)->pgcs; p; p = p->Next()) {
            ++n;
            if (p == this)
                return n;
        }
    }
    return 0;
}

LDvdCell* LDvdPgc::FirstCell() {
    return cells ? CellOf(cells) : nullptr;
}

int LDvdPgc::GetCellNumber(LDvdCell* cell) {
    int n = 1;
    for (LLinkedList* c = cells; c; c = c->Next(), ++n)
        if (CellOf(c) == cell)
            return n;
    return 0;
}

// Counts the program starts up to the cell. If cells 1 and 3 of three start programs, cell 3 gives
// 2 and cell 2 gives 0, as it starts none. For these numbers to match the program map, Write must
// get an everyCell that agrees with the owner's oneSequentialProgram.
int LDvdPgc::GetProgramNumber(LDvdCell* cell) {
    if (!owner)
        return 0;
    const bool every = owner->oneSequentialProgram != 0;
    int n = 0;
    for (LLinkedList* c = cells; c; c = c->Next()) {
        LDvdCell* cc = CellOf(c);
        if (every || cc->IsProgram())
            ++n;
        if (cc == cell)
            return (every || cc->IsProgram()) ? n : 0;
    }
    return 0;
}

// Unlike programs, chapters are counted on through the PGCs of the title: after a PGC with three
// chapters, the first chapter cell of the next one is 4. The cell is matched in this PGC only,
// because another may refer to it too.
int LDvdPgc::GetChapterNumber(LDvdCell* cell) {
    if (!owner)
        return 0;
    const bool every = owner->oneSequentialProgram != 0;
    int n = 0;
    for (LDvdPgc* p = owner->pgcs; p; p = static_cast<LDvdPgc*>(p->Next())) {
        for (LLinkedList* c = p->cells; c; c = c->Next()) {
            LDvdCell* cc = CellOf(c);
            if (every || cc->IsChapter())
                ++n;
            if (p == this && cc == cell)
                return (every || cc->IsChapter()) ? n : 0;
        }
    }
    return 0;
}

void LDvdPgc::DropUnusedCells() {
    LLinkedList* c = cells;
    while (c) {
        // Read before the node is taken out, as its link can't be relied on afterwards. The head
        // is moved on first for the same reason.
        LLinkedList* next = c->Next();
        if (!CellOf(c)->inUse) {
            if (c == cells)
                cells = next;
            LLinkedList::Remove(c);
        }
        c = next;
    }
}

uint64_t LDvdPgc::GetDuration() {
    uint64_t d = 0;
    for (LLinkedList* c = cells; c; c = c->Next())
        d += CellOf(c)->duration;
    return d;
}

// Appends the header, command table, program map, cell playback and cell position tables in that
// order, and fills in each offset, relative to the header, as its table begins. Returns 0 or an
// error code; on an error, what was already appended stays in the buffer.
int LDvdPgc::Write(LDvdSectOut& out, bool everyCell, bool ntsc, bool menu) {
    using namespace pixvane::dvd;
    const std::size_t base = out.GetSize();
    int r = out.Append(PGC{});
    if (r)
        return r;
    // Appending moves the buffer: the PGC is looked up again after each.
    auto pgc = [&]() -> PGC& { return out.At<PGC>(base); };
    // Valid only until the command table is appended; the offsets set after that go through pgc().
    PGC* h = &pgc();
    const int cellCount = GetCellCount();
    int programs = 0;
    for (LLinkedList* c = cells; c; c = c->Next())
        if (everyCell || CellOf(c)->IsProgram())
            ++programs;
    h->nr_of_programs = static_cast<uint8_t>(programs);
    h->nr_of_cells = static_cast<uint8_t>(cellCount);
    h->playback_time = DvdTimeCode(GetDuration(), ntsc);
    h->prohibited_ops = userOps;

    // The stream tables describe the track of the first cell, so the other cells' tracks have no
    // say in which streams are marked available. Without a cell or track they stay zero.
    LDvdCell* first = FirstCell();
    LDvdTrack* track = first ? first->track : nullptr;
    if (track) {
        for (int i = 0; i < track->audioCount && i < 8; ++i)
            h->audio_control[i] = (PGC_STREAM_AVAILABLE + DvdAudioStreamNumber(track->audio[i].id))
                                  << 8;
        for (int s = 0; s < 32; ++s) {
            // A menu has just stream 0, present if the track has any subpicture; otherwise each
            // stream has its own bit in the mask.
            bool present =
                menu ? (s == 0 && track->subpicMask != 0) : (track->subpicMask >> s & 1) != 0;
            if (!present)
                continue;
            // The stream numbers for 4:3, wide, letterbox and pan-scan, first
            // to last; the 4:3 one marks the stream available.
            const uint32_t w = subpControl[s];
            const uint8_t s43 = static_cast<uint8_t>((w & 0xFF) + PGC_STREAM_AVAILABLE);
            h->subp_control[s] =
                uint32_t(s43) << 24 | (w >> 8 & 0xFF) << 16 | (w >> 16 & 0xFF) << 8 | w >> 24;
        }
    }
    // Counted now, so every PGC of the titles must already have been added, or the links would
    // point at the wrong numbers.
    h->next_pgc_nr = next ? next->GetNumber() : 0;
    h->prev_pgc_nr = prev ? prev->GetNumber() : 0;
    h->goup_pgc_nr = goUp ? goUp->GetNumber() : 0;
    // Playback mode stays 0 (sequential): a still PGC is not a random one.
    h->still_time = stillTime;
    for (int i = 0; i < 16; ++i)
        h->palette[i] = DvdPaletteEntry(palette[i]);

    // Command table.
    const int total = GetCmdCount();
    if (total > 128)
        return DVDERR_COMMANDS;
    if (total > 0) {
        h->command_tbl_offset = sizeof(PGC);
        PGC_COMMAND_TBL tbl{};
        tbl.nr_of_pre = pre ? pre->Count() : 0;
        tbl.nr_of_post = post ? post->Count() : 0;
        tbl.nr_of_cell = cellCmds ? cellCmds->Count() : 0;
        // Offset of the last byte, counted from the start of the table, hence the header size is
        // added and 1 taken off.
        tbl.last_byte = static_cast<uint32_t>(kCommandBytes * total + sizeof tbl - 1);
        if ((r = out.Append(tbl)))
            return r;
        // Cell commands go in list order, the order their numbers count in.
        for (LDvdCmd* list : {pre, post, cellCmds}) {
            for (LLinkedList* c = list; c; c = c->Next()) {
                uint8_t bytes[kCommandBytes];
                if (!static_cast<LDvdCmd*>(c)->Resolve(bytes))
                    return DVDERR_UNRESOLVED;
                if ((r = out.Write(bytes, sizeof bytes)))
                    return r;
            }
        }
    }
    // Without cells the three cell tables are left out and their offsets stay 0.
    if (cellCount == 0)
        return 0;

    // Program map: each program's first cell by its number in this PGC, so
    // a PGC that starts inside a track or plays several tracks still maps
    // right.
    pgc().program_map_offset = static_cast<uint32_t>(out.GetSize() - base);
    int written = 0, number = 0;
    for (LLinkedList* c = cells; c; c = c->Next()) {
        ++number;
        if (!(everyCell || CellOf(c)->IsProgram()))
            continue;
        if ((r = out.WriteBE(number, 1)))
            return r;
        ++written;
    }
    // Pads the map to an even length: three programs take three bytes and one zero.
    if ((written & 1) && (r = out.Fill(0, 1)))
        return r;

    pgc().cell_playback_offset = static_cast<uint32_t>(out.GetSize() - base);
    LDvdCell* prevCell = nullptr;
    for (LLinkedList* c = cells; c; c = c->Next()) {
        LDvdCell* cell = CellOf(c);
        CELL_PLAYBACK e{};
        // The join is marked seamless only if nothing happens between the two cells: a command or
        // a still time on the previous one rules it out. The first cell has no predecessor and is
        // never marked.
        if (prevCell && !GetCellCmdFor(prevCell) && prevCell->stillTime == 0)
            e.category |= CELL_SEAMLESS_PLAY;
        // Set on the first cell and wherever the track changes.
        if (!prevCell || prevCell->track != cell->track)
            e.category |= CELL_STC_DISCONTINUITY;
        e.still_time = cell->stillTime;
        // Command numbers start at 1, counted within the cell commands alone; 0 means the cell has
        // none.
        if (LDvdCmd* cc = GetCellCmdFor(cell))
            e.cell_cmd_nr = static_cast<uint8_t>(cc->Index() + 1);
        e.playback_time = DvdTimeCode(cell->duration, ntsc);
        e.first_sector = cell->firstSector;
        e.last_vobu_start_sector = cell->lastVobuStart;
        e.last_sector = cell->lastSector;
        if ((r = out.Append(e)))
            return r;
        prevCell = cell;
    }

    pgc().cell_position_offset = static_cast<uint32_t>(out.GetSize() - base);
    for (LLinkedList* c = cells; c; c = c->Next()) {
        LDvdCell* cell = CellOf(c);
        CELL_POSITION e{};
        // Both numbers come from the place in the track list and in the track's cell list, not in
        // this PGC. A PGC that starts with the third cell of the second track writes 2 and 3.
        e.vob_id_nr = cell->track ? cell->track->Index() + 1 : 0;
        e.cell_nr = static_cast<uint8_t>(cell->Index() + 1);
        if ((r = out.Append(e)))
            return r;
    }
    return 0;
}

// ---- LDvdTitle ----

LDvdTitle::LDvdTitle(int k, const char* code, LDvdVTS* o) : kind(k), owner(o) {
    lang[0] = 'e';
    lang[1] = 'n';
    lang[2] = 0;
    // Needs at least two characters, else "en" stays. Only the first two are used, in lower case:
    // "DEU" becomes "de".
    if (code && code[0] && code[1]) {
        for (int i = 0; i < 2; ++i) {
            char ch = code[i];
            lang[i] = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
        }
    }
}

LDvdTitle::~LDvdTitle() {
    LLinkedList::FreeList(pgcs);
}

namespace {
// Tells whether an id makes a menu PGC an entry. In the VTSM domain 0 and 2 do not count; in the
// VMGM domain only 0 does not.
bool IsEntryPgc(int domain, int id) {
    if (domain == DVD_DOMAIN_VTSM)
        return id != 0 && id != 2;
    if (domain == DVD_DOMAIN_VMGM)
        return id != 0;
    return false;
}
}  // namespace

// Checks the entry id before creating anything, so a refusal returns null and leaves the title as
// it was. Kind 2 may hold several entries with different ids, kind 1 a single entry whatever its
// id, and kind 3 accepts only id 2. PGCs that are not entries may repeat in kinds 1 and 2. The
// title owns the new PGC; error, if given, is set either way.
LDvdPgc* LDvdTitle::AddPgc(int entryId, int* error) {
    auto fail = [&](int code) -> LDvdPgc* {
        if (error)
            *error = code;
        return nullptr;
    };
    const int domain = kind;  // the kinds 1..3 are the domains of their PGCs
    const bool entry = IsEntryPgc(domain, entryId);
    if (kind == 2 && entry) {
        for (LDvdPgc* p = pgcs; p; p = static_cast<LDvdPgc*>(p->Next()))
            if (IsEntryPgc(domain, p->entryId) && p->entryId == entryId)
                return fail(DVDERR_ENTRY_TWICE);
    } else if (kind == 1 && entry) {
        for (LDvdPgc* p = pgcs; p; p = static_cast<LDvdPgc*>(p->Next()))
            if (IsEntryPgc(domain, p->entryId))
                return fail(DVDERR_ENTRY_TWICE);
    } else if (kind == 3 && entryId != 2) {
        return fail(DVDERR_TITLE_ENTRY);
    }
    LDvdPgc* pgc = new LDvdPgc(entryId, this, domain);
    AppendTo(pgcs, pgc);
    if (error)
        *error = 0;
    return pgc;
}
