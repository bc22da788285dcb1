#include <winsim/Machine.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace winsim {

namespace {
// One thread runs the program, as in the product; tests switch machines
// only between calls.
Machine* g_currentMachine = nullptr;

std::vector<MachineSetUp>& SetUps()
{
    static std::vector<MachineSetUp> setUps;
    return setUps;
}
}  // namespace

Machine::Machine()
{
    for (const MachineSetUp& setUp : SetUps()) {
        setUp(*this);
    }
}

void AddMachineSetUp(MachineSetUp setUp)
{
    SetUps().push_back(std::move(setUp));
}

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
