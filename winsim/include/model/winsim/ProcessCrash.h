// What a crash point throws: the program's process ends at that call, as a
// kill or a power loss ends it. Deliberately derived from nothing, so that no
// handler of the program (which catches its own exception classes and
// rethrows anything else) can take it for a failure it handles; only the host
// entry or a test catches it, at the outermost level, and then hands the
// machine to Machine::EndCrashedProcess. A crash point on a function that
// programs call from destructors (closing a handle) throws nothing: the
// process ends in place, every later call failing without effect, and the
// caller finds FaultInjector::ProcessEnded() set when the program returns.
#pragma once

#include <string>

namespace winsim {

struct ProcessCrash {
    std::string function;  // the call at which the process ended
    unsigned int call;     // its number, counted over the machine's life
    bool powerLoss;        // the machine went down with it
};

}  // namespace winsim
