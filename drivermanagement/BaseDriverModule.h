// A PE module that lives in the drivers directory (a kernel driver image).
#pragma once

#include "drivermanagement/BasePeModule.h"

namespace DriverManagement {

class BaseDriverModule : public BasePeModule {
public:
    // `fileName` is the name in the drivers directory.
    BaseDriverModule(LUnicodeString fileName, LPtrRef<BaseFileContainer> container);

protected:
    ~BaseDriverModule() override;
};

}  // namespace DriverManagement
