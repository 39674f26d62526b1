/*
 * Lays out UTF-8 text in a device context's font, then draws or measures it. Bytes are decoded
 * into characters, and each is paired with its glyph and a pen position. DrawText first splits the
 * characters into lines, wraps and shortens them, while ExtTextOut places a single run by the text
 * alignment. Both gather glyphs, bands and background cells in Marks for Render, which draws them
 * or adds to the open path. Advances stay fractional until a pen or width is rounded, so rounding
 * errors do not build up along a run.
 */
#include "platform/gdi/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QString>
#include <QTextBoundaryFinder>

namespace {

// The lookup asks for the DeviceContext kind, which is what the downcast relies on. Callers test
// the result for null before using it.
DeviceContext* Live(HDC dc) {
    return static_cast<DeviceContext*>(GdiObject::Lookup(dc, GdiKind::DeviceContext));
}

// UTF-8 continuation bytes have the form 10xxxxxx, so the top two bits decide.
bool Continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// One character placed on a line.
struct Item {
    char32_t code = 0;
    RealizedFont::Glyph glyph;
    bool underlined = false;  // by a prefix '&'
};

// The width is not kept in step with items: code that changes items has to call Measure before the
// width is read again.
struct Line {
    std::vector<Item> items;
    double width = 0;  // sum of advances
    // Rounds the sum once rather than each advance: three glyphs of 6.4 give 19.2 and so 19
    // pixels, not 18.
    int pixels() const { return static_cast<int>(std::lround(width)); }
};

Item MakeItem(const RealizedFont& font, char32_t code) {
    Item item;
    item.code = code;
    item.glyph = font.glyph(code);
    return item;
}

void Measure(Line& line) {
    line.width = 0;
    for (const Item& item : line.items)
        line.width += item.glyph.advance;
}

// What a run of text puts on the device: glyphs with their pens at whole
// pixels on the baseline, underline bands, background cells.
struct Marks {
    std::vector<DeviceContext::PathGlyph> glyphs;
    std::vector<QRect> bands;
    std::vector<QRect> cells;
};

// Turns one run into marks. pens runs parallel to items and holds absolute, still fractional
// positions; x and width span the whole run and serve only the font's own underline and strikeout.
void AddRun(Marks& marks, const std::shared_ptr<const RealizedFont>& font,
            const std::vector<Item>& items, const std::vector<double>& pens, int baseline,
            double width, double x) {
    const int thick = static_cast<int>(font->lineThickness());
    // The offset counts downwards from the baseline to the band's middle. With baseline 20, offset
    // 2 and thickness 2 the band covers rows 21 and 22. A span that rounds to no pixels adds
    // nothing.
    auto band = [&](double left, double right, double offset) {
        const int l = static_cast<int>(std::lround(left)), r = static_cast<int>(std::lround(right));
        if (r > l)
            marks.bands.emplace_back(
                l, static_cast<int>(std::lround(baseline + offset - thick / 2.0)), r - l, thick);
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        // Each pen is rounded on its own from the exact sum: advances of 6.4 put glyphs at 0, 6
        // and 13.
        const int pen = static_cast<int>(std::lround(pens[i]));
        // Characters without an outline, such as a space, add no glyph, but their advance is
        // already in the pens that follow.
        if (!item.glyph.path.isEmpty())
            marks.glyphs.push_back({font, item.code, pen, baseline});
        if (item.underlined) {
            // Under the letter's ink, not its side bearings, so the mark
            // starts where the letter does; a glyph without ink marks its cell.
            const QRectF ink = item.glyph.path.boundingRect();
            double from = 0, to = item.glyph.advance;
            if (!ink.isEmpty() && std::lround(ink.right()) > std::lround(ink.left())) {
                from = std::max(from, ink.left());
                to = std::min(to, ink.right());
            }
            band(pen + from, pen + to, font->underlineOffset());
        }
    }
    const LOGFONT& lf = font->logFont();
    if (lf.lfUnderline)
        band(x, x + width, font->underlineOffset());
    // The offset is negated because y grows downwards and the strikeout lies above the baseline.
    if (lf.lfStrikeOut)
        band(x, x + width, -font->strikeoutOffset());
}

// Draws (or, with a path open, records) the marks in the text colour.
void Render(DeviceContext& dc, const RealizedFont& font, Marks& marks, const QRect* clip) {
    // An open path takes the bands and glyphs but not the background cells, and clip is not
    // applied. The glyphs are moved out, so marks cannot be rendered a second time.
    if (dc.pathOpen) {
        for (const QRect& band : marks.bands)
            dc.path.addRect(band);
        dc.pathGlyphs.insert(dc.pathGlyphs.end(), std::make_move_iterator(marks.glyphs.begin()),
                             std::make_move_iterator(marks.glyphs.end()));
        // One antialiased font is enough to set the flag for the whole path; later text in another
        // font does not reset it.
        dc.pathAntialiased = dc.pathAntialiased || font.antialiased();
        return;
    }
    const DeviceContext::State& st = dc.state();
    // Cells go down first, then glyphs, then bands. All cells are filled before the first glyph,
    // so the background of one line cannot cover ink that reaches out of its neighbour.
    if (st.bkMode == OPAQUE)
        for (const QRect& cell : marks.cells)
            dc.FillSolid(cell, st.bkColour, clip);
    for (const DeviceContext::PathGlyph& g : marks.glyphs)
        dc.DrawGlyph(font, g.code, g.x, g.y, 0, st.textColour, clip);
    for (const QRect& band : marks.bands)
        dc.FillSolid(band, st.textColour, clip);
}

// Splits at CR and LF and resolves prefixes. Each break opens another line, so the result holds at
// least one line and blank lines survive as empty ones that still take up height. With singleLine,
// break characters become ordinary items.
std::vector<Line> HardLines(const RealizedFont& font, const std::vector<TextLayout::Char>& chars,
                            bool singleLine, bool prefix) {
    std::vector<Line> lines(1);
    bool underlineNext = false;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i].code;
        if (!singleLine && (c == '\r' || c == '\n')) {
            // CR LF and LF CR are one break.
            if (i + 1 < chars.size() && chars[i + 1].code != c &&
                (chars[i + 1].code == '\r' || chars[i + 1].code == '\n'))
                ++i;
            lines.emplace_back();
            continue;
        }
        if (prefix && c == '&' && !underlineNext) {
            if (i + 1 < chars.size() && chars[i + 1].code == '&') {
                ++i;  // "&&" draws one '&'
            } else {
                // The single '&' is dropped and the mark passes to the next character placed; at
                // the end of the text it draws nothing.
                underlineNext = true;
                continue;
            }
        }
        Item item = MakeItem(font, c);
        item.underlined = underlineNext;
        underlineNext = false;
        lines.back().items.push_back(std::move(item));
    }
    for (Line& line : lines)
        Measure(line);
    return lines;
}

// Breaks a line at spaces so that its words stay within width; spaces at a
// break are dropped.
void Wrap(const Line& line, double width, std::vector<Line>& out) {
    const std::vector<Item>& items = line.items;
    const std::size_t n = items.size();
    std::size_t i = 0;
    Line current;
    double used = 0;
    bool first = true;
    while (i < n) {
        // The spaces before the next word, then the word.
        std::size_t s = i;
        double spaces = 0;
        while (s < n && items[s].code == ' ')
            spaces += items[s++].glyph.advance;
        std::size_t e = s;
        double word = 0;
        while (e < n && items[e].code != ' ')
            word += items[e++].glyph.advance;
        // The first word never causes a break, so no empty line precedes it and leading spaces
        // stay. Trailing spaces have no word after them (e == s) and stay on the line even past
        // the width. With width 50, words of 30 and a space of 5, the second word would reach 65
        // and starts a new line at 0. The small tolerance absorbs error from summing doubles.
        if (!first && e > s && used + spaces + word > width + 1e-9) {
            Measure(current);
            out.push_back(std::move(current));
            current = Line();
            used = 0;
            i = s;  // the break's spaces are dropped
            spaces = 0;
        }
        current.items.insert(current.items.end(), items.begin() + i, items.begin() + e);
        used += spaces + word;
        first = false;
        i = e;
    }
    Measure(current);
    out.push_back(std::move(current));
}

// Removes characters from the end until the three dots fit beside the rest. If the dots alone are
// wider than the width, every character goes and the dots remain.
void Ellipsis(const RealizedFont& font, Line& line, double width) {
    if (line.width <= width + 1e-9)
        return;
    const Item dot = MakeItem(font, '.');
    const double dots = 3 * dot.glyph.advance;
    while (!line.items.empty() && line.width + dots > width + 1e-9) {
        line.width -= line.items.back().glyph.advance;
        line.items.pop_back();
    }
    line.items.insert(line.items.end(), 3, dot);
    Measure(line);
}

}  // namespace

std::vector<TextLayout::Char> TextLayout::Decode(const char* text, int bytes) {
    std::vector<Char> out;
    if (!text || bytes <= 0)
        return out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    int i = 0;
    while (i < bytes && Continuation(p[i]))
        ++i;
    while (i < bytes) {
        Char c;
        c.first = i;
        int end = i + 1;
        // A character takes all continuation bytes that follow it, even too many, so a malformed
        // sequence yields one U+FFFD covering all its bytes and no byte after the first lead is
        // lost.
        while (end < bytes && Continuation(p[end]))
            ++end;
        c.count = end - i;
        const unsigned char lead = p[i];
        int need;
        char32_t code;
        if (lead < 0x80) {
            need = 1;
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            need = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 4;
            code = lead & 0x07;
        } else {
            // Bytes that cannot begin a valid sequence: C0 and C1 could only encode overlong
            // forms, and F5 upwards would pass U+10FFFF. A need of 0 never equals count, which is
            // at least 1.
            need = 0;
            code = 0;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x02 through 0x82 to 0x20AC.
        if (need == c.count) {
            for (int k = 1; k < need; ++k)
                code = (code << 6) | (p[i + k] & 0x3F);
            // Smallest code that justifies each length, indexed by need. E0 80 80 gives 0, below
            // 0x800, and is refused as overlong; surrogate codes are refused too.
            const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            if (code < least[need] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                code = 0xFFFD;
        } else {
            code = 0xFFFD;
        }
        c.code = code;
        out.push_back(c);
        i = end;
    }
    return out;
}

std::vector<TextLayout::Cluster> TextLayout::Clusters(const char* text, int bytes) {
    const std::vector<Char> chars = Decode(text, bytes);
    std::vector<Cluster> out;
    if (chars.empty())
        return out;
    // Qt finds the boundaries in UTF-16; each unit maps back to its character.
    QString units;
    std::vector<std::size_t> charOf;
    units.reserve(static_cast<qsizetype>(chars.size()));
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i].code;
        if (QChar::requiresSurrogates(c)) {
            units.append(QChar(QChar::highSurrogate(c)));
            units.append(QChar(QChar::lowSurrogate(c)));
            // Both halves of a surrogate pair map to the same character, keeping charOf as long as
            // units.
            charOf.insert(charOf.end(), 2, i);
        } else {
            units.append(QChar(static_cast<char16_t>(c)));
            charOf.push_back(i);
        }
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, units);
    std::vector<std::size_t> starts;
    // Position 0 is the first start; the finder then gives later boundaries, and the loop ends at
    // the end of the text or at -1.
    for (qsizetype p = 0; p >= 0 && p < units.size(); p = finder.toNextBoundary())
        starts.push_back(charOf[static_cast<std::size_t>(p)]);
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const Char& first = chars[starts[k]];
        // A cluster runs up to the character before the next start, and the last one to the end of
        // the text.
        const Char& last = chars[k + 1 < starts.size() ? starts[k + 1] - 1 : chars.size() - 1];
        out.push_back({first.first, last.first + last.count - first.first});
    }
    return out;
}

int DrawText(HDC dc, const char* text, int count, RECT* rect, UINT format) {
    DeviceContext* live = Live(dc);
    if (!live || !text || !rect)
        return 0;
    const std::shared_ptr<const RealizedFont> font = live->font();
    if (!font)
        return 0;
    if (count < 0)
        count = static_cast<int>(std::strlen(text));
    if (count == 0) {
        if (format & DT_CALCRECT) {
            rect->right = rect->left;
            rect->bottom = rect->top;
        }
        return 0;
    }
    const bool singleLine = format & DT_SINGLELINE;
    const double width = double(rect->right) - rect->left;
    std::vector<Line> lines =
        HardLines(*font, TextLayout::Decode(text, count), singleLine, !(format & DT_NOPREFIX));
    // Wrapping comes before the ellipsis, so only lines still too wide after it, such as one long
    // word, are shortened.
    if ((format & DT_WORDBREAK) && !singleLine) {
        std::vector<Line> wrapped;
        for (const Line& line : lines)
            Wrap(line, width, wrapped);
        lines.swap(wrapped);
    }
    if (format & DT_END_ELLIPSIS)
        for (Line& line : lines)
            Ellipsis(*font, line, width);

    const TEXTMETRIC& tm = font->metrics();
    const int lineHeight = tm.tmHeight;
    const int height = lineHeight * static_cast<int>(lines.size());
    int widest = 0;
    for (const Line& line : lines)
        widest = std::max(widest, line.pixels());
    // Measuring happens after wrapping and ellipsis, so the incoming right edge still limits the
    // lines; only then are right and bottom overwritten.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }

    int top = rect->top;
    if (singleLine && (format & DT_VCENTER))
        top = rect->top + (rect->bottom - rect->top - height) / 2;
    else if (singleLine && (format & DT_BOTTOM))
        top = rect->bottom - height;
    Marks marks;
    std::vector<double> pens;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const Line& line = lines[l];
        const int w = line.pixels();
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (rect->right - rect->left - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        const int lineTop = top + static_cast<int>(l) * lineHeight;
        pens.clear();
        double pen = x;
        for (const Item& item : line.items) {
            pens.push_back(pen);
            pen += item.glyph.advance;
        }
        AddRun(marks, font, line.items, pens, lineTop + tm.tmAscent, w, x);
        marks.cells.emplace_back(x, lineTop, w, lineHeight);
    }
    const QRect clip(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    Render(*live, *font, marks, (format & DT_NOCLIP) ? nullptr : &clip);
    return top - rect->top + height;
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT, const RECT*, const char* text, UINT count,
                const int* dx) {
    DeviceContext* live = Live(dc);
    if (!live || (!text && count > 0) || count > 0x7FFFFFFF)
        return FALSE;
    const std::shared_ptr<const RealizedFont> font = live->font();
    if (!font)
        return FALSE;
    const std::vector<TextLayout::Char> chars = TextLayout::Decode(text, int(count));
    std::vector<Item> items;
    std::vector<double> pens;
    double pen = 0;
    // Bytes skipped before the first character still have entries in dx, and these move the
    // starting pen.
    if (dx && !chars.empty())
        for (int b = 0; b < chars.front().first; ++b)
            pen += dx[b];
    for (const TextLayout::Char& c : chars) {
        items.push_back(MakeItem(*font, c.code));
        pens.push_back(pen);
        if (dx) {
            // Adds the entries of all the character's bytes, so a two-byte character with 0 and 7
            // advances by 7. These are advances, not the running extents that GetTextExtentExPoint
            // writes.
            for (int b = 0; b < c.count; ++b)
                pen += dx[c.first + b];
        } else {
            pen += items.back().glyph.advance;
        }
    }
    const double width = dx ? pen : std::round(pen);
    const TEXTMETRIC& tm = font->metrics();
    const DeviceContext::State& st = live->state();
    double left = x;
    // The full mask is compared because TA_CENTER shares a bit with TA_RIGHT, as TA_BASELINE does
    // with TA_BOTTOM below; testing single bits, or testing right first, would confuse them.
    if ((st.textAlign & TA_CENTER) == TA_CENTER)
        left -= std::floor(width / 2);
    else if (st.textAlign & TA_RIGHT)
        left -= width;
    int baseline = y + tm.tmAscent;
    if ((st.textAlign & TA_BASELINE) == TA_BASELINE)
        baseline = y;
    else if (st.textAlign & TA_BOTTOM)
        baseline = y - tm.tmDescent;
    for (double& p : pens)
        p += left;
    Marks marks;
    AddRun(marks, font, items, pens, baseline, width, left);
    marks.cells.emplace_back(int(std::lround(left)), baseline - tm.tmAscent,
                             int(std::lround(width)), tm.tmHeight);
    Render(*live, *font, marks, nullptr);
    return TRUE;
}

BOOL GetTextExtentExPoint(HDC dc, const char* text, int count, int maxExtent, int* fit, int* dx,
                          SIZE* size) {
    DeviceContext* live = Live(dc);
    if (!live || count < 0 || (!text && count > 0))
        return FALSE;
    const std::shared_ptr<const RealizedFont> font = live->font();
    if (!font)
        return FALSE;
    const std::vector<TextLayout::Char> chars = TextLayout::Decode(text, count);
    double total = 0;
    int fitting = 0;
    bool fits = true;
    // Bytes before the first character have no width: they get extent 0 and count as fitting
    // unless maxExtent is negative.
    if (dx && !chars.empty())
        std::fill(dx, dx + chars.front().first, 0);
    if (!chars.empty() && chars.front().first > 0 && maxExtent >= 0)
        fitting = chars.front().first;
    for (const TextLayout::Char& c : chars) {
        total += font->glyph(c.code).advance;
        const int extent = static_cast<int>(std::lround(total));
        if (dx)
            std::fill(dx + c.first, dx + c.first + c.count, extent);
        // Once a character does not fit, no later one counts, not even one of zero advance. The
        // loop still runs on, because dx and size cover the whole text.
        fits = fits && extent <= maxExtent;
        if (fits)
            fitting = c.first + c.count;
    }
    if (fit)
        *fit = fitting;
    if (size) {
        size->cx = static_cast<LONG>(std::lround(total));
        size->cy = font->metrics().tmHeight;
    }
    return TRUE;
}

// The limit of 0 has no effect on the size, since it only bears on fit, which is not asked for
// here.
BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* size) {
    return GetTextExtentExPoint(dc, text, count, 0, nullptr, nullptr, size);
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics) {
    DeviceContext* live = Live(dc);
    if (!live || !metrics)
        return FALSE;
    const std::shared_ptr<const RealizedFont> font = live->font();
    if (!font)
        return FALSE;
    *metrics = font->metrics();
    return TRUE;
}
