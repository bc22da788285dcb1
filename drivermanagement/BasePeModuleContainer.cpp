#include "drivermanagement/BasePeModuleContainer.h"

namespace DriverManagement {

BasePeModuleContainer::~BasePeModuleContainer() = default;

}  // namespace DriverManagement
