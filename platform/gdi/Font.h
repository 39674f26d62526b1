#pragma once

// Logical fonts: LOGFONT, CreateFontIndirect and the font as drawn. A font
// is realised once per distinct LOGFONT (process-wide, like GDI's font
// cache): its installed face (FontFace), its size in pixels at 96 dots per
// inch, its metrics and its glyphs as pixel outlines, with glyphs the face
// lacks taken from another installed face.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <QPainterPath>

#include "platform/gdi/FontFace.h"
#include "platform/gdi/GdiObject.h"

constexpr int LF_FACESIZE = 32;

struct LOGFONT {
    LONG lfHeight;  // > 0 cell height, < 0 character height, 0 a default
    LONG lfWidth;   // average character width, 0 for the face's own
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];  // UTF-8, zero-terminated
};

struct TEXTMETRIC {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

constexpr LONG FW_DONTCARE = 0, FW_NORMAL = 400, FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0, DEFAULT_CHARSET = 1;
constexpr BYTE DEFAULT_QUALITY = 0, DRAFT_QUALITY = 1, PROOF_QUALITY = 2,
               NONANTIALIASED_QUALITY = 3, ANTIALIASED_QUALITY = 4, CLEARTYPE_QUALITY = 5;
// Set for variable pitch, as Windows names it.
constexpr BYTE TMPF_FIXED_PITCH = 0x01, TMPF_VECTOR = 0x02, TMPF_TRUETYPE = 0x04;

constexpr int LOGPIXELSX = 88, LOGPIXELSY = 90;
// Every device here has the screen's resolution.
constexpr int kGdiDpi = 96;

// a * b / c rounded half away from zero; -1 when c is 0 or the result does
// not fit.
int MulDiv(int a, int b, int c);

// Coverage of a glyph with its pen at (0, 0) on the baseline: the box of
// pixels it touches and one byte of coverage per pixel, rows top down.
struct GlyphMask {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> alpha;
};

// A font at its size: metrics in whole pixels as GetTextMetrics gives them,
// glyphs as outlines in pixels (y down, origin on the baseline at the pen)
// and as coverage masks, so that text is drawn by blending cached masks
// rather than by filling outlines anew: glyphs stand at whole pixels, as
// GDI places them.
class RealizedFont {
public:
    struct Glyph {
        QPainterPath path;
        double advance = 0;    // pixels
        bool missing = false;  // no installed face has it: the box is drawn
    };

    // Null when no outline font is installed at all.
    static std::shared_ptr<const RealizedFont> Get(const LOGFONT& font);

    const LOGFONT& logFont() const { return m_logFont; }
    const TEXTMETRIC& metrics() const { return m_metrics; }
    const FontFace& face() const { return *m_face; }
    double em() const { return m_em; }
    bool antialiased() const { return m_logFont.lfQuality != NONANTIALIASED_QUALITY; }
    // Bands below (underline) and above (strike-out) the baseline, pixels.
    double underlineOffset() const { return m_underlineOffset; }
    double strikeoutOffset() const { return m_strikeoutOffset; }
    double lineThickness() const { return m_lineThickness; }

    // Control characters have no glyph and no width.
    Glyph glyph(char32_t c) const;
    // The glyph filled or, with stroke above 0, the band that a round pen
    // of that width draws along its outline; antialiased by the quality;
    // at scale pixels per logical pixel (a high device pixel ratio), its
    // box in those pixels. Null for a glyph too large to keep as coverage.
    std::shared_ptr<const GlyphMask> mask(char32_t c, int stroke, double scale = 1) const;

private:
    RealizedFont() = default;
    Glyph make(char32_t c) const;

    LOGFONT m_logFont{};
    TEXTMETRIC m_metrics{};
    std::shared_ptr<const FontFace> m_face;
    double m_em = 0, m_scale = 0, m_xscale = 0;
    double m_underlineOffset = 0, m_strikeoutOffset = 0, m_lineThickness = 1;
    mutable std::mutex m_lock;
    mutable std::unordered_map<char32_t, Glyph> m_glyphs;
    mutable std::mutex m_maskLock;
    mutable std::unordered_map<std::uint64_t, std::shared_ptr<const GlyphMask>> m_masks;
    mutable std::size_t m_maskBytes = 0;
};

class FontObject : public GdiObject {
public:
    explicit FontObject(const LOGFONT& font);
    int Describe(int size, void* out) const override;
    const LOGFONT& logFont() const { return m_logFont; }
    // Realised on first use; null when no outline font is installed.
    std::shared_ptr<const RealizedFont> realized() const;

private:
    LOGFONT m_logFont;
    mutable std::once_flag m_once;
    mutable std::shared_ptr<const RealizedFont> m_realized;
};

using HFONT = FontObject*;

// Null for a null description. The face is resolved when the font is first
// drawn or measured, as GDI maps fonts.
HFONT CreateFontIndirect(const LOGFONT* font);
