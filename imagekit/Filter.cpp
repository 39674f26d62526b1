/*
 * Filters read one bitmap and write the result into another, or replace a bitmap's own pixels. The
 * base class builds the in-place form from the two-bitmap form and the reverse, so a filter
 * supplies one and inherits the other. Contrast maps colour bytes through a table, and rotation
 * moves whole pixels to computed places; both throw on pictures that are not 32-bit.
 */
#include "imagekit/Filter.h"

#include <algorithm>
#include <cstring>

#include "imagekit/TextException.h"

void PLFilter::ApplyInPlace(PLBmp* bmp) const {
    // The result goes to a temporary first, because Apply may recreate its destination before it
    // has read the source.
    PLAnyBmp temp;
    Apply(bmp, &temp);
    bmp->CreateCopy(temp);
}

void PLFilter::Apply(PLBmp* source, PLBmp* destination) const {
    destination->CreateCopy(*source);
    ApplyInPlace(destination);
}

void PLFilterContrast::Apply(PLBmp* source, PLBmp* destination) const {
    if (source->GetBitsPerPixel() != 32)
        throw PLTextException(PL_ERRFORMAT_NOT_SUPPORTED, "Contrast needs a 32-bit picture.\n");
    // When both are the same bitmap, Create is skipped so that the pixels still to be read
    // survive.
    if (destination != source)
        destination->Create(source->GetBmpInfo());
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        const double r = 125.0 + m_Contrast * (v + m_Offset - 250.0);
        // With contrast 2 and offset 125, v = 200 gives 125 + 2 * 75 = 275, which is stored as
        // 255.
        table[v] = std::uint8_t(std::clamp(static_cast<int>(r), 0, 255));
    }
    for (int y = 0; y < source->GetHeight(); ++y) {
        const std::uint8_t* s = source->GetLine(y);
        std::uint8_t* d = destination->GetLine(y);
        for (int x = 0; x < source->GetWidth(); ++x, s += 4, d += 4) {
            d[0] = table[s[0]];
            d[1] = table[s[1]];
            d[2] = table[s[2]];
            d[3] = s[3];
        }
    }
}

void PLFilterRotate::Apply(PLBmp* source, PLBmp* destination) const {
    if (source->GetBitsPerPixel() != 32)
        throw PLTextException(PL_ERRFORMAT_NOT_SUPPORTED, "Rotation needs a 32-bit picture.\n");
    const int w = source->GetWidth(), h = source->GetHeight();
    const bool quarter = m_Angle == 90 || m_Angle == 270;
    PLBmpInfo info = source->GetBmpInfo();
    if (quarter)
        std::swap(info.m_Width, info.m_Height);
    destination->Create(info);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* s = reinterpret_cast<const std::uint32_t*>(source->GetLine(y));
        for (int x = 0; x < w; ++x) {
            int dx, dy;
            switch (m_Angle) {
                case 90:
                    // In a picture 3 wide and 2 high, the top left pixel goes to x = 1, y = 0, the
                    // top right corner of the turned one.
                    dx = h - 1 - y;
                    dy = x;
                    break;
                case 180:
                    dx = w - 1 - x;
                    dy = h - 1 - y;
                    break;
                case 270:
                    dx = y;
                    dy = w - 1 - x;
                    break;
                default:
                    dx = x;
                    dy = y;
                    break;
            }
            std::memcpy(destination->GetLine(dy) + 4 * dx, &s[x], 4);
        }
    }
}
