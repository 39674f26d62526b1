/*
 * Fills, resizes, lightens, level-stretches, rotates and mirrors 32-bit pictures, mostly by
 * handing whole blocks of rows to IPP-style primitives. Filters that write a second picture first
 * bring it to the needed size and depth, and keep it if it already fits. The light filters share
 * one add-or-subtract helper, and the letterboxing resize runs the fill filter before it scales.
 * Bulk calls walk rows in memory order, while per-pixel loops go through GetLine.
 */
#include "media/filter/Filters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "Simdora/CPU.h"
#include "imagekit/TextException.h"

namespace {

// The lowest-address row and a positive step: the primitives then walk the
// rows in memory order.
std::uint8_t* memRows(PLBmp* bmp, int* step) {
    *step = bmp->GetBytesPerLine();
    return bmp->GetLowestRow();
}

IppiSize sizeOf(const PLBmp* bmp) {
    return IppiSize{bmp->GetWidth(), bmp->GetHeight()};
}

void need32(const PLBmp* bmp) {
    if (bmp->GetBitsPerPixel() != 32)
        throw PLTextException(PL_ERRFORMAT_NOT_SUPPORTED, "Filter needs a 32-bit picture.\n");
}

// A destination that already fits is kept with whichever row order it has, so its orientation can
// differ from the source's.
void make32Like(const PLBmp* source, PLBmp* destination) {
    if (destination->GetWidth() != source->GetWidth() ||
        destination->GetHeight() != source->GetHeight() || destination->GetBitsPerPixel() != 32)
        destination->Create(source->GetWidth(), source->GetHeight(), 32, source->HasAlpha());
}

void addOrSub(const PLBmp* src, PLBmp* dst, std::uint8_t m, bool add) {
    // The zero for the fourth channel keeps alpha as it was. The primitives saturate: 250 + 20
    // gives 255, and 10 - 20 gives 0.
    const Ipp8u value[4] = {m, m, m, 0};
    int sstep, dstep;
    const std::uint8_t* s = memRows(const_cast<PLBmp*>(src), &sstep);
    std::uint8_t* d = memRows(dst, &dstep);
    // One call over memory order pairs the right rows only when both pictures run the same way;
    // otherwise the top of one would land on the bottom of the other, so the loop below pairs rows
    // by number.
    if (src->IsBottomUp() == dst->IsBottomUp()) {
        if (add)
            CCPU::ippiAddC_8u_C4RSfs(s, sstep, value, d, dstep, sizeOf(src), 0);
        else
            CCPU::ippiSubC_8u_C4RSfs(s, sstep, value, d, dstep, sizeOf(src), 0);
        return;
    }
    for (int y = 0; y < src->GetHeight(); ++y) {
        const IppiSize row{src->GetWidth(), 1};
        if (add)
            CCPU::ippiAddC_8u_C4RSfs(src->GetLine(y), sstep, value, dst->GetLine(y), dstep, row, 0);
        else
            CCPU::ippiSubC_8u_C4RSfs(src->GetLine(y), sstep, value, dst->GetLine(y), dstep, row, 0);
    }
}

}  // namespace

PLFilterFill2::PLFilterFill2(COLORREF colour)
    : m_Blue(std::uint8_t(colour >> 16)),
      m_Green(std::uint8_t(colour >> 8)),
      m_Red(std::uint8_t(colour)) {}

void PLFilterFill2::ApplyInPlace(PLBmp* bmp) const {
    need32(bmp);
    const Ipp8u value[3] = {m_Blue, m_Green, m_Red};
    int step;
    std::uint8_t* p = memRows(bmp, &step);
    CCPU::ippiSet_8u_AC4R(value, p, step, sizeOf(bmp));
}

PLFilterResize2::PLFilterResize2(int width, int height, bool letterbox, COLORREF border)
    : m_Width(width), m_Height(height), m_bLetterbox(letterbox), m_Border(border) {}

void PLFilterResize2::Apply(PLBmp* source, PLBmp* destination) const {
    PLAnyBmp converted;
    // The 32-bit copy lives at function scope because source points to it until the resize is
    // done; the caller's picture is not converted.
    if (source->GetBitsPerPixel() != 32) {
        converted.CreateCopy(*source, 32);
        source = &converted;
    }
    if (destination->GetWidth() != m_Width || destination->GetHeight() != m_Height ||
        destination->GetBitsPerPixel() != 32)
        destination->Create(m_Width, m_Height, 32, source->HasAlpha());
    const int W = source->GetWidth(), H = source->GetHeight();
    int tw = m_Width, th = m_Height, x0 = 0, y0 = 0;
    if (m_bLetterbox) {
        PLFilterFill2(m_Border).ApplyInPlace(destination);
        // The smaller ratio makes the whole picture fit. A 400x200 source in a 100x100 target
        // gives f = min(0.5, 0.25) = 0.25, so 100x50 pixels placed at x0 = 0, y0 = 25.
        const double f = std::min(double(m_Height) / H, double(m_Width) / W);
        tw = int(W * f);
        th = int(H * f);
        x0 = (m_Width - tw) / 2;
        y0 = (m_Height - th) / 2;
    }
    // Truncation can leave nothing to draw: 1000x2 into 100x100 gives f = 0.1 and th = 0, and the
    // result is the border colour alone.
    if (tw <= 0 || th <= 0)
        return;
    int sstep, dstep;
    const std::uint8_t* s = memRows(source, &sstep);
    std::uint8_t* d = memRows(destination, &dstep) + std::ptrdiff_t(y0) * dstep + 4 * x0;
    CCPU::ippiResize_8u_AC4R(s, IppiSize{W, H}, sstep, IppiRect{0, 0, W, H}, d, dstep,
                             IppiSize{tw, th}, double(tw) / W, double(th) / H, IPPI_INTER_LINEAR);
}

// An offset of -40 is stored as magnitude 40 with m_bAdd false, and 300 is cut to 255. Zero
// subtracts nothing.
PLFilterLight::PLFilterLight(int offset)
    : m_Magnitude(std::uint8_t(std::min(std::abs(offset), 255))), m_bAdd(offset > 0) {}

void PLFilterLight::Apply(PLBmp* source, PLBmp* destination) const {
    need32(source);
    if (destination != source)
        make32Like(source, destination);
    addOrSub(source, destination, m_Magnitude, m_bAdd);
}

PLFilterContLight::PLFilterContLight(double contrast, std::uint8_t offset, int lightness)
    : PLFilterContrast(contrast, offset),
      m_Magnitude(std::uint8_t(std::min(std::abs(lightness), 255))),
      m_bAdd(lightness > 0) {}

// The contrast result is clamped to bytes before the lightness step, which then works in place on
// the destination.
void PLFilterContLight::Apply(PLBmp* source, PLBmp* destination) const {
    PLFilterContrast::Apply(source, destination);
    addOrSub(destination, destination, m_Magnitude, m_bAdd);
}

void PLFilterAutoLev::ApplyInPlace(PLBmp* bmp) const {
    need32(bmp);
    const int w = bmp->GetWidth(), h = bmp->GetHeight();
    Ipp32s bins[3][255];
    Ipp32s* hist[3] = {bins[0], bins[1], bins[2]};
    int levels[3] = {256, 256, 256};
    Ipp32s lower[3] = {0, 0, 0}, upper[3] = {256, 256, 256};
    int step;
    std::uint8_t* p = memRows(bmp, &step);
    if (CCPU::ippiHistogramEven_8u_AC4R(p, step, sizeOf(bmp), hist, levels, lower, upper) != 0)
        return;
    // 64-bit arithmetic, because the products with 100 and 99 below would overflow an int at about
    // 21 million pixels.
    const long long count = static_cast<long long>(w) * h;
    int low[3], high[3];
    // Finds, per channel, the values where the running count reaches 1% and 99% of the pixels.
    // With 1000 pixels, low is the first value with 10 at or below it, and high the first with
    // 990.
    for (int c = 0; c < 3; ++c) {
        long long total = 0;
        low[c] = -1;
        high[c] = -1;
        for (int v = 0; v < 255; ++v) {
            total += bins[c][v];
            if (low[c] < 0 && total * 100 >= count)
                low[c] = v;
            if (high[c] < 0 && total * 100 >= count * 99)
                high[c] = v;
        }
        // If the bins hold too few pixels to reach 1%, 99% is not reached either, and the range 0
        // to 255 leaves the channel unchanged.
        if (low[c] < 0)
            low[c] = 0;
        if (high[c] < 0)
            high[c] = 255;
        // Equal ends would divide by zero below. No pixel has been written yet, so one flat
        // channel leaves the whole picture as it was.
        if (low[c] == high[c])
            return;
    }
    std::uint8_t table[3][256];
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) {
            // Stretches low..high to 0..255. With low 50 and high 200, 125 becomes 75 * 255 / 150
            // = 127, 30 becomes 0, and 220 gives 289, cut to 255.
            const int shifted = std::max(v - low[c], 0);
            table[c][v] = std::uint8_t(std::min(255, shifted * 255 / (high[c] - low[c])));
        }
    for (int y = 0; y < h; ++y) {
        std::uint8_t* q = bmp->GetLine(y);
        for (int x = 0; x < w; ++x, q += 4) {
            q[0] = table[0][q[0]];
            q[1] = table[1][q[1]];
            q[2] = table[2][q[2]];
        }
    }
}

// The double remainder brings negative angles into 0..359: -90 becomes 270.
PLFilterRotateFlip::PLFilterRotateFlip(int angle, bool mirrorLeftRight, bool mirrorTopBottom)
    : m_Angle(((angle % 360) + 360) % 360),
      m_Mirror(mirrorLeftRight   ? 1
               : mirrorTopBottom ? 2
                                 : 0) {
    // Folding both mirrors into the angle leaves one mirror at most for RotateFlip; 90 with both
    // becomes 270 with none.
    if (mirrorLeftRight && mirrorTopBottom) {
        m_Angle = (m_Angle + 180) % 360;
        m_Mirror = 0;
    }
}

void PLFilterRotateFlip::Apply(PLBmp* source, PLBmp* destination) const {
    RotateFlip(source, destination);
}

void PLFilterRotateFlip::RotateFlip(PLBmp* source, PLBmp* destination) const {
    // The turn comes first, so the mirror acts on the axes of the turned picture. Angles other
    // than these three only copy.
    if (m_Angle == 90 || m_Angle == 180 || m_Angle == 270)
        PLFilterRotate(m_Angle).Apply(source, destination);
    else
        destination->CreateCopy(*source);
    need32(destination);
    const int w = destination->GetWidth(), h = destination->GetHeight();
    if (m_Mirror == 1) {
        for (int y = 0; y < h; ++y) {
            // Swapping whole 32-bit pixels keeps each alpha with its colour.
            auto* row = reinterpret_cast<std::uint32_t*>(destination->GetLine(y));
            std::reverse(row, row + w);
        }
    } else if (m_Mirror == 2) {
        std::vector<std::uint8_t> temp(std::size_t(w) * 4);
        // Stops at h / 2, since going further would swap the rows back; the middle row of an odd
        // height stays.
        for (int y = 0; y < h / 2; ++y) {
            std::uint8_t* a = destination->GetLine(y);
            std::uint8_t* b = destination->GetLine(h - 1 - y);
            std::memcpy(temp.data(), a, temp.size());
            std::memcpy(a, b, temp.size());
            std::memcpy(b, temp.data(), temp.size());
        }
    }
}
