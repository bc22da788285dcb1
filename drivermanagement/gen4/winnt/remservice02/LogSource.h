// The auto-removal service's event source in the "Application" log; its
// messages come from the service program itself.
#pragma once

#include "base/LUnicodeString.h"
#include "drivermanagement/BaseLogSource.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace RemService02 {

class LogSource : public BaseLogSource {
public:
    explicit LogSource(const LUnicodeString& serviceName);

protected:
    ~LogSource() override;
};

}  // namespace RemService02
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
