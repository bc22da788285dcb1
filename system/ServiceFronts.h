// Fronts for the service control manager functions with text arguments: the
// wide function on the NT family; elsewhere the call fails with error 120
// (ERROR_CALL_NOT_IMPLEMENTED), since the 8-bit systems have no service
// control manager.
#pragma once

#include <windows.h>

namespace LCommon {
namespace System {

SC_HANDLE OpenSCManagerU(const char16_t* machineName, const char16_t* databaseName, DWORD access);
SC_HANDLE OpenServiceU(SC_HANDLE manager, const char16_t* serviceName, DWORD access);
// `dependencies` is a multi-string (null for none).
SC_HANDLE CreateServiceU(SC_HANDLE manager, const char16_t* serviceName, const char16_t* displayName, DWORD access,
                         DWORD serviceType, DWORD startType, DWORD errorControl, const char16_t* binaryPathName,
                         const char16_t* loadOrderGroup, DWORD* tagId, const char16_t* dependencies,
                         const char16_t* serviceStartName, const char16_t* password);
BOOL QueryServiceConfigU(SC_HANDLE service, QUERY_SERVICE_CONFIGW* config, DWORD bufferSize, DWORD* bytesNeeded);
BOOL ChangeServiceConfigU(SC_HANDLE service, DWORD serviceType, DWORD startType, DWORD errorControl,
                          const char16_t* binaryPathName, const char16_t* loadOrderGroup, DWORD* tagId,
                          const char16_t* dependencies, const char16_t* serviceStartName, const char16_t* password,
                          const char16_t* displayName);
BOOL StartServiceU(SC_HANDLE service, DWORD argumentCount, const char16_t* const* arguments);

}  // namespace System
}  // namespace LCommon
