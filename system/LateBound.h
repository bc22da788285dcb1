// System functions looked up at run time because older systems lack them.
// Each front has the function's own parameters; when the function is missing
// (or the system has no wide functions) it sets error 120
// (ERROR_CALL_NOT_IMPLEMENTED) and returns the function's failure value.
#pragma once

#include <windows.h>
#include <setupapi.h>

namespace LCommon {
namespace System {
namespace LateBound {

// Fills the table (start-up, wide systems only) and forgets it (shut-down,
// which also frees "setupapi.dll").
void Load();
void Unload();

BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);
BOOL GetVolumePathNameW(LPCWSTR fileName, LPWSTR volumePathName, DWORD bufferLength);
BOOL ChangeServiceConfig2W(SC_HANDLE service, DWORD infoLevel, LPVOID info);
BOOL QueryServiceConfig2W(SC_HANDLE service, DWORD infoLevel, LPBYTE buffer, DWORD bufferSize, LPDWORD bytesNeeded);

// The device-setup functions of "setupapi.dll", for device-node removal.
BOOL SetupDiClassGuidsFromNameW(LPCWSTR className, LPGUID classGuidList, DWORD classGuidListSize,
                                LPDWORD requiredSize);
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet);
BOOL SetupDiEnumDeviceInfo(HDEVINFO deviceInfoSet, DWORD memberIndex, PSP_DEVINFO_DATA deviceInfoData);
BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData, DWORD property,
                                       PDWORD propertyRegDataType, PBYTE propertyBuffer, DWORD propertyBufferSize,
                                       PDWORD requiredSize);
BOOL SetupDiCallClassInstaller(DI_FUNCTION installFunction, HDEVINFO deviceInfoSet,
                               PSP_DEVINFO_DATA deviceInfoData);

// Whether a function was found (for tests and for callers with a fallback).
bool IsMoveFileExAvailable();
bool IsGetVolumePathNameAvailable();

}  // namespace LateBound
}  // namespace System
}  // namespace LCommon
