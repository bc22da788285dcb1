#include "drivermanagement/gen4/winnt/envdriver03/Registration.h"

#include "drivermanagement/gen4/winnt/DriverName.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace EnvDriver03 {

Registration::Registration(const LUnicodeString& name, const LUnicodeString& productName)
    : DriverRegistration(name, DriverName::DisplayName(productName, u"Environment Driver", name), LUnicodeString())
{
}

Registration::~Registration() = default;

}  // namespace EnvDriver03
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
