// The registry key under which the service manager keeps a service, and its
// values as the installer's objects look them up.
#pragma once

#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "system/RegistryKey.h"

namespace DriverManagement {
namespace ServiceKey {

// The services key and the service's name, below HKLM.
LUnicodeString Path(const LUnicodeString& serviceName);

// The value `name` of the key at `keyPath` below HKLM; null when the key or
// the value is missing. Other failures raise.
LPtrRef<LCommon::System::RegistryKey::Value> FindValue(const LUnicodeString& keyPath, const char16_t* name);

}  // namespace ServiceKey
}  // namespace DriverManagement
