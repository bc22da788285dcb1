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

template <class Function>
void Resolve(HMODULE module, const char* name, Function& out)
{
    out = module ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}

// The front's answer when the function is not there.
template <class Result>
Result NotImplemented(Result failure)
{
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return failure;
}

}  // namespace

void Load()
{
    g_table = Table();
    HMODULE kernel = GetModuleHandleW(ApiText(u"kernel32.dll"));
    HMODULE advapi = GetModuleHandleW(ApiText(u"advapi32.dll"));
    HMODULE shell = GetModuleHandleW(ApiText(u"shell32.dll"));
    Resolve(kernel, "MoveFileExW", g_table.moveFileEx);
    Resolve(kernel, "GetVolumePathNameW", g_table.getVolumePathName);
    Resolve(advapi, "QueryServiceConfig2W", g_table.queryServiceConfig2);
    Resolve(advapi, "ChangeServiceConfig2W", g_table.changeServiceConfig2);
    Resolve(shell, "ShellExecuteExW", g_table.shellExecuteEx);
    g_table.setupApi = LoadLibraryW(ApiText(u"setupapi.dll"));
    Resolve(g_table.setupApi, "SetupDiClassGuidsFromNameW", g_table.classGuidsFromName);
    Resolve(g_table.setupApi, "SetupDiGetClassDevsW", g_table.getClassDevs);
    Resolve(g_table.setupApi, "SetupDiDestroyDeviceInfoList", g_table.destroyDeviceInfoList);
    Resolve(g_table.setupApi, "SetupDiEnumDeviceInfo", g_table.enumDeviceInfo);
    Resolve(g_table.setupApi, "SetupDiGetDeviceRegistryPropertyW", g_table.getDeviceRegistryProperty);
    Resolve(g_table.setupApi, "SetupDiGetDeviceInstallParamsW", g_table.getDeviceInstallParams);
    Resolve(g_table.setupApi, "SetupDiCallClassInstaller", g_table.callClassInstaller);
}

void Unload()
{
    if (g_table.setupApi) {
        FreeLibrary(g_table.setupApi);
    }
    g_table = Table();
}

bool IsMoveFileExAvailable()
{
    return g_table.moveFileEx && AreWideFunctionsAvailable();
}

bool IsGetVolumePathNameAvailable()
{
    return g_table.getVolumePathName && AreWideFunctionsAvailable();
}

BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags)
{
    if (!IsMoveFileExAvailable()) return NotImplemented<BOOL>(FALSE);
    return g_table.moveFileEx(existingFileName, newFileName, flags);
}

BOOL GetVolumePathNameW(LPCWSTR fileName, LPWSTR volumePathName, DWORD bufferLength)
{
    if (!IsGetVolumePathNameAvailable()) return NotImplemented<BOOL>(FALSE);
    return g_table.getVolumePathName(fileName, volumePathName, bufferLength);
}

BOOL ChangeServiceConfig2W(SC_HANDLE service, DWORD infoLevel, LPVOID info)
{
    if (!g_table.changeServiceConfig2 || !AreWideFunctionsAvailable()) return NotImplemented<BOOL>(FALSE);
    return g_table.changeServiceConfig2(service, infoLevel, info);
}

BOOL QueryServiceConfig2W(SC_HANDLE service, DWORD infoLevel, LPBYTE buffer, DWORD bufferSize, LPDWORD bytesNeeded)
{
    if (!g_table.queryServiceConfig2 || !AreWideFunctionsAvailable()) return NotImplemented<BOOL>(FALSE);
    return g_table.queryServiceConfig2(service, infoLevel, buffer, bufferSize, bytesNeeded);
}

BOOL SetupDiClassGuidsFromNameW(LPCWSTR className, LPGUID classGuidList, DWORD classGuidListSize,
                                LPDWORD requiredSize)
{
    if (!g_table.classGuidsFromName) return NotImplemented<BOOL>(FALSE);
    return g_table.classGuidsFromName(className, classGuidList, classGuidListSize, requiredSize);
}

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags)
{
    if (!g_table.getClassDevs) return NotImplemented<HDEVINFO>(INVALID_HANDLE_VALUE);
    return g_table.getClassDevs(classGuid, enumerator, parent, flags);
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet)
{
    if (!g_table.destroyDeviceInfoList) return NotImplemented<BOOL>(FALSE);
    return g_table.destroyDeviceInfoList(deviceInfoSet);
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO deviceInfoSet, DWORD memberIndex, PSP_DEVINFO_DATA deviceInfoData)
{
    if (!g_table.enumDeviceInfo) return NotImplemented<BOOL>(FALSE);
    return g_table.enumDeviceInfo(deviceInfoSet, memberIndex, deviceInfoData);
}

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData, DWORD property,
                                       PDWORD propertyRegDataType, PBYTE propertyBuffer, DWORD propertyBufferSize,
                                       PDWORD requiredSize)
{
    if (!g_table.getDeviceRegistryProperty) return NotImplemented<BOOL>(FALSE);
    return g_table.getDeviceRegistryProperty(deviceInfoSet, deviceInfoData, property, propertyRegDataType,
                                             propertyBuffer, propertyBufferSize, requiredSize);
}

BOOL SetupDiCallClassInstaller(DI_FUNCTION installFunction, HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData)
{
    if (!g_table.callClassInstaller) return NotImplemented<BOOL>(FALSE);
    return g_table.callClassInstaller(installFunction, deviceInfoSet, deviceInfoData);
}

}  // namespace LateBound
}  // namespace System
}  // namespace LCommon
