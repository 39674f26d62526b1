// The built-in MPEG engine end to end: rendered-looking frames and a tone
// into DVD, SVCD and VCD program streams that outside tools accept.
#include "output/encode/McMpgEngine.h"

#include "output/encode/McFilter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/output/encode/StreamChecks.h"
#include "tests/support/TestSources.h"
#include "tests/support/Tools.h"
#include "tests/support/TempDir.h"

using namespace pixvane::test;
namespace fs = std::filesystem;

namespace {

// One row of the parameterised disc test. The rows are brace-initialised by position, so a new
// field belongs at the end or in every row. `name` is used both as the output file's stem and as
// the test's name suffix, so it must be unique and hold only letters, digits or underscores.
struct DiscCase {
    const char* name;
    int type;  // kFormatDvd ...
    int pal;
    BOOL wide;
    int audioMode;
    bool subpics;
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing case is reported by
// its name instead of as a dump of the struct's bytes.
void PrintTo(const DiscCase& c, std::ostream* os) {
    *os << c.name;
}

class DiscStream : public ::testing::TestWithParam<DiscCase> {};

// Turns a case into what CheckProgramStream should find. Fields left untouched keep the
// StreamExpect defaults: 2048-byte packs and MPEG-2 for DVD, and video stream 0xE0 for all three
// formats.
StreamExpect ExpectFor(const DiscCase& c, int frames) {
    StreamExpect e;
    e.pal = c.pal == 1;
    e.wide = c.wide;
    e.frames = frames;
    // Set for every case, so each row must yield a sound stream; a row with an audio mode that
    // writes none would need 0 here.
    e.audioRate = c.type == kFormatDvd ? 48000 : 44100;
    e.lpcm = c.audioMode == 1;
    e.subpics = c.subpics;
    switch (c.type) {
        case kFormatDvd:
            e.dvd = true;
            e.width = 720;
            e.height = e.pal ? 576 : 480;
            e.dar = c.wide ? "16:9" : "4:3";
            break;
        case kFormatSvcd:
            e.packSize = 2324;
            e.width = 480;
            e.height = e.pal ? 576 : 480;
            e.dar = c.wide ? "16:9" : "4:3";
            break;
        // VCD. `dar` stays empty on purpose: MPEG-1 codes the shape of a pixel rather than of the
        // picture, so the display ratio comes out only near 4:3 and is compared by value with a
        // tolerance.
        default:
            e.packSize = 2324;
            e.mpeg2 = false;
            e.width = 352;
            e.height = e.pal ? 288 : 240;
            break;
    }
    return e;
}

}  // namespace

TEST_P(DiscStream, IsReadDecodedAndBufferedCorrectly) {
    const DiscCase& c = GetParam();
    const bool pal = c.pal == 1;
    // 75 / 25 is exactly 3 s; 90 frames at 30000/1001 last 3.003 s.
    const int frames = pal ? 75 : 90;  // three seconds
    const double rate = pal ? 25.0 : 30000.0 / 1001;
    const int h = pal ? 576 : 480;
    // The source is full DVD size for every format, so the SVCD and VCD cases also prove that the
    // pictures are scaled down to 480 or 352 columns.
    MovingFrames video(720, h, rate, frames);
    Tone tone(5.0);  // longer than the pictures: cut at the last frame
    Subpics subs(720, h, {{0.4, 1.0}, {1.6, 0.8}});
    TempDir dir;
    const fs::path out = dir / (std::string(c.name) + ".mpg");

    CMcMpgEngine engine;
    engine.SetAudioMode(c.audioMode);
    engine.SetFormat(c.type, c.pal, c.wide);
    engine.SetElementaryStreams(FALSE);
    // Encode returns 0 on success; the failure tests below pin 1 for a cancel and 2 for an error.
    // A fatal assertion is used because everything after it reads the written file.
    ASSERT_EQ(0, engine.Encode(&video, &tone, c.subpics ? &subs : nullptr, out.c_str(), nullptr))
        << engine.GetError();
    KeepForLooking(out);
    PsScan scan;
    // A fatal failure inside this helper returns from the helper only, so the code below still
    // runs and must cope with a scan that lacks streams.
    CheckProgramStream(out, ExpectFor(c, frames), &scan);

    if (c.audioMode == 1) {
        // Linear PCM shows exactly how much sound was fed: NTSC gets the
        // exact running count of samples per frame, not a rounded one.
        const std::size_t bytes = scan.streams[0xBDA0].bytes.size();
        // The multiplications come first to keep the integer arithmetic exact; the last 4 is two
        // channels of 16-bit samples. PAL: 75 * 48000 / 25 * 4 = 576000 bytes. NTSC: 90 * 48000 *
        // 1001 / 30000 = 144144 samples, or 576576 bytes. Feeding a rounded 1602 samples per frame
        // would give 144180 samples and fail.
        EXPECT_EQ(std::size_t(frames) * 48000 * (pal ? 1 : 1001) / (pal ? 25 : 30000) * 4, bytes);
    }
    // dvdauthor serves as an independent judge of the navigation data. Its log is searched as well
    // as its exit status, because a warning alone need not make it fail.
    if (c.type == kFormatDvd) {
        int status = 0;
        const std::string log = RunCapture(
            "dvdauthor -o '" + (dir / "dvd").string() + "' -t '" + out.string() + "'", &status);
        EXPECT_EQ(0, status) << log;
        EXPECT_EQ(std::string::npos, log.find("ERR:")) << log;
        EXPECT_EQ(std::string::npos, log.find("WARN:")) << log;
    }
}

// The four DVD rows between them use PAL and NTSC, 4:3 and 16:9, and MP2 and LPCM twice each,
// without running all the combinations. The SVCD and VCD rows keep audio mode 0 and have no
// sub-pictures.
INSTANTIATE_TEST_SUITE_P(Formats, DiscStream,
                         ::testing::Values(DiscCase{"DvdPal43Mp2", kFormatDvd, 1, FALSE, 0, true},
                                           DiscCase{"DvdPal169Lpcm", kFormatDvd, 1, TRUE, 1, false},
                                           DiscCase{"DvdNtsc43Lpcm", kFormatDvd, 0, FALSE, 1, true},
                                           DiscCase{"DvdNtsc169Mp2", kFormatDvd, 0, TRUE, 0, false},
                                           DiscCase{"SvcdPal", kFormatSvcd, 1, FALSE, 0, false},
                                           DiscCase{"SvcdNtsc169", kFormatSvcd, 0, TRUE, 0, false},
                                           DiscCase{"VcdPal", kFormatVcd, 1, FALSE, 0, false},
                                           DiscCase{"VcdNtsc", kFormatVcd, 0, FALSE, 0, false}),
                         [](const ::testing::TestParamInfo<DiscCase>& info) {
                             // Without this, GoogleTest would number the cases 0, 1, 2 and so on.
                             return std::string(info.param.name);
                         });

// The length is what gives this test its force. Over 17982 frames the exact 1601.6 samples per
// frame and a rounded 1602 differ by about 7193 samples, or 0.15 s. That is over four frames,
// while CheckProgramStream allows the sound to end at most one frame away from the pictures.
TEST(McMpgEngine, TenMinutesOfNtscStayInSync) {
    // A low-motion album and the codec's fast decisions keep this quick; the
    // count of sound samples per frame is what would drift.
    const int frames = 10 * 60 * 30000 / 1001;
    MovingFrames video(720, 480, 30000.0 / 1001, frames, 0);
    // A minute longer than the pictures, so the end of the sound is decided by the cut at the last
    // frame and not by the tone running out.
    Tone tone(11 * 60.0);
    TempDir dir;
    const fs::path out = dir / "long.mpg";
    CMcMpgEngine engine;
    engine.SetAudioMode(0);
    engine.SetFormat(kFormatDvd, 0, FALSE);
    // The video stage is built by hand here so that its parameters can be changed. The preset and
    // PAL flag are read from the engine after SetFormat, which keeps the stage in step with the
    // stream being written. The changes to Params() come before Open, which starts the codec with
    // them.
    CVidEnc stage(&video, engine.GetPreset(), engine.GetPalFlag(), FALSE, -1, 0, 0);
    stage.Params().rdDecisions = 0;
    stage.Params().bFrames = 0;
    ASSERT_TRUE(stage.Open());
    // The duration is only printed, not asserted, so a slow machine cannot fail the test.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(0, engine.Run(&stage, &tone, nullptr, out.c_str(), nullptr)) << engine.GetError();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("10 minutes of NTSC DVD encoded in %.1f s\n", seconds);
    KeepForLooking(out);
    // `wide`, `lpcm`, `subpics` and the pack size keep their defaults, which match a 4:3 DVD
    // stream with MP2 sound.
    StreamExpect e;
    e.dvd = true;
    e.pal = false;
    e.width = 720;
    e.height = 480;
    e.dar = "4:3";
    e.audioRate = 48000;
    e.frames = frames;
    CheckProgramStream(out, e);
}

// With a single picture the rule for sound turns round: the music is kept whole and outlasts the
// picture's one frame. CheckProgramStream requires both to end together, so this test makes its
// own checks instead.
TEST(McMpgEngine, ADvdMenuIsOneStillWithItsHighlightAndTheWholePageSound) {
    MovingFrames page(720, 576, 25.0, 1);
    Tone music(3.0);
    Subpics mask(720, 576, {{-1.0, -1.0}});
    TempDir dir;
    const fs::path out = dir / "menu.mpg";
    CMcMpgEngine engine;
    engine.SetAudioMode(0);
    engine.SetFormat(kFormatDvd, 1, FALSE);
    ASSERT_EQ(0, engine.Encode(&page, &music, &mask, out.c_str(), nullptr)) << engine.GetError();
    KeepForLooking(out);
    // The count_frames option makes ffprobe decode the streams and fill in nb_read_frames, which
    // the next three checks rely on.
    auto p = Probe(out.string(), "-count_frames");
    EXPECT_EQ("1", ProbeValue(p, ProbeIndex(p, "video"), "nb_read_frames"));
    EXPECT_EQ("1", ProbeValue(p, ProbeIndex(p, "subtitle"), "nb_read_frames"));
    // 3 * 48000 / 1152 is exactly 125, so no partly filled frame is involved.
    EXPECT_EQ("125", ProbeValue(p, ProbeIndex(p, "audio"), "nb_read_frames"));  // 3 s of 1152
    // At this log level ffmpeg prints errors only, so an empty result means that it decoded the
    // file without complaint.
    EXPECT_EQ("", RunCapture("ffmpeg -nostdin -v error -i '" + out.string() + "' -f null -"));

    const std::string bytes = ReadFileBytes(out);
    const PsScan scan = ScanProgramStream(bytes);
    const PsStream& video = scan.streams.at(0xE0);
    // The last four bytes of the video must be the sequence end code, 00 00 01 B7.
    EXPECT_TRUE(IsStartCode(std::string(video.bytes.begin(), video.bytes.end()),
                            video.bytes.size() - 4, 0xB7));  // held on screen
    // The key joins private stream 1 (0xBD) with the sub-stream number 0x20, the first sub-picture
    // stream.
    const PsStream& sub = scan.streams.at(0xBD20);
    EXPECT_EQ(video.pieces[0].pts, sub.pieces[0].pts);  // shown with the picture
    // The picture's VOBU, then VOBUs of sound alone, at most half a second each.
    std::vector<std::size_t> navs;
    for (std::size_t i = 0; i < scan.packs.size(); ++i)
        if (scan.packs[i].nav)
            navs.push_back(i);
    // Three seconds of sound in pieces of at most half a second need several VOBUs. Fatal, because
    // the loop below would prove little with only one or two.
    ASSERT_GE(navs.size(), 5u);
    std::uint32_t end = 0;
    for (std::size_t k = 0; k < navs.size(); ++k) {
        // A pack is one 2048-byte sector, so the pack index gives the byte offset. The const_cast
        // is there because the libdvdread readers take a non-const pointer.
        auto* pk =
            reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())) + navs[k] * 2048;
        pci_t pci;
        dsi_t dsi;
        // The readers copy the fields out and convert them from the disc's big-endian order, so
        // the values can be compared directly.
        navRead_PCI(&pci, pk + 0x2D);
        navRead_DSI(&dsi, pk + 0x407);
        if (k == 0) {
            EXPECT_NE(0u, pci.pci_gi.vobu_se_e_ptm);          // the sequence ends in it
            EXPECT_EQ(0xBFFFFFFFu, dsi.vobu_sri.next_video);  // no video follows
        } else {
            // Each VOBU must begin at the very tick where the one before it ended; a gap or an
            // overlap would break the presentation timeline. The limit of 45000 is half a second
            // in 90 kHz ticks.
            EXPECT_EQ(end, pci.pci_gi.vobu_s_ptm);
            EXPECT_LE(pci.pci_gi.vobu_e_ptm - pci.pci_gi.vobu_s_ptm, 45000u);
            // Bit 31 marks the entry as valid and the low bits hold the distance in sectors. The
            // first VOBU is the only one with video, so all later ones point back to it: from
            // sector 40 to sector 0 the entry is 0x80000028.
            EXPECT_EQ(0x80000000u + (navs[k] - navs[0]), dsi.vobu_sri.prev_video) << k;
        }
        end = pci.pci_gi.vobu_e_ptm;
        // A menu: the highlight lasts the whole stream.
        EXPECT_EQ(dsi.sml_pbi.vob_v_e_e_ptm, pci.hli.hl_gi.hli_e_ptm);
    }
    int status = 0;
    const std::string log = RunCapture(
        "dvdauthor -o '" + (dir / "dvd").string() + "' -t '" + out.string() + "'", &status);
    EXPECT_EQ(0, status) << log;
    EXPECT_EQ(std::string::npos, log.find("ERR:")) << log;
}

// Both cases use the same 720x576 page and must come out 704 wide, unlike moving pictures in these
// formats, which are 352 or 480 wide.
TEST(McMpgEngine, VcdAndSvcdStillsAreHighResolutionPicturesOfTheirOwnStreamIds) {
    struct Case {
        int type;
        const char* codec;
        const char* id;
    };
    for (const Case& c :
         {Case{kFormatVcd, "mpeg1video", "0x1e2"}, Case{kFormatSvcd, "mpeg2video", "0x1e1"}}) {
        MovingFrames page(720, 576, 25.0, 1);
        Tone music(1.0);
        TempDir dir;
        const fs::path out = dir / "still.mpg";
        CMcMpgEngine engine;
        engine.SetFormat(c.type, 1, FALSE);
        ASSERT_EQ(0, engine.Encode(&page, &music, nullptr, out.c_str(), nullptr))
            << engine.GetError();
        KeepForLooking(out);
        auto p = Probe(out.string(), "-count_frames");
        const int v = ProbeIndex(p, "video");
        EXPECT_EQ(c.codec, ProbeValue(p, v, "codec_name"));
        // ffprobe reports a program stream id as 0x100 plus the stream's own id, so these are
        // streams 0xE2 and 0xE1 rather than the 0xE0 of moving pictures.
        EXPECT_EQ(c.id, ProbeValue(p, v, "id"));
        EXPECT_EQ("704", ProbeValue(p, v, "width"));
        EXPECT_EQ("576", ProbeValue(p, v, "height"));
        EXPECT_EQ("1", ProbeValue(p, v, "nb_read_frames"));
        // A remainder would mean that some pack was not padded to the full 2324 bytes of a disc
        // sector.
        EXPECT_EQ(0u, fs::file_size(out) % 2324);
    }
}

namespace {

// One frame of noise: the costliest picture there is.
class NoiseFrame : public IVideoSrc {
public:
    double GetFrameRate() override { return 1.0; }
    void GetFrameSize(int* w, int* h) override {
        *w = 720;
        *h = 576;
    }
    int GetBitsPerPixel() override { return 32; }
    int GetFrameCount() override { return 1; }
    const BYTE* GetFrame(int, int* stride) override {
        // 1658880 bytes, four to a pixel. After the first call the size no longer changes, so the
        // buffer stays where it is.
        m_pixels.resize(std::size_t(720) * 576 * 4);
        // A fixed seed gives the same picture on every call and every run. The generator relies on
        // 32-bit wrap-around, and the top byte is used because the low bits of such a generator
        // repeat after short periods. From 7 the first state is 1025555898, whose top byte is 61.
        std::uint32_t seed = 7;
        for (BYTE& b : m_pixels)
            b = BYTE((seed = seed * 1664525u + 1013904223u) >> 24);
        *stride = 720 * 4;
        return m_pixels.data();
    }

private:
    // Held by the source because GetFrame returns a pointer into it, which has to stay valid after
    // the call.
    std::vector<BYTE> m_pixels;
};

}  // namespace

// However costly the picture, a still arrives whole in the buffer the
// multiplexer announces for it before it is due.
TEST(McMpgEngine, ANoisyStillFitsTheMultiplexersBufferInTime) {
    // `videoId` indexes both the scanned streams and the buffer bounds from the system header.
    struct Case {
        int type;
        int videoId, packSize;
    };
    for (const Case& c : {Case{kFormatVcd, 0xE2, 2324}, Case{kFormatSvcd, 0xE1, 2324},
                          Case{kFormatDvd, 0xE0, 2048}}) {
        NoiseFrame page;
        Tone music(1.0);
        TempDir dir;
        const fs::path out = dir / "still.mpg";
        CMcMpgEngine engine;
        engine.SetFormat(c.type, 1, FALSE);
        ASSERT_EQ(0, engine.Encode(&page, &music, nullptr, out.c_str(), nullptr))
            << engine.GetError();
        KeepForLooking(out);
        const PsScan scan = ScanProgramStream(ReadFileBytes(out));
        // These two checks guard the at() calls below, which would throw for a missing key. The
        // bound must be listed for this very stream; no general entry for all video is accepted in
        // its place.
        ASSERT_TRUE(scan.streams.count(c.videoId)) << c.type;
        ASSERT_TRUE(scan.bounds.count(c.videoId)) << c.type;
        const PsStream& video = scan.streams.at(c.videoId);
        const auto units = VideoUnits(video);
        // The whole file holds one access unit, so the buffer check below is about that picture
        // alone.
        ASSERT_EQ(1u, units.size());
        const auto check = CheckBuffer(scan, video, units, scan.bounds.at(c.videoId), c.packSize);
        // Every problem is reported as its own failure, so one run shows them all.
        for (const std::string& problem : check.problems)
            ADD_FAILURE() << c.type << ": " << problem;
    }
}

// In this mode one call writes one raw stream. The same engine is used twice, first with video and
// then with none, so the test also shows that a finished run leaves it usable.
TEST(McMpgEngine, ElementaryStreamsHoldOneStream) {
    TempDir dir;
    MovingFrames video(720, 576, 25.0, 25);
    Tone tone(1.0);
    CMcMpgEngine engine;
    engine.SetFormat(kFormatDvd, 1, FALSE);
    engine.SetElementaryStreams(TRUE);
    // With video the sound is left to a second call.
    const fs::path m2v = dir / "v.m2v";
    ASSERT_EQ(0, engine.Encode(&video, &tone, nullptr, m2v.c_str(), nullptr)) << engine.GetError();
    auto p = Probe(m2v.string(), "-count_frames");
    // The name of ffprobe's raw video reader; a program stream would be reported as "mpeg".
    EXPECT_EQ("mpegvideo", p["format.format_name"]);
    EXPECT_EQ("25", ProbeValue(p, 0, "nb_read_frames"));
    EXPECT_LT(ProbeIndex(p, "audio"), 0);
    const fs::path mpa = dir / "a.mpa";
    // With no video source the tone becomes the stream that is written.
    ASSERT_EQ(0, engine.Encode(nullptr, &tone, nullptr, mpa.c_str(), nullptr)) << engine.GetError();
    p = Probe(mpa.string(), "-count_frames");
    EXPECT_EQ("mp2", ProbeValue(p, 0, "codec_name"));
    EXPECT_EQ("48000", ProbeValue(p, 0, "sample_rate"));
    // 48000 / 1152 is 41.67, so the last frame is only partly filled and the count rounds up to
    // 42.
    EXPECT_EQ("42", ProbeValue(p, 0, "nb_read_frames"));  // one second in 1152-sample frames
}

// The three rows differ in sound only, and the last one is the control in which sound must be
// present. The sub-picture source is passed but has no entries, so it must not lead to an empty
// stream.
TEST(McMpgEngine, AbsentSoundAndSubpicturesLeaveTheirStreamsOut) {
    struct Case {
        int audioMode;
        double soundSeconds;
        int subpics;
    };
    // Audio mode 2 (no sound stream), a sound of length 0, no sub-pictures.
    for (const Case& c : {Case{2, 1.0, 0}, Case{0, 0.0, 0}, Case{0, 1.0, 0}}) {
        MovingFrames video(720, 576, 25.0, 20);
        Tone tone(c.soundSeconds);
        Subpics none(720, 576, {});
        TempDir dir;
        const fs::path out = dir / "x.mpg";
        CMcMpgEngine engine;
        engine.SetAudioMode(c.audioMode);
        engine.SetFormat(kFormatDvd, 1, FALSE);
        ASSERT_EQ(0, engine.Encode(&video, &tone, &none, out.c_str(), nullptr))
            << engine.GetError();
        auto p = Probe(out.string());
        EXPECT_GE(ProbeIndex(p, "video"), 0);
        // Sound is expected only when both conditions hold, which is true for the third row alone.
        EXPECT_EQ(c.soundSeconds > 0 && c.audioMode == 0, ProbeIndex(p, "audio") >= 0);
        EXPECT_LT(ProbeIndex(p, "subtitle"), 0);
    }
}

namespace {

// A progress sink that cancels once a given percentage is reached and counts how often it was
// asked.
struct StopAt : IProgress {
    int stopAt;
    int calls = 0;
    explicit StopAt(int percent) : stopAt(percent) {}
    // A true result lets the encoder go on; the first false one asks it to stop.
    BOOL SetProgress(int percent) override {
        ++calls;
        return percent < stopAt;
    }
};

}  // namespace

// The cases share one directory, so the emptiness checks cover every run before them. Each case
// builds its own engine and, where it needs one, its own source, so no error text or frame count
// carries over.
TEST(McMpgEngine, FailuresAndCancelsReportThemselvesAndLeaveNoFile) {
    TempDir dir;
    const fs::path out = dir / "x.mpg";
    {
        // A frame the source cannot make is a failure, not the end of the video.
        MovingFrames video(720, 576, 25.0, 40);
        video.FailAt(12);
        Tone tone(2.0);
        CMcMpgEngine engine;
        engine.SetFormat(kFormatDvd, 1, FALSE);
        EXPECT_EQ(2, engine.Encode(&video, &tone, nullptr, out.c_str(), nullptr));
        // FailAt counts from 0 while the message counts from 1, so frame index 12 is reported as
        // 13.
        EXPECT_NE(std::string::npos, std::string(engine.GetError()).find("13"))
            << engine.GetError();
        // Frames 0 to 11 were delivered and nothing was requested successfully after the failure.
        EXPECT_EQ(12, video.Served());
    }
    {
        // A cancel through the progress sink.
        MovingFrames video(720, 576, 25.0, 40);
        Tone tone(2.0);
        StopAt stop(25);
        CMcMpgEngine engine;
        engine.SetFormat(kFormatDvd, 1, FALSE);
        EXPECT_EQ(1, engine.Encode(&video, &tone, nullptr, out.c_str(), &stop));
        // This fits one call per finished frame: of 40 frames the ninth gives 22 percent and the
        // tenth gives 25, the first value that is not below the limit. No call follows the cancel.
        EXPECT_EQ(10, stop.calls);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));  // nothing finished-looking, no temporary left
    {
        // An output that cannot be made.
        MovingFrames video(720, 576, 25.0, 5);
        CMcMpgEngine engine;
        engine.SetFormat(kFormatDvd, 1, FALSE);
        // The parent directory does not exist, so the file cannot be created.
        const fs::path bad = dir / "missing" / "x.mpg";
        EXPECT_EQ(2, engine.Encode(&video, nullptr, nullptr, bad.c_str(), nullptr));
        EXPECT_NE(std::string::npos, std::string(engine.GetError()).find(bad.string()));
        // The output is opened before the first frame is requested, so a bad path costs no
        // rendering.
        EXPECT_EQ(0, video.Served());
    }
    {
        // A video codec that cannot start: a custom size never set.
        MovingFrames video(720, 576, 25.0, 5);
        CMcMpgEngine engine;
        engine.SetFormat(kFormatCustom, 1, FALSE);
        EXPECT_EQ(2, engine.Encode(&video, nullptr, nullptr, out.c_str(), nullptr));
        // The exact wording is compared, so a change to the engine's message must be made here
        // too.
        EXPECT_STREQ("The MPEG video encoder cannot be started.", engine.GetError());
    }
    // Sound alone in an audio mode that writes no sound: nothing to encode, in
    // either output form (an elementary run used to crash, a program stream to
    // "succeed" with no packs).
    for (const BOOL elementary : {TRUE, FALSE}) {
        Tone tone(1.0);
        CMcMpgEngine engine;
        engine.SetFormat(kFormatDvd, 1, FALSE);
        engine.SetAudioMode(2);
        engine.SetElementaryStreams(elementary);
        EXPECT_EQ(2, engine.Encode(nullptr, &tone, nullptr, out.c_str(), nullptr)) << elementary;
        EXPECT_STREQ("There is nothing to encode.", engine.GetError());
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// One engine and one video source serve both halves. The timed-out call must take no frame, since
// the second half expects all 25.
TEST(McMpgEngine, WritesIntoANamedPipeForItsOneReader) {
    TempDir run;
    // Points the runtime directory at an empty one of the test's own, so that anything left there
    // by the call below can be noticed.
    setenv("XDG_RUNTIME_DIR", run.str().c_str(), 1);
    MovingFrames video(720, 576, 25.0, 25);
    Tone tone(1.0);
    CMcMpgEngine engine;
    engine.SetFormat(kFormatDvd, 1, FALSE);
    // Without a reader the wait ends at the time-out as a failure.
    engine.SetPipeTimeout(100);
    // A Windows pipe name, with its backslashes doubled for the string literal.
    EXPECT_EQ(2, engine.Encode(&video, &tone, nullptr, "\\\\.\\pipe\\nobody", nullptr));
    EXPECT_EQ(0, video.Served());
    EXPECT_TRUE(fs::is_empty(run.path()));

    // A FIFO someone made and reads: the stream arrives whole.
    TempDir dir;
    const fs::path fifo = dir / "feed";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    std::string received;
    // The reader needs a thread of its own: opening a FIFO for reading blocks until a writer opens
    // it, and the encoder waits for a reader in turn.
    std::thread reader([&] {
        int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        char buf[65536];
        // read returns 0 once the writing end is closed, which ends the loop. If open failed, the
        // loop body is not entered.
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
            received.append(buf, std::size_t(n));
        if (fd >= 0)
            ::close(fd);
    });
    engine.SetPipeTimeout(10000);
    // Not a fatal assertion: returning here would destroy a thread that is still joinable, and
    // that terminates the program.
    EXPECT_EQ(0, engine.Encode(&video, &tone, nullptr, fifo.c_str(), nullptr)) << engine.GetError();
    // The join must come before `received` is read, because the thread appends to it until then.
    reader.join();
    const PsScan scan = ScanProgramStream(received);
    EXPECT_TRUE(scan.problems.empty());
    ASSERT_TRUE(scan.streams.count(0xE0));
    EXPECT_EQ(25u, VideoUnits(scan.streams.at(0xE0)).size());
}

namespace {

// Returns the average PSNR in decibels of the decoded stream against the raw frames, or 0.0 if
// ffmpeg printed none. Both inputs have their time stamps moved to start at zero, as a program
// stream need not start there and frames would otherwise be paired wrongly.
double Psnr(const fs::path& raw, const fs::path& mpg) {
    // No lower log level is set here, unlike in the other ffmpeg calls, because the filter prints
    // its result as an information message.
    const std::string log = RunCapture(
        "ffmpeg -nostdin -hide_banner -f rawvideo -pix_fmt bgra -s 720x576 -r 25 -i '" +
        raw.string() + "' -i '" + mpg.string() +
        "' -lavfi '[1:v]setpts=PTS-STARTPTS[b];[0:v]format=yuv420p,setpts=PTS-STARTPTS[a];"
        "[b][a]psnr' -f null -");
    // The 8 added below is the length of "average:"; atof then stops at the first character after
    // the number.
    const std::size_t at = log.find("average:");
    return at == std::string::npos ? 0.0 : std::atof(log.c_str() + at + 8);
}

}  // namespace

TEST(McMpgEngine, DvdVideoIsAtLeastAsGoodAsFfmpegsDvdTargetAtTheSameRate) {
    const int frames = 125;
    MovingFrames video(720, 576, 25.0, frames);
    TempDir dir;
    // The same frames, top row first, for the reference encoder and the comparison.
    const fs::path raw = dir / "frames.bgra";
    {
        std::FILE* f = std::fopen(raw.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        // A second source with the same settings, so writing the raw file does not touch the one
        // the engine will read.
        MovingFrames again(720, 576, 25.0, frames);
        for (int i = 0; i < frames; ++i) {
            int stride = 0;
            const BYTE* px = again.GetFrame(i, &stride);
            // GetFrame's pointer addresses the bottom row, and adding the stride moves one row
            // down. Row y from the top is therefore 575 - y strides back from it. Rows are written
            // one at a time at 2880 bytes, whatever the sign of the stride.
            for (int y = 0; y < 576; ++y)
                std::fwrite(px + std::ptrdiff_t(575 - y) * (-stride), 1, 720 * 4, f);
        }
        std::fclose(f);
    }
    const fs::path ours = dir / "ours.mpg", ref = dir / "ffmpeg.mpg";
    CMcMpgEngine engine;
    engine.SetFormat(kFormatDvd, 1, FALSE);
    // Neither file has sound, so the size comparison at the end weighs video against video.
    ASSERT_EQ(0, engine.Encode(&video, nullptr, nullptr, ours.c_str(), nullptr))
        << engine.GetError();
    int status = 0;
    RunCapture("ffmpeg -nostdin -v error -f rawvideo -pix_fmt bgra -s 720x576 -r 25 -i '" +
                   raw.string() + "' -target pal-dvd -b:v 6000k -an -y '" + ref.string() + "'",
               &status);
    ASSERT_EQ(0, status);
    KeepForLooking(ours);
    KeepForLooking(ref);
    const double mine = Psnr(raw, ours), theirs = Psnr(raw, ref);
    std::printf("PSNR ours %.2f dB (%ju bytes), ffmpeg -target pal-dvd %.2f dB (%ju bytes)\n", mine,
                std::uintmax_t(fs::file_size(ours)), theirs, std::uintmax_t(fs::file_size(ref)));
    // Psnr gives 0.0 when it fails, and two zeros would pass the next comparison. This floor makes
    // such a failure visible.
    EXPECT_GT(theirs, 20.0);
    EXPECT_GE(mine, theirs);
    // Allows 5 percent more than the reference, so better quality cannot simply be bought with
    // more bits.
    EXPECT_LE(fs::file_size(ours), fs::file_size(ref) * 21 / 20);  // at about the same rate
}
