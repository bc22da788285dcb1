#include "drivermanagement/BaseObject.h"

#include "base/Assert.h"

namespace DriverManagement {

namespace {

// Uninstall and Purge report a plain removal the same way. False for a value
// outside RemoveResult, which the caller reports from its own signature.
bool FromRemoval(RemoveResult removal, UninstallResult& result)
{
    switch (removal) {
    case RemoveResult::Removed:
        result = UninstallResult::Removed;
        return true;
    case RemoveResult::RemovedNeedReboot:
        result = UninstallResult::RemovedNeedReboot;
        return true;
    case RemoveResult::NotInstalled:
        result = UninstallResult::NotInstalled;
        return true;
    }
    return false;
}

}  // namespace

BaseObject::~BaseObject() = default;

unsigned int BaseObject::IsActiveMeet()
{
    return 1;
}

ActivateResult BaseObject::Activate()
{
    return ActivateResult::AlreadyActive;
}

DeactivateResult BaseObject::Deactivate()
{
    return DeactivateResult::NotActive;
}

unsigned int BaseObject::IsInstalledUpToDate()
{
    return IsInstalled();
}

UpdateResult BaseObject::Update(unsigned int activate)
{
    // Updating never installs what was not there.
    if (IsInstalled() == 0) {
        return UpdateResult::NotInstalled;
    }
    switch (Install(activate)) {
    case InstallResult::Installed:
    case InstallResult::Updated:
        return UpdateResult::Updated;
    case InstallResult::InstalledNeedReboot:
    case InstallResult::UpdatedNeedReboot:
        return UpdateResult::UpdatedNeedReboot;
    case InstallResult::AlreadyUpToDate:
        return UpdateResult::AlreadyUpToDate;
    }
    L_UNREACHABLE();
}

UninstallResult BaseObject::Uninstall(unsigned int deactivate)
{
    // Without lifetime references uninstalling is plain removal.
    UninstallResult result = UninstallResult::NotInstalled;
    if (!FromRemoval(Remove(deactivate), result)) {
        L_UNREACHABLE();
    }
    return result;
}

PurgeResult BaseObject::Purge(unsigned int deactivate)
{
    PurgeResult result = PurgeResult::NotInstalled;
    if (!FromRemoval(Remove(deactivate), result)) {
        L_UNREACHABLE();
    }
    return result;
}

unsigned int BaseObject::IsExpired()
{
    return 1;
}

unsigned int BaseObject::IsReferenceAttached()
{
    return 1;
}

unsigned int BaseObject::IsThereReferenceToDetach()
{
    return 0;
}

void BaseObject::AttachReference() {}

void BaseObject::DetachReference() {}

}  // namespace DriverManagement
