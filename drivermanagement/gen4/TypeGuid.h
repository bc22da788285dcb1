// The component's type identifier, kept as the "TypeGuid" value in its
// service key so that other tools can tell the installer's services apart.
// The key itself belongs to the registration and must exist.
#pragma once

#include "base/Guid.h"
#include "base/LUnicodeString.h"
#include "drivermanagement/BaseObject.h"

namespace DriverManagement {
namespace Gen4 {

class TypeGuid : public BaseObject {
public:
    TypeGuid(LUnicodeString serviceName, LCommon::Guid typeIdentifier);

    // The value exists, of any type and text.
    unsigned int IsInstalled() override;
    // A REG_SZ value with the identifier (letter case aside).
    unsigned int IsInstalledUpToDate() override;
    // Writes the identifier as REG_SZ; a missing service key raises
    // RegistryKey::KeyNotFoundException.
    InstallResult Install(unsigned int activate) override;
    RemoveResult Remove(unsigned int deactivate) override;

    const LUnicodeString& GetKeyPath() const { return m_keyPath; }
    const LUnicodeString& GetTypeIdentifier() const { return m_typeIdentifier; }

protected:
    ~TypeGuid() override;

    LUnicodeString m_keyPath;
    LUnicodeString m_typeIdentifier;
};

}  // namespace Gen4
}  // namespace DriverManagement
