#pragma once

// Lines, shapes, regions, clipping and copies between device contexts,
// rasterised in logical pixels so that owner-drawn faces come out exactly
// as GDI draws them: a line excludes its end point, a rectangle its right
// and bottom edge, and no figure is antialiased. At a device pixel ratio
// above 1 each logical pixel is a block of physical ones, so edges stay
// sharp. One-pixel pens only (a wider pen draws as one pixel); pattern
// brushes tile from the device origin.

#include <vector>

#include <QRegion>

#include "platform/gdi/DeviceContext.h"

// Raster operations of copies and pattern fills.
constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6,
                SRCINVERT = 0x00660046, SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008,
                PATCOPY = 0x00F00021, PATINVERT = 0x005A0049, DSTINVERT = 0x00550009,
                BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;
// Stretch modes: HALFTONE averages the source pixels each target pixel
// covers (a box filter); the others take the pixel its position maps to.
constexpr int BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;
constexpr int ALTERNATE = 1, WINDING = 2;
constexpr int NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3, RGN_ERROR = 0;
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};
constexpr BYTE AC_SRC_OVER = 0x00, AC_SRC_ALPHA = 0x01;

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
// In the pen by the mix mode.
BOOL LineTo(HDC dc, int x, int y);
// The colour set, CLR_INVALID outside the pixels or the clip.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);
// Outline in the pen, inside in the brush, both by the mix mode.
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
// A bitmap of that logical size, zeroed, 32 bits top-down, with dc's
// pixels per logical pixel (so that copying it to dc is one to one).
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

// The previous mode, 0 on failure.
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
// The brush (PATCOPY, PATINVERT) or nothing (DSTINVERT, BLACKNESS,
// WHITENESS) combined with the target.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
// The source combined with the target by rop (the SRC... operations; the
// pattern ones as PatBlt). A source outside its pixels leaves the target.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
// Scaled by the target's stretch mode; no mirroring: sizes must be
// positive.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                int sourceWidth, int sourceHeight, DWORD rop);
// The source over the target at the constant alpha and, with AC_SRC_ALPHA,
// its own premultiplied alpha; scaled to the nearest pixel.
BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                int sourceWidth, int sourceHeight, BLENDFUNCTION blend);
// The source's pixels except those of the transparent colour; scaled to
// the nearest pixel.
BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                    int sourceWidth, int sourceHeight, UINT transparent);

// Origins: a logical point p is drawn at p - window origin + viewport
// origin (device units). The previous origin goes to previous.
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous);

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
// dest becomes a combined with b (b unused for RGN_COPY); the result's
// kind, RGN_ERROR on failure.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
// The pixels whose centres lie inside the polygon by its fill mode.
HRGN CreatePolygonRgn(const POINT* points, int count, int mode);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
int GetRgnBox(HRGN region, RECT* box);

// Clip regions, in device units: a copy of region (null: no clip), or the
// clip cut to or cut by a logical rectangle. The clip's kind, RGN_ERROR on
// failure.
int SelectClipRgn(HDC dc, HRGN region);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
// The smallest logical rectangle around what can be drawn (the clip
// within the window's visible part or the bitmap).
int GetClipBox(HDC dc, RECT* box);
