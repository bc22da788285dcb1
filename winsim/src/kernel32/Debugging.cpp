// IsDebuggerPresent / DebugBreak: a debugger is a machine setting, and a
// breakpoint is recorded instead of trapping the test process.
#include <windows.h>

#include "ApiEntry.h"
#include "ExportRegistry.h"

extern "C" {

BOOL WINAPI IsDebuggerPresent(void)
{
    WINSIM_INFALLIBLE_API_ENTRY();
    return machine.process.debuggerAttached ? TRUE : FALSE;
}

void WINAPI DebugBreak(void)
{
    WINSIM_INFALLIBLE_API_ENTRY();
    ++machine.records.debugBreaks;
}

}  // extern "C"

WINSIM_EXPORT("kernel32.dll", IsDebuggerPresent);
