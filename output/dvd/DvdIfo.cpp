// The information files: VIDEO_TS.IFO (VMGI) and VTS_nn_0.IFO (VTSI), each
// followed by its byte-identical backup.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "output/dvd/Dvd.h"
#include "output/dvd/DvdSectOut.h"
#include "output/dvd/IfoLayout.h"
#include "platform/win/AtomicFile.h"

using namespace pixvane::dvd;

namespace {

// For lists whose nodes are the objects themselves. The cast is unchecked, so the list must hold
// nothing but T.
template <class T>
T* NextOf(T* node) {
    return static_cast<T*>(node->Next());
}

// A PGC's cell list is made of separate nodes that hold the cell as data, so NextOf would give a
// wrong object there. A track's own cells are linked directly and do use NextOf.
LDvdCell* CellOf(LLinkedList* node) {
    return reinterpret_cast<LDvdCell*>(node->GetData());
}

// Writes the IFO bytes just committed as its backup.
int CopyToBackup(const std::string& ifo, const std::string& bup) {
    // Reading the finished file back, rather than building the tables again, keeps the two files
    // identical. A failure here leaves the IFO in place.
    std::ifstream in(ifo, std::ios::binary);
    if (!in)
        return DVDERR_BACKUP;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return DVDERR_BACKUP;
    return pixvane::AtomicFile::WriteWhole(bup, bytes, 0644) ? 0 : DVDERR_BACKUP;
}

// Header sector and tables, in order, into one file.
int WriteIfoFile(const std::string& path, const uint8_t* header, LDvdSectOut* const* tables,
                 int count) {
    // Tables follow the header in array order, and the sector numbers in that header were worked
    // out by the caller from the same order. Changing one without the other breaks the references.
    pixvane::AtomicFile f;
    if (!f.Open(path, 0644))
        return DVDERR_OPEN;
    if (!f.Write(header, LDvdSectOut::kSector))
        return DVDERR_WRITE;
    for (int i = 0; i < count; ++i)
        if (tables[i])
            if (int r = tables[i]->Flush(f, true))
                return r;
    return f.Commit() ? 0 : DVDERR_WRITE;
}

int AudioCoding(int id) {
    // The stream or substream id decides by range. An id outside the three ranges, such as 0x80,
    // counts as AC-3.
    if (id >= 0xA0 && id <= 0xAF)
        return AUDIO_LPCM;
    if (id >= 0xC0 && id <= 0xDF)
        return AUDIO_MPEG;
    if (id >= 0x88 && id <= 0x8F)
        return AUDIO_DTS;
    return AUDIO_AC3;
}

// A title's entries of the chapter search table, or its chapter count.
int CountChapters(LDvdTitle* t) {
    // Must use the same test as WritePttSearch, which writes one entry per chapter counted here.
    // In a title with oneSequentialProgram set each cell is a chapter.
    const bool every = t->oneSequentialProgram != 0;
    int n = 0;
    for (LDvdPgc* p = t->pgcs; p; p = NextOf(p))
        for (LLinkedList* c = p->cells; c; c = c->Next())
            if (every || CellOf(c)->IsChapter())
                ++n;
    return n;
}

}  // namespace

namespace {

// The stream attributes of a domain's VOBs, as its first track has them.
template <int SubpEntries>
int WriteAttributes(VOBS_ATTR<SubpEntries>& a, bool menu, LDvdTrack* track, int displayMode,
                    const char (*audioLang)[2], const char (*subpicLang)[2]) {
    if (!track)
        return 0;
    // Aspect 3 is treated as 16:9 and 2 as 4:3. Explicit display modes must fit the track or the
    // write fails, while the automatic mode takes every value other than 3 as 4:3.
    const int asp = track->GetAspect();
    uint8_t v = static_cast<uint8_t>((track->mpeg2 ? VIDEO_MPEG2 : 0) |
                                     (track->tvSystem == 1 ? VIDEO_PAL : 0));
    switch (displayMode) {
        case DVD_DISPLAY_AUTO:
            v |= asp == 3 ? VIDEO_ASPECT_16_9 : VIDEO_ASPECT_4_3_ANY;
            break;
        case DVD_DISPLAY_4_3:
            if (asp != 2)
                return DVDERR_DISPLAY_MODE;
            v |= VIDEO_ASPECT_4_3_ANY;
            break;
        case DVD_DISPLAY_WIDE:
        case DVD_DISPLAY_LETTERBOX:
        case DVD_DISPLAY_PANSCAN:
            if (asp != 3)
                return DVDERR_DISPLAY_MODE;
            v |= displayMode == DVD_DISPLAY_WIDE        ? VIDEO_ASPECT_16_9
                 : displayMode == DVD_DISPLAY_LETTERBOX ? VIDEO_ASPECT_16_9_LETTERBOX
                                                        : VIDEO_ASPECT_16_9_PANSCAN;
            break;
        default:
            return DVDERR_DISPLAY_MODE;
    }
    a.video_attr.mode = v;
    // Other widths leave the size code as the caller zeroed it. For 352 the height decides: 480 or
    // 576 lines give the full-height code, other heights the half one.
    if (track->width == 704)
        a.video_attr.size = VIDEO_SIZE_704;
    else if (track->width == 352)
        a.video_attr.size =
            (track->height == 480 || track->height == 576) ? VIDEO_SIZE_352 : VIDEO_SIZE_352_HALF;
    a.nr_of_audio_streams = static_cast<uint8_t>(track->audioCount);
    for (int i = 0; i < track->audioCount && i < 8; ++i) {
        const LDvdTrack::Audio& au = track->audio[i];
        AUDIO_ATTR& e = a.audio_attr[i];
        e.coding = static_cast<uint8_t>(AudioCoding(au.id));
        if (audioLang && audioLang[i][0] != ' ') {
            e.coding |= AUDIO_LANG_PRESENT;
            e.lang_code[0] = static_cast<uint8_t>(audioLang[i][0]);
            e.lang_code[1] = static_cast<uint8_t>(audioLang[i][1]);
        }
        if (au.surround) {
            e.coding |= AUDIO_SURROUND_MODE;
            e.app_info = AUDIO_APP_SURROUND;
        }
        // A channel count of 0 is taken as mono. Otherwise ch - 1 would be -1 and spoil the other
        // bits of the sample byte.
        const int ch = au.channels > 0 ? au.channels : 1;
        // Sample size goes to bits 6 and 7, the channel count less one to the lowest bits: quant 1
        // with six channels at 48 kHz gives 64 + 5 = 69.
        e.sample = static_cast<uint8_t>((au.quant & 3) * 64 +
                                        (au.rate == 96000 ? AUDIO_SAMPLE_96K : 0) + (ch - 1));
    }
    // Title entries are by stream number and the count covers the highest,
    // so streams 0 and 5 count six (readers want the entries past the count
    // zero). A menu has one entry, for the stream its PGCs play, whatever
    // its number.
    int count = 0;
    for (int s = 0; s < SubpEntries; ++s)
        if (track->subpicMask >> s & 1)
            count = s + 1;
    if (menu)
        count = count ? 1 : 0;
    a.nr_of_subp_streams = static_cast<uint8_t>(count);
    for (int i = 0; i < SubpEntries; ++i) {
        if (!(track->subpicMask >> i & 1))
            continue;
        // The language is looked up by stream number even when the entry is slot 0. A menu track
        // with streams 3 and 5 gets one entry, with the language of stream 3, as the loop ends
        // there.
        SUBP_ATTR& e = a.subp_attr[menu ? 0 : i];
        if (subpicLang && subpicLang[i][0] != ' ') {
            e.code_mode = 1;
            e.lang_code[0] = static_cast<uint8_t>(subpicLang[i][0]);
            e.lang_code[1] = static_cast<uint8_t>(subpicLang[i][1]);
        }
        if (menu)
            break;
    }
    return 0;
}

int WriteMenuAttributes(MENU_ATTR& a, LDvdTrack* track, int displayMode, const char (*audioLang)[2],
                        const char (*subpicLang)[2]) {
    return WriteAttributes(a, true, track, displayMode, audioLang, subpicLang);
}

int WriteTitleAttributes(TITLE_ATTR& a, LDvdTrack* track, int displayMode,
                         const char (*audioLang)[2], const char (*subpicLang)[2]) {
    return WriteAttributes(a, false, track, displayMode, audioLang, subpicLang);
}

}  // namespace

// Written front to back: the table head, one record per language unit, then for each unit a PGC
// table with its search records and PGCs. Offsets and lengths are not known when the records are
// appended, so they are filled in later through Entry and At.
int LDvd::WritePgciUt(LDvdSectOut& out, LDvdTitle* units, bool ntsc) {
    int r;
    PGCI_UT ut{};
    ut.nr_of_lus = units ? units->Count() : 0;
    if ((r = out.Append(ut)))
        return r;
    for (LDvdTitle* u = units; u; u = NextOf(u)) {
        uint8_t exists = 0;
        for (LDvdPgc* p = u->pgcs; p; p = NextOf(p)) {
            // Each kind of menu in the unit sets a flag; entry ids 2 and 3 share one, and a PGC
            // with id 0 sets none.
            switch (p->entryId) {
                case 2:
                case 3:
                    exists |= LU_TITLE_OR_ROOT_MENU;
                    break;
                case 4:
                    exists |= LU_SUBP_MENU;
                    break;
                case 5:
                    exists |= LU_AUDIO_MENU;
                    break;
                case 6:
                    exists |= LU_ANGLE_MENU;
                    break;
                case 7:
                    exists |= LU_PTT_MENU;
                    break;
            }
        }
        PGCI_LU lu{};
        lu.lang_code[0] = static_cast<uint8_t>(u->lang[0]);
        lu.lang_code[1] = static_cast<uint8_t>(u->lang[1]);
        lu.exists = exists;
        if ((r = out.Append(lu)))
            return r;
    }
    int i = 0;
    for (LDvdTitle* u = units; u; u = NextOf(u), ++i) {
        // The unit's own offset counts from the start of the whole table, but the PGC offsets
        // below count from this point.
        const std::size_t unit = out.GetSize();
        out.Entry<PGCI_LU>(sizeof(PGCI_UT), i).lang_start_byte = static_cast<uint32_t>(unit);
        if (!u->pgcs)
            return DVDERR_EMPTY;
        PGCIT pgcit{};
        pgcit.nr_of_pgci_srp = u->pgcs->Count();
        if ((r = out.Append(pgcit)))
            return r;
        for (LDvdPgc* p = u->pgcs; p; p = NextOf(p)) {
            PGCI_SRP srp{};
            srp.entry_id = static_cast<uint8_t>(p->entryId ? PGCI_ENTRY_PGC + p->entryId : 0);
            if ((r = out.Append(srp)))
                return r;
        }
        int k = 0;
        for (LDvdPgc* p = u->pgcs; p; p = NextOf(p), ++k) {
            // Has to be set before Write, while the current size is still the offset at which this
            // PGC will begin. k follows the order of the records above.
            out.Entry<PGCI_SRP>(unit + sizeof(PGCIT), k).pgc_start_byte =
                static_cast<uint32_t>(out.GetSize() - unit);
            if ((r = p->Write(out, false, ntsc, true)))
                return r;
        }
        // Last bytes are inclusive and relative: a unit that starts at 40 and ends at a size of
        // 300 gets 259.
        out.At<PGCIT>(unit).last_byte = static_cast<uint32_t>(out.GetSize() - unit - 1);
    }
    out.At<PGCI_UT>(0).last_byte = static_cast<uint32_t>(out.GetSize() - 1);
    return 0;
}

int LDvd::WriteCellAddresses(LDvdSectOut& out, LDvdTrack* tracks) {
    int r;
    C_ADT adt{};
    adt.nr_of_vobs = tracks ? tracks->Count() : 0;
    if ((r = out.Append(adt)))
        return r;
    int vob = 1;
    for (LDvdTrack* t = tracks; t; t = NextOf(t), ++vob) {
        // Ids follow the cell's place in its track and count unused cells too. With three cells
        // and the second unused, the table lists 1 and 3.
        int id = 1;
        for (LDvdCell* c = t->cells; c; c = NextOf(c), ++id) {
            if (!c->inUse)
                continue;  // a cell that received no VOBU has no sectors
            CELL_ADR a{};
            a.vob_id = vob;
            a.cell_id = static_cast<uint8_t>(id);
            // Cell sectors already count from the start of the domain's VOBs and go in as they
            // are; VOBU sectors in WriteVobuMap need the track's start added.
            a.start_sector = c->firstSector;
            a.last_sector = c->lastSector;
            if ((r = out.Append(a)))
                return r;
        }
    }
    out.At<C_ADT>(0).last_byte = static_cast<uint32_t>(out.GetSize() - 1);
    return 0;
}

int LDvd::WriteVobuMap(LDvdSectOut& out, LDvdTrack* tracks) {
    if (int r = out.Append(VOBU_ADMAP{}))
        return r;
    // Every VOBU of the domain's VOBs, by its sector from their start.
    for (LDvdTrack* t = tracks; t; t = NextOf(t))
        for (LDvdTrack::LDvdVobu* v : t->GetVobuIndex()) {
            Be32 start;
            start = v->sector + t->startSector;
            if (int r = out.Append(start))
                return r;
        }
    out.At<VOBU_ADMAP>(0).last_byte = static_cast<uint32_t>(out.GetSize() - 1);
    return 0;
}

// Builds the first-play PGC inside the VMG header sector and returns its length in bytes, or a
// negative error code. WriteVmgIfo needs the length for vmgi_last_byte.
int LDvd::WriteFirstPlayPgc(uint8_t* h) {
    PGC& pgc = pixvane::codec::LayoutAt<PGC>(h + kFirstPlayPgcByte);
    pgc.playback_time = 0xC0;  // no time, at the NTSC rate
    pgc.command_tbl_offset = sizeof(PGC);
    PGC_COMMAND_TBL& tbl =
        pixvane::codec::LayoutAt<PGC_COMMAND_TBL>(h + kFirstPlayPgcByte + sizeof(PGC));
    uint8_t* cmds = h + kFirstPlayPgcByte + sizeof(PGC) + sizeof(PGC_COMMAND_TBL);
    // This PGC lives in the header sector: its commands get what is left of
    // the sector (97 of them), not the 128 of a PGC of its own.
    const int room = static_cast<int>((h + LDvdSectOut::kSector - cmds) / kCommandBytes);
    int n = 0;
    if (firstPlay && firstPlay->pre) {
        n = firstPlay->pre->Count();
        if (n > room)
            return DVDERR_COMMANDS;
        int i = 0;
        for (LLinkedList* c = firstPlay->pre; c; c = c->Next(), ++i)
            if (!static_cast<LDvdCmd*>(c)->Resolve(cmds + kCommandBytes * i))
                return DVDERR_UNRESOLVED;
    } else {
        // These are the bytes SetJumpSS and SetJumpTitle would give in first play for the title
        // menu, the root menu of set 1 and title 1.
        static const uint8_t kVmgMenu[8] = {0x30, 0x06, 0, 0, 0, 0x42, 0, 0};
        static const uint8_t kRootMenu[8] = {0x30, 0x06, 0, 0x01, 0x01, 0x83, 0, 0};
        static const uint8_t kTitle1[8] = {0x30, 0x02, 0, 0, 0, 0x01, 0, 0};
        // A jump to a menu entry the disc lacks stops players (libdvdnav
        // aborts), so only an entry that exists is taken.
        auto hasEntry = [](LDvdTitle* units, int entry) {
            for (LDvdTitle* u = units; u; u = NextOf(u))
                for (LDvdPgc* q = u->pgcs; q; q = NextOf(q))
                    if (q->entryId == entry)
                        return true;
            return false;
        };
        const uint8_t* c = kTitle1;
        // Tried in this order: the VMG title menu, the root menu of the first title set, then
        // title 1. Menus of later sets are not looked at.
        if (hasEntry(menuUnits, 2))
            c = kVmgMenu;
        else if (titleSets && hasEntry(titleSets->menuUnits, 3))
            c = kRootMenu;
        std::memcpy(cmds, c, kCommandBytes);
        n = 1;
    }
    tbl.nr_of_pre = n;
    tbl.last_byte = static_cast<uint32_t>(kCommandBytes * n + sizeof(PGC_COMMAND_TBL) - 1);
    return static_cast<int>(sizeof(PGC) + sizeof(PGC_COMMAND_TBL) + kCommandBytes * n);
}

// WriteVmgIfo calls this twice: first with 0, just to learn how many sectors the table takes, then
// with the real sector of the first title set. The length must therefore not depend on
// firstSetSector.
int LDvd::WriteTitleSearch(LDvdSectOut& out, uint32_t firstSetSector) {
    if (!titleSets)
        return DVDERR_MISSING;
    int total = 0;
    for (LDvdVTS* s = titleSets; s; s = NextOf(s))
        total += s->GetTitleCount();
    TT_SRPT srpt{};
    srpt.nr_of_srpts = total;
    int r;
    if ((r = out.Append(srpt)))
        return r;
    uint32_t start = firstSetSector;
    for (LDvdVTS* s = titleSets; s; s = NextOf(s)) {
        // The size is recorded by LDvdVTS::WriteIfo, so the IFO of each title set has to be
        // written before the VMG's.
        if (!s->sizeRecorded)
            return DVDERR_NO_SET_SIZE;
        int ttn = 1;
        for (LDvdTitle* t = s->titles; t; t = NextOf(t), ++ttn) {
            bool cellCmds = false, prePost = false, buttonCmds = false;
            for (LDvdPgc* p = t->pgcs; p; p = NextOf(p)) {
                cellCmds = cellCmds || p->cellCmds;
                prePost = prePost || p->pre || p->post;
                for (LLinkedList* b = p->buttons; b; b = b->Next()) {
                    // A button counts only when its command resolves to something other than eight
                    // zero bytes. When Resolve fails the buffer stays zero and the button is
                    // passed over.
                    uint8_t bytes[8] = {};
                    if (static_cast<LDvdBtn*>(b)->cmd->Resolve(bytes))
                        for (uint8_t x : bytes)
                            buttonCmds = buttonCmds || x;
                }
            }
            TITLE_INFO e{};
            e.pb_ty = static_cast<uint8_t>(
                (t->oneSequentialProgram ? 0 : PB_MULTI_OR_RANDOM_PGC) |
                (cellCmds ? PB_JLC_IN_CELL_CMD : 0) | (prePost ? PB_JLC_IN_PREPOST_CMD : 0) |
                (buttonCmds ? PB_JLC_IN_BUTTON_CMD : 0) |
                ((cellCmds || prePost || buttonCmds) ? PB_JLC_IN_TT_DOM : 0) |
                (t->pgcs ? (t->pgcs->userOps & PB_UOP_MASK) : 0));
            e.nr_of_angles = 1;
            e.nr_of_ptts = CountChapters(t);
            e.title_set_nr = static_cast<uint8_t>(s->GetNumber());
            e.vts_ttn = static_cast<uint8_t>(ttn);
            // Titles of one set share its start sector. With the first set at 110 and 4070 sectors
            // long, titles of the second get 4180.
            e.title_set_sector = start;
            if ((r = out.Append(e)))
                return r;
        }
        start += s->setSize;
    }
    out.At<TT_SRPT>(0).last_byte = static_cast<uint32_t>(out.GetSize() - 1);
    return 0;
}

int LDvd::WriteVtsAttributes(LDvdSectOut& out) {
    const int n = titleSets ? titleSets->Count() : 0;
    // The table, a start byte per title set, then their attributes.
    const std::size_t offsets = sizeof(VTS_ATRT) + sizeof(Be32) * static_cast<std::size_t>(n);
    // The records have a fixed size, so lengths and start bytes can be worked out in advance
    // instead of being filled in afterwards.
    VTS_ATRT atrt{};
    atrt.nr_of_vtss = n;
    atrt.last_byte = static_cast<uint32_t>(offsets + sizeof(VTS_ATTRIBUTES) * n - 1);
    int r;
    if ((r = out.Append(atrt)))
        return r;
    for (int i = 0; i < n; ++i) {
        Be32 at;
        at = static_cast<uint32_t>(offsets + sizeof(VTS_ATTRIBUTES) * i);
        if ((r = out.Append(at)))
            return r;
    }
    for (LDvdVTS* s = titleSets; s; s = NextOf(s)) {
        VTS_ATTRIBUTES e{};
        e.last_byte = sizeof e - 1;
        if (s->menuTracks)
            if ((r = WriteMenuAttributes(e.vtsm_attr, s->menuTracks, s->menuDisplayMode,
                                         s->menuAudioLang, s->menuSubpicLang)))
                return r;
        if (s->titleTracks)
            if ((r = WriteTitleAttributes(e.vtstt_attr, s->titleTracks, s->titleDisplayMode,
                                          s->titleAudioLang, s->titleSubpicLang)))
                return r;
        if ((r = out.Append(e)))
            return r;
    }
    return 0;
}

// The tables are built in memory first, since the header needs the sector of each and the title
// search table needs the size of the whole VMG. The title sets must have their sizes recorded by
// then.
int LDvd::WriteVmgIfo(const std::string& folder, bool backup) {
    if (menuTracks && !menuUnits)
        return DVDERR_NO_MENU_UNIT;
    const int n = titleSets ? titleSets->Count() : 0;
    if (n == 0)
        return DVDERR_NOTHING;
    if (n > 99)
        return DVDERR_TITLE_SETS;
    const std::string dir = DvdFolderPath(folder);
    if (int r = DvdMakeFolder(dir))
        return r;

    uint8_t header[LDvdSectOut::kSector] = {};
    const int fpSize = WriteFirstPlayPgc(header);
    if (fpSize < 0)
        return fpSize;

    LDvdSectOut ttSrpt, pgciUt, vtsAtrt, cAdt, vobuMap;
    const bool menus = menuUnits && menuUnits->pgcs;
    int r;
    if ((r = WriteTitleSearch(ttSrpt, 0)))
        return r;
    if (menus && (r = WritePgciUt(pgciUt, menuUnits, menuTracks ? menuTracks->IsNtsc() : true)))
        return r;
    if ((r = WriteVtsAttributes(vtsAtrt)))
        return r;
    if (menuTracks &&
        ((r = WriteCellAddresses(cAdt, menuTracks)) || (r = WriteVobuMap(vobuMap, menuTracks))))
        return r;

    // Sector 0 is the header, so tables begin at 1. An empty table is given sector 0, which stands
    // for absent.
    uint32_t at = 1;
    auto place = [&](LDvdSectOut& t) {
        uint32_t s = t.GetSize() ? at : 0;
        at += t.GetSectors();
        return s;
    };
    // The calls run from left to right, and this order must match the tables array passed to
    // WriteIfoFile.
    const uint32_t ttSector = place(ttSrpt), pgciSector = place(pgciUt),
                   atrtSector = place(vtsAtrt), cAdtSector = place(cAdt),
                   mapSector = place(vobuMap);
    // The VMG counts as the IFO, the menu VOB and the backup, 2 * S + M sectors. With S = 5 and M
    // = 100 its last sector is 109, the IFO's is 4, and the first title set begins at 110.
    const uint32_t S = at, M = GetMenuSectors();

    VMGI_MAT& mat = pixvane::codec::LayoutAt<VMGI_MAT>(header);
    std::memcpy(mat.vmg_identifier, "DVDVIDEO-VMG", sizeof mat.vmg_identifier);
    mat.vmg_last_sector = 2 * S + M - 1;
    mat.vmgi_last_sector = S - 1;
    mat.specification_version = 0x11;
    mat.vmg_category = static_cast<uint32_t>(region) << 16;
    mat.vmg_nr_of_volumes = 1;
    mat.vmg_this_volume_nr = 1;
    mat.disc_side = 1;
    mat.vmg_nr_of_title_sets = n;
    std::strncpy(mat.provider_identifier, provider.c_str(), sizeof mat.provider_identifier);
    mat.vmgi_last_byte = static_cast<uint32_t>(kFirstPlayPgcByte - 1 + fpSize);
    mat.first_play_pgc = kFirstPlayPgcByte;
    if (menuTracks)
        mat.vmgm_vobs = S;
    mat.tt_srpt = ttSector;
    mat.vmgm_pgci_ut = pgciSector;
    mat.vts_atrt = atrtSector;
    mat.vmgm_c_adt = cAdtSector;
    mat.vmgm_vobu_admap = mapSector;
    if (menuTracks)
        if ((r = WriteMenuAttributes(mat.vmgm_attr, menuTracks, menuDisplayMode, menuAudioLang,
                                     menuSubpicLang)))
            return r;

    // S and M are known now, so the table is built again with the real start sectors. Without the
    // Reset the second copy would follow the first.
    ttSrpt.Reset();
    if ((r = WriteTitleSearch(ttSrpt, 2 * S + M)))
        return r;
    LDvdSectOut* tables[] = {&ttSrpt, &pgciUt, &vtsAtrt, &cAdt, &vobuMap};
    const std::string ifo = dir + "VIDEO_TS.IFO";
    if ((r = WriteIfoFile(ifo, header, tables, 5)))
        return r;
    return backup ? CopyToBackup(ifo, dir + "VIDEO_TS.BUP") : 0;
}

// ---- title set information ----

int LDvdVTS::WritePttSearch(LDvdSectOut& out) {
    const int n = GetTitleCount();
    VTS_PTT_SRPT srpt{};
    srpt.nr_of_srpts = n;
    int r;
    if ((r = out.Append(srpt)) || (r = out.Fill(0, sizeof(Be32) * static_cast<std::size_t>(n))))
        return r;
    int i = 0;
    for (LDvdTitle* t = titles; t; t = NextOf(t), ++i) {
        out.Entry<Be32>(sizeof(VTS_PTT_SRPT), i) = static_cast<uint32_t>(out.GetSize());
        // A title without chapters would leave its slot pointing at the next title's entries, so
        // it is refused.
        if (!t->pgcs || CountChapters(t) == 0)
            return DVDERR_EMPTY;
        const bool every = t->oneSequentialProgram != 0;
        for (LDvdPgc* p = t->pgcs; p; p = NextOf(p)) {
            const int pgcn = p->GetNumber();
            int program = 0;
            for (LLinkedList* c = p->cells; c; c = c->Next()) {
                LDvdCell* cell = CellOf(c);
                // Counted before the chapter test, so a chapter names the program its own cell
                // begins. Cells marked both, neither, program, then both again give chapters at
                // programs 1 and 3.
                if (every || cell->IsProgram())
                    ++program;
                if (every || cell->IsChapter()) {
                    PTT_INFO ptt{};
                    ptt.pgcn = pgcn;
                    ptt.pgn = program;
                    if ((r = out.Append(ptt)))
                        return r;
                }
            }
        }
    }
    out.At<VTS_PTT_SRPT>(0).last_byte = static_cast<uint32_t>(out.GetSize() - 1);
    return 0;
}

int LDvdVTS::WritePgcTable(LDvdSectOut& out, bool ntsc) {
    int count = 0;
    for (LDvdTitle* t = titles; t; t = NextOf(t)) {
        if (!t->pgcs)
            return DVDERR_EMPTY;
        count += t->pgcs->Count();
    }
    PGCIT pgcit{};
    pgcit.nr_of_pgci_srp = count;
    int r;
    if ((r = out.Append(pgcit)))
        return r;
    int ttn = 1;
    for (LDvdTitle* t = titles; t; t = NextOf(t), ++ttn) {
        for (LDvdPgc* p = t->pgcs; p; p = NextOf(p)) {
            PGCI_SRP srp{};
            // The flag marks the PGC at which a title is entered. Title 2 with two PGCs gives
            // PGCI_ENTRY_PGC + 2 and then plain 2.
            srp.entry_id = static_cast<uint8_t>(ttn + (p == t->pgcs ? PGCI_ENTRY_PGC : 0));
            if ((r = out.Append(srp)))
                return r;
        }
    }
    // Not reset per title: k indexes the search records, which were written in this same order
    // across the whole set.
    int k = 0;
    for (LDvdTitle* t = titles; t; t = NextOf(t)) {
        for (LDvdPgc* p = t->pgcs; p; p = NextOf(p), ++k) {
            out.Entry<PGCI_SRP>(sizeof(PGCIT), k).pgc_start_byte =
                static_cast<uint32_t>(out.GetSize());
            if ((r = p->Write(out, t->oneSequentialProgram != 0, ntsc, false)))
                return r;
        }
    }
    out.At<PGCIT>(0).last_byte = static_cast<uint32_t>(out.GetSize() - 1);
    return 0;
}

// Writes for each PGC a list of sectors, one per time unit, that lets a player seek by time. The
// sectors come from the VOBU index of the first cell's track, so the tracks must have been
// scanned.
int LDvdVTS::WriteTimeMaps(LDvdSectOut& out) {
    int count = 0;
    for (LDvdTitle* t = titles; t; t = NextOf(t)) {
        if (!t->pgcs)
            return DVDERR_EMPTY;
        count += t->pgcs->Count();
    }
    VTS_TMAPTI tmapti{};
    tmapti.nr_of_tmaps = count;
    int r;
    if ((r = out.Append(tmapti)) ||
        (r = out.Fill(0, sizeof(Be32) * static_cast<std::size_t>(count))))
        return r;
    // One map per PGC; an empty one holds a single discontinuity entry.
    Be32 none;
    none = TMAP_DISCONTINUITY;
    int k = 0;
    for (LDvdTitle* t = titles; t; t = NextOf(t)) {
        for (LDvdPgc* p = t->pgcs; p; p = NextOf(p), ++k) {
            out.Entry<Be32>(sizeof(VTS_TMAPTI), k) = static_cast<uint32_t>(out.GetSize());
            LDvdCell* first = p->FirstCell();
            if (!first || !first->track)
                return DVDERR_NO_VOBU;
            const uint64_t d = p->GetDuration() / 90000;
            // The time unit in whole seconds, rounded up so that a PGC needs no more than 2000
            // entries. One of 5400 seconds gets (5400 + 1999) / 2000 = 3, and so 1800 entries.
            const uint64_t u = d < 2 ? 1 : (d + 1999) / 2000;
            uint64_t entries = d / u;
            const std::size_t head = out.GetSize();
            VTS_TMAP tmap{};
            tmap.tmu = static_cast<uint8_t>(u);
            tmap.nr_of_entries = static_cast<uint32_t>(entries);
            if ((r = out.Append(tmap)))
                return r;
            // A PGC under one second keeps a count of 0 but still gets one marker.
            if (entries == 0) {
                if ((r = out.Append(none)))
                    return r;
                continue;
            }
            // The cell that plays at a time of the PGC.
            auto cellAt = [&](uint64_t ticks) -> LDvdCell* {
                // Adds up durations until the time falls inside a cell; gives null at or past the
                // end of the PGC.
                uint64_t end = 0;
                for (LLinkedList* c = p->cells; c; c = c->Next()) {
                    end += CellOf(c)->duration;
                    if (ticks < end)
                        return CellOf(c);
                }
                return nullptr;
            };
            LDvdTrack* track = first->track;
            const auto& vobus = track->GetVobuIndex();
            // Times are taken relative to the first VOBU, as the stream's clock need not start at
            // 0.
            const uint32_t base = vobus.empty() ? 0 : vobus.front()->startPtm;
            std::size_t vi = 0;
            for (uint64_t e = 1; e <= entries; ++e) {
                const uint64_t at = e * u * 90000;
                // The time grows with each entry, so vi only moves forward. A VOBU that ends
                // exactly at the time is passed over.
                while (vi < vobus.size() && vobus[vi]->endPtm - base <= at)
                    ++vi;
                // No VOBU covers this time, which lies past the last one or in a gap. The map ends
                // at the previous entry and the count already written in its head is lowered.
                if (vi >= vobus.size() || vobus[vi]->startPtm - base > at) {
                    entries = e - 1;
                    out.At<VTS_TMAP>(head).nr_of_entries = static_cast<uint32_t>(entries);
                    break;
                }
                const uint64_t s = vobus[vi]->startPtm - base, en = vobus[vi]->endPtm - base;
                // Past the middle of a VOBU the next one is nearer: at 180000, one from 170000 to
                // 188000 has its middle at 179000, so the next is taken. The last VOBU has no next
                // and is kept.
                std::size_t pick = (at > (s + en) / 2 && vi + 1 < vobus.size()) ? vi + 1 : vi;
                // Entries count from the start of the title VOBs, as the cells do.
                Be32 entry;
                entry = vobus[pick]->sector + track->startSector;
                // Marks the last entry and, from the second on, an entry whose next time unit
                // falls into another cell. With 3-second units and a first cell of 10 seconds, the
                // entry at 9 is marked because 12 lies in the second cell.
                if (e == entries || (e >= 2 && cellAt(at + u * 90000) != cellAt(at)))
                    entry = entry.Get() | TMAP_DISCONTINUITY;
                if ((r = out.Append(entry)))
                    return r;
            }
            // Covers a map cut down to nothing at its first time, so that it too holds one marker.
            if (entries == 0 && (r = out.Append(none)))
                return r;
        }
    }
    out.At<VTS_TMAPTI>(0).last_byte = static_cast<uint32_t>(out.GetSize() - 1);
    return 0;
}

// Builds the tables in memory, places them, fills the header and writes the file. It also records
// setSize for WriteTitleSearch, so it has to run before LDvd::WriteVmgIfo. Titles and their tracks
// are required, menus are not.
int LDvdVTS::WriteIfo(const std::string& folder, bool backup) {
    if (!titles || !titleTracks)
        return DVDERR_NO_TITLE;
    if (menuTracks && !menuUnits)
        return DVDERR_NO_MENU_UNIT;
    const std::string dir = DvdFolderPath(folder);
    if (int r = DvdMakeFolder(dir))
        return r;
    LDvdSectOut ptt, pgcit, pgciUt, tmap, mCadt, mMap, cAdt, map;
    int r;
    if ((r = WritePttSearch(ptt)) || (r = WritePgcTable(pgcit, titleTracks->IsNtsc())))
        return r;
    if (menuUnits && (r = LDvd::WritePgciUt(pgciUt, menuUnits, menuTracks && menuTracks->IsNtsc())))
        return r;
    if ((r = WriteTimeMaps(tmap)))
        return r;
    if (menuTracks && ((r = LDvd::WriteCellAddresses(mCadt, menuTracks)) ||
                       (r = LDvd::WriteVobuMap(mMap, menuTracks))))
        return r;
    if ((r = LDvd::WriteCellAddresses(cAdt, titleTracks)) ||
        (r = LDvd::WriteVobuMap(map, titleTracks)))
        return r;

    uint32_t at = 1;
    auto place = [&](LDvdSectOut& t) {
        uint32_t s = t.GetSize() ? at : 0;
        at += t.GetSectors();
        return s;
    };
    const uint32_t pttSector = place(ptt), pgcitSector = place(pgcit), pgciSector = place(pgciUt),
                   tmapSector = place(tmap), mCadtSector = place(mCadt), mMapSector = place(mMap),
                   cAdtSector = place(cAdt), mapSector = place(map);
    const uint32_t S = at, M = GetMenuSectors();
    uint32_t T = 0;
    for (LDvdTrack* t = titleTracks; t; t = NextOf(t))
        T += t->GetSize();

    uint8_t header[LDvdSectOut::kSector] = {};
    VTSI_MAT& mat = pixvane::codec::LayoutAt<VTSI_MAT>(header);
    std::memcpy(mat.vts_identifier, "DVDVIDEO-VTS", sizeof mat.vts_identifier);
    // The set counts as IFO, menu VOB, title VOBs and backup. With S = 10, M = 50 and T = 4000 it
    // takes 4070 sectors: the last is 4069 and the title VOBs begin at 60.
    mat.vts_last_sector = 2 * S + M + T - 1;
    mat.vtsi_last_sector = S - 1;
    mat.specification_version = 0x11;
    mat.vtsi_last_byte = LDvdSectOut::kSector - 1;
    if (menuTracks)
        mat.vtsm_vobs = S;
    mat.vtstt_vobs = S + M;
    mat.vts_ptt_srpt = pttSector;
    mat.vts_pgcit = pgcitSector;
    mat.vtsm_pgci_ut = pgciSector;
    mat.vts_tmapt = tmapSector;
    mat.vtsm_c_adt = mCadtSector;
    mat.vtsm_vobu_admap = mMapSector;
    mat.vts_c_adt = cAdtSector;
    mat.vts_vobu_admap = mapSector;
    if (menuTracks && (r = WriteMenuAttributes(mat.vtsm_attr, menuTracks, menuDisplayMode,
                                               menuAudioLang, menuSubpicLang)))
        return r;
    if ((r = WriteTitleAttributes(mat.vts_attr, titleTracks, titleDisplayMode, titleAudioLang,
                                  titleSubpicLang)))
        return r;

    // S counts twice because room for the backup is included, even when backup is false.
    setSize = 2 * S + M + T;
    sizeRecorded = true;
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", GetNumber());
    LDvdSectOut* tables[] = {&ptt, &pgcit, &pgciUt, &tmap, &mCadt, &mMap, &cAdt, &map};
    const std::string ifo = dir + name;
    if ((r = WriteIfoFile(ifo, header, tables, 8)))
        return r;
    if (!backup)
        return 0;
    std::snprintf(name, sizeof name, "VTS_%02d_0.BUP", GetNumber());
    return CopyToBackup(ifo, dir + name);
}
