/*
 * Answers size and duration queries from the decoder's file information, treating a missing result
 * or a count or size that is not positive as failure.
 */
#include "core/model/PictureSize.h"

#include "media/picture/AnyDecoder.h"
#include "media/video/VideoReaders.h"

namespace pixvane::model {

// Both come from the reader's per-file facts cache.

bool GetPictureFileSize(const std::string& path, int& width, int& height) {
    auto info = PLAnyDecoder::GetInfo(path.c_str());
    // On failure width and height keep the caller's values, whereas GetVideoFileInfo zeroes its
    // outputs.
    if (!info || info->m_Width <= 0 || info->m_Height <= 0)
        return false;
    width = info->m_Width;
    height = info->m_Height;
    return true;
}

bool GetVideoFileInfo(const std::string& path, double& duration, int& frames) {
    duration = 0;
    frames = 0;
    RegisterVideoReaders();
    auto info = PLAnyDecoder::GetInfo(path.c_str());
    if (!info || info->m_FrameCount <= 0)
        return false;
    duration = info->m_Duration;
    frames = info->m_FrameCount;
    return true;
}

}  // namespace pixvane::model
