/*
 * Runs chains of pixel processors over a bitmap and uses them to make greyed and brightened
 * variants. ProcessBitmap reads the bitmap into a packed top-down buffer, lets each processor
 * write into a freshly filled output buffer, and feeds that output to the next one. The holder's
 * bitmap is replaced only after the whole chain and the new bitmap have succeeded. The grey and
 * lightness processors share one pixel loop that passes key-coloured pixels through, so later
 * stages still recognise them.
 */
#include "media/filter/ImageProcessor.h"

#include <algorithm>
#include <cstring>

namespace {

// Colours are written as B, G, R and a fourth byte, which is 0xFF for white and 0 otherwise.
void fillBackground(std::vector<BYTE>& buffer, COLORREF colour) {
    if (colour == 0) {
        std::fill(buffer.begin(), buffer.end(), 0);
    } else if ((colour & 0xFFFFFF) == 0xFFFFFF) {
        std::fill(buffer.begin(), buffer.end(), 0xFF);
    } else {
        for (std::size_t i = 0; i + 3 < buffer.size(); i += 4) {
            buffer[i] = BYTE(colour >> 16);
            buffer[i + 1] = BYTE(colour >> 8);
            buffer[i + 2] = BYTE(colour);
            buffer[i + 3] = 0;
        }
    }
}

// Pixels are stored B, G, R; the fourth byte takes no part in the match.
bool isKey(bool useKey, const BYTE* p, BYTE r, BYTE g, BYTE b) {
    return useKey && p[2] == r && p[1] == g && p[0] == b;
}

// Runs op(source pixel, destination pixel) over the part both blocks cover;
// pixels of the key colour are copied unchanged.
template <class Op>
void ForEachPixel(const BYTE* source, int sourceWidth, int sourceHeight, BYTE* destination,
                  int destinationWidth, int destinationHeight, bool useKey, BYTE keyRed,
                  BYTE keyGreen, BYTE keyBlue, Op op) {
    // Destination pixels beyond the common area are not written and keep the background
    // ProcessBitmap filled in.
    const int w = std::min(sourceWidth, destinationWidth);
    const int h = std::min(sourceHeight, destinationHeight);
    for (int y = 0; y < h; ++y) {
        const BYTE* s = source + std::size_t(y) * sourceWidth * 4;
        BYTE* d = destination + std::size_t(y) * destinationWidth * 4;
        for (int x = 0; x < w; ++x, s += 4, d += 4) {
            if (isKey(useKey, s, keyRed, keyGreen, keyBlue))
                std::memcpy(d, s, 4);
            else
                op(s, d);
        }
    }
}

}  // namespace

// Ignores the source size, which fits the base GetOutputSize returning its input size. A class
// that changes the size must override Process too, or this copy would read rows of the wrong
// width.
BOOL C32BitImageProcessor::Process(const BYTE* source, int, int, BYTE* destination,
                                   int destinationWidth, int destinationHeight) {
    std::memcpy(destination, source, std::size_t(destinationWidth) * destinationHeight * 4);
    return TRUE;
}

// The whole 32-bit value is compared, so 0x00FFFFFF is a real white key while 0xFFFFFFFF means
// none.
CImageGrayer::CImageGrayer(COLORREF key)
    : m_bKey(key != kNoKeyColour),
      m_KeyRed(BYTE(key)),
      m_KeyGreen(BYTE(key >> 8)),
      m_KeyBlue(BYTE(key >> 16)) {}

BOOL CImageGrayer::Process(const BYTE* source, int sourceWidth, int sourceHeight, BYTE* destination,
                           int destinationWidth, int destinationHeight) {
    ForEachPixel(source, sourceWidth, sourceHeight, destination, destinationWidth,
                 destinationHeight, m_bKey, m_KeyRed, m_KeyGreen, m_KeyBlue,
                 [](const BYTE* s, BYTE* d) {
                     // The weights 1, 6 and 3 for blue, green and red add up to 10, so white stays
                     // 255 and the sum cannot overflow a byte. Pure red gives 765 / 10 = 76.
                     const BYTE grey = BYTE((s[0] + 6 * s[1] + 3 * s[2]) / 10);
                     d[0] = d[1] = d[2] = grey;
                     d[3] = 0;
                 });
    return TRUE;
}

void HslColor::FromRGB(BYTE r, BYTE g, BYTE b) {
    red = r;
    green = g;
    blue = b;
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    lightness = float(mx + mn) / 510.0f;
    // Greys leave early: delta is 0 there, and black or white would also make a saturation divisor
    // 0.
    if (mx == mn) {
        saturation = 0;
        hue = 0;
    } else {
        const float delta = float(mx - mn);
        saturation = lightness <= 0.5f ? delta / float(mx + mn) : delta / float(510 - mx - mn);
        // Later rules win on ties.
        if (r == mx)
            hue = 60.0f * (6.0f + float(g - b) / delta);
        // Yellow (255, 255, 0) first gets 420 from the red rule, then 60 from this one, which
        // stands.
        if (g == mx)
            hue = 60.0f * (2.0f + float(b - r) / delta);
        if (b == mx)
            hue = 60.0f * (4.0f + float(r - g) / delta);
        // Only the red rule can pass 360: (255, 128, 0) gives about 390, which becomes about 30.
        // Pure red stays at 360, which ToRGB handles like 0.
        if (hue > 360.0f)
            hue -= 360.0f;
    }
    valid = true;
}

namespace {

// Worked in double so that exact cases (a full channel) stay exact.
double channel(double p, double q, double h) {
    // Hue lies in 0..360 and callers shift it by at most 120, so one turn is enough to bring it
    // back in range.
    if (h < 0)
        h += 360.0;
    else if (h > 360.0)
        h -= 360.0;
    // The curve rises from p to q over 0-60, holds q to 180, falls back to p by 240 and stays
    // there.
    if (h < 60.0)
        return p + (q - p) * h / 60.0;
    if (h < 180.0)
        return q;
    if (h < 240.0)
        return p + (q - p) * (240.0 - h) / 60.0;
    return p;
}

}  // namespace

// Products are truncated, not rounded. Pure red raised to lightness 0.58 has q = 1 and p = 0.16,
// giving red 255 and green and blue int(40.8) = 40.
void HslColor::ToRGB() {
    const double l = lightness, s = saturation, h = hue;
    if (s == 0) {
        red = green = blue = BYTE(int(l * 255));
    } else {
        const double q = l <= 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        red = BYTE(int(channel(p, q, h + 120.0) * 255));
        green = BYTE(int(channel(p, q, h) * 255));
        blue = BYTE(int(channel(p, q, h - 120.0) * 255));
    }
    valid = true;
}

CImageHigh::CImageHigh(COLORREF key, float change)
    : m_bKey(key != kNoKeyColour),
      m_KeyRed(BYTE(key)),
      m_KeyGreen(BYTE(key >> 8)),
      m_KeyBlue(BYTE(key >> 16)),
      m_Change(change) {}

BOOL CImageHigh::Process(const BYTE* source, int sourceWidth, int sourceHeight, BYTE* destination,
                         int destinationWidth, int destinationHeight) {
    const float change = m_Change;
    ForEachPixel(source, sourceWidth, sourceHeight, destination, destinationWidth,
                 destinationHeight, m_bKey, m_KeyRed, m_KeyGreen, m_KeyBlue,
                 [change](const BYTE* s, BYTE* d) {
                     HslColor c;
                     c.FromRGB(s[2], s[1], s[0]);
                     // Hue and saturation are kept and lightness is clamped to 0..1. The fourth
                     // destination byte is not written, so it keeps the value from the background
                     // fill.
                     if (change > 0 && c.lightness < 1)
                         c.lightness = std::min(c.lightness + change, 1.0f);
                     else if (change < 0 && c.lightness > 0)
                         c.lightness = std::max(c.lightness + change, 0.0f);
                     c.ToRGB();
                     d[0] = c.blue;
                     d[1] = c.green;
                     d[2] = c.red;
                 });
    return TRUE;
}

BOOL ProcessBitmap(CBitmapHolder& holder, const std::vector<C32BitImageProcessor*>& processors) {
    if (!holder.bitmap)
        return FALSE;
    if (processors.empty())
        return TRUE;
    const int w0 = holder.bitmap->width(), h0 = holder.bitmap->height();
    int maxW = w0, maxH = h0;
    {
        // A dry run of the size chain, so that one output buffer can hold every stage. Width and
        // height are maximised separately: stages of 100x50 and 50x100 need 100x100.
        int size[2] = {w0, h0};
        for (C32BitImageProcessor* p : processors) {
            p->GetOutputSize(size, size[0], size[1]);
            if (size[0] <= 0 || size[1] <= 0)
                return FALSE;
            maxW = std::max(maxW, size[0]);
            maxH = std::max(maxH, size[1]);
        }
    }
    std::vector<BYTE> input(std::size_t(w0) * h0 * 4);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w0;
    info.bmiHeader.biHeight = -h0;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (GetDIBits(nullptr, holder.bitmap, 0, UINT(h0), input.data(), &info, DIB_RGB_COLORS) == 0)
        return FALSE;
    std::vector<BYTE> output(std::size_t(maxW) * maxH * 4);
    int inW = w0, inH = h0, outW = w0, outH = h0;
    for (std::size_t i = 0; i < processors.size(); ++i) {
        if (i > 0) {
            // Must come before the background fill, which wipes the previous result. Each stage
            // packs its rows at its own width, not at maxW, so the used bytes are one block at the
            // front.
            input.assign(output.begin(), output.begin() + std::size_t(outW) * outH * 4);
            inW = outW;
            inH = outH;
        }
        fillBackground(output, holder.background);
        int size[2];
        processors[i]->GetOutputSize(size, inW, inH);
        outW = size[0];
        outH = size[1];
        if (!processors[i]->Process(input.data(), inW, inH, output.data(), outW, outH))
            return FALSE;
    }
    BITMAPINFO outInfo = info;
    outInfo.bmiHeader.biWidth = outW;
    // The positive height makes this a bottom-up bitmap, unlike the top-down buffer, so rows are
    // copied singly through row().
    outInfo.bmiHeader.biHeight = outH;
    void* bits = nullptr;
    HBITMAP result = CreateDIBSection(nullptr, &outInfo, DIB_RGB_COLORS, &bits);
    if (!result)
        return FALSE;
    for (int y = 0; y < outH; ++y)
        std::memcpy(result->row(y), output.data() + std::size_t(y) * outW * 4,
                    std::size_t(outW) * 4);
    // The old bitmap goes only now, so each failure above leaves the holder as it was. Copies of
    // the old handle are invalid after success.
    DeleteObject(holder.bitmap);
    holder.bitmap = result;
    return TRUE;
}

// The processors keep no state between passes, so one object can stand in the chain three times.
// Each pass adds about 20 levels and truncates: black goes 0, 20, 40, 60.
BOOL MakeGreyedBitmap(CBitmapHolder& holder, COLORREF key) {
    CImageGrayer grayer(key);
    CImageHigh high(key, 0.08f);
    return ProcessBitmap(holder, {&grayer, &high, &high, &high});
}

// Two passes of about 10 levels each, clamped at white: black ends at 20.
BOOL MakeBrightenedBitmap(CBitmapHolder& holder, COLORREF key) {
    CImageHigh high(key, 0.04f);
    return ProcessBitmap(holder, {&high, &high});
}
