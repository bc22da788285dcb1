// advapi32: the optional configuration of services, of which winsim keeps
// the description. Late-bound: older systems lack both functions.
#include <windows.h>

#include <cstring>

#include "ExportRegistry.h"
#include "advapi32/ServiceCalls.h"

using namespace winsim::service_calls;

namespace {

// The service's handle and configuration for a call at `infoLevel`, of
// which winsim knows the description only (ERROR_INVALID_LEVEL otherwise).
DWORD ResolveDescription(winsim::Machine& machine, SC_HANDLE service, DWORD access, DWORD infoLevel,
                         const winsim::ScHandle** entry, winsim::ServiceConfig* config)
{
    DWORD error = ResolveConfig(machine, service, access, entry, config);
    if (error == ERROR_SUCCESS && infoLevel != SERVICE_CONFIG_DESCRIPTION) {
        error = ERROR_INVALID_LEVEL;
    }
    return error;
}

}  // namespace

extern "C" {

// A service without a description answers a null lpDescription.
BOOL WINAPI QueryServiceConfig2W(SC_HANDLE service, DWORD infoLevel, LPBYTE buffer, DWORD bufferSize,
                                 LPDWORD bytesNeeded)
{
    WINSIM_API_ENTRY(FALSE);
    const winsim::ScHandle* entry = nullptr;
    winsim::ServiceConfig config;
    DWORD error = ResolveDescription(machine, service, SERVICE_QUERY_CONFIG, infoLevel, &entry, &config);
    if (error == ERROR_SUCCESS && !bytesNeeded) {
        error = ERROR_INVALID_PARAMETER;
    }
    if (error != ERROR_SUCCESS) {
        return Failed<BOOL>(machine, error, FALSE);
    }
    const std::size_t textBytes = config.description.empty() ? 0 : (config.description.size() + 1) * sizeof(WCHAR);
    const std::size_t needed = sizeof(SERVICE_DESCRIPTIONW) + textBytes;
    *bytesNeeded = static_cast<DWORD>(needed);
    if (bufferSize < needed) {
        return Failed<BOOL>(machine, ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    if (!buffer) {
        return Failed<BOOL>(machine, ERROR_INVALID_PARAMETER, FALSE);
    }
    SERVICE_DESCRIPTIONW* description = reinterpret_cast<SERVICE_DESCRIPTIONW*>(buffer);
    description->lpDescription = nullptr;
    if (textBytes != 0) {
        WCHAR* text = reinterpret_cast<WCHAR*>(description + 1);
        std::memcpy(text, config.description.c_str(), textBytes);
        description->lpDescription = text;
    }
    return TRUE;
}
// A null info or description keeps the description; an empty one removes it.
BOOL WINAPI ChangeServiceConfig2W(SC_HANDLE service, DWORD infoLevel, LPVOID info)
{
    WINSIM_API_ENTRY(FALSE);
    const winsim::ScHandle* entry = nullptr;
    winsim::ServiceConfig config;
    DWORD error = ResolveDescription(machine, service, SERVICE_CHANGE_CONFIG, infoLevel, &entry, &config);
    if (error == ERROR_SUCCESS && config.markedForDelete) {
        error = ERROR_SERVICE_MARKED_FOR_DELETE;
    }
    const SERVICE_DESCRIPTIONW* description = static_cast<const SERVICE_DESCRIPTIONW*>(info);
    if (error == ERROR_SUCCESS && description && description->lpDescription) {
        error = machine.services.SetDescription(entry->service, description->lpDescription);
    }
    return error == ERROR_SUCCESS ? TRUE : Failed<BOOL>(machine, error, FALSE);
}
}  // extern "C"

WINSIM_EXPORT("advapi32.dll", QueryServiceConfig2W);
WINSIM_EXPORT("advapi32.dll", ChangeServiceConfig2W);
