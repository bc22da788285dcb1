// The auto-removal service program's image: the service name with ".exe",
// in the system directory.
#pragma once

#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "drivermanagement/BasePeModuleContainer.h"
#include "drivermanagement/BaseSystemModule.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace RemService02 {

class Module : public BaseSystemModule {
public:
    Module(const LUnicodeString& serviceName, LPtrRef<BasePeModuleContainer> container);

    // The service name with ".exe": the file the service manager starts.
    static LUnicodeString ImageFileName(const LUnicodeString& serviceName);
    // The image as the service manager and the event log name it, with
    // %SystemRoot% left for them to expand.
    static LUnicodeString SystemRootPath(const LUnicodeString& serviceName);

protected:
    ~Module() override;
};

}  // namespace RemService02
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
