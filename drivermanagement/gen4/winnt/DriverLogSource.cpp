#include "drivermanagement/gen4/winnt/DriverLogSource.h"

#include "drivermanagement/gen4/winnt/DriverName.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {

namespace {

// Error, warning and information.
const unsigned int kTypesSupported = 7;

}  // namespace

DriverLogSource::DriverLogSource(const LUnicodeString& name)
    : BaseLogSource(LUnicodeString(u"System"), name, 0, kTypesSupported, LUnicodeString(),
                    DriverName::EventMessageFile(name), LUnicodeString())
{
}

DriverLogSource::~DriverLogSource() = default;

}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
