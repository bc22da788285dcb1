// The application object: owns the payload overlay binding and the component
// set for one driver command, and turns each command's outcome into an exit code.
#pragma once

#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "base/LSingleton.h"
#include "drivermanagement/BaseIndependedComplexObject.h"
#include "overlay/OverlayManager.h"

class LBaseException;

class DriverInstaller : public LObject, public LSingleton<DriverInstaller> {
public:
    int Install();
    int Uninstall();
    int Remove();
    int Attach();
    int Detach();

    void CheckPlatform();

    // The payload overlay of the installer's own file, bound to the native
    // platform and language 0.
    OverlayManager& GetOverlayManager() { return m_overlayManager; }

    // Shows the fatal-error message box for the caught exception (may be null).
    static void ShowFatalError(const LBaseException* exception);

    ~DriverInstaller() override;

protected:
    friend class LSingleton<DriverInstaller>;
    DriverInstaller();
    // Runs the commands on a given component set (the commands' own tests use it).
    explicit DriverInstaller(LPtrRef<DriverManagement::BaseIndependedComplexObject> composite);

private:
    OverlayManager m_overlayManager;
    LPtrRef<DriverManagement::BaseIndependedComplexObject> m_composite;
};
