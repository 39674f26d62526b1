/*
 * Holds the calling thread's cancel flag and turns FFmpeg error codes into text. Scopes save and
 * restore the thread's flag pointer like a stack, and the cancel check reads it beside the
 * caller's own flag.
 */
#include "platform/media/MediaCommon.h"

namespace pixvane::media {

namespace {

thread_local const std::atomic<bool>* t_cancel = nullptr;

}  // namespace

void QuietMediaLog() {
    // A static initialiser runs once, even when several threads arrive together.
    static const bool quiet = [] {
        // Not even FATAL: decoders log damaged input at that level.
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
}

MediaCancelScope::MediaCancelScope(const std::atomic<bool>* flag) : m_previous(t_cancel) {
    t_cancel = flag;
}

MediaCancelScope::~MediaCancelScope() {
    t_cancel = m_previous;
}

bool MediaCancelRequested(const std::atomic<bool>* own) {
    return (own && own->load(std::memory_order_relaxed)) ||
           (t_cancel && t_cancel->load(std::memory_order_relaxed));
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
