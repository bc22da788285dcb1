// A carried file with the time stamp to give it once installed.
#pragma once

#include "drivermanagement/BaseBinaryContainer.h"

namespace DriverManagement {

class BaseFileContainer : public virtual BaseBinaryContainer {
public:
    // Creation, last-access and last-write time of the installed file: a
    // Windows file time (100-ns units since 1 January 1601 UTC).
    virtual unsigned long long GetTime() = 0;

protected:
    ~BaseFileContainer() override;
};

}  // namespace DriverManagement
