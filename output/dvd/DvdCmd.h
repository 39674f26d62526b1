#pragma once
// One navigation command of the DVD-Video virtual machine: eight bytes in a
// PGC's pre, post or cell command list, in a button, or in the first-play
// PGC. A command may name its target by object; the number is looked up each
// time the command is written, when every list is complete.

#include <cstdint>

#include "common/util/LinkedList.h"

class LDvdCell;
class LDvdPgc;
class LDvdTitle;
class LDvdVTS;

// Domains a command plays in.
enum : int { DVD_DOMAIN_FP = 0, DVD_DOMAIN_VMGM = 1, DVD_DOMAIN_VTSM = 2, DVD_DOMAIN_TITLE = 3 };

// Kinds of list a command sits in.
enum : int { DVD_CMD_CELL = 0, DVD_CMD_PRE = 1, DVD_CMD_POST = 2, DVD_CMD_BUTTON = 3 };

// Operand kinds of compares and set commands.
enum : int { DVD_OPND_GPRM = 0, DVD_OPND_SPRM = 1, DVD_OPND_IMM = 2 };

// Comparison of a general register with a register or an immediate value.
struct LDvdCompare {
    int32_t reserved = 0;
    int32_t kind = DVD_OPND_GPRM;  // of the second operand
    int32_t reg = 0;               // first operand, GPRM 0..15
    int32_t operand = 0;           // register number or immediate value
    // 0 and, 1 ==, 2 !=, 3 >=, 4 >, 5 <=, 6 <
    int32_t op = 0;
};

// Link target of a set command.
struct LDvdLink {
    // 0 PGC number, 1 program number, 2 cell number, 3 chapter number, 4 subset
    int32_t type = 0;
    int32_t number = 0;  // or the subset index 1..12
    int32_t button = 0;  // 0..36
    LDvdPgc* container = nullptr;
    LDvdCell* item = nullptr;
};

// System-space jump targets.
enum : int {
    DVD_SS_FIRST_PLAY = 0,
    DVD_SS_VMG_TITLE_MENU = 1,
    DVD_SS_VTS_ROOT_MENU = 2,
    DVD_SS_VTS_SUBPIC_MENU = 3,
    DVD_SS_VTS_AUDIO_MENU = 4,
    DVD_SS_VTS_ANGLE_MENU = 5,
    DVD_SS_VTS_CHAPTER_MENU = 6,
    DVD_SS_VMG_PGC = 7,
};

class LDvdCmd : public LLinkedList {
public:
    LDvdCmd(int domain, int listKind);

    int GetDomain() const { return m_domain; }
    int GetListKind() const { return m_listKind; }
    // The bytes as last set; deferred targets are filled in by Resolve.
    const uint8_t* GetBytes() const { return m_bytes; }

    // Every setter returns false and leaves the command as it was when an
    // operand or the domain is refused.
    bool SetLinkPgcn(int pgcn, const LDvdCompare* cmp);
    bool LinkPgc(LDvdPgc* target, const LDvdCompare* cmp);
    bool SetLinkPgn(int pgn, int button, const LDvdCompare* cmp);
    bool SetLinkCn(int cn, int button, const LDvdCompare* cmp);
    bool SetLinkPttn(int pttn, int button, const LDvdCompare* cmp);
    bool SetJumpTitle(int ttn, const LDvdCompare* cmp);
    bool JumpTitle(LDvdTitle* title, const LDvdCompare* cmp);
    bool SetJumpVtsPtt(int ttn, int pttn, const LDvdCompare* cmp);
    bool SetJumpSS(int type, int first, int second, const LDvdCompare* cmp);
    bool JumpSS(int type, LDvdVTS* vts, LDvdPgc* container, LDvdCell* item, LDvdPgc* vmgPgc,
                const LDvdCompare* cmp);
    // Stream numbers below 0 are left unchanged by the command.
    bool SetStn(int kind, int audio, int subpic, int angle, const LDvdCompare* cmp,
                const LDvdLink* link);
    // op 0..10: mov, swp, add, sub, mul, div, mod, rnd, and, or, xor.
    bool SetGprm(int dest, int op, int kind, int operand, const LDvdCompare* cmp,
                 const LDvdLink* link);
    bool SetHlBtn(int kind, int operand, const LDvdCompare* cmp, const LDvdLink* link);

    // The eight bytes with every target looked up now; false when a target
    // cannot be resolved.
    bool Resolve(uint8_t out[8]) const;

private:
    enum : int {
        RES_FIXED = 0,
        RES_LINK_PGC = 1,
        RES_JUMP_TITLE = 4,
        RES_SS = 7,
        RES_SET_LINK = 8
    };

    bool SsAllowed(int type) const;
    bool Store(const uint8_t bytes[8], int resolution);
    bool StoreSet(uint8_t b[8], int form, const LDvdCompare* cmp, const LDvdLink* link);

    uint8_t m_bytes[8] = {};
    int m_domain;
    int m_listKind;
    LDvdVTS* m_vts = nullptr;
    LDvdTitle* m_title = nullptr;
    LDvdPgc* m_container = nullptr;
    LDvdPgc* m_vmgPgc = nullptr;
    LDvdCell* m_item = nullptr;
    LDvdCompare m_cmp;
    bool m_hasCmp = false;
    LDvdLink m_link;
    int m_ssType = 0;
    int m_button = 0;
    int m_resolution = RES_FIXED;
};
