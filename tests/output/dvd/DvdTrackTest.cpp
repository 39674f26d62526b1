// Track scan and VOB writer: stream checks on synthetic tracks, cell
// mapping, and the navigation packs of written VOBs read back field by field.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/nav_read.h>
}

#include "output/dvd/Dvd.h"
#include "tests/output/dvd/DvdChecks.h"
#include "tests/output/dvd/DvdStreams.h"
#include "tests/support/TempDir.h"

using namespace dvdtest;

namespace {

int ScanBytes(const Bytes& bytes, LDvdTrack& track, const std::string& path) {
    EXPECT_TRUE(WriteBytes(path, bytes));
    track.path = path;
    return track.Scan(0, nullptr);
}

int Scan(const SynthSpec& shape, LDvdTrack& track, const std::string& path) {
    return ScanBytes(MakeSynthTrack(shape), track, path);
}

TEST(DvdTrackScan, RejectsWhatIsNoDvdStream) {
    pixvane::test::TempDir dir;
    struct Case {
        const char* name;
        SynthSpec shape;
        int error;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, int error, auto edit) {
        SynthSpec s;
        edit(s);
        cases.push_back({name, s, error});
    };
    add("LPCM at 96 kHz", DVDERR_LPCM_RATE, [](SynthSpec& s) {
        s.audio.push_back({0xA0, 0, 0x11});
    });
    add("24-bit LPCM", DVDERR_LPCM_BITS, [](SynthSpec& s) { s.audio.push_back({0xA0, 0, 0x81}); });
    add("AC-3 without sync", DVDERR_AC3_SYNC, [](SynthSpec& s) {
        SynthAudio a{0x80, 0, 0x40};
        a.badSync = true;
        s.audio.push_back(a);
    });
    add("AC-3 at 44.1 kHz", DVDERR_AC3_RATE, [](SynthSpec& s) {
        SynthAudio a{0x80, 0, 0x40};
        a.rateByte = 0x40;
        s.audio.push_back(a);
    });
    add("DTS without sync", DVDERR_DTS_SYNC, [](SynthSpec& s) {
        SynthAudio a{0x88, 0, 0x02, 0x74};
        a.badSync = true;
        s.audio.push_back(a);
    });
    add("DTS at 44.1 kHz", DVDERR_DTS_RATE, [](SynthSpec& s) {
        s.audio.push_back({0x88, 0, 0x02, 0x64});
    });
    add("unknown private substream", DVDERR_SUBSTREAM,
        [](SynthSpec& s) { s.audio.push_back({0x90}); });
    add("nine audio streams", DVDERR_AUDIO_STREAMS, [](SynthSpec& s) {
        for (int i = 0; i < 9; ++i)
            s.audio.push_back({0xC0 + i});
    });
    add("30 frames per second", DVDERR_FRAME_RATE, [](SynthSpec& s) { s.frameRateCode = 5; });
    add("640 x 480", DVDERR_PICTURE_SIZE, [](SynthSpec& s) {
        s.width = 640;
        s.height = 480;
        s.frameRateCode = 4;
    });
    add("25 frames per second at 480 lines", DVDERR_VIDEO_CHANGE, [](SynthSpec& s) {
        s.height = 480;
        s.frameRateCode = 3;
    });
    add("picture size changes", DVDERR_VIDEO_CHANGE, [](SynthSpec& s) { s.changeSizeAtVobu = 2; });
    add("display extension of neither system", DVDERR_VIDEO_FORMAT,
        [](SynthSpec& s) { s.displayFormat = 3; });
    add("NTSC display extension on PAL", DVDERR_VIDEO_CHANGE,
        [](SynthSpec& s) { s.displayFormat = 2; });
    for (const Case& c : cases) {
        LDvdTrack track("");
        EXPECT_EQ(Scan(c.shape, track, dir / "t.mpg"), c.error) << c.name;
    }

    Bytes good = MakeSynthTrack(SynthSpec());
    Bytes shortPack = good;
    shortPack.resize(good.size() - 100);
    Bytes noHeader = good;
    noHeader[2 * kPack + 3] = 0xBB;
    LDvdTrack t1(""), t2(""), t3("");
    EXPECT_EQ(ScanBytes(shortPack, t1, dir / "a.mpg"), DVDERR_SHORT_PACK);
    EXPECT_EQ(ScanBytes(noHeader, t2, dir / "b.mpg"), DVDERR_PACK_HEADER);
    // Only padding, no navigation pack: no VOBU for the cells.
    EXPECT_EQ(
        ScanBytes(Bytes(good.begin() + kPack * 2, good.begin() + kPack * 3), t3, dir / "c.mpg"),
        DVDERR_NO_VOBU);
    LDvdTrack missing((dir / "none.mpg").c_str());
    EXPECT_EQ(missing.Scan(0, nullptr), DVDERR_OPEN);
}

TEST(DvdTrackScan, ReadsStreamAttributes) {
    pixvane::test::TempDir dir;
    SynthSpec s;
    s.audio.push_back({0x80, 0, 0xE1});        // 3/2 with the low-frequency channel
    s.audio.push_back({0x81, 0, 0xE4});        // 3/2, a mix level bit set, no LFE
    s.audio.push_back({0x82, 0, 0x44});        // 2/0 with LFE
    s.audio.push_back({0xA0, 0, 0x01});        // LPCM stereo
    s.audio.push_back({0x88, 0, 0x02, 0x74});  // DTS, 5 channels
    s.audio.push_back({0xC1});
    s.subpics.push_back({31, 0});
    s.subpics.push_back({0, 1});
    s.aspectCode = 3;
    LDvdTrack t("");
    ASSERT_EQ(Scan(s, t, dir / "t.mpg"), 0);
    EXPECT_EQ(t.width, 720);
    EXPECT_EQ(t.height, 576);
    EXPECT_EQ(t.tvSystem, 1);
    EXPECT_EQ(t.GetAspect(), 3);
    EXPECT_TRUE(t.mpeg2);
    ASSERT_EQ(t.audioCount, 6);
    const struct {
        int id, channels, quant;
        bool surround;
    } want[] = {{0x80, 6, 3, true},  {0x81, 5, 3, true},  {0x82, 3, 3, false},
                {0xA0, 2, 0, false}, {0x88, 5, 3, false}, {0xC1, 2, 0, false}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(t.audio[i].id, want[i].id);
        EXPECT_EQ(t.audio[i].channels, want[i].channels) << std::hex << want[i].id;
        EXPECT_EQ(t.audio[i].quant, want[i].quant) << std::hex << want[i].id;
        EXPECT_EQ(t.audio[i].surround, want[i].surround) << std::hex << want[i].id;
        EXPECT_EQ(t.audio[i].rate, 48000);
    }
    EXPECT_EQ(DvdAudioStreamNumber(0xC1), 1);
    EXPECT_EQ(t.subpicMask, 0x80000001u);
    EXPECT_EQ(int(t.GetVobuIndex().size()), s.vobus);
}

TEST(DvdTrackScan, StreamsThatStartLateAreFound) {
    pixvane::test::TempDir dir;
    SynthSpec s;
    s.vobus = 1300;
    s.padPacks = 2;  // 4 packs per VOBU: past pack 5000 at VOBU 1250
    s.audio.push_back({0x80, 0, 0x40});
    s.audio.push_back({0x81, 1280, 0x44});
    s.subpics.push_back({3, 1290});
    LDvdTrack t("");
    ASSERT_EQ(Scan(s, t, dir / "t.mpg"), 0);
    EXPECT_EQ(t.subpicMask, 1u << 3);
    ASSERT_EQ(t.audioCount, 2);
    EXPECT_EQ(t.audio[1].id, 0x81);
    EXPECT_EQ(t.audio[1].channels, 3);
}

TEST(DvdTrackScan, CellsMapOntoVobusAndLimitTheirCount) {
    pixvane::test::TempDir dir;
    SynthSpec s;
    s.vobus = 12;
    s.padPacks = 0;
    LDvdTrack t("");
    WriteBytes(dir / "t.mpg", MakeSynthTrack(s));
    t.path = (dir / "t.mpg").string();
    t.AddCell(new LDvdCell(&t, 2.3, DVD_CELL_PROGRAM));    // past VOBU 4's middle: VOBU 5
    t.AddCell(new LDvdCell(&t, 4.0, DVD_CELL_CHAPTER));    // VOBU 8
    t.AddCell(new LDvdCell(&t, 100.0, DVD_CELL_CHAPTER));  // past the end: unused
    ASSERT_EQ(t.Scan(7, nullptr), 0);
    LDvdCell* c[4];
    int i = 0;
    for (LDvdCell* x = t.GetCells(); x; x = static_cast<LDvdCell*>(x->Next()))
        c[i++] = x;
    ASSERT_EQ(i, 4);
    const auto& v = t.GetVobuIndex();
    EXPECT_EQ(v[4]->cellId, 1);
    EXPECT_EQ(v[5]->cellId, 2);
    EXPECT_EQ(v[8]->cellId, 3);
    EXPECT_EQ(c[0]->duration, 5u * 45000);
    EXPECT_EQ(c[1]->duration, 3u * 45000);
    // Sectors count from the start of the VOB set: the track starts at 7.
    EXPECT_EQ(c[1]->firstSector, 7 + v[5]->sector);
    EXPECT_EQ(c[1]->lastVobuStart, 7 + v[7]->sector);
    EXPECT_EQ(c[1]->lastSector, 7 + v[7]->lastSector);
    EXPECT_EQ(c[3]->inUse, 0);
    EXPECT_EQ(c[2]->inUse, 1);

    LDvdTrack many("");
    s.vobus = 257;
    WriteBytes(dir / "m.mpg", MakeSynthTrack(s));
    many.path = (dir / "m.mpg").string();
    for (int k = 1; k < 256; ++k)
        many.AddCell(new LDvdCell(&many, 0.5 * k, DVD_CELL_PROGRAM));
    EXPECT_EQ(many.Scan(0, nullptr), DVDERR_CELLS);
}

// Titles of one set with 99 and 100 cells: only the first plays as one
// sequential program.
TEST(DvdTrackScan, OneSequentialProgramBelowHundredCells) {
    pixvane::test::TempDir dir;
    SynthSpec s;
    s.vobus = 100;
    s.padPacks = 0;
    WriteBytes(dir / "t.mpg", MakeSynthTrack(s));
    for (int cells : {99, 100}) {
        LDvd dvd;
        LDvdVTS* vts = dvd.AddVts();
        LDvdTrack* t = vts->AddTitleTrack((dir / "t.mpg").c_str());
        for (int k = 1; k < cells; ++k)
            t->AddCell(new LDvdCell(t, 0.5 * k, 0));
        int err;
        LDvdTitle* title = vts->AddTitle();
        title->AddPgc(2, &err)->AddCells(t->GetCells(), true);
        ASSERT_EQ(dvd.Prepare(nullptr), 0);
        EXPECT_EQ(title->oneSequentialProgram, cells < 100 ? 1 : 0) << cells;
    }
}

struct Nav {
    pci_t pci;
    dsi_t dsi;
    uint32_t sector;
};

std::vector<Nav> ReadNavPacks(const std::string& path) {
    Bytes vob = ReadBytes(path);
    std::vector<Nav> navs;
    for (std::size_t i = 0; i + kPack <= vob.size(); i += kPack) {
        uint8_t* p = &vob[i];
        if (p[17] != 0xBB || p[41] != 0xBF || p[1027] != 0xBF)
            continue;
        Nav n;
        navRead_PCI(&n.pci, p + 0x2D);
        navRead_DSI(&n.dsi, p + 0x407);
        n.sector = uint32_t(i / kPack);
        navs.push_back(n);
    }
    return navs;
}

// The low 32 bits of an MPEG-2 pack header's clock reference base.
uint32_t PackScr(const uint8_t* p) {
    return uint32_t(uint64_t(p[4] & 0x38) << 27 | uint64_t(p[4] & 3) << 28 | uint64_t(p[5]) << 20 |
                    uint64_t(p[6] & 0xF8) << 12 | uint64_t(p[6] & 3) << 13 | uint64_t(p[7]) << 5 |
                    uint64_t(p[8] >> 3));
}

uint32_t Frames(const dvd_time_t& t) {
    auto d = [](uint8_t v) { return uint32_t((v >> 4) * 10 + (v & 15)); };
    return ((d(t.hour) * 60 + d(t.minute)) * 60 + d(t.second)) * 25 + d(t.frame_u & 0x3F);
}

// Two tracks in one title VOB set, the first with three cells, the second
// with a pack before its first navigation pack.
TEST(DvdVobWriter, NavigationPacksAreCorrectedForTheirPlaceOnTheDisc) {
    pixvane::test::TempDir dir;
    SynthSpec s;
    s.vobus = 12;
    s.padPacks = 1;
    s.audio.push_back({0x80, 0, 0x40});
    WriteBytes(dir / "a.mpg", MakeSynthTrack(s));
    Bytes b = MakeSynthTrack(s);
    // As outside encoders leave it: no copy of the pack's clock reference in the DSI.
    ASSERT_EQ(std::memcmp(&b[kPack * 4 + 0x407], "\0\0\0\0", 4), 0);
    ASSERT_NE(PackScr(&b[kPack * 4]), 0u);
    Bytes lead(b.begin() + 2 * kPack, b.begin() + 3 * kPack);  // an audio pack
    b.insert(b.begin(), lead.begin(), lead.end());
    FillNavPacks(b, 25);
    WriteBytes(dir / "b.mpg", b);

    LDvd dvd;
    LDvdVTS* vts = dvd.AddVts();
    LDvdTrack* ta = vts->AddTitleTrack((dir / "a.mpg").c_str());
    LDvdTrack* tb = vts->AddTitleTrack((dir / "b.mpg").c_str());
    ta->AddCell(new LDvdCell(ta, 2.0, DVD_CELL_PROGRAM));
    ta->AddCell(new LDvdCell(ta, 4.0, DVD_CELL_CHAPTER));
    ta->GetCells()->userOps = 0x00000100;
    int err;
    LDvdPgc* p = vts->AddTitle()->AddPgc(2, &err);
    p->AddCells(ta->GetCells(), true);
    p->AddCells(tb->GetCells(), true);
    ASSERT_EQ(dvd.Prepare(nullptr), 0);
    ASSERT_EQ(dvd.WriteAll((dir / "VIDEO_TS").string(), nullptr), 0);
    KeepForInspection((dir / "VIDEO_TS").string());

    const Bytes vob = ReadBytes(dir / "VIDEO_TS" / "VTS_01_1.VOB");
    const uint32_t sizeA = ta->GetSize();
    ASSERT_EQ(vob.size(), std::size_t(sizeA + tb->GetSize()) * kPack);
    // The pack before the second track's first navigation pack is copied as it was.
    EXPECT_EQ(0, std::memcmp(&vob[std::size_t(sizeA) * kPack], lead.data(), kPack));

    std::vector<Nav> navs = ReadNavPacks(dir / "VIDEO_TS" / "VTS_01_1.VOB");
    ASSERT_EQ(navs.size(), 24u);
    const int cellOf[12] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    for (int k = 0; k < 24; ++k) {
        const Nav& n = navs[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(n.pci.pci_gi.nv_pck_lbn, n.sector);
        EXPECT_EQ(n.dsi.dsi_gi.nv_pck_lbn, n.sector);
        EXPECT_EQ(n.dsi.dsi_gi.nv_pck_scr, PackScr(&vob[std::size_t(n.sector) * kPack]));
        EXPECT_EQ(n.dsi.dsi_gi.vobu_vob_idn, k < 12 ? 1 : 2);
        EXPECT_EQ(n.dsi.dsi_gi.vobu_c_idn, k < 12 ? cellOf[k] : 1);
        // Elapsed time from the start of the cell, at 25 frames per second;
        // half a frame (these VOBUs last 12.5 frames) rounds up, as in the cell table.
        const int first = k < 12 ? (cellOf[k] - 1) * 4 : 12;
        EXPECT_EQ(Frames(n.pci.pci_gi.e_eltm), (uint32_t(k - first) * 25 + 1) / 2);
        EXPECT_EQ(Frames(n.dsi.dsi_gi.c_eltm), (uint32_t(k - first) * 25 + 1) / 2);
        EXPECT_EQ(n.pci.pci_gi.e_eltm.frame_u & 0xC0, 0x40);
        uint32_t uops;
        std::memcpy(&uops, &n.pci.pci_gi.vobu_uop_ctl, 4);
        EXPECT_EQ(uops != 0, k < 4);
    }
    const vobu_sri_t& lastOfCell1 = navs[3].dsi.vobu_sri;
    EXPECT_EQ(lastOfCell1.next_vobu, 0x3FFFFFFFu);
    EXPECT_EQ(lastOfCell1.next_video, 0xBFFFFFFFu);
    for (uint32_t f : lastOfCell1.fwda)
        EXPECT_EQ(f, 0x3FFFFFFFu);
    // One VOBU (0.5 s) left in the cell: only the 0.5 s link still points ahead.
    const vobu_sri_t& third = navs[2].dsi.vobu_sri;
    EXPECT_EQ(third.next_vobu, 0x80000000u | (navs[3].sector - navs[2].sector));
    EXPECT_EQ(third.fwda[18], 0x80000000u | (navs[3].sector - navs[2].sector));
    EXPECT_EQ(third.fwda[17], 0x3FFFFFFFu);
    const vobu_sri_t& firstOfCell2 = navs[4].dsi.vobu_sri;
    EXPECT_EQ(firstOfCell2.prev_vobu, 0x3FFFFFFFu);
    EXPECT_EQ(firstOfCell2.prev_video, 0xBFFFFFFFu);
    for (uint32_t b2 : firstOfCell2.bwda)
        EXPECT_EQ(b2, 0x3FFFFFFFu);
    EXPECT_EQ(navs[5].dsi.vobu_sri.bwda[0], 0x80000000u | (navs[5].sector - navs[4].sector));
    // Inside a cell the links are left as the multiplexer wrote them.
    EXPECT_EQ(navs[13].dsi.vobu_sri.prev_vobu, 0x80000000u | (navs[13].sector - navs[12].sector));
}

TEST(DvdVobWriter, MenuButtonsGoIntoTheHighlightInformation) {
    pixvane::test::TempDir dir;
    SynthSpec s;
    s.vobus = 3;
    s.subpics.push_back({0, 0});
    WriteBytes(dir / "m.mpg", MakeSynthTrack(s));
    WriteBytes(dir / "t.mpg", MakeSynthTrack(SynthSpec()));

    for (int buttons : {2, 37}) {
        LDvd dvd;
        LDvdVTS* vts = dvd.AddVts();
        LDvdTrack* title = vts->AddTitleTrack((dir / "t.mpg").c_str());
        int err;
        vts->AddTitle()->AddPgc(2, &err)->AddCells(title->GetCells(), true);
        LDvdTrack* menu = dvd.AddMenuTrack((dir / "m.mpg").c_str());
        LDvdPgc* page = dvd.GetLanguageUnit(nullptr)->AddPgc(0, &err);
        page->AddCells(menu->GetCells(), false);
        uint8_t* hl = page->GetHighlightColours();
        for (int i = 0; i < 48; ++i)
            hl[i] = uint8_t(i & 15);
        for (int i = 0; i < buttons; ++i) {
            LDvdBtn* b = page->AddButton(i ? "second" : "first");
            // The second button reaches past the picture's right and bottom edges.
            if (i == 1)
                b->SetRect(500, 560, 300, 40, 0);
            else
                b->SetRect(100 + i, 200, 300, 40, 0);
            b->SetNeighbour(1, i ? "first" : "second");
            b->GetCmd()->SetJumpTitle(1, nullptr);
        }
        LDvdBtn* second = static_cast<LDvdBtn*>(page->buttons->Next());
        second->SetAutoAction(true);
        second->SetColourSet(2);
        second->forcedSelect = 1;
        ASSERT_EQ(dvd.Prepare(nullptr), 0);
        const int r = dvd.WriteAll((dir / "VIDEO_TS").string(), nullptr);
        if (buttons > 36) {
            EXPECT_EQ(r, DVDERR_BUTTONS);
            continue;
        }
        ASSERT_EQ(r, 0);
        KeepForInspection((dir / "VIDEO_TS").string());
        std::vector<Nav> navs = ReadNavPacks(dir / "VIDEO_TS" / "VIDEO_TS.VOB");
        ASSERT_EQ(navs.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            const hli_t& h = navs[k].pci.hli;
            EXPECT_EQ(h.hl_gi.hli_ss, k == 0 ? 1 : 2);
            EXPECT_EQ(h.hl_gi.hli_s_ptm, navs[0].pci.pci_gi.vobu_s_ptm);
            EXPECT_EQ(h.hl_gi.hli_e_ptm, 0xFFFFFFFFu);
            EXPECT_EQ(h.hl_gi.btngr_ns, 1u);
            EXPECT_EQ(h.hl_gi.btn_ns, 2);
            EXPECT_EQ(h.hl_gi.nsl_btn_ns, 2);
            EXPECT_EQ(h.hl_gi.fosl_btnn, 2);
            EXPECT_EQ(h.hl_gi.foac_btnn, 0);
            // Set 1 selection: c0..c3 = 0..3, k0..k3 = 4..7.
            EXPECT_EQ(h.btn_colit.btn_coli[0][0], 0x21306574u);
            const btni_t& b1 = h.btnit[0];
            EXPECT_EQ(b1.btn_coln, 1u);
            // End coordinates are the last pixel inside the button.
            EXPECT_EQ(b1.x_start, 100u);
            EXPECT_EQ(b1.x_end, 399u);
            EXPECT_EQ(b1.y_start, 200u);
            EXPECT_EQ(b1.y_end, 239u);
            EXPECT_EQ(b1.down, 2u);
            EXPECT_EQ(b1.up, 0u);
            EXPECT_EQ(b1.auto_action_mode, 0u);
            const uint8_t jump[8] = {0x30, 0x02, 0, 0, 0, 1, 0, 0};
            EXPECT_EQ(0, std::memcmp(b1.cmd.bytes, jump, 8));
            const btni_t& b2 = h.btnit[1];
            EXPECT_EQ(b2.btn_coln, 2u);
            EXPECT_EQ(b2.auto_action_mode, 1u);
            EXPECT_EQ(b2.x_start, 500u);
            EXPECT_EQ(b2.x_end, 719u);
            EXPECT_EQ(b2.y_start, 560u);
            EXPECT_EQ(b2.y_end, 575u);
            EXPECT_EQ(b2.down, 1u);
        }
    }
}

// A title VOB set continues in a new part file every 524272 sectors (1 GiB
// of writes: the one test that needs a full part).
TEST(DvdVobWriter, TitleVobsSplitIntoPartFiles) {
    pixvane::test::TempDir dir;
    uint8_t pack[kPack] = {0, 0, 1, 0xBA};
    const uint32_t partSectors = 0x7FFF0;
    LDvdVobOut out;
    ASSERT_EQ(out.Open(dir.str(), false, 3), 0);
    int r = 0;
    for (uint32_t i = 0; r == 0 && i <= partSectors; ++i)
        r = out.WritePack(pack, i == 0);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(out.Close(), 0);
    EXPECT_EQ(out.GetVobId(), 2);
    EXPECT_EQ(std::filesystem::file_size(dir / "VTS_03_1.VOB"), uint64_t(partSectors) * kPack);
    EXPECT_EQ(std::filesystem::file_size(dir / "VTS_03_2.VOB"), uint64_t(kPack));
}

// NTSC elapsed times in the navigation packs count the frames the cell table
// counts, from the start of each cell (the second one a minute in).
TEST(DvdVobWriter, NtscElapsedTimesAgreeWithTheCellTable) {
    pixvane::test::TempDir dir;
    SynthSpec s;
    s.height = 480;
    s.frameRateCode = 4;
    s.vobus = 200;  // 100 s: the 30-frame count is 0.1 s behind by the end
    WriteBytes(dir / "n.mpg", MakeSynthTrack(s));
    LDvd dvd;
    LDvdVTS* vts = dvd.AddVts();
    LDvdTrack* t = vts->AddTitleTrack((dir / "n.mpg").c_str());
    t->AddCell(new LDvdCell(t, 60.0, DVD_CELL_CHAPTER));
    int err;
    vts->AddTitle()->AddPgc(2, &err)->AddCells(t->GetCells(), true);
    ASSERT_EQ(dvd.Prepare(nullptr), 0);
    ASSERT_EQ(dvd.WriteAll((dir / "VIDEO_TS").string(), nullptr), 0);
    KeepForInspection((dir / "VIDEO_TS").string());
    const NavReport nav = CheckNavPacks(dir.str(), 1);
    EXPECT_TRUE(nav.faults.empty()) << FirstLines(nav.faults);
    EXPECT_EQ(nav.navPacks, 200);
}

// Does a VM command jump, link or call? Type 1 is link/jump/call; types 4 to
// 6 end in a link; Set and SetSystem (types 2 and 3) carry a link in their
// low five bits when they have one.
bool JumpsLinksOrCalls(const vm_cmd_t& c) {
    const int type = c.bytes[0] >> 5;
    return type == 1 || (type >= 4 && type <= 6) ||
           ((type == 2 || type == 3) && (c.bytes[7] & 0x1F) != 0);
}

bool AnyJlc(const vm_cmd_t* cmds, int n) {
    for (int i = 0; i < n; ++i)
        if (JumpsLinksOrCalls(cmds[i]))
            return true;
    return false;
}

// Three titles of one set, the first ending its cell with a jump, the second
// jumping on in its post commands, the third without commands and with title
// and chapter play prohibited. The VOBU address map holds every track's
// navigation packs at their place in the set, and the title search table
// tells of each title what its own PGC holds.
TEST(DvdVobWriter, TitlesOfOneSetMapTheirVobusAndTellTheirCommands) {
    pixvane::test::TempDir dir;
    SynthSpec s;
    s.vobus = 4;
    WriteBytes(dir / "t.mpg", MakeSynthTrack(s));
    LDvd dvd;
    LDvdVTS* vts = dvd.AddVts();
    int err = 0;
    std::vector<LDvdPgc*> pgcs;
    for (int i = 0; i < 3; ++i) {
        LDvdTrack* t = vts->AddTitleTrack((dir / "t.mpg").c_str());
        LDvdPgc* p = vts->AddTitle()->AddPgc(2, &err);
        ASSERT_NE(p, nullptr);
        p->AddCells(t->GetCells(), true);
        pgcs.push_back(p);
    }
    ASSERT_TRUE(pgcs[0]->AddCellCmd(pgcs[0]->FirstCell())->SetJumpTitle(2, nullptr));
    ASSERT_TRUE(pgcs[1]->AddPostCmd()->SetJumpTitle(3, nullptr));
    pgcs[2]->SetUserOps(0x3);
    ASSERT_EQ(dvd.Prepare(nullptr), 0);
    ASSERT_EQ(dvd.WriteAll((dir / "VIDEO_TS").string(), nullptr), 0);
    KeepForInspection((dir / "VIDEO_TS").string());
    const NavReport nav = CheckNavPacks(dir.str(), 1);
    EXPECT_TRUE(nav.faults.empty()) << FirstLines(nav.faults);
    EXPECT_EQ(nav.navPacks, 3 * s.vobus);

    dvd_reader_t* reader = DVDOpen(dir.str().c_str());
    ASSERT_NE(reader, nullptr);
    ifo_handle_t* vmg = ifoOpen(reader, 0);
    ifo_handle_t* set = ifoOpen(reader, 1);
    ASSERT_TRUE(vmg && vmg->tt_srpt && set && set->vts_ptt_srpt && set->vts_pgcit);
    ASSERT_EQ(vmg->tt_srpt->nr_of_srpts, 3);
    for (int ttn = 1; ttn <= 3; ++ttn) {
        SCOPED_TRACE(ttn);
        const title_info_t& info = vmg->tt_srpt->title[ttn - 1];
        ASSERT_EQ(info.title_set_nr, 1);
        const ttu_t& parts = set->vts_ptt_srpt->title[info.vts_ttn - 1];
        const int pgcn = parts.ptt[0].pgcn;
        bool onePgc = true;
        for (int c = 0; c < parts.nr_of_ptts; ++c)
            onePgc = onePgc && parts.ptt[c].pgcn == pgcn;
        const pgc_t* pgc = set->vts_pgcit->pgci_srp[pgcn - 1].pgc;
        const pgc_command_tbl_t* cmds = pgc->command_tbl;
        const bool cell = cmds && AnyJlc(cmds->cell_cmds, cmds->nr_of_cell);
        const bool prePost = cmds && (AnyJlc(cmds->pre_cmds, cmds->nr_of_pre) ||
                                      AnyJlc(cmds->post_cmds, cmds->nr_of_post));
        const playback_type_t& pb = info.pb_ty;
        EXPECT_EQ(pb.multi_or_random_pgc_title, !(onePgc && pgc->pg_playback_mode == 0));
        EXPECT_EQ(pb.jlc_exists_in_cell_cmd, cell);
        EXPECT_EQ(pb.jlc_exists_in_prepost_cmd, prePost);
        // Title VOBs carry no highlight information (the nav check above),
        // so no button commands.
        EXPECT_EQ(pb.jlc_exists_in_button_cmd, 0u);
        EXPECT_EQ(pb.jlc_exists_in_tt_dom, cell || prePost);
        EXPECT_EQ(pb.title_or_time_play, pgc->prohibited_ops.title_or_time_play);
        EXPECT_EQ(pb.chapter_search_or_play, pgc->prohibited_ops.chapter_search_or_play);
    }
    // What the fixture meant to make, as read back.
    const title_info_t* t = vmg->tt_srpt->title;
    EXPECT_EQ(t[0].pb_ty.jlc_exists_in_cell_cmd + t[1].pb_ty.jlc_exists_in_prepost_cmd, 2u);
    EXPECT_EQ(t[2].pb_ty.title_or_time_play + t[2].pb_ty.chapter_search_or_play, 2u);
    ifoClose(set);
    ifoClose(vmg);
    DVDClose(reader);
}

// Menu pages after the first start past sector 0 of their domain's VOBs: the
// VOBU address maps of the VMG and title set menus, as libdvdread reads them,
// list each page's navigation packs where the VOBs hold them.
TEST(DvdVobWriter, MenuPagesAfterTheFirstMapTheirVobus) {
    pixvane::test::TempDir dir;
    SynthSpec s;
    s.vobus = 3;
    WriteBytes(dir / "m.mpg", MakeSynthTrack(s));
    WriteBytes(dir / "t.mpg", MakeSynthTrack(SynthSpec()));
    LDvd dvd;
    LDvdVTS* vts = dvd.AddVts();
    int err = 0;
    vts->AddTitle()->AddPgc(2, &err)->AddCells(
        vts->AddTitleTrack((dir / "t.mpg").c_str())->GetCells(), true);
    const int vmgPages = 3, vtsPages = 2;
    for (int i = 0; i < vmgPages; ++i) {
        LDvdPgc* page = dvd.GetLanguageUnit(nullptr)->AddPgc(i == 0 ? 2 : 0, &err);
        ASSERT_NE(page, nullptr);
        page->AddCells(dvd.AddMenuTrack((dir / "m.mpg").c_str())->GetCells(), false);
    }
    for (int i = 0; i < vtsPages; ++i) {
        LDvdPgc* page = vts->GetLanguageUnit(nullptr)->AddPgc(i == 0 ? 3 : 0, &err);
        ASSERT_NE(page, nullptr);
        page->AddCells(vts->AddMenuTrack((dir / "m.mpg").c_str())->GetCells(), false);
    }
    ASSERT_EQ(dvd.Prepare(nullptr), 0);
    ASSERT_EQ(dvd.WriteAll((dir / "VIDEO_TS").string(), nullptr), 0);
    KeepForInspection((dir / "VIDEO_TS").string());
    const NavReport nav = CheckNavPacks(dir.str(), 1);
    EXPECT_TRUE(nav.faults.empty()) << FirstLines(nav.faults);
    EXPECT_EQ(nav.navPacks, (vmgPages + vtsPages) * s.vobus + SynthSpec().vobus);

    dvd_reader_t* reader = DVDOpen(dir.str().c_str());
    ASSERT_NE(reader, nullptr);
    ifo_handle_t* vmg = ifoOpen(reader, 0);
    ifo_handle_t* set = ifoOpen(reader, 1);
    ASSERT_TRUE(vmg && vmg->menu_vobu_admap && set && set->menu_vobu_admap);
    // The last page's first VOBU follows the pages before it.
    const auto entries = [](const vobu_admap_t* m) {
        return (m->last_byte + 1 - VOBU_ADMAP_SIZE) / 4;
    };
    ASSERT_EQ(entries(vmg->menu_vobu_admap), uint32_t(vmgPages * s.vobus));
    ASSERT_EQ(entries(set->menu_vobu_admap), uint32_t(vtsPages * s.vobus));
    const uint32_t pageSectors = vmg->menu_vobu_admap->vobu_start_sectors[s.vobus];
    EXPECT_GT(pageSectors, 0u);
    EXPECT_EQ(vmg->menu_vobu_admap->vobu_start_sectors[(vmgPages - 1) * s.vobus],
              (vmgPages - 1) * pageSectors);
    EXPECT_EQ(set->menu_vobu_admap->vobu_start_sectors[s.vobus], pageSectors);
    ifoClose(set);
    ifoClose(vmg);
    DVDClose(reader);
}

// VOB ids are 16 bits: the 65535th track still gets its own, the next is refused.
TEST(DvdVobWriter, VobIdsRunOutAfterTheLastSixteenBitId) {
    pixvane::test::TempDir dir;
    uint8_t pack[kPack] = {0, 0, 1, 0xBA};
    LDvdVobOut out;
    ASSERT_EQ(out.Open(dir.str(), false, 1), 0);
    int r = 0;
    for (int id = 1; r == 0 && id <= 65535; ++id) {
        ASSERT_EQ(out.GetVobId(), id);
        r = out.WritePack(pack, true);
    }
    EXPECT_EQ(r, 0);
    EXPECT_EQ(out.WritePack(pack, true), DVDERR_VOB_IDS);
    out.Close();
}

}  // namespace
