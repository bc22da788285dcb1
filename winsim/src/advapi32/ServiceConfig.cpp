// advapi32: reading and changing a service's configuration.
#include <windows.h>

#include <cstring>

#include "advapi32/ServiceCalls.h"

using namespace winsim::service_calls;

namespace {

// The dependency list as QueryServiceConfigW hands it out: services, then
// groups with their '+', each with its zero unit, then one more zero unit
// (two zero units for an empty list).
std::u16string DependencyList(const winsim::ServiceConfig& config)
{
    std::u16string list;
    for (const std::u16string& name : config.dependOnService) {
        list += name;
        list.push_back(u'\0');
    }
    for (const std::u16string& group : config.dependOnGroup) {
        list.push_back(SC_GROUP_IDENTIFIERW);
        list += group;
        list.push_back(u'\0');
    }
    if (list.empty()) {
        list.push_back(u'\0');
    }
    list.push_back(u'\0');
    return list;
}

std::u16string WithTerminator(const std::u16string& text)
{
    std::u16string units = text;
    units.push_back(u'\0');
    return units;
}

}  // namespace

extern "C" {

// The buffer holds the structure, then its strings in the order of its
// fields, each pointer aiming into the caller's buffer.
BOOL WINAPI QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bufferSize,
                                LPDWORD bytesNeeded)
{
    WINSIM_API_ENTRY(FALSE);
    const winsim::ScHandle* entry = nullptr;
    winsim::ServiceConfig stored;
    const DWORD error = ResolveConfig(machine, service, SERVICE_QUERY_CONFIG, &entry, &stored);
    if (error != ERROR_SUCCESS) {
        return Failed<BOOL>(machine, error, FALSE);
    }
    if (!bytesNeeded) {
        return Failed<BOOL>(machine, ERROR_INVALID_PARAMETER, FALSE);
    }
    const std::u16string strings[] = {WithTerminator(stored.imagePath), WithTerminator(stored.group),
                                      DependencyList(stored), WithTerminator(stored.objectName),
                                      WithTerminator(stored.displayName)};
    std::size_t needed = sizeof(QUERY_SERVICE_CONFIGW);
    for (const std::u16string& text : strings) {
        needed += text.size() * sizeof(WCHAR);
    }
    *bytesNeeded = static_cast<DWORD>(needed);
    if (bufferSize < needed) {
        return Failed<BOOL>(machine, ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    if (!config) {
        return Failed<BOOL>(machine, ERROR_INVALID_PARAMETER, FALSE);
    }
    LPWSTR pointers[5];
    WCHAR* next = reinterpret_cast<WCHAR*>(config + 1);
    for (std::size_t i = 0; i < 5; ++i) {
        pointers[i] = next;
        std::memcpy(next, strings[i].data(), strings[i].size() * sizeof(WCHAR));
        next += strings[i].size();
    }
    config->dwServiceType = stored.type;
    config->dwStartType = stored.start;
    config->dwErrorControl = stored.errorControl;
    config->lpBinaryPathName = pointers[0];
    config->lpLoadOrderGroup = pointers[1];
    config->dwTagId = stored.tag;
    config->lpDependencies = pointers[2];
    config->lpServiceStartName = pointers[3];
    config->lpDisplayName = pointers[4];
    return TRUE;
}

// SERVICE_NO_CHANGE and null pointers keep what is there; an empty string
// clears a text (an empty dependency list clears the dependencies).
BOOL WINAPI ChangeServiceConfigW(SC_HANDLE service, DWORD serviceType, DWORD startType, DWORD errorControl,
                                 LPCWSTR binaryPathName, LPCWSTR loadOrderGroup, LPDWORD tagId,
                                 LPCWSTR dependencies, LPCWSTR serviceStartName, LPCWSTR password,
                                 LPCWSTR displayName)
{
    WINSIM_API_ENTRY(FALSE);
    (void)password;  // kept outside the service database
    const winsim::ScHandle* entry = nullptr;
    winsim::ServiceConfig config;
    DWORD error = ResolveConfig(machine, service, SERVICE_CHANGE_CONFIG, &entry, &config);
    if (error != ERROR_SUCCESS) {
        return Failed<BOOL>(machine, error, FALSE);
    }
    if (serviceType != SERVICE_NO_CHANGE) config.type = serviceType;
    if (startType != SERVICE_NO_CHANGE) config.start = startType;
    if (errorControl != SERVICE_NO_CHANGE) config.errorControl = errorControl;
    if (binaryPathName) config.imagePath = binaryPathName;
    if (loadOrderGroup) config.group = loadOrderGroup;
    if (dependencies) SplitDependencies(dependencies, &config.dependOnService, &config.dependOnGroup);
    if (serviceStartName) config.objectName = serviceStartName;
    if (displayName) config.displayName = displayName;
    error = machine.services.Change(config, dependencies != nullptr || loadOrderGroup != nullptr, tagId);
    return error == ERROR_SUCCESS ? TRUE : Failed<BOOL>(machine, error, FALSE);
}

}  // extern "C"
