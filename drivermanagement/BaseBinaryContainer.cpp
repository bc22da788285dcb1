#include "drivermanagement/BaseBinaryContainer.h"

namespace DriverManagement {

BaseBinaryContainer::~BaseBinaryContainer() = default;

}  // namespace DriverManagement
