// reboot: a machine restarts.
#include <cstdio>

#include "CliArguments.h"
#include "CliMachine.h"
#include "Commands.h"

namespace winsim {
namespace Cli {

int RunReboot(const Words& words)
{
    Arguments arguments(words, {}, {});
    const std::string folder = arguments.Next("DIR");
    arguments.Done();
    std::unique_ptr<Machine> machine = OpenMachine(folder);
    const std::size_t pending = machine->files.PendingOperations().size();
    machine->Reboot();
    KeepMachine(*machine, folder);
    std::printf("%s rebooted; %zu pending file operation(s) processed.\n", folder.c_str(), pending);
    return 0;
}

}  // namespace Cli
}  // namespace winsim
