#include "drivermanagement/gen4/winnt/remservice02/LogSource.h"

#include "drivermanagement/gen4/winnt/remservice02/Module.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace RemService02 {

namespace {

// All three of error, warning and information.
const unsigned int kTypesSupported = 7;

}  // namespace

LogSource::LogSource(const LUnicodeString& serviceName)
    : BaseLogSource(LUnicodeString(u"Application"), serviceName, 0, kTypesSupported, LUnicodeString(),
                    Module::SystemRootPath(serviceName), LUnicodeString())
{
}

LogSource::~LogSource() = default;

}  // namespace RemService02
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
