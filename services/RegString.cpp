/*
 * Splits a registry path into key and value name and keeps a cached copy of the string stored
 * there. Construction reads the registry once; later reads use the cache once a read or write has
 * succeeded, unless the object is forced to go to the registry each time. An assignment changes
 * the cache first and then writes it. The key is open only within one read or write.
 */
#include "services/RegString.h"

#include <vector>

CRegValue::CRegValue(const char* path, HKEY root) : m_root(root) {
    std::string p = path ? path : "";
    // "\Software\App\\Size" gives the key "Software\App" and the value name "Size". A path without
    // an inner backslash names a value directly under the root, and one that ends in a backslash
    // leaves the name empty, which is the key's default value.
    size_t lead = p.find_first_not_of('\\');
    p = lead == std::string::npos ? std::string() : p.substr(lead);
    size_t last = p.rfind('\\');
    if (last == std::string::npos) {
        m_valueName = p;
    } else {
        m_keyPath = p.substr(0, last);
        while (!m_keyPath.empty() && m_keyPath.back() == '\\')
            m_keyPath.pop_back();
        m_valueName = p.substr(last + 1);
    }
    size_t a = m_valueName.find_first_not_of('\\');
    size_t b = m_valueName.find_last_not_of('\\');
    m_valueName = a == std::string::npos ? std::string() : m_valueName.substr(a, b - a + 1);
}

CRegString::CRegString(const char* path, const char* defaultValue, bool force, HKEY root)
    : CRegValue(path, root), m_default(defaultValue ? defaultValue : ""), m_force(force) {
    // The result is dropped; the call is made for its effect on m_value and m_read.
    Read();
}

std::string CRegString::Read() {
    if (RegOpenKeyExA(m_root, m_keyPath.c_str(), 0, KEY_READ, &m_key) != ERROR_SUCCESS) {
        m_key = nullptr;
        // The default is returned but not cached, so m_read stays false after a failed first read
        // and the next GetValue asks the registry again.
        return m_default;
    }
    DWORD type = 0, size = 0;
    std::string result = m_default;
    if (RegQueryValueExA(m_key, m_valueName.c_str(), nullptr, &type, nullptr, &size) ==
        ERROR_SUCCESS) {
        // The first query gave only the size. The extra zero byte ends the text even when the
        // stored data has no terminator.
        std::vector<char> buf(size + 1, '\0');
        if (RegQueryValueExA(m_key, m_valueName.c_str(), nullptr, &type,
                             reinterpret_cast<BYTE*>(buf.data()), &size) == ERROR_SUCCESS) {
            m_value.assign(buf.data());  // up to the terminating zero
            m_read = true;
            result = m_value;
        }
    }
    RegCloseKey(m_key);
    m_key = nullptr;
    return result;
}

std::string CRegString::GetValue() {
    if (!m_read || m_force)
        return Read();
    return m_value;
}

CRegString& CRegString::operator=(const char* value) {
    std::string v = value ? value : "";
    // Compared with the cache, not the registry: assigning the cached text again writes nothing
    // unless forced.
    if (v == m_value && !m_force)
        return *this;
    m_value = v;
    if (RegCreateKeyExA(m_root, m_keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &m_key, nullptr) != ERROR_SUCCESS) {
        m_key = nullptr;
        return *this;
    }
    // The size includes the terminating zero, as REG_SZ data requires.
    if (RegSetValueExA(m_key, m_valueName.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(m_value.c_str()),
                       static_cast<DWORD>(m_value.size() + 1)) == ERROR_SUCCESS)
        m_read = true;
    RegCloseKey(m_key);
    m_key = nullptr;
    return *this;
}
