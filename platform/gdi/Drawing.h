#pragma once

// Lines, shapes, regions and copies between device contexts, drawn pixel by
// pixel so that owner-drawn faces come out exactly as GDI draws them: a line
// excludes its end point, a rectangle its right and bottom edge, and no
// figure is antialiased. One-pixel pens only (a wider pen draws as one
// pixel); pattern brushes tile from the DC's origin.

#include <vector>

#include <QRegion>

#include "platform/gdi/DeviceContext.h"

constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr int ALTERNATE = 1, WINDING = 2;
constexpr int NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3, RGN_ERROR = 0;

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
// The colour set, CLR_INVALID outside the bitmap.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);
// Outline in the pen, inside in the brush.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
// Corners are quarters of a width x height ellipse.
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
// Filled by the winding rule, outlined as a closed figure.
BOOL Polygon(HDC dc, const POINT* points, int count);
// A one-pixel frame in the brush.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
// Inverts every other pixel of the rectangle's frame; drawing it twice
// removes it.
BOOL DrawFocusRect(HDC dc, const RECT* rect);
// Top and left edges in topLeft, bottom and right in bottomRight, one pixel
// wide, as MFC's Draw3dRect.
void Draw3dRect(HDC dc, const RECT& rect, COLORREF topLeft, COLORREF bottomRight);
void FillSolidRect(HDC dc, const RECT& rect, COLORREF colour);
// A 32-bit top-down bitmap of that size, zeroed (the screen's format).
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// SRCCOPY only.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
// SRCCOPY only, by pixel replication (each target pixel takes the source
// pixel its position maps to); no mirroring: sizes must be positive.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                int sourceWidth, int sourceHeight, DWORD rop);

// Regions: the pixels they cover.
class RegionObject : public GdiObject {
public:
    explicit RegionObject(QRegion pixels)
        : GdiObject(GdiKind::Region), m_pixels(std::move(pixels)) {}
    int Describe(int, void*) const override { return 0; }
    const QRegion& pixels() const { return m_pixels; }
    void set(QRegion pixels) { m_pixels = std::move(pixels); }

private:
    QRegion m_pixels;
};
using HRGN = RegionObject*;

HRGN CreateRectRgn(int left, int top, int right, int bottom);
// The pixels whose centres lie inside the polygon by its fill mode.
HRGN CreatePolygonRgn(const POINT* points, int count, int mode);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
int GetRgnBox(HRGN region, RECT* box);
