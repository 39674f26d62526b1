#pragma once

// The defaults of the three disc presets (VCD, SVCD, DVD): picture size,
// video and audio rates and the multiplex layout. The encoding libraries
// start from them and the disc size estimate reads them, so both agree on
// what a second of disc stream costs. Frame rates follow the TV standard
// (FrameRate in CodecLib.h). Header only.

#include "platform/codec/CodecLib.h"

namespace pixvane::codec {

// How a stream's packs are laid out, which decides what a packet carries.
enum : int {
    kMuxKindMpeg1 = 0,  // MPEG-1 system stream
    kMuxKindVcd = 1,    // MPEG-1 in VCD sectors
    kMuxKindMpeg2 = 2,  // MPEG-2 program stream
    kMuxKindSvcd = 3,   // MPEG-2 in SVCD sectors
    kMuxKindDvd = 4,    // MPEG-2 program stream with DVD navigation packs
    kMuxKindRaw = 5,    // elementary data in packs with a 4-byte header
};

struct DiscPreset {
    int preset;  // kPresetVcd, kPresetSvcd, kPresetDvd
    int mpeg2;
    int width;
    int heightPal;
    int heightNtsc;
    double videoBitRate;    // bits/s the encoder aims at on average
    double videoMaxRate;    // bits/s at most
    int audioLayer;         // MPEG-1 audio layer (1 or 2)
    int audioBitRateIndex;  // into that layer's bit-rate table
    int audioSampleRate;    // Hz
    int pcmStereo;          // linear PCM (DVD only): 48 kHz 16-bit stereo, else mono
    int packSize;           // bytes
    int packetsPerPack;
    int muxKind;
    int navigationPacks;  // one more pack per second on top of the streams
    int muxRate;          // units of 50 bytes/s
};

// The VCD video rate is fixed (1.15 Mbit/s, 224 kbit/s sound, 75 sectors a
// second); SVCD and DVD leave room up to their maximum rates.
inline constexpr DiscPreset kDiscPresets[] = {
    {kPresetVcd, 0, 352, 288, 240, 1150000, 1150000, 2, 11, 44100, 0, 2324, 1, kMuxKindVcd, 0,
     3528},
    {kPresetSvcd, 1, 480, 576, 480, 2040000, 2516000, 2, 11, 44100, 0, 2324, 1, kMuxKindSvcd, 0,
     6972},
    {kPresetDvd, 1, 720, 576, 480, 6000000, 8000000, 2, 11, 48000, 1, 2048, 1, kMuxKindDvd, 1,
     25200},
};

// The preset's defaults; null for the custom-size presets.
inline const DiscPreset* FindDiscPreset(int preset) {
    for (const DiscPreset& p : kDiscPresets)
        if (p.preset == preset)
            return &p;
    return nullptr;
}

// kbit/s of an MPEG-1 audio bit-rate index (ISO/IEC 11172-3) for layers I
// and II; 0 for the free format, other layers or a bad index.
inline int MpegAudioKbps(int layer, int index) {
    static constexpr int kLayer1[15] = {0,   32,  64,  96,  128, 160, 192, 224,
                                        256, 288, 320, 352, 384, 416, 448};
    static constexpr int kLayer2[15] = {0,   32,  48,  56,  64,  80,  96, 112,
                                        128, 160, 192, 224, 256, 320, 384};
    if (index < 0 || index > 14)
        return 0;
    return layer == 1 ? kLayer1[index] : layer == 2 ? kLayer2[index] : 0;
}

}  // namespace pixvane::codec
