#include "drivermanagement/BaseDriver.h"

#include "base/Assert.h"
#include "system/ServiceControlManager.h"
#include "system/ServiceControlService.h"
#include "system/ServiceControlStatus.h"
#include "system/Waiter.h"

namespace DriverManagement {

using LCommon::System::ServiceControl::Manager;
using LCommon::System::ServiceControl::Service;

namespace {

// What activation adds to freshly installed parts.
InstallResult AfterFreshInstall(ActivateResult activation)
{
    switch (activation) {
    case ActivateResult::Activated:
        return InstallResult::Installed;
    case ActivateResult::ActivatedNeedReboot:
        return InstallResult::InstalledNeedReboot;
    case ActivateResult::Reactivated:
    case ActivateResult::AlreadyActive:
        return InstallResult::Updated;
    case ActivateResult::ReactivatedNeedReboot:
        return InstallResult::UpdatedNeedReboot;
    }
    L_UNREACHABLE();
}

// What activation adds to parts that were already there, replaced or not.
InstallResult AfterUpdate(ActivateResult activation, bool partsChanged)
{
    switch (activation) {
    case ActivateResult::Activated:
    case ActivateResult::Reactivated:
        return InstallResult::Updated;
    case ActivateResult::ActivatedNeedReboot:
    case ActivateResult::ReactivatedNeedReboot:
        return InstallResult::UpdatedNeedReboot;
    case ActivateResult::AlreadyActive:
        return partsChanged ? InstallResult::Updated : InstallResult::AlreadyUpToDate;
    }
    L_UNREACHABLE();
}

}  // namespace

BaseDriver::BaseDriver() : m_parts(new BaseIndependedComplexObject()) {}

BaseDriver::~BaseDriver() = default;

unsigned int BaseDriver::IsActiveMeet()
{
    return IsActiveMeetOf(*this);
}

ActivateResult BaseDriver::Activate()
{
    if (IsRunningUpToDate() != 0) {
        return ActivateResult::AlreadyActive;
    }
    if (IsRunning() != 0) {
        // An older instance runs; it must go before the current one starts.
        if (Stop() != 0 && Start() != 0) {
            return ActivateResult::Reactivated;
        }
        return ActivateResult::ReactivatedNeedReboot;
    }
    return Start() != 0 ? ActivateResult::Activated : ActivateResult::ActivatedNeedReboot;
}

DeactivateResult BaseDriver::Deactivate()
{
    if (IsRunning() == 0) {
        return DeactivateResult::NotActive;
    }
    return Stop() != 0 ? DeactivateResult::Deactivated : DeactivateResult::DeactivatedNeedReboot;
}

unsigned int BaseDriver::IsInstalled()
{
    return IsInstalledOf(*this, *m_parts);
}

unsigned int BaseDriver::IsInstalledUpToDate()
{
    return IsInstalledUpToDateOf(*this, *m_parts);
}

InstallResult BaseDriver::Install(unsigned int activate)
{
    return InstallWithParts(*this, *m_parts, activate);
}

UpdateResult BaseDriver::Update(unsigned int)
{
    L_UNREACHABLE();
}

RemoveResult BaseDriver::Remove(unsigned int deactivate)
{
    return RemoveWithParts(*this, *m_parts, deactivate);
}

unsigned int BaseDriver::IsRunningUpToDate()
{
    return IsRunning();
}

InstallResult BaseDriver::InstallWithParts(BaseObject& object, BaseObject& parts, unsigned int activate)
{
    const InstallResult installed = parts.Install(activate);
    switch (installed) {
    case InstallResult::InstalledNeedReboot:
    case InstallResult::UpdatedNeedReboot:
        // Nothing is started on parts that complete only after a reboot.
        return installed;
    case InstallResult::Installed:
    case InstallResult::Updated:
    case InstallResult::AlreadyUpToDate:
        if (activate == 0) {
            return installed;
        }
        if (installed == InstallResult::Installed) {
            return AfterFreshInstall(object.Activate());
        }
        return AfterUpdate(object.Activate(), installed == InstallResult::Updated);
    }
    L_UNREACHABLE();
}

RemoveResult BaseDriver::RemoveWithParts(BaseObject& object, BaseObject& parts, unsigned int deactivate)
{
    bool nothingDone = true;
    bool rebootFromStop = false;
    if (deactivate != 0) {
        switch (object.Deactivate()) {
        case DeactivateResult::Deactivated:
            nothingDone = false;
            break;
        case DeactivateResult::DeactivatedNeedReboot:
            nothingDone = false;
            rebootFromStop = true;
            break;
        case DeactivateResult::NotActive:
            break;
        default:
            L_UNREACHABLE();
        }
    }
    switch (parts.Remove(deactivate)) {
    case RemoveResult::RemovedNeedReboot:
        return RemoveResult::RemovedNeedReboot;
    case RemoveResult::Removed:
        nothingDone = false;
        break;
    case RemoveResult::NotInstalled:
        break;
    default:
        L_UNREACHABLE();
    }
    if (nothingDone) {
        return RemoveResult::NotInstalled;
    }
    return rebootFromStop ? RemoveResult::RemovedNeedReboot : RemoveResult::Removed;
}

void BaseDriver::StartByName(const LUnicodeString& name)
{
    LPtrRef<Manager> manager = Manager::OpenLocalManager(Manager::AccessConnect);
    LPtrRef<Service> service = Service::Open(manager, name, Service::AccessStart);
    for (;;) {
        try {
            service->Start();
            return;
        } catch (const Service::DatabaseLockedException&) {
            // Another program holds the database; it frees it soon.
            LCommon::System::Waiter::Delay(1000, 0);
        } catch (const Service::AlreadyRunningException&) {
            return;
        }
    }
}

void BaseDriver::StopByName(const LUnicodeString& name)
{
    LPtrRef<Manager> manager = Manager::OpenLocalManager(Manager::AccessConnect);
    LPtrRef<Service> service = Service::Open(manager, name, Service::AccessStop);
    LPtrRef<Service::Status> status;
    try {
        status = service->Control(Service::ControlStop);
    } catch (const Service::NotRunningException&) {
        return;
    } catch (const Service::Exception& failure) {
        // Still pending from an earlier request (a stop its users hold up):
        // the same conflict as a stop left pending now.
        if (failure.GetWindowsError() != ERROR_SERVICE_CANNOT_ACCEPT_CTRL) {
            throw;
        }
        BreakpointIfDebugged();
        throw UsageConflictException(L_FUNCSIG, __LINE__);
    }
    if (status->GetCurrentState() == Service::Status::StopPending) {
        // Its users keep it loaded: it will not unload now.
        BreakpointIfDebugged();
        throw UsageConflictException(L_FUNCSIG, __LINE__);
    }
}

}  // namespace DriverManagement
