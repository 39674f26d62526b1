#pragma once

// Where a device context's drawing lands. A raster is pixels (a bitmap's,
// the window's backing store during a paint, or a record of drawing to be
// done at the window's next paint) in physical units: a logical pixel of
// the Parts is scale x scale of them, a logical coordinate x standing at
// floor(x * scale + 0.5). The device context maps, clips and rasterises;
// a raster only fills, blends and copies rectangles of physical pixels, row
// by row.

#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QPainterPath>
#include <QRegion>

#include "platform/win/Types.h"

struct GlyphMask;

// Mix modes of pens (SetROP2).
constexpr int R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4,
              R2_MASKPENNOT = 5, R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8, R2_MASKPEN = 9,
              R2_NOTXORPEN = 10, R2_NOP = 11, R2_MERGENOTPEN = 12, R2_COPYPEN = 13,
              R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;

// A tile of colours repeated from the device origin, in logical pixels.
struct RasterPattern {
    int width = 0, height = 0;
    std::vector<COLORREF> colours;  // rows top down
    COLORREF at(int x, int y) const {
        const int px = ((x % width) + width) % width, py = ((y % height) + height) % height;
        return colours[std::size_t(py) * width + px];
    }
};

// How a picture goes onto the raster.
struct RasterCopy {
    enum Kind { Rop, Halftone, Alpha, Keyed };
    Kind kind = Rop;
    // Rop: the source combined with the target, one of SRCCOPY, SRCPAINT
    // (or), SRCAND, SRCINVERT (xor), SRCERASE (and not target), NOTSRCCOPY.
    DWORD rop = 0x00CC0020;
    BYTE constantAlpha = 255;     // Alpha: the source's weight
    bool sourceAlpha = false;     // Alpha: premultiplied source with its own alpha
    COLORREF key = 0;             // Keyed: source pixels of this colour are left out
    bool sourceBottomUp = false;  // the source's rows lie bottom up in memory
};

class PixelRaster {
public:
    explicit PixelRaster(double scale) : m_scale(scale) {}
    virtual ~PixelRaster();
    PixelRaster(const PixelRaster&) = delete;
    PixelRaster& operator=(const PixelRaster&) = delete;

    double scale() const { return m_scale; }
    // The pixels that exist, and where drawing may land (both in the
    // raster's own coordinates).
    virtual QRect bounds() const = 0;
    virtual const QRegion& clip() const = 0;

    // Each operation draws inside clip only.
    virtual void Fill(const QRect& area, COLORREF colour, int mix, const QRegion& clip) = 0;
    virtual void FillPattern(const QRect& area, const std::shared_ptr<const RasterPattern>& pattern,
                             int mix, const QRegion& clip) = 0;
    // Coverage blended in the colour with the mask's origin at (x, y).
    virtual void Glyph(const std::shared_ptr<const GlyphMask>& mask, int x, int y, COLORREF colour,
                       const QRegion& clip) = 0;
    // source's from rectangle onto the to rectangle, scaled to it (nearest
    // pixel, or a box filter for Halftone).
    virtual void Copy(const QImage& source, const QRect& from, const QRect& to,
                      const RasterCopy& how, const QRegion& clip) = 0;
    // A path in physical pixels, filled or, with stroke above 0, stroked
    // that wide with round ends and joins.
    virtual void Path(const QPainterPath& path, COLORREF colour, double stroke, bool antialias,
                      const QRegion& clip) = 0;
    // The pixels of area (RGB32); false when they cannot be read.
    virtual bool Read(const QRect& area, QImage* out) = 0;

protected:
    double m_scale;
};

// A raster over pixels in memory: 24-bit (B, G, R) or 32-bit (B, G, R, A,
// premultiplied, or opaque for the screen's format), rows top down or, for
// a bottom-up bitmap, bottom up. Drawing at (x, y) lands at (x + offset).
class ImageRaster : public PixelRaster {
public:
    // image: over the pixels, in memory order; its format says the depth.
    // opaque: every pixel written keeps alpha 255 (the screen's format).
    ImageRaster(QImage image, bool bottomUp, QPoint offset, double scale, QRegion clip,
                bool opaque);

    QRect bounds() const override { return m_bounds; }
    const QRegion& clip() const override { return m_clip; }
    void Fill(const QRect& area, COLORREF colour, int mix, const QRegion& clip) override;
    void FillPattern(const QRect& area, const std::shared_ptr<const RasterPattern>& pattern,
                     int mix, const QRegion& clip) override;
    void Glyph(const std::shared_ptr<const GlyphMask>& mask, int x, int y, COLORREF colour,
               const QRegion& clip) override;
    void Copy(const QImage& source, const QRect& from, const QRect& to, const RasterCopy& how,
              const QRegion& clip) override;
    void Path(const QPainterPath& path, COLORREF colour, double stroke, bool antialias,
              const QRegion& clip) override;
    bool Read(const QRect& area, QImage* out) override;

    // The pixels as a picture, rows top down (a copy when bottom up).
    QImage Picture(const QRect& area) const;
    // The memory image and how it lies, for copying from it.
    const QImage& image() const { return m_image; }
    bool bottomUp() const { return m_bottomUp; }
    QPoint offset() const { return m_offset; }

private:
    std::uint8_t* row(int y) const;  // y in the image's picture rows
    int bytes() const { return m_bytes; }

    QImage m_image;
    bool m_bottomUp;
    QPoint m_offset;
    QRect m_bounds;  // in the raster's coordinates
    QRegion m_clip;
    bool m_opaque;
    int m_bytes;
};

// A window's drawing outside its paint: kept as operations and drawn at the
// window's next paint, on what the window shows then. shown hears of each
// drawing and the physical area it touched (so the window asks for that
// paint); read gives the window's pixels as shown, everything kept drawn.
class RecordRaster : public PixelRaster {
public:
    // One kept drawing, replayed onto another raster moved by shift
    // (physical pixels).
    using Operation = std::function<void(PixelRaster& to, QPoint shift)>;
    // False drops the drawing (a window not on screen shows nothing).
    using Shown = std::function<bool(const Operation& op, const QRect& touched)>;
    using Reader = std::function<bool(const QRect& area, QImage* out)>;
    RecordRaster(QSize size, double scale, Shown shown, Reader read);

    QRect bounds() const override { return m_bounds; }
    const QRegion& clip() const override { return m_clip; }
    void Fill(const QRect& area, COLORREF colour, int mix, const QRegion& clip) override;
    void FillPattern(const QRect& area, const std::shared_ptr<const RasterPattern>& pattern,
                     int mix, const QRegion& clip) override;
    void Glyph(const std::shared_ptr<const GlyphMask>& mask, int x, int y, COLORREF colour,
               const QRegion& clip) override;
    void Copy(const QImage& source, const QRect& from, const QRect& to, const RasterCopy& how,
              const QRegion& clip) override;
    void Path(const QPainterPath& path, COLORREF colour, double stroke, bool antialias,
              const QRegion& clip) override;
    bool Read(const QRect& area, QImage* out) override;

    // A drawing of another window's laid over this one.
    void Add(Operation op) { m_ops.push_back(std::move(op)); }
    // Draws everything kept onto to, in order, and forgets it.
    void Replay(PixelRaster& to);
    bool empty() const { return m_ops.empty(); }
    void Clear() { m_ops.clear(); }

private:
    void Keep(Operation op, const QRect& touched);

    QRect m_bounds;
    QRegion m_clip;
    Shown m_shown;
    Reader m_read;
    std::vector<Operation> m_ops;
};

// floor(v * scale + 0.5): where a logical coordinate falls in physical
// pixels.
inline int ToPhysical(int v, double scale) {
    if (scale == 1.0)
        return v;
    const double p = double(v) * scale + 0.5;
    const int i = int(p);
    return i > p ? i - 1 : i;
}
