/*
 * Lets the user pick a colour from a two-dimensional field, a bar for the third component, or
 * typed HSV, RGB and hexadecimal values. The selector behind the field holds the colour as three
 * integers in the units of the current mode. It tells the bar and the swatch of a change by
 * message; they read its state back, and the swatch has the dialog rewrite the text fields.
 * Changes made on the bar or in a text field go to the selector first and spread from there.
 * Messages are sent, not posted, so a round is over before the call returns.
 */
#include "controls/DlgColorPicker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include "controls/FontMgr.h"
#include "controls/ResourcePictures.h"
#include "platform/gdi/Brush.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/Pen.h"
#include "platform/ui/Static.h"
#include "platform/ui/SysColor.h"
#include "resources/ResourceLibrary.h"

namespace {

// An index into the modes 0 to 5, which stand for R, G, B, H, S and V in the order of the dialog's
// buttons.
constexpr int kModeH = 3;
constexpr UINT kTextCancel = 10177, kTextOk = 10217;

bool IsHsvMode(int mode) {
    // The dialog passes modes with 0x80 added; the mask takes it off, so 0x83 counts as 3.
    return (mode & 0x7F) >= 3;
}

// The bar component's maximum, then the field's x and y maxima.
void MaximaOf(int mode, int* bar, int* x, int* y) {
    // The mode names the bar's component, and the other two go on the field. Hue ends at 3599
    // tenths of a degree because 3600 would be the same colour as 0.
    switch (mode & 0x7F) {
        case 3:
            *bar = 3599, *x = 1000, *y = 1000;
            break;
        case 4:
            *bar = 1000, *x = 3599, *y = 1000;
            break;
        case 5:
            *bar = 1000, *x = 3599, *y = 1000;
            break;
        default:
            *bar = 255, *x = 255, *y = 255;
    }
}

// The channels of an RGB mode from the bar, x and y values.
COLORREF RgbOf(int mode, int bar, int x, int y) {
    // In mode 0 a bar of 200 with x 10 and y 30 gives red 200, green 30, blue 10. SetColor of the
    // selector splits a colour the same way and must match.
    switch (mode & 0x7F) {
        case 0:
            return RGB(bar, y, x);
        case 1:
            return RGB(y, bar, x);
        default:
            return RGB(x, y, bar);
    }
}

// H in tenths of a degree, S and V in tenths of a percent.
COLORREF HsvUnits(int h, int s, int v) {
    return ColorPickerHsvToColorRef(h / 10.0, s / 1000.0, v / 1000.0);
}

COLORREF FromState(int mode, int bar, int x, int y) {
    // The way back from units to a colour: in mode 4 a bar of 500 with x 2100 and y 800 is hue
    // 210, saturation 0.5, value 0.8.
    switch (mode & 0x7F) {
        case 3:
            return HsvUnits(bar, x, y);
        case 4:
            return HsvUnits(x, bar, y);
        case 5:
            return HsvUnits(x, y, bar);
        default:
            return RgbOf(mode, bar, x, y);
    }
}

DWORD Pixel(COLORREF c) {
    // A COLORREF has red in its low byte and a pixel has blue there, so the channels change
    // places: RGB(255, 128, 0) is 0x000080FF and becomes 0xFFFF8000.
    return 0xFF000000u | (DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | GetBValue(c);
}

// One row of pixels running the hue from 0 to 360 at s and v, in six
// segments each interpolated between its end colours.
void HueRow(DWORD* row, int width, double s, double v) {
    int start = 0;
    for (int k = 0; k < 6; ++k) {
        // For a width of 100 the segments end at 16, 33, 50, 66, 83 and 100. The last end adds 0.1
        // before cutting off, so that a rounding error cannot lose the final pixel.
        const int end = k == 5 ? int(6.0 * width / 6 + 0.1) : int((k + 1) * width / 6);
        const COLORREF a = ColorPickerHsvToColorRef(60.0 * k, s, v);
        // The last segment runs back to hue 0, which is the same red as 360.
        const COLORREF b = ColorPickerHsvToColorRef(k == 5 ? 0.0 : 60.0 * (k + 1), s, v);
        // In a very narrow row a segment may be empty; n is a divisor, so it stays at least 1.
        const int n = std::max(1, end - start);
        for (int i = start; i < end && i < width; ++i) {
            // t stays below n, so a segment stops one step short of its end colour, which is the
            // first pixel of the next segment.
            const int t = i - start;
            row[i] = Pixel(RGB(GetRValue(a) + (GetRValue(b) - GetRValue(a)) * t / n,
                               GetGValue(a) + (GetGValue(b) - GetGValue(a)) * t / n,
                               GetBValue(a) + (GetBValue(b) - GetBValue(a)) * t / n));
        }
        start = end;
    }
}

// Linear steps per channel in 12.20 fixed point from a (step 0) to b (step
// n); the step is scaled before dividing, so step n is b exactly.
struct FixedRamp {
    // 64 bits, because 255 << 20 times a step count of 9 already passes a 32-bit int.
    long long c[3], d[3];
    int n;
    FixedRamp(COLORREF a, COLORREF b, int steps) : n(std::max(steps, 1)) {
        const int from[3] = {GetRValue(a), GetGValue(a), GetBValue(a)};
        const int to[3] = {GetRValue(b), GetGValue(b), GetBValue(b)};
        for (int i = 0; i < 3; ++i) {
            c[i] = (long long)from[i] << 20;
            d[i] = ((long long)(to[i] - from[i])) << 20;
        }
    }
    COLORREF At(int step) const {
        // From 0 to 255 in 2 steps, step 1 is 127.5 in fixed point and is cut to 127. A falling
        // channel has a negative d and ends exactly on its lower value.
        auto ch = [&](int i) { return int((c[i] + d[i] * step / n) >> 20); };
        return RGB(ch(0), ch(1), ch(2));
    }
};

void SendNotify(CWnd* to, CWnd* from, LPARAM value) {
    // A control that is not linked or not yet created is passed over, so colours set before
    // linking reach nobody.
    if (to == nullptr || to->GetSafeHwnd() == nullptr)
        return;
    // The record lives on the stack, which works because SendMessage returns only after the
    // receiver is done; a receiver must not keep the pointer.
    COLORPICKERNOTIFY record{from, from->GetDlgCtrlID(), value};
    to->SendMessage(WM_COLORPICKER_NOTIFY, from->GetDlgCtrlID(), reinterpret_cast<LPARAM>(&record));
}

std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

// The icon as the window manager shows it: its colour where the mask is
// black, clear elsewhere.
QIcon WindowIconOf(HICON icon) {
    if (icon == nullptr)
        return QIcon();
    // A format with alpha, so that writing 0 below makes a pixel clear. The mask's rows are read
    // as 32-bit pixels, and a bright red channel counts as white.
    QImage image = icon->colour().convertToFormat(QImage::Format_ARGB32);
    const QImage& mask = icon->mask();
    for (int y = 0; y < image.height() && y < mask.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < image.width() && x < mask.width(); ++x)
            if (qRed(m[x]) > 127)
                line[x] = 0;
    }
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

bool ColorPickerHsvToRgb(double h, double s, double v, double* r, double* g, double* b) {
    // Written as a negated test so that a NaN is refused too. On false the outputs are left as
    // they were.
    if (!(h >= 0 && h <= 360 && s >= 0 && s <= 1 && v >= 0 && v <= 1))
        return false;
    if (s == 0) {
        *r = *g = *b = v;
        return true;
    }
    // 360 is folded to 0, or it would make sector 6 and end in the last case as magenta. Hue 210
    // with s 0.5 and v 0.8 gives sector 3 and f 0.5, so p is 0.4 and q is 0.6: red 0.4, green 0.6,
    // blue 0.8.
    const double sector = (h == 360 ? 0 : h) / 60;
    const int i = int(sector);
    const double f = sector - i;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
        case 0:
            *r = v, *g = t, *b = p;
            break;
        case 1:
            *r = q, *g = v, *b = p;
            break;
        case 2:
            *r = p, *g = v, *b = t;
            break;
        case 3:
            *r = p, *g = q, *b = v;
            break;
        case 4:
            *r = t, *g = p, *b = v;
            break;
        default:
            *r = v, *g = p, *b = q;
    }
    return true;
}

COLORREF ColorPickerHsvToColorRef(double h, double s, double v) {
    double r = 0, g = 0, b = 0;
    // Input out of range comes out as black, with no other sign of the failure.
    if (!ColorPickerHsvToRgb(h, s, v, &r, &g, &b))
        return 0;
    // Rounds to the nearest whole number with halves going down: 0.5 is 127.5 and becomes 127.
    auto channel = [](double c) { return std::clamp(int(std::ceil(c * 255 - 0.5)), 0, 255); };
    return RGB(channel(r), channel(g), channel(b));
}

bool ColorPickerRgbToHsv(double r, double g, double b, double* h, double* s, double* v) {
    if (!(r >= 0 && r <= 1 && g >= 0 && g <= 1 && b >= 0 && b <= 1))
        return false;
    // For 0.4, 0.6, 0.8 the largest is 0.8 and delta 0.4, so s is 0.5; blue is largest, so the hue
    // is (-0.2 / 0.4 + 4) * 60 = 210.
    const double max = std::max({r, g, b}), min = std::min({r, g, b}), delta = max - min;
    *v = max;
    *s = max == 0 ? 0 : delta / max;
    // Greys and black have no hue. They get 0 and leave here, before delta, which is 0 for them,
    // is divided by.
    if (*s == 0) {
        *h = 0;
        return true;
    }
    double hue;
    if (r == max)
        hue = (g - b) / delta;
    else if (g == max)
        hue = (b - r) / delta + 2;
    else
        hue = (r - g) / delta + 4;
    hue *= 60;
    // Reds that lean to blue come out negative: red 1 with blue 0.5 gives -30, which is hue 330.
    if (hue < 0)
        hue += 360;
    *h = hue;
    return true;
}

// ---------------------------------------------------------------- drawing

void CDlgColorPicker_DrawHelper::DrawEdge(HDC dc, int left, int top, int right, int bottom,
                                          UINT flags) {
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    // Bit 2 swaps light and shadow for a sunken edge, and bit 4 adds a black frame one pixel
    // further in; the callers here pass 6 for both.
    const bool sunken = (flags & 2) != 0;
    Draw3dRect(dc, RECT{left, top, right, bottom}, sunken ? shadow : light,
               sunken ? light : shadow);
    if (flags & 4) {
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
        const RECT inner{left + 1, top + 1, right - 1, bottom - 1};
        FrameRect(dc, &inner, black);
        DeleteObject(black);
    }
}

void CDlgColorPicker_DrawHelper::DrawTriangle(HDC dc, int x, int y, int direction, int size,
                                              COLORREF pen, COLORREF fill) {
    // x and y give the tip for directions 1 to 4, which point left, up, right and down, and the
    // right-angled corner for 5 to 8. Less 1, because both end points are drawn: a size of 5
    // covers 5 pixels.
    const int n = size - 1;
    POINT p[3];
    switch (direction) {
        case 1:
            p[0] = {x, y}, p[1] = {x + n, y - n}, p[2] = {x + n, y + n};
            break;
        case 2:
            p[0] = {x, y}, p[1] = {x - n, y + n}, p[2] = {x + n, y + n};
            break;
        case 3:
            p[0] = {x, y}, p[1] = {x - n, y - n}, p[2] = {x - n, y + n};
            break;
        case 4:
            p[0] = {x, y}, p[1] = {x - n, y - n}, p[2] = {x + n, y - n};
            break;
        case 5:
            p[0] = {x, y}, p[1] = {x + n, y}, p[2] = {x, y + n};
            break;
        case 6:
            p[0] = {x, y}, p[1] = {x - n, y}, p[2] = {x, y + n};
            break;
        case 7:
            p[0] = {x, y}, p[1] = {x - n, y}, p[2] = {x, y - n};
            break;
        case 8:
            p[0] = {x, y}, p[1] = {x + n, y}, p[2] = {x, y - n};
            break;
        default:
            // Leaves before the pen and the brush are made, so there is nothing to free.
            return;
    }
    HPEN hpen = CreatePen(PS_SOLID, 1, pen);
    HBRUSH brush = CreateSolidBrush(fill);
    HGDIOBJ oldPen = SelectObject(dc, hpen), oldBrush = SelectObject(dc, brush);
    Polygon(dc, p, 3);
    // The old objects go back first, since a pen or brush must not be deleted while selected in a
    // DC.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(hpen);
    DeleteObject(brush);
}

void ColorPickerDib::Make(int width, int height) {
    // Frees the old bitmap even when the new size is empty; bitmap then stays null and
    // PaintThroughDib draws nothing.
    Free();
    if (width <= 0 || height <= 0)
        return;
    info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
}

void ColorPickerDib::Free() {
    if (bitmap)
        DeleteObject(bitmap);
    bitmap = nullptr;
    bits = nullptr;
}

DWORD* ColorPickerDib::Row(int y) const {
    const int height = info.bmiHeader.biHeight, width = info.bmiHeader.biWidth;
    // y counts from the top while the memory starts with the bottom row: with 10 rows, y 0 is
    // stored as row 9. Each pixel is one DWORD, so rows have no padding. There must be a bitmap.
    return static_cast<DWORD*>(bits) + std::ptrdiff_t(height - 1 - y) * width;
}

namespace {

// Draws into dib through a memory DC, then copies it to the window in one go.
template <class Draw>
void PaintThroughDib(CWnd& wnd, ColorPickerDib& dib, Draw draw) {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even without a bitmap; otherwise the area would stay invalid and
    // the paint message would keep coming.
    HDC dc = wnd.BeginPaint(&ps);
    if (dib.bitmap) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, dib.bitmap);
        draw(mem);
        BitBlt(dc, 0, 0, dib.info.bmiHeader.biWidth, dib.info.bmiHeader.biHeight, mem, 0, 0,
               SRCCOPY);
        // The bitmap is taken out of the DC so that a later Make can delete it.
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    wnd.EndPaint(&ps);
}

}  // namespace

// ---------------------------------------------------------------- the field

CDlgColorPicker_ColorSelector::CDlgColorPicker_ColorSelector() {
    m_cross = LoadCursor(nullptr, IDC_CROSS);
}

BOOL CDlgColorPicker_ColorSelector::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("CDlgColorPicker_ColorSelector", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect,
                        parent, id);
}

int CDlgColorPicker_ColorSelector::GetBarMax() const {
    // x and y are only there because MaximaOf fills all three.
    int bar, x, y;
    MaximaOf(m_mode, &bar, &x, &y);
    return bar;
}

void CDlgColorPicker_ColorSelector::SetMode(int mode) {
    m_mode = mode;
    int bar;
    MaximaOf(mode, &bar, &m_xMax, &m_yMax);
    // Nothing matches, so the next colour is taken and told whatever it is.
    m_value = m_x = m_y = -1;
}

COLORREF CDlgColorPicker_ColorSelector::GetColor() const {
    // After SetMode the units are -1 until a colour arrives; they are read as 0 here so that the
    // conversion stays in range.
    return FromState(m_mode, std::max(m_value, 0), std::max(m_x, 0), std::max(m_y, 0));
}

void CDlgColorPicker_ColorSelector::SetColor(COLORREF colour) {
    // RGB(102, 153, 204) in mode 3 becomes value 2100, x 500 and y 800; in mode 0 it becomes value
    // 102, x 204 and y 153.
    int value, x, y;
    const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    if (IsHsvMode(m_mode)) {
        double h = 0, s = 0, v = 0;
        ColorPickerRgbToHsv(r / 255.0, g / 255.0, b / 255.0, &h, &s, &v);
        // Rounded up to the units, the last bits of the division's error
        // left out: 204 / 255 is 800 tenths of a percent, not 801.
        auto up = [](double units) { return int(std::ceil(units - 1e-9)); };
        // Each result is capped at its maximum, because rounding up could otherwise step one past
        // the scale.
        const int hu = std::min(up(h * 10), 3599);
        const int su = std::min(up(s * 1000), 1000);
        const int vu = std::min(up(v * 1000), 1000);
        switch (m_mode & 0x7F) {
            case 3:
                value = hu, x = su, y = vu;
                break;
            case 4:
                value = su, x = hu, y = vu;
                break;
            default:
                value = vu, x = hu, y = su;
        }
    } else {
        switch (m_mode & 0x7F) {
            case 0:
                value = r, x = b, y = g;
                break;
            case 1:
                value = g, x = b, y = r;
                break;
            default:
                value = b, x = r, y = g;
        }
    }
    // An unchanged colour is not told again, which keeps a text field that repeats the present
    // colour from starting another round.
    if (value == m_value && x == m_x && y == m_y)
        return;
    // The units are stored before anyone is told, because the bar and the swatch read them back
    // during Notify.
    m_value = value, m_x = x, m_y = y;
    // Rebuilt from the units and not copied from the argument, so that m_color agrees with the
    // marker and the bar.
    m_color = GetColor();
    Notify(m_color);
    Invalidate(FALSE);
}

void CDlgColorPicker_ColorSelector::Notify(COLORREF colour) {
    // The bar comes first, then the swatch, which goes on to the dialog's fields. Neither looks at
    // the colour in the message; both ask the selector.
    SendNotify(m_slider, this, LPARAM(colour));
    SendNotify(m_well, this, LPARAM(colour));
}

void CDlgColorPicker_ColorSelector::Changed() {
    Invalidate(FALSE);
    m_color = GetColor();
    Notify(m_color);
}

POINT CDlgColorPicker_ColorSelector::GetMarkerPoint() const {
    const RECT& r = m_valueRect;
    const int w = r.right - r.left, h = r.bottom - r.top;
    // y grows upward, so it is taken off the bottom. With a value area from 3 to 259, x 500 of
    // 1000 lands on 3 + 128 = 131, and y 1000 on 259 - 256 = 3.
    return POINT{r.left + w * std::max(m_x, 0) / std::max(m_xMax, 1),
                 r.bottom - h * std::max(m_y, 0) / std::max(m_yMax, 1)};
}

void CDlgColorPicker_ColorSelector::OnSize(UINT, int cx, int cy) {
    GetClientRect(&m_client);
    // Clicks count one pixel beyond the value area on each side, so its border values are easier
    // to hit; OnMouseMove clamps what falls outside.
    m_hitRect = RECT{2, 2, cx - 2, cy - 2};
    m_valueRect = RECT{3, 3, cx - 3, cy - 3};
    // The bitmap has the size of the window, so the same coordinates serve for the window and for
    // Row.
    m_dib.Make(cx, cy);
    Invalidate(FALSE);
}

void CDlgColorPicker_ColorSelector::OnPaint() {
    PaintThroughDib(*this, m_dib, [this](HDC mem) {
        const int cx = m_client.right, cy = m_client.bottom;
        FillSolidRect(mem, m_client, GetSysColor(COLOR_BTNFACE));
        m_draw.DrawEdge(mem, 1, 1, cx - 1, cy - 1, 6);
        const RECT& r = m_valueRect;
        const int w = r.right - r.left, h = r.bottom - r.top;
        // The ramps and fractions below divide by w - 1 and h - 1.
        if (w < 2 || h < 2)
            return;
        const int mode = m_mode & 0x7F, bar = std::max(m_value, 0);
        for (int row = 0; row < h; ++row) {
            DWORD* line = m_dib.Row(r.top + row) + r.left;
            const int fromBottom = h - 1 - row;
            // Runs from 0 in the bottom row to 1 in the top row, in step with the marker's upward
            // y.
            const double up = double(fromBottom) / (h - 1);
            if (mode <= 2) {
                // Bilinear between the corners, one row at a time: the left
                // and right ends of the row, then across.
                const FixedRamp left(RgbOf(mode, bar, 0, 0), RgbOf(mode, bar, 0, 255), h - 1);
                const FixedRamp right(RgbOf(mode, bar, 255, 0), RgbOf(mode, bar, 255, 255), h - 1);
                // Row and column ends land exactly on the corner colours, since FixedRamp reaches
                // its end at the last step.
                const FixedRamp across(left.At(fromBottom), right.At(fromBottom), w - 1);
                for (int i = 0; i < w; ++i)
                    line[i] = Pixel(across.At(i));
            } else if (mode == 3) {
                for (int i = 0; i < w; ++i)
                    line[i] = Pixel(ColorPickerHsvToColorRef(bar / 10.0, double(i) / (w - 1), up));
            } else if (mode == 4) {
                // Hue runs across in modes 4 and 5. Here the bar gives the saturation and the row
                // the value; in mode 5 the two change places.
                HueRow(line, w, bar / 1000.0, up);
            } else {
                HueRow(line, w, up, bar / 1000.0);
            }
        }
        // The marker: a circle of 11 pixels, dark on light colours.
        const POINT c = GetMarkerPoint();
        // The brightest channel decides, so pure blue, at 255, gets a black marker, and RGB(100,
        // 100, 100) a white one.
        const COLORREF ink =
            std::max({GetRValue(m_color), GetGValue(m_color), GetBValue(m_color)}) >= 128
                ? RGB(0, 0, 0)
                : RGB(255, 255, 255);
        for (int dy = -5; dy <= 5; ++dy)
            for (int dx = -5; dx <= 5; ++dx) {
                const int d2 = dx * dx + dy * dy;
                // Keeps a ring about 5 pixels from the centre: (5, 0) has 25 and is drawn, (3, 3)
                // with 18 lies inside it, and (4, 4) with 32 outside.
                if (d2 < 20 || d2 > 30)
                    continue;
                const int px = c.x + dx, py = c.y + dy;
                // Near a border only the part of the ring inside the value area is drawn, which
                // also keeps the writes within the bitmap.
                if (px >= r.left && px < r.right && py >= r.top && py < r.bottom)
                    m_dib.Row(py)[px] = Pixel(ink);
            }
    });
}

void CDlgColorPicker_ColorSelector::StartDrag(POINT point) {
    if (!PtInRect(m_hitRect, point))
        return;
    SetFocus();
    SetCapture();
    // Set before OnMouseMove, which does nothing without it; the call moves the marker to the
    // pressed point at once.
    m_dragging = 1;
    OnMouseMove(0, point);
}

void CDlgColorPicker_ColorSelector::EndDrag() {
    if (GetCapture() == this)
        ReleaseCapture();
    m_dragging = 0;
    // Told once more at the end, even if the last move changed nothing.
    m_color = GetColor();
    Notify(m_color);
}

void CDlgColorPicker_ColorSelector::OnLButtonDown(UINT, POINT point) {
    StartDrag(point);
}

void CDlgColorPicker_ColorSelector::OnMButtonDown(UINT, POINT point) {
    StartDrag(point);
}

void CDlgColorPicker_ColorSelector::OnRButtonDown(UINT, POINT) {
    SetFocus();
}

void CDlgColorPicker_ColorSelector::OnLButtonUp(UINT, POINT) {
    if (m_dragging)
        EndDrag();
}

void CDlgColorPicker_ColorSelector::OnMButtonUp(UINT, POINT) {
    if (m_dragging)
        EndDrag();
}

void CDlgColorPicker_ColorSelector::OnMouseMove(UINT, POINT point) {
    if (!m_dragging)
        return;
    SetCursor(m_cross);
    const RECT& r = m_valueRect;
    // With the mouse captured the pointer may be far outside; the marker then stays on the nearest
    // border. The right and bottom limits are included so that the maxima can be reached.
    const int px = std::clamp<int>(point.x, r.left, r.right);
    const int py = std::clamp<int>(point.y, r.top, r.bottom);
    const int w = std::max<int>(r.right - r.left, 1), h = std::max<int>(r.bottom - r.top, 1);
    // Rounded up because GetMarkerPoint rounds down: one pixel in from the left, at width 256 and
    // maximum 1000, gives 4, and 256 * 4 / 1000 leads back to pixel 1.
    const int x = int(std::ceil(double(px - r.left) * m_xMax / w));
    const int y = int(std::ceil(double(r.bottom - py) * m_yMax / h));
    if (x == m_x && y == m_y)
        return;
    m_x = x, m_y = y;
    Changed();
}

BOOL CDlgColorPicker_ColorSelector::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(&p);
    // During a drag the cross stays even when the pointer has left the field.
    if (m_dragging || PtInRect(m_hitRect, p)) {
        SetCursor(m_cross);
        return TRUE;
    }
    return CWnd::OnSetCursor(wnd, hitTest, message);
}

void CDlgColorPicker_ColorSelector::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    // Keys are ignored during a drag, where the mouse sets the position.
    if (m_dragging)
        return;
    int x = m_x, y = m_y;
    switch (key) {
        // Page Up and Page Down go to the top and bottom right corners, Home and End to the top
        // and bottom left ones. An arrow moves by one unit, not one pixel, so with 1000 units on
        // 256 pixels the marker may need a few presses to move.
        case VK_PRIOR:
            x = m_xMax, y = m_yMax;
            break;
        case VK_NEXT:
            x = m_xMax, y = 0;
            break;
        case VK_END:
            x = 0, y = 0;
            break;
        case VK_HOME:
            x = 0, y = m_yMax;
            break;
        case VK_LEFT:
            --x;
            break;
        case VK_RIGHT:
            ++x;
            break;
        case VK_UP:
            ++y;
            break;
        case VK_DOWN:
            --y;
            break;
        default:
            CWnd::OnKeyDown(key, repeat, flags);
            return;
    }
    // Holds the arrows at the borders; there the values stay equal and nothing is told.
    x = std::clamp(x, 0, m_xMax);
    y = std::clamp(y, 0, m_yMax);
    if (x == m_x && y == m_y)
        return;
    m_x = x, m_y = y;
    Changed();
}

LRESULT CDlgColorPicker_ColorSelector::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COLORPICKER_NOTIFY) {
        if (m_slider) {
            const int raw = m_slider->GetRaw();
            // An inverted bar has its largest value at raw 0, so in mode 3 raw 1499 stands for
            // 2100.
            const int value = m_slider->IsInverted() ? m_slider->GetMax() - raw : raw;
            if (value >= 0 && value <= GetBarMax()) {
                m_value = value;
                m_color = GetColor();
                // This goes back to the bar as well. The exchange ends there, because FromSelector
                // stores the raw value without telling anyone.
                Notify(m_color);
                Invalidate(FALSE);
            }
        }
        return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- the bar

CDlgColorPicker_ColorSlider::CDlgColorPicker_ColorSlider() = default;

BOOL CDlgColorPicker_ColorSlider::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("CDlgColorPicker_ColorSlider", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect,
                        parent, id);
}

void CDlgColorPicker_ColorSlider::SetMode(int mode) {
    m_mode = mode;
    const int component = mode & 0x7F;
    // The maxima must equal the bar maxima in MaximaOf, because the selector and the bar exchange
    // plain numbers in these units.
    if (component == 3)
        m_max = 3599, m_line = 10, m_page = 100;
    else if (component >= 4)
        m_max = 1000, m_line = 10, m_page = 100;
    else
        m_max = 255, m_line = 1, m_page = 10;
    m_min = 0;
    // Puts component 0 at whichever end the bar's direction gives it.
    m_raw = IsInverted() ? m_max : m_min;
    // The field's position is unknown until the selector next tells its colour, so the strip
    // starts from 0, 0.
    m_other[0] = m_other[1] = 0;
    BuildGradient();
    Invalidate(FALSE);
}

void CDlgColorPicker_ColorSlider::OnSize(UINT, int cx, int cy) {
    GetClientRect(&m_client);
    // The dialog's bar of 34 by 262 gives a frame from (2, 2) to (31, 259), an edge from (9, 5) to
    // (24, 256) and a strip from (11, 7) to (22, 254), which is 247 rows. The margins at the sides
    // hold the two marker triangles.
    m_frameRect = RECT{2, 2, cx - 3, cy - 3};
    m_barRect = RECT{m_frameRect.left + 7, m_frameRect.top + 3, m_frameRect.right - 7,
                     m_frameRect.bottom - 3};
    m_gradRect =
        RECT{m_barRect.left + 2, m_barRect.top + 2, m_barRect.right - 2, m_barRect.bottom - 2};
    m_dib.Make(cx, cy);
    BuildGradient();
    Invalidate(FALSE);
}

void CDlgColorPicker_ColorSlider::BuildGradient() {
    const int n = std::max<int>(m_gradRect.bottom - m_gradRect.top, 0);
    // One entry for each row of the strip, entry 0 for component 0; OnPaint decides which way up
    // they are drawn.
    m_gradient.assign(size_t(n), 0);
    if (n == 0)
        return;
    const int mode = m_mode & 0x7F;
    if (mode <= 2) {
        // RGB modes: other[0] is the field's y, other[1] its x.
        const int y = m_other[0], x = m_other[1];
        // Only the bar's own channel differs between the ends, so the strip shows what moving the
        // bar would do to the present colour.
        const FixedRamp ramp(RgbOf(mode, 0, x, y), RgbOf(mode, 255, x, y), n - 1);
        for (int i = 0; i < n; ++i)
            m_gradient[size_t(i)] = ramp.At(i);
        return;
    }
    // HSV modes: other[0] is the field's x, other[1] its y.
    const double a = m_other[0], b = m_other[1];
    for (int i = 0; i < n; ++i) {
        // A strip of one row would otherwise divide by 0.
        const double t = n > 1 ? double(i) / (n - 1) : 0;
        // Only a filler: in mode 3 the HueRow pass below overwrites each entry.
        if (mode == 3)
            m_gradient[size_t(i)] = COLORREF(0);
        else if (mode == 4)
            m_gradient[size_t(i)] = ColorPickerHsvToColorRef(a / 10, t, b / 1000);
        else
            m_gradient[size_t(i)] = ColorPickerHsvToColorRef(a / 10, b / 1000, t);
    }
    if (mode == 3) {
        // The hue in six segments, as the field's rows run it.
        std::vector<DWORD> row(static_cast<size_t>(n));
        HueRow(row.data(), n, a / 1000, b / 1000);
        // HueRow writes pixels with red above blue; they are turned back into COLORREFs, since
        // OnPaint converts the entries again.
        for (int i = 0; i < n; ++i)
            m_gradient[size_t(i)] = RGB((row[size_t(i)] >> 16) & 0xFF, (row[size_t(i)] >> 8) & 0xFF,
                                        row[size_t(i)] & 0xFF);
    }
}

int CDlgColorPicker_ColorSlider::GetMarkerY() const {
    const int h = m_gradRect.bottom - m_gradRect.top;
    // Raw values grow downward. In a strip of 247 rows from y 7, raw 1050 of 3599 adds 72 and puts
    // the marker at y 79.
    return m_gradRect.top + (m_max > m_min ? (m_raw - m_min) * h / (m_max - m_min) : 0);
}

void CDlgColorPicker_ColorSlider::OnPaint() {
    PaintThroughDib(*this, m_dib, [this](HDC mem) {
        FillSolidRect(mem, m_client, GetSysColor(COLOR_BTNFACE));
        m_draw.DrawEdge(mem, m_barRect, 6);
        const RECT& g = m_gradRect;
        const int h = g.bottom - g.top;
        // Bit 0x4000 turns the strip round on a bar that is not inverted, and 0x8000 on one that
        // is.
        const bool reversed =
            ((m_style & 0x4000) && !IsInverted()) || ((m_style & 0x8000) && IsInverted());
        // The gradient must have one entry for each row, or the lookup below would run past its
        // end.
        if (g.right > g.left && h == int(m_gradient.size()))
            for (int row = 0; row < h; ++row) {
                // Entry 0 (component 0) is the bottom row unless reversed.
                const int entry = reversed ? row : h - 1 - row;
                const DWORD p = Pixel(m_gradient[size_t(entry)]);
                DWORD* line = m_dib.Row(g.top + row);
                for (int x = g.left; x < g.right; ++x)
                    line[x] = p;
            }
        const int y = GetMarkerY();
        const COLORREF pen = GetSysColor(COLOR_WINDOWTEXT), fill = GetSysColor(COLOR_WINDOW);
        // The two triangles stand on either side of the strip with their tips towards it, at the
        // same height.
        m_draw.DrawTriangle(mem, m_barRect.left - 2, y, 3, m_markerSize, pen, fill);
        m_draw.DrawTriangle(mem, m_barRect.right + 1, y, 1, m_markerSize, pen, fill);
        if (GetFocus() == this)
            DrawFocusRect(mem, &m_client);
    });
}

void CDlgColorPicker_ColorSlider::SetRaw(int raw) {
    raw = std::clamp(raw, m_min, m_max);
    // No message when nothing moves, for example at an end of the bar.
    if (raw == m_raw)
        return;
    m_raw = raw;
    Invalidate(FALSE);
    // Sent last, when m_raw is stored, because the selector answers by reading it with GetRaw.
    Notify(m_raw);
}

void CDlgColorPicker_ColorSlider::Notify(int raw) {
    SendNotify(m_selector, this, LPARAM(raw));
}

void CDlgColorPicker_ColorSlider::Track(POINT point) {
    const int h = std::max<int>(m_gradRect.bottom - m_gradRect.top, 1);
    // Both ends are included, so dragging past the strip gives exactly m_min or m_max.
    const int y = std::clamp<int>(point.y, m_gradRect.top, m_gradRect.bottom);
    SetRaw(m_min + int(std::lround(double(y - m_gradRect.top) / h * (m_max - m_min))));
}

void CDlgColorPicker_ColorSlider::OnLButtonDown(UINT, POINT point) {
    // A click in the margin still takes the focus, though it does not move the marker.
    SetFocus();
    if (!PtInRect(m_frameRect, point))
        return;
    SetCapture();
    m_dragging = 1;
    Track(point);
}

void CDlgColorPicker_ColorSlider::OnMButtonDown(UINT flags, POINT point) {
    OnLButtonDown(flags, point);
}

void CDlgColorPicker_ColorSlider::OnRButtonDown(UINT, POINT) {
    SetFocus();
}

void CDlgColorPicker_ColorSlider::OnLButtonUp(UINT, POINT) {
    if (!m_dragging)
        return;
    if (GetCapture() == this)
        ReleaseCapture();
    m_dragging = 0;
    // Tells the final position once more after the drag, even when it has not changed since the
    // last move.
    Notify(m_raw);
}

void CDlgColorPicker_ColorSlider::OnMouseMove(UINT, POINT point) {
    if (m_dragging)
        Track(point);
}

void CDlgColorPicker_ColorSlider::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (m_dragging)
        return;
    switch (key) {
        case VK_PRIOR:
            // Raw values grow downward, so Page Up, Up and Left lower the raw value and move the
            // marker up. SetRaw holds the result in range.
            SetRaw(m_raw - m_page);
            break;
        case VK_NEXT:
            SetRaw(m_raw + m_page);
            break;
        case VK_HOME:
            SetRaw(m_min);
            break;
        case VK_END:
            SetRaw(m_max);
            break;
        case VK_LEFT:
        case VK_UP:
            SetRaw(m_raw - m_line);
            break;
        case VK_RIGHT:
        case VK_DOWN:
            SetRaw(m_raw + m_line);
            break;
        default:
            CWnd::OnKeyDown(key, repeat, flags);
    }
}

void CDlgColorPicker_ColorSlider::FromSelector() {
    if (m_selector == nullptr)
        return;
    const bool hsv = IsHsvMode(m_mode);
    // The order follows BuildGradient: x then y in the HSV modes, y then x in the RGB ones.
    const int first = hsv ? m_selector->GetX() : m_selector->GetY();
    const int second = hsv ? m_selector->GetY() : m_selector->GetX();
    const int firstMax = hsv ? m_selector->GetXMax() : m_selector->GetYMax();
    const int secondMax = hsv ? m_selector->GetYMax() : m_selector->GetXMax();
    // A value outside the scale, such as the -1 left by the selector's SetMode, is passed over and
    // the old one stays.
    if (first >= 0 && first <= firstMax)
        m_other[0] = first;
    if (second >= 0 && second <= secondMax)
        m_other[1] = second;
    const int value = m_selector->GetBarValue();
    // Stored directly and not through SetRaw, whose message would make the selector tell its
    // colour again without end.
    if (value >= 0 && value <= m_max)
        m_raw = IsInverted() ? m_max - value : value;
    BuildGradient();
    Invalidate(FALSE);
}

LRESULT CDlgColorPicker_ColorSlider::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COLORPICKER_NOTIFY) {
        FromSelector();
        return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- the swatch

BOOL CDlgColorPicker_ColorWell::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("CDlgColorPicker_ColorWell", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

void CDlgColorPicker_ColorWell::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(&ps);
    RECT r;
    GetClientRect(&r);
    HDC mem = CreateCompatibleDC(dc);
    // Drawn in a bitmap and copied in one go, so that dragging in the field does not make the
    // swatch flicker.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, r.right, r.bottom);
    HGDIOBJ old = SelectObject(mem, bitmap);
    FillSolidRect(mem, r, GetSysColor(COLOR_BTNFACE));
    FillSolidRect(mem, RECT{r.left + 2, r.top + 2, r.right, r.bottom}, m_color);
    m_draw.DrawEdge(mem, r.left, r.top, r.right - 1, r.bottom - 1, 6);
    BitBlt(dc, 0, 0, r.right, r.bottom, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    EndPaint(&ps);
}

void CDlgColorPicker_ColorWell::OnLButtonDown(UINT, POINT) {
    // A click only takes and gives back the capture; the swatch has no action of its own.
    SetCapture();
}

void CDlgColorPicker_ColorWell::OnLButtonUp(UINT, POINT) {
    if (GetCapture() == this)
        ReleaseCapture();
}

LRESULT CDlgColorPicker_ColorWell::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COLORPICKER_NOTIFY) {
        // The colour is fetched before UpdateFields runs, because the dialog reads it from this
        // swatch.
        if (m_selector)
            m_color = m_selector->GetCurrentColor();
        if (m_dialog)
            m_dialog->UpdateFields();
        Invalidate(FALSE);
        return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- the dialog

CDlgColorPicker::CDlgColorPicker(COLORREF initial, CWnd* parent)
    : CDialog(kTemplate, parent),
      m_hex("######"),
      m_h(3, 2),
      m_s(3),
      m_v(3),
      m_r(3),
      m_g(3),
      m_b(3),
      m_well(initial),
      m_initial(initial) {
    // The classic dialog face, which the field and the bar are drawn on too.
    m_background = GetSysColorBrush(COLOR_BTNFACE);
}

HBRUSH CDlgColorPicker::OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) {
    // The edit fields keep their usual look; labels and buttons get the dialog's face. The brush
    // returned belongs to the system and must not be deleted.
    if (ctlColor == CTLCOLOR_EDIT)
        return CDialog::OnCtlColor(dc, wnd, ctlColor);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    return GetSysColorBrush(COLOR_BTNFACE);
}

CDlgColorPicker::~CDlgColorPicker() {
    // Only the font and the icon that this dialog made for itself are freed; the font from
    // CFontMgr is not.
    if (m_fixedFont)
        DeleteObject(m_fixedFont);
    if (m_icon)
        DestroyIcon(m_icon);
}

CCtrlEdit& CDlgColorPicker::GetField(UINT id) {
    switch (id) {
        case kHId:
            return m_h;
        case kSId:
            return m_s;
        case kVId:
            return m_v;
        case kRId:
            return m_r;
        case kGId:
            return m_g;
        case kBId:
            return m_b;
        // An id that is not listed also ends here, so callers should pass only the seven field
        // ids.
        default:
            return m_hex;
    }
}

int CDlgColorPicker::OnCreate() {
    if (CDialog::OnCreate() == -1)
        return -1;
    const HFONT font = CFontMgr::Instance().GetFont(0, 8, false, false);
    // The controls are made without a size and get their places later in LayOut.
    const RECT none{0, 0, 0, 0};
    static const char* const kModeNames[6] = {"R", "G", "B", "H", "S", "V"};
    // The ids follow the mode numbers, since OnCommand takes the mode from id - kModeR. WS_GROUP
    // on the first button alone lets the arrow keys move through all six.
    for (int i = 0; i < 6; ++i) {
        m_modes[i].Create(
            kModeNames[i],
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0), none,
            this, kModeR + UINT(i));
        m_modes[i].SetFont(font);
        m_modes[i].SetOwnBkgnd(TRUE);  // on the dialog's face
    }
    // The field, the bar and the swatch stand where the frame keeps their places.
    m_selector.Create(none, this, kFieldId);
    m_slider.Create(none, this, kBarId);
    m_well.Create(none, this, kSwatchId);
    // The units after the H, S and V fields, and the mark before the hexadecimal one.
    static const char* const kLabels[7] = {"\xC2\xB0", "%", "%", "", "", "", "#"};
    // The same order as in LayOut, which finds the label of a row by its index.
    const UINT ids[7] = {kHId, kSId, kVId, kRId, kGId, kBId, kHexId};
    for (int i = 0; i < 7; ++i) {
        auto label = std::make_unique<CStatic>();
        label->Create(kLabels[i], WS_CHILD | WS_VISIBLE | (i == 6 ? SS_RIGHT : SS_LEFT), none,
                      this);
        label->SetFont(font);
        m_labels.push_back(std::move(label));
        CCtrlEdit& edit = GetField(ids[i]);
        edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, none, this,
                    ids[i]);
        edit.SetFont(font);
    }
    m_ok.Create(Text(kTextOk).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, none,
                this, IDOK);
    m_cancel.Create(Text(kTextCancel).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this,
                    IDCANCEL);
    for (CCtrlBtnMac* button : {&m_ok, &m_cancel}) {
        button->SetFont(font);
        button->SetOwnBkgnd(TRUE);
    }
    return 0;
}

void CDlgColorPicker::LayOut() {
    // The field and the bar on the left; the swatch, then each component's
    // mode button, field and unit in rows beside them; OK and Cancel below.
    constexpr int m = 10, field = 262, col = m + field + 50, row = 28;
    m_selector.MoveWindow(m, m, field, field);
    m_slider.MoveWindow(m + field + 6, m, 34, field);
    m_well.MoveWindow(col, m, 150, 44);
    const UINT ids[7] = {kHId, kSId, kVId, kRId, kGId, kBId, kHexId};
    for (int i = 0; i < 7; ++i) {
        // Rows are 28 apart, with 8 more before the RGB rows and again before the hexadecimal one:
        // row 0 stands at 64, row 3 at 156 and row 6 at 248.
        const int y = m + 54 + i * row + (i >= 3 ? 8 : 0) + (i >= 6 ? 8 : 0);
        if (i < 6) {
            // The rows show H, S, V before R, G, B, but the buttons are stored the other way
            // round, so row 0 takes button 3 and row 3 button 0.
            m_modes[i < 3 ? i + 3 : i - 3].MoveWindow(col, y + 1, 44, 20);
            GetField(ids[i]).MoveWindow(col + 48, y, 70, 22);
            m_labels[size_t(i)]->MoveWindow(col + 122, y + 3, 28, 18);
        } else {
            m_labels[size_t(i)]->MoveWindow(col, y + 3, 44, 18);
            GetField(ids[i]).MoveWindow(col + 48, y, 70, 22);
        }
    }
    // The buttons start at 284 and end at 308; with the margin of 10 that makes the client height
    // of 318 set in OnInitDialog. The width of 482 is col 322 + 150 + 10.
    const int buttons = m + field + 12;
    m_ok.MoveWindow(col + 150 - 170, buttons, 80, 24);
    m_cancel.MoveWindow(col + 150 - 80, buttons, 80, 24);
}

BOOL CDlgColorPicker::OnInitDialog() {
    CDialog::OnInitDialog();
    // One picture serves as the big and the small icon.
    if (m_icon == nullptr)
        m_icon = LoadResourceIcon(kIcon);
    GetWidget()->setWindowIcon(WindowIconOf(m_icon));
    RECT frame, client;
    GetWindowRect(&frame);
    GetClientRect(&client);
    // The client area the layout needs; the frame adds its own.
    SetWindowPos(nullptr, 0, 0, 482 + (frame.right - frame.left) - client.right,
                 318 + (frame.bottom - frame.top) - client.bottom, SWP_NOMOVE | SWP_NOZORDER);
    LayOut();
    // The order matters: linked first, so that messages arrive; then the mode, which clears the
    // units; then the colour, which always counts as new after that and so reaches the bar, the
    // swatch and the fields.
    m_selector.Link(&m_slider, &m_well);
    m_slider.Link(&m_selector);
    m_well.Link(&m_selector, this);
    m_selector.SetMode(0x80 | kModeH);
    m_slider.SetMode(0x80 | kModeH);
    CheckRadioButton(int(kModeR), int(kModeV), int(kModeR) + kModeH);
    m_modes[kModeH].SetCheck(BST_CHECKED);
    m_selector.SetColor(m_initial);

    // A fixed-pitch copy of the field's font for the digits.
    LOGFONT lf{};
    // Only the pitch and the face are changed, so the digits keep the size of the other fields'
    // text.
    GetObject(m_hex.GetFont(), sizeof lf, &lf);
    lf.lfPitchAndFamily = 0x30 | 0x01;  // FF_MODERN | FIXED_PITCH
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Liberation Mono");
    m_fixedFont = CreateFontIndirect(&lf);
    if (m_fixedFont)
        m_hex.SetFont(m_fixedFont);

    m_h.AllowNegative(FALSE);
    m_h.SetRange(0, 359);
    for (CCtrlEditInteger* e : {&m_s, &m_v}) {
        e->AllowNegative(FALSE);
        e->SetRange(0, 100);
    }
    for (CCtrlEditInteger* e : {&m_r, &m_g, &m_b}) {
        e->AllowNegative(FALSE);
        e->SetRange(0, 255);
    }
    // '#' takes a hexadecimal digit, shown in upper case.
    m_hex.GetSymbolArray().clear();
    // The first function says whether a character is accepted, the second turns it into the one
    // shown.
    m_hex.GetSymbolArray().emplace_back(
        '#', [](int c) { return int(std::isxdigit(c) != 0); },
        [](int c) { return std::toupper(c); });
    m_hex.SetMask("######");
    // SetColor already wrote the fields once, but before their ranges and the mask were set, so
    // they are written again.
    UpdateFields();
    SetDefID(IDOK);
    return TRUE;
}

void CDlgColorPicker::UpdateFields() {
    // The swatch may report before the fields exist.
    if (m_h.GetSafeHwnd() == nullptr)
        return;
    const COLORREF c = m_well.GetColor();
    const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    char text[32];
    // Each group of fields has a flag with two uses. It is set while the user types in the group,
    // so that the typed text is not overwritten, and set here while the texts are written, so that
    // the change messages this causes are ignored.
    if (!m_inRgb) {
        m_inRgb = true;
        const std::pair<CCtrlEditInteger*, int> rgb[3] = {{&m_r, r}, {&m_g, g}, {&m_b, b}};
        for (const auto& [edit, value] : rgb) {
            std::snprintf(text, sizeof text, "%d", value);
            edit->SetWindowText(text);
        }
        m_inRgb = false;
    }
    if (!m_inHsv) {
        m_inHsv = true;
        double h = 0, s = 0, v = 0;
        ColorPickerRgbToHsv(r / 255.0, g / 255.0, b / 255.0, &h, &s, &v);
        std::snprintf(text, sizeof text, "%.2f", h);
        // The field shows the user's decimal point.
        QString shown = QString::fromLatin1(text);
        shown.replace('.', m_h.GetDecimalPoint());
        m_h.SetWindowText(shown);
        // Percentages are cut, not rounded: RGB(0, 0, 128) has a value of 0.50196 and shows H
        // 240.00, S 100 and V 50.
        std::snprintf(text, sizeof text, "%d", int(s * 100));
        m_s.SetWindowText(text);
        std::snprintf(text, sizeof text, "%d", int(v * 100));
        m_v.SetWindowText(text);
        m_inHsv = false;
    }
    if (!m_inHex) {
        m_inHex = true;
        // Two digits for each channel with leading zeros, as OnHexChanged reads them: RGB(0, 0,
        // 128) is 000080.
        std::snprintf(text, sizeof text, "%.2X%.2X%.2X", r, g, b);
        m_hex.SetWindowText(text);
        m_inHex = false;
    }
}

void CDlgColorPicker::SetMode(int mode) {
    // Taken before SetMode clears the selector's units; setting it again afterwards spreads it in
    // the units of the new mode.
    const COLORREF colour = m_selector.GetCurrentColor();
    m_selector.SetMode(0x80 | mode);
    m_slider.SetMode(0x80 | mode);
    m_selector.SetColor(colour);
}

void CDlgColorPicker::OnHsvChanged() {
    if (m_inHsv)
        return;
    // The fields hold degrees and percent. Values are held in range here because a failed
    // conversion would turn the colour black.
    const double h = std::clamp(m_h.GetValue(), 0.0, 359.0);
    const double s = std::clamp(m_s.GetValue() / 100, 0.0, 1.0);
    const double v = std::clamp(m_v.GetValue() / 100, 0.0, 1.0);
    // The flag stays set during the whole round, so UpdateFields rewrites the RGB and hexadecimal
    // fields but not the one being typed in.
    m_inHsv = true;
    m_selector.SetColor(ColorPickerHsvToColorRef(h, s, v));
    m_inHsv = false;
}

void CDlgColorPicker::OnRgbChanged() {
    if (m_inRgb)
        return;
    // Clamped before RGB packs the channels, since a number above 255 would not fit into a byte.
    auto channel = [](CCtrlEditInteger& e) { return std::clamp(int(e.GetValue()), 0, 255); };
    m_inRgb = true;
    m_selector.SetColor(RGB(channel(m_r), channel(m_g), channel(m_b)));
    m_inRgb = false;
}

void CDlgColorPicker::OnHexChanged() {
    if (m_inHex)
        return;
    // Text longer than six characters keeps its last six; shorter text is filled with zeros on the
    // left, so FF becomes 0000FF, a pure blue.
    std::string text = m_hex.GetText();
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (text.size() > 6)
        text = text.substr(text.size() - 6);
    else
        text.insert(0, 6 - text.size(), '0');
    // An unreadable pair counts as 0.
    auto pair = [&text](size_t at) {
        int value = 0;
        for (size_t i = at; i < at + 2; ++i) {
            const char c = text[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            // One bad character makes the whole pair 0: 1G gives 0, not 1, while 1F gives 1 * 16 +
            // 15 = 31.
            if (digit < 0)
                return 0;
            value = value * 16 + digit;
        }
        return value;
    };
    m_inHex = true;
    m_selector.SetColor(RGB(pair(0), pair(2), pair(4)));
    m_inHex = false;
}

BOOL CDlgColorPicker::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id >= kModeR && id <= kModeV && code == BN_CLICKED) {
        // The button is checked first, then the mode follows from its distance to kModeR.
        CheckRadioButton(int(kModeR), int(kModeV), int(id));
        SetMode(int(id - kModeR));
        return TRUE;
    }
    // Texts written by UpdateFields arrive here too; the flags tested in the three handlers stop
    // them.
    if (code == EN_CHANGE) {
        if (id == kHId || id == kSId || id == kVId) {
            OnHsvChanged();
            return TRUE;
        }
        if (id == kRId || id == kGId || id == kBId) {
            OnRgbChanged();
            return TRUE;
        }
        if (id == kHexId) {
            OnHexChanged();
            return TRUE;
        }
    }
    // Anything else, such as OK and Cancel, is left to the base class.
    return CDialog::OnCommand(wParam, lParam);
}
