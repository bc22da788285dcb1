// A payload PE image built for the machine the installer runs on: x86 images
// name Windows 5.0, x64 images Windows 5.2.
#pragma once

#include "app/ModuleContainer.h"
#include "drivermanagement/BasePeModuleContainer.h"

namespace DriverManagement {
namespace ProjectSpecific {

class PeModuleContainer : public ModuleContainer, public virtual BasePeModuleContainer {
public:
    LCommon::System::Manager::MachineType GetTargetMachineType() override;
    unsigned long long GetTargetOsVersion() override;

protected:
    PeModuleContainer();
    ~PeModuleContainer() override;
};

}  // namespace ProjectSpecific
}  // namespace DriverManagement
