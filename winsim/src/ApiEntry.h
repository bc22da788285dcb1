// The entry of every winsim API function: find the current machine (aborting
// with the function's name when there is none) and let the fault injector
// fail the call.
#pragma once

#include <winsim/Machine.h>

namespace winsim {

// The current machine for an API function; aborts naming the function when
// no machine is current.
Machine& MachineFor(const char* function);

// Counts the call; when an armed fault fires, sets the last error and
// answers true, and the function returns its failure value. A crash point
// throws ProcessCrash instead (or, where the program cannot be unwound, fails
// the call); after it, every call fails with ERROR_PROCESS_ABORTED and
// changes nothing.
bool FaultFires(Machine& machine, const char* function);

// For functions that cannot fail on Windows: counts the call, and aborts
// when a test armed a fault for it (there is no failure to report).
Machine& EnterInfallible(const char* function);

}  // namespace winsim

// First statement of a winsim API function: binds `machine` and returns the
// given failure value (nothing for void functions) when a fault fires.
#define WINSIM_API_ENTRY(...)                                           \
    [[maybe_unused]] ::winsim::Machine& machine = ::winsim::MachineFor(__func__); \
    if (::winsim::FaultFires(machine, __func__)) return __VA_ARGS__

// First statement of an API function that never fails on Windows.
#define WINSIM_INFALLIBLE_API_ENTRY() \
    [[maybe_unused]] ::winsim::Machine& machine = ::winsim::EnterInfallible(__func__)
