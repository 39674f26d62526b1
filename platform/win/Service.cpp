/*
 * Keeps a table of services as registry keys and presents it through handles in the style of the
 * Windows calls. A caller opens a manager handle, gets a service handle from it by opening or
 * creating, changes or deletes the service, and closes both handles. A handle holds its kind and a
 * service name but no open key, so each operation goes to the registry afresh. Creating and
 * changing share one writer that skips settings not given. Failures are reported through a last
 * error kept per thread.
 */
#include "platform/win/Service.h"

#include <string>
#include <vector>

// The manager flag tells the two kinds apart: a manager handle has it set and an empty name, a
// service handle the reverse. Calls check it before they use the name.
struct ServiceHandle {
    bool manager = false;
    std::string name;  // of a service
};

namespace {

// A successful call leaves the old value in place, so it means something only after a failure.
thread_local DWORD t_lastError = 0;

std::string KeyOf(const std::string& name) {
    return std::string(pixvane::service::kServicesKey) + "\\" + name;
}

bool Exists(const std::string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, KeyOf(name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Splits a dependency multi-string into services and '+' groups.
void SplitDependencies(const char* list, std::string& services, std::string& groups) {
    // With | for a zero byte, "A|+B|C||" gives services "A|C|" and groups "B|". The empty entry
    // ends the walk, and a null list yields nothing.
    for (const char* p = list; p != nullptr && *p != '\0';
         p += std::char_traits<char>::length(p) + 1) {
        if (*p == SC_GROUP_IDENTIFIER)
            groups.append(p + 1).push_back('\0');
        else
            services.append(p).push_back('\0');
    }
}

LONG SetMulti(HKEY key, const char* name, const std::string& entries) {
    // An empty list is stored as no value at all. Having nothing to delete counts as success, as
    // for a new service without dependencies.
    if (entries.empty()) {
        const LONG r = RegDeleteValueA(key, name);
        return r == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : r;
    }
    // Each entry already has its zero; this one ends the list, so "A|C|" is stored as the 5 bytes
    // "A|C||".
    const std::string data = entries + '\0';
    return RegSetValueExA(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                          DWORD(data.size()));
}

LONG SetText(HKEY key, const char* name, const char* text) {
    const std::string value = text;
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          DWORD(value.size() + 1));
}

LONG SetNumber(HKEY key, const char* name, DWORD value) {
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

// Writes the settings that are given; false with the last error set.
bool Write(const std::string& name, DWORD type, DWORD start, DWORD errorControl,
           const char* binaryPath, const char* group, const char* dependencies, const char* account,
           const char* displayName) {
    HKEY key = nullptr;
    // Opens the key or creates it, so callers must first check whether the service exists. From
    // here r keeps the first failure, and the later steps are skipped once it is set.
    LONG r = RegCreateKeyExA(HKEY_LOCAL_MACHINE, KeyOf(name).c_str(), 0, nullptr,
                             REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (r == ERROR_SUCCESS && type != SERVICE_NO_CHANGE)
        r = SetNumber(key, "Type", type);
    if (r == ERROR_SUCCESS && start != SERVICE_NO_CHANGE)
        r = SetNumber(key, "Start", start);
    if (r == ERROR_SUCCESS && errorControl != SERVICE_NO_CHANGE)
        r = SetNumber(key, "ErrorControl", errorControl);
    if (r == ERROR_SUCCESS && binaryPath != nullptr)
        r = SetText(key, "ImagePath", binaryPath);
    if (r == ERROR_SUCCESS && group != nullptr)
        r = SetText(key, "Group", group);
    if (r == ERROR_SUCCESS && account != nullptr)
        r = SetText(key, "ObjectName", account);
    if (r == ERROR_SUCCESS && displayName != nullptr)
        r = SetText(key, "DisplayName", displayName);
    if (r == ERROR_SUCCESS && dependencies != nullptr) {
        std::string services, groups;
        SplitDependencies(dependencies, services, groups);
        r = SetMulti(key, "DependOnService", services);
        if (r == ERROR_SUCCESS)
            r = SetMulti(key, "DependOnGroup", groups);
    }
    if (key != nullptr)
        RegCloseKey(key);
    if (r != ERROR_SUCCESS)
        SetLastError(DWORD(r));
    return r == ERROR_SUCCESS;
}

bool ValidName(const char* name) {
    if (name == nullptr || *name == '\0')
        return false;
    // A separator would make KeyOf name a key further down, not one directly below the services
    // key.
    for (const char* p = name; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/')
            return false;
    return true;
}

}  // namespace

DWORD GetLastError() {
    return t_lastError;
}
void SetLastError(DWORD error) {
    t_lastError = error;
}

SC_HANDLE OpenSCManagerA(const char* machine, const char*, DWORD) {
    if (machine != nullptr && *machine != '\0') {
        SetLastError(ERROR_ACCESS_DENIED);  // no remote machines
        return nullptr;
    }
    auto* h = new ServiceHandle();
    h->manager = true;
    return h;
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* name, DWORD) {
    if (manager == nullptr || !manager->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!ValidName(name)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (!Exists(name)) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    auto* h = new ServiceHandle();
    h->name = name;
    return h;
}

SC_HANDLE CreateServiceA(SC_HANDLE manager, const char* name, const char* displayName, DWORD,
                         DWORD type, DWORD start, DWORD errorControl, const char* binaryPath,
                         const char* group, DWORD* tag, const char* dependencies,
                         const char* account, const char*) {
    if (manager == nullptr || !manager->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!ValidName(name) || binaryPath == nullptr) {
        SetLastError(!ValidName(name) ? ERROR_INVALID_NAME : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Write would open an existing key and overwrite its settings, so this check has to come
    // first.
    if (Exists(name)) {
        SetLastError(ERROR_SERVICE_EXISTS);
        return nullptr;
    }
    // Empty texts in place of null make Write store an empty group and clear both dependency
    // lists. A null account stays null, so no ObjectName is written.
    if (!Write(name, type, start, errorControl, binaryPath, group != nullptr ? group : "",
               dependencies != nullptr ? dependencies : "", account,
               displayName != nullptr ? displayName : name))
        return nullptr;
    if (tag != nullptr)
        *tag = 0;
    auto* h = new ServiceHandle();
    h->name = name;
    return h;
}

BOOL ChangeServiceConfigA(SC_HANDLE service, DWORD type, DWORD start, DWORD errorControl,
                          const char* binaryPath, const char* group, DWORD* tag,
                          const char* dependencies, const char* account, const char*,
                          const char* displayName) {
    if (service == nullptr || service->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The service may have been deleted since the handle was opened; Write would then create its
    // key again.
    if (!Exists(service->name)) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return FALSE;
    }
    if (tag != nullptr)
        *tag = 0;
    return Write(service->name, type, start, errorControl, binaryPath, group, dependencies, account,
                 displayName)
               ? TRUE
               : FALSE;
}

BOOL DeleteService(SC_HANDLE service) {
    if (service == nullptr || service->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Only the key goes: the handle stays allocated and must still be closed.
    const LONG r = RegDeleteKeyA(HKEY_LOCAL_MACHINE, KeyOf(service->name).c_str());
    if (r != ERROR_SUCCESS) {
        SetLastError(r == ERROR_FILE_NOT_FOUND ? ERROR_SERVICE_DOES_NOT_EXIST : DWORD(r));
        return FALSE;
    }
    return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    if (handle == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Handles do not refer to each other, so a manager may be closed while service handles got
    // from it are in use.
    delete handle;
    return TRUE;
}
