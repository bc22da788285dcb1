// The event source of a component driver: source N in the "System" log,
// with its messages in the driver image itself.
#pragma once

#include "base/LUnicodeString.h"
#include "drivermanagement/BaseLogSource.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {

class DriverLogSource : public BaseLogSource {
public:
    explicit DriverLogSource(const LUnicodeString& name);

protected:
    ~DriverLogSource() override;
};

}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
