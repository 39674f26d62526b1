/*
 * Encodes navigation commands into their eight bytes and fills in targets that were given as
 * objects. A setter checks its arguments, builds the bytes in a local array, lets EncodeCompare or
 * EncodeLink add a condition or link, and ends in Store, so a refused call changes nothing.
 * Targets given as numbers are final at once; for targets given as objects the pointers are kept
 * with a resolution kind. Resolve later copies the bytes and writes in the numbers those objects
 * have at that moment, so they must outlive the last Resolve.
 */
#include "output/dvd/DvdCmd.h"

#include <cstring>

#include "output/dvd/Dvd.h"

namespace {

// Where a compare's operands go: link commands, SetGPRM, and jumps with the
// set-system commands.
enum CompareForm { FORM_LINK, FORM_SET, FORM_JUMP };

// Adds the condition to a command already built in b. The opcode in the low half of b[1] is kept,
// and b is not touched when an operand is out of range.
bool EncodeCompare(const LDvdCompare& c, CompareForm form, uint8_t b[8]) {
    if (c.op < 0 || c.op > 6 || c.reg < 0 || c.reg > 15)
        return false;
    const bool imm = c.kind == DVD_OPND_IMM;
    int opnd;
    switch (c.kind) {
        case DVD_OPND_GPRM:
            if (c.operand < 0 || c.operand > 15)
                return false;
            opnd = c.operand;
            break;
        case DVD_OPND_SPRM:
            if (c.operand < 0 || c.operand > 23)
                return false;
            // Bit 7 tells system registers from general ones: SPRM 8 becomes 0x88, GPRM 8 stays
            // 0x08.
            opnd = 0x80 + c.operand;
            break;
        case DVD_OPND_IMM:
            if (c.operand < 0 || c.operand > (form == FORM_JUMP ? 15 : 0xFFFF))
                return false;
            opnd = c.operand;
            break;
        default:
            return false;
    }
    // The comparison plus 1 goes to bits 4 to 6, and bit 7 marks an immediate. Op 1 with an
    // immediate on a b[1] of 0x04 gives (1 + 1 + 8) << 4 beside the 4, so 0xA4.
    b[1] = static_cast<uint8_t>((b[1] & 0x0F) | ((c.op + 1 + (imm ? 8 : 0)) << 4));
    // The operands go where the command leaves room. Links keep their target in bytes 6 and 7,
    // SetGprm uses 3 to 5, and the jump form has just 6 and 7 free, so its immediate is a single
    // byte.
    switch (form) {
        case FORM_LINK:
            b[3] = static_cast<uint8_t>(c.reg);
            if (imm)
                b[4] = static_cast<uint8_t>(opnd >> 8);
            b[5] = static_cast<uint8_t>(opnd);
            break;
        case FORM_SET:
            b[2] = static_cast<uint8_t>(c.reg);
            if (imm)
                b[6] = static_cast<uint8_t>(opnd >> 8);
            b[7] = static_cast<uint8_t>(opnd);
            break;
        case FORM_JUMP:
            b[6] = static_cast<uint8_t>(c.reg);
            b[7] = static_cast<uint8_t>(opnd);
            break;
    }
    return true;
}

// The link part of a set command: b1 and b6-b7.
bool EncodeLink(int type, int number, int button, uint8_t b[8]) {
    // Maps the subset index 1 to 12 to the code in the command, which has gaps: index 4 gives 5
    // and index 12 gives 16. The range check below keeps slot 0 from being read.
    static const uint8_t kSubset[13] = {0, 1, 2, 3, 5, 6, 7, 9, 10, 11, 12, 13, 16};
    if (type != 0 && (button < 0 || button > 36))
        return false;
    switch (type) {
        case 0:
            if (number < 1 || number > 999)
                return false;
            b[1] = 4;
            b[6] = static_cast<uint8_t>(number >> 8);
            b[7] = static_cast<uint8_t>(number);
            return true;
        case 1:
        case 2:
            if (number < 1 || number > 255)
                return false;
            b[1] = type == 1 ? 6 : 7;
            // The button sits in the upper six bits of the byte: button 5 is stored as 20, the
            // highest, 36, as 144.
            b[6] = static_cast<uint8_t>(button * 4);
            b[7] = static_cast<uint8_t>(number);
            return true;
        case 3:
            if (number < 1 || number > 999)
                return false;
            b[1] = 5;
            // Chapter numbers need ten bits, and the top two share the byte with the button.
            // Button 5 with chapter 300 gives 5 * 4 + 1 = 21, then 44.
            b[6] = static_cast<uint8_t>(button * 4 + (number >> 8));
            b[7] = static_cast<uint8_t>(number & 0xFF);
            return true;
        case 4:
            if (number < 1 || number > 12)
                return false;
            b[1] = 1;
            b[6] = static_cast<uint8_t>(button * 4);
            b[7] = kSubset[number];
            return true;
        default:
            return false;
    }
}

// The number a deferred link names; below 1 when it cannot be found.
int LinkNumber(const LDvdLink& link) {
    // Zero works as the failure value because EncodeLink refuses numbers below 1. Subset links
    // have no case here, as StoreSet does not defer them.
    if (!link.container)
        return 0;
    switch (link.type) {
        case 0:
            return link.container->GetNumber();
        case 1:
            return link.item ? link.container->GetProgramNumber(link.item) : 0;
        case 2:
            return link.item ? link.container->GetCellNumber(link.item) : 0;
        case 3:
            return link.item ? link.container->GetChapterNumber(link.item) : 0;
        default:
            return 0;
    }
}

const uint8_t kSsCode[8] = {0x00, 0x42, 0x83, 0x84, 0x85, 0x86, 0x87, 0xC0};

}  // namespace

// The domain is fixed from here on and decides what the setters accept. Until one succeeds,
// Resolve gives eight zero bytes.
LDvdCmd::LDvdCmd(int domain, int listKind) : m_domain(domain), m_listKind(listKind) {}

bool LDvdCmd::Store(const uint8_t bytes[8], int resolution) {
    std::memcpy(m_bytes, bytes, 8);
    m_resolution = resolution;
    return true;
}

// The tail every set command shares: a compare, or a link that is either
// resolved when the disc is laid out or encoded now.
bool LDvdCmd::StoreSet(uint8_t b[8], int form, const LDvdCompare* cmp, const LDvdLink* link) {
    int resolution = RES_FIXED;
    // When both are passed the compare wins and the link is ignored, since both need bytes 6 and
    // 7.
    if (cmp) {
        if (!EncodeCompare(*cmp, static_cast<CompareForm>(form), b))
            return false;
    } else if (link) {
        // A link that names its container is kept whole and numbered in Resolve, so only its
        // button is checked now. Without a container, or for a subset link, the number must be
        // valid already.
        if (link->type <= 3 && link->container) {
            if (link->button < 0 || link->button > 36)
                return false;
            m_link = *link;
            resolution = RES_SET_LINK;
        } else if (!EncodeLink(link->type, link->number, link->button, b)) {
            return false;
        }
    }
    return Store(b, resolution);
}

bool LDvdCmd::SetLinkPgcn(int pgcn, const LDvdCompare* cmp) {
    if (m_domain == DVD_DOMAIN_FP || pgcn < 1 || pgcn > 999)
        return false;
    uint8_t b[8] = {
        0x20, 0x04, 0, 0, 0, 0, static_cast<uint8_t>(pgcn >> 8), static_cast<uint8_t>(pgcn)};
    if (cmp && !EncodeCompare(*cmp, FORM_LINK, b))
        return false;
    return Store(b, RES_FIXED);
}

bool LDvdCmd::LinkPgc(LDvdPgc* target, const LDvdCompare* cmp) {
    if (m_domain == DVD_DOMAIN_FP || !target)
        return false;
    uint8_t b[8] = {0x20, 0x04};
    if (cmp && !EncodeCompare(*cmp, FORM_LINK, b))
        return false;
    // Assigned after the last check, so a refused call keeps the old target. Bytes 6 and 7 stay
    // zero until Resolve asks the target for its number.
    m_container = target;
    return Store(b, RES_LINK_PGC);
}

bool LDvdCmd::SetLinkPgn(int pgn, int button, const LDvdCompare* cmp) {
    if (m_domain == DVD_DOMAIN_FP || pgn < 1 || pgn > 255 || button < 0 || button > 36)
        return false;
    uint8_t b[8] = {
        0x20, 0x06, 0, 0, 0, 0, static_cast<uint8_t>(button * 4), static_cast<uint8_t>(pgn)};
    if (cmp && !EncodeCompare(*cmp, FORM_LINK, b))
        return false;
    return Store(b, RES_FIXED);
}

bool LDvdCmd::SetLinkCn(int cn, int button, const LDvdCompare* cmp) {
    if (m_domain == DVD_DOMAIN_FP || cn < 1 || cn > 255 || button < 0 || button > 36)
        return false;
    uint8_t b[8] = {
        0x20, 0x07, 0, 0, 0, 0, static_cast<uint8_t>(button * 4), static_cast<uint8_t>(cn)};
    if (cmp && !EncodeCompare(*cmp, FORM_LINK, b))
        return false;
    return Store(b, RES_FIXED);
}

bool LDvdCmd::SetLinkPttn(int pttn, int button, const LDvdCompare* cmp) {
    if (m_domain != DVD_DOMAIN_TITLE || pttn < 1 || pttn > 999 || button < 0 || button > 36)
        return false;
    uint8_t b[8] = {0x20,
                    0x05,
                    0,
                    0,
                    0,
                    0,
                    static_cast<uint8_t>(button * 4 + (pttn >> 8)),
                    static_cast<uint8_t>(pttn & 0xFF)};
    if (cmp && !EncodeCompare(*cmp, FORM_LINK, b))
        return false;
    return Store(b, RES_FIXED);
}

bool LDvdCmd::SetJumpTitle(int ttn, const LDvdCompare* cmp) {
    if (ttn < 1 || ttn > 99)
        return false;
    // The opcode decides how the title is counted: 0x02 takes a number across the whole disc, 0x03
    // one within the title set. Resolve makes the same split, so the two must be kept in step.
    const bool vmg = m_domain == DVD_DOMAIN_FP || m_domain == DVD_DOMAIN_VMGM;
    uint8_t b[8] = {
        0x30, static_cast<uint8_t>(vmg ? 0x02 : 0x03), 0, 0, 0, static_cast<uint8_t>(ttn)};
    if (cmp && !EncodeCompare(*cmp, FORM_JUMP, b))
        return false;
    return Store(b, RES_FIXED);
}

bool LDvdCmd::JumpTitle(LDvdTitle* title, const LDvdCompare* cmp) {
    if (!title)
        return false;
    const bool vmg = m_domain == DVD_DOMAIN_FP || m_domain == DVD_DOMAIN_VMGM;
    uint8_t b[8] = {0x30, static_cast<uint8_t>(vmg ? 0x02 : 0x03)};
    if (cmp && !EncodeCompare(*cmp, FORM_JUMP, b))
        return false;
    m_title = title;
    return Store(b, RES_JUMP_TITLE);
}

bool LDvdCmd::SetJumpVtsPtt(int ttn, int pttn, const LDvdCompare* cmp) {
    // The command has no field for a title set, so it is accepted only where a set is current: in
    // its menus or titles.
    if ((m_domain != DVD_DOMAIN_VTSM && m_domain != DVD_DOMAIN_TITLE) || ttn < 1 || ttn > 99 ||
        pttn < 1 || pttn > 999)
        return false;
    uint8_t b[8] = {0x30,
                    0x05,
                    static_cast<uint8_t>(pttn >> 8),
                    static_cast<uint8_t>(pttn),
                    0,
                    static_cast<uint8_t>(ttn)};
    if (cmp && !EncodeCompare(*cmp, FORM_JUMP, b))
        return false;
    return Store(b, RES_FIXED);
}

bool LDvdCmd::SsAllowed(int type) const {
    if (type < 0 || type > 7)
        return false;
    // First play cannot jump to itself, the VMG menus leave out the targets in their own domain,
    // and title-set menus may go only to first play or the VMG. A title may call all eight.
    switch (m_domain) {
        case DVD_DOMAIN_FP:
            return type != DVD_SS_FIRST_PLAY;
        case DVD_DOMAIN_VMGM:
            return type != DVD_SS_VMG_TITLE_MENU && type != DVD_SS_VMG_PGC;
        case DVD_DOMAIN_VTSM:
            return type == DVD_SS_FIRST_PLAY || type == DVD_SS_VMG_TITLE_MENU ||
                   type == DVD_SS_VMG_PGC;
        default:
            return true;
    }
}

bool LDvdCmd::SetJumpSS(int type, int first, int second, const LDvdCompare* cmp) {
    if (!SsAllowed(type))
        return false;
    // SsAllowed has to come first, as it also keeps the index into kSsCode within 0 to 7.
    uint8_t b[8] = {0x30, 0x06, 0, 0, 0, kSsCode[type]};
    if (m_domain == DVD_DOMAIN_TITLE) {
        // From a title the jump is a call that resumes at a cell.
        b[1] = 0x08;
        if (first < 0 || first > 255)
            return false;
        b[4] = static_cast<uint8_t>(first);
    } else if (type >= DVD_SS_VTS_ROOT_MENU && type <= DVD_SS_VTS_CHAPTER_MENU) {
        // Outside a title, first is the title set and second the title in it. For a VMG PGC,
        // second is the PGC number instead.
        if (first < 1 || first > 99 || second < 1 || second > 99)
            return false;
        b[4] = static_cast<uint8_t>(first);
        b[3] = static_cast<uint8_t>(second);
    }
    if (type == DVD_SS_VMG_PGC) {
        if (second < 1 || second > 999)
            return false;
        b[2] = static_cast<uint8_t>(second >> 8);
        b[3] = static_cast<uint8_t>(second);
    }
    if (cmp && !EncodeCompare(*cmp, FORM_JUMP, b))
        return false;
    return Store(b, RES_FIXED);
}

bool LDvdCmd::JumpSS(int type, LDvdVTS* vts, LDvdPgc* container, LDvdCell* item, LDvdPgc* vmgPgc,
                     const LDvdCompare* cmp) {
    if (!SsAllowed(type))
        return false;
    // A resume cell that is not in its container is refused right away. Its number is not kept,
    // since the list may still change; Resolve asks again.
    if (container && item && container->GetCellNumber(item) < 1)
        return false;
    uint8_t b[8] = {0x30, static_cast<uint8_t>(m_domain == DVD_DOMAIN_TITLE ? 0x08 : 0x06),
                    0,    0,
                    0,    kSsCode[type]};
    if (cmp && !EncodeCompare(*cmp, FORM_JUMP, b))
        return false;
    // A missing target shows up only in Resolve: a null title set or VMG PGC fails there when the
    // type needs it, while a missing resume cell means cell 1.
    m_ssType = type;
    m_vts = vts;
    m_container = container;
    m_item = item;
    m_vmgPgc = vmgPgc;
    return Store(b, RES_SS);
}

bool LDvdCmd::SetStn(int kind, int audio, int subpic, int angle, const LDvdCompare* cmp,
                     const LDvdLink* link) {
    if (m_domain != DVD_DOMAIN_VTSM && m_domain != DVD_DOMAIN_TITLE)
        return false;
    if (kind == DVD_OPND_GPRM) {
        // Registers are bounded above only, since a negative value means that the stream is left
        // alone.
        for (int v : {audio, subpic, angle})
            if (v > 15)
                return false;
    } else if (kind == DVD_OPND_IMM) {
        if (audio >= 0 && audio > 7 && audio != 15)
            return false;
        if (subpic >= 0 &&
            !(subpic <= 31 || (subpic >= 64 && subpic <= 95) || subpic == 62 || subpic == 127))
            return false;
        if (angle >= 0 && (angle < 1 || angle > 9))
            return false;
    } else {
        return false;
    }
    uint8_t b[8] = {static_cast<uint8_t>(kind == DVD_OPND_IMM ? 0x51 : 0x41)};
    // Bit 7 marks a stream that is to be set: audio 2 becomes 0x82. A skipped stream leaves its
    // byte zero.
    if (audio >= 0)
        b[3] = static_cast<uint8_t>(audio + 0x80);
    if (subpic >= 0)
        b[4] = static_cast<uint8_t>(subpic + 0x80);
    if (angle >= 0)
        b[5] = static_cast<uint8_t>(angle + 0x80);
    return StoreSet(b, FORM_JUMP, cmp, link);
}

bool LDvdCmd::SetGprm(int dest, int op, int kind, int operand, const LDvdCompare* cmp,
                      const LDvdLink* link) {
    if (dest < 0 || dest > 15 || op < 0 || op > 10)
        return false;
    uint8_t b[8] = {};
    switch (kind) {
        case DVD_OPND_GPRM:
            if (operand < 0 || operand > 15)
                return false;
            // Op + 1 fills the low half of the opcode byte, and 0x70 instead of 0x60 marks an
            // immediate: add, op 2, gives 0x63 with a register and 0x73 with a value.
            b[0] = static_cast<uint8_t>(0x60 + op + 1);
            b[5] = static_cast<uint8_t>(operand);
            break;
        case DVD_OPND_SPRM:
            if (operand < 0 || operand > 23 || (op >= 1 && op <= 7))
                return false;
            b[0] = static_cast<uint8_t>(0x60 + op + 1);
            b[5] = static_cast<uint8_t>(0x80 + operand);
            break;
        case DVD_OPND_IMM:
            // A swap writes to both sides, so an immediate is refused for it.
            if (operand < 0 || operand > 0xFFFF || op == 1)
                return false;
            b[0] = static_cast<uint8_t>(0x70 + op + 1);
            b[4] = static_cast<uint8_t>(operand >> 8);
            b[5] = static_cast<uint8_t>(operand);
            break;
        default:
            return false;
    }
    b[3] = static_cast<uint8_t>(dest);
    return StoreSet(b, FORM_SET, cmp, link);
}

bool LDvdCmd::SetHlBtn(int kind, int operand, const LDvdCompare* cmp, const LDvdLink* link) {
    uint8_t b[8] = {};
    switch (kind) {
        case DVD_OPND_GPRM:
            if (operand < 0 || operand > 15)
                return false;
            b[0] = 0x46;
            b[5] = static_cast<uint8_t>(operand);
            break;
        case DVD_OPND_SPRM:
            if (operand < 0 || operand > 23)
                return false;
            b[0] = 0x46;
            b[5] = static_cast<uint8_t>(0x80 + operand);
            break;
        case DVD_OPND_IMM:
            if (operand < 0 || operand > 0xFFFF)
                return false;
            b[0] = 0x56;
            b[4] = static_cast<uint8_t>(operand >> 8);
            b[5] = static_cast<uint8_t>(operand);
            break;
        default:
            return false;
    }
    return StoreSet(b, FORM_JUMP, cmp, link);
}

// Works on a copy, so the stored bytes stay as set and the command can be resolved again after
// lists change. On failure out is not written, which WriteTitleSearch relies on when it tests a
// zeroed buffer.
bool LDvdCmd::Resolve(uint8_t out[8]) const {
    uint8_t b[8];
    std::memcpy(b, m_bytes, 8);
    switch (m_resolution) {
        case RES_FIXED:
            break;
        case RES_LINK_PGC: {
            int n = m_container ? m_container->GetNumber() : 0;
            if (n < 1 || n > 999)
                return false;
            b[6] = static_cast<uint8_t>(n >> 8);
            b[7] = static_cast<uint8_t>(n);
            break;
        }
        case RES_JUMP_TITLE: {
            LDvdVTS* vts = m_title ? m_title->GetOwner() : nullptr;
            if (!vts)
                return false;
            // Inside a title set the title's place in it is enough. First play and the VMG menus
            // count across the disc: with two titles in set 1, the second title of set 2 is 2 + 2
            // = 4.
            int n = m_title->Index() + 1;
            if (m_domain == DVD_DOMAIN_FP || m_domain == DVD_DOMAIN_VMGM) {
                for (LDvdVTS* s = vts->FirstSet(); s && s != vts; s = s->NextSet())
                    n += s->GetTitleCount();
            }
            if (n < 1 || n > 99)
                return false;
            b[5] = static_cast<uint8_t>(n);
            break;
        }
        case RES_SS: {
            if (m_domain == DVD_DOMAIN_TITLE) {
                int resume = (m_container && m_item) ? m_container->GetCellNumber(m_item) : 1;
                if (resume < 1 || resume > 255)
                    return false;
                b[4] = static_cast<uint8_t>(resume);
            } else if (m_ssType >= DVD_SS_VTS_ROOT_MENU && m_ssType <= DVD_SS_VTS_CHAPTER_MENU) {
                int vtsn = m_vts ? m_vts->GetNumber() : 0;
                if (vtsn < 1 || vtsn > 99)
                    return false;
                b[4] = static_cast<uint8_t>(vtsn);
                b[3] = 1;
            }
            if (m_ssType == DVD_SS_VMG_PGC) {
                int n = m_vmgPgc ? m_vmgPgc->GetNumber() : 0;
                if (n < 1 || n > 999)
                    return false;
                b[2] = static_cast<uint8_t>(n >> 8);
                b[3] = static_cast<uint8_t>(n);
            }
            break;
        }
        case RES_SET_LINK:
            if (!EncodeLink(m_link.type, LinkNumber(m_link), m_link.button, b))
                return false;
            break;
        default:
            return false;
    }
    std::memcpy(out, b, 8);
    return true;
}
