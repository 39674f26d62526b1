#pragma once

// Text on device contexts: DrawText with its own line breaking and
// alignment, ExtTextOut with advances, and measuring. Text is UTF-8; counts
// are bytes, and per-byte arrays (advances, running extents) give every byte
// of a character the character's value, its last byte carrying it in
// ExtTextOut. Glyphs are placed at their unhinted advances without kerning,
// as GDI places them; a character the font's face lacks comes from another
// installed face. While a path is open on the DC, text adds its outlines to
// the path instead of drawing.

#include <vector>

#include "platform/gdi/DeviceContext.h"

constexpr UINT DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
               DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_NOCLIP = 0x100,
               DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_END_ELLIPSIS = 0x8000;

// The characters of UTF-8 text: each starts at a byte that is not a
// continuation byte and takes the continuation bytes after it; a malformed
// one is U+FFFD. Continuation bytes before the first character belong to
// none.
class TextLayout {
public:
    struct Char {
        int first = 0;  // byte offset
        int count = 0;  // bytes
        char32_t code = 0;
    };
    static std::vector<Char> Decode(const char* text, int bytes);
    // The user-perceived characters (grapheme clusters) of the text as byte
    // ranges: a letter with its combining marks, an emoji with its modifier,
    // a flag's pair of regional indicators are one each.
    struct Cluster {
        int first = 0;  // byte offset
        int count = 0;  // bytes
    };
    static std::vector<Cluster> Clusters(const char* text, int bytes);
};

// Draws or (DT_CALCRECT) measures text in the rectangle. Lines break at CR,
// LF, CR LF and LF CR unless DT_SINGLELINE, and with DT_WORDBREAK also at
// spaces where a word would pass the right edge (a word wider than the
// rectangle stays whole). Without DT_NOPREFIX '&' underlines the character
// after it and "&&" is one '&'. DT_VCENTER and DT_BOTTOM place a single
// line only. DT_END_ELLIPSIS ends a line that does not fit with "...".
// DT_CALCRECT sets right and bottom to bound the lines, keeping left and top.
// The text's height, or with DT_VCENTER or DT_BOTTOM the offset from the
// top to its bottom; 0 on failure or for empty text.
int DrawText(HDC dc, const char* text, int count, RECT* rect, UINT format);
// Draws the text at (x, y) by the DC's text alignment; dx, when given, holds
// one advance per byte. Options and rectangle are not used.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                const int* dx);
BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* size);
// dx receives, per byte, the extent of the text up to the end of that byte's
// character; fit, the number of bytes of whole characters that fit in
// maxExtent.
BOOL GetTextExtentExPoint(HDC dc, const char* text, int count, int maxExtent, int* fit, int* dx,
                          SIZE* size);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
