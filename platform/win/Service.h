#pragma once

// The service control manager: a service table of our own, kept where
// Windows keeps it, as keys under HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Services\<name>" of the registry store. Nothing
// runs a service here: the table only records what was installed.

#include "platform/win/Registry.h"
#include "platform/win/Types.h"

struct ServiceHandle;
using SC_HANDLE = ServiceHandle*;

constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr DWORD ERROR_SERVICE_EXISTS = 1073;
constexpr DWORD ERROR_INVALID_NAME = 123;

constexpr DWORD SERVICE_KERNEL_DRIVER = 0x00000001;
constexpr DWORD SERVICE_BOOT_START = 0;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_ERROR_NORMAL = 1;
constexpr DWORD SERVICE_NO_CHANGE = 0xFFFFFFFF;
constexpr char SC_GROUP_IDENTIFIER = '+';

// The calling thread's last error, as the service and registry calls leave it.
DWORD GetLastError();
void SetLastError(DWORD error);

SC_HANDLE OpenSCManagerA(const char* machine, const char* database, DWORD access);
SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* name, DWORD access);
// dependencies: a multi-string (entries zero-terminated, then a zero); an
// entry starting with '+' names a load order group.
SC_HANDLE CreateServiceA(SC_HANDLE manager, const char* name, const char* displayName, DWORD access,
                         DWORD type, DWORD start, DWORD errorControl, const char* binaryPath,
                         const char* group, DWORD* tag, const char* dependencies,
                         const char* account, const char* password);
// Null texts and SERVICE_NO_CHANGE leave a setting as it is, as on Windows.
BOOL ChangeServiceConfigA(SC_HANDLE service, DWORD type, DWORD start, DWORD errorControl,
                          const char* binaryPath, const char* group, DWORD* tag,
                          const char* dependencies, const char* account, const char* password,
                          const char* displayName);
BOOL DeleteService(SC_HANDLE service);
BOOL CloseServiceHandle(SC_HANDLE handle);

namespace pixvane::service {
// The key of a service under HKEY_LOCAL_MACHINE.
constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services";
}  // namespace pixvane::service
