#pragma once

// The sound libraries: MPEG-1 layer II (over libavcodec's mp2 encoder) and
// DVD linear PCM (16-bit big-endian samples in 1/600 s units). Both take
// interleaved 16-bit little-endian stereo and write the coded units into a
// byte stream, announcing each with a BsAudioRecord (code kAuxAudioUnit).

#include <cstdint>

#include "platform/codec/BufStream.h"
#include "platform/codec/CodecLib.h"

struct AudParams {
    int preset;
    int bitRate;  // bits/s (MPEG audio)
    int channels;
};

struct AudEncoder;
using AudHandle = AudEncoder*;

// MPEG-1 layer II.
void MpaDefaults(AudParams* params, int preset);
AudHandle MpaCreate(CodecResolver resolve, const AudParams* params, int reserved, int streamId,
                    int sampleRate);
// Linear PCM.
void PcmDefaults(AudParams* params, int preset);
AudHandle PcmCreate(CodecResolver resolve, const AudParams* params, int reserved, int streamId,
                    int sampleRate);

// For either kind of handle.
void AudInit(AudHandle handle, BufStream* out);
// bytes: a whole number of sample frames. 0 = ok.
int AudEncode(AudHandle handle, const void* pcm, int bytes);
// Codes what is left (a last MPEG frame is filled with silence). 0 = ok.
int AudDone(AudHandle handle, int abort);
void AudClose(AudHandle handle);
