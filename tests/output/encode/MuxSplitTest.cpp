// The multiplexer continuing in numbered files at its split size, through
// the file sink, with each file a stream of its own.
#include <dvdread/nav_read.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "output/encode/FileBS.h"
#include "output/encode/McFilter.h"
#include "tests/support/TestSources.h"
#include "tests/support/Tools.h"
#include "tests/platform/codec/PsScan.h"
#include "tests/support/TempDir.h"

using namespace pixvane::test;
namespace fs = std::filesystem;

namespace {

// Builds the chain by hand, without the engine: the two encoders write into FIFOs, the multiplexer
// reads from them and sends packs to the file sink. It returns void because GoogleTest's fatal
// assertions require that.
void EncodeSplit(int preset, const fs::path& first, long long splitBytes, int frames) {
    BufStream* out = CreateFileStream(first.c_str(), 0x10000, nullptr);
    ASSERT_NE(nullptr, out);
    MuxParams mp;
    // The defaults fill the whole structure, so the split size has to be set after them.
    MuxDefaults(&mp, preset);
    mp.splitBytes = splitBytes;
    MuxHandle mux = MuxCreate(ResolveCodecFunction, &mp);
    ASSERT_NE(nullptr, mux);
    MuxInit(mux, 0, out);
    // Each FIFO has two ends: the multiplexer gets the reader here, and the encoder gets the
    // writer further down.
    FifoBlock* vf = CreateFifo(0x200000, 4097);
    FifoBlock* af = CreateFifo(0x100000, 4097);
    MuxStreamInfo vi{0, 0, kMuxVideo}, ai{0, 0, kMuxAudio};
    MuxAddStream(mux, &vi, &vf->reader);
    MuxAddStream(mux, &ai, &af->reader);
    MpvParams vp;
    MpvDefaults(&vp, preset, 1);
    MpvHandle v = MpvCreate(ResolveCodecFunction, &vp, 0, -1, 0, frames);
    AudParams ap;
    MpaDefaults(&ap, preset);
    const int rate = preset == kPresetDvd ? 48000 : 44100;
    AudHandle a = MpaCreate(ResolveCodecFunction, &ap, 0, -1, rate);
    ASSERT_TRUE(v && a);
    MpvInit(v, &vf->writer, 0);
    AudInit(a, &af->writer);
    MovingFrames video(vp.width, vp.height, 25.0, frames);
    // One picture's worth of stereo sound at a constant level: 48000 / 25 = 1920 or 44100 / 25 =
    // 1764 samples per channel. Both divide evenly, so sound and pictures stay level without any
    // correction.
    std::vector<std::int16_t> pcm(std::size_t(rate / 25) * 2, 500);
    for (int i = 0; i < frames; ++i) {
        int stride = 0;
        const BYTE* px = video.GetFrame(i, &stride);
        // The source's pointer addresses the bottom row, so going back height - 1 strides gives
        // the encoder the top row; the same stride then leads downwards.
        ASSERT_EQ(0, MpvEncodeFrame(v, px - std::ptrdiff_t(vp.height - 1) * stride, stride,
                                    vp.width, vp.height, kFourccBgr4, 0));
        ASSERT_EQ(0, AudEncode(a, pcm.data(), int(pcm.size() * 2)));
    }
    // The chain is finished from its source to its end: the encoders flush into the FIFOs, the
    // multiplexer drains those, and only then does the sink complete its files. Finishing the
    // multiplexer first would lose whatever the encoders still held.
    ASSERT_EQ(0, MpvDone(v, 0));
    ASSERT_EQ(0, AudDone(a, 0));
    ASSERT_EQ(0, MuxDone(mux, 0));
    ASSERT_EQ(0, FinishFileStream(out, 0));
    out->free(out);
    MpvClose(v);
    AudClose(a);
    MuxClose(mux);
    // The FIFOs go last because the encoders and the multiplexer were given pointers into them.
    FreeFifo(vf);
    FreeFifo(af);
}

}  // namespace

// Checks each part as a stream of its own and then all parts joined. The navigation checks apply
// to DVD only, as the VCD parts have no such packs.
TEST(MuxSplit, ContinuesInNumberedFilesEachWithItsOwnPacks) {
    struct Case {
        int preset;
        int pack;
        const char* ext;
    };
    for (const Case& c : {Case{kPresetDvd, 2048, ".VOB"}, Case{kPresetVcd, 2324, ".MPG"}}) {
        TempDir dir;
        // The DVD size is exactly 512 packs. The VCD size is not a multiple of its pack: 129 packs
        // make 299796 bytes and a 130th would pass the limit, so the split must round down to
        // whole packs.
        const long long split = c.preset == kPresetDvd ? 1 << 20 : 300000;
        const fs::path first = dir / (std::string("TITLE") + c.ext);
        EncodeSplit(c.preset, first, split, 150);
        // The first part keeps its plain name and the later ones get three digits, as in
        // TITLE001.VOB and TITLE010.VOB. The search stops at the first missing number.
        std::vector<fs::path> files{first};
        for (int i = 1; fs::exists(
                 dir / ("TITLE" + std::string(i < 10 ? "00" : "0") + std::to_string(i) + c.ext));
             ++i)
            files.push_back(
                dir / ("TITLE" + std::string(i < 10 ? "00" : "0") + std::to_string(i) + c.ext));
        // With three parts there is at least one in the middle, which both begins and ends at a
        // split.
        ASSERT_GE(files.size(), 3u) << c.ext;
        std::size_t pictures = 0;
        for (const fs::path& f : files) {
            KeepForLooking(f);
            const std::string bytes = ReadFileBytes(f);
            EXPECT_LE(bytes.size(), std::size_t(split)) << f;
            EXPECT_EQ(0u, bytes.size() % std::size_t(c.pack));
            const PsScan scan = ScanProgramStream(bytes);
            ASSERT_FALSE(scan.packs.empty());
            EXPECT_TRUE(scan.packs[0].systemHeader) << f;
            // Added up over the parts, so the final comparison with 150 shows that no picture was
            // lost or written twice at a split.
            pictures += VideoUnits(scan.streams.at(0xE0)).size();
            if (c.preset != kPresetDvd)
                continue;
            // Each file's navigation packs count sectors and search within it.
            EXPECT_TRUE(scan.packs[0].nav);
            std::vector<std::size_t> navs;
            for (std::size_t i = 0; i < scan.packs.size(); ++i)
                if (scan.packs[i].nav)
                    navs.push_back(i);
            std::uint32_t lastEnd = 0;
            for (std::size_t k = 0; k < navs.size(); ++k) {
                auto* pk = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())) +
                           navs[k] * 2048;
                pci_t pci;
                dsi_t dsi;
                navRead_PCI(&pci, pk + 0x2D);
                navRead_DSI(&dsi, pk + 0x407);
                // `navs` holds positions within this file, so the sector numbers must start again
                // from 0 in each part.
                EXPECT_EQ(navs[k], dsi.dsi_gi.nv_pck_lbn);
                // Bit 31 marks a valid link and the low bits are a distance in sectors: from
                // sector 200 back to 0 it is 0x800000C8. The first and last VOBU of a part have
                // the "none" value, since a link must not lead into another file.
                EXPECT_EQ(k == 0 ? 0x3FFFFFFFu : 0x80000000u + (navs[k] - navs[k - 1]),
                          dsi.vobu_sri.prev_vobu);
                EXPECT_EQ(
                    k + 1 == navs.size() ? 0x3FFFFFFFu : 0x80000000u + (navs[k + 1] - navs[k]),
                    dsi.vobu_sri.next_vobu);
                lastEnd = pci.pci_gi.vobu_e_ptm;
            }
            // The video end time of each part is that part's own.
            auto* last = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())) +
                         navs.back() * 2048;
            dsi_t dsi;
            navRead_DSI(&dsi, last + 0x407);
            EXPECT_EQ(lastEnd, dsi.sml_pbi.vob_v_e_e_ptm) << f;
        }
        EXPECT_EQ(150u, pictures);
        // The parts are one stream: together they decode cleanly.
        std::string cat = "cat";
        for (const fs::path& f : files)
            cat += " '" + f.string() + "'";
        // The parts are joined in order through a pipe, so an error at a seam would show up in
        // ffmpeg's output.
        EXPECT_EQ("", RunCapture(cat + " | ffmpeg -nostdin -v error -i - -f null -"));
    }
}
