/*
 * Holds a text with its font, colours and outline, and measures, draws, stores and rescales it.
 * Drawing starts in CreateFont, whose result the caller must release. DrawOnDC does the measuring
 * and aligning for both CalcRect and DrawInRect, while DrawInBitmap and DrawCharsInBitmap draw
 * through a BitmapDC that owns the font and undoes its selections. ScaleFontSize searches for a
 * size by measuring repeatedly with CalcRect. The font key functions turn the style, without the
 * text, into one string and back.
 */
#include "core/model/StyledString.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "core/model/StringSet.h"
#include "platform/gdi/TextLayout.h"
#include "platform/mfc/Archive.h"
#include "util/MD5.h"

IMPLEMENT_SERIAL(CStyledString, CObject, 0)

void CStyledString::Serialize(CArchive& ar) {
    // Both branches must name the same fields in the same order, because an MFC archive stores
    // bare values without names.
    if (ar.IsStoring()) {
        ar << m_strText << m_strFace << m_nSize << m_nFlags << m_crText << m_nOutlineWidth
           << m_crOutline;
    } else {
        ar >> m_strText >> m_strFace >> m_nSize >> m_nFlags >> m_crText >> m_nOutlineWidth >>
            m_crOutline;
    }
}

// Either pointer may be null. The colour and width are filled in even when the result is FALSE,
// which only says that the width is not positive.
BOOL CStyledString::GetOutline(COLORREF* colour, int* width) const {
    if (colour != nullptr)
        *colour = m_crOutline;
    if (width != nullptr)
        *width = m_nOutlineWidth;
    return m_nOutlineWidth > 0;
}

// Joins the face and five numbers, each followed by a comma: Arial at size 12 with all else zero
// gives "Arial,12,0,0,0,0,". The last comma matters, since SetFontKey accepts only fields that a
// comma ends.
std::string CStyledString::GetFontKey() const {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, ",%u,%u,%u,%d,%u,", static_cast<unsigned>(m_nSize),
                  static_cast<unsigned>(m_nFlags), static_cast<unsigned>(m_crText), m_nOutlineWidth,
                  static_cast<unsigned>(m_crOutline));
    return m_strFace + numbers;
}

namespace {

// An unsigned number with automatic base, as the C library reads it into a
// 32-bit value: overflow saturates, a leading '-' negates modulo 2^32, and a
// field without digits gives 0.
DWORD ParseKeyNumber(const std::string& field) {
    const char* p = field.c_str();
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Requiring a digit here stops strtoull from accepting a second sign or more blanks of its
    // own. Base 0 then reads "0x10" as 16 and "010" as 8.
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return 0;
    unsigned long long magnitude = std::strtoull(p, nullptr, 0);
    if (magnitude > 0xFFFFFFFFull)
        return 0xFFFFFFFFu;
    DWORD value = static_cast<DWORD>(magnitude);
    // Negation in unsigned arithmetic lets a negative width survive the key: "-1" becomes
    // 0xFFFFFFFF, which the cast to int in SetFontKey turns back into -1.
    return negative ? static_cast<DWORD>(0u - value) : value;
}

}  // namespace

BOOL CStyledString::SetFontKey(const char* key) {
    if (key == nullptr)
        return FALSE;
    std::string text(key);
    std::string fields[6];
    int found = 0;
    std::size_t pos = 0;
    while (found < 6 && pos < text.size()) {
        std::size_t comma = text.find(',', pos);
        if (comma == std::string::npos)
            break;
        fields[found++] = text.substr(pos, comma - pos);
        pos = comma + 1;
    }
    // Nothing is assigned until all six fields are found, so a malformed key leaves the style as
    // it was. Anything after the sixth comma is ignored.
    if (found != 6)
        return FALSE;
    m_strFace = fields[0];
    m_nSize = static_cast<int>(ParseKeyNumber(fields[1]));
    m_nFlags = static_cast<int>(ParseKeyNumber(fields[2]));
    m_crText = ParseKeyNumber(fields[3]);
    m_nOutlineWidth = static_cast<int>(ParseKeyNumber(fields[4]));
    m_crOutline = ParseKeyNumber(fields[5]);
    return TRUE;
}

// The digest depends on the order of these updates, so reordering them changes the result for an
// unchanged string.
void CStyledString::AddToDigest(MD5& md5) const {
    md5.update(m_strText);
    md5.update(m_strFace);
    md5.update(m_nSize);
    md5.update(m_nFlags);
    md5.update(static_cast<int>(m_crText));
    md5.update(m_nOutlineWidth);
    md5.update(static_cast<int>(m_crOutline));
}

// An empty text counts as one line. Two different break characters in a row are one break, two
// equal ones are two: "a\r\n\r\nb" gives 3 lines, and so does "a\n\nb".
unsigned CStyledString::GetLineCount() const {
    unsigned lines = 1;
    const std::string& t = m_strText;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c != '\r' && c != '\n')
            continue;
        ++lines;
        if (i + 1 < t.size() && (t[i + 1] == '\r' || t[i + 1] == '\n') && t[i + 1] != c)
            ++i;
    }
    return lines;
}

// DrawCharsInBitmap uses the same clusters as its cells, up to its byte limit.
int CStyledString::GetCharCount() const {
    // What a reader sees as one character: a letter and its combining marks,
    // an emoji and its modifier, a flag, each one cell of a character effect.
    return static_cast<int>(
        TextLayout::Clusters(m_strText.data(), static_cast<int>(m_strText.size())).size());
}

// Copies the text between hits and puts the mapped value in place of each keyword. The search runs
// over the original text, so keywords inside an inserted value are not expanded again. An empty
// key has no path in the set and never matches.
std::string CStyledString::ExpandKeywords(const std::map<std::string, std::string>& map) const {
    CStringSet set(64);
    for (const auto& entry : map)
        set.Add(entry.first);
    std::string result;
    std::size_t from = 0;
    int k = -1;
    int e = set.FindFirst(m_strText, &k);
    while (e >= 0) {
        result.append(m_strText, from, static_cast<std::size_t>(e) - from);
        const std::string& keyword = set.GetAt(k);
        auto it = map.find(keyword);
        if (it != map.end())
            result += it->second;
        // FindNext resumes behind the whole keyword, so the next hit cannot start before this
        // position and the length passed to append cannot go negative.
        from = static_cast<std::size_t>(e) + keyword.size();
        e = set.FindNext(&k);
    }
    if (from < m_strText.size())
        result.append(m_strText, from, std::string::npos);
    return result;
}

// Returns a pointer into the caller's text where the next line starts, or null when nothing
// follows, so the text must outlive the result. A repeated break character is left in place and
// yields an empty line next: "a\n\nb" gives "a" and a rest of "\nb".
const char* SplitFirstLine(const char* text, std::string& line) {
    line.clear();
    if (text == nullptr)
        return nullptr;
    const char* p = text;
    while (*p != '\0' && *p != '\r' && *p != '\n')
        ++p;
    line.assign(text, static_cast<std::size_t>(p - text));
    if (*p == '\0')
        return nullptr;
    char first = *p++;
    if ((*p == '\r' || *p == '\n') && *p != first)
        return p + 1;
    return *p == '\0' ? nullptr : p;
}

// ---- drawing ----

namespace {

// The face name reaches the font cut to 31 bytes, at a character boundary.
void CopyFaceName(const std::string& face, char (&out)[LF_FACESIZE]) {
    std::size_t n = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
    // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves back while the
    // first dropped byte is one. If a two-byte character occupies bytes 30 and 31, n falls from 31
    // to 30 and the whole character goes.
    while (n > 0 && n < face.size() && (static_cast<unsigned char>(face[n]) & 0xC0) == 0x80)
        --n;
    std::memset(out, 0, LF_FACESIZE);
    std::memcpy(out, face.data(), n);
}

// DrawText's horizontal alignment for the flags: right for right, none for
// left, centred for anything else.
UINT HorizontalFormat(int flags) {
    const int h = flags & CStyledString::SS_HMASK;
    if (h == CStyledString::SS_RIGHT)
        return DT_RIGHT;
    return h == CStyledString::SS_LEFT ? 0 : DT_CENTER;
}

// A memory DC for drawing into a bitmap with the string's own font, saved so
// that one RestoreDC undoes the selections.
class BitmapDC {
public:
    // Takes ownership of the font, even when a later step fails. The state is saved before
    // anything is selected, so that the destructor's restore also deselects the bitmap. Callers
    // must check ok() before drawing.
    BitmapDC(HBITMAP bitmap, HFONT font, COLORREF text) : m_font(font) {
        m_dc = CreateCompatibleDC(nullptr);
        m_level = SaveDC(m_dc);
        BITMAP bm{};
        m_ok = m_level > 0 && SelectObject(m_dc, bitmap) != nullptr &&
               SelectObject(m_dc, font) != nullptr &&
               GetObject(bitmap, sizeof bm, &bm) == static_cast<int>(sizeof bm);
        m_width = bm.bmWidth;
        m_height = bm.bmHeight;
        SetTextColor(m_dc, text);
        SetBkMode(m_dc, TRANSPARENT);
    }
    ~BitmapDC() {
        // Restoring comes first because GDI does not delete a pen, brush or font properly while a
        // DC has it selected. The font may be the stock one, for which DeleteObject does nothing.
        RestoreDC(m_dc, m_level);
        if (m_brush)
            DeleteObject(m_brush);
        if (m_pen)
            DeleteObject(m_pen);
        DeleteObject(m_font);
        DeleteDC(m_dc);
        // GDI may batch drawing calls; flushing completes them before a caller reads the bitmap's
        // bits directly.
        GdiFlush();
    }
    BitmapDC(const BitmapDC&) = delete;
    BitmapDC& operator=(const BitmapDC&) = delete;

    bool ok() const { return m_ok; }
    HDC dc() const { return m_dc; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Fills the recorded path in fill and strokes it penWidth wide in stroke.
    void StrokeAndFill(COLORREF fill, int penWidth, COLORREF stroke) {
        // The brush and pen stay selected until the destructor, so they are kept in members rather
        // than deleted here. Call this once per object, since each call overwrites both handles.
        m_brush = CreateSolidBrush(fill);
        m_pen = CreatePen(PS_SOLID, penWidth, stroke);
        SelectObject(m_dc, m_brush);
        SelectObject(m_dc, m_pen);
        StrokeAndFillPath(m_dc);
    }

private:
    HDC m_dc = nullptr;
    HFONT m_font;
    HBRUSH m_brush = nullptr;
    HPEN m_pen = nullptr;
    int m_level = 0;
    bool m_ok = false;
    int m_width = 0, m_height = 0;
};

// Sizes beyond this measure as this; the font's cell stops growing long before.
constexpr std::uint32_t kMaxScaledSize = 65535;

std::uint32_t ToSize(double v) {
    // Written as a negation so that NaN also gives 0, along with zero and negative values.
    // Converting those or an oversized double to an unsigned integer would be undefined.
    if (!(v > 0))
        return 0;
    return v >= kMaxScaledSize ? kMaxScaledSize : static_cast<std::uint32_t>(v);
}

}  // namespace

// A size of 0 means the string's own. An empty face or a failed creation yields the stock font, so
// callers get a font to select and can pass it to DeleteObject in every case.
HFONT CStyledString::CreateFont(BOOL antialiased, int size) const {
    if (size == 0)
        size = m_nSize;
    auto* stock = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
    if (m_strFace.empty())
        return stock;
    LOGFONT lf{};
    // A positive height: the font's cell, at the screen's resolution.
    lf.lfHeight = MulDiv(size, kGdiDpi, 72);
    lf.lfWeight = (m_nFlags & CStyledString::SS_BOLD) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (m_nFlags & CStyledString::SS_ITALIC) ? 1 : 0;
    lf.lfUnderline = (m_nFlags & CStyledString::SS_UNDERLINE) ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = antialiased ? ANTIALIASED_QUALITY : NONANTIALIASED_QUALITY;
    CopyFaceName(m_strFace, lf.lfFaceName);
    HFONT font = CreateFontIndirect(&lf);
    return font ? font : stock;
}

// Measures the text, moves the measured box inside *rect according to the alignment flags, and
// writes the box back to *rect, whether or not it draws. Text breaks only at its own line breaks,
// as no word wrapping is requested.
void CStyledString::DrawOnDC(HDC dc, RECT* rect, BOOL draw, BOOL antialiased, int size) const {
    if (!rect)
        return;
    HFONT font = CreateFont(antialiased, size);
    HGDIOBJ oldFont = SelectObject(dc, font);
    if (!oldFont) {
        DeleteObject(font);
        return;
    }
    const COLORREF oldColour = ::SetTextColor(dc, m_crText);
    // Transparent mode also matters for the outline: with an opaque background, a path records the
    // area around the letters instead of their shapes.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const UINT format = DT_NOPREFIX | DT_NOCLIP | DT_CALCRECT | HorizontalFormat(m_nFlags);

    RECT box = *rect;
    DrawText(dc, m_strText.c_str(), -1, &box, format);
    int dx = 0, dy = 0;
    switch (m_nFlags & CStyledString::SS_HMASK) {
        case CStyledString::SS_CENTER:
            // For a rectangle of 0,0,200,100 and a box measured as 80 by 20, centre and middle
            // give dx = (200 - 80) / 2 = 60 and dy = (100 - 20) / 2 = 40, so the text lands at
            // 60,40,140,60.
            dx = (rect->right - box.right) / 2;
            break;
        case CStyledString::SS_RIGHT:
            dx = rect->right - box.right;
            break;
    }
    switch (m_nFlags & CStyledString::SS_VMASK) {
        case CStyledString::SS_MIDDLE:
            dy = (rect->bottom - box.bottom) / 2;
            break;
        case CStyledString::SS_BOTTOM:
            dy = rect->bottom - box.bottom;
            break;
    }
    box.left += dx;
    box.right += dx;
    box.top += dy;
    box.bottom += dy;
    *rect = box;

    if (draw) {
        // The rectangle is now the tight box, so the horizontal flag only aligns shorter lines
        // against the longest one.
        const UINT drawFormat = format & ~DT_CALCRECT;
        if (m_nOutlineWidth > 0) {
            // The outline is the text's shape filled and stroked in the
            // outline colour; the letters go on top.
            const int level = SaveDC(dc);
            BeginPath(dc);
            DrawText(dc, m_strText.c_str(), -1, rect, drawFormat);
            EndPath(dc);
            HBRUSH brush = CreateSolidBrush(m_crOutline);
            // The pen is centred on the letter's edge, so a width of 4 reaches 2 outwards and 2
            // inwards. Drawing the text again covers the inner half and keeps the letters at full
            // weight.
            HPEN pen = CreatePen(PS_SOLID, m_nOutlineWidth, m_crOutline);
            SelectObject(dc, brush);
            SelectObject(dc, pen);
            StrokeAndFillPath(dc);
            DrawText(dc, m_strText.c_str(), -1, rect, drawFormat);
            // Deselects the pen and brush, which must happen before they are deleted.
            RestoreDC(dc, level);
            DeleteObject(pen);
            DeleteObject(brush);
        } else {
            DrawText(dc, m_strText.c_str(), -1, rect, drawFormat);
        }
    }
    SetBkMode(dc, oldMode);
    ::SetTextColor(dc, oldColour);
    // The old font goes back in first, so that the created one is no longer selected when it is
    // deleted.
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

// Only the width and height of the result are meaningful. Alignment works against an empty
// rectangle at the origin, so text 80 wide comes back as 0 to 80 when left-aligned, -40 to 40 when
// centred and -80 to 0 when right-aligned. Each side is at least 1, even for an empty text.
void CStyledString::CalcRect(RECT* out, HDC dc, BOOL antialiased, int size) const {
    if (!out)
        return;
    *out = RECT{0, 0, 0, 0};
    if (!m_strText.empty()) {
        HDC own = dc ? nullptr : CreateCompatibleDC(nullptr);
        DrawOnDC(dc ? dc : own, out, FALSE, antialiased, size);
        if (own)
            DeleteDC(own);
    }
    if (out->right == out->left)
        out->right = out->left + 1;
    if (out->bottom == out->top)
        out->bottom = out->top + 1;
}

void CStyledString::DrawInRect(HBITMAP bitmap, const RECT* rect, BOOL antialiased) const {
    if (m_strText.empty() || !rect)
        return;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    if (old) {
        // DrawOnDC overwrites its rectangle with the text's box, so it works on a copy.
        RECT place = *rect;
        DrawOnDC(dc, &place, TRUE, antialiased, 0);
        // A bitmap can be selected into only one DC at a time, so it is released before the DC
        // goes.
        SelectObject(dc, old);
    }
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    GdiFlush();
}

// Starts the text at the top whatever the vertical flags say. The outlineWidth argument is used
// instead of the string's own width, and it insets the text even when outline is FALSE. Returns
// FALSE when the bitmap cannot be prepared or DrawText reports no height.
BOOL CStyledString::DrawInBitmap(HBITMAP bitmap, int margin, BOOL antialiased, int outlineWidth,
                                 BOOL outline) const {
    BitmapDC b(bitmap, CreateFont(antialiased, 0), m_crText);
    if (!b.ok())
        return FALSE;
    const UINT format = DT_NOPREFIX | DT_NOCLIP | HorizontalFormat(m_nFlags);
    // A bitmap of 200 by 50 with margin 5 and outlineWidth 2 leaves the rectangle 7,2,193,48.
    RECT rect{margin + outlineWidth, outlineWidth, b.width() - margin - outlineWidth,
              b.height() - outlineWidth};
    int height;
    if (outline && outlineWidth > 0) {
        BeginPath(b.dc());
        height = DrawText(b.dc(), m_strText.c_str(), -1, &rect, format);
        EndPath(b.dc());
        b.StrokeAndFill(m_crText, outlineWidth, m_crOutline);
    } else {
        height = DrawText(b.dc(), m_strText.c_str(), -1, &rect, format);
    }
    return height > 0;
}

BOOL CStyledString::DrawCharsInBitmap(HBITMAP bitmap, int* advances, int maxCount, int margin,
                                      BOOL antialiased, int outlineWidth, BOOL outline) const {
    // The whole text in one ExtTextOut whose spacing array gives every
    // character a cell of its own.
    constexpr int kMaxBytes = 8192;
    BitmapDC b(bitmap, CreateFont(antialiased, 0), m_crText);
    if (!b.ok())
        return FALSE;
    const int n = static_cast<int>(std::min<std::size_t>(m_strText.size(), kMaxBytes));
    // At least one element, so that data() points at real storage for an empty text too.
    std::vector<int> running(static_cast<std::size_t>(std::max(n, 1)));
    SIZE extent{};
    // Fills running with cumulative widths: running[i] is the extent of the text up to and
    // including byte i.
    if (!GetTextExtentExPoint(b.dc(), m_strText.c_str(), n, 0, nullptr, running.data(), &extent))
        return FALSE;
    // With margin 1 and outlineWidth 2 the extra is 6. Clusters 10 and 8 wide then get spacings of
    // 16 and 14, and since drawing starts at x = 3, each has 3 pixels free on both sides of its
    // cell.
    const int cellExtra = 2 * (margin + outlineWidth);
    // There are never more clusters than bytes, so n bounds the count. Entries past the last
    // cluster are left untouched.
    const int reported = advances ? std::min(maxCount, n) : 0;
    // A cell per grapheme cluster: inside it the marks and modifiers keep the
    // places the whole text gives them over their base, and the cell's extra
    // space comes after its last byte.
    std::vector<int> spacing(running.size(), 0);
    int prev = 0, k = 0;
    for (const TextLayout::Cluster& c : TextLayout::Clusters(m_strText.c_str(), n)) {
        const int last = c.first + c.count - 1;
        int before = prev;
        for (int i = c.first; i <= last; ++i) {
            spacing[std::size_t(i)] = running[std::size_t(i)] - before;
            before = running[std::size_t(i)];
        }
        spacing[std::size_t(last)] += cellExtra;
        // The reported advance is the cluster's bare width, without cellExtra, so a caller
        // locating the cells must add 2 * (margin + outlineWidth) to each.
        if (k < reported)
            advances[k] = running[std::size_t(last)] - prev;
        ++k;
        prev = running[std::size_t(last)];
    }
    const bool path = outline && outlineWidth > 0;
    if (path)
        BeginPath(b.dc());
    const BOOL drawn = ExtTextOut(b.dc(), margin + outlineWidth, outlineWidth, 0, nullptr,
                                  m_strText.c_str(), static_cast<UINT>(n), spacing.data());
    if (path) {
        EndPath(b.dc());
        // The width the whole text takes, so a caption drawn character by
        // character looks the same as when it is drawn whole.
        b.StrokeAndFill(m_crText, outlineWidth, m_crOutline);
    }
    return drawn;
}

// Looks for the size whose measured height is factor times the present one, since rounding keeps
// height from being strictly proportional to size. Returns FALSE, with the size unchanged, when
// the outcome is below 6.
BOOL CStyledString::ScaleFontSize(double factor, HDC dc) {
    // Sizes are tried until one comes up again; the cap only guards
    // against a measure that never settles.
    constexpr int kMaxTries = 64;
    // An empty text measures one pixel at every size, which would drive the
    // size up without end: it is measured as a blank.
    const bool empty = m_strText.empty();
    if (empty)
        m_strText = " ";
    HDC own = dc ? nullptr : CreateCompatibleDC(nullptr);
    HDC use = dc ? dc : own;
    auto height = [&](std::uint32_t size) {
        RECT box;
        CalcRect(&box, use, FALSE, static_cast<int>(size));
        return std::max(1, static_cast<int>(box.bottom - box.top));
    };
    // Size 0 makes CreateFont use the current size, so this is the present height times the
    // factor.
    const double target = height(0) * factor;
    std::set<std::uint32_t> tried{static_cast<std::uint32_t>(m_nSize)};
    std::uint32_t s = ToSize(std::trunc(factor * m_nSize + 0.5));
    for (int i = 0; i < kMaxTries && !tried.count(s); ++i) {
        tried.insert(s);
        // Corrects the size by the ratio of wanted to measured height. From size 20, height 24 and
        // factor 1.5, the target is 36 and the first try 30; if that measures 34, the next is 36 /
        // 34 * 30, rounded to 32. If 32 measures 36, it comes up again and the search ends.
        s = ToSize(std::trunc(target / height(s) * s + 0.5));
    }
    if (own)
        DeleteDC(own);
    // The substitute blank must be removed before either return, or it would stay as the string's
    // text.
    if (empty)
        m_strText.clear();
    if (s < 6)
        return FALSE;
    m_nSize = static_cast<int>(s);
    return TRUE;
}

// Copies the style but not the text. It goes through the accessors rather than the fields so that
// a class overriding them, as the slide's subtitle does for its colours, supplies or receives the
// values its own way.
void CStyledString::CopyStyleFrom(const CStyledString& from) {
    SetFace(from.GetFace());
    SetFlags(from.GetFlags());
    SetSize(from.GetSize());
    SetTextColor(from.GetTextColor());
    COLORREF outline = 0;
    int width = 0;
    from.GetOutline(&outline, &width);
    SetOutlineWidth(width);
    SetOutlineColor(outline);
}
