#include "drivermanagement/BaseSystemModule.h"

#include <utility>

#include "system/Manager.h"

namespace DriverManagement {

BaseSystemModule::BaseSystemModule(LUnicodeString fileName, LPtrRef<BaseFileContainer> container)
    : BasePeModule(PathInDirectory(LCommon::System::Manager::Instance().GetSystemDirectoryW(), fileName),
                   std::move(container))
{
}

BaseSystemModule::~BaseSystemModule() = default;

}  // namespace DriverManagement
