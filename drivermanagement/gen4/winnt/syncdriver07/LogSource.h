// The synchronization driver's event source; see DriverLogSource.
#pragma once

#include "base/LUnicodeString.h"
#include "drivermanagement/gen4/winnt/DriverLogSource.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace SyncDriver07 {

class LogSource : public DriverLogSource {
public:
    explicit LogSource(const LUnicodeString& name);

protected:
    ~LogSource() override;
};

}  // namespace SyncDriver07
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
