// The auto-removal service: a Win32 service the installer puts in place but
// never starts or stops (it runs from the next system start and removes the
// drivers, then itself, once no holder needs them). Whether it may go is
// asked of the installed service program itself.
#pragma once

#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "drivermanagement/BasePeModuleContainer.h"
#include "drivermanagement/BaseService.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace RemService02 {

class Manager : public BaseService {
public:
    // How long the service program may take to answer the expiry question
    // before it counts as "not yet" (nothing is removed then).
    static const unsigned int ExpiryAnswerTimeout = 120000;

    Manager(const LUnicodeString& serviceName, const LUnicodeString& productName,
            LPtrRef<BasePeModuleContainer> container);

    // The installer never runs the service, so its running state is
    // acceptable exactly while any part of it is in place.
    unsigned int IsActiveMeet() override;
    ActivateResult Activate() override;
    DeactivateResult Deactivate() override;
    unsigned int IsInstalledUpToDate() override;
    // Removes only when the service program answers that it may go.
    UninstallResult Uninstall(unsigned int deactivate) override;
    PurgeResult Purge(unsigned int deactivate) override;
    // Runs the installed program with " can-remove-now": exit code 0 (or no
    // program left to ask) means it may be removed.
    unsigned int IsExpired() override;
    unsigned int IsRunning() override;

    // The quoted image path in `systemDirectory` and the expiry argument.
    static LUnicodeString ExpiryCommandLine(const LUnicodeString& systemDirectory,
                                            const LUnicodeString& imageFileName);

protected:
    ~Manager() override;

private:
    UninstallResult RemoveIfExpired(unsigned int deactivate, const char* signature);

    LUnicodeString m_imageFileName;
};

}  // namespace RemService02
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
