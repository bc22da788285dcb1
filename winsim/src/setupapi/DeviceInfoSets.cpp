// setupapi: device information sets of a setup class, and their members.
#include "setupapi/DeviceInfoCalls.h"

#include "ExportRegistry.h"

using namespace winsim::setupapi_calls;

namespace {

const DWORD kKnownFlags = DIGCF_DEFAULT | DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_PROFILE | DIGCF_DEVICEINTERFACE;

// The enumerator is the first part of the instance path; a whole instance
// path picks that one device.
bool MatchesEnumerator(const std::u16string& instanceId, const std::u16string& enumerator)
{
    if (winsim::SameRegistryName(instanceId, enumerator)) {
        return true;
    }
    const std::u16string::size_type slash = instanceId.find(u'\\');
    return winsim::SameRegistryName(instanceId.substr(0, slash), enumerator);
}

}  // namespace

extern "C" {

HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags)
{
    WINSIM_API_ENTRY(INVALID_HANDLE_VALUE);
    (void)parent;
    if (flags & ~kKnownFlags) {
        return Failed<HDEVINFO>(machine, ERROR_INVALID_FLAGS, INVALID_HANDLE_VALUE);
    }
    if (!classGuid && !(flags & DIGCF_ALLCLASSES)) {
        return Failed<HDEVINFO>(machine, ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    winsim::DeviceInfoSet set;
    // The machine has no device interfaces, so an interface set is empty.
    if (!(flags & DIGCF_DEVICEINTERFACE)) {
        for (const winsim::DeviceNode& node : machine.deviceNodes.Nodes()) {
            if (!(flags & DIGCF_ALLCLASSES) && !winsim::DeviceNodes::SameGuid(node.classGuid, *classGuid)) {
                continue;
            }
            if (enumerator && *enumerator && !MatchesEnumerator(node.instanceId, enumerator)) {
                continue;
            }
            if ((flags & DIGCF_PRESENT) && !machine.deviceNodes.IsPresent(node)) {
                continue;
            }
            set.instanceIds.push_back(node.instanceId);
        }
    }
    return machine.deviceNodes.OpenSet(std::move(set));
}

BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO deviceInfoSet, DWORD memberIndex, PSP_DEVINFO_DATA deviceInfoData)
{
    WINSIM_API_ENTRY(FALSE);
    const winsim::DeviceInfoSet* set = machine.deviceNodes.FindSet(deviceInfoSet);
    if (!set) {
        return Failed<BOOL>(machine, ERROR_INVALID_HANDLE, FALSE);
    }
    if (!deviceInfoData) {
        return Failed<BOOL>(machine, ERROR_INVALID_PARAMETER, FALSE);
    }
    if (deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
        return Failed<BOOL>(machine, ERROR_INVALID_USER_BUFFER, FALSE);
    }
    if (memberIndex >= set->instanceIds.size()) {
        return Failed<BOOL>(machine, ERROR_NO_MORE_ITEMS, FALSE);
    }
    // A member removed since the set was made keeps its place, with the
    // class it had; its properties then answer ERROR_NO_SUCH_DEVINST.
    winsim::DeviceNode node;
    GUID classGuid = {};
    if (machine.deviceNodes.FindNode(set->instanceIds[memberIndex], &node)) {
        classGuid = node.classGuid;
    }
    deviceInfoData->ClassGuid = classGuid;
    deviceInfoData->DevInst = memberIndex + 1;
    deviceInfoData->Reserved = reinterpret_cast<ULONG_PTR>(deviceInfoSet);
    return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet)
{
    WINSIM_API_ENTRY(FALSE);
    if (!machine.deviceNodes.CloseSet(deviceInfoSet)) {
        return Failed<BOOL>(machine, ERROR_INVALID_HANDLE, FALSE);
    }
    return TRUE;
}

}  // extern "C"

WINSIM_EXPORT("setupapi.dll", SetupDiGetClassDevsW);
WINSIM_EXPORT("setupapi.dll", SetupDiEnumDeviceInfo);
WINSIM_EXPORT("setupapi.dll", SetupDiDestroyDeviceInfoList);
