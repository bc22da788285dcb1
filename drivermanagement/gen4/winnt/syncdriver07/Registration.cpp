#include "drivermanagement/gen4/winnt/syncdriver07/Registration.h"

#include "drivermanagement/gen4/winnt/DriverName.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace SyncDriver07 {

Registration::Registration(const LUnicodeString& name, const LUnicodeString& productName)
    : DriverRegistration(name, DriverName::DisplayName(productName, u"Synchronization Driver", name),
                         LUnicodeString(u"Boot Bus Extender"))
{
}

Registration::~Registration() = default;

}  // namespace SyncDriver07
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
