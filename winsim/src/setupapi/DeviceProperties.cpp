// setupapi: the registry properties of a device node.
#include <cstring>

#include "ExportRegistry.h"
#include "setupapi/DeviceInfoCalls.h"

using namespace winsim::setupapi_calls;

namespace {

// The value of the node's key that holds a property; null for a property
// winsim does not keep.
const char16_t* PropertyValueName(DWORD property)
{
    switch (property) {
    case SPDRP_DEVICEDESC:
        return u"DeviceDesc";
    case SPDRP_HARDWAREID:
        return u"HardwareID";
    case SPDRP_SERVICE:
        return u"Service";
    case SPDRP_CLASS:
        return u"Class";
    case SPDRP_CLASSGUID:
        return u"ClassGUID";
    default:
        return nullptr;
    }
}

}  // namespace

extern "C" {

// The value's type and bytes as stored. A property the node lacks is
// ERROR_INVALID_DATA; a short buffer is ERROR_INSUFFICIENT_BUFFER with the
// size needed (and the type) reported.
BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData,
                                              DWORD property, PDWORD propertyRegDataType, PBYTE propertyBuffer,
                                              DWORD propertyBufferSize, PDWORD requiredSize)
{
    WINSIM_API_ENTRY(FALSE);
    std::u16string instanceId;
    DWORD error = ResolveMember(machine, deviceInfoSet, deviceInfoData, &instanceId);
    if (error != ERROR_SUCCESS) {
        return Failed<BOOL>(machine, error, FALSE);
    }
    const char16_t* valueName = PropertyValueName(property);
    if (!valueName) {
        return Failed<BOOL>(machine, ERROR_INVALID_REG_PROPERTY, FALSE);
    }
    if (!propertyBuffer && propertyBufferSize != 0) {
        return Failed<BOOL>(machine, ERROR_INVALID_USER_BUFFER, FALSE);
    }
    winsim::DeviceNode node;
    if (!machine.deviceNodes.FindNode(instanceId, &node)) {
        return Failed<BOOL>(machine, ERROR_NO_SUCH_DEVINST, FALSE);
    }
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!machine.deviceNodes.ReadProperty(instanceId, valueName, &type, &data)) {
        return Failed<BOOL>(machine, ERROR_INVALID_DATA, FALSE);
    }
    const DWORD size = static_cast<DWORD>(data.size());
    if (propertyRegDataType) {
        *propertyRegDataType = type;
    }
    if (requiredSize) {
        *requiredSize = size;
    }
    if (size > propertyBufferSize) {
        return Failed<BOOL>(machine, ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    if (size != 0) {
        std::memcpy(propertyBuffer, data.data(), size);
    }
    return TRUE;
}

}  // extern "C"

WINSIM_EXPORT("setupapi.dll", SetupDiGetDeviceRegistryPropertyW);
