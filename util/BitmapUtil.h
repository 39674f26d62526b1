#pragma once

#include "platform/gdi/Bitmap.h"
#include "platform/win/Types.h"

// Clears the header and one colour entry, then describes a width x height DIB
// of bitCount bits (bottom-up rows for a positive height).
void FillBitmapInfoHeader(int width, int height, BITMAPINFO* out, int bitCount, BOOL bottomUp);

// A new bitmap of the given size resampled (linear) from source, same depth
// (24 or 32 bits; other depths become 24) and row order; source is kept.
// Null when the size is not positive or the resampling fails.
HBITMAP ResizeBitmap(HBITMAP source, int width, int height);

// Draws a one-pixel frame of the colour along the bitmap's edge, in place.
void DrawBitmapBorder(HBITMAP bitmap, COLORREF colour);
