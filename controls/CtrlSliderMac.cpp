#include "controls/CtrlSliderMac.h"

#include <algorithm>

#include "platform/gdi/Brush.h"
#include "platform/gdi/Pen.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/SysColor.h"

namespace {

COLORREF Average(COLORREF a, COLORREF b) {
    return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
               (GetBValue(a) + GetBValue(b)) / 2);
}

// Rounded away from zero by half, as the drag's pixel and value steps are.
int RoundSigned(float v) {
    return static_cast<int>(v > 0 ? v + 0.5f : v - 0.5f);
}

}  // namespace

CCtrlSliderMac::CCtrlSliderMac()
    : m_highlight(GetSysColor(COLOR_HIGHLIGHT)),
      m_channel(GetSysColor(COLOR_WINDOW)),
      m_base(GetSysColor(COLOR_BTNFACE)) {
    DeriveShades();
    CreatePens();
}

CCtrlSliderMac::~CCtrlSliderMac() {
    DeletePens();
}

COLORREF CCtrlSliderMac::Lighten(COLORREF c, int amount) {
    auto up = [amount](int v) { return v + amount <= 255 ? v + amount : v; };
    return RGB(up(GetRValue(c)), up(GetGValue(c)), up(GetBValue(c)));
}

COLORREF CCtrlSliderMac::Darken(COLORREF c, int amount) {
    auto down = [amount](int v) { return v >= amount ? v - amount : v; };
    return RGB(down(GetRValue(c)), down(GetGValue(c)), down(GetBValue(c)));
}

void CCtrlSliderMac::DeriveShades() {
    m_shades[sLight1] = Lighten(m_base, 51);
    m_shades[sLight2] = Lighten(m_shades[sLight1], 51);
    m_shades[sDark1] = Darken(m_base, 51);
    m_shades[sDark2] = Darken(m_shades[sDark1], 51);
    m_shades[sShadowMid] = Average(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_3DDKSHADOW));
    m_shades[sFaceMid] = Average(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNSHADOW));
    m_shades[sHighlight] = GetSysColor(COLOR_BTNHIGHLIGHT);
}

COLORREF CCtrlSliderMac::ShadeOf(Pen pen) const {
    return pen == kBase ? m_base : m_shades[pen - 1];
}

void CCtrlSliderMac::DeletePens() {
    for (HPEN& pen : m_pens) {
        if (pen)
            DeleteObject(pen);
        pen = nullptr;
    }
}

void CCtrlSliderMac::CreatePens() {
    DeletePens();
    for (int i = 0; i < kPens; ++i)
        m_pens[i] = ::CreatePen(PS_SOLID, 1, ShadeOf(static_cast<Pen>(i)));
}

void CCtrlSliderMac::SetPosition(int position) {
    m_outOfRange = position < GetRangeMin() || position > GetRangeMax();
    SendMessage(TBM_SETPOS, TRUE, position);
}

void CCtrlSliderMac::SetLimits(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
}

// ---- drawing

void CCtrlSliderMac::Line(HDC dc, Pen pen, int x0, int y0, int x1, int y1) {
    SelectObject(dc, m_pens[pen]);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

void CCtrlSliderMac::Dot(HDC dc, Shade shade, int x, int y) {
    SetPixel(dc, x, y, m_shades[shade]);
}

BOOL CCtrlSliderMac::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg != WM_NOTIFY)
        return CSliderCtrl::OnChildNotify(msg, wParam, lParam, result);
    auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(lParam);
    if (cd->hdr.code != NM_CUSTOMDRAW)
        return CSliderCtrl::OnChildNotify(msg, wParam, lParam, result);
    if (cd->dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
        return TRUE;
    }
    if (cd->dwDrawStage != CDDS_ITEMPREPAINT) {
        *result = 0;
        return TRUE;
    }
    const int saved = SaveDC(cd->hdc);
    *result = CDRF_SKIPDEFAULT;
    if (cd->dwItemSpec == TBCD_TICS) {
        *result = 0;
    } else if (cd->dwItemSpec == TBCD_THUMB) {
        if (!m_outOfRange) {
            const bool pressed = (cd->uItemState & CDIS_SELECTED) != 0;
            const COLORREF base = m_base;
            if (pressed) {
                m_base = Darken(base, 51);
                DeriveShades();
                CreatePens();
            }
            DrawThumb(cd->hdc, cd->rc);
            if (pressed) {
                m_base = base;
                DeriveShades();
                CreatePens();
            }
        }
    } else if (cd->dwItemSpec == TBCD_CHANNEL) {
        RECT thumb{};
        GetThumbRect(&thumb);
        const bool horizontal = thumb.right - thumb.left < thumb.bottom - thumb.top;
        DrawChannel(cd->hdc, cd->rc, IsWindowEnabled() ? m_channel : GetSysColor(COLOR_BTNFACE),
                    horizontal);
    }
    RestoreDC(cd->hdc, saved);
    return TRUE;
}

void CCtrlSliderMac::DrawThumb(HDC dc, const RECT& rect) {
    HPEN frame = ::CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
    HBRUSH face = CreateSolidBrush(m_base);
    SelectObject(dc, frame);
    SelectObject(dc, face);
    if (rect.right - rect.left < rect.bottom - rect.top)
        DrawHorizontalThumb(dc, rect);
    else
        DrawVerticalThumb(dc, rect);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(frame);
    DeleteObject(face);
}

// The pointed outlines are filled as polygons in the face colour inside
// the frame pen, which is what filling them up to the frame colour gives.
void CCtrlSliderMac::DrawHorizontalThumb(HDC dc, const RECT& rc) {
    const int L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
    const int w = R - L, a = w / 2;
    const DWORD style = GetStyle();
    int l, t, r, b;
    if (style & TBS_BOTH) {
        RoundRect(dc, L, T, R, B, 2, 2);
        Draw3dRect(dc, RECT{L + 1, T + 1, R - 1, B - 1}, m_shades[sLight1], m_shades[sDark1]);
        Dot(dc, sLight2, L + 1, T + 1);
        SetPixel(dc, R - 2, T + 1, m_base);
        Dot(dc, sDark2, R - 2, B - 2);
        SetPixel(dc, L + 1, B - 2, m_base);
        l = L + 1, t = T + 1, r = R - 1, b = B - 1;
    } else if (style & TBS_TOP) {
        const POINT outline[] = {{L, T + a - 1}, {L, B - 2},     {L + 1, B - 1},
                                 {R - 2, B - 1}, {R - 1, B - 2}, {R - 1, T + a - 1},
                                 {R - a, T},     {L + a - 1, T}};
        Polygon(dc, outline, 8);
        if (w > 5) {
            Line(dc, kLight1, L + 1, T + a - 1, L + 1, B - 2);
            Line(dc, kLight1, L + a - 1, T + 1, R - a, T + 1);
            Line(dc, kLight2, L + 1, T + a - 1, L + a - 1, T + 1);
            Line(dc, kDark1, L + 1, B - 2, R - 2, B - 2);
            Line(dc, kDark1, R - 2, B - 2, R - 2, T + a - 1);
            Line(dc, kDark1, R - 2, T + a - 1, R - a, T + 1);
        }
        l = L + 1, t = T + 2, r = R - 1, b = B;
    } else {
        const POINT outline[] = {{L, T + 1},     {L, B - a},     {L + a - 1, B - 1}, {R - a, B - 1},
                                 {R - 1, B - a}, {R - 1, T + 1}, {R - 2, T},         {L, T}};
        Polygon(dc, outline, 8);
        if (w > 5) {
            Dot(dc, sLight2, L + 1, T + 1);
            Line(dc, kLight1, L + 1, T + 2, L + 1, B - a);
            Line(dc, kLight1, L + 2, T + 1, R - 2, T + 1);
            Line(dc, kDark1, L + 2, B - a + 1, L + a - 1, B - 2);
            Line(dc, kDark1, L + a - 1, B - 2, R - a, B - 2);
            Line(dc, kDark1, R - 2, B - a, R - 2, T + 1);
            Line(dc, kDark2, R - a, B - 2, R - 2, B - a);
        }
        l = L + 1, t = T, r = R - 1, b = B - 2;
    }
    if (IsWindowEnabled() && w > 5)
        DrawHorizontalGrip(dc, l, t, r, b, w);
}

void CCtrlSliderMac::DrawHorizontalGrip(HDC dc, int l, int t, int, int b, int width) {
    const int columns = width > 9 ? 4 : 2;
    for (int i = 0; i < columns; ++i) {
        const int x = l + 1 + 2 * i;
        Line(dc, kLight1, x, t + 5, x, b - 5);
        Dot(dc, sLight2, x, t + 4);
        if (i + 1 < columns || columns == 2)
            Line(dc, kDark2, x + 1, t + 5, x + 1, b - 4);
    }
}

void CCtrlSliderMac::DrawVerticalThumb(HDC dc, const RECT& rc) {
    const int L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
    const int h = B - T, a = h / 2;
    const DWORD style = GetStyle();
    int l, t, r, b;
    if (style & TBS_BOTH) {
        RoundRect(dc, L, T, R, B, 2, 2);
        Draw3dRect(dc, RECT{L + 1, T + 1, R - 1, B - 1}, m_shades[sLight1], m_shades[sDark1]);
        Dot(dc, sLight2, L + 1, T + 1);
        SetPixel(dc, R - 2, T + 1, m_base);
        Dot(dc, sDark2, R - 2, B - 2);
        SetPixel(dc, L + 1, B - 2, m_base);
        l = L + 1, t = T + 1, r = R - 1, b = B - 1;
    } else if (style & TBS_LEFT) {
        const POINT outline[] = {{L + a - 1, T},     {L, T + a - 1}, {L, B - a},
                                 {L + a - 1, B - 1}, {R - 2, B - 1}, {R - 1, B - 2},
                                 {R - 1, T + 1},     {R - 2, T},     {L + a - 2, T}};
        Polygon(dc, outline, 9);
        Line(dc, kLight2, L + 1, T + a - 1, L + a, T);
        Line(dc, kLight1, L + 1, T + a + 1, L + 1, T + a - 1);
        Line(dc, kLight1, L + a, T + 1, R - 2, T + 1);
        Line(dc, kDark1, L + 2, B - a + 1, L + a - 1, B - 2);
        Line(dc, kDark1, L + a - 1, B - 2, R - 2, B - 2);
        Line(dc, kDark1, R - 2, B - 2, R - 2, T + 1);
        l = L + 2, t = T + 1, r = R, b = B;
    } else {
        const POINT outline[] = {{L, T + 1},     {L, B - 2},         {L + 1, B - 1}, {R - a, B - 1},
                                 {R - 1, B - a}, {R - 1, T + a - 1}, {R - a, T},     {L, T}};
        Polygon(dc, outline, 8);
        Line(dc, kLight1, L + 1, B - 2, L + 1, T + 1);
        Line(dc, kLight1, L + 1, T + 1, R - a + 1, T + 1);
        Dot(dc, sLight2, L + 1, T + 1);
        Line(dc, kDark1, L + 2, B - 2, R - a, B - 2);
        Line(dc, kDark1, R - 2, T + a, R - a, T + 1);
        Line(dc, kDark2, R - a, B - 2, R - 1, B - a - 1);
        l = L, t = T + 1, r = R - 1, b = B;
    }
    if (IsWindowEnabled() && h > 5)
        DrawVerticalGrip(dc, l, t, r, b, h);
}

void CCtrlSliderMac::DrawVerticalGrip(HDC dc, int l, int t, int r, int, int height) {
    const int rows = height > 9 ? 4 : 2;
    for (int i = 0; i < rows; ++i) {
        const int y = t + 1 + 2 * i;
        Line(dc, kLight1, l + 5, y, r - 5, y);
        Dot(dc, sLight2, l + 4, y);
        if (i + 1 < rows || rows == 2)
            Line(dc, kDark2, l + 5, y + 1, r - 4, y + 1);
    }
}

void CCtrlSliderMac::DrawChannel(HDC dc, const RECT& received, COLORREF colour, bool horizontal) {
    int L = received.left, T = received.top, R = received.right, B = received.bottom;
    const int minimum = GetRangeMin(), maximum = GetRangeMax();
    if (minimum != 0 || maximum != 0) {
        if (horizontal) {
            L += 1;
            R -= 1;
            B += 1;
        } else {
            T += 1;
            B -= 1;
        }
    }
    HBRUSH fill = CreateSolidBrush(colour);
    if ((horizontal ? B - T : R - L) > 3) {
        SelectObject(dc, m_pens[kShadowMid]);
        SelectObject(dc, fill);
        RoundRect(dc, L, T, R, B, 2, 2);
    }
    const int R1 = R + 1;
    SelectObject(dc, m_pens[kFaceMid]);
    MoveToEx(dc, L - 1, B - 2, nullptr);
    LineTo(dc, L - 1, T + 1);
    LineTo(dc, L + 1, T - 1);
    LineTo(dc, R1 - 2, T - 1);
    SelectObject(dc, m_pens[kHighlight]);
    MoveToEx(dc, L, B - 1, nullptr);
    LineTo(dc, L + 1, B);
    LineTo(dc, R1 - 2, B);
    LineTo(dc, R1 - 2, B - 1);
    LineTo(dc, R1 - 1, B - 1);
    LineTo(dc, R1 - 1, T + 1);
    LineTo(dc, R1 - 3, T - 1);

    int s = 0, e = 0;
    GetSelection(s, e);
    const float d = static_cast<float>(maximum - minimum);
    if (s < e && d != 0) {
        const float n = static_cast<float>(horizontal ? received.right - received.left
                                                      : received.bottom - received.top);
        auto p = [&](int v) { return static_cast<int>((v - minimum) * n / d + 0.5f); };
        m_limitPixels = p(m_upper) - p(m_lower);
        const RECT band = horizontal ? RECT{received.left + p(s), received.top + 2,
                                            received.left + p(e), received.bottom - 1}
                                     : RECT{received.left + 1, received.top + p(s) + 2,
                                            received.right - 1, received.top + p(e) - 2};
        FillSolidRect(dc, band, m_highlight);
        if (horizontal) {
            m_startHandle = RECT{std::max<int>(band.left - 20, received.left + 1), band.top,
                                 band.left, band.bottom};
            m_endHandle = RECT{band.right, band.top,
                               std::min<int>(band.right + 20, received.right - 1), band.bottom};
            HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
            SelectObject(dc, m_pens[kDark1]);
            SelectObject(dc, fill);
            for (int side = 0; side < 2; ++side) {
                const RECT& h = side == 0 ? m_startHandle : m_endHandle;
                FillSolidRect(dc, h, 0xC0C0C0);
                FrameRect(dc, &h, black);
                const int mid = (h.top + h.bottom) / 2;
                if (side == 0) {
                    const POINT tri[] = {
                        {h.left + 5, h.top + 2}, {h.left + 5, h.bottom - 2}, {h.right - 5, mid}};
                    Polygon(dc, tri, 3);
                } else {
                    const POINT tri[] = {
                        {h.right - 5, h.top + 2}, {h.right - 5, h.bottom - 2}, {h.left + 5, mid}};
                    Polygon(dc, tri, 3);
                }
            }
        }
    }
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(fill);
}

BOOL CCtrlSliderMac::OnEraseBkgnd(HDC) {
    return TRUE;
}

// ---- size and mouse

void CCtrlSliderMac::OnSize(UINT type, int cx, int cy) {
    CSliderCtrl::OnSize(type, cx, cy);
    if (m_lower != -1 && m_upper != -1) {
        RECT client{};
        GetClientRect(&client);
        if (client.right <= 0)
            return;
        const int m = static_cast<int>((m_upper - m_lower) * 20.0 / client.right + 0.5);
        SetRange(m_lower - m, m_upper + m, TRUE);
    }
}

void CCtrlSliderMac::OnLButtonDown(UINT flags, POINT point) {
    if (PtInRect(m_startHandle, point) || PtInRect(m_endHandle, point)) {
        m_drag = PtInRect(m_startHandle, point) ? -1 : 1;
        m_anchorX = point.x;
        SetCapture();
    } else if (m_drag != 0) {
        m_drag = 0;
        ReleaseCapture();
    } else {
        CSliderCtrl::OnLButtonDown(flags, point);
    }
}

void CCtrlSliderMac::OnMouseMove(UINT flags, POINT point) {
    if (m_drag == 0) {
        m_hover = PtInRect(m_startHandle, point) ? -1 : PtInRect(m_endHandle, point) ? 1 : 0;
        CSliderCtrl::OnMouseMove(flags, point);
        return;
    }
    const int dx = point.x - m_anchorX;
    int s = 0, e = 0;
    GetSelection(s, e);
    if (m_limitPixels <= 0)
        return;
    const int span = m_upper - m_lower;
    const float pixels = static_cast<float>(m_limitPixels);
    const int delta = RoundSigned(dx * span / pixels);
    const int unit = static_cast<int>(span / pixels + 0.5f);
    int applied;
    if (m_drag == 1) {
        const int old = e;
        if (e + delta < s)
            e = s + unit;
        else if (e + delta > m_upper)
            e = m_upper;
        else
            e += delta;
        applied = e - old;
    } else {
        const int old = s;
        if (s + delta > e)
            s = e - unit;
        else if (s + delta < m_lower)
            s = m_lower;
        else
            s += delta;
        applied = s - old;
    }
    if (s < m_lower || e > m_upper || span <= 0)
        return;
    SendMessage(TBM_SETSELSTART, FALSE, s);
    SendMessage(TBM_SETSELEND, TRUE, e);
    m_anchorX += RoundSigned(applied * pixels / span);
    Invalidate();
    if (CWnd* owner = GetOwner())
        owner->PostMessage(WM_SLIDER_SELCHANGED, m_drag == 1 ? 1 : 0, 0);
}

void CCtrlSliderMac::OnLButtonUp(UINT flags, POINT point) {
    if (m_drag != 0) {
        m_drag = 0;
        ReleaseCapture();
    } else {
        CSliderCtrl::OnLButtonUp(flags, point);
    }
}

BOOL CCtrlSliderMac::OnSetCursor(CWnd*, UINT, UINT) {
    // The handles' cursor: a left-right arrow.
    SetCursor(LoadCursor(nullptr, m_hover != 0 ? IDC_SIZEWE : IDC_ARROW));
    return TRUE;
}
