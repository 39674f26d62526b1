#pragma once

// The installer of the burning engine's filter driver. Linux has no filter
// driver: the service and the CD-ROM class filter list are kept in the
// settings store as data with no effect, and the program checks instead what
// Linux needs to reach a recorder (access to its device, through its group).

#include <string>
#include <vector>

#include "platform/win/Types.h"

namespace filterinst {

// The class key of CD-ROM drives, whose "LowerFilters" lists the filters.
constexpr const char* kCdromClassKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E965-E325-11CE-BFC1-08002BE10318}";

struct ServiceSettings {
    DWORD startType;
    const char* group;
    const char* dependencies;  // multi-string, or null for none
};

// Windows 2000 and later: an NT-family version word (top bit clear) with a
// major version of at least 5.
bool IsNt5OrLater(DWORD version);
ServiceSettings SettingsFor(DWORD version);
// This system answers as Windows 2000 and later.
DWORD SystemVersion();

// The entries of a multi-string: up to the first empty string or the end of
// the data; a last entry without its zero is taken as it is.
std::vector<std::string> SplitMultiString(const BYTE* data, size_t size);
// Entries, each zero-terminated, then a final zero.
std::vector<BYTE> JoinMultiString(const std::vector<std::string>& entries);
// Drops the first "_" placeholder, then adds "Pfc" in front when no entry
// equals "pfc" without case, or removes that entry. True when the list changed.
bool EditFilterList(std::vector<std::string>& entries, bool add);

// 0, or the registry error of the failing call. What changed is appended to
// report, one line each.
LONG UpdateLowerFilters(bool add, std::vector<std::string>* report = nullptr);
// 0, or the error of the failing service or registry call.
DWORD InstallFilterService(bool install, std::vector<std::string>* report = nullptr);

// What Linux needs instead of a driver: read and write access to a
// recorder's device. A problem line for a device the user cannot open, naming
// the group to join.
struct DeviceFacts {
    std::string path;
    unsigned mode = 0;  // permission bits
    unsigned uid = 0, gid = 0;
    std::string groupName;
};
struct UserFacts {
    unsigned uid = 0;
    std::vector<unsigned> groups;  // the primary one included
};
// Empty when the user can read and write the device.
std::string AccessProblem(const DeviceFacts& device, const UserFacts& user);
// Looks at the recorders under devDir ("sr0", "sr1", ...) for the current
// user; problem lines out, and a line when there is no recorder at all.
std::vector<std::string> CheckRecorders(const std::string& devDir);

// The program: no argument installs, any argument removes. Exit code 0 when
// the install or removal succeeded, 1 when it failed.
int Run(int argc, char** argv, std::string& output);

}  // namespace filterinst
