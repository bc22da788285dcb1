#include "drivermanagement/ServiceKey.h"

#include "base/SharedNames.h"

namespace DriverManagement {
namespace ServiceKey {

using LCommon::System::RegistryKey;

LUnicodeString Path(const LUnicodeString& serviceName)
{
    LUnicodeString path(QM_UTF16(QM_SERVICES_KEY));
    path.Append(serviceName);
    return path;
}

LPtrRef<RegistryKey::Value> FindValue(const LUnicodeString& keyPath, const char16_t* name)
{
    try {
        return RegistryKey::GetLocalMachine()->Open(keyPath, RegistryKey::AccessRead)->GetValue(name);
    } catch (const RegistryKey::NotFoundException&) {
        return LPtrRef<RegistryKey::Value>();
    }
}

}  // namespace ServiceKey
}  // namespace DriverManagement
