// GetCommandLineW / GetCommandLineA: the process's command line as it was
// started, in buffers that live as long as the process.
#include <windows.h>

#include "ApiEntry.h"

extern "C" {

LPWSTR WINAPI GetCommandLineW(void)
{
    WINSIM_INFALLIBLE_API_ENTRY();
    return machine.process.CommandLineBufferW();
}

LPSTR WINAPI GetCommandLineA(void)
{
    WINSIM_INFALLIBLE_API_ENTRY();
    return machine.process.CommandLineBufferA();
}

}  // extern "C"
