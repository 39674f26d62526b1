/*
 * Shows a picture fitted into the window, and on top of that a view with a crop rectangle to drag.
 * SetPicture opens the file, SetViewRect renders it to a bitmap for the client area, and Draw
 * copies that bitmap. When the window's size or pixel ratio no longer matches, Draw starts a timer
 * and OnTimer builds the bitmap anew. The crop view also keeps a lightened copy, painted around
 * the crop. It stores the crop in bitmap coordinates together with the bitmap size they were
 * measured against, so that a rebuild can carry it over as fractions.
 */
#include "editors/CtrlPicView.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <exception>

#include "controls/MemDC.h"
#include "media/filter/Filters.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/Cursor.h"

namespace {

constexpr int kLighten = 38;

// x + 0.5 truncated towards zero: sizes and ratios, never below zero.
int Rounded(double x) {
    return static_cast<int>(x + 0.5);
}

// To the nearest whole pixel below zero too. Truncating there would put a
// crop left of or above the centre a pixel off, and every rebuild of the
// picture reads and sets it again, so it would creep one pixel each time.
int RoundedOffset(double x) {
    // For -2.7 this gives -3, where truncation would give -2.
    return static_cast<int>(std::floor(x + 0.5));
}

}  // namespace

// ================================================================ CCtrlPicView

CCtrlPicView::CCtrlPicView() = default;

CCtrlPicView::~CCtrlPicView() {
    DestroyWindow();
}

BOOL CCtrlPicView::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, const char* text,
                          BOOL keepAspect) {
    m_text = text ? text : "";
    m_keepAspect = keepAspect;
    return CWnd::Create("CCtrlPicView", style, rect, parent, id);
}

void CCtrlPicView::SetBkColor(COLORREF colour) {
    m_bkColor = colour;
}

void CCtrlPicView::SetShowText(BOOL show) {
    m_showText = show;
}

const std::string& CCtrlPicView::GetPath() const {
    return m_path;
}

// Puts the view back to its empty state. The old bitmap may remain, but with the path cleared Draw
// stops before reaching it.
void CCtrlPicView::Unreadable() {
    m_decoder.Close();
    m_path.clear();
    m_builtWidth = m_builtHeight = 0;
    if (GetSafeHwnd())
        Invalidate();
}

BOOL CCtrlPicView::SetPicture(const char* path) {
    CWaitCursor wait;
    m_decoder.Close();
    m_path = path ? path : "";
    // A built size of zero matches no visible client area, so the former picture's bitmap isn't
    // taken for the new one's.
    m_builtWidth = m_builtHeight = 0;
    if (m_path.empty()) {
        if (GetSafeHwnd())
            Invalidate();
        return TRUE;
    }
    if (!m_decoder.OpenFile2(m_path.c_str())) {
        Unreadable();
        return FALSE;
    }
    if (GetSafeHwnd()) {
        RECT client{};
        GetClientRect(&client);
        // Without a window or with an empty client area the file is only opened; the first Draw
        // then starts the timer that builds it.
        if (!(client.right <= client.left || client.bottom <= client.top)) {
            // Built at once, so that a file whose header reads but whose
            // pixels do not is refused here rather than shown as blank.
            if (!SetViewRect(client.left, client.top, client.right, client.bottom)) {
                Unreadable();
                return FALSE;
            }
        }
        Invalidate();
    }
    return TRUE;
}

BOOL CCtrlPicView::SetViewRect(int left, int top, int right, int bottom) {
    const int cw = right - left, ch = bottom - top;
    const int W = m_decoder.GetWidth(), H = m_decoder.GetHeight();
    if (cw <= 0 || ch <= 0 || m_path.empty() || W <= 0 || H <= 0)
        return FALSE;
    // The smaller ratio fits both sides: 800 x 600 in a 400 x 400 area gives 0.5 and 0.67, so the
    // picture becomes 400 x 300. Without m_keepAspect it's stretched to the whole area.
    const double sx = double(cw) / W, sy = double(ch) / H;
    int width = cw, height = ch;
    if (m_keepAspect) {
        const double s = sx < sy ? sx : sy;
        // A sliver of a picture still gets a pixel.
        width = std::max(1, static_cast<int>(W * s));
        height = std::max(1, static_cast<int>(H * s));
    }
    // The bitmap is made in device pixels, while m_bmpWidth and m_bmpHeight stay in window units.
    // At a ratio of 1.5, 400 x 300 is rendered as 600 x 450, and setScale lets it be drawn as 400
    // x 300 again.
    m_scale = GetWidget() ? GetWidget()->devicePixelRatioF() : 1.0;
    const int pw = std::max(1, static_cast<int>(std::lround(width * m_scale)));
    const int ph = std::max(1, static_cast<int>(std::lround(height * m_scale)));
    try {
        if (m_bmp.GetWidth() != pw || m_bmp.GetHeight() != ph || !m_bmp.GetHandle())
            m_bmp.Create(pw, ph, 32, true);
        if (!m_decoder.RenderToDIB(&m_bmp, FALSE, -1))
            return FALSE;
    } catch (const std::exception&) {
        // The kit's text exception and allocation failures alike.
        return FALSE;
    }
    m_bmp.GetHandle()->setScale(m_scale);
    // Recorded only after the rendering has succeeded, so a failed build is never taken for one
    // that fits the client.
    m_bmpWidth = width;
    m_bmpHeight = height;
    m_builtWidth = cw;
    m_builtHeight = ch;
    return TRUE;
}

// A 400 x 300 picture in a 400 x 400 client starts at (0, 50). Drawing and hit testing both use
// this, which keeps them aligned.
POINT CCtrlPicView::GetPictureOrigin() const {
    RECT client{};
    GetClientRect(&client);
    return POINT{(client.right - m_bmpWidth) / 2, (client.bottom - m_bmpHeight) / 2};
}

BOOL CCtrlPicView::IsBuiltForClient() const {
    RECT client{};
    GetClientRect(&client);
    // A window moved to a screen of another pixel ratio needs a new bitmap too.
    const double scale = GetWidget() ? GetWidget()->devicePixelRatioF() : 1.0;
    return m_bmp.GetHandle() && m_builtWidth == client.right && m_builtHeight == client.bottom &&
           scale == m_scale;
}

void CCtrlPicView::CopyBitmap(HDC dc, int x, int y, int width, int height, PLDIBSection& from,
                              int sx, int sy) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, from.GetHandle());
    BitBlt(dc, x, y, width, height, mem, sx, sy, SRCCOPY);
    // The bitmap is taken out again before the DC goes, so it's free to be selected at the next
    // paint.
    SelectObject(mem, old);
    DeleteDC(mem);
}

BOOL CCtrlPicView::OnEraseBkgnd(HDC) {
    return TRUE;  // the paint draws everything
}

void CCtrlPicView::OnPaint() {
    CPaintDC paint(this);
    // Declared after paint and so destroyed before it, while the paint DC is still open.
    CMemDC dc(paint);
    Draw(dc);
}

void CCtrlPicView::DrawEmptyText(HDC dc) {
    if (!m_showText || m_text.empty())
        return;
    RECT client{};
    GetClientRect(&client);
    HGDIOBJ oldFont = SelectObject(dc, GetFont());
    // The exclusive or flips each colour channel, so the text is black on white and white on
    // black.
    SetTextColor(dc, m_bkColor ^ 0xFFFFFF);
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, m_text.c_str(), -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);
}

void CCtrlPicView::Draw(HDC dc) {
    RECT client{};
    GetClientRect(&client);
    FillSolidRect(dc, client, m_bkColor);
    if (m_path.empty()) {
        DrawEmptyText(dc);
        return;
    }
    if (m_bmp.GetHandle() && m_bmpWidth > 0) {
        const POINT at = GetPictureOrigin();
        CopyBitmap(dc, at.x, at.y, m_bmpWidth, m_bmpHeight, m_bmp, 0, 0);
    }
    // Until the rebuild, the old bitmap stays on show, centred. Setting the same timer again
    // restarts it, so during a steady resize the costly rendering waits for a pause of 100 ms.
    if (!IsBuiltForClient())
        SetTimer(kBuildTimer, 100);
}

void CCtrlPicView::OnTimer(UINT_PTR id) {
    if (id != kBuildTimer) {
        CWnd::OnTimer(id);
        return;
    }
    // Windows timers repeat; this one is wanted once for each request.
    KillTimer(kBuildTimer);
    RECT client{};
    GetClientRect(&client);
    // An empty client area is no fault of the file, so it must not reach Unreadable. A later Draw
    // starts the timer again.
    if ((client.right <= client.left || client.bottom <= client.top) || m_path.empty())
        return;
    if (SetViewRect(client.left, client.top, client.right, client.bottom))
        Invalidate();
    else
        Unreadable();
}

// ============================================================ CCtrlPicViewCrop

CCtrlPicViewCrop::CCtrlPicViewCrop() = default;

CCtrlPicViewCrop::~CCtrlPicViewCrop() {
    DestroyWindow();
}

void CCtrlPicViewCrop::Repaint() {
    if (GetSafeHwnd())
        Invalidate();
}

void CCtrlPicViewCrop::SetScaledSizeForTest(int width, int height) {
    m_bmpWidth = width;
    m_bmpHeight = height;
}

// cx and cy place the crop's centre relative to the picture's centre, and all four values are
// fractions of the picture. On a 400 x 300 bitmap, 0.1, 0, 0.5, 0.5 gives a 200 x 150 crop with
// left 200 + 40 - 100 = 140 and top 150 - 75 = 75. The result isn't clamped to the picture.
void CCtrlPicViewCrop::SetCropRect(double cx, double cy, double w, double h) {
    const int BW = m_bmpWidth, BH = m_bmpHeight;
    if (BW <= 0 || BH <= 0) {
        // Nothing to measure against yet: kept until the picture is built.
        m_pending[0] = cx;
        m_pending[1] = cy;
        m_pending[2] = w;
        m_pending[3] = h;
        m_crop = RECT{};
        m_cropWidth = m_cropHeight = 0;
        Repaint();
        return;
    }
    const int width = Rounded(BW * w), height = Rounded(BH * h);
    m_crop.left = BW / 2 + RoundedOffset(BW * cx) - width / 2;
    m_crop.top = BH / 2 + RoundedOffset(BH * cy) - height / 2;
    m_crop.right = m_crop.left + width;
    m_crop.bottom = m_crop.top + height;
    // The size measured against is kept with the crop, since m_bmpWidth and m_bmpHeight change at
    // the next build.
    m_cropWidth = BW;
    m_cropHeight = BH;
    Repaint();
}

// Undoes SetCropRect: 140 to 340 on a width of 400 has its centre at 240, which is 40 from the
// middle and so 0.1. It divides by the size the crop was measured against, not the bitmap's
// current one. Before there is such a size, the pending values are returned. Null pointers are
// skipped.
void CCtrlPicViewCrop::GetCropFractions(double* cx, double* cy, double* w, double* h) const {
    const int BW = m_cropWidth, BH = m_cropHeight;
    double f[4] = {m_pending[0], m_pending[1], m_pending[2], m_pending[3]};
    if (BW > 0 && BH > 0) {
        f[0] = double((m_crop.left + m_crop.right) / 2 - BW / 2) / BW;
        f[1] = double((m_crop.top + m_crop.bottom) / 2 - BH / 2) / BH;
        f[2] = double(m_crop.right - m_crop.left) / BW;
        f[3] = double(m_crop.bottom - m_crop.top) / BH;
    }
    if (cx)
        *cx = f[0];
    if (cy)
        *cy = f[1];
    if (w)
        *w = f[2];
    if (h)
        *h = f[3];
}

// Reads the fractions by the old size and sets them by the current one. When the bitmap shrinks
// from 400 to 200 wide, a crop from 140 to 340 becomes 70 to 170.
void CCtrlPicViewCrop::ResetCrop() {
    double f[4];
    GetCropFractions(&f[0], &f[1], &f[2], &f[3]);
    SetCropRect(f[0], f[1], f[2], f[3]);
}

// Fits the ratio inside the present crop, about its centre, so the crop never grows. From 200 x
// 150, a ratio of 1 gives 150 x 150; a ratio of 2 would need a width of 300, so it gives 200 x 100
// instead. A ratio of 0 or less leaves the shape free.
void CCtrlPicViewCrop::SetAspectRatio(double ratio) {
    m_aspect = ratio;
    if (ratio > 0) {
        const int wd = m_crop.right - m_crop.left, ht = m_crop.bottom - m_crop.top;
        int width = Rounded(ratio * ht), height = ht;
        if (width > wd) {
            width = wd;
            height = Rounded(wd / ratio);
        }
        m_crop.left += (wd - width) / 2;
        m_crop.top += (ht - height) / 2;
        m_crop.right = m_crop.left + width;
        m_crop.bottom = m_crop.top + height;
    }
    Repaint();
}

BOOL CCtrlPicViewCrop::SetViewRect(int left, int top, int right, int bottom) {
    if (!CCtrlPicView::SetViewRect(left, top, right, bottom))
        return FALSE;
    try {
        PLFilterLight(kLighten).Apply(&m_bmp, &m_light);
    } catch (const std::exception&) {
        return FALSE;
    }
    // Both bitmaps need the same scale, or the bright crop wouldn't line up with the lightened
    // picture around it.
    if (m_light.GetHandle())
        m_light.GetHandle()->setScale(m_scale);
    // Comes after the base has set the new bitmap size, which the crop is now measured against.
    ResetCrop();
    return TRUE;
}

void CCtrlPicViewCrop::OnSize(UINT type, int cx, int cy) {
    CCtrlPicView::OnSize(type, cx, cy);
    if (cx > 0 && cy > 0)
        ResetCrop();
}

// Moves first, then pushes back by the overshoot, so the size stays the same. On a width of 400, a
// crop from 140 to 340 moved by 100 reaches 440 and is shifted back to 200 to 400.
void CCtrlPicViewCrop::MoveBy(int dx, int dy) {
    OffsetRect(&m_crop, dx, dy);
    const int BW = m_bmpWidth, BH = m_bmpHeight;
    if (m_crop.right > BW)
        OffsetRect(&m_crop, BW - m_crop.right, 0);
    else if (m_crop.left < 0)
        OffsetRect(&m_crop, -m_crop.left, 0);
    if (m_crop.bottom > BH)
        OffsetRect(&m_crop, 0, BH - m_crop.bottom);
    else if (m_crop.top < 0)
        OffsetRect(&m_crop, 0, -m_crop.top);
    Repaint();
}

// Handles run clockwise from the top left: 1, 2, 3, 4. The opposite corner stays fixed throughout.
// delta goes in as the mouse's step and comes out as the step the corner really took, which
// OnMouseMove relies on.
void CCtrlPicViewCrop::ResizeBy(int handle, POINT& delta) {
    if (handle < 1 || handle > 4) {
        delta = POINT{0, 0};
        return;
    }
    const int L = m_crop.left, T = m_crop.top, R = m_crop.right, B = m_crop.bottom;
    const int dx = delta.x, dy = delta.y;
    const int MW = kMinWidth, MH = kMinHeight;
    int l = L, t = T, r = R, b = B;
    // 1. The corner follows the mouse, no closer than the minimum to the
    // opposite one.
    switch (handle) {
        case 1:
            l = R - L - dx < MW ? R - MW : L + dx;
            t = T + dy;
            if (B - t < MH)
                t = B - MH;
            break;
        case 2:
            r = R + dx - L < MW ? L + MW : R + dx;
            t = T + dy;
            if (B - t < MH)
                t = B - MH;
            break;
        case 3:
            r = std::max(R + dx, L + MW);
            b = std::max(B + dy, T + MH);
            break;
        case 4:
            l = std::min(L + dx, R - MW);
            b = std::max(B + dy, T + MH);
            break;
    }
    const bool movesLeft = handle == 1 || handle == 4, movesTop = handle == 1 || handle == 2;
    // 2. The aspect ratio, by the edges the corner owns.
    const double ratio = m_aspect;
    // The side that is too short for the ratio grows, so neither drops below its minimum here. A
    // 200 x 150 box becomes 300 x 150 for a ratio of 2, and 200 x 200 for 1. Growing can push it
    // past the picture's edge, which the next step handles.
    if (ratio > 0 && b > t) {
        const int w = r - l, h = b - t;
        if (ratio > double(w) / h) {
            const int width = Rounded(ratio * h);
            if (movesLeft)
                l = r - width;
            else
                r = l + width;
        } else {
            const int height = Rounded(w / ratio);
            if (movesTop)
                t = b - height;
            else
                b = t + height;
        }
    }
    // 3. Inside the picture; with a ratio, fitted again from the fixed corner.
    const int BW = m_bmpWidth, BH = m_bmpHeight;
    bool clamped = false;
    if (l < 0) {
        l = 0;
        clamped = true;
    }
    if (t < 0) {
        t = 0;
        clamped = true;
    }
    if (r > BW) {
        r = BW;
        clamped = true;
    }
    if (b > BH) {
        b = BH;
        clamped = true;
    }
    // Cutting one edge has broken the ratio, so the box shrinks to fit. With ratio 1 on a 400 x
    // 300 picture, a box from (200, 150) to (380, 330) is cut at 300; the height of 150 then sets
    // the width, and the right edge becomes 350. The result may be smaller than the minimum.
    if (clamped && ratio > 0) {
        int height = b - t;
        int width = Rounded(ratio * height);
        if (width > r - l) {
            width = r - l;
            height = Rounded(width / ratio);
        }
        if (movesLeft)
            l = r - width;
        else
            r = l + width;
        if (movesTop)
            t = b - height;
        else
            b = t + height;
    }
    // 4. How far the dragged corner went.
    delta.x = movesLeft ? l - L : r - R;
    delta.y = movesTop ? t - T : b - B;
    m_crop = RECT{l, t, r, b};
    Repaint();
}

// Returns -1 outside the crop, 0 inside it and 1 to 4 on a corner square, numbered as ResizeBy
// expects. Where the squares of a small crop overlap, the lowest number wins.
int CCtrlPicViewCrop::HitTest(POINT point) const {
    const POINT at = GetPictureOrigin();
    RECT c = m_crop;
    OffsetRect(&c, at.x, at.y);
    if (!PtInRect(c, point))
        return -1;
    const int s = kHandleSize;
    const RECT corners[4] = {{c.left, c.top, c.left + s, c.top + s},
                             {c.right - s, c.top, c.right, c.top + s},
                             {c.right - s, c.bottom - s, c.right, c.bottom},
                             {c.left, c.bottom - s, c.left + s, c.bottom}};
    for (int i = 0; i < 4; ++i)
        if (PtInRect(corners[i], point))
            return i + 1;
    return 0;
}

int CCtrlPicViewCrop::ShownHit(POINT point) const {
    // Until the picture is built for this size only the background shows.
    return m_path.empty() || !IsBuiltForClient() ? -1 : HitTest(point);
}

void CCtrlPicViewCrop::SetHandleCursor(int hit) {
    static const HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
    static const HCURSOR nwse = LoadCursor(nullptr, IDC_SIZENWSE);
    static const HCURSOR nesw = LoadCursor(nullptr, IDC_SIZENESW);
    // Corners 1 and 3 lie on the falling diagonal, 2 and 4 on the rising one. Callers must sort
    // out -1 first, as it would get the last cursor.
    SetCursor(hit == 0 ? hand : (hit == 1 || hit == 3) ? nwse : nesw);
}

void CCtrlPicViewCrop::OnLButtonDown(UINT flags, POINT point) {
    m_mouseState = kIdle;
    const int hit = ShownHit(point);
    if (hit >= 0) {
        m_mouseState = hit == 0 ? kMoving : kResizing;
        m_handle = hit;
        SetHandleCursor(hit);
        // The capture keeps the moves and the button's release coming here when the pointer leaves
        // the window.
        SetCapture();
    }
    m_down = m_last = point;
    CCtrlPicView::OnLButtonDown(flags, point);
}

void CCtrlPicViewCrop::OnMouseMove(UINT flags, POINT point) {
    POINT delta{point.x - m_last.x, point.y - m_last.y};
    if (delta.x || delta.y)
        m_mouseState |= kMoved;
    // kMoved is a flag added to the state, even when idle, so it's masked off before comparing.
    const int state = m_mouseState & ~kMoved;
    if (state == kIdle) {
        const int hit = ShownHit(point);
        if (hit >= 0)
            SetHandleCursor(hit);
        else
            CCtrlPicView::OnMouseMove(flags, point);
    } else if (state == kResizing) {
        SetHandleCursor(m_handle);
        ResizeBy(m_handle, delta);
    } else if (state == kMoving) {
        SetHandleCursor(0);
        MoveBy(delta.x, delta.y);
    }
    // After ResizeBy, delta is the corner's own step, so m_last stays with the corner. If the
    // mouse goes 30 and the corner only 10, the corner waits until the pointer has come back to
    // it. MoveBy leaves delta alone, so a crop held at the edge follows again as soon as the mouse
    // turns back.
    m_last.x += delta.x;
    m_last.y += delta.y;
}

void CCtrlPicViewCrop::OnLButtonUp(UINT flags, POINT point) {
    const int state = m_mouseState;
    // Idle before the capture goes, so that losing it ends nothing twice.
    m_mouseState = kIdle;
    // Takes up the last stretch of a move, but not of a plain click, which leaves the crop where
    // it was.
    if ((state & ~kMoved) == kMoving && (state & kMoved))
        MoveBy(point.x - m_last.x, point.y - m_last.y);
    if (GetCapture() == this)
        ReleaseCapture();
    CCtrlPicView::OnLButtonUp(flags, point);
}

void CCtrlPicViewCrop::OnCaptureChanged(CWnd* newCapture) {
    // Another window took the mouse: the gesture ends where it stands, so
    // the rectangle never follows a pointer whose button is up.
    if (newCapture != this)
        m_mouseState = kIdle;
    CCtrlPicView::OnCaptureChanged(newCapture);
}

void CCtrlPicViewCrop::Draw(HDC dc) {
    RECT client{};
    GetClientRect(&client);
    FillSolidRect(dc, client, m_bkColor);
    if (m_path.empty()) {
        DrawEmptyText(dc);
        return;
    }
    // Unlike the base view, nothing of an outdated bitmap is shown: the background stays alone
    // until the timer has built both bitmaps.
    if (!IsBuiltForClient() || !m_light.GetHandle()) {
        SetTimer(kBuildTimer, 100);
        return;
    }
    const POINT at = GetPictureOrigin();
    const int x0 = at.x, y0 = at.y;
    const RECT& c = m_crop;
    const int w = c.right - c.left, h = c.bottom - c.top;
    // A crop as large as the picture leaves nothing to lighten.
    if (w == m_bmpWidth && h == m_bmpHeight) {
        CopyBitmap(dc, x0, y0, m_bmpWidth, m_bmpHeight, m_bmp, 0, 0);
    } else {
        CopyBitmap(dc, x0, y0, m_bmpWidth, m_bmpHeight, m_light, 0, 0);
        // The crop is copied from the same coordinates of the normal bitmap, over the lightened
        // one.
        if (w > 0 && h > 0)
            CopyBitmap(dc, x0 + c.left, y0 + c.top, w, h, m_bmp, c.left, c.top);
    }
    if (w <= 0 || h <= 0)
        return;
    const int l = x0 + c.left, t = y0 + c.top, r = x0 + c.right, b = y0 + c.bottom;
    // The edges, the side ones short of the corners so that no corner pixel
    // is inverted twice.
    PatBlt(dc, l, t, w, 1, DSTINVERT);
    PatBlt(dc, l, b - 1, w, 1, DSTINVERT);
    PatBlt(dc, l, t + 1, 1, h - 2, DSTINVERT);
    PatBlt(dc, r - 1, t + 1, 1, h - 2, DSTINVERT);
    const int s = kHandleSize;
    // The handles sit one pixel inside the edges, because inverting an edge pixel again would
    // erase it. For a crop drawn from 140 to 340, the side lines are at 140 and 339, and the
    // handles keep within 141 to 338.
    PatBlt(dc, l + 1, t + 1, s, s, DSTINVERT);
    PatBlt(dc, r - s - 1, t + 1, s, s, DSTINVERT);
    PatBlt(dc, r - s - 1, b - s - 1, s, s, DSTINVERT);
    PatBlt(dc, l + 1, b - s - 1, s, s, DSTINVERT);
}
