// GetModuleFileNameA: the wide answer converted to the ANSI code page, with
// the same truncation rules.
#include <windows.h>

#include <algorithm>
#include <string>

#include "ApiEntry.h"
#include "text/Windows1252.h"

extern "C" {

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    WINSIM_API_ENTRY(0);
    std::u16string wide(32768, u'\0');
    DWORD length = GetModuleFileNameW(module, &wide[0], static_cast<DWORD>(wide.size()));
    if (length == 0) {
        return 0;
    }
    std::string narrow = winsim::UnitsToAnsi(wide.substr(0, length));
    if (narrow.size() < size) {
        std::copy(narrow.begin(), narrow.end(), fileName);
        fileName[narrow.size()] = '\0';
        machine.process.lastError = ERROR_SUCCESS;
        return static_cast<DWORD>(narrow.size());
    }
    if (size > 0) {
        std::copy(narrow.begin(), narrow.begin() + (size - 1), fileName);
        fileName[size - 1] = '\0';
    }
    machine.process.lastError = ERROR_INSUFFICIENT_BUFFER;
    return size;
}

}  // extern "C"
