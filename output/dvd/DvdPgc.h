#pragma once
// Titles and menu language units, their program chains (PGCs), the cells a
// PGC plays and the buttons of a menu PGC. Each lives in a list owned by its
// parent; its position in that list is its number on the disc.

#include <cstdint>
#include <string>

#include "common/util/LinkedList.h"
#include "output/dvd/DvdCmd.h"
#include "platform/codec/NavPack.h"

class LDvdSectOut;
class LDvdTrack;
class LDvdVTS;

// Cell flags.
enum : int { DVD_CELL_PROGRAM = 1, DVD_CELL_CHAPTER = 2 };

// One cell of a track: from its start time to the next cell's. Cells live in
// their track's list, which stays sorted by start time.
class LDvdCell : public LLinkedList {
public:
    LDvdCell(LDvdTrack* track, double start, int flags);

    // Linking re-sorts the whole list by start time; owners re-read the head.
    void Insert(LLinkedList* node, bool after = true) override;
    void Append(LLinkedList* node) override;
    // 1 when other starts earlier, -1 when later, 0 when equal.
    int Compare(LLinkedList* other) override;

    void SetStillTime(uint8_t still) { stillTime = still; }
    bool IsChapter() const { return (flags & (DVD_CELL_PROGRAM | DVD_CELL_CHAPTER)) != 0; }
    bool IsProgram() const { return (flags & DVD_CELL_PROGRAM) != 0; }

    int flags;
    double start;           // seconds from the start of the track
    uint8_t stillTime = 0;  // 255: infinite
    LDvdTrack* track;
    uint32_t userOps = 0;
    uint8_t inUse = 1;
    // Filled by the cell mapping; sectors count from the start of the VOB set.
    uint64_t duration = 0;  // 90 kHz
    uint32_t firstSector = 0;
    uint32_t lastVobuStart = 0;
    uint32_t lastSector = 0;
};

// A menu button: its rectangle per button group, its neighbours by name and
// the command it runs when activated.
class LDvdBtn : public LLinkedList {
public:
    LDvdBtn(const char* name, int domain);
    ~LDvdBtn() override;

    LDvdCmd* GetCmd() { return cmd; }
    void SetRect(int x, int y, int width, int height, int group);
    void SetGroupDisplayType(int group, int type);
    void SetAutoAction(bool on) { autoAction = on ? 1 : 0; }
    bool SetColourSet(int set);
    // direction 0 up, 1 down, 2 left, 3 right
    void SetNeighbour(int direction, const char* name);

    // The highlight entry of this button for one group, its rectangle kept
    // on a picture of the given size; false when its command cannot be
    // resolved.
    bool WriteInfo(pixvane::codec::nav::BTNI& out, int group, int pictureWidth, int pictureHeight);

    struct Group {
        int displayType = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };

    std::string name;
    std::string neighbours[4];
    LDvdCmd* cmd;
    int groups = 1;
    Group group[3];
    uint8_t autoAction = 0;
    uint8_t forcedSelect = 0;
    uint8_t forcedActivate = 0;
    int colourSet = 1;
};

class LDvdTitle;

class LDvdPgc : public LLinkedList {
public:
    LDvdPgc(int entryId, LDvdTitle* owner, int domain);
    ~LDvdPgc() override;

    LDvdCmd* AddPreCmd();
    LDvdCmd* AddPostCmd();
    // The command already attached to the cell, or a new one.
    LDvdCmd* AddCellCmd(LDvdCell* cell);
    // list 0 pre, 1 post, 2 cell; the old list is freed.
    void SetCmdList(int list, LDvdCmd* cmds);
    int GetCmdCount();
    // Appends the cell unless it is already played (then stops); with
    // following, the same for each later cell of its track.
    void AddCells(LDvdCell* cell, bool following);
    LDvdBtn* AddButton(const char* name);
    int SetPalette(const uint32_t* colours, int count);
    void SetSubpicControl(int stream, int s43, int wide, int letterbox, int panscan);
    uint8_t* GetHighlightColours() { return highlight; }
    void SetUserOps(uint32_t mask) { userOps = mask; }
    int GetNumber();

    // Numbers of a played cell inside this PGC; 0 when it has none.
    int GetCellNumber(LDvdCell* cell);
    int GetProgramNumber(LDvdCell* cell);
    int GetChapterNumber(LDvdCell* cell);

    LDvdCell* FirstCell();
    int GetCellCount() { return cells ? cells->Count() : 0; }
    LDvdCmd* GetCellCmdFor(LDvdCell* cell);
    // Removes the played cells whose in-use flag is cleared.
    void DropUnusedCells();
    uint64_t GetDuration();

    // The PGC body as it sits in a PGC table.
    int Write(LDvdSectOut& out, bool everyCellIsProgram, bool ntsc, bool menu);

    int domain;
    int entryId;
    LDvdTitle* owner;
    LDvdCmd* pre = nullptr;
    LDvdCmd* post = nullptr;
    LDvdCmd* cellCmds = nullptr;
    LDvdPgc* next = nullptr;
    LDvdPgc* prev = nullptr;
    LDvdPgc* goUp = nullptr;
    LLinkedList* cells = nullptr;  // plain nodes whose data is an LDvdCell
    uint8_t stillTime = 0;
    uint32_t userOps = 0;
    uint32_t subpControl[32] = {};
    uint32_t palette[16];
    LDvdBtn* buttons = nullptr;
    uint8_t highlight[48] = {};
};

// A title of a title set (kind 3), or a menu language unit of the VMG (1) or
// of a title set (2).
class LDvdTitle : public LLinkedList {
public:
    LDvdTitle(int kind, const char* lang, LDvdVTS* owner);
    ~LDvdTitle() override;

    // Appends a PGC and stores 0 in *error, or returns null with the code.
    LDvdPgc* AddPgc(int entryId, int* error);
    LDvdVTS* GetOwner() { return owner; }
    LDvdPgc* GetPgcs() { return pgcs; }

    int kind;
    char lang[3];
    LDvdPgc* pgcs = nullptr;
    LDvdVTS* owner;
    uint8_t oneSequentialProgram = 0;
};
