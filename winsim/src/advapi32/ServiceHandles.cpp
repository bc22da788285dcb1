// advapi32: connecting to the service control manager, opening services and
// closing SC handles.
#include <windows.h>

#include "advapi32/ServiceCalls.h"

using namespace winsim::service_calls;

extern "C" {

SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess)
{
    WINSIM_API_ENTRY(nullptr);
    // The simulated machine has no network to reach another computer over.
    if (machineName && *machineName) {
        return Failed<SC_HANDLE>(machine, RPC_S_SERVER_UNAVAILABLE, nullptr);
    }
    if (databaseName && *databaseName && !winsim::SameRegistryName(databaseName, SERVICES_ACTIVE_DATABASEW)) {
        return Failed<SC_HANDLE>(machine, ERROR_DATABASE_DOES_NOT_EXIST, nullptr);
    }
    DWORD granted = 0;
    const DWORD error = GrantManagerAccess(machine, desiredAccess, &granted);
    if (error != ERROR_SUCCESS) {
        return Failed<SC_HANDLE>(machine, error, nullptr);
    }
    return machine.services.OpenManagerHandle(granted);
}

SC_HANDLE WINAPI OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess)
{
    WINSIM_API_ENTRY(nullptr);
    const winsim::ScHandle* entry = nullptr;
    DWORD error = ResolveManager(machine, manager, 0, &entry);
    if (error != ERROR_SUCCESS) {
        return Failed<SC_HANDLE>(machine, error, nullptr);
    }
    const std::u16string name = TextOf(serviceName);
    if (!winsim::ServiceManager::IsValidName(name)) {
        return Failed<SC_HANDLE>(machine, ERROR_INVALID_NAME, nullptr);
    }
    // A service marked for deletion still opens while it exists.
    winsim::ServiceConfig config;
    if (!machine.services.ReadConfig(name, &config)) {
        return Failed<SC_HANDLE>(machine, ERROR_SERVICE_DOES_NOT_EXIST, nullptr);
    }
    DWORD granted = 0;
    error = GrantServiceAccess(machine, desiredAccess, &granted);
    if (error != ERROR_SUCCESS) {
        return Failed<SC_HANDLE>(machine, error, nullptr);
    }
    return machine.services.OpenServiceHandle(config.name, granted);
}

BOOL WINAPI CloseServiceHandle(SC_HANDLE handle)
{
    WINSIM_API_ENTRY(FALSE);
    if (!machine.services.CloseHandle(handle)) {
        return Failed<BOOL>(machine, ERROR_INVALID_HANDLE, FALSE);
    }
    return TRUE;
}

}  // extern "C"
