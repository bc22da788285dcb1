#include "setupapi/DeviceInfoCalls.h"

namespace winsim {
namespace setupapi_calls {

DWORD ResolveMember(Machine& machine, HDEVINFO set, const SP_DEVINFO_DATA* data, std::u16string* instanceId)
{
    const DeviceInfoSet* entry = machine.deviceNodes.FindSet(set);
    if (!entry) {
        return ERROR_INVALID_HANDLE;
    }
    if (!data) {
        return ERROR_INVALID_PARAMETER;
    }
    if (data->cbSize != sizeof(SP_DEVINFO_DATA)) {
        return ERROR_INVALID_USER_BUFFER;
    }
    // Members are numbered from 1 in DevInst, and Reserved names the set,
    // so data that another set filled does not pass for this one's.
    const DWORD number = data->DevInst;
    if (number == 0 || number > entry->instanceIds.size() || data->Reserved != reinterpret_cast<ULONG_PTR>(set)) {
        return ERROR_INVALID_PARAMETER;
    }
    *instanceId = entry->instanceIds[number - 1];
    return ERROR_SUCCESS;
}

}  // namespace setupapi_calls
}  // namespace winsim
