/*
 * Draws and drives a slider with two thumbs, whose selection is held as doubles and turned into
 * pixels when needed. Setters, dragging and arrow keys change m_start and m_end; Measure maps them
 * to rectangles, Layout caches those for hit testing, and Draw paints from the same mapping.
 * Changes reach the parent through Notify. A reversed slider holds its range, selection and mark
 * negated and swapped, so the geometry, mouse and painting code works on ascending values in both
 * directions.
 */
#include "controls/CtrlRange.h"

#include <algorithm>
#include <utility>

#include "controls/MemDC.h"
#include "platform/gdi/Brush.h"
#include "platform/gdi/Pen.h"
#include "platform/ui/SysColor.h"

namespace {

constexpr COLORREF kBlack = 0x000000, kWhite = 0xFFFFFF;
constexpr COLORREF kBandBlue = 0xFF0000, kMarkYellow = 0x96FFFF;

RECT Inflated(RECT r, int by) {
    return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

}  // namespace

CCtrlRange::CCtrlRange() = default;

BOOL CCtrlRange::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, UINT message) {
    m_message = message;
    return CWnd::Create("", style, rect, parent, id);
}

// SendMessage runs the parent's handler before it returns, so the handler sees the values as they
// stand at that moment, and the caller goes on after it.
void CCtrlRange::Notify(WPARAM what, LPARAM released) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(m_message, what, released);
}

void CCtrlRange::SetRange(double a, double b) {
    if (b < a)
        std::swap(a, b);
    // Range 0..10 reversed is held as -10..0: negating the ends also swaps which is the smaller.
    if (m_reversed) {
        m_min = -b;
        m_max = -a;
    } else {
        m_min = a;
        m_max = b;
    }
    ClampSelection();
    if (GetSafeHwnd())
        Invalidate();
}

void CCtrlRange::SetSelection(double start, double end) {
    if (m_reversed) {
        m_start = -end;
        m_end = -start;
    } else {
        m_start = start;
        m_end = end;
    }
    ClampSelection();
    if (GetSafeHwnd())
        Invalidate();
}

void CCtrlRange::GetSelection(double& start, double& end) const {
    if (m_reversed) {
        start = -m_end;
        end = -m_start;
    } else {
        start = m_start;
        end = m_end;
    }
}

void CCtrlRange::GetSelection(double* start, double* end) const {
    double s = 0, e = 0;
    GetSelection(s, e);
    if (start)
        *start = s;
    if (end)
        *end = e;
}

// Leaves m_min <= m_start <= m_end <= m_max, provided the range itself is in order; the minimum
// width plays no part here. The order of the steps matters: with range 0..10, a selection of
// 12..15 has its end cut to 10 and then its start pulled down to 10, sending 2 and then 1. An
// inverted 7..3 becomes the empty selection 7..7.
void CCtrlRange::ClampSelection() {
    if (m_min > m_start) {
        m_start = m_min;
        Notify(1, 0);
    }
    if (m_start > m_end) {
        m_end = m_start;
        Notify(2, 0);
    }
    if (m_max < m_end) {
        m_end = m_max;
        Notify(2, 0);
    }
    if (m_end < m_start) {
        m_start = m_end;
        Notify(1, 0);
    }
}

void CCtrlRange::SetVertical(BOOL vertical) {
    m_horizontal = !vertical;
    if (GetSafeHwnd())
        Invalidate();
}

void CCtrlRange::SetReversed(BOOL reversed) {
    if (!reversed == !m_reversed)
        return;
    // The values the owner sees stay; only how they are stored turns over.
    m_reversed = reversed;
    // exchange writes the negated minimum into m_max and hands back the old maximum, so 0..10
    // becomes -10..0 without a temporary. Mirroring keeps the values in order, so nothing needs
    // clamping.
    m_min = -std::exchange(m_max, -m_min);
    m_start = -std::exchange(m_end, -m_start);
    m_markFrom = -std::exchange(m_markTo, -m_markFrom);
    if (GetSafeHwnd())
        Invalidate();
}

void CCtrlRange::SetMarkedRegion(BOOL show, double from, double to) {
    m_showMark = show;
    // Taken as given and not clamped; Draw cuts the mark to the band.
    m_markFrom = m_reversed ? -to : from;
    m_markTo = m_reversed ? -from : to;
    if (GetSafeHwnd())
        Invalidate();
}

// ---- geometry

int CCtrlRange::PixelOf(double v, int track) const {
    // An empty range maps each value to 0 and avoids the division. Adding 0.5 rounds a
    // non-negative offset to the nearest pixel: 0.33 of 180 is 59.4, giving 59.
    const double range = m_max - m_min;
    if (range <= 0)
        return 0;
    return static_cast<int>(track * (v - m_min) / range + 0.5);
}

CCtrlRange::Geometry CCtrlRange::Measure() const {
    RECT client{};
    GetClientRect(&client);
    const int W = client.right, H = client.bottom;
    Geometry g{};
    g.thumb = m_horizontal ? H : W * 3 / 4;
    const int T = g.thumb;
    g.track = (m_horizontal ? W : H) - 2 * T;
    // The end thumb is shifted by one thumb length, so equal values put the thumbs side by side
    // and not on top of each other. On a horizontal client of 200 by 20 the thumb is 20 and the
    // track 160; selection 0.25..0.75 of range 0..1 puts the start box at 40..60 and the end box
    // at 140..160.
    const int p0 = PixelOf(m_start, g.track), p1 = T + PixelOf(m_end, g.track);
    const RECT startBox = m_horizontal ? RECT{p0, 0, p0 + T, H} : RECT{0, p0, W, p0 + T};
    const RECT endBox = m_horizontal ? RECT{p1, 0, p1 + T, H} : RECT{0, p1, W, p1 + T};
    // The hit rectangles are the boxes less their frame.
    auto lessFrame = [](RECT r) { return RECT{r.left + 1, r.top + 1, r.right - 2, r.bottom - 2}; };
    g.start = lessFrame(startBox);
    g.end = lessFrame(endBox);
    return g;
}

void CCtrlRange::Layout() {
    const Geometry g = Measure();
    m_thumbSize = g.thumb;
    m_trackLength = g.track;
    m_startRect = g.start;
    m_endRect = g.end;
}

RECT CCtrlRange::BandOf(const RECT& start, const RECT& end) const {
    RECT client{};
    GetClientRect(&client);
    if (m_horizontal)
        return RECT{start.right + 1, 0, end.left - 1, client.bottom};
    return RECT{0, start.bottom + 1, client.right, end.top - 1};
}

// ---- mouse

void CCtrlRange::OnLButtonDown(UINT flags, POINT point) {
    SetFocus();
    Invalidate();
    if (!m_dragging) {
        // The rectangles of the selection as it is now, whether painted yet
        // or not.
        Layout();
        int part = -1;
        RECT hit{};
        if (PtInRect(m_startRect, point)) {
            part = 0;
            hit = m_startRect;
        } else if (PtInRect(m_endRect, point)) {
            part = 1;
            hit = m_endRect;
        } else if (const RECT band = BandOf(m_startRect, m_endRect); PtInRect(band, point)) {
            part = 2;
            hit = band;
        }
        if (part >= 0) {
            m_dragging = TRUE;
            m_dragPart = part;
            // The pointer's distance from the part's centre is kept, so the part does not centre
            // itself under the pointer when the drag begins.
            m_dragOffsetX = point.x - (hit.left + hit.right) / 2;
            m_dragOffsetY = point.y - (hit.top + hit.bottom) / 2;
            SetCapture();
        }
    }
    CWnd::OnLButtonDown(flags, point);
}

void CCtrlRange::OnMouseMove(UINT flags, POINT point) {
    // A client too short for two thumbs leaves no track to divide by.
    if (m_dragging && m_trackLength > 0) {
        const int T = m_thumbSize;
        const double L = m_trackLength;
        const int c = m_horizontal ? point.x - m_dragOffsetX : point.y - m_dragOffsetY;
        const double d = m_max - m_min;
        WPARAM what = 0;
        if (m_dragPart == 0) {
            const double before = m_start;
            // c is where the thumb's centre should be, so half a thumb comes off to reach its
            // leading edge. With T 20 and L 160, c at 70 gives 60 / 160, or 0.375 of the range.
            // The width limit is applied before the range limit, so the range wins if both cannot
            // hold.
            m_start = m_min + (c - T / 2) / L * d;
            if (m_start >= m_end - m_minWidth)
                m_start = m_end - m_minWidth;
            if (m_start <= m_min)
                m_start = m_min;
            what = m_start != before ? 1 : 0;
        } else if (m_dragPart == 1) {
            const double before = m_end;
            // The end thumb's centre lies one and a half thumbs beyond its track offset: c at 150
            // gives (150 - 30) / 160, or 0.75.
            m_end = m_min + (c - 3 * T / 2) / L * d;
            if (m_end <= m_start + m_minWidth)
                m_end = m_start + m_minWidth;
            if (m_end >= m_max)
                m_end = m_max;
            what = m_end != before ? 2 : 0;
        } else {
            // The width is saved first and used again at either limit, so the selection stops
            // there without shrinking.
            const double w = m_end - m_start;
            const double centre = m_min + (c - T) / L * d;
            m_start = centre - w / 2;
            m_end = centre + w / 2;
            if (m_start <= m_min) {
                m_start = m_min;
                m_end = m_min + w;
            }
            if (m_end >= m_max) {
                m_end = m_max;
                m_start = m_max - w;
            }
            what = 3;
        }
        Layout();
        Notify(what, 0);
        Invalidate();
    }
    CWnd::OnMouseMove(flags, point);
}

void CCtrlRange::EndDrag(BOOL release) {
    if (!m_dragging)
        return;
    // Ended before the capture goes, so that losing it does not end it twice.
    m_dragging = FALSE;
    Notify(static_cast<WPARAM>(m_dragPart + 1), 1);
    // The parent may have moved the capture while handling the notice, so it is released only if
    // still held here.
    if (release && GetCapture() == this)
        ReleaseCapture();
    Invalidate();
}

void CCtrlRange::OnLButtonUp(UINT flags, POINT point) {
    EndDrag(TRUE);
    CWnd::OnLButtonUp(flags, point);
}

void CCtrlRange::OnCaptureChanged(CWnd* newCapture) {
    // The mouse went elsewhere (another window took it, a menu opened): the
    // drag ends where it is, so no thumb follows a pointer whose button is up.
    if (newCapture != this)
        EndDrag(FALSE);
    CWnd::OnCaptureChanged(newCapture);
}

// ---- keys and focus

void CCtrlRange::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    const UINT increase = m_horizontal ? VK_RIGHT : VK_DOWN;
    const UINT decrease = m_horizontal ? VK_LEFT : VK_UP;
    if (GetKeyState(VK_CONTROL) >= 0 && (key == increase || key == decrease)) {
        Layout();
        // One key press moves by the value of one pixel. With range 0..1 and a track of 160 the
        // step is 0.00625; a start of 0.25 is pixel 40 and goes to 41, or 0.25625. An empty range
        // or track gives step 0, and the key changes nothing.
        const double step = m_trackLength > 0 ? (m_max - m_min) / m_trackLength : 0.0;
        if (step > 0) {
            const bool shift = GetKeyState(VK_SHIFT) < 0;
            int i = static_cast<int>((m_start - m_min) / step + 0.5);
            int j = static_cast<int>((m_end - m_min) / step + 0.5);
            const int by = key == increase ? 1 : -1;
            if (!shift)
                i += by;
            j += by;
            // A move past either limit is refused for both thumbs, so the selection is not
            // squeezed against it.
            if (i >= 0 && j <= m_trackLength) {
                m_start = m_min + i * step;
                m_end = m_min + j * step;
            }
            Notify(shift ? 1 : 3, 0);
            Invalidate();
        }
    }
    CWnd::OnKeyDown(key, repeat, flags);
}

void CCtrlRange::OnSetFocus(CWnd* oldWnd) {
    Invalidate();
    CWnd::OnSetFocus(oldWnd);
}

void CCtrlRange::OnKillFocus(CWnd* newWnd) {
    Invalidate();
    CWnd::OnKillFocus(newWnd);
}

// ---- painting

BOOL CCtrlRange::OnEraseBkgnd(HDC) {
    return TRUE;  // the paint covers the client area
}

void CCtrlRange::OnPaint() {
    CPaintDC paint(this);
    CMemDC dc(paint);
    Draw(dc);
}

void CCtrlRange::Draw(HDC dc) {
    Layout();
    RECT client{};
    GetClientRect(&client);
    const int W = client.right, H = client.bottom, T = m_thumbSize;
    const int p0 = PixelOf(m_start, m_trackLength), p1 = T + PixelOf(m_end, m_trackLength);

    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(m_horizontal ? WHITE_BRUSH : GRAY_BRUSH));
    Rectangle(dc, client.left, client.top, client.right, client.bottom);

    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    for (int thumb = 0; thumb < 2; ++thumb) {
        const int at = thumb == 0 ? p0 : p1;
        const RECT box = m_horizontal ? RECT{at, 0, at + T, H} : RECT{0, at, W, at + T};
        // Selected anew for each thumb, since the triangle below leaves the black brush in the DC.
        SelectObject(dc, face);
        Rectangle(dc, box.left, box.top, box.right, box.bottom);
        if (!(m_dragging && m_dragPart == thumb))
            Draw3dRect(dc, RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1},
                       GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        // A triangle pointing at the band.
        POINT tri[3];
        if (m_horizontal) {
            // n places the triangle's base and f its tip: with T 21 the start thumb has them at 7
            // and 14, the end thumb at 14 and 7.
            const int n = thumb == 0 ? T / 3 : 2 * T / 3, f = thumb == 0 ? 2 * T / 3 : T / 3;
            tri[0] = {at + n, H / 3};
            tri[1] = {at + n, 2 * H / 3};
            tri[2] = {at + f, H / 2};
        } else {
            const int n = thumb == 0 ? T / 3 : 2 * T / 3, f = thumb == 0 ? 2 * T / 3 : T / 3;
            tri[0] = {W / 3, at + n};
            tri[1] = {2 * W / 3, at + n};
            tri[2] = {W / 2, at + f};
        }
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
        Polygon(dc, tri, 3);
    }
    // The old objects go back first, because GDI does not delete a brush that a DC still holds.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(face);

    const RECT band =
        m_horizontal ? RECT{T + p0 + 1, 1, p1, H - 1} : RECT{1, T + p0 + 1, W - 1, p1};
    FillSolidRect(dc, band, m_horizontal ? kBandBlue : kWhite);

    // The strict comparisons leave out a mark that merely touches the selection. The rest is cut
    // to the band: with p0 40, p1 140, T 20 and a track of 160, a mark of 0.5..1 in range 0..1
    // runs from 100 to 140.
    if (m_showMark && m_end > m_markFrom && m_start < m_markTo) {
        const int from = T + std::max(p0, PixelOf(m_markFrom, m_trackLength));
        const int to = std::min(T + PixelOf(m_markTo, m_trackLength), p1);
        const RECT mark = m_horizontal ? RECT{from, 1, to, H - 1} : RECT{1, from, W - 1, to};
        FillSolidRect(dc, mark, kMarkYellow);
    }

    if (GetFocus() == this) {
        const RECT focus = Inflated(band, -3);
        if (focus.right > focus.left && focus.bottom > focus.top)
            DrawFocusRect(dc, &focus);
    }

    // Done last, over the black frame, to take off its corner pixels.
    for (POINT corner : {POINT{0, 0}, POINT{W - 1, 0}, POINT{0, H - 1}, POINT{W - 1, H - 1}})
        SetPixel(dc, corner.x, corner.y, kWhite);
}
