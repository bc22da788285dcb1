#include "drivermanagement/gen4/winnt/envdriver03/LogSource.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace EnvDriver03 {

LogSource::LogSource(const LUnicodeString& name) : DriverLogSource(name) {}

LogSource::~LogSource() = default;

}  // namespace EnvDriver03
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
