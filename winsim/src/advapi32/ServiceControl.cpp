// advapi32: starting services, sending them controls and asking their state.
#include <windows.h>

#include "advapi32/ServiceCalls.h"

using namespace winsim::service_calls;

namespace {

// The right each control needs; 0 for a control Windows does not define.
DWORD RightFor(DWORD control)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
        return SERVICE_STOP;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
    case SERVICE_CONTROL_PARAMCHANGE:
    case SERVICE_CONTROL_NETBINDADD:
    case SERVICE_CONTROL_NETBINDREMOVE:
    case SERVICE_CONTROL_NETBINDENABLE:
    case SERVICE_CONTROL_NETBINDDISABLE:
        return SERVICE_PAUSE_CONTINUE;
    case SERVICE_CONTROL_INTERROGATE:
        return SERVICE_INTERROGATE;
    default:
        return control >= 128 && control <= 255 ? SERVICE_USER_DEFINED_CONTROL : 0;
    }
}

}  // namespace

extern "C" {

BOOL WINAPI StartServiceW(SC_HANDLE service, DWORD argumentCount, LPCWSTR* arguments)
{
    WINSIM_API_ENTRY(FALSE);
    const winsim::ScHandle* entry = nullptr;
    DWORD error = ResolveService(machine, service, SERVICE_START, &entry);
    if (error != ERROR_SUCCESS) {
        return Failed<BOOL>(machine, error, FALSE);
    }
    std::vector<std::u16string> values;
    for (DWORD i = 0; i < argumentCount; ++i) {
        if (!arguments || !arguments[i]) {
            return Failed<BOOL>(machine, ERROR_INVALID_PARAMETER, FALSE);
        }
        values.push_back(arguments[i]);
    }
    error = machine.services.Start(entry->service, values);
    return error == ERROR_SUCCESS ? TRUE : Failed<BOOL>(machine, error, FALSE);
}

BOOL WINAPI ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status)
{
    WINSIM_API_ENTRY(FALSE);
    const DWORD right = RightFor(control);
    if (right == 0 || !status) {
        return Failed<BOOL>(machine, ERROR_INVALID_PARAMETER, FALSE);
    }
    const winsim::ScHandle* entry = nullptr;
    DWORD error = ResolveService(machine, service, right, &entry);
    if (error == ERROR_SUCCESS) {
        error = machine.services.Control(entry->service, control, status);
    }
    return error == ERROR_SUCCESS ? TRUE : Failed<BOOL>(machine, error, FALSE);
}

BOOL WINAPI QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status)
{
    WINSIM_API_ENTRY(FALSE);
    if (!status) {
        return Failed<BOOL>(machine, ERROR_INVALID_PARAMETER, FALSE);
    }
    const winsim::ScHandle* entry = nullptr;
    DWORD error = ResolveService(machine, service, SERVICE_QUERY_STATUS, &entry);
    if (error == ERROR_SUCCESS && !machine.services.Exists(entry->service)) {
        error = ERROR_SERVICE_DOES_NOT_EXIST;
    }
    if (error != ERROR_SUCCESS) {
        return Failed<BOOL>(machine, error, FALSE);
    }
    *status = machine.services.Status(entry->service);
    return TRUE;
}

}  // extern "C"
