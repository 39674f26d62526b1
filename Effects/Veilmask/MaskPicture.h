#pragma once

// The grey mask pictures of the library: the built-in ones drawn in code and
// the files of the mask folder decoded.

#include <cstdint>
#include <string>
#include <vector>

namespace veilmask {

// 8-bit grey levels, rows top-down without padding.
struct GreyPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// The built-in mask numbers in the order the library lists them.
const std::vector<int>& BuiltInMasks();
// Draws built-in mask number (105 ..); false for a number without a picture.
bool DrawBuiltInMask(int number, GreyPicture& out);

// A JPEG, GIF or BMP picture (told by its first bytes) as grey levels, each
// colour taken as its nearest grey. False with a reason when the data is not
// such a picture or is damaged.
bool DecodeMaskPicture(const std::vector<std::uint8_t>& data, GreyPicture& out,
                       std::string& reason);

}  // namespace veilmask
