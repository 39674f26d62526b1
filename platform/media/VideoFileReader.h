#pragma once

// Reads the first video stream of a media file frame by frame, into 32-bit
// B, G, R, A frames (alpha 255) at full or half size, top-down or bottom-up.
// It stands in for the MPEG decoding library, DirectShow and QuickTime.
//
// Frame i is the i-th picture of the stream in presentation order, whatever
// the GOP structure: opening the file indexes every packet (no decoding), a
// jump seeks to the key frame before the target and decodes forward, and
// stepping decodes forward without seeking.

#include <cstdint>
#include <memory>
#include <string>

namespace pixvane::media {

class VideoFileReader {
public:
    struct Options {
        bool halfSize = false;  // decode to (width / 2) x (height / 2)
        bool bottomUp = false;  // lowest address = bottom row; stride negative
        int threads = 1;        // decoder threads; 0 lets FFmpeg choose
    };

    VideoFileReader();
    ~VideoFileReader();
    VideoFileReader(const VideoFileReader&) = delete;
    VideoFileReader& operator=(const VideoFileReader&) = delete;

    // Opens the file. A file with sound but no picture opens too (HasVideo
    // false, no frames). False with LastError ("<path>: <cause>") on failure.
    bool Open(const std::string& path, const Options& options);
    bool Open(const std::string& path) { return Open(path, Options{}); }
    void Close();
    bool IsOpen() const;
    const std::string& LastError() const;

    bool HasVideo() const;
    bool HasAudio() const;
    // A sound stream the container has not switched off (QuickTime-format
    // files mark disabled tracks; elsewhere the same as HasAudio).
    bool HasEnabledAudio() const;
    // Picture size of the stream, and of the frames handed out (halved or not).
    int SourceWidth() const;
    int SourceHeight() const;
    int Width() const;
    int Height() const;
    // Pictures found in the stream while indexing (not the header's claim).
    int FrameCount() const;
    // Frames per second from the stream, else frame count over duration; 0 when unknown.
    double FrameRate() const;
    // Seconds, from the container; frame count over rate when it does not tell.
    double Duration() const;
    // Width over height of one sample (pixel); false when the stream does not tell.
    bool SampleAspect(int& num, int& den) const;
    // "mpeg1video", "h264", ...; empty without video.
    std::string CodecName() const;

    // Frame i, decoded as needed: steps forward when the key frame before i
    // lies at or before the frame now held, else seeks. Null when i is out of
    // range or the frame cannot be decoded.
    const std::uint8_t* GetFrame(int index, int& stride);
    // Decodes the next frame in presentation order; false at the end.
    bool Step();
    // Decodes forward up to index without seeking (index at or before the
    // frame held does nothing); true when index is then the frame held.
    bool StepTo(int index);
    // Seeks to the key frame before index and decodes forward up to it.
    bool SeekTo(int index);
    // Changes the frames handed out from now on; the frame held is dropped.
    bool SetOutput(bool halfSize, bool bottomUp);
    // The frame now held (-1 for none) and its pixels (lowest address).
    int Current() const;
    const std::uint8_t* Pixels(int& stride) const;

    // Seeks done since Open (tests check that stepping never seeks).
    int SeekCount() const;

private:
    struct State;
    std::unique_ptr<State> m;
};

}  // namespace pixvane::media
