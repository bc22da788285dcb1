#include "system/LateBound.h"

#include "base/TextBoundary.h"
#include "system/SystemFronts.h"

namespace LCommon {
namespace System {
namespace LateBound {

namespace {

typedef BOOL(WINAPI* MoveFileExWFunction)(LPCWSTR, LPCWSTR, DWORD);
typedef BOOL(WINAPI* GetVolumePathNameWFunction)(LPCWSTR, LPWSTR, DWORD);
typedef BOOL(WINAPI* ChangeServiceConfig2WFunction)(SC_HANDLE, DWORD, LPVOID);
typedef BOOL(WINAPI* QueryServiceConfig2WFunction)(SC_HANDLE, DWORD, LPBYTE, DWORD, LPDWORD);
typedef BOOL(WINAPI* SetupDiClassGuidsFromNameWFunction)(LPCWSTR, LPGUID, DWORD, LPDWORD);
typedef HDEVINFO(WINAPI* SetupDiGetClassDevsWFunction)(const GUID*, LPCWSTR, HWND, DWORD);
typedef BOOL(WINAPI* SetupDiDestroyDeviceInfoListFunction)(HDEVINFO);
typedef BOOL(WINAPI* SetupDiEnumDeviceInfoFunction)(HDEVINFO, DWORD, PSP_DEVINFO_DATA);
typedef BOOL(WINAPI* SetupDiGetDeviceRegistryPropertyWFunction)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE,
                                                                DWORD, PDWORD);
typedef BOOL(WINAPI* SetupDiCallClassInstallerFunction)(DI_FUNCTION, HDEVINFO, PSP_DEVINFO_DATA);

struct Table {
    MoveFileExWFunction moveFileEx;
    GetVolumePathNameWFunction getVolumePathName;
    QueryServiceConfig2WFunction queryServiceConfig2;
    ChangeServiceConfig2WFunction changeServiceConfig2;
    FARPROC shellExecuteEx;  // looked up, never called
    HMODULE setupApi;
    SetupDiClassGuidsFromNameWFunction classGuidsFromName;
    SetupDiGetClassDevsWFunction getClassDevs;
    SetupDiDestroyDeviceInfoListFunction destroyDeviceInfoList;
    SetupDiEnumDeviceInfoFunction enumDeviceInfo;
    SetupDiGetDeviceRegistryPropertyWFunction getDeviceRegistryProperty;
    FARPROC getDeviceInstallParams;  // looked up, never called
    SetupDiCallClassInstallerFunction callClassInstaller;
};

Table g_table = {};

// Why a function of the table is missing: 0 when this system lacks it (its
// front answers ERROR_CALL_NOT_IMPLEMENTED), else the error of the lookup
// that failed, which its front answers instead, so that a failed lookup
// shows as itself and not as a function the system lacks.
struct Failures {
    DWORD moveFileEx;
    DWORD getVolumePathName;
    DWORD queryServiceConfig2;
    DWORD changeServiceConfig2;
    DWORD classGuidsFromName;
    DWORD getClassDevs;
    DWORD destroyDeviceInfoList;
    DWORD enumDeviceInfo;
    DWORD getDeviceRegistryProperty;
    DWORD callClassInstaller;
};

Failures g_failures = {};

// The cause to keep for a lookup that answered nothing: none when the module
// or function does not exist on this system.
DWORD LookupFailure()
{
    const DWORD error = GetLastError();
    return error == ERROR_MOD_NOT_FOUND || error == ERROR_PROC_NOT_FOUND ? 0 : error;
}

// The failure of a module handle lookup, taken right after it.
DWORD ModuleFailure(HMODULE module)
{
    return module ? 0 : LookupFailure();
}

template <class Function>
void Resolve(HMODULE module, DWORD moduleFailure, const char* name, Function& out, DWORD& failure)
{
    out = nullptr;
    failure = moduleFailure;
    if (!module) {
        return;
    }
    FARPROC address = GetProcAddress(module, name);
    if (!address) {
        failure = LookupFailure();
        return;
    }
    out = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

template <class Function>
void Resolve(HMODULE module, const char* name, Function& out)
{
    out = module ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}

// The front's answer when the function is not there.
template <class Result>
Result NotImplemented(Result failure, DWORD cause)
{
    SetLastError(cause != 0 ? cause : ERROR_CALL_NOT_IMPLEMENTED);
    return failure;
}

}  // namespace

void Load()
{
    g_table = Table();
    g_failures = Failures();
    HMODULE kernel = GetModuleHandleW(ApiText(u"kernel32.dll"));
    const DWORD kernelFailure = ModuleFailure(kernel);
    HMODULE advapi = GetModuleHandleW(ApiText(u"advapi32.dll"));
    const DWORD advapiFailure = ModuleFailure(advapi);
    HMODULE shell = GetModuleHandleW(ApiText(u"shell32.dll"));
    Resolve(kernel, kernelFailure, "MoveFileExW", g_table.moveFileEx, g_failures.moveFileEx);
    Resolve(kernel, kernelFailure, "GetVolumePathNameW", g_table.getVolumePathName, g_failures.getVolumePathName);
    Resolve(advapi, advapiFailure, "QueryServiceConfig2W", g_table.queryServiceConfig2,
            g_failures.queryServiceConfig2);
    Resolve(advapi, advapiFailure, "ChangeServiceConfig2W", g_table.changeServiceConfig2,
            g_failures.changeServiceConfig2);
    Resolve(shell, "ShellExecuteExW", g_table.shellExecuteEx);
    g_table.setupApi = LoadLibraryW(ApiText(u"setupapi.dll"));
    const DWORD setupFailure = ModuleFailure(g_table.setupApi);
    Resolve(g_table.setupApi, setupFailure, "SetupDiClassGuidsFromNameW", g_table.classGuidsFromName,
            g_failures.classGuidsFromName);
    Resolve(g_table.setupApi, setupFailure, "SetupDiGetClassDevsW", g_table.getClassDevs, g_failures.getClassDevs);
    Resolve(g_table.setupApi, setupFailure, "SetupDiDestroyDeviceInfoList", g_table.destroyDeviceInfoList,
            g_failures.destroyDeviceInfoList);
    Resolve(g_table.setupApi, setupFailure, "SetupDiEnumDeviceInfo", g_table.enumDeviceInfo,
            g_failures.enumDeviceInfo);
    Resolve(g_table.setupApi, setupFailure, "SetupDiGetDeviceRegistryPropertyW", g_table.getDeviceRegistryProperty,
            g_failures.getDeviceRegistryProperty);
    Resolve(g_table.setupApi, "SetupDiGetDeviceInstallParamsW", g_table.getDeviceInstallParams);
    Resolve(g_table.setupApi, setupFailure, "SetupDiCallClassInstaller", g_table.callClassInstaller,
            g_failures.callClassInstaller);
}

void Unload()
{
    if (g_table.setupApi) {
        FreeLibrary(g_table.setupApi);
    }
    g_table = Table();
    g_failures = Failures();
}

// A function whose lookup failed counts as there: its front then answers
// the lookup's error.
bool IsMoveFileExAvailable()
{
    return (g_table.moveFileEx || g_failures.moveFileEx) && AreWideFunctionsAvailable();
}

bool IsGetVolumePathNameAvailable()
{
    return (g_table.getVolumePathName || g_failures.getVolumePathName) && AreWideFunctionsAvailable();
}

BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags)
{
    if (!IsMoveFileExAvailable() || !g_table.moveFileEx) return NotImplemented<BOOL>(FALSE, g_failures.moveFileEx);
    return g_table.moveFileEx(existingFileName, newFileName, flags);
}

BOOL GetVolumePathNameW(LPCWSTR fileName, LPWSTR volumePathName, DWORD bufferLength)
{
    if (!IsGetVolumePathNameAvailable() || !g_table.getVolumePathName) {
        return NotImplemented<BOOL>(FALSE, g_failures.getVolumePathName);
    }
    return g_table.getVolumePathName(fileName, volumePathName, bufferLength);
}

BOOL ChangeServiceConfig2W(SC_HANDLE service, DWORD infoLevel, LPVOID info)
{
    if (!g_table.changeServiceConfig2 || !AreWideFunctionsAvailable()) {
        return NotImplemented<BOOL>(FALSE, g_failures.changeServiceConfig2);
    }
    return g_table.changeServiceConfig2(service, infoLevel, info);
}

BOOL QueryServiceConfig2W(SC_HANDLE service, DWORD infoLevel, LPBYTE buffer, DWORD bufferSize, LPDWORD bytesNeeded)
{
    if (!g_table.queryServiceConfig2 || !AreWideFunctionsAvailable()) {
        return NotImplemented<BOOL>(FALSE, g_failures.queryServiceConfig2);
    }
    return g_table.queryServiceConfig2(service, infoLevel, buffer, bufferSize, bytesNeeded);
}

BOOL SetupDiClassGuidsFromNameW(LPCWSTR className, LPGUID classGuidList, DWORD classGuidListSize,
                                LPDWORD requiredSize)
{
    if (!g_table.classGuidsFromName) return NotImplemented<BOOL>(FALSE, g_failures.classGuidsFromName);
    return g_table.classGuidsFromName(className, classGuidList, classGuidListSize, requiredSize);
}

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags)
{
    if (!g_table.getClassDevs) return NotImplemented<HDEVINFO>(INVALID_HANDLE_VALUE, g_failures.getClassDevs);
    return g_table.getClassDevs(classGuid, enumerator, parent, flags);
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet)
{
    if (!g_table.destroyDeviceInfoList) return NotImplemented<BOOL>(FALSE, g_failures.destroyDeviceInfoList);
    return g_table.destroyDeviceInfoList(deviceInfoSet);
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO deviceInfoSet, DWORD memberIndex, PSP_DEVINFO_DATA deviceInfoData)
{
    if (!g_table.enumDeviceInfo) return NotImplemented<BOOL>(FALSE, g_failures.enumDeviceInfo);
    return g_table.enumDeviceInfo(deviceInfoSet, memberIndex, deviceInfoData);
}

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData, DWORD property,
                                       PDWORD propertyRegDataType, PBYTE propertyBuffer, DWORD propertyBufferSize,
                                       PDWORD requiredSize)
{
    if (!g_table.getDeviceRegistryProperty) return NotImplemented<BOOL>(FALSE, g_failures.getDeviceRegistryProperty);
    return g_table.getDeviceRegistryProperty(deviceInfoSet, deviceInfoData, property, propertyRegDataType,
                                             propertyBuffer, propertyBufferSize, requiredSize);
}

BOOL SetupDiCallClassInstaller(DI_FUNCTION installFunction, HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData)
{
    if (!g_table.callClassInstaller) return NotImplemented<BOOL>(FALSE, g_failures.callClassInstaller);
    return g_table.callClassInstaller(installFunction, deviceInfoSet, deviceInfoData);
}

}  // namespace LateBound
}  // namespace System
}  // namespace LCommon
