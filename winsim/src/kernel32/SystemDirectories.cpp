// The Windows and system directories. A 32-bit process under WOW64 is still
// told "system32": redirection happens when files are opened, not here.
#include <windows.h>

#include <string>

#include "ApiEntry.h"
#include "text/Windows1252.h"

namespace {

std::u16string SystemDirectory(const winsim::Machine& machine)
{
    bool nt = machine.facts.platformId == winsim::PlatformId::Nt;
    return machine.facts.windowsDirectory + (nt ? u"\\system32" : u"\\SYSTEM");
}

// Copies with the directory functions' rules: the length without the
// terminator when it fits, else the size needed with it.
template <class Char>
UINT CopyDirectory(const std::basic_string<Char>& text, Char* buffer, UINT size)
{
    if (text.size() + 1 > size) {
        return static_cast<UINT>(text.size() + 1);
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return static_cast<UINT>(text.size());
}

}  // namespace

extern "C" {

UINT WINAPI GetWindowsDirectoryW(LPWSTR buffer, UINT size)
{
    WINSIM_API_ENTRY(0);
    return CopyDirectory(machine.facts.windowsDirectory, buffer, size);
}

UINT WINAPI GetSystemDirectoryW(LPWSTR buffer, UINT size)
{
    WINSIM_API_ENTRY(0);
    return CopyDirectory(SystemDirectory(machine), buffer, size);
}

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size)
{
    WINSIM_API_ENTRY(0);
    return CopyDirectory(winsim::UnitsToAnsi(machine.facts.windowsDirectory), buffer, size);
}

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size)
{
    WINSIM_API_ENTRY(0);
    return CopyDirectory(winsim::UnitsToAnsi(SystemDirectory(machine)), buffer, size);
}

}  // extern "C"
