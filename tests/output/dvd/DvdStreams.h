#pragma once
// DVD-form program streams for the authoring tests and the benchmark: the
// navigation packs filled in as a DVD multiplexer leaves them for a single
// file, synthetic tracks built pack by pack, and sub-picture packs.

#include <cstdint>
#include <string>
#include <vector>

namespace dvdtest {

using Bytes = std::vector<uint8_t>;

constexpr int kPack = 2048;

// Fills every navigation pack (PCI and DSI) from the packs that follow it:
// own sector, VOBU times from the video time stamps, elapsed time, end
// address, VOBU search links. fps is 25 or 30.
bool FillNavPacks(Bytes& ps, int fps);

// A sub-picture unit of a solid w x h rectangle of pixel value 3 at (x, y);
// forced units (menu highlights) have no stop.
Bytes MakeSpu(int x, int y, int w, int h, bool forced);

// Puts a pack holding `spu` as sub-picture stream `stream` right after the
// navigation pack of VOBU `vobu`, with a time stamp inside that VOBU.
bool InsertSubpicPack(Bytes& ps, int vobu, int stream, const Bytes& spu);

struct SynthAudio {
    int id;             // 0x80 AC-3, 0x88 DTS, 0xA0 LPCM, 0xC0 MPEG audio
    int firstVobu = 0;  // the stream's first packet is in this VOBU
    // AC-3: the byte after the sample-rate byte's coding-mode byte (bsi
    // byte 6); LPCM: the quantisation/rate/channels byte; DTS: bytes 7 and 8.
    uint8_t param = 0;
    uint8_t param2 = 0;
    uint8_t rateByte = 0;  // AC-3: bsi byte 4 (sample-rate code in the top bits)
    bool badSync = false;
};

struct SynthSpec {
    int width = 720, height = 576;
    int frameRateCode = 3;  // 3: 25/s, 4: 29.97/s
    int aspectCode = 2;     // 2: 4:3, 3: 16:9
    bool mpeg2 = true;
    int displayFormat = 0;  // sequence display extension video format; 0: none
    int vobus = 6;
    double vobuSeconds = 0.5;
    int padPacks = 1;  // padding packs per VOBU
    std::vector<SynthAudio> audio;
    struct Subpic {
        int stream;
        int vobu;
    };
    std::vector<Subpic> subpics;
    // A second sequence header at this VOBU with another size (0: none).
    int changeSizeAtVobu = 0;
};

// A synthetic track: nav pack, a video pack with a sequence header, audio
// and sub-picture packs, padding; navigation filled in.
Bytes MakeSynthTrack(const SynthSpec& shape);

bool WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);

}  // namespace dvdtest
