#include "filterinst/FilterInst.h"

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/win/AsciiCase.h"
#include "platform/win/Registry.h"
#include "platform/win/Service.h"

namespace filterinst {

namespace {

constexpr const char* kServiceName = "pfc";
constexpr const char* kDisplayName = "Padus ASPI Shell";
constexpr const char* kBinaryPath = "system32\\drivers\\pfc.sys";
constexpr DWORD kAccess = 0xE00F01FF;
// One group entry, then the list's end.
constexpr char kMiniportGroup[] = "+SCSI miniport\0";

std::string Joined(const std::vector<std::string>& entries) {
    std::string s;
    for (const std::string& e : entries)
        s += (s.empty() ? "" : ", ") + e;
    return s.empty() ? "(empty)" : s;
}

}  // namespace

bool IsNt5OrLater(DWORD version) {
    return (version & 0x80000000u) == 0 && (version & 0xFF) >= 5;
}

ServiceSettings SettingsFor(DWORD version) {
    if (IsNt5OrLater(version))
        return {SERVICE_DEMAND_START, "filter", nullptr};
    return {SERVICE_BOOT_START, "SCSI class", kMiniportGroup};
}

DWORD SystemVersion() {
    return 0x00000105;
}  // as Windows 2000 (5.1)

std::vector<std::string> SplitMultiString(const BYTE* data, size_t size) {
    std::vector<std::string> entries;
    size_t start = 0;
    while (start < size && data[start] != 0) {
        size_t end = start;
        while (end < size && data[end] != 0)
            ++end;
        entries.emplace_back(reinterpret_cast<const char*>(data) + start, end - start);
        start = end + 1;
    }
    return entries;
}

std::vector<BYTE> JoinMultiString(const std::vector<std::string>& entries) {
    std::vector<BYTE> data;
    for (const std::string& e : entries) {
        data.insert(data.end(), e.begin(), e.end());
        data.push_back(0);
    }
    data.push_back(0);
    return data;
}

bool EditFilterList(std::vector<std::string>& entries, bool add) {
    bool changed = false;
    if (auto it = std::find(entries.begin(), entries.end(), "_"); it != entries.end()) {
        entries.erase(it);
        changed = true;
    }
    auto ours = std::find_if(entries.begin(), entries.end(), [](const std::string& e) {
        return pixvane::ascii::EqualsNoCase(e, "pfc");
    });
    if (add && ours == entries.end()) {
        entries.insert(entries.begin(), "Pfc");
        changed = true;
    } else if (!add && ours != entries.end()) {
        entries.erase(ours);
        changed = true;
    }
    return changed;
}

LONG UpdateLowerFilters(bool add, std::vector<std::string>* report) {
    HKEY key = nullptr;
    // Every Windows has the class key; a fresh settings store makes it.
    LONG r = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kCdromClassKey, 0, nullptr,
                             REG_OPTION_NON_VOLATILE, 0x2001F, nullptr, &key, nullptr);
    if (r != ERROR_SUCCESS)
        return r;
    // Sized from the value itself: a long list of other drivers is no error.
    DWORD type = 0, size = 0;
    std::vector<BYTE> data;
    r = RegQueryValueExA(key, "LowerFilters", nullptr, &type, nullptr, &size);
    while (r == ERROR_SUCCESS || r == ERROR_MORE_DATA) {
        data.resize(size);
        r = RegQueryValueExA(key, "LowerFilters", nullptr, &type, data.data(), &size);
        if (r == ERROR_SUCCESS) {
            data.resize(size);
            break;
        }
    }
    if (r == ERROR_FILE_NOT_FOUND) {
        data.clear();
        r = ERROR_SUCCESS;
    }
    if (r != ERROR_SUCCESS) {
        RegCloseKey(key);
        return r;
    }
    std::vector<std::string> entries = SplitMultiString(data.data(), data.size());
    const std::string before = Joined(entries);
    if (EditFilterList(entries, add)) {
        if (!entries.empty()) {
            const std::vector<BYTE> out = JoinMultiString(entries);
            r = RegSetValueExA(key, "LowerFilters", 0, REG_MULTI_SZ, out.data(), DWORD(out.size()));
        } else {
            r = RegDeleteValueA(key, "LowerFilters");
            if (r == ERROR_FILE_NOT_FOUND)
                r = ERROR_SUCCESS;
        }
        if (report != nullptr && r == ERROR_SUCCESS)
            report->push_back("CD-ROM class LowerFilters: " + before + " -> " +
                              (entries.empty() ? std::string("(value deleted)") : Joined(entries)));
    } else if (report != nullptr) {
        report->push_back("CD-ROM class LowerFilters: " + before + " (unchanged)");
    }
    RegCloseKey(key);
    return r;
}

DWORD InstallFilterService(bool install, std::vector<std::string>* report) {
    const DWORD version = SystemVersion();
    const bool nt5 = IsNt5OrLater(version);
    const ServiceSettings settings = SettingsFor(version);
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, 0xC0000000);
    if (manager == nullptr)
        return GetLastError();
    DWORD result = 0;
    SC_HANDLE service = OpenServiceA(manager, kServiceName, kAccess);
    const DWORD openError = service == nullptr ? GetLastError() : 0;
    if (service == nullptr && openError != ERROR_SERVICE_DOES_NOT_EXIST) {
        result = openError;
    } else if (install) {
        bool ok;
        if (service != nullptr) {
            ok = ChangeServiceConfigA(service, SERVICE_KERNEL_DRIVER, settings.startType,
                                      SERVICE_ERROR_NORMAL, kBinaryPath, settings.group, nullptr,
                                      settings.dependencies, nullptr, nullptr,
                                      kDisplayName) != FALSE;
        } else {
            service =
                CreateServiceA(manager, kServiceName, kDisplayName, kAccess, SERVICE_KERNEL_DRIVER,
                               settings.startType, SERVICE_ERROR_NORMAL, kBinaryPath,
                               settings.group, nullptr, settings.dependencies, nullptr, nullptr);
            ok = service != nullptr;
        }
        if (!ok) {
            result = GetLastError();
        } else {
            if (report != nullptr)
                report->push_back(std::string("service \"pfc\": ") +
                                  (openError == 0 ? "configuration changed" : "created") +
                                  " (a record only: Linux loads no filter driver)");
            if (nt5) {
                // No dependencies given leaves the old ones: an earlier
                // boot-start install's group dependency must go.
                HKEY key = nullptr;
                const std::string path = std::string(pixvane::service::kServicesKey) + "\\pfc";
                if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key) ==
                    ERROR_SUCCESS) {
                    RegDeleteValueA(key, "DependOnGroup");
                    RegCloseKey(key);
                }
                result = DWORD(UpdateLowerFilters(true, report));
            }
        }
    } else {
        if (service != nullptr && DeleteService(service) && report != nullptr)
            report->push_back("service \"pfc\": deleted");
        if (nt5)
            UpdateLowerFilters(false, report);
    }
    if (service != nullptr)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return result;
}

std::string AccessProblem(const DeviceFacts& device, const UserFacts& user) {
    if (user.uid == 0)
        return {};
    unsigned bits;
    if (device.uid == user.uid)
        bits = (device.mode >> 6) & 7;
    else if (std::find(user.groups.begin(), user.groups.end(), device.gid) != user.groups.end())
        bits = (device.mode >> 3) & 7;
    else
        bits = device.mode & 7;
    if ((bits & 6) == 6)
        return {};
    const bool groupWould = ((device.mode >> 3) & 6) == 6;
    std::string line = device.path + ": no read and write access";
    if (groupWould &&
        std::find(user.groups.begin(), user.groups.end(), device.gid) == user.groups.end())
        line += "; join the group \"" +
                (device.groupName.empty() ? std::to_string(device.gid) : device.groupName) +
                "\" (for example: sudo adduser $USER " +
                (device.groupName.empty() ? std::to_string(device.gid) : device.groupName) +
                ") and log in again";
    else
        line += "; the device's permissions let no one but its owner write";
    return line;
}

std::vector<std::string> CheckRecorders(const std::string& devDir) {
    std::vector<std::string> problems;
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(devDir.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const std::string n = e->d_name;
            if (n.size() > 2 && n.compare(0, 2, "sr") == 0 &&
                std::all_of(n.begin() + 2, n.end(), [](char c) { return c >= '0' && c <= '9'; }))
                names.push_back(n);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        problems.push_back("no recorder device (sr0, sr1, ...) under " + devDir);
        return problems;
    }
    UserFacts user;
    user.uid = ::getuid();
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(std::max(n, 0)));
    if (n > 0 && ::getgroups(n, groups.data()) == n)
        user.groups.assign(groups.begin(), groups.end());
    user.groups.push_back(::getgid());
    for (const std::string& name : names) {
        DeviceFacts device;
        device.path = devDir + "/" + name;
        struct stat st {};
        if (::stat(device.path.c_str(), &st) != 0)
            continue;
        device.mode = st.st_mode & 0777;
        device.uid = st.st_uid;
        device.gid = st.st_gid;
        if (const group* g = ::getgrgid(st.st_gid))
            device.groupName = g->gr_name;
        if (std::string p = AccessProblem(device, user); !p.empty())
            problems.push_back(p);
    }
    return problems;
}

int Run(int argc, char** /*argv*/, std::string& output) {
    const bool install = argc <= 1;
    std::vector<std::string> report;
    const DWORD error = InstallFilterService(install, &report);
    for (const std::string& line : report)
        output += line + "\n";
    if (error != 0) {
        output += std::string("filterinst: ") + (install ? "install" : "removal") +
                  " failed with error " + std::to_string(error) + "\n";
        return 1;
    }
    output +=
        "filterinst: no kernel driver is installed on Linux; the entries above are kept "
        "for the program's settings only\n";
    if (install)
        for (const std::string& p : CheckRecorders("/dev"))
            output += "filterinst: " + p + "\n";
    return 0;
}

}  // namespace filterinst
