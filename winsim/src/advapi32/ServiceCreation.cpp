// advapi32: creating and deleting services.
#include <windows.h>

#include "advapi32/ServiceCalls.h"
#include "services/ServiceKeys.h"
#include "services/ServiceRegistryValues.h"

using namespace winsim::service_calls;

extern "C" {

SC_HANDLE WINAPI CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName, DWORD desiredAccess,
                                DWORD serviceType, DWORD startType, DWORD errorControl, LPCWSTR binaryPathName,
                                LPCWSTR loadOrderGroup, LPDWORD tagId, LPCWSTR dependencies,
                                LPCWSTR serviceStartName, LPCWSTR password)
{
    WINSIM_API_ENTRY(nullptr);
    // Account passwords live outside the service database; nothing reads them here.
    (void)password;
    const winsim::ScHandle* entry = nullptr;
    DWORD error = ResolveManager(machine, manager, SC_MANAGER_CREATE_SERVICE, &entry);
    if (error != ERROR_SUCCESS) {
        return Failed<SC_HANDLE>(machine, error, nullptr);
    }
    DWORD granted = 0;
    error = GrantServiceAccess(machine, desiredAccess, &granted);
    if (error != ERROR_SUCCESS) {
        return Failed<SC_HANDLE>(machine, error, nullptr);
    }
    winsim::ServiceConfig config;
    config.name = TextOf(serviceName);
    config.displayName = TextOf(displayName);
    config.type = serviceType;
    config.start = startType;
    config.errorControl = errorControl;
    config.imagePath = TextOf(binaryPathName);
    config.group = TextOf(loadOrderGroup);
    SplitDependencies(dependencies, &config.dependOnService, &config.dependOnGroup);
    config.objectName = TextOf(serviceStartName);
    error = machine.services.Create(config, tagId);
    if (error != ERROR_SUCCESS) {
        return Failed<SC_HANDLE>(machine, error, nullptr);
    }
    // Windows marks a service that a 32-bit program created on a 64-bit system.
    if (machine.IsWow64Process()) {
        std::shared_ptr<winsim::Registry::Key> key = winsim::ServiceKey(machine.registry, config.name);
        winsim::service_values::WriteDword(*key, u"WOW64", 1);
    }
    return machine.services.OpenServiceHandle(config.name, granted);
}

BOOL WINAPI DeleteService(SC_HANDLE service)
{
    WINSIM_API_ENTRY(FALSE);
    const winsim::ScHandle* entry = nullptr;
    DWORD error = ResolveService(machine, service, DELETE, &entry);
    if (error == ERROR_SUCCESS) {
        error = machine.services.MarkForDelete(entry->service);
    }
    return error == ERROR_SUCCESS ? TRUE : Failed<BOOL>(machine, error, FALSE);
}

}  // extern "C"
