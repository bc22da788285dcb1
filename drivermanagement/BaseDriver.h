// A kernel driver or service as one installable unit: its parts (image file,
// service registration, ...) installed and removed together, and its running
// state brought in line afterwards. Subclasses say whether it runs, whether
// the running instance is current, and how to start and stop it.
#pragma once

#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "drivermanagement/BaseIndependedComplexObject.h"

namespace DriverManagement {

class BaseDriver : public BaseObject {
public:
    // Acceptable unless an outdated instance runs.
    unsigned int IsActiveMeet() override;
    ActivateResult Activate() override;
    DeactivateResult Deactivate() override;
    // A driver that still runs counts as installed, even without its files.
    unsigned int IsInstalled() override;
    unsigned int IsInstalledUpToDate() override;
    InstallResult Install(unsigned int activate) override;
    // Not supported: callers update through Install.
    UpdateResult Update(unsigned int activate) override;
    RemoveResult Remove(unsigned int deactivate) override;

    // Loaded or running now.
    virtual unsigned int IsRunning() = 0;
    // The running instance is the current one.
    virtual unsigned int IsRunningUpToDate();
    // 1: started (or already running); 0: cannot start before a reboot.
    virtual unsigned int Start() = 0;
    // 1: stopped (or not running); 0: cannot stop before a reboot.
    virtual unsigned int Stop() = 0;

    // The rules a service (which is not a driver) shares with drivers.
    // `Runnable` answers IsRunning and IsRunningUpToDate.
    template <class Runnable>
    static unsigned int IsActiveMeetOf(Runnable& object)
    {
        return (object.IsRunningUpToDate() != 0 || object.IsRunning() == 0) ? 1 : 0;
    }
    template <class Runnable>
    static unsigned int IsInstalledOf(Runnable& object, BaseObject& parts)
    {
        return (parts.IsInstalled() != 0 || object.IsRunning() != 0) ? 1 : 0;
    }
    template <class Runnable>
    static unsigned int IsInstalledUpToDateOf(Runnable& object, BaseObject& parts)
    {
        return (parts.IsInstalledUpToDate() != 0 && object.IsRunningUpToDate() != 0) ? 1 : 0;
    }
    // Installs `parts`, then activates `object` when asked to and folds both
    // results.
    static InstallResult InstallWithParts(BaseObject& object, BaseObject& parts, unsigned int activate);
    // Deactivates `object` when asked to, then removes `parts`.
    static RemoveResult RemoveWithParts(BaseObject& object, BaseObject& parts, unsigned int deactivate);
    // Starts the service `name` through the service control manager, waiting
    // a second between tries while its database is locked. A service that
    // already runs counts as started.
    static void StartByName(const LUnicodeString& name);
    // Asks the service `name` to stop. A service that is not running counts
    // as stopped; one left stop-pending (now or by an earlier request)
    // raises UsageConflictException; a service that refuses the stop raises
    // the service layer's InvalidControlException.
    static void StopByName(const LUnicodeString& name);

protected:
    // The parts start empty; the derived constructor adds them.
    BaseDriver();
    ~BaseDriver() override;

    LPtrRef<BaseIndependedComplexObject> m_parts;
};

}  // namespace DriverManagement
