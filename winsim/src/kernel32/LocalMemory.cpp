// LocalAlloc / LocalFree over the machine's local heap. Only fixed blocks
// exist: movable memory is a 16-bit relic nobody here asks for.
#include <windows.h>

#include "ApiEntry.h"

extern "C" {

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes)
{
    WINSIM_API_ENTRY(nullptr);
    if ((flags & ~static_cast<UINT>(LMEM_ZEROINIT)) != LMEM_FIXED) {
        machine.process.lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    void* block = machine.localHeap.Allocate(bytes, (flags & LMEM_ZEROINIT) != 0);
    if (!block) {
        machine.process.lastError = ERROR_NOT_ENOUGH_MEMORY;
    }
    return block;
}

HLOCAL WINAPI LocalFree(HLOCAL mem)
{
    WINSIM_API_ENTRY(mem);
    if (!mem) {
        return nullptr;
    }
    // A block that is not ours (or freed already) fails as on Windows
    // instead of corrupting the heap.
    if (!machine.localHeap.Free(mem)) {
        machine.process.lastError = ERROR_INVALID_HANDLE;
        return mem;
    }
    return nullptr;
}

}  // extern "C"
