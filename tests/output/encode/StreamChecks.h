/*
 * Compares a finished program stream with a StreamExpect that the caller fills in.
 * CheckProgramStream first asks the outside tools, then scans the file once, and all later checks
 * work on that scan. The frame length and the shown span worked out from the video serve as the
 * yardstick for the sound, so the video checks have to come first. Most mismatches are recorded
 * without stopping; a missing stream ends the run, because the rest would have nothing to read.
 * Times are in 90 kHz ticks, except the SCR, which counts at 27 MHz.
 */
#pragma once

// The checks every written disc stream must pass: what ffprobe reads from it,
// a clean decode by ffmpeg, and our own reading of its packs, time stamps,
// decoder buffers and (DVD) navigation packs.

#include <dvdread/nav_read.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/Tools.h"
#include "tests/platform/codec/PsScan.h"
#include "tests/support/TempDir.h"

namespace pixvane::test {

// The defaults describe 2048-byte PAL MPEG-2 packs without sound or sub-pictures. Width, height
// and the picture count have no usable default and must be set by the caller.
struct StreamExpect {
    int packSize = 2048;
    bool dvd = false;
    bool mpeg2 = true;
    int width = 0, height = 0;
    bool pal = true;
    std::string dar;  // "4:3", "16:9"; empty: checked as near 4:3 or 16:9 by value
    bool wide = false;
    int audioRate = 0;  // 0: no sound
    bool lpcm = false;
    bool subpics = false;
    int frames = 0;  // pictures
    // Used as the key into the scan and, with 0x100 added, as the id expected from ffprobe.
    int videoId = 0xE0;
};

// Length of one picture in 90 kHz ticks: 90000 / 25 = 3600, and 90000 * 1001 / 30000 = 3003, both
// exact.
inline int Frame90(bool pal) {
    return pal ? 3600 : 3003;
}

// Runs every check; the scan is left in `scanOut` for more.
inline void CheckProgramStream(const std::filesystem::path& file, const StreamExpect& e,
                               PsScan* scanOut = nullptr) {
    const std::string name = file.string();
    // What ffprobe reads.
    auto p = Probe(name, "-count_frames");
    // ProbeIndex gives a negative number when there is no such stream, which the checks for absent
    // sound also rely on.
    const int v = ProbeIndex(p, "video");
    EXPECT_GE(v, 0) << name;
    EXPECT_EQ(e.mpeg2 ? "mpeg2video" : "mpeg1video", ProbeValue(p, v, "codec_name"));
    EXPECT_EQ(std::to_string(e.width), ProbeValue(p, v, "width"));
    EXPECT_EQ(std::to_string(e.height), ProbeValue(p, v, "height"));
    EXPECT_EQ(e.pal ? "25/1" : "30000/1001", ProbeValue(p, v, "r_frame_rate"));
    char id[16];
    std::snprintf(id, sizeof id, "0x%x", 0x100 | e.videoId);
    EXPECT_EQ(id, ProbeValue(p, v, "id"));
    EXPECT_EQ(std::to_string(e.frames), ProbeValue(p, v, "nb_read_frames"));
    const std::string dar = ProbeValue(p, v, "display_aspect_ratio");
    if (!e.dar.empty()) {
        EXPECT_EQ(e.dar, dar);
    } else {
        // atof stops at the colon, so "4:3" yields 4 from the start and 3 from behind the colon,
        // or 1.333. The tolerance of 0.02 still keeps 4:3 and 16:9 well apart.
        const std::size_t colon = dar.find(':');
        ASSERT_NE(std::string::npos, colon) << dar;
        const double ratio = std::atof(dar.c_str()) / std::atof(dar.c_str() + colon + 1);
        EXPECT_NEAR(e.wide ? 16.0 / 9 : 4.0 / 3, ratio, 0.02) << dar;
    }
    const int a = ProbeIndex(p, "audio");
    if (e.audioRate) {
        EXPECT_GE(a, 0);
        // LPCM travels inside private stream 1 and is reported by its sub-stream number 0xa0; MP2
        // has the stream id 0xC0 to itself.
        EXPECT_EQ(e.lpcm ? "pcm_dvd" : "mp2", ProbeValue(p, a, "codec_name"));
        EXPECT_EQ(e.lpcm ? "0xa0" : "0x1c0", ProbeValue(p, a, "id"));
        EXPECT_EQ(std::to_string(e.audioRate), ProbeValue(p, a, "sample_rate"));
        EXPECT_EQ("2", ProbeValue(p, a, "channels"));
    } else {
        EXPECT_LT(a, 0);
    }
    const int s = ProbeIndex(p, "subtitle");
    if (e.subpics) {
        EXPECT_GE(s, 0);
        EXPECT_EQ("dvd_subtitle", ProbeValue(p, s, "codec_name"));
        EXPECT_EQ("0x20", ProbeValue(p, s, "id"));
    }
    // A clean decode.
    int status = 0;
    const std::string messages =
        RunCapture("ffmpeg -nostdin -v error -i '" + name + "' -f null -", &status);
    // Both are needed, since ffmpeg can print decoding errors and still exit with 0.
    EXPECT_EQ(0, status);
    EXPECT_EQ("", messages);

    // Our own reading.
    const std::string bytes = ReadFileBytes(file);
    PsScan local;
    // Works directly in the caller's object when there is one. The assignment replaces whatever it
    // held before.
    PsScan& scan = scanOut ? *scanOut : local;
    scan = ScanProgramStream(bytes);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(scan.problems.empty()) << scan.problems.front();
    EXPECT_EQ(e.mpeg2, scan.mpeg2);
    EXPECT_EQ(0u, bytes.size() % std::size_t(e.packSize));
    EXPECT_FALSE(scan.packs.empty());
    EXPECT_TRUE(scan.packs.empty() || scan.packs[0].systemHeader);
    int wrongSize = 0, fastScr = 0;
    for (std::size_t i = 0; i < scan.packs.size(); ++i) {
        wrongSize += scan.packs[i].size != e.packSize;
        if (i > 0) {
            // The SCR never runs ahead of the mux rate.
            const double need = double(e.packSize) * 27e6 / (double(scan.packs[i].muxRate) * 50);
            // The mux rate counts units of 50 bytes per second, so `need` is the time one pack
            // takes at that rate. At 25200, or 1260000 bytes per second, a 2048-byte pack needs
            // about 43886 ticks. The slack of 300 is one 90 kHz tick, which allows for rounding.
            fastScr += double(scan.packs[i].scr - scan.packs[i - 1].scr) < need - 300;
        }
    }
    EXPECT_EQ(0, wrongSize);
    EXPECT_EQ(0, fastScr);

    const int videoKey = e.videoId;
    // Fatal, because the at() below would throw and everything after it depends on the video.
    ASSERT_TRUE(scan.streams.count(videoKey)) << name;
    const PsStream& video = scan.streams.at(videoKey);
    std::int64_t frame90 = 0;
    const auto vu = VideoUnits(video, &frame90);
    EXPECT_EQ(std::size_t(e.frames), vu.size());
    EXPECT_EQ(Frame90(e.pal), frame90);
    // Time stamps: decoding times rise, none shown before it is decoded.
    std::int64_t lastDts = -1, lastVideoEnd = 0;
    for (const PsPiece& pc : video.pieces) {
        if (pc.pts < 0)
            continue;
        // A packet with only a presentation time is decoded at that same time, as MPEG systems
        // define it.
        const std::int64_t dts = pc.dts >= 0 ? pc.dts : pc.pts;
        EXPECT_GT(dts, lastDts);
        EXPECT_GE(pc.pts, dts);
        lastDts = dts;
    }
    // Not every picture carries its time (one stamp per packet): the pictures
    // end a frame each after the first shown.
    std::int64_t firstShown = -1;
    // Units come in decoding order, in which a B picture follows a picture shown after it. The
    // earliest display time must therefore be searched for rather than taken from the first unit.
    for (const PsUnit& u : vu)
        if (u.pts >= 0 && (firstShown < 0 || u.pts < firstShown))
            firstShown = u.pts;
    // For 75 PAL pictures this is 75 * 3600 = 270000 ticks, or 3 s, after the first one is shown.
    lastVideoEnd = firstShown + std::int64_t(vu.size()) * frame90;
    // A system header may give a bound for this stream or one for all video streams under 0xB9;
    // the specific one wins. The sound does the same with 0xB8 below.
    int bound = scan.bounds.count(videoKey) ? scan.bounds[videoKey] : scan.bounds[0xB9];
    auto vb = CheckBuffer(scan, video, vu, bound, e.packSize);
    EXPECT_TRUE(vb.problems.empty()) << "video: " << vb.problems.front();

    if (e.audioRate) {
        // The scan separates the sub-streams of 0xBD, but the system header lists only 0xBD
        // itself. That is why the stream and its buffer bound are looked up under different keys
        // for LPCM.
        const int key = e.lpcm ? 0xBDA0 : 0xC0;
        ASSERT_TRUE(scan.streams.count(key));
        const PsStream& audio = scan.streams.at(key);
        const auto au = AudioUnits(audio, e.lpcm, e.audioRate * 4);
        std::int64_t lastPts = -1;
        for (const PsPiece& pc : audio.pieces)
            if (pc.pts >= 0) {
                EXPECT_GT(pc.pts, lastPts);
                lastPts = pc.pts;
            }
        bound = scan.bounds.count(e.lpcm ? 0xBD : 0xC0) ? scan.bounds[e.lpcm ? 0xBD : 0xC0]
                                                        : scan.bounds[0xB8];
        auto ab = CheckBuffer(scan, audio, au, bound, e.packSize);
        EXPECT_TRUE(ab.problems.empty()) << "audio: " << ab.problems.front();
        // The sound ends with the pictures, within one frame.
        ASSERT_FALSE(au.empty());
        // Length of one audio unit in ticks. An LPCM unit is 80 samples at 48 kHz, or 150 ticks.
        // An MP2 frame gives 2160 ticks at 48000 Hz and 2351 at 44100 Hz, where the fraction is
        // dropped.
        const std::int64_t unit90 = e.lpcm ? 150 : 1152LL * 90000 / e.audioRate;
        const std::int64_t audioEnd = au.back().pts + unit90;
        EXPECT_LE(std::llabs(audioEnd - lastVideoEnd), Frame90(e.pal))
            << "sound ends at " << audioEnd << ", pictures at " << lastVideoEnd;
        EXPECT_EQ(firstShown, au.front().pts);  // and starts with them
    }
    if (e.subpics) {
        ASSERT_TRUE(scan.streams.count(0xBD20));
        const PsStream& sp = scan.streams.at(0xBD20);
        auto su = SubpicUnits(sp);
        EXPECT_FALSE(su.empty());
        // Sub-pictures have no bound of their own; the one for private stream 1 applies.
        auto sb = CheckBuffer(scan, sp, su, scan.bounds[0xBD], e.packSize);
        EXPECT_TRUE(sb.problems.empty()) << "sub-pictures: " << sb.problems.front();
    }

    // GOPs: closed, never longer than a DVD allows.
    const auto& vb2 = video.bytes;
    // The count starts at -1 to mean that no group has begun, so pictures ahead of the first group
    // header are not counted.
    int pictures = -1, longest = 0, open = 0;
    // The bound leaves room for byte i + 7, which holds the closed flag of a group header: four
    // bytes of start code, then 25 bits of time code, then the flag as bit 0x40.
    for (std::size_t i = 0; i + 7 < vb2.size(); ++i) {
        if (vb2[i] || vb2[i + 1] || vb2[i + 2] != 1)
            continue;
        // A group's length is known only when the next header arrives, so the previous count is
        // taken over here before it is reset.
        if (vb2[i + 3] == 0xB8) {
            longest = std::max(longest, pictures);
            pictures = 0;
            open += (vb2[i + 7] & 0x40) == 0;
        } else if (vb2[i + 3] == 0x00 && pictures >= 0) {
            ++pictures;
        }
    }
    // The last group has no header after it and is counted here.
    longest = std::max(longest, pictures);
    EXPECT_LE(longest, e.pal ? 15 : 18);
    EXPECT_EQ(0, open);

    if (e.dvd) {
        // A navigation pack heads every VOBU, each VOBU's video is one GOP
        // beginning with its sequence header, and the fields read back.
        std::vector<std::size_t> navs;
        for (std::size_t i = 0; i < scan.packs.size(); ++i)
            if (scan.packs[i].nav)
                navs.push_back(i);
        EXPECT_FALSE(navs.empty());
        EXPECT_TRUE(!navs.empty() && navs[0] == 0);
        std::size_t piece = 0;
        // `piece` only moves forward, as both lists are in file order. For each navigation pack it
        // stops at the first piece of video behind it, whose offset leads back into the video
        // bytes.
        for (std::size_t n : navs) {
            while (piece < video.pieces.size() && video.pieces[piece].pack <= n)
                ++piece;
            if (piece < video.pieces.size()) {
                const std::size_t at = video.pieces[piece].begin;
                EXPECT_TRUE(vb2[at] == 0 && vb2[at + 1] == 0 && vb2[at + 2] == 1 &&
                            vb2[at + 3] == 0xB3)
                    << "VOBU at sector " << n << " does not start with a sequence header";
            }
        }
        std::uint32_t lastEnd = 0;
        std::uint32_t firstStart = 0;
        // Kept with its sign, so the failure message is joined by one VOBU number, the worst,
        // instead of one report for each VOBU.
        double worstElapsed = 0;  // seconds the elapsed time is off, at its worst
        std::size_t worstVobu = 0;
        for (std::size_t k = 0; k < navs.size(); ++k) {
            auto* pk =
                reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())) + navs[k] * 2048;
            pci_t pci;
            dsi_t dsi;
            // Offsets within the sector: 14 bytes of pack header, 24 of system header, 6 of packet
            // header and 1 sub-stream byte bring the PCI data to 0x2D. Its 979 bytes end at 0x400,
            // and another 7 bytes of header lead to the DSI data at 0x407.
            navRead_PCI(&pci, pk + 0x2D);
            navRead_DSI(&dsi, pk + 0x407);
            // The last VOBU runs to the end of the file. With navigation packs at sectors 0 and
            // 200 the first VOBU's end address is 199, counted from its own pack.
            const std::size_t next = k + 1 < navs.size() ? navs[k + 1] : scan.packs.size();
            EXPECT_EQ(navs[k], pci.pci_gi.nv_pck_lbn);
            EXPECT_EQ(navs[k], dsi.dsi_gi.nv_pck_lbn);
            EXPECT_EQ(next - navs[k] - 1, dsi.dsi_gi.vobu_ea);
            // The scan keeps the SCR at 27 MHz while the field holds the 90 kHz part, hence the
            // division by 300.
            EXPECT_EQ(std::uint32_t(scan.packs[navs[k]].scr / 300), dsi.dsi_gi.nv_pck_scr);
            EXPECT_GT(dsi.dsi_gi.vobu_1stref_ea, 0u);
            EXPECT_LE(dsi.dsi_gi.vobu_1stref_ea, dsi.dsi_gi.vobu_ea);
            // A VOBU may last one second at most, here 90000 ticks.
            EXPECT_LE(pci.pci_gi.vobu_e_ptm - pci.pci_gi.vobu_s_ptm, 90000u);
            if (k == 0)
                firstStart = pci.pci_gi.vobu_s_ptm;
            else
                EXPECT_EQ(lastEnd, pci.pci_gi.vobu_s_ptm);
            lastEnd = pci.pci_gi.vobu_e_ptm;
            EXPECT_EQ(firstStart, dsi.sml_pbi.vob_v_s_s_ptm);
            // Elapsed time as a count of frames, 30 to the second on NTSC, as
            // the cell tables count it: within half a frame of the VOBU's start.
            for (const dvd_time_t* t : {&pci.pci_gi.e_eltm, &dsi.dsi_gi.c_eltm}) {
                // The time fields are binary-coded decimal: 0x25 means 25, not 37.
                auto bcd = [](unsigned v) { return (v >> 4) * 10 + (v & 15); };
                // The top two bits of the frame byte tell the frame rate, 01 for 25 and 11 for 30
                // frames a second, and are masked off before the frame number is decoded.
                EXPECT_EQ(e.pal ? 0x40 : 0xC0, t->frame_u & 0xC0);
                const unsigned fps = e.pal ? 25 : 30;
                const unsigned frames =
                    ((bcd(t->hour) * 60 + bcd(t->minute)) * 60 + bcd(t->second)) * fps +
                    bcd(t->frame_u & 0x3F);
                // An NTSC label counts 30 frames to the second, but each lasts 1001/30000 s. A
                // label of ten minutes is 18000 frames and stands for 600.6 s.
                const double said = frames / (e.pal ? 25.0 : 30000.0 / 1001);
                const double actual = (pci.pci_gi.vobu_s_ptm - firstStart) / 90000.0;
                if (std::abs(actual - said) > std::abs(worstElapsed)) {
                    worstElapsed = actual - said;
                    worstVobu = k;
                }
            }
            // Search entries written by the file sink at the end.
            const vobu_sri_t& sri = dsi.vobu_sri;
            if (k + 1 < navs.size())
                EXPECT_EQ(0x80000000u + (navs[k + 1] - navs[k]), sri.next_vobu);
            else
                EXPECT_EQ(0x3FFFFFFFu, sri.next_vobu);
            if (k > 0)
                EXPECT_EQ(0x80000000u + (navs[k] - navs[k - 1]), sri.prev_vobu);
            else
                EXPECT_EQ(0x3FFFFFFFu, sri.prev_vobu);
            // The audio sync entry points at an audio pack.
            if (e.audioRate) {
                const std::uint16_t sync = dsi.synci.a_synca[0];
                // These two values are markers rather than distances, so there is no pack to look
                // up for them.
                if (sync != 0x7FFF && sync != 0xFFFF) {
                    // Bit 15 gives the direction and the other 15 bits the number of sectors:
                    // 0x8003 points three sectors back from the navigation pack. The range checks
                    // that follow keep the target inside the file.
                    const long off = (sync & 0x8000) ? -long(sync & 0x7FFF) : long(sync);
                    const long target = long(navs[k]) + off;
                    ASSERT_GE(target, 0);
                    ASSERT_LT(target, long(scan.packs.size()));
                    const auto& st = scan.streams.at(e.lpcm ? 0xBDA0 : 0xC0);
                    bool isAudio = false;
                    for (const PsPiece& pc : st.pieces)
                        isAudio |= long(pc.pack) == target;
                    EXPECT_TRUE(isAudio) << "A_SYNCA of VOBU " << k;
                }
            }
        }
        // Half a frame is 20 ms for PAL and about 16.7 ms for NTSC, so a label that is a whole
        // frame off fails.
        EXPECT_LE(std::abs(worstElapsed), 0.5 / (e.pal ? 25.0 : 29.97))
            << "elapsed time of VOBU " << worstVobu;
        // The end time of the stream's video, patched into every pack.
        auto* last =
            reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())) + navs.back() * 2048;
        dsi_t dsi;
        navRead_DSI(&dsi, last + 0x407);
        EXPECT_EQ(lastEnd, dsi.sml_pbi.vob_v_e_e_ptm);
    }
}

}  // namespace pixvane::test
