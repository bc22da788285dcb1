#include "drivermanagement/gen4/winnt/DriverManager.h"

#include <utility>

#include "drivermanagement/gen4/TypeGuid.h"
#include "drivermanagement/gen4/winnt/DriverDevice.h"
#include "drivermanagement/gen4/winnt/DriverName.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {

DriverManager::DriverManager(const LUnicodeString& name, LPtrRef<BaseLifeTime> lifeTime,
                             LPtrRef<BaseDriverModule> module, LPtrRef<BaseLegacyDriverRegistration> registration,
                             LPtrRef<BasePeModuleContainer> container, unsigned int stateQueryCode,
                             const LCommon::Guid& typeIdentifier)
    : BaseLegacyDriver(name, std::move(lifeTime), std::move(module), std::move(registration)),
      m_devicePath(DriverName::MainDevicePath(name)),
      m_controlDevicePath(DriverName::ControlDevicePath(name)),
      m_container(std::move(container)),
      m_stateQueryCode(stateQueryCode)
{
    m_parts->AddObject(LPtrRef<BaseObject>(new TypeGuid(name, typeIdentifier)));
    m_parts->AddObject(
        LPtrRef<BaseObject>(new BaseLogSource(u"System", name, DriverName::EventMessageFile(name))));
}

DriverManager::~DriverManager() = default;

unsigned int DriverManager::IsRunning()
{
    return DriverDevice::IsPresent(m_controlDevicePath);
}

unsigned int DriverManager::IsRunningUpToDate()
{
    return DriverDevice::IsStateCurrent(m_controlDevicePath, m_stateQueryCode, m_container->GetBuildType(),
                                        m_container->GetVersion(), m_container->GetTargetOsVersion());
}

}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
