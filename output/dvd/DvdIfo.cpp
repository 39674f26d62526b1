// The information files: VIDEO_TS.IFO (VMGI) and VTS_nn_0.IFO (VTSI), each
// followed by its byte-identical backup.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "output/dvd/Dvd.h"
#include "output/dvd/DvdSectOut.h"
#include "platform/win/AtomicFile.h"

namespace {

template <class T>
T* NextOf(T* node) {
    return static_cast<T*>(node->Next());
}

void Put(uint8_t* p, uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
}

LDvdCell* CellOf(LLinkedList* node) {
    return reinterpret_cast<LDvdCell*>(node->GetData());
}

// Writes the IFO bytes just committed as its backup.
int CopyToBackup(const std::string& ifo, const std::string& bup) {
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
    if (id >= 0xA0 && id <= 0xAF)
        return 0x80;
    if (id >= 0xC0 && id <= 0xDF)
        return 0x40;
    if (id >= 0x88 && id <= 0x8F)
        return 0xC0;
    return 0x00;
}

// A title's entries of the chapter search table, or its chapter count.
int CountChapters(LDvdTitle* t) {
    const bool every = t->oneSequentialProgram != 0;
    int n = 0;
    for (LDvdPgc* p = t->pgcs; p; p = NextOf(p))
        for (LLinkedList* c = p->cells; c; c = c->Next())
            if (every || CellOf(c)->IsChapter())
                ++n;
    return n;
}

}  // namespace

int LDvd::WriteAttributes(uint8_t* a, bool menu, LDvdTrack* track, int entries, int displayMode,
                          const char (*audioLang)[2], const char (*subpicLang)[2]) {
    if (!track)
        return 0;
    const int asp = track->GetAspect();
    uint8_t v = static_cast<uint8_t>((track->mpeg2 ? 0x40 : 0) | (track->tvSystem == 1 ? 0x10 : 0));
    switch (displayMode) {
        case DVD_DISPLAY_AUTO:
            v |= asp == 3 ? 0x0C : 0x03;
            break;
        case DVD_DISPLAY_4_3:
            if (asp != 2)
                return DVDERR_DISPLAY_MODE;
            v |= 0x03;
            break;
        case DVD_DISPLAY_WIDE:
        case DVD_DISPLAY_LETTERBOX:
        case DVD_DISPLAY_PANSCAN:
            if (asp != 3)
                return DVDERR_DISPLAY_MODE;
            v |= displayMode == DVD_DISPLAY_WIDE        ? 0x0C
                 : displayMode == DVD_DISPLAY_LETTERBOX ? 0x0E
                                                        : 0x0D;
            break;
        default:
            return DVDERR_DISPLAY_MODE;
    }
    a[0] = v;
    if (track->width == 704)
        a[1] = 0x08;
    else if (track->width == 352)
        a[1] = (track->height == 480 || track->height == 576) ? 0x10 : 0x18;
    a[3] = static_cast<uint8_t>(track->audioCount);
    for (int i = 0; i < track->audioCount && i < 8; ++i) {
        const LDvdTrack::Audio& au = track->audio[i];
        uint8_t* e = a + 4 + 8 * i;
        e[0] = static_cast<uint8_t>(AudioCoding(au.id));
        if (audioLang && audioLang[i][0] != ' ') {
            e[0] |= 0x04;
            e[2] = static_cast<uint8_t>(audioLang[i][0]);
            e[3] = static_cast<uint8_t>(audioLang[i][1]);
        }
        if (au.surround) {
            e[0] |= 0x02;
            e[7] = 0x08;
        }
        const int ch = au.channels > 0 ? au.channels : 1;
        e[1] = static_cast<uint8_t>((au.quant & 3) * 64 + (au.rate == 96000 ? 0x10 : 0) + (ch - 1));
    }
    // Title entries are by stream number and the count covers the highest,
    // so streams 0 and 5 count six (readers want the entries past the count
    // zero). A menu has one entry, for the stream its PGCs play, whatever
    // its number.
    int count = 0;
    for (int s = 0; s < entries; ++s)
        if (track->subpicMask >> s & 1)
            count = s + 1;
    if (menu)
        count = count ? 1 : 0;
    a[85] = static_cast<uint8_t>(count);
    for (int i = 0; i < entries; ++i) {
        if (!(track->subpicMask >> i & 1))
            continue;
        uint8_t* e = a + 86 + (menu ? 0 : 6 * i);
        if (subpicLang && subpicLang[i][0] != ' ') {
            e[0] = 1;
            e[2] = static_cast<uint8_t>(subpicLang[i][0]);
            e[3] = static_cast<uint8_t>(subpicLang[i][1]);
        }
        if (menu)
            break;
    }
    return 0;
}

int LDvd::WritePgciUt(LDvdSectOut& out, LDvdTitle* units, bool ntsc) {
    int r;
    const int n = units ? units->Count() : 0;
    if ((r = out.WriteBE(n, 2)) || (r = out.WriteBE(0, 2)) || (r = out.WriteBE(0, 4)))
        return r;
    for (LDvdTitle* u = units; u; u = NextOf(u)) {
        uint8_t exists = 0;
        for (LDvdPgc* p = u->pgcs; p; p = NextOf(p)) {
            switch (p->entryId) {
                case 2:
                case 3:
                    exists |= 0x80;
                    break;
                case 4:
                    exists |= 0x40;
                    break;
                case 5:
                    exists |= 0x20;
                    break;
                case 6:
                    exists |= 0x10;
                    break;
                case 7:
                    exists |= 0x08;
                    break;
            }
        }
        const uint8_t sp[8] = {static_cast<uint8_t>(u->lang[0]), static_cast<uint8_t>(u->lang[1]),
                               0, exists};
        if ((r = out.Write(sp, 8)))
            return r;
    }
    int i = 0;
    for (LDvdTitle* u = units; u; u = NextOf(u), ++i) {
        const std::size_t unit = out.GetSize();
        out.SetBE(8 + 8 * i + 4, static_cast<uint32_t>(unit), 4);
        if (!u->pgcs)
            return DVDERR_EMPTY;
        const int np = u->pgcs->Count();
        if ((r = out.WriteBE(np, 2)) || (r = out.WriteBE(0, 2)) || (r = out.WriteBE(0, 4)))
            return r;
        for (LDvdPgc* p = u->pgcs; p; p = NextOf(p)) {
            const uint8_t sp[8] = {static_cast<uint8_t>(p->entryId ? 0x80 + p->entryId : 0)};
            if ((r = out.Write(sp, 8)))
                return r;
        }
        int k = 0;
        for (LDvdPgc* p = u->pgcs; p; p = NextOf(p), ++k) {
            out.SetBE(unit + 8 + 8 * k + 4, static_cast<uint32_t>(out.GetSize() - unit), 4);
            if ((r = p->Write(out, false, ntsc, true)))
                return r;
        }
        out.SetBE(unit + 4, static_cast<uint32_t>(out.GetSize() - unit - 1), 4);
    }
    out.SetBE(4, static_cast<uint32_t>(out.GetSize() - 1), 4);
    return 0;
}

int LDvd::WriteCellAddresses(LDvdSectOut& out, LDvdTrack* tracks) {
    int r;
    if ((r = out.WriteBE(tracks ? tracks->Count() : 0, 2)) || (r = out.WriteBE(0, 2)) ||
        (r = out.WriteBE(0, 4)))
        return r;
    int vob = 1;
    for (LDvdTrack* t = tracks; t; t = NextOf(t), ++vob) {
        int id = 1;
        for (LDvdCell* c = t->cells; c; c = NextOf(c), ++id) {
            if (!c->inUse)
                continue;  // a cell that received no VOBU has no sectors
            if ((r = out.WriteBE(vob, 2)) || (r = out.WriteBE(id, 1)) || (r = out.WriteBE(0, 1)) ||
                (r = out.WriteBE(c->firstSector, 4)) || (r = out.WriteBE(c->lastSector, 4)))
                return r;
        }
    }
    out.SetBE(4, static_cast<uint32_t>(out.GetSize() - 1), 4);
    return 0;
}

int LDvd::WriteVobuMap(LDvdSectOut& out, LDvdTrack* tracks) {
    if (int r = out.WriteBE(0, 4))
        return r;
    for (LDvdTrack* t = tracks; t; t = NextOf(t))
        for (LDvdTrack::LDvdVobu* v : t->GetVobuIndex())
            if (int r = out.WriteBE(v->sector + t->startSector, 4))
                return r;
    out.SetBE(0, static_cast<uint32_t>(out.GetSize() - 1), 4);
    return 0;
}

int LDvd::WriteFirstPlayPgc(uint8_t* h) {
    uint8_t* p = h + 0x400;
    p[7] = 0xC0;
    Put(p + 0xE4, 0xEC, 2);
    uint8_t* cmds = p + 0xEC + 8;
    // This PGC lives in the header sector: its commands get what is left of
    // the sector (97 of them), not the 128 of a PGC of its own.
    const int room = static_cast<int>((h + LDvdSectOut::kSector - cmds) / 8);
    int n = 0;
    if (firstPlay && firstPlay->pre) {
        n = firstPlay->pre->Count();
        if (n > room)
            return DVDERR_COMMANDS;
        int i = 0;
        for (LLinkedList* c = firstPlay->pre; c; c = c->Next(), ++i)
            if (!static_cast<LDvdCmd*>(c)->Resolve(cmds + 8 * i))
                return DVDERR_UNRESOLVED;
    } else {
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
        if (hasEntry(menuUnits, 2))
            c = kVmgMenu;
        else if (titleSets && hasEntry(titleSets->menuUnits, 3))
            c = kRootMenu;
        std::memcpy(cmds, c, 8);
        n = 1;
    }
    Put(p + 0xEC, n, 2);
    Put(p + 0xF2, 8 * n + 7, 2);
    return 0xEC + 8 + 8 * n;
}

int LDvd::WriteTitleSearch(LDvdSectOut& out, uint32_t firstSetSector) {
    if (!titleSets)
        return DVDERR_MISSING;
    int total = 0;
    for (LDvdVTS* s = titleSets; s; s = NextOf(s))
        total += s->GetTitleCount();
    int r;
    if ((r = out.WriteBE(total, 2)) || (r = out.WriteBE(0, 2)) || (r = out.WriteBE(0, 4)))
        return r;
    uint32_t start = firstSetSector;
    for (LDvdVTS* s = titleSets; s; s = NextOf(s)) {
        if (!s->sizeRecorded)
            return DVDERR_NO_SET_SIZE;
        int ttn = 1;
        for (LDvdTitle* t = s->titles; t; t = NextOf(t), ++ttn) {
            bool cellCmds = false, prePost = false, buttonCmds = false;
            for (LDvdPgc* p = t->pgcs; p; p = NextOf(p)) {
                cellCmds = cellCmds || p->cellCmds;
                prePost = prePost || p->pre || p->post;
                for (LLinkedList* b = p->buttons; b; b = b->Next()) {
                    uint8_t bytes[8] = {};
                    if (static_cast<LDvdBtn*>(b)->cmd->Resolve(bytes))
                        for (uint8_t x : bytes)
                            buttonCmds = buttonCmds || x;
                }
            }
            uint8_t e[12] = {};
            e[0] =
                static_cast<uint8_t>((t->oneSequentialProgram ? 0 : 0x40) | (cellCmds ? 0x20 : 0) |
                                     (prePost ? 0x10 : 0) | (buttonCmds ? 0x08 : 0) |
                                     ((cellCmds || prePost || buttonCmds) ? 0x04 : 0) |
                                     (t->pgcs ? (t->pgcs->userOps & 3) : 0));
            e[1] = 1;
            Put(e + 2, CountChapters(t), 2);
            e[6] = static_cast<uint8_t>(s->GetNumber());
            e[7] = static_cast<uint8_t>(ttn);
            Put(e + 8, start, 4);
            if ((r = out.Write(e, 12)))
                return r;
        }
        start += s->setSize;
    }
    out.SetBE(4, static_cast<uint32_t>(out.GetSize() - 1), 4);
    return 0;
}

int LDvd::WriteVtsAttributes(LDvdSectOut& out) {
    const int n = titleSets ? titleSets->Count() : 0;
    int r;
    if ((r = out.WriteBE(n, 2)) || (r = out.WriteBE(0, 2)) || (r = out.WriteBE(780 * n + 7, 4)))
        return r;
    for (int i = 0; i < n; ++i)
        if ((r = out.WriteBE(4 * n + 8 + 776 * i, 4)))
            return r;
    for (LDvdVTS* s = titleSets; s; s = NextOf(s)) {
        uint8_t e[776] = {};
        Put(e, 775, 4);
        if (s->menuTracks)
            if ((r = WriteAttributes(e + 8, true, s->menuTracks, 28, s->menuDisplayMode,
                                     s->menuAudioLang, s->menuSubpicLang)))
                return r;
        if (s->titleTracks)
            if ((r = WriteAttributes(e + 264, false, s->titleTracks, 32, s->titleDisplayMode,
                                     s->titleAudioLang, s->titleSubpicLang)))
                return r;
        if ((r = out.Write(e, sizeof e)))
            return r;
    }
    return 0;
}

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

    uint32_t at = 1;
    auto place = [&](LDvdSectOut& t) {
        uint32_t s = t.GetSize() ? at : 0;
        at += t.GetSectors();
        return s;
    };
    const uint32_t ttSector = place(ttSrpt), pgciSector = place(pgciUt),
                   atrtSector = place(vtsAtrt), cAdtSector = place(cAdt),
                   mapSector = place(vobuMap);
    const uint32_t S = at, M = GetMenuSectors();

    std::memcpy(header, "DVDVIDEO-VMG", 12);
    Put(header + 0x0C, 2 * S + M - 1, 4);
    Put(header + 0x1C, S - 1, 4);
    Put(header + 0x20, 0x0011, 2);
    header[0x23] = region;
    Put(header + 0x26, 1, 2);
    Put(header + 0x28, 1, 2);
    header[0x2A] = 1;
    Put(header + 0x3E, n, 2);
    std::strncpy(reinterpret_cast<char*>(header + 0x40), provider.c_str(), 32);
    Put(header + 0x80, 0x3FF + fpSize, 4);
    Put(header + 0x84, 0x400, 4);
    if (menuTracks)
        Put(header + 0xC0, S, 4);
    Put(header + 0xC4, ttSector, 4);
    Put(header + 0xC8, pgciSector, 4);
    Put(header + 0xD0, atrtSector, 4);
    Put(header + 0xD8, cAdtSector, 4);
    Put(header + 0xDC, mapSector, 4);
    if (menuTracks)
        if ((r = WriteAttributes(header + 0x100, true, menuTracks, 28, menuDisplayMode,
                                 menuAudioLang, menuSubpicLang)))
            return r;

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
    int r;
    if ((r = out.WriteBE(n, 2)) || (r = out.WriteBE(0, 2)) || (r = out.WriteBE(0, 4)))
        return r;
    if ((r = out.Fill(0, 4 * static_cast<std::size_t>(n))))
        return r;
    int i = 0;
    for (LDvdTitle* t = titles; t; t = NextOf(t), ++i) {
        out.SetBE(8 + 4 * i, static_cast<uint32_t>(out.GetSize()), 4);
        if (!t->pgcs || CountChapters(t) == 0)
            return DVDERR_EMPTY;
        const bool every = t->oneSequentialProgram != 0;
        for (LDvdPgc* p = t->pgcs; p; p = NextOf(p)) {
            const int pgcn = p->GetNumber();
            int program = 0;
            for (LLinkedList* c = p->cells; c; c = c->Next()) {
                LDvdCell* cell = CellOf(c);
                if (every || cell->IsProgram())
                    ++program;
                if (every || cell->IsChapter())
                    if ((r = out.WriteBE(pgcn, 2)) || (r = out.WriteBE(program, 2)))
                        return r;
            }
        }
    }
    out.SetBE(4, static_cast<uint32_t>(out.GetSize() - 1), 4);
    return 0;
}

int LDvdVTS::WritePgcTable(LDvdSectOut& out, bool ntsc) {
    int count = 0;
    for (LDvdTitle* t = titles; t; t = NextOf(t)) {
        if (!t->pgcs)
            return DVDERR_EMPTY;
        count += t->pgcs->Count();
    }
    int r;
    if ((r = out.WriteBE(count, 2)) || (r = out.WriteBE(0, 2)) || (r = out.WriteBE(0, 4)))
        return r;
    int ttn = 1;
    for (LDvdTitle* t = titles; t; t = NextOf(t), ++ttn) {
        for (LDvdPgc* p = t->pgcs; p; p = NextOf(p)) {
            const uint8_t sp[8] = {static_cast<uint8_t>(ttn + (p == t->pgcs ? 0x80 : 0))};
            if ((r = out.Write(sp, 8)))
                return r;
        }
    }
    int k = 0;
    for (LDvdTitle* t = titles; t; t = NextOf(t)) {
        for (LDvdPgc* p = t->pgcs; p; p = NextOf(p), ++k) {
            out.SetBE(8 + 8 * k + 4, static_cast<uint32_t>(out.GetSize()), 4);
            if ((r = p->Write(out, t->oneSequentialProgram != 0, ntsc, false)))
                return r;
        }
    }
    out.SetBE(4, static_cast<uint32_t>(out.GetSize() - 1), 4);
    return 0;
}

int LDvdVTS::WriteTimeMaps(LDvdSectOut& out) {
    int count = 0;
    for (LDvdTitle* t = titles; t; t = NextOf(t)) {
        if (!t->pgcs)
            return DVDERR_EMPTY;
        count += t->pgcs->Count();
    }
    int r;
    if ((r = out.WriteBE(count, 2)) || (r = out.WriteBE(0, 2)) || (r = out.WriteBE(0, 4)) ||
        (r = out.Fill(0, 4 * static_cast<std::size_t>(count))))
        return r;
    int k = 0;
    for (LDvdTitle* t = titles; t; t = NextOf(t)) {
        for (LDvdPgc* p = t->pgcs; p; p = NextOf(p), ++k) {
            out.SetBE(8 + 4 * k, static_cast<uint32_t>(out.GetSize()), 4);
            LDvdCell* first = p->FirstCell();
            if (!first || !first->track)
                return DVDERR_NO_VOBU;
            const uint64_t d = p->GetDuration() / 90000;
            const uint64_t u = d < 2 ? 1 : (d + 1999) / 2000;
            uint64_t entries = d / u;
            const std::size_t head = out.GetSize();
            if ((r = out.WriteBE(static_cast<uint32_t>(u), 1)) || (r = out.WriteBE(0, 1)) ||
                (r = out.WriteBE(static_cast<uint32_t>(entries), 2)))
                return r;
            if (entries == 0) {
                if ((r = out.WriteBE(0x80000000u, 4)))
                    return r;
                continue;
            }
            // The cell that plays at a time of the PGC.
            auto cellAt = [&](uint64_t ticks) -> LDvdCell* {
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
            const uint32_t base = vobus.empty() ? 0 : vobus.front()->startPtm;
            std::size_t vi = 0;
            for (uint64_t e = 1; e <= entries; ++e) {
                const uint64_t at = e * u * 90000;
                while (vi < vobus.size() && vobus[vi]->endPtm - base <= at)
                    ++vi;
                if (vi >= vobus.size() || vobus[vi]->startPtm - base > at) {
                    entries = e - 1;
                    out.SetBE(head + 2, static_cast<uint32_t>(entries), 2);
                    break;
                }
                const uint64_t s = vobus[vi]->startPtm - base, en = vobus[vi]->endPtm - base;
                std::size_t pick = (at > (s + en) / 2 && vi + 1 < vobus.size()) ? vi + 1 : vi;
                // Entries count from the start of the title VOBs, as the cells do.
                uint32_t entry = vobus[pick]->sector + track->startSector;
                if (e == entries || (e >= 2 && cellAt(at + u * 90000) != cellAt(at)))
                    entry |= 0x80000000u;
                if ((r = out.WriteBE(entry, 4)))
                    return r;
            }
            if (entries == 0 && (r = out.WriteBE(0x80000000u, 4)))
                return r;
        }
    }
    out.SetBE(4, static_cast<uint32_t>(out.GetSize() - 1), 4);
    return 0;
}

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
    std::memcpy(header, "DVDVIDEO-VTS", 12);
    Put(header + 0x0C, 2 * S + M + T - 1, 4);
    Put(header + 0x1C, S - 1, 4);
    Put(header + 0x20, 0x0011, 2);
    Put(header + 0x80, 0x7FF, 4);
    if (menuTracks)
        Put(header + 0xC0, S, 4);
    Put(header + 0xC4, S + M, 4);
    Put(header + 0xC8, pttSector, 4);
    Put(header + 0xCC, pgcitSector, 4);
    Put(header + 0xD0, pgciSector, 4);
    Put(header + 0xD4, tmapSector, 4);
    Put(header + 0xD8, mCadtSector, 4);
    Put(header + 0xDC, mMapSector, 4);
    Put(header + 0xE0, cAdtSector, 4);
    Put(header + 0xE4, mapSector, 4);
    if (menuTracks && (r = LDvd::WriteAttributes(header + 0x100, true, menuTracks, 28,
                                                 menuDisplayMode, menuAudioLang, menuSubpicLang)))
        return r;
    if ((r = LDvd::WriteAttributes(header + 0x200, false, titleTracks, 32, titleDisplayMode,
                                   titleAudioLang, titleSubpicLang)))
        return r;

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
