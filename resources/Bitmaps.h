#pragma once

// The program's built-in pictures by number, drawn in code: the sample
// pictures that stand in a slide until the user puts a picture there.
//
//   194  the default sample picture (a landscape under a sun)
//   207  sample slide A of the effect preview (warm colours)
//   208  sample slide B of the effect preview (cool colours)
//   222  a slide that has no media
//   196, 223  the banner and film strip of the start-up windows
//             (StartupPictures.h)
//   173, 182, 183, 206  the album views' placeholders (AlbumPictures.h)
//   900  menu background "Dusk" (night blue to violet, soft lights)
//   901  menu background "Linen" (warm woven cloth)
//   902  menu background "Meadow" (green hills under a pale sky)
//   903  menu background "Slate" (dark stone with a light band)
//
// The menu backgrounds are 800 x 600, the disc-menu frame; the build writes
// them as JPEG files into the templates folder, where the disc menu lists
// its backgrounds.

#include <cstdint>
#include <vector>

namespace pixvane::res {

struct Bitmap {
    int width = 0;
    int height = 0;
    // 0xAARRGGBB, bottom row first, as a device-independent bitmap keeps
    // them (B, G, R, A in memory); every pixel opaque, except around the
    // small slide 183 and in icons.
    std::vector<std::uint32_t> pixels;
};

// False (out emptied) when the library has no picture of that number.
bool LoadBitmap(unsigned id, Bitmap& out);

}  // namespace pixvane::res
