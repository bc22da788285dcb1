#include "drivermanagement/gen4/winnt/ComponentLogSource.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {

namespace {

// Error, warning and information.
const unsigned int kTypesSupported = 7;

}  // namespace

ComponentLogSource::ComponentLogSource(const LUnicodeString& logName, const LUnicodeString& name,
                                       const LUnicodeString& eventMessageFile)
    : BaseLogSource(logName, name, 0, kTypesSupported, LUnicodeString(), eventMessageFile, LUnicodeString())
{
}

ComponentLogSource::~ComponentLogSource() = default;

}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
