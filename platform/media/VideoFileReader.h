#pragma once

// Reads the first video stream of a media file frame by frame, into 32-bit
// B, G, R, A frames (alpha 255) at full or half size, top-down or bottom-up.
// It stands in for the MPEG decoding library, DirectShow and QuickTime.
//
// Frame i is the i-th picture the decoder puts out from the start, in
// presentation order, whatever the GOP structure and whatever timestamps the
// container gives (AVI gives none for most pictures). Opening lists the
// packets of the picture stream: from the container's own index where it is
// complete (MP4/MOV, AVI with idx1), else by reading the packets once without
// decoding, a list kept for the process by file identity. A jump seeks to a
// key frame and counts the pictures out of the decoder from there; stepping
// decodes forward without seeking.
//
// No process-wide lock is taken: FFmpeg opens and probes each context on
// its own. Every read and probe stops once the cancel flag is set.

#include <atomic>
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
        // Set by another thread to stop opening, seeking or decoding; must
        // outlive the reader. A MediaCancelScope of the calling thread works too.
        const std::atomic<bool>* cancel = nullptr;
    };

    VideoFileReader();
    ~VideoFileReader();
    VideoFileReader(const VideoFileReader&) = delete;
    VideoFileReader& operator=(const VideoFileReader&) = delete;

    // Opens the file. A file with sound but no picture opens too (HasVideo
    // false, no frames). False with LastError ("<path>: <cause>") on failure;
    // the cause is "cancelled" when the cancel flag stopped it.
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
    // Pictures the file holds (not the header's claim): packets of the
    // stream from its first key frame on whose data is in the file.
    int FrameCount() const;
    // Frames per second from the stream, else frame count over duration; 0 when unknown.
    double FrameRate() const;
    // Seconds, from the container; where the file holds fewer pictures than
    // its header lists (cut short) or the header cannot be trusted (AVI),
    // the time the pictures present cover. Frame count over rate when
    // nothing tells.
    double Duration() const;
    // Width over height of one sample (pixel); false when the stream does not tell.
    bool SampleAspect(int& num, int& den) const;
    // "mpeg1video", "h264", ...; empty without video.
    std::string CodecName() const;

    // Frame i, decoded as needed: steps forward when the key frame before i
    // lies at or before the frame now held, else seeks. Null when i is out of
    // range, the frame cannot be decoded or the cancel flag is set.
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
