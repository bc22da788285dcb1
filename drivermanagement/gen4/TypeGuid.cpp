#include "drivermanagement/gen4/TypeGuid.h"

#include <windows.h>

#include "drivermanagement/ServiceKey.h"
#include "system/RegistryKey.h"

namespace DriverManagement {
namespace Gen4 {

using LCommon::System::RegistryKey;

namespace {

const char16_t kTypeGuidValue[] = u"TypeGuid";

}  // namespace

TypeGuid::TypeGuid(LUnicodeString serviceName, LCommon::Guid typeIdentifier)
    : m_keyPath(ServiceKey::Path(serviceName)), m_typeIdentifier(typeIdentifier.ToString())
{
}

TypeGuid::~TypeGuid() = default;

unsigned int TypeGuid::IsInstalled()
{
    return ServiceKey::FindValue(m_keyPath, kTypeGuidValue) ? 1 : 0;
}

unsigned int TypeGuid::IsInstalledUpToDate()
{
    LPtrRef<RegistryKey::Value> value = ServiceKey::FindValue(m_keyPath, kTypeGuidValue);
    // Only the plain string type counts: an expandable string of the same
    // text is rewritten.
    if (!value || value->GetType() != REG_SZ) {
        return 0;
    }
    return value->GetStringData().EqualsNoCase(m_typeIdentifier) ? 1 : 0;
}

InstallResult TypeGuid::Install(unsigned int /*activate*/)
{
    if (IsInstalledUpToDate()) {
        return InstallResult::AlreadyUpToDate;
    }
    const unsigned int wasThere = IsInstalled();
    // The registration made the key; a missing key is its caller's fault
    // and is raised.
    RegistryKey::GetLocalMachine()
        ->Open(m_keyPath, RegistryKey::AccessSetValue)
        ->SetValue(kTypeGuidValue, RegistryKey::Value::CreateString(m_typeIdentifier));
    return wasThere ? InstallResult::Updated : InstallResult::Installed;
}

RemoveResult TypeGuid::Remove(unsigned int /*deactivate*/)
{
    try {
        RegistryKey::GetLocalMachine()->Open(m_keyPath, RegistryKey::AccessSetValue)->DeleteValue(kTypeGuidValue);
        return RemoveResult::Removed;
    } catch (const RegistryKey::NotFoundException&) {
        return RemoveResult::NotInstalled;
    }
}

}  // namespace Gen4
}  // namespace DriverManagement
