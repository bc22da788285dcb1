// Something whose control device can be opened: the driver components talk
// to their running driver through it.
#pragma once

#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "system/Handle.h"

namespace DriverManagement {

// LRefObject is a virtual base so that a driver object deriving from this
// and from BaseObject keeps one reference count.
class BaseOpenable : public virtual LRefObject {
public:
    // Opens the driver's control device.
    virtual LPtrRef<LCommon::System::Handle> Open() = 0;

protected:
    ~BaseOpenable() override = default;
};

}  // namespace DriverManagement
