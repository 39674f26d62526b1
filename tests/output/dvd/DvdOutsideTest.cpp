// VIDEO_TS folders of real MPEG streams as outside programs read them:
// libdvdread's IFO parser, lsdvd, dvdunauthor's disassembly, and a
// play-through in libdvdnav's virtual machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

extern "C" {
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
}

#include "output/dvd/Dvd.h"
#include "tests/output/dvd/DvdChecks.h"
#include "tests/output/dvd/DvdDiscs.h"
#include "tests/output/dvd/DvdStreams.h"
#include "tests/support/Ffmpeg.h"
#include "tests/support/TempDir.h"

using namespace dvdtest;
namespace fs = std::filesystem;

namespace {

struct Row {
    // Also used as the test's name suffix, so it has to be made of letters and digits.
    const char* name;
    // Without a menu, first play goes straight to title 1, so the expected commands and playing
    // order differ.
    bool menu;
    int titles;
    bool ntsc;
    bool wide;
    const char* audio;  // ac3, mp2, lpcm
    int subpics;        // streams per title
    int cells;          // per title, one second apart
};

// A DVD stream from ffmpeg's DVD target with its navigation filled in, and
// sub-picture packs when asked.
std::string Track(const fs::path& dir, const std::string& name, const Row& r, bool still,
                  double seconds) {
    const std::string size = r.ntsc ? "720x480" : "720x576";
    const std::string rate = r.ntsc ? "30000/1001" : "25";
    // The menu gets a plain picture with silence, the titles a moving pattern with a tone.
    std::string args = still ? "-f lavfi -i color=c=navy:size=" + size + ":rate=" + rate +
                                   " -f lavfi -i anullsrc=r=48000:cl=stereo"
                             : "-f lavfi -i testsrc2=size=" + size + ":rate=" + rate +
                                   " -f lavfi -i sine=frequency=440:sample_rate=48000";
    args += " -ac 2";
    args += " -t " + std::to_string(seconds) + " -target " + (r.ntsc ? "ntsc-dvd" : "pal-dvd") +
            " -b:v 1500k -aspect " + (r.wide ? "16:9" : "4:3");
    const std::string audio = r.audio;
    // These options come after -target so that they override the codec it picks. For ac3 only the
    // bit rate is given, which leaves the target's own codec in place.
    args += audio == "mp2"    ? " -c:a mp2 -b:a 192k"
            : audio == "lpcm" ? " -c:a pcm_dvd"
                              : " -b:a 192k";
    const fs::path raw = dir / (name + ".raw.mpg");
    pixvane::test::FfmpegOnce(args, raw);
    Bytes ps = ReadBytes(raw);
    if (still) {
        // A forced unit is made without a stop command, so the menu's sub-picture stays up for as
        // long as the still does.
        InsertSubpicPack(ps, 0, 0, MakeSpu(60, 100, 600, 300, true));
    } else {
        // Every insertion goes directly behind the navigation pack of VOBU 1, so with two streams
        // the pack of stream 1 ends up ahead of that of stream 0.
        for (int s = 0; s < r.subpics; ++s)
            InsertSubpicPack(ps, 1, s, MakeSpu(100, 400, 300, 40, false));
    }
    // This has to follow the insertions: each added pack shifts the ones behind it, and the
    // navigation packs hold pack numbers and distances.
    FillNavPacks(ps, r.ntsc ? 30 : 25);
    const fs::path out = dir / (name + ".mpg");
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(WriteBytes(out, ps));
    return out.string();
}

class DvdOutside : public ::testing::TestWithParam<Row> {};

constexpr double kTitleSeconds = 3.0;

// The disc is built once, then each outside program reads it from the written files. The LDvd
// object stays alive because the block counts near the end are compared with its tracks.
TEST_P(DvdOutside, OutsideReadersAgreeWithWhatWasBuilt) {
    const Row& r = GetParam();
    pixvane::test::TempDir dir;
    DiscSpec shape;
    shape.wide = r.wide;
    shape.subpics = r.subpics > 0;
    // The first chapter at 0 needs no entry: three cells give starts 1 and 2.
    for (int c = 1; c < r.cells; ++c)
        shape.chapterStarts.push_back(c);
    // Each call writes the same "title.mpg" with the same arguments, so all titles use one path.
    for (int i = 0; i < r.titles; ++i)
        shape.titleTracks.push_back(Track(dir.path(), "title", r, false, kTitleSeconds));
    if (r.menu)
        shape.menuTrack = Track(dir.path(), "menu", r, true, 1.0);
    LDvd dvd;
    BuiltDisc built;
    ASSERT_TRUE(BuildDisc(dvd, shape, &built));
    // A value of the test's own in entry 0 shows that palettes set on a PGC reach the disc;
    // lsdvd's output is searched for it below.
    for (LDvdPgc* p : built.titlePgcs)
        p->palette[0] = 0x141414;
    ASSERT_EQ(dvd.Prepare(nullptr), 0);
    const fs::path disc = dir / "disc";
    ASSERT_EQ(dvd.WriteAll((disc / "VIDEO_TS").string(), nullptr), 0);
    KeepForInspection(disc.string());

    // Every IFO parses without a complaint, and every BUP is its IFO.
    for (const std::string& line : IfoOpenAll(disc.string(), r.titles))
        ADD_FAILURE() << line;
    // Every navigation pack as the cell tables place it.
    const NavReport nav = CheckNavPacks(disc.string(), r.titles);
    EXPECT_TRUE(nav.faults.empty()) << FirstLines(nav.faults);
    // Without this, a disc in which no navigation pack was found would pass with an empty fault
    // list.
    EXPECT_GT(nav.navPacks, 0);
    for (const auto& e : fs::directory_iterator(disc / "VIDEO_TS")) {
        // The loop goes by the IFO files, so a missing BUP shows up as a mismatch with empty
        // bytes.
        if (e.path().extension() != ".IFO")
            continue;
        fs::path bup = e.path();
        bup.replace_extension(".BUP");
        EXPECT_EQ(ReadBytes(e.path()), ReadBytes(bup)) << e.path();
    }

    int status = 0;
    // Error output is dropped so that only the report itself is searched.
    const std::string ls = RunCapture("lsdvd -x '" + disc.string() + "' 2>/dev/null", &status);
    ASSERT_EQ(status, 0) << ls;
    // Groups 2 to 4 are the length, 5 the chapters, 6 the cells, 7 the audio streams and 8 the
    // sub-pictures.
    const std::regex title(
        R"(Title: (\d+), Length: (\d+):(\d+):([\d.]+) Chapters: (\d+), Cells: (\d+), Audio streams: (\d+), Subpictures: (\d+))");
    int titles = 0;
    for (std::sregex_iterator it(ls.begin(), ls.end(), title), end; it != end; ++it) {
        const std::smatch& m = *it;
        ++titles;
        const double len = std::stoi(m[2]) * 3600 + std::stoi(m[3]) * 60 + std::stod(m[4]);
        EXPECT_NEAR(len, kTitleSeconds, 0.2) << m[0];
        // Each chapter is one cell here, so both counts have to equal r.cells.
        EXPECT_EQ(std::stoi(m[5]), r.cells);
        EXPECT_EQ(std::stoi(m[6]), r.cells);
        EXPECT_EQ(std::stoi(m[7]), 1);
        EXPECT_EQ(std::stoi(m[8]), r.subpics);
    }
    // If the pattern matched nothing, the loop would check nothing; this count catches that.
    EXPECT_EQ(titles, r.titles) << ls;
    const std::string video = std::string("FPS: ") +
                              (r.ntsc ? "29.97, Format: NTSC" : "25.00, Format: PAL") +
                              ", Aspect ratio: " + (r.wide ? "16/9" : "4/3") +
                              ", Width: 720, Height: " + (r.ntsc ? "480" : "576");
    EXPECT_NE(ls.find(video), std::string::npos) << video << "\n" << ls;
    const std::string kind = r.audio;
    // lsdvd has its own names for the formats: MP2 is "mpeg1", and "lpcm " carries a trailing
    // blank that is part of the match.
    const std::string audio = "Format: " +
                              (kind == "ac3"   ? kind
                               : kind == "mp2" ? "mpeg1"
                                               : "lpcm ") +
                              ", Frequency: 48000";
    EXPECT_NE(ls.find(audio), std::string::npos) << audio << "\n" << ls;
    EXPECT_NE(ls.find("Channels: 2"), std::string::npos) << ls;
    // The first entry is the 0x141414 set above, turned from RGB into luma and two chroma bytes:
    // 16 + 20 * 219 / 255 is about 33, or 0x21, and a grey has neutral chroma, 0x80.
    EXPECT_NE(ls.find("Palette: 218080 108080 52f05a"), std::string::npos) << ls;

    // dvdunauthor takes the disc apart into the commands that were built.
    pixvane::test::TempDir un;
    const std::string log = RunCapture(
        "cd '" + un.str() + "' && dvdunauthor '" + (disc / "VIDEO_TS").string() + "' 2>&1",
        &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("ERR:"), std::string::npos) << log;
    const Bytes xmlBytes = ReadBytes(un / "dvdauthor.xml");
    const std::string xml(xmlBytes.begin(), xmlBytes.end());
    // Counts plain text matches in the XML. The search goes on one character after each hit, so it
    // ends when find returns npos.
    auto count = [&](const std::string& what) {
        int n = 0;
        for (std::size_t at = xml.find(what); at != std::string::npos; at = xml.find(what, at + 1))
            ++n;
        return n;
    };
    // Every title is given a title set of its own, which is why the counts below are multiples of
    // r.titles.
    EXPECT_EQ(count("<titleset>"), r.titles);
    EXPECT_EQ(count("audio = g8;"), 2 * r.titles);
    EXPECT_EQ(count("subtitle = g9;"), 2 * r.titles);
    EXPECT_EQ(count("if (g11 == 0) {"), r.titles);
    if (r.menu) {
        EXPECT_EQ(count("<button name="), r.titles);
        EXPECT_EQ(count("call vmgm menu 1 resume 1;"), r.titles);
        EXPECT_EQ(count("jump vmgm menu 1;"), r.titles + 1);  // first play and the return chains
        // With a menu, each title is the target of exactly one jump.
        for (int t = 1; t <= r.titles; ++t)
            EXPECT_EQ(count("jump title " + std::to_string(t) + ";"), 1) << t;
        // Only the menu is held as an endless still; the titles run on.
        EXPECT_EQ(count("pause=\"inf\""), 1);
        if (r.subpics) {
            EXPECT_EQ(count("g9 = 64;"), r.titles);
        }
    } else {
        EXPECT_EQ(count("<button"), 0);
        EXPECT_EQ(count("jump title 1;"), 1 + r.titles);  // first play and every return chain
    }

    // Played from first play: every button, every title to its end, the
    // root menu's way back.
    PlayReport play = PlayThrough(disc.string(), true);
    for (const std::string& e : play.errors)
        ADD_FAILURE() << e;
    EXPECT_TRUE(play.stopped);
    int vts = 1;
    for (LDvdVTS* s = dvd.GetTitleSets(); s; s = s->NextSet(), ++vts) {
        LDvdTrack* t = s->GetTitleTracks();
        // The player's count leaves out navigation packs, and each VOBU has one, so the size of
        // the VOBU index is taken off. A track of 2000 packs with 6 VOBUs should play 1994.
        const long blocks = long(t->GetSize()) - long(t->GetVobuIndex().size());
        EXPECT_EQ(play.titleBlocks[vts], blocks) << "title " << vts;
        // Every cell, in order, the last time the title played.
        std::vector<int> cells;
        // This t is the title set's number from the report and hides the track pointer above.
        for (const auto& [t, c] : play.cellsEntered)
            if (t == vts)
                cells.push_back(c);
        // Must hold before the comparison below, whose index would otherwise drop under zero.
        ASSERT_GE(int(cells.size()), r.cells) << "title " << vts;
        // A title may have been played more than once, so only the tail is compared. With two
        // cells entered as 1, 2, 1, 2, positions 2 and 3 are checked.
        for (int c = 0; c < r.cells; ++c)
            EXPECT_EQ(cells[cells.size() - r.cells + c], c + 1) << "title " << vts;
    }
    if (r.menu) {
        EXPECT_TRUE(play.rootReturned);
        EXPECT_EQ(play.buttonsActivated, r.titles + 1);
    } else {
        // Entry 1 can be read as well: the loop above demanded r.cells entries for each title, and
        // both discs without a menu have at least two cells.
        ASSERT_FALSE(play.cellsEntered.empty());
        EXPECT_EQ(play.cellsEntered[0].first, 1);
        EXPECT_EQ(play.cellsEntered[1].first, 1);  // back to album 1 through the root menu
        EXPECT_EQ(play.cellsEntered.back().first, r.titles);
    }
}

// The four rows together cover both video standards, both aspect ratios, discs with and without a
// menu, all three audio formats and zero to two sub-picture streams.
INSTANTIATE_TEST_SUITE_P(
    Discs, DvdOutside,
    ::testing::Values(Row{"PalOneTitle", false, 1, false, false, "mp2", 0, 3},
                      Row{"PalWideMenuSubpics", true, 2, false, true, "ac3", 2, 1},
                      Row{"NtscMenuThreeTitles", true, 3, true, false, "lpcm", 0, 2},
                      Row{"NtscWideSubpic", false, 2, true, true, "ac3", 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A title of ten minutes and more, timed as dvdauthor times the same stream:
// the program chain and cell playback times and every VOBU's elapsed times.
// NTSC counts frames 30 to the second, so over 614 s its time codes fall 18
// frames behind the clock; PAL's agree with it.
struct LongTitle {
    const char* name;
    bool ntsc;
};

// GoogleTest finds this overload by the argument's type and prints the name in place of the raw
// bytes.
void PrintTo(const LongTitle& r, std::ostream* os) {
    *os << r.name;
}

class DvdLongTitle : public ::testing::TestWithParam<LongTitle> {};

// Packs the four BCD bytes into one number, hours on top, so that times compare with == and read
// naturally in hex. The frame byte keeps its two rate bits.
uint32_t Code(const dvd_time_t& t) {
    return uint32_t(t.hour) << 24 | uint32_t(t.minute) << 16 | uint32_t(t.second) << 8 | t.frame_u;
}

// The program chain's time, then each cell's, of title set 1.
std::vector<uint32_t> IfoTimes(const fs::path& disc) {
    // Stays empty if the disc or its IFO can't be opened or has no program chain, so a caller has
    // to check the size first.
    std::vector<uint32_t> times;
    dvd_reader_t* dvd = DVDOpen(disc.c_str());
    ifo_handle_t* ifo = dvd ? ifoOpen(dvd, 1) : nullptr;
    if (ifo && ifo->vts_pgcit && ifo->vts_pgcit->nr_of_pgci_srp > 0) {
        // Only the first program chain is read, which is enough for a disc with one title.
        const pgc_t* pgc = ifo->vts_pgcit->pgci_srp[0].pgc;
        times.push_back(Code(pgc->playback_time));
        for (int c = 0; c < pgc->nr_of_cells; ++c)
            times.push_back(Code(pgc->cell_playback[c].playback_time));
    }
    // The IFO handle is closed before the reader it was opened from.
    if (ifo)
        ifoClose(ifo);
    if (dvd)
        DVDClose(dvd);
    return times;
}

// The PCI and DSI elapsed times of every navigation pack in the title VOB.
std::vector<std::pair<uint32_t, uint32_t>> ElapsedTimes(const fs::path& vob) {
    const Bytes b = ReadBytes(vob);
    auto be32 = [](const uint8_t* p) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    std::vector<std::pair<uint32_t, uint32_t>> times;
    // A partial pack at the end of the file is left out.
    for (std::size_t at = 0; at + kPack <= b.size(); at += kPack) {
        const uint8_t* p = &b[at];
        // A navigation pack is known by a system header at 14 and two private stream 2 packets at
        // 38 and 1024. The two offsets read are those where FillNavPacks puts its time codes.
        if (p[17] == 0xBB && p[41] == 0xBF && p[1027] == 0xBF)
            times.push_back({be32(p + 0x45), be32(p + 0x423)});
    }
    return times;
}

TEST_P(DvdLongTitle, TimesAgreeWithDvdauthors) {
    const LongTitle& r = GetParam();
    pixvane::test::TempDir dir;
    // A still picture at a low rate: ten minutes in a few megabytes.
    const std::string size = r.ntsc ? "352x240" : "352x288";
    const fs::path raw = dir / "long.mpg";
    pixvane::test::FfmpegOnce("-f lavfi -i color=c=navy:size=" + size +
                                  ":rate=" + (r.ntsc ? "30000/1001" : "25") +
                                  " -f lavfi -i anullsrc=r=48000:cl=stereo -t 614 -target " +
                                  (r.ntsc ? "ntsc-dvd" : "pal-dvd") + " -s " + size +
                                  " -b:v 300k -maxrate 1000k -c:a mp2 -b:a 64k -ac 2",
                              raw);
    // The library gets the copy with filled navigation packs; dvdauthor is given the raw stream,
    // since it writes its own.
    Bytes ps = ReadBytes(raw);
    ASSERT_TRUE(FillNavPacks(ps, r.ntsc ? 30 : 25));
    const fs::path track = dir / "track.mpg";
    ASSERT_TRUE(WriteBytes(track, ps));

    DiscSpec shape;
    shape.titleTracks.push_back(track.string());
    LDvd dvd;
    ASSERT_TRUE(BuildDisc(dvd, shape));
    ASSERT_EQ(dvd.Prepare(nullptr), 0);
    const fs::path ours = dir / "ours";
    ASSERT_EQ(dvd.WriteAll((ours / "VIDEO_TS").string(), nullptr), 0);
    KeepForInspection(ours.string());

    const fs::path theirs = dir / "dvdauthor";
    int status = 0;
    // dvdauthor needs two runs: -t writes the title set and -T the disc's table of contents.
    // Joined by &&, a failure of either shows in status.
    const std::string log =
        RunCapture(std::string("export VIDEO_FORMAT=") + (r.ntsc ? "NTSC" : "PAL") +
                       "; dvdauthor -o '" + theirs.string() + "' -t '" + raw.string() +
                       "' 2>&1 && dvdauthor -o '" + theirs.string() + "' -T 2>&1",
                   &status);
    ASSERT_EQ(status, 0) << log;

    const std::vector<uint32_t> want = IfoTimes(theirs);
    // One program chain and one cell. The check also keeps two empty lists, from discs that could
    // not be read, from passing as equal.
    ASSERT_EQ(want.size(), 2u);
    // The top two bits of the frame byte give the rate: 11 for NTSC and 01 for PAL.
    EXPECT_EQ(want[0] & 0xC0, r.ntsc ? 0xC0u : 0x40u);
    EXPECT_EQ(IfoTimes(ours), want);
    const auto wantElapsed = ElapsedTimes(theirs / "VIDEO_TS" / "VTS_01_1.VOB");
    const auto elapsed = ElapsedTimes(ours / "VIDEO_TS" / "VTS_01_1.VOB");
    // Both lists are indexed together below, so their lengths must match first.
    ASSERT_EQ(elapsed.size(), wantElapsed.size());
    // Counts every VOBU that differs, but only the first five are printed, as a systematic error
    // would fill the log.
    int differ = 0;
    for (std::size_t k = 0; k < elapsed.size(); ++k)
        if (elapsed[k] != wantElapsed[k] && differ++ < 5)
            ADD_FAILURE() << "VOBU " << k << ": " << std::hex << elapsed[k].first << "/"
                          << elapsed[k].second << ", dvdauthor " << wantElapsed[k].first << "/"
                          << wantElapsed[k].second;
    EXPECT_EQ(differ, 0);
    // The comparison above covers the times only; this checks the navigation packs of the disc as
    // a whole.
    const NavReport nav = CheckNavPacks(ours.string(), 1);
    EXPECT_TRUE(nav.faults.empty()) << FirstLines(nav.faults);
}

INSTANTIATE_TEST_SUITE_P(Titles, DvdLongTitle,
                         ::testing::Values(LongTitle{"Ntsc", true}, LongTitle{"Pal", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
