// Windows metafiles through our own metafile player (platform/gdi), without
// the image kit in front. Not built yet: see the WMF line in CMakeLists.txt.

#include "tests/fuzz/PictureSeeds.h"

namespace pixvane::fuzz {

void Init() {}

std::vector<Bytes> Seeds() {
    return PictureSeeds("wmf");
}

bool RunOne(const std::uint8_t* data, std::size_t size) {
    // WIRE HERE: return the player's fuzz entry point on (data, size); true
    // when the bytes played as a metafile.
    (void)data;
    (void)size;
    return false;
}

}  // namespace pixvane::fuzz
