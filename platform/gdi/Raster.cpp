/*
 * Draws fills, patterns, glyph masks, pixel copies and paths in two ways: ImageRaster writes them
 * at once into the memory of a 32- or 24-bit QImage, while RecordRaster turns each call into a
 * closure to run later on another raster. ImageRaster cuts a drawing to its bounds and the clip
 * passed in, adds the offset to reach image pixels and, for a bottom-up image, flips the row. A
 * recorded call holds copies or shared references of what it draws, so it can outlive the caller's
 * arguments. Replay runs the kept calls in order and empties the list.
 */
#include "platform/gdi/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QPainter>

#include "platform/gdi/Font.h"

namespace {

constexpr DWORD kSrcCopy = 0x00CC0020, kSrcPaint = 0x00EE0086, kSrcAnd = 0x008800C6,
                kSrcInvert = 0x00660046, kSrcErase = 0x00440328, kNotSrcCopy = 0x00330008;

// 0x00RRGGBB in the pixel's own order from a COLORREF (0x00BBGGRR).
inline std::uint32_t PixelOf(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Works on all 32 bits, so the top byte of the result means nothing: R2_NOTCOPYPEN turns pen
// 0x00FF0000 into 0xFF00FFFF. Callers keep the low 24 bits and set the alpha themselves.
inline std::uint32_t Mix(int mix, std::uint32_t pen, std::uint32_t dst) {
    switch (mix) {
        case R2_BLACK:
            return 0;
        case R2_NOTMERGEPEN:
            return ~(pen | dst);
        case R2_MASKNOTPEN:
            return ~pen & dst;
        case R2_NOTCOPYPEN:
            return ~pen;
        case R2_MASKPENNOT:
            return pen & ~dst;
        case R2_NOT:
            return ~dst;
        case R2_XORPEN:
            return pen ^ dst;
        case R2_NOTMASKPEN:
            return ~(pen & dst);
        case R2_MASKPEN:
            return pen & dst;
        case R2_NOTXORPEN:
            return ~(pen ^ dst);
        case R2_NOP:
            return dst;
        case R2_MERGENOTPEN:
            return ~pen | dst;
        case R2_MERGEPENNOT:
            return pen | ~dst;
        case R2_MERGEPEN:
            return pen | dst;
        case R2_WHITE:
            return 0xFFFFFF;
        default:  // R2_COPYPEN
            return pen;
    }
}

// As with Mix, the caller must mask off the top byte. A code not listed here acts as a plain copy
// of the source.
inline std::uint32_t Rop(DWORD rop, std::uint32_t src, std::uint32_t dst) {
    switch (rop) {
        case kSrcPaint:
            return src | dst;
        case kSrcAnd:
            return src & dst;
        case kSrcInvert:
            return src ^ dst;
        case kSrcErase:
            return src & ~dst;
        case kNotSrcCopy:
            return ~src;
        default:
            return src;
    }
}

// A 3-byte pixel gets alpha 255, so the blending code can treat it like an opaque 32-bit one:
// bytes 0x10 0x20 0x30 load as 0xFF302010.
inline std::uint32_t Load(const std::uint8_t* px, int bytes) {
    if (bytes == 4) {
        std::uint32_t v;
        std::memcpy(&v, px, 4);
        return v;
    }
    return std::uint32_t(px[0]) | (std::uint32_t(px[1]) << 8) | (std::uint32_t(px[2]) << 16) |
           0xFF000000u;
}

// The alpha in v is dropped when the pixel has three bytes.
inline void Store(std::uint8_t* px, int bytes, std::uint32_t v) {
    if (bytes == 4) {
        std::memcpy(px, &v, 4);
        return;
    }
    px[0] = std::uint8_t(v);
    px[1] = std::uint8_t(v >> 8);
    px[2] = std::uint8_t(v >> 16);
}

// The rectangles of clip meeting area, each once.
template <class F>
void ForEach(const QRect& area, const QRegion& clip, F&& f) {
    if (area.isEmpty())
        return;
    if (clip.rectCount() == 1) {
        const QRect r = area & clip.boundingRect();
        if (!r.isEmpty())
            f(r);
        return;
    }
    // This also ends the call for an empty region, whose bounding rectangle meets nothing: an
    // empty clip draws nothing, rather than everything.
    if (!clip.boundingRect().intersects(area))
        return;
    for (const QRect& c : clip) {
        const QRect r = area & c;
        if (!r.isEmpty())
            f(r);
    }
}

// Source pixels as 0xAARRGGBB, premultiplied.
struct SourceRows {
    const QImage& image;
    bool bottomUp;
    // 4 or 3, as Copy converts any format that Direct refuses to a 32-bit one.
    int bytes;
    const std::uint8_t* row(int y) const {
        return image.constScanLine(bottomUp ? image.height() - 1 - y : y);
    }
    std::uint32_t at(const std::uint8_t* row, int x) const {
        return bytes == 4 ? reinterpret_cast<const std::uint32_t*>(row)[x]
                          : Load(row + std::size_t(x) * 3, 3);
    }
};

// Four pixels at a time, as GCC at -O2 leaves these loops scalar.
using Pixels4 = std::uint32_t __attribute__((vector_size(16)));

// With n = 10 this writes two groups of four and then two single pixels. memcpy is used because
// out need not lie on a 16-byte boundary.
void FillRow(std::uint32_t* out, std::uint32_t v, int n) {
    const Pixels4 four = {v, v, v, v};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        std::memcpy(out + i, &four, sizeof four);
    for (; i < n; ++i)
        out[i] = v;
}

// Pixels copied and made opaque; the rows never overlap (a copy within one
// picture reads a copy of it).
void OpaqueRow(std::uint32_t* __restrict out, const std::uint32_t* __restrict in, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        Pixels4 four;
        std::memcpy(&four, in + i, sizeof four);
        four |= 0xFF000000u;
        std::memcpy(out + i, &four, sizeof four);
    }
    for (; i < n; ++i)
        out[i] = in[i] | 0xFF000000u;
}

// Formats a source is read in directly; others are converted first.
bool Direct(QImage::Format f) {
    return f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGB32 ||
           f == QImage::Format_BGR888;
}

}  // namespace

PixelRaster::~PixelRaster() = default;

// The bounds are the image moved by minus the offset: a 100 by 50 image with offset (10, 5) covers
// x from -10 to 89 and y from -5 to 44. Adding the offset to a point inside them gives its image
// pixel.
ImageRaster::ImageRaster(QImage image, bool bottomUp, QPoint offset, double scale, QRegion clip,
                         bool opaque)
    : PixelRaster(scale),
      m_image(std::move(image)),
      m_bottomUp(bottomUp),
      m_offset(offset),
      m_bounds(QRect(QPoint(0, 0), m_image.size()).translated(-offset)),
      m_clip(clip & m_bounds),
      m_opaque(opaque),
      m_bytes(m_image.depth() / 8) {}

// y is an image row with the offset already added. Nothing is checked here, so callers must first
// cut their area to m_bounds. constBits() matters too: bits() would detach a shared QImage, and
// the drawing would land in a private copy.
std::uint8_t* ImageRaster::row(int y) const {
    // The image wraps memory it does not own: writing through it is meant.
    auto* bits = const_cast<std::uint8_t*>(m_image.constBits());
    const int memory = m_bottomUp ? m_image.height() - 1 - y : y;
    return bits + std::size_t(memory) * m_image.bytesPerLine();
}

// Each branch forces the alpha byte to 255, so a filled pixel ends up opaque whatever the mix did
// to it. The first three branches are shortcuts for 32-bit pixels and give the same result as the
// general loop.
void ImageRaster::Fill(const QRect& area, COLORREF colour, int mix, const QRegion& clip) {
    const std::uint32_t pen = PixelOf(colour);
    const int bytes = m_bytes;
    // Cutting to m_bounds is what keeps the writes inside the image, since clip may reach beyond
    // it.
    ForEach(area & m_bounds, clip, [&](const QRect& r) {
        const int x0 = r.left() + m_offset.x(), n = r.width();
        for (int y = r.top(); y <= r.bottom(); ++y) {
            std::uint8_t* p = row(y + m_offset.y()) + std::size_t(x0) * bytes;
            if (mix == R2_COPYPEN && bytes == 4) {
                FillRow(reinterpret_cast<std::uint32_t*>(p), pen | 0xFF000000u, n);
            } else if (mix == R2_XORPEN && bytes == 4) {
                auto* q = reinterpret_cast<std::uint32_t*>(p);
                for (int i = 0; i < n; ++i)
                    q[i] = (q[i] ^ pen) | 0xFF000000u;
            } else if (mix == R2_NOT && bytes == 4) {
                // Inverting 0xFF102030 gives 0x00EFDFCF, so the alpha has to be put back.
                auto* q = reinterpret_cast<std::uint32_t*>(p);
                for (int i = 0; i < n; ++i)
                    q[i] = ~q[i] | 0xFF000000u;
            } else {
                for (int i = 0; i < n; ++i, p += bytes)
                    Store(p, bytes, (Mix(mix, pen, Load(p, bytes)) & 0xFFFFFF) | 0xFF000000u);
            }
        }
    });
}

// The pattern is looked up by coordinates counted from the raster's origin, not from the corner of
// area, so neighbouring fills continue one another without a seam.
void ImageRaster::FillPattern(const QRect& area,
                              const std::shared_ptr<const RasterPattern>& pattern, int mix,
                              const QRegion& clip) {
    if (!pattern || pattern->width <= 0 || pattern->height <= 0)
        return;
    const int bytes = m_bytes;
    // At a scale of 1.5 the physical columns 0, 1, 2 and 3 belong to the logical columns 0, 1, 1
    // and 2. The half takes the centre of the pixel, and floor keeps small negative positions from
    // being rounded up to 0.
    const double s = m_scale;
    // The logical pixel a physical one belongs to.
    auto logical = [s](int p) { return int(std::floor((p + 0.5) / s)); };
    ForEach(area & m_bounds, clip, [&](const QRect& r) {
        // The columns are worked out once per rectangle, so the division is not repeated on every
        // row.
        std::vector<int> lx(std::size_t(r.width()));
        for (int i = 0; i < r.width(); ++i)
            lx[std::size_t(i)] = logical(r.left() + i);
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const int ly = logical(y);
            std::uint8_t* p = row(y + m_offset.y()) + std::size_t(r.left() + m_offset.x()) * bytes;
            for (int i = 0; i < r.width(); ++i, p += bytes) {
                const std::uint32_t pen = PixelOf(pattern->at(lx[std::size_t(i)], ly));
                Store(p, bytes, (Mix(mix, pen, Load(p, bytes)) & 0xFFFFFF) | 0xFF000000u);
            }
        }
    });
}

void ImageRaster::Glyph(const std::shared_ptr<const GlyphMask>& shared, int x, int y,
                        COLORREF colour, const QRegion& clip) {
    if (!shared || shared->width <= 0)
        return;
    const GlyphMask& mask = *shared;
    // The mask's own left and top place its bitmap relative to the glyph position x, y.
    const QRect area(x + mask.left, y + mask.top, mask.width, mask.height);
    const std::uint8_t bgr[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
    const int bytes = m_bytes;
    ForEach(area & m_bounds, clip, [&](const QRect& r) {
        for (int py = r.top(); py <= r.bottom(); ++py) {
            // Coverage is one byte per pixel in rows of mask.width bytes. It is indexed from area
            // and not from r, because a clipped rectangle may start in the middle of the glyph.
            const std::uint8_t* cover =
                mask.alpha.data() + std::size_t(py - area.top()) * mask.width;
            std::uint8_t* line = row(py + m_offset.y());
            for (int px = r.left(); px <= r.right(); ++px) {
                const unsigned a = cover[px - area.left()];
                if (!a)
                    continue;
                std::uint8_t* d = line + std::size_t(px + m_offset.x()) * bytes;
                if (a == 255) {
                    d[0] = bgr[0];
                    d[1] = bgr[1];
                    d[2] = bgr[2];
                    if (bytes == 4)
                        d[3] = 255;
                    continue;
                }
                // Source-over of an opaque colour at coverage a.
                const unsigned keep = 255 - a;
                // Adding 128 and folding the high byte back in divides by 255 with rounding,
                // without a division. White over black at a = 128 gives v = 32640 + 128 = 32768,
                // and the result is 128.
                auto mix = [&](unsigned src, unsigned dst) {
                    const unsigned v = src * a + dst * keep + 128;
                    return std::uint8_t((v + (v >> 8)) >> 8);
                };
                d[0] = mix(bgr[0], d[0]);
                d[1] = mix(bgr[1], d[1]);
                d[2] = mix(bgr[2], d[2]);
                // The alpha is blended as a colour of 255, so an opaque target stays opaque and a
                // transparent one gains the glyph's coverage.
                if (bytes == 4)
                    d[3] = mix(255, d[3]);
            }
        }
    });
}

namespace {

// The weights of a box filter from n source pixels onto m target pixels:
// per target pixel, the first source pixel and each one's share of it.
struct Box {
    std::vector<int> first;
    std::vector<std::vector<float>> weights;
};

// Three source pixels onto two targets make a step of 1.5: target 0 takes pixel 0 at 2/3 and pixel
// 1 at 1/3, target 1 takes pixel 1 at 1/3 and pixel 2 at 2/3. Apart from rounding, the shares of
// one target add up to 1. When enlarging, the step is below 1 and a target takes one pixel or a
// mix of two. m must not be 0, which Copy ensures by returning early on empty rectangles.
Box BoxWeights(int n, int m) {
    Box box;
    box.first.resize(std::size_t(m));
    box.weights.resize(std::size_t(m));
    const double step = double(n) / m;
    for (int i = 0; i < m; ++i) {
        const double a = i * step, b = (i + 1) * step;
        int s = int(std::floor(a));
        // Rounding may carry b slightly past n, so the end is held to the last source pixel.
        const int e = std::min(n, int(std::ceil(b)));
        box.first[std::size_t(i)] = s;
        auto& w = box.weights[std::size_t(i)];
        for (; s < e; ++s)
            w.push_back(float((std::min(b, double(s + 1)) - std::max(a, double(s))) / step));
    }
    return box;
}

}  // namespace

// The ways to copy are tried from special to general: a box filter for a halftone that changes
// size, a 1:1 alpha blend, a 1:1 plain copy, and last a nearest-pixel loop for the rest. Source
// pixels outside the image are never read, so from may reach beyond it.
void ImageRaster::Copy(const QImage& given, const QRect& from, const QRect& to,
                       const RasterCopy& how, const QRegion& clip) {
    if (from.isEmpty() || to.isEmpty() || given.isNull())
        return;
    QImage converted;
    const QImage* image = &given;
    // Conversion changes neither the size nor the row order, so from and how.sourceBottomUp still
    // apply to the result.
    if (!Direct(given.format())) {
        converted = given.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image = &converted;
    }
    // A copy within the same pixels reads what was there before.
    QImage own;
    // A converted source has a buffer of its own, so this can match only a source that is read
    // directly. copy() keeps the row order, and sourceBottomUp stays valid.
    if (image->constBits() == m_image.constBits()) {
        own = image->copy();
        image = &own;
    }
    const SourceRows src{*image, how.sourceBottomUp, image->depth() / 8};
    const int bytes = m_bytes;
    const std::uint32_t key = PixelOf(how.key);
    const bool same = from.size() == to.size();
    const int fw = from.width(), fh = from.height(), tw = to.width(), th = to.height();
    const int sourceWidth = image->width(), sourceHeight = image->height();

    // A halftone of equal size needs no filter. It goes on to the last loop below, where how.rop
    // applies to it.
    if (how.kind == RasterCopy::Halftone && !same) {
        const Box bx = BoxWeights(fw, tw), by = BoxWeights(fh, th);
        ForEach(to & m_bounds, clip, [&](const QRect& r) {
            // Running sums of blue, green and red for each column, spaced four floats apart; the
            // fourth is not used.
            std::vector<float> acc(std::size_t(r.width()) * 4);
            for (int y = r.top(); y <= r.bottom(); ++y) {
                std::fill(acc.begin(), acc.end(), 0.0f);
                const int j = y - to.top();
                // The weights are looked up by the distance from to, not from r, so a clipped
                // piece gets the same pixels as the whole picture would.
                const auto& wy = by.weights[std::size_t(j)];
                for (std::size_t k = 0; k < wy.size(); ++k) {
                    const int sy = from.top() + by.first[std::size_t(j)] + int(k);
                    if (sy < 0 || sy >= sourceHeight)
                        continue;
                    const std::uint8_t* line = src.row(sy);
                    for (int x = r.left(); x <= r.right(); ++x) {
                        const int i = x - to.left();
                        const auto& wx = bx.weights[std::size_t(i)];
                        float* a = &acc[std::size_t(x - r.left()) * 4];
                        for (std::size_t q = 0; q < wx.size(); ++q) {
                            const int sx = from.left() + bx.first[std::size_t(i)] + int(q);
                            if (sx < 0 || sx >= sourceWidth)
                                continue;
                            const std::uint32_t v = src.at(line, sx);
                            // The filter works on rows and columns separately: a source pixel's
                            // share is its row share times its column share, such as 2/3 * 1/3 =
                            // 2/9.
                            const float w = wy[k] * wx[q];
                            a[0] += w * float(v & 0xFF);
                            a[1] += w * float((v >> 8) & 0xFF);
                            a[2] += w * float((v >> 16) & 0xFF);
                        }
                    }
                }
                std::uint8_t* d =
                    row(y + m_offset.y()) + std::size_t(r.left() + m_offset.x()) * bytes;
                for (int x = 0; x < r.width(); ++x, d += bytes) {
                    const float* a = &acc[std::size_t(x) * 4];
                    // The added half rounds to the nearest value, and the clamp catches sums that
                    // float error pushes past 255.
                    auto c = [](float v) {
                        return std::uint32_t(std::clamp(v + 0.5f, 0.0f, 255.0f));
                    };
                    Store(d, bytes, c(a[0]) | (c(a[1]) << 8) | (c(a[2]) << 16) | 0xFF000000u);
                }
            }
        });
        return;
    }

    // Such a target has no transparency to keep, so the blend writes alpha 255 whatever it
    // computed.
    const bool opaqueTarget = m_opaque || bytes == 3;
    // Source-over for premultiplied pixels: the source, alpha included, is scaled by
    // constantAlpha, then the target is added at what the resulting alpha leaves. Without
    // sourceAlpha the pixel first counts as opaque. White at constantAlpha 128 over opaque black
    // gives channels of 128, keep = 127 and an alpha of 128 + 127 = 255.
    const auto alphaOver = [&](std::uint8_t* d, std::uint32_t s) {
        const unsigned ca = how.constantAlpha;
        std::uint32_t v = how.sourceAlpha ? s : s | 0xFF000000u;
        auto scale = [](unsigned c, unsigned f) {
            const unsigned t = c * f + 128;
            return (t + (t >> 8)) >> 8;
        };
        unsigned b = scale(v & 0xFF, ca), g = scale((v >> 8) & 0xFF, ca),
                 rr = scale((v >> 16) & 0xFF, ca), a = scale(v >> 24, ca);
        const std::uint32_t dv = Load(d, bytes);
        const unsigned keep = 255 - a;
        b += scale(dv & 0xFF, keep);
        g += scale((dv >> 8) & 0xFF, keep);
        rr += scale((dv >> 16) & 0xFF, keep);
        unsigned da = a + scale(dv >> 24, keep);
        if (opaqueTarget)
            da = 255;
        // A source whose colour exceeds its alpha can add up to more than 255. Without the limits
        // the excess would spill into the next channel.
        Store(d, bytes,
              std::min(b, 255u) | (std::min(g, 255u) << 8) | (std::min(rr, 255u) << 16) |
                  (std::min(da, 255u) << 24));
    };
    const bool plainCopy =
        how.kind == RasterCopy::Rop && how.rop == kSrcCopy && same && bytes == 4 && src.bytes == 4;
    // Pictures with their own alpha laid 1:1 (image lists' thumbnails and
    // icons): most of their pixels are opaque or empty, which need no blend.
    const bool alphaCopy = how.kind == RasterCopy::Alpha && how.sourceAlpha &&
                           how.constantAlpha == 255 && same && src.bytes == 4;
    ForEach(to & m_bounds, clip, [&](const QRect& r) {
        if (alphaCopy) {
            // dx and dy turn a target position into a source position, and x0 and x1 hold x + dx
            // inside the source row. A 16 pixel wide source copied from 0 to column 20 has dx =
            // -20 and covers the columns 20 to 35 at most.
            const int dx = from.left() - to.left(), dy = from.top() - to.top();
            const int x0 = std::max(r.left(), -dx), x1 = std::min(r.right(), sourceWidth - 1 - dx);
            for (int y = r.top(); y <= r.bottom() && x0 <= x1; ++y) {
                const int sy = y + dy;
                if (sy < 0 || sy >= sourceHeight)
                    continue;
                const auto* in = reinterpret_cast<const std::uint32_t*>(src.row(sy)) + (x0 + dx);
                std::uint8_t* d = row(y + m_offset.y()) + std::size_t(x0 + m_offset.x()) * bytes;
                for (int x = x0; x <= x1; ++x, ++in, d += bytes) {
                    // Over an opaque pixel the blend gives the source; an
                    // empty premultiplied pixel leaves the target's colour.
                    if ((*in >> 24) == 255)
                        Store(d, bytes, *in);
                    else if (*in != 0 || opaqueTarget)
                        alphaOver(d, *in);
                }
            }
            // Leaves only the lambda; ForEach goes on with the next rectangle.
            return;
        }
        if (plainCopy) {
            // The common case, a 1:1 copy of 32-bit pixels: whole rows, made
            // opaque, inside the source.
            const int dx = from.left() - to.left(), dy = from.top() - to.top();
            const int x0 = std::max(r.left(), -dx), x1 = std::min(r.right(), sourceWidth - 1 - dx);
            if (x0 > x1)
                return;
            for (int y = r.top(); y <= r.bottom(); ++y) {
                const int sy = y + dy;
                if (sy < 0 || sy >= sourceHeight)
                    continue;
                OpaqueRow(
                    reinterpret_cast<std::uint32_t*>(row(y + m_offset.y())) + (x0 + m_offset.x()),
                    reinterpret_cast<const std::uint32_t*>(src.row(sy)) + (x0 + dx), x1 - x0 + 1);
            }
            return;
        }
        // The nearest-pixel loop: two source columns stretched over three targets give the source
        // columns 0, 0 and 1. Counting from to.left() makes a clipped rectangle pick the same
        // pixels as an unclipped one, and the 64-bit product keeps large distances from
        // overflowing.
        std::vector<int> sx(std::size_t(r.width()));
        for (int i = 0; i < r.width(); ++i)
            sx[std::size_t(i)] =
                from.left() + int(std::int64_t(r.left() + i - to.left()) * fw / tw);
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const int sy = from.top() + int(std::int64_t(y - to.top()) * fh / th);
            if (sy < 0 || sy >= sourceHeight)
                continue;
            const std::uint8_t* line = src.row(sy);
            std::uint8_t* d = row(y + m_offset.y()) + std::size_t(r.left() + m_offset.x()) * bytes;
            for (int i = 0; i < r.width(); ++i, d += bytes) {
                const int x = sx[std::size_t(i)];
                if (x < 0 || x >= sourceWidth)
                    continue;
                const std::uint32_t s = src.at(line, x);
                switch (how.kind) {
                    case RasterCopy::Keyed:
                        // The key has a zero top byte, so the pixel's alpha must be masked off
                        // before the two are compared.
                        if ((s & 0xFFFFFF) != key)
                            Store(d, bytes, s | 0xFF000000u);
                        break;
                    case RasterCopy::Alpha:
                        alphaOver(d, s);
                        break;
                    default:
                        // Reached by raster operations and by halftones of equal size. A plain
                        // copy does not need to read the target.
                        Store(d, bytes,
                              how.rop == kSrcCopy
                                  ? s | 0xFF000000u
                                  : (Rop(how.rop, s, Load(d, bytes)) & 0xFFFFFF) | 0xFF000000u);
                        break;
                }
            }
        }
    });
}

void ImageRaster::Path(const QPainterPath& path, COLORREF colour, double stroke, bool antialias,
                       const QRegion& clip) {
    if (path.isEmpty())
        return;
    // A painter of its own over the same memory: another may be painting
    // on the image this one wraps.
    QImage target(const_cast<uchar*>(m_image.constBits()), m_image.width(), m_image.height(),
                  m_image.bytesPerLine(), m_image.format());
    // Declared after target and so destroyed before it, which ends the painting while the wrapped
    // image still exists.
    QPainter painter(&target);
    // Qt applies the left factor of a product first: the offset is added, then y becomes height -
    // y. With a height of 10 the band from 2 to 3 lands on 7 to 8, which is memory row 7, the same
    // as row() gives.
    QTransform t = QTransform::fromTranslate(m_offset.x(), m_offset.y());
    if (m_bottomUp)
        t = t * QTransform(1, 0, 0, -1, 0, m_image.height());
    painter.setTransform(t);
    // Set after the transform, so the region is given in the raster's coordinates and is moved and
    // flipped along with the path. A single rectangle around the whole image needs no clipping.
    if (clip.rectCount() != 1 || !clip.boundingRect().contains(m_bounds))
        painter.setClipRegion(clip & m_bounds);
    painter.setRenderHint(QPainter::Antialiasing, antialias);
    const QColor c(GetRValue(colour), GetGValue(colour), GetBValue(colour));
    // A copy of its own: painting fills caches inside a shared path.
    QPainterPath own;
    own.addPath(path);
    // A stroke of 0 or less fills the path instead of outlining it.
    if (stroke > 0)
        painter.strokePath(own, QPen(c, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    else
        painter.fillPath(own, c);
}

// The result covers only the part of wanted inside the bounds, so it may be smaller than asked
// for. Its rows run top down, whatever the order in memory.
QImage ImageRaster::Picture(const QRect& wanted) const {
    const QRect area = wanted & m_bounds;
    QImage out(area.size(), QImage::Format_RGB32);
    if (area.isEmpty())
        return out;
    for (int y = 0; y < area.height(); ++y) {
        const std::uint8_t* p =
            row(area.top() + y + m_offset.y()) + std::size_t(area.left() + m_offset.x()) * m_bytes;
        auto* q = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        for (int x = 0; x < area.width(); ++x, p += m_bytes)
            q[x] = Load(p, m_bytes) | 0xFF000000u;
    }
    return out;
}

// All or nothing: an area that is empty or reaches past the bounds fails and leaves out untouched,
// as Picture would return a smaller image than the caller expects.
bool ImageRaster::Read(const QRect& area, QImage* out) {
    if (!(area & m_bounds).contains(area) || area.isEmpty())
        return false;
    *out = Picture(area);
    return true;
}

// Both callbacks may be empty: without m_shown each drawing that touches the bounds is kept, and
// without m_read every Read fails.
RecordRaster::RecordRaster(QSize size, double scale, Shown shown, Reader read)
    : PixelRaster(scale),
      m_bounds(QPoint(0, 0), size),
      m_clip(m_bounds),
      m_shown(std::move(shown)),
      m_read(std::move(read)) {}

// m_shown is offered the operation first, with the rectangle it may change. The operation joins
// the list only if the callback returns true or there is none, and a drawing that touches nothing
// is dropped before that.
void RecordRaster::Keep(Operation op, const QRect& touched) {
    if (touched.isEmpty())
        return;
    if (!m_shown || m_shown(op, touched))
        m_ops.push_back(std::move(op));
}

namespace {

// The clip of a kept drawing on the raster it is replayed onto.
QRegion Moved(const QRegion& clip, QPoint shift, const PixelRaster& to) {
    // ImageRaster's drawing methods cut to their bounds and the clip they are given, but not to
    // their own m_clip, so the target's clip has to be applied here.
    return clip.translated(shift) & to.clip();
}

// Only the bounding rectangle of the clip is used, so for a clip of several pieces the result may
// be larger than what is really drawn.
QRect Touched(const QRect& area, const QRegion& clip, const QRect& bounds) {
    return area & clip.boundingRect() & bounds;
}

}  // namespace

void RecordRaster::Fill(const QRect& area, COLORREF colour, int mix, const QRegion& clip) {
    // The closure captures by value, so it holds its own region and colour. shift moves the area
    // and the clip together.
    Keep(
        [=](PixelRaster& to, QPoint shift) {
            to.Fill(area.translated(shift), colour, mix, Moved(clip, shift, to));
        },
        Touched(area, clip, m_bounds));
}

void RecordRaster::FillPattern(const QRect& area,
                               const std::shared_ptr<const RasterPattern>& pattern, int mix,
                               const QRegion& clip) {
    Keep(
        [=](PixelRaster& to, QPoint shift) {
            to.FillPattern(area.translated(shift), pattern, mix, Moved(clip, shift, to));
        },
        Touched(area, clip, m_bounds));
}

void RecordRaster::Glyph(const std::shared_ptr<const GlyphMask>& mask, int x, int y,
                         COLORREF colour, const QRegion& clip) {
    if (!mask)
        return;
    // The same rectangle as in ImageRaster::Glyph, needed here only to tell what is touched. The
    // captured shared pointer keeps the mask alive until the replay.
    const QRect area(x + mask->left, y + mask->top, mask->width, mask->height);
    Keep(
        [=](PixelRaster& to, QPoint shift) {
            to.Glyph(mask, x + shift.x(), y + shift.y(), colour, Moved(clip, shift, to));
        },
        Touched(area, clip, m_bounds));
}

void RecordRaster::Copy(const QImage& source, const QRect& from, const QRect& to,
                        const RasterCopy& how, const QRegion& clip) {
    // The source may change before the drawing is done: only its part is
    // kept, rows top down.
    QImage part;
    if (how.sourceBottomUp) {
        part = source
                   .copy(from.left(), source.height() - from.top() - from.height(), from.width(),
                         from.height())
                   .mirrored(false, true);
    } else {
        part = source.copy(from);
    }
    RasterCopy kept = how;
    // The kept part is already top down and starts at (0, 0), so the flag and the source rectangle
    // are replaced to match; keeping the flag would flip the picture a second time.
    kept.sourceBottomUp = false;
    const QRect whole(QPoint(0, 0), from.size());
    Keep(
        [=](PixelRaster& target, QPoint shift) {
            target.Copy(part, whole, to.translated(shift), kept, Moved(clip, shift, target));
        },
        Touched(to, clip, m_bounds));
}

void RecordRaster::Path(const QPainterPath& path, COLORREF colour, double stroke, bool antialias,
                        const QRegion& clip) {
    // A stroke with round joins reaches half its width beyond the path. A margin of the whole part
    // of the width plus one pixel covers that and the antialiased edge.
    const QRect area = path.boundingRect().toAlignedRect().adjusted(
        -int(stroke) - 1, -int(stroke) - 1, int(stroke) + 1, int(stroke) + 1);
    Keep(
        [=](PixelRaster& to, QPoint shift) {
            to.Path(path.translated(shift), colour, stroke, antialias, Moved(clip, shift, to));
        },
        Touched(area, clip, m_bounds));
}

// A record has no pixels of its own, so the answer comes from the callback.
bool RecordRaster::Read(const QRect& area, QImage* out) {
    return m_read && m_read(area, out);
}

void RecordRaster::Replay(PixelRaster& to) {
    // The list is moved out before anything runs, so an operation that records onto this raster
    // cannot disturb the loop. A second Replay draws only what was recorded since the first.
    std::vector<Operation> ops = std::move(m_ops);
    m_ops.clear();
    for (const Operation& op : ops)
        op(to, QPoint(0, 0));
}
