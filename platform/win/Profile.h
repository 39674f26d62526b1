#pragma once

// The application profile: sections under
// HKEY_CURRENT_USER\Software\<company>\<application>, as the class library
// keeps it once the application has set its registry key.

#include <string>

namespace pixvane::profile {

// "Talvex" and "Pixvane" unless set otherwise before first use.
void SetRegistryKey(const std::string& company, const std::string& application);
std::string ProfileKeyPath();                  // "Software\Talvex\Pixvane"
std::string SectionPath(const char* section);  // the key path of one section

}  // namespace pixvane::profile

unsigned GetProfileInt(const char* section, const char* entry, int defaultValue);
std::string GetProfileString(const char* section, const char* entry,
                             const char* defaultValue = nullptr);
bool WriteProfileInt(const char* section, const char* entry, int value);
bool WriteProfileString(const char* section, const char* entry, const char* value);
