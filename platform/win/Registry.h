#pragma once

// The registry: keys and typed values under the predefined roots, kept in one
// store file per user ($XDG_CONFIG_HOME/Talvex/Pixvane/registry). Every change
// rewrites the store atomically under an inter-process lock, and reads pick
// up what another process wrote within kStoreRecheckMs (a change made by this
// process is seen at once), so the program, its plug-ins and the small tools
// can share it.
//
// Key paths use '\' between levels (a '/' is taken as '\'); key and value
// names compare without case and keep the case they were created with.

#include <string>

#include "platform/win/Types.h"

struct RegistryKey;
using HKEY = RegistryKey*;

HKEY RegistryRoot(int which);
#define HKEY_CLASSES_ROOT (RegistryRoot(0))
#define HKEY_CURRENT_USER (RegistryRoot(1))
#define HKEY_LOCAL_MACHINE (RegistryRoot(2))

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_SET_VALUE = 0x0002;
constexpr DWORD KEY_CREATE_SUB_KEY = 0x0004;
constexpr DWORD KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD KEY_WRITE = 0x20006;
constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD options, DWORD access, HKEY* result);
LONG RegCreateKeyExA(HKEY root, const char* subKey, DWORD reserved, const char* keyClass,
                     DWORD options, DWORD access, const void* security, HKEY* result,
                     DWORD* disposition);
LONG RegCloseKey(HKEY key);

// As on Windows: with data null only the size is returned; a buffer too small
// gives ERROR_MORE_DATA and the needed size. REG_SZ data includes its zero.
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize);
LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataSize);
LONG RegDeleteValueA(HKEY key, const char* valueName);
// Values in the order they were first created.
LONG RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameSize, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* dataSize);
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize);
// Deletes a key with no sub-keys, as on Windows.
LONG RegDeleteKeyA(HKEY root, const char* subKey);

namespace pixvane::registry {

// The store file of the current user; follows XDG_CONFIG_HOME as it is now.
std::string StoreFilePath();

// Reads look at the store file again at most this often.
constexpr unsigned kStoreRecheckMs = 100;

// What the store did in this process, for tests: looks at the store file,
// and value writes asked of it (RegSetValueExA calls that reached the store,
// whether or not they changed anything).
struct StoreCounters {
    unsigned long fileStats = 0;
    unsigned long valueWrites = 0;
};
StoreCounters GetStoreCounters();

// Typed conveniences over the calls above (path relative to root).
bool ReadDword(HKEY root, const std::string& keyPath, const std::string& name, DWORD& value);
bool ReadString(HKEY root, const std::string& keyPath, const std::string& name, std::string& value);
bool WriteDword(HKEY root, const std::string& keyPath, const std::string& name, DWORD value);
bool WriteString(HKEY root, const std::string& keyPath, const std::string& name,
                 const std::string& value);

}  // namespace pixvane::registry
