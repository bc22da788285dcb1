// GetSystemInfo / GetNativeSystemInfo and the WOW64 functions: a 32-bit
// process on a 64-bit system sees an x86 machine unless it asks natively.
#include <windows.h>

#include <cstring>

#include "ApiEntry.h"
#include "ExportRegistry.h"

namespace {

void FillSystemInfo(const winsim::Machine& machine, bool native, LPSYSTEM_INFO info)
{
    std::memset(info, 0, sizeof(*info));
    WORD architecture = static_cast<WORD>(machine.facts.architecture);
    if (!native && machine.IsWow64Process()) {
        architecture = PROCESSOR_ARCHITECTURE_INTEL;
    }
    info->wProcessorArchitecture = architecture;
    info->dwPageSize = 4096;
    info->dwAllocationGranularity = 65536;
    info->dwNumberOfProcessors = 2;
    info->dwActiveProcessorMask = 3;
}

}  // namespace

extern "C" {

void WINAPI GetSystemInfo(LPSYSTEM_INFO info)
{
    WINSIM_INFALLIBLE_API_ENTRY();
    FillSystemInfo(machine, false, info);
}

void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO info)
{
    WINSIM_INFALLIBLE_API_ENTRY();
    FillSystemInfo(machine, true, info);
}

BOOL WINAPI IsWow64Process(HANDLE process, PBOOL wow64Process)
{
    WINSIM_API_ENTRY(FALSE);
    if (process != GetCurrentProcess() || !wow64Process) {
        machine.process.lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    *wow64Process = machine.IsWow64Process() ? TRUE : FALSE;
    return TRUE;
}

BOOL WINAPI Wow64DisableWow64FsRedirection(PVOID* oldValue)
{
    WINSIM_API_ENTRY(FALSE);
    if (!machine.IsWow64Process()) {
        machine.process.lastError = ERROR_INVALID_FUNCTION;
        return FALSE;
    }
    if (!oldValue) {
        machine.process.lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    // The saved value is the previous setting: null while redirection was on.
    *oldValue = machine.process.fsRedirectionDisabled ? reinterpret_cast<PVOID>(1) : nullptr;
    machine.process.fsRedirectionDisabled = true;
    return TRUE;
}

BOOL WINAPI Wow64RevertWow64FsRedirection(PVOID oldValue)
{
    WINSIM_API_ENTRY(FALSE);
    if (!machine.IsWow64Process()) {
        machine.process.lastError = ERROR_INVALID_FUNCTION;
        return FALSE;
    }
    machine.process.fsRedirectionDisabled = oldValue != nullptr;
    return TRUE;
}

}  // extern "C"

WINSIM_EXPORT("kernel32.dll", GetNativeSystemInfo);
WINSIM_EXPORT("kernel32.dll", IsWow64Process);
WINSIM_EXPORT("kernel32.dll", Wow64DisableWow64FsRedirection);
WINSIM_EXPORT("kernel32.dll", Wow64RevertWow64FsRedirection);
