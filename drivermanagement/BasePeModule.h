// A carried PE image: on top of the version-resource rule, the installed
// image's header must name the wanted machine and exactly the wanted
// operating-system version.
#pragma once

#include "drivermanagement/BaseModule.h"
#include "drivermanagement/BasePeModuleContainer.h"

namespace DriverManagement {

class BasePeModule : public BaseModule {
public:
    // The container must also be a BasePeModuleContainer.
    BasePeModule(LUnicodeString filePathName, LPtrRef<BaseFileContainer> container);

    unsigned int IsInstalledUpToDate() override;

protected:
    ~BasePeModule() override;

    // For the placement variants: the file name in the directory, with a
    // backslash between them unless the directory is empty or ends in one.
    static LUnicodeString PathInDirectory(LUnicodeString directory, const LUnicodeString& fileName);
};

}  // namespace DriverManagement
