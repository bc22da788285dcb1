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
    const CommandTarget target = OpenTarget(arguments, false);
    const std::size_t pending = target.machine->files.PendingOperations().size();
    target.machine->Reboot();
    KeepMachine(*target.machine, target.folder);
    std::printf("%s rebooted; %zu pending file operation(s) processed.\n", target.folder.c_str(), pending);
    return 0;
}

}  // namespace Cli
}  // namespace winsim
