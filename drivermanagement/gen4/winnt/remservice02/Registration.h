// The auto-removal service's registration: an own-process Win32 service that
// starts with the system under LocalSystem, named after the product.
#pragma once

#include "base/LUnicodeString.h"
#include "drivermanagement/BaseServiceRegistration.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace RemService02 {

class Registration : public BaseServiceRegistration {
public:
    Registration(const LUnicodeString& serviceName, const LUnicodeString& productName);

    static LUnicodeString DisplayName(const LUnicodeString& serviceName, const LUnicodeString& productName);
    static LUnicodeString Description(const LUnicodeString& productName);
    // What the service manager runs: the image in system32 with "svc".
    static LUnicodeString ImagePath(const LUnicodeString& serviceName);

protected:
    ~Registration() override;
};

}  // namespace RemService02
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
