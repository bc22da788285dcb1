// What the reg commands share: the KEY argument and the value type names.
#pragma once

#include <memory>
#include <string>

#include <winsim/Registry.h>

namespace winsim {
namespace Cli {

struct KeyArgument {
    // HKEY_LOCAL_MACHINE\rest as typed (the root spelled out), as reg
    // shows it.
    std::u16string display;
    // Is it a hive's root?
    bool isRoot;
};

// UsageError for a key that does not start with HKLM, HKCU or their long
// names, or has an empty or too long name in it (reg's "Invalid key name").
KeyArgument ParseKeyArgument(const std::string& text);

// REG_SZ and the like; "REG_UNKNOWN" for others.
std::string TypeName(DWORD type);
// False for a name that is not one of the types of TypeName.
bool TypeFromName(const std::string& name, DWORD* type);

}  // namespace Cli
}  // namespace winsim
