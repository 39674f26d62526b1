#pragma once

// The program-stream multiplexer: reads the elementary streams the codec
// stages write into their FIFOs (each access unit announced by a record
// through aux_info) and writes MPEG-1 or MPEG-2 packs into the output byte
// stream. DVD streams get a navigation pack (PCI and DSI) at the head of
// every VOBU and hand the file sink what it needs to patch them at the end;
// VCD and SVCD streams use 2324-byte packs.
//
// Packs are scheduled against the decoder's buffers: nothing is sent before
// its buffer has room, nor later than needed to be decoded in time, nor more
// than maxLead seconds early; the SCR never runs faster than the mux rate.

#include <cstdint>

#include "platform/codec/BufStream.h"
#include "platform/codec/CodecLib.h"

struct MuxParams {
    int preset;
    int mpeg2;        // MPEG-2 pack and PES syntax, else MPEG-1
    int packSize;     // bytes
    int muxRate;      // units of 50 bytes/s
    int packRate;     // packs per second at a constant rate (padding fills the gaps), 0 variable
    int dvd;          // navigation packs, VOBUs per GOP, DVD sub-streams
    int videoBuffer;  // decoder buffers, bytes
    int audioBuffer;
    int privateBuffer;  // private stream 1 (linear PCM, sub-pictures)
    double startDelay;  // seconds from the first SCR to the first picture shown
    double maxLead;     // seconds: no byte enters a buffer earlier than this before it is decoded
    long long splitBytes;  // continue in a new file before this many bytes, 0 never
    int endCode;           // a program end code after the last pack
};

// The record handed with each stream (all zero but these).
struct MuxStreamInfo {
    std::uint8_t streamId;  // 0: the multiplexer chooses
    std::uint8_t subId;     // sub-stream inside private stream 1
    std::uint32_t type;     // kMuxVideo ... below
};

enum : std::uint32_t {
    kMuxVideo = 0x10000,
    kMuxDvdStill = 0x10001,
    kMuxVcdStill = 0x10003,
    kMuxSvcdStill = 0x10005,
    kMuxAudio = 0x20000,
    kMuxSubpic = 0x40000,
};

struct Muxer;
using MuxHandle = Muxer*;

void MuxDefaults(MuxParams* params, int preset);
MuxHandle MuxCreate(CodecResolver resolve, const MuxParams* params);
void MuxInit(MuxHandle handle, int reserved, BufStream* out);
// Takes the reader side of a stage's FIFO; the multiplexer installs its own
// aux_info on it to receive the stage's records.
int MuxAddStream(MuxHandle handle, const MuxStreamInfo* info, BufStream* reader);
// Writes everything left (abort: drops it). 0 = ok.
int MuxDone(MuxHandle handle, int abort);
void MuxClose(MuxHandle handle);
