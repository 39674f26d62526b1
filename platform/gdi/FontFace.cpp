/*
 * Resolves Windows face names and single characters to installed outline faces through fontconfig,
 * and reads metrics and glyph outlines in font units through FreeType. Find goes by name and
 * Fallback by character; both end in Open, which shares one open face per file, index and
 * synthesis. The name and fallback tables hold their faces strongly, the file table weakly.
 * ~FontFace takes the same non-recursive lock as the lookups, so a last reference must be let go
 * only after unlocking.
 */
#include "platform/gdi/FontFace.h"

#include <algorithm>
#include <map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include "platform/win/AsciiCase.h"

namespace {

// FreeType handles and fontconfig configurations are not thread-safe: every
// use of either, and the caches over them, is under this one lock.
std::mutex g_lock;
// Created by the first Open that needs it and then kept for later faces.
FT_Library g_freetype = nullptr;
// Null until config() loads it, and again after UseConfigFile, which makes the next lookup load
// anew.
FcConfig* g_config = nullptr;
std::string g_configFile;

// A malicious picture can name any number of faces; the caches stay small.
constexpr std::size_t kMaxNames = 256;
// Limits two tables: the outlines kept in each face and the process-wide fallbacks by character.
constexpr std::size_t kMaxGlyphs = 8192;

// These strong references keep recently named faces open even when no font uses them.
std::map<std::string, std::shared_ptr<const FontFace>>& names() {
    static std::map<std::string, std::shared_ptr<const FontFace>> table;
    return table;
}
// Open faces by file, index and synthesis, so that many names share one.
std::map<std::string, std::weak_ptr<const FontFace>>& files() {
    // Weak, so this table does not keep a file open. An expired entry is replaced when the face is
    // opened again.
    static std::map<std::string, std::weak_ptr<const FontFace>> table;
    return table;
}

using pixvane::ascii::Lower;

// Call with g_lock held. A failed load leaves g_config null, so the next call tries again.
FcConfig* config() {
    if (!g_config) {
        if (g_configFile.empty()) {
            g_config = FcInitLoadConfigAndFonts();
        } else {
            g_config = FcConfigCreate();
            // Parsing reads only the rules; the fonts they name are scanned by FcConfigBuildFonts.
            // If either step fails, the half-built configuration is destroyed.
            if (g_config &&
                (!FcConfigParseAndLoad(
                     g_config, reinterpret_cast<const FcChar8*>(g_configFile.c_str()), FcTrue) ||
                 !FcConfigBuildFonts(g_config))) {
                FcConfigDestroy(g_config);
                g_config = nullptr;
            }
        }
    }
    return g_config;
}

struct Match {
    std::string file, family;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
};

// The file and a true outline flag are required. Family, index, weight and slant are optional and
// stay as the caller's Match has them. Strings are copied because the pattern owns them and
// callers destroy it soon after.
bool readMatch(FcPattern* font, Match& out) {
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    FcBool outline = FcFalse;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline)
        return false;
    out.file = reinterpret_cast<const char*>(file);
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch)
        out.family = reinterpret_cast<const char*>(family);
    FcPatternGetInteger(font, FC_INDEX, 0, &out.index);
    FcPatternGetInteger(font, FC_WEIGHT, 0, &out.weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &out.slant);
    return true;
}

// fontconfig's best outline face for the family; false when it has none.
bool match(const std::string& family, int weight, bool italic, Match& out) {
    FcConfig* cfg = config();
    if (!cfg)
        return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // fontconfig has its own weight scale, so OpenType weights are converted: 400 becomes 80 and
    // 700 becomes 200.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    // Both substitutions must come before matching: the first applies the configuration's aliases
    // and rules, the second fills in what the pattern still leaves open.
    FcConfigSubstitute(cfg, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    bool found = false;
    if (FcPattern* best = FcFontMatch(cfg, pattern, &result)) {
        found = readMatch(best, out);
        // The matched pattern belongs to the caller, unlike those in a sorted set, which go with
        // the set.
        FcPatternDestroy(best);
    }
    if (!found) {
        // The best match is a bitmap font: the first outline one in order.
        if (FcFontSet* set = FcFontSort(cfg, pattern, FcTrue, nullptr, &result)) {
            for (int i = 0; i < set->nfont && !found; ++i)
                found = readMatch(set->fonts[i], out);
            FcFontSetDestroy(set);
        }
    }
    FcPatternDestroy(pattern);
    return found;
}

// The Symbol font's letters 0x41-0x7A as Unicode (0: not a letter).
constexpr char16_t kSymbolGreek[58] = {
    0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B,
    0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E,
    0x03A8, 0x0396, 0,      0,      0,      0,      0,      0,      0x03B1, 0x03B2, 0x03C7, 0x03B4,
    0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0,
    0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6,
};

struct OutlineSink {
    QPainterPath* path;
};

// The four callbacks append to the path in font units with y upwards; RealizedFont::make flips and
// scales later. Returning 0 lets FreeType go on, while another value would stop the decomposition.
int moveTo(const FT_Vector* to, void* user) {
    static_cast<OutlineSink*>(user)->path->moveTo(double(to->x), double(to->y));
    return 0;
}
int lineTo(const FT_Vector* to, void* user) {
    static_cast<OutlineSink*>(user)->path->lineTo(double(to->x), double(to->y));
    return 0;
}
int conicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
    static_cast<OutlineSink*>(user)->path->quadTo(double(c->x), double(c->y), double(to->x),
                                                  double(to->y));
    return 0;
}
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    static_cast<OutlineSink*>(user)->path->cubicTo(double(c1->x), double(c1->y), double(c2->x),
                                                   double(c2->y), double(to->x), double(to->y));
    return 0;
}

}  // namespace

// The destructor takes no lock, so an Impl must be destroyed with g_lock held: by ~FontFace, or by
// Open when it gives up on a face.
struct FontFace::Impl {
    FT_Face face = nullptr;
    bool symbol = false;  // a symbol cmap: characters live at U+F000 + code
    ~Impl() {
        if (face)
            FT_Done_Face(face);
    }
};

FontFace::FontFace(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
FontFace::~FontFace() {
    // FT_Done_Face touches the library that the lock guards.
    std::lock_guard<std::mutex> lock(g_lock);
    // Reset by hand because members are destroyed after the body, when the lock guard has already
    // let go.
    m_impl.reset();
}

// Compares without case, so "Arial" gives Liberation Sans; a name outside the table gives DejaVu
// Sans.
std::string FontFace::StandIn(const std::string& windowsFace) {
    static const std::pair<const char*, const char*> table[] = {
        {"arial", "Liberation Sans"},
        {"helvetica", "Liberation Sans"},
        {"ms sans serif", "Liberation Sans"},
        {"microsoft sans serif", "Liberation Sans"},
        {"ms shell dlg", "Liberation Sans"},
        {"ms shell dlg 2", "Liberation Sans"},
        {"arial narrow", "Liberation Sans Narrow"},
        {"times new roman", "Liberation Serif"},
        {"times", "Liberation Serif"},
        {"ms serif", "Liberation Serif"},
        {"courier new", "Liberation Mono"},
        {"courier", "Liberation Mono"},
    };
    const std::string key = Lower(windowsFace);
    for (const auto& [from, to] : table)
        if (key == from)
            return to;
    return "DejaVu Sans";
}

std::vector<std::string> FontFace::Families() {
    std::vector<std::string> families;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (FcConfig* cfg = config()) {
            FcPattern* pattern = FcPatternCreate();
            FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
            FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
            if (FcFontSet* set = FcFontList(cfg, pattern, objects)) {
                for (int i = 0; i < set->nfont; ++i) {
                    FcChar8* family = nullptr;
                    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                        families.emplace_back(reinterpret_cast<const char*>(family));
                }
                FcFontSetDestroy(set);
            }
            FcObjectSetDestroy(objects);
            FcPatternDestroy(pattern);
        }
    }
    // Projects name the Windows faces; offer those whose stand-in is here.
    for (const char* windows : {"Arial", "Arial Narrow", "Times New Roman", "Courier New"})
        if (std::find(families.begin(), families.end(), StandIn(windows)) != families.end())
            families.emplace_back(windows);
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

namespace {

// Faces that cover characters the chosen face lacks, best first, per bold
// and italic request; and the face found for each character asked.
FcFontSet* g_fallbackOrder[4] = {};
// Maps a character and style to its face. Null is stored as well, so a character that no face
// covers is not searched for each time.
std::map<std::uint64_t, std::shared_ptr<const FontFace>>& fallbacks() {
    static std::map<std::uint64_t, std::shared_ptr<const FontFace>> table;
    return table;
}

// Call with g_lock held. Nulling the slots makes Fallback sort again under the configuration then
// in force.
void dropFallbackOrder() {
    for (FcFontSet*& set : g_fallbackOrder) {
        if (set)
            FcFontSetDestroy(set);
        set = nullptr;
    }
}

}  // namespace

void FontFace::UseConfigFile(const std::string& path) {
    // Faces dropped here are destroyed after the lock is released.
    std::map<std::string, std::shared_ptr<const FontFace>> dropped;
    // Both maps are declared before the lock guard and so outlive it. Destroying a face under the
    // lock would make ~FontFace wait for a mutex its own thread holds.
    std::map<std::uint64_t, std::shared_ptr<const FontFace>> droppedFallbacks;
    std::lock_guard<std::mutex> lock(g_lock);
    dropped.swap(names());
    droppedFallbacks.swap(fallbacks());
    // The sorted lists describe the old configuration's fonts, so they go with it. Fonts already
    // realised keep the faces they hold.
    dropFallbackOrder();
    if (g_config)
        FcConfigDestroy(g_config);
    g_config = nullptr;
    g_configFile = path;
}

// The open face for a fontconfig match, shared by every name that resolves
// to the same file, index and synthesis; null when FreeType cannot load it.
// Called under the lock.
std::shared_ptr<const FontFace> FontFace::Open(const std::string& file, int index,
                                               const std::string& family, int faceWeight,
                                               int faceSlant, bool bold, bool italic) {
    const Match m{file, family, index, faceWeight, faceSlant};
    // Synthesis is wanted only where the file falls short of the request: a regular face asked for
    // as bold is thickened, a real bold is not. The same holds for slant.
    const bool bolder = bold && m.weight < FC_WEIGHT_DEMIBOLD;
    const bool slant = italic && m.slant == FC_SLANT_ROMAN;
    // Face 0 of a file with both syntheses ends in "\n0bi". Since synthesis is part of the key, a
    // thickened face is never shared with the plain one.
    const std::string fileKey =
        m.file + "\n" + std::to_string(m.index) + (bolder ? "b" : "") + (slant ? "i" : "");
    if (std::shared_ptr<const FontFace> face = files()[fileKey].lock())
        return face;
    if (!g_freetype && FT_Init_FreeType(&g_freetype) != 0) {
        g_freetype = nullptr;
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    // On failure the unique_ptr closes a face that did open, still under the caller's lock.
    if (FT_New_Face(g_freetype, m.file.c_str(), m.index, &impl->face) != 0 ||
        !FT_IS_SCALABLE(impl->face)) {
        return nullptr;
    }
    FT_Face f = impl->face;
    // FreeType returns 0 on success. The symbol map is tried only when there is no Unicode one,
    // and GlyphIndex then shifts the codes.
    if (FT_Select_Charmap(f, FT_ENCODING_UNICODE) != 0)
        impl->symbol = FT_Select_Charmap(f, FT_ENCODING_MS_SYMBOL) == 0;
    auto made = std::shared_ptr<FontFace>(new FontFace(std::move(impl)));
    made->m_family = m.family;
    // Callers divide by the em, so a face that gives none gets 2048.
    made->m_unitsPerEm = f->units_per_EM > 0 ? f->units_per_EM : 2048;
    made->m_ascent = f->ascender;
    // FreeType counts the descender as negative below the baseline; here it is a positive
    // distance, like usWinDescent.
    made->m_descent = -f->descender;
    made->m_averageWidth = made->m_unitsPerEm / 2;
    made->m_maxAdvance = f->max_advance_width > 0 ? f->max_advance_width : made->m_unitsPerEm;
    made->m_strikeoutPos = made->m_unitsPerEm * 0.25;
    // GDI takes its cell from the Windows ascent and descent, so these replace the general values
    // when their sum is not zero.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2))) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            made->m_ascent = os2->usWinAscent;
            made->m_descent = os2->usWinDescent;
        }
        if (os2->xAvgCharWidth > 0)
            made->m_averageWidth = os2->xAvgCharWidth;
        if (os2->yStrikeoutPosition > 0)
            made->m_strikeoutPos = os2->yStrikeoutPosition;
    }
    // RealizedFont::Get divides by this sum, so it must end up above zero.
    if (made->m_ascent + made->m_descent <= 0) {
        made->m_ascent = made->m_unitsPerEm * 0.9;
        made->m_descent = made->m_unitsPerEm * 0.2;
    }
    // Stored as a positive distance below the baseline, hence the changed sign; a position at or
    // above the baseline is replaced by a tenth of the em.
    made->m_underlinePos =
        f->underline_position < 0 ? -f->underline_position : made->m_unitsPerEm * 0.1;
    made->m_underlineThickness =
        f->underline_thickness > 0 ? f->underline_thickness : made->m_unitsPerEm * 0.05;
    made->m_bolder = bolder;
    made->m_slant = slant;
    files()[fileKey] = made;
    return made;
}

std::shared_ptr<const FontFace> FontFace::Find(const std::string& windowsFace, int weight,
                                               bool italic) {
    const bool bold = weight >= 600;
    // Bold upright Arial becomes "arial\n10". Weights enter the key only as below 600 or not.
    const std::string key = Lower(windowsFace) + (bold ? "\n1" : "\n0") + (italic ? "1" : "0");
    // Faces dropped from the cache are destroyed after the lock is released.
    std::map<std::string, std::shared_ptr<const FontFace>> dropped;
    std::lock_guard<std::mutex> lock(g_lock);
    if (auto it = names().find(key); it != names().end())
        return it->second;

    // The face itself only when installed under that name (fontconfig
    // offers its nearest face for any name); then its stand-in; then
    // anything at all.
    Match m;
    const std::string standIn = StandIn(windowsFace);
    bool found = false;
    for (const std::string& family : {windowsFace, standIn}) {
        if (family.empty() || !match(family, weight, italic, m))
            continue;
        if (Lower(m.family) == Lower(family)) {
            found = true;
            break;
        }
    }
    if (!found && !match(standIn, weight, italic, m))
        return nullptr;

    std::shared_ptr<const FontFace> face =
        Open(m.file, m.index, m.family, m.weight, m.slant, bold, italic);
    if (!face)
        return nullptr;
    // Only faces that opened are stored. Swapping the full table out leaves faces in use alive
    // through their other holders.
    if (names().size() >= kMaxNames)
        dropped.swap(names());
    names()[key] = face;
    return face;
}

std::shared_ptr<const FontFace> FontFace::Fallback(char32_t c, int weight, bool italic) {
    const bool bold = weight >= 600;
    // Bold adds 1 and italic 2, giving 0 to 3: an index into g_fallbackOrder that also fits the
    // two low bits of the key. U+0416 in bold upright gives 0x1058 | 1 = 0x1059.
    const int order = (bold ? 1 : 0) | (italic ? 2 : 0);
    const std::uint64_t key = (std::uint64_t(c) << 2) | std::uint64_t(order);
    // Faces let go of are destroyed after the lock is released.
    std::map<std::uint64_t, std::shared_ptr<const FontFace>> dropped;
    // Holds faces that opened but lack the character. Dropping one inside the loop could destroy
    // it under g_lock, and its destructor would then deadlock.
    std::vector<std::shared_ptr<const FontFace>> rejected;
    std::lock_guard<std::mutex> lock(g_lock);
    if (auto it = fallbacks().find(key); it != fallbacks().end())
        return it->second;
    FcConfig* cfg = config();
    if (!cfg)
        return nullptr;
    // A reference to the slot, so the sorted list is kept for later characters of the same style.
    FcFontSet*& set = g_fallbackOrder[order];
    if (!set) {
        // Every installed face, nearest to a plain sans-serif of that style
        // first; sorted once, then walked per character.
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
        FcConfigSubstitute(cfg, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        // Untrimmed: trimming would leave out faces that add no new characters, yet one of those
        // may be needed when an earlier face fails to open or is rejected.
        set = FcFontSort(cfg, pattern, FcFalse, nullptr, &result);
        FcPatternDestroy(pattern);
        if (!set)
            return nullptr;
    }
    std::shared_ptr<const FontFace> face;
    for (int i = 0; i < set->nfont && !face; ++i) {
        FcCharSet* chars = nullptr;
        Match m;
        // fontconfig's character set is checked first because it needs no file opened; only a
        // likely face goes on to Open.
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch ||
            !FcCharSetHasChar(chars, c) || !readMatch(set->fonts[i], m))
            continue;
        face = Open(m.file, m.index, m.family, m.weight, m.slant, bold, italic);
        // The face's own character map has the last word, through the variant that does not lock
        // again.
        if (face && !face->hasGlyphLocked(c)) {
            rejected.push_back(face);
            face = nullptr;
        }
    }
    if (fallbacks().size() >= kMaxGlyphs)
        dropped.swap(fallbacks());
    fallbacks()[key] = face;
    return face;
}

// Call with g_lock held. Returns 0 when the face has no glyph for the character.
unsigned FontFace::GlyphIndex(char32_t c) const {
    FT_Face f = m_impl->face;
    FT_UInt index = 0;
    if (m_impl->symbol) {
        // Symbol faces keep their characters from U+F000, so 0x41 is looked up as U+F041. If that
        // finds nothing, the plain code is tried below.
        index = FT_Get_Char_Index(f, c < 0x100 ? 0xF000 + c : c);
    } else if (c >= 0xF000 && c <= 0xF0FF) {
        // Symbol-encoded text in a Unicode face: its Greek letters.
        c -= 0xF000;
        // U+F061 becomes 0x61, and entry 0x20 of the table is U+03B1, the small alpha. Codes
        // without a table entry keep their plain value, so U+F031 becomes the digit 1.
        if (c >= 0x41 && c <= 0x7A && kSymbolGreek[c - 0x41])
            c = kSymbolGreek[c - 0x41];
    }
    if (!index)
        index = FT_Get_Char_Index(f, c);
    return index;
}

// For callers already under g_lock, such as Fallback; hasGlyph would lock it a second time.
bool FontFace::hasGlyphLocked(char32_t c) const {
    return GlyphIndex(c) != 0;
}

bool FontFace::hasGlyph(char32_t c) const {
    std::lock_guard<std::mutex> lock(g_lock);
    return hasGlyphLocked(c);
}

FontFace::Glyph FontFace::glyph(char32_t c, bool embolden) const {
    // Bit 32 lies above every character code, so the plain and thickened outlines of one character
    // stay apart.
    const std::uint64_t key = std::uint64_t(c) | (embolden ? std::uint64_t(1) << 32 : 0);
    std::lock_guard<std::mutex> lock(g_lock);
    if (auto it = m_glyphs.find(key); it != m_glyphs.end())
        return it->second;
    FT_Face f = m_impl->face;
    // A missing character has index 0, and the face's own glyph for missing characters is loaded.
    const FT_UInt index = GlyphIndex(c);
    Glyph g;
    // Unscaled and unhinted, so one cached outline serves all sizes. A glyph that fails to load is
    // cached empty, with no advance.
    if (FT_Load_Glyph(f, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
        g.advance = double(f->glyph->metrics.horiAdvance);
        if (f->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (embolden) {
                // Wider strokes, and the advance grows by as much.
                const FT_Pos strength = FT_Pos(m_unitsPerEm / 24);
                // Horizontal only, so heights stay as they are. With 2048 units per em the
                // strength is 85 units, and the advance grows by the same 85.
                FT_Outline_EmboldenXY(&f->glyph->outline, strength, 0);
                g.advance += double(strength);
            }
            // The face has a single glyph slot that the next load overwrites, so the outline is
            // copied into the path while the lock is held.
            OutlineSink sink{&g.outline};
            const FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
            g.outline.setFillRule(Qt::WindingFill);
            // A decomposition that breaks off would leave a partial shape, so the outline is
            // emptied; the advance stays, and the text keeps its spacing.
            if (FT_Outline_Decompose(&f->glyph->outline, &funcs, &sink) != 0)
                g.outline = QPainterPath();
        }
    }
    if (m_glyphs.size() >= kMaxGlyphs)
        m_glyphs.clear();
    m_glyphs.emplace(key, g);
    return g;
}
