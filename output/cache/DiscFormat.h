#pragma once
// The disc format a stream is made for, as the settings give it: the render
// cache keys its streams by it, and the disc build makes every stream of one
// disc for the one it read at its start.

#include "platform/codec/CodecPresets.h"

struct DiscFormat {
    int discType = 0;        // "DiscType": 0 VCD, 1 SVCD, 2 DVD; any other has no preset
    bool pal = false;        // "PAL": 25 frames/s, else 30000/1001
    bool wide = false;       // "AspRatio" 1: 16:9, else 4:3
    bool lpcm = false;       // "DVDAudioMp2" 0: DVD sound as linear PCM
    bool tvSafeFit = false;  // "TVSafeFit": the picture fits into the TV-safe area
    int tvSafe = 90;         // "TVSafe": percent of the frame's width and height that is safe
    // Sizes and rates of the disc type; null for a type without them.
    const pixvane::codec::DiscPreset* preset = nullptr;

    bool IsDvd() const { return discType == 2; }

    static DiscFormat FromSettings();
};
