#include "drivermanagement/gen4/winnt/envdriver03/Module.h"

#include <utility>

#include "drivermanagement/gen4/winnt/DriverName.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace EnvDriver03 {

Module::Module(LUnicodeString name, LPtrRef<BasePeModuleContainer> container)
    : BaseDriverModule(DriverName::ImageFileName(name), std::move(container))
{
}

Module::~Module() = default;

}  // namespace EnvDriver03
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
