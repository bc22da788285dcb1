#include "drivermanagement/ResultFold.h"

namespace DriverManagement {
namespace ResultFold {

namespace {

static_assert(static_cast<unsigned int>(InstallResult::AlreadyUpToDate) ==
                  static_cast<unsigned int>(ActivateResult::AlreadyActive),
              "Install and Activate fold alike");
static_assert(static_cast<unsigned int>(RemoveResult::NotInstalled) ==
                  static_cast<unsigned int>(DeactivateResult::NotActive),
              "Remove and Deactivate fold alike");

// 1 (reboot needed) when any member needs a reboot; plus 2 when any member
// found something already there (2, 3 or 4), so that the whole counts as
// fresh only when every member was fresh.
unsigned int RebootAndPresence(unsigned int seen)
{
    const unsigned int reboot = (seen & (Bit(1) | Bit(3))) != 0 ? 1 : 0;
    return (seen & (Bit(2) | Bit(3) | Bit(4))) != 0 ? 2 + reboot : reboot;
}

}  // namespace

unsigned int SetUp(unsigned int seen)
{
    return seen == Bit(4) ? 4 : RebootAndPresence(seen);
}

unsigned int TakeDown(unsigned int seen)
{
    if (seen == Bit(2)) {
        return 2;
    }
    return (seen & Bit(1)) != 0 ? 1 : 0;
}

// 5 when nothing was installed anywhere, 4 when nothing was removed but
// something is still referenced; a member that was not installed (5) counts
// neither as removed nor as kept.
unsigned int Uninstall(unsigned int seen)
{
    if (seen == Bit(5)) {
        return 5;
    }
    if ((seen & (Bit(0) | Bit(1) | Bit(2) | Bit(3))) == 0) {
        return 4;
    }
    return RebootAndPresence(seen);
}

RemoveResult Folded(RemoveResult first, RemoveResult second)
{
    return static_cast<RemoveResult>(
        TakeDown(Bit(static_cast<unsigned int>(first)) | Bit(static_cast<unsigned int>(second))));
}

UninstallResult Folded(UninstallResult first, UninstallResult second)
{
    return static_cast<UninstallResult>(
        Uninstall(Bit(static_cast<unsigned int>(first)) | Bit(static_cast<unsigned int>(second))));
}

}  // namespace ResultFold
}  // namespace DriverManagement
