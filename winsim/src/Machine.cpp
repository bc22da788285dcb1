#include <winsim/Machine.h>

#include <cstdio>
#include <cstdlib>

namespace winsim {

namespace {
// One thread runs the program, as in the product; tests switch machines
// only between calls.
Machine* g_currentMachine = nullptr;
}  // namespace

Machine& CurrentMachine()
{
    if (!g_currentMachine) {
        std::fprintf(stderr, "winsim: no current machine; make one current with winsim::ScopedMachine first\n");
        std::abort();
    }
    return *g_currentMachine;
}

bool HasCurrentMachine()
{
    return g_currentMachine != nullptr;
}

ScopedMachine::ScopedMachine(Machine& machine) : m_previous(g_currentMachine)
{
    g_currentMachine = &machine;
}

ScopedMachine::~ScopedMachine()
{
    g_currentMachine = m_previous;
}

}  // namespace winsim
