#include "core/render/ClipCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Simdora/CPU.h"
#include "core/render/PixelRect.h"

RECT RectUnion(const RECT& a, const RECT& b) {
    if (RectEmpty(a))
        return b;
    if (RectEmpty(b))
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT RectIntersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return RectEmpty(r) ? RECT{0, 0, 0, 0} : r;
}

CClipCanvas::CClipCanvas(const int size[2], int bottomUp)
    : m_width(std::max(size[0], 0)), m_height(std::max(size[1], 0)), m_bottomUp(bottomUp ? 1 : 0) {
    m_view = std::make_unique<ImageView>();
    if (m_width > 0 && m_height > 0)
        m_pixels = CCPU::ippiMalloc_8u_C4(m_width, m_height, &m_stride);
    m_view->Attach(m_pixels, m_width, m_height, m_bottomUp ? -m_stride : m_stride);
}

CClipCanvas::~CClipCanvas() {
    Free();
}

void CClipCanvas::Free() {
    m_view.reset();
    CCPU::ippiFree(m_pixels);
    m_pixels = nullptr;
    m_dirty = m_touched = RECT{0, 0, 0, 0};
}

BOOL CClipCanvas::GetView(ImageView** view, RECT* dirty) {
    if (!m_view)
        return FALSE;
    *view = m_view.get();
    if (dirty)
        *dirty = m_dirty;
    return TRUE;
}

BOOL CClipCanvas::GetViewRef(ImageView** view, RECT** dirty) {
    if (!m_view)
        return FALSE;
    *view = m_view.get();
    *dirty = &m_dirty;
    return TRUE;
}

BOOL CClipCanvas::ClearAll(const RECT* keep) {
    if (!m_view)
        return FALSE;
    // Only what a draw touched holds pixels; the rest stays clear.
    const RECT all{0, 0, m_width, m_height};
    const RECT t = m_everCleared ? m_touched : all;
    const RECT k = keep ? RectIntersect(*keep, t) : RECT{0, 0, 0, 0};
    if (RectEmpty(k)) {
        if (!RectEmpty(t))
            m_view->Fill(0, &t);
    } else {
        // The touched area around the kept rectangle: above, below, beside.
        const RECT parts[4] = {{t.left, t.top, t.right, k.top},
                               {t.left, k.bottom, t.right, t.bottom},
                               {t.left, k.top, k.left, k.bottom},
                               {k.right, k.top, t.right, k.bottom}};
        for (const RECT& r : parts)
            if (!RectEmpty(r))
                m_view->Fill(0, &r);
    }
    m_everCleared = true;
    m_touched = m_dirty = RECT{0, 0, 0, 0};
    ++m_generation;
    return TRUE;
}

void CClipCanvas::Touch(const RECT& r) {
    m_touched = RectUnion(m_touched, r);
}

BOOL CClipCanvas::Composite(ImageView* target, ImageView* under, BOOL plus, RECT* used) {
    if (!m_view || !target)
        return FALSE;
    RECT r = under ? RECT{0, 0, m_width, m_height} : m_dirty;
    // Never beyond any of the blocks.
    r = RectIntersect(r, RECT{0, 0, target->GetWidth(), target->GetHeight()});
    if (under)
        r = RectIntersect(r, RECT{0, 0, under->GetWidth(), under->GetHeight()});
    BOOL ok = TRUE;
    if (!RectEmpty(r)) {
        const PixelRect upper(*m_view, r), dst(*target, r);
        const PixelRect lower = under ? PixelRect(*under, r) : dst;
        ok = CCPU::ippiAlphaComp_8u_AC4R(upper.p, upper.step, lower.p, lower.step, dst.p, dst.step,
                                         IppiSize{r.right - r.left, r.bottom - r.top},
                                         plus ? ippAlphaPlusPremul : ippAlphaOverPremul) ==
             ippStsNoErr;
    }
    if (used)
        *used = r;
    return ok;
}

namespace {

// Along one canvas axis, where a picture's area reaches past the canvas's
// first (or last) line, the lines sampled inside the smoothed edge's fade:
// nearCount lines from the first, farCount from the last, and the canvas
// coordinates of the picture's outer pixel centres.
struct EdgeLines {
    int nearCount = 0, farCount = 0;
    double c0 = 0, c1 = 0;
};

EdgeLines FrameEdgeLines(const double m[2][3], int axis, int from, const IppiRect& picture, int n) {
    EdgeLines e;
    const double s = m[axis][from], t = m[axis][2];
    const double lo = from ? picture.y : picture.x;
    const double hi = lo + (from ? picture.height : picture.width) - 1;
    e.c0 = s * lo + t;
    e.c1 = s * hi + t;
    if (e.c0 > e.c1)
        std::swap(e.c0, e.c1);
    // The placement puts a picture's area on whole pixel bounds, the warp
    // samples each pixel at its low corner: a picture just filling the frame
    // has its first line on the area's very edge, half faded.
    const double half = 0.5 * std::fabs(s), eps = 1e-6;
    if (e.c0 - half <= eps)
        e.nearCount = int(std::clamp(std::ceil(e.c0 - eps), 0.0, double(n)));
    if (e.c1 + half >= n - eps)
        e.farCount = int(std::clamp(n - 1 - std::floor(e.c1 + eps), 0.0, double(n - e.nearCount)));
    return e;
}

// The smoothed edge is the picture's outline over what lies under it. A
// picture reaching a frame edge has no outline there, yet the fade would
// leave the frame's outermost line part transparent: a faint line along the
// frame's edge. Such a line is drawn again with the picture's outer pixels
// moved onto it; lines of pictures short of the edge keep their fade.
bool CoverFrameEdges(CClipCanvas* canvas, const double (&m)[2][3], ImageView* source,
                     const IppiRect& roi, const IppiRect& picture, const IppiRect& dst) {
    const double tiny = 1e-12;
    // Only a picture square to the frame can lie along its edge.
    int fromX, fromY;  // the source axis each canvas axis reads along
    if (std::fabs(m[0][1]) <= tiny * std::fabs(m[0][0]) &&
        std::fabs(m[1][0]) <= tiny * std::fabs(m[1][1])) {
        fromX = 0;
        fromY = 1;
    } else if (std::fabs(m[0][0]) <= tiny * std::fabs(m[0][1]) &&
               std::fabs(m[1][1]) <= tiny * std::fabs(m[1][0])) {
        fromX = 1;
        fromY = 0;
    } else {
        return true;
    }
    const int W = canvas->GetWidth(), H = canvas->GetHeight();
    const EdgeLines ex = FrameEdgeLines(m, 0, fromX, picture, W);
    const EdgeLines ey = FrameEdgeLines(m, 1, fromY, picture, H);
    if (!ex.nearCount && !ex.farCount && !ey.nearCount && !ey.farCount)
        return true;
    ImageView* view = nullptr;
    RECT* dirty = nullptr;
    if (!canvas->GetViewRef(&view, &dirty))
        return false;
    BYTE* bits = view->GetBits();
    const int stride = view->GetStride();
    // Line i of a near side samples at c0, of a far side at c1.
    auto shift = [](const EdgeLines& e, int i, int n) {
        return i < e.nearCount ? i - e.c0 : i >= n - e.farCount ? i - e.c1 : 0.0;
    };
    auto redraw = [&](IppiRect line, double dx, double dy) {
        if (line.width <= 0 || line.height <= 0)
            return true;
        // Clear first: the smoothed edge along the line blends into what is under it.
        for (int row = line.y; row < line.y + line.height; ++row)
            std::memset(bits + std::ptrdiff_t(row) * stride + 4 * line.x, 0,
                        std::size_t(line.width) * 4);
        double c[2][3] = {{m[0][0], m[0][1], m[0][2] + dx}, {m[1][0], m[1][1], m[1][2] + dy}};
        return CCPU::ippiWarpAffine_8u_C4R(source->GetBits(),
                                           IppiSize{source->GetWidth(), source->GetHeight()},
                                           source->GetStride(), roi, bits, stride, line, c,
                                           IPPI_SMOOTH_EDGE | IPPI_INTER_LINEAR) == ippStsNoErr;
    };
    const int x0 = dst.x, x1 = dst.x + dst.width, y0 = dst.y, y1 = dst.y + dst.height;
    auto edgeRow = [&](int y) { return y < ey.nearCount || y >= H - ey.farCount; };
    auto edgeColumn = [&](int x) { return x < ex.nearCount || x >= W - ex.farCount; };
    bool ok = true;
    for (int y = y0; ok && y < y1; ++y)
        if (edgeRow(y))
            ok = redraw(IppiRect{x0, y, x1 - x0, 1}, 0, shift(ey, y, H));
    for (int x = x0; ok && x < x1; ++x) {
        if (!edgeColumn(x))
            continue;
        const double dx = shift(ex, x, W);
        // Rows between the edge rows in one piece; the corners take both shifts.
        const int ys = std::max(y0, ey.nearCount), ye = std::min(y1, H - ey.farCount);
        ok = redraw(IppiRect{x, ys, 1, ye - ys}, dx, 0);
        for (int y = y0; ok && y < y1; ++y)
            if (edgeRow(y))
                ok = redraw(IppiRect{x, y, 1, 1}, dx, shift(ey, y, H));
    }
    return ok;
}

}  // namespace

CClipWarp::CClipWarp(CClipCanvas* canvas, double pixelAspect)
    : m_canvas(canvas),
      m_inverseAspect(1.0 / pixelAspect),
      m_centreX(canvas->GetWidth() * 0.5),
      m_centreY(canvas->GetHeight() * 0.5) {}

BOOL CClipWarp::Clear() {
    return m_canvas->ClearAll();
}

// Placement is worked out in double precision and the warp samples
// bilinearly, so a slow move shifts the picture by fractions of a pixel,
// never in whole-pixel steps.
BOOL CClipWarp::Draw(ImageView* source, double x, double y, double sx, double sy, double rotation,
                     double opacity, const RECT* area) {
    // A track value that is not a number (or beyond any integer) draws nothing
    // rather than converting undefinedly.
    const double rounded = opacity + 0.5;
    const int opacityByte =
        std::fabs(rounded) < 9.0e18 ? int(static_cast<long long>(rounded) & 0xFF) : 0;
    if (opacityByte == 0)
        return Clear();
    ImageView* view = nullptr;
    RECT* dirty = nullptr;
    if (!m_canvas->GetViewRef(&view, &dirty))
        return FALSE;
    const double c = std::cos(rotation), s = std::sin(rotation);
    m_coeffs[0][0] = c * sx * m_inverseAspect;
    m_coeffs[0][1] = -s * sy * m_inverseAspect;
    m_coeffs[0][2] = 0;
    m_coeffs[1][0] = s * sx;
    m_coeffs[1][1] = c * sy;
    m_coeffs[1][2] = 0;

    // The canvas is cleared once the warp's extent is known; a failure
    // before then clears all of it.
    bool cleared = false;
    auto fail = [&] {
        if (!cleared)
            m_canvas->ClearAll();
        *dirty = RECT{0, 0, 0, 0};
        return FALSE;
    };
    if (!source || !source->GetBits())
        return fail();
    // The area of interest in memory rows.
    const RECT& a = *source->GetRect();
    const int sh = source->GetHeight();
    const IppiRect roi{a.left, source->IsBottomUp() ? sh - a.bottom : a.top, a.right - a.left,
                       a.bottom - a.top};
    double bound[2][2];
    if (CCPU::ippiGetAffineBound(roi, bound, m_coeffs) != ippStsNoErr)
        return fail();
    // The centre of the turned picture's bounding box lands at the canvas
    // centre plus (x, y).
    const double tx = m_centreX + x - (bound[0][0] + bound[1][0]) / 2;
    const double ty = m_centreY + y - (bound[0][1] + bound[1][1]) / 2;
    m_coeffs[0][2] = tx;
    m_coeffs[1][2] = ty;

    // With smoothed edges the warp draws up to one source pixel beyond the
    // outer pixel centres; those pixels lie strictly inside the bound of the
    // area grown by one pixel on every side.
    double outer[2][2];
    const IppiRect grown{roi.x - 1, roi.y - 1, roi.width + 2, roi.height + 2};
    if (CCPU::ippiGetAffineBound(grown, outer, m_coeffs) != ippStsNoErr)
        return fail();
    const int W = m_canvas->GetWidth(), H = m_canvas->GetHeight();
    auto clampTo = [](double v, int hi) { return int(std::clamp(v, 0.0, double(hi))); };
    const int x0 = clampTo(std::floor(outer[0][0]) + 1, W);
    const int x1 = clampTo(std::ceil(outer[1][0]), W);
    const int y0 = clampTo(std::floor(outer[0][1]) + 1, H);  // memory rows, y1 exclusive
    const int y1 = clampTo(std::ceil(outer[1][1]), H);
    if (x1 <= x0 || y1 <= y0)
        return fail();  // wholly outside the canvas
    const RECT r = m_canvas->IsBottomUp() ? RECT{x0, H - y1, x1, H - y0} : RECT{x0, y0, x1, y1};

    const IppiRect dst{x0, y0, x1 - x0, y1 - y0};
    // An upright picture overwrites, without reading the canvas, every pixel
    // whose four taps lie inside the area: those need no clearing first. The
    // margin keeps off the warp's rounding (its positions are 1/256 of a
    // pixel, its steps 1/65536, added along a row).
    RECT keep{0, 0, 0, 0};
    if (m_coeffs[0][1] == 0 && m_coeffs[1][0] == 0) {
        const int sw = source->GetWidth();
        const double margin = 1.0 / 64 + double(W + H) / 65536;
        const double u0 = std::max(roi.x, 0) + margin;
        const double u1 = std::min(roi.x + roi.width, sw) - 1 - margin;
        const double v0 = std::max(roi.y, 0) + margin;
        const double v1 = std::min(roi.y + roi.height, sh) - 1 - margin;
        // Canvas pixels p with u0 <= (p - t) / s <= u1, within [lo, hi).
        auto span = [](double s, double t, double a, double b, int lo, int hi, int& p0,
                       int& p1) {
            double e0 = s * a + t, e1 = s * b + t;
            if (e0 > e1)
                std::swap(e0, e1);
            p0 = int(std::clamp(std::ceil(e0), double(lo), double(hi)));
            p1 = int(std::clamp(std::floor(e1) + 1, double(p0), double(hi)));
        };
        if (u1 > u0 && v1 > v0) {
            int kx0, kx1, ky0, ky1;
            span(m_coeffs[0][0], m_coeffs[0][2], u0, u1, x0, x1, kx0, kx1);
            span(m_coeffs[1][1], m_coeffs[1][2], v0, v1, y0, y1, ky0, ky1);
            keep = m_canvas->IsBottomUp() ? RECT{kx0, H - ky1, kx1, H - ky0}
                                          : RECT{kx0, ky0, kx1, ky1};
        }
    }
    if (!m_canvas->ClearAll(&keep))
        return FALSE;
    cleared = true;
    BYTE* canvasBits = view->GetBits();
    if (CCPU::ippiWarpAffine_8u_C4R(source->GetBits(),
                                    IppiSize{source->GetWidth(), source->GetHeight()},
                                    source->GetStride(), roi, canvasBits, view->GetStride(), dst,
                                    m_coeffs, IPPI_SMOOTH_EDGE | IPPI_INTER_LINEAR) != ippStsNoErr)
        return fail();
    const IppiRect picture =
        area ? IppiRect{area->left, source->IsBottomUp() ? sh - area->bottom : area->top,
                        area->right - area->left, area->bottom - area->top}
             : roi;
    if (!CoverFrameEdges(m_canvas, m_coeffs, source, roi, picture, dst))
        return fail();
    m_canvas->Touch(r);
    *dirty = r;
    if (opacityByte < 255) {
        // Outside the drawn rectangle the canvas is clear: fading it is a no-op.
        const Ipp8u k[4] = {Ipp8u(opacityByte), Ipp8u(opacityByte), Ipp8u(opacityByte),
                            Ipp8u(opacityByte)};
        const PixelRect p(*view, r);
        if (CCPU::ippiMulCScale_8u_C4IR(
                k, p.p, p.step, IppiSize{r.right - r.left, r.bottom - r.top}) != ippStsNoErr)
            return fail();
    }
    return TRUE;
}
