// Finding a service's key and naming its run-time entry.
#pragma once

#include <memory>
#include <string>

#include <winsim/Registry.h>

namespace winsim {

// The key of a service (a subkey of the services key with a REG_DWORD
// Type), found without regard to case; null when there is none.
std::shared_ptr<Registry::Key> ServiceKey(const Registry& registry, const std::u16string& name);

// Run-time entries are kept by the upper-cased name, as the registry compares.
std::u16string UpperServiceName(const std::u16string& name);

}  // namespace winsim
