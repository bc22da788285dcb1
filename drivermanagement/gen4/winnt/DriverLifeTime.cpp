#include "drivermanagement/gen4/winnt/DriverLifeTime.h"

#include <utility>

#include "drivermanagement/gen4/winnt/DriverName.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {

DriverLifeTime::DriverLifeTime(LUnicodeString name, LUnicodeString unique, LUnicodeString filePathName)
    : Gen4::GenericLifeTime(name, std::move(unique), std::move(filePathName)),
      m_controlDevicePath(DriverName::ControlDevicePath(name))
{
}

DriverLifeTime::~DriverLifeTime() = default;

void DriverLifeTime::AttachThroughDriver(unsigned int automatic)
{
    AttachByDevice(m_controlDevicePath, kReferenceControlCode, automatic);
}

void DriverLifeTime::DetachThroughDriver()
{
    DetachByDevice(m_controlDevicePath, kReferenceControlCode);
}

}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
