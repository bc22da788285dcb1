// A payload module: release builds only; the concrete container names the
// lowest version it accepts.
#pragma once

#include "app/FileContainer.h"
#include "drivermanagement/BaseModuleContainer.h"

namespace DriverManagement {
namespace ProjectSpecific {

class ModuleContainer : public FileContainer, public virtual BaseModuleContainer {
public:
    unsigned int GetBuildType() override;

protected:
    ModuleContainer();
    ~ModuleContainer() override;
};

}  // namespace ProjectSpecific
}  // namespace DriverManagement
