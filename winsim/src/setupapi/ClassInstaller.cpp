// setupapi: the class installer, of which winsim models device removal.
#include "ExportRegistry.h"
#include "setupapi/DeviceInfoCalls.h"

using namespace winsim::setupapi_calls;

extern "C" {

// DIF_REMOVE takes the node out of the registry (an administrator's right)
// and the machine records it. Other install functions are not modelled:
// ERROR_DI_DO_DEFAULT, as a class installer answers what it leaves alone.
BOOL WINAPI SetupDiCallClassInstaller(DI_FUNCTION installFunction, HDEVINFO deviceInfoSet,
                                      PSP_DEVINFO_DATA deviceInfoData)
{
    WINSIM_API_ENTRY(FALSE);
    if (!machine.deviceNodes.FindSet(deviceInfoSet)) {
        return Failed<BOOL>(machine, ERROR_INVALID_HANDLE, FALSE);
    }
    if (installFunction != DIF_REMOVE) {
        return Failed<BOOL>(machine, ERROR_DI_DO_DEFAULT, FALSE);
    }
    std::u16string instanceId;
    const DWORD error = ResolveMember(machine, deviceInfoSet, deviceInfoData, &instanceId);
    if (error != ERROR_SUCCESS) {
        return Failed<BOOL>(machine, error, FALSE);
    }
    if (!machine.facts.isAdministrator) {
        return Failed<BOOL>(machine, ERROR_ACCESS_DENIED, FALSE);
    }
    if (!machine.deviceNodes.RemoveNode(instanceId)) {
        return Failed<BOOL>(machine, ERROR_NO_SUCH_DEVINST, FALSE);
    }
    return TRUE;
}

}  // extern "C"

WINSIM_EXPORT("setupapi.dll", SetupDiCallClassInstaller);
