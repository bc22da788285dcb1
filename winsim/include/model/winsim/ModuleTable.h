// The modules of the simulated process: the program's own image, the system
// libraries it imports (always loaded) and those it may load at run time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <winsim/types.h>

namespace winsim {

class ProcessState;
class SystemFacts;

class ModuleTable {
public:
    ModuleTable();
    ~ModuleTable();
    ModuleTable(const ModuleTable&) = delete;
    ModuleTable& operator=(const ModuleTable&) = delete;

    // The program's own image (GetModuleHandleW(NULL)).
    HMODULE MainModule() const;
    // A loaded module by name: case-insensitive, a folder part is ignored and
    // ".dll" is implied when the name has no extension. Null when the module
    // is unknown or not loaded.
    HMODULE FindLoaded(const std::u16string& name, const ProcessState& process) const;
    // Loads a known module (or adds a reference to a loaded one); null when
    // no such module exists.
    HMODULE Load(const std::u16string& name, const ProcessState& process);
    // Drops one reference; false when the handle is not a loaded module.
    bool Free(HMODULE module);
    bool IsLoaded(HMODULE module) const;

    // Full path of a loaded module; empty when the handle is not loaded.
    std::u16string FilePath(HMODULE module, const ProcessState& process, const SystemFacts& facts,
                            bool wow64) const;
    // An exported function of a loaded module, or null when the module does
    // not export it or the system lacks it.
    FARPROC Export(HMODULE module, const char* function, const SystemFacts& facts) const;

private:
    struct Module;
    Module* Lookup(HMODULE module) const;
    Module* LookupByName(const std::u16string& name, const ProcessState& process) const;

    std::vector<std::unique_ptr<Module>> m_modules;  // [0] is the main module
};

}  // namespace winsim
