#pragma once

// 32- or 24-bit B, G, R pixels to 4:2:0 planes: BT.601 studio range with
// 14-bit coefficients, chroma from the mean of each 2x2 block (centred, as
// libswscale places 4:2:0 chroma). The vector path gives the same bytes as
// the scalar one; the path follows simdora::ActiveCpuLevel().

#include <cstddef>
#include <cstdint>

namespace pixvane::codec {

struct Yuv420Planes {
    std::uint8_t* y;
    std::uint8_t* u;
    std::uint8_t* v;
    std::ptrdiff_t yStride, uStride, vStride;
};

// top: the top row; stride may be negative. width and height even;
// bytesPerPixel 3 or 4 (the fourth byte is ignored).
void ToYuv420(const std::uint8_t* top, std::ptrdiff_t stride, int width, int height,
              int bytesPerPixel, const Yuv420Planes& out);

}  // namespace pixvane::codec
