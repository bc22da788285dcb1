#include "drivermanagement/gen4/winnt/syncdriver07/LogSource.h"

namespace DriverManagement {
namespace Gen4 {
namespace WinNT {
namespace SyncDriver07 {

LogSource::LogSource(const LUnicodeString& name) : DriverLogSource(name) {}

LogSource::~LogSource() = default;

}  // namespace SyncDriver07
}  // namespace WinNT
}  // namespace Gen4
}  // namespace DriverManagement
