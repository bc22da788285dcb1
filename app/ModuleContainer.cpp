#include "app/ModuleContainer.h"

namespace DriverManagement {
namespace ProjectSpecific {

ModuleContainer::ModuleContainer() {}

ModuleContainer::~ModuleContainer() {}

unsigned int ModuleContainer::GetBuildType()
{
    return BuildRelease;
}

}  // namespace ProjectSpecific
}  // namespace DriverManagement
