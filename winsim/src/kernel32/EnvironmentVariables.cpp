// The process's environment variables, with Windows' size rules: the length
// without the terminator when the value fits, else the room it needs with it.
#include <windows.h>

#include <string>

#include "ApiEntry.h"
#include "text/CopyOut.h"
#include "text/Windows1252.h"

namespace {

template <class Char>
DWORD CopyValue(winsim::Machine& machine, const std::basic_string<Char>& value, Char* buffer, DWORD size)
{
    const DWORD length = winsim::CopyOut(value, buffer, size);
    if (length == value.size()) {
        // An empty value answers 0 like a missing one; the error tells them apart.
        machine.process.lastError = ERROR_SUCCESS;
    }
    return length;
}

}  // namespace

extern "C" {

DWORD WINAPI GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size)
{
    WINSIM_API_ENTRY(0);
    std::u16string value;
    if (!name || !machine.process.environment.Get(name, value)) {
        machine.process.lastError = ERROR_ENVVAR_NOT_FOUND;
        return 0;
    }
    return CopyValue(machine, value, buffer, size);
}

DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size)
{
    WINSIM_API_ENTRY(0);
    std::u16string value;
    if (!name || !machine.process.environment.Get(winsim::AnsiToUnits(name), value)) {
        machine.process.lastError = ERROR_ENVVAR_NOT_FOUND;
        return 0;
    }
    return CopyValue(machine, winsim::UnitsToAnsi(value), buffer, size);
}

BOOL WINAPI SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value)
{
    WINSIM_API_ENTRY(FALSE);
    if (!name || !*name || std::u16string(name).find(u'=') != std::u16string::npos) {
        machine.process.lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    if (value) {
        machine.process.environment.Set(name, value);
    } else {
        machine.process.environment.Remove(name);
    }
    return TRUE;
}

}  // extern "C"
