#pragma once

// A registry value named by one path ("key\path\value") under a root key, and
// a string bound to such a value with a cached copy.

#include <string>

#include "platform/win/Registry.h"

class CRegValue {
public:
    CRegValue(const char* path, HKEY root);

    const std::string& GetKeyPath() const { return m_keyPath; }
    const std::string& GetValueName() const { return m_valueName; }

protected:
    HKEY m_root;
    HKEY m_key = nullptr;  // while open
    std::string m_valueName;
    std::string m_keyPath;
};

class CRegString : public CRegValue {
public:
    CRegString(const char* path, const char* defaultValue, bool force = false,
               HKEY root = HKEY_CURRENT_USER);

    std::string GetValue();
    operator std::string() { return GetValue(); }
    CRegString& operator=(const char* value);

    // Whether the cache holds what the registry holds.
    bool IsRead() const { return m_read; }

private:
    std::string Read();

    std::string m_value;
    std::string m_default;
    bool m_read = false;
    bool m_force;
};
