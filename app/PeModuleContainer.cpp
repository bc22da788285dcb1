#include "app/PeModuleContainer.h"

#include "base/Assert.h"

using LCommon::System::Manager;

namespace DriverManagement {
namespace ProjectSpecific {

PeModuleContainer::PeModuleContainer() {}

PeModuleContainer::~PeModuleContainer() {}

Manager::MachineType PeModuleContainer::GetTargetMachineType()
{
    Manager::MachineType machine = Manager::Instance().GetMachineType();
    switch (machine) {
    case Manager::MachineX86:
    case Manager::MachineX64:
        return machine;
    default:
        // The platform check lets no other machine through to an install.
        L_UNREACHABLE();
    }
}

unsigned long long PeModuleContainer::GetTargetOsVersion()
{
    switch (Manager::Instance().GetMachineType()) {
    case Manager::MachineX86:
        return 0x0005000000000000ull;  // 5.0
    case Manager::MachineX64:
        return 0x0005000200000000ull;  // 5.2
    default:
        L_UNREACHABLE();
    }
}

}  // namespace ProjectSpecific
}  // namespace DriverManagement
