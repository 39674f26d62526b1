#pragma once
// The styled-text value of the project model: text, font face, size, style
// and alignment flags, colours and outline. The drawing half comes with the
// caption layer.

#include <map>
#include <string>

#include "platform/mfc/Object.h"

class MD5;

// Style and alignment flags.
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

class CStyledString : public CObject {
    DECLARE_SERIAL(CStyledString)
public:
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
