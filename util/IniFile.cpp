/*
 * Turns ini text into ordered keys and pairs and looks them up by linear search. ParseBuffer walks
 * the lines, remembers the current section and stores each pair through SetValue, so parsing and
 * direct edits follow the same rules for duplicates. Parsing adds to what is already held and
 * clears nothing.
 */
#include "util/IniFile.h"

#include <string_view>

namespace {

// A string_view or string built from a null pointer is undefined behaviour, so names and values
// pass through here first.
const char* OrEmpty(const char* s) {
    return s != nullptr ? s : "";
}

std::string_view Trim(std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const std::size_t first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

BOOL CIniFile::ParseBuffer(const char* data, int length) {
    if (data == nullptr || length <= 0)
        return TRUE;
    const std::string_view text(data, static_cast<std::size_t>(length));
    std::string current;  // lines before the first key line belong to the empty key
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        // Trimming also drops the '\r' of CRLF text. It works on the whole line, so spaces around
        // '=' stay: "a = b" gives the name "a " and the value " b".
        const std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            // All leading '[' and trailing ']' are stripped, so "[[x]]" names the key x. For "[]"
            // first is 1 and last is 0, which selects the empty name.
            const std::size_t first = line.find_first_not_of('[');
            const std::size_t last = line.find_last_not_of(']');
            current =
                first == std::string_view::npos || last == std::string_view::npos || last < first
                    ? std::string()
                    : std::string(line.substr(first, last - first + 1));
            // A header by itself adds no key; the key appears with its first pair.
            continue;
        }
        // The first '=' splits, so "a=b=c" stores "b=c" under a.
        const std::size_t eq = line.find('=');
        std::string name, value;
        if (eq == std::string_view::npos) {
            value = std::string(line.substr(1));
        } else {
            name = std::string(line.substr(0, eq));
            value = std::string(line.substr(eq + 1));
        }
        // A repeated section continues the earlier key, and a repeated name keeps its place but
        // takes the later value.
        SetValue(current.c_str(), name.c_str(), value.c_str(), TRUE);
    }
    return TRUE;
}

const char* CIniFile::GetKeyName(int i) const {
    if (i < 0 || i >= GetKeyCount())
        return nullptr;
    // The pointer refers to the stored string, so a SetValue that appends a key can invalidate it.
    return m_keyNames[static_cast<std::size_t>(i)].c_str();
}

int CIniFile::NumValues(const char* key) const {
    const int i = FindKey(key);
    return i < 0 ? -1 : static_cast<int>(m_keys[static_cast<std::size_t>(i)].names.size());
}

const char* CIniFile::GetValueName(int i, int j) const {
    if (i < 0 || i >= GetKeyCount())
        return nullptr;
    const key& k = m_keys[static_cast<std::size_t>(i)];
    if (j < 0 || j >= static_cast<int>(k.names.size()))
        return nullptr;
    return k.names[static_cast<std::size_t>(j)].c_str();
}

int CIniFile::FindKey(const char* name) const {
    const std::string_view wanted = OrEmpty(name);
    for (std::size_t i = 0; i < m_keyNames.size(); ++i)
        if (m_keyNames[i] == wanted)
            return static_cast<int>(i);
    return -1;
}

int CIniFile::FindValue(int keyIndex, const char* name) const {
    if (keyIndex < 0 || keyIndex >= GetKeyCount())
        return -1;
    const std::string_view wanted = OrEmpty(name);
    const key& k = m_keys[static_cast<std::size_t>(keyIndex)];
    for (std::size_t j = 0; j < k.names.size(); ++j)
        if (k.names[j] == wanted)
            return static_cast<int>(j);
    return -1;
}

std::string CIniFile::GetValue(const char* key, const char* name) {
    const int i = FindKey(key);
    if (i < 0) {
        m_error = "Unable to locate specified key.";
        return {};
    }
    const int j = FindValue(i, name);
    if (j < 0) {
        m_error = "Unable to locate specified value.";
        return {};
    }
    return m_keys[static_cast<std::size_t>(i)].values[static_cast<std::size_t>(j)];
}

BOOL CIniFile::SetValue(const char* key, const char* name, const char* value, BOOL create) {
    int i = FindKey(key);
    if (i < 0) {
        if (!create)
            return FALSE;
        // Both vectors grow together, which keeps one index valid for a key's name and its
        // contents.
        m_keyNames.emplace_back(OrEmpty(key));
        m_keys.emplace_back();
        i = GetKeyCount() - 1;
    }
    // Bound only after the append above, because growing m_keys may move its elements and leave an
    // earlier reference dangling.
    CIniFile::key& k = m_keys[static_cast<std::size_t>(i)];
    int j = FindValue(i, name);
    if (j < 0) {
        if (!create)
            return FALSE;
        k.names.emplace_back(OrEmpty(name));
        k.values.emplace_back();
        j = static_cast<int>(k.names.size()) - 1;
    }
    k.values[static_cast<std::size_t>(j)] = OrEmpty(value);
    return TRUE;
}
