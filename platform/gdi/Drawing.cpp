/*
 * Carries out GDI's drawing, copying, region and clipping calls on DeviceContext, with Qt regions
 * and images underneath. Lines and shapes are first worked out as lists of rectangles, which the
 * context then fills in a pen's colour or with a brush. Copies between contexts fill in a
 * RasterCopy and go through one shared routine. Pen, brush, mix mode, current position, origins
 * and clip all live in the context's state, so what one call sets there governs the later ones.
 * Figures are given in logical coordinates, while the clip is kept in device coordinates.
 */
#include "platform/gdi/Drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <QPainterPath>

namespace {

DeviceContext* Live(HDC dc) {
    return static_cast<DeviceContext*>(GdiObject::Lookup(dc, GdiKind::DeviceContext));
}

RegionObject* LiveRegion(HRGN region) {
    return static_cast<RegionObject*>(GdiObject::Lookup(region, GdiKind::Region));
}

// A PS_NULL pen counts as no pen, so callers need only one test for whether to draw an outline.
const PenObject* PenOf(DeviceContext* dc) {
    auto* pen = static_cast<const PenObject*>(dc->state().pen);
    return pen && pen->style() != PS_NULL ? pen : nullptr;
}

// Likewise for the brush: null means the inside is left unpainted.
const BrushObject* BrushOf(DeviceContext* dc) {
    auto* brush = static_cast<const BrushObject*>(dc->state().brush);
    return brush && brush->style() != BS_NULL ? brush : nullptr;
}

// GDI's right and bottom lie one past the last pixel, while QRect takes a size: Rect(2, 3, 5, 7)
// is 3 wide and 4 high, and its right() is 4.
QRect Rect(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

QRect Rect(const RECT& r) {
    return Rect(r.left, r.top, r.right, r.bottom);
}

// Pixels gathered into rectangles: a pixel that continues the last
// rectangle's row or column joins it.
class Pixels {
public:
    // Only the last rectangle is looked at, and it grows only rightwards or downwards. A line
    // running left or up therefore gives one rectangle for each pixel. A pixel added twice in a
    // row is stored twice.
    void add(int x, int y) {
        if (!m_rects.empty()) {
            QRect& last = m_rects.back();
            // A single pixel passes both this height test and the width test below, so its first
            // neighbour decides the direction. Once it is 2 x 1, only the row can go on growing.
            if (last.height() == 1 && y == last.top() && x == last.right() + 1) {
                last.setRight(x);
                return;
            }
            if (last.width() == 1 && x == last.left() && y == last.bottom() + 1) {
                last.setBottom(y);
                return;
            }
        }
        m_rects.emplace_back(x, y, 1, 1);
    }
    const std::vector<QRect>& rects() const { return m_rects; }

private:
    std::vector<QRect> m_rects;
};

// Bresenham from (x0, y0) towards (x1, y1), the end point left out.
void Line(Pixels& out, int x0, int y0, int x1, int y1) {
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // The error term decides which axis steps next. From (0, 0) to (3, 1) it starts at 3 - 1 = 2
    // and the pixels are (0, 0), (1, 0) and (2, 1).
    int err = dx - dy;
    // Equal end points give no pixel at all.
    while (x0 != x1 || y0 != y1) {
        out.add(x0, y0);
        // Taken once for both tests, so that the x step's change to err does not sway the y step.
        // Both may pass, which makes a diagonal step.
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x0 += sx;
        }
        if (e2 < dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Runs of equal rows merged into rectangles, one list per kind.
class Runs {
public:
    // Open rectangles still reach the latest row and may grow; done ones are final. Each kind
    // indexes both lists, so it must be below kinds.
    explicit Runs(int kinds) : m_open(std::size_t(kinds)), m_done(std::size_t(kinds)) {}
    // Rows must come in increasing y, since a span can only join a rectangle that ends on the row
    // just above and has the same two ends. The end to is exclusive, and an empty span is dropped.
    void add(int kind, int y, int from, int to) {
        if (to <= from)
            return;
        auto& open = m_open[std::size_t(kind)];
        for (QRect& r : open)
            if (r.left() == from && r.right() == to - 1 && r.bottom() == y - 1) {
                r.setBottom(y);
                return;
            }
        open.emplace_back(from, y, to - from, 1);
    }
    // Closes the rectangles that row y did not extend.
    void endRow(int y) {
        // Run after all spans of a row are added. It keeps the open lists down to what the next
        // row could extend, so the search in add stays short.
        for (std::size_t k = 0; k < m_open.size(); ++k) {
            auto& open = m_open[k];
            for (std::size_t i = 0; i < open.size();)
                if (open[i].bottom() < y) {
                    m_done[k].push_back(open[i]);
                    // The index stays put, because the next rectangle has moved into this place.
                    open.erase(open.begin() + std::ptrdiff_t(i));
                } else {
                    ++i;
                }
        }
    }
    // The rectangles still open are moved over as well, so the last rows are not lost. The
    // reference points into this object and must not outlive it.
    const std::vector<QRect>& finish(int kind) {
        auto& open = m_open[std::size_t(kind)];
        m_done[std::size_t(kind)].insert(m_done[std::size_t(kind)].end(), open.begin(), open.end());
        open.clear();
        return m_done[std::size_t(kind)];
    }

private:
    std::vector<std::vector<QRect>> m_open, m_done;
};

// A shape as rows of [from, to) spans: its boundary in the pen, its inside
// in the brush (all of it in the brush without a pen), by the mix mode.
void PaintShape(DeviceContext* dc, int top, const std::vector<std::pair<int, int>>& rows) {
    const PenObject* pen = PenOf(dc);
    const BrushObject* brush = BrushOf(dc);
    enum { EDGE, INSIDE };
    Runs runs(2);
    const int n = int(rows.size());
    for (int i = 0; i < n; ++i) {
        const int y = top + i;
        const auto [a, b] = rows[std::size_t(i)];
        // Inside: not on the row's ends and inside the rows above and below.
        int il = a + 1, ir = b - 1;
        // The first and last rows have no neighbour on one side, so they are all boundary. The
        // empty inside set here sends them to the edge branch, and the neighbour lookups below
        // stay within the list.
        if (i == 0 || i == n - 1) {
            il = ir = a;
        } else {
            // Where the outline steps, the boundary must widen to stay closed. For a row [0, 10)
            // under a row [2, 8) and above another [0, 10), the inside is [2, 8), so the pen gets
            // pixels 0, 1, 8 and 9.
            il = std::max({il, rows[std::size_t(i - 1)].first, rows[std::size_t(i + 1)].first});
            ir = std::min({ir, rows[std::size_t(i - 1)].second, rows[std::size_t(i + 1)].second});
        }
        // Without a pen no pixel is set aside for the boundary, and the brush covers the whole
        // row.
        if (!pen) {
            runs.add(INSIDE, y, a, b);
        } else if (ir <= il) {
            runs.add(EDGE, y, a, b);
        } else {
            runs.add(EDGE, y, a, il);
            runs.add(INSIDE, y, il, ir);
            runs.add(EDGE, y, ir, b);
        }
        runs.endRow(y);
    }
    const int mix = dc->state().mix;
    // Edge and inside spans never overlap, so with both tools each pixel is painted by one of them
    // only. That matters for mixes such as R2_XORPEN, where a second pass would show.
    if (brush)
        dc->FillBrush(runs.finish(INSIDE), *brush, mix);
    if (pen)
        dc->Fill(runs.finish(EDGE), pen->colour(), mix);
}

// A copy's source and target, both in physical pixels of their own.
bool CopyBetween(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                 int sourceWidth, int sourceHeight, RasterCopy how) {
    DeviceContext* to = Live(dest);
    DeviceContext* from = Live(source);
    // Zero and negative extents are refused here, so no copy is mirrored.
    if (!to || !from || !to->raster() || width <= 0 || height <= 0 || sourceWidth <= 0 ||
        sourceHeight <= 0)
        return false;
    QImage picture;
    QRect area;
    bool bottomUp = false;
    // Source supplies the picture, the area to read from it and its row order. Draw must get that
    // area rather than the caller's source coordinates.
    if (!from->Source(QRect(sx, sy, sourceWidth, sourceHeight), &picture, &area, &bottomUp))
        return false;
    // Only now is the row order known, which is why callers leave it unset. The options came by
    // value, so the caller's copy does not change.
    how.sourceBottomUp = bottomUp;
    to->Draw(picture, area, QRect(x, y, width, height), how);
    return true;
}

// How far each row of a rounded corner stands in from the straight side,
// from the outermost row inwards. The corner ellipse runs through the centres
// of the pixels of its w x h box, as GDI draws it; the outermost row is the
// tangent and reaches one pixel past the row below it, so a 6 x 6 corner cuts
// 2, 1, 0 and a 10 x 10 one 3, 2, 1, 0, 0.
std::vector<int> CornerInsets(int w, int h) {
    std::vector<int> insets;
    // No insets means square corners. This also keeps b above zero for the division below.
    if (w < 2 || h < 2)
        return insets;
    const double a = (w - 1) / 2.0, b = (h - 1) / 2.0;
    const int band = h / 2;
    insets.resize(std::size_t(band));
    auto at = [&](double dy) {
        // The clamp stops a rounding error from putting a negative number under the root.
        const double t = std::max(0.0, 1.0 - (dy * dy) / (b * b));
        return int(std::floor(a - a * std::sqrt(t) + 0.5));
    };
    // Each row is measured at its centre line, b - j from the middle of the ellipse. For a 6 x 6
    // corner b is 2.5, so row 2 lies at 0.5 and gives 0, and row 1 lies at 1.5 and gives 1. Row 0
    // waits, as it depends on row 1.
    for (int j = band - 1; j >= 1; --j)
        insets[std::size_t(j)] = at(b - j);
    // The tangent row: as far as the ellipse reaches at its inner edge, and
    // at least one pixel past the row below.
    const int below = band > 1 ? insets[1] : 0;
    // For the 6 x 6 corner the row below gives 1 + 1 = 2, the ellipse gives 1 and the cap
    // floor(2.5) is 2, so the result is 2. The cap keeps the left and right corners from crossing.
    insets[0] = std::min(int(std::floor(a)), std::max(below + 1, at(b - 0.5)));
    return insets;
}

}  // namespace

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    DeviceContext* live = Live(dc);
    if (!live)
        return FALSE;
    // The old position must be handed out before it is overwritten; previous may be null.
    if (previous)
        *previous = live->state().position;
    live->state().position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    DeviceContext* live = Live(dc);
    if (!live)
        return FALSE;
    // The line starts where the last MoveToEx or LineTo left the position.
    const POINT from = live->state().position;
    if (const PenObject* pen = PenOf(live)) {
        Pixels pixels;
        Line(pixels, from.x, from.y, x, y);
        live->Fill(pixels.rects(), pen->colour(), live->state().mix);
    }
    // The position moves even when there is no pen. As Line leaves out the end point, the next
    // LineTo draws that pixel, so a joint is not painted twice.
    live->state().position = POINT{x, y};
    return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
    DeviceContext* live = Live(dc);
    // The clip is in device coordinates, so the point is converted for this test only; Fill below
    // takes it in logical ones.
    if (!live || !live->raster() || !live->deviceClip().contains(live->toDevice(x, y)))
        return CLR_INVALID;
    // The pixel is set outright, whatever mix mode is selected. The top byte of the colour is
    // dropped both here and in the result.
    live->Fill(QRect(x, y, 1, 1), colour & 0xFFFFFF, R2_COPYPEN);
    return colour & 0xFFFFFF;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    DeviceContext* live = Live(dc);
    return live ? live->Pixel(x, y) : CLR_INVALID;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    // A corner size of zero yields no insets, so each row runs the full width.
    return RoundRect(dc, left, top, right, bottom, 0, 0);
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
    DeviceContext* live = Live(dc);
    if (!live)
        return FALSE;
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    const int w = right - left, h = bottom - top;
    // An empty figure counts as drawn.
    if (w <= 0 || h <= 0)
        return TRUE;
    // Without a pen the figure is one pixel smaller, as in GDI.
    const int shrink = PenOf(live) ? 0 : 1;
    const int rows = h - shrink;
    // Corners are cut down to the figure's size, so large values end in an ellipse. A width or
    // height below 2, negative ones included, leaves square corners.
    const std::vector<int> insets = CornerInsets(std::min(width, w), std::min(height, h));
    const int band = int(insets.size());
    std::vector<std::pair<int, int>> spans;
    for (int i = 0; i < rows; ++i) {
        // One inset list serves top and bottom, by distance to the nearer edge. With 10 rows and
        // insets 2, 1, 0, rows 0 and 9 stand in by 2, rows 1 and 8 by 1, and the rest by nothing.
        const int fromEdge = std::min(i, rows - 1 - i);
        const int inset = fromEdge < band ? insets[std::size_t(fromEdge)] : 0;
        spans.emplace_back(left + inset, right - shrink - inset);
    }
    PaintShape(live, top, spans);
    return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
    DeviceContext* live = Live(dc);
    if (!live || !points || count < 2)
        return FALSE;
    // Two points are accepted, but they make an empty region, so only the outline shows.
    HRGN region = CreatePolygonRgn(points, count, WINDING);
    if (const BrushObject* brush = BrushOf(live)) {
        std::vector<QRect> rects(region->pixels().begin(), region->pixels().end());
        live->FillBrush(rects, *brush, live->state().mix);
    }
    // The region is only a helper for the fill and is freed whether or not there was a brush.
    DeleteObject(region);
    if (const PenObject* pen = PenOf(live)) {
        Pixels pixels;
        for (int i = 0; i < count; ++i) {
            const POINT& a = points[i];
            // The remainder joins the last point back to the first. Each edge leaves out its end
            // point, which the next edge draws as its start, so a corner is not doubled.
            const POINT& b = points[(i + 1) % count];
            Line(pixels, a.x, a.y, b.x, b.y);
        }
        live->Fill(pixels.rects(), pen->colour(), live->state().mix);
    }
    live->state().position = points[count - 1];
    return TRUE;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    DeviceContext* live = Live(dc);
    auto* b = static_cast<BrushObject*>(GdiObject::Lookup(brush, GdiKind::Brush));
    if (!live || !rect || !b)
        return 0;
    // An empty rectangle is a success with nothing drawn; 0 is kept for bad arguments.
    if (rect->right <= rect->left || rect->bottom <= rect->top)
        return 1;
    const RECT& r = *rect;
    // The side strips leave out the top and bottom rows, which already hold the corners. For {0,
    // 0, 4, 3}, rows 0 and 2 are 4 wide, and the sides add only x = 0 and x = 3 on row 1.
    live->FillBrush(
        {Rect(r.left, r.top, r.right, r.top + 1), Rect(r.left, r.bottom - 1, r.right, r.bottom),
         Rect(r.left, r.top + 1, r.left + 1, r.bottom - 1),
         Rect(r.right - 1, r.top + 1, r.right, r.bottom - 1)},
        *b, R2_COPYPEN);
    return 1;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
    DeviceContext* live = Live(dc);
    if (!live || !rect)
        return FALSE;
    std::vector<QRect> dots;
    auto dot = [&](int x, int y) {
        // Every other pixel, chosen by coordinates rather than by counting, so the pattern runs on
        // evenly round the corners.
        if (((x + y) & 1) == 0)
            dots.emplace_back(x, y, 1, 1);
    };
    for (int x = rect->left; x < rect->right; ++x) {
        dot(x, rect->top);
        // In a rectangle one pixel high the top and bottom rows are the same. Adding its dots
        // twice would make the XOR cancel them. The width test below does the same for a single
        // column.
        if (rect->bottom - 1 > rect->top)
            dot(x, rect->bottom - 1);
    }
    for (int y = rect->top + 1; y < rect->bottom - 1; ++y) {
        dot(rect->left, y);
        if (rect->right - 1 > rect->left)
            dot(rect->right - 1, y);
    }
    // XOR with white inverts the pixels, so a second call with the same rectangle takes the frame
    // away again.
    live->Fill(dots, 0xFFFFFF, R2_XORPEN);
    return TRUE;
}

void FillSolidRect(HDC dc, const RECT& rect, COLORREF colour) {
    if (DeviceContext* live = Live(dc))
        live->Fill(Rect(rect), colour, R2_COPYPEN);
}

void Draw3dRect(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
    // The first two strips stop one pixel short, which leaves the top-right and bottom-left
    // corners to the bottomRight colour.
    FillSolidRect(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    FillSolidRect(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    FillSolidRect(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    FillSolidRect(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    DeviceContext* live = Live(dc);
    // A null or unknown DC still gives a bitmap, at scale 1.
    const double scale = live ? live->compatibleScale() : 1;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = ToPhysical(width, scale);
    // The minus sign asks for top-down rows, the first row in memory being the top of the picture.
    info.bmiHeader.biHeight = -ToPhysical(height, scale);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
    // The bitmap's pixels are physical, so it must carry the scale it was made with.
    if (bitmap)
        bitmap->setScale(scale);
    return bitmap;
}

int SetROP2(HDC dc, int mode) {
    DeviceContext* live = Live(dc);
    // Valid modes start at 1, so a result of 0 can only mean failure and never a previous mode.
    if (!live || mode < R2_BLACK || mode > R2_WHITE)
        return 0;
    return std::exchange(live->state().mix, mode);
}

int GetROP2(HDC dc) {
    DeviceContext* live = Live(dc);
    return live ? live->state().mix : 0;
}

int SetStretchBltMode(HDC dc, int mode) {
    DeviceContext* live = Live(dc);
    if (!live || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return std::exchange(live->state().stretchMode, mode);
}

int GetStretchBltMode(HDC dc) {
    DeviceContext* live = Live(dc);
    return live ? live->state().stretchMode : 0;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    DeviceContext* live = Live(dc);
    if (!live)
        return FALSE;
    // Negative extents reach left or up from the point.
    if (width < 0) {
        // With x = 10 and width = -4 the area becomes x = 6 and width = 4, covering pixels 6 to 9.
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
    const QRect area(x, y, width, height);
    const auto* brush = static_cast<const BrushObject*>(live->state().brush);
    switch (rop) {
        case PATCOPY:
        case PATINVERT:
            // Having no brush selected is not an error: nothing is painted and the call succeeds.
            if (brush)
                live->FillBrush(area, *brush, rop == PATCOPY ? R2_COPYPEN : R2_XORPEN);
            return TRUE;
        case DSTINVERT:
            // R2_NOT, R2_BLACK and R2_WHITE do not depend on a colour, so the 0 passed here and
            // below has no effect.
            live->Fill(area, 0, R2_NOT);
            return TRUE;
        case BLACKNESS:
            live->Fill(area, 0, R2_BLACK);
            return TRUE;
        case WHITENESS:
            live->Fill(area, 0, R2_WHITE);
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
    // These six operations read the source DC. Anything else goes to PatBlt, which needs no source
    // and refuses codes it does not handle, so the source may be null for PATCOPY.
    switch (rop) {
        case SRCCOPY:
        case SRCPAINT:
        case SRCAND:
        case SRCINVERT:
        case SRCERASE:
        case NOTSRCCOPY: {
            RasterCopy how;
            how.rop = rop;
            return CopyBetween(dest, x, y, width, height, source, sx, sy, width, height, how);
        }
        default:
            return PatBlt(dest, x, y, width, height, rop);
    }
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                int sourceWidth, int sourceHeight, DWORD rop) {
    DeviceContext* to = Live(dest);
    if (!to)
        return FALSE;
    RasterCopy how;
    how.rop = rop;
    // The destination's stretch mode counts only for a plain copy; the other five operations keep
    // the default kind. Unlike BitBlt, pattern operations are refused.
    if (rop == SRCCOPY && to->state().stretchMode == HALFTONE)
        how.kind = RasterCopy::Halftone;
    else if (rop != SRCCOPY && rop != SRCPAINT && rop != SRCAND && rop != SRCINVERT &&
             rop != SRCERASE && rop != NOTSRCCOPY)
        return FALSE;
    return CopyBetween(dest, x, y, width, height, source, sx, sy, sourceWidth, sourceHeight, how);
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                int sourceWidth, int sourceHeight, BLENDFUNCTION blend) {
    if (blend.BlendOp != AC_SRC_OVER)
        return FALSE;
    RasterCopy how;
    how.kind = RasterCopy::Alpha;
    how.constantAlpha = blend.SourceConstantAlpha;
    // Without this flag the picture's own alpha is not asked for, and the constant alone sets the
    // strength.
    how.sourceAlpha = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    return CopyBetween(dest, x, y, width, height, source, sx, sy, sourceWidth, sourceHeight, how);
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                    int sourceWidth, int sourceHeight, UINT transparent) {
    RasterCopy how;
    how.kind = RasterCopy::Keyed;
    // The top byte is dropped, so the key holds just the three colour bytes.
    how.key = transparent & 0xFFFFFF;
    return CopyBetween(dest, x, y, width, height, source, sx, sy, sourceWidth, sourceHeight, how);
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
    DeviceContext* live = Live(dc);
    if (!live)
        return FALSE;
    if (previous)
        *previous = live->state().viewportOrg;
    live->state().viewportOrg = POINT{x, y};
    // The context must be told whenever an origin moves, since the origin decides where logical
    // coordinates fall against a clip held in device ones.
    live->clipChanged();
    return TRUE;
}

BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous) {
    DeviceContext* live = Live(dc);
    if (!live)
        return FALSE;
    if (previous)
        *previous = live->state().windowOrg;
    live->state().windowOrg = POINT{x, y};
    live->clipChanged();
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous) {
    DeviceContext* live = Live(dc);
    if (!live)
        return FALSE;
    const POINT o = live->state().viewportOrg;
    // Goes through the setter, so previous gets the origin from before the shift: (10, 5) moved by
    // (-3, 2) becomes (7, 7) and reports (10, 5).
    return SetViewportOrgEx(dc, o.x + dx, o.y + dy, previous);
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    QRegion pixels;
    // Reversed or equal edges give an empty region, not a failure. The caller owns the new handle
    // and frees it with DeleteObject.
    if (right > left && bottom > top)
        pixels = QRegion(left, top, right - left, bottom - top);
    return static_cast<HRGN>(GdiObject::Register(new RegionObject(pixels)));
}

namespace {

int KindOf(const QRegion& r) {
    return r.isEmpty() ? NULLREGION : r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    RegionObject* d = LiveRegion(dest);
    RegionObject* ra = LiveRegion(a);
    // RGN_COPY does not use b, so it may then be null.
    RegionObject* rb = mode == RGN_COPY ? nullptr : LiveRegion(b);
    if (!d || !ra || (mode != RGN_COPY && !rb))
        return RGN_ERROR;
    // Built apart from the target, so dest may be the same region as a or b. An unknown mode
    // returns before dest is touched.
    QRegion out;
    switch (mode) {
        case RGN_AND:
            out = ra->pixels() & rb->pixels();
            break;
        case RGN_OR:
            out = ra->pixels() | rb->pixels();
            break;
        case RGN_XOR:
            out = ra->pixels() ^ rb->pixels();
            break;
        case RGN_DIFF:
            out = ra->pixels() - rb->pixels();
            break;
        case RGN_COPY:
            out = ra->pixels();
            break;
        default:
            return RGN_ERROR;
    }
    d->set(out);
    return KindOf(out);
}

int OffsetRgn(HRGN region, int dx, int dy) {
    RegionObject* r = LiveRegion(region);
    if (!r)
        return RGN_ERROR;
    r->set(r->pixels().translated(dx, dy));
    return KindOf(r->pixels());
}

HRGN CreatePolygonRgn(const POINT* points, int count, int mode) {
    QRegion pixels;
    // Missing points or fewer than three give an empty region, and the caller still gets a handle
    // to free.
    if (points && count >= 3) {
        QPolygonF polygon;
        for (int i = 0; i < count; ++i)
            polygon << QPointF(points[i].x, points[i].y);
        QPainterPath path;
        path.addPolygon(polygon);
        path.closeSubpath();
        path.setFillRule(mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        const QRect box = polygon.boundingRect().toAlignedRect();
        for (int y = box.top(); y <= box.bottom(); ++y) {
            int run = -1;
            for (int x = box.left(); x <= box.right() + 1; ++x) {
                // A pixel belongs to the region when its centre lies inside the path. A square
                // from (0, 0) to (4, 4) thus covers pixels 0 to 3 each way. The loop goes one
                // column past the box, where this is false, so a run reaching the right edge is
                // still closed.
                const bool in = x <= box.right() && path.contains(QPointF(x + 0.5, y + 0.5));
                if (in && run < 0)
                    run = x;
                if (!in && run >= 0) {
                    pixels += QRect(run, y, x - run, 1);
                    run = -1;
                }
            }
        }
    }
    return static_cast<HRGN>(GdiObject::Register(new RegionObject(pixels)));
}

BOOL PtInRegion(HRGN region, int x, int y) {
    RegionObject* live = LiveRegion(region);
    return live && live->pixels().contains(QPoint(x, y));
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
    DeviceContext* live = Live(dc);
    RegionObject* rgn = LiveRegion(region);
    auto* b = static_cast<BrushObject*>(GdiObject::Lookup(brush, GdiKind::Brush));
    if (!live || !rgn || !b)
        return FALSE;
    // The region is read in the DC's logical coordinates here, whereas SelectClipRgn takes it in
    // device ones. The fill ignores the DC's mix mode.
    std::vector<QRect> rects(rgn->pixels().begin(), rgn->pixels().end());
    live->FillBrush(rects, *b, R2_COPYPEN);
    return TRUE;
}

int GetRgnBox(HRGN region, RECT* box) {
    RegionObject* live = LiveRegion(region);
    if (!live || !box)
        return RGN_ERROR;
    // QRect's right() and bottom() are the last pixels inside, hence the + 1 below: a region over
    // pixels 0 to 9 reports a right of 10.
    const QRect r = live->pixels().boundingRect();
    *box = live->pixels().isEmpty() ? RECT{0, 0, 0, 0}
                                    : RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    return KindOf(live->pixels());
}

namespace {

// The DC's clip as a region of its own, for cutting: the whole device
// space when it has none.
QRegion ClipOrAll(DeviceContext* dc) {
    if (dc->state().clipped)
        return dc->state().clip;
    // Reaches from -2^28 to 2^28 - 1 on both axes, which leaves room in an int for moving it
    // about.
    return QRegion(QRect(-(1 << 28), -(1 << 28), 1 << 29, 1 << 29));
}

int SetClip(DeviceContext* dc, QRegion clip) {
    dc->state().clip = std::move(clip);
    dc->state().clipped = true;
    // Must come before deviceClip is read, so that the kind returned belongs to the new clip.
    dc->clipChanged();
    return KindOf(dc->deviceClip());
}

}  // namespace

int SelectClipRgn(HDC dc, HRGN region) {
    DeviceContext* live = Live(dc);
    if (!live)
        return RGN_ERROR;
    // A null handle removes the clip, while an empty region is a clip that lets nothing through.
    if (!region) {
        live->state().clipped = false;
        live->state().clip = QRegion();
        live->clipChanged();
        return KindOf(live->deviceClip());
    }
    RegionObject* r = LiveRegion(region);
    // The pixels are copied into the state, so the caller may change or delete the region
    // afterwards. An unknown handle leaves the old clip in place.
    return r ? SetClip(live, r->pixels()) : RGN_ERROR;
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    DeviceContext* live = Live(dc);
    if (!live)
        return RGN_ERROR;
    // The rectangle is converted with the origins of this moment, so moving an origin later does
    // not move the stored clip.
    return SetClip(live, ClipOrAll(live) & live->toDevice(Rect(left, top, right, bottom)));
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    DeviceContext* live = Live(dc);
    if (!live)
        return RGN_ERROR;
    // A DC without a clip gets one here: the whole device space with a hole in it.
    return SetClip(live, ClipOrAll(live) - live->toDevice(Rect(left, top, right, bottom)));
}

int GetClipBox(HDC dc, RECT* box) {
    DeviceContext* live = Live(dc);
    if (!live || !box)
        return RGN_ERROR;
    const QRegion clip = live->deviceClip();
    // Where the logical zero point falls in device space; taking it off turns the box back into
    // logical coordinates. If it is (10, 20), a device box starting at (15, 20) is reported as
    // starting at (5, 0).
    const QPoint o = live->toDevice(0, 0);
    const QRect r = clip.boundingRect().translated(-o);
    *box =
        clip.isEmpty() ? RECT{0, 0, 0, 0} : RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    return KindOf(clip);
}
