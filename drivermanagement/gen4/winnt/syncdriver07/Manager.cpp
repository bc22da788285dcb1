#include "drivermanagement/gen4/winnt/syncdriver07/Manager.h"

#include <windows.h>

#include "drivermanagement/gen4/winnt/DriverDevice.h"
#include "drivermanagement/gen4/winnt/syncdriver07/Module.h"
#include "drivermanagement/gen4/winnt/syncdriver07/Registration.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace SyncDriver07 {

namespace {

// {4A9C2E71-8B35-4F0D-9E62-7C1B5D3A8F40}
const GUID kTypeIdentifier = {0x4A9C2E71, 0x8B35, 0x4F0D, {0x9E, 0x62, 0x7C, 0x1B, 0x5D, 0x3A, 0x8F, 0x40}};

const DriverDevice::RefusalCode kRefusals[] = {
    {0xE0000004, DriverDevice::RefusalSafeMode},
};

}  // namespace

Manager::Manager(const LUnicodeString& name, const LUnicodeString& productName,
                 LPtrRef<BasePeModuleContainer> container, LPtrRef<BaseLifeTime> lifeTime,
                 unsigned int signatureCheck)
    : DriverManager(name, lifeTime, LPtrRef<BaseDriverModule>(new Module(name, container, signatureCheck)),
                    LPtrRef<BaseLegacyDriverRegistration>(new Registration(name, productName)), container,
                    kStateQueryCode, LCommon::Guid(kTypeIdentifier))
{
}

Manager::~Manager() = default;

unsigned int Manager::Start()
{
    return 0;
}

unsigned int Manager::Stop()
{
    return 0;
}

LPtrRef<LCommon::System::Handle> Manager::Open()
{
    return DriverDevice::Open(
        m_devicePath, 0, kRefusals, sizeof(kRefusals) / sizeof(kRefusals[0]),
        "class LPtrRef<class LCommon::System::Handle> __cdecl "
        "DriverManagement::Gen4::WinNT::SyncDriver07::Manager::Open(void)",
        __LINE__);
}

}  // namespace SyncDriver07
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
