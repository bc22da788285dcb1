// A carried PE image with the machine and operating-system version its
// header must name for an installed copy to be the right one.
#pragma once

#include "drivermanagement/BaseModuleContainer.h"
#include "system/Manager.h"

namespace DriverManagement {

class BasePeModuleContainer : public virtual BaseModuleContainer {
public:
    // MachineUnknown (0) accepts any machine.
    virtual LCommon::System::Manager::MachineType GetTargetMachineType() = 0;
    // major<<48 | minor<<32, the low half zero; AnyVersion accepts any.
    virtual unsigned long long GetTargetOsVersion() = 0;

protected:
    ~BasePeModuleContainer() override;
};

}  // namespace DriverManagement
