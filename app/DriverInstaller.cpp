#include "app/DriverInstaller.h"

#include "app/Accumulation.h"
#include "base/Assert.h"
#include "base/SystemErrorException.h"
#include "drivermanagement/BaseObject.h"
#include "system/Manager.h"
#include "system/Wow64FsRedirectionDisabler.h"

using DriverManagement::BaseObject;
using DriverManagement::InstallResult;
using DriverManagement::RemoveResult;
using DriverManagement::UninstallResult;
using LCommon::System::Manager;
using LCommon::System::WindowsErrorException;
using LCommon::System::Wow64FsRedirectionDisabler;

namespace {

DriverInstaller* g_instance = nullptr;

const int kExitReboot = -100;
const int kExitPartlyRemovedReboot = -101;
const int kExitPartlyRemoved = -1;
const int kExitFailure = -200;
const int kExitIncompatibleOs = -202;
const int kExitAccessDenied = -203;
const int kExitUsageConflict = -204;
const int kExitNotSafeBootService = -205;

// The Windows-error clause shared by every command: access denied is a quiet
// answer, any other code is reported and becomes the exit code itself.
int WindowsErrorExitCode(const WindowsErrorException& error)
{
    unsigned int code = error.GetWindowsError();
    if (code == ERROR_ACCESS_DENIED) {
        return kExitAccessDenied;
    }
    DriverInstaller::ShowFatalError(&error);
    return static_cast<int>(code);
}

int ReportedFailure(const LBaseException& exception)
{
    DriverInstaller::ShowFatalError(&exception);
    return kExitFailure;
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

void DriverInstaller::CreateInstance()
{
    L_CHECK(g_instance == 0);
    g_instance = new DriverInstaller();
}

DriverInstaller& DriverInstaller::Instance()
{
    L_CHECK(g_instance != 0);
    return *g_instance;
}

void DriverInstaller::DeleteInstance()
{
    L_CHECK(g_instance != 0);
    delete g_instance;
    g_instance = nullptr;
}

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
    try {
        CheckPlatform();
        InstallResult result;
        {
            Wow64FsRedirectionDisabler guard;
            result = m_composite->Install(1);
            guard.Restore();
        }
        switch (result) {
        case InstallResult::Installed:
        case InstallResult::Updated:
        case InstallResult::AlreadyUpToDate:
            return 0;
        case InstallResult::InstalledNeedReboot:
        case InstallResult::UpdatedNeedReboot:
            return kExitReboot;
        default:
            L_UNREACHABLE();
        }
    } catch (const BaseObject::NeedRebootImmediatelyException&) {
        return kExitReboot;
    } catch (const BaseObject::UsageConflictException&) {
        return kExitUsageConflict;
    } catch (const BaseObject::IncompatibleOsException&) {
        return kExitIncompatibleOs;
    } catch (const DriverManagement::BaseException& exception) {
        return ReportedFailure(exception);
    } catch (const WindowsErrorException& error) {
        if (error.GetWindowsError() == ERROR_NOT_SAFEBOOT_SERVICE) {
            return kExitNotSafeBootService;
        }
        return WindowsErrorExitCode(error);
    }
}

int DriverInstaller::Uninstall()
{
    try {
        UninstallResult result;
        {
            Wow64FsRedirectionDisabler guard;
            result = m_composite->Uninstall(1);
            guard.Restore();
        }
        switch (result) {
        case UninstallResult::Removed:
        case UninstallResult::NotInstalled:
            return 0;
        case UninstallResult::RemovedNeedReboot:
            return kExitReboot;
        case UninstallResult::PartlyRemoved:
        case UninstallResult::StillReferenced:
            return kExitPartlyRemoved;
        case UninstallResult::PartlyRemovedNeedReboot:
            return kExitPartlyRemovedReboot;
        default:
            L_UNREACHABLE();
        }
    } catch (const BaseObject::UsageConflictException&) {
        return kExitUsageConflict;
    } catch (const DriverManagement::BaseException& exception) {
        return ReportedFailure(exception);
    } catch (const WindowsErrorException& error) {
        return WindowsErrorExitCode(error);
    }
}

int DriverInstaller::Remove()
{
    try {
        RemoveResult result;
        {
            Wow64FsRedirectionDisabler guard;
            result = m_composite->Remove(1);
            guard.Restore();
        }
        switch (result) {
        case RemoveResult::Removed:
        case RemoveResult::NotInstalled:
            return 0;
        case RemoveResult::RemovedNeedReboot:
            return kExitReboot;
        default:
            L_UNREACHABLE();
        }
    } catch (const BaseObject::UsageConflictException&) {
        return kExitUsageConflict;
    } catch (const DriverManagement::BaseException& exception) {
        return ReportedFailure(exception);
    } catch (const WindowsErrorException& error) {
        return WindowsErrorExitCode(error);
    }
}

int DriverInstaller::Attach()
{
    try {
        m_composite->AttachReference();
        return 0;
    } catch (const DriverManagement::BaseException& exception) {
        return ReportedFailure(exception);
    } catch (const WindowsErrorException& error) {
        return WindowsErrorExitCode(error);
    }
}

int DriverInstaller::Detach()
{
    try {
        m_composite->DetachReference();
        return 0;
    } catch (const DriverManagement::BaseException& exception) {
        return ReportedFailure(exception);
    } catch (const WindowsErrorException& error) {
        return WindowsErrorExitCode(error);
    }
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
