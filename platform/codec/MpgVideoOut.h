#pragma once

// The MPEG-1/MPEG-2 video encoder library, over libavcodec. The caller lets
// it fill a parameter block with a preset's defaults, overrides fields, and
// creates an encoder that converts each 32- or 24-bit frame to 4:2:0 and
// writes the coded pictures into a byte stream, announcing every picture with
// a BsPictureRecord (code kAuxPicture) through the stream's aux_info.

#include <cstdint>

#include "platform/codec/BufStream.h"
#include "platform/codec/CodecLib.h"

// Fields in the order of the block the program was written against; the
// pipeline overrides those marked with their offset there.
struct MpvParams {
    int preset;
    int pal;
    int constrainedParams;  // 0x08: MPEG-1 only: the constrained-parameters flag may be set
    int mpeg2;              // MPEG-2 syntax, else MPEG-1
    int frameRateNum, frameRateDen;
    int gopSize;            // pictures per GOP, at most
    int bFrames;            // B pictures between reference pictures
    int aspectCode;         // 0x30: aspect_ratio_information (MPEG-2) or pel aspect (MPEG-1)
    double bitRate;         // 0x48: average bits/s; for a still, half a second of it is its budget
    int constantRate;       // 0x58: minimum rate = bit rate = maximum rate
    int intraOnly;          // 0x5C: every picture an I picture
    int quantiser;          // 1..31 a fixed quantiser, 0 rate control
    int endCode;            // 0x64: a sequence end code after the last picture
    int videoFormat;        // sequence display extension: 1 PAL, 2 NTSC, 0 none
    int scanOffset;         // room for SVCD scan-offset user data
    int intraVlc;           // MPEG-2 intra VLC table
    double vbvBits;         // decoder buffer the stream is made for; a still takes its disc's
    int seqHeaderEveryGop;  // 0x1BC
    int closedGops;         // 0x1C0
    int strictGops;         // 0x1C4: a GOP never holds more than gopSize pictures
    int quickDecisions;     // 0x1FC: macroblock modes chosen by the transformed difference,
                            // no rate-distortion search or trellis (several times faster at
                            // about the same quality); overrides rdDecisions
    int rdDecisions;        // rate-distortion macroblock decisions and trellis quantising
    int variableDelay;      // 0x220: no rate model: vbv_delay 0xFFFF
    double minRate;         // 0x335: bits/s, 0 none
    double maxRate;         // 0x33D: bits/s, 0 none
    int width;              // 0x365
    int height;             // 0x369
};

struct MpvEncoder;
using MpvHandle = MpvEncoder*;

// The preset's defaults for the TV standard (pal 1 PAL, 0 NTSC).
void MpvDefaults(MpvParams* params, int preset, int pal);
// quality 0..31 (31 best): for the disc presets the average rate between
// the preset's and its maximum, for the custom presets a fixed quantiser.
void MpvSetQuality(MpvParams* params, int reserved, int quality, int reserved2);
// frameCount 1 makes a still: one intra picture within its budget. Null on
// failure (reported through err_printf).
MpvHandle MpvCreate(CodecResolver resolve, const MpvParams* params, int reserved, int streamId,
                    int flags, int frameCount);
void MpvInit(MpvHandle handle, BufStream* out, int reserved);
// pixels: the top row; stride negative for rows stored bottom-up. 0 = ok.
int MpvEncodeFrame(MpvHandle handle, const void* pixels, int stride, int width, int height,
                   std::uint32_t fourcc, int reserved);
// Flushes the delayed pictures (abort: drops them). 0 = ok.
int MpvDone(MpvHandle handle, int abort);
void MpvClose(MpvHandle handle);
