// Lifetime references of a component driver: kept in the registry, and
// handed to the driver's control device (control code 0) where the registry
// may not be written.
#pragma once

#include "base/LUnicodeString.h"
#include "drivermanagement/gen4/GenericLifeTime.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {

class DriverLifeTime : public Gen4::GenericLifeTime {
public:
    // The control code of the reference messages.
    static constexpr unsigned int kReferenceControlCode = 0;

    DriverLifeTime(LUnicodeString name, LUnicodeString unique, LUnicodeString filePathName);

    void AttachThroughDriver(unsigned int automatic) override;
    void DetachThroughDriver() override;

protected:
    ~DriverLifeTime() override;

    LUnicodeString m_controlDevicePath;
};

}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
