// Windows metafiles through our own metafile player (platform/gdi), without
// the image kit in front.

#include "platform/gdi/MetaFile.h"
#include "tests/fuzz/PictureSeeds.h"

namespace pixvane::fuzz {

void Init() {}

std::vector<Bytes> Seeds() {
    return PictureSeeds("wmf");
}

bool RunOne(const std::uint8_t* data, std::size_t size) {
    return FuzzPlayMetaFile(data, size);
}

}  // namespace pixvane::fuzz
