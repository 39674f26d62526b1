/*
 * Turns a trackbar into a slider that paints itself and carries marks below its channel. m_marks
 * holds the marks as ascending positions, and PixelFromPos and PosFromPixel convert between
 * positions and pixels. A press on a mark either moves the slider there or starts a drag, in which
 * DragTarget gives the new position, ClampMarkMove limits and stores it, and the owner gets a
 * posted message. Presses elsewhere go to the trackbar, whose own drawing is suppressed by the
 * custom-draw replies.
 */
#include "controls/CtrlSlider.h"

#include <algorithm>
#include <cstdlib>

#include "controls/MemDC.h"
#include "platform/gdi/Brush.h"
#include "platform/gdi/Pen.h"

namespace {

constexpr COLORREF kDisabledGrey = 0xC8D0D4;

// LineTo leaves out the end pixel, so the end given is one past the last pixel drawn.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

}  // namespace

CCtrlSlider::CCtrlSlider() = default;

BOOL CCtrlSlider::CreateWithMessages(DWORD style, const RECT& rect, CWnd* parent, UINT id,
                                     UINT moving, UINT moved, UINT selected) {
    if (!CSliderCtrl::Create(style, rect, parent, id))
        return FALSE;
    m_movingMsg = moving;
    m_movedMsg = moved;
    m_selectedMsg = selected;
    return TRUE;
}

void CCtrlSlider::SetColors(COLORREF channelStart, COLORREF channelEnd, COLORREF background) {
    auto keep = [](COLORREF& to, COLORREF from) {
        // Zero and values with the top bit set leave a colour as it was, so a caller can change
        // one colour by itself.
        if (static_cast<int>(from) > 0)
            to = from;
    };
    keep(m_channelStart, channelStart);
    keep(m_channelEnd, channelEnd);
    keep(m_background, background);
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void CCtrlSlider::EnableMarks(BOOL enable) {
    m_marksEnabled = enable;
    if (GetSafeHwnd())
        Invalidate();
}

BOOL CCtrlSlider::AddMark(int position) {
    // Finds the first mark not below the position, which serves both as the duplicate test and as
    // the place to insert: 20 goes between 10 and 30. The indexes of later marks grow by one.
    const auto at = std::lower_bound(m_marks.begin(), m_marks.end(), position);
    if (at != m_marks.end() && *at == position)
        return FALSE;
    m_marks.insert(at, position);
    return TRUE;
}

int CCtrlSlider::GetMark(int index) const {
    return index >= 0 && index < GetMarkCount() ? m_marks[index] : -1;
}

// The caller must keep the marks ascending, as the search in AddMark and the neighbour limits in
// ClampMarkMove rely on it.
void CCtrlSlider::SetMark(int index, int position) {
    if (index >= 0 && index < GetMarkCount())
        m_marks[index] = position;
}

// Posted, not sent: the owner handles it later, when a mark may have moved on, so a move carries
// its position in the message.
void CCtrlSlider::Post(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (CWnd* owner = GetOwner())
        owner->PostMessage(msg, wParam, lParam);
}

void CCtrlSlider::SelectMark(int index, BOOL notify) {
    m_selected = index;
    if (notify)
        Post(m_selectedMsg, static_cast<WPARAM>(index), 0);
}

int CCtrlSlider::GetNearestMark(int position) const {
    int best = -1;
    long long bestDistance = 0;
    // Walking backwards with a strict comparison gives a tie to the higher index: position 15
    // between marks 10 and 20 yields index 1. Distances are long long because the difference of
    // two ints can overflow. Without marks the result is -1.
    for (int i = GetMarkCount() - 1; i >= 0; --i) {
        const long long d = std::llabs(static_cast<long long>(m_marks[i]) - position);
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

int CCtrlSlider::HitTestMark(POINT point) const {
    // Backwards, because DrawMarks paints later marks over earlier ones and the topmost should be
    // hit.
    for (int i = GetMarkCount() - 1; i >= 0; --i) {
        if (PtInRect(GetMarkRect(m_marks[i]), point))
            return i;
    }
    return -1;
}

void CCtrlSlider::GetUsableChannelRect(RECT& rect) const {
    RECT channel{}, thumb{};
    GetChannelRect(&channel);
    GetThumbRect(&thumb);
    // The thumb's centre stays half a thumb away from the channel's ends: with channel 10..210 and
    // a thumb 12 wide the usable part is 16..204.
    const int h = (thumb.right - thumb.left) / 2;
    rect = channel;
    rect.left += h;
    rect.right -= h;
}

int CCtrlSlider::PixelFromPos(int position) const {
    RECT u{};
    GetUsableChannelRect(u);
    const long long range = static_cast<long long>(GetRangeMax()) - GetRangeMin();
    if (range == 0)
        return u.left;
    // The product is formed in 64 bits before the division. Over a usable 16..204 and range
    // 0..100, position 50 lands on 16 + 50 * 188 / 100, or 110.
    return u.left + static_cast<int>((static_cast<long long>(position) - GetRangeMin()) *
                                     (u.right - u.left) / range);
}

int CCtrlSlider::PosFromPixel(int x) const {
    RECT u{};
    GetUsableChannelRect(u);
    const int w = u.right - u.left;
    if (w == 0)
        return GetRangeMin();
    // The reverse, cut towards zero: on the same channel 110 and 111 both give 50. An x outside
    // the channel can give a position outside the range, which the drag code passes through
    // ClampMarkMove.
    return GetRangeMin() +
           static_cast<int>((static_cast<long long>(GetRangeMax()) - GetRangeMin()) * (x - u.left) /
                            w);
}

RECT CCtrlSlider::GetMarkRect(int position) const {
    RECT channel{};
    GetChannelRect(&channel);
    const int x = PixelFromPos(position);
    return RECT{x - 5, channel.bottom + 1, x + 5, channel.bottom + 6};
}

BOOL CCtrlSlider::ClampMarkMove(int index, int& position) {
    if (index < 0 || index >= GetMarkCount())
        return FALSE;
    // The neighbours bound the move, so marks neither pass nor meet: with 10, 20 and 30, moving
    // the middle one to 35 stops at 29. position is rewritten, so the caller can post the place
    // reached.
    const int lower = index > 0 ? m_marks[index - 1] + 1 : GetRangeMin();
    const int upper = index + 1 < GetMarkCount() ? m_marks[index + 1] - 1 : GetRangeMax();
    // The lower bound wins where the two cross.
    position = std::max(std::min(position, upper), lower);
    if (position == m_marks[index])
        return FALSE;
    m_marks[index] = position;
    return TRUE;
}

double CCtrlSlider::PosToFraction(int position) const {
    const double range = static_cast<double>(GetRangeMax()) - GetRangeMin();
    return range == 0 ? 0.0 : (position - GetRangeMin()) / range;
}

int CCtrlSlider::FractionToPos(double fraction) const {
    // Adding 0.5 rounds to the nearest step: 0.26 of 0..10 gives 3. The fraction is not clamped.
    return GetRangeMin() +
           static_cast<int>((static_cast<double>(GetRangeMax()) - GetRangeMin()) * fraction + 0.5);
}

// ---- mouse

int CCtrlSlider::DragTarget(int x) const {
    // Measured from where the drag began, not from the mark's present place, so a stop at a
    // neighbour does not shift the grip. A mark centred at 110 and grabbed at 113 aims for pixel
    // 120 when the pointer reaches 123.
    const RECT anchor = GetMarkRect(m_anchorPos);
    return PosFromPixel(x + (anchor.left + anchor.right) / 2 - m_anchorX);
}

void CCtrlSlider::OnLButtonDown(UINT flags, POINT point) {
    const int hit = m_marksEnabled ? HitTestMark(point) : -1;
    if (hit < 0) {
        CSliderCtrl::OnLButtonDown(flags, point);
    } else {
        if (m_jumpToMark) {
            SendMessage(TBM_SETPOS, TRUE, m_marks[hit]);
            m_selected = -1;
        } else {
            m_anchorX = point.x;
            m_anchorPos = m_marks[hit];
            m_dragging = TRUE;
            m_moved = FALSE;
            m_selected = hit;
            SetCapture();
        }
        Post(m_selectedMsg, static_cast<WPARAM>(hit), 0);
    }
    Invalidate();
}

void CCtrlSlider::OnMouseMove(UINT flags, POINT point) {
    if (!m_dragging) {
        CSliderCtrl::OnMouseMove(flags, point);
        return;
    }
    if (point.x != m_anchorX) {
        int position = DragTarget(point.x);
        if (ClampMarkMove(m_selected, position)) {
            Invalidate();
            Post(m_movingMsg, static_cast<WPARAM>(m_selected), position);
        }
    }
    m_moved = TRUE;
}

void CCtrlSlider::OnLButtonUp(UINT flags, POINT point) {
    if (!m_dragging) {
        CSliderCtrl::OnLButtonUp(flags, point);
        return;
    }
    // A release at the x of the press posts no moved message. Otherwise one is posted even if the
    // last mouse move had already stored the position.
    if (m_moved && point.x != m_anchorX) {
        int position = DragTarget(point.x);
        if (ClampMarkMove(m_selected, position))
            Invalidate();
        Post(m_movedMsg, static_cast<WPARAM>(m_selected), position);
    }
    m_anchorX = m_anchorPos = 0;
    m_dragging = m_moved = FALSE;
    ReleaseCapture();
}

// ---- painting

BOOL CCtrlSlider::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg == WM_NOTIFY) {
        const auto* cd = reinterpret_cast<const NMCUSTOMDRAW*>(lParam);
        if (cd->hdr.code == NM_CUSTOMDRAW) {
            // The trackbar's own drawing never shows.
            *result = cd->dwDrawStage == CDDS_PREPAINT       ? CDRF_NOTIFYITEMDRAW
                      : cd->dwDrawStage == CDDS_ITEMPREPAINT ? CDRF_SKIPDEFAULT
                                                             : 0;
            return TRUE;
        }
    }
    return CSliderCtrl::OnChildNotify(msg, wParam, lParam, result);
}

BOOL CCtrlSlider::OnEraseBkgnd(HDC) {
    return TRUE;
}

void CCtrlSlider::OnPaint() {
    PAINTSTRUCT ps{};
    HDC paint = BeginPaint(&ps);
    {
        // Lives in an inner block so that it is destroyed before EndPaint closes the DC it was
        // made from.
        CMemDC dc(paint);
        DrawBackground(dc);
        DrawChannel(dc);
        if (m_marksEnabled)
            DrawMarks(dc);
        DrawThumb(dc);
        // Reached with Tab, it shows where the keys go.
        if (GetFocus() == this) {
            RECT client;
            GetClientRect(&client);
            DrawFocusRect(dc, &client);
        }
    }
    EndPaint(&ps);
}

void CCtrlSlider::OnSetFocus(CWnd* oldWnd) {
    CSliderCtrl::OnSetFocus(oldWnd);
    Invalidate();
}

void CCtrlSlider::OnKillFocus(CWnd* newWnd) {
    CSliderCtrl::OnKillFocus(newWnd);
    Invalidate();
}

void CCtrlSlider::FillGradient(HDC dc, const RECT& rect, BOOL horizontal, COLORREF from,
                               COLORREF to) {
    const int n = horizontal ? rect.right - rect.left : rect.bottom - rect.top;
    if (n <= 0)
        return;
    const int r0 = GetRValue(from), g0 = GetGValue(from), b0 = GetBValue(from);
    const int dr = GetRValue(to) - r0, dg = GetGValue(to) - g0, db = GetBValue(to) - b0;
    for (int i = 0; i < n; ++i) {
        // Strip i goes i / n of the way, so the last one stops short of the end colour: 0 to 200
        // over 4 pixels gives 0, 50, 100 and 150.
        const COLORREF c = RGB(r0 + i * dr / n, g0 + i * dg / n, b0 + i * db / n);
        const RECT strip = horizontal
                               ? RECT{rect.left + i, rect.top, rect.left + i + 1, rect.bottom}
                               : RECT{rect.left, rect.top + i, rect.right, rect.top + i + 1};
        FillSolidRect(dc, strip, c);
    }
}

void CCtrlSlider::DrawBackground(HDC dc) {
    RECT client{};
    GetClientRect(&client);
    FillSolidRect(dc, client, m_background);
}

void CCtrlSlider::DrawChannel(HDC dc) {
    RECT client{};
    GetClientRect(&client);
    const int width = client.right, m = client.bottom / 2;
    const bool enabled = IsWindowEnabled();
    FillGradient(dc, RECT{0, m - 2, width, m}, TRUE, enabled ? m_channelStart : kDisabledGrey,
                 enabled ? m_channelEnd : kDisabledGrey);
    HPEN pen = CreatePen(PS_SOLID, 1, m_outline);
    HGDIOBJ old = SelectObject(dc, pen);
    Line(dc, 1, m - 3, width - 1, m - 3);
    Line(dc, 1, m, width - 1, m);
    Line(dc, 0, m - 2, 0, m);
    Line(dc, width - 1, m - 2, width - 1, m);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void CCtrlSlider::DrawThumb(HDC dc) {
    RECT thumb{};
    GetThumbRect(&thumb);
    const int L = thumb.left, T = thumb.top, R = thumb.right, B = thumb.bottom;
    const int a = (B - T) / 3;
    const bool enabled = IsWindowEnabled();
    HPEN outline = CreatePen(PS_SOLID, 1, m_selected < 0 ? m_accent : m_outline);
    HGDIOBJ old = SelectObject(dc, outline);
    Line(dc, L + 1, T, R - 1, T);
    Line(dc, L, T + 1, L, B - a - 1);
    Line(dc, R - 1, T + 1, R - 1, B - a - 1);
    // Below the body the sides slope in by one pixel per row; a flat foot follows if they have not
    // met at the bottom.
    Line(dc, L, B - a - 1, L + a, B - 1);
    Line(dc, R - 1, B - a - 1, R - a - 1, B - 1);
    if (L + a < R - a)
        Line(dc, L + a, B - 1, R - a, B - 1);
    FillGradient(dc, RECT{L + 1, T + 1, R - 1, B - a}, FALSE,
                 enabled ? m_channelStart : kDisabledGrey, enabled ? m_channelEnd : kDisabledGrey);
    HPEN point = CreatePen(PS_SOLID, 1, enabled ? m_channelEnd : kDisabledGrey);
    SelectObject(dc, point);
    // Each row loses a pixel on either side. A thumb 11 wide and 15 high has a = 5 and gets rows
    // of 7, 5, 3 and 1 pixels.
    for (int k = 0, y = B - a; y < B - 1; ++k, ++y) {
        if (L + 2 + k >= R - 2 - k)
            break;
        Line(dc, L + 2 + k, y, R - 2 - k, y);
    }
    // old is the pen from before both new ones, so putting it back frees them for deletion.
    SelectObject(dc, old);
    DeleteObject(outline);
    DeleteObject(point);
}

void CCtrlSlider::DrawMarks(HDC dc) {
    HBRUSH brush = CreateSolidBrush(m_channelEnd);
    HPEN pen = CreatePen(PS_SOLID, 1, m_outline);
    HPEN selected = CreatePen(PS_SOLID, 2, m_accent);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    for (int i = 0; i < GetMarkCount(); ++i) {
        const RECT r = GetMarkRect(m_marks[i]);
        // The tip is at the top of the mark's rectangle, so it points up at the channel.
        const POINT triangle[] = {
            {(r.left + r.right) / 2, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
        SelectObject(dc, i == m_selected ? selected : pen);
        Polygon(dc, triangle, 3);
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
    DeleteObject(selected);
}
