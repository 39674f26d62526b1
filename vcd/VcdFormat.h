#pragma once
// The files and records of a Video CD image as they lie in its sectors, with
// the names the Video CD and ISO 9660 formats give them: the control files
// (INFO, ENTRIES, TRACKS.SVD, SEARCH.DAT, SCANDATA.DAT), the playback control
// records (LOT, PSD) and the ISO 9660 descriptors, directory records and
// path table records. A table's fixed part is a layout; its entries follow.

#include <cstddef>
#include <cstdint>

#include "platform/codec/BeField.h"

namespace pixvane::vcd {

using pixvane::codec::Be16;
using pixvane::codec::Be32;
using pixvane::codec::LayoutAt;

// ISO 9660 numbers: little-endian, and both byte orders one after the other.
struct Le32 {
    uint8_t b[4];
    Le32& operator=(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
};
struct Le16 {
    uint8_t b[2];
    Le16& operator=(uint32_t v) {
        b[0] = static_cast<uint8_t>(v);
        b[1] = static_cast<uint8_t>(v >> 8);
        return *this;
    }
};
template <class Le, class Be>
struct Both {
    Le le;
    Be be;
    Both& operator=(uint32_t v) {
        le = v;
        be = v;
        return *this;
    }
};
using Both16 = Both<Le16, Be16>;
using Both32 = Both<Le32, Be32>;
static_assert(sizeof(Both16) == 4 && sizeof(Both32) == 8);

// A disc address: BCD minutes, seconds and frames (of 75).
struct MSF {
    uint8_t m, s, f;
};

// ---- control files ----

struct INFO_VCD {
    char ID[8];  // "VIDEO_CD", "SUPERVCD", "HQ-VCD  "
    uint8_t version;
    uint8_t sys_prof_tag;
    char album_desc[16];
    Be16 vol_count;
    Be16 vol_id;
    uint8_t pal_flags[13];  // one bit per track, track 1 the lowest of byte 0
    uint8_t flags;          // restriction << 1, next-volume bits, extended PBC
    Be32 psd_size;
    MSF first_seg_addr;
    uint8_t offset_mult;
    Be16 lot_entries;
    Be16 item_count;
    uint8_t spi_contents[1992];  // one byte per segment play item unit
};
enum : uint8_t {
    INFO_NEXT_VOL_LID2 = 0x20,
    INFO_NEXT_VOL_SEQ2 = 0x40,
    INFO_EXTENDED_PBC = 0x80,
    SPI_CONTINUATION = 0x20,  // a segment's units after its first
};
static_assert(offsetof(INFO_VCD, flags) == 43 && offsetof(INFO_VCD, first_seg_addr) == 48);
static_assert(offsetof(INFO_VCD, spi_contents) == 56 && sizeof(INFO_VCD) == 2048);

struct ENTRY {
    uint8_t n;  // the track, BCD
    MSF msf;
};

struct ENTRIES_VCD {
    char ID[8];  // "ENTRYVCD", "ENTRYSVD"
    uint8_t version;
    uint8_t sys_prof_tag;
    Be16 entry_count;
    ENTRY entry[500];
    uint8_t reserved2[36];
};
static_assert(sizeof(ENTRIES_VCD) == 2048);

// Followed by the playing time (MSF) of each track, then its contents byte;
// in the other form, one TRACKS_SVD2_ENTRY per track.
struct TRACKS_SVD {
    char file_id[8];  // "TRACKSVD"
    uint8_t version;
    uint8_t reserved;
    uint8_t tracks;
};
struct TRACKS_SVD2_ENTRY {
    MSF cum_playing_time;
    uint8_t ogt_info;  // two bits per subtitle channel
    uint8_t audio_info;
};
static_assert(sizeof(TRACKS_SVD) == 11 && sizeof(TRACKS_SVD2_ENTRY) == 5);

// Followed by scan_points addresses (MSF).
struct SEARCH_DAT {
    char file_id[8];  // "SEARCHSV"
    uint8_t version;
    uint8_t reserved;
    Be16 scan_points;
    uint8_t time_interval;  // in half seconds
};
static_assert(sizeof(SEARCH_DAT) == 13);

// Followed by each track's cumulative playing time (MSF), the start index of
// the track table, the track table (SCANDATA_TRACK) and the scan points.
struct SCANDATA_DAT {
    char file_id[8];  // "SCAN_VCD"
    uint8_t version;
    uint8_t reserved;
    Be16 scandata_count;
    Be16 track_count;
    Be16 spi_count;
};
struct SCANDATA_TRACK {
    uint8_t track_num;
    Be16 table_offset;  // bytes from the track table's start to its points
};
static_assert(sizeof(SCANDATA_DAT) == 16 && sizeof(SCANDATA_TRACK) == 3);

// ---- playback control ----

struct LOT_VCD {
    uint8_t reserved[2];
    Be16 offset[32767];  // by list id; 0xFFFF: none
};
static_assert(sizeof(LOT_VCD) == 65536);

enum : uint8_t {
    PSD_TYPE_PLAY_LIST = 0x10,
    PSD_TYPE_SELECTION_LIST = 0x18,
    PSD_TYPE_EXT_SELECTION_LIST = 0x1A,
    PSD_TYPE_END_LIST = 0x1F,
};

// Followed by noi item numbers (Be16).
struct PsdPlayListDescriptor {
    uint8_t type;
    uint8_t noi;
    Be16 lid;  // 0x8000: rejected
    Be16 prev_ofs;
    Be16 next_ofs;
    Be16 return_ofs;
    Be16 ptime;  // in fifteenths of a second
    uint8_t wtime;
    uint8_t atime;
};
static_assert(sizeof(PsdPlayListDescriptor) == 14);

// Followed by nos offsets (Be16), then, where the list has them, the areas
// of previous, next, return and default and of each selection.
struct PsdSelectionListDescriptor {
    uint8_t type;
    uint8_t flags;
    uint8_t nos;
    uint8_t bsn;
    Be16 lid;
    Be16 prev_ofs;
    Be16 next_ofs;
    Be16 return_ofs;
    Be16 default_ofs;
    Be16 timeout_ofs;
    uint8_t totime;
    uint8_t loop;  // count, with the jump timing bit 0x80
    Be16 itemid;
};
static_assert(sizeof(PsdSelectionListDescriptor) == 20);
constexpr uint16_t PSD_OFS_MULTI_DEF = 0xFFFE;
constexpr uint16_t PSD_OFS_MULTI_DEF_NO_NUM = 0xFFFD;

struct PsdArea {
    uint8_t x1, y1, x2, y2;
};

struct PsdEndListDescriptor {
    uint8_t type;
    uint8_t next_disc;
    Be16 change_pic;
    uint8_t reserved[4];
};
static_assert(sizeof(PsdEndListDescriptor) == 8);

// ---- ISO 9660 ----

struct iso9660_dtime {  // a directory record's time
    uint8_t dt_year;    // since 1900
    uint8_t dt_month, dt_day, dt_hour, dt_minute, dt_second;
    int8_t dt_gmtoff;
};

// Followed by the name, a pad byte after an even-length name, and the XA
// system use field.
struct iso9660_dir {
    uint8_t length;
    uint8_t xa_length;
    Both32 extent;
    Both32 size;
    iso9660_dtime recording_time;
    uint8_t file_flags;  // 2: directory
    uint8_t file_unit_size;
    uint8_t interleave_gap;
    Both16 volume_sequence_number;
    uint8_t filename_len;
};
static_assert(sizeof(iso9660_dir) == 33);
constexpr uint8_t ISO_DIRECTORY = 2;

struct iso9660_xa {
    Be16 group_id;
    Be16 user_id;
    Be16 attributes;
    char signature[2];  // "XA"
    uint8_t filenum;
    uint8_t reserved[5];
};
static_assert(sizeof(iso9660_xa) == 14);

// A path table record; the L table holds its numbers little-endian, the M
// table big-endian. Followed by the name and a pad byte after an odd one.
template <class N32, class N16>
struct iso_path_table {
    uint8_t name_len;
    uint8_t xa_len;
    N32 extent;
    N16 parent;
};
using iso_path_table_l = iso_path_table<Le32, Le16>;
using iso_path_table_m = iso_path_table<Be32, Be16>;
static_assert(sizeof(iso_path_table_l) == 8 && sizeof(iso_path_table_m) == 8);

struct iso9660_ltime {  // a descriptor's time, in digits
    char lt_digits[16];
    int8_t lt_gmtoff;
};

struct iso9660_pvd {
    uint8_t type;  // 1 primary, 255 terminator
    char id[5];    // "CD001"
    uint8_t version;
    uint8_t unused1;
    char system_id[32];
    char volume_id[32];
    uint8_t unused2[8];
    Both32 volume_space_size;
    uint8_t unused3[32];
    Both16 volume_set_size;
    Both16 volume_sequence_number;
    Both16 logical_block_size;
    Both32 path_table_size;
    Le32 type_l_path_table;
    Le32 opt_type_l_path_table;
    Be32 type_m_path_table;
    Be32 opt_type_m_path_table;
    uint8_t root_directory_record[34];
    char volume_set_id[128];
    char publisher_id[128];
    char preparer_id[128];
    char application_id[128];
    char copyright_file_id[37];
    char abstract_file_id[37];
    char bibliographic_file_id[37];
    iso9660_ltime creation_date;
    iso9660_ltime modification_date;
    iso9660_ltime expiration_date;
    iso9660_ltime effective_date;
    uint8_t file_structure_version;
    uint8_t unused4;
    uint8_t application_data[512];  // "CD-XA001" at 141 of it
    uint8_t unused5[653];
};
static_assert(offsetof(iso9660_pvd, volume_space_size) == 80);
static_assert(offsetof(iso9660_pvd, root_directory_record) == 156);
static_assert(offsetof(iso9660_pvd, creation_date) == 813);
static_assert(offsetof(iso9660_pvd, file_structure_version) == 881);
static_assert(sizeof(iso9660_pvd) == 2048);
constexpr std::size_t kXaSignatureByte = 1024 - offsetof(iso9660_pvd, application_data);

// ---- raw CD-ROM XA sectors (2352 bytes) ----

struct CD_HEADER {
    MSF msf;  // the sector's disc address
    uint8_t mode;
};

struct CD_SUBHEADER {  // given twice
    uint8_t file_number, channel, submode, coding;
};

struct CD_MODE2_FORM1 {
    uint8_t sync[12];
    CD_HEADER header;
    CD_SUBHEADER subheader[2];
    uint8_t data[2048];
    Le32 edc;  // over the subheaders and data
    uint8_t ecc_p[172];
    uint8_t ecc_q[104];
};

struct CD_MODE2_FORM2 {
    uint8_t sync[12];
    CD_HEADER header;
    CD_SUBHEADER subheader[2];
    uint8_t data[2324];
    Le32 edc;
};

struct CD_MODE2 {  // formless
    uint8_t sync[12];
    CD_HEADER header;
    uint8_t data[2336];
};
static_assert(sizeof(CD_MODE2_FORM1) == 2352 && sizeof(CD_MODE2_FORM2) == 2352);
static_assert(sizeof(CD_MODE2) == 2352 && offsetof(CD_MODE2_FORM1, data) == 24);
static_assert(offsetof(CD_MODE2_FORM1, edc) == 2072 && offsetof(CD_MODE2_FORM2, edc) == 2348);

}  // namespace pixvane::vcd
