// A carried module with the version-resource rule an installed copy must
// meet to be left in place.
#pragma once

#include "drivermanagement/BaseFileContainer.h"

namespace DriverManagement {

class BaseModuleContainer : public virtual BaseFileContainer {
public:
    // The build an installed module must be (its version resource's file
    // flags): any, debug, private build, special build or release.
    enum BuildType { BuildAny = 0, BuildDebug = 1, BuildPrivate = 2, BuildSpecial = 3, BuildRelease = 4 };

    // Versions are major<<48 | minor<<32 | build<<16 | revision; this value
    // accepts any version.
    static const unsigned long long AnyVersion = 0xFFFFFFFFFFFFFFFFull;

    // One of BuildType.
    virtual unsigned int GetBuildType() = 0;
    // The lowest file version an installed module may have.
    virtual unsigned long long GetVersion() = 0;

protected:
    ~BaseModuleContainer() override;
};

}  // namespace DriverManagement
