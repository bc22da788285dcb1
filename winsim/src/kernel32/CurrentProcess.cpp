// GetCurrentProcess: the pseudo handle that always means "this process".
#include <windows.h>

#include "ApiEntry.h"

extern "C" {

HANDLE WINAPI GetCurrentProcess(void)
{
    WINSIM_INFALLIBLE_API_ENTRY();
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
}

}  // extern "C"
