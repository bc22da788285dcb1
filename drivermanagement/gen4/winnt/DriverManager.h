// What the two component drivers' managers share: a legacy kernel driver
// whose presence and state are asked of its control device (\\.\Ni), whose
// users open its main device (\\.\N), and whose parts are the image, the
// registration, the type marker and the event source (source N in the
// "System" log, its messages in the image), in that order.
#pragma once

#include "base/Guid.h"
#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "drivermanagement/BaseLegacyDriver.h"
#include "drivermanagement/BaseLogSource.h"
#include "drivermanagement/BaseOpenable.h"
#include "drivermanagement/BasePeModuleContainer.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {

class DriverManager : public BaseLegacyDriver, public BaseOpenable {
public:
    // The control device answers.
    unsigned int IsRunning() override;
    // The running driver's answer to the state query does not contradict the
    // build, version and target OS the container carries.
    unsigned int IsRunningUpToDate() override;

    const LUnicodeString& GetDevicePath() const { return m_devicePath; }
    const LUnicodeString& GetControlDevicePath() const { return m_controlDevicePath; }

protected:
    DriverManager(const LUnicodeString& name, LPtrRef<BaseLifeTime> lifeTime, LPtrRef<BaseDriverModule> module,
                  LPtrRef<BaseLegacyDriverRegistration> registration, LPtrRef<BasePeModuleContainer> container,
                  unsigned int stateQueryCode, const LCommon::Guid& typeIdentifier);
    ~DriverManager() override;

    LUnicodeString m_devicePath;
    LUnicodeString m_controlDevicePath;
    LPtrRef<BasePeModuleContainer> m_container;

private:
    unsigned int m_stateQueryCode;
};

}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
