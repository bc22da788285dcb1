#include "drivermanagement/gen4/winnt/DriverRegistration.h"

#include <windows.h>

#include "base/LUnicodeStringArray.h"
#include "drivermanagement/gen4/winnt/DriverName.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {

DriverRegistration::DriverRegistration(const LUnicodeString& name, const LUnicodeString& displayName,
                                       const LUnicodeString& loadOrderGroup)
    : BaseLegacyDriverRegistration(name, displayName, LUnicodeString(), SERVICE_BOOT_START, SERVICE_ERROR_NORMAL,
                                   DriverName::RegisteredImagePath(name), loadOrderGroup, LUnicodeStringArray())
{
}

DriverRegistration::~DriverRegistration() = default;

}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
