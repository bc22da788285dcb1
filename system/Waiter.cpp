#include "system/Waiter.h"

#include <windows.h>

#include "base/Assert.h"

namespace LCommon {
namespace System {

void Waiter::Delay(unsigned int milliseconds, unsigned int alertable)
{
    if (!alertable) {
        Sleep(milliseconds);
        return;
    }
    const DWORD start = GetTickCount();
    DWORD result = SleepEx(milliseconds, TRUE);
    while (result == WAIT_IO_COMPLETION) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds) {
            result = 0;
            break;
        }
        result = SleepEx(milliseconds - elapsed, TRUE);
    }
    if (result != 0) {
        BreakpointIfDebugged();
        throw Exception(L_FUNCSIG, __LINE__);
    }
}

}  // namespace System
}  // namespace LCommon
