/*
 * Plays a Windows metafile onto a QImage. MetaFile::Open checks the header and record sizes and
 * keeps a pointer to the caller's bytes, so they must outlive it. Frame takes the picture's box
 * from the placeable header, or plays the file once in Measure mode to collect it. PlayMetaFile
 * then plays it in Draw mode. Either way Player::run walks the records and play decodes them,
 * changing one State and an object table, or sending shapes through mapping to the fill, stroke,
 * blit and text methods. Budgets for vertices and pixels end in m_status, which stops the walk.
 */
#include "platform/gdi/MetaFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>

#include <iconv.h>

#include "platform/gdi/FontFace.h"

namespace {

// Compared with the first four bytes, read little-endian. A match means a placeable header stands
// before the standard one.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr std::size_t kPlaceableSize = 22;
constexpr std::size_t kHeaderSize = 18;

// Saved device contexts beyond this are not kept: each costs memory.
constexpr std::size_t kMaxSavedStates = 1024;
// Distinct font look-ups per play; later fonts take the default face.
constexpr int kMaxFontLookups = 64;
// A glyph taller than this already covers any picture we draw.
constexpr double kMaxEm = 8192;
// Pixels cost more than a solid fill's: through a raster operation or a
// tiled brush, a ternary raster operation done pixel by pixel, antialiased
// text. Measured against solid fills on this kind of machine.
constexpr int kCostRasterOp = 5, kCostRop3 = 16, kCostText = 24;

// Puts the value together from single bytes, so neither the alignment of p nor the host's byte
// order matters. The bytes D7 CD give 0xCDD7. The caller must have checked that both bytes are
// there.
std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
// The low word comes first. The high word is widened before the shift, because shifting it as an
// int could overflow the sign bit.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(le16(p)) | (std::uint32_t(le16(p + 2)) << 16);
}

// The record numbers known here. Those without a case in play, such as META_REALIZEPALETTE, fall
// to its default and are stepped over by their size.
enum Function : std::uint16_t {
    META_EOF = 0x0000,
    META_SAVEDC = 0x001E,
    META_REALIZEPALETTE = 0x0035,
    META_CREATEPALETTE = 0x00F7,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETSTRETCHBLTMODE = 0x0107,
    META_RESTOREDC = 0x0127,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_OFFSETCLIPRGN = 0x0220,
    META_SELECTPALETTE = 0x0234,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_SCALEWINDOWEXT = 0x0410,
    META_SCALEVIEWPORTEXT = 0x0412,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_DIBSTRETCHBLT = 0x0B41,
    META_SETDIBTODEVICE = 0x0D33,
    META_STRETCHDIB = 0x0F43,
};

// These are the values stored in the file, so play can range-check a mode with MM_TEXT and
// MM_ANISOTROPIC as the ends. The modes from MM_LOMETRIC to MM_TWIPS have y growing upwards, which
// mapping expresses as a negative y scale.
enum MapMode {
    MM_TEXT = 1,
    MM_LOMETRIC = 2,
    MM_HIMETRIC = 3,
    MM_LOENGLISH = 4,
    MM_HIENGLISH = 5,
    MM_TWIPS = 6,
    MM_ISOTROPIC = 7,
    MM_ANISOTROPIC = 8,
};

// The low four bits of a pen style; makePen reads caps from bits 8 to 11 and joins from bits 12 to
// 15. The four dashed styles must stay consecutive, since strokePolyline tests them as a range.
constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
              PS_INSIDEFRAME = 6;
constexpr int BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2;
constexpr int TRANSPARENT = 1, OPAQUE = 2;
constexpr int ALTERNATE = 1;
// Some flags contain others: TA_CENTER (6) includes the TA_RIGHT bit (2), and TA_BASELINE (24)
// includes the TA_BOTTOM bit (8). Tests must therefore compare the full mask, and try the wider
// value first.
constexpr int TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr int ETO_OPAQUE = 2, ETO_CLIPPED = 4;
constexpr int R2_NOP = 11, R2_COPYPEN = 13;
constexpr int HALFTONE = 4;
constexpr int SYMBOL_CHARSET = 2;
constexpr int NONANTIALIASED_QUALITY = 3;
constexpr int DIB_PAL_COLORS = 1;

// The 16 colours of the default palette, for palette-indexed bitmaps played
// without a palette of their own.
constexpr QRgb kVgaColours[16] = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
};

// Maps the binary raster operations that Qt has a mode for. Operations 1 and 16 take the default
// because prepare swaps in a black or white colour for them, 13 is plain painting, and 11 is
// turned away before a painter is set up.
QPainter::CompositionMode rop2Mode(int rop) {
    switch (rop) {
        case 2:
            return QPainter::RasterOp_NotSourceAndNotDestination;
        case 3:
            return QPainter::RasterOp_NotSourceAndDestination;
        case 4:
            return QPainter::RasterOp_NotSource;
        case 5:
            return QPainter::RasterOp_SourceAndNotDestination;
        case 6:
            return QPainter::RasterOp_NotDestination;
        case 7:
            return QPainter::RasterOp_SourceXorDestination;
        case 8:
            return QPainter::RasterOp_NotSourceOrNotDestination;
        case 9:
            return QPainter::RasterOp_SourceAndDestination;
        case 10:
            return QPainter::RasterOp_NotSourceXorDestination;
        case 12:
            return QPainter::RasterOp_NotSourceOrDestination;
        case 14:
            return QPainter::RasterOp_SourceOrNotDestination;
        case 15:
            return QPainter::RasterOp_SourceOrDestination;
        default:
            return QPainter::CompositionMode_SourceOver;
    }
}

// A ternary raster operation on whole pixels: bit i of rop is the result for
// pattern, source and destination bits (i >> 2, i >> 1, i) & 1.
// Branch-free: each bit of rop as an all-ones or all-zeros word, chosen
// between by d, then s, then p.
struct Rop3 {
    // b[i] is bit i of the operation spread over a whole word. For 0xCC (binary 11001100) the
    // words 2, 3, 6 and 7 are all ones, exactly those whose index has the source bit set.
    std::uint32_t b[8];
    explicit Rop3(std::uint8_t rop) {
        for (int i = 0; i < 8; ++i)
            b[i] = (rop >> i) & 1 ? 0xFFFFFFFFu : 0;
    }
    // Takes the bits of x where m is 1 and those of y where m is 0, for all 32 positions at once.
    static std::uint32_t mux(std::uint32_t m, std::uint32_t x, std::uint32_t y) {
        return (m & x) | (~m & y);
    }
    // Narrows eight candidates to four by d, to two by s and to one by p. With 0xCC both s1 and s0
    // come out as s, so the result is the source whatever p and d hold.
    std::uint32_t operator()(std::uint32_t p, std::uint32_t s, std::uint32_t d) const {
        const std::uint32_t s1 = mux(s, mux(d, b[7], b[6]), mux(d, b[5], b[4]));
        const std::uint32_t s0 = mux(s, mux(d, b[3], b[2]), mux(d, b[1], b[0]));
        // The operation runs over the alpha byte as well: an exclusive or of two opaque pixels
        // would leave alpha 0. Forcing it keeps the picture opaque.
        return mux(p, s1, s0) | 0xFF000000u;
    }
};

// ---------------------------------------------------------------- objects

struct LogFont {
    // Height and width are in logical units and escapement is in tenths of a degree. A negative
    // height is the em size, a positive one the whole cell, and zero asks for the default size.
    // Width zero keeps the face's own proportions. See text for how they turn into scales.
    int height = 0, width = 0, escapement = 0, weight = 400;
    bool italic = false, underline = false, strikeout = false;
    int charset = 0, quality = 0;
    std::string face;
};

// One struct serves all kinds, and kind tells which fields count. The defaults already make a
// usable pen, brush or font, so a record too short to read still yields a valid object. Once in a
// slot an object is const and shared between the table, the current state and saved states.
struct Object {
    enum Kind { Pen, Brush, Font, Palette, Other } kind = Other;
    // Pen
    int penStyle = PS_SOLID;
    // Zero is valid: Player::penWidth raises it to one pixel.
    double penWidth = 0;  // logical units
    // Pen and brush colour, a COLORREF
    std::uint32_t colour = 0;
    // Brush
    int brushStyle = BS_SOLID;
    int hatch = 0;
    // Null for plain brushes. When set it takes precedence over brushStyle and colour in
    // makeBrush.
    QImage pattern;  // a pattern brush's tile
    // Font, resolved when first drawn
    LogFont font;
    // Mutable because objects are shared as const. The look-up result is stored in the object
    // itself, so each state holding this font benefits from a single search.
    mutable std::shared_ptr<const FontFace> face;
    // Kept apart from face because a null face is a possible result of the search too. Without the
    // flag a failed look-up would be repeated for each string.
    mutable bool resolved = false;
    // Palette
    std::vector<QRgb> entries;
};

using ObjectRef = std::shared_ptr<const Object>;

// The field defaults give a solid black pen of width 0, which draws one pixel wide.
ObjectRef defaultPen() {
    auto o = std::make_shared<Object>();
    o->kind = Object::Pen;
    return o;
}
ObjectRef defaultBrush() {
    auto o = std::make_shared<Object>();
    o->kind = Object::Brush;
    o->colour = 0xFFFFFF;
    return o;
}
// Height stays 0, so text uses its default size, which does not depend on the mapping.
ObjectRef defaultFont() {
    auto o = std::make_shared<Object>();
    o->kind = Object::Font;
    return o;
}

// --------------------------------------------------------- device context

struct State {
    // The part of the device context that META_SAVEDC copies whole. The copy is cheap, since pens,
    // brushes, fonts, palette, and region data are shared rather than duplicated.
    int mapMode = MM_ANISOTROPIC;
    // The window extents are divisors in mapping and must never become zero. Play refuses records
    // that would make them so, and Open refuses a placeable box without width or height.
    double wox = 0, woy = 0, wex = 1, wey = 1;  // window origin and extent
    double vox = 0, voy = 0, vex = 1, vey = 1;  // viewport origin and extent
    // While these are false, mapping ignores the viewport fields and uses the window's values in
    // their place.
    bool vpOrgSet = false, vpExtSet = false;
    // Pen, brush and font are filled by run before the first record and are not null after that.
    // The palette stays null until one is selected.
    ObjectRef pen, brush, font, palette;
    std::uint32_t textColour = 0, bkColour = 0xFFFFFF;
    int bkMode = OPAQUE, textAlign = 0, polyFill = ALTERNATE, rop2 = R2_COPYPEN;
    int stretchMode = 0;
    // Held in logical units, so a change of mapping between two records also moves the place where
    // the next line starts.
    double cpx = 0, cpy = 0;  // current position, logical
    // While false, clip has no meaning and drawing reaches the whole picture. The region is in
    // pixels, so later changes of the mapping leave it where it was.
    bool clipOn = false;
    QRegion clip;  // picture pixels
};

// ------------------------------------------------------------ geometry

// Sutherland-Hodgman against an axis-aligned rectangle: exact for the filled
// area inside it, whatever the polygon's shape.
QPolygonF clipPolygon(const QPolygonF& in, const QRectF& r) {
    // One pass for each of the four edges, each working on what the previous one left. A polygon
    // wholly outside ends up empty, and the loop then stops early.
    QPolygonF poly = in;
    for (int edge = 0; edge < 4 && !poly.isEmpty(); ++edge) {
        // A point exactly on the edge counts as inside, so a shape touching the rectangle keeps
        // its border points.
        auto inside = [&](const QPointF& p) {
            switch (edge) {
                case 0:
                    return p.x() >= r.left();
                case 1:
                    return p.x() <= r.right();
                case 2:
                    return p.y() >= r.top();
                default:
                    return p.y() <= r.bottom();
            }
        };
        // Called just when a and b lie on different sides of the edge, so the divisor is never
        // zero. With the left edge at 0, a = (-2, 0) and b = (2, 4), t is 0.5 and the crossing is
        // (0, 2). The coordinate on the edge is copied, not computed, so rounding cannot push it
        // back outside.
        auto cross = [&](const QPointF& a, const QPointF& b) {
            double t;
            switch (edge) {
                case 0:
                    t = (r.left() - a.x()) / (b.x() - a.x());
                    return QPointF(r.left(), a.y() + t * (b.y() - a.y()));
                case 1:
                    t = (r.right() - a.x()) / (b.x() - a.x());
                    return QPointF(r.right(), a.y() + t * (b.y() - a.y()));
                case 2:
                    t = (r.top() - a.y()) / (b.y() - a.y());
                    return QPointF(a.x() + t * (b.x() - a.x()), r.top());
                default:
                    t = (r.bottom() - a.y()) / (b.y() - a.y());
                    return QPointF(a.x() + t * (b.x() - a.x()), r.bottom());
            }
        };
        QPolygonF out;
        out.reserve(poly.size() + 4);
        for (qsizetype i = 0; i < poly.size(); ++i) {
            const QPointF& a = poly[i];
            // The index wraps round, so the edge from the last point to the first is clipped as
            // well and the input need not repeat its first point.
            const QPointF& b = poly[(i + 1) % poly.size()];
            const bool ia = inside(a), ib = inside(b);
            // A kept start point goes out before the crossing. That order preserves the direction
            // of the outline, which the winding fill rule depends on.
            if (ia)
                out << a;
            if (ia != ib)
                out << cross(a, b);
        }
        poly = out;
    }
    return poly;
}

// Liang-Barsky; false when the segment misses the rectangle.
bool clipSegment(QPointF& a, QPointF& b, const QRectF& r) {
    // The visible stretch runs from t0 to t1 as fractions of the way from a to b. It starts as the
    // whole segment and only shrinks.
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    // For each edge, p is negative when the segment enters across it and positive when it leaves;
    // q is how far a lies inside. For a = (-10, 5), b = (10, 5) and a left edge at 0, p is -20 and
    // q is -10, so t0 becomes 0.5 and a moves to (0, 5).
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: there is no crossing to divide for, and the segment is either
        // wholly on the inner side or not visible at all.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // Kept because a is overwritten first, while both new ends are measured from the old start.
    const QPointF start = a;
    a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
    b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
    return true;
}

// Points of an elliptic arc in picture space, counterclockwise on screen
// from angle a0 over sweep (radians), with a segment count that keeps the
// flattening error under a quarter pixel.
void appendArc(QPolygonF& out, double cx, double cy, double rx, double ry, double a0,
               double sweep) {
    // The larger radius has the greatest flattening error, so it decides the count for the whole
    // ellipse.
    const double r = std::max(std::abs(rx), std::abs(ry));
    // With n segments the error is about r * pi^2 / (2 * n^2), which this n holds below 1/4. A
    // radius of 100 gives 3.1416 * sqrt(201) = 44.5, so 45 segments. The cap of 4096 takes over at
    // a radius of about 850,000 pixels, and from there the error grows.
    const int full = std::clamp(int(std::ceil(std::numbers::pi * std::sqrt(2 * r + 1))), 8, 4096);
    // The share of a full turn, rounded up: a quarter of 45 segments is 11.25, so 12. At least two
    // keeps a very short arc from becoming a bare chord.
    const int n = std::max(2, int(std::ceil(full * std::abs(sweep) / (2 * std::numbers::pi))));
    // Both end points are included, so n segments append n + 1 points. The sine is subtracted
    // because y grows downwards in the picture.
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + sweep * i / n;
        out << QPointF(cx + rx * std::cos(a), cy - ry * std::sin(a));
    }
}

// ------------------------------------------------------------- text

// Windows-1252's 0x80-0x9F; the rest of the code page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Names are those iconv knows. Null covers both the Western charset and numbers not listed, and
// makes decode use its built-in table instead of a converter.
const char* codePage(int charset) {
    switch (charset) {
        case 77:
            return "MACINTOSH";
        case 128:
            return "CP932";
        case 129:
            return "CP949";
        case 134:
            return "CP936";
        case 136:
            return "CP950";
        case 161:
            return "CP1253";
        case 162:
            return "CP1254";
        case 163:
            return "CP1258";
        case 177:
            return "CP1255";
        case 178:
            return "CP1256";
        case 186:
            return "CP1257";
        case 204:
            return "CP1251";
        case 222:
            return "CP874";
        case 238:
            return "CP1250";
        case 255:
            return "CP437";
        default:
            return nullptr;  // Windows-1252
    }
}

// Tells whether a byte begins a two-byte character. In charset 128, 0x83 does, but 0xB1 stands for
// a character by itself.
bool doubleByte(int charset, std::uint8_t lead) {
    switch (charset) {
        case 128:
            return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
        case 129:
        case 134:
        case 136:
            return lead >= 0x81 && lead <= 0xFE;
        default:
            return false;
    }
}

// The byte range is kept because the spacing array of META_EXTTEXTOUT has an entry for each byte,
// so text has to add up two entries for a two-byte character.
struct TextChar {
    char32_t c;
    int first, count;  // the bytes it came from
};

// Turns a string's bytes into code points by the font's charset. Converters are opened on first
// use and kept until the player goes, so drawing many short strings does not reopen them.
class Decoders {
public:
    // A failed opening is stored in the map too, and such an entry has nothing to close.
    ~Decoders() {
        for (auto& [cs, cd] : m_open)
            if (cd != iconv_t(-1))
                iconv_close(cd);
    }
    // Gives one entry for each character and does not fail: what cannot be converted becomes
    // U+FFFD, so the spacing of the characters after it stays right.
    std::vector<TextChar> decode(const std::uint8_t* s, int n, int charset) {
        std::vector<TextChar> out;
        const char* page = charset == SYMBOL_CHARSET ? nullptr : codePage(charset);
        for (int i = 0; i < n;) {
            // A lead byte that ends the string is taken as a single byte, which keeps convert from
            // reading past n.
            const int count = (i + 1 < n && doubleByte(charset, s[i])) ? 2 : 1;
            char32_t c = s[i];
            // Symbol fonts have their glyphs in the private use area: byte 0x41 becomes U+F041.
            if (charset == SYMBOL_CHARSET)
                c = 0xF000 + s[i];
            else if (!page)
                c = (c >= 0x80 && c < 0xA0) ? char32_t(kCp1252High[c - 0x80]) : c;
            else
                c = convert(page, s + i, count);
            out.push_back({c, i, count});
            i += count;
        }
        return out;
    }

private:
    char32_t convert(const char* page, const std::uint8_t* s, int n) {
        // A failed iconv_open is remembered as well, so a page the system lacks is asked for once
        // and not again for each character.
        auto it = m_open.find(page);
        if (it == m_open.end())
            it = m_open.emplace(page, iconv_open("UTF-32LE", page)).first;
        // Without a converter ASCII still gets through, and other characters become U+FFFD.
        if (it->second == iconv_t(-1))
            return s[0] < 0x80 ? s[0] : 0xFFFD;
        char in[2] = {char(s[0]), char(n > 1 ? s[1] : 0)};
        char out[8] = {};
        char* ip = in;
        char* op = out;
        std::size_t il = std::size_t(n), ol = sizeof out;
        // Returns the converter to its starting state, so a bad or incomplete character before
        // this one has no effect on it.
        iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        // Fewer than four bytes out means that no complete UTF-32 character was produced, even if
        // iconv reported no error.
        if (iconv(it->second, &ip, &il, &op, &ol) == std::size_t(-1) || op - out < 4)
            return 0xFFFD;
        // Right on any host, because the target encoding names its byte order; naming it also
        // keeps iconv from writing a byte order mark.
        return char32_t(le32(reinterpret_cast<const std::uint8_t*>(out)));
    }
    std::map<std::string, iconv_t> m_open;
};

// ------------------------------------------------------------ the player

class Player {
public:
    // Both modes walk the same records through the same code. Measure has neither an image nor a
    // painter, so a drawing method has to record its extent and return before it touches m_painter
    // or m_image.
    enum class Mode { Measure, Draw };

    // The file is held by reference and must outlive the player.
    Player(const MetaFile& file, Mode mode, const MetaFileLimits& limits)
        : m_file(file), m_mode(mode), m_vertexBudget(limits.maxVertices) {}

    // Measuring: D units equal picture units, and the extent is collected.
    void setDevice(double unitsPerInch) { m_dpi = unitsPerInch; }
    // Fits the frame onto the whole image. With a frame starting at 50 and 1000 wide on an image
    // of 200 pixels, m_kx is 0.2 and m_ox is -10, so unit 50 lands on pixel 0. The frame's sides
    // must be above zero, and the image must stay alive through run.
    void setTarget(QImage* image, const MetaFileFrame& frame, std::int64_t pixelBudget) {
        m_image = image;
        m_kx = image->width() / frame.width;
        m_ky = image->height() / frame.height;
        m_ox = -frame.left * m_kx;
        m_oy = -frame.top * m_ky;
        m_pixelBudget = pixelBudget;
        m_bounds = QRectF(0, 0, image->width(), image->height());
    }

    MetaFileStatus run();
    // Stays false when no record drew anything with finite coordinates. Otherwise extent would
    // look the same as an empty box at the origin.
    bool hasExtent() const { return m_extent.has_value(); }
    QRectF extent() const { return m_extent.value_or(QRectF()); }

private:
    // Records
    void play(std::uint16_t function, const std::uint8_t* p, std::size_t words);
    // The index counts 16-bit words from the first parameter. Nothing is checked here, so play
    // calls need first.
    int s16(int i) const { return std::int16_t(le16(m_p + 2 * i)); }
    int u16(int i) const { return le16(m_p + 2 * i); }
    // The index is still in words: u32(1) joins words 1 and 2.
    std::uint32_t u32(int i) const { return le32(m_p + 2 * i); }

    // Mapping: logical to picture pixels (to D units when measuring).
    void mapping(double& ax, double& bx, double& ay, double& by) const;
    // The mapping is worked out anew on each call, so a record that changes an origin or extent
    // takes effect at once, with nothing cached to refresh.
    QPointF map(double x, double y) const {
        double ax, bx, ay, by;
        mapping(ax, bx, ay, by);
        return {ax * x + bx, ay * y + by};
    }
    // For lengths such as pen widths and character spacing, which stay positive even when the axis
    // is mirrored.
    double scaleX() const {
        double ax, bx, ay, by;
        mapping(ax, bx, ay, by);
        return std::abs(ax);
    }
    double scaleY() const {
        double ax, bx, ay, by;
        mapping(ax, bx, ay, by);
        return std::abs(ay);
    }
    void fitIsotropic();
    // A rectangle's corners, normalised and rounded to whole pixels.
    QRect mapRect(int left, int top, int right, int bottom) const;

    // Work
    bool spendVertices(std::int64_t n);
    // False also when the box lies outside the picture, which costs nothing and is no error.
    // Callers skip the drawing in either case, and m_status tells the two apart.
    bool spendPixels(const QRectF& box, int cost = 1);
    void grow(const QRectF& box);
    void grow(const QPolygonF& points) { grow(points.boundingRect()); }

    // Drawing
    QColor colour(std::uint32_t ref) const;
    bool penVisible() const;
    double penWidth() const;  // picture pixels
    QPen makePen() const;
    QBrush makeBrush(const Object& brush) const;
    void prepare(bool forPen);
    void applyClip();
    void fillPolygons(const std::vector<QPolygonF>& polys, Qt::FillRule rule);
    void strokePolyline(const QPolygonF& points, bool closed);
    // A closed figure inside a bounding rectangle: filled, then outlined;
    // the outline runs one pixel inside the right and bottom edge.
    void figure(const QRect& box, const std::function<QPolygonF(const QRectF&)>& outline,
                bool fill = true);
    void arcFigure(int kind);
    void text(double x, double y, const std::uint8_t* s, int n, int options, const QRect* box,
              const std::int16_t* dx, bool useDx);
    void blit(const QImage* source, QRectF sourceRect, double x, double y, double w, double h,
              std::uint32_t rop);
    // Null in measuring plays, which need no pixels; nullopt when unreadable.
    std::optional<QImage> readDib(const std::uint8_t* p, std::size_t n, int usage,
                                  bool* topDownOut = nullptr);
    void createObject(Object object);
    ObjectRef fontFace(const ObjectRef& font);

    const MetaFile& m_file;
    Mode m_mode;
    // Used by the fixed-size mapping modes and by the default font height. For a placeable file it
    // is the header's units per inch.
    double m_dpi = 96;
    QImage* m_image = nullptr;
    std::unique_ptr<QPainter> m_painter;
    // With these defaults D units pass through unchanged, which is what measuring needs.
    double m_kx = 1, m_ky = 1, m_ox = 0, m_oy = 0;
    QRectF m_bounds;
    std::int64_t m_pixelBudget = 0;
    std::int64_t m_vertexBudget;
    // True while all is well. Once an error is set here, run stops after the record in hand and
    // returns it.
    MetaFileStatus m_status;
    std::optional<QRectF> m_extent;

    State m_state;
    std::vector<State> m_saved;
    // The position is the number that select and delete records use, and null marks a free slot.
    // The size is fixed by the header. A deleted object lives on for as long as a state still has
    // it selected.
    std::vector<ObjectRef> m_objects;
    // Set whenever the painter's clip may differ from m_state's: after a clip record, a restored
    // state, a restarted painter or text with a clip box of its own.
    bool m_clipDirty = true;
    int m_fontLookups = 0;
    Decoders m_decoders;
    QImage m_scratchSource, m_scratchPattern;  // picture-sized, made once

    const std::uint8_t* m_p = nullptr;  // parameters of the record in hand
    std::size_t m_words = 0;            // their count
};

// Walks the records once. Budgets, extent and saved states are not reset here, so each play takes
// a fresh Player.
MetaFileStatus Player::run() {
    const std::uint8_t* d = m_file.data();
    m_objects.assign(std::size_t(m_file.objectCount()), nullptr);
    m_state.pen = defaultPen();
    m_state.brush = defaultBrush();
    m_state.font = defaultFont();
    if (m_file.IsPlaceable()) {
        // The box is the window a player sets up, mapped onto the picture;
        // the file's own window then maps onto that box.
        const MetaFileFrame& box = m_file.placeableFrame();
        // Window and viewport start out equal, a scale of 1. If the box is 1000 wide and the file
        // then sets a window 500 wide, the x scale becomes 1000 / 500 = 2 and the drawing still
        // fills the box.
        m_state.wox = m_state.vox = box.left;
        m_state.woy = m_state.voy = box.top;
        m_state.wex = m_state.vex = box.width;
        m_state.wey = m_state.vey = box.height;
        m_state.vpOrgSet = m_state.vpExtSet = true;
    }
    // One painter serves the whole play. Antialiasing stays off except while text is drawn, so
    // fills and lines end on whole pixels.
    if (m_mode == Mode::Draw) {
        m_painter = std::make_unique<QPainter>(m_image);
        m_painter->setRenderHint(QPainter::Antialiasing, false);
    }
    std::size_t pos = m_file.recordsBegin();
    while (m_status && pos + 6 <= m_file.size()) {
        // The count is in 16-bit words and includes the three words of size and function, which is
        // why play is handed words - 3.
        const std::size_t words = le32(d + pos);
        const std::uint16_t function = le16(d + pos + 4);
        // The size is checked against what is left before it is used: a count below 3 would wrap
        // round in words - 3, and a count of 0 would never move pos on.
        if (function == META_EOF || words < 3 || words > (m_file.size() - pos) / 2)
            break;
        // Each record costs one unit even if it draws nothing, so a file of many tiny state
        // changes is bounded too.
        if (!spendVertices(1))
            break;
        play(function, d + pos + 6, words - 3);
        pos += words * 2;
    }
    // Finishes any drawing still held back before the caller looks at the image.
    if (m_painter)
        m_painter->end();
    return m_status;
}

// Charged before the work is done, so a request too large is refused rather than noticed
// afterwards. With 10 left, asking for 11 leaves -1 and fails. An earlier error is kept, and makes
// this return false as well.
bool Player::spendVertices(std::int64_t n) {
    m_vertexBudget -= n;
    if (m_vertexBudget < 0 && m_status) {
        m_status = {MetaFileError::TooMuchWork, "metafile draws too much (path budget)"};
    }
    return bool(m_status);
}

// Just the part inside the picture is charged. The extra pixel on each side allows for rounding: a
// visible 10 x 10 box at cost 5 takes 11 * 11 * 5 = 605.
bool Player::spendPixels(const QRectF& box, int cost) {
    const QRectF visible = box.intersected(m_bounds);
    if (visible.isEmpty())
        return false;
    m_pixelBudget -=
        cost * std::int64_t(std::ceil(visible.width() + 1) * std::ceil(visible.height() + 1));
    if (m_pixelBudget < 0 && m_status)
        m_status = {MetaFileError::TooMuchWork, "metafile draws too much (pixel budget)"};
    return bool(m_status);
}

// A box with an infinite or undefined side is dropped whole, since one such value would spoil the
// extent for good.
void Player::grow(const QRectF& box) {
    if (!std::isfinite(box.left()) || !std::isfinite(box.right()) || !std::isfinite(box.top()) ||
        !std::isfinite(box.bottom()))
        return;
    // Nothing drawn is ever given a size of zero: a line across still
    // spans its length.
    const QRectF b = box.normalized();
    // The union is made by hand because QRectF::united ignores a rectangle with neither width nor
    // height, and a single point should count.
    if (!m_extent)
        m_extent = b;
    else
        m_extent = QRectF(
            QPointF(std::min(m_extent->left(), b.left()), std::min(m_extent->top(), b.top())),
            QPointF(std::max(m_extent->right(), b.right()),
                    std::max(m_extent->bottom(), b.bottom())));
}

// Folds two steps into one factor and one offset for each axis: logical to D units by window and
// viewport, then D units to pixels. With wox = 100, wex = 1000, vox = 0, vex = 500, m_kx = 2 and
// m_ox = 0, sx is 0.5, ax is 1 and bx is -100, so x = 100 lands on 0.
void Player::mapping(double& ax, double& bx, double& ay, double& by) const {
    const State& s = m_state;
    // Until a standard file sets its viewport, the viewport follows the
    // window: logical units are the device's.
    const double vox = s.vpOrgSet ? s.vox : s.wox, voy = s.vpOrgSet ? s.voy : s.woy;
    const double vex = s.vpExtSet ? s.vex : s.wex, vey = s.vpExtSet ? s.vey : s.wey;
    double sx = 1, sy = 1;
    // The divisors are logical units per inch: an inch has 254 tenths of a millimetre, so 254
    // units in MM_LOMETRIC cover m_dpi units of D. MM_TEXT takes the default and keeps the scale
    // at 1.
    switch (s.mapMode) {
        case MM_LOMETRIC:
            sx = m_dpi / 254;
            sy = -sx;
            break;
        case MM_HIMETRIC:
            sx = m_dpi / 2540;
            sy = -sx;
            break;
        case MM_LOENGLISH:
            sx = m_dpi / 100;
            sy = -sx;
            break;
        case MM_HIENGLISH:
            sx = m_dpi / 1000;
            sy = -sx;
            break;
        case MM_TWIPS:
            sx = m_dpi / 1440;
            sy = -sx;
            break;
        case MM_ISOTROPIC:
        case MM_ANISOTROPIC:
            sx = vex / s.wex;
            sy = vey / s.wey;
            break;
        default:
            break;
    }
    ax = sx * m_kx;
    ay = sy * m_ky;
    bx = (vox - s.wox * sx) * m_kx + m_ox;
    by = (voy - s.woy * sy) * m_ky + m_oy;
}

// Called after each change of the mode or of an extent. For a window of 100 x 100 and a viewport
// of 200 x 50 the scales are 2 and 0.5, so the viewport becomes 50 x 50. The stored viewport
// itself changes, so the order in which extents are set affects the result.
void Player::fitIsotropic() {
    State& s = m_state;
    // Without a viewport of its own the file's scale is already 1 on both axes.
    if (s.mapMode != MM_ISOTROPIC || !s.vpExtSet)
        return;
    // The smaller scale wins on both axes; signs stay.
    const double xs = std::abs(s.vex / s.wex), ys = std::abs(s.vey / s.wey);
    if (xs < ys)
        s.vey = std::copysign(std::abs(s.wey) * xs, s.vey);
    else if (ys < xs)
        s.vex = std::copysign(std::abs(s.wex) * ys, s.vex);
}

// The corners may come in any order, and the mapping may mirror them, hence the minimum and
// maximum.
QRect Player::mapRect(int left, int top, int right, int bottom) const {
    const QPointF a = map(left, top), b = map(right, bottom);
    // Clamped so that the integer rectangle stays far from overflow.
    auto c = [](double v) { return int(std::lround(std::clamp(v, -1e8, 1e8))); };
    const int x0 = c(std::min(a.x(), b.x())), x1 = c(std::max(a.x(), b.x()));
    const int y0 = c(std::min(a.y(), b.y())), y1 = c(std::max(a.y(), b.y()));
    // QRect's corners are inclusive, so edges at 10 and 20 become pixels 10 to 19, a width of 10.
    // Equal edges give a width of 0, which figure skips.
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));  // right and bottom excluded
}

// A high byte of 1 marks a palette index in the low 16 bits; other values are read as red, green
// and blue from the low byte up, so 0x0000FF is pure red. An index outside the selected palette
// falls back to the 16 default colours, and then to black. The result is opaque in all cases.
QColor Player::colour(std::uint32_t ref) const {
    if ((ref >> 24) == 1) {
        const std::size_t index = ref & 0xFFFF;
        if (m_state.palette && index < m_state.palette->entries.size())
            return QColor::fromRgb(m_state.palette->entries[index]);
        return QColor::fromRgb(index < 16 ? kVgaColours[index] : 0xFF000000u);
    }
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

// The style's low bits are tested alone, because the cap and join bits may be set on an invisible
// pen too.
bool Player::penVisible() const {
    return m_state.pen && (m_state.pen->penStyle & 0x0F) != PS_NULL && m_state.rop2 != R2_NOP;
}

// Follows the x scale alone. The lower bound keeps thin pens visible after scaling down, and the
// upper one keeps the clip margins in strokePolyline within bounds.
double Player::penWidth() const {
    return std::max(1.0, std::min(m_state.pen->penWidth * scaleX(), 1e5));
}

QPen Player::makePen() const {
    const Object& pen = *m_state.pen;
    const int style = pen.penStyle & 0x0F;
    const double w = penWidth();
    QPen qpen(colour(pen.colour));
    // The same limit of 1.5 appears in strokePolyline and figure. They must agree, because pixel
    // shift, closing and dashes all depend on whether the pen is thin. A width of 2 at scale 0.5
    // is 1 pixel and counts as thin.
    if (w <= 1.5) {
        // Cosmetic: one pixel, the end point left out.
        qpen.setWidth(0);
        qpen.setCapStyle(Qt::FlatCap);
        qpen.setJoinStyle(Qt::MiterJoin);
        // Pairs of drawn and skipped lengths, in pixels for a pen of width 0. Wider pens return
        // further down without a pattern, so they draw solid whatever their dash style.
        switch (style) {
            case PS_DASH:
                qpen.setDashPattern({18, 6});
                break;
            case PS_DOT:
                qpen.setDashPattern({3, 3});
                break;
            case PS_DASHDOT:
                qpen.setDashPattern({9, 6, 3, 6});
                break;
            case PS_DASHDOTDOT:
                qpen.setDashPattern({9, 3, 3, 3, 3, 3});
                break;
            default:
                break;
        }
        return qpen;
    }
    qpen.setWidthF(w);
    switch (pen.penStyle & 0x0F00) {
        case 0x100:
            qpen.setCapStyle(Qt::SquareCap);
            break;
        case 0x200:
            qpen.setCapStyle(Qt::FlatCap);
            break;
        default:
            qpen.setCapStyle(Qt::RoundCap);
    }
    switch (pen.penStyle & 0xF000) {
        case 0x1000:
            qpen.setJoinStyle(Qt::BevelJoin);
            break;
        case 0x2000:
            qpen.setJoinStyle(Qt::MiterJoin);
            break;
        default:
            qpen.setJoinStyle(Qt::RoundJoin);
    }
    return qpen;
}

// Tiles are laid from the picture's origin and not from the shape, so patterns in neighbouring
// shapes line up.
QBrush Player::makeBrush(const Object& brush) const {
    if (!brush.pattern.isNull())
        return QBrush(brush.pattern);
    if (brush.brushStyle != BS_HATCHED)
        return QBrush(colour(brush.colour));
    // Hatches are 8 x 8 device pixels over the background colour, or over
    // what is there in transparent mode.
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    const QRgb fg = colour(brush.colour).rgba();
    // Zero is fully transparent, so in transparent mode the gaps of the hatch leave the picture as
    // it is.
    const QRgb bg = m_state.bkMode == TRANSPARENT ? 0u : colour(m_state.bkColour).rgba();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool on = false;
            // Picks the pixels of one 8 x 8 tile so that lines continue into the next tile. With x
            // == y the diagonal runs down to the right, with x + y == 7 it runs up. Values above 4
            // get both diagonals.
            switch (brush.hatch) {
                case 0:
                    on = y == 0;
                    break;
                case 1:
                    on = x == 0;
                    break;
                case 2:
                    on = x == y;
                    break;
                case 3:
                    on = x + y == 7;
                    break;
                case 4:
                    on = x == 0 || y == 0;
                    break;
                default:
                    on = x == y || x + y == 7;
            }
            tile.setPixel(x, y, on ? fg : bg);
        }
    return QBrush(tile);
}

// Has to run before anything is painted. It hands the region to the painter just when it has
// changed, as setting a clip for each shape would be slow.
void Player::applyClip() {
    if (!m_clipDirty)
        return;
    if (m_state.clipOn)
        m_painter->setClipRegion(m_state.clip);
    else
        m_painter->setClipping(false);
    m_clipDirty = false;
}

// Sets composition mode, pen and brush together, because text and bitmaps leave their own settings
// in the painter. Not for measuring plays, which have no painter.
void Player::prepare(bool forPen) {
    applyClip();
    m_painter->setCompositionMode(rop2Mode(m_state.rop2));
    // R2_BLACK and R2_WHITE paint opaque black or white whatever the object's
    // colour (Qt's clearing raster operation would also clear alpha).
    const bool fixed = m_state.rop2 == 1 || m_state.rop2 == 16;
    const QColor fixedColour = m_state.rop2 == 1 ? Qt::black : Qt::white;
    if (forPen) {
        QPen pen = makePen();
        if (fixed)
            pen.setColor(fixedColour);
        m_painter->setPen(pen);
        m_painter->setBrush(Qt::NoBrush);
    } else {
        m_painter->setPen(Qt::NoPen);
        m_painter->setBrush(fixed ? QBrush(fixedColour) : makeBrush(*m_state.brush));
    }
}

// All polygons go into one path, so the fill rule works across them and an inner one can cut a
// hole in an outer one.
void Player::fillPolygons(const std::vector<QPolygonF>& polys, Qt::FillRule rule) {
    const Object& brush = *m_state.brush;
    // The extent grows even for an invisible brush or a raster operation that draws nothing, since
    // measuring looks at shapes and not at how they are painted.
    if (m_mode == Mode::Measure) {
        for (const QPolygonF& p : polys)
            grow(p);
        return;
    }
    if (brush.brushStyle == BS_NULL || m_state.rop2 == R2_NOP)
        return;
    QPainterPath path;
    path.setFillRule(rule);
    // The margin keeps edges made by clipping outside the picture, where they cannot be seen.
    const QRectF clip = m_bounds.adjusted(-4, -4, 4, 4);
    QRectF box;
    for (const QPolygonF& p : polys) {
        // Charged for the points before clipping, since clipping visits all of them even if none
        // survive.
        if (!spendVertices(p.size()))
            return;
        QPolygonF c = clipPolygon(p, clip);
        if (c.size() < 3)
            continue;
        // Whole-pixel corners make fills meet each other and their outlines without gaps.
        for (QPointF& q : c)
            q = QPointF(std::round(q.x()), std::round(q.y()));
        box = box.united(c.boundingRect());
        path.addPolygon(c);
        path.closeSubpath();
    }
    // Other fills cost more for each pixel, which the budget has to reflect.
    const bool plain =
        m_state.rop2 == R2_COPYPEN && brush.pattern.isNull() && brush.brushStyle != BS_HATCHED;
    if (path.isEmpty() || !spendPixels(box, plain ? 1 : kCostRasterOp))
        return;
    prepare(false);
    m_painter->drawPath(path);
}

// Draws an outline as separately clipped segments, joined again where they still meet. Closed asks
// for a last segment back to the first point.
void Player::strokePolyline(const QPolygonF& points, bool closed) {
    if (m_mode == Mode::Measure) {
        grow(points);
        return;
    }
    if (!penVisible() || points.size() < 2 || !spendVertices(points.size()))
        return;
    const double w = penWidth();
    const bool cosmetic = w <= 1.5;
    // Wide pens are centred on pixel centres, as GDI strokes them.
    const double shift = cosmetic ? 0 : 0.5;
    // Widened by the pen's width, because a thick line whose centre runs just outside the picture
    // still shows inside it.
    const QRectF clip = m_bounds.adjusted(-w - 4, -w - 4, w + 4, w + 4);
    QPolygonF all = points;
    // Skipped when the points already end where they began, which would otherwise add a segment
    // without length.
    if (closed && points.front() != points.back())
        all << points.front();
    QPainterPath path;
    double length = 0;
    QRectF box;
    std::optional<QPointF> last;  // where the path ends so far
    for (qsizetype i = 0; i + 1 < all.size(); ++i) {
        // Copies, since clipSegment moves both ends.
        QPointF a = all[i], b = all[i + 1];
        if (!clipSegment(a, b, clip))
            continue;
        a = QPointF(std::round(a.x()) + shift, std::round(a.y()) + shift);
        b = QPointF(std::round(b.x()) + shift, std::round(b.y()) + shift);
        // A segment that starts where the last one ended continues the path, so the pen's join is
        // drawn and dashes run on. After a clipped-away part a new piece begins.
        if (!last || *last != a)
            path.moveTo(a);
        path.lineTo(b);
        last = b;
        length += std::hypot(b.x() - a.x(), b.y() - a.y());
        // The extra pixel gives level and upright lines an area, as their own box has none.
        box = box.united(QRectF(a, b).normalized().adjusted(0, 0, 1, 1));
    }
    if (path.isEmpty())
        return;
    const QRectF grown = box.adjusted(-w, -w, w, w);
    // The box overstates a slanted line, so the smaller estimate counts. A thin diagonal over 1000
    // x 1000 pixels has a box of about a million, but (1414 + 2) * 2 = 2832 by its length.
    const double area = std::min(grown.width() * grown.height(), (length + 2) * (w + 1));
    if (!spendPixels(QRectF(grown.topLeft(), QSizeF(std::sqrt(area), std::sqrt(area))),
                     m_state.rop2 == R2_COPYPEN ? 1 : kCostRasterOp))
        return;
    // A wide closed outline joins at its start too; a thin one would draw
    // its first pixel twice.
    if (closed && !cosmetic && path.elementCount() == all.size() && points.size() > 2)
        path.closeSubpath();
    // Left until all early returns are past, so nothing is set up for a line that will not be
    // drawn.
    prepare(true);
    // The whole line goes down first in the background colour, and the dashes are drawn over it.
    // Wide pens have no gaps, so they need no such pass.
    if (m_state.bkMode == OPAQUE && (m_state.pen->penStyle & 0x0F) >= PS_DASH &&
        (m_state.pen->penStyle & 0x0F) <= PS_DASHDOTDOT && cosmetic) {
        // Gaps of a dashed line show the background colour.
        QPen under = makePen();
        under.setStyle(Qt::SolidLine);
        under.setColor(colour(m_state.bkColour));
        m_painter->setPen(under);
        m_painter->drawPath(path);
        m_painter->setPen(makePen());
    }
    m_painter->drawPath(path);
}

void Player::figure(const QRect& box, const std::function<QPolygonF(const QRectF&)>& outline,
                    bool fill) {
    // Built from width and height because QRect's right() and bottom() are one less than the real
    // edge.
    const QRectF full(box.left(), box.top(), box.width(), box.height());
    if (m_mode == Mode::Measure) {
        grow(full);
        return;
    }
    if (box.width() <= 0 || box.height() <= 0)
        return;
    // The outline function is called with the full box here and with a smaller one for the pen, so
    // it must work for any rectangle.
    if (fill)
        fillPolygons({outline(full)}, Qt::OddEvenFill);
    // The fill may have used up a budget, and then nothing more should be drawn.
    if (!m_status || !penVisible())
        return;
    const double w = penWidth();
    // A box covering pixels 10 to 19 gets its outline from 10 to 19 and not to 20, so the line
    // stays on the last filled pixel.
    QRectF line(full.left(), full.top(), full.width() - 1, full.height() - 1);
    // A line of width 5 moves in by (5 - 1) / 2 = 2. With its centre at 12.5 for a box starting at
    // 10, it covers 10 to 15 and does not stick out.
    if ((m_state.pen->penStyle & 0x0F) == PS_INSIDEFRAME && w > 1.5) {
        // The pen stays inside the box.
        const double in = (w - 1) / 2;
        line.adjust(in, in, -in, -in);
    }
    strokePolyline(outline(line), true);
}

// Serves arcs, pies and chords, told apart by the record number in kind. The parameters are stored
// last one first, hence the falling indices.
void Player::arcFigure(int kind) {
    // Bounding box, then the radial start and end points.
    const int bottom = s16(4), right = s16(5), top = s16(6), left = s16(7);
    const QPointF start = map(s16(3), s16(2)), end = map(s16(1), s16(0));
    const QRect box = mapRect(left, top, right, bottom);
    // The full box is taken as the extent even if the arc fills a small part of it.
    if (m_mode == Mode::Measure) {
        grow(QRectF(box.left(), box.top(), box.width(), box.height()));
        return;
    }
    auto shape = [&](const QRectF& r) {
        const double cx = r.center().x(), cy = r.center().y();
        const double rx = r.width() / 2, ry = r.height() / 2;
        // Angles as on screen, counterclockwise from start to end.
        const double a0 = std::atan2(-(start.y() - cy) * rx, (start.x() - cx) * ry);
        // Works in the ellipse's own angle: the offset over each radius would turn it into a
        // circle, and multiplying by the other radius gives the same angle without dividing. For
        // rx = 20 and ry = 10, a point straight above the centre gives a quarter turn.
        double a1 = std::atan2(-(end.y() - cy) * rx, (end.x() - cx) * ry);
        double sweep = a1 - a0;
        // Brings the sweep to a positive amount up to a full turn. When start and end lie in the
        // same direction the difference is about 0 and the whole ellipse is drawn.
        while (sweep <= 1e-9)
            sweep += 2 * std::numbers::pi;
        QPolygonF poly;
        appendArc(poly, cx, cy, rx, ry, a0, sweep);
        // The centre makes a wedge of it. A chord needs no extra point, since closing the figure
        // draws the straight side.
        if (kind == META_PIE)
            poly << QPointF(cx, cy);
        return poly;
    };
    const QRectF full(box.left(), box.top(), box.width(), box.height());
    if (box.width() <= 0 || box.height() <= 0)
        return;
    // An arc is open and has no fill, so it bypasses figure, but its box still loses the last
    // pixel on each axis as an outline does.
    if (kind == META_ARC) {
        strokePolyline(shape(QRectF(full.left(), full.top(), full.width() - 1, full.height() - 1)),
                       false);
        return;
    }
    figure(box, shape);
}

// Later records refer to objects by slot number. Each create record must therefore end up here,
// even when its data could not be used, or the numbers of all later objects would shift.
void Player::createObject(Object object) {
    // The lowest free slot; with none free the object is not made, as in GDI.
    for (ObjectRef& slot : m_objects)
        if (!slot) {
            slot = std::make_shared<Object>(std::move(object));
            return;
        }
}

// Fills in the face on first use and returns the same object. Fonts that are created but never
// drawn with cost no look-up.
ObjectRef Player::fontFace(const ObjectRef& font) {
    if (!font->resolved) {
        font->resolved = true;
        const LogFont& f = font->font;
        // Counted for each font object: two objects that ask for the same face use two of the 64.
        if (++m_fontLookups <= kMaxFontLookups)
            font->face = FontFace::Find(f.face, f.weight, f.italic);
        else
            font->face = FontFace::Find("", 400, false);
    }
    return font;
}

// Reads a packed bitmap: header, possibly three colour masks, a colour table, then the rows. Sizes
// are checked against n before anything is read from there, and formats not handled give nullopt.
std::optional<QImage> Player::readDib(const std::uint8_t* p, std::size_t n, int usage,
                                      bool* topDownOut) {
    if (n < 12)
        return std::nullopt;
    const std::uint32_t headerSize = le32(p);
    std::int64_t width, height;
    int bits;
    std::uint32_t compression = 0, used = 0;
    std::size_t entrySize = 4;
    // The layout of 16-bit pixels when the header names no masks: five bits each for red, green
    // and blue.
    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    // The short header has unsigned 16-bit sizes and three-byte colour entries. Its height cannot
    // be negative, so such a bitmap runs from the bottom up.
    if (headerSize == 12) {
        width = le16(p + 4);
        height = le16(p + 6);
        bits = le16(p + 10);
        entrySize = 3;
    } else if (headerSize >= 40 && headerSize <= n) {
        // Signed, because a negative height marks rows stored from the top down.
        width = std::int32_t(le32(p + 4));
        height = std::int32_t(le32(p + 8));
        bits = le16(p + 14);
        compression = le32(p + 16);
        used = le32(p + 32);
    } else {
        return std::nullopt;
    }
    std::size_t pos = headerSize;
    // With a 40-byte header the masks follow it, and the colours or pixels start 12 bytes later,
    // at 52. From 52 bytes on the masks are part of the header, at the same offset 40, and nothing
    // is added.
    if (compression == 3 && (bits == 16 || bits == 32)) {
        const std::size_t at = headerSize >= 52 ? 40 : headerSize;
        if (at + 12 > n)
            return std::nullopt;
        for (int i = 0; i < 3; ++i)
            masks[i] = le32(p + at + 4 * i);
        if (headerSize < 52)
            pos += 12;
    } else if (compression != 0) {
        return std::nullopt;  // run-length and embedded JPEG/PNG bitmaps
    } else if (bits == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return std::nullopt;
    const bool topDown = height < 0;
    // The value is 64 bits wide, so even the lowest 32-bit height has a positive counterpart.
    height = std::abs(height);
    // With both sides limited to 65535 the products further down fit easily in 64 bits.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return std::nullopt;
    // The table then holds 16-bit palette indices in place of colours.
    if (usage == DIB_PAL_COLORS && headerSize != 12)
        entrySize = 2;
    std::vector<QRgb> table;
    if (bits <= 8) {
        // Zero stands for a full table: 2, 16 or 256 entries for 1, 4 or 8 bits. A larger number
        // than the pixels can address is cut to that.
        const std::size_t count = used ? std::min<std::size_t>(used, 1u << bits) : 1u << bits;
        if (pos + count * entrySize > n)
            return std::nullopt;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = p + pos + i * entrySize;
            if (entrySize == 2) {
                // The added high byte makes colour treat the value as a palette index, so the
                // palette selected now decides, not the one selected when the bitmap is drawn.
                table.push_back(colour(0x01000000u | le16(e)).rgba());
            } else {
                table.push_back(qRgb(e[2], e[1], e[0]));
            }
        }
        pos += count * entrySize;
        // Filled up with black, so that a pixel value above the given entries still finds one and
        // the loops below need no check.
        table.resize(std::size_t(1) << bits, 0xFF000000u);
    } else {
        // Deeper bitmaps may carry a table as a hint for palette displays. It is stepped over.
        pos += std::min<std::size_t>(used, 256) * 4;
    }
    // Rows are padded to a multiple of four bytes. Ten pixels of 24 bits are 240 bits or 30 bytes:
    // (240 + 31) / 32 = 8 words, so 32 bytes.
    const std::int64_t stride = (width * bits + 31) / 32 * 4;
    // The first test has to come first, because n - pos is unsigned and would wrap round.
    if (pos > n || stride * height > std::int64_t(n - pos))
        return std::nullopt;
    if (topDownOut)
        *topDownOut = topDown;
    // The bitmap has passed the same format checks as in a drawing play, so records are accepted
    // or skipped alike, but its pixels are not converted.
    if (m_mode == Mode::Measure)
        return QImage();
    // Converting the bitmap is work of its own, whatever part of it shows.
    m_pixelBudget -= width * height;
    if (m_pixelBudget < 0) {
        m_status = {MetaFileError::TooMuchWork, "metafile draws too much (pixel budget)"};
        return std::nullopt;
    }
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    int shift[3] = {0, 0, 0};
    std::uint32_t top[3] = {1, 1, 1};
    for (int i = 0; i < 3; ++i) {
        // Finds the lowest bit of each mask. For 0x7C00 the shift is 10 and top is 31. An empty
        // mask keeps shift 0 and top 1, so its colour comes out as 0 with no division by zero.
        while (masks[i] && !((masks[i] >> shift[i]) & 1))
            ++shift[i];
        top[i] = masks[i] ? masks[i] >> shift[i] : 1;
    }
    // Stretches a field to 0 to 255. With mask 0x7C00, the value 0x4000 gives 16, and 16 * 255 /
    // 31 = 131; the full 31 gives 255. The product is 64 bits wide because a mask may cover most
    // of a 32-bit pixel.
    auto scaled = [&](std::uint32_t v, int i) -> int {
        return int(std::uint64_t((v & masks[i]) >> shift[i]) * 255 / top[i]);
    };
    for (std::int64_t y = 0; y < height; ++y) {
        // The image is filled from the top, so the rows of a bottom-up bitmap are taken from the
        // end.
        const std::uint8_t* row = p + pos + stride * (topDown ? y : height - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (std::int64_t x = 0; x < width; ++x) {
            switch (bits) {
                case 1:
                    // The leftmost pixel is the highest bit of its byte.
                    out[x] = table[(row[x >> 3] >> (7 - (x & 7))) & 1];
                    break;
                case 4:
                    // Even pixels are in the upper half of the byte, odd ones in the lower.
                    out[x] = table[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
                    break;
                case 8:
                    out[x] = table[row[x]];
                    break;
                case 24:
                    // The file stores blue first.
                    out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                    break;
                case 16: {
                    const std::uint32_t v = le16(row + 2 * x);
                    out[x] = qRgb(scaled(v, 0), scaled(v, 1), scaled(v, 2));
                    break;
                }
                default: {
                    // Bits outside the three masks, such as a fourth byte, are ignored and the
                    // pixel is made opaque.
                    const std::uint32_t v = le32(row + 4 * x);
                    out[x] = qRgb(scaled(v, 0), scaled(v, 1), scaled(v, 2));
                }
            }
        }
    }
    return image;
}

// Combines source, brush and picture over the mapped rectangle. Simple operations go through the
// painter; the rest are laid out in scratch images and worked out pixel by pixel. A null source is
// allowed for operations that need none.
void Player::blit(const QImage* source, QRectF sourceRect, double x, double y, double w, double h,
                  std::uint32_t rop) {
    // Width and height may be negative, so the second corner can lie on either side of the first.
    const QPointF a = map(x, y), b = map(x + w, y + h);
    const QRectF dest = QRectF(a, b).normalized();
    if (m_mode == Mode::Measure) {
        grow(dest);
        return;
    }
    // Mirrored when exactly one of the rectangles runs backwards.
    const bool flipX = (b.x() < a.x()) != (sourceRect.width() < 0);
    // Two reversals cancel: a source and a destination that both run backwards give an upright
    // picture.
    const bool flipY = (b.y() < a.y()) != (sourceRect.height() < 0);
    sourceRect = sourceRect.normalized();
    auto c = [](double v) { return int(std::lround(std::clamp(v, -1e8, 1e8))); };
    const QRect target(QPoint(c(dest.left()), c(dest.top())),
                       QPoint(c(dest.right()) - 1, c(dest.bottom()) - 1));
    // Work is charged and done for this part alone, while the stretch is still computed from the
    // whole target so that the scale stays right.
    const QRect visible = target.intersected(m_image->rect());
    // The third byte holds the truth table: 0x00CC0020 gives 0xCC.
    const std::uint8_t code = std::uint8_t(rop >> 16);
    // An input matters if flipping its bit in the table index can change the result. The source is
    // index bit 1, so entries two apart are compared; the pattern is bit 2, so entries four apart.
    // For 0xCC the first test gives 0x33 and the second 0, so it uses the source alone.
    const bool usesSource = ((code >> 2) ^ code) & 0x33;
    const bool usesPattern = ((code >> 4) ^ code) & 0x0F;
    const bool fast = code == 0xCC || code == 0x00 || code == 0xFF || code == 0x55 ||
                      (code == 0xF0 && m_state.brush->pattern.isNull() &&
                       m_state.brush->brushStyle != BS_HATCHED);
    if (visible.isEmpty() || !spendPixels(QRectF(visible), fast ? 1 : kCostRop3))
        return;
    // An operation that needs a bitmap is not drawn when the record brought none.
    if (usesSource && !source)
        return;
    if (usesPattern && m_state.brush->brushStyle == BS_NULL)
        return;
    applyClip();

    // The source stretched onto the target, in target pixels.
    auto drawSource = [&](QPainter& painter) {
        // Saves the painter's transform and hint, which would otherwise affect all later drawing.
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, m_state.stretchMode == HALFTONE);
        // To mirror, the origin goes to the far edge and the axis is turned round. For a target at
        // 10 that is 20 wide, the origin is 30 and x = 20 lands on 10.
        painter.translate(target.left() + (flipX ? target.width() : 0),
                          target.top() + (flipY ? target.height() : 0));
        painter.scale(flipX ? -1 : 1, flipY ? -1 : 1);
        painter.drawImage(QRectF(0, 0, target.width(), target.height()), *source, sourceRect);
        painter.restore();
    };
    if (code == 0xCC) {  // SRCCOPY
        // Replaces what is there instead of blending with it. The current binary raster operation
        // plays no part in bitmap records.
        m_painter->setCompositionMode(QPainter::CompositionMode_Source);
        drawSource(*m_painter);
        return;
    }
    if (!usesSource && !usesPattern && (code == 0x00 || code == 0xFF || code == 0x55)) {
        // BLACKNESS, WHITENESS, DSTINVERT
        m_painter->setCompositionMode(code == 0x55 ? QPainter::RasterOp_NotDestination
                                                   : QPainter::CompositionMode_Source);
        // When inverting, the mode looks at the picture alone, so the colour passed has no effect.
        m_painter->fillRect(visible, code == 0xFF ? Qt::white : Qt::black);
        return;
    }
    if (code == 0xF0 && m_state.brush->pattern.isNull() &&
        m_state.brush->brushStyle != BS_HATCHED) {  // PATCOPY, solid
        m_painter->setCompositionMode(QPainter::CompositionMode_Source);
        m_painter->fillRect(visible, colour(m_state.brush->colour));
        return;
    }
    // Any other raster operation, pixel by pixel over the visible part, in
    // place; source and pattern are laid out in picture coordinates first.
    auto scratch = [&](QImage& image) {
        // As large as the picture, so one pair of coordinates serves all the images in the loop
        // below. It is made once and reused by later bitmaps.
        if (image.isNull())
            image = QImage(m_image->size(), QImage::Format_ARGB32_Premultiplied);
        return !image.isNull();
    };
    if (usesSource) {
        if (!scratch(m_scratchSource))
            return;
        QPainter p(&m_scratchSource);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // Clears what an earlier bitmap left here and gives a defined value where the source
        // rectangle reaches beyond the bitmap.
        p.fillRect(visible, Qt::black);
        drawSource(p);
    }
    if (usesPattern) {
        if (!scratch(m_scratchPattern))
            return;
        QPainter p(&m_scratchPattern);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // The background lies under the brush, so the transparent gaps of a hatch hold a real
        // colour when the operation reads them.
        p.fillRect(visible, colour(m_state.bkColour));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.fillRect(visible, makeBrush(*m_state.brush));
    }
    // The painter may hold drawing back: finish it before touching pixels.
    m_painter->end();
    const Rop3 op(code);
    // Writing to the pixels directly goes past the painter's clip, so the clip region has to be
    // applied here.
    const QRegion area = m_state.clipOn ? m_state.clip.intersected(visible) : QRegion(visible);
    for (const QRect& r : area) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* d = reinterpret_cast<std::uint32_t*>(m_image->scanLine(y));
            const auto* s =
                usesSource
                    ? reinterpret_cast<const std::uint32_t*>(m_scratchSource.constScanLine(y))
                    : nullptr;
            const auto* pp =
                usesPattern
                    ? reinterpret_cast<const std::uint32_t*>(m_scratchPattern.constScanLine(y))
                    : nullptr;
            // An input the operation does not use is passed as 0; by the tests above its value
            // cannot change the result.
            for (int x = r.left(); x <= r.right(); ++x)
                d[x] = op(pp ? pp[x] : 0, s ? s[x] : 0, d[x]);
        }
    }
    // Starting again puts the painter back to its defaults. The hint is therefore set anew and the
    // clip marked as not applied; mode, pen and brush are set by each drawing step anyway.
    m_painter->begin(m_image);
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_clipDirty = true;
}

// Lays a string out along its baseline, moves the current position if asked, then either records
// the cell or draws all glyphs as one path. Box and dx may be null; dx is read when useDx is set
// and then needs n entries.
void Player::text(double x, double y, const std::uint8_t* s, int n, int options, const QRect* box,
                  const std::int16_t* dx, bool useDx) {
    const State& st = m_state;
    // The box is painted before the check for an empty string, because a record without characters
    // is a way to fill a rectangle.
    if (options & ETO_OPAQUE && box && m_mode == Mode::Draw && !box->isEmpty() &&
        spendPixels(QRectF(*box))) {
        applyClip();
        m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_painter->fillRect(*box, colour(st.bkColour));
    } else if (options & ETO_OPAQUE && box && m_mode == Mode::Measure) {
        grow(QRectF(*box));
    }
    if (n <= 0 || !m_status)
        return;
    ObjectRef font = fontFace(st.font);
    // A missing font ends the whole play with an error instead of leaving text out unnoticed.
    if (!font->face) {
        m_status = {MetaFileError::NoFont,
                    "no font is installed to draw its text (face \"" + font->font.face + "\")"};
        return;
    }
    const FontFace& face = *font->face;
    const LogFont& lf = font->font;
    const double sy = scaleY(), sx = scaleX();
    // A positive height covers ascent and descent, so it is scaled down to the em. With 1000 units
    // per em, ascent 900, descent 300 and height 20 at scale 1, em is 20 * 1000 / 1200 = 16.7. A
    // negative height is the em itself.
    double em;
    if (lf.height < 0)
        em = -lf.height * sy;
    else if (lf.height > 0)
        em = lf.height * sy * face.unitsPerEm() / (face.ascent() + face.descent());
    else  // the device's default: a 16-pixel cell at 96 dpi, whatever the mapping
        em = 16 * m_ky * m_dpi / 96 * face.unitsPerEm() / (face.ascent() + face.descent());
    // Letters far larger than the picture gain nothing from more size. Measuring has no bounds
    // yet, so this limit would be wrong there.
    if (m_mode == Mode::Draw)
        em = std::min(em, 2 * std::max(m_bounds.width(), m_bounds.height()) + 16);
    em = std::min(em, kMaxEm);
    // Written as a negation so that an undefined size is turned away too.
    if (!(em > 0.05))
        return;
    const double scale = em / face.unitsPerEm();
    // Kept apart from the vertical scale, because a font may ask for an average character width
    // that makes its letters narrower or wider.
    double xscale = scale;
    if (lf.width > 0 && face.averageWidth() > 0)
        xscale = std::min(lf.width * sx / face.averageWidth(), kMaxEm / face.unitsPerEm());

    const std::vector<TextChar> chars = m_decoders.decode(s, n, lf.charset);
    // Charged before the glyphs are fetched, so a long string is refused before most of its work.
    if (!spendVertices(std::int64_t(chars.size()) * 8))
        return;
    std::vector<double> advance(chars.size());
    std::vector<FontFace::Glyph> glyphs(chars.size());
    double width = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        glyphs[i] = face.glyph(chars[i].c);
        // Spacing from the record replaces the font's own advances and is in logical units, hence
        // the x scale. The second byte of a two-byte character has an entry of its own, which is
        // added.
        if (useDx) {
            double a = 0;
            for (int k = 0; k < chars[i].count; ++k)
                a += dx[chars[i].first + k];
            advance[i] = a * sx;
        } else {
            advance[i] = glyphs[i].advance * xscale;
        }
        width += advance[i];
    }

    // Escapement is counterclockwise on the device; text is never mirrored.
    const double angle = lf.escapement / 10.0 * std::numbers::pi / 180;
    // Unit vectors along the baseline and from it towards the feet of the letters. At 90 degrees
    // along is (0, -1), up the screen, and down is (1, 0), so the formulas below hold for any
    // angle.
    const QPointF along(std::cos(angle), -std::sin(angle));
    const QPointF down(std::sin(angle), std::cos(angle));
    const double ascent = face.ascent() * scale, descent = face.descent() * scale;
    // From here on origin is moved until it is the left end of the baseline, whatever point of the
    // text the record named.
    QPointF origin = (st.textAlign & TA_UPDATECP) ? map(st.cpx, st.cpy) : map(x, y);
    // The point is on the baseline already. This case has to be tested before the bottom one,
    // whose bit it contains.
    if ((st.textAlign & TA_BASELINE) == TA_BASELINE) {
    } else if (st.textAlign & TA_BOTTOM) {
        origin -= down * descent;
    } else {
        origin += down * ascent;
    }
    if ((st.textAlign & TA_CENTER) == TA_CENTER)
        origin -= along * (width / 2);
    else if (st.textAlign & TA_RIGHT)
        origin -= along * width;
    if (st.textAlign & TA_UPDATECP) {
        // The current position moves past the text (back for right-aligned).
        const double logical = width / std::max(sx, 1e-9);
        // The two alignment bits are 2 for right, 0 for left and 6 for centred. Centred text
        // leaves the position as it is.
        if ((st.textAlign & TA_CENTER) == TA_RIGHT)
            m_state.cpx -= logical;
        else if ((st.textAlign & TA_CENTER) == 0)
            m_state.cpx += logical;
    }
    // The four corners follow the rotation, so this is also the right shape for the background. It
    // comes after the current position has moved, since that must happen in both modes and for
    // text out of sight.
    const QPolygonF cell({origin - down * ascent, origin - down * ascent + along * width,
                          origin + down * descent + along * width, origin + down * descent});
    if (m_mode == Mode::Measure) {
        grow(cell);
        return;
    }
    // The margin of one em allows for letters that reach outside their cell.
    if (!m_bounds.adjusted(-em, -em, em, em).intersects(cell.boundingRect()))
        return;
    if (!spendPixels(cell.boundingRect(),
                     lf.quality == NONANTIALIASED_QUALITY ? kCostRasterOp : kCostText))
        return;
    applyClip();
    // Skipped when the record asked for an opaque box, which has already been painted.
    if (st.bkMode == OPAQUE && !(options & ETO_OPAQUE)) {
        m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_painter->setPen(Qt::NoPen);
        m_painter->setBrush(colour(st.bkColour));
        m_painter->drawPolygon(cell);
    }
    QPainterPath path;
    // With this rule overlapping letters and an underline crossing them stay solid; the odd-even
    // rule would leave holes.
    path.setFillRule(Qt::WindingFill);
    double pen = 0;
    const QRectF near = m_bounds.adjusted(-em, -em, em, em);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const QPointF at = origin + along * pen;
        // Moved on before the glyph may be skipped, so letters out of sight still take up their
        // room.
        pen += advance[i];
        if (!near.contains(at) || glyphs[i].outline.isEmpty())
            continue;
        if (!spendVertices(glyphs[i].outline.elementCount()))
            return;
        // The steps act on an outline in reverse order: slant, scale, rotation, then position. The
        // y scale is negative because outlines have y pointing up, and the slant comes first so
        // that it follows the letter and not the screen.
        QTransform t;
        t.translate(at.x(), at.y());
        t.rotateRadians(-angle);
        t.scale(xscale, -scale);
        if (face.needsSlant())
            t.shear(0.2, 0);
        path.addPath(t.map(glyphs[i].outline));
    }
    // Adds a bar along the text, its offset counted downwards from the baseline in font units. It
    // is at least one pixel thick, or small text would lose its line.
    auto band = [&](double offset, double thickness) {
        const double t = std::max(1.0, thickness * scale);
        const QPointF a = origin + down * (offset * scale - t / 2);
        path.addPolygon(
            QPolygonF({a, a + along * width, a + along * width + down * t, a + down * t}));
        path.closeSubpath();
    };
    if (lf.underline)
        band(face.underlinePosition(), face.underlineThickness());
    // Negated because the bar has to lie above the baseline.
    if (lf.strikeout)
        band(-face.strikeoutPosition(), face.underlineThickness());
    const bool clipped = (options & ETO_CLIPPED) && box;
    if (clipped) {
        // Narrows the clip for this string alone. The flag makes the next applyClip put the
        // state's clip back.
        m_painter->setClipRegion(st.clipOn ? st.clip.intersected(*box) : QRegion(*box));
        m_clipDirty = true;
    }
    m_painter->setRenderHint(QPainter::Antialiasing, lf.quality != NONANTIALIASED_QUALITY);
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QColor ink = colour(st.textColour);
    // When the face is not bold enough, a pen in the text colour thickens it. At an em of 48 the
    // pen is 2 pixels wide and adds one on each side of the outline.
    if (face.needsBolder()) {
        QPen bolder(ink, em / 24);
        bolder.setJoinStyle(Qt::RoundJoin);
        m_painter->setPen(bolder);
    } else {
        m_painter->setPen(Qt::NoPen);
    }
    m_painter->setBrush(ink);
    m_painter->drawPath(path);
    // The rest of the player expects antialiasing to be off. No return lies between here and where
    // it was set.
    m_painter->setRenderHint(QPainter::Antialiasing, false);
}

// Decodes one record. Parameters are mostly stored in reverse order of the call, so y comes before
// x. A record too short for its parameters is ignored, except that create records still fill a
// slot.
void Player::play(std::uint16_t function, const std::uint8_t* p, std::size_t words) {
    m_p = p;
    m_words = words;
    State& s = m_state;
    auto need = [&](std::size_t n) { return words >= n; };
    switch (function) {
        case META_SAVEDC:
            if (m_saved.size() < kMaxSavedStates)
                m_saved.push_back(s);
            break;
        case META_RESTOREDC:
            if (need(1)) {
                // A negative number counts back from the latest saved state, a positive one from
                // the first. With three saved, -1 restores the third and keeps two, while 1
                // restores the first and keeps none. Numbers out of range do nothing.
                const int n = s16(0);
                std::size_t level;  // how many saved states stay
                if (n < 0 && std::size_t(-n) <= m_saved.size())
                    level = m_saved.size() - std::size_t(-n);
                else if (n > 0 && std::size_t(n) <= m_saved.size())
                    level = std::size_t(n) - 1;
                else
                    break;
                // Copied before the list is cut, since the cut destroys the state being restored.
                s = m_saved[level];
                m_saved.resize(level);
                m_clipDirty = true;
            }
            break;
        case META_SETMAPMODE:
            if (need(1) && s16(0) >= MM_TEXT && s16(0) <= MM_ANISOTROPIC) {
                s.mapMode = s16(0);
                fitIsotropic();
            }
            break;
        case META_SETWINDOWORG:
            if (need(2)) {
                s.wox = s16(1);
                s.woy = s16(0);
            }
            break;
        case META_SETWINDOWEXT:
            // A zero extent would lead to a division by zero in mapping. The fixed modes have
            // their own scale, so extents set in them are ignored.
            if (need(2) && s16(0) && s16(1) &&
                (s.mapMode == MM_ISOTROPIC || s.mapMode == MM_ANISOTROPIC)) {
                s.wex = s16(1);
                s.wey = s16(0);
                fitIsotropic();
            }
            break;
        case META_SETVIEWPORTORG:
            if (need(2)) {
                s.vox = s16(1);
                s.voy = s16(0);
                s.vpOrgSet = true;
            }
            break;
        case META_SETVIEWPORTEXT:
            if (need(2) && s16(0) && s16(1) &&
                (s.mapMode == MM_ISOTROPIC || s.mapMode == MM_ANISOTROPIC)) {
                s.vex = s16(1);
                s.vey = s16(0);
                s.vpExtSet = true;
                fitIsotropic();
            }
            break;
        case META_OFFSETWINDOWORG:
            if (need(2)) {
                s.wox += s16(1);
                s.woy += s16(0);
            }
            break;
        case META_OFFSETVIEWPORTORG:
            if (need(2)) {
                // Until now the viewport followed the window. Its implied origin is written down
                // first, so the offset starts from there and not from 0.
                if (!s.vpOrgSet) {
                    s.vox = s.wox;
                    s.voy = s.woy;
                    s.vpOrgSet = true;
                }
                s.vox += s16(1);
                s.voy += s16(0);
            }
            break;
        case META_SCALEWINDOWEXT:
        case META_SCALEVIEWPORTEXT:
            // yDenom, yNum, xDenom, xNum
            if (need(4) && s16(0) && s16(2) &&
                (s.mapMode == MM_ISOTROPIC || s.mapMode == MM_ANISOTROPIC)) {
                // Each factor is a numerator over a denominator: xNum 1 and xDenom 2 halve the x
                // extent.
                const double fx = double(s16(3)) / s16(2), fy = double(s16(1)) / s16(0);
                // References, so when the viewport's extents are first filled from the window just
                // below, the scaling sees the new values.
                double& ex = function == META_SCALEWINDOWEXT ? s.wex : s.vex;
                double& ey = function == META_SCALEWINDOWEXT ? s.wey : s.vey;
                if (function == META_SCALEVIEWPORTEXT && !s.vpExtSet) {
                    s.vex = s.wex;
                    s.vey = s.wey;
                    s.vpExtSet = true;
                }
                // Keeps extents away from zero and from endless growth when many scale records
                // follow each other. If either axis fails, neither is changed.
                if (ex * fx != 0 && ey * fy != 0 && std::abs(ex * fx) < 1e9 &&
                    std::abs(ey * fy) < 1e9) {
                    ex *= fx;
                    ey *= fy;
                }
                fitIsotropic();
            }
            break;
        case META_SETBKMODE:
            if (need(1))
                s.bkMode = s16(0);
            break;
        case META_SETROP2:
            // Values out of range are dropped and the previous operation stays.
            if (need(1) && s16(0) >= 1 && s16(0) <= 16)
                s.rop2 = s16(0);
            break;
        case META_SETPOLYFILLMODE:
            if (need(1))
                s.polyFill = s16(0);
            break;
        case META_SETSTRETCHBLTMODE:
            if (need(1))
                s.stretchMode = s16(0);
            break;
        case META_SETTEXTALIGN:
            if (need(1))
                s.textAlign = u16(0);
            break;
        case META_SETBKCOLOR:
            if (need(2))
                s.bkColour = u32(0);
            break;
        case META_SETTEXTCOLOR:
            if (need(2))
                s.textColour = u32(0);
            break;

        case META_CREATEPENINDIRECT: {
            Object o;
            o.kind = Object::Pen;
            if (need(5)) {
                // Word 2 is the second half of the width's point and is not used; the colour takes
                // words 3 and 4.
                o.penStyle = u16(0);
                o.penWidth = std::abs(s16(1));
                o.colour = u32(3);
            }
            createObject(std::move(o));
            break;
        }
        case META_CREATEBRUSHINDIRECT: {
            Object o;
            o.kind = Object::Brush;
            if (need(4)) {
                o.brushStyle = u16(0);
                o.colour = u32(1);
                o.hatch = u16(3);
            }
            // Applies to styles above the hatched one; they are painted in the brush's colour.
            if (o.brushStyle > BS_HATCHED)
                o.brushStyle = BS_SOLID;
            createObject(std::move(o));
            break;
        }
        case META_DIBCREATEPATTERNBRUSH: {
            Object o;
            o.kind = Object::Brush;
            if (need(2)) {
                // A BS_PATTERN bitmap has its colours in it whatever the usage says.
                const int usage = u16(0) == 3 ? 0 : u16(1);
                if (auto tile = readDib(p + 4, words * 2 - 4, usage); tile && !tile->isNull())
                    o.pattern = *tile;
                else
                    o.colour = 0x808080;
            }
            createObject(std::move(o));
            break;
        }
        case META_CREATEPATTERNBRUSH: {
            // Old device-dependent patterns: a mid grey stands in.
            Object o;
            o.kind = Object::Brush;
            o.colour = 0x808080;
            createObject(std::move(o));
            break;
        }
        case META_CREATEFONTINDIRECT: {
            Object o;
            o.kind = Object::Font;
            if (need(9)) {
                // Five words of numbers come first, then single bytes, then the name from byte 18.
                // Checking for nine words covers all fixed fields.
                LogFont& f = o.font;
                f.height = s16(0);
                f.width = std::abs(s16(1));
                f.escapement = s16(2);
                f.weight = s16(4);
                f.italic = p[10] != 0;
                f.underline = p[11] != 0;
                f.strikeout = p[12] != 0;
                f.charset = p[13];
                f.quality = p[16];
                // The name may fill its 32 bytes without a closing zero, or be cut short by the
                // record's end, so the length is limited by both.
                const std::size_t room = std::min<std::size_t>(words * 2 - 18, 32);
                const char* name = reinterpret_cast<const char*>(p + 18);
                f.face.assign(name, strnlen(name, room));
            }
            createObject(std::move(o));
            break;
        }
        case META_CREATEPALETTE: {
            Object o;
            o.kind = Object::Palette;
            if (need(2)) {
                // Trusts the record's length over its count: each entry takes two words, after two
                // words of header.
                const std::size_t count = std::min<std::size_t>(u16(1), (words - 2) / 2);
                for (std::size_t i = 0; i < count; ++i) {
                    const std::uint8_t* e = p + 4 + 4 * i;
                    o.entries.push_back(qRgb(e[0], e[1], e[2]));
                }
            }
            createObject(std::move(o));
            break;
        }
        case META_CREATEREGION:
            // A placeholder that keeps the slot numbers right. Its kind is Other, so selecting it
            // changes nothing.
            createObject(Object{});
            break;
        case META_SELECTOBJECT:
            // An unknown or empty slot leaves the current selection alone, so pen, brush and font
            // cannot become null.
            if (need(1) && std::size_t(u16(0)) < m_objects.size() && m_objects[u16(0)]) {
                const ObjectRef& o = m_objects[u16(0)];
                if (o->kind == Object::Pen)
                    s.pen = o;
                else if (o->kind == Object::Brush)
                    s.brush = o;
                else if (o->kind == Object::Font)
                    s.font = o;
            }
            break;
        case META_SELECTPALETTE:
            if (need(1) && std::size_t(u16(0)) < m_objects.size() && m_objects[u16(0)] &&
                m_objects[u16(0)]->kind == Object::Palette)
                s.palette = m_objects[u16(0)];
            break;
        case META_DELETEOBJECT:
            // Frees the slot for the next create record. If the object is selected, the state's
            // own reference keeps it usable.
            if (need(1) && std::size_t(u16(0)) < m_objects.size())
                m_objects[u16(0)].reset();
            break;

        case META_INTERSECTCLIPRECT:
        case META_EXCLUDECLIPRECT:
            // Measuring has no image to take a region from, and the extent is meant to cover what
            // is drawn regardless of clipping.
            if (need(4) && m_mode == Mode::Draw) {
                const QRect r = mapRect(s16(3), s16(2), s16(1), s16(0));
                // Without a clip so far, the first one starts from the whole picture.
                const QRegion base = s.clipOn ? s.clip : QRegion(m_image->rect());
                s.clip =
                    function == META_INTERSECTCLIPRECT ? base.intersected(r) : base.subtracted(r);
                s.clipOn = true;
                m_clipDirty = true;
                // Cutting out rectangles can split a region into ever more pieces, and each later
                // use has to go through them, so their number is charged.
                spendVertices(s.clip.rectCount());
            }
            break;
        case META_OFFSETCLIPRGN:
            if (need(2) && m_mode == Mode::Draw && s.clipOn) {
                double ax, bx, ay, by;
                mapping(ax, bx, ay, by);
                // A move is a distance, so just the scale is used and the mapping's offsets are
                // left out.
                s.clip.translate(int(std::lround(std::clamp(ax * s16(1), -1e6, 1e6))),
                                 int(std::lround(std::clamp(ay * s16(0), -1e6, 1e6))));
                m_clipDirty = true;
                spendVertices(s.clip.rectCount());
            }
            break;

        case META_MOVETO:
            if (need(2)) {
                s.cpx = s16(1);
                s.cpy = s16(0);
            }
            break;
        case META_LINETO:
            if (need(2)) {
                strokePolyline(QPolygonF({map(s.cpx, s.cpy), map(s16(1), s16(0))}), false);
                // The position moves on even if the line was invisible or clipped away.
                s.cpx = s16(1);
                s.cpy = s16(0);
            }
            break;
        case META_POLYLINE:
        case META_POLYGON:
            if (need(1)) {
                // Points take two words each after the count, so a record with 7 parameter words
                // has at most 3 of them, whatever count it gives.
                const std::size_t n = std::min<std::size_t>(u16(0), (words - 1) / 2);
                // Charged before memory is set aside for the points.
                if (!spendVertices(std::int64_t(n)))
                    break;
                QPolygonF poly;
                poly.reserve(qsizetype(n));
                for (std::size_t i = 0; i < n; ++i)
                    poly << map(s16(1 + 2 * int(i)), s16(2 + 2 * int(i)));
                if (function == META_POLYLINE) {
                    strokePolyline(poly, false);
                } else if (n >= 2) {
                    fillPolygons({poly},
                                 s.polyFill == ALTERNATE ? Qt::OddEvenFill : Qt::WindingFill);
                    if (m_status)
                        strokePolyline(poly, true);
                }
            }
            break;
        case META_POLYPOLYGON:
            if (need(1)) {
                const std::size_t count = u16(0);
                // The point counts of all polygons come before the first point, so they must fit
                // in the record.
                if (count > words - 1)
                    break;
                std::vector<QPolygonF> polys;
                std::size_t at = 1 + count;
                for (std::size_t k = 0; k < count; ++k) {
                    const std::size_t n = u16(int(1 + k));
                    if (at + 2 * n > words)
                        break;
                    // The extra unit makes empty polygons cost something as well.
                    if (!spendVertices(std::int64_t(n) + 1))
                        return;
                    QPolygonF poly;
                    for (std::size_t i = 0; i < n; ++i)
                        poly << map(s16(int(at + 2 * i)), s16(int(at + 2 * i + 1)));
                    at += 2 * n;
                    polys.push_back(poly);
                }
                // Filled together, so overlaps follow the fill rule; outlined one by one, as each
                // has its own closed border.
                fillPolygons(polys, s.polyFill == ALTERNATE ? Qt::OddEvenFill : Qt::WindingFill);
                for (const QPolygonF& poly : polys)
                    if (m_status && poly.size() >= 2)
                        strokePolyline(poly, true);
            }
            break;
        case META_RECTANGLE:
            if (need(4))
                figure(mapRect(s16(3), s16(2), s16(1), s16(0)),
                       [](const QRectF& r) { return QPolygonF(r); });
            break;
        case META_ROUNDRECT:
            if (need(6)) {
                // The parameters give the full width and height of the corner ellipse. They are
                // turned into pixels before the box is known to the outline function.
                const double cw = std::abs(s16(1)) * scaleX(), ch = std::abs(s16(0)) * scaleY();
                figure(mapRect(s16(5), s16(4), s16(3), s16(2)), [&](const QRectF& r) {
                    // A corner no larger than the box: with ch and cw beyond the sides, the shape
                    // becomes an ellipse.
                    const double rx = std::min(cw, r.width()) / 2,
                                 ry = std::min(ch, r.height()) / 2;
                    const double pi = std::numbers::pi;
                    QPolygonF poly;
                    // Four quarter turns, counterclockwise from the right side. The straight sides
                    // appear by themselves, as the end of one arc is joined to the start of the
                    // next.
                    appendArc(poly, r.right() - rx, r.top() + ry, rx, ry, 0, pi / 2);
                    appendArc(poly, r.left() + rx, r.top() + ry, rx, ry, pi / 2, pi / 2);
                    appendArc(poly, r.left() + rx, r.bottom() - ry, rx, ry, pi, pi / 2);
                    appendArc(poly, r.right() - rx, r.bottom() - ry, rx, ry, 3 * pi / 2, pi / 2);
                    return poly;
                });
            }
            break;
        case META_ELLIPSE:
            if (need(4))
                figure(mapRect(s16(3), s16(2), s16(1), s16(0)), [](const QRectF& r) {
                    QPolygonF poly;
                    appendArc(poly, r.center().x(), r.center().y(), r.width() / 2, r.height() / 2,
                              0, 2 * std::numbers::pi);
                    return poly;
                });
            break;
        case META_ARC:
        case META_PIE:
        case META_CHORD:
            if (need(8))
                arcFigure(function);
            break;
        case META_SETPIXEL:
            if (need(4)) {
                // Mapping the neighbouring point as well gives the size of one logical unit in
                // pixels.
                const QPointF a = map(s16(3), s16(2)), b = map(s16(3) + 1, s16(2) + 1);
                const QRectF cell = QRectF(a, b).normalized();
                if (m_mode == Mode::Measure) {
                    grow(cell);
                    break;
                }
                // One device pixel, or the cell of a logical unit when larger.
                const QRect px(int(std::floor(std::clamp(cell.left(), -1e8, 1e8))),
                               int(std::floor(std::clamp(cell.top(), -1e8, 1e8))),
                               std::max(1, int(std::min(cell.width(), 1e5))),
                               std::max(1, int(std::min(cell.height(), 1e5))));
                if (!spendPixels(QRectF(px)))
                    break;
                applyClip();
                m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
                m_painter->fillRect(px, colour(u32(0)));
            }
            break;
        case META_PATBLT:
            if (need(6))
                blit(nullptr, QRectF(), s16(5), s16(4), s16(3), s16(2), u32(0));
            break;

        case META_TEXTOUT:
            if (need(1)) {
                const int n = s16(0);
                // Strings are padded to whole words: 5 bytes take 3. The position follows the
                // padded string.
                const std::size_t strWords = (std::size_t(std::max(n, 0)) + 1) / 2;
                if (n <= 0 || words < 1 + strWords + 2)
                    break;
                const int y = s16(int(1 + strWords)), x = s16(int(2 + strWords));
                text(x, y, p + 2, n, 0, nullptr, nullptr, false);
            }
            break;
        case META_EXTTEXTOUT:
            if (need(4)) {
                const int y = s16(0), x = s16(1), n = s16(2), options = u16(3);
                std::size_t at = 4;
                std::optional<QRect> box;
                // The rectangle is in the record just when one of these flags is set, and moves
                // the string from word 4 to word 8. Unlike most parameters it is stored as left,
                // top, right, bottom.
                if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
                    if (!need(8))
                        break;
                    box = mapRect(s16(4), s16(5), s16(6), s16(7));
                    at = 8;
                }
                if (n < 0 || words < at + (std::size_t(n) + 1) / 2)
                    break;
                const std::uint8_t* str = p + 2 * at;
                at += (std::size_t(n) + 1) / 2;
                // Spacing is optional. It is used when there is an entry for each byte; otherwise
                // the font's own advances apply.
                const bool useDx = n > 0 && words >= at + std::size_t(n);
                std::vector<std::int16_t> dx;
                if (useDx)
                    for (int i = 0; i < n; ++i)
                        dx.push_back(std::int16_t(s16(int(at) + i)));
                text(x, y, str, n, options, box ? &*box : nullptr, dx.data(), useDx);
            }
            break;

        case META_STRETCHDIB:
            // rop, usage, source h w y x, destination h w y x, bitmap
            if (need(11)) {
                bool topDown = false;
                if (auto dib = readDib(p + 22, words * 2 - 22, u16(2), &topDown)) {
                    // For a bottom-up bitmap 100 rows high, a source y of 10 and a height of 20
                    // give a top of 100 - 10 - 20 = 70.
                    const int sh = s16(3), sw = s16(4), sy = s16(5), sx = s16(6);
                    // A bottom-up bitmap's source y counts from its bottom row.
                    const double top = topDown ? sy : dib->height() - sy - sh;
                    blit(&*dib, QRectF(sx, top, sw, sh), s16(10), s16(9), s16(8), s16(7), u32(0));
                }
            }
            break;
        case META_DIBSTRETCHBLT:
            // The record's length is what tells the two forms apart. Without a bitmap there is an
            // unused word before the destination, so its indices are one higher.
            if (words == 11) {  // no bitmap: rop, sh sw sy sx, reserved, dh dw dy dx
                blit(nullptr, QRectF(), s16(10), s16(9), s16(8), s16(7), u32(0));
            } else if (need(10)) {
                if (auto dib = readDib(p + 20, words * 2 - 20, 0))
                    blit(&*dib, QRectF(s16(5), s16(4), s16(3), s16(2)), s16(9), s16(8), s16(7),
                         s16(6), u32(0));
            }
            break;
        case META_DIBBITBLT:
            // As with the stretching record, the exact length marks the form without a bitmap and
            // shifts the destination by one word.
            if (words == 9) {  // no bitmap: rop, sy sx, reserved, h w y x
                blit(nullptr, QRectF(), s16(8), s16(7), s16(6), s16(5), u32(0));
            } else if (need(8)) {
                if (auto dib = readDib(p + 16, words * 2 - 16, 0)) {
                    const int h = s16(4), w = s16(5);
                    // There is one size for both sides: the source takes it in bitmap pixels, the
                    // destination in logical units.
                    blit(&*dib, QRectF(s16(3), s16(2), w, h), s16(7), s16(6), w, h, u32(0));
                }
            }
            break;
        case META_SETDIBTODEVICE:
            // usage, scan count, start scan, source y x, h w, destination y x
            if (need(9)) {
                bool topDown = false;
                if (auto dib = readDib(p + 18, words * 2 - 18, u16(0), &topDown)) {
                    const int h = s16(5), w = s16(6);
                    const double top = topDown ? s16(3) : dib->height() - s16(3) - h;
                    // This record has no operation of its own, so a plain copy is passed.
                    blit(&*dib, QRectF(s16(4), top, w, h), s16(8), s16(7), w, h, 0x00CC0020);
                }
            }
            break;
        default:
            break;  // records without drawing here are skipped by their size
    }
}

}  // namespace

// Checks the header and then steps over all records, so that a play can rely on their sizes. The
// object is first reset, so nothing from a file opened earlier remains. The bytes are not copied.
MetaFileStatus MetaFile::Open(const std::uint8_t* data, std::size_t size) {
    *this = MetaFile();
    const MetaFileStatus cut{MetaFileError::Corrupt, "metafile ends early"};
    if (size < 4)
        return {MetaFileError::NotMetaFile, "not a metafile"};
    std::size_t at = 0;
    if (le32(data) == kPlaceableKey) {
        if (size < kPlaceableSize + kHeaderSize)
            return cut;
        // The box's corners are signed 16-bit numbers from byte 6 on, followed by the units per
        // inch.
        const int left = std::int16_t(le16(data + 6)), top = std::int16_t(le16(data + 8));
        const int right = std::int16_t(le16(data + 10)), bottom = std::int16_t(le16(data + 12));
        const int inch = le16(data + 14);
        if (inch == 0 || left == right || top == bottom)
            return {MetaFileError::Corrupt, "metafile has no size"};
        m_placeable = true;
        // The corners may be given in either order; the box is stored with its smallest corner and
        // positive sides.
        m_box = {double(std::min(left, right)), double(std::min(top, bottom)),
                 double(std::abs(right - left)), double(std::abs(bottom - top)), double(inch)};
        at = kPlaceableSize;
    }
    // After a placeable header the data is known to be a metafile, so a short one is damaged.
    // Without it, it may just be another kind of file.
    if (size < at + kHeaderSize)
        return m_placeable ? cut : MetaFileStatus{MetaFileError::NotMetaFile, "not a metafile"};
    const std::uint8_t* h = data + at;
    const int type = le16(h), headerWords = le16(h + 2);
    if ((type != 1 && type != 2) || headerWords != 9)
        return {m_placeable ? MetaFileError::Corrupt : MetaFileError::NotMetaFile,
                "not a metafile (bad header)"};
    // Computed in 64 bits, as doubling a 32-bit word count could overflow.
    const std::uint64_t declaredEnd = at + std::uint64_t(le32(h + 6)) * 2;
    // Sets the number of slots run makes for pens, brushes and the like.
    m_objects = le16(h + 10);
    m_data = data;
    m_size = size;
    m_records = at + kHeaderSize;
    // Every record inside the file; the last one the end record, or the
    // records filling exactly the size the header gives.
    std::size_t pos = m_records;
    for (;;) {
        // Without an end record the file is accepted if its last record stops exactly where the
        // header says. Any other remainder is a file cut short.
        if (pos + 6 > size) {
            if (pos == declaredEnd && pos <= size)
                return {};
            return cut;
        }
        const std::uint32_t words = le32(data + pos);
        // Three words are the record's own size and function. Anything less would be malformed,
        // and zero would keep this loop in place for ever.
        if (words < 3)
            return {MetaFileError::Corrupt,
                    "corrupt metafile (record at byte " + std::to_string(pos) + ")"};
        if (words > (size - pos) / 2)
            return cut;
        if (le16(data + pos + 4) == META_EOF)
            return {};
        pos += std::size_t(words) * 2;
    }
}

// Gives the box to be mapped onto an image. For a standard file this means a complete measuring
// play, so it can fail by running out of the vertex budget.
MetaFileStatus MetaFile::Frame(MetaFileFrame& frame, const MetaFileLimits& limits) const {
    if (!m_data)
        return {MetaFileError::NotMetaFile, "no metafile open"};
    if (m_placeable) {
        frame = m_box;
        return {};
    }
    Player measure(*this, Player::Mode::Measure, limits);
    measure.setDevice(96);
    if (MetaFileStatus st = measure.run(); !st)
        return st;
    const QRectF e = measure.extent();
    // Negated comparisons turn away undefined sizes too. A picture made of a single level line has
    // no height and is refused here.
    if (!measure.hasExtent() || !(e.width() >= 1) || !(e.height() >= 1))
        return {MetaFileError::Corrupt, "metafile has no size"};
    frame = {e.left(), e.top(), e.width(), e.height(), 96};
    return {};
}

// Draws over what the image already holds; filling the background is up to the caller. On an error
// the records played up to then remain visible.
MetaFileStatus PlayMetaFile(QImage& image, const MetaFile& file, const MetaFileFrame& frame,
                            const MetaFileLimits& limits) {
    if (!file.data())
        return {MetaFileError::NotMetaFile, "no metafile open"};
    // The format matters because blit reads and writes the pixels directly as 32-bit words.
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied ||
        !(frame.width > 0) || !(frame.height > 0))
        return {MetaFileError::Corrupt, "metafile has no size"};
    Player player(file, Player::Mode::Draw, limits);
    player.setDevice(file.IsPlaceable() ? file.placeableFrame().unitsPerInch : 96);
    // Widened before the multiplication, which could overflow an int for large images.
    const std::int64_t area = std::int64_t(image.width()) * image.height();
    // The budget grows with the picture's area, but a tiny picture still gets minPixels and a huge
    // one no more than maxPixels.
    player.setTarget(&image, frame,
                     std::clamp(area * limits.pixelsPerArea, limits.minPixels, limits.maxPixels));
    return player.run();
}

// Runs opening, measuring and drawing on arbitrary bytes, and returns true when all three succeed.
bool FuzzPlayMetaFile(const std::uint8_t* data, std::size_t size) {
    MetaFile file;
    if (!file.Open(data, size))
        return false;
    MetaFileLimits limits;
    // Equal limits fix the budget at 4,194,304 pixels whatever the image's size, and the vertex
    // limit below is 1,048,576, so one input cannot take long.
    limits.minPixels = limits.maxPixels = std::int64_t(4) << 20;
    limits.maxVertices = std::int64_t(1) << 20;
    MetaFileFrame frame;
    if (!file.Frame(frame, limits))
        return false;
    // Turns frame units into pixels at 96 per inch. With 1440 units per inch, a frame 2880 wide
    // gives 192.
    const double dpi = file.IsPlaceable() ? 96 / frame.unitsPerInch : 1;
    const double w = frame.width * dpi, h = frame.height * dpi;
    // Shrinks the longer side to 256 pixels and never enlarges: 1024 x 512 gives a factor of 0.25
    // and an image of 256 x 128.
    const double fit = std::min(1.0, 256 / std::max(w, h));
    QImage image(std::max(1, int(std::lround(w * fit))), std::max(1, int(std::lround(h * fit))),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and raster operations read them, so the result would vary
    // between runs.
    image.fill(Qt::white);
    return bool(PlayMetaFile(image, file, frame, limits));
}
