#include "platform/media/MediaCommon.h"

namespace pixvane::media {

std::mutex& MediaOpenLock() {
    static std::mutex lock;
    // Causes reach callers through our error texts; FFmpeg's own log stays quiet.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    (void)quiet;
    return lock;
}

std::string AvErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(error, text, sizeof text) < 0)
        return "error " + std::to_string(error);
    return text;
}

std::string MediaErrorText(const std::string& path, const std::string& cause) {
    return path + ": " + cause;
}

}  // namespace pixvane::media
