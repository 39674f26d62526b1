#pragma once

// The three disc formats (VCD, SVCD, DVD): picture sizes, aspect codes,
// video and audio rates and the multiplex layout. The encoder stages, the
// disc build and the disc size estimate all read them, so the frames a build
// renders, the streams it encodes and what a second of disc stream costs
// agree. Frame rates follow the TV standard (FrameRate in CodecLib.h).
// Header only.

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
    int width;  // motion video
    int heightPal;
    int heightNtsc;
    // A still picture (a menu page), which VCD and SVCD players show at a
    // higher resolution than their motion video.
    int stillWidth;
    int stillHeightPal;
    int stillHeightNtsc;
    // MPEG aspect codes of motion video, 4:3 then 16:9: MPEG-2 codes the
    // display aspect, MPEG-1 the pixel shape, which differs by TV standard.
    int aspectPal[2];
    int aspectNtsc[2];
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
// clang-format off
inline constexpr DiscPreset kDiscPresets[] = {
    // preset, MPEG-2, size, still size, aspect codes PAL and NTSC, video rates;
    // audio layer, rate index, Hz, PCM; pack bytes, packets, layout, navigation, mux rate
    {kPresetVcd,  0, 352, 288, 240, 704, 576, 480, {8, 3}, {12, 6}, 1150000, 1150000,
     2, 11, 44100, 0, 2324, 1, kMuxKindVcd, 0, 3528},
    {kPresetSvcd, 1, 480, 576, 480, 704, 576, 480, {2, 3}, {2, 3}, 2040000, 2516000,
     2, 11, 44100, 0, 2324, 1, kMuxKindSvcd, 0, 6972},
    {kPresetDvd,  1, 720, 576, 480, 720, 576, 480, {2, 3}, {2, 3}, 6000000, 8000000,
     2, 11, 48000, 1, 2048, 1, kMuxKindDvd, 1, 25200},
};
// clang-format on

// The preset's defaults; null for the custom-size presets.
inline const DiscPreset* FindDiscPreset(int preset) {
    for (const DiscPreset& p : kDiscPresets)
        if (p.preset == preset)
            return &p;
    return nullptr;
}

// The preset of a disc type as the setting "DiscType" gives it (0 VCD,
// 1 SVCD, 2 DVD); null for any other type.
inline const DiscPreset* FindDiscTypePreset(int discType) {
    static constexpr int kPresetOfDiscType[3] = {kPresetVcd, kPresetSvcd, kPresetDvd};
    return discType >= 0 && discType < 3 ? FindDiscPreset(kPresetOfDiscType[discType]) : nullptr;
}

// The picture size of the preset in a TV standard, of motion video or of a
// still.
inline void PresetFrameSize(const DiscPreset& p, bool pal, bool still, int& width, int& height) {
    width = still ? p.stillWidth : p.width;
    height =
        still ? (pal ? p.stillHeightPal : p.stillHeightNtsc) : (pal ? p.heightPal : p.heightNtsc);
}

inline int PresetAspectCode(const DiscPreset& p, bool pal, bool wide) {
    return (pal ? p.aspectPal : p.aspectNtsc)[wide ? 1 : 0];
}

// How wide a disc picture shows on the screen, over its height.
inline constexpr double DisplayAspect(bool wide) {
    return wide ? 16.0 / 9 : 4.0 / 3;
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
