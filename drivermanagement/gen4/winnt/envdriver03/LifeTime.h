// Which holders still need the driver; see DriverLifeTime.
#pragma once

#include "base/LUnicodeString.h"
#include "drivermanagement/gen4/winnt/DriverLifeTime.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace EnvDriver03 {

class LifeTime : public DriverLifeTime {
public:
    LifeTime(LUnicodeString name, LUnicodeString unique, LUnicodeString filePathName);

protected:
    ~LifeTime() override;
};

}  // namespace EnvDriver03
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
