// fault: make a function fail on a chosen call.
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
        const unsigned long long error = Number(arguments.Next("ERROR"), 0xFFFFFFFFull, "ERROR");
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
        machine = OpenMachine(folder);
        if (arguments.Flag("--every")) {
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
