#pragma once

// The DVD-Video navigation pack that starts every VOBU: pack header, system
// header, the presentation control information (PCI) and the data search
// information (DSI), each in its private stream 2 packet. Field names are
// the format's own. The multiplexer writes the packs, the DVD library's
// patcher fills in their search information once the file is complete, the
// VOB writer corrects them for their place on the disc and the track scan
// reads them, all through these layouts.
// Header only.

#include <cstddef>
#include <cstdint>

#include "platform/codec/BeField.h"

namespace pixvane::codec::nav {

using codec::Be16;
using codec::Be32;

// Search entries: the high bit says the VOBU holds video; this value says
// there is none within the cell.
constexpr std::uint32_t kSriEndOfCell = 0x3FFFFFFF;
// The next or previous VOBU with video: none in the cell.
constexpr std::uint32_t kSriNoVideo = 0xBFFFFFFF;
constexpr std::uint32_t kSriVideo = 0x80000000;
// A long search that skips a VOBU with video on its way.
constexpr std::uint32_t kSriVideoBetween = 0x40000000;

struct PCI_GI {
    Be32 nv_pck_lbn;  // this pack's sector
    Be16 vobu_cat;
    std::uint8_t zero1[2];
    Be32 vobu_uop_ctl;  // prohibited user operations
    Be32 vobu_s_ptm;
    Be32 vobu_e_ptm;
    Be32 vobu_se_e_ptm;
    Be32 e_eltm;  // cell elapsed time, BCD
    std::uint8_t vobu_isrc[32];
};

// The highlight's status, times, button groups and counts.
struct HL_GI {
    Be16 hli_ss;
    Be32 hli_s_ptm;
    Be32 hli_e_ptm;
    Be32 btn_se_e_ptm;
    std::uint8_t btngr_ns_dsp_ty[2];  // groups << 4 | group 1 type; group 2 << 4 | group 3
    std::uint8_t btn_ofn;
    std::uint8_t btn_ns;
    std::uint8_t nsl_btn_ns;
    std::uint8_t zero5;
    std::uint8_t fosl_btnn;
    std::uint8_t foac_btnn;
};

// Colour and contrast of one highlight colour set, selected or activated.
struct BTN_COLI {
    std::uint8_t coli[4];
};

// Position (colour set, x, auto action, y), neighbours and command.
struct BTNI {
    std::uint8_t position[6];
    std::uint8_t up, down, left, right;
    std::uint8_t cmd[8];
};

struct HLI {
    HL_GI hl_gi;
    BTN_COLI btn_colit[3][2];  // [colour set - 1][select, action]
    BTNI btnit[36];
};

struct PCI {
    PCI_GI pci_gi;
    Be32 nsml_agl_dsta[9];
    HLI hli;
    std::uint8_t zero1[189];
};

struct DSI_GI {
    Be32 nv_pck_scr;
    Be32 nv_pck_lbn;
    Be32 vobu_ea;
    Be32 vobu_ref_ea[3];  // vobu_1stref_ea .. vobu_3rdref_ea
    Be16 vobu_vob_idn;
    std::uint8_t zero1;
    std::uint8_t vobu_c_idn;
    Be32 c_eltm;
};

struct SML_PBI {
    Be16 category;
    Be32 ilvu_ea;
    Be32 ilvu_sa;
    Be16 size;
    Be32 vob_v_s_s_ptm;
    Be32 vob_v_e_e_ptm;
    Be32 vob_a[8][4];
};

// Forward entries run from 120 s (fwda[0]) down to 0.5 s (fwda[18]), and
// backward ones from 0.5 s (bwda[0]) up to 120 s (bwda[18]).
struct VOBU_SRI {
    Be32 next_video;
    Be32 fwda[19];
    Be32 next_vobu;
    Be32 prev_vobu;
    Be32 bwda[19];
    Be32 prev_video;
};

struct SYNCI {
    Be16 a_synca[8];
    Be32 sp_synca[32];
};

struct DSI {
    DSI_GI dsi_gi;
    SML_PBI sml_pbi;
    std::uint8_t sml_agli[9][6];
    VOBU_SRI vobu_sri;
    SYNCI synci;
    std::uint8_t zero1[471];
};

// A private stream 2 packet's start code and length, and its sub-stream.
struct PS2_HEADER {
    std::uint8_t start_code[4];  // 00 00 01 BF
    Be16 length;
    std::uint8_t substream;  // 0 PCI, 1 DSI
};

struct NAV_PACK {
    std::uint8_t pack_header[14];
    std::uint8_t system_header[24];
    PS2_HEADER pci_header;
    PCI pci;
    PS2_HEADER dsi_header;
    DSI dsi;
};

constexpr std::uint16_t kPciLength = 1 + sizeof(PCI);
constexpr std::uint16_t kDsiLength = 1 + sizeof(DSI);

static_assert(sizeof(PCI_GI) == 60 && sizeof(HL_GI) == 22 && sizeof(BTNI) == 18);
static_assert(sizeof(PCI) == 979 && sizeof(DSI) == 1017 && sizeof(NAV_PACK) == 2048);
static_assert(offsetof(NAV_PACK, pci) == 0x2D && offsetof(NAV_PACK, dsi) == 0x407);
static_assert(offsetof(NAV_PACK, pci) + offsetof(PCI, hli) == 0x8D);
static_assert(offsetof(NAV_PACK, pci) + offsetof(PCI, hli) + offsetof(HLI, btnit) == 0xBB);
static_assert(offsetof(NAV_PACK, dsi) + offsetof(DSI, sml_pbi) + offsetof(SML_PBI, vob_v_e_e_ptm) ==
              1079);
static_assert(offsetof(NAV_PACK, dsi) + offsetof(DSI, vobu_sri) == 1265);
static_assert(offsetof(NAV_PACK, dsi) + offsetof(DSI, synci) == 1433);
static_assert(kPciLength == 0x3D4 && kDsiLength == 0x3FA);

inline NAV_PACK& NavPackAt(std::uint8_t* pack) {
    return LayoutAt<NAV_PACK>(pack);
}
inline const NAV_PACK& NavPackAt(const std::uint8_t* pack) {
    return LayoutAt<NAV_PACK>(pack);
}

}  // namespace pixvane::codec::nav
