#include "ApiEntry.h"

#include <cstdio>
#include <cstdlib>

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

bool FaultFires(Machine& machine, const char* function)
{
    DWORD error = 0;
    if (!machine.faults.OnCall(function, &error)) {
        return false;
    }
    machine.process.lastError = error;
    return true;
}

Machine& EnterInfallible(const char* function)
{
    Machine& machine = MachineFor(function);
    DWORD error = 0;
    if (machine.faults.OnCall(function, &error)) {
        std::fprintf(stderr, "winsim: a fault (error %u) was injected into %s, which cannot fail on Windows\n",
                     error, function);
        std::abort();
    }
    return machine;
}

}  // namespace winsim
