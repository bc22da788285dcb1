// GetVersionExA/W: what the compatibility layer reports. From Windows 8.1 on,
// a program without a compatibility manifest is told 6.2 build 9200; the
// kernel's own numbers come from ntdll.
#include <windows.h>

#include <algorithm>

#include "ApiEntry.h"

namespace {

template <class Info>
BOOL FillVersion(winsim::Machine& machine, Info* info)
{
    if (!info || info->dwOSVersionInfoSize < sizeof(Info)) {
        machine.process.lastError = ERROR_INSUFFICIENT_BUFFER;
        return FALSE;
    }
    const winsim::SystemFacts& facts = machine.facts;
    bool capped = facts.platformId == winsim::PlatformId::Nt &&
                  (facts.majorVersion > 6 || (facts.majorVersion == 6 && facts.minorVersion >= 3));
    info->dwMajorVersion = capped ? 6 : facts.majorVersion;
    info->dwMinorVersion = capped ? 2 : facts.minorVersion;
    info->dwBuildNumber = capped ? 9200 : facts.buildNumber;
    if (facts.platformId != winsim::PlatformId::Nt) {
        // The 9x family packs the version into the build number's high word.
        info->dwBuildNumber = (facts.majorVersion << 24) | (facts.minorVersion << 16) | (facts.buildNumber & 0xFFFF);
    }
    info->dwPlatformId = static_cast<DWORD>(facts.platformId);
    std::fill(std::begin(info->szCSDVersion), std::end(info->szCSDVersion), 0);
    return TRUE;
}

}  // namespace

extern "C" {

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info)
{
    WINSIM_API_ENTRY(FALSE);
    return FillVersion(machine, info);
}

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info)
{
    WINSIM_API_ENTRY(FALSE);
    // The wide functions are stubs on the 9x family.
    if (machine.facts.platformId != winsim::PlatformId::Nt) {
        machine.process.lastError = ERROR_CALL_NOT_IMPLEMENTED;
        return FALSE;
    }
    return FillVersion(machine, info);
}

}  // extern "C"
