#include "services/ServiceKeys.h"

#include <winsim/ServiceManager.h>

#include "services/ServiceRegistryValues.h"

namespace winsim {

std::shared_ptr<Registry::Key> ServiceKey(const Registry& registry, const std::u16string& name)
{
    if (!ServiceManager::IsValidName(name)) {
        return nullptr;
    }
    std::shared_ptr<Registry::Key> services = registry.FindKey(ServiceManager::kServicesKey);
    std::shared_ptr<Registry::Key> key = services ? services->FindSubkey(name) : nullptr;
    DWORD type = 0;
    if (!key || !service_values::ReadDword(*key, u"Type", &type)) {
        return nullptr;
    }
    return key;
}

std::u16string UpperServiceName(const std::u16string& name)
{
    std::u16string upper = name;
    for (char16_t& unit : upper) {
        unit = RegistryUpcase(unit);
    }
    return upper;
}

}  // namespace winsim
