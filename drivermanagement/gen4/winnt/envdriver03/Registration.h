// The environment driver's kernel-driver service: boot start, display name
// "P Environment Driver (N)", no load-order group.
#pragma once

#include "base/LUnicodeString.h"
#include "drivermanagement/gen4/winnt/DriverRegistration.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace EnvDriver03 {

class Registration : public DriverRegistration {
public:
    Registration(const LUnicodeString& name, const LUnicodeString& productName);

protected:
    ~Registration() override;
};

}  // namespace EnvDriver03
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
