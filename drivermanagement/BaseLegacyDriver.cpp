#include "drivermanagement/BaseLegacyDriver.h"

#include "system/ServiceControlService.h"

namespace DriverManagement {

using LCommon::System::ServiceControl::Service;

BaseLegacyDriver::BaseLegacyDriver(LUnicodeString name, LPtrRef<BaseLifeTime> lifeTime,
                                   LPtrRef<BaseDriverModule> module,
                                   LPtrRef<BaseLegacyDriverRegistration> registration)
    : m_name(name), m_lifeTime(lifeTime), m_registration(registration)
{
    m_parts->AddObject(module);
    m_parts->AddObject(registration);
}

BaseLegacyDriver::~BaseLegacyDriver() = default;

unsigned int BaseLegacyDriver::IsInstalledUpToDate()
{
    return (BaseDriver::IsInstalledUpToDate() != 0 && m_lifeTime->IsAttached() != 0) ? 1 : 0;
}

InstallResult BaseLegacyDriver::Install(unsigned int activate)
{
    const InstallResult result = BaseDriver::Install(activate);
    const bool fresh = result == InstallResult::Installed || result == InstallResult::InstalledNeedReboot;
    m_lifeTime->Attach(AutomaticFlag(fresh));
    return result;
}

unsigned int BaseLegacyDriver::AutomaticFlag(bool freshInstallation)
{
    // Not whether this run created the registration, but whether this
    // installer did: a first installation cut short and completed by the
    // next run is still one. Someone else's or an older release's
    // registration carries no mark and keeps the driver.
    if (freshInstallation) {
        return 1;
    }
    return m_registration->IsCreatedByInstaller() != 0 ? 1 : 0;
}

UninstallResult BaseLegacyDriver::Uninstall(unsigned int deactivate)
{
    try {
        m_lifeTime->Detach();
    } catch (const BaseLifeTime::ObjectNotFoundException&) {
        // Not registered: there is no record to drop.
    }
    return Purge(deactivate);
}

PurgeResult BaseLegacyDriver::Purge(unsigned int deactivate)
{
    try {
        if (m_lifeTime->Purge() == 0) {
            return PurgeResult::StillReferenced;
        }
    } catch (const BaseLifeTime::ObjectNotFoundException&) {
        // Without a record nobody holds the driver: it may go.
    }
    // Then as any object: removal, with nothing installed as NotInstalled.
    return BaseDriver::Purge(deactivate);
}

unsigned int BaseLegacyDriver::IsExpired()
{
    return m_lifeTime->IsExpired();
}

unsigned int BaseLegacyDriver::IsReferenceAttached()
{
    return m_lifeTime->IsAttached();
}

unsigned int BaseLegacyDriver::IsThereReferenceToDetach()
{
    return m_lifeTime->IsThereSomethingToDetach();
}

void BaseLegacyDriver::AttachReference()
{
    m_lifeTime->Attach(0);
}

void BaseLegacyDriver::DetachReference()
{
    m_lifeTime->Detach();
}

unsigned int BaseLegacyDriver::Start()
{
    StartByName(m_name);
    return 1;
}

unsigned int BaseLegacyDriver::Stop()
{
    try {
        StopByName(m_name);
    } catch (const Service::InvalidControlException&) {
        // No unload routine: it goes with the next reboot.
        return 0;
    }
    return 1;
}

}  // namespace DriverManagement
