// A carried module: installed and up to date when its version resource
// names the wanted build and at least the wanted version. A newer module is
// never downgraded; an older one, one of another build or one without a
// version resource is replaced.
#pragma once

#include "drivermanagement/BaseFile.h"
#include "drivermanagement/BaseModuleContainer.h"

namespace DriverManagement {

class BaseModule : public BaseFile {
public:
    // The container must also be a BaseModuleContainer.
    BaseModule(LUnicodeString filePathName, LPtrRef<BaseFileContainer> container);

    unsigned int IsInstalledUpToDate() override;

    // The BuildType that version-resource file flags stand for; running
    // drivers report the same flags.
    static unsigned int BuildTypeOfFileFlags(unsigned int fileFlags);

protected:
    ~BaseModule() override;
};

}  // namespace DriverManagement
