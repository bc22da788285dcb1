// What the advapi32 service functions share: SC handle resolution with the
// rights a call needs, the rights a user may be granted, and text arguments.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <winsim/ServiceManager.h>

#include "ApiEntry.h"

namespace winsim {
namespace service_calls {

// The handle's entry, checked in Windows' order: an unknown handle, or one of
// the other kind, is ERROR_INVALID_HANDLE; missing rights ERROR_ACCESS_DENIED.
DWORD ResolveManager(Machine& machine, SC_HANDLE handle, DWORD neededAccess, const ScHandle** out);
DWORD ResolveService(Machine& machine, SC_HANDLE handle, DWORD neededAccess, const ScHandle** out);

// ResolveService, then the service's configuration: ERROR_SERVICE_DOES_NOT_EXIST
// when its key went meanwhile.
DWORD ResolveConfig(Machine& machine, SC_HANDLE handle, DWORD neededAccess, const ScHandle** out,
                    ServiceConfig* config);

// Generic rights and MAXIMUM_ALLOWED turned into the object's rights.
// An administrator gets what the object type has; a standard user only the
// reading ones (and, on a service, interrogation and user-defined
// controls): asking for more is ERROR_ACCESS_DENIED.
DWORD GrantManagerAccess(const Machine& machine, DWORD desired, DWORD* granted);
DWORD GrantServiceAccess(const Machine& machine, DWORD desired, DWORD* granted);

// The text of an optional argument; null is empty.
std::u16string TextOf(LPCWSTR text);
// A dependency list (a multi-string) split into services and '+' groups.
void SplitDependencies(LPCWSTR list, std::vector<std::u16string>* services, std::vector<std::u16string>* groups);

// Sets the last error and gives the failure value.
template <class Result>
Result Failed(Machine& machine, DWORD error, Result failure)
{
    machine.process.lastError = error;
    return failure;
}

}  // namespace service_calls
}  // namespace winsim
