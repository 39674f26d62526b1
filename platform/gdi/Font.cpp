/*
 * Turns a LOGFONT into pixel metrics, glyph outlines and coverage masks, with a cache at each
 * stage. RealizedFont::Get finds the installed face and fixes the scales from font units to
 * pixels; glyph() scales one outline by them, and mask() rasterises that outline for blending.
 * Each cache has its own mutex and is emptied whole when its limit is reached, while results
 * already handed out live on as shared pointers or copies. FontObject puts all of this off until
 * the font is first used.
 */
#include "platform/gdi/Font.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>

#include <QImage>
#include <QPainter>
#include <QTransform>

#include "platform/win/AsciiCase.h"

namespace {

// Beyond this a glyph already covers any picture we draw.
constexpr double kMaxEm = 8192;
// The cell of a font that asks for no height.
constexpr double kDefaultCell = 16;
// Distinct fonts kept realised; more are made again when asked.
constexpr std::size_t kMaxRealized = 64;
constexpr std::size_t kMaxGlyphs = 4096;
// Coverage kept per font; a glyph whose coverage would pass kMaxMaskBytes
// is drawn from its outline instead.
constexpr std::size_t kMaxMaskCache = std::size_t(8) << 20;
// At one byte per pixel this is a box of 1024 x 1024.
constexpr std::size_t kMaxMaskBytes = std::size_t(1) << 20;

// Guards the table only. Get lets go of it while it resolves a face, so slow font lookups do not
// hold up threads whose font is already cached.
std::mutex g_cacheLock;
std::map<std::string, std::shared_ptr<const RealizedFont>>& cache() {
    static std::map<std::string, std::shared_ptr<const RealizedFont>> table;
    return table;
}

// The length is capped at 31, so a name that fills its array without a terminator is still read
// within bounds.
std::string faceName(const LOGFONT& f) {
    return std::string(f.lfFaceName, strnlen(f.lfFaceName, LF_FACESIZE - 1));
}

// Face names compare without case, as GDI's font mapper does.
std::string cacheKey(LOGFONT f) {
    const std::string face = pixvane::ascii::Lower(faceName(f));
    // Clearing the field first keeps bytes left behind the terminator out of the key; otherwise
    // equal names could miss each other. All other fields count as raw bytes, so a font differing
    // only in lfQuality is realised separately.
    std::memset(f.lfFaceName, 0, sizeof f.lfFaceName);
    std::memcpy(f.lfFaceName, face.data(), face.size());
    return std::string(reinterpret_cast<const char*>(&f), sizeof f);
}

LONG px(double v) {
    return static_cast<LONG>(std::lround(v));
}

}  // namespace

int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    // The product of two ints fits in 64 bits, so only the final quotient needs a range check.
    const long long p = static_cast<long long>(a) * b;
    long long q = p / c;
    // Division truncates towards zero and the remainder takes the sign of p. For -7 * 1 / 2, q is
    // -3 and r is -1; twice 1 reaches 2 and the signs differ, so q becomes -4.
    const long long r = p % c;
    // Half away from zero.
    if (2 * (r < 0 ? -r : r) >= (c < 0 ? -static_cast<long long>(c) : c))
        q += (p < 0) == (c < 0) ? 1 : -1;
    if (q > INT_MAX || q < INT_MIN)
        return -1;
    return static_cast<int>(q);
}

// A null result is not cached, so the next call for that font searches again.
std::shared_ptr<const RealizedFont> RealizedFont::Get(const LOGFONT& font) {
    const std::string key = cacheKey(font);
    {
        std::lock_guard<std::mutex> lock(g_cacheLock);
        if (auto it = cache().find(key); it != cache().end())
            return it->second;
    }
    const LONG weight = font.lfWeight > 0 ? std::min<LONG>(font.lfWeight, 1000) : FW_NORMAL;
    std::shared_ptr<const FontFace> face = FontFace::Find(faceName(font), weight, font.lfItalic);
    if (!face)
        return nullptr;
    std::shared_ptr<RealizedFont> r(new RealizedFont());
    r->m_logFont = font;
    r->m_face = face;
    const double upem = face->unitsPerEm();
    const double cellUnits = face->ascent() + face->descent();
    double cell = font.lfHeight > 0 ? double(font.lfHeight) : kDefaultCell;
    // A positive height is a whole cell: with 2048 units per em and ascent plus descent of 2288,
    // height 20 gives an em of 20 * 2048 / 2288 = 17.9. Height -20 is the em itself.
    // FontFace::Open keeps the divisor above zero.
    double em = font.lfHeight < 0 ? -double(font.lfHeight) : cell * upem / cellUnits;
    if (em > kMaxEm) {
        em = kMaxEm;
        // The cell shrinks along with the em, so the descent below no longer tries to fill the
        // height asked for.
        cell = em * cellUnits / upem;
    }
    r->m_em = em;
    r->m_scale = em / upem;
    r->m_xscale = r->m_scale;
    // A requested width changes the horizontal scale alone, and its sign is ignored. The cap holds
    // the horizontal em to kMaxEm as well.
    if (font.lfWidth != 0 && face->averageWidth() > 0)
        r->m_xscale =
            std::min(std::abs(double(font.lfWidth)) / face->averageWidth(), kMaxEm / upem);

    TEXTMETRIC& tm = r->m_metrics;
    tm.tmAscent = px(face->ascent() * r->m_scale);
    // A cell height asked for is the height given.
    tm.tmDescent = font.lfHeight > 0 && px(cell) == font.lfHeight
                       ? std::max<LONG>(0, font.lfHeight - tm.tmAscent)
                       : px(face->descent() * r->m_scale);
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - px(em));
    tm.tmExternalLeading = 0;
    tm.tmAveCharWidth = px(face->averageWidth() * r->m_xscale);
    tm.tmMaxCharWidth = px(face->maxAdvance() * r->m_xscale);
    tm.tmWeight = weight;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = kGdiDpi;
    tm.tmDigitizedAspectY = kGdiDpi;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = font.lfItalic ? 1 : 0;
    tm.tmUnderlined = font.lfUnderline ? 1 : 0;
    tm.tmStruckOut = font.lfStrikeOut ? 1 : 0;
    tm.tmPitchAndFamily = TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE;
    tm.tmCharSet = font.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : font.lfCharSet;

    r->m_underlineOffset = face->underlinePosition() * r->m_scale;
    r->m_strikeoutOffset = face->strikeoutPosition() * r->m_scale;
    // Whole pixels, and at least one, so that underlines do not vanish at small sizes.
    r->m_lineThickness = std::max(1.0, std::round(face->underlineThickness() * r->m_scale));

    // Declared before the lock, so the fonts swapped into it are destroyed after the unlock; the
    // last reference to a face closes it under FontFace's own lock.
    std::map<std::string, std::shared_ptr<const RealizedFont>> dropped;
    std::lock_guard<std::mutex> lock(g_cacheLock);
    if (cache().size() >= kMaxRealized)
        dropped.swap(cache());
    // Another thread may have realised the same font meanwhile. emplace then keeps the earlier
    // one, and both callers share it.
    auto [it, added] = cache().emplace(key, r);
    return it->second;
}

RealizedFont::Glyph RealizedFont::glyph(char32_t c) const {
    if (c < 0x20 || c == 0x7F)
        return {};
    // Held across make(), which must therefore not call glyph() itself.
    std::lock_guard<std::mutex> lock(m_lock);
    if (auto it = m_glyphs.find(c); it != m_glyphs.end())
        return it->second;
    Glyph g = make(c);
    if (m_glyphs.size() >= kMaxGlyphs)
        m_glyphs.clear();
    m_glyphs.emplace(c, g);
    return g;
}

RealizedFont::Glyph RealizedFont::make(char32_t c) const {
    std::shared_ptr<const FontFace> fallback;
    const FontFace* face = m_face.get();
    Glyph out;
    if (!face->hasGlyph(c)) {
        const LONG weight = m_logFont.lfWeight > 0 ? m_logFont.lfWeight : FW_NORMAL;
        fallback = FontFace::Fallback(c, weight, m_logFont.lfItalic);
        if (fallback)
            face = fallback.get();
        else
            out.missing = true;
    }
    const FontFace::Glyph g = face->glyph(c, face->needsBolder());
    // A face standing in keeps the size and the width stretch of the font.
    const double s = m_em / face->unitsPerEm();
    const double xs = s * (m_xscale / m_scale);
    // QTransform applies the last call first, so the slant acts in font units before scaling. With
    // both scales 0.02, the point (0, 1000) shears to (200, 1000) and lands at (4, -20): leaning
    // right, with y turned downwards.
    QTransform t;
    t.scale(xs, -s);
    if (face->needsSlant())
        t.shear(0.2, 0);
    out.path = t.map(g.outline);
    out.path.setFillRule(Qt::WindingFill);
    out.advance = g.advance * xs;
    return out;
}

std::shared_ptr<const GlyphMask> RealizedFont::mask(char32_t c, int stroke, double scale) const {
    stroke = std::clamp(stroke, 0, 0xFFFF);
    // Scales in sixteenths: device pixel ratios are such steps.
    const int steps = std::clamp(int(std::lround(scale * 16)), 1, 255);
    // The drawing uses the rounded scale, so equal keys mean equal pictures: 1.26 becomes 20
    // steps, which is 1.25.
    scale = steps / 16.0;
    // Steps fill bits 0 to 7, the stroke bits 8 to 23 and the character the rest, which is why
    // both are clamped above. 0x41 with stroke 2 at scale 1.5 (24 steps) gives 0x41000218.
    const std::uint64_t key =
        (std::uint64_t(c) << 24) | (std::uint64_t(stroke) << 8) | std::uint64_t(steps);
    {
        std::lock_guard<std::mutex> lock(m_maskLock);
        if (auto it = m_masks.find(key); it != m_masks.end())
            return it->second;
    }
    Glyph g = glyph(c);
    if (steps != 16)
        g.path = QTransform::fromScale(scale, scale).map(g.path);
    const double width = stroke * scale;
    auto m = std::make_shared<GlyphMask>();
    // A blank such as a space keeps a mask of size zero, which differs from the null returned for
    // a glyph that is too large.
    if (!g.path.isEmpty()) {
        QRectF bounds = g.path.boundingRect();
        const double reach = width / 2.0;
        // Half the pen's width falls outside the outline; the extra pixel leaves room for
        // antialiased edges.
        bounds.adjust(-reach - 1, -reach - 1, reach + 1, reach + 1);
        if (bounds.width() * bounds.height() > double(kMaxMaskBytes))
            return nullptr;
        // Rounding outwards on all sides keeps the bounds inside the box, also for negative
        // positions: a left of -0.4 gives -1.
        m->left = int(std::floor(bounds.left()));
        m->top = int(std::floor(bounds.top()));
        m->width = int(std::ceil(bounds.right())) - m->left;
        m->height = int(std::ceil(bounds.bottom())) - m->top;
        QImage image(m->width, m->height, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            m->width = m->height = 0;
        } else {
            image.fill(0);
            // Painting fills caches inside the path, so each thread paints
            // a copy of its own rather than the shared glyph.
            QPainterPath own;
            own.addPath(g.path);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, antialiased());
            p.translate(-m->left, -m->top);
            if (stroke > 0)
                p.strokePath(own,
                             QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            else
                p.fillPath(own, Qt::white);
            p.end();
            m->alpha.resize(std::size_t(m->width) * m->height);
            for (int y = 0; y < m->height; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < m->width; ++x)
                    m->alpha[std::size_t(y) * m->width + x] = std::uint8_t(qAlpha(row[x]));
            }
        }
    }
    // Counting the struct too means that blank masks also use up the budget.
    const std::size_t bytes = m->alpha.size() + sizeof(GlyphMask);
    std::lock_guard<std::mutex> lock(m_maskLock);
    if (m_maskBytes + bytes > kMaxMaskCache) {
        m_masks.clear();
        m_maskBytes = 0;
    }
    auto [it, added] = m_masks.emplace(key, m);
    // A thread that lost the race to draw this mask adds nothing, so the total matches what the
    // table holds.
    if (added)
        m_maskBytes += bytes;
    return it->second;
}

FontObject::FontObject(const LOGFONT& font) : GdiObject(GdiKind::Font), m_logFont(font) {
    m_logFont.lfFaceName[LF_FACESIZE - 1] = '\0';
}

int FontObject::Describe(int size, void* out) const {
    // A null buffer asks for the size needed; one that is too small gets 0 and is left untouched.
    if (!out)
        return static_cast<int>(sizeof(LOGFONT));
    if (size < static_cast<int>(sizeof(LOGFONT)))
        return 0;
    std::memcpy(out, &m_logFont, sizeof m_logFont);
    return static_cast<int>(sizeof m_logFont);
}

std::shared_ptr<const RealizedFont> FontObject::realized() const {
    // Threads arriving together wait for one realisation. Its result is kept for the object's
    // life, even when it is null.
    std::call_once(m_once, [this] { m_realized = RealizedFont::Get(m_logFont); });
    return m_realized;
}

HFONT CreateFontIndirect(const LOGFONT* font) {
    if (!font)
        return nullptr;
    return static_cast<HFONT>(GdiObject::Register(new FontObject(*font)));
}
