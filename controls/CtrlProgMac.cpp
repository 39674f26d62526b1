/*
 * Paints the progress bar into a bitmap off screen and copies it to the window in one go. The
 * colours come first and the pens are made from them, so a new base colour needs DeriveShades and
 * then CreatePens. OnPaint gets the rectangle from BarRect and picks one of four painters by
 * orientation and mode. While animated, the timer advances m_phase, which the stripe painters turn
 * into an offset.
 */
#include "controls/CtrlProgMac.h"

#include <algorithm>

#include "controls/CtrlSliderMac.h"
#include "platform/gdi/Brush.h"
#include "platform/ui/SysColor.h"

CCtrlProgMac::CCtrlProgMac() {
    // These three are the inputs; DeriveShades computes the rest and so must follow them, and
    // CreatePens must follow both.
    m_colours[kBase] = GetSysColor(COLOR_HIGHLIGHT);
    m_colours[kDarkShadow] = GetSysColor(COLOR_3DDKSHADOW);
    m_colours[kShadow] = GetSysColor(COLOR_BTNSHADOW);
    DeriveShades();
    CreatePens();
}

CCtrlProgMac::~CCtrlProgMac() {
    // The window goes while the pens still exist.
    DestroyWindow();
    DeletePens();
}

// The shades step by 51 per channel, as the slider's do.
void CCtrlProgMac::DeriveShades() {
    // Each shade builds on the one before, so the order counts.
    COLORREF* c = m_colours;
    c[kLight1] = CCtrlSliderMac::Lighten(c[kBase], 51);
    c[kLight2] = CCtrlSliderMac::Lighten(c[kLight1], 51);
    c[kLight3] = CCtrlSliderMac::Lighten(c[kLight2], 51);
    c[kDark1] = CCtrlSliderMac::Darken(c[kBase], 51);
    c[kDark2] = CCtrlSliderMac::Darken(c[kDark1], 51);
    // The channel averages soften the shadow: 64 and 128 give 96.
    const COLORREF a = c[kDarkShadow], b = c[kShadow];
    c[kShadowMid] = RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
                        (GetBValue(a) + GetBValue(b)) / 2);
}

void CCtrlProgMac::DeletePens() {
    // Handles are reset to null so that a repeated call deletes nothing twice; CreatePens relies
    // on this to replace a set.
    for (HPEN& pen : m_pens) {
        if (pen)
            DeleteObject(pen);
        pen = nullptr;
    }
}

void CCtrlProgMac::CreatePens() {
    DeletePens();
    // Indexed by Pen, so it must keep the order of that enum. kLight3 has no pen because it is
    // only used as a fill.
    static constexpr Shade kOf[kPens] = {kBase,  kLight1,     kLight2,    kDark1,
                                         kDark2, kDarkShadow, kShadowMid, kShadow};
    for (int i = 0; i < kPens; ++i)
        m_pens[i] = ::CreatePen(PS_SOLID, 1, m_colours[kOf[i]]);
}

void CCtrlProgMac::SetBarColor(COLORREF colour) {
    m_colours[kBase] = colour;
    DeriveShades();
    CreatePens();
    if (GetSafeHwnd())
        RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// The phase is kept, so stripes switched on again continue from where they stopped.
void CCtrlProgMac::SetAnimated(BOOL animated) {
    m_animated = animated;
    if (!GetSafeHwnd())
        return;
    if (animated)
        SetTimer(kStripeTimer, kStripeMs);
    else
        KillTimer(kStripeTimer);
    Invalidate();
}

void CCtrlProgMac::OnTimer(UINT_PTR id) {
    if (id != kStripeTimer)
        return;
    // Set again after the paint, so that slow drawing never piles up ticks.
    KillTimer(kStripeTimer);
    // Stripes lie 20 pixels apart, so a phase of 20 would look like phase 0.
    m_phase = m_phase == 19 ? 0 : m_phase + 1;
    RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    SetTimer(kStripeTimer, kStripeMs);
}

BOOL CCtrlProgMac::OnEraseBkgnd(HDC) {
    // Nothing is erased, as OnPaint covers the whole client area; erasing first would flicker.
    return TRUE;
}

// LineTo leaves out the end point, so x1 and y1 are exclusive. The pen stays selected until
// another replaces it or OnPaint restores the DC.
void CCtrlProgMac::Line(HDC dc, Pen pen, int x0, int y0, int x1, int y1) {
    SelectObject(dc, m_pens[pen]);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

RECT CCtrlProgMac::BarRect(const RECT& client) const {
    RECT bar = client;
    if (m_animated)
        return bar;
    int lower = 0, upper = 0;
    GetRange(lower, upper);
    const bool vertical = (GetStyle() & PBS_VERTICAL) != 0;
    const int extent = vertical ? client.bottom - client.top : client.right - client.left;
    // An empty range shows nothing done rather than dividing by zero.
    int done = 0;
    if (upper > lower) {
        // Doubles keep the product from overflowing for large ranges. The result is cut to whole
        // pixels: position 50 of 0 to 100 over 201 pixels gives 100.
        const double pos = std::clamp(GetPos(), lower, upper);
        done = static_cast<int>((pos - lower) * extent / (double(upper) - lower));
    }
    // A vertical bar grows upwards from the bottom.
    if (vertical)
        bar.top = bar.bottom - done;
    else
        bar.right = bar.left + done;
    return bar;
}

void CCtrlProgMac::OnPaint() {
    CPaintDC paint(this);
    if (!paint)
        return;
    PaintClient(paint);
    RECT client{};
    GetClientRect(&client);
    if (client.right <= 0 || client.bottom <= 0)
        return;
    HDC dc = CreateCompatibleDC(paint);
    HBITMAP bitmap = CreateCompatibleBitmap(paint, client.right, client.bottom);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    // Saved after the bitmap is selected, so restoring takes the member pens out of the DC but
    // leaves the bitmap in for the copy.
    const int saved = SaveDC(dc);
    FillSolidRect(dc, client, GetSysColor(COLOR_BTNFACE));
    const RECT bar = BarRect(client);
    // The lightest shade fills the middle; the painters below add edges or stripes over it.
    FillSolidRect(dc, bar, m_colours[kLight3]);
    const bool vertical = (GetStyle() & PBS_VERTICAL) != 0;
    if (vertical)
        m_animated ? DrawVerticalStripes(dc, bar) : DrawVertical(dc, bar);
    else
        m_animated ? DrawHorizontalStripes(dc, bar) : DrawHorizontal(dc, bar);
    RestoreDC(dc, saved);
    BitBlt(paint, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    // GDI cannot delete a bitmap that is still selected, so the old one goes back first.
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// Shading runs from light lines inside to dark ones at the bottom and right, which makes the bar
// look raised. An empty bar returns before the shadow, so nothing at all marks zero.
void CCtrlProgMac::DrawHorizontal(HDC dc, const RECT& bar) {
    const int L = bar.left, T = bar.top, R = bar.right, B = bar.bottom;
    if (L == R)
        return;
    Line(dc, pLight1, L + 2, B - 4, R - 2, B - 4);
    Line(dc, pLight1, L + 2, T + 2, R - 2, T + 2);
    SetPixel(dc, L + 1, B - 3, m_colours[kLight1]);
    SetPixel(dc, L + 1, T + 1, m_colours[kLight1]);

    // One path along the bottom, up the right side and back along the top, one pixel inside the
    // first light lines.
    SelectObject(dc, m_pens[pLight2]);
    MoveToEx(dc, L + 2, B - 5, nullptr);
    LineTo(dc, R - 3, B - 5);
    LineTo(dc, R - 3, T + 3);
    LineTo(dc, L + 1, T + 3);
    SetPixel(dc, L + 1, B - 4, m_colours[kLight2]);
    SetPixel(dc, L + 1, T + 2, m_colours[kLight2]);

    // The left edge and the corner; single pixels in column L + 1 round the ends of the lines.
    SelectObject(dc, m_pens[pBase]);
    MoveToEx(dc, L, B - 1, nullptr);
    LineTo(dc, L, T);
    LineTo(dc, L + 2, T);
    SetPixel(dc, L + 1, B - 2, m_colours[kBase]);
    Line(dc, pBase, L + 2, B - 3, R - 2, B - 3);
    Line(dc, pBase, L + 2, T + 1, R - 1, T + 1);

    SelectObject(dc, m_pens[pDark1]);
    MoveToEx(dc, L + 2, B - 2, nullptr);
    LineTo(dc, R - 2, B - 2);
    LineTo(dc, R - 2, T + 1);
    Line(dc, pDark1, L + 2, T, R, T);
    SetPixel(dc, L + 1, B - 1, m_colours[kDark1]);

    // The darkest shade closes the bottom and right edges.
    SelectObject(dc, m_pens[pDark2]);
    MoveToEx(dc, L + 2, B - 1, nullptr);
    LineTo(dc, R - 1, B - 1);
    LineTo(dc, R - 1, T);

    // The shadow lies in the two columns just right of the bar. When the bar is full they fall
    // outside the bitmap and do not show.
    Line(dc, pShadowMid, R, T, R, B);
    Line(dc, pShadow, R + 1, T, R + 1, B);
}

CCtrlProgMac::Pen CCtrlProgMac::StripePen(int k) const {
    // Dark at the edge and lightest around the middle, so a stripe looks round. k is not checked
    // and must be 0 to 9.
    static constexpr Pen kPen[10] = {pDark2,  pDark1,  pBase,   pLight1, pLight2,
                                     pLight2, pLight2, pLight1, pBase,   pDark1};
    return kPen[k];
}

void CCtrlProgMac::DrawHorizontalStripes(HDC dc, const RECT& bar) {
    const int L = bar.left, T = bar.top, R = bar.right, B = bar.bottom;
    const int h = B - T;
    const int x0 = m_phase + L + h - 19;
    const int stripes = (R - L) / 20 + 2;
    for (int s = 0; s < stripes; ++s) {
        const int x = x0 + 20 * s;
        for (int k = 0; k < 10; ++k)
            if (k != 5)
                Line(dc, StripePen(k), x + k - h, T, x + k, B);
    }
}

void CCtrlProgMac::DrawVertical(HDC dc, const RECT& bar) {
    const int L = bar.left, T = bar.top, R = bar.right, B = bar.bottom;
    if (T == B)
        return;
    // Under four rows there is no room for the separate edges, so an outlined box in the base
    // colour stands in for them.
    if (B - T < 4) {
        HBRUSH face = CreateSolidBrush(m_colours[kBase]);
        SelectObject(dc, m_pens[pDark1]);
        SelectObject(dc, face);
        Rectangle(dc, L, T, R, B);
        // Takes the brush out of the DC so that it can be deleted.
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(face);
        return;
    }
    // Used as the exclusive end of the upward lines. With T = 10 they stop at row 12, and single
    // pixels in row 11, each set one column further out, round the top.
    const int t = T + 1;
    SelectObject(dc, m_pens[pBase]);
    MoveToEx(dc, L, t, nullptr);
    LineTo(dc, L, T);
    LineTo(dc, R, T);
    Line(dc, pBase, L + 1, B - 2, L + 1, t);
    Line(dc, pBase, R - 3, B - 3, R - 3, t);
    SetPixel(dc, R - 2, t, m_colours[kBase]);

    Line(dc, pLight1, L + 2, B - 3, L + 2, t);
    Line(dc, pLight1, R - 4, B - 3, R - 4, t);
    SetPixel(dc, L + 1, t, m_colours[kLight1]);
    SetPixel(dc, R - 3, t, m_colours[kLight1]);

    Line(dc, pLight2, L + 3, B - 3, L + 3, t);
    Line(dc, pLight2, R - 5, B - 3, R - 5, t);
    SetPixel(dc, L + 2, t, m_colours[kLight2]);
    SetPixel(dc, R - 4, t, m_colours[kLight2]);

    Line(dc, pDark1, L, B - 1, L, t);
    SelectObject(dc, m_pens[pDark1]);
    MoveToEx(dc, L + 2, B - 2, nullptr);
    LineTo(dc, R - 2, B - 2);
    LineTo(dc, R - 2, t);
    SetPixel(dc, R - 1, t, m_colours[kDark1]);

    // Dark lines along the bottom and right finish the bar; unlike the horizontal one it casts no
    // shadow outside itself.
    SelectObject(dc, m_pens[pDark2]);
    MoveToEx(dc, L + 1, B - 1, nullptr);
    LineTo(dc, R - 1, B - 1);
    LineTo(dc, R - 1, t);
}

// The horizontal stripes turned upright: each line climbs 45 degrees across
// the bar, and the stripes rise one pixel a phase.
void CCtrlProgMac::DrawVerticalStripes(HDC dc, const RECT& bar) {
    const int L = bar.left, T = bar.top, R = bar.right, B = bar.bottom;
    const int w = R - L;
    const int y0 = B + 19 - m_phase;
    const int stripes = (B - T) / 20 + 2;
    for (int s = 0; s < stripes; ++s) {
        const int y = y0 - 20 * s;
        for (int k = 0; k < 10; ++k)
            if (k != 5)
                Line(dc, StripePen(k), L, y - k, R, y - k - w);
    }
}
