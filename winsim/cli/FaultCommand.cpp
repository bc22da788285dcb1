// fault: make a function fail on a chosen call, or end the process there.
#include <cstdio>

#include "CliArguments.h"
#include "CliMachine.h"
#include "Commands.h"

namespace winsim {
namespace Cli {

int RunFault(const Words& words)
{
    Arguments arguments(words, {"--every", "--clear"}, {});
    const std::string folder = arguments.Next("DIR");
    std::unique_ptr<Machine> machine;
    if (arguments.HasNext()) {
        const std::string function = arguments.Next("FUNCTION");
        const unsigned long long call = Number(arguments.Next("CALL"), 0xFFFFFFFFull, "CALL");
        const std::string what = arguments.Next("ERROR");
        FaultKind kind = FaultKind::Fail;
        unsigned long long error = 0;
        if (what == "crash") {
            kind = FaultKind::Crash;
        } else if (what == "powerloss") {
            kind = FaultKind::PowerLoss;
        } else {
            error = Number(what, 0xFFFFFFFFull, "ERROR");
        }
        arguments.Done();
        if (arguments.Flag("--clear")) {
            throw UsageError("--clear goes without FUNCTION");
        }
        if (call == 0) {
            throw UsageError("CALL counts from 1 (the next call)");
        }
        for (char c : function) {
            if (c <= ' ' || c >= 0x7F) {
                throw UsageError("FUNCTION is the name of a Windows function, such as RegOpenKeyExW");
            }
        }
        if (kind != FaultKind::Fail && arguments.Flag("--every")) {
            throw UsageError("--every goes with an ERROR, not with crash or powerloss");
        }
        machine = OpenMachine(folder);
        if (kind != FaultKind::Fail) {
            machine->faults.CrashOnCall(function, static_cast<unsigned int>(call), kind);
        } else if (arguments.Flag("--every")) {
            machine->faults.FailFromCall(function, static_cast<unsigned int>(call), static_cast<DWORD>(error));
        } else {
            machine->faults.FailOnCall(function, static_cast<unsigned int>(call), static_cast<DWORD>(error));
        }
        KeepMachine(*machine, folder);
    } else {
        if (arguments.Flag("--every")) {
            throw UsageError("--every goes with FUNCTION CALL ERROR");
        }
        machine = OpenMachine(folder);
        if (arguments.Flag("--clear")) {
            machine->faults.Clear();
            KeepMachine(*machine, folder);
        }
    }
    const std::vector<FaultInjector::ArmedFault> armed = machine->faults.ArmedFaults();
    for (const FaultInjector::ArmedFault& fault : armed) {
        if (fault.kind != FaultKind::Fail) {
            std::printf("%s: call %u from now ends the process%s\n", fault.function.c_str(), fault.callNumber,
                        fault.kind == FaultKind::PowerLoss ? " with a power loss (the machine restarts)" : " (killed)");
            continue;
        }
        std::printf("%s: call %u from now%s fails with error %lu (0x%lX)\n", fault.function.c_str(), fault.callNumber,
                    fault.persistent ? " and every later one" : "", static_cast<unsigned long>(fault.error),
                    static_cast<unsigned long>(fault.error));
    }
    if (armed.empty()) {
        std::printf("No faults armed.\n");
    }
    return 0;
}

}  // namespace Cli
}  // namespace winsim
