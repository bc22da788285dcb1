// setupapi: the GUIDs of the setup classes of a name.
#include <algorithm>

#include "ExportRegistry.h"
#include "setupapi/DeviceInfoCalls.h"

using namespace winsim::setupapi_calls;

extern "C" {

// Fills as many GUIDs as fit; when more exist, fails with
// ERROR_INSUFFICIENT_BUFFER and reports the count needed. A name no class
// has succeeds with a count of 0.
BOOL WINAPI SetupDiClassGuidsFromNameW(LPCWSTR className, LPGUID classGuidList, DWORD classGuidListSize,
                                       LPDWORD requiredSize)
{
    WINSIM_API_ENTRY(FALSE);
    if (!className) {
        return Failed<BOOL>(machine, ERROR_INVALID_PARAMETER, FALSE);
    }
    if (!classGuidList && classGuidListSize != 0) {
        return Failed<BOOL>(machine, ERROR_INVALID_USER_BUFFER, FALSE);
    }
    const std::vector<GUID> guids = machine.deviceNodes.ClassGuidsByName(className);
    const DWORD count = static_cast<DWORD>(guids.size());
    std::copy(guids.begin(), guids.begin() + std::min(count, classGuidListSize), classGuidList);
    if (requiredSize) {
        *requiredSize = count;
    }
    if (count > classGuidListSize) {
        return Failed<BOOL>(machine, ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    return TRUE;
}

}  // extern "C"

WINSIM_EXPORT("setupapi.dll", SetupDiClassGuidsFromNameW);
