#pragma once

// Pixel processors on 32-bit top-down copies of bitmaps (rows of exactly
// width x 4 bytes), chained by ProcessBitmap; they make the greyed and
// brightened variants of toolbar strips.

#include <vector>

#include "platform/gdi/Bitmap.h"
#include "platform/win/Types.h"

constexpr COLORREF kNoKeyColour = 0xFFFFFFFFu;

class C32BitImageProcessor {
public:
    virtual ~C32BitImageProcessor() = default;
    virtual void GetOutputSize(int out[2], int width, int height) const {
        out[0] = width;
        out[1] = height;
    }
    // The base copies width x height x 4 bytes of the destination size.
    virtual BOOL Process(const BYTE* source, int sourceWidth, int sourceHeight, BYTE* destination,
                         int destinationWidth, int destinationHeight);
};

// Greys every pixel but those of the key colour.
class CImageGrayer : public C32BitImageProcessor {
public:
    explicit CImageGrayer(COLORREF key = kNoKeyColour);
    BOOL Process(const BYTE* source, int sourceWidth, int sourceHeight, BYTE* destination,
                 int destinationWidth, int destinationHeight) override;

private:
    bool m_bKey;
    BYTE m_KeyRed, m_KeyGreen, m_KeyBlue;
};

// A colour as hue (degrees), saturation and lightness (0-1).
struct HslColor {
    BYTE red = 0, green = 0, blue = 0;
    float hue = 0, saturation = 0, lightness = 0;
    bool valid = false;

    void FromRGB(BYTE r, BYTE g, BYTE b);
    // Sets red, green and blue from hue, saturation and lightness.
    void ToRGB();
};

// Changes the lightness of every pixel but those of the key colour.
class CImageHigh : public C32BitImageProcessor {
public:
    CImageHigh(COLORREF key, float change);
    BOOL Process(const BYTE* source, int sourceWidth, int sourceHeight, BYTE* destination,
                 int destinationWidth, int destinationHeight) override;

private:
    bool m_bKey;
    BYTE m_KeyRed, m_KeyGreen, m_KeyBlue;
    float m_Change;
};

// A bitmap and the colour its work buffers start with.
struct CBitmapHolder {
    HBITMAP bitmap = nullptr;  // owned; replaced by ProcessBitmap
    COLORREF background = 0;
};

BOOL ProcessBitmap(CBitmapHolder& holder, const std::vector<C32BitImageProcessor*>& processors);
BOOL MakeGreyedBitmap(CBitmapHolder& holder, COLORREF key);
BOOL MakeBrightenedBitmap(CBitmapHolder& holder, COLORREF key);
