// Everything the installer manages is a BaseObject: it answers a fixed set of
// questions and performs a fixed set of operations, each returning a result
// enumeration. Conditions a result cannot express are BaseObject exceptions.
#pragma once

#include "base/LObject.h"
#include "drivermanagement/BaseException.h"
#include "drivermanagement/Results.h"

namespace DriverManagement {

// LRefObject is a virtual base so that a concrete class may also derive from
// another reference-counted interface and still keep one count.
class BaseObject : public virtual LRefObject {
public:
    using InstallResult = DriverManagement::InstallResult;
    using UpdateResult = DriverManagement::UpdateResult;
    using RemoveResult = DriverManagement::RemoveResult;
    using UninstallResult = DriverManagement::UninstallResult;
    using PurgeResult = DriverManagement::PurgeResult;
    using ActivateResult = DriverManagement::ActivateResult;
    using DeactivateResult = DriverManagement::DeactivateResult;

    class Exception;
    class IncompatibleOsException;
    class NeedRebootImmediatelyException;
    class UsageConflictException;
    class SafeModeDetectedException;

    // Nonzero when nothing stale is running.
    virtual unsigned int IsActiveMeet();
    virtual ActivateResult Activate();
    virtual DeactivateResult Deactivate();
    // Present on the system in any version.
    virtual unsigned int IsInstalled() = 0;
    // Present and at least as new as what this installer carries.
    virtual unsigned int IsInstalledUpToDate();
    // A nonzero switch also activates what was installed.
    virtual InstallResult Install(unsigned int activate) = 0;
    virtual UpdateResult Update(unsigned int activate);
    // A nonzero switch deactivates before removing.
    virtual RemoveResult Remove(unsigned int deactivate) = 0;
    virtual UninstallResult Uninstall(unsigned int deactivate);
    virtual PurgeResult Purge(unsigned int deactivate);
    // Nonzero when no holder references the object any more.
    virtual unsigned int IsExpired();
    // Nonzero when the reference of the holder this installer acts for is recorded.
    virtual unsigned int IsReferenceAttached();
    // Nonzero when DetachReference would remove something.
    virtual unsigned int IsThereReferenceToDetach();
    virtual void AttachReference();
    virtual void DetachReference();

protected:
    // Objects of the model live on the heap and die by their last Release.
    ~BaseObject() override;
};

L_EXCEPTION_CLASS(BaseObject::Exception, BaseException);

// The operating system cannot host the object.
L_EXCEPTION_CLASS(BaseObject::IncompatibleOsException, Exception);

// The system must restart before the operation can be done at all.
L_EXCEPTION_CLASS(BaseObject::NeedRebootImmediatelyException, Exception);

// The object is in use and cannot be stopped or replaced now.
L_EXCEPTION_CLASS(BaseObject::UsageConflictException, Exception);

// A driver cannot be driven while the system runs in safe mode.
L_EXCEPTION_CLASS(BaseObject::SafeModeDetectedException, Exception);

}  // namespace DriverManagement
