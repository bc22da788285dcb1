#include "app/DriverInstaller.h"

#include <algorithm>
#include <initializer_list>

#include "app/Accumulation.h"
#include "app/CommandExit.h"
#include "base/Assert.h"
#include "drivermanagement/BaseObject.h"
#include "drivermanagement/ResultFold.h"
#include "system/Manager.h"
#include "system/Wow64FsRedirectionDisabler.h"

using DriverManagement::BaseObject;
using DriverManagement::RemoveResult;
using DriverManagement::UninstallResult;
using LCommon::System::Manager;
using LCommon::System::Wow64FsRedirectionDisabler;

namespace {

// Runs an operation of the component set with the file-system redirection
// of a 32-bit process on 64-bit Windows turned off, and answers its result
// as the value the exit-code table reads.
template <class Operation>
unsigned int WithoutRedirection(Operation operation)
{
    Wow64FsRedirectionDisabler guard;
    const auto result = operation();
    guard.Restore();
    return static_cast<unsigned int>(result);
}

// A lookup or deletion that answers "not found" for a part that is there
// after all (another program at work on it, a filter in the file system)
// leaves that part in place while the removal answers that it went. So an
// answer that nothing of ours stays is checked by its effect: the removal
// runs once more, which after a complete removal only meets what waits for
// the restart, and otherwise removes what the first pass missed. The two
// answers fold like two members of a composite. An answer that says what
// stays (still referenced, partly removed) is not taken twice.
template <class Result, class Operation>
Result TakenDownAndChecked(Operation operation, std::initializer_list<Result> claimsNothingStays)
{
    const Result first = operation();
    if (std::find(claimsNothingStays.begin(), claimsNothingStays.end(), first) == claimsNothingStays.end()) {
        return first;
    }
    const Result second = operation();
    if (static_cast<unsigned int>(second) > static_cast<unsigned int>(Result::NotInstalled)) {
        return second;  // outside its enumeration: the exit-code table's check reports it
    }
    return DriverManagement::ResultFold::Folded(first, second);
}

// Platform codes of the payload overlay.
const unsigned int kPayloadPlatformX86 = 0;
const unsigned int kPayloadPlatformX64 = 9;
const unsigned int kPayloadPlatformNone = 0xFFFF;

unsigned int PayloadPlatform(Manager::MachineType machine)
{
    switch (machine) {
    case Manager::MachineX86:
        return kPayloadPlatformX86;
    case Manager::MachineX64:
        return kPayloadPlatformX64;
    default:
        return kPayloadPlatformNone;
    }
}

}  // namespace

DriverInstaller::DriverInstaller()
{
    Manager& manager = Manager::Instance();
    // The installer carries its payload in its own file; nothing is read
    // until a component deploys a file.
    LUnicodeString path = manager.GetProgramModulePathName();
    m_overlayManager.SetSource(path, PayloadPlatform(manager.GetMachineType()), 0);
    m_composite = LPtrRef<DriverManagement::BaseIndependedComplexObject>(
        new DriverManagement::ProjectSpecific::Accumulation(path));
}

DriverInstaller::DriverInstaller(LPtrRef<DriverManagement::BaseIndependedComplexObject> composite)
    : m_composite(composite)
{
}

DriverInstaller::~DriverInstaller()
{
    // The composite goes first; its components may still read the payload.
    m_composite = LPtrRef<DriverManagement::BaseIndependedComplexObject>();
}

int DriverInstaller::Install()
{
    return RunForExitCode(DriverCommand::Install, [this] {
        CheckPlatform();
        return WithoutRedirection([this] { return m_composite->Install(1); });
    });
}

int DriverInstaller::Uninstall()
{
    return RunForExitCode(DriverCommand::Uninstall, [this] {
        return WithoutRedirection([this] {
            return TakenDownAndChecked<UninstallResult>(
                [this] { return m_composite->Uninstall(1); },
                {UninstallResult::Removed, UninstallResult::RemovedNeedReboot, UninstallResult::NotInstalled});
        });
    });
}

int DriverInstaller::Remove()
{
    return RunForExitCode(DriverCommand::Remove, [this] {
        return WithoutRedirection([this] {
            return TakenDownAndChecked<RemoveResult>(
                [this] { return m_composite->Remove(1); },
                {RemoveResult::Removed, RemoveResult::RemovedNeedReboot, RemoveResult::NotInstalled});
        });
    });
}

int DriverInstaller::Attach()
{
    return RunForExitCode(DriverCommand::Attach, [this] {
        m_composite->AttachReference();
        return 0u;
    });
}

int DriverInstaller::Detach()
{
    return RunForExitCode(DriverCommand::Detach, [this] {
        m_composite->DetachReference();
        return 0u;
    });
}

void DriverInstaller::CheckPlatform()
{
    static const char kSignature[] = "void __cdecl DriverInstaller::CheckPlatform(void)";
    Manager& manager = Manager::Instance();
    switch (manager.GetMachineType()) {
    case Manager::MachineX86:
        if (!manager.IsNt50OrLater()) {
            BreakpointIfDebugged();
            throw BaseObject::IncompatibleOsException(kSignature, 540);
        }
        return;
    case Manager::MachineX64:
        if (!manager.IsNt52OrLater()) {
            BreakpointIfDebugged();
            throw BaseObject::IncompatibleOsException(kSignature, 550);
        }
        return;
    default:
        BreakpointIfDebugged();
        throw BaseObject::IncompatibleOsException(kSignature, 558);
    }
}
