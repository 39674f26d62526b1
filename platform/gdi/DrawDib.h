#pragma once

// Video for Windows' DrawDib: draws 32-bit BI_RGB DIB pixels into a device
// context, keeping a begun format so that frame after frame of the same
// format is drawn without describing it again. A positive biHeight means
// bottom-up rows (the first row in memory is the bottom of the picture).
// The top byte of a pixel is not alpha here, as on a screen.

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DeviceContext.h"

struct DrawDibObject;
using HDRAWDIB = DrawDibObject*;

constexpr UINT DDF_SAME_HDC = 0x0004;
constexpr UINT DDF_SAME_DRAW = 0x0008;

// Null when no handle can be made.
HDRAWDIB DrawDibOpen();
BOOL DrawDibClose(HDRAWDIB dd);
// Checks and keeps the format; FALSE for anything but 32-bit BI_RGB rows
// of a positive size, or source and destination sizes that differ (this
// stand-in does not stretch).
BOOL DrawDibBegin(HDRAWDIB dd, HDC dc, int dxDst, int dyDst, const BITMAPINFOHEADER* bi, int dxSrc,
                  int dySrc, UINT flags);
BOOL DrawDibEnd(HDRAWDIB dd);
// Draws the source rectangle (picture coordinates, rows from the top) at
// the destination. With DDF_SAME_DRAW the begun format is used, else bi is
// begun first. FALSE without pixels, a format, or a DC with a surface.
BOOL DrawDibDraw(HDRAWDIB dd, HDC dc, int xDst, int yDst, int dxDst, int dyDst,
                 const BITMAPINFOHEADER* bi, const void* bits, int xSrc, int ySrc, int dxSrc,
                 int dySrc, UINT flags);
// The number of palette entries mapped: always 0, true-colour surfaces
// have no palette.
UINT DrawDibRealize(HDRAWDIB dd, HDC dc, BOOL background);
