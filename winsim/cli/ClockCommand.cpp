// clock: the machine's virtual time.
#include <cstdio>

#include "CliArguments.h"
#include "CliMachine.h"
#include "Commands.h"
#include "persist/FileTimeText.h"

namespace winsim {
namespace Cli {

int RunClock(const Words& words)
{
    Arguments arguments(words, {}, {"--advance", "--set"});
    CommandTarget target = OpenTarget(arguments, false);
    const std::string& folder = target.folder;
    const std::unique_ptr<Machine>& machine = target.machine;
    bool changed = false;
    if (arguments.Has("--set")) {
        std::uint64_t time = 0;
        if (!FileTimeText::Read(arguments.Value("--set"), &time)) {
            throw UsageError("--set takes a time such as 2021-06-01T08:00:00Z or 2021-06-01 08:00:00 (UTC)");
        }
        machine->clock.SetSystemTime(time);
        changed = true;
    }
    if (arguments.Has("--advance")) {
        // At most a thousand years, so that the time cannot wrap.
        machine->clock.Advance(Number(arguments.Value("--advance"), 31536000000000ull, "--advance"));
        changed = true;
    }
    if (changed) {
        KeepMachine(*machine, folder);
    }
    std::printf("time: %s\ntick count: %llu ms since boot\n", FileTimeText::Write(machine->clock.SystemTime()).c_str(),
                static_cast<unsigned long long>(machine->clock.TickCount()));
    return 0;
}

}  // namespace Cli
}  // namespace winsim
