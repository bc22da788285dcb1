// What the setupapi functions share: finding the set member that an
// SP_DEVINFO_DATA names, and reporting failures.
#pragma once

#include <windows.h>
#include <setupapi.h>

#include <string>

#include "ApiEntry.h"
#include "advapi32/ServiceCalls.h"

namespace winsim {
namespace setupapi_calls {

// The instance path of the member `data` names in `set`. Errors:
// ERROR_INVALID_HANDLE (no such set), ERROR_INVALID_PARAMETER (no data, or
// data of another set), ERROR_INVALID_USER_BUFFER (a wrong cbSize).
DWORD ResolveMember(Machine& machine, HDEVINFO set, const SP_DEVINFO_DATA* data, std::u16string* instanceId);

// Sets the last error and gives the failure value, as the service calls do.
using service_calls::Failed;

}  // namespace setupapi_calls
}  // namespace winsim
