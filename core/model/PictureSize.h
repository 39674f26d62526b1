#pragma once

#include <string>

namespace pixvane::model {

// The pixel size of a picture file from its header; false when the file
// cannot be read as a picture. (The picture reader takes this over.)
bool GetPictureFileSize(const std::string& path, int& width, int& height);

}  // namespace pixvane::model
