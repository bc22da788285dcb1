#include <winsim/ModuleTable.h>

#include <winsim/ProcessState.h>
#include <winsim/SystemFacts.h>

#include "ExportRegistry.h"
#include "ModuleNames.h"

namespace winsim {

struct ModuleTable::Module {
    std::u16string name;  // normalised; empty for the main module
    bool pinned;          // loaded from the start, never unloaded
    unsigned int loadCount;
};

ModuleTable::ModuleTable()
{
    m_modules.push_back(std::unique_ptr<Module>(new Module{u"", true, 1}));
    for (const KnownModule* known = KnownModules(); known->name; ++known) {
        m_modules.push_back(std::unique_ptr<Module>(
            new Module{NormalizeModuleName(known->name), known->loadedAtStart, known->loadedAtStart ? 1u : 0u}));
    }
}

ModuleTable::~ModuleTable() = default;

HMODULE ModuleTable::MainModule() const
{
    return reinterpret_cast<HMODULE>(m_modules.front().get());
}

ModuleTable::Module* ModuleTable::Lookup(HMODULE module) const
{
    for (const auto& entry : m_modules) {
        if (reinterpret_cast<HMODULE>(entry.get()) == module) {
            return entry.get();
        }
    }
    return nullptr;
}

ModuleTable::Module* ModuleTable::LookupByName(const std::u16string& name, const ProcessState& process) const
{
    std::u16string normalized = NormalizeModuleName(name);
    if (normalized == NormalizeModuleName(process.ModulePath())) {
        return m_modules.front().get();
    }
    for (const auto& entry : m_modules) {
        if (!entry->name.empty() && entry->name == normalized) {
            return entry.get();
        }
    }
    return nullptr;
}

HMODULE ModuleTable::FindLoaded(const std::u16string& name, const ProcessState& process) const
{
    Module* module = LookupByName(name, process);
    return module && module->loadCount > 0 ? reinterpret_cast<HMODULE>(module) : nullptr;
}

HMODULE ModuleTable::Load(const std::u16string& name, const ProcessState& process)
{
    Module* module = LookupByName(name, process);
    if (!module) {
        return nullptr;
    }
    ++module->loadCount;
    return reinterpret_cast<HMODULE>(module);
}

bool ModuleTable::Free(HMODULE handle)
{
    Module* module = Lookup(handle);
    if (!module || module->loadCount == 0) {
        return false;
    }
    // Modules the program imports stay mapped whatever it frees.
    if (!module->pinned || module->loadCount > 1) {
        --module->loadCount;
    }
    return true;
}

bool ModuleTable::IsLoaded(HMODULE handle) const
{
    Module* module = Lookup(handle);
    return module && module->loadCount > 0;
}

std::u16string ModuleTable::FilePath(HMODULE handle, const ProcessState& process, const SystemFacts& facts,
                                     bool wow64) const
{
    Module* module = Lookup(handle);
    if (!module || module->loadCount == 0) {
        return std::u16string();
    }
    if (module == m_modules.front().get()) {
        return process.ModulePath();
    }
    // A WOW64 process gets the 32-bit libraries from SysWOW64.
    return facts.windowsDirectory + (wow64 ? u"\\SysWOW64\\" : u"\\system32\\") + module->name;
}

FARPROC ModuleTable::Export(HMODULE handle, const char* function, const SystemFacts& facts) const
{
    Module* module = Lookup(handle);
    if (!module || module->loadCount == 0 || module->name.empty()) {
        return nullptr;
    }
    if (facts.IsFunctionLacking(function)) {
        return nullptr;
    }
    return ExportRegistry::Instance().Find(module->name, function);
}

}  // namespace winsim
