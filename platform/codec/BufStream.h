#pragma once

// The byte stream the codec libraries write into (and the multiplexer reads
// from): a record of operations supplied by the program. Every operation gets
// the record itself first. The libraries never open files themselves.
//
// Writer side: request(n) gives a place for n contiguous bytes, confirm(n)
// says they were written there; copy_bytes writes a block. Reader side (FIFO
// only): request(n) gives n contiguous readable bytes, confirm(n) consumes.
// Side information travels through aux_info with the codes below.

#include <cstdint>

struct BufStream {
    std::uint32_t (*usable_bytes)(BufStream* s);
    std::uint8_t* (*request)(BufStream* s, std::uint32_t n);
    std::uint32_t (*confirm)(BufStream* s, std::uint32_t n);
    std::uint32_t (*copy_bytes)(BufStream* s, std::uint8_t* data, std::uint32_t n);
    std::uint32_t (*chunk_size)(BufStream* s);
    std::uint32_t (*aux_info)(BufStream* s, std::uint32_t offset, std::uint32_t code, void* info,
                              std::uint32_t size);
    std::uint32_t (*split)(BufStream* s);  // null in FIFOs
    void (*done)(BufStream* s, int abort);
    void (*free)(BufStream* s);
    // Kept free for whoever consumes the record: the multiplexer keeps its
    // stream here while it reads a FIFO. 0 otherwise.
    void* consumer;
    void* reserved;
    int writer;  // 1 for file, pipe and FIFO writer records, 0 for FIFO readers
    void* reserved2;
    void* state;  // the implementation's state
};

// Side information codes.
enum : std::uint32_t {
    // Codec to multiplexer, through a FIFO writer.
    kAuxPicture = 0xF0001,    // BsPictureRecord after each access unit
    kAuxAudioUnit = 0xF0002,  // BsAudioRecord after each audio frame
    kAuxSubpic = 0xF0004,     // BsSubpicRecord after each sub-picture unit
    kAuxEndOfStream = 0xF0008,

    // Multiplexer to the file sink: navigation data of a DVD stream.
    kAuxNavStart = 0xF1000,
    kAuxNavVobu = 0xF2000,     // int32 {sector, duration, flags}
    kAuxNavEndTime = 0xF4000,  // int32 end time of the current part (90 kHz)
    kAuxNavCellStart = 0xE0080,
    kAuxNavHighlight = 0xE0020,
    kAuxNavAddAudio = 0xE0101,   // result: stream index, or -1
    kAuxNavAudioSync = 0xE0102,  // int32 {stream, value}, size 8
    kAuxNavAddSubpic = 0xE0201,
    kAuxNavSubpicSync = 0xE0202,
    kAuxNavAudioSyncLimit = 0xE0203,  // the limit is the offset argument

    // File sink services.
    kAuxBytesWritten = 0xF0010,  // int64, size 8
    kAuxFlush = 0xF0020,
    kAuxSplit = 0xF0040,
    kAuxNoPatching = 0xF8000,
    kAuxSplitNumber = 0xF00001,  // int32, size 4
    kAuxCurrentName = 0xF00002,  // text, size = room
};

// Bit 0 of a VOBU's flags: the VOBU holds video.
constexpr std::int32_t kNavVobuVideo = 1;

// One access unit of video (32 bytes, little-endian on every host here).
struct BsPictureRecord {
    std::uint32_t bytes;       // bytes of the unit passed into the FIFO
    std::uint16_t codingType;  // 1 I, 2 P, 3 B
    std::uint16_t flags;       // bit 0 sequence header opened the unit, bit 1 GOP header
    std::uint16_t zero;
    std::uint16_t pictureOffset;  // of the picture start code when a header opens the unit
    std::uint32_t gopDelay;       // first picture after a GOP header: display delay, 27 MHz
    std::int64_t dts;             // 27 MHz
    std::int64_t pts;             // 27 MHz
};
static_assert(sizeof(BsPictureRecord) == 32);

enum : std::uint16_t { kPictureSequence = 1, kPictureGop = 2 };

// One audio frame. Coding 1 MPEG audio, 2 linear PCM (16-bit big-endian).
struct BsAudioRecord {
    std::uint32_t bytes;
    std::uint16_t coding;
    std::uint16_t channels;
    std::uint32_t sampleRate;
    std::uint32_t samples;  // sample frames in this unit
    std::int64_t pts;       // 27 MHz from the first sample of the stream
};

enum : std::uint16_t { kAudioMpeg = 1, kAudioLpcm = 2 };

// One DVD sub-picture unit (16 bytes).
struct BsSubpicRecord {
    std::uint32_t bytes;
    std::uint32_t unused;
    std::int64_t start;  // 27 MHz
};
static_assert(sizeof(BsSubpicRecord) == 16);
