#pragma once

// Reads the first sound stream of a media file as interleaved PCM: 16-bit
// signed, or 8-bit unsigned for files stored that way. It stands in for the
// media conversion library's reader, the MPEG decoding library and the movie
// audio extraction: the file's own format, or a requested rate and depth.

#include <cstdint>
#include <memory>
#include <string>

namespace pixvane::media {

class AudioFileReader {
public:
    AudioFileReader();
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    // Opens the file's first sound stream. With mpegAudioOnly the stream must
    // be MPEG audio (layers 1 to 3); HadOtherStreams then tells whether the
    // file held any stream at all. False with LastError set on failure.
    bool Open(const std::string& path, bool mpegAudioOnly = false);
    void Close();
    bool IsOpen() const;
    const std::string& LastError() const;
    bool HadOtherStreams() const;

    // The stream's own format; the depth is 8 for unsigned 8-bit streams, else 16.
    int FileRate() const;
    int Channels() const;
    int FileBits() const;
    // Frames at the file's rate.
    std::int64_t FileLength() const;

    // Output rate and depth (8 or 16); 0 keeps the file's own. The channel
    // count is always the file's. Moves back to the start.
    bool SetOutputFormat(int rate, int bits);
    int OutRate() const;
    int OutBits() const;
    int BlockAlign() const;
    // Frames at the output rate.
    std::int64_t Length() const;

    // Moves to an output frame; false when the file cannot be moved there.
    bool Seek(std::int64_t frame);
    std::int64_t Position() const;

    // Up to count frames; the buffer stays valid until the next call of any
    // operation. Null with count 0 at the end of the data.
    const std::uint8_t* Read(int& count);

private:
    struct State;
    std::unique_ptr<State> m;
};

}  // namespace pixvane::media
