// Outcomes of the object model's operations. The values are fixed: composites
// fold member results by value, and the command layer maps them to exit codes.
// In every enumeration of values 0-3 the low bit means "a reboot is needed";
// for install, activate, uninstall and purge, 2 and 3 mean "something was
// already there".
#pragma once

namespace DriverManagement {

enum class InstallResult : unsigned int {
    Installed = 0,
    InstalledNeedReboot = 1,
    Updated = 2,
    UpdatedNeedReboot = 3,
    AlreadyUpToDate = 4,
};

enum class UpdateResult : unsigned int {
    Updated = 0,
    UpdatedNeedReboot = 1,
    AlreadyUpToDate = 2,
    NotInstalled = 3,
};

enum class RemoveResult : unsigned int {
    Removed = 0,
    RemovedNeedReboot = 1,
    NotInstalled = 2,
};

enum class UninstallResult : unsigned int {
    Removed = 0,
    RemovedNeedReboot = 1,
    PartlyRemoved = 2,
    PartlyRemovedNeedReboot = 3,
    StillReferenced = 4,
    NotInstalled = 5,
};

// Purging reports exactly what uninstalling does.
using PurgeResult = UninstallResult;

enum class ActivateResult : unsigned int {
    Activated = 0,
    ActivatedNeedReboot = 1,
    Reactivated = 2,
    ReactivatedNeedReboot = 3,
    AlreadyActive = 4,
};

enum class DeactivateResult : unsigned int {
    Deactivated = 0,
    DeactivatedNeedReboot = 1,
    NotActive = 2,
};

}  // namespace DriverManagement
