#include "drivermanagement/gen4/winnt/envdriver03/LifeTime.h"

#include <utility>

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace EnvDriver03 {

LifeTime::LifeTime(LUnicodeString name, LUnicodeString unique, LUnicodeString filePathName)
    : DriverLifeTime(std::move(name), std::move(unique), std::move(filePathName))
{
}

LifeTime::~LifeTime() = default;

}  // namespace EnvDriver03
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
