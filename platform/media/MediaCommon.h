#pragma once

// Pieces shared by the audio and video sides of the media layer: the FFmpeg
// headers, the lock that serialises opening files, and error texts.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <mutex>
#include <string>

namespace pixvane::media {

// Held while a file is opened and probed, so that no two readers of the
// process open files at the same time.
std::mutex& MediaOpenLock();

// FFmpeg's text for an error code ("Invalid data found when processing input").
std::string AvErrorText(int error);

// "<path>: <cause>", the form of every error text of this layer.
std::string MediaErrorText(const std::string& path, const std::string& cause);

}  // namespace pixvane::media
