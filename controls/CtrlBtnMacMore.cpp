/*
 * Draws a caption and a small triangle in a memory bitmap and turns the triangle when the button
 * is clicked. A press is noted on button down, and a release inside the client area flips
 * m_expanded and sets m_animate before an immediate redraw. That redraw shows the diagonal
 * triangle and starts a timer, whose own redraw shows the final one. SetExpanded leaves m_animate
 * alone, so it asks for no diagonal frame. The triangle's pens come from m_colors, which DrawItem
 * alters for a moment while the button is held.
 */
#include "controls/CtrlBtnMacMore.h"

#include <algorithm>
#include <initializer_list>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/gdi/TextLayout.h"
#include "platform/ui/Accessible.h"
#include "platform/ui/SysColor.h"

namespace {

// How long the diagonal triangle stands before the timer in DrawItem redraws the button.
constexpr int kAnimationMs = 50;

}  // namespace

// The face colour is set before UpdateColors and CreatePens run, the same order DrawItem keeps
// when it changes the face for a held button.
CCtrlBtnMacMore::CCtrlBtnMacMore() {
    m_kind = BTNMAC_MORE;
    m_colors[FACE] = GetSysColor(COLOR_BTNFACE);
    UpdateColors();
    CreatePens();
}

// Widens the button to the right by up to 12 pixels, working in the parent's coordinates because
// MoveWindow takes those for a child. Without a parent the rectangle stays in screen coordinates.
void CCtrlBtnMacMore::PreSubclassWindow() {
    CCtrlBtnMac::PreSubclassWindow();
    RECT r;
    GetClientRect(&r);
    r.right += 12;
    ClientToScreen(&r);
    CWnd* parent = GetParent();
    if (parent) {
        parent->ScreenToClient(&r);
        // The 12 pixels make room for the triangle; they are taken only
        // from free room, never from the parent's edge or from a sibling
        // standing to the right on the same line, whose caption they would
        // cover.
        const int from = r.right - 12;
        RECT client;
        parent->GetClientRect(&client);
        // A client area that ends at or before the old right edge sets no limit, since clamping to
        // it could make the button narrower than it was.
        if (client.right > from)
            r.right = std::min(r.right, int(client.right));
        for (CWnd* sibling : parent->GetChildren()) {
            if (sibling == this || !sibling->GetSafeHwnd())
                continue;
            RECT s;
            sibling->GetWindowRect(&s);
            parent->ScreenToClient(&s);
            // With an old right edge of 90 the button wants to reach 102; a sibling starting at 96
            // on the same line stops it at 96, and one starting at 90 leaves it no gain. Siblings
            // that only touch the line above or below do not count.
            if (s.left >= from && s.top < r.bottom && s.bottom > r.top)
                r.right = std::min(r.right, int(s.left));
        }
    }
    MoveWindow(r, TRUE);
}

// Redraws at once even when the state stays the same, but raises the accessibility event only on a
// real change.
void CCtrlBtnMacMore::SetExpanded(BOOL expanded) {
    const BOOL was = m_expanded;
    m_expanded = expanded;
    RedrawWindow(nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    if (was != expanded)
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, GetSafeHwnd(), OBJID_CLIENT, CHILDID_SELF);
}

DWORD CCtrlBtnMacMore::GetAccessibleState(long element) {
    const DWORD state = CCtrlBtnMac::GetAccessibleState(element);
    if (element != CHILDID_SELF)
        return state;
    return state | (m_expanded ? STATE_SYSTEM_EXPANDED : STATE_SYSTEM_COLLAPSED);
}

void CCtrlBtnMacMore::SetArrowLeft(int mode) {
    m_arrowLeft = mode;
    RedrawWindow(nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

// Remembers that the press began on this button, so that a release without it does not toggle in
// OnLButtonUp.
void CCtrlBtnMacMore::OnLButtonDown(UINT flags, POINT point) {
    m_mouseDown = TRUE;
    CCtrlBtnMac::OnLButtonDown(flags, point);
}

void CCtrlBtnMacMore::OnLButtonUp(UINT flags, POINT point) {
    // The system button first: it sends BN_CLICKED while the state is the old one.
    CCtrlBtnMac::OnLButtonUp(flags, point);
    // The flip below works on whatever state the click handler left, so a handler that calls
    // SetExpanded itself has its value turned round here.
    RECT r;
    GetClientRect(&r);
    if (m_mouseDown && PtInRect(r, point)) {
        // Must be set before the redraw: RDW_UPDATENOW paints inside the call, and DrawItem picks
        // the diagonal frame by this flag.
        m_animate = TRUE;
        m_expanded = !m_expanded;
        RedrawWindow(nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    }
    m_mouseDown = FALSE;
}

// The anchor a is near the right end of the shape and y is its top. With a = 12 and y = 4, Down
// has its corners at (12, 7), (2, 7) and (7, 12). Stroke leaves out each end point, so an outline
// closes by naming its first point again.
void CCtrlBtnMacMore::DrawTriangle(HDC dc, Triangle shape, LONG a, LONG y) {
    HPEN dark = Pen(DARK_SHADOW), shadow = Pen(SHADOW), face = Pen(FACE), light = Pen(LIGHT),
         mix = Pen(FACE_SHADOW);
    switch (shape) {
        case Triangle::Down:
            Stroke(dc, dark, {{a, y + 3}, {a - 10, y + 3}, {a - 5, y + 8}, {a, y + 3}});
            Stroke(dc, shadow, {{a - 4, y + 8}, {a + 1, y + 3}});
            Stroke(dc, face, {{a - 7, y + 5}, {a - 3, y + 5}});
            Stroke(dc, face, {{a - 6, y + 6}, {a - 4, y + 6}});
            SetPixel(dc, a - 2, y + 4, m_colors[FACE]);
            Stroke(dc, light, {{a - 8, y + 4}, {a - 2, y + 4}});
            // This stroke and the light one both name (a - 2, y + 4) as their end and leave it
            // out, which keeps the face pixel set there.
            Stroke(dc, mix, {{a - 5, y + 7}, {a - 2, y + 4}});
            break;
        case Triangle::Right:
            Stroke(dc, dark, {{a - 7, y}, {a - 7, y + 10}, {a - 2, y + 5}, {a - 7, y}});
            Stroke(dc, shadow, {{a - 6, y + 10}, {a - 1, y + 5}});
            Stroke(dc, face, {{a - 5, y + 3}, {a - 5, y + 7}});
            Stroke(dc, face, {{a - 4, y + 4}, {a - 4, y + 6}});
            SetPixel(dc, a - 6, y + 8, m_colors[FACE]);
            Stroke(dc, light, {{a - 6, y + 2}, {a - 6, y + 8}});
            Stroke(dc, mix, {{a - 5, y + 7}, {a - 2, y + 4}});
            break;
        case Triangle::Diagonal:
            Stroke(dc, dark, {{a - 10, y + 7}, {a - 3, y}, {a - 3, y + 7}, {a - 10, y + 7}});
            Stroke(dc, shadow, {{a - 9, y + 8}, {a - 2, y + 8}, {a - 2, y}});
            Stroke(dc, face, {{a - 7, y + 6}, {a - 4, y + 3}});
            SetPixel(dc, a - 5, y + 5, m_colors[FACE]);
            Stroke(dc, light, {{a - 8, y + 6}, {a - 3, y + 1}});
            Stroke(dc, mix, {{a - 6, y + 6}, {a - 4, y + 6}, {a - 4, y + 2}});
            break;
    }
}

void CCtrlBtnMacMore::DrawItem(DRAWITEMSTRUCT* item) {
    const RECT r = item->rcItem;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return;
    const bool disabled = item->itemState & ODS_DISABLED;
    HDC mem = CreateCompatibleDC(item->hDC);
    HBITMAP bitmap = CreateCompatibleBitmap(item->hDC, w, h);
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    // Saved after the bitmap is selected, so RestoreDC at the end leaves the bitmap in place and
    // it has to be swapped out by hand before it can be deleted.
    const int saved = SaveDC(mem);
    SelectObject(mem, GetStockObject(NULL_BRUSH));
    // The owner sets the background; until then the face stands in.
    FillSolidRect(mem, r, m_swatch == COLORREF(-1) ? m_colors[FACE] : m_swatch);

    const std::string text = GetWindowText();
    if (!text.empty()) {
        HGDIOBJ oldFont = SelectObject(mem, GetFont());
        SIZE size{};
        GetTextExtentPoint32(mem, text.c_str(), int(text.size()), &size);
        SetBkMode(mem, TRANSPARENT);
        SetTextColor(mem, disabled ? m_colors[SHADOW] : m_colors[DARK_SHADOW]);
        // The top is worked out here to centre the text: a height of 20 and text 13 high give 3.
        // The 16 pixels on the left keep the caption clear of a triangle anchored at 10.
        RECT box{m_arrowLeft == 1 ? r.left + 16 : r.left, (r.bottom - r.top - size.cy) / 2, r.right,
                 r.bottom};
        DrawText(mem, text.c_str(), int(text.size()), &box, DT_VCENTER);
        SelectObject(mem, oldFont);
    }
    // Without a caption the triangle goes to the left in either mode. At the left a is 10, so Down
    // spans 0 to 10; at the right of a button 100 wide a is 98.
    const LONG a = !text.empty() && m_arrowLeft != 1 ? r.right - 2 : r.left + 10;
    const LONG y = (r.bottom - r.top - 11) / 2;

    auto show = [&] { BitBlt(item->hDC, r.left, r.top, w, h, mem, 0, 0, SRCCOPY); };
    if (disabled) {
        HPEN pen = CreatePen(PS_SOLID, 1, m_colors[SHADOW]);
        // Six lines, each two pixels shorter than the last, fill a flat triangle: 11 pixels for i
        // = 0 and 1 pixel for i = 5.
        for (LONG i = 0; i <= 5; ++i)
            if (m_expanded)
                Stroke(mem, pen, {{a - i, y + 3 + i}, {a - 11 + i, y + 3 + i}});
            else
                Stroke(mem, pen, {{a - 7 + i, y + i}, {a - 7 + i, y + 11 - i}});
        DeleteObject(pen);
        show();
    } else if (m_animate) {
        // Cleared before the timer starts, so the next draw, whether from the timer or from
        // elsewhere, goes on to the final triangle.
        m_animate = FALSE;
        DrawTriangle(mem, Triangle::Diagonal, a, y);
        show();
        // The final state follows after one frame, without holding the loop.
        m_animating = true;
        // The widget is the timer's context object: Qt drops the call if the widget is destroyed
        // first, so the lambda does not then run with a stale this.
        QTimer::singleShot(kAnimationMs, GetWidget(), [this] {
            m_animating = false;
            RedrawWindow(nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
        });
    } else {
        const COLORREF face = m_colors[FACE];
        const bool held = item->itemState & ODS_SELECTED;
        // The darker face is meant for the triangle alone; the background is already filled. The
        // old face and its pens are put back after drawing, or each held redraw would darken the
        // colour further.
        if (held) {
            m_colors[FACE] = DarkenColor(face, 51);
            UpdateColors();
            CreatePens();
        }
        DrawTriangle(mem, m_expanded ? Triangle::Down : Triangle::Right, a, y);
        show();
        if (held) {
            m_colors[FACE] = face;
            UpdateColors();
            CreatePens();
        }
    }
    RestoreDC(mem, saved);
    SelectObject(mem, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(mem);
}
