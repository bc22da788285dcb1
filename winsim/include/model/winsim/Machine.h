// The simulated Windows machine that winsim's API functions act on. For tests, tools
// and the CLI only: the product's targets see include/win32 alone, not this header.
#pragma once

#include <functional>

#include <winsim/Clock.h>
#include <winsim/DeviceNodes.h>
#include <winsim/Devices.h>
#include <winsim/FaultInjector.h>
#include <winsim/FileSystem.h>
#include <winsim/KernelHandleTable.h>
#include <winsim/LocalHeap.h>
#include <winsim/MachineExtensions.h>
#include <winsim/MappedViews.h>
#include <winsim/ModuleTable.h>
#include <winsim/ProcessState.h>
#include <winsim/ProcessTable.h>
#include <winsim/Records.h>
#include <winsim/Registry.h>
#include <winsim/ServiceManager.h>
#include <winsim/SystemFacts.h>

namespace winsim {

// A default machine: x64, NT 6.1 build 7601, an administrator, a 64-bit
// process, every function present.
class Machine {
public:
    // Runs the set-ups added so far (AddMachineSetUp) on the new machine.
    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    SystemFacts facts;
    ProcessState process;
    ModuleTable modules;
    LocalHeap localHeap;
    Records records;
    FaultInjector faults;
    Clock clock;
    Registry registry;
    // Declared after the clock (file times) and the registry (the pending
    // renames and deletions), and in this order, so that views
    // and handles go before the files they refer to.
    FileSystem files{clock, registry};
    KernelHandleTable handles;
    ProcessTable processes;
    MappedViews views;
    DeviceNamespace devices;
    // After the models it works on; goes first, before the devices it made.
    ServiceManager services{*this};
    // Device nodes (kept in the registry) and the setupapi sets open on them.
    DeviceNodes deviceNodes{*this};
    // What models added by a set-up keep for this machine; goes first.
    MachineExtensions extensions;

    // The program's process exits: its views are unmapped (written back) and
    // its kernel handles close, as Windows does when a process ends.
    void EndProcess();
    // Restarts the machine: the process ends, the pending renames and
    // deletions run, every driver unloads, volatile registry keys vanish and
    // the tick count starts again.
    void Reboot();
    // The program's process ended at a crash point (a ProcessCrash reached
    // the outermost level): its handles and views go as the system takes
    // them from a killed process, and after a power loss the machine
    // restarts without writing back what the process had only mapped. The
    // machine keeps exactly what was written before the crash point.
    void EndCrashedProcess();

    // A 32-bit process on a 64-bit system runs under WOW64.
    bool IsWow64Process() const { return process.bitness == 32 && facts.Is64BitArchitecture(); }
};

// What a program adds to every machine it makes, such as the driver and
// program models of the software it runs: each set-up runs at the end of the
// construction of every Machine made after it was added, in the order added.
// Added once, at the program's start, before any machine is made.
using MachineSetUp = std::function<void(Machine&)>;
void AddMachineSetUp(MachineSetUp setUp);

// The machine the API functions act on. Aborts with a message when no machine
// is current: an API call without a machine is a test or set-up error.
Machine& CurrentMachine();
bool HasCurrentMachine();

// Makes a machine current for a scope; scopes nest.
class ScopedMachine {
public:
    explicit ScopedMachine(Machine& machine);
    ~ScopedMachine();
    ScopedMachine(const ScopedMachine&) = delete;
    ScopedMachine& operator=(const ScopedMachine&) = delete;

private:
    Machine* m_previous;
};

}  // namespace winsim
