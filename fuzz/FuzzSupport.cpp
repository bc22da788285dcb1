#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

#include "StandinModels.h"

#include "system/Library.h"
#include "system/OsVersion.h"

namespace Fuzz {

namespace {

// Never destroyed (libFuzzer ends the process from inside a run), and kept
// reachable, so that the leak check at exit does not count them.
winsim::ScopedMachine* g_scope = nullptr;

}  // namespace

winsim::Machine& SharedMachine()
{
    static winsim::Machine* machine = [] {
        // This and every machine a target makes later (machine folders it loads) have them.
        Standins::StandinModels::RegisterModels();
        winsim::Machine* created = new winsim::Machine();
        g_scope = new winsim::ScopedMachine(*created);
        LCommon::ResetOsVersionProbe();
        LibraryInitialize(1);
        return created;
    }();
    return *machine;
}

void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what.c_str());
    std::abort();
}

}  // namespace Fuzz
