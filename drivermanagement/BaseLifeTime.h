// The record of which holders (installed copies of the host application)
// still need a driver. The driver object asks it whether this holder is
// recorded, records or drops this holder, and whether the driver may go.
#pragma once

#include "base/LObject.h"
#include "drivermanagement/BaseException.h"

namespace DriverManagement {

class BaseLifeTime : public LRefObject {
public:
    class ObjectNotFoundException;
    class ReferenceUnchangedException;

    // Nonzero when this holder's reference is recorded and still valid.
    virtual unsigned int IsAttached() = 0;
    // Nonzero when this holder has a record that Detach would remove.
    virtual unsigned int IsThereSomethingToDetach() = 0;
    // Records this holder; a nonzero switch marks the driver as installed by
    // this mechanism, so it may go once nobody references it.
    virtual void Attach(unsigned int automatic) = 0;
    virtual void Detach() = 0;
    // Sweeps stale references of every holder; nonzero when none is left and
    // the driver may be removed.
    virtual unsigned int Purge() = 0;
    // Nonzero when the driver was installed by this mechanism and no holder
    // record is left at all.
    virtual unsigned int IsExpired() = 0;

protected:
    ~BaseLifeTime() override;
};

// The driver the record belongs to is not registered (no service key).
L_EXCEPTION_CLASS(BaseLifeTime::ObjectNotFoundException, BaseException);

// Detach ended without error, yet the holder's record is still there (a read
// on the way failed as "not found"): reported rather than answered as done.
L_EXCEPTION_CLASS(BaseLifeTime::ReferenceUnchangedException, BaseException);

}  // namespace DriverManagement
