// The boot-start synchronization driver. It loads only at system start and
// cannot be stopped, so the installer never starts or stops it: a new image
// becomes active with the next reboot.
#pragma once

#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "drivermanagement/gen4/winnt/DriverManager.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace SyncDriver07 {

class Manager : public DriverManager {
public:
    // The state query's control code (device type 0x9201, function 0x900,
    // buffered, any access).
    static constexpr unsigned int kStateQueryCode = 0x92012400;

    // `signatureCheck` 2 has the installed image's signature verified.
    Manager(const LUnicodeString& name, const LUnicodeString& productName, LPtrRef<BasePeModuleContainer> container,
            LPtrRef<BaseLifeTime> lifeTime, unsigned int signatureCheck);

    // Both answer 0: only a reboot loads or unloads the driver.
    unsigned int Start() override;
    unsigned int Stop() override;
    // The main device; the driver refuses it in safe mode
    // (SafeModeDetectedException).
    LPtrRef<LCommon::System::Handle> Open() override;

protected:
    ~Manager() override;
};

}  // namespace SyncDriver07
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
