#include "drivermanagement/gen4/winnt/envdriver03/Manager.h"

#include <windows.h>

#include "drivermanagement/gen4/winnt/DriverDevice.h"
#include "drivermanagement/gen4/winnt/envdriver03/Module.h"
#include "drivermanagement/gen4/winnt/envdriver03/Registration.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace EnvDriver03 {

namespace {

// {D2716B0E-5C4A-4E93-A18F-0B6E9C72D5A3}
const GUID kTypeIdentifier = {0xD2716B0E, 0x5C4A, 0x4E93, {0xA1, 0x8F, 0x0B, 0x6E, 0x9C, 0x72, 0xD5, 0xA3}};

const DriverDevice::RefusalCode kRefusals[] = {
    {0xE0000001, DriverDevice::RefusalIncompatibleOs},
    {0xE0000003, DriverDevice::RefusalUsageConflict},
    {0xE0000004, DriverDevice::RefusalSafeMode},
};

}  // namespace

Manager::Manager(const LUnicodeString& name, const LUnicodeString& productName,
                 LPtrRef<BasePeModuleContainer> container, LPtrRef<BaseLifeTime> lifeTime)
    : DriverManager(name, lifeTime, LPtrRef<BaseDriverModule>(new Module(name, container)),
                    LPtrRef<BaseLegacyDriverRegistration>(new Registration(name, productName)), container,
                    kStateQueryCode, LCommon::Guid(kTypeIdentifier))
{
}

Manager::~Manager() = default;

LPtrRef<LCommon::System::Handle> Manager::Open()
{
    return DriverDevice::Open(
        m_devicePath, FILE_FLAG_OVERLAPPED, kRefusals, sizeof(kRefusals) / sizeof(kRefusals[0]),
        "class LPtrRef<class LCommon::System::Handle> __cdecl "
        "DriverManagement::Gen4::WinNT::EnvDriver03::Manager::Open(void)",
        __LINE__);
}

}  // namespace EnvDriver03
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
