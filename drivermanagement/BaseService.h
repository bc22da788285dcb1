// A Win32 service as one installable unit: its program image and
// registration as parts, installed and removed as a driver's are, and
// started and stopped through the service control manager. Unlike a
// driver, a service can always be started and stopped now: failures are
// exceptions, not "after a reboot".
#pragma once

#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "drivermanagement/BaseIndependedComplexObject.h"
#include "drivermanagement/BaseServiceRegistration.h"
#include "drivermanagement/BaseSystemModule.h"

namespace DriverManagement {

class BaseService : public BaseObject {
public:
    // The parts are the module, then the registration.
    BaseService(LUnicodeString name, LPtrRef<BaseSystemModule> module, LPtrRef<BaseServiceRegistration> registration);

    unsigned int IsActiveMeet() override;
    // Stops an outdated instance, then starts.
    ActivateResult Activate() override;
    DeactivateResult Deactivate() override;
    // A service that still runs counts as installed, even without its files.
    unsigned int IsInstalled() override;
    unsigned int IsInstalledUpToDate() override;
    InstallResult Install(unsigned int activate) override;
    RemoveResult Remove(unsigned int deactivate) override;

    // Running now.
    virtual unsigned int IsRunning() = 0;
    // The running instance is the current one.
    virtual unsigned int IsRunningUpToDate();
    // A service that already runs counts as started.
    virtual void Start();
    // A service that is not running counts as stopped; one left
    // stop-pending raises UsageConflictException, a refused stop the
    // service layer's InvalidControlException.
    virtual void Stop();

    const LUnicodeString& GetName() const { return m_name; }

protected:
    ~BaseService() override;

    LPtrRef<BaseIndependedComplexObject> m_parts;
    LUnicodeString m_name;
};

}  // namespace DriverManagement
