// The environment driver's image (name + ".sys" in the drivers directory),
// current by the PE module rule alone.
#pragma once

#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "drivermanagement/BaseDriverModule.h"
#include "drivermanagement/BasePeModuleContainer.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace EnvDriver03 {

class Module : public BaseDriverModule {
public:
    Module(LUnicodeString name, LPtrRef<BasePeModuleContainer> container);

protected:
    ~Module() override;
};

}  // namespace EnvDriver03
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
