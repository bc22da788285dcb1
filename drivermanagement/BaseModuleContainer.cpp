#include "drivermanagement/BaseModuleContainer.h"

namespace DriverManagement {

BaseModuleContainer::~BaseModuleContainer() = default;

}  // namespace DriverManagement
