#pragma once

// The media conversion library: pulls frames and sound from its caller
// through callbacks, encodes them and writes one file. Backed by
// libavformat/libavcodec. One conversion runs in the process at a time (the
// error text is process-wide).
//
// File format 6 is AVI, the only one written. Video codecs by FourCC:
// "XVID" (libxvid, or mpeg4 tagged XVID), "DIVX" and "FMP4" (mpeg4). Audio
// codecs by format tag: 0x50 MPEG layer II, 0x55 MP3 (libmp3lame), 0x01 PCM.
//
// The output appears only when a conversion finishes: an aborted or failed
// one leaves the target as it was.

#include <cstdint>

struct MclConverter;
struct MclCodecList;

constexpr int kMclFormatAvi = 6;

// Video: asked for output frame number frame; answers with
// MclSourceSetPixels, MclSourceFinished or MclSourceFailed.
using MclVideoSourceProc = void (*)(MclConverter* c, std::int64_t frame);
// Sound: answers with MclSourceSetSamples or MclSourceFinished.
using MclAudioSourceProc = void (*)(MclConverter* c);
// kind 0: the conversion has finished; kind 3: value output frames are done.
using MclProgressProc = void (*)(MclConverter* c, int kind, std::int64_t value);
// A failure with its text; *answer 1 gives up (the only answer honoured).
using MclErrorProc = void (*)(MclConverter* c, const char* text, int* answer);

MclConverter* MclCreate();
void MclFree(MclConverter* c);
void MclVideoSetFileFormat(MclConverter* c, int format);
void MclAudioSetFileFormat(MclConverter* c, int format);
void MclVideoSetFormat(MclConverter* c, int width, int height, int bitsPerPixel);
void MclVideoSetFrameRate(MclConverter* c, double fps);
double MclVideoGetFrameRate(MclConverter* c);
void MclAudioSetFormat(MclConverter* c, int rate, int channels, int bits);

std::uint32_t MclFourCC(const char* text);
void MclVideoSetCodec(MclConverter* c, std::uint32_t fourcc);
void MclAudioSetCodec(MclConverter* c, int formatTag);
// There are no codec set-up dialogs here: both answer 0.
int MclVideoHasCodecDlg(MclConverter* c);
int MclVideoShowCodecDlg(MclConverter* c);
int MclAudioHasCodecDlg(MclConverter* c);
int MclAudioShowCodecDlg(MclConverter* c);

void MclAssignVideoSource(MclConverter* c, MclVideoSourceProc proc);
void MclAssignAudioSource(MclConverter* c, MclAudioSourceProc proc);
void MclAssignProgress(MclConverter* c, MclProgressProc proc);
void MclAssignError(MclConverter* c, MclErrorProc proc);
void MclVideoSetKeepDuration(MclConverter* c, int keep);
// The same name for both puts both streams into one file; sound is written
// only when an audio file name and an audio source are set.
void MclVideoSetFileName(MclConverter* c, const char* path);
void MclAudioSetFileName(MclConverter* c, const char* path);

// 0 finished, 1 aborted, 2 failed (MclGetErrorStr has the text).
int MclConvert(MclConverter* c);
const char* MclGetErrorStr();

// From the callbacks. Pixels: 24-bit B, G, R or 32-bit B, G, R, x rows
// without padding; a negative height means the rows lie bottom-up from the
// given (lowest) address. The data is used before the call returns.
void MclSourceSetPixels(MclConverter* c, const void* pixels, int flags, int width, int height,
                        int bitsPerPixel);
// Interleaved 16-bit signed or 8-bit unsigned sample frames.
void MclSourceSetSamples(MclConverter* c, const void* samples, int count, int rate, int channels,
                         int bits);
void MclSourceFinished(MclConverter* c);
// The source cannot deliver: ends it and fails the conversion with text.
void MclSourceFailed(MclConverter* c, const char* text);
void MclAbort(MclConverter* c);

// The installed codecs of a file format; the three values are not used.
struct MclCodecInfo {
    char name[136];
    std::uint32_t code;  // FourCC or format tag
};
MclCodecList* MclCodecsVideoCreate(int format, int a, int b, int c);
MclCodecList* MclCodecsAudioCreate(int format, int a, int b, int c);
int MclCodecsGetCount(MclCodecList* list);
int MclCodecsGetInfo(MclCodecList* list, MclCodecInfo* info, int index);
void MclCodecsFree(MclCodecList* list);
