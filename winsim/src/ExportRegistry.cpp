#include "ExportRegistry.h"

#include <cstdio>
#include <cstdlib>

#include "ModuleNames.h"

namespace winsim {

ExportRegistry& ExportRegistry::Instance()
{
    // Built on first use: registrations run during static initialisation,
    // in no particular order across files.
    static ExportRegistry registry;
    return registry;
}

void ExportRegistry::Register(const char* module, const char* function, FARPROC address)
{
    std::u16string name = NormalizeModuleName(module);
    if (!IsKnownModule(name)) {
        std::fprintf(stderr, "winsim: %s is exported from %s, which is not a known module\n", function, module);
        std::abort();
    }
    if (!m_exports[name].emplace(function, address).second) {
        std::fprintf(stderr, "winsim: %s is exported twice from %s\n", function, module);
        std::abort();
    }
}

FARPROC ExportRegistry::Find(const std::u16string& module, const std::string& function) const
{
    auto moduleIt = m_exports.find(module);
    if (moduleIt == m_exports.end()) {
        return nullptr;
    }
    auto functionIt = moduleIt->second.find(function);
    return functionIt == moduleIt->second.end() ? nullptr : functionIt->second;
}

}  // namespace winsim
