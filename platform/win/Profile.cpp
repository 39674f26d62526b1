/*
 * Reads and writes application settings as registry values under HKEY_CURRENT_USER, with one key
 * for each section. A call builds the section's path from the company and application names, then
 * passes it with the entry name to the registry helpers. A mutex guards the two names, as
 * SetRegistryKey may change them while another thread builds a path. A read that fails gives the
 * caller's default.
 */
#include "platform/win/Profile.h"

#include <mutex>

#include "platform/win/Registry.h"

namespace pixvane::profile {
namespace {

std::mutex g_mutex;
std::string g_company = "Talvex";
std::string g_application = "Pixvane";

}  // namespace

// A null or empty section stands for the profile key itself.
std::string SectionPath(const char* section) {
    std::string path = ProfileKeyPath();
    if (section && *section) {
        path += '\\';
        path += section;
    }
    return path;
}

void SetRegistryKey(const std::string& company, const std::string& application) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_company = company;
    g_application = application;
}

std::string ProfileKeyPath() {
    // Both names are read under one lock, so a path never mixes an old company with a new
    // application.
    std::lock_guard<std::mutex> lock(g_mutex);
    return "Software\\" + g_company + "\\" + g_application;
}

}  // namespace pixvane::profile

using pixvane::profile::SectionPath;

unsigned GetProfileInt(const char* section, const char* entry, int defaultValue) {
    DWORD v = 0;
    std::string path = SectionPath(section);
    if (pixvane::registry::ReadDword(HKEY_CURRENT_USER, path, entry ? entry : "", v))
        return v;
    // A default of -1 comes back as 4294967295, just as a stored -1 does.
    return static_cast<unsigned>(defaultValue);
}

std::string GetProfileString(const char* section, const char* entry, const char* defaultValue) {
    std::string v;
    std::string path = SectionPath(section);
    if (pixvane::registry::ReadString(HKEY_CURRENT_USER, path, entry ? entry : "", v))
        return v;
    return defaultValue ? defaultValue : "";
}

bool WriteProfileInt(const char* section, const char* entry, int value) {
    std::string path = SectionPath(section);
    return pixvane::registry::WriteDword(HKEY_CURRENT_USER, path, entry ? entry : "",
                                         static_cast<DWORD>(value));
}

bool WriteProfileString(const char* section, const char* entry, const char* value) {
    std::string path = SectionPath(section);
    if (!value) {
        // As the class library does: a null value removes the entry.
        HKEY key = nullptr;
        // Opened, not created: removing an entry from a missing section returns false and leaves
        // no empty key behind.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS)
            return false;
        LONG r = RegDeleteValueA(key, entry ? entry : "");
        RegCloseKey(key);
        return r == ERROR_SUCCESS;
    }
    return pixvane::registry::WriteString(HKEY_CURRENT_USER, path, entry ? entry : "", value);
}
