#include "drivermanagement/BaseService.h"

#include "drivermanagement/BaseDriver.h"

namespace DriverManagement {

BaseService::BaseService(LUnicodeString name, LPtrRef<BaseSystemModule> module,
                         LPtrRef<BaseServiceRegistration> registration)
    : m_parts(new BaseIndependedComplexObject()), m_name(name)
{
    m_parts->AddObject(module);
    m_parts->AddObject(registration);
}

BaseService::~BaseService() = default;

unsigned int BaseService::IsActiveMeet()
{
    return BaseDriver::IsActiveMeetOf(*this);
}

ActivateResult BaseService::Activate()
{
    if (IsRunningUpToDate() != 0) {
        return ActivateResult::AlreadyActive;
    }
    ActivateResult result = ActivateResult::Activated;
    if (IsRunning() != 0) {
        Stop();
        result = ActivateResult::Reactivated;
    }
    Start();
    return result;
}

DeactivateResult BaseService::Deactivate()
{
    if (IsRunning() == 0) {
        return DeactivateResult::NotActive;
    }
    Stop();
    return DeactivateResult::Deactivated;
}

unsigned int BaseService::IsInstalled()
{
    return BaseDriver::IsInstalledOf(*this, *m_parts);
}

unsigned int BaseService::IsInstalledUpToDate()
{
    return BaseDriver::IsInstalledUpToDateOf(*this, *m_parts);
}

InstallResult BaseService::Install(unsigned int activate)
{
    return BaseDriver::InstallWithParts(*this, *m_parts, activate);
}

RemoveResult BaseService::Remove(unsigned int deactivate)
{
    return BaseDriver::RemoveWithParts(*this, *m_parts, deactivate);
}

unsigned int BaseService::IsRunningUpToDate()
{
    return IsRunning();
}

void BaseService::Start()
{
    BaseDriver::StartByName(m_name);
}

void BaseService::Stop()
{
    BaseDriver::StopByName(m_name);
}

}  // namespace DriverManagement
