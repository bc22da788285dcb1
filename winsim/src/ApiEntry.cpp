#include "ApiEntry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <winsim/ProcessCrash.h>
#include <winsim/errors.h>

namespace winsim {

Machine& MachineFor(const char* function)
{
    if (!HasCurrentMachine()) {
        std::fprintf(stderr,
                     "winsim: %s was called with no current machine; make one current with "
                     "winsim::ScopedMachine first\n",
                     function);
        std::abort();
    }
    return CurrentMachine();
}

namespace {

// Functions a program calls from its destructors to let go of something. A
// crash point there cannot unwind the program (a destructor may not throw),
// so the process ends in place instead: the call and every later one fail
// without reaching the machine, and the program runs out on its own.
bool IsRelease(const char* function)
{
    static const char* const kRelease[] = {
        "CloseHandle", "RegCloseKey", "CloseServiceHandle", "UnmapViewOfFile", "FlushViewOfFile",
        "FreeLibrary", "FindClose", "LocalFree", "SetupDiDestroyDeviceInfoList",
        "Wow64RevertWow64FsRedirection", "DeleteCriticalSection", "LeaveCriticalSection",
    };
    for (const char* name : kRelease) {
        if (std::strcmp(name, function) == 0) {
            return true;
        }
    }
    return false;
}

// A crash point ends the process at the call: the call does not happen.
// Where it can, the program is unwound at once with ProcessCrash; otherwise
// (see IsRelease, or an exception already in flight) the call just fails.
void EndProcessAt(Machine& machine, const char* function, FaultKind kind)
{
    if (IsRelease(function) || std::uncaught_exceptions() > 0) {
        machine.process.lastError = ERROR_PROCESS_ABORTED;
        return;
    }
    throw ProcessCrash{function, machine.faults.CallCount(function), kind == FaultKind::PowerLoss};
}

}  // namespace

bool FaultFires(Machine& machine, const char* function)
{
    DWORD error = 0;
    FaultKind kind = FaultKind::Fail;
    if (!machine.faults.OnCall(function, &error, &kind)) {
        return false;
    }
    if (kind != FaultKind::Fail) {
        EndProcessAt(machine, function, kind);
        return true;
    }
    machine.process.lastError = error;
    return true;
}

Machine& EnterInfallible(const char* function)
{
    Machine& machine = MachineFor(function);
    machine.faults.NoteInfallible(function);
    if (machine.faults.ProcessEnded()) {
        // Only process state is left for these to act on; it goes anyway.
        return machine;
    }
    DWORD error = 0;
    FaultKind kind = FaultKind::Fail;
    if (machine.faults.OnCall(function, &error, &kind)) {
        if (kind != FaultKind::Fail) {
            // Nothing to fail here: the process ends by unwinding, or in
            // place when it cannot, and the function still answers.
            EndProcessAt(machine, function, kind);
            return machine;
        }
        std::fprintf(stderr, "winsim: a fault (error %u) was injected into %s, which cannot fail on Windows\n",
                     error, function);
        std::abort();
    }
    return machine;
}

}  // namespace winsim
