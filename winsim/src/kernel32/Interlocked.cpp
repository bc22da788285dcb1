// InterlockedIncrement / InterlockedDecrement: atomic, answering the new value.
// Compiler intrinsics on Windows, touching no system state: they need no
// machine and cannot be made to fail.
#include <windows.h>

extern "C" {

LONG WINAPI InterlockedIncrement(LONG volatile* addend)
{
    return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}

LONG WINAPI InterlockedDecrement(LONG volatile* addend)
{
    return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}

}  // extern "C"
