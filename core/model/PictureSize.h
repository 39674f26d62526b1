#pragma once

#include <string>

namespace pixvane::model {

// The pixel size of a picture file from its header; false when the file
// cannot be read as a picture.
bool GetPictureFileSize(const std::string& path, int& width, int& height);

// Duration in seconds and frame count of a video clip, remembered per file
// version; false (both 0) when the file cannot be read as a clip.
bool GetVideoFileInfo(const std::string& path, double& duration, int& frames);

}  // namespace pixvane::model
