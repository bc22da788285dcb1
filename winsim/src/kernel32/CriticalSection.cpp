// Critical sections: the simulated process has one thread, so entering only
// counts recursion; leaving a section that is not entered is a caller bug.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "ApiEntry.h"

extern "C" {

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    WINSIM_INFALLIBLE_API_ENTRY();
    section->LockCount = -1;
    section->RecursionCount = 0;
    section->OwningThread = nullptr;
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    WINSIM_INFALLIBLE_API_ENTRY();
    section->LockCount = -1;
    section->RecursionCount = 0;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section)
{
    WINSIM_INFALLIBLE_API_ENTRY();
    ++section->RecursionCount;
    ++section->LockCount;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    WINSIM_INFALLIBLE_API_ENTRY();
    if (section->RecursionCount <= 0) {
        std::fprintf(stderr, "winsim: LeaveCriticalSection on a section that is not entered\n");
        std::abort();
    }
    --section->RecursionCount;
    --section->LockCount;
}

}  // extern "C"
