// IFO and BUP files: time codes, palettes, the VMG without menus, the
// first-play defaults, limits, time maps and attribute counts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

extern "C" {
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
}

#include "output/dvd/Dvd.h"
#include "output/dvd/DvdSectOut.h"
#include "tests/output/dvd/DvdChecks.h"
#include "tests/output/dvd/DvdStreams.h"
#include "tests/support/TempDir.h"

using namespace dvdtest;
namespace fs = std::filesystem;

namespace {

// An IFO of a written folder as libdvdread reads it.
class Ifo {
public:
    // Takes the folder that contains VIDEO_TS. Set 0 is the VMG, 1 and up are title sets. A
    // failure to open either handle leaves m_ifo null, so test the object before using the arrow.
    Ifo(const fs::path& disc, int set) {
        m_dvd = DVDOpen(disc.c_str());
        m_ifo = m_dvd ? ifoOpen(m_dvd, set) : nullptr;
    }
    // The IFO was opened through the reader, so it is closed first.
    ~Ifo() {
        if (m_ifo)
            ifoClose(m_ifo);
        if (m_dvd)
            DVDClose(m_dvd);
    }
    ifo_handle_t* operator->() { return m_ifo; }
    explicit operator bool() const { return m_ifo != nullptr; }

private:
    dvd_reader_t* m_dvd = nullptr;
    ifo_handle_t* m_ifo = nullptr;
};

// Prints the highest byte first, the order in which the value stands in the file.
std::string Hex4(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02X %02X %02X %02X", v >> 24, v >> 16 & 255, v >> 8 & 255,
                  v & 255);
    return b;
}

// A time code holds hours, minutes, seconds and frames as decimal digits in hex, with the frame
// rate in the top two bits of the last byte: 40 for 25 frames, C0 for NTSC.
TEST(DvdIfo, TimeCodesAndPaletteEntries) {
    // For 90.5 s in PAL, half a second is 12.5 frames, rounded to 13, and 40 | 13 gives 53. For
    // 1.5 s in NTSC, 44.96 frames round to 45, which is 1 second and 15 frames, so D5.
    const struct {
        double seconds;
        bool ntsc;
        const char* bytes;
    } times[] = {
        {90.5, false, "00 01 30 53"},
        {0.0, false, "00 00 00 40"},
        {1.5, true, "00 00 01 D5"},
        {3723.2, false, "01 02 03 45"},
        {614.0, false, "00 10 14 40"},
        // A fraction that rounds to a whole second carries into the seconds.
        {0.99, false, "00 00 01 40"},
        {3599.995, false, "01 00 00 40"},
        // NTSC counts frames of 1001/30000 s, 30 to the second: 600 frames
        // are 20.02 s, 18402 frames (614 s) read 10:13 and 12 frames.
        {20.02, true, "00 00 20 C0"},
        {59.99, true, "00 00 59 E8"},
        {614.0, true, "00 10 13 D2"},
        {3603.6, true, "01 00 00 C0"},
    };
    // The function takes ticks of the 90 kHz clock; adding 0.5 rounds to the nearest tick, as the
    // cast alone would cut off.
    for (const auto& t : times)
        EXPECT_EQ(Hex4(DvdTimeCode(uint64_t(t.seconds * 90000 + 0.5), t.ntsc)), t.bytes)
            << t.seconds;
    // The result is luma, Cr, Cb from the second byte down. White and black give 235 (EB) and 16
    // (10) with neutral 80 for both colour parts, so only the red entry can show a swap of Cr and
    // Cb.
    EXPECT_EQ(DvdPaletteEntry(0xFFFFFF), 0x00EB8080u);
    EXPECT_EQ(DvdPaletteEntry(0x000000), 0x00108080u);
    EXPECT_EQ(DvdPaletteEntry(0x0000FF), 0x0052F05Au);  // red in the lowest byte
}

class DvdIfoDisc : public ::testing::Test {
protected:
    void SetUp() override {
        SynthSpec s;
        s.audio.push_back({0x80, 0, 0x40});
        WriteBytes(dir / "t.mpg", MakeSynthTrack(s));
    }
    // One title set with one title of the track.
    LDvdPgc* AddTitle(LDvd& dvd, const fs::path& track) {
        // Returns the title's PGC so that a test can add commands or stream controls to it before
        // the write.
        LDvdVTS* vts = dvd.AddVts();
        LDvdTrack* t = vts->AddTitleTrack(track.c_str());
        int err;
        LDvdPgc* p = vts->AddTitle()->AddPgc(2, &err);
        p->AddCells(t->GetCells(), true);
        return p;
    }
    // Runs both phases in their required order and returns the first error code, so a test sees
    // one result whichever phase refused. Good discs are kept for inspection.
    int Write(LDvd& dvd) {
        if (int r = dvd.Prepare(nullptr))
            return r;
        const int r = dvd.WriteAll(out.string(), nullptr);
        if (r == 0)
            KeepForInspection(out.parent_path().string());
        return r;
    }
    pixvane::test::TempDir dir;
    fs::path out = dir / "disc" / "VIDEO_TS";
};

// Checks the raw bytes first and then reads the same file through libdvdread, so a mistake shared
// by the writer and the offsets here would still show.
TEST_F(DvdIfoDisc, WithoutMenusTheVmgHasNoMenuTables) {
    LDvd dvd;
    dvd.region = 0xFE;
    AddTitle(dvd, dir / "t.mpg");
    ASSERT_EQ(Write(dvd), 0);
    const Bytes ifo = ReadBytes(out / "VIDEO_TS.IFO");
    // The header offsets below are read without further checks, so at least one sector must be
    // there.
    ASSERT_GE(ifo.size(), 2048u);
    EXPECT_EQ(ifo, ReadBytes(out / "VIDEO_TS.BUP"));
    EXPECT_EQ(ReadBytes(out / "VTS_01_0.IFO"), ReadBytes(out / "VTS_01_0.BUP"));
    EXPECT_FALSE(fs::exists(out / "VIDEO_TS.VOB"));
    EXPECT_EQ(0, std::memcmp(ifo.data(), "DVDVIDEO-VMG", 12));
    // IFO numbers are stored with the highest byte first.
    auto be32 = [&](int at) {
        return uint32_t(ifo[at]) << 24 | ifo[at + 1] << 16 | ifo[at + 2] << 8 | ifo[at + 3];
    };
    for (int at : {0xC0, 0xC8, 0xD8, 0xDC})
        EXPECT_EQ(be32(at), 0u) << std::hex << at;
    // With no menu tables in the way, the title table starts in sector 1, directly after the
    // header.
    EXPECT_EQ(be32(0xC4), 1u);
    EXPECT_EQ(ifo[0x23], 0xFE);
    // The rest of the array is zero, so comparing all 32 bytes also checks the padding of the
    // name.
    const char provider[32] = "TALVEX";
    EXPECT_EQ(0, std::memcmp(&ifo[0x40], provider, 32));
    // The first-play PGC's one command: JumpTT 1.
    const uint8_t jumpTt1[8] = {0x30, 0x02, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(0, std::memcmp(&ifo[0x400 + 0xEC + 8], jumpTt1, 8));
    // S is the length of the IFO in sectors. Without a menu VOB the VMG consists of the IFO and an
    // equally long BUP, so its last sector is 2 * S - 1 and that of the IFO alone is S - 1.
    const uint32_t S = uint32_t(ifo.size() / 2048);
    EXPECT_EQ(be32(0x1C), S - 1);
    EXPECT_EQ(be32(0x0C), 2 * S - 1);
    Ifo vmg(dir / "disc", 0);
    ASSERT_TRUE(vmg);
    ASSERT_EQ(vmg->tt_srpt->nr_of_srpts, 1);
    // The first title set starts right after the VMG set.
    EXPECT_EQ(vmg->tt_srpt->title[0].title_set_sector, 2 * S);
    EXPECT_EQ(vmg->tt_srpt->title[0].nr_of_ptts, 1);
}

// No first-play command is added by hand in these cases, so the writer has to supply one: the
// title menu if there is one, then the root menu of set 1, then title 1. A menu counts only when
// its entry id can be reached.
TEST_F(DvdIfoDisc, FirstPlayDefaultsToTheFirstMenuThereIs) {
    const uint8_t titleMenu[8] = {0x30, 0x06, 0, 0, 0, 0x42, 0, 0};
    const uint8_t rootMenu[8] = {0x30, 0x06, 0, 1, 1, 0x83, 0, 0};
    const uint8_t title1[8] = {0x30, 0x02, 0, 0, 0, 1, 0, 0};
    const struct {
        const char* name;
        int vmgEntry, setEntry;  // the entry id of a menu PGC there, -1: no menu
        const uint8_t* cmd;
    } cases[] = {
        {"VMG title menu", 2, 3, titleMenu},
        {"root menu of set 1", -1, 3, rootMenu},
        {"title 1", -1, -1, title1},
        // Menus that no entry reaches: a jump to a missing entry stops players.
        {"VMG menu without a title menu", 0, -1, title1},
        {"VMG menu without a title menu, root menu", 0, 3, rootMenu},
        {"set menu without a root menu", -1, 0, title1},
    };
    for (const auto& c : cases) {
        LDvd dvd;
        AddTitle(dvd, dir / "t.mpg");
        // The first title of the first set, the one AddTitle has just made.
        LDvdTitle* title = dvd.GetTitleSets()->GetTitles();
        int err;
        // Each menu starts the title, so that the disc plays.
        if (c.vmgEntry >= 0)
            dvd.GetLanguageUnit(nullptr)
                ->AddPgc(c.vmgEntry, &err)
                ->AddPreCmd()
                ->JumpTitle(title, nullptr);
        if (c.setEntry >= 0)
            dvd.GetTitleSets()
                ->GetLanguageUnit(nullptr)
                ->AddPgc(c.setEntry, &err)
                ->AddPreCmd()
                ->JumpTitle(title, nullptr);
        ASSERT_EQ(Write(dvd), 0) << c.name;
        const Bytes ifo = ReadBytes(out / "VIDEO_TS.IFO");
        // The PGC starts at 0x400; its fixed part of 0xEC bytes and the 8-byte head of the command
        // table come before the first command.
        EXPECT_EQ(0, std::memcmp(&ifo[0x400 + 0xEC + 8], c.cmd, 8)) << c.name;
    }
}

// The first-play PGC shares the VMG header sector: 97 commands fit after it.
TEST_F(DvdIfoDisc, FirstPlayCommandsStopAtTheEndOfTheHeaderSector) {
    // The commands start at 0x400 + 0xEC + 8 = 1268, which leaves 780 bytes of the sector. That is
    // 97 commands of 8 bytes with 4 bytes over. 128 would be allowed in a title's PGC but is still
    // too many here.
    for (int n : {97, 98, 128}) {
        // The folder is emptied for every round; otherwise the files of the 97 round would make
        // the is_empty check fail.
        fs::remove_all(out);
        LDvd dvd;
        AddTitle(dvd, dir / "t.mpg");
        LDvdPgc* fp = dvd.GetFirstPlayPgc();
        // n - 1 register commands and the jump make n. The remainder keeps the register within 0
        // to 15 for any count.
        for (int i = 0; i < n - 1; ++i)
            fp->AddPreCmd()->SetGprm(i % 16, 0, DVD_OPND_IMM, i, nullptr, nullptr);
        fp->AddPreCmd()->JumpTitle(dvd.GetTitleSets()->GetTitles(), nullptr);
        const int r = Write(dvd);
        if (n > 97) {
            EXPECT_EQ(r, DVDERR_COMMANDS) << n;
            EXPECT_TRUE(fs::is_empty(out)) << n;
            continue;
        }
        ASSERT_EQ(r, 0);
        Ifo vmg(dir / "disc", 0);
        ASSERT_TRUE(vmg);
        ASSERT_TRUE(vmg->first_play_pgc && vmg->first_play_pgc->command_tbl);
        const pgc_command_tbl_t& t = *vmg->first_play_pgc->command_tbl;
        ASSERT_EQ(t.nr_of_pre, 97);
        const uint8_t jumpTt1[8] = {0x30, 0x02, 0, 0, 0, 1, 0, 0};
        // A table cut off at the sector's end would damage this command first.
        EXPECT_EQ(0, std::memcmp(t.pre_cmds[96].bytes, jumpTt1, 8));  // the last one whole
        EXPECT_EQ(ReadBytes(out / "VIDEO_TS.IFO"), ReadBytes(out / "VIDEO_TS.BUP"));
    }
}

// A title's PGC takes 128 commands and refuses 129. The second half checks the display mode
// against the shape of the picture.
TEST_F(DvdIfoDisc, CommandLimitAndDisplayModes) {
    for (int n : {128, 129}) {
        LDvd dvd;
        LDvdPgc* p = AddTitle(dvd, dir / "t.mpg");
        for (int i = 0; i < n; ++i)
            p->AddPreCmd()->SetGprm(i % 16, 0, DVD_OPND_IMM, i, nullptr, nullptr);
        EXPECT_EQ(Write(dvd), n == 128 ? 0 : DVDERR_COMMANDS) << n;
    }
    SynthSpec wide;
    // Aspect code 3 is 16:9 in MPEG-2 video.
    wide.aspectCode = 3;
    WriteBytes(dir / "w.mpg", MakeSynthTrack(wide));
    // In the expected byte, bits 3 and 2 are 11 for a wide picture and 00 for 4:3. The lowest two
    // say what a 4:3 screen may show: 00 both ways, 01 pan-scan only, 10 letterbox only, and 11
    // for 4:3 material. Auto follows the track, while a mode that contradicts the track is an
    // error.
    const struct {
        int mode;
        const char* track;
        int result;
        uint8_t video;
    } modes[] = {{DVD_DISPLAY_4_3, "w.mpg", DVDERR_DISPLAY_MODE, 0},
                 {DVD_DISPLAY_LETTERBOX, "t.mpg", DVDERR_DISPLAY_MODE, 0},
                 {DVD_DISPLAY_AUTO, "w.mpg", 0, 0x5C},
                 {DVD_DISPLAY_AUTO, "t.mpg", 0, 0x53},
                 {DVD_DISPLAY_LETTERBOX, "w.mpg", 0, 0x5E},
                 {DVD_DISPLAY_PANSCAN, "w.mpg", 0, 0x5D}};
    for (const auto& m : modes) {
        LDvd dvd;
        AddTitle(dvd, dir / m.track);
        dvd.GetTitleSets()->SetDisplayMode(m.mode);
        EXPECT_EQ(Write(dvd), m.result) << m.mode << m.track;
        // After a refused write, a file in the folder could come from an earlier round, so it is
        // read only on success.
        if (m.result == 0) {
            EXPECT_EQ(ReadBytes(out / "VTS_01_0.IFO")[0x200], m.video) << m.mode << m.track;
        }
    }
}

// The two tracks share one set, so the second map must include the size of the first track. Their
// lengths are chosen to give a map of a single entry and one with a longer time unit.
TEST_F(DvdIfoDisc, TimeMapsCountFromTheStartOfTheTitleVobs) {
    SynthSpec oneSecond;
    oneSecond.vobus = 3;  // 1.04 s from the first picture to the end of the last
    oneSecond.padPacks = 0;
    SynthSpec long4000;
    // 4001 VOBUs of one second: the last one starts at 4000 s, exactly on the final entry of a 2 s
    // map.
    long4000.vobus = 4001;
    long4000.vobuSeconds = 1.0;
    long4000.padPacks = 0;
    WriteBytes(dir / "one.mpg", MakeSynthTrack(oneSecond));
    WriteBytes(dir / "long.mpg", MakeSynthTrack(long4000));
    LDvd dvd;
    LDvdVTS* vts = dvd.AddVts();
    int err;
    for (const char* name : {"one.mpg", "long.mpg"}) {
        LDvdTrack* t = vts->AddTitleTrack((dir / name).c_str());
        vts->AddTitle()->AddPgc(2, &err)->AddCells(t->GetCells(), true);
    }
    ASSERT_EQ(Write(dvd), 0);
    Ifo ifo(dir / "disc", 1);
    ASSERT_TRUE(ifo);
    ASSERT_EQ(ifo->vts_tmapt->nr_of_tmaps, 2);
    const vts_tmap_t& one = ifo->vts_tmapt->tmap[0];
    // 1.04 s contains one full second, hence one entry. It points at the third VOBU, at sector 2 *
    // 2 = 4.
    EXPECT_EQ(one.tmu, 1);
    ASSERT_EQ(one.nr_of_entries, 1);
    EXPECT_EQ(one.map_ent[0], 0x80000004u);  // the VOBU at 1 s, and the last entry
    const vts_tmap_t& big = ifo->vts_tmapt->tmap[1];
    // Two seconds per entry instead of one, so 4001 s give 2000 entries.
    EXPECT_EQ(big.tmu, 2);
    ASSERT_EQ(big.nr_of_entries, 2000);
    const uint32_t start = vts->GetTitleTracks()->GetSize();  // the second track's first sector
    // Entry k is the VOBU at 2k seconds: 2 packs per VOBU.
    EXPECT_EQ(big.map_ent[0], start + 2 * 2);
    // Index 999 is entry 1000, at 2000 s. VOBU 2000 starts 2 * 2000 sectors into the track.
    EXPECT_EQ(big.map_ent[999], start + 2 * 2000);
    EXPECT_EQ(big.map_ent[1999], 0x80000000u | (start + 2 * 4000));
    // Only the last entry has the top bit set. ASSERT stops at the first wrong one instead of
    // printing up to 1999 failures.
    for (int k = 0; k < 1999; ++k)
        ASSERT_EQ(big.map_ent[k] >> 31, 0u) << k;
}

// A title set lists every sub-picture stream of its titles but at most one for its menus: the menu
// track has two here, and the count is still 1.
TEST_F(DvdIfoDisc, SubpictureStreamCounts) {
    SynthSpec menu;
    menu.subpics = {{0, 0}, {1, 0}};
    SynthSpec title;
    title.audio.push_back({0xC0});
    for (int s = 0; s < 10; ++s)
        title.subpics.push_back({s, s % 6});
    WriteBytes(dir / "m.mpg", MakeSynthTrack(menu));
    WriteBytes(dir / "s.mpg", MakeSynthTrack(title));
    LDvd dvd;
    LDvdPgc* p = AddTitle(dvd, dir / "s.mpg");
    LDvdVTS* vts = dvd.GetTitleSets();
    LDvdTrack* m = vts->AddMenuTrack((dir / "m.mpg").c_str());
    int err;
    vts->GetLanguageUnit(nullptr)->AddPgc(3, &err)->AddCells(m->GetCells(), false);
    // Setting a language is also what turns the type of the entry to 1, as checked below.
    vts->titleSubpicLang[1][0] = 'd';
    vts->titleSubpicLang[1][1] = 'e';
    p->SetSubpicControl(1, 1, 0, 0, 0);
    ASSERT_EQ(Write(dvd), 0);
    Ifo ifo(dir / "disc", 1);
    ASSERT_TRUE(ifo);
    EXPECT_EQ(ifo->vtsi_mat->nr_of_vtsm_subp_streams, 1);
    EXPECT_EQ(ifo->vtsi_mat->nr_of_vts_subp_streams, 10);
    EXPECT_EQ(ifo->vtsi_mat->vts_subp_attr[1].type, 1);
    EXPECT_EQ(ifo->vtsi_mat->vts_subp_attr[1].lang_code, ('d' << 8) | 'e');
    const pgc_t* pgc = ifo->vts_pgcit->pgci_srp[0].pgc;
    // The top bit marks the stream as present and the bits below it hold the number given to
    // SetSubpicControl, so 1 gives 81. Stream 9 was not set and has the mark alone; stream 10 does
    // not exist and stays 0.
    EXPECT_EQ(pgc->subp_control[1], 0x81000000u);
    EXPECT_EQ(pgc->subp_control[9], 0x80000000u);
    EXPECT_EQ(pgc->subp_control[10], 0u);
    EXPECT_EQ(pgc->audio_control[0], 0x8000);
}

// Title entries are by stream number, gaps and all; a menu's one entry is
// its stream's, whatever its number.
TEST_F(DvdIfoDisc, SubpictureEntriesFollowTheStreamNumbers) {
    SynthSpec menu;
    menu.subpics = {{1, 0}};
    SynthSpec title;
    // Streams 1 to 4 are missing on purpose.
    title.subpics = {{0, 0}, {5, 1}};
    WriteBytes(dir / "m.mpg", MakeSynthTrack(menu));
    WriteBytes(dir / "s.mpg", MakeSynthTrack(title));
    LDvd dvd;
    LDvdPgc* p = AddTitle(dvd, dir / "s.mpg");
    LDvdVTS* vts = dvd.GetTitleSets();
    LDvdTrack* m = vts->AddMenuTrack((dir / "m.mpg").c_str());
    int err;
    vts->GetLanguageUnit(nullptr)->AddPgc(3, &err)->AddCells(m->GetCells(), false);
    // Two letters are copied without a terminator, as a language code is exactly two bytes.
    std::memcpy(vts->titleSubpicLang[5], "fr", 2);
    // Indexed by the stream number, 1, although the IFO has a single entry for menus. Looking at
    // index 0 would lose the language.
    std::memcpy(vts->menuSubpicLang[1], "it", 2);
    p->SetSubpicControl(5, 5, 0, 0, 0);
    ASSERT_EQ(Write(dvd), 0);
    Ifo ifo(dir / "disc", 1);
    ASSERT_TRUE(ifo);
    // The count is the highest stream number plus one, so that entry 5 exists; the gap at entry 1
    // is left with type 0.
    EXPECT_EQ(ifo->vtsi_mat->nr_of_vts_subp_streams, 6);
    EXPECT_EQ(ifo->vtsi_mat->vts_subp_attr[5].type, 1);
    EXPECT_EQ(ifo->vtsi_mat->vts_subp_attr[5].lang_code, ('f' << 8) | 'r');
    EXPECT_EQ(ifo->vtsi_mat->vts_subp_attr[1].type, 0);
    EXPECT_EQ(ifo->vts_pgcit->pgci_srp[0].pgc->subp_control[5], 0x85000000u);
    EXPECT_EQ(ifo->vtsi_mat->nr_of_vtsm_subp_streams, 1);
    EXPECT_EQ(ifo->vtsi_mat->vtsm_subp_attr.type, 1);
    EXPECT_EQ(ifo->vtsi_mat->vtsm_subp_attr.lang_code, ('i' << 8) | 't');
}

// The jump is accepted without a PGC and fails only when the commands are turned into bytes. The
// write must then report it and leave no files, not even those of title sets that were in order.
TEST_F(DvdIfoDisc, AnUnresolvedTargetFailsTheWrite) {
    LDvd dvd;
    LDvdPgc* p = AddTitle(dvd, dir / "t.mpg");
    ASSERT_TRUE(
        p->AddPostCmd()->JumpSS(DVD_SS_VMG_PGC, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(Write(dvd), DVDERR_UNRESOLVED);
    EXPECT_TRUE(fs::is_empty(out));
}

}  // namespace
