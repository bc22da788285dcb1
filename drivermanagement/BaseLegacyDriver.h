// A kernel driver registered as a legacy (non-Plug-and-Play) service: its
// image and registration as parts, started and stopped through the service
// control manager, and a lifetime record of the holders that need it, so
// that uninstalling removes it only when nobody does any more.
#pragma once

#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "drivermanagement/BaseDriver.h"
#include "drivermanagement/BaseDriverModule.h"
#include "drivermanagement/BaseLegacyDriverRegistration.h"
#include "drivermanagement/BaseLifeTime.h"

namespace DriverManagement {

class BaseLegacyDriver : public BaseDriver {
public:
    // The parts are the module, then the registration: installed in that
    // order, removed in the reverse one.
    BaseLegacyDriver(LUnicodeString name, LPtrRef<BaseLifeTime> lifeTime, LPtrRef<BaseDriverModule> module,
                     LPtrRef<BaseLegacyDriverRegistration> registration);

    // Also needs this holder's reference recorded, so a missing one is
    // installed again, which records it.
    unsigned int IsInstalledUpToDate() override;
    // Records this holder's reference on every install; a driver this
    // installer registered (now, or in a run that was interrupted) is marked
    // as removable once nobody needs it.
    InstallResult Install(unsigned int activate) override;
    // Drops this holder's reference, then purges.
    UninstallResult Uninstall(unsigned int deactivate) override;
    // Removes the driver only when no live reference is left.
    PurgeResult Purge(unsigned int deactivate) override;
    unsigned int IsExpired() override;
    unsigned int IsReferenceAttached() override;
    unsigned int IsThereReferenceToDetach() override;
    void AttachReference() override;
    void DetachReference() override;

    // Through the service control manager; a driver that refuses the stop
    // answers 0 (it goes with the next reboot), one left stop-pending raises
    // UsageConflictException.
    unsigned int Start() override;
    unsigned int Stop() override;

    const LUnicodeString& GetName() const { return m_name; }

protected:
    ~BaseLegacyDriver() override;

    LUnicodeString m_name;
    LPtrRef<BaseLifeTime> m_lifeTime;
    LPtrRef<BaseLegacyDriverRegistration> m_registration;

private:
    // The "installed by this mechanism" flag an attach records.
    unsigned int AutomaticFlag(bool freshInstallation);
};

}  // namespace DriverManagement
