#pragma once
// The styled-text value of the project model: text, font face, size, style
// and alignment flags, colours and outline, and its drawing through GDI into
// device contexts and DIB sections.

#include <map>
#include <string>

#include "platform/gdi/GdiObject.h"
#include "platform/mfc/Object.h"

class MD5;
class FontObject;
class BitmapObject;
using HFONT = FontObject*;
using HBITMAP = BitmapObject*;

class CStyledString : public CObject {
    DECLARE_SERIAL(CStyledString)
public:
    // Style and alignment flags; in the class, clear of the static control's
    // SS_ styles.
    enum : int {
        SS_BOLD = 0x02,
        SS_ITALIC = 0x04,
        SS_UNDERLINE = 0x08,
        SS_HMASK = 0x70,
        SS_LEFT = 0x10,
        SS_CENTER = 0x20,
        SS_RIGHT = 0x40,
        SS_VMASK = 0x380,
        SS_TOP = 0x80,
        SS_MIDDLE = 0x100,
        SS_BOTTOM = 0x200,
    };

    CStyledString() = default;
    CStyledString(const CStyledString&) = default;
    CStyledString& operator=(const CStyledString&) = default;
    ~CStyledString() override = default;

    void Serialize(CArchive& ar) override;

    // Slots that subtitles override so that they share the project colours.
    virtual COLORREF GetTextColor() const { return m_crText; }
    virtual void SetTextColor(COLORREF colour) { m_crText = colour; }
    virtual BOOL GetOutline(COLORREF* colour, int* width) const;
    virtual void SetOutlineWidth(int width) { m_nOutlineWidth = width; }
    virtual void SetOutlineColor(COLORREF colour) { m_crOutline = colour; }

    const std::string& GetText() const { return m_strText; }
    void SetText(const char* text) { m_strText = text != nullptr ? text : ""; }
    void SetText(const std::string& text) { m_strText = text; }
    const std::string& GetFace() const { return m_strFace; }
    void SetFace(const std::string& face) { m_strFace = face; }
    int GetSize() const { return m_nSize; }
    void SetSize(int size) { m_nSize = size; }
    int GetFlags() const { return m_nFlags; }
    void SetFlags(int flags) { m_nFlags = flags; }

    void Reset() { *this = CStyledString(); }
    // Everything but the text: face, flags, size, colour and outline.
    void CopyStyleFrom(const CStyledString& from);

    std::string GetFontKey() const;
    // Reads a key made by GetFontKey; FALSE with nothing changed unless it
    // has six comma-terminated fields. The text is never touched.
    BOOL SetFontKey(const char* key);

    void AddToDigest(MD5& md5) const;

    unsigned GetLineCount() const;
    int GetCharCount() const;

    // The text with every keyword of the map replaced by its value; the
    // shortest keyword wins at a position and replacements are not searched.
    std::string ExpandKeywords(const std::map<std::string, std::string>& map) const;

    // Drawing. Sizes are points at the screen's 96 dots per inch; a size of
    // 0 means the string's own. The drawing reads the colour and outline
    // members, never the virtual accessors.

    // The font of the style (the stock variable-pitch font for an empty
    // face); the caller deletes it.
    HFONT CreateFont(BOOL antialiased, int size) const;
    // Measures the text, places its box in rect by the alignment flags and
    // writes the box back; with draw set also draws it there, an outline
    // under the letters when the outline width is above 0.
    void DrawOnDC(HDC dc, RECT* rect, BOOL draw, BOOL antialiased, int size) const;
    // The text's box around the anchor (0, 0) by the alignment flags, at
    // least 1 x 1; measured on dc or, when null, on a memory DC of its own.
    void CalcRect(RECT* out, HDC dc, BOOL antialiased, int size) const;
    // Draws the text aligned in that rectangle of the bitmap.
    void DrawInRect(HBITMAP bitmap, const RECT* rect, BOOL antialiased) const;
    // Draws the whole text from the top of the bitmap, margin + outlineWidth
    // in from the sides and outlineWidth down; with outline set, filled in
    // the text colour and stroked outlineWidth wide in the outline colour.
    // TRUE when something was drawn.
    BOOL DrawInBitmap(HBITMAP bitmap, int margin, BOOL antialiased, int outlineWidth,
                      BOOL outline) const;
    // Draws the text's characters in a row of cells, each its advance plus
    // 2 x (margin + outlineWidth) wide with the glyph margin + outlineWidth
    // in, and reports the advances of the first maxCount characters. The
    // outline is stroked outlineWidth wide, as the whole-text drawing does.
    BOOL DrawCharsInBitmap(HBITMAP bitmap, int* advances, int maxCount, int margin,
                           BOOL antialiased, int outlineWidth, BOOL outline) const;
    // Changes the size so that the text's measured height scales by factor;
    // FALSE, with the size kept, when it would settle below 6 points.
    BOOL ScaleFontSize(double factor, HDC dc);

    bool operator==(const CStyledString& o) const {
        return m_strText == o.m_strText && m_strFace == o.m_strFace && m_nSize == o.m_nSize &&
               m_nFlags == o.m_nFlags && m_crText == o.m_crText &&
               m_nOutlineWidth == o.m_nOutlineWidth && m_crOutline == o.m_crOutline;
    }

protected:
    std::string m_strText;
    std::string m_strFace = "Arial";
    int m_nSize = 12;
    int m_nFlags = SS_BOTTOM | SS_CENTER;
    COLORREF m_crText = 0x000000;
    int m_nOutlineWidth = 0;
    COLORREF m_crOutline = 0xFFFFFF;
};

// Same class identity and slots as CStyledString; only its own destructor.
class CStyledString2 : public CStyledString {
public:
    using CStyledString::CStyledString;
    ~CStyledString2() override = default;
};

// line = the text up to the first CR or LF. Null when there is no break, or
// when a one-character break ends the text; otherwise the text after the
// break (a CR LF or LF CR pair is one break).
const char* SplitFirstLine(const char* text, std::string& line);
