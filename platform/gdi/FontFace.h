#pragma once

// Installed outline fonts for GDI text. Faces are found through fontconfig
// and their glyph outlines read with FreeType, so text can be drawn with
// QPainter in any thread and without a GUI application object (Qt's own font
// database needs one). The usual Windows faces map to metric-compatible
// installed ones.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <QPainterPath>

class FontFace {
public:
    struct Glyph {
        QPainterPath outline;  // font units, y up, origin on the baseline
        double advance = 0;    // font units
    };

    // The face drawn for a Windows face name, weight (400 normal, 700 bold)
    // and slant: the face itself when installed, else its metric-compatible
    // stand-in (Arial: Liberation Sans, Times New Roman: Liberation Serif,
    // Courier New: Liberation Mono, any other: DejaVu Sans), else whatever
    // fontconfig offers. Null only when no outline font is installed.
    static std::shared_ptr<const FontFace> Find(const std::string& windowsFace, int weight,
                                                bool italic);
    // An installed face that has a glyph for c, for text whose chosen face
    // lacks it (CJK in a Latin face, say), nearest to a plain sans-serif of
    // that weight and slant; null when no installed face has one.
    static std::shared_ptr<const FontFace> Fallback(char32_t c, int weight, bool italic);
    // The installed family that stands in for a Windows face name.
    static std::string StandIn(const std::string& windowsFace);
    // The installed outline families, and the Windows faces whose stand-in
    // is installed, each once, sorted.
    static std::vector<std::string> Families();
    // Loads fonts from that fontconfig file from now on (empty: the
    // system's configuration); faces found before stay valid.
    static void UseConfigFile(const std::string& path);

    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // The glyph of a character (the missing-glyph box when the face has none),
    // with wider strokes and advance when embolden is set.
    Glyph glyph(char32_t c, bool embolden = false) const;
    bool hasGlyph(char32_t c) const;

    const std::string& family() const { return m_family; }
    double unitsPerEm() const { return m_unitsPerEm; }
    // Cell above and below the baseline, as Windows measures it.
    double ascent() const { return m_ascent; }
    double descent() const { return m_descent; }
    double averageWidth() const { return m_averageWidth; }
    double maxAdvance() const { return m_maxAdvance; }
    double underlinePosition() const { return m_underlinePos; }  // below the baseline
    double underlineThickness() const { return m_underlineThickness; }
    double strikeoutPosition() const { return m_strikeoutPos; }  // above the baseline
    // Weight or slant asked for that the face lacks and drawing adds.
    bool needsBolder() const { return m_bolder; }
    bool needsSlant() const { return m_slant; }

private:
    struct Impl;
    explicit FontFace(std::unique_ptr<Impl> impl);
    static std::shared_ptr<const FontFace> Open(const std::string& file, int index,
                                                const std::string& family, int faceWeight,
                                                int faceSlant, bool bold, bool italic);
    unsigned GlyphIndex(char32_t c) const;
    bool hasGlyphLocked(char32_t c) const;

    std::unique_ptr<Impl> m_impl;
    std::string m_family;
    double m_unitsPerEm = 2048;
    double m_ascent = 0, m_descent = 0, m_averageWidth = 0, m_maxAdvance = 0;
    double m_underlinePos = 0, m_underlineThickness = 0, m_strikeoutPos = 0;
    bool m_bolder = false, m_slant = false;
    mutable std::unordered_map<std::uint64_t, Glyph> m_glyphs;
};
