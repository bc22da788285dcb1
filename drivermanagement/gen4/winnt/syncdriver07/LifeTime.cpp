#include "drivermanagement/gen4/winnt/syncdriver07/LifeTime.h"

#include <utility>

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace SyncDriver07 {

LifeTime::LifeTime(LUnicodeString name, LUnicodeString unique, LUnicodeString filePathName)
    : DriverLifeTime(std::move(name), std::move(unique), std::move(filePathName))
{
}

LifeTime::~LifeTime() = default;

}  // namespace SyncDriver07
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
