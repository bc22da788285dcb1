// The environment driver: registered to start with the system like the
// synchronization driver, but started and stopped by the installer through
// the service manager as well, so a new image is active at once.
#pragma once

#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "drivermanagement/gen4/winnt/DriverManager.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace EnvDriver03 {

class Manager : public DriverManager {
public:
    // The state query's control code (device type 0x9101, function 0x900,
    // buffered, any access).
    static constexpr unsigned int kStateQueryCode = 0x91012400;

    Manager(const LUnicodeString& name, const LUnicodeString& productName, LPtrRef<BasePeModuleContainer> container,
            LPtrRef<BaseLifeTime> lifeTime);

    // The main device, opened for overlapped use. The driver refuses it on
    // an OS older than its build (IncompatibleOsException), while another
    // user has it (UsageConflictException) and in safe mode
    // (SafeModeDetectedException).
    LPtrRef<LCommon::System::Handle> Open() override;

protected:
    ~Manager() override;
};

}  // namespace EnvDriver03
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
