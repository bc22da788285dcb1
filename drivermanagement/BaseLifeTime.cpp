#include "drivermanagement/BaseLifeTime.h"

namespace DriverManagement {

BaseLifeTime::~BaseLifeTime() = default;

}  // namespace DriverManagement
