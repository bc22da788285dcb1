// Waiting on the virtual clock: a sleep advances the clock at once. An
// alertable sleep ends early at the next I/O completion the test queued.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ApiEntry.h"

extern "C" {

void WINAPI Sleep(DWORD milliseconds)
{
    WINSIM_INFALLIBLE_API_ENTRY();
    machine.clock.Advance(milliseconds);
}

DWORD WINAPI SleepEx(DWORD milliseconds, BOOL alertable)
{
    WINSIM_API_ENTRY(WAIT_FAILED);
    if (alertable) {
        std::vector<unsigned long long>& queue = machine.process.ioCompletionTicks;
        const unsigned long long now = machine.clock.TickCount();
        const unsigned long long end = milliseconds == INFINITE ? ~0ull : now + milliseconds;
        auto next = std::min_element(queue.begin(), queue.end());
        if (next != queue.end() && *next <= end) {
            const unsigned long long at = std::max(*next, now);
            queue.erase(next);
            machine.clock.Advance(at - now);
            return WAIT_IO_COMPLETION;
        }
    }
    if (milliseconds == INFINITE) {
        // Nothing can wake such a thread on Windows: it would hang for ever.
        std::fprintf(stderr, "winsim: SleepEx(INFINITE) with nothing to wake it never returns\n");
        std::abort();
    }
    machine.clock.Advance(milliseconds);
    return 0;
}

DWORD WINAPI GetTickCount(void)
{
    WINSIM_INFALLIBLE_API_ENTRY();
    return static_cast<DWORD>(machine.clock.TickCount());
}

ULONGLONG WINAPI GetTickCount64(void)
{
    WINSIM_INFALLIBLE_API_ENTRY();
    return machine.clock.TickCount();
}

}  // extern "C"
