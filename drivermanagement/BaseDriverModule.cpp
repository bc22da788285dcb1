#include "drivermanagement/BaseDriverModule.h"

#include <utility>

#include "system/Manager.h"

namespace DriverManagement {

BaseDriverModule::BaseDriverModule(LUnicodeString fileName, LPtrRef<BaseFileContainer> container)
    : BasePeModule(PathInDirectory(LCommon::System::Manager::Instance().GetDriversDirectory(), fileName),
                   std::move(container))
{
}

BaseDriverModule::~BaseDriverModule() = default;

}  // namespace DriverManagement
