#include "drivermanagement/BaseFileContainer.h"

namespace DriverManagement {

BaseFileContainer::~BaseFileContainer() = default;

}  // namespace DriverManagement
