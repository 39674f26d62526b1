#include "core/model/StyledString.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "core/model/StringSet.h"
#include "platform/mfc/Archive.h"
#include "util/MD5.h"

IMPLEMENT_SERIAL(CStyledString, CObject, 0)

void CStyledString::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strText << m_strFace << m_nSize << m_nFlags << m_crText << m_nOutlineWidth
           << m_crOutline;
    } else {
        ar >> m_strText >> m_strFace >> m_nSize >> m_nFlags >> m_crText >> m_nOutlineWidth >>
            m_crOutline;
    }
}

BOOL CStyledString::GetOutline(COLORREF* colour, int* width) const {
    if (colour != nullptr)
        *colour = m_crOutline;
    if (width != nullptr)
        *width = m_nOutlineWidth;
    return m_nOutlineWidth > 0;
}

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
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return 0;
    unsigned long long magnitude = std::strtoull(p, nullptr, 0);
    if (magnitude > 0xFFFFFFFFull)
        return 0xFFFFFFFFu;
    DWORD value = static_cast<DWORD>(magnitude);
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

void CStyledString::AddToDigest(MD5& md5) const {
    md5.update(m_strText);
    md5.update(m_strFace);
    md5.update(m_nSize);
    md5.update(m_nFlags);
    md5.update(static_cast<int>(m_crText));
    md5.update(m_nOutlineWidth);
    md5.update(static_cast<int>(m_crOutline));
}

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

int CStyledString::GetCharCount() const {
    // UTF-8 is this system's multi-byte code page: count lead bytes only.
    int count = 0;
    for (unsigned char c : m_strText) {
        if ((c & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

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
        from = static_cast<std::size_t>(e) + keyword.size();
        e = set.FindNext(&k);
    }
    if (from < m_strText.size())
        result.append(m_strText, from, std::string::npos);
    return result;
}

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
