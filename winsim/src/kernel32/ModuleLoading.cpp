// GetModuleHandleA/W, LoadLibraryW, FreeLibrary and GetProcAddress over the
// machine's module table.
#include <windows.h>

#include <cstdint>
#include <string>

#include "ApiEntry.h"
#include "ModuleNames.h"
#include "text/Windows1252.h"

namespace {

// The shared body of GetModuleHandleA/W once the name is UTF-16; a null
// name means the program's own image.
HMODULE FindLoadedModule(winsim::Machine& machine, const std::u16string* name)
{
    if (!name) {
        return machine.modules.MainModule();
    }
    HMODULE module = machine.modules.FindLoaded(*name, machine.process);
    if (!module) {
        machine.process.lastError = ERROR_MOD_NOT_FOUND;
    }
    return module;
}

}  // namespace

extern "C" {

HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName)
{
    WINSIM_API_ENTRY(nullptr);
    std::u16string name = moduleName ? moduleName : u"";
    return FindLoadedModule(machine, moduleName ? &name : nullptr);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    WINSIM_API_ENTRY(nullptr);
    std::u16string name = moduleName ? winsim::AnsiToUnits(moduleName) : u"";
    return FindLoadedModule(machine, moduleName ? &name : nullptr);
}

HMODULE WINAPI LoadLibraryW(LPCWSTR fileName)
{
    WINSIM_API_ENTRY(nullptr);
    if (!fileName || !*fileName) {
        machine.process.lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    // A library's name among the lacking functions: this system has no such library.
    std::string library;
    for (char16_t unit : winsim::NormalizeModuleName(std::u16string(fileName))) {
        library.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    HMODULE module =
        machine.facts.IsFunctionLacking(library) ? nullptr : machine.modules.Load(fileName, machine.process);
    if (!module) {
        machine.process.lastError = ERROR_MOD_NOT_FOUND;
    }
    return module;
}

BOOL WINAPI FreeLibrary(HMODULE module)
{
    WINSIM_API_ENTRY(FALSE);
    if (!machine.modules.Free(module)) {
        machine.process.lastError = ERROR_MOD_NOT_FOUND;
        return FALSE;
    }
    return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName)
{
    WINSIM_API_ENTRY(nullptr);
    HMODULE target = module ? module : machine.modules.MainModule();
    if (!machine.modules.IsLoaded(target)) {
        machine.process.lastError = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    // Values below 64K are ordinals; winsim's modules export by name only.
    if (reinterpret_cast<std::uintptr_t>(procName) < 0x10000) {
        machine.process.lastError = ERROR_PROC_NOT_FOUND;
        return nullptr;
    }
    FARPROC function = machine.modules.Export(target, procName, machine.facts);
    if (!function) {
        machine.process.lastError = ERROR_PROC_NOT_FOUND;
    }
    return function;
}

}  // extern "C"
