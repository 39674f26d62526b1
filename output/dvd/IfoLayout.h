#pragma once

// The tables of the DVD-Video information files (VIDEO_TS.IFO and
// VTS_nn_0.IFO), byte for byte as they lie on the disc, with the format's
// own names. A table's fixed part is a layout; its entries follow it.
// Offsets inside a table ("start byte", "last byte") count from the table's
// first byte; sector numbers of tables count from the IFO's first sector.

#include <cstddef>
#include <cstdint>

#include "platform/codec/BeField.h"

namespace pixvane::dvd {

using codec::Be16;
using codec::Be32;

// ---- stream attributes ----

// Coding mode, standard, aspect and display (byte 0); picture size (byte 1).
struct VIDEO_ATTR {
    std::uint8_t mode;
    std::uint8_t size;
};
enum : std::uint8_t {
    VIDEO_MPEG2 = 0x40,
    VIDEO_PAL = 0x10,
    VIDEO_ASPECT_4_3_ANY = 0x03,  // 4:3, neither pan-scan nor letterbox barred
    VIDEO_ASPECT_16_9 = 0x0C,     // 16:9, both allowed
    VIDEO_ASPECT_16_9_PANSCAN = 0x0D,
    VIDEO_ASPECT_16_9_LETTERBOX = 0x0E,
    VIDEO_SIZE_704 = 0x08,
    VIDEO_SIZE_352 = 0x10,
    VIDEO_SIZE_352_HALF = 0x18,
};

struct AUDIO_ATTR {
    std::uint8_t coding;  // format << 5, language present 0x04, application mode
    std::uint8_t sample;  // quantisation << 6, 96 kHz 0x10, channels - 1
    std::uint8_t lang_code[2];
    std::uint8_t lang_extension;
    std::uint8_t code_extension;
    std::uint8_t unknown3;
    std::uint8_t app_info;
};
enum : std::uint8_t {
    AUDIO_AC3 = 0x00,
    AUDIO_LPCM = 0x80,
    AUDIO_MPEG = 0x40,
    AUDIO_DTS = 0xC0,
    AUDIO_LANG_PRESENT = 0x04,
    AUDIO_SURROUND_MODE = 0x02,
    AUDIO_SAMPLE_96K = 0x10,
    AUDIO_APP_SURROUND = 0x08,
};

struct SUBP_ATTR {
    std::uint8_t code_mode;  // 1: language present
    std::uint8_t zero2;
    std::uint8_t lang_code[2];
    std::uint8_t lang_extension;
    std::uint8_t code_extension;
};

// The attributes of one domain's VOBs: a menu block has room for 28
// subpicture entries and uses one, a title block has 32.
template <int SubpEntries>
struct VOBS_ATTR {
    VIDEO_ATTR video_attr;
    std::uint8_t zero_1;
    std::uint8_t nr_of_audio_streams;
    AUDIO_ATTR audio_attr[8];
    std::uint8_t zero_2[17];
    std::uint8_t nr_of_subp_streams;
    SUBP_ATTR subp_attr[SubpEntries];
};
using MENU_ATTR = VOBS_ATTR<28>;
using TITLE_ATTR = VOBS_ATTR<32>;
static_assert(offsetof(MENU_ATTR, nr_of_subp_streams) == 85 && sizeof(MENU_ATTR) == 254);
static_assert(sizeof(TITLE_ATTR) == 278);

// ---- the management tables ----

struct VMGI_MAT {
    char vmg_identifier[12];  // "DVDVIDEO-VMG"
    Be32 vmg_last_sector;
    std::uint8_t zero_1[12];
    Be32 vmgi_last_sector;
    std::uint8_t zero_2;
    std::uint8_t specification_version;
    Be32 vmg_category;  // region mask in its second byte
    Be16 vmg_nr_of_volumes;
    Be16 vmg_this_volume_nr;
    std::uint8_t disc_side;
    std::uint8_t zero_3[19];
    Be16 vmg_nr_of_title_sets;
    char provider_identifier[32];
    std::uint8_t vmg_pos_code[8];
    std::uint8_t zero_4[24];
    Be32 vmgi_last_byte;
    Be32 first_play_pgc;  // start byte
    std::uint8_t zero_5[56];
    Be32 vmgm_vobs;  // sectors from here on
    Be32 tt_srpt;
    Be32 vmgm_pgci_ut;
    Be32 ptl_mait;
    Be32 vts_atrt;
    Be32 txtdt_mgi;
    Be32 vmgm_c_adt;
    Be32 vmgm_vobu_admap;
    std::uint8_t zero_6[32];
    MENU_ATTR vmgm_attr;
};
static_assert(offsetof(VMGI_MAT, vmgi_last_sector) == 0x1C);
static_assert(offsetof(VMGI_MAT, vmg_category) == 0x22);
static_assert(offsetof(VMGI_MAT, vmg_nr_of_title_sets) == 0x3E);
static_assert(offsetof(VMGI_MAT, vmgi_last_byte) == 0x80);
static_assert(offsetof(VMGI_MAT, vmgm_vobs) == 0xC0);
static_assert(offsetof(VMGI_MAT, vmgm_vobu_admap) == 0xDC);
static_assert(offsetof(VMGI_MAT, vmgm_attr) == 0x100);
// The first-play PGC follows the table in its sector.
constexpr std::size_t kFirstPlayPgcByte = 0x400;

struct VTSI_MAT {
    char vts_identifier[12];  // "DVDVIDEO-VTS"
    Be32 vts_last_sector;
    std::uint8_t zero_1[12];
    Be32 vtsi_last_sector;
    std::uint8_t zero_2;
    std::uint8_t specification_version;
    Be32 vts_category;
    std::uint8_t zero_3[90];
    Be32 vtsi_last_byte;
    std::uint8_t zero_11[60];
    Be32 vtsm_vobs;  // sectors from here on
    Be32 vtstt_vobs;
    Be32 vts_ptt_srpt;
    Be32 vts_pgcit;
    Be32 vtsm_pgci_ut;
    Be32 vts_tmapt;
    Be32 vtsm_c_adt;
    Be32 vtsm_vobu_admap;
    Be32 vts_c_adt;
    Be32 vts_vobu_admap;
    std::uint8_t zero_13[24];
    MENU_ATTR vtsm_attr;
    std::uint8_t zero_18[2];
    TITLE_ATTR vts_attr;
};
static_assert(offsetof(VTSI_MAT, vtsi_last_byte) == 0x80);
static_assert(offsetof(VTSI_MAT, vtsm_vobs) == 0xC0);
static_assert(offsetof(VTSI_MAT, vts_vobu_admap) == 0xE4);
static_assert(offsetof(VTSI_MAT, vtsm_attr) == 0x100 && offsetof(VTSI_MAT, vts_attr) == 0x200);

// ---- title search (VMG) ----

struct TT_SRPT {
    Be16 nr_of_srpts;
    std::uint8_t zero_1[2];
    Be32 last_byte;
};

// playback_type_t bits.
enum : std::uint8_t {
    PB_MULTI_OR_RANDOM_PGC = 0x40,
    PB_JLC_IN_CELL_CMD = 0x20,
    PB_JLC_IN_PREPOST_CMD = 0x10,
    PB_JLC_IN_BUTTON_CMD = 0x08,
    PB_JLC_IN_TT_DOM = 0x04,
    PB_UOP_MASK = 0x03,  // user operations 1 and 0 (chapter search, title play)
};

struct TITLE_INFO {
    std::uint8_t pb_ty;
    std::uint8_t nr_of_angles;
    Be16 nr_of_ptts;
    Be16 parental_id;
    std::uint8_t title_set_nr;
    std::uint8_t vts_ttn;
    Be32 title_set_sector;
};
static_assert(sizeof(TT_SRPT) == 8 && sizeof(TITLE_INFO) == 12);

// ---- title set attributes (VMG) ----

struct VTS_ATRT {
    Be16 nr_of_vtss;
    std::uint8_t zero_1[2];
    Be32 last_byte;
    // then one start byte (Be32) per title set, then the attributes
};

struct VTS_ATTRIBUTES {
    Be32 last_byte;
    Be32 vts_cat;
    MENU_ATTR vtsm_attr;
    std::uint8_t zero_6[2];
    TITLE_ATTR vtstt_attr;
    std::uint8_t zero_10[234];
};
static_assert(offsetof(VTS_ATTRIBUTES, vtsm_attr) == 8);
static_assert(offsetof(VTS_ATTRIBUTES, vtstt_attr) == 264 && sizeof(VTS_ATTRIBUTES) == 776);

// ---- chapters (VTS) ----

struct VTS_PTT_SRPT {
    Be16 nr_of_srpts;
    std::uint8_t zero_1[2];
    Be32 last_byte;
    // then one start byte (Be32) per title, then the titles' PTT_INFO entries
};

struct PTT_INFO {
    Be16 pgcn;
    Be16 pgn;
};

// ---- program chains ----

// The PGC information table of a title set, and of one menu language unit.
struct PGCIT {
    Be16 nr_of_pgci_srp;
    std::uint8_t zero_1[2];
    Be32 last_byte;
};

struct PGCI_SRP {
    std::uint8_t entry_id;  // titles: 0x80 for a title's entry PGC | title number
    std::uint8_t block;
    Be16 ptl_id_mask;
    Be32 pgc_start_byte;
};
constexpr std::uint8_t PGCI_ENTRY_PGC = 0x80;

struct PGC {
    std::uint8_t zero_1[2];
    std::uint8_t nr_of_programs;
    std::uint8_t nr_of_cells;
    Be32 playback_time;
    Be32 prohibited_ops;
    Be16 audio_control[8];
    Be32 subp_control[32];
    Be16 next_pgc_nr;
    Be16 prev_pgc_nr;
    Be16 goup_pgc_nr;
    std::uint8_t pg_playback_mode;
    std::uint8_t still_time;
    Be32 palette[16];
    Be16 command_tbl_offset;
    Be16 program_map_offset;
    Be16 cell_playback_offset;
    Be16 cell_position_offset;
};
static_assert(offsetof(PGC, audio_control) == 0x0C && offsetof(PGC, subp_control) == 0x1C);
static_assert(offsetof(PGC, next_pgc_nr) == 0x9C && offsetof(PGC, pg_playback_mode) == 0xA2);
static_assert(offsetof(PGC, palette) == 0xA4 && offsetof(PGC, command_tbl_offset) == 0xE4);
static_assert(sizeof(PGC) == 0xEC);
// audio_control and subp_control: the stream is present.
constexpr std::uint8_t PGC_STREAM_AVAILABLE = 0x80;

struct PGC_COMMAND_TBL {
    Be16 nr_of_pre;
    Be16 nr_of_post;
    Be16 nr_of_cell;
    Be16 last_byte;
    // then the commands, 8 bytes each
};
constexpr std::size_t kCommandBytes = 8;

// The program map is one byte per program: its entry cell number.

struct CELL_PLAYBACK {
    std::uint8_t category;  // block mode, block type, seamless, ... (byte 0)
    std::uint8_t flags;
    std::uint8_t still_time;
    std::uint8_t cell_cmd_nr;
    Be32 playback_time;
    Be32 first_sector;
    Be32 first_ilvu_end_sector;
    Be32 last_vobu_start_sector;
    Be32 last_sector;
};
enum : std::uint8_t {
    CELL_SEAMLESS_PLAY = 0x08,
    CELL_STC_DISCONTINUITY = 0x02,
};
static_assert(sizeof(CELL_PLAYBACK) == 24);

struct CELL_POSITION {
    Be16 vob_id_nr;
    std::uint8_t zero_1;
    std::uint8_t cell_nr;
};

// ---- menus ----

struct PGCI_UT {
    Be16 nr_of_lus;
    std::uint8_t zero_1[2];
    Be32 last_byte;
};

struct PGCI_LU {
    std::uint8_t lang_code[2];
    std::uint8_t lang_extension;
    std::uint8_t exists;  // the menus the unit holds
    Be32 lang_start_byte;
};
enum : std::uint8_t {
    LU_TITLE_OR_ROOT_MENU = 0x80,
    LU_SUBP_MENU = 0x40,
    LU_AUDIO_MENU = 0x20,
    LU_ANGLE_MENU = 0x10,
    LU_PTT_MENU = 0x08,
};

// ---- addresses ----

struct C_ADT {
    Be16 nr_of_vobs;
    std::uint8_t zero_1[2];
    Be32 last_byte;
};

struct CELL_ADR {
    Be16 vob_id;
    std::uint8_t cell_id;
    std::uint8_t zero_1;
    Be32 start_sector;
    Be32 last_sector;
};
static_assert(sizeof(CELL_ADR) == 12);

// Followed by one Be32 start sector per VOBU.
struct VOBU_ADMAP {
    Be32 last_byte;
};

// ---- time maps (VTS) ----

struct VTS_TMAPTI {
    Be16 nr_of_tmaps;
    std::uint8_t zero_1[2];
    Be32 last_byte;
    // then one start byte (Be32) per PGC
};

struct VTS_TMAP {
    std::uint8_t tmu;  // seconds per entry
    std::uint8_t zero_1;
    Be16 nr_of_entries;
    // then the entries (Be32 sectors, TMAP_DISCONTINUITY at cell ends)
};
constexpr std::uint32_t TMAP_DISCONTINUITY = 0x80000000;

}  // namespace pixvane::dvd
