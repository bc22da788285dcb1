// The synchronization driver's kernel-driver service: boot start, display name
// "P Synchronization Driver (N)", load-order group "Boot Bus Extender".
#pragma once

#include "base/LUnicodeString.h"
#include "drivermanagement/gen4/winnt/DriverRegistration.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace SyncDriver07 {

class Registration : public DriverRegistration {
public:
    Registration(const LUnicodeString& name, const LUnicodeString& productName);

protected:
    ~Registration() override;
};

}  // namespace SyncDriver07
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
