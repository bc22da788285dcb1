// ntdll's version functions: the kernel's own numbers, never capped by the
// compatibility layer.
#include <windows.h>

#include <algorithm>

#include "ApiEntry.h"
#include "ExportRegistry.h"

extern "C" {

void WINAPI RtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build)
{
    WINSIM_INFALLIBLE_API_ENTRY();
    if (major) *major = machine.facts.majorVersion;
    if (minor) *minor = machine.facts.minorVersion;
    // The high nibble marks a free (retail) build.
    if (build) *build = 0xF0000000u | (machine.facts.buildNumber & 0xFFFF);
}

NTSTATUS WINAPI RtlGetVersion(PRTL_OSVERSIONINFOW info)
{
    WINSIM_API_ENTRY(static_cast<NTSTATUS>(0xC0000001u));
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) {
        return static_cast<NTSTATUS>(0xC000000Du);  // STATUS_INVALID_PARAMETER
    }
    info->dwMajorVersion = machine.facts.majorVersion;
    info->dwMinorVersion = machine.facts.minorVersion;
    info->dwBuildNumber = machine.facts.buildNumber;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::fill(std::begin(info->szCSDVersion), std::end(info->szCSDVersion), 0);
    return 0;
}

}  // extern "C"

WINSIM_EXPORT("ntdll.dll", RtlGetNtVersionNumbers);
WINSIM_EXPORT("ntdll.dll", RtlGetVersion);
