#pragma once

// A model of the MPEG-1/MPEG-2 video decoder buffer (the VBV), read from the
// stream alone: the sequence header's bit rate and buffer size, and every
// picture's size and vbv_delay. Pictures with a vbv_delay are removed that
// long after their start code arrives at the bit rate; in a sequence whose
// pictures carry 0xFFFF the buffer fills at the bit rate until it is full,
// the first picture is decoded when it is full (or when the sequence has
// arrived), and the others follow at the frame rate. The buffer must hold
// each picture entirely when it is decoded and, at a constant rate, never
// run over.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pixvane::test {

struct VbvPicture {
    std::size_t begin = 0, end = 0;  // its bytes in the stream, headers before it included
    std::size_t startCode = 0;       // where its picture start code is
    int codingType = 0;
    int vbvDelay = 0xFFFF;  // 90 kHz
    int slices = 0;
};

// From one sequence header to its end code (or the end of the stream).
struct VbvSequence {
    bool mpeg2 = false;
    std::size_t begin = 0, end = 0;  // end: after its end code, or the end of the stream
    bool ended = false;              // by its end code
    double bitRate = 0;              // bits/s
    double bufferBits = 0;           // vbv_buffer_size
    double frameRate = 0;
    std::vector<VbvPicture> pictures;
};

std::vector<VbvSequence> ParseVideoSequences(const std::string& es);

// What the model finds wrong, one line each; empty when the buffer holds.
std::vector<std::string> CheckVbv(const VbvSequence& s);

// The video elementary streams of a program stream (or of the form-2 sectors
// of a raw Video CD image), one per stream id, in the order they appear.
struct VideoOfStream {
    int streamId = 0;
    std::string bytes;
};
std::vector<VideoOfStream> VideoStreams(const std::string& ps);

// The checks every MPEG output a test keeps must pass: each program stream,
// video stream or raw Video CD image (a folder: every one inside) keeps the
// decoder buffer of its sequence headers, and ffmpeg decodes it without a
// word. Failures are reported to the running test.
void ExpectMpegOutputsSound(const std::filesystem::path& what);

}  // namespace pixvane::test
