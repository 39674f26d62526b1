#pragma once

// Ini-style text held in memory: an ordered list of keys (the bracketed
// section names), each with an ordered list of name and value pairs. Names
// compare byte for byte, so case matters; the empty name is a valid key or
// value name. A null name is taken as the empty one.

#include <string>
#include <vector>

#include "platform/win/Types.h"

class CIniFile {
public:
    CIniFile() = default;
    virtual ~CIniFile() = default;

    // Reads length bytes of text; the buffer is only read. Every line becomes
    // a key, a pair, a comment ('#') or nothing, so this never fails.
    BOOL ParseBuffer(const char* data, int length);

    int GetKeyCount() const { return static_cast<int>(m_keys.size()); }
    // Null when i is out of range.
    const char* GetKeyName(int i) const;
    // -1 when no key has that name.
    int NumValues(const char* key) const;
    // Null when i or j is out of range.
    const char* GetValueName(int i, int j) const;
    int FindKey(const char* name) const;
    int FindValue(int keyIndex, const char* name) const;
    // Empty when the key or the name is missing; the error text then says which.
    std::string GetValue(const char* key, const char* name);
    // Replaces the value of an existing name in place; with create, a missing
    // key or name is appended first. FALSE when something is missing without it.
    BOOL SetValue(const char* key, const char* name, const char* value, BOOL create);

    // The message of the last failed GetValue; a later success leaves it.
    const std::string& GetError() const { return m_error; }

    struct key {
        std::vector<std::string> values;
        std::vector<std::string> names;  // names[j] belongs to values[j]
    };

private:
    std::vector<key> m_keys;
    std::vector<std::string> m_keyNames;  // m_keyNames[i] names m_keys[i]
    std::string m_error;
};
