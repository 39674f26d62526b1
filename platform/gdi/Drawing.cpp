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

// The bitmap selected into a memory DC, when it has pixels.
BitmapObject* Target(DeviceContext* dc) {
    if (!dc)
        return nullptr;
    auto* bitmap = static_cast<BitmapObject*>(dc->state().bitmap);
    return bitmap && bitmap->bits() ? bitmap : nullptr;
}

void Put(BitmapObject* bm, int x, int y, COLORREF c) {
    if (!bm || x < 0 || y < 0 || x >= bm->width() || y >= bm->height())
        return;
    const int bytes = bm->bitCount() / 8;
    std::uint8_t* px = bm->row(y) + x * bytes;
    px[0] = GetBValue(c);
    px[1] = GetGValue(c);
    px[2] = GetRValue(c);
    if (bytes == 4)
        px[3] = 255;
}

COLORREF Get(BitmapObject* bm, int x, int y) {
    if (!bm || x < 0 || y < 0 || x >= bm->width() || y >= bm->height())
        return CLR_INVALID;
    const std::uint8_t* px = bm->row(y) + x * (bm->bitCount() / 8);
    return RGB(px[2], px[1], px[0]);
}

const PenObject* PenOf(DeviceContext* dc) {
    auto* pen = static_cast<const PenObject*>(dc->state().pen);
    return pen && pen->style() != PS_NULL ? pen : nullptr;
}

const BrushObject* BrushOf(DeviceContext* dc) {
    auto* brush = static_cast<const BrushObject*>(dc->state().brush);
    return brush && brush->style() != BS_NULL ? brush : nullptr;
}

// Bresenham from (x0, y0) towards (x1, y1), the end point left out.
void Line(BitmapObject* bm, int x0, int y0, int x1, int y1, COLORREF c) {
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx - dy;
    while (x0 != x1 || y0 != y1) {
        Put(bm, x0, y0, c);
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

// Fills the pixels of shape (rows of [from, to) spans) with the brush and
// frames its boundary with the pen.
struct Spans {
    int top = 0;
    std::vector<std::pair<int, int>> rows;  // per row: first x, end x
    bool inside(int x, int y) const {
        const int i = y - top;
        return i >= 0 && i < int(rows.size()) && x >= rows[i].first && x < rows[i].second;
    }
};

void Paint(DeviceContext* dc, const Spans& shape) {
    BitmapObject* bm = Target(dc);
    const PenObject* pen = PenOf(dc);
    const BrushObject* brush = BrushOf(dc);
    for (int i = 0; i < int(shape.rows.size()); ++i) {
        const int y = shape.top + i;
        for (int x = shape.rows[i].first; x < shape.rows[i].second; ++x) {
            const bool edge = !shape.inside(x - 1, y) || !shape.inside(x + 1, y) ||
                              !shape.inside(x, y - 1) || !shape.inside(x, y + 1);
            if (edge && pen)
                Put(bm, x, y, pen->colour());
            else if (brush)
                Put(bm, x, y, brush->colourAt(x, y));
        }
    }
}

}  // namespace

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    DeviceContext* live = Live(dc);
    if (!live)
        return FALSE;
    if (previous)
        *previous = live->state().position;
    live->state().position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    DeviceContext* live = Live(dc);
    if (!live)
        return FALSE;
    const POINT from = live->state().position;
    if (const PenObject* pen = PenOf(live))
        Line(Target(live), from.x, from.y, x, y, pen->colour());
    live->state().position = POINT{x, y};
    return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
    BitmapObject* bm = Target(Live(dc));
    if (Get(bm, x, y) == CLR_INVALID)
        return CLR_INVALID;
    Put(bm, x, y, colour & 0xFFFFFF);
    return colour & 0xFFFFFF;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    return Get(Target(Live(dc)), x, y);
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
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
    if (w <= 0 || h <= 0)
        return TRUE;
    // Without a pen the figure is one pixel smaller, as in GDI.
    const int shrink = PenOf(live) ? 0 : 1;
    const double rx = std::min(width, w) / 2.0, ry = std::min(height, h) / 2.0;
    Spans shape;
    shape.top = top;
    for (int y = top; y < bottom - shrink; ++y) {
        int inset = 0;
        if (rx > 0 && ry > 0) {
            // Distance of the row's centre from the nearer corner's centre.
            const double cy = y + 0.5 < top + ry ? top + ry : bottom - ry;
            const double d = std::abs(y + 0.5 - cy);
            if (y + 0.5 < top + ry || y + 0.5 > bottom - ry) {
                const double t = std::max(0.0, 1.0 - (d * d) / (ry * ry));
                inset = int(std::lround(rx - rx * std::sqrt(t)));
            }
        }
        shape.rows.emplace_back(left + inset, right - shrink - inset);
    }
    Paint(live, shape);
    return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
    DeviceContext* live = Live(dc);
    if (!live || !points || count < 2)
        return FALSE;
    HRGN region = CreatePolygonRgn(points, count, WINDING);
    if (const BrushObject* brush = BrushOf(live))
        for (const QRect& r : region->pixels())
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    Put(Target(live), x, y, brush->colourAt(x, y));
    DeleteObject(region);
    if (const PenObject* pen = PenOf(live))
        for (int i = 0; i < count; ++i) {
            const POINT& a = points[i];
            const POINT& b = points[(i + 1) % count];
            Line(Target(live), a.x, a.y, b.x, b.y, pen->colour());
        }
    live->state().position = points[count - 1];
    return TRUE;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    DeviceContext* live = Live(dc);
    auto* b = static_cast<BrushObject*>(GdiObject::Lookup(brush, GdiKind::Brush));
    if (!live || !rect || !b)
        return 0;
    BitmapObject* bm = Target(live);
    for (int x = rect->left; x < rect->right; ++x) {
        Put(bm, x, rect->top, b->colourAt(x, rect->top));
        Put(bm, x, rect->bottom - 1, b->colourAt(x, rect->bottom - 1));
    }
    for (int y = rect->top; y < rect->bottom; ++y) {
        Put(bm, rect->left, y, b->colourAt(rect->left, y));
        Put(bm, rect->right - 1, y, b->colourAt(rect->right - 1, y));
    }
    return 1;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
    BitmapObject* bm = Target(Live(dc));
    if (!bm || !rect)
        return FALSE;
    auto invert = [&](int x, int y) {
        if (((x + y) & 1) == 0) {
            const COLORREF c = Get(bm, x, y);
            if (c != CLR_INVALID)
                Put(bm, x, y, ~c & 0xFFFFFF);
        }
    };
    for (int x = rect->left; x < rect->right; ++x) {
        invert(x, rect->top);
        if (rect->bottom - 1 > rect->top)
            invert(x, rect->bottom - 1);
    }
    for (int y = rect->top + 1; y < rect->bottom - 1; ++y) {
        invert(rect->left, y);
        if (rect->right - 1 > rect->left)
            invert(rect->right - 1, y);
    }
    return TRUE;
}

void FillSolidRect(HDC dc, const RECT& rect, COLORREF colour) {
    BitmapObject* bm = Target(Live(dc));
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            Put(bm, x, y, colour);
}

void Draw3dRect(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
    FillSolidRect(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    FillSolidRect(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    FillSolidRect(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    FillSolidRect(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
    BitmapObject* to = Target(Live(dest));
    BitmapObject* from = Target(Live(source));
    if (!to || !from || rop != SRCCOPY)
        return FALSE;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const COLORREF c = Get(from, sx + i, sy + j);
            if (c != CLR_INVALID)
                Put(to, x + i, y + j, c);
        }
    return TRUE;
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                int sourceWidth, int sourceHeight, DWORD rop) {
    BitmapObject* to = Target(Live(dest));
    BitmapObject* from = Target(Live(source));
    if (!to || !from || rop != SRCCOPY || width <= 0 || height <= 0 || sourceWidth <= 0 ||
        sourceHeight <= 0)
        return FALSE;
    for (int j = 0; j < height; ++j) {
        const int fy = sy + int(std::int64_t(j) * sourceHeight / height);
        for (int i = 0; i < width; ++i) {
            const COLORREF c = Get(from, sx + int(std::int64_t(i) * sourceWidth / width), fy);
            if (c != CLR_INVALID)
                Put(to, x + i, y + j, c);
        }
    }
    return TRUE;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    QRegion pixels;
    if (right > left && bottom > top)
        pixels = QRegion(left, top, right - left, bottom - top);
    return static_cast<HRGN>(GdiObject::Register(new RegionObject(pixels)));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int mode) {
    QRegion pixels;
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
    auto* live = static_cast<RegionObject*>(GdiObject::Lookup(region, GdiKind::Region));
    return live && live->pixels().contains(QPoint(x, y));
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
    DeviceContext* live = Live(dc);
    auto* rgn = static_cast<RegionObject*>(GdiObject::Lookup(region, GdiKind::Region));
    auto* b = static_cast<BrushObject*>(GdiObject::Lookup(brush, GdiKind::Brush));
    if (!live || !rgn || !b)
        return FALSE;
    if (b->style() == BS_NULL)
        return TRUE;
    for (const QRect& r : rgn->pixels())
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                Put(Target(live), x, y, b->colourAt(x, y));
    return TRUE;
}

int GetRgnBox(HRGN region, RECT* box) {
    auto* live = static_cast<RegionObject*>(GdiObject::Lookup(region, GdiKind::Region));
    if (!live || !box)
        return RGN_ERROR;
    const QRect r = live->pixels().boundingRect();
    *box = live->pixels().isEmpty() ? RECT{0, 0, 0, 0}
                                    : RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    return live->pixels().isEmpty()          ? NULLREGION
           : live->pixels().rectCount() == 1 ? SIMPLEREGION
                                             : COMPLEXREGION;
}
