// GetLastError / SetLastError: the per-process last error (one thread).
#include <windows.h>

#include "ApiEntry.h"

extern "C" {

DWORD WINAPI GetLastError(void)
{
    WINSIM_INFALLIBLE_API_ENTRY();
    return machine.process.lastError;
}

void WINAPI SetLastError(DWORD error)
{
    WINSIM_INFALLIBLE_API_ENTRY();
    machine.process.lastError = error;
}

}  // extern "C"
