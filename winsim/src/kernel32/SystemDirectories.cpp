// The Windows and system directories. A 32-bit process under WOW64 is still
// told "system32": redirection happens when files are opened, not here.
#include <windows.h>

#include <string>

#include "ApiEntry.h"
#include "text/CopyOut.h"
#include "text/Windows1252.h"

namespace {

std::u16string SystemDirectory(const winsim::Machine& machine)
{
    bool nt = machine.facts.platformId == winsim::PlatformId::Nt;
    return machine.facts.windowsDirectory + (nt ? u"\\system32" : u"\\SYSTEM");
}

}  // namespace

extern "C" {

UINT WINAPI GetWindowsDirectoryW(LPWSTR buffer, UINT size)
{
    WINSIM_API_ENTRY(0);
    return winsim::CopyOut(machine.facts.windowsDirectory, buffer, size);
}

UINT WINAPI GetSystemDirectoryW(LPWSTR buffer, UINT size)
{
    WINSIM_API_ENTRY(0);
    return winsim::CopyOut(SystemDirectory(machine), buffer, size);
}

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size)
{
    WINSIM_API_ENTRY(0);
    return winsim::CopyOut(winsim::UnitsToAnsi(machine.facts.windowsDirectory), buffer, size);
}

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size)
{
    WINSIM_API_ENTRY(0);
    return winsim::CopyOut(winsim::UnitsToAnsi(SystemDirectory(machine)), buffer, size);
}

}  // extern "C"
