#pragma once

// Pieces shared by the audio and video sides of the media layer: the FFmpeg
// headers, cancelling, and error texts. Readers open files without a lock
// of ours: FFmpeg needs none for opening and probing, and a lock would make
// every open wait for the slowest.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <atomic>
#include <string>

namespace pixvane::media {

// Keeps FFmpeg's own log quiet; causes reach callers through our error
// texts. Every reader calls it before its first FFmpeg call.
void QuietMediaLog();

// While alive, readers working on this thread stop (and fail) once *flag
// is set, as they do when their own flag is set. A worker with an abort
// flag puts one around its job; scopes nest.
class MediaCancelScope {
public:
    explicit MediaCancelScope(const std::atomic<bool>* flag);
    ~MediaCancelScope();
    MediaCancelScope(const MediaCancelScope&) = delete;
    MediaCancelScope& operator=(const MediaCancelScope&) = delete;

private:
    const std::atomic<bool>* m_previous;
};

// True when own (if given) or the flag of this thread's innermost scope is set.
bool MediaCancelRequested(const std::atomic<bool>* own = nullptr);

// FFmpeg's text for an error code ("Invalid data found when processing input").
std::string AvErrorText(int error);

// "<path>: <cause>", the form of every error text of this layer.
std::string MediaErrorText(const std::string& path, const std::string& cause);

}  // namespace pixvane::media
