// A PE module that lives in the system directory (a service program).
#pragma once

#include "drivermanagement/BasePeModule.h"

namespace DriverManagement {

class BaseSystemModule : public BasePeModule {
public:
    // `fileName` is the name in the system directory.
    BaseSystemModule(LUnicodeString fileName, LPtrRef<BaseFileContainer> container);

protected:
    ~BaseSystemModule() override;
};

}  // namespace DriverManagement
