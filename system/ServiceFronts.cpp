#include "system/ServiceFronts.h"

#include <vector>

#include "base/TextBoundary.h"
#include "system/SystemFronts.h"

namespace LCommon {
namespace System {

namespace {

template <class Result>
Result NotImplemented(Result failure)
{
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return failure;
}

}  // namespace

SC_HANDLE OpenSCManagerU(const char16_t* machineName, const char16_t* databaseName, DWORD access)
{
    if (!AreWideFunctionsAvailable()) return NotImplemented<SC_HANDLE>(nullptr);
    return OpenSCManagerW(ApiText(machineName), ApiText(databaseName), access);
}

SC_HANDLE OpenServiceU(SC_HANDLE manager, const char16_t* serviceName, DWORD access)
{
    if (!AreWideFunctionsAvailable()) return NotImplemented<SC_HANDLE>(nullptr);
    return OpenServiceW(manager, ApiText(serviceName), access);
}

SC_HANDLE CreateServiceU(SC_HANDLE manager, const char16_t* serviceName, const char16_t* displayName, DWORD access,
                         DWORD serviceType, DWORD startType, DWORD errorControl, const char16_t* binaryPathName,
                         const char16_t* loadOrderGroup, DWORD* tagId, const char16_t* dependencies,
                         const char16_t* serviceStartName, const char16_t* password)
{
    if (!AreWideFunctionsAvailable()) return NotImplemented<SC_HANDLE>(nullptr);
    // A multi-string starts with its first string; it is passed as it is.
    return CreateServiceW(manager, ApiText(serviceName), ApiText(displayName), access, serviceType, startType,
                          errorControl, ApiText(binaryPathName), ApiText(loadOrderGroup), tagId,
                          ApiTextKeepEmpty(dependencies), ApiText(serviceStartName), ApiText(password));
}

BOOL QueryServiceConfigU(SC_HANDLE service, QUERY_SERVICE_CONFIGW* config, DWORD bufferSize, DWORD* bytesNeeded)
{
    if (!AreWideFunctionsAvailable()) return NotImplemented<BOOL>(FALSE);
    return QueryServiceConfigW(service, config, bufferSize, bytesNeeded);
}

BOOL ChangeServiceConfigU(SC_HANDLE service, DWORD serviceType, DWORD startType, DWORD errorControl,
                          const char16_t* binaryPathName, const char16_t* loadOrderGroup, DWORD* tagId,
                          const char16_t* dependencies, const char16_t* serviceStartName, const char16_t* password,
                          const char16_t* displayName)
{
    if (!AreWideFunctionsAvailable()) return NotImplemented<BOOL>(FALSE);
    return ChangeServiceConfigW(service, serviceType, startType, errorControl, ApiText(binaryPathName),
                                ApiText(loadOrderGroup), tagId, ApiTextKeepEmpty(dependencies),
                                ApiText(serviceStartName), ApiText(password), ApiText(displayName));
}

BOOL StartServiceU(SC_HANDLE service, DWORD argumentCount, const char16_t* const* arguments)
{
    if (!AreWideFunctionsAvailable()) return NotImplemented<BOOL>(FALSE);
    if (argumentCount == 0 || !arguments) {
        return StartServiceW(service, argumentCount, nullptr);
    }
    std::vector<LPCWSTR> wide;
    for (DWORD i = 0; i < argumentCount; ++i) {
        wide.push_back(ApiTextKeepEmpty(arguments[i]));
    }
    return StartServiceW(service, argumentCount, wide.data());
}

}  // namespace System
}  // namespace LCommon
