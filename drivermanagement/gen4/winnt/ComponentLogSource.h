// The event source of a component: source N in one log, for error, warning
// and information events, with its messages in one file (a driver's in its
// image, in the "System" log; the auto-removal service's in its program, in
// the "Application" log).
#pragma once

#include "base/LUnicodeString.h"
#include "drivermanagement/BaseLogSource.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {

class ComponentLogSource : public BaseLogSource {
public:
    ComponentLogSource(const LUnicodeString& logName, const LUnicodeString& name,
                       const LUnicodeString& eventMessageFile);

protected:
    ~ComponentLogSource() override;
};

}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
