#pragma once

// Case folding of ASCII letters only, whatever the process locale says: names
// of files, keys and formats compare the same in every locale (the C
// library's tolower and strcasecmp follow LC_CTYPE, which the Qt application
// takes from the environment). Other bytes, UTF-8 sequences included, are
// left as they are.

#include <string>
#include <string_view>

namespace pixvane::ascii {

constexpr char ToLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char ToUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string Lower(std::string s) {
    for (char& c : s)
        c = ToLower(c);
    return s;
}

constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ToLower(a[i]) != ToLower(b[i]))
            return false;
    return true;
}

}  // namespace pixvane::ascii
