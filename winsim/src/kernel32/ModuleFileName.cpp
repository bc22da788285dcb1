// GetModuleFileNameW: the path of a loaded module, with the truncation rules
// of the running Windows version.
#include <windows.h>

#include <algorithm>

#include "ApiEntry.h"

extern "C" {

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size)
{
    WINSIM_API_ENTRY(0);
    winsim::ModuleTable& modules = machine.modules;
    HMODULE target = module ? module : modules.MainModule();
    std::u16string path = modules.FilePath(target, machine.process, machine.facts, machine.IsWow64Process());
    if (path.empty()) {
        machine.process.lastError = ERROR_MOD_NOT_FOUND;
        return 0;
    }
    if (size > 0 && !fileName) {
        machine.process.lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    if (path.size() < size) {
        std::copy(path.begin(), path.end(), fileName);
        fileName[path.size()] = 0;
        return static_cast<DWORD>(path.size());
    }
    // Too small (a path of exactly `size` units has no room for its
    // terminator). Vista and later keep size-1 units and terminate, report
    // size and error 122; XP copies `size` units unterminated and reports
    // success.
    if (machine.facts.IsVistaOrLater()) {
        if (size > 0) {
            std::copy(path.begin(), path.begin() + (size - 1), fileName);
            fileName[size - 1] = 0;
        }
        machine.process.lastError = ERROR_INSUFFICIENT_BUFFER;
    } else {
        std::copy(path.begin(), path.begin() + size, fileName);
        machine.process.lastError = ERROR_SUCCESS;
    }
    return size;
}

}  // extern "C"
