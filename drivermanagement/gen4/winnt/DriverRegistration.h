// The registration of a component driver: a boot-start kernel driver with
// normal error control, its image in system32\drivers, no description and no
// dependencies. The components differ in display name and load-order group.
#pragma once

#include "base/LUnicodeString.h"
#include "drivermanagement/BaseLegacyDriverRegistration.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {

class DriverRegistration : public BaseLegacyDriverRegistration {
public:
    // An empty group leaves the driver in none.
    DriverRegistration(const LUnicodeString& name, const LUnicodeString& displayName,
                       const LUnicodeString& loadOrderGroup);

protected:
    ~DriverRegistration() override;
};

}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
