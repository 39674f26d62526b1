#pragma once

#include <string>
#include <vector>

#include "tests/fuzz/Fuzz.h"

namespace pixvane::fuzz {

struct PictureSeed {
    std::string format;  // jpeg, png, gif, tiff, eps, bmp, pcx, tga, pgm, pict, wmf
    Bytes bytes;
};

// One or more small valid pictures of every format.
std::vector<PictureSeed> PictureSeeds();
// Those of one format.
std::vector<Bytes> PictureSeeds(const std::string& format);

}  // namespace pixvane::fuzz
